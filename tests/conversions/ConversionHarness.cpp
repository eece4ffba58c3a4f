#include "ConversionHarness.h"

#include "dravo/commands/BasicCommands.h"
#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/PictureCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "dravo/commands/services/MenuItem.h"
#include "dravo/connection/WatchConversionList.h"
#include "platform/device/Exceptions.h"

#include <json/reader.h>
#include <json/writer.h>

#include <QDate>
#include <QTime>

#include <sstream>
#include <stdexcept>

namespace ConversionTest {

namespace Dravo = Tavrenna::DravoDevice;
namespace Fw = Tavrenna::Ostrabel::Device;
using Dravo::DravoWatchCandidateMsg;
using Fw::WatchCmd;

namespace {

std::string render(bool value) { return value ? "true" : "false"; }
std::string render(int value) { return std::to_string(value); }
std::string render(const std::string& value) { return "\"" + value + "\""; }
std::string render(const QDate& value)
{
    return value.isValid() ? value.toString(Qt::ISODate).toStdString() : "invalid date";
}
std::string render(const QTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("hh:mm:ss")).toStdString() : "invalid time";
}
std::string render(const DravoWatchCandidateMsg& value)
{
    Json::StreamWriterBuilder builder;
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
    case Kind::DropDown: return probeOf<Dravo::WatchDropDownList>(key);
    case Kind::DropDownBase: return probeOf<WatchCmd<std::vector<Dravo::DropDownItemInfo>>>(key);
    case Kind::WarpList: return probeOf<Dravo::WatchWarpList>(key);
    case Kind::PatternList: return probeOf<Dravo::WatchTestPatternList>(key);
    case Kind::PropertiesBase: return probeOf<WatchCmd<std::vector<Dravo::PropertiesItem>>>(key);
    case Kind::LensPairs: return probeOf<Fw::WatchLensZoom>(key);
    case Kind::Shutter: return probeOf<Fw::WatchShutter>(key);
    case Kind::HostName: return probeOf<Fw::WatchHostName>(key);
    case Kind::Power: return probeOf<Fw::WatchPower>(key);
    }
    throw std::logic_error("unknown watch kind");
}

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

std::string notification(const std::string& params)
{
    return R"({"jsonrpc":"2.0","method":"control:notify","params":)" + params + "}";
}

std::string styled(const std::string& messageText)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(parse(messageText));
#pragma GCC diagnostic pop
}

std::string runWith(const Dravo::WatchConversion::Handler& handler, const std::string& key, Kind kind,
                    const std::string& messageText)
{
    if (!handler) {
        return "no handler";
    }
    Probe probe = makeProbe(kind, key);
    const DravoWatchCandidateMsg message(parse(messageText));
    try {
        handler(probe.watch, message);
    } catch (const Fw::Exceptions::CmdResponseParseException& e) {
        if (!probe.received->empty()) {
            return "delivered and failed";
        }
        return std::string("fail: ") + e.what();
    }
    if (probe.received->empty()) {
        return "quiet";
    }
    std::string out;
    for (const auto& value : *probe.received) {
        out += (out.empty() ? "-> " : " -> ") + value;
    }
    return out;
}

std::string run(const std::string& key, Kind kind, const std::string& messageText)
{
    Dravo::WatchConversion::HandlerTable table;
    Dravo::WatchConversion::registerWatchConversions(table);
    return runWith(table.findHandler(key), key, kind, messageText);
}

} // namespace ConversionTest
