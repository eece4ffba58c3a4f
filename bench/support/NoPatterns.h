#pragma once

// A test-pattern table that knows no pattern, for benchmarks of the list
// whose rows never show one.

#include "app/testpatterns/ITestPatternModel.h"

namespace BenchSupport {

class NoPatterns : public ITestPatternModel {
public:
    TestPatternDetails getDetails(int) override { return TestPatternDetails{}; }
    bool hasPattern(int) override { return false; }
    void updateTestPatternList(QString, std::vector<PropertiesItem>) override {}
};

} // namespace BenchSupport
