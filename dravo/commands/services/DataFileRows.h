#pragma once

// What the rows of the data-file commands share: the empty params object,
// the slot number as params, the version read, the two lists read by the
// array test and the custom slot list.
//
// The paths these commands report are the projector's own: they are stored as
// given, for the caller to upload to or download from. A caller that makes a
// local name of one reduces it to a bare file name first.

#include "dravo/commands/services/DataFileHandlers.h"

#include <string>
#include <vector>

namespace Tavrenna::DravoDevice::Dispatch::DataFiles {

// Sent where a command has no parameters: {}.
Json::Value noMembers();

// {"idx": the command's value}.
Json::Value slotNumber(const Ostrabel::Device::SetCmd<int>& command);

// "version" of an object "result", 0 when absent. A "result" that is neither
// an object nor null has no version to read: the row's failure is reported.
Source version();

// Array test: an array gives one element per entry, in order; null the empty
// list; anything else stores nothing and calls no callback.
constexpr auto indexList = &Read::arrayOf<int, &JsonRead::asInt, Read::NotArray::Silent>;
constexpr auto textList = &Read::arrayOf<std::string, &JsonRead::asString, Read::NotArray::Silent>;

// {"idx", "name"}: a slot renamed.
template <typename Info>
Json::Value slotAndName(const Ostrabel::Device::SetCmd<Info>& command)
{
    Json::Value params(Json::objectValue);
    params["idx"] = command.getValue().idx;
    params["name"] = command.getValue().name;
    return params;
}

// {"idx", "type", "srcName", "name", and "location" only when it is given}:
// a file saved into a slot. The texts go out as given.
template <typename Info>
Json::Value savedFile(const Info& value)
{
    Json::Value params(Json::objectValue);
    params["idx"] = value.idx;
    params["type"] = value.type;
    params["srcName"] = value.srcName;
    params["name"] = value.name;
    if (!value.location.empty())
        params["location"] = value.location;
    return params;
}

// The custom slots of a test-pattern or EDID store. A list with an entry that
// is neither an object nor null is not read: the row's failure is reported.
ReadOutcome<std::vector<CustomSlot>> slotList(const ReadInput& input);

} // namespace Tavrenna::DravoDevice::Dispatch::DataFiles
