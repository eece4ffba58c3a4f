#pragma once

// Edits of a settings file's text that keep every other byte as it was.

#include <QByteArray>

class IniText {
public:
    // The ini text without the named section and its sub-sections: each
    // header whose name, read as the settings reader reads it, is section or
    // starts with "section/", and every line up to the next header. Lines are
    // split as the reader splits them (LF, CRLF or CR ends; a backslash takes
    // the character after it; a line end inside double quotes does not end
    // the line), so nothing the reader files under the section is kept.
    static QByteArray withoutSection(const QByteArray& ini, const QByteArray& section);
};
