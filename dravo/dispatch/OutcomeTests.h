#pragma once

// Named outcome tests that many rows share: how an answer's "result" is
// judged and converted beyond a plain typed read (the array test, the single
// element test, the started test, the process-state read) and the
// acceptance test of a Set or Do row. Included by HandlerTable.h.

#include "dravo/dispatch/DravoTypes.h"
#include "dravo/dispatch/HandlerTable.h"

#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice::Dispatch {

namespace Read {

// "result" (or the picked member) as an unsigned 32-bit integer.
ReadOutcome<unsigned int> unsignedInteger(const ReadInput& input);

// Started test: the device answers 0 when the process has started; any other
// integer stores false.
ReadOutcome<bool> started(const ReadInput& input);

// Process state: the members "state", "overall", "timeRemaining", "task" and
// "taskName" that are present, the others 0 and empty. A value that is not
// an object carries no state at all and is reported as the row's failure,
// never as state 0 (which reads as "finished" to whoever follows the
// process).
ReadOutcome<DravoProcessState> processState(const ReadInput& input);

// The entries of the member "list" of the value, as properties items (an
// empty list when there is no "list").
ReadOutcome<std::vector<PropertiesItem>> propertiesList(const ReadInput& input);

// What the array test makes of a value that is neither an array nor null.
enum class NotArray {
    Silent,  // store nothing, call no callback
    Unstored // store nothing, report success
};

// Array test: an array gives one converted element per entry, in order; null
// gives the empty list; anything else the NotArray rule.
template <typename Item, Item (*convert)(const Json::Value&), NotArray otherwise>
ReadOutcome<std::vector<Item>> arrayOf(const ReadInput& input)
{
    using Outcome = ReadOutcome<std::vector<Item>>;
    if (!JsonRead::isArray(input.value))
        return otherwise == NotArray::Silent ? Outcome::silent() : Outcome::unstored();
    std::vector<Item> items;
    const Json::ArrayIndex count = JsonRead::size(input.value);
    items.reserve(count);
    for (Json::ArrayIndex i = 0; i < count; ++i)
        items.push_back(convert(JsonRead::element(input.value, i)));
    return Outcome::stored(std::move(items));
}

// The same test for a value that one converter turns into the result whole:
// an array (or null) is converted; anything else stores nothing and calls no
// callback.
template <typename T, T (*convert)(const Json::Value&)>
ReadOutcome<T> arrayConverted(const ReadInput& input)
{
    if (!JsonRead::isArray(input.value))
        return ReadOutcome<T>::silent();
    return ReadOutcome<T>::stored(convert(input.value));
}

// Single element test: an array of exactly one element stores that element
// converted; any other value stores nothing and still reports success.
template <typename Item, Item (*convert)(const Json::Value&)>
ReadOutcome<Item> singleElement(const ReadInput& input)
{
    if (input.value.type() != Json::arrayValue || JsonRead::size(input.value) != 1)
        return ReadOutcome<Item>::unstored();
    return ReadOutcome<Item>::stored(convert(JsonRead::element(input.value, 0)));
}

} // namespace Read

namespace Answer {

// Acceptance test: "result" read as an integer is 0 or 1. Any other integer
// calls no callback; a "result" that is no integer raises the read error.
bool zeroOrOne(const Json::Value& response, const Json::Value& sent);

} // namespace Answer

} // namespace Tavrenna::DravoDevice::Dispatch
