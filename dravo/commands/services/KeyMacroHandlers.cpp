// Keys and function macros: a key press injected as if on the keypad, the
// watch of key presses, the device's list of function macros and running one
// by its key sequence.

#include "dravo/commands/services/ServiceHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

using MacroList = std::map<std::vector<int>, std::string>;

// A "result" that is not a list calls no callback.
constexpr auto macroList = &Read::arrayConverted<MacroList, &DravoUtilities::convertValueToFuncMacroList>;

Json::Value keyCode(const Fw::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["keyCode"] = command.getValue();
    return params;
}

Json::Value keySequence(const Fw::SetCmd<std::vector<int>>& command)
{
    Json::Value sequence(Json::arrayValue);
    for (const int key : command.getValue())
        sequence.append(key);
    Json::Value params(Json::objectValue);
    params["seq"] = sequence;
    return params;
}

} // namespace

//            class             viewed as         access request                                 wait       source    convert    store          failure
DRAVO_GET_ROW(GetFuncMacroList, GetFuncMacroList, plain, methodRequest("key:getFuncMacroList"), immediate, result(), macroList, Store::Always, failed)

//            class         viewed as     access request                                 wait       value        check    check when failure
DRAVO_SET_ROW(SetKey,       SetKey,       plain, methodRequest("key:injectVirtualKey"), immediate, keyCode,     nullptr, always,    failed)
DRAVO_SET_ROW(RunFuncMacro, RunFuncMacro, plain, methodRequest("key:runFuncMacro"),     guarded,   keySequence, nullptr, always,    failed)

// The key listener takes no params at all: the watch's sendNow flag is not
// sent.
//              class      access  request                             wait     failure
DRAVO_WATCH_ROW(WatchKeys, tested, methodRequest("key:addListener"), guarded, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
