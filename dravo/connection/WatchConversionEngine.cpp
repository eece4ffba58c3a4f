/*
 * Turns one notification into a typed value for a watch. messageOf and the three value readers
 * take a notification's JSON to an optional of bool, int or text. runScalar walks one ScalarRow
 * through four steps: finding "params", finding the row's member, converting the member, and
 * handing it to a WatchCmd of the matching type. When a step does not succeed, the row's Variant
 * decides whether to return quietly or to throw a CmdResponseParseException through RowFailure.
 * Nothing is kept between calls: each call reads only the row, the watch and the message.
 */
#include "dravo/connection/WatchConversionEngine.h"

#include "protocol/BoundedStyledWriter.h"
#include "protocol/JsonRead.h"

#include <stdexcept>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException;

const Json::Value& messageOf(const IWatchCandidateMsg& msg)
{
    return dynamic_cast<const DravoWatchCandidateMsg&>(msg).getMsg();
}

// The type test comes first, so an array, a scalar or null gives false through the && without
// isMember being asked.
bool hasParams(const Json::Value& message)
{
    return message.type() == Json::objectValue && JsonRead::isMember(message, "params");
}

std::string styledText(const Json::Value& message)
{
    return Ostrabel::Protocol::BoundedStyledWriter::write(message);
}

// Only the first "{key}" is replaced; a second one stays as written. For example, "Bad {key}: "
// with a watch keyed "OSD" gives "Bad OSD: ", and with a null watch it gives "Bad : ".
std::string failureText(const char* text, const std::shared_ptr<AbstractWatchCmd>& watch)
{
    std::string result(text);
    static const std::string token = "{key}";
    const auto at = result.find(token);
    if (at != std::string::npos) {
        result.replace(at, token.size(), watch ? watch->getKey() : std::string());
    }
    return result;
}

void fail(const std::string& text)
{
    throw CmdResponseParseException(text);
}

// Whether a value is accepted is decided by its JSON type alone; what an accepted type turns into
// is left to JsonRead::asBool.
std::optional<bool> booleanValue(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return JsonRead::asBool(value);
    default:
        return std::nullopt;
    }
}

std::optional<int> integerValue(const Json::Value& value)
{
    // There are two gates: isConvertibleToInt rejects a value by its type or value, and any
    // runtime_error from asInt is also turned into an empty optional, so no conversion error
    // leaves this function.
    if (!JsonRead::isConvertibleToInt(value)) {
        return std::nullopt;
    }
    try {
        return JsonRead::asInt(value);
    } catch (const std::runtime_error&) {
        return std::nullopt; // a number beyond the 32-bit range
    }
}

// Only null, boolean and string values reach asString; each other type falls to the default.
std::optional<std::string> textValue(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
    case Json::booleanValue:
    case Json::stringValue:
        return JsonRead::asString(value);
    default:
        // Numbers are not turned into text: a text watch gets what the
        // device sent as text, or nothing.
        return std::nullopt;
    }
}

namespace {

// Raises a row's failure text for the message.
struct RowFailure {
    // These fields hold references only, so a RowFailure must not outlive the runScalar call that
    // built it from its own row, watch and message.
    const ScalarRow& row;
    const std::shared_ptr<AbstractWatchCmd>& watch;
    const Json::Value& message;

    // The text is built only when a failure is raised, so the styled writer runs only on failing
    // paths and never on the paths that succeed or end quietly.
    [[noreturn]] void operator()() const
    {
        std::string text = failureText(row.failureText, watch);
        if (row.appendStyledMessage) {
            text += styledText(message);
        }
        fail(text);
    }
};

template <typename T>
void deliver(const ScalarRow& row, const std::shared_ptr<AbstractWatchCmd>& watch, std::optional<T>&& value,
             const RowFailure& failure)
{
    // Lenient and Silent share this path: both end quietly on a value that is not accepted and on
    // a watch of another type.
    const bool quiet = row.variant == Variant::Lenient || row.variant == Variant::Silent;
    if (!value) {
        if (quiet) {
            return;
        }
        // failure() never returns, so an empty optional never reaches the cast below.
        failure();
    }
    // The watch is only read here: no second owner of it is needed.
    const auto* target = dynamic_cast<const WatchCmd<T>*>(watch.get());
    // The target is null when the watch under this key is not a WatchCmd<T>, for example a
    // WatchCmd<int> reached through a Boolean row.
    if (!target) {
        if (quiet) {
            return;
        }
        failure();
    }
    // The value was made for this watch: it moves on to the listener.
    target->notify(std::move(*value));
}

} // namespace

void runScalar(const ScalarRow& row, const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg)
{
    // The candidate has looked "params" up already; the row's member takes
    // one lookup more.
    const auto& candidate = dynamic_cast<const DravoWatchCandidateMsg&>(msg);
    const Json::Value& message = candidate.getMsg();
    const RowFailure failure{row, watch, message};

    // Without "params", only Silent ends quietly; every other variant throws.
    const Json::Value* params = candidate.params();
    if (!params) {
        if (row.variant == Variant::Silent) {
            return;
        }
        failure();
    }

    const Json::Value* value = JsonRead::find(*params, row.member);
    if (!value) {
        // failure() is [[noreturn]], so the Strict case never falls through into the sibling loop,
        // and a failed sibling search never falls through into the quiet cases.
        switch (row.variant) {
        case Variant::Strict:
            failure();
        case Variant::SiblingTolerant:
            // Unused slots of the two-entry array are null from the `{}` initialiser and are
            // skipped. With WRP_SLCT, params {"list": []} ends quietly, while params {} throws.
            for (const char* sibling : row.siblings) {
                if (sibling != nullptr && JsonRead::isMember(*params, sibling)) {
                    return;
                }
            }
            failure();
        case Variant::MemberOptional:
        case Variant::Lenient:
        case Variant::Silent:
            return;
        }
    }

    // The row's conversion picks T. T has to match the WatchCmd type of the watch registered under
    // the key; otherwise deliver's type check applies the row's variant.
    switch (row.conversion) {
    case Conversion::Boolean:
        deliver<bool>(row, watch, booleanValue(*value), failure);
        break;
    case Conversion::Integer:
        deliver<int>(row, watch, integerValue(*value), failure);
        break;
    case Conversion::Text:
        deliver<std::string>(row, watch, textValue(*value), failure);
        break;
    }
}

} // namespace Tavrenna::DravoDevice::WatchConversion
