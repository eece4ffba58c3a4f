// Channels (stored combinations of an input slot and its signal settings) and
// the picture information of the inputs: the entries of "CHA" as a list, the
// active channel set and watched through "CHA", and the channel table read,
// edited, deleted and watched, and the input thumbnails watched, through the
// methods of the "video:" group.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// The (index, text) entries of the "list" of "result" (none without "list").
constexpr auto listEntries =
    &Read::converted<std::vector<std::pair<int, std::string>>, &DravoUtilities::convertListResponseToList>;

// A channel of an unknown port layout or signal type raises the converter's
// exception out of the handler; nothing is stored then.
constexpr auto channelList = &listMember<ChannelInfo, &DravoUtilities::convertValueToChannelInfo>;

Json::Value inputInfoMethods()
{
    Json::Value methods(Json::arrayValue);
    methods.append("video:notifyInputInfo");
    return methods;
}

Json::Value activeChannelParams(const Fw::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["code"] = "CHA";
    params["value"] = command.getValue();
    return params;
}

Json::Value deleteChannelParams(const Fw::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["idx"] = command.getValue();
    return params;
}

// The edited settings: one member per key the map has, converted by the
// variant's own rules. A map without "idx" names no channel.
std::optional<Json::Value> editChannelParams(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    if (!map.contains(QStringLiteral("idx")))
        return std::nullopt;
    Json::Value params(Json::objectValue);
    params["idx"] = map.value(QStringLiteral("idx")).toInt();
    if (map.contains(QStringLiteral("name")))
        params["name"] = map.value(QStringLiteral("name")).toString().toStdString();
    if (map.contains(QStringLiteral("locked")))
        params["locked"] = map.value(QStringLiteral("locked")).toBool();
    if (map.contains(QStringLiteral("autoSelect")))
        params["autoSelect"] = map.value(QStringLiteral("autoSelect")).toBool();
    if (map.contains(QStringLiteral("newIdx")))
        params["newIdx"] = map.value(QStringLiteral("newIdx")).toInt();
    return params;
}

} // namespace

//            class           viewed as       access request                                wait                 source    convert      store          failure
DRAVO_GET_ROW(GetInputList,   GetInputList,   plain, controlProperties("CHA"),              Wait::Unconditional, result(), listEntries, Store::Always, failed)
DRAVO_GET_ROW(GetChannelInfo, GetChannelInfo, plain, methodRequest("video:getChannelInfo"), Wait::Unconditional, result(), channelList, Store::Always, failed)

//            class             viewed as         access request                               wait            value                check    check when failure
DRAVO_SET_ROW(SetActiveChannel, SetActiveChannel, plain, methodRequest("control:set"),         Wait::Callback, activeChannelParams, nullptr, always, failed)
DRAVO_SET_ROW(SetDeleteChannel, SetDeleteChannel, plain, methodRequest("video:deleteChannel"), Wait::Callback, deleteChannelParams, nullptr, always, failed)

//              class               access  request               wait            failure
DRAVO_WATCH_ROW(WatchActiveChannel, tested, controlListen("CHA"), Wait::Callback, refused)

// The channel table and the input pictures register through the "video:"
// group's own listener. The thumbnails name their notification method in an
// array, the channels as plain text.
//              class                    access  request                                                         wait            failure
DRAVO_WATCH_ROW(WatchChannelInfo,        tested, methodListen("video:addListener", "video:notifyChannelInfo"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchVideoThumbnailInfo, tested, methodListen("video:addListener", inputInfoMethods()),        Wait::Callback, refused)

// Editing a channel: the map must name the channel by "idx"; without it
// nothing is sent and nothing is reported.
CmdHandler InlineHandler<SetEditChannel>::make(const HandlerBindings& bindings)
{
    const std::string typeName = Ostrabel::Device::typeName<SetEditChannel>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<SetEditChannel>(command);
        if (!typed || !hasProtocolHandler(bindings))
            return command;
        const QVariant value = typed->getValue();
        const std::optional<Json::Value> params = editChannelParams(value);
        if (!params)
            return command;
        std::string requestText;
        auto future = submitMethodRequest(bindings, command, "video:editChannel", params, requestText, callbacks);
        if (!future)
            return command;
        Detail::settle(Wait::Callback, failed, typeName, *future, command, requestText, callbacks);
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
