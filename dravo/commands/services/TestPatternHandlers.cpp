// Test patterns by control code: the internal pattern ("ITP"), its list and
// its colour code ("ITP+CODR", "ITP+CODG", "ITP+CODB", applied by
// "ITP+CODE"), and the engine pattern ("ETP"). The setters of these codes and
// the watch of the pattern list are control-code classes: the installer makes
// their handlers. Its setters take the answer at once and report an answer
// without "result" to the failure function only: without one, nothing is
// reported, never success.

#include "dravo/commands/services/ServiceHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

// "value" of "result", 0 (false) when absent. A "result" that is neither an
// object nor null has nothing to read: it is reported as failure.
//            class                 viewed as             access request                      wait       source                            convert        store          failure
DRAVO_GET_ROW(GetTestPattern,       GetTestPattern,       plain, controlGet("ITP"),           validOnly, resultObjectMember("value", 0),   Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetColorCodeRedItp,   GetColorCodeRedItp,   plain, controlGet("ITP+CODR"),      validOnly, resultObjectMember("value", 0),   Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetColorCodeGrnItp,   GetColorCodeGrnItp,   plain, controlGet("ITP+CODG"),      validOnly, resultObjectMember("value", 0),   Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetColorCodeBluItp,   GetColorCodeBluItp,   plain, controlGet("ITP+CODB"),      validOnly, resultObjectMember("value", 0),   Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetColorCodeItpApply, GetColorCodeItpApply, plain, controlGet("ITP+CODE"),      validOnly, resultObjectMember("value", 0),   Read::boolean, Store::Always, failed)
// The entries of "list" of "result" (none without "list").
DRAVO_GET_ROW(GetTestPatternList,   GetTestPatternList,   plain, controlProperties("ITP"),    immediate, resultObject(),                   Read::propertiesList, Store::Always, failed)

// Three watches share the "ITP" registration; their keys tell their
// notifications apart.
//              class                   access  request                     wait     failure
DRAVO_WATCH_ROW(WatchTestPattern,       tested, controlListen("ITP"),      guarded, refused)
DRAVO_WATCH_ROW(WatchTestPatternEnabled, tested, controlListen("ITP"),     guarded, refused)
DRAVO_WATCH_ROW(WatchEngineTestPattern, tested, controlListen("ETP"),      guarded, refused)
DRAVO_WATCH_ROW(WatchColorCodeRedItp,   tested, controlListen("ITP+CODR"), guarded, refused)
DRAVO_WATCH_ROW(WatchColorCodeGrnItp,   tested, controlListen("ITP+CODG"), guarded, refused)
DRAVO_WATCH_ROW(WatchColorCodeBluItp,   tested, controlListen("ITP+CODB"), guarded, refused)
DRAVO_WATCH_ROW(WatchColorCodeItpApply, tested, controlListen("ITP+CODE"), guarded, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
