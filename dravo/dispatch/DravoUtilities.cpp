/*
 * Turns JSON replies from a device into plain structs, vectors and maps, and turns one convergence
 * corner back into JSON. Each converter reads through the JsonRead helpers or through readInt,
 * readText and readBool, and sets field defaults before reading. Three checks throw: a port
 * configuration, a signal type or a thumbnail image type out of range ends the conversion with no
 * result. Some list converters look for a "list" or "value" member and return an empty result
 * without it, while others walk the given value as an array. convertResponseToValueMinMax relies
 * on convertValueToInt returning an empty name on failure, which isZoomPairValid then tests.
 */
#include "dravo/dispatch/DravoUtilities.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/dispatch/DravoUtilitiesRead.h"
#include "protocol/JsonRead.h"

namespace Tavrenna::DravoDevice {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using namespace UtilitiesRead;

namespace {

// Reads a member with a default: the member when present (a present null
// stays null), else the default, then the typed read.
int intOr(const Json::Value& object, const char* key, const Json::Value& fallback)
{
    return JsonRead::asInt(JsonRead::get(object, key, fallback));
}

std::string textOr(const Json::Value& object, const char* key, const Json::Value& fallback)
{
    return JsonRead::asString(JsonRead::get(object, key, fallback));
}

bool boolOr(const Json::Value& object, const char* key, const Json::Value& fallback)
{
    return JsonRead::asBool(JsonRead::get(object, key, fallback));
}

// An entry given either as [idx, text] (null counts as an empty array) or as
// {"idx": ..., "text": ...}.
template <typename Entry>
Entry convertIndexTextEntry(const Json::Value& value)
{
    Entry entry{};
    // The array form takes positions 0 and 1, so [3, "HDMI"] gives idx 3 and text "HDMI". The
    // object form has no default other than null for either member.
    if (JsonRead::isArray(value)) {
        entry.idx = JsonRead::asInt(JsonRead::element(value, 0));
        entry.text = JsonRead::asString(JsonRead::element(value, 1));
    } else {
        entry.idx = intOr(value, "idx", Json::Value());
        entry.text = textOr(value, "text", Json::Value());
    }
    return entry;
}

} // namespace

// ---------------------------------------------------------------------------
// Status, health-test, property and list conversions

StatusItem DravoUtilities::convertResponseToStatusItem(const Json::Value& value)
{
    // Value-initialisation gives zero and empty text to any field that no read below assigns.
    StatusItem item{};
    readInt(value, "idx", item.idx);
    readText(value, "group", item.group);
    readInt(value, "status", item.status);
    readText(value, "desc", item.desc);
    readText(value, "value", item.value);
    return item;
}

StatusGroup DravoUtilities::convertResponseToStatusGroup(const Json::Value& value)
{
    StatusGroup group{};
    readInt(value, "status", group.status);
    readText(value, "name", group.name);
    readText(value, "group", group.group);
    readText(value, "icon", group.icon);
    return group;
}

std::vector<PropertiesItem> DravoUtilities::convertPropertiesResponseToPropertiesItems(const Json::Value& value)
{
    std::vector<PropertiesItem> items;
    // Without "list" the result is empty. With it, the list is copied into a local value, and the
    // element references taken in the loop point into that copy.
    if (!JsonRead::isMember(value, "list")) {
        return items;
    }
    const Json::Value list = JsonRead::member(value, "list");
    for (Json::ArrayIndex i = 0; i < arrayCount(list); ++i) {
        const Json::Value& element = JsonRead::element(list, i);
        PropertiesItem item{};
        item.idx = 0;
        readInt(element, "idx", item.idx);
        readText(element, "text", item.text);
        readText(element, "icon", item.icon);
        readText(element, "hint", item.hint);
        items.push_back(item);
    }
    return items;
}

std::vector<std::pair<int, std::string>> DravoUtilities::convertListResponseToList(const Json::Value& value)
{
    std::vector<std::pair<int, std::string>> entries;
    if (!JsonRead::isMember(value, "list")) {
        return entries;
    }
    const Json::Value list = JsonRead::member(value, "list");
    for (Json::ArrayIndex i = 0; i < arrayCount(list); ++i) {
        const Json::Value& element = JsonRead::element(list, i);
        // A missing "idx" becomes 0. A present null stays null before asInt, as intOr describes.
        const int idx = intOr(element, "idx", Json::Value(0));
        // An entry without "text" has an empty text.
        const std::string text = textOr(element, "text", Json::Value(""));
        entries.emplace_back(idx, text);
    }
    return entries;
}

std::vector<CustomSlot> DravoUtilities::convertResponseToCustomSlots(const Json::Value& value)
{
    std::vector<CustomSlot> customSlots;
    for (Json::ArrayIndex i = 0; i < arrayCount(value); ++i) {
        const Json::Value& element = JsonRead::element(value, i);
        CustomSlot slot{};
        // These defaults describe an unused slot: an entry {} becomes idx -1, empty true and name
        // "".
        slot.idx = intOr(element, "idx", Json::Value(-1));
        slot.empty = boolOr(element, "empty", Json::Value(true));
        slot.name = textOr(element, "name", Json::Value(""));
        customSlots.push_back(slot);
    }
    return customSlots;
}

std::vector<std::pair<int, std::string>> DravoUtilities::convertResponseToHealthTestList(const Json::Value& value)
{
    std::vector<std::pair<int, std::string>> tests;
    if (!JsonRead::isMember(value, "value")) {
        return tests;
    }
    const Json::Value list = JsonRead::member(value, "value");
    for (Json::ArrayIndex i = 0; i < arrayCount(list); ++i) {
        const Json::Value& element = JsonRead::element(list, i);
        // Only arrays of at least four elements count, and positions 2 and 3 give the id and the
        // name. For example, [a, b, 7, "Fan"] gives (7, "Fan"). A three-element entry is skipped
        // rather than read past its end.
        if (!JsonRead::isArray(element) || JsonRead::size(element) <= 3) {
            continue;
        }
        tests.emplace_back(JsonRead::asInt(JsonRead::element(element, 2)),
                           JsonRead::asString(JsonRead::element(element, 3)));
    }
    return tests;
}

std::vector<std::string> DravoUtilities::convertResponseToHealthTestResultList(const Json::Value& value)
{
    std::vector<std::string> results;
    if (!JsonRead::isMember(value, "value")) {
        return results;
    }
    const Json::Value list = JsonRead::member(value, "value");
    for (Json::ArrayIndex i = 0; i < arrayCount(list); ++i) {
        const Json::Value& element = JsonRead::element(list, i);
        // Only string elements are kept. Numbers, nulls and objects are dropped without notice, so
        // the result can be shorter than the list and its positions need not match the reply's.
        if (element.type() == Json::stringValue) {
            results.push_back(JsonRead::asString(element));
        }
    }
    return results;
}

std::vector<std::pair<int, std::string>> DravoUtilities::convertResponseToModuleList(const Json::Value& value)
{
    std::vector<std::pair<int, std::string>> modules;
    for (Json::ArrayIndex i = 0; i < arrayCount(value); ++i) {
        const Json::Value& element = JsonRead::element(value, i);
        // A missing "version" gives 0.
        const int version = intOr(element, "version", Json::Value(0));
        // An entry without a module name (no "module", or a null one) is read
        // as the number 0 in text, which raises and ends the whole
        // conversion: a module list is never shown with a nameless entry.
        const Json::Value& name = JsonRead::member(element, "module");
        const std::string module = JsonRead::asString(name.isNull() ? Json::Value(0) : name);
        modules.emplace_back(version, module);
    }
    return modules;
}

std::vector<ProfileInfo> DravoUtilities::convertResponseToProfileInfo(const Json::Value& value)
{
    std::vector<ProfileInfo> profiles;
    for (Json::ArrayIndex i = 0; i < arrayCount(value); ++i) {
        const Json::Value& element = JsonRead::element(value, i);
        ProfileInfo profile{};
        profile.idx = 0;
        profile.empty = true;
        readInt(element, "idx", profile.idx);
        readText(element, "name", profile.name);
        readText(element, "date", profile.date);
        readBool(element, "empty", profile.empty);
        profiles.push_back(profile);
    }
    return profiles;
}

std::map<std::string, std::string> DravoUtilities::convertResponseToProfileSubmenuIconInfo(const Json::Value& value)
{
    std::map<std::string, std::string> icons;
    // "items", "icon" and "code" are read without a presence check. The map is keyed by code, so
    // the result is ordered by code rather than by the reply's order.
    const Json::Value items = JsonRead::member(value, "items");
    for (Json::ArrayIndex i = 0; i < arrayCount(items); ++i) {
        const Json::Value& element = JsonRead::element(items, i);
        const std::string icon = JsonRead::asString(JsonRead::member(element, "icon"));
        const std::string code = JsonRead::asString(JsonRead::member(element, "code"));
        icons.emplace(code, icon); // the first icon of a code stays
    }
    return icons;
}

std::map<std::vector<int>, std::string> DravoUtilities::convertValueToFuncMacroList(const Json::Value& value)
{
    std::map<std::vector<int>, std::string> macros;
    for (Json::ArrayIndex i = 0; i < arrayCount(value); ++i) {
        const Json::Value& element = JsonRead::element(value, i);
        // An entry needs both "name" and "seq".
        if (!JsonRead::isMember(element, "name") || !JsonRead::isMember(element, "seq")) {
            continue;
        }
        std::vector<int> sequence;
        const Json::Value& seq = JsonRead::member(element, "seq");
        // A "seq" that is not an array, or is empty, gives the empty sequence. All such entries
        // share that key, so only the first of them keeps its name.
        if (JsonRead::isArray(seq) && JsonRead::size(seq) != 0) {
            for (Json::ArrayIndex k = 0; k < JsonRead::size(seq); ++k) {
                sequence.push_back(JsonRead::asInt(JsonRead::element(seq, k)));
            }
        }
        const std::string name = JsonRead::asString(JsonRead::member(element, "name"));
        macros.emplace(sequence, name); // the first name of a sequence stays
    }
    return macros;
}

ProjectorLicenseInfo DravoUtilities::convertValueToProjectorLicenseInfo(const Json::Value& value)
{
    ProjectorLicenseInfo info{};
    // An array reply gives the value-initialised info: empty name and notice, and state 0.
    if (JsonRead::isArray(value)) {
        return info;
    }
    info.name = textOr(value, "name", Json::Value());
    info.notice = textOr(value, "notice", Json::Value());
    info.state = intOr(value, "state", Json::Value());
    return info;
}

// The match is exact and case-sensitive. "COOL" gives "Cooling", while "cool" or any unlisted code
// gives a null QString.
QString DravoUtilities::alarmStatusToString(std::string code)
{
    static const std::pair<const char*, const char*> names[] = {
        {"SYST", "System"},
        {"LGHT", "Light"},
        {"COOL", "Cooling"},
        {"TEMP", "Temperatures"},
        {"CONF", "Configuration"},
        {"SERI", "Serials"},
    };
    for (const auto& entry : names) {
        if (code == entry.first) {
            return QString::fromLatin1(entry.second);
        }
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Video, input, channel, extender and geometry conversions

ChannelInfo DravoUtilities::convertValueToChannelInfo(const Json::Value& value)
{
    // These are the values for members the reply leaves out. portConfig starts at 1, the lowest
    // value the check below accepts.
    ChannelInfo info{};
    info.idx = 0;
    info.slot = 0;
    info.input = 0;
    info.portConfig = 1;
    info.signalType = 0;
    info.locked = false;
    info.autoSelect = false;

    readInt(value, "idx", info.idx);
    readText(value, "name", info.name);
    readInt(value, "slot", info.slot);
    readInt(value, "input", info.input);
    if (JsonRead::isMember(value, "portConfig")) {
        const int portConfig = JsonRead::asInt(JsonRead::member(value, "portConfig"));
        // Only 1 to 8 is accepted. A value of 9 throws with 9, and fields after this point are
        // never read.
        if (portConfig < 1 || portConfig > 8) {
            throw UnknownPortConfigurationLayoutException(portConfig);
        }
        info.portConfig = portConfig;
    }
    readText(value, "signalTypeStr", info.signalTypeStr);
    if (JsonRead::isMember(value, "signalType")) {
        const int signalType = JsonRead::asInt(JsonRead::member(value, "signalType"));
        // Either 0 or a value from 9 to 30 is accepted. For example, 5 throws, while 0 and 12 are
        // stored.
        if (signalType != 0 && (signalType < 9 || signalType > 30)) {
            throw UnknownSignalTypeException(signalType);
        }
        info.signalType = signalType;
    }
    readText(value, "res", info.res);
    readText(value, "vFreq", info.vFreq);
    readBool(value, "locked", info.locked);
    readBool(value, "autoSelect", info.autoSelect);
    return info;
}

SignalInfo DravoUtilities::convertValueToSignalInfo(const Json::Value& value)
{
    // Takes either the [idx, text] form or the object form.
    return convertIndexTextEntry<SignalInfo>(value);
}

DropDownItemInfo DravoUtilities::convertValueToDropDownItemInfo(const Json::Value& value)
{
    return convertIndexTextEntry<DropDownItemInfo>(value);
}

AspectRatioInfo DravoUtilities::convertValueToAspectRatioInfo(const Json::Value& value)
{
    AspectRatioInfo info{};
    // An array reply gives idx 0 and empty text, icon and hint.
    info.idx = 0;
    if (JsonRead::isArray(value)) {
        return info;
    }
    info.idx = intOr(value, "idx", Json::Value());
    info.text = textOr(value, "text", Json::Value());
    info.icon = textOr(value, "icon", Json::Value());
    info.hint = textOr(value, "hint", Json::Value());
    return info;
}

VideoThumbnailInfo DravoUtilities::convertValueToVideoThumbnailInfo(const Json::Value& value)
{
    VideoThumbnailInfo info{};
    info.rows = 0;
    info.cols = 0;
    info.planeId = 0;
    info.idx = 0;
    info.thumbW = 0;
    info.thumbH = 0;
    info.signalType = 0;
    info.imageType = 0;
    info.active = false;
    // portConfig starts at -1 here, unlike ChannelInfo's 1, and it is stored without a range
    // check.
    info.portConfig = -1;

    readInt(value, "cols", info.cols);
    readInt(value, "rows", info.rows);
    readInt(value, "planeId", info.planeId);
    readText(value, "name", info.name);
    readText(value, "path", info.path);
    readText(value, "res", info.res);
    readInt(value, "thumbW", info.thumbW);
    readInt(value, "thumbH", info.thumbH);
    readInt(value, "signalType", info.signalType);
    readText(value, "signalTypeStr", info.signalTypeStr);
    readText(value, "vFreq", info.vFreq);
    readInt(value, "idx", info.idx);
    if (JsonRead::isMember(value, "imageType")) {
        const int imageType = JsonRead::asInt(JsonRead::member(value, "imageType"));
        // Only image types 0 to 3 pass. Any other value throws and discards the whole thumbnail.
        if (imageType < 0 || imageType > 3) {
            throw UnknownThumbnailImageTypeException(imageType);
        }
        info.imageType = imageType;
    }
    readBool(value, "active", info.active);
    readInt(value, "portConfig", info.portConfig);
    if (JsonRead::isMember(value, "subImages")) {
        const Json::Value& subImages = JsonRead::member(value, "subImages");
        // Each sub-image becomes a (slot, input) pair in the reply's order. A "subImages" that is
        // not an array, or is empty, leaves the list as it was.
        if (JsonRead::isArray(subImages) && JsonRead::size(subImages) != 0) {
            for (Json::ArrayIndex i = 0; i < JsonRead::size(subImages); ++i) {
                const Json::Value& element = JsonRead::element(subImages, i);
                info.subImages.emplace_back(JsonRead::asInt(JsonRead::member(element, "slot")),
                                            JsonRead::asInt(JsonRead::member(element, "input")));
            }
        }
    }
    return info;
}

DwexInput DravoUtilities::convertResponseToDwexInput(const Json::Value& value)
{
    // Only "available" gets an explicit default. The texts rely on value-initialisation.
    DwexInput input{};
    input.available = false;
    readText(value, "portName", input.portName);
    readText(value, "res", input.res);
    readText(value, "vFreq", input.vFreq);
    readText(value, "signalTypeStr", input.signalTypeStr);
    readBool(value, "available", input.available);
    return input;
}

DwexRoute DravoUtilities::convertResponseToDwexRoute(const Json::Value& value)
{
    DwexRoute route{};
    // Defaults for any member the reply leaves out.
    route.fiberIndex = 0;
    route.connected = false;
    route.cached = false;
    route.selectedInput = 0;
    route.insufficientBandwidth = false;

    readText(value, "label", route.label);
    readInt(value, "fiberIndex", route.fiberIndex);
    readBool(value, "connected", route.connected);
    readBool(value, "cached", route.cached);
    readText(value, "name", route.name);
    readText(value, "model", route.model);
    readText(value, "ip", route.ip);
    readText(value, "serial", route.serial);
    readInt(value, "selectedInput", route.selectedInput);
    if (JsonRead::isMember(value, "inputArray")) {
        const Json::Value& inputs = JsonRead::member(value, "inputArray");
        // An "inputArray" that is not an array is ignored, so the route has no inputs.
        if (JsonRead::isArray(inputs)) {
            for (Json::ArrayIndex i = 0; i < JsonRead::size(inputs); ++i) {
                const Json::Value& element = JsonRead::element(inputs, i);
                // Each entry starts afresh: a missing member gives 0 or the
                // empty text, never the value of the entry before.
                DropDownItemInfo entry{};
                entry.idx = 0;
                // The extender's "input" and "inputLabel" are mapped onto the drop-down's idx and
                // text.
                readInt(element, "input", entry.idx);
                readText(element, "inputLabel", entry.text);
                route.inputs.push_back(entry);
            }
        }
    }
    readBool(value, "insufficientBandwidth", route.insufficientBandwidth);
    return route;
}

std::vector<std::pair<std::string, int>> DravoUtilities::convertResponseToValueMinMax(const Json::Value& value)
{
    std::vector<std::pair<std::string, int>> pairs;
    // The names are tried in the order value, min, max. A missing or non-convertible one is left
    // out rather than zero-filled, so the vector holds zero to three pairs and only each pair's
    // name tells which one it is. For example, {"value": 5, "max": 10} gives [("value", 5),
    // ("max", 10)].
    for (const char* name : {"value", "min", "max"}) {
        const auto pair = convertValueToInt(value, name);
        if (isZoomPairValid(pair)) {
            pairs.push_back(pair);
        }
    }
    return pairs;
}

EConvergenceCorner DravoUtilities::convertResponseToEConvergenceCorner(const Json::Value& value)
{
    EConvergenceCorner corner{};
    // The input point stays (0, 0) unless both "x" and "y" are present. The same rule holds for
    // each colour point below.
    corner.input = {0, 0};
    if (JsonRead::isMember(value, "input")) {
        const Json::Value& input = JsonRead::member(value, "input");
        if (JsonRead::isMember(input, "x") && JsonRead::isMember(input, "y")) {
            corner.input = {JsonRead::asInt(JsonRead::member(input, "x")),
                            JsonRead::asInt(JsonRead::member(input, "y"))};
        }
    }
    // Three points are appended, always in red, green, blue order, whether or not the reply has
    // those members. Later code can therefore index them by position.
    for (const char* colour : {"red", "green", "blue"}) {
        std::pair<float, float> point{0.0f, 0.0f};
        if (JsonRead::isMember(value, colour)) {
            const Json::Value& member = JsonRead::member(value, colour);
            if (JsonRead::isMember(member, "x") && JsonRead::isMember(member, "y")) {
                point = {JsonRead::asFloat(JsonRead::member(member, "x")),
                         JsonRead::asFloat(JsonRead::member(member, "y"))};
            }
        }
        corner.colorPoints.push_back(point);
    }
    return corner;
}

Json::Value DravoUtilities::convertEConvergenceCornerToValue(const EConvergenceCorner& corner)
{
    // Writes the same shape the reader above expects: "input" with integer x and y, and "red",
    // "green" and "blue" each with x and y.
    Json::Value object(Json::objectValue);
    Json::Value input(Json::objectValue);
    input["x"] = corner.input.first;
    input["y"] = corner.input.second;
    object["input"] = input;
    const char* colours[] = {"red", "green", "blue"};
    for (std::size_t i = 0; i < 3; ++i) {
        // A corner with fewer than three points writes (0, 0) for the missing
        // ones rather than reading past its list.
        const std::pair<float, float> point =
            i < corner.colorPoints.size() ? corner.colorPoints[i] : std::pair<float, float>(0.0f, 0.0f);
        Json::Value entry(Json::objectValue);
        // The float coordinates are widened to double before they go into the JSON value.
        entry["x"] = static_cast<double>(point.first);
        entry["y"] = static_cast<double>(point.second);
        object[colours[i]] = entry;
    }
    return object;
}

std::vector<EdgeBlendValues> DravoUtilities::convertValueToEdgeBlendValues(const Json::Value& edge)
{
    std::vector<EdgeBlendValues> edges;
    // Sides come out in the fixed order left, right, top, bottom, whatever the reply's order. A
    // missing side is skipped. A present side's "width", "max" and "maxPercent" are read without a
    // presence check.
    for (const char* name : {"left", "right", "top", "bottom"}) {
        if (!JsonRead::isMember(edge, name))
            continue;
        const Json::Value& side = JsonRead::member(edge, name);
        EdgeBlendValues values{};
        values.edge = name;
        values.width = JsonRead::asInt(JsonRead::member(side, "width"));
        values.max = JsonRead::asInt(JsonRead::member(side, "max"));
        values.maxPercent = JsonRead::asInt(JsonRead::member(side, "maxPercent"));
        edges.push_back(values);
    }
    return edges;
}

std::pair<std::string, int> DravoUtilities::convertValueToInt(const Json::Value& object, std::string name)
{
    // Success returns the name with its value. Any failure (a missing member, a type that does not
    // convert, or an overflow) returns an empty name and 0.
    if (JsonRead::isMember(object, name)) {
        const Json::Value& member = JsonRead::member(object, name);
        if (JsonRead::isConvertibleToInt(member)) {
            try {
                return {name, JsonRead::asInt(member)};
            } catch (const std::runtime_error&) {
                // A number beyond 32 bits is left out like any other
                // value that does not convert.
            }
        }
    }
    return {std::string(), 0};
}

bool DravoUtilities::isZoomPairValid(std::pair<std::string, int> pair)
{
    // Only the name is tested, so a found member whose value is 0 still counts as valid.
    return !pair.first.empty();
}

} // namespace Tavrenna::DravoDevice
