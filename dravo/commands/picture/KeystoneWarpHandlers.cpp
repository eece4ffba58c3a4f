// Keystone correction in one and two dimensions, through the "geometry:"
// group and, with a state number per point, the "sprites:" group; the watches
// of the warp selection; the keystone reset. Reading and writing the warp
// selection ("WRP+SLCT") are control-code classes made by the installer.

#include "dravo/commands/picture/PictureHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

Json::Value modeOnly(const std::string& mode)
{
    Json::Value params(Json::objectValue);
    params["mode"] = mode;
    return params;
}

// The corners in the order the device names them.
template <typename Settings, typename Corner>
struct NamedCorner {
    const char* name;
    Corner Settings::*corner;
};

const NamedCorner<Keystone2dSettings, KeystoneCorner> KEYSTONE_CORNERS[] = {
    {"topLeft", &Keystone2dSettings::topLeft},
    {"topRight", &Keystone2dSettings::topRight},
    {"bottomRight", &Keystone2dSettings::bottomRight},
    {"bottomLeft", &Keystone2dSettings::bottomLeft},
};

const NamedCorner<Keystone2dSpritesSettings, KeystoneSpritesCorner> SPRITES_CORNERS[] = {
    {"topLeft", &Keystone2dSpritesSettings::topLeft},
    {"topRight", &Keystone2dSpritesSettings::topRight},
    {"bottomRight", &Keystone2dSpritesSettings::bottomRight},
    {"bottomLeft", &Keystone2dSpritesSettings::bottomLeft},
};

int intMember(const Json::Value& object, const char* name)
{
    return JsonRead::asInt(JsonRead::get(object, name, Json::Value(0)));
}

// The corners present in "points" of the answer; a corner the device leaves
// out, and any member it lacks, reads as 0.
ReadOutcome<Keystone2dSettings> keystone2dFrom(const ReadInput& input)
{
    Keystone2dSettings settings;
    for (const auto& named : KEYSTONE_CORNERS) {
        if (!JsonRead::isMember(input.value, named.name))
            continue;
        const Json::Value& from = JsonRead::member(input.value, named.name);
        KeystoneCorner& corner = settings.*named.corner;
        corner.y = intMember(from, "y");
        corner.x = intMember(from, "x");
        corner.xMax = intMember(from, "xMax");
        corner.xMin = intMember(from, "xMin");
        corner.yMax = intMember(from, "yMax");
        corner.yMin = intMember(from, "yMin");
    }
    return ReadOutcome<Keystone2dSettings>::stored(settings);
}

// {"mode": "2D", "points": {corner name: point, ...}} with each corner of the
// value written by point().
template <typename Settings, typename Corner, size_t N>
Json::Value twoDimensionalParams(const Settings& settings, const NamedCorner<Settings, Corner> (&corners)[N],
                                 Json::Value (*point)(const Corner&))
{
    Json::Value params = modeOnly("2D");
    for (const auto& named : corners)
        params["points"][named.name] = point(settings.*named.corner);
    return params;
}

// Only the position of a corner is sent, never its limits.
Json::Value position(const KeystoneCorner& corner)
{
    Json::Value point(Json::objectValue);
    point["x"] = corner.x;
    point["y"] = corner.y;
    return point;
}

Json::Value positionAndState(const KeystoneSpritesCorner& corner)
{
    Json::Value point(Json::objectValue);
    point["x"] = corner.x;
    point["y"] = corner.y;
    point["state"] = corner.state;
    return point;
}

Json::Value keystone2dParams(const Fw::SetCmd<Keystone2dSettings>& command)
{
    return twoDimensionalParams(command.getValue(), KEYSTONE_CORNERS, position);
}

Json::Value keystone2dSpritesParams(const Fw::SetCmd<Keystone2dSpritesSettings>& command)
{
    return twoDimensionalParams(command.getValue(), SPRITES_CORNERS, positionAndState);
}

// The settings of a "result" that has "max" (the member the row picks);
// absent numbers read as 0, an absent or null mode as the empty text. The mode
// is the one the device reports.
ReadOutcome<Keystone1dSettings> keystone1dFrom(const ReadInput& input)
{
    const Json::Value& result = JsonRead::member(input.response, "result");
    Keystone1dSettings settings;
    settings.max = intMember(result, "max");
    settings.min = intMember(result, "min");
    settings.value = intMember(result, "value");
    settings.mode = JsonRead::asString(JsonRead::member(result, "mode"));
    return ReadOutcome<Keystone1dSettings>::stored(settings);
}

// The request names the mode the caller asked for.
Json::Value askedMode(GetKeystone1d& command)
{
    return modeOnly(command.getMode());
}

// Only the mode and the value are sent, never the limits.
Json::Value keystone1dParams(const Fw::SetCmd<Keystone1dSettings>& command)
{
    Json::Value params(Json::objectValue);
    params["mode"] = command.getValue().mode;
    params["value"] = command.getValue().value;
    return params;
}

Json::Value keystone1dSpritesParams(const Fw::SetCmd<Keystone1dSpritesSettings>& command)
{
    Json::Value params(Json::objectValue);
    params["mode"] = command.getValue().mode;
    params["value"] = command.getValue().value;
    params["state"] = command.getValue().state;
    return params;
}

} // namespace

//              class                 access  request                    wait            failure
// The three warp watches send the same registration; they differ in the
// notification values they receive ("WRP+SLCT", "WRP+SLCTEnabled", "WRP+SLCTList").
DRAVO_WATCH_ROW(Fw::WatchWarp,        tested, controlListen("WRP+SLCT"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchWarpEnabled, tested, controlListen("WRP+SLCT"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchWarpList,        tested, controlListen("WRP+SLCT"), Wait::Callback, refused)

// Read only for a caller with a success function, and only from an answer
// whose "result" has "points"; otherwise nothing is stored and no callback is
// called (the framework's time-out then ends the execution).
//            class          viewed as      access request                                                  wait            source                          convert         store                  failure
DRAVO_GET_ROW(GetKeystone2d, GetKeystone2d, plain, methodRequest("geometry:getKeystone", modeOnly("2D")), Wait::Callback, resultMemberOrSilent("points"), keystone2dFrom, Store::OnlyWithSuccess, failed)
// The same for the one-dimensional form with "max" as the member that must be
// there; its params carry the command's mode.
DRAVO_GET_ROW(GetKeystone1d, GetKeystone1d, plain, methodRequest("geometry:getKeystone"),                 Wait::Callback, resultMemberOrSilent("max"),    keystone1dFrom, Store::OnlyWithSuccess, failed, askedMode)

//            class                      viewed as                  access request                                           wait            value                    check    check when failure
DRAVO_SET_ROW(SetKeystone2d,             SetKeystone2d,             plain, methodRequest("geometry:setKeystone"),             Wait::Callback, keystone2dParams,        nullptr, always,    failed)
DRAVO_SET_ROW(SetKeystone2dSprites,      SetKeystone2dSprites,      plain, methodRequest("sprites:setKeystone"),              Wait::Callback, keystone2dSpritesParams, nullptr, always,    failed)
DRAVO_SET_ROW(SetKeystone1d,             SetKeystone1d,             plain, methodRequest("geometry:setKeystone"),             Wait::Callback, keystone1dParams,        nullptr, always,    failed)
DRAVO_SET_ROW(SetKeystone1dSprites,      SetKeystone1dSprites,      plain, methodRequest("sprites:setKeystone"),              Wait::Callback, keystone1dSpritesParams, nullptr, always,    failed)
DRAVO_SET_ROW(DoResetKeystoneCorrection, Cmd,                       plain, controlDo("WRP+KRST", Json::Value()),             Wait::Callback, nullptr,                 nullptr, always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
