#pragma once

// Splits a settings file's text into lines exactly where QSettings' ini
// reader splits it, so checks and edits of the text see the lines it sees.

#include <QByteArray>

class IniLineReader {
public:
    // One line of the text, as positions in it.
    struct Line {
        // Where the blank space (blank lines too) before the line begins.
        int from = 0;
        // Its first character: '[' for a group header, ';' for a comment.
        int start = 0;
        // Just past its text: before the CR or LF that ends it, or before a
        // semicolon outside double quotes that starts a comment after it.
        int end = 0;
        // Where the blank space before the next line begins: past a comment
        // after the line and past one line end (LF, CR or CRLF).
        int next = 0;
        // The first '=' outside double quotes that no backslash takes, or -1.
        int equals = -1;
        // The text ended inside double quotes: the reader drops such a line.
        bool openQuote = false;

        bool isComment(const QByteArray& text) const { return text.at(start) == ';'; }
    };

    // Reads from after a leading UTF-8 byte-order mark.
    explicit IniLineReader(const QByteArray& text);

    // Where the lines begin: 3 after a byte-order mark, else 0.
    int begin() const { return m_begin; }
    // The next line; false when only blank space is left (from there on).
    bool next(Line* line);
    // Where the next line's blank space begins, or the end of the text.
    int position() const { return m_pos; }

private:
    const QByteArray m_text;
    int m_begin = 0;
    int m_pos = 0;
};
