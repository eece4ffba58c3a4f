// The matchers by which the application's watches pick their notifications:
// what each accepts, and that a notification offered to every registered
// watch is read where it lies, never copied once per watch.

#include "app/wrapper/NotificationMatchers.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/RegisteredWatchList.h"
#include "tests/support/AllocationCount.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using NotificationMatchers::codeMatcher;
using NotificationMatchers::methodMatcher;
using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
using Tavrenna::DravoDevice::RegisteredWatchList;
using Tavrenna::Ostrabel::Device::WatchCmd;

namespace {

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

} // namespace

TEST(NotificationMatchers, WhatEachMatcherAccepts)
{
    struct Case {
        const char* message;
        const char* code;   // codeMatcher(code)
        const char* method; // methodMatcher(method)
        bool byCode;
        bool byMethod;
    };
    const Case cases[] = {
        {R"({"method":"control:notify","params":{"code":"NET+HOST","value":"a"}})", "NET+HOST", "control:notify", true, true},
        {R"({"method":"control:notify","params":{"code":"NET+HOST"}})", "NET", "control:notifyX", false, false},
        {R"({"method":"control:notify","params":{"code":"NET"}})", "NET+HOST", "control", false, false},
        {R"({"method":"control:notify","params":{"code":"net+host"}})", "NET+HOST", "Control:notify", false, false},
        // A code or method that is not text: booleans read as their text,
        // everything else matches nothing.
        {R"({"method":true,"params":{"code":true}})", "true", "true", true, true},
        {R"({"method":5,"params":{"code":5}})", "5", "5", false, false},
        {R"({"method":["m"],"params":{"code":{"c":1}}})", "c", "m", false, false},
        // Nothing to compare: only an empty code or method would match.
        {R"({"params":{"value":1}})", "PWR", "control:notify", false, false},
        {R"({"params":{"value":1}})", "", "", true, true},
        {R"({"method":"status:notifyAlarms","params":[1,2]})", "PWR", "status:notifyAlarms", false, true},
        {R"({"method":"status:notifyAlarms","params":"PWR"})", "PWR", "status:notifyAlarms", false, true},
        {R"(["PWR"])", "PWR", "PWR", false, false},
        // Text with a NUL inside is compared whole.
        {R"({"method":"a\u0000b","params":{"code":"P\u0000R"}})", "P", "a", false, false},
    };
    for (const Case& c : cases) {
        const DravoWatchCandidateMsg message(parse(c.message));
        EXPECT_EQ(codeMatcher(c.code)(message), c.byCode) << c.message << " by code " << c.code;
        EXPECT_EQ(methodMatcher(c.method)(message), c.byMethod) << c.message << " by method " << c.method;
    }
    const DravoWatchCandidateMsg withNul(parse(R"({"method":"a\u0000b","params":{"code":"P\u0000R"}})"));
    EXPECT_TRUE(codeMatcher(std::string("P\0R", 3))(withNul));
    EXPECT_TRUE(methodMatcher(std::string("a\0b", 3))(withNul));
}

// A notification whose value is a long list: a copy of the message (or of its
// params) costs an allocation per element, so one copy per watch shows as
// thousands of allocations.
TEST(NotificationMatchers, OfferingAMessageToEveryWatchCopiesNothingOfIt)
{
    constexpr int ELEMENTS = 2000;
    Json::Value message(Json::objectValue);
    message["method"] = "control:notify";
    message["params"]["code"] = "ITP";
    Json::Value& list = message["params"]["value"];
    for (int i = 0; i < ELEMENTS; ++i)
        list[i] = "pattern " + std::to_string(i);
    const DravoWatchCandidateMsg candidate(std::move(message));

    // The application's ten registrations, twice over.
    RegisteredWatchList watches;
    for (int copy = 0; copy < 2; ++copy) {
        for (const char* code : {"ITP", "CLE", "PWR", "PWR", "SHU", "SHU", "ADR", "NET+HOST", "ITP"})
            watches.add(std::make_shared<WatchCmd<int>>(code, false, [](int) {}, codeMatcher(code)));
        watches.add(std::make_shared<WatchCmd<int>>("alarms", false, [](int) {},
                                                    methodMatcher("status:notifyAlarms")));
    }
    std::vector<RegisteredWatchList::WatchPtr> matched;
    matched.reserve(20);

    AllocationCount::Scope allocations;
    watches.matching(candidate, matched);
    const std::size_t made = allocations.count();

    EXPECT_EQ(matched.size(), 4u) << "the two test-pattern watches of each set";
    EXPECT_LT(made, std::size_t(20)) << "allocations while 20 watches looked at a message of " << ELEMENTS
                                     << " elements";
}
