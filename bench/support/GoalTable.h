#pragma once

// The figures a benchmark binary measured against the goals they are held to.
// Each row is printed as one tab-separated line beginning with "GOAL", which
// scripts/bench.sh gathers from every binary into one table:
//   GOAL <goal> <what> <figure> <goal text> meets|misses|info

#include <string>
#include <vector>

namespace BenchSupport {

class GoalTable {
public:
    // figure <= bound (atMost) or figure >= bound (!atMost).
    void add(const std::string& goal, const std::string& what, double figure, const std::string& unit, bool atMost,
             double bound);
    // A figure shown for what it tells, held to no goal.
    void info(const std::string& goal, const std::string& what, double figure, const std::string& unit);
    void print() const;

private:
    struct Row {
        std::string goal, what, figure, bound, verdict;
    };
    std::vector<Row> m_rows;
};

} // namespace BenchSupport
