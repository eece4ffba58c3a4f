/*
 * Turns edge-blend and list notifications into the structures their watches take. Each converter
 * reads the message through messageOf and requires "params". It then converts the JSON with a
 * DravoUtilities converter and notifies the watch only once watchAs yields the expected class. The
 * edge-blend and port converters spell their steps out. The list converters share convertList,
 * whose failure text decides whether a malformed message raises or ends quietly; the extender
 * converters pass no text at all.
 */
#include "dravo/connection/WatchConversionsLists.h"

#include "dravo/commands/BasicCommands.h"
#include "dravo/commands/PictureCommands.h"
#include "dravo/dispatch/DravoTypes.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "protocol/JsonRead.h"

#include <vector>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace {

// ---------------------------------------------------------------------------
// Edge blends.

const char WHITE_EDGE_BLEND_TEXT[] =
    "Failed to extract white edge blend values from JSON notification for geometry:notifyEdgeBlendW: ";
const char BLACK_EDGE_BLEND_TEXT[] =
    "Failed to extract black edge blend values from JSON notification for geometry:notifyEdgeBlendB: ";

// A zone: null stands for -1; only whole numbers the reader keeps as signed
// 32-bit integers count, every other entry is skipped.
bool readZone(const Json::Value& entry, int& zone)
{
    if (entry.isNull()) {
        zone = -1;
        return true;
    }
    // The int-convertible test lets negative numbers below the 32-bit range
    // through, so the range is checked on the number itself.
    if (entry.type() == Json::intValue) {
        // Reading the number as a double keeps the comparison free of integer overflow:
        // -3000000000 is an integer but lies below the range, so it is skipped, while 42 passes
        // and is stored as 42.
        const double number = JsonRead::asDouble(entry);
        if (number < -2147483648.0 || number > 2147483647.0) {
            return false;
        }
        zone = JsonRead::asInt(entry);
        return true;
    }
    // Strings, booleans, reals such as 1.5 and values stored as unsigned all end here, so the
    // caller drops the entry.
    return false;
}

// ---------------------------------------------------------------------------
// Lists.

// What a failed step does: raise the text, or end quietly when there is none.
void failOrEnd(const char* text)
{
    // A null text is how a caller asks for silence: convertSignalList, convertChannelInfo and both
    // extender converters pass nullptr.
    if (text != nullptr) {
        fail(text);
    }
}

// Converts each array element in index order, one entry per element, so an empty array gives an
// empty vector.
template <typename Entry>
std::vector<Entry> convertEntries(const Json::Value& list, Entry (*convert)(const Json::Value&))
{
    std::vector<Entry> entries;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i) {
        entries.push_back(convert(JsonRead::element(list, i)));
    }
    return entries;
}

// A list in "params" "list" (absent: a quiet end) or, with fromListMember
// false, "params" itself. A null list is an empty one.
template <typename W, typename Entry>
void convertList(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg, bool fromListMember,
                 Entry (*convert)(const Json::Value&), const char* text)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        return failOrEnd(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Even when a failure text is given, a message lacking "list" is not an error: the watch is
    // simply not notified.
    if (fromListMember && !JsonRead::isMember(params, "list")) {
        return;
    }
    const Json::Value& list = fromListMember ? JsonRead::member(params, "list") : params;
    if (!JsonRead::isArray(list)) {
        return failOrEnd(text);
    }
    // Entries are converted before the watch's class is checked, so a watch of the wrong kind
    // still costs a full conversion before it fails or ends.
    const std::vector<Entry> entries = convertEntries(list, convert);
    const auto target = watchAs<W>(watch);
    if (!target) {
        return failOrEnd(text);
    }
    target->notify(entries);
}

// The extender: "params" is the array of entries; the whole list goes to
// the watch in one call, an empty one too. Never a failure.
template <typename W, typename Entry>
void convertExtenderList(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                         Entry (*convert)(const Json::Value&))
{
    // With no text, every failed step ends without notifying: missing params, a non-array params
    // or a watch of another class.
    convertList<W>(watch, msg, false, convert, nullptr);
}

} // namespace

// Unlike the black blend, a missing "edge" member raises the failure here; both edge-blend texts
// end with the styled message.
void convertWhiteEdgeBlend(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(WHITE_EDGE_BLEND_TEXT + styledText(message));
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(params, "edge")) {
        fail(WHITE_EDGE_BLEND_TEXT + styledText(message));
    }
    const std::vector<EdgeBlendValues> edges =
        DravoUtilities::convertValueToEdgeBlendValues(JsonRead::member(params, "edge"));
    // Only white edge-blend watches carry this key; any other watch gets nothing.
    if (const auto target = watchAs<WatchCmd<std::vector<EdgeBlendValues>>>(watch)) {
        target->notify(edges);
    }
}

// Only "params" is required; "edge" and "offset" are each optional, so {"params": {}} still
// notifies empty edges, offsetMax 0 and no zones.
void convertBlackEdgeBlend(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(BLACK_EDGE_BLEND_TEXT + styledText(message));
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Without an offset maximum the value stays 0.
    BlackEdgeBlendValues values{};
    if (JsonRead::isMember(params, "edge")) {
        values.edges = DravoUtilities::convertValueToEdgeBlendValues(JsonRead::member(params, "edge"));
    }
    if (JsonRead::isMember(params, "offset")) {
        const Json::Value& offset = JsonRead::member(params, "offset");
        if (JsonRead::isMember(offset, "max")) {
            values.offsetMax = JsonRead::asInt(JsonRead::member(offset, "max"));
        }
        if (JsonRead::isMember(offset, "zones")) {
            const Json::Value& zones = JsonRead::member(offset, "zones");
            // A "zones" member that is not an array is ignored, leaving the zone list empty.
            if (JsonRead::isArray(zones)) {
                // Rejected entries are dropped rather than stored, so positions can shift: [5,
                // null, "x", 7] yields the zones 5, -1, 7.
                for (Json::ArrayIndex i = 0; i < JsonRead::size(zones); ++i) {
                    int zone = 0;
                    if (readZone(JsonRead::element(zones, i), zone)) {
                        values.zones.push_back(zone);
                    }
                }
            }
        }
    }
    if (const auto target = watchAs<WatchCmd<BlackEdgeBlendValues>>(watch)) {
        target->notify(values);
    }
}

void convertEdgeBlendingList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // The drop-down entries sit under "params" "list"; failures raise the text alone, without the
    // styled message.
    convertList<WatchEdgeBlendingList>(
        watch, msg, true, &DravoUtilities::convertValueToDropDownItemInfo,
        "Failed to extract updated edge blending list values from JSON notification for EBL+SLCT.");
}

void convertInputInfo(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // The thumbnails are the array in "params" itself, so here a message has no "list" member
    // whose absence could end quietly.
    convertList<WatchVideoThumbnailInfo>(watch, msg, false, &DravoUtilities::convertValueToVideoThumbnailInfo,
                                         "Failed to extract thumbnail information for video:notifyInputInfo.");
}

void convertSignalList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // With a null text, every malformed signal list ends quietly.
    convertList<WatchSignalList>(watch, msg, true, &DravoUtilities::convertValueToSignalInfo, nullptr);
}

void convertPortConfigurationList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // Repeats the convertList steps so that the whole "params" object, not just its list, reaches
    // the converter; an absent "list" still ends quietly.
    static const char text[] = "Failed to extract port configuration list from JSON notification for SIN+PORT.";
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(params, "list")) {
        return;
    }
    if (!JsonRead::isArray(JsonRead::member(params, "list"))) {
        fail(text);
    }
    // The list converter reads "params" "list" itself.
    const std::vector<PropertiesItem> items = DravoUtilities::convertPropertiesResponseToPropertiesItems(params);
    const auto target = watchAs<WatchPortConfigurationList>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(items);
}

void convertChannelInfo(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // Channels are the array in "params" itself; every failure is quiet.
    convertList<WatchChannelInfo>(watch, msg, false, &DravoUtilities::convertValueToChannelInfo, nullptr);
}

void convertDwexRoutes(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // Routes and inputs differ only in the watch class and the converter applied to each element.
    convertExtenderList<WatchDwexRoutes>(watch, msg, &DravoUtilities::convertResponseToDwexRoute);
}

void convertDwexInputs(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertExtenderList<WatchDwexInputs>(watch, msg, &DravoUtilities::convertResponseToDwexInput);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
