#pragma once

// Row makers shared by the service command tables: a Get row with its stored
// result, a Set or Do row, a row with a result of its own, and a watch row (made with sendNow true, so its
// request carries "sendNow": true).

#include "HandlerBench.h"

#include <string>

namespace HandlerBench {

template <typename C>
Row getRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& method,
           const std::string& params, Wait wait, const std::string& okResult, const std::string& okStored)
{
    Row row{name, std::move(make), method, params, wait, Failure::Response, okResult};
    row.store = Store::Always;
    row.stored = resultOf<C>();
    row.okStored = okStored;
    return row;
}

template <typename C>
Row getRow(const std::string& name, const std::string& method, const std::string& params, Wait wait,
           const std::string& okResult, const std::string& okStored)
{
    return getRow<C>(name, maker<C>(), method, params, wait, okResult, okStored);
}

inline Row setRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& method,
                  const std::string& params, Wait wait, const std::string& okResult = "0")
{
    return Row{name, std::move(make), method, params, wait, Failure::Response, okResult};
}

// A row of a class with a result of its own, read by reader: what it holds
// after the answer that succeeds and after an error answer.
inline Row withStored(Row row, Reader reader, const std::string& okStored, const std::string& failStored = "-",
                      Store store = Store::Always)
{
    row.store = store;
    row.stored = std::move(reader);
    row.okStored = okStored;
    row.failStored = failStored;
    return row;
}

inline Row watchRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& method,
                    const std::string& params, Failure failure = Failure::Watch, bool testedCast = true)
{
    Row row{name, std::move(make), method, params, Wait::Callback, failure, "true"};
    row.testedCast = testedCast;
    return row;
}

} // namespace HandlerBench
