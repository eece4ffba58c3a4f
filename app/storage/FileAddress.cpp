#include "app/storage/FileAddress.h"

#include <QFileInfo>
#include <QUrl>

namespace FileAddress {

QString localPath(const QString& address, QString* refusal)
{
    if (refusal)
        refusal->clear();
    if (!address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return address;
    QUrl url(address);
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        // QUrl would make it a network share path ("//host/…"), which names
        // nothing the program should open.
        if (refusal) {
            *refusal = QStringLiteral("%1 is on another host (%2): only files on this computer can be used")
                           .arg(QFileInfo(url.path()).fileName(), host);
        }
        return QString();
    }
    url.setHost(QString());
    return url.toLocalFile();
}

} // namespace FileAddress
