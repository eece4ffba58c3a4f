/*
 * Reduces a reported file name to its last path component without control bytes, so the result
 * holds no separator and is never "." or "..".
 */
#include "dravo/dispatch/ProjectorFileName.h"

namespace Tavrenna::DravoDevice::ProjectorFileName {

std::string bare(const std::string& name)
{
    const std::string::size_type cut = name.find_last_of("/\\");
    const std::string::size_type start = cut == std::string::npos ? 0 : cut + 1;
    std::string result;
    result.reserve(name.size() - start);
    for (std::string::size_type i = start; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c != 0x7f)
            result.push_back(name[i]);
    }
    // This is tested after stripping, so ".\x01." also comes out empty.
    if (result == "." || result == "..")
        return std::string();
    return result;
}

} // namespace Tavrenna::DravoDevice::ProjectorFileName
