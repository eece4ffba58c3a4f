/*
 * Collects rows as text through add and info, and print writes them all as GOAL lines, one per
 * row, in the order they were added.
 */
#include "bench/support/GoalTable.h"

#include <cstdio>

namespace BenchSupport {

namespace {

std::string number(double value, const std::string& unit)
{
    char text[64];
    // The precision shrinks as the value grows, so 123.4 prints as "123", 12.34 as "12.3" and
    // 1.234 as "1.23". An empty unit adds no space.
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f%s%s" : value >= 10 ? "%.1f%s%s" : "%.2f%s%s", value,
                  unit.empty() ? "" : " ", unit.c_str());
    return text;
}

} // namespace

void GoalTable::add(const std::string& goal, const std::string& what, double figure, const std::string& unit,
                    bool atMost, double bound)
{
    // A figure equal to the bound meets in both directions. A negative figure still shows "not
    // measured" and misses, whatever met says.
    const bool met = atMost ? figure <= bound : figure >= bound;
    // A figure below zero is one that could not be measured.
    m_rows.push_back(Row{goal, what, figure < 0 ? "not measured" : number(figure, unit),
                         (atMost ? "<= " : ">= ") + number(bound, unit), figure < 0 ? "misses" : met ? "meets" : "misses"});
}

void GoalTable::info(const std::string& goal, const std::string& what, double figure, const std::string& unit)
{
    m_rows.push_back(Row{goal, what, number(figure, unit), "-", "info"});
}

void GoalTable::print() const
{
    for (const Row& row : m_rows)
        std::printf("GOAL\t%s\t%s\t%s\t%s\t%s\n", row.goal.c_str(), row.what.c_str(), row.figure.c_str(),
                    row.bound.c_str(), row.verdict.c_str());
    std::fflush(stdout);
}

} // namespace BenchSupport
