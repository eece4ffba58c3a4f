/*
 * Holds the rows that describe single-value notifications and three converters whose watch is not
 * a plain value watch. The rows are data only, one ScalarRow per notification member, built from
 * the RowTerms vocabulary. convertSiblingTolerantInteger carries the sibling-tolerant integer
 * steps for watch classes of their own. A lambda passed to it turns the JSON integer into the
 * value the watch receives.
 */
#include "dravo/connection/WatchConversionsValues.h"

#include "dravo/commands/PictureCommands.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "protocol/JsonRead.h"

#include <map>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace ValueRows {

using namespace RowTerms;

// member, conversion, variant, failure text, whether the styled message
// follows the text, siblings (tested in this order).

constexpr ScalarRow ETP{"value", Int, SiblingTolerant, "Failed to extract int value from JSON notification for ETP: ",
                        true, {"enabled"}};
// The header's extern const declarations are seen first, so these constexpr definitions keep
// external linkage and other files can use them; dropping that include would make them internal to
// this file.
constexpr ScalarRow ITP{"value", Int, Lenient, "Failed to extract integer value from JSON notification for ITP.",
                        false, {}};
// ITP has one row per member, so "value" and "enabled" of the same notification are each read by a
// row of their own.
constexpr ScalarRow ITP_ENABLED{"enabled", Bool, Lenient,
                                "Failed to extract boolean enabled value from JSON notification for ITP.", false, {}};
constexpr ScalarRow COV_SPRT{"value", Bool, MemberOptional,
                             "Failed to extract boolean value from JSON notification for COV+SPRT.", false, {}};
constexpr ScalarRow ACTIVE_SIN{"value", Int, MemberOptional,
                               "Failed to extract integer value from JSON notification for SIN.", false, {}};
constexpr ScalarRow SIN_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for SIN.", false, {}};
constexpr ScalarRow SIN_PORT{"value", Int, MemberOptional,
                             "Failed to extract integer value from JSON notification for SIN+PORT.", false, {}};
constexpr ScalarRow SIN_PORT_ENABLED{"enabled", Bool, MemberOptional,
                                     "Failed to extract boolean enabled value from JSON notification for SIN+PORT.",
                                     false, {}};
// Rows reading "enabled" list "value" as their sibling, and rows reading "value" list "enabled",
// pairing the two members of one notification.
constexpr ScalarRow OSD_ENABLED{"enabled", Bool, SiblingTolerant,
                                "Failed to extract bool enabled value from JSON notification for OSD: ", true,
                                {"value"}};
// LPL is Strict with no siblings, and its text is not followed by the styled message.
constexpr ScalarRow LPL{"value", Int, Strict, "Failed to extract integer value from JSON notification for LPL.", false,
                        {}};
constexpr ScalarRow MSP{"value", Int, SiblingTolerant, "Failed to extract int value from JSON notification for MSP: ",
                        true, {"enabled"}};
constexpr ScalarRow LSF{"value", Bool, SiblingTolerant,
                        "Failed to extract boolean value from JSON notification for LSF: ", true, {"enabled"}};
constexpr ScalarRow LOP{"value", Int, SiblingTolerant, "Failed to extract int value from JSON notification for LOP: ",
                        true, {"enabled"}};
constexpr ScalarRow LOP_ENABLED{"enabled", Bool, SiblingTolerant,
                                "Failed to extract bool enabled value from JSON notification for LOP: ", true,
                                {"value"}};
constexpr ScalarRow LOP_MULT_ENABLED{"enabled", Bool, SiblingTolerant,
                                     "Failed to extract bool enabled value from JSON notification for LOP+MULT: ",
                                     true, {"value"}};
// Two siblings, tested in the order listed: "enabled", then "list".
constexpr ScalarRow CCA_PATT{"value", Int, SiblingTolerant,
                             "Failed to extract int value from JSON notification for CCA+PATT: ", true,
                             {"enabled", "list"}};
constexpr ScalarRow SZP{"value", Int, SiblingTolerant, "Failed to extract int value from JSON notification for SZP: ",
                        true, {"enabled", "list"}};
constexpr ScalarRow SZP_ENABLED{"enabled", Bool, SiblingTolerant,
                                "Failed to extract bool enabled value from JSON notification for SZP: ", true,
                                {"value"}};
// The silent rows never report a failure; their texts are never used.
constexpr ScalarRow CHA{"value", Int, Silent, "", false, {}};
constexpr ScalarRow EBB_LINK{"value", Bool, Silent, "", false, {}};
constexpr ScalarRow EBB_PATT{"value", Bool, Silent, "", false, {}};
constexpr ScalarRow EBB_SLCT{"value", Int, Silent, "", false, {}};
// OLD is the other Strict row; like LPL it adds no styled message.
constexpr ScalarRow OLD{"value", Int, Strict, "Failed to extract int mode value from JSON notification for OLD.", false,
                        {}};
// OTR_HRES and OTR_VRES are the only MemberOptional rows whose text is followed by the styled
// message.
constexpr ScalarRow OTR_HRES{"value", Int, MemberOptional,
                             "Failed to extract int value from JSON notification for OTR+HRES: ", true, {}};
constexpr ScalarRow OTR_VRES{"value", Int, MemberOptional,
                             "Failed to extract int value from JSON notification for OTR+VRES: ", true, {}};
constexpr ScalarRow LAS_ACTIVE{"value", Bool, MemberOptional,
                               "Failed to extract boolean value from JSON notification for {key}.", false, {}};

} // namespace ValueRows

namespace {

// The sibling-tolerant steps of an integer "value" for a watch class of its
// own: the value, converted, goes to W; every failed check raises the text
// with the styled message after it.
template <typename W, typename Convert>
void convertSiblingTolerantInteger(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                                   const char* text, std::initializer_list<const char*> siblings, Convert convert)
{
    const Json::Value& message = messageOf(msg);
    // The lambda captures text and message by reference; both outlive it because it is only called
    // inside this function.
    const auto failure = [&]() { fail(text + styledText(message)); };
    if (!hasParams(message)) {
        failure();
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // With the siblings {"enabled"}, params {"enabled": true} ends here without notifying, while
    // params {} raises the text.
    if (!JsonRead::isMember(params, "value")) {
        for (const char* sibling : siblings) {
            if (JsonRead::isMember(params, sibling)) {
                return;
            }
        }
        failure();
    }
    // An empty optional from integerValue raises the same text as a missing member.
    const std::optional<int> value = integerValue(JsonRead::member(params, "value"));
    if (!value) {
        failure();
    }
    // Conversion runs before the watch check, so a lamp mask becomes its map even when the watch
    // turns out to be of the wrong class.
    const auto converted = convert(*value);
    const auto target = watchAs<W>(watch);
    if (!target) {
        failure();
    }
    target->notify(converted);
}

} // namespace

void convertEdgeBlendingSelection(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // EBL+SLCT accepts "enabled" or "list" in place of "value"; the identity lambda passes the
    // integer on unchanged.
    convertSiblingTolerantInteger<WatchEdgeBlending>(
        watch, msg, "Failed to extract int edge blend value from JSON notification for EBL+SLCT: ", {"enabled", "list"},
        [](int value) { return value; });
}

void convertLampSelection(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // The mask becomes a std::map<int, bool> through convertResponseToLumarekLampInfo, and a watch
    // of that map type receives it.
    convertSiblingTolerantInteger<WatchCmd<std::map<int, bool>>>(
        watch, msg, "Failed to extract lamp info from JSON notification for LOP+MULT: ", {"enabled"},
        [](int mask) { return DravoUtilities::convertResponseToLumarekLampInfo(mask); });
}

void convertProfileMenuNode(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // The message content is never read; only the watch's class decides between notifying and
    // raising, and the styled message is built just for the failure text.
    const auto target = watchAs<WatchCmd<void*>>(watch);
    if (!target) {
        fail("Failed to notify watcher for MMM+PROF: " + styledText(messageOf(msg)));
    }
    target->notify(nullptr);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
