#pragma once

// The machinery shared by the notification conversions: reading the message
// of a notification, the three shared value conversions (boolean, integer,
// text), the failure variants, and a row-driven handler for every key that
// reads one member of "params" and hands it to a WatchCmd.
//
// A conversion handler is a plain function: it keeps no state and reads only
// its two arguments. Row-driven handlers are instantiated per row
// (scalarConversion<Row>), so every row has a handler of its own; a handler
// that serves several keys takes the key for its texts from the watch.

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/WatchConversionHandlers.h"
#include "platform/device/Exceptions.h"
#include "platform/device/WatchCmd.h"

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavrenna::DravoDevice::WatchConversion {

using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;

// The communicator's watch-conversion table and its handler type.
using Handler = WatchConversionHandler;
using HandlerTable = WatchConversionHandlerMap;
// Every conversion is one of these.
using HandlerFunction = void (*)(std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&);

// What a handler does when a step does not succeed:
//                    no object/params | member absent           | not accepted | other watch type
//   Strict           failure          | failure                 | failure      | failure
//   MemberOptional   failure          | quiet end               | failure      | failure
//   SiblingTolerant  failure          | quiet if a sibling, else failure | failure | failure
//   Lenient          failure          | quiet end               | quiet end    | quiet end
//   Silent           quiet end        | quiet end               | quiet end    | quiet end
enum class Variant { Strict, MemberOptional, SiblingTolerant, Lenient, Silent };

// The value conversions of single-member rows; each delivers to WatchCmd<T>
// of its type (bool, int, std::string).
enum class Conversion { Boolean, Integer, Text };

// Short names for writing tables of rows: `using namespace RowTerms;`.
namespace RowTerms {
inline constexpr Conversion Bool = Conversion::Boolean;
inline constexpr Conversion Int = Conversion::Integer;
inline constexpr Conversion Text = Conversion::Text;
inline constexpr Variant Strict = Variant::Strict;
inline constexpr Variant MemberOptional = Variant::MemberOptional;
inline constexpr Variant SiblingTolerant = Variant::SiblingTolerant;
inline constexpr Variant Lenient = Variant::Lenient;
inline constexpr Variant Silent = Variant::Silent;
} // namespace RowTerms

// One single-member conversion. The failure text may hold "{key}", which is
// replaced by the watch's own key (for handlers that serve several keys);
// with appendStyledMessage the whole message follows the text in the styled
// form of the JSON library.
struct ScalarRow {
    const char* member;
    Conversion conversion;
    Variant variant;
    const char* failureText;
    bool appendStyledMessage;
    const char* siblings[2];
};

// ---------------------------------------------------------------------------
// Building blocks for the handlers.

// The JSON message of a notification; the message must be a
// DravoWatchCandidateMsg (std::bad_cast otherwise).
const Json::Value& messageOf(const IWatchCandidateMsg& msg);

// True when the message is an object with a "params" member (null counts).
bool hasParams(const Json::Value& message);

// The message as the JSON library's styled writer writes it, cut at the
// bounded styled writer's bound.
std::string styledText(const Json::Value& message);

// The failure text with "{key}" replaced by the watch's key (empty when there
// is no watch).
std::string failureText(const char* text, const std::shared_ptr<AbstractWatchCmd>& watch);

// Raises the conversion failure.
[[noreturn]] void fail(const std::string& text);

// The shared value conversions; an empty optional is a value the conversion
// does not accept.
//  boolean: true/false as they are, null false, numbers true when not zero;
//           text, arrays and objects are not accepted.
//  integer: booleans 1/0, null 0, integers and reals (truncated toward
//           zero) within the 32-bit signed range; all else is not accepted.
//  text:    text as it is, null empty, booleans "true"/"false"; numbers,
//           arrays and objects are not accepted.
std::optional<bool> booleanValue(const Json::Value& value);
std::optional<int> integerValue(const Json::Value& value);
std::optional<std::string> textValue(const Json::Value& value);

// The watch as the class a conversion delivers to, or null.
template <typename W>
std::shared_ptr<W> watchAs(const std::shared_ptr<AbstractWatchCmd>& watch)
{
    return std::dynamic_pointer_cast<W>(watch);
}

// Runs the single-member steps for one row.
void runScalar(const ScalarRow& row, const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg);

// The handler of one row: one distinct function per row.
template <const ScalarRow& Row>
void scalarConversion(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    runScalar(Row, watch, msg);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
