#pragma once

// Row makers that the picture groups' tables share beyond those of the row
// runner.

#include "RowRunner.h"

namespace PictureTest {

using namespace DispatchTest;

// The row of a watch registered inline: sendNow true, the callback wait, a
// refused registration reported as such, another class sent back untouched.
template <typename W>
Row inlineWatchRow(const char* label, const char* method, const Json::Value& params)
{
    return {label, key<W>(), watchMaker<W>(true), method, params, EMPTY_OBJECT, OnResult::Success, nullptr,
            WaitRule::Callback, Reported::WatchRegistration, true};
}

// The params of a registration through a method group's own listener, sendNow
// true.
inline Json::Value listenerParams(const char* notifyMethod)
{
    return object({{"notifyMethod", notifyMethod}, {"sendNow", true}});
}

} // namespace PictureTest
