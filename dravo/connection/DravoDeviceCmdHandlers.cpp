#include "dravo/connection/DravoDevice.h"

#include "dravo/commands/Commands.h"
#include "dravo/dispatch/ControlCodeHandlers.h"
#include "dravo/dispatch/FamilyHandlers.h"
#include "dravo/dispatch/HandlerRegistration.h"
#include "platform/device/TypeName.h"
#include "platform/qslog/QsLog.h"
#include "protocol/Marshelm.h"

namespace Tavrenna::DravoDevice {

namespace {

// The rows of the command catalogue: the most handlers a device registers.
constexpr std::size_t CATALOGUE_ROWS = 0
#define CMD(space, Name, Base, decl, family, topic, kind, made, code) +1
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    ;

} // namespace

// Registers the handler of every command class, row by row in the order of
// the command catalogue. A control-code row goes to the installer with its
// code (a Do row with a null value); any other row registers the handler that
// its family provides (see dravo/dispatch/HandlerRegistration.h). A class
// that is registered already keeps its first handler.
void DravoDevice::installCmdHandlers()
{
    Ostrabel::Protocol::Marshelm& marshelm = Ostrabel::Protocol::Marshelm::instance();
    QLOG_INFO() << "DravoDevice: Installing command handlers for DravoDevice object.";
    const Dispatch::HandlerBindings bindings{this, &marshelm};
    m_cmdHandlerMap.reserve(CATALOGUE_ROWS);

#define DRAVO_REGISTER_INSTALLER_GET(T, code) installControlCodeHandler<T>(code);
#define DRAVO_REGISTER_INSTALLER_SET(T, code) installControlCodeHandler<T>(code);
#define DRAVO_REGISTER_INSTALLER_WATCH(T, code) installControlCodeHandler<T>(code);
#define DRAVO_REGISTER_INSTALLER_DO(T, code) installControlCodeHandler<T>(code, Json::Value());
#define DRAVO_REGISTER_INLINE(T)                                                                             \
    if (Dispatch::InlineHandler<T>::provided)                                                                \
        m_cmdHandlerMap.addHandler(Ostrabel::Device::typeName<T>(), Dispatch::InlineHandler<T>::make(bindings));
#define DRAVO_REGISTER_INLINE_GET(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_GETP(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_SET(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_DO(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_WATCH(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_RUN(T, code) DRAVO_REGISTER_INLINE(T)
#define DRAVO_REGISTER_INLINE_OTHER(T, code) DRAVO_REGISTER_INLINE(T)
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                      \
    DRAVO_REGISTER_##made##_##kind(CATALOGUE_CLASS(space, Name), code)
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
#undef DRAVO_REGISTER_INSTALLER_GET
#undef DRAVO_REGISTER_INSTALLER_SET
#undef DRAVO_REGISTER_INSTALLER_WATCH
#undef DRAVO_REGISTER_INSTALLER_DO
#undef DRAVO_REGISTER_INLINE
#undef DRAVO_REGISTER_INLINE_GET
#undef DRAVO_REGISTER_INLINE_GETP
#undef DRAVO_REGISTER_INLINE_SET
#undef DRAVO_REGISTER_INLINE_DO
#undef DRAVO_REGISTER_INLINE_WATCH
#undef DRAVO_REGISTER_INLINE_RUN
#undef DRAVO_REGISTER_INLINE_OTHER
}

} // namespace Tavrenna::DravoDevice
