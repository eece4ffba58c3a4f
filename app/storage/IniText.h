#pragma once

// Edits of a settings file's text that keep every other byte as it was.

#include <QByteArray>

class IniText {
public:
    // The ini text without any key that the settings reader files under the
    // group named section or below it ("section/..."), whichever way the file
    // writes it: under a header naming that group, or under [General] (or
    // before any header) with the group in the key's own name, with escapes
    // such as "%4C" or "%U004C" in either. A header of such a group goes with
    // every line up to the next header. Lines are split as the reader splits
    // them, so nothing it files under the group is kept.
    static QByteArray withoutSection(const QByteArray& ini, const QByteArray& section);
};
