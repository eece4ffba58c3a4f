/*
 * Interns handler keys: one process-wide copy of each text, shared by every registry.
 */
#include "platform/device/CmdHandlerMap.h"

#include <shared_mutex>
#include <unordered_set>

namespace Tavrenna::Ostrabel::Device {

const std::string& internHandlerKey(const std::string& key)
{
    // Never freed: registries of any lifetime point into it.
    static auto* mutex = new std::shared_mutex;
    static auto* keys = new std::unordered_set<std::string>;
    {
        std::shared_lock<std::shared_mutex> lock(*mutex);
        const auto found = keys->find(key);
        if (found != keys->end())
            return *found;
    }
    // Another thread may add the key between the two locks; insert then returns the element
    // already there.
    std::unique_lock<std::shared_mutex> lock(*mutex);
    return *keys->insert(key).first;
}

} // namespace Tavrenna::Ostrabel::Device
