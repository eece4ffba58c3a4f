// The registration of the conversion handlers and the engine's own rules.

#include "ConversionHarness.h"

#include "dravo/connection/WatchConversionList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ConversionTest;
namespace Conv = Tavrenna::DravoDevice::WatchConversion;

namespace {

// The 164 keys in registration order.
const std::vector<std::string>& ALL_KEYS = registrationKeys();

// Registrations (1-based) whose conversions are built: 1 to 18 and 65 to 112.
bool isBuiltHere(std::size_t registration)
{
    // Callers pass i + 1 for ALL_KEYS[i]. Index 17 is registration 18 and is checked; index 18 is
    // registration 19 and is skipped.
    return (registration >= 1 && registration <= 18) || (registration >= 65 && registration <= 112);
}

// The registration keys must match the harness list element by element and be 164 distinct
// strings, so a reordered, missing or repeated entry fails.
TEST(Registry, ListsEveryKeyOnceInRegistrationOrder)
{
    std::vector<std::string> keys;
    for (const auto& registration : Conv::registrations()) {
        keys.emplace_back(registration.key);
    }
    EXPECT_EQ(keys, ALL_KEYS);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 164u);
}

// Every built key must be found. The table must also hold exactly as many handlers as there are
// non-null registrations, so none is lost or stored twice.
TEST(Registry, EveryKeyOfTheseConversionsIsInTheTable)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    for (std::size_t i = 0; i < ALL_KEYS.size(); ++i) {
        if (isBuiltHere(i + 1)) {
            EXPECT_TRUE(static_cast<bool>(table.findHandler(ALL_KEYS[i]))) << ALL_KEYS[i];
        }
    }
    // Every registration with a handler reached the table.
    std::size_t withHandler = 0;
    for (const auto& registration : Conv::registrations()) {
        withHandler += registration.handler != nullptr ? 1 : 0;
    }
    EXPECT_EQ(table.size(), withHandler);
}

// Groups registrations by handler pointer; any handler used more than once must form one of three
// exact groups.
TEST(Registry, DropDownKeysShareOneHandlerAndEveryOtherKeyHasItsOwn)
{
    std::map<Conv::HandlerFunction, std::vector<std::size_t>> byHandler;
    const auto& list = Conv::registrations();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].handler != nullptr) {
            byHandler[list[i].handler].push_back(i + 1);
        }
    }
    for (const auto& [handler, registrations] : byHandler) {
        if (registrations.size() > 1) {
            // Only the shared groups of the table: 91-111, 157-160, 161-164.
            const std::size_t first = registrations.front();
            const std::size_t last = registrations.back();
            // 21 is 111 − 91 + 1, so with distinct numbers the group covers every registration
            // from 91 to 111. The same holds with 4 for 157–160 and 161–164.
            const bool dropDown = first == 91 && last == 111 && registrations.size() == 21;
            const bool laserLevel = first == 157 && last == 160 && registrations.size() == 4;
            const bool laserActive = first == 161 && last == 164 && registrations.size() == 4;
            EXPECT_TRUE(dropDown || laserLevel || laserActive) << "registrations " << first << " to " << last;
        }
    }
    // Indices 90 and 110 are registrations 91 and 111. This asserts that the drop-down group
    // exists, which the loop alone does not.
    EXPECT_EQ(list[90].handler, list[110].handler);
}

TEST(Registry, UnknownKeyFindsNoHandlerAndTheFirstHandlerOfAKeyStays)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    // "shu" finds nothing although "SHU" is present, so lookup is case-sensitive.
    EXPECT_FALSE(static_cast<bool>(table.findHandler("NOPE")));
    EXPECT_FALSE(static_cast<bool>(table.findHandler("shu")));

    // A second registration of a present key changes nothing.
    EXPECT_FALSE(table.addHandler("SHU", Conv::Handler([](auto, const auto&) {})));
    EXPECT_EQ(runWith(table.findHandler("SHU"), "SHU", Kind::Bool, notification(R"({"value":true})")), "-> true");
}

// ---------------------------------------------------------------------------
// The engine with rows of its own: the silent variant, "{key}" in a text,
// the styled message, and messages or watches that are not what they should be.

constexpr Conv::ScalarRow SILENT_INT{"value", Conv::Conversion::Integer, Conv::Variant::Silent, "never", false, {}};
// "{key}" is filled with the watch's key when the failure text is built, as a later test shows.
constexpr Conv::ScalarRow SHARED_TEXT{"value", Conv::Conversion::Text, Conv::Variant::Strict,
                                      "Failed to extract text from JSON notification for {key}.", false, {}};
// The true flag asks for the styled message: the text followed by the whole notification,
// pretty-printed.
constexpr Conv::ScalarRow STYLED_BOOL{"enabled", Conv::Conversion::Boolean, Conv::Variant::Strict, "Bad {key}: ",
                                      true, {}};

// Each rejected check ends quietly: no object, no params, a missing member, a wrong value type or
// a wrong watch kind. Only a matching int is delivered.
TEST(Engine, SilentVariantEndsQuietlyAtEveryCheck)
{
    const Conv::Handler handler = &Conv::scalarConversion<SILENT_INT>;
    EXPECT_EQ(runWith(handler, "K", Kind::Int, R"([1])"), "quiet");
    EXPECT_EQ(runWith(handler, "K", Kind::Int, R"({"method":"x"})"), "quiet");
    EXPECT_EQ(runWith(handler, "K", Kind::Int, notification("{}")), "quiet");
    EXPECT_EQ(runWith(handler, "K", Kind::Int, notification(R"({"value":"1"})")), "quiet");
    EXPECT_EQ(runWith(handler, "K", Kind::Bool, notification(R"({"value":1})")), "quiet");
    EXPECT_EQ(runWith(handler, "K", Kind::Int, notification(R"({"value":1})")), "-> 1");
}

TEST(Engine, KeyTokenNamesTheWatchsKeyAndStyledMessageFollowsTheText)
{
    const Conv::Handler shared = &Conv::scalarConversion<SHARED_TEXT>;
    // A composite key such as "AAA+BBBB" is substituted whole, so one row serves any key.
    EXPECT_EQ(runWith(shared, "AAA+BBBB", Kind::Text, notification("{}")),
              "fail: Failed to extract text from JSON notification for AAA+BBBB.");
    EXPECT_EQ(runWith(shared, "CCC", Kind::Text, notification("{}")),
              "fail: Failed to extract text from JSON notification for CCC.");

    const Conv::Handler styledRow = &Conv::scalarConversion<STYLED_BOOL>;
    const std::string message = notification(R"({"enabled":"x"})");
    // The row text is followed directly by styled(message), the full notification.
    EXPECT_EQ(runWith(styledRow, "OSDX", Kind::Bool, message), "fail: Bad OSDX: " + styled(message));
    // The styled form: indented by three spaces, one member per line, a final line feed.
    EXPECT_EQ(styled(R"({"params":{"enabled":"x"}})"), "{\n   \"params\" : {\n      \"enabled\" : \"x\"\n   }\n}\n");
}

TEST(Engine, EmptyWatchIsAWatchOfAnotherType)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    const Tavrenna::DravoDevice::DravoWatchCandidateMsg message(parse(notification(R"({"value":1})")));
    // A null watch counts as a watch of another type: strict VID+IDEN throws, while lenient CLE
    // ends quietly.
    EXPECT_THROW(table.findHandler("VID+IDEN")(nullptr, message),
                 Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException);
    EXPECT_NO_THROW(table.findHandler("CLE")(nullptr, message));
    // A drop-down failure without a watch names no key.
    const Tavrenna::DravoDevice::DravoWatchCandidateMsg noParams(parse(R"({"method":"x"})"));
    try {
        table.findHandler("CSPList")(nullptr, noParams);
        FAIL() << "no failure";
    } catch (const Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException& e) {
        // The key comes from the watch, not from the lookup key "CSPList". With no watch, the text
        // therefore ends "for .".
        EXPECT_STREQ(e.what(), "Failed to extract updated list values from JSON notification for .");
    }
}

TEST(Engine, ConverterReadErrorsAreNotConversionFailures)
{
    // A status entry of the wrong JSON type ends the handling with the read
    // error itself; it is not reported as a conversion failure.
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    const Probe probe = makeProbe(Kind::StatusItems, "DravoDevice_WatchStatusItems");
    const Tavrenna::DravoDevice::DravoWatchCandidateMsg message(parse(notification(R"([{"idx":"one"}])")));
    try {
        // makeProbe gives a status-items watch. Its received list stays empty because the error
        // comes before any delivery.
        table.findHandler("DravoDevice_WatchStatusItems")(probe.watch, message);
        FAIL() << "no error";
    } catch (const Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException&) {
        FAIL() << "reported as a conversion failure";
    } catch (const std::runtime_error& e) {
        // The parse-exception catch comes first so that, if the error were of that type, the test
        // fails instead of reaching this branch.
        EXPECT_STREQ(e.what(), "Type is not convertible to int");
    }
    EXPECT_TRUE(probe.received->empty());
}

TEST(Engine, MessageOfAnotherClassIsABadCast)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    struct OtherMessage : Tavrenna::Ostrabel::Device::IWatchCandidateMsg {};
    const Probe probe = makeProbe(Kind::Shutter, "SHU");
    // A message that is not a DravoWatchCandidateMsg raises std::bad_cast out of the handler
    // instead of a conversion failure.
    EXPECT_THROW(table.findHandler("SHU")(probe.watch, OtherMessage()), std::bad_cast);
}

} // namespace
