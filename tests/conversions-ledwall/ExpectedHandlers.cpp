/*
 * Maps notification keys to the conversion handlers expected for them, and runs a key's handler
 * through the harness. expectedHandler answers from one fixed table of key/handler pairs, and
 * runExpected feeds its result to runWith along with the watch kind and message text. That makes
 * runExpected the single entry the key-table tests call for each case. A key missing from the
 * table reaches runWith as a default-constructed Handler, so rows for unknown keys run through the
 * same path as known ones.
 */
#include "ExpectedHandlers.h"

#include "dravo/connection/WatchConversionsLamp.h"
#include "dravo/connection/WatchConversionsLedWall.h"
#include "dravo/connection/WatchConversionsLists.h"
#include "dravo/connection/WatchConversionsValues.h"

#include <map>

namespace ConversionTest {

namespace Conv = Tavrenna::DravoDevice::WatchConversion;

// The two using-directives bring the row constants (MAP_BOX0, LAS_ACTIVE and the rest) into scope,
// so each scalarConversion instantiation can name its row without a namespace prefix. The lookup
// is exact and case-sensitive: "map+box0" or "MAP+BOX0 " is not found and yields null.
Conv::HandlerFunction expectedHandler(const std::string& key)
{
    using namespace Conv::LedWallRows;
    using namespace Conv::ValueRows;
    // A function-local static, built once on the first call and only read after that. Several keys
    // share one handler: the four LAS drive-level keys all map to convertLaserDriveLevel, and the
    // four LAS enable keys all map to scalarConversion<LAS_ACTIVE>. Any text that must differ
    // between them therefore has to come from the watch's key, not from the handler. Adding a key
    // means adding one pair here; a duplicate key in the list would keep only the first pair.
    static const std::map<std::string, Conv::HandlerFunction> handlers = {
        {"MAP+BOX0", &Conv::scalarConversion<MAP_BOX0>}, {"MAP+BOY0", &Conv::scalarConversion<MAP_BOY0>},
        {"MAP+BOX1", &Conv::scalarConversion<MAP_BOX1>}, {"MAP+BOY1", &Conv::scalarConversion<MAP_BOY1>},
        {"MAP+BOX2", &Conv::scalarConversion<MAP_BOX2>}, {"MAP+BOY2", &Conv::scalarConversion<MAP_BOY2>},
        {"MAP+BOX3", &Conv::scalarConversion<MAP_BOX3>}, {"MAP+BOY3", &Conv::scalarConversion<MAP_BOY3>},
        {"MAP+BOX4", &Conv::scalarConversion<MAP_BOX4>}, {"MAP+BOY4", &Conv::scalarConversion<MAP_BOY4>},
        {"MAP+BOX5", &Conv::scalarConversion<MAP_BOX5>}, {"MAP+BOY5", &Conv::scalarConversion<MAP_BOY5>},
        {"MAP+BOX6", &Conv::scalarConversion<MAP_BOX6>}, {"MAP+BOY6", &Conv::scalarConversion<MAP_BOY6>},
        {"MAP+BOX7", &Conv::scalarConversion<MAP_BOX7>}, {"MAP+BOY7", &Conv::scalarConversion<MAP_BOY7>},
        {"MAP+NDR0", &Conv::scalarConversion<MAP_NDR0>}, {"MAP+NDB0", &Conv::scalarConversion<MAP_NDB0>},
        {"MAP+NDR1", &Conv::scalarConversion<MAP_NDR1>}, {"MAP+NDB1", &Conv::scalarConversion<MAP_NDB1>},
        {"MAP+NDR2", &Conv::scalarConversion<MAP_NDR2>}, {"MAP+NDB2", &Conv::scalarConversion<MAP_NDB2>},
        {"MAP+NDR3", &Conv::scalarConversion<MAP_NDR3>}, {"MAP+NDB3", &Conv::scalarConversion<MAP_NDB3>},
        {"MAP+NDR4", &Conv::scalarConversion<MAP_NDR4>}, {"MAP+NDB4", &Conv::scalarConversion<MAP_NDB4>},
        {"MAP+NDR5", &Conv::scalarConversion<MAP_NDR5>}, {"MAP+NDB5", &Conv::scalarConversion<MAP_NDB5>},
        {"MAP+NDR6", &Conv::scalarConversion<MAP_NDR6>}, {"MAP+NDB6", &Conv::scalarConversion<MAP_NDB6>},
        {"MAP+NDR7", &Conv::scalarConversion<MAP_NDR7>}, {"MAP+NDB7", &Conv::scalarConversion<MAP_NDB7>},
        {"ADR+TIL0", &Conv::scalarConversion<ADR_TIL0>}, {"ADR+TIL1", &Conv::scalarConversion<ADR_TIL1>},
        {"ADR+TIL2", &Conv::scalarConversion<ADR_TIL2>}, {"ADR+TIL3", &Conv::scalarConversion<ADR_TIL3>},
        {"ADR+TIL4", &Conv::scalarConversion<ADR_TIL4>}, {"ADR+TIL5", &Conv::scalarConversion<ADR_TIL5>},
        {"ADR+TIL6", &Conv::scalarConversion<ADR_TIL6>}, {"ADR+TIL7", &Conv::scalarConversion<ADR_TIL7>},
        {"PXP+WALL", &Conv::scalarConversion<PXP_WALL>},
        {"DMX+ENBL", &Conv::scalarConversion<DMX_ENBL>},
        {"DMX+NETS", &Conv::convertDmxNet},
        {"DMX+SUBN", &Conv::convertDmxSubnet},
        {"DMX+UNVS", &Conv::convertDmxUniverse},
        {"DMX+CHAN", &Conv::convertDmxChannelOffset},
        {"EBL+SLCTList", &Conv::convertEdgeBlendingList},
        {"EBL+SLCT", &Conv::convertEdgeBlendingSelection},
        {"geometry:notifyEdgeBlendW", &Conv::convertWhiteEdgeBlend},
        {"ETP", &Conv::scalarConversion<ETP>},
        {"ITP", &Conv::scalarConversion<ITP>},
        {"ITPEnabled", &Conv::scalarConversion<ITP_ENABLED>},
        {"COV+SPRT", &Conv::scalarConversion<COV_SPRT>},
        {"ActiveSIN", &Conv::scalarConversion<ACTIVE_SIN>},
        {"SINEnabled", &Conv::scalarConversion<SIN_ENABLED>},
        {"video:notifyInputInfo", &Conv::convertInputInfo},
        {"SIN", &Conv::convertSignalList},
        {"SIN+PORT", &Conv::scalarConversion<SIN_PORT>},
        {"SIN+PORTList", &Conv::convertPortConfigurationList},
        {"SIN+PORTEnabled", &Conv::scalarConversion<SIN_PORT_ENABLED>},
        {"video:notifyChannelInfo", &Conv::convertChannelInfo},
        {"OSDEnabled", &Conv::scalarConversion<OSD_ENABLED>},
        {"LPL", &Conv::scalarConversion<LPL>},
        {"lamp:notifyStatus", &Conv::convertLampStatus},
        {"lamp:notifyCooldownTime", &Conv::convertLampCooldownTime},
        {"system:notifyCooldownTime", &Conv::convertSystemCooldownTime},
        {"MSP", &Conv::scalarConversion<MSP>},
        {"MMM+PROF", &Conv::convertProfileMenuNode},
        {"LSF", &Conv::scalarConversion<LSF>},
        {"LOP", &Conv::scalarConversion<LOP>},
        {"LOPEnabled", &Conv::scalarConversion<LOP_ENABLED>},
        {"LOP+MULT", &Conv::convertLampSelection},
        {"LOP+MULTEnabled", &Conv::scalarConversion<LOP_MULT_ENABLED>},
        {"CCA+PATT", &Conv::scalarConversion<CCA_PATT>},
        {"SZP", &Conv::scalarConversion<SZP>},
        {"SZPEnabled", &Conv::scalarConversion<SZP_ENABLED>},
        {"CHA", &Conv::scalarConversion<CHA>},
        {"geometry:notifyEdgeBlendB", &Conv::convertBlackEdgeBlend},
        {"EBB+LINK", &Conv::scalarConversion<EBB_LINK>},
        {"EBB+PATT", &Conv::scalarConversion<EBB_PATT>},
        {"EBB+SLCT", &Conv::scalarConversion<EBB_SLCT>},
        {"OLD", &Conv::scalarConversion<OLD>},
        {"DravoDevice_WatchDwexRoutes", &Conv::convertDwexRoutes},
        {"DravoDevice_WatchDwexInputs", &Conv::convertDwexInputs},
        {"DravoDevice_WatchModuleHighlight", &Conv::convertModuleHighlight},
        {"DravoDevice_WatchFactoryVerification", &Conv::convertFactoryVerification},
        {"DravoDevice_WatchGenericInfoDisplaying", &Conv::convertGenericInfoDisplaying},
        {"DravoDevice_WatchTileIdentify", &Conv::convertTileIdentify},
        {"OTR+HRES", &Conv::scalarConversion<OTR_HRES>},
        {"OTR+VRES", &Conv::scalarConversion<OTR_VRES>},
        {"LAS+POWR", &Conv::convertLaserDriveLevel},
        {"LAS+REDP", &Conv::convertLaserDriveLevel},
        {"LAS+GRNP", &Conv::convertLaserDriveLevel},
        {"LAS+BLUP", &Conv::convertLaserDriveLevel},
        {"LAS+EPOW", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+ERED", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+EGRN", &Conv::scalarConversion<LAS_ACTIVE>},
        {"LAS+EBLU", &Conv::scalarConversion<LAS_ACTIVE>},
    };
    // find is used rather than operator[], which the const map does not offer and which would
    // insert an entry for a missing key.
    const auto found = handlers.find(key);
    // Null is the agreed answer for "no such conversion"; callers must test it before calling
    // through the pointer.
    return found == handlers.end() ? nullptr : found->second;
}

// The result is the harness's text for what happened, in the same form as the tables' expected
// strings.
std::string runExpected(const std::string& key, Kind kind, const std::string& messageText)
{
    // May be null, for a key the table does not list.
    const Conv::HandlerFunction handler = expectedHandler(key);
    // A null pointer is not wrapped in a Handler. The key is passed to runWith an empty Handler
    // instead, so what runWith does with a missing handler stays in one place.
    return runWith(handler ? Conv::Handler(handler) : Conv::Handler(), key, kind, messageText);
}

} // namespace ConversionTest
