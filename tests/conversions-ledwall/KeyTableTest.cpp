// The notification conversions of the LED wall, the single values, the
// edge blends, the lists, the lamps and the extender, key by key:
// (key, watch, message) -> what the watch receives, a quiet end, the exact
// failure text, or the read error that ends the handling of the message.

#include "ExpectedHandlers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace ConversionTest;

namespace {

// The fixture has no members or setup. Rows share nothing, and each INSTANTIATE_TEST_SUITE_P below
// adds its cases under its own prefix, so a failing row is reported as, for example,
// LedWallMapping/KeyTable.DeliversOrEndsAsTheConversionSays/3.
class KeyTable : public ::testing::TestWithParam<Case> {};

// The whole outcome is compared as one string. A delivery ("-> ..."), silence ("quiet"), a failure
// text or a read error ("error: ... after n") must match the harness output exactly, including
// spacing and the trailing full stop.
TEST_P(KeyTable, DeliversOrEndsAsTheConversionSays)
{
    const Case& c = GetParam();
    // EXPECT_EQ is non-fatal, but each row is its own test, so one bad row does not hide the
    // others.
    EXPECT_EQ(runExpected(c.key, c.kind, c.message), c.expected);
}

// ---------------------------------------------------------------------------
// LED-wall mapping: offsets (integer) and neighbour reports (text), strict.

const std::string BOY6_TEXT = "Failed to extract pixel offset from base address in JSON notification for MAP+BOY6.";

// Traced values: 12.5 is delivered as 12, so the fraction is cut off. 2147483648, one above the
// largest 32-bit int, fails, as does the text "12". A null text value becomes the empty string.
// The wrong-kind rows show that the failure text follows the key, not the watch: a Text watch on
// MAP+BOX7 gets the pixel-offset text, and an Int watch on MAP+NDB4 gets the string text.
INSTANTIATE_TEST_SUITE_P(
    LedWallMapping, KeyTable,
    ::testing::Values(
        Case{"MAP+BOX1", Kind::Int, N(R"({"value":128})"), "-> 128"},
        Case{"MAP+BOX1", Kind::Int, N(R"({"value":-4})"), "-> -4"},
        Case{"MAP+BOX1", Kind::Int, N(R"({"value":12.5})"), "-> 12"},
        Case{"MAP+BOY6", Kind::Int, N(R"({"value":"12"})"), fail(BOY6_TEXT)},
        Case{"MAP+BOY6", Kind::Int, N(R"({"value":2147483648})"), fail(BOY6_TEXT)},
        Case{"MAP+BOY6", Kind::Int, NO_PARAMS, fail(BOY6_TEXT)},
        Case{"MAP+NDR2", Kind::Text, N(R"({"code":"MAP+NDR2"})"),
             fail("Failed to extract string value from JSON notification for MAP+NDR2.")},
        Case{"MAP+NDB0", Kind::Text, N(R"({"value":null})"), R"(-> "")"},
        Case{"MAP+NDB7", Kind::Text, N(R"({"value":"tile 12"})"), R"(-> "tile 12")"},
        Case{"MAP+NDB4", Kind::Int, N(R"({"value":"x"})"),
             fail("Failed to extract string value from JSON notification for MAP+NDB4.")},
        Case{"MAP+BOX7", Kind::Text, N(R"({"value":1})"),
             fail("Failed to extract pixel offset from base address in JSON notification for MAP+BOX7.")}));

// ---------------------------------------------------------------------------
// Tiles, pixel pitch and DMX.

const std::string NETS_TEXT = "Failed to extract DMX Net from JSON notification for DMX+NETS.";
const std::string SUBN_TEXT = "Failed to extract DMX Sub-Net from JSON notification for DMX+SUBN.";
// Ends in "for DMX." rather than the full key DMX+ENBL, and the rows that use it expect exactly
// that.
const std::string ENBL_TEXT = "Failed to extract boolean enabled value from JSON notification for DMX.";
// Hit by 1e10, which is beyond the int range, and by the text "4".
const std::string PXP_TEXT = "Failed to extract int value from JSON notification for PXP+WALL.";

// Worked numbers for the byte rows: 300 = 256 + 44 gives 44, 256 gives 0, 513 = 2 × 256 + 1 gives
// 1, and 4294967295 (2^32 − 1) gives 255, while 4294967296 (2^32) fails. The value true reads as
// 1, and null reads as 0. For DMX+CHAN the watch kind decides: a Byte watch receives 3, while an
// Int watch fails. DMX+ENBL stays quiet when params lack "value" but fails when there are no
// params at all.
INSTANTIATE_TEST_SUITE_P(
    LedWallTilesAndDmx, KeyTable,
    ::testing::Values(
        // The DMX numbers keep the low eight bits of an unsigned 32-bit read.
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":300})"), "-> byte 44"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":255})"), "-> byte 255"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":256})"), "-> byte 0"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":7.9})"), "-> byte 7"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":true})"), "-> byte 1"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":null})"), "-> byte 0"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":4294967295})"), "-> byte 255"},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":4294967296})"), fail(NETS_TEXT)},
        Case{"DMX+NETS", Kind::Byte, N(R"({"value":[1]})"), fail(NETS_TEXT)},
        Case{"DMX+NETS", Kind::Byte, N("{}"), fail(NETS_TEXT)},
        Case{"DMX+NETS", Kind::Byte, ARRAY_MESSAGE, fail(NETS_TEXT)},
        Case{"DMX+SUBN", Kind::Byte, N(R"({"value":-1})"), fail(SUBN_TEXT)},
        Case{"DMX+SUBN", Kind::Byte, N(R"({"value":-0.5})"), fail(SUBN_TEXT)},
        Case{"DMX+SUBN", Kind::Byte, N(R"({"value":"3"})"), fail(SUBN_TEXT)},
        Case{"DMX+UNVS", Kind::Byte, N(R"({"value":513})"), "-> byte 1"},
        Case{"DMX+UNVS", Kind::Byte, NO_PARAMS,
             fail("Failed to extract DMX Universe from JSON notification for DMX+UNVS.")},
        Case{"DMX+CHAN", Kind::Int, N(R"({"value":3})"),
             fail("Failed to extract DMX Channel Offset from JSON notification for DMX+CHAN.")},
        Case{"DMX+CHAN", Kind::Byte, N(R"({"value":3})"), "-> byte 3"},
        Case{"DMX+ENBL", Kind::Bool, N(R"({"code":"DMX+ENBL"})"), "quiet"},
        Case{"DMX+ENBL", Kind::Bool, N(R"({"value":0})"), "-> false"},
        Case{"DMX+ENBL", Kind::Bool, N(R"({"value":"on"})"), fail(ENBL_TEXT)},
        Case{"DMX+ENBL", Kind::Bool, NO_PARAMS, fail(ENBL_TEXT)},
        Case{"ADR+TIL5", Kind::Int, N("{}"),
             fail("Failed to extract tile address value from JSON notification for ADR+TIL5.")},
        Case{"ADR+TIL5", Kind::Int, N(R"({"value":12.6})"), "-> 12"},
        Case{"ADR+TIL0", Kind::Bool, N(R"({"value":1})"),
             fail("Failed to extract tile address value from JSON notification for ADR+TIL0.")},
        Case{"PXP+WALL", Kind::Int, N(R"({"value":1e10})"), fail(PXP_TEXT)},
        Case{"PXP+WALL", Kind::Int, N(R"({"value":"4"})"), fail(PXP_TEXT)},
        Case{"PXP+WALL", Kind::Int, N(R"({"value":4})"), "-> 4"}));

// ---------------------------------------------------------------------------
// Single values: the variants key by key.

const std::string SIN_PORT_INT = "Failed to extract integer value from JSON notification for SIN+PORT.";
// These prefixes end in ": " and go to failStyled together with the message, whereas the texts
// ending in "." go to fail alone.
const std::string ETP_INT = "Failed to extract int value from JSON notification for ETP: ";
const std::string OTR_HRES_INT = "Failed to extract int value from JSON notification for OTR+HRES: ";
const std::string EBL_INT = "Failed to extract int edge blend value from JSON notification for EBL+SLCT: ";
// Shared by three different faults: a text value, a "list" field, and an Int watch in place of the
// lamp map.
const std::string LOP_MULT_INFO = "Failed to extract lamp info from JSON notification for LOP+MULT: ";
// The profile node's only failure is a wrong watch kind; every message shape reaches an Event
// watch.
const std::string MMM_TEXT = "Failed to notify watcher for MMM+PROF: ";

// Each key has its own set of messages it ignores, so the rows pin them key by key instead of by
// rule. ETP fails on {"list":[]} while SZP and CCA+PATT are quiet on it. The Enabled keys read
// "enabled" and stay quiet on "value", and the plain keys do the reverse. A Bool watch fails for
// SIN+PORT but is quiet for ITP. For ITP, the text "3" is quiet, while a missing params block
// fails.
INSTANTIATE_TEST_SUITE_P(
    Values, KeyTable,
    ::testing::Values(
        Case{"SIN+PORT", Kind::Int, N(R"({"code":"SIN+PORT","enabled":true})"), "quiet"},
        Case{"SIN+PORT", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"SIN+PORT", Kind::Int, N(R"({"value":"2"})"), fail(SIN_PORT_INT)},
        Case{"SIN+PORT", Kind::Bool, N(R"({"value":2})"), fail(SIN_PORT_INT)},
        Case{"SIN+PORTEnabled", Kind::Bool, N(R"({"enabled":"x"})"),
             fail("Failed to extract boolean enabled value from JSON notification for SIN+PORT.")},
        Case{"SIN+PORTEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"ETP", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"ETP", Kind::Int, N("{}"), failStyled(ETP_INT, N("{}"))},
        Case{"ETP", Kind::Int, N(R"({"list":[]})"), failStyled(ETP_INT, N(R"({"list":[]})"))},
        Case{"ETP", Kind::Int, N(R"({"value":4})"), "-> 4"},
        Case{"SZP", Kind::Int, N(R"({"list":[]})"), "quiet"},
        Case{"SZP", Kind::Int, N(R"({"value":1})"), "-> 1"},
        Case{"CCA+PATT", Kind::Int, N(R"({"list":[]})"), "quiet"},
        Case{"CCA+PATT", Kind::Int, N("[]"),
             failStyled("Failed to extract int value from JSON notification for CCA+PATT: ", N("[]"))},
        Case{"OSDEnabled", Kind::Bool, N(R"({"value":true})"), "quiet"},
        Case{"OSDEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"OSDEnabled", Kind::Bool, N(R"({"list":[]})"),
             failStyled("Failed to extract bool enabled value from JSON notification for OSD: ", N(R"({"list":[]})"))},
        Case{"LPL", Kind::Int, N("{}"), fail("Failed to extract integer value from JSON notification for LPL.")},
        Case{"LPL", Kind::Int, N(R"({"value":2000})"), "-> 2000"},
        Case{"OLD", Kind::Int, N("{}"), fail("Failed to extract int mode value from JSON notification for OLD.")},
        Case{"OLD", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"COV+SPRT", Kind::Bool, N("{}"), "quiet"},
        Case{"COV+SPRT", Kind::Bool, N(R"({"value":"x"})"),
             fail("Failed to extract boolean value from JSON notification for COV+SPRT.")},
        Case{"ITP", Kind::Int, N(R"({"value":"3"})"), "quiet"},
        Case{"ITP", Kind::Bool, N(R"({"value":3})"), "quiet"},
        Case{"ITP", Kind::Int, NO_PARAMS, fail("Failed to extract integer value from JSON notification for ITP.")},
        Case{"ITP", Kind::Int, N(R"({"value":3})"), "-> 3"},
        Case{"ITPEnabled", Kind::Bool, N(R"({"enabled":"x"})"), "quiet"},
        Case{"ITPEnabled", Kind::Bool, NO_PARAMS,
             fail("Failed to extract boolean enabled value from JSON notification for ITP.")},
        Case{"ActiveSIN", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"ActiveSIN", Kind::Int, N(R"({"value":"x"})"),
             fail("Failed to extract integer value from JSON notification for SIN.")},
        Case{"SINEnabled", Kind::Bool, N(R"({"enabled":1})"), "-> true"},
        Case{"SINEnabled", Kind::Bool, N(R"({"enabled":"x"})"),
             fail("Failed to extract boolean enabled value from JSON notification for SIN.")},
        Case{"OTR+HRES", Kind::Int, N(R"({"value":"1920"})"), failStyled(OTR_HRES_INT, N(R"({"value":"1920"})"))},
        Case{"OTR+HRES", Kind::Bool, N(R"({"value":1920})"), failStyled(OTR_HRES_INT, N(R"({"value":1920})"))},
        Case{"OTR+HRES", Kind::Int, N("{}"), "quiet"},
        Case{"OTR+VRES", Kind::Int, N(R"({"value":1080.7})"), "-> 1080"},
        Case{"OTR+VRES", Kind::Int, N(R"({"value":null})"), "-> 0"},
        Case{"MSP", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"MSP", Kind::Int, N(R"({"value":5})"), "-> 5"},
        Case{"MSP", Kind::Int, N("{}"), failStyled("Failed to extract int value from JSON notification for MSP: ", N("{}"))},
        Case{"LSF", Kind::Bool, N(R"({"value":1})"), "-> true"},
        Case{"LSF", Kind::Bool, N(R"({"enabled":false})"), "quiet"},
        Case{"LSF", Kind::Bool, N(R"({"value":"yes"})"),
             failStyled("Failed to extract boolean value from JSON notification for LSF: ", N(R"({"value":"yes"})"))},
        Case{"LOP", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"LOP", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"LOP", Kind::Int, N(R"({"list":[]})"),
             failStyled("Failed to extract int value from JSON notification for LOP: ", N(R"({"list":[]})"))},
        Case{"LOPEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"LOPEnabled", Kind::Bool, N(R"({"value":1})"), "quiet"},
        Case{"LOPEnabled", Kind::Bool, N("{}"),
             failStyled("Failed to extract bool enabled value from JSON notification for LOP: ", N("{}"))},
        Case{"LOP+MULTEnabled", Kind::Bool, N(R"({"value":3})"), "quiet"},
        Case{"LOP+MULTEnabled", Kind::Bool, N("{}"),
             failStyled("Failed to extract bool enabled value from JSON notification for LOP+MULT: ", N("{}"))},
        Case{"SZPEnabled", Kind::Bool, N(R"({"list":[]})"),
             failStyled("Failed to extract bool enabled value from JSON notification for SZP: ", N(R"({"list":[]})"))},
        Case{"SZPEnabled", Kind::Bool, N(R"({"value":2})"), "quiet"},
        // Lamp selection: the mask becomes the map of six lamps.
        Case{"LOP+MULT", Kind::LampMap, N(R"({"value":36})"), "-> lamps[0,3] of 6"},
        Case{"LOP+MULT", Kind::LampMap, N(R"({"value":63})"), "-> lamps[0,1,2,3,4,5] of 6"},
        Case{"LOP+MULT", Kind::LampMap, N(R"({"enabled":true})"), "quiet"},
        Case{"LOP+MULT", Kind::LampMap, N(R"({"value":"36"})"), failStyled(LOP_MULT_INFO, N(R"({"value":"36"})"))},
        Case{"LOP+MULT", Kind::LampMap, N(R"({"list":[]})"), failStyled(LOP_MULT_INFO, N(R"({"list":[]})"))},
        Case{"LOP+MULT", Kind::Int, N(R"({"value":36})"), failStyled(LOP_MULT_INFO, N(R"({"value":36})"))},
        // Edge-blending selection: only a WatchEdgeBlending receives it.
        Case{"EBL+SLCT", Kind::EdgeBlending, N(R"({"value":3})"), "-> 3"},
        Case{"EBL+SLCT", Kind::Int, N(R"({"value":3})"), failStyled(EBL_INT, N(R"({"value":3})"))},
        Case{"EBL+SLCT", Kind::EdgeBlending, N(R"({"enabled":true})"), "quiet"},
        Case{"EBL+SLCT", Kind::EdgeBlending, N(R"({"list":[]})"), "quiet"},
        Case{"EBL+SLCT", Kind::EdgeBlending, N("{}"), failStyled(EBL_INT, N("{}"))},
        Case{"EBL+SLCT", Kind::EdgeBlending, ARRAY_MESSAGE, failStyled(EBL_INT, ARRAY_MESSAGE)},
        // The silent rows never raise.
        Case{"CHA", Kind::Int, ARRAY_MESSAGE, "quiet"},
        Case{"CHA", Kind::Int, NO_PARAMS, "quiet"},
        Case{"CHA", Kind::Int, N(R"({"value":"2"})"), "quiet"},
        Case{"CHA", Kind::Bool, N(R"({"value":2})"), "quiet"},
        Case{"CHA", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"EBB+LINK", Kind::Bool, ARRAY_MESSAGE, "quiet"},
        Case{"EBB+LINK", Kind::Bool, N(R"({"value":"x"})"), "quiet"},
        Case{"EBB+LINK", Kind::Bool, N(R"({"value":true})"), "-> true"},
        Case{"EBB+PATT", Kind::Bool, NO_PARAMS, "quiet"},
        Case{"EBB+PATT", Kind::Bool, N(R"({"value":0})"), "-> false"},
        Case{"EBB+SLCT", Kind::Int, N(R"({"value":[1]})"), "quiet"},
        Case{"EBB+SLCT", Kind::Int, N(R"({"value":1})"), "-> 1"},
        // Laser active: one handler, the text names the watch's key.
        Case{"LAS+EBLU", Kind::Bool, N(R"({"value":[1]})"),
             fail("Failed to extract boolean value from JSON notification for LAS+EBLU.")},
        Case{"LAS+EBLU", Kind::Bool, N(R"({"value":0})"), "-> false"},
        Case{"LAS+EGRN", Kind::Bool, N(R"({"value":"on"})"),
             fail("Failed to extract boolean value from JSON notification for LAS+EGRN.")},
        Case{"LAS+EPOW", Kind::Bool, N("{}"), "quiet"},
        Case{"LAS+ERED", Kind::Int, N(R"({"value":true})"),
             fail("Failed to extract boolean value from JSON notification for LAS+ERED.")},
        // The profile menu node: every message is an event.
        Case{"MMM+PROF", Kind::Event, NO_PARAMS, "-> event"},
        Case{"MMM+PROF", Kind::Event, ARRAY_MESSAGE, "-> event"},
        Case{"MMM+PROF", Kind::Event, N(R"({"value":"x"})"), "-> event"},
        Case{"MMM+PROF", Kind::Int, N(R"({"value":1})"), failStyled(MMM_TEXT, N(R"({"value":1})"))}));

// ---------------------------------------------------------------------------
// Edge blends.

const std::string WHITE_TEXT =
    "Failed to extract white edge blend values from JSON notification for geometry:notifyEdgeBlendW: ";
// Used for the two black-edge messages that carry no object params at all, an array message and no
// params. Bad field types inside params end with a read error instead.
const std::string BLACK_TEXT =
    "Failed to extract black edge blend values from JSON notification for geometry:notifyEdgeBlendB: ";
// W and B name the two edge-blend keys; each row passes the same name as its key and to M.
const std::string W = "geometry:notifyEdgeBlendW";
const std::string B = "geometry:notifyEdgeBlendB";

// Traced edges: width 2.9 gives 2, and "max":true gives 1. A null "top" is still listed as 0/0/0.
// The output order is left, right, top, bottom whatever the message order, since the first row
// sends right before left. A string width gives a read error, not a failure. Black zones keep 3
// and 4, show null as -1, and drop 2.0, true and "x". Of the range row, only 2147483647 and
// -2147483648 survive, the values that fit a 32-bit int. Zones given as null or 6 give an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    EdgeBlends, KeyTable,
    ::testing::Values(
        Case{W, Kind::WhiteEdges,
             M(W, R"({"edge":{"right":{"width":120,"max":400,"maxPercent":30},"left":{"width":80}}})"),
             "-> edges[left 80/0/0,right 120/400/30]"},
        Case{W, Kind::WhiteEdges,
             M(W, R"({"edge":{"bottom":{"width":4},"top":null,"right":{"width":2.9},"left":{"max":true}}})"),
             "-> edges[left 0/1/0,right 2/0/0,top 0/0/0,bottom 4/0/0]"},
        Case{W, Kind::WhiteEdges, M(W, R"({"edge":{}})"), "-> edges[]"},
        Case{W, Kind::WhiteEdges, M(W, "{}"), failStyled(WHITE_TEXT, M(W, "{}"))},
        Case{W, Kind::WhiteEdges, ARRAY_MESSAGE, failStyled(WHITE_TEXT, ARRAY_MESSAGE)},
        Case{W, Kind::WhiteEdges, M(W, R"({"edge":{"left":{"width":"12"}}})"),
             "error: Type is not convertible to int after 0"},
        // Only white edge-blend watches receive the list; another watch gets nothing.
        Case{W, Kind::Int, M(W, R"({"edge":{}})"), "quiet"},
        Case{B, Kind::BlackEdges, M(B, "{}"), "-> black{edges[] max 0 zones []}"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"max":5,"zones":[3,null,2.0,true,4]}})"),
             "-> black{edges[] max 5 zones [3,-1,4]}"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"max":5,"zones":[3,null,2.0,"x",4]}})"),
             "-> black{edges[] max 5 zones [3,-1,4]}"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"zones":[2147483647,2147483648,-2147483648,-2147483649,[1]]}})"),
             "-> black{edges[] max 0 zones [2147483647,-2147483648]}"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"zones":null}})"), "-> black{edges[] max 0 zones []}"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"zones":6}})"), "-> black{edges[] max 0 zones []}"},
        Case{B, Kind::BlackEdges, M(B, R"({"edge":{"top":{"width":7}},"offset":{"max":2}})"),
             "-> black{edges[top 7/0/0] max 2 zones []}"},
        Case{B, Kind::BlackEdges, M(B, R"({"edge":{"top":{"width":"7"}}})"),
             "error: Type is not convertible to int after 0"},
        Case{B, Kind::BlackEdges, M(B, R"({"offset":{"max":"5"}})"), "error: Type is not convertible to int after 0"},
        Case{B, Kind::BlackEdges, ARRAY_MESSAGE, failStyled(BLACK_TEXT, ARRAY_MESSAGE)},
        Case{B, Kind::BlackEdges, NO_PARAMS, failStyled(BLACK_TEXT, NO_PARAMS)}));

// ---------------------------------------------------------------------------
// Lists: one notify with the whole list.

const std::string EBL_LIST_TEXT =
    "Failed to extract updated edge blending list values from JSON notification for EBL+SLCT.";
// Raised for a non-list "list", a missing params block, or a watch of the wrong kind, here
// SIN+PORTList rows with an Int or PropertiesBase watch.
const std::string PORT_LIST_TEXT = "Failed to extract port configuration list from JSON notification for SIN+PORT.";
// Input info fails on an object or on no params. Channel info is quiet on the same shapes.
const std::string THUMBNAIL_TEXT = "Failed to extract thumbnail information for video:notifyInputInfo.";
const std::string INPUT_INFO = "video:notifyInputInfo";
const std::string CHANNEL_INFO = "video:notifyChannelInfo";

// List entries may be a pair array like [0,"Off"] or an object with idx and text; both forms
// appear in one list. A null list delivers an empty list. SIN is quiet on a bad list or a
// base-class watch, whereas EBL+SLCTList and SIN+PORTList fail on the same faults. Channels keep
// the order the message gives (2 before 1). An unknown image type or port layout ends with a read
// error naming the value.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeyTable,
    ::testing::Values(
        Case{"EBL+SLCTList", Kind::EdgeBlendList, N(R"({"list":[[0,"Off"],{"idx":1,"text":"On"}]})"),
             "-> [(0,Off),(1,On)]"},
        Case{"EBL+SLCTList", Kind::EdgeBlendList, N(R"({"list":null})"), "-> []"},
        Case{"EBL+SLCTList", Kind::EdgeBlendList, N(R"({"enabled":true})"), "quiet"},
        Case{"EBL+SLCTList", Kind::EdgeBlendList, N(R"({"list":3})"), fail(EBL_LIST_TEXT)},
        Case{"EBL+SLCTList", Kind::EdgeBlendList, NO_PARAMS, fail(EBL_LIST_TEXT)},
        Case{"EBL+SLCTList", Kind::DropDownBase, N(R"({"list":[]})"), fail(EBL_LIST_TEXT)},
        Case{"SIN", Kind::Signals, N(R"({"list":null})"), "-> signals[]"},
        Case{"SIN", Kind::Signals, N(R"({"list":[[1,"HDMI 1"],{"idx":2,"text":"DP"}]})"),
             "-> signals[(1,HDMI 1),(2,DP)]"},
        Case{"SIN", Kind::Signals, N(R"({"list":"x"})"), "quiet"},
        Case{"SIN", Kind::Signals, NO_PARAMS, "quiet"},
        Case{"SIN", Kind::Signals, N(R"({"value":1})"), "quiet"},
        Case{"SIN", Kind::DropDownBase, N(R"({"list":[]})"), "quiet"},
        Case{"SIN+PORTList", Kind::PortList, N(R"({"list":[{"idx":1,"text":"Single","hint":"h"}]})"),
             "-> [(1,Single,,h)]"},
        Case{"SIN+PORTList", Kind::PortList, N(R"({"enabled":true})"), "quiet"},
        Case{"SIN+PORTList", Kind::PortList, N(R"({"list":5})"), fail(PORT_LIST_TEXT)},
        Case{"SIN+PORTList", Kind::PortList, NO_PARAMS, fail(PORT_LIST_TEXT)},
        Case{"SIN+PORTList", Kind::Int, N(R"({"list":[]})"), fail(PORT_LIST_TEXT)},
        Case{"SIN+PORTList", Kind::PropertiesBase, N(R"({"list":[]})"), fail(PORT_LIST_TEXT)},
        Case{INPUT_INFO, Kind::Thumbnails, M(INPUT_INFO, R"({"idx":1})"), fail(THUMBNAIL_TEXT)},
        Case{INPUT_INFO, Kind::Thumbnails, M(INPUT_INFO, "[]"), "-> thumbnails[]"},
        Case{INPUT_INFO, Kind::Thumbnails, M(INPUT_INFO, "null"), "-> thumbnails[]"},
        Case{INPUT_INFO, Kind::Thumbnails, M(INPUT_INFO, R"([{"idx":1,"name":"A"},{"idx":2,"name":"B"}])"),
             "-> thumbnails[1/A,2/B]"},
        Case{INPUT_INFO, Kind::Thumbnails, NO_PARAMS, fail(THUMBNAIL_TEXT)},
        Case{INPUT_INFO, Kind::Channels, M(INPUT_INFO, "[]"), fail(THUMBNAIL_TEXT)},
        Case{INPUT_INFO, Kind::Thumbnails, M(INPUT_INFO, R"([{"imageType":7}])"),
             "error: Thumbnail image type is not known: 7 after 0"},
        Case{CHANNEL_INFO, Kind::Channels, M(CHANNEL_INFO, R"({"idx":1})"), "quiet"},
        Case{CHANNEL_INFO, Kind::Channels, M(CHANNEL_INFO, "[]"), "-> channels[]"},
        Case{CHANNEL_INFO, Kind::Channels, M(CHANNEL_INFO, R"([{"idx":2,"name":"Two"},{"idx":1,"name":"One"}])"),
             "-> channels[2/Two,1/One]"},
        Case{CHANNEL_INFO, Kind::Channels, NO_PARAMS, "quiet"},
        Case{CHANNEL_INFO, Kind::Thumbnails, M(CHANNEL_INFO, "[]"), "quiet"},
        Case{CHANNEL_INFO, Kind::Channels, M(CHANNEL_INFO, R"([{"portConfig":9}])"),
             "error: Port configuration layout is not known: 9 after 0"}));

// ---------------------------------------------------------------------------
// Lamp status and cool-down times.

const std::string LAMP_COOLDOWN = "lamp:notifyCooldownTime";
// Reads "sec", while the lamp key reads "seconds". Swapping the field names makes either key fail.
const std::string SYSTEM_COOLDOWN = "system:notifyCooldownTime";
const std::string LAMP_STATUS = "lamp:notifyStatus";
// Hit by an object message, no params, or a LampStatusBase watch. Both an array and null deliver a
// lamp list, empty in the null case.
const std::string LAMP_STATUS_TEXT = "Failed to extract lamp status for lamp:notifyStatus.";

// Cool-down numbers: 45.9 gives 45, true gives 1, and a null "seconds" gives 0, while the text
// "90" is a read error. A wrong watch kind fails for both cool-down keys. In the lamp-status row,
// the second entry carries only lampIdx, and its other fields come out as 0 or "--".
INSTANTIATE_TEST_SUITE_P(
    LampsAndCooldown, KeyTable,
    ::testing::Values(
        Case{LAMP_COOLDOWN, Kind::LampCooldown, M(LAMP_COOLDOWN, R"({"seconds":90})"), "-> 90"},
        Case{LAMP_COOLDOWN, Kind::LampCooldown, M(LAMP_COOLDOWN, R"({"sec":90})"),
             fail("Failed to extract cooldown time for lamp:notifyCooldownTime.")},
        Case{LAMP_COOLDOWN, Kind::LampCooldown, M(LAMP_COOLDOWN, R"({"seconds":null})"), "-> 0"},
        Case{LAMP_COOLDOWN, Kind::LampCooldown, M(LAMP_COOLDOWN, R"({"seconds":"90"})"),
             "error: Type is not convertible to int after 0"},
        Case{LAMP_COOLDOWN, Kind::SystemCooldown, M(LAMP_COOLDOWN, R"({"seconds":90})"),
             fail("Failed to extract cooldown time for lamp:notifyCooldownTime.")},
        Case{SYSTEM_COOLDOWN, Kind::SystemCooldown, M(SYSTEM_COOLDOWN, R"({"sec":45.9})"), "-> 45"},
        Case{SYSTEM_COOLDOWN, Kind::SystemCooldown, M(SYSTEM_COOLDOWN, R"({"sec":true})"), "-> 1"},
        Case{SYSTEM_COOLDOWN, Kind::SystemCooldown, M(SYSTEM_COOLDOWN, R"({"seconds":45})"),
             fail("Failed to extract cooldown time for system:notifyCooldownTime.")},
        Case{SYSTEM_COOLDOWN, Kind::SystemCooldown, NO_PARAMS,
             fail("Failed to extract cooldown time for system:notifyCooldownTime.")},
        Case{SYSTEM_COOLDOWN, Kind::Int, M(SYSTEM_COOLDOWN, R"({"sec":45})"),
             fail("Failed to extract cooldown time for system:notifyCooldownTime.")},
        Case{LAMP_STATUS, Kind::LampStatus, M(LAMP_STATUS, "[]"), "-> lamps[]"},
        Case{LAMP_STATUS, Kind::LampStatus, M(LAMP_STATUS, "null"), "-> lamps[]"},
        Case{LAMP_STATUS, Kind::LampStatus, M(LAMP_STATUS, "{}"), fail(LAMP_STATUS_TEXT)},
        Case{LAMP_STATUS, Kind::LampStatus, NO_PARAMS, fail(LAMP_STATUS_TEXT)},
        Case{LAMP_STATUS, Kind::LampStatus,
             M(LAMP_STATUS, R"([{"lampIdx":1,"status":null,"description":null,"hoursTotal":1200},{"lampIdx":2}])"),
             "-> lamps[1/9/--/Unknown/1200,2/0/--/--/0]"},
        Case{LAMP_STATUS, Kind::LampStatusBase, M(LAMP_STATUS, "[]"), fail(LAMP_STATUS_TEXT)},
        Case{LAMP_STATUS, Kind::LampStatus, M(LAMP_STATUS, R"([{"sn":12}])"),
             "error: Type is not convertible to string after 0"}));

// ---------------------------------------------------------------------------
// The extender (one notify with the whole list) and the LED-wall factory
// notifications (one notify per entry). None of them raises.

const std::string ROUTES = "DravoDevice_WatchDwexRoutes";
const std::string INPUTS = "DravoDevice_WatchDwexInputs";
const std::string HIGHLIGHT = "DravoDevice_WatchModuleHighlight";
const std::string VERIFICATION = "DravoDevice_WatchFactoryVerification";
const std::string DISPLAY = "DravoDevice_WatchGenericInfoDisplaying";
const std::string IDENTIFY = "DravoDevice_WatchTileIdentify";
// E1 fills every highlight field. E2 leaves out port and pattern, which its expected text shows as
// an empty port list and pattern 0.
const std::string E1 = R"({"module":[2,5],"port":3,"pattern":1,"colorCode":"red"})";
const std::string E2 = R"({"module":[1],"colorCode":"blue"})";
// The expected text lists port before module, and a single port of 3 appears as the list [3].
const std::string E1_HIGHLIGHT = "highlight{port [3] module [2,5] id '' pattern 1 colour red}";
const std::string E2_HIGHLIGHT = "highlight{port [] module [1] id '' pattern 0 colour blue}";

// Highlight and identify take an array of entry arrays, and each entry is handed over on its own:
// [[E1,E2]] gives two deliveries, while [], [[]] and a bare [E1] stay quiet. Routes and inputs
// take one flat array, and null gives an empty list. A missing "available" shows as false.
// Verification and info display read the "result" array, and any other shape is quiet. In the
// display rows, vC of 1 shows as true, and absent fields show as empty lists or 0.
INSTANTIATE_TEST_SUITE_P(
    ExtenderAndFactory, KeyTable,
    ::testing::Values(
        Case{ROUTES, Kind::DwexRoutes, N("[]"), "-> routes[]"},
        Case{ROUTES, Kind::DwexRoutes, N(R"([{"label":"A","fiberIndex":1},{"label":"B","fiberIndex":2}])"),
             "-> routes[A/1,B/2]"},
        Case{ROUTES, Kind::DwexRoutes, N(R"({"label":"A"})"), "quiet"},
        Case{ROUTES, Kind::DwexRoutes, N("null"), "-> routes[]"},
        Case{ROUTES, Kind::DwexInputs, N("[]"), "quiet"},
        Case{INPUTS, Kind::DwexInputs, N(R"([{"portName":"HDMI","available":true},{"portName":"SDI"}])"),
             "-> inputs[HDMI/true,SDI/false]"},
        Case{INPUTS, Kind::DwexInputs, N("3"), "quiet"},
        Case{INPUTS, Kind::DwexInputs, N(R"([{"portName":1}])"), "error: Type is not convertible to string after 0"},
        Case{HIGHLIGHT, Kind::Highlight, N("[[" + E1 + "," + E2 + "]]"),
             "-> " + E1_HIGHLIGHT + " -> " + E2_HIGHLIGHT},
        Case{HIGHLIGHT, Kind::Highlight, N("[]"), "quiet"},
        Case{HIGHLIGHT, Kind::Highlight, N("[[]]"), "quiet"},
        Case{HIGHLIGHT, Kind::Highlight, N("null"), "quiet"},
        Case{HIGHLIGHT, Kind::Highlight, N("{\"a\":[" + E1 + "]}"), "quiet"},
        Case{HIGHLIGHT, Kind::HighlightBase, N("[[" + E1 + "]]"), "quiet"},
        // The entries before a faulty one have been handed over.
        Case{HIGHLIGHT, Kind::Highlight, N("[[" + E1 + R"(,{"module":["x"]}]])"),
             "error: Type is not convertible to int after 1"},
        Case{IDENTIFY, Kind::Identify, N("[" + E1 + "]"), "quiet"},
        Case{IDENTIFY, Kind::Identify, N(R"([[{"colorCode":"green"}]])"),
             "-> identify{port [] module [] id '' colour green}"},
        Case{VERIFICATION, Kind::Verification, N(R"({"result":[{"assembly":["a1"],"valid":[1,true]}]})"),
             "-> verification{assembly [a1] serial [] valid [1,1]}"},
        Case{VERIFICATION, Kind::Verification, N(R"([{"result":[{"assembly":["a1"]}]}])"), "quiet"},
        Case{VERIFICATION, Kind::Verification, N(R"({"result":null})"), "quiet"},
        Case{VERIFICATION, Kind::Verification, N(R"({"result":{"assembly":["a1"]}})"), "quiet"},
        Case{DISPLAY, Kind::InfoDisplay, N(R"({"result":[{"text0":["a"],"nopn":2},{"vC":1,"searchString":"s"}]})"),
             "-> display{[a][][][] nopn 2 font 0 vC false hC false search } -> "
             "display{[][][][] nopn 0 font 0 vC true hC false search s}"},
        Case{DISPLAY, Kind::Verification, N(R"({"result":[{}]})"), "quiet"}));

// Every key of the six: no "params" or a JSON array as message does nothing.
TEST(ExtenderAndFactory, MessageWithoutParamsOrArrayMessageDoesNothing)
{
    // One pair per key of this suite, each with the watch kind that receives that key in the table
    // rows, so silence here is not simply a watch mismatch.
    const std::pair<std::string, Kind> keys[] = {{ROUTES, Kind::DwexRoutes},   {INPUTS, Kind::DwexInputs},
                                                 {HIGHLIGHT, Kind::Highlight}, {VERIFICATION, Kind::Verification},
                                                 {DISPLAY, Kind::InfoDisplay}, {IDENTIFY, Kind::Identify}};
    // The streamed key names the failing pair, since the loop runs as a single test.
    for (const auto& [key, kind] : keys) {
        EXPECT_EQ(runExpected(key, kind, NO_PARAMS), "quiet") << key;
        EXPECT_EQ(runExpected(key, kind, ARRAY_MESSAGE), "quiet") << key;
    }
}

// Each of the 32 mapping keys and the 8 tile-address keys names itself.
TEST(LedWallMapping, EveryKeyNamesItselfInItsText)
{
    // Eight digits across four mapping groups and the tile group make the 40 keys checked.
    for (int n = 0; n < 8; ++n) {
        const std::string digit = std::to_string(n);
        // Each literal in the braced list is copied into a std::string, so group + digit builds a
        // std::string key.
        for (const std::string group : {"MAP+BOX", "MAP+BOY"}) {
            // An empty params object fails, and the text must carry the exact key built from group
            // and digit.
            EXPECT_EQ(runExpected(group + digit, Kind::Int, N("{}")),
                      fail("Failed to extract pixel offset from base address in JSON notification for " + group +
                           digit + "."));
            // A negative offset passes through unchanged.
            EXPECT_EQ(runExpected(group + digit, Kind::Int, N(R"({"value":-7})")), "-> -7");
        }
        for (const std::string group : {"MAP+NDR", "MAP+NDB"}) {
            EXPECT_EQ(runExpected(group + digit, Kind::Text, N("{}")),
                      fail("Failed to extract string value from JSON notification for " + group + digit + "."));
            // Text values pass through as given, with no trimming or change.
            EXPECT_EQ(runExpected(group + digit, Kind::Text, N(R"({"value":"x"})")), R"(-> "x")");
        }
        // The text "1" fails for a tile address, while the number 9 is delivered, so strings are
        // not converted.
        EXPECT_EQ(runExpected("ADR+TIL" + digit, Kind::Int, N(R"({"value":"1"})")),
                  fail("Failed to extract tile address value from JSON notification for ADR+TIL" + digit + "."));
        EXPECT_EQ(runExpected("ADR+TIL" + digit, Kind::Int, N(R"({"value":9})")), "-> 9");
    }
}

} // namespace
