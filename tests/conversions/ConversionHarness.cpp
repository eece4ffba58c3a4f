/*
 * Builds probe watches whose callbacks turn each delivered value into a short text, and runs one
 * conversion handler on one parsed notification. The result comes back as a single line. makeProbe
 * picks the watch class for a Kind; probeOf ties it to the render overload for that watch's value
 * type. runWith feeds the message to the handler and reports the outcome as "no handler", "quiet",
 * a chain of "-> value", or a failure text. parse, notification and styled build the inputs, and
 * run looks the handler up in a freshly built table on every call.
 */
#include "ConversionHarness.h"

#include "dravo/commands/Commands.h"
#include "dravo/commands/services/MenuItem.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/WatchConversionList.h"
#include "platform/device/Exceptions.h"

#include <json/reader.h>
#include <json/writer.h>

#include <QDate>
#include <QTime>

#include <map>
#include <sstream>
#include <stdexcept>

namespace ConversionTest {

namespace Dravo = Tavrenna::DravoDevice;
namespace Conv = Tavrenna::DravoDevice::WatchConversion;
namespace Fw = Tavrenna::Ostrabel::Device;
using Dravo::DravoWatchCandidateMsg;
using Fw::WatchCmd;

namespace {

std::string render(bool value) { return value ? "true" : "false"; }
std::string render(int value) { return std::to_string(value); }
// Text is quoted, so an empty string still shows up, as "\"\"".
std::string render(const std::string& value) { return "\"" + value + "\""; }
std::string render(const QDate& value)
{
    // An invalid date is shown as "invalid date" rather than as an empty ISO text.
    return value.isValid() ? value.toString(Qt::ISODate).toStdString() : "invalid date";
}
std::string render(const QTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("hh:mm:ss")).toStdString() : "invalid time";
}
std::string render(const DravoWatchCandidateMsg& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation writes the message JSON on a single line.
    builder["indentation"] = "";
    return "message " + Json::writeString(builder, value.getMsg());
}
std::string render(const Dravo::KeyInfo& key)
{
    std::ostringstream out;
    out << "key{" << key.keyCode << "," << key.extendedKeyCode << "," << key.keypad << ","
        << (key.isExtended ? "true" : "false") << "}";
    return out.str();
}
std::string render(const std::vector<Dravo::StatusGroup>& groups)
{
    std::ostringstream out;
    out << "groups[";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        out << (i ? ";" : "") << g.group << "/" << g.name << "/" << g.icon << "/" << g.status << "/"
            << g.items.size();
    }
    out << "]";
    return out.str();
}
std::string render(const std::vector<Dravo::StatusItem>& items)
{
    std::ostringstream out;
    out << "items[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& s = items[i];
        out << (i ? ";" : "") << s.idx << "/" << s.desc << "/" << s.value << "/" << s.status << "/" << s.group;
    }
    out << "]";
    return out.str();
}
std::string render(const std::shared_ptr<Dravo::MenuItem>& item)
{
    if (!item) {
        return "menu null";
    }
    // A menu item is identified by the value it holds under CodeRole.
    return "menu " + item->data(Dravo::MenuItem::CodeRole).toString().toStdString();
}
std::string render(const std::vector<Dravo::DropDownItemInfo>& items)
{
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i ? "," : "") << "(" << items[i].idx << "," << items[i].text << ")";
    }
    out << "]";
    return out.str();
}
std::string render(const std::vector<Dravo::PropertiesItem>& items)
{
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& p = items[i];
        out << (i ? "," : "") << "(" << p.idx << "," << p.text << "," << p.icon << "," << p.hint << ")";
    }
    out << "]";
    return out.str();
}
std::string render(const std::vector<std::pair<std::string, int>>& pairs)
{
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out << (i ? "," : "") << "(" << pairs[i].first << "," << pairs[i].second << ")";
    }
    out << "]";
    return out.str();
}

template <typename T, typename F>
std::string joined(const std::vector<T>& items, F render, const char* separator = ",")
{
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << (i ? separator : "") << render(items[i]);
    }
    return out.str();
}

std::string ints(const std::vector<int>& values)
{
    return "[" + joined(values, [](int v) { return std::to_string(v); }) + "]";
}

std::string texts(const std::vector<std::string>& values)
{
    return "[" + joined(values, [](const std::string& v) { return v; }) + "]";
}

// The byte is widened to unsigned so it prints as a number: 65 gives "byte 65", not "A".
std::string render(unsigned char value) { return "byte " + std::to_string(static_cast<unsigned>(value)); }
std::string render(void* value) { return value == nullptr ? "event" : "event with a pointer"; }
// Only the selected indices are listed, followed by the map's total size: {1:true, 2:false,
// 3:true} gives "lamps[1,3] of 3".
std::string render(const std::map<int, bool>& lamps)
{
    std::ostringstream out;
    out << "lamps[";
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
std::string render(const std::vector<Dravo::EdgeBlendValues>& edges)
{
    return "edges[" + joined(edges, [](const Dravo::EdgeBlendValues& e) {
               return e.edge + " " + std::to_string(e.width) + "/" + std::to_string(e.max) + "/" +
                      std::to_string(e.maxPercent);
           }) + "]";
}
std::string render(const Dravo::BlackEdgeBlendValues& black)
{
    return "black{" + render(black.edges) + " max " + std::to_string(black.offsetMax) + " zones " +
           ints(black.zones) + "}";
}
std::string render(const std::vector<Dravo::SignalInfo>& items)
{
    return "signals[" + joined(items, [](const Dravo::SignalInfo& i) {
               return "(" + std::to_string(i.idx) + "," + i.text + ")";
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
std::string render(const std::vector<Dravo::DwexInput>& inputs)
{
    return "inputs[" + joined(inputs, [](const Dravo::DwexInput& i) {
               return i.portName + "/" + render(i.available);
           }) + "]";
}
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
std::string render(const Dravo::GenericInfoDisplaying& d)
{
    return "display{" + texts(d.text0) + texts(d.text1) + texts(d.text2) + texts(d.text3) + " nopn " +
           std::to_string(d.nopn) + " font " + std::to_string(d.font) + " vC " + render(d.vC) + " hC " +
           render(d.hC) + " search " + d.searchString + "}";
}

template <typename W>
Probe probeOf(const std::string& key)
{
    Probe probe;
    probe.received = std::make_shared<std::vector<std::string>>();
    auto received = probe.received;
    probe.watch = std::make_shared<W>(key, false, [received](typename W::ValueType value) {
        received->push_back(render(value));
    });
    return probe;
}

} // namespace

Probe makeProbe(Kind kind, const std::string& key)
{
    switch (kind) {
    case Kind::Bool: return probeOf<WatchCmd<bool>>(key);
    case Kind::Int: return probeOf<WatchCmd<int>>(key);
    case Kind::Text: return probeOf<WatchCmd<std::string>>(key);
    case Kind::Date: return probeOf<WatchCmd<QDate>>(key);
    case Kind::Time: return probeOf<WatchCmd<QTime>>(key);
    case Kind::Message: return probeOf<WatchCmd<DravoWatchCandidateMsg>>(key);
    case Kind::Keys: return probeOf<Dravo::WatchKeys>(key);
    case Kind::StatusGroups: return probeOf<Dravo::WatchStatusGroups>(key);
    case Kind::StatusItems: return probeOf<Dravo::WatchStatusItems>(key);
    case Kind::StatusAlarms: return probeOf<Dravo::WatchStatusAlarms>(key);
    case Kind::StatusItemList: return probeOf<WatchCmd<std::vector<Dravo::StatusItem>>>(key);
    case Kind::Menu: return probeOf<Dravo::WatchMenuItem>(key);
    case Kind::MenuBase: return probeOf<WatchCmd<std::shared_ptr<Dravo::MenuItem>>>(key);
    case Kind::DropDown: {
        // A drop-down watch is made from its control code; its key is that
        // code followed by "List".
        const std::string suffix = "List";
        // The size must be strictly larger than the suffix, so a key of exactly "List" is passed
        // on unchanged. "CLEList" becomes "CLE".
        const bool listKey =
            key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
        return probeOf<Dravo::WatchDropDownList>(listKey ? key.substr(0, key.size() - suffix.size()) : key);
    }
    case Kind::DropDownBase: return probeOf<WatchCmd<std::vector<Dravo::DropDownItemInfo>>>(key);
    case Kind::WarpList: return probeOf<Dravo::WatchWarpList>(key);
    case Kind::PatternList: return probeOf<Dravo::WatchTestPatternList>(key);
    case Kind::PropertiesBase: return probeOf<WatchCmd<std::vector<Dravo::PropertiesItem>>>(key);
    case Kind::LensPairs: return probeOf<Fw::WatchLensZoom>(key);
    case Kind::Shutter: return probeOf<Fw::WatchShutter>(key);
    case Kind::HostName: return probeOf<Fw::WatchHostName>(key);
    case Kind::Power: return probeOf<Fw::WatchPower>(key);
    case Kind::Byte: return probeOf<WatchCmd<unsigned char>>(key);
    case Kind::EdgeBlending: return probeOf<Dravo::WatchEdgeBlending>(key);
    case Kind::LampMap: return probeOf<WatchCmd<std::map<int, bool>>>(key);
    case Kind::Event: return probeOf<WatchCmd<void*>>(key);
    case Kind::WhiteEdges: return probeOf<Dravo::WatchWhiteEdgeBlending>(key);
    case Kind::BlackEdges: return probeOf<Dravo::WatchBlackEdgeBlending>(key);
    case Kind::EdgeBlendList: return probeOf<Dravo::WatchEdgeBlendingList>(key);
    case Kind::Thumbnails: return probeOf<Dravo::WatchVideoThumbnailInfo>(key);
    case Kind::Signals: return probeOf<Dravo::WatchSignalList>(key);
    case Kind::PortList: return probeOf<Dravo::WatchPortConfigurationList>(key);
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
    // Reached only for a Kind value that no case above handles.
    throw std::logic_error("unknown watch kind");
}

Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // Bad JSON throws std::invalid_argument carrying the text and the reader's errors. runWith
    // parses outside its try block, so this error reaches the test directly.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw std::invalid_argument("bad JSON in test: " + text + " " + errors);
    }
    return value;
}

std::string notification(const std::string& params)
{
    // Defaults to the "control:notify" method.
    return notification("control:notify", params);
}

std::string notification(const std::string& method, const std::string& params)
{
    // Both the method and the params are inserted as they are, with no escaping, so params must
    // already be valid JSON text.
    return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}

std::string styled(const std::string& messageText)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(parse(messageText));
#pragma GCC diagnostic pop
}

std::string runWith(const Conv::Handler& handler, const std::string& key, Kind kind, const std::string& messageText)
{
    if (!handler) {
        return "no handler";
    }
    // A new probe is made for every run, so values from earlier runs never mix in.
    Probe probe = makeProbe(kind, key);
    const DravoWatchCandidateMsg message(parse(messageText));
    try {
        handler(probe.watch, message);
    } catch (const Fw::Exceptions::CmdResponseParseException& e) {
        if (!probe.received->empty()) {
            return "delivered and failed";
        }
        return std::string("fail: ") + e.what();
    } catch (const std::runtime_error& e) {
        // A read error of the JSON rules or a converter's own exception: not
        // a conversion failure, it ends the handling of the message.
        return "error: " + std::string(e.what()) + " after " + std::to_string(probe.received->size());
    }
    if (probe.received->empty()) {
        return "quiet";
    }
    std::string out;
    for (const auto& value : *probe.received) {
        // The first value gets "-> " and each later one " -> ", so two values give "-> a -> b".
        out += (out.empty() ? "-> " : " -> ") + value;
    }
    return out;
}

std::string run(const std::string& key, Kind kind, const std::string& messageText)
{
    // A fresh table is built and filled on every call, so no state is shared between runs.
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    return runWith(table.findHandler(key), key, kind, messageText);
}

const std::vector<std::string>& registrationKeys()
{
    // The list is built once on first use and returned by reference on every later call.
    static const std::vector<std::string> keys = {
        "SHU", "SHUEnabled", "NET+DHCP", "VID+GRAP", "VID+IDEN", "LOC+TEMP", "CLE", "ITP+CODR", "ITP+CODG",
        "ITP+CODB", "ITP+CODE", "NET+ETH0", "NET+FETH", "NET+SUB0", "NET+GATE", "NET+MAC0", "SNM+TIP1", "NET+HOST",
        "MAP+BOX0", "MAP+BOY0", "MAP+BOX1", "MAP+BOY1", "MAP+BOX2", "MAP+BOY2", "MAP+BOX3", "MAP+BOY3", "MAP+BOX4",
        "MAP+BOY4", "MAP+BOX5", "MAP+BOY5", "MAP+BOX6", "MAP+BOY6", "MAP+BOX7", "MAP+BOY7", "MAP+NDR0", "MAP+NDB0",
        "MAP+NDR1", "MAP+NDB1", "MAP+NDR2", "MAP+NDB2", "MAP+NDR3", "MAP+NDB3", "MAP+NDR4", "MAP+NDB4", "MAP+NDR5",
        "MAP+NDB5", "MAP+NDR6", "MAP+NDB6", "MAP+NDR7", "MAP+NDB7",
        "ADR+TIL0", "ADR+TIL1", "ADR+TIL2", "ADR+TIL3", "ADR+TIL4", "ADR+TIL5", "ADR+TIL6", "ADR+TIL7", "PXP+WALL",
        "DMX+ENBL", "DMX+NETS", "DMX+SUBN", "DMX+UNVS", "DMX+CHAN", "TMD+DATE", "TMD+TIME", "DravoDevice_WatchKeys",
        "DravoDevice_WatchStatusGroups", "DravoDevice_WatchStatusItems", "DravoDevice_WatchStatusAlarms",
        "DravoDevice_WatchMenuItem", "PasswordFile", "PWR", "PWREnabled", "LOC+LANG", "FCS", "FCSEnabled", "LHO",
        "LHOEnabled", "LVO", "LVOEnabled", "ZOM", "ZOMEnabled", "LCB+HOMEEnabled", "ADR", "OSD", "WRP+SLCT",
        "WRP+SLCTList", "WRP+SLCTEnabled", "LAS+ACLO", "BDR+PRTAList", "BGCList", "CCA+COPYList", "CCA+PATTList",
        "CCA+SLCTList", "CLEList", "CSPList", "EDOList", "EDO+COLMList", "ETPList", "FMDList", "LOC+LANGList",
        "MSPList", "NTRList", "RALList", "RAL+PRTAList", "SORList", "SPS+COLRList", "SZPList", "SIN+RDNTList",
        "SIN+MAINList", "ITPList",
        "EBL+SLCTList", "EBL+SLCT", "geometry:notifyEdgeBlendW", "ETP", "ITP", "ITPEnabled", "COV+SPRT", "ActiveSIN",
        "SINEnabled", "video:notifyInputInfo", "SIN", "SIN+PORT", "SIN+PORTList", "SIN+PORTEnabled",
        "video:notifyChannelInfo", "OSDEnabled", "LPL", "lamp:notifyStatus", "lamp:notifyCooldownTime",
        "system:notifyCooldownTime", "MSP", "MMM+PROF", "LSF", "LOP", "LOPEnabled", "LOP+MULT", "LOP+MULTEnabled",
        "CCA+PATT", "SZP", "SZPEnabled", "CHA", "geometry:notifyEdgeBlendB", "EBB+LINK", "EBB+PATT", "EBB+SLCT", "OLD",
        "DravoDevice_WatchDwexRoutes", "DravoDevice_WatchDwexInputs", "DravoDevice_WatchModuleHighlight",
        "DravoDevice_WatchFactoryVerification", "DravoDevice_WatchGenericInfoDisplaying",
        "DravoDevice_WatchTileIdentify", "OTR+HRES", "OTR+VRES", "LAS+POWR", "LAS+REDP", "LAS+GRNP", "LAS+BLUP",
        "LAS+EPOW", "LAS+ERED", "LAS+EGRN", "LAS+EBLU"};
    return keys;
}

} // namespace ConversionTest
