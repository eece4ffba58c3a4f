// Profiles: the list of stored profiles; creating, renaming, clearing and
// restoring one; importing one from USB; a backup file; exporting a profile;
// the items of a profile and restoring chosen items, by file name or index.

#include "dravo/commands/services/MenuProfileHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/dispatch/OwnCommandRows.h"
#include "dravo/dispatch/ProjectorFileName.h"
#include "protocol/MarshalJson.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

using Ostrabel::Device::SetCmd;
using Ostrabel::Protocol::JsonRPC::MarshalJson;

// The JSON of an int or a text as the protocol library's type registry makes it.
Json::Value marshalled(int value)
{
    return MarshalJson::instance().toJson("int", &value);
}

Json::Value marshalled(const std::string& value)
{
    return MarshalJson::instance().toJson("std::string", &value);
}

bool allObjects(const Json::Value& list)
{
    for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i) {
        if (JsonRead::element(list, i).type() != Json::objectValue)
            return false;
    }
    return true;
}

// ---- the profile list

// A list (or null) of profile objects is stored; a "result" of another type
// calls no callback; a list with an entry that is no object is reported as
// the failure.
ReadOutcome<std::vector<ProfileInfo>> profileList(const ReadInput& input)
{
    using Outcome = ReadOutcome<std::vector<ProfileInfo>>;
    if (!JsonRead::isArray(input.value))
        return Outcome::silent();
    if (!allObjects(input.value))
        return Outcome::failed();
    return Outcome::stored(DravoUtilities::convertResponseToProfileInfo(input.value));
}

// ---- set rows: only the index and the name of a profile are ever sent

// {"type": type, nameKey: the profile's name, "idx": its index}
Json::Value indexedProfile(const char* type, const char* nameKey, const ProfileInfo& profile)
{
    Json::Value params(Json::objectValue);
    params["type"] = type;
    params[nameKey] = profile.name;
    params["idx"] = profile.idx;
    return params;
}

Json::Value localBackup(const SetCmd<ProfileInfo>& command)
{
    return indexedProfile("local", "name", command.getValue());
}

Json::Value usbImport(const SetCmd<ProfileInfo>& command)
{
    return indexedProfile("usb", "filename", command.getValue());
}

Json::Value indexAndName(const SetCmd<ProfileInfo>& command)
{
    Json::Value params(Json::arrayValue);
    params.append(marshalled(command.getValue().idx));
    params.append(marshalled(command.getValue().name));
    return params;
}

Json::Value marshalledIndex(const SetCmd<int>& command)
{
    Json::Value params(Json::arrayValue);
    params.append(marshalled(command.getValue()));
    return params;
}

Json::Value index(const SetCmd<int>& command)
{
    Json::Value params(Json::arrayValue);
    params.append(command.getValue());
    return params;
}

// ---- backup file and export

Json::Value desiredBackupName(SetProfileBackupCmd& command)
{
    Json::Value params(Json::arrayValue);
    params.append(command.getDesiredBackupFileName());
    return params;
}

// The reported name read as text (null reads as empty), kept as a bare name.
Settled backupName(const Json::Value& response, SetProfileBackupCmd& command, bool)
{
    const std::string reported = JsonRead::asString(JsonRead::member(response, "result"));
    command.setBackendProvidedBackupFileName(ProjectorFileName::bare(reported));
    return Settled::Success;
}

// The desired file name stays with the command: the request does not carry it.
Json::Value exportParams(ProfileExportCmd& command)
{
    Json::Value params(Json::objectValue);
    params["type"] = command.getExportModeString();
    params["idx"] = command.getProfileID();
    return params;
}

// Only a text "result" names the exported file, and it is read only for a
// caller that waits for success; anything else calls nothing.
Settled exportedName(const Json::Value& response, ProfileExportCmd& command, bool withSuccess)
{
    const Json::Value& result = JsonRead::member(response, "result");
    if (!withSuccess || result.type() != Json::stringValue)
        return Settled::Silent;
    command.setBackendProvidedProfileFileName(ProjectorFileName::bare(JsonRead::asString(result)));
    return Settled::Success;
}

// ---- query and restore by context

// The profile a query or a restore names: a file by name in a store, or a
// stored profile by index. An unknown context names none.
template <typename C>
void addTarget(Json::Value& params, C& command, const char* fileType, bool byName)
{
    params["type"] = fileType;
    if (byName)
        params["filename"] = command.getTargetProfileName();
    else
        params["idx"] = command.getTargetProfileIndex();
}

Json::Value queryParams(QueryProfileCmd& command)
{
    Json::Value params(Json::objectValue);
    switch (command.getTarget()) {
    case QueryProfileCmd::QueryUsbFile:
        addTarget(params, command, "usb", true);
        break;
    case QueryProfileCmd::QueryLocal:
        addTarget(params, command, "local", false);
        break;
    case QueryProfileCmd::QueryRemoteFile:
        addTarget(params, command, "remote", true);
        break;
    default:
        return Json::Value();
    }
    return params;
}

// One item per element of the list, in order; absent members read as index
// 0, empty name, recommended and enabled. A "result" that is no list (null
// reads as an empty one), or an element that is no object, is the failure.
Settled queryItems(const Json::Value& response, QueryProfileCmd& command, bool)
{
    const Json::Value& result = JsonRead::member(response, "result");
    if (!JsonRead::isArray(result) || !allObjects(result))
        return Settled::Failure;
    std::list<ProfileQueryInfo> items;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(result); ++i) {
        const Json::Value& element = JsonRead::element(result, i);
        ProfileQueryInfo item;
        item.idx = JsonRead::asInt(JsonRead::get(element, "idx", Json::Value(0)));
        item.name = JsonRead::asString(JsonRead::get(element, "name", Json::Value("")));
        item.recommended = JsonRead::asBool(JsonRead::get(element, "recommended", Json::Value(true)));
        item.enabled = JsonRead::asBool(JsonRead::get(element, "enabled", Json::Value(true)));
        items.push_back(std::move(item));
    }
    command.setItems(items);
    return Settled::Success;
}

// The target, then "items" only when there are items; with neither the
// params are null.
Json::Value restoreParams(RestoreProfileCmd& command)
{
    Json::Value params;
    switch (command.getTarget()) {
    case RestoreProfileCmd::RestoreUsbFile:
        addTarget(params, command, "usb", true);
        break;
    case RestoreProfileCmd::RestoreLocal:
        addTarget(params, command, "local", false);
        break;
    default:
        break;
    }
    for (const int item : command.getItems())
        params["items"].append(item);
    return params;
}

} // namespace

//            class           viewed as       access request                           wait     source    convert      store          failure
DRAVO_GET_ROW(GetProfileList, GetProfileList, plain, methodRequest("profile:getList"), guarded, result(), profileList, Store::Always, failed)

//            class                    viewed as                access request                            wait     value            check    check when failure
DRAVO_SET_ROW(SetProfileCreate,        SetProfileCreate,        plain, methodRequest("profile:backup"),  guarded, localBackup,     nullptr, always,    failed)
DRAVO_SET_ROW(SetProfileRename,        SetProfileRename,        plain, methodRequest("profile:rename"),  guarded, indexAndName,    nullptr, always,    failed)
DRAVO_SET_ROW(SetProfileDelete,        SetProfileDelete,        plain, methodRequest("profile:clear"),   guarded, marshalledIndex, nullptr, always,    failed)
DRAVO_SET_ROW(SetProfileRestore,       SetProfileRestore,       plain, methodRequest("profile:restore"), guarded, index,           nullptr, always,    failed)
DRAVO_SET_ROW(SetProfileImportFromUsb, SetProfileImportFromUsb, plain, methodRequest("profile:import"),  guarded, usbImport,       nullptr, always,    failed)

//            class                viewed as            access request                              wait       code     params             outcome       failure
DRAVO_OWN_ROW(SetProfileBackupCmd, SetProfileBackupCmd, plain, methodRequest("profile:backupFile"), immediate, nullptr, desiredBackupName, backupName,   failed)
DRAVO_OWN_ROW(ProfileExportCmd,    ProfileExportCmd,    plain, methodRequest("profile:export"),     guarded,   nullptr, exportParams,      exportedName, failed)
DRAVO_OWN_ROW(QueryProfileCmd,     QueryProfileCmd,     plain, methodRequest("profile:query"),      immediate, nullptr, queryParams,       queryItems,   failed)
DRAVO_OWN_ROW(RestoreProfileCmd,   RestoreProfileCmd,   plain, methodRequest("profile:restore"),    immediate, nullptr, restoreParams,     nullptr,      failed)

} // namespace Tavrenna::DravoDevice::Dispatch
