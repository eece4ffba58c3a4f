/*
 * Implements the shared data-file helpers. Each params builder returns a fresh object per call.
 * slotList checks every entry of an array answer before the whole value goes to the slot
 * converter, so one bad entry fails the row instead of being dropped.
 */
#include "dravo/commands/services/DataFileRows.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch::DataFiles {

Json::Value noMembers()
{
    return Json::Value(Json::objectValue);
}

Json::Value slotNumber(const Ostrabel::Device::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["idx"] = command.getValue();
    return params;
}

Source version()
{
    return resultObjectMember("version", Json::Value(0));
}

ReadOutcome<std::vector<CustomSlot>> slotList(const ReadInput& input)
{
    using Outcome = ReadOutcome<std::vector<CustomSlot>>;
    if (input.value.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < JsonRead::size(input.value); ++i) {
            const Json::ValueType type = JsonRead::element(input.value, i).type();
            // Null entries pass this check. A value that is not an array skips the loop and goes
            // straight to the converter.
            if (type != Json::objectValue && type != Json::nullValue)
                return Outcome::failed();
        }
    }
    return Outcome::stored(DravoUtilities::convertResponseToCustomSlots(input.value));
}

} // namespace Tavrenna::DravoDevice::Dispatch::DataFiles
