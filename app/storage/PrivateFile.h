#pragma once

// Files only the user may read: the settings file (it holds the hashes of
// the login accounts), the copies kept of it and the log reports. Read and
// write for the owner, nothing for anyone else.

#include <QString>

namespace PrivateFile {

// Takes from an existing file every right of the group and of others (a
// 0644 file becomes 0600; the owner's rights stay as they are); true when
// no one but the owner has a right to it afterwards.
bool restrict(const QString& path);

// Makes the file, empty and 0600, when it does not exist yet, so that what
// is written into it later never lies open; an existing file is restricted
// as above. True when the file is there for its owner alone.
bool prepare(const QString& path);

} // namespace PrivateFile
