#pragma once

// What the data-file command tables share: a source value with every member
// set (so a row shows which members its command sends), and the check of the
// acceptance test, under which 0 and 1 are success and any other integer
// calls nothing.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {

inline Dravo::DsSourceParams everySourceMember()
{
    Dravo::DsSourceParams value;
    value.idx = 3;
    value.srcName = "HDMI 1";
    value.name = "Ramp";
    value.type = "pattern";
    value.color = 2;
    value.channel = "A";
    value.flag = true;
    value.sor = 4;
    return value;
}

// The answers of the acceptance test, for a fresh command from make().
inline void checkAcceptance(const std::function<std::shared_ptr<Fw::Cmd>()>& make)
{
    const Reader nothing = [](const Fw::Cmd&) { return std::string("-"); };
    checkShapes(make, nothing,
                {
                    {"0", "-", 1},
                    {"1", "-", 1},
                    {"null", "-", 1},  // reads as 0
                    {"false", "-", 1}, // reads as 0
                    {"true", "-", 1},  // reads as 1
                    {"2", "-", 0},
                    {"-1", "-", 0},
                    {"1000", "-", 0},
                    {R"("1")", "-", 0, 0, "Type is not convertible to int"},
                    {"[1]", "-", 0, 0, "Type is not convertible to int"},
                    {R"({"value":1})", "-", 0, 0, "Type is not convertible to int"},
                });
}

} // namespace HandlerBench
