// The conversion table's keys in registration order. A key that reads one
// member of "params" into a WatchCmd<bool>, <int> or <std::string> is a
// ScalarRow below and registers scalar<ROW>; a key with steps of its own
// registers a plain handler function (WatchConversionsCustom.h and its
// siblings). Handlers that serve several keys register the same function
// under each key and take the key for their texts from the watch.

#include "dravo/connection/WatchConversionList.h"

#include "dravo/connection/WatchConversionsLamp.h"
#include "dravo/connection/WatchConversionsLedWall.h"
#include "dravo/connection/WatchConversionsLists.h"
#include "dravo/connection/WatchConversionsCustom.h"
#include "dravo/connection/WatchConversionsValues.h"

namespace Tavrenna::DravoDevice::WatchConversion {

namespace {

using namespace RowTerms;

// Single-member rows: member, conversion, variant, failure text, whether the
// styled message follows the text, siblings.

// Shutter, display and test-pattern colour.
constexpr ScalarRow SHU{"value", Bool, MemberOptional,
                        "Failed to extract boolean value from JSON notification for SHU.", false, {}};
// Reads "enabled" rather than "value". Because the row is MemberOptional, params without "enabled"
// end quietly, but "enabled" sent as text still throws, since booleanValue rejects strings.
constexpr ScalarRow SHU_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for SHU.", false, {}};
// The row is Strict, so a missing "value", a value outside the 32-bit range such as 1e10, and a
// watch that is not WatchCmd<int> each throw this exact text. The text has no "{key}" and no
// message appended.
constexpr ScalarRow VID_GRAP{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for VID+GRAP.", false, {}};
// Has the same Strict integer steps as VID_GRAP; only the text differs, naming VID+IDEN.
constexpr ScalarRow VID_IDEN{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for VID+IDEN.", false, {}};
// A separate row gives LOC+TEMP a handler function of its own, even though its steps match the
// other Strict integer rows.
constexpr ScalarRow LOC_TEMP{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for LOC+TEMP.", false, {}};
// Lenient: only a message without "params" throws. A missing "value", a value integerValue rejects
// such as text, or a watch of another type all end quietly.
constexpr ScalarRow CLE{"value", Int, Lenient, "Failed to extract integer value from JSON notification for CLE.",
                        false, {}};
// ITP+CODR, ITP+CODG and ITP+CODB each have their own row, so each failure names its own key
// without needing "{key}".
constexpr ScalarRow ITP_CODR{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODR.", false, {}};
// Has the same steps as ITP_CODR; only the key named in the text differs.
constexpr ScalarRow ITP_CODG{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODG.", false, {}};
// Has the same steps as ITP_CODR; only the key named in the text differs.
constexpr ScalarRow ITP_CODB{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODB.", false, {}};
// A Boolean row: a number is accepted by booleanValue's switch, but a string is not, and Strict
// makes it throw.
constexpr ScalarRow ITP_CODE{"value", Bool, Strict,
                             "Failed to extract boolean value from JSON notification for ITP+CODE.", false, {}};

// Network, SNMP and host name.
constexpr ScalarRow NET_DHCP{"value", Bool, Strict,
                             "Failed to extract boolean value from JSON notification for NET+DHCP.", false, {}};
// A Text row: an address that arrives as a JSON number is not accepted by textValue and throws;
// null passes textValue's switch.
constexpr ScalarRow NET_ETH0{"value", Text, Strict,
                             "Failed to extract string IP address value from JSON notification for NET+ETH0.", false,
                             {}};
// Has the same Strict text steps as NET_ETH0, and its message is the literal alone, since
// appendStyledMessage is false.
constexpr ScalarRow NET_FETH{
    "value", Text, Strict,
    "Failed to extract string Fiber Ethernet 0 address value from JSON notification for NET+FETH.", false, {}};
// Has the same Strict text steps; a missing "value" throws rather than ending quietly.
constexpr ScalarRow NET_SUB0{"value", Text, Strict,
                             "Failed to extract string subnetmask value from JSON notification for NET+SUB0.", false,
                             {}};
// Has the same Strict text steps; a watch under NET+GATE that is not WatchCmd<std::string> throws
// this text.
constexpr ScalarRow NET_GATE{"value", Text, Strict,
                             "Failed to extract string gateway value from JSON notification for NET+GATE.", false, {}};
// Has the same Strict text steps as the other network rows.
constexpr ScalarRow NET_MAC0{"value", Text, Strict,
                             "Failed to extract string MAC address value from JSON notification for NET+MAC0.", false,
                             {}};
// A Strict text row registered under SNM+TIP1; numbers, arrays and objects all throw.
constexpr ScalarRow SNM_TIP1{"value", Text, Strict,
                             "Failed to extract snmp trap address value from JSON notification for SNM+TIP1.", false,
                             {}};
// A Strict text row; the text is passed through with no "{key}" to replace.
constexpr ScalarRow NET_HOST{"value", Text, Strict, "Failed to extract host name from JSON notification for NET+HOST.",
                             false, {}};

// Password file, power, language, identity and display.
constexpr ScalarRow PASSWORD_FILE{
    "value", Bool, MemberOptional,
    "Failed to extract boolean enabled value from JSON notification for PasswordFile.", false, {}};
// An integer row that is MemberOptional: a missing "value" ends quietly, but a value integerValue
// rejects still throws.
constexpr ScalarRow PWR{"value", Int, MemberOptional, "Failed to extract integer value from JSON notification for PWR.",
                        false, {}};
// Registered under "PWREnabled", separate from PWR's integer row, so the same notification shape
// can feed a bool watch and an int watch under two keys.
constexpr ScalarRow PWR_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for PWREnabled.",
                                false, {}};
// A Strict integer row; its failure always throws, with no quiet case except none.
constexpr ScalarRow LOC_LANG{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for LOC+LANG.", false, {}};
// A Strict integer row registered under "ADR".
constexpr ScalarRow ADR{"value", Int, Strict, "Failed to extract int ID value from JSON notification for ADR.", false,
                        {}};
// SiblingTolerant with one sibling, so the second slot is null and skipped. Params {"enabled":
// false} without "value" end quietly, while params {} throw this text followed directly by the
// styled message, which is why the text ends in ": ".
constexpr ScalarRow OSD{"value", Bool, SiblingTolerant,
                        "Failed to extract boolean value from JSON notification for OSD: ", true, {"enabled"}};

// Lens enabled flags, warp and laser override.
constexpr ScalarRow FCS_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for FCS.", false, {}};
// The plain "LHO" key goes to convertLensHorizontalPosition; only "LHOEnabled" uses this row.
constexpr ScalarRow LHO_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for LHO.", false, {}};
// Serves "LVOEnabled", while "LVO" has a handler of its own.
constexpr ScalarRow LVO_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for LVO.", false, {}};
// Serves "ZOMEnabled", while "ZOM" has a handler of its own.
constexpr ScalarRow ZOM_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for ZOM.", false, {}};
// Registered under "LCB+HOMEEnabled"; a message without "enabled" ends quietly.
constexpr ScalarRow LCB_HOME_ENABLED{
    "enabled", Bool, MemberOptional, "Failed to extract boolean enabled value from JSON notification for LCB+HOME.",
    false, {}};
// When a notification carries only "enabled" or only "list", the value watch is left untouched
// rather than failing. Only params holding none of the three members throw, with the styled
// message appended.
constexpr ScalarRow WRP_SLCT{"value", Int, SiblingTolerant,
                             "Failed to extract int warp value from JSON notification for WRP+SLCT: ", true,
                             {"enabled", "list"}};
// Mirrors WRP_SLCT: "value" or "list" present without "enabled" ends quietly.
constexpr ScalarRow WRP_SLCT_ENABLED{
    "enabled", Bool, SiblingTolerant,
    "Failed to extract bool warp control enabled value from JSON notification for WRP+SLCT: ", true,
    {"value", "list"}};
// Has the same sibling rule as WRP_SLCT: "enabled" or "list" without "value" ends quietly.
constexpr ScalarRow LAS_ACLO{"value", Int, SiblingTolerant,
                             "Failed to extract int AC Limited Override value from JSON notification for LAS+ACLO: ",
                             true, {"enabled", "list"}};

// Each row object gives a distinct instantiation, so keys that name the same row, such as the four
// LAS+E… keys with LAS_ACTIVE, share one function pointer.
template <const ScalarRow& Row>
constexpr HandlerFunction scalar = &scalarConversion<Row>;

} // namespace

// Built on the first call as a function-local static, which the language initialises once even
// with concurrent callers. Later calls return the same vector.
const std::vector<Registration>& registrations()
{
    // Order here is registration order; both registerWatchConversions paths walk it front to back.
    static const std::vector<Registration> list = {
        {"SHU", scalar<SHU>},
        {"SHUEnabled", scalar<SHU_ENABLED>},
        {"NET+DHCP", scalar<NET_DHCP>},
        {"VID+GRAP", scalar<VID_GRAP>},
        {"VID+IDEN", scalar<VID_IDEN>},
        {"LOC+TEMP", scalar<LOC_TEMP>},
        {"CLE", scalar<CLE>},
        {"ITP+CODR", scalar<ITP_CODR>},
        {"ITP+CODG", scalar<ITP_CODG>},
        {"ITP+CODB", scalar<ITP_CODB>},
        {"ITP+CODE", scalar<ITP_CODE>},
        {"NET+ETH0", scalar<NET_ETH0>},
        {"NET+FETH", scalar<NET_FETH>},
        {"NET+SUB0", scalar<NET_SUB0>},
        {"NET+GATE", scalar<NET_GATE>},
        {"NET+MAC0", scalar<NET_MAC0>},
        {"SNM+TIP1", scalar<SNM_TIP1>},
        {"NET+HOST", scalar<NET_HOST>},
        // LED-wall mapping.
        {"MAP+BOX0", scalar<LedWallRows::MAP_BOX0>},
        {"MAP+BOY0", scalar<LedWallRows::MAP_BOY0>},
        {"MAP+BOX1", scalar<LedWallRows::MAP_BOX1>},
        {"MAP+BOY1", scalar<LedWallRows::MAP_BOY1>},
        {"MAP+BOX2", scalar<LedWallRows::MAP_BOX2>},
        {"MAP+BOY2", scalar<LedWallRows::MAP_BOY2>},
        {"MAP+BOX3", scalar<LedWallRows::MAP_BOX3>},
        {"MAP+BOY3", scalar<LedWallRows::MAP_BOY3>},
        {"MAP+BOX4", scalar<LedWallRows::MAP_BOX4>},
        {"MAP+BOY4", scalar<LedWallRows::MAP_BOY4>},
        {"MAP+BOX5", scalar<LedWallRows::MAP_BOX5>},
        {"MAP+BOY5", scalar<LedWallRows::MAP_BOY5>},
        {"MAP+BOX6", scalar<LedWallRows::MAP_BOX6>},
        {"MAP+BOY6", scalar<LedWallRows::MAP_BOY6>},
        {"MAP+BOX7", scalar<LedWallRows::MAP_BOX7>},
        {"MAP+BOY7", scalar<LedWallRows::MAP_BOY7>},
        {"MAP+NDR0", scalar<LedWallRows::MAP_NDR0>},
        {"MAP+NDB0", scalar<LedWallRows::MAP_NDB0>},
        {"MAP+NDR1", scalar<LedWallRows::MAP_NDR1>},
        {"MAP+NDB1", scalar<LedWallRows::MAP_NDB1>},
        {"MAP+NDR2", scalar<LedWallRows::MAP_NDR2>},
        {"MAP+NDB2", scalar<LedWallRows::MAP_NDB2>},
        {"MAP+NDR3", scalar<LedWallRows::MAP_NDR3>},
        {"MAP+NDB3", scalar<LedWallRows::MAP_NDB3>},
        {"MAP+NDR4", scalar<LedWallRows::MAP_NDR4>},
        {"MAP+NDB4", scalar<LedWallRows::MAP_NDB4>},
        {"MAP+NDR5", scalar<LedWallRows::MAP_NDR5>},
        {"MAP+NDB5", scalar<LedWallRows::MAP_NDB5>},
        {"MAP+NDR6", scalar<LedWallRows::MAP_NDR6>},
        {"MAP+NDB6", scalar<LedWallRows::MAP_NDB6>},
        {"MAP+NDR7", scalar<LedWallRows::MAP_NDR7>},
        {"MAP+NDB7", scalar<LedWallRows::MAP_NDB7>},
        // LED-wall tiles and DMX.
        {"ADR+TIL0", scalar<LedWallRows::ADR_TIL0>},
        {"ADR+TIL1", scalar<LedWallRows::ADR_TIL1>},
        {"ADR+TIL2", scalar<LedWallRows::ADR_TIL2>},
        {"ADR+TIL3", scalar<LedWallRows::ADR_TIL3>},
        {"ADR+TIL4", scalar<LedWallRows::ADR_TIL4>},
        {"ADR+TIL5", scalar<LedWallRows::ADR_TIL5>},
        {"ADR+TIL6", scalar<LedWallRows::ADR_TIL6>},
        {"ADR+TIL7", scalar<LedWallRows::ADR_TIL7>},
        {"PXP+WALL", scalar<LedWallRows::PXP_WALL>},
        {"DMX+ENBL", scalar<LedWallRows::DMX_ENBL>},
        {"DMX+NETS", &convertDmxNet},
        {"DMX+SUBN", &convertDmxSubnet},
        {"DMX+UNVS", &convertDmxUniverse},
        {"DMX+CHAN", &convertDmxChannelOffset},
        // Date, time, keys, status, menu, power, identity, lens, warp, laser.
        {"TMD+DATE", &convertDate},
        {"TMD+TIME", &convertTime},
        {"DravoDevice_WatchKeys", &convertKeys},
        {"DravoDevice_WatchStatusGroups", &convertStatusGroups},
        {"DravoDevice_WatchStatusItems", &convertStatusItems},
        {"DravoDevice_WatchStatusAlarms", &convertStatusAlarms},
        {"DravoDevice_WatchMenuItem", &convertMenuItem},
        {"PasswordFile", scalar<PASSWORD_FILE>},
        {"PWR", scalar<PWR>},
        {"PWREnabled", scalar<PWR_ENABLED>},
        {"LOC+LANG", scalar<LOC_LANG>},
        {"FCS", &convertLensFocus},
        {"FCSEnabled", scalar<FCS_ENABLED>},
        {"LHO", &convertLensHorizontalPosition},
        {"LHOEnabled", scalar<LHO_ENABLED>},
        {"LVO", &convertLensVerticalPosition},
        {"LVOEnabled", scalar<LVO_ENABLED>},
        {"ZOM", &convertLensZoom},
        {"ZOMEnabled", scalar<ZOM_ENABLED>},
        {"LCB+HOMEEnabled", scalar<LCB_HOME_ENABLED>},
        {"ADR", scalar<ADR>},
        {"OSD", scalar<OSD>},
        {"WRP+SLCT", scalar<WRP_SLCT>},
        {"WRP+SLCTList", &convertWarpList},
        {"WRP+SLCTEnabled", scalar<WRP_SLCT_ENABLED>},
        {"LAS+ACLO", scalar<LAS_ACLO>},
        // Drop-down lists: one handler for all.
        {"BDR+PRTAList", &convertDropDownList},
        {"BGCList", &convertDropDownList},
        {"CCA+COPYList", &convertDropDownList},
        {"CCA+PATTList", &convertDropDownList},
        {"CCA+SLCTList", &convertDropDownList},
        {"CLEList", &convertDropDownList},
        {"CSPList", &convertDropDownList},
        {"EDOList", &convertDropDownList},
        {"EDO+COLMList", &convertDropDownList},
        {"ETPList", &convertDropDownList},
        {"FMDList", &convertDropDownList},
        {"LOC+LANGList", &convertDropDownList},
        {"MSPList", &convertDropDownList},
        {"NTRList", &convertDropDownList},
        {"RALList", &convertDropDownList},
        {"RAL+PRTAList", &convertDropDownList},
        {"SORList", &convertDropDownList},
        {"SPS+COLRList", &convertDropDownList},
        {"SZPList", &convertDropDownList},
        {"SIN+RDNTList", &convertDropDownList},
        {"SIN+MAINList", &convertDropDownList},
        {"ITPList", &convertTestPatternList},
        // Scalars, edge blending, inputs, signals, ports, channels, lamps,
        // cool-down, LED wall, video extender and laser drive.
        {"EBL+SLCTList", &convertEdgeBlendingList},
        {"EBL+SLCT", &convertEdgeBlendingSelection},
        {"geometry:notifyEdgeBlendW", &convertWhiteEdgeBlend},
        {"ETP", scalar<ValueRows::ETP>},
        {"ITP", scalar<ValueRows::ITP>},
        {"ITPEnabled", scalar<ValueRows::ITP_ENABLED>},
        {"COV+SPRT", scalar<ValueRows::COV_SPRT>},
        {"ActiveSIN", scalar<ValueRows::ACTIVE_SIN>},
        {"SINEnabled", scalar<ValueRows::SIN_ENABLED>},
        {"video:notifyInputInfo", &convertInputInfo},
        {"SIN", &convertSignalList},
        {"SIN+PORT", scalar<ValueRows::SIN_PORT>},
        {"SIN+PORTList", &convertPortConfigurationList},
        {"SIN+PORTEnabled", scalar<ValueRows::SIN_PORT_ENABLED>},
        {"video:notifyChannelInfo", &convertChannelInfo},
        {"OSDEnabled", scalar<ValueRows::OSD_ENABLED>},
        {"LPL", scalar<ValueRows::LPL>},
        {"lamp:notifyStatus", &convertLampStatus},
        {"lamp:notifyCooldownTime", &convertLampCooldownTime},
        {"system:notifyCooldownTime", &convertSystemCooldownTime},
        {"MSP", scalar<ValueRows::MSP>},
        {"MMM+PROF", &convertProfileMenuNode},
        {"LSF", scalar<ValueRows::LSF>},
        {"LOP", scalar<ValueRows::LOP>},
        {"LOPEnabled", scalar<ValueRows::LOP_ENABLED>},
        {"LOP+MULT", &convertLampSelection},
        {"LOP+MULTEnabled", scalar<ValueRows::LOP_MULT_ENABLED>},
        {"CCA+PATT", scalar<ValueRows::CCA_PATT>},
        {"SZP", scalar<ValueRows::SZP>},
        {"SZPEnabled", scalar<ValueRows::SZP_ENABLED>},
        {"CHA", scalar<ValueRows::CHA>},
        {"geometry:notifyEdgeBlendB", &convertBlackEdgeBlend},
        {"EBB+LINK", scalar<ValueRows::EBB_LINK>},
        {"EBB+PATT", scalar<ValueRows::EBB_PATT>},
        {"EBB+SLCT", scalar<ValueRows::EBB_SLCT>},
        {"OLD", scalar<ValueRows::OLD>},
        {"DravoDevice_WatchDwexRoutes", &convertDwexRoutes},
        {"DravoDevice_WatchDwexInputs", &convertDwexInputs},
        {"DravoDevice_WatchModuleHighlight", &convertModuleHighlight},
        {"DravoDevice_WatchFactoryVerification", &convertFactoryVerification},
        {"DravoDevice_WatchGenericInfoDisplaying", &convertGenericInfoDisplaying},
        {"DravoDevice_WatchTileIdentify", &convertTileIdentify},
        {"OTR+HRES", scalar<ValueRows::OTR_HRES>},
        {"OTR+VRES", scalar<ValueRows::OTR_VRES>},
        {"LAS+POWR", &convertLaserDriveLevel},
        {"LAS+REDP", &convertLaserDriveLevel},
        {"LAS+GRNP", &convertLaserDriveLevel},
        {"LAS+BLUP", &convertLaserDriveLevel},
        {"LAS+EPOW", scalar<ValueRows::LAS_ACTIVE>},
        {"LAS+ERED", scalar<ValueRows::LAS_ACTIVE>},
        {"LAS+EGRN", scalar<ValueRows::LAS_ACTIVE>},
        {"LAS+EBLU", scalar<ValueRows::LAS_ACTIVE>},
    };
    // A reference to the static, valid for the rest of the process.
    return list;
}

// Needs a table to fill; the entries it receives come from registrations() in either path below.
void registerWatchConversions(HandlerTable& table)
{
    // Every connection's table holds the same handlers: the first is filled
    // key by key, and the tables of later connections share its rows (each
    // still a table of its own: one that adds a handler gets its own rows).
    static const HandlerTable* const filled = [] {
        // Allocated once and never deleted, so the shared entries stay alive for as long as later
        // tables refer to them.
        auto* made = new HandlerTable;
        // Each plain function pointer is wrapped in a Handler (a std::function) as it is added.
        for (const Registration& registration : registrations())
            made->addHandler(registration.key, Handler(registration.handler));
        // The lambda runs only on the first call; its result initialises the static pointer for
        // every later call.
        return made;
    }();
    // When adoption succeeds, the table holds the shared entries and nothing more is added here.
    if (table.adoptEntriesOf(*filled))
        return;
    // When adoption is refused, the table is filled key by key from the same list and in the same
    // order as the shared table, so either path leaves the same keys with the same handlers.
    for (const Registration& registration : registrations())
        table.addHandler(registration.key, Handler(registration.handler));
}

} // namespace Tavrenna::DravoDevice::WatchConversion
