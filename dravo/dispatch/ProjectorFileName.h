#pragma once

// File names that a projector reports (profile files, backups) are reduced to
// a bare name before a command hands them on, so that no name a projector
// reports can point a caller outside the folder it stores the file in.

#include <string>

namespace Tavrenna::DravoDevice::ProjectorFileName {

// The part after the last '/' or '\', without control characters (bytes
// below 0x20 and 0x7f); empty when nothing usable is left (an empty name, "."
// or "..").
std::string bare(const std::string& name);

} // namespace Tavrenna::DravoDevice::ProjectorFileName
