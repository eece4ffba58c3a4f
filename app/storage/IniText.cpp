// Removes a group from a settings file's text.

#include "app/storage/IniText.h"

#include "app/storage/IniLineReader.h"

#include <QString>

namespace {

// A header's or a key's name as the settings reader turns it into a path: a
// backslash is a separator, "%XX" and "%UXXXX" are characters given by their
// code, which the reader reads as QByteArray::toInt does in base 16 (so
// "0x", a sign and blanks around the digits are taken too). Anything else
// is a Latin-1 character.
QString pathOf(const QByteArray& name)
{
    QString path;
    const int size = name.size();
    for (int i = 0; i < size;) {
        const char ch = name.at(i);
        if (ch == '\\') {
            path += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch == '%' && i + 1 < size) {
            const bool wide = name.at(i + 1) == 'U';
            const int first = wide ? i + 2 : i + 1;
            const int digits = wide ? 4 : 2;
            if (first + digits <= size) {
                bool ok = false;
                const int code = name.mid(first, digits).toInt(&ok, 16);
                if (ok) {
                    path += QChar(ushort(code));
                    i = first + digits;
                    continue;
                }
            }
        }
        path += QLatin1Char(ch);
        ++i;
    }
    return path;
}

// The path a header gives the keys below it: empty for [General] (in any
// case), else the header's path and a separator.
QString groupOfHeader(const QByteArray& line)
{
    const int close = line.indexOf(']');
    const QByteArray header = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
    if (header.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (header.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(header.mid(1)) + QLatin1Char('/');
    return pathOf(header) + QLatin1Char('/');
}

} // namespace

QByteArray IniText::withoutSection(const QByteArray& ini, const QByteArray& section)
{
    const QString below = QString::fromUtf8(section) + QLatin1Char('/');
    QByteArray kept;
    kept.reserve(ini.size());
    IniLineReader reader(ini);
    kept.append(ini.left(reader.begin()));
    QString group;
    bool groupLeftOut = false;
    IniLineReader::Line line;
    while (reader.next(&line)) {
        const QByteArray text = ini.mid(line.start, line.end - line.start);
        bool leftOut = groupLeftOut;
        if (text.startsWith('[')) {
            group = groupOfHeader(text);
            groupLeftOut = leftOut = group.startsWith(below);
        } else if (!leftOut && line.equals >= 0) {
            // The key ends before the blanks ahead of its '='.
            int keyEnd = line.equals;
            while (keyEnd > line.start && (ini.at(keyEnd - 1) == ' ' || ini.at(keyEnd - 1) == '\t'))
                --keyEnd;
            leftOut = (group + pathOf(ini.mid(line.start, keyEnd - line.start))).startsWith(below);
        }
        if (!leftOut)
            kept.append(ini.mid(line.from, line.next - line.from));
    }
    // Blank space after the last line.
    kept.append(ini.mid(reader.position()));
    return kept;
}
