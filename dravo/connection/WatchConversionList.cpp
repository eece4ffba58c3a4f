// The conversion table's keys in registration order. A key that reads one
// member of "params" into a WatchCmd<bool>, <int> or <std::string> is a
// ScalarRow below and registers scalar<ROW>; a key with steps of its own
// registers a plain handler function (WatchConversionsSpecial.h). A key whose
// conversion is not built yet stays in its place as `pending` and is not
// registered. Handlers that serve several keys register the same function
// under each key and take the key for their texts from the watch.

#include "dravo/connection/WatchConversionList.h"

#include "dravo/connection/WatchConversionsSpecial.h"

namespace Tavrenna::DravoDevice::WatchConversion {

namespace {

constexpr Conversion Bool = Conversion::Boolean;
constexpr Conversion Int = Conversion::Integer;
constexpr Conversion Text = Conversion::Text;
constexpr Variant Strict = Variant::Strict;
constexpr Variant MemberOptional = Variant::MemberOptional;
constexpr Variant SiblingTolerant = Variant::SiblingTolerant;
constexpr Variant Lenient = Variant::Lenient;

// Single-member rows: member, conversion, variant, failure text, whether the
// styled message follows the text, siblings.

// Shutter, display and test-pattern colour.
constexpr ScalarRow SHU{"value", Bool, MemberOptional,
                        "Failed to extract boolean value from JSON notification for SHU.", false, {}};
constexpr ScalarRow SHU_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for SHU.", false, {}};
constexpr ScalarRow VID_GRAP{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for VID+GRAP.", false, {}};
constexpr ScalarRow VID_IDEN{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for VID+IDEN.", false, {}};
constexpr ScalarRow LOC_TEMP{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for LOC+TEMP.", false, {}};
constexpr ScalarRow CLE{"value", Int, Lenient, "Failed to extract integer value from JSON notification for CLE.",
                        false, {}};
constexpr ScalarRow ITP_CODR{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODR.", false, {}};
constexpr ScalarRow ITP_CODG{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODG.", false, {}};
constexpr ScalarRow ITP_CODB{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for ITP+CODB.", false, {}};
constexpr ScalarRow ITP_CODE{"value", Bool, Strict,
                             "Failed to extract boolean value from JSON notification for ITP+CODE.", false, {}};

// Network, SNMP and host name.
constexpr ScalarRow NET_DHCP{"value", Bool, Strict,
                             "Failed to extract boolean value from JSON notification for NET+DHCP.", false, {}};
constexpr ScalarRow NET_ETH0{"value", Text, Strict,
                             "Failed to extract string IP address value from JSON notification for NET+ETH0.", false,
                             {}};
constexpr ScalarRow NET_FETH{
    "value", Text, Strict,
    "Failed to extract string Fiber Ethernet 0 address value from JSON notification for NET+FETH.", false, {}};
constexpr ScalarRow NET_SUB0{"value", Text, Strict,
                             "Failed to extract string subnetmask value from JSON notification for NET+SUB0.", false,
                             {}};
constexpr ScalarRow NET_GATE{"value", Text, Strict,
                             "Failed to extract string gateway value from JSON notification for NET+GATE.", false, {}};
constexpr ScalarRow NET_MAC0{"value", Text, Strict,
                             "Failed to extract string MAC address value from JSON notification for NET+MAC0.", false,
                             {}};
constexpr ScalarRow SNM_TIP1{"value", Text, Strict,
                             "Failed to extract snmp trap address value from JSON notification for SNM+TIP1.", false,
                             {}};
constexpr ScalarRow NET_HOST{"value", Text, Strict, "Failed to extract host name from JSON notification for NET+HOST.",
                             false, {}};

// Password file, power, language, identity and display.
constexpr ScalarRow PASSWORD_FILE{
    "value", Bool, MemberOptional,
    "Failed to extract boolean enabled value from JSON notification for PasswordFile.", false, {}};
constexpr ScalarRow PWR{"value", Int, MemberOptional, "Failed to extract integer value from JSON notification for PWR.",
                        false, {}};
constexpr ScalarRow PWR_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for PWREnabled.",
                                false, {}};
constexpr ScalarRow LOC_LANG{"value", Int, Strict,
                             "Failed to extract integer value from JSON notification for LOC+LANG.", false, {}};
constexpr ScalarRow ADR{"value", Int, Strict, "Failed to extract int ID value from JSON notification for ADR.", false,
                        {}};
constexpr ScalarRow OSD{"value", Bool, SiblingTolerant,
                        "Failed to extract boolean value from JSON notification for OSD: ", true, {"enabled"}};

// Lens enabled flags, warp and laser override.
constexpr ScalarRow FCS_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for FCS.", false, {}};
constexpr ScalarRow LHO_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for LHO.", false, {}};
constexpr ScalarRow LVO_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for LVO.", false, {}};
constexpr ScalarRow ZOM_ENABLED{"enabled", Bool, MemberOptional,
                                "Failed to extract boolean enabled value from JSON notification for ZOM.", false, {}};
constexpr ScalarRow LCB_HOME_ENABLED{
    "enabled", Bool, MemberOptional, "Failed to extract boolean enabled value from JSON notification for LCB+HOME.",
    false, {}};
constexpr ScalarRow WRP_SLCT{"value", Int, SiblingTolerant,
                             "Failed to extract int warp value from JSON notification for WRP+SLCT: ", true,
                             {"enabled", "list"}};
constexpr ScalarRow WRP_SLCT_ENABLED{
    "enabled", Bool, SiblingTolerant,
    "Failed to extract bool warp control enabled value from JSON notification for WRP+SLCT: ", true,
    {"value", "list"}};
constexpr ScalarRow LAS_ACLO{"value", Int, SiblingTolerant,
                             "Failed to extract int AC Limited Override value from JSON notification for LAS+ACLO: ",
                             true, {"enabled", "list"}};

template <const ScalarRow& Row>
constexpr HandlerFunction scalar = &scalarConversion<Row>;

// Keys whose conversions are not built yet.
constexpr HandlerFunction pending = nullptr;

} // namespace

const std::vector<Registration>& registrations()
{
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
        {"MAP+BOX0", pending},
        {"MAP+BOY0", pending},
        {"MAP+BOX1", pending},
        {"MAP+BOY1", pending},
        {"MAP+BOX2", pending},
        {"MAP+BOY2", pending},
        {"MAP+BOX3", pending},
        {"MAP+BOY3", pending},
        {"MAP+BOX4", pending},
        {"MAP+BOY4", pending},
        {"MAP+BOX5", pending},
        {"MAP+BOY5", pending},
        {"MAP+BOX6", pending},
        {"MAP+BOY6", pending},
        {"MAP+BOX7", pending},
        {"MAP+BOY7", pending},
        {"MAP+NDR0", pending},
        {"MAP+NDB0", pending},
        {"MAP+NDR1", pending},
        {"MAP+NDB1", pending},
        {"MAP+NDR2", pending},
        {"MAP+NDB2", pending},
        {"MAP+NDR3", pending},
        {"MAP+NDB3", pending},
        {"MAP+NDR4", pending},
        {"MAP+NDB4", pending},
        {"MAP+NDR5", pending},
        {"MAP+NDB5", pending},
        {"MAP+NDR6", pending},
        {"MAP+NDB6", pending},
        {"MAP+NDR7", pending},
        {"MAP+NDB7", pending},
        // LED-wall tiles and DMX.
        {"ADR+TIL0", pending},
        {"ADR+TIL1", pending},
        {"ADR+TIL2", pending},
        {"ADR+TIL3", pending},
        {"ADR+TIL4", pending},
        {"ADR+TIL5", pending},
        {"ADR+TIL6", pending},
        {"ADR+TIL7", pending},
        {"PXP+WALL", pending},
        {"DMX+ENBL", pending},
        {"DMX+NETS", pending},
        {"DMX+SUBN", pending},
        {"DMX+UNVS", pending},
        {"DMX+CHAN", pending},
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
        {"EBL+SLCTList", pending},
        {"EBL+SLCT", pending},
        {"geometry:notifyEdgeBlendW", pending},
        {"ETP", pending},
        {"ITP", pending},
        {"ITPEnabled", pending},
        {"COV+SPRT", pending},
        {"ActiveSIN", pending},
        {"SINEnabled", pending},
        {"video:notifyInputInfo", pending},
        {"SIN", pending},
        {"SIN+PORT", pending},
        {"SIN+PORTList", pending},
        {"SIN+PORTEnabled", pending},
        {"video:notifyChannelInfo", pending},
        {"OSDEnabled", pending},
        {"LPL", pending},
        {"lamp:notifyStatus", pending},
        {"lamp:notifyCooldownTime", pending},
        {"system:notifyCooldownTime", pending},
        {"MSP", pending},
        {"MMM+PROF", pending},
        {"LSF", pending},
        {"LOP", pending},
        {"LOPEnabled", pending},
        {"LOP+MULT", pending},
        {"LOP+MULTEnabled", pending},
        {"CCA+PATT", pending},
        {"SZP", pending},
        {"SZPEnabled", pending},
        {"CHA", pending},
        {"geometry:notifyEdgeBlendB", pending},
        {"EBB+LINK", pending},
        {"EBB+PATT", pending},
        {"EBB+SLCT", pending},
        {"OLD", pending},
        {"DravoDevice_WatchDwexRoutes", pending},
        {"DravoDevice_WatchDwexInputs", pending},
        {"DravoDevice_WatchModuleHighlight", pending},
        {"DravoDevice_WatchFactoryVerification", pending},
        {"DravoDevice_WatchGenericInfoDisplaying", pending},
        {"DravoDevice_WatchTileIdentify", pending},
        {"OTR+HRES", pending},
        {"OTR+VRES", pending},
        {"LAS+POWR", pending},
        {"LAS+REDP", pending},
        {"LAS+GRNP", pending},
        {"LAS+BLUP", pending},
        {"LAS+EPOW", pending},
        {"LAS+ERED", pending},
        {"LAS+EGRN", pending},
        {"LAS+EBLU", pending},
    };
    return list;
}

void registerWatchConversions(HandlerTable& table)
{
    for (const Registration& registration : registrations()) {
        if (registration.handler != nullptr) {
            table.addHandler(registration.key, Handler(registration.handler));
        }
    }
}

} // namespace Tavrenna::DravoDevice::WatchConversion
