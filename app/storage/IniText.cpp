// Removes a section from a settings file's text.

#include "app/storage/IniText.h"

#include <QString>

namespace {

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A section name as the reader turns it into a group: a backslash is a
// separator, "%XX" and "%UXXXX" are characters given by their code.
QString groupName(const QByteArray& name)
{
    QString group;
    for (int i = 0; i < name.size();) {
        const char ch = name.at(i);
        if (ch == '\\') {
            group += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch == '%' && i + 1 < name.size()) {
            const int digits = name.at(i + 1) == 'U' ? 4 : 2;
            const int first = name.at(i + 1) == 'U' ? i + 2 : i + 1;
            int code = 0;
            bool valid = first + digits <= name.size();
            for (int d = 0; valid && d < digits; ++d) {
                const int value = hexValue(name.at(first + d));
                valid = value >= 0;
                code = code * 16 + value;
            }
            if (valid) {
                group += QChar(ushort(code));
                i = first + digits;
                continue;
            }
        }
        group += QLatin1Char(ch);
        ++i;
    }
    return group;
}

int endOfPhysicalLine(const QByteArray& ini, int pos)
{
    while (pos < ini.size() && ini.at(pos) != '\n' && ini.at(pos) != '\r')
        ++pos;
    return pos;
}

// The end of the logical line that starts at pos: the first CR or LF outside
// double quotes that no backslash takes. A semicolon outside quotes starts a
// comment, which runs to the end of its physical line whatever it holds.
int endOfLine(const QByteArray& ini, int pos)
{
    bool inQuotes = false;
    while (pos < ini.size()) {
        const char ch = ini.at(pos);
        if (ch == '\\') {
            // The backslash takes the next character; a line end it takes
            // may be CRLF or LFCR.
            const char taken = pos + 1 < ini.size() ? ini.at(pos + 1) : '\0';
            pos += 2;
            if (pos < ini.size() && ((taken == '\r' && ini.at(pos) == '\n') || (taken == '\n' && ini.at(pos) == '\r')))
                ++pos;
            continue;
        }
        if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (ch == '\n' || ch == '\r')
                return pos;
            if (ch == ';')
                return endOfPhysicalLine(ini, pos);
        }
        ++pos;
    }
    return ini.size();
}

} // namespace

QByteArray IniText::withoutSection(const QByteArray& ini, const QByteArray& section)
{
    const QString name = QString::fromUtf8(section);
    const QString below = name + QLatin1Char('/');
    QByteArray kept;
    kept.reserve(ini.size());
    bool inSection = false;
    int pos = 0;
    if (ini.startsWith("\xEF\xBB\xBF")) {
        kept.append(ini.left(3));
        pos = 3;
    }
    while (pos < ini.size()) {
        // Blank space and line ends before a line belong to it.
        int start = pos;
        while (start < ini.size() && isSpace(ini.at(start)))
            ++start;
        int end = start < ini.size() ? endOfLine(ini, start) : ini.size();
        // The line end itself (CRLF as one).
        int next = end;
        if (next < ini.size() && ini.at(next) == '\r')
            ++next;
        if (next < ini.size() && ini.at(next) == '\n')
            ++next;
        if (start < ini.size() && ini.at(start) == '[') {
            const QByteArray line = ini.mid(start, end - start);
            const int close = line.indexOf(']');
            const QByteArray header = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
            const QString group = groupName(header);
            inSection = group == name || group.startsWith(below);
        }
        if (!inSection)
            kept.append(ini.mid(pos, next - pos));
        pos = next;
    }
    return kept;
}
