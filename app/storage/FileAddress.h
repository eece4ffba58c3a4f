#pragma once

// The file on this computer that an address the operator types or the
// scene hands over names: a path names itself, and a file URL
// ("file:///…", also "file://localhost/…") its local file. A file URL of
// another host names no file here; it is refused with a text that says so,
// never read as a local path.

#include <QString>

namespace FileAddress {

// The local path of address. Empty for a file URL of another host, and then
// refusal (when given) receives the text for the operator, such as
// "good.zip is on another host (depot): only files on this computer can be
// used"; otherwise refusal is cleared.
QString localPath(const QString& address, QString* refusal = nullptr);

} // namespace FileAddress
