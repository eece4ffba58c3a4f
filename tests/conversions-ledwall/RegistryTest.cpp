// The whole conversion registration: 164 keys, each once, in the order of
// the harness's key list (written out independently of the registration list),
// every key with a handler, and the keys of these conversions bound to
// their own handlers.

#include "ExpectedHandlers.h"

#include "dravo/connection/WatchConversionList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ConversionTest;
namespace Conv = Tavrenna::DravoDevice::WatchConversion;

namespace {

const std::vector<std::string>& EXPECTED_KEYS = registrationKeys();

// Registrations (1-based) built by these conversions.
bool isBuiltHere(std::size_t registration)
{
    return (registration >= 19 && registration <= 64) || registration >= 113;
}

TEST(Registry, EveryKeyOnceInOrderAndEachWithAHandler)
{
    ASSERT_EQ(EXPECTED_KEYS.size(), 164u);
    ASSERT_EQ(std::set<std::string>(EXPECTED_KEYS.begin(), EXPECTED_KEYS.end()).size(), 164u);

    std::vector<std::string> keys;
    for (const auto& registration : Conv::registrations()) {
        keys.emplace_back(registration.key);
        EXPECT_NE(registration.handler, nullptr) << registration.key;
    }
    EXPECT_EQ(keys, EXPECTED_KEYS);

    // Registering fills the table with exactly these keys: none dropped as a
    // repeat, none added besides.
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    EXPECT_EQ(table.size(), 164u);
    for (const std::string& key : EXPECTED_KEYS) {
        EXPECT_TRUE(static_cast<bool>(table.findHandler(key))) << key;
    }
}

TEST(Registry, KeysOfTheseConversionsFindTheirOwnHandlers)
{
    Conv::HandlerTable table;
    Conv::registerWatchConversions(table);
    std::size_t checked = 0;
    for (std::size_t i = 0; i < EXPECTED_KEYS.size(); ++i) {
        if (!isBuiltHere(i + 1)) {
            EXPECT_EQ(expectedHandler(EXPECTED_KEYS[i]), nullptr) << EXPECTED_KEYS[i];
            continue;
        }
        const Conv::Handler handler = table.findHandler(EXPECTED_KEYS[i]);
        const Conv::HandlerFunction* function = handler.target<Conv::HandlerFunction>();
        ASSERT_NE(function, nullptr) << EXPECTED_KEYS[i];
        EXPECT_EQ(*function, expectedHandler(EXPECTED_KEYS[i])) << EXPECTED_KEYS[i];
        ++checked;
    }
    EXPECT_EQ(checked, 98u);
}

TEST(Registry, OnlyTheThreeGroupsShareAHandler)
{
    std::map<Conv::HandlerFunction, std::vector<std::size_t>> byHandler;
    const auto& list = Conv::registrations();
    for (std::size_t i = 0; i < list.size(); ++i) {
        byHandler[list[i].handler].push_back(i + 1);
    }
    std::set<std::vector<std::size_t>> shared;
    for (const auto& [handler, registrations] : byHandler) {
        if (registrations.size() > 1) {
            shared.insert(registrations);
        }
    }
    std::vector<std::size_t> dropDown;
    for (std::size_t r = 91; r <= 111; ++r) {
        dropDown.push_back(r);
    }
    const std::set<std::vector<std::size_t>> expected = {
        dropDown, {157, 158, 159, 160}, {161, 162, 163, 164}};
    EXPECT_EQ(shared, expected);
    // 164 registrations served by 138 handlers.
    EXPECT_EQ(byHandler.size(), 138u);
}

// The registered table serves the new keys as their handlers do.
TEST(Registry, RegisteredHandlersDeliver)
{
    EXPECT_EQ(run("DMX+NETS", Kind::Byte, notification(R"({"value":300})")), "-> byte 44");
    EXPECT_EQ(run("MAP+NDB7", Kind::Text, notification("{}")),
              "fail: Failed to extract string value from JSON notification for MAP+NDB7.");
    EXPECT_EQ(run("geometry:notifyEdgeBlendB", Kind::BlackEdges,
                            notification(R"({"offset":{"max":5,"zones":[3,null,2.0,true,4]}})")),
              "-> black{edges[] max 5 zones [3,-1,4]}");
    EXPECT_EQ(run("DravoDevice_WatchModuleHighlight", Kind::Highlight,
                            notification(R"([[{"module":[1]},{"module":[2]}]])")),
              "-> highlight{port [] module [1] id '' pattern 0 colour } -> "
              "highlight{port [] module [2] id '' pattern 0 colour }");
    EXPECT_EQ(run("LAS+EGRN", Kind::Bool, notification(R"({"value":"x"})")),
              "fail: Failed to extract boolean value from JSON notification for LAS+EGRN.");
    EXPECT_EQ(run("SHU", Kind::Bool, notification(R"({"value":true})")), "-> true");
}

} // namespace
