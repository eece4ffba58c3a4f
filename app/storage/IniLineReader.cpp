// Line splitting of settings files, shared by the check of a stored file
// and the copy of it that leaves the accounts out.

#include "app/storage/IniLineReader.h"

namespace {

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

int endOfPhysicalLine(const QByteArray& text, int pos)
{
    while (pos < text.size() && text.at(pos) != '\n' && text.at(pos) != '\r')
        ++pos;
    return pos;
}

} // namespace

IniLineReader::IniLineReader(const QByteArray& text)
    : m_text(text)
{
    if (m_text.startsWith("\xEF\xBB\xBF"))
        m_begin = 3;
    m_pos = m_begin;
}

bool IniLineReader::next(Line* line)
{
    const int size = m_text.size();
    int start = m_pos;
    while (start < size && isSpace(m_text.at(start)))
        ++start;
    if (start >= size)
        return false;

    Line read;
    read.from = m_pos;
    read.start = start;
    int pos = start;
    if (m_text.at(start) == ';') {
        // A comment runs to the end of its physical line whatever it holds.
        pos = endOfPhysicalLine(m_text, pos);
        read.end = pos;
    } else {
        // The line ends at the first CR, LF or semicolon outside double
        // quotes that no backslash takes.
        bool inQuotes = false;
        read.end = size;
        while (pos < size) {
            const char ch = m_text.at(pos);
            if (ch == '\\') {
                // The backslash takes the next character; a line end it
                // takes may be CRLF or LFCR.
                const char taken = pos + 1 < size ? m_text.at(pos + 1) : '\0';
                pos += 2;
                if (pos < size
                    && ((taken == '\r' && m_text.at(pos) == '\n') || (taken == '\n' && m_text.at(pos) == '\r')))
                    ++pos;
                continue;
            }
            if (ch == '"') {
                inQuotes = !inQuotes;
            } else if (!inQuotes) {
                if (ch == '\n' || ch == '\r' || ch == ';') {
                    read.end = pos;
                    break;
                }
                if (ch == '=' && read.equals < 0)
                    read.equals = pos;
            }
            ++pos;
        }
        read.openQuote = inQuotes;
        // A comment after the line belongs to it.
        pos = read.end < size && m_text.at(read.end) == ';' ? endOfPhysicalLine(m_text, read.end) : read.end;
    }
    if (pos < size && m_text.at(pos) == '\r')
        ++pos;
    if (pos < size && m_text.at(pos) == '\n')
        ++pos;
    read.next = pos;
    m_pos = pos;
    *line = read;
    return true;
}
