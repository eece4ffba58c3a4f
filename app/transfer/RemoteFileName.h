#pragma once

// File names that come from a projector (interrogation packages, thumbnails)
// are reduced to a bare name before they touch the local disk, so that no
// name a projector reports can reach outside the folder it is stored in.

#include <QString>

namespace RemoteFileName {

// The part after the last '/' or '\', without control characters; empty when
// nothing usable is left (an empty name, "." or "..").
QString bare(const QString& name);

} // namespace RemoteFileName
