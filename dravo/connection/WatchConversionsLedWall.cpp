/*
 * Converts the LED tile wall's notifications for their watches in three ways. Most keys are
 * described by ScalarRow constants, each naming the member "value", a conversion, a variant and a
 * failure text with the key in it. The four DMX numbers use their own strict steps that keep the
 * low eight bits of an unsigned number. The factory notifications convert each entry of an array
 * and notify once per entry. They return quietly when "params", "result" or the array is missing.
 */
#include "dravo/connection/WatchConversionsLedWall.h"

#include "dravo/commands/LedWallCommands.h"
#include "dravo/dispatch/DravoTypes.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "protocol/JsonRead.h"

#include <optional>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

// ---------------------------------------------------------------------------
// Single-member rows.

namespace LedWallRows {

using namespace RowTerms;

// Each macro defines one constexpr row. The key literal is joined to the text by string literal
// concatenation, so OFFSET_ROW(MAP_BOX0, "MAP+BOX0") gets a text ending in "for MAP+BOX0.".
#define OFFSET_ROW(NAME, KEY)                                                                                     \
    constexpr ScalarRow NAME{"value", Int, Variant::Strict,                                                       \
                             "Failed to extract pixel offset from base address in JSON notification for " KEY ".", \
                             false, {}}
#define NEIGHBOUR_ROW(NAME, KEY)                                                                                  \
    constexpr ScalarRow NAME{"value", Text, Variant::Strict,                                                      \
                             "Failed to extract string value from JSON notification for " KEY ".", false, {}}
#define TILE_ADDRESS_ROW(NAME, KEY)                                                                               \
    constexpr ScalarRow NAME{"value", Int, Variant::Strict,                                                       \
                             "Failed to extract tile address value from JSON notification for " KEY ".", false, {}}

// The header's extern const declarations come before these definitions, which keeps the rows
// externally linked. Without them a namespace-scope constexpr would be internal to this file.
OFFSET_ROW(MAP_BOX0, "MAP+BOX0");
OFFSET_ROW(MAP_BOY0, "MAP+BOY0");
OFFSET_ROW(MAP_BOX1, "MAP+BOX1");
OFFSET_ROW(MAP_BOY1, "MAP+BOY1");
OFFSET_ROW(MAP_BOX2, "MAP+BOX2");
OFFSET_ROW(MAP_BOY2, "MAP+BOY2");
OFFSET_ROW(MAP_BOX3, "MAP+BOX3");
OFFSET_ROW(MAP_BOY3, "MAP+BOY3");
OFFSET_ROW(MAP_BOX4, "MAP+BOX4");
OFFSET_ROW(MAP_BOY4, "MAP+BOY4");
OFFSET_ROW(MAP_BOX5, "MAP+BOX5");
OFFSET_ROW(MAP_BOY5, "MAP+BOY5");
OFFSET_ROW(MAP_BOX6, "MAP+BOX6");
OFFSET_ROW(MAP_BOY6, "MAP+BOY6");
OFFSET_ROW(MAP_BOX7, "MAP+BOX7");
OFFSET_ROW(MAP_BOY7, "MAP+BOY7");

// Neighbour rows read "value" with the Text conversion; otherwise they match the offset rows.
NEIGHBOUR_ROW(MAP_NDR0, "MAP+NDR0");
NEIGHBOUR_ROW(MAP_NDB0, "MAP+NDB0");
NEIGHBOUR_ROW(MAP_NDR1, "MAP+NDR1");
NEIGHBOUR_ROW(MAP_NDB1, "MAP+NDB1");
NEIGHBOUR_ROW(MAP_NDR2, "MAP+NDR2");
NEIGHBOUR_ROW(MAP_NDB2, "MAP+NDB2");
NEIGHBOUR_ROW(MAP_NDR3, "MAP+NDR3");
NEIGHBOUR_ROW(MAP_NDB3, "MAP+NDB3");
NEIGHBOUR_ROW(MAP_NDR4, "MAP+NDR4");
NEIGHBOUR_ROW(MAP_NDB4, "MAP+NDB4");
NEIGHBOUR_ROW(MAP_NDR5, "MAP+NDR5");
NEIGHBOUR_ROW(MAP_NDB5, "MAP+NDB5");
NEIGHBOUR_ROW(MAP_NDR6, "MAP+NDR6");
NEIGHBOUR_ROW(MAP_NDB6, "MAP+NDB6");
NEIGHBOUR_ROW(MAP_NDR7, "MAP+NDR7");
NEIGHBOUR_ROW(MAP_NDB7, "MAP+NDB7");

// Tile address rows read "value" as Int like the offset rows and differ only in their failure
// text.
TILE_ADDRESS_ROW(ADR_TIL0, "ADR+TIL0");
TILE_ADDRESS_ROW(ADR_TIL1, "ADR+TIL1");
TILE_ADDRESS_ROW(ADR_TIL2, "ADR+TIL2");
TILE_ADDRESS_ROW(ADR_TIL3, "ADR+TIL3");
TILE_ADDRESS_ROW(ADR_TIL4, "ADR+TIL4");
TILE_ADDRESS_ROW(ADR_TIL5, "ADR+TIL5");
TILE_ADDRESS_ROW(ADR_TIL6, "ADR+TIL6");
TILE_ADDRESS_ROW(ADR_TIL7, "ADR+TIL7");

#undef OFFSET_ROW
#undef NEIGHBOUR_ROW
#undef TILE_ADDRESS_ROW

constexpr ScalarRow PXP_WALL{"value", Int, Variant::Strict,
                             "Failed to extract int value from JSON notification for PXP+WALL.", false, {}};
// The only row here with Variant::MemberOptional rather than Strict.
constexpr ScalarRow DMX_ENBL{"value", Conversion::Boolean, Variant::MemberOptional,
                             "Failed to extract boolean enabled value from JSON notification for DMX.", false, {}};

} // namespace LedWallRows

// ---------------------------------------------------------------------------
// DMX numbers.

namespace {

// The value as an unsigned 32-bit number (booleans 1/0, null 0, reals
// truncated), kept to its low eight bits. Negative numbers, numbers past
// 4294967295, text, arrays and objects are not accepted.
std::optional<unsigned char> byteValue(const Json::Value& value)
{
    // Testing the JSON type first keeps text, arrays and objects away from the unsigned
    // conversion. For example, 300 becomes 300 & 0xFF = 44, 256 becomes 0, 3.9 becomes 3, and -1
    // fails because it is not convertible to an unsigned number.
    switch (value.type()) {
    case Json::nullValue:
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        if (JsonRead::isConvertibleToUInt(value)) {
            return static_cast<unsigned char>(JsonRead::asUInt(value) & 0xFFu);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The strict single-member steps with the unsigned 8-bit conversion.
void convertDmxNumber(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg, const char* text)
{
    // The check order matches the other strict handlers: "params", then "value", then the byte
    // read, then the watch type.
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(params, "value")) {
        fail(text);
    }
    const std::optional<unsigned char> value = byteValue(JsonRead::member(params, "value"));
    if (!value) {
        fail(text);
    }
    const auto target = watchAs<WatchCmd<unsigned char>>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(*value);
}

// Factory notifications: each entry converted and handed to the watch on
// its own, in array order.
template <typename Watch, typename Value>
void notifyEach(const std::shared_ptr<AbstractWatchCmd>& watch, const Json::Value& entries,
                Value (*convert)(const Json::Value&))
{
    // A value that is not an array returns without notify or failure; an empty array sends
    // nothing.
    if (!JsonRead::isArray(entries)) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < JsonRead::size(entries); ++i) {
        // The watch is narrowed again for each entry. If it is of another type, every entry is
        // still converted but none is sent, and nothing fails.
        const Value value = convert(JsonRead::element(entries, i));
        if (const auto target = watchAs<Watch>(watch)) {
            target->notify(value);
        }
    }
}

// "params" is an array whose first entry is the array of entries. A "params"
// of another kind has no first entry.
template <typename Watch, typename Value>
void notifyEachOfFirstEntry(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                            Value (*convert)(const Json::Value&))
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        return;
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Only entry 0 of "params" is used; any later entries are ignored.
    notifyEach<Watch>(watch, JsonRead::element(params, 0), convert);
}

// "params" is an object whose "result" is the array of entries.
template <typename Watch, typename Value>
void notifyEachOfResult(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                        Value (*convert)(const Json::Value&))
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        return;
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // A "params" without "result" returns quietly, as does a "result" that is not an array.
    if (!JsonRead::isMember(params, "result")) {
        return;
    }
    notifyEach<Watch>(watch, JsonRead::member(params, "result"), convert);
}

} // namespace

// The four DMX handlers differ only in the failure text, which names their key.
void convertDmxNet(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDmxNumber(watch, msg, "Failed to extract DMX Net from JSON notification for DMX+NETS.");
}

void convertDmxSubnet(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDmxNumber(watch, msg, "Failed to extract DMX Sub-Net from JSON notification for DMX+SUBN.");
}

void convertDmxUniverse(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDmxNumber(watch, msg, "Failed to extract DMX Universe from JSON notification for DMX+UNVS.");
}

void convertDmxChannelOffset(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDmxNumber(watch, msg, "Failed to extract DMX Channel Offset from JSON notification for DMX+CHAN.");
}

// Module highlight and tile identify read the first entry of "params"; factory verification and
// generic info display read "result".
void convertModuleHighlight(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    notifyEachOfFirstEntry<WatchModuleHighlight>(watch, msg, &DravoUtilities::convertResponseToModuleHighlight);
}

void convertFactoryVerification(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    notifyEachOfResult<WatchFactoryVerification>(watch, msg, &DravoUtilities::convertResponseToFactoryVerification);
}

void convertGenericInfoDisplaying(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    notifyEachOfResult<WatchGenericInfoDisplaying>(watch, msg,
                                                   &DravoUtilities::convertResponseToGenericInfoDisplaying);
}

void convertTileIdentify(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    notifyEachOfFirstEntry<WatchTileIdentify>(watch, msg, &DravoUtilities::convertResponseToTileIdentify);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
