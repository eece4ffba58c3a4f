#pragma once

// How a command family hands the device the handlers that installCmdHandlers
// registers inline.
//
// installCmdHandlers walks the command catalogue (dravo/commands/
// CommandCatalogue.def) row by row, in registration order. An INSTALLER row
// goes to DravoDevice::installControlCodeHandler<T> with its control code. An
// INLINE row registers InlineHandler<T>::make(bindings) when the family that
// owns T provides it: the family declares, in its handlers header,
//
//     DRAVO_DECLARE_INLINE_HANDLER(GetPower)
//
// and defines the make() of each class in its sources (usually with the
// DRAVO_*_ROW macros of this file, one table row per class). The header is
// listed in dravo/dispatch/FamilyHandlers.h. A row whose class has no
// provided handler is skipped, so a family that is not built yet leaves its
// rows empty and every other row in its place.

#include "dravo/dispatch/HandlerTable.h"

namespace Tavrenna::DravoDevice::Dispatch {

template <typename T>
struct InlineHandler {
    static constexpr bool provided = false;
    static CmdHandler make(const HandlerBindings&) { return {}; }
};

// Short names for the columns that the rows of the families' tables use most;
// a source file of rows says `using namespace Rows;`.
namespace Rows {
inline constexpr Access plain = Access::Plain;
inline constexpr Access tested = Access::TestedCast;
inline constexpr Failure failed = Failure::ResponseIndicatesFailure;
inline constexpr Failure refused = Failure::WatchRegistration;
inline constexpr Failure notAvailable = Failure::NotAvailableNowOnError;
inline constexpr CheckWhen always = CheckWhen::Always;
// The three wait forms by the names the service rows use.
inline constexpr Wait immediate = Wait::Unconditional;
inline constexpr Wait guarded = Wait::Callback;
inline constexpr Wait validOnly = Wait::ValidFuture;
} // namespace Rows

} // namespace Tavrenna::DravoDevice::Dispatch

// Inside namespace Tavrenna::DravoDevice::Dispatch.
#define DRAVO_DECLARE_INLINE_HANDLER(Class)                                                                  \
    template <>                                                                                              \
    struct InlineHandler<Class> {                                                                            \
        static constexpr bool provided = true;                                                               \
        static CmdHandler make(const HandlerBindings& bindings);                                             \
    };

// One table row each: the class, the class its command is viewed as, then the
// columns of GetSpec, SetSpec or WatchSpec in their order. Inside namespace
// Tavrenna::DravoDevice::Dispatch, in a source file.
#define DRAVO_GET_ROW(Class, ViewedAs, ...)                                                                  \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return GetSpec<ViewedAs>{__VA_ARGS__}; });                  \
    }
#define DRAVO_SET_ROW(Class, ViewedAs, ...)                                                                  \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return SetSpec<ViewedAs>{__VA_ARGS__}; });                  \
    }
#define DRAVO_WATCH_ROW(Class, ...)                                                                          \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return WatchSpec<Class>{__VA_ARGS__}; });                   \
    }
