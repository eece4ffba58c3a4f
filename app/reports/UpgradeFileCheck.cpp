// Looks up the required entries of an upgrade archive through minizip.

#include "app/reports/UpgradeFileCheck.h"

#include "app/storage/FileAddress.h"
#include "platform/qslog/QsLog.h"

#include <QFile>
#include <QFileInfo>

#include <unzip.h>

namespace {

// This is minizip's case-sensitivity argument, where 2 compares entry names regardless of letter
// case, so "MAIN.IMG" matches "main.img".
constexpr int CASE_INSENSITIVE = 2;

bool hasEntry(unzFile archive, const char* name)
{
    // Only UNZ_OK counts as found.
    return unzLocateFile(archive, name, CASE_INSENSITIVE) == UNZ_OK;
}

} // namespace

QString UpgradeFileCheck::nameRefusal(const QString& fileName)
{
    // The projector would read another name, or another header, in the
    // form's quoted filename parameter.
    static const struct {
        QChar character;
        const char* named;
    } unsendable[] = {
        {QLatin1Char('"'), "a double quote (\")"},
        {QLatin1Char('\\'), "a backslash (\\)"},
        {QLatin1Char('\r'), "a carriage return (CR)"},
        {QLatin1Char('\n'), "a line feed (LF)"},
    };
    // The first character in table order that the name contains decides the text. For example,
    // "fw\"1.zip" gives " cannot be uploaded: its name holds a double quote (\")".
    for (const auto& c : unsendable) {
        if (fileName.contains(c.character))
            return QStringLiteral(" cannot be uploaded: its name holds %1").arg(QLatin1String(c.named));
    }
    return {};
}

bool UpgradeFileCheck::verify(const QString& address)
{
    return verify(address, nullptr);
}

bool UpgradeFileCheck::verify(const QString& address, QString* failure)
{
    QString elsewhere;
    const QString filePath = FileAddress::localPath(address, &elsewhere);
    // A non-empty text from FileAddress stops the check before any file access and becomes the
    // failure as it is.
    if (!elsewhere.isEmpty()) {
        QLOG_ERROR() << elsewhere;
        if (failure)
            *failure = elsewhere;
        return false;
    }
    const QFileInfo info(filePath);
    const QString fileName = info.fileName();
    const auto refuse = [&](const QString& reason) {
        QLOG_ERROR() << fileName << reason.toUtf8().constData();
        if (failure)
            *failure = (fileName.isEmpty() ? filePath : fileName) + reason;
        return false;
    };
    // Only a regular file is opened: reading a named pipe or a device could
    // wait for ever.
    if (info.isDir())
        return refuse(QStringLiteral(" is a folder, not an upgrade file"));
    // A path that does not exist passes here and then fails at unzOpen64 as "does not exist or is
    // corrupted".
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral(" is not a regular file (a pipe, device or socket)"));
    const QString unsendable = nameRefusal(fileName);
    if (!unsendable.isEmpty())
        return refuse(unsendable);
    // QFile::encodeName turns the path into the local 8-bit form that minizip's char path takes.
    unzFile archive = unzOpen64(QFile::encodeName(filePath).constData());
    if (!archive)
        return refuse(QStringLiteral(" does not exist or is corrupted"));
    bool ok = true;
    // main.img is checked first, so an archive missing both entries reports only main.img.
    if (!hasEntry(archive, "main.img") && !hasEntry(archive, "main.img.000") && !hasEntry(archive, "main.img.001"))
        ok = refuse(QStringLiteral(" is missing main.img"));
    else if (!hasEntry(archive, "file_info.hdf"))
        ok = refuse(QStringLiteral(" is missing file_info.hdf"));
    // The archive is closed on every path once it has been opened, including after a refusal.
    unzClose(archive);
    return ok;
}
