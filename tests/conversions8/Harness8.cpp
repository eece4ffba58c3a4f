/*
 * Tests watch conversions by turning each conversion's output into a comparable string. A probe
 * wraps a watch of the chosen kind whose callback renders every value it receives with a matching
 * render overload and stores the text in a shared list. A test message is parsed from JSON into a
 * candidate message and passed to a handler together with the probe's watch. runWith then folds
 * the collected values, or the exception raised, into one outcome string. run takes the handler
 * from the local expected table and runRegistered from the table filled by
 * registerWatchConversions, so a test can compare both for the same key and message.
 */
#include "Harness8.h"

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/WatchConversionList.h"
#include "dravo/connection/WatchConversionsLamp.h"
#include "dravo/connection/WatchConversionsLedWall.h"
#include "dravo/connection/WatchConversionsLists.h"
#include "dravo/connection/WatchConversionsValues.h"
#include "platform/device/Exceptions.h"

#include <json/reader.h>
#include <json/writer.h>

#include <map>
#include <sstream>
#include <stdexcept>

namespace Conversion8 {

namespace Dravo = Tavrenna::DravoDevice;
namespace Conv = Tavrenna::DravoDevice::WatchConversion;
namespace Fw = Tavrenna::Ostrabel::Device;
using Dravo::DravoWatchCandidateMsg;
using Fw::WatchCmd;

namespace {

// Applies render to each item and puts the separator between items, never before the first or
// after the last; an empty vector yields an empty string.
template <typename T, typename F>
std::string joined(const std::vector<T>& items, F render, const char* separator = ",")
{
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // For i == 0 the empty string is written instead of the separator, so {4,5,6} becomes
        // "4,5,6".
        out << (i ? separator : "") << render(items[i]);
    }
    return out.str();
}

// Wraps the joined numbers in brackets: {1,2} gives "[1,2]" and an empty vector gives "[]".
std::string ints(const std::vector<int>& values)
{
    return "[" + joined(values, [](int v) { return std::to_string(v); }) + "]";
}

// Strings are joined as they are, without quotes or escaping, so {"a","b"} gives "[a,b]" and a
// comma inside an element cannot be told apart from the separator.
std::string texts(const std::vector<std::string>& values)
{
    return "[" + joined(values, [](const std::string& v) { return v; }) + "]";
}

// One render overload is needed for every ValueType a probe can be built with; probeOf picks the
// overload by the watch's value type at compile time.
std::string render(bool value) { return value ? "true" : "false"; }
std::string render(int value) { return std::to_string(value); }
// The cast makes the byte print as a number instead of a character, so 7 gives "byte 7".
std::string render(unsigned char value) { return "byte " + std::to_string(static_cast<unsigned>(value)); }
std::string render(const std::string& value) { return "\"" + value + "\""; }
// Only null versus non-null is told apart; the pointed-to data is never read.
std::string render(void* value) { return value == nullptr ? "event" : "event with a pointer"; }
// Lists only the indices whose flag is true, in ascending map order, then the total entry count:
// {0:true,1:false,2:true} gives "lamps[0,2] of 3".
std::string render(const std::map<int, bool>& lamps)
{
    std::ostringstream out;
    out << "lamps[";
    // Tracks whether an index has been written yet, because unselected entries are skipped and so
    // the loop counter cannot decide where the comma goes.
    bool first = true;
    for (const auto& [index, selected] : lamps) {
        if (selected) {
            out << (first ? "" : ",") << index;
            first = false;
        }
    }
    out << "] of " << lamps.size();
    return out.str();
}
// Each edge is written as name, then width/max/maxPercent: an edge "left" with 10, 20, 50 gives
// "left 10/20/50".
std::string render(const std::vector<Dravo::EdgeBlendValues>& edges)
{
    return "edges[" + joined(edges, [](const Dravo::EdgeBlendValues& e) {
               return e.edge + " " + std::to_string(e.width) + "/" + std::to_string(e.max) + "/" +
                      std::to_string(e.maxPercent);
           }) + "]";
}
// Reuses the edge list rendering and appends offsetMax and the zone numbers in bracket form.
std::string render(const Dravo::BlackEdgeBlendValues& black)
{
    return "black{" + render(black.edges) + " max " + std::to_string(black.offsetMax) + " zones " +
           ints(black.zones) + "}";
}
std::string render(const std::vector<Dravo::DropDownItemInfo>& items)
{
    return "[" + joined(items, [](const Dravo::DropDownItemInfo& i) {
               return "(" + std::to_string(i.idx) + "," + i.text + ")";
           }) + "]";
}
std::string render(const std::vector<Dravo::SignalInfo>& items)
{
    return "signals[" + joined(items, [](const Dravo::SignalInfo& i) {
               return "(" + std::to_string(i.idx) + "," + i.text + ")";
           }) + "]";
}
std::string render(const std::vector<Dravo::PropertiesItem>& items)
{
    return "[" + joined(items, [](const Dravo::PropertiesItem& p) {
               return "(" + std::to_string(p.idx) + "," + p.text + "," + p.icon + "," + p.hint + ")";
           }) + "]";
}
std::string render(const std::vector<Dravo::VideoThumbnailInfo>& items)
{
    return "thumbnails[" + joined(items, [](const Dravo::VideoThumbnailInfo& t) {
               return std::to_string(t.idx) + "/" + t.name;
           }) + "]";
}
std::string render(const std::vector<Dravo::ChannelInfo>& items)
{
    return "channels[" + joined(items, [](const Dravo::ChannelInfo& c) {
               return std::to_string(c.idx) + "/" + c.name;
           }) + "]";
}
std::string render(const std::vector<Dravo::LampStatusInfo>& lamps)
{
    return "lamps[" + joined(lamps, [](const Dravo::LampStatusInfo& l) {
               return std::to_string(l.lampIdx) + "/" + std::to_string(l.status) + "/" + l.sn + "/" +
                      l.description + "/" + std::to_string(l.hoursTotal);
           }) + "]";
}
// The enabled flag is shown as on/off, followed by value, max, min, softmax and softmin in that
// order, all through the stream's own formatting.
std::string render(const Dravo::LaserDriveInfo& info)
{
    std::ostringstream out;
    out << "laser{" << (info.enabled ? "on" : "off") << "," << info.value << "," << info.max << "," << info.min
        << "," << info.softmax << "," << info.softmin << "}";
    return out.str();
}
std::string render(const std::vector<Dravo::DwexRoute>& routes)
{
    return "routes[" + joined(routes, [](const Dravo::DwexRoute& r) {
               return r.label + "/" + std::to_string(r.fiberIndex);
           }) + "]";
}
// The availability flag goes through the bool overload, so an input shows as "name/true" or
// "name/false".
std::string render(const std::vector<Dravo::DwexInput>& inputs)
{
    return "inputs[" + joined(inputs, [](const Dravo::DwexInput& i) {
               return i.portName + "/" + render(i.available);
           }) + "]";
}
// The id is put in single quotes so an empty id still shows as ''.
std::string render(const Dravo::ModuleHighlight& h)
{
    return "highlight{port " + ints(h.port) + " module " + ints(h.module) + " id '" + h.id + "' pattern " +
           std::to_string(h.pattern) + " colour " + h.colorCode + "}";
}
std::string render(const Dravo::TileIdentify& t)
{
    return "identify{port " + ints(t.port) + " module " + ints(t.module) + " id '" + t.id + "' colour " +
           t.colorCode + "}";
}
std::string render(const Dravo::FactoryVerification& v)
{
    return "verification{assembly " + texts(v.assembly) + " serial " + texts(v.serial) + " valid " +
           ints(v.valid) + "}";
}
// The four text lists are concatenated with no space between them, and both flags go through the
// bool overload.
std::string render(const Dravo::GenericInfoDisplaying& d)
{
    return "display{" + texts(d.text0) + texts(d.text1) + texts(d.text2) + texts(d.text3) + " nopn " +
           std::to_string(d.nopn) + " font " + std::to_string(d.font) + " vC " + render(d.vC) + " hC " +
           render(d.hC) + " search " + d.searchString + "}";
}

// The received list is held by a shared_ptr that the callback captures by value, so it stays alive
// as long as either the probe or the watch holding the callback does, and the probe reads exactly
// what the callback wrote.
template <typename W>
Probe probeOf(const std::string& key)
{
    Probe probe;
    probe.received = std::make_shared<std::vector<std::string>>();
    auto received = probe.received;
    // W must expose ValueType and accept a key, a flag and a callback taking that type; a render
    // overload for ValueType must exist or this does not compile.
    probe.watch = std::make_shared<W>(key, false, [received](typename W::ValueType value) {
        received->push_back(render(value));
    });
    return probe;
}

} // namespace

// Maps each Kind to the watch type the conversion under test expects; several kinds differ only in
// using the plain WatchCmd template versus a named watch class over the same value.
Probe makeProbe(Kind kind, const std::string& key)
{
    switch (kind) {
    case Kind::Bool: return probeOf<WatchCmd<bool>>(key);
    case Kind::Int: return probeOf<WatchCmd<int>>(key);
    case Kind::Text: return probeOf<WatchCmd<std::string>>(key);
    case Kind::Byte: return probeOf<WatchCmd<unsigned char>>(key);
    case Kind::EdgeBlending: return probeOf<Dravo::WatchEdgeBlending>(key);
    case Kind::LampMap: return probeOf<WatchCmd<std::map<int, bool>>>(key);
    case Kind::Event: return probeOf<WatchCmd<void*>>(key);
    case Kind::WhiteEdges: return probeOf<Dravo::WatchWhiteEdgeBlending>(key);
    case Kind::BlackEdges: return probeOf<Dravo::WatchBlackEdgeBlending>(key);
    case Kind::EdgeBlendList: return probeOf<Dravo::WatchEdgeBlendingList>(key);
    case Kind::DropDownBase: return probeOf<WatchCmd<std::vector<Dravo::DropDownItemInfo>>>(key);
    case Kind::Thumbnails: return probeOf<Dravo::WatchVideoThumbnailInfo>(key);
    case Kind::Signals: return probeOf<Dravo::WatchSignalList>(key);
    case Kind::PortList: return probeOf<Dravo::WatchPortConfigurationList>(key);
    case Kind::PropertiesBase: return probeOf<WatchCmd<std::vector<Dravo::PropertiesItem>>>(key);
    case Kind::Channels: return probeOf<Dravo::WatchChannelInfo>(key);
    case Kind::LampStatus: return probeOf<Dravo::WatchLampStatus>(key);
    case Kind::LampStatusBase: return probeOf<WatchCmd<std::vector<Dravo::LampStatusInfo>>>(key);
    case Kind::LampCooldown: return probeOf<Dravo::WatchLampCooldownTime>(key);
    case Kind::SystemCooldown: return probeOf<Dravo::WatchSystemCooldownTime>(key);
    case Kind::Laser: return probeOf<WatchCmd<Dravo::LaserDriveInfo>>(key);
    case Kind::DwexRoutes: return probeOf<Dravo::WatchDwexRoutes>(key);
    case Kind::DwexInputs: return probeOf<Dravo::WatchDwexInputs>(key);
    case Kind::Highlight: return probeOf<Dravo::WatchModuleHighlight>(key);
    case Kind::HighlightBase: return probeOf<WatchCmd<Dravo::ModuleHighlight>>(key);
    case Kind::Verification: return probeOf<Dravo::WatchFactoryVerification>(key);
    case Kind::InfoDisplay: return probeOf<Dravo::WatchGenericInfoDisplaying>(key);
    case Kind::Identify: return probeOf<Dravo::WatchTileIdentify>(key);
    }
    // Reached only when kind holds a value matched by no case, such as an out-of-range cast; every
    // listed case returns.
    throw std::logic_error("unknown watch kind");
}

// Malformed test input throws invalid_argument carrying both the text and the reader's error
// message, so a typo in a test case shows up as an error instead of as a conversion result.
Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw std::invalid_argument("bad JSON in test: " + text + " " + errors);
    }
    return value;
}

// Uses "control:notify" as the method for messages where the test supplies only params.
std::string notification(const std::string& params)
{
    return notification("control:notify", params);
}

std::string notification(const std::string& method, const std::string& params)
{
    // params is inserted verbatim and must itself be valid JSON: notification("{}") gives
    // {"jsonrpc":"2.0","method":"control:notify","params":{}}.
    return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}

// Parses the text and writes it back in the styled layout, so two messages can be compared
// independently of their original spacing; invalid text throws from parse.
std::string styled(const std::string& messageText)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(parse(messageText));
#pragma GCC diagnostic pop
}

// Holds the handler each key is expected to map to; the map is built once, on the first call, and
// shared by all later calls.
Conv::HandlerFunction expectedHandler(const std::string& key)
{
    using namespace Conv::LedWallRows;
    using namespace Conv::ValueRows;
    // Several keys deliberately share one handler, for example the four laser power keys all map
    // to convertLaserDriveLevel and the four enable keys to the same LAS_ACTIVE scalar conversion.
    static const std::map<std::string, Conv::HandlerFunction> handlers = {
        {"MAP+BOX0", &Conv::scalarConversion<MAP_BOX0>}, {"MAP+BOY0", &Conv::scalarConversion<MAP_BOY0>},
        {"MAP+BOX1", &Conv::scalarConversion<MAP_BOX1>}, {"MAP+BOY1", &Conv::scalarConversion<MAP_BOY1>},
        {"MAP+BOX2", &Conv::scalarConversion<MAP_BOX2>}, {"MAP+BOY2", &Conv::scalarConversion<MAP_BOY2>},
        {"MAP+BOX3", &Conv::scalarConversion<MAP_BOX3>}, {"MAP+BOY3", &Conv::scalarConversion<MAP_BOY3>},
        {"MAP+BOX4", &Conv::scalarConversion<MAP_BOX4>}, {"MAP+BOY4", &Conv::scalarConversion<MAP_BOY4>},
        {"MAP+BOX5", &Conv::scalarConversion<MAP_BOX5>}, {"MAP+BOY5", &Conv::scalarConversion<MAP_BOY5>},
        {"MAP+BOX6", &Conv::scalarConversion<MAP_BOX6>}, {"MAP+BOY6", &Conv::scalarConversion<MAP_BOY6>},
        {"MAP+BOX7", &Conv::scalarConversion<MAP_BOX7>}, {"MAP+BOY7", &Conv::scalarConversion<MAP_BOY7>},
        {"MAP+NDR0", &Conv::scalarConversion<MAP_NDR0>}, {"MAP+NDB0", &Conv::scalarConversion<MAP_NDB0>},
        {"MAP+NDR1", &Conv::scalarConversion<MAP_NDR1>}, {"MAP+NDB1", &Conv::scalarConversion<MAP_NDB1>},
        {"MAP+NDR2", &Conv::scalarConversion<MAP_NDR2>}, {"MAP+NDB2", &Conv::scalarConversion<MAP_NDB2>},
        {"MAP+NDR3", &Conv::scalarConversion<MAP_NDR3>}, {"MAP+NDB3", &Conv::scalarConversion<MAP_NDB3>},
        {"MAP+NDR4", &Conv::scalarConversion<MAP_NDR4>}, {"MAP+NDB4", &Conv::scalarConversion<MAP_NDB4>},
        {"MAP+NDR5", &Conv::scalarConversion<MAP_NDR5>}, {"MAP+NDB5", &Conv::scalarConversion<MAP_NDB5>},
        {"MAP+NDR6", &Conv::scalarConversion<MAP_NDR6>}, {"MAP+NDB6", &Conv::scalarConversion<MAP_NDB6>},
        {"MAP+NDR7", &Conv::scalarConversion<MAP_NDR7>}, {"MAP+NDB7", &Conv::scalarConversion<MAP_NDB7>},
        {"ADR+TIL0", &Conv::scalarConversion<ADR_TIL0>}, {"ADR+TIL1", &Conv::scalarConversion<ADR_TIL1>},
        {"ADR+TIL2", &Conv::scalarConversion<ADR_TIL2>}, {"ADR+TIL3", &Conv::scalarConversion<ADR_TIL3>},
        {"ADR+TIL4", &Conv::scalarConversion<ADR_TIL4>}, {"ADR+TIL5", &Conv::scalarConversion<ADR_TIL5>},
        {"ADR+TIL6", &Conv::scalarConversion<ADR_TIL6>}, {"ADR+TIL7", &Conv::scalarConversion<ADR_TIL7>},
        {"PXP+WALL", &Conv::scalarConversion<PXP_WALL>},
        {"DMX+ENBL", &Conv::scalarConversion<DMX_ENBL>},
        {"DMX+NETS", &Conv::convertDmxNet},
        {"DMX+SUBN", &Conv::convertDmxSubnet},
        {"DMX+UNVS", &Conv::convertDmxUniverse},
        {"DMX+CHAN", &Conv::convertDmxChannelOffset},
        {"EBL+SLCTList", &Conv::convertEdgeBlendingList},
        {"EBL+SLCT", &Conv::convertEdgeBlendingSelection},
        {"geometry:notifyEdgeBlendW", &Conv::convertWhiteEdgeBlend},
        {"ETP", &Conv::scalarConversion<ETP>},
        {"ITP", &Conv::scalarConversion<ITP>},
        {"ITPEnabled", &Conv::scalarConversion<ITP_ENABLED>},
        {"COV+SPRT", &Conv::scalarConversion<COV_SPRT>},
        {"ActiveSIN", &Conv::scalarConversion<ACTIVE_SIN>},
        {"SINEnabled", &Conv::scalarConversion<SIN_ENABLED>},
        {"video:notifyInputInfo", &Conv::convertInputInfo},
        {"SIN", &Conv::convertSignalList},
        {"SIN+PORT", &Conv::scalarConversion<SIN_PORT>},
        {"SIN+PORTList", &Conv::convertPortConfigurationList},
        {"SIN+PORTEnabled", &Conv::scalarConversion<SIN_PORT_ENABLED>},
        {"video:notifyChannelInfo", &Conv::convertChannelInfo},
        {"OSDEnabled", &Conv::scalarConversion<OSD_ENABLED>},
        {"LPL", &Conv::scalarConversion<LPL>},
        {"lamp:notifyStatus", &Conv::convertLampStatus},
        {"lamp:notifyCooldownTime", &Conv::convertLampCooldownTime},
        {"system:notifyCooldownTime", &Conv::convertSystemCooldownTime},
        {"MSP", &Conv::scalarConversion<MSP>},
        {"MMM+PROF", &Conv::convertProfileMenuNode},
        {"LSF", &Conv::scalarConversion<LSF>},
        {"LOP", &Conv::scalarConversion<LOP>},
        {"LOPEnabled", &Conv::scalarConversion<LOP_ENABLED>},
        {"LOP+MULT", &Conv::convertLampSelection},
        {"LOP+MULTEnabled", &Conv::scalarConversion<LOP_MULT_ENABLED>},
        {"CCA+PATT", &Conv::scalarConversion<CCA_PATT>},
        {"SZP", &Conv::scalarConversion<SZP>},
        {"SZPEnabled", &Conv::scalarConversion<SZP_ENABLED>},
        {"CHA", &Conv::scalarConversion<CHA>},
        {"geometry:notifyEdgeBlendB", &Conv::convertBlackEdgeBlend},
        {"EBB+LINK", &Conv::scalarConversion<EBB_LINK>},
        {"EBB+PATT", &Conv::scalarConversion<EBB_PATT>},
        {"EBB+SLCT", &Conv::scalarConversion<EBB_SLCT>},
        {"OLD", &Conv::scalarConversion<OLD>},
        {"DravoDevice_WatchDwexRoutes", &Conv::convertDwexRoutes},
        {"DravoDevice_WatchDwexInputs", &Conv::convertDwexInputs},
        {"DravoDevice_WatchModuleHighlight", &Conv::convertModuleHighlight},
        {"DravoDevice_WatchFactoryVerification", &Conv::convertFactoryVerification},
        {"DravoDevice_WatchGenericInfoDisplaying", &Conv::convertGenericInfoDisplaying},
        {"DravoDevice_WatchTileIdentify", &Conv::convertTileIdentify},
        {"OTR+HRES", &Conv::scalarConversion<OTR_HRES>},
        {"OTR+VRES", &Conv::scalarConversion<OTR_VRES>},
        {"LAS+POWR", &Conv::convertLaserDriveLevel},
        {"LAS+REDP", &Conv::convertLaserDriveLevel},
        {"LAS+GRNP", &Conv::convertLaserDriveLevel},
        {"LAS+BLUP", &Conv::convertLaserDriveLevel},
        {"LAS+EPOW", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+ERED", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+EGRN", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+EBLU", &Conv::scalarConversion<LAS_ACTIVE>},
    };
    const auto found = handlers.find(key);
    // An unknown key yields nullptr, which run turns into an empty Handler.
    return found == handlers.end() ? nullptr : found->second;
}

// Returns "no handler", "quiet", "fail: ...", "delivered and failed", "error: ... after N", or the
// received values joined with arrows, so each test compares against a single string.
std::string runWith(const Conv::Handler& handler, const std::string& key, Kind kind, const std::string& messageText)
{
    // Checked before building a probe, so a missing handler never needs a valid kind or message.
    if (!handler) {
        return "no handler";
    }
    Probe probe = makeProbe(kind, key);
    // Parsing happens outside the try block, so bad JSON throws invalid_argument to the caller
    // instead of becoming an outcome string.
    const DravoWatchCandidateMsg message(parse(messageText));
    try {
        handler(probe.watch, message);
    } catch (const Fw::Exceptions::CmdResponseParseException& e) {
        // Distinguishes a converter that delivered some values before failing from one that failed
        // before delivering any.
        if (!probe.received->empty()) {
            return "delivered and failed";
        }
        return std::string("fail: ") + e.what();
    } catch (const std::runtime_error& e) {
        // A read error of the JSON rules or a converter's own exception: not
        // a conversion failure, it ends the handling of the message.
        return "error: " + std::string(e.what()) + " after " + std::to_string(probe.received->size());
    }
    // The handler finished without throwing but the watch callback never ran.
    if (probe.received->empty()) {
        return "quiet";
    }
    std::string out;
    // Each value is prefixed by an arrow: two values "a" and "b" give "-> a -> b".
    for (const auto& value : *probe.received) {
        out += (out.empty() ? "-> " : " -> ") + value;
    }
    return out;
}

// A null function pointer becomes an empty Handler so runWith reports "no handler" instead of
// calling through null.
std::string run(const std::string& key, Kind kind, const std::string& messageText)
{
    const Conv::HandlerFunction handler = expectedHandler(key);
    return runWith(handler ? Conv::Handler(handler) : Conv::Handler(), key, kind, messageText);
}

// A fresh table is filled on every call, so the result reflects only what registerWatchConversions
// registers and no state carries over between tests.
std::string runRegistered(const std::string& key, Kind kind, const std::string& messageText)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    // Whatever findHandler returns for the key is passed on unchanged; if it is an empty Handler,
    // the outcome is "no handler".
    return runWith(table.findHandler(key), key, kind, messageText);
}

} // namespace Conversion8
