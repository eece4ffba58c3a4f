/*
 * Reduces a projector's file name to its last path segment with control characters dropped, and
 * rejects "." and ".." by returning an empty string.
 */
#include "app/transfer/RemoteFileName.h"

namespace RemoteFileName {

QString bare(const QString& name)
{
    // With neither separator present both searches give -1, so cut + 1 is 0 and the whole name is
    // kept; for "a/b\c" it is 3, leaving "c".
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString result;
    result.reserve(name.size() - cut - 1);
    for (const QChar c : name.midRef(cut + 1)) {
        if (c.category() != QChar::Other_Control)
            result.append(c);
    }
    if (result == QLatin1String(".") || result == QLatin1String(".."))
        return QString();
    return result;
}

} // namespace RemoteFileName
