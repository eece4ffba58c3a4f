// The notification conversions, key by key: (key, watch, message) -> what
// the watch receives, a quiet end, or the exact failure text.

#include "ConversionHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace ConversionTest;

namespace {

// Every suite below instantiates this one fixture. Each Case (key, watch kind, notification,
// expected outcome) runs as its own test, named by its suite and index.
class ConversionTable : public ::testing::TestWithParam<Case> {};

// The outcome from run must equal the expected string exactly, so failure texts are checked
// character for character, including the final full stop.
TEST_P(ConversionTable, DeliversOrEndsAsTheConversionSays)
{
    const Case& c = GetParam();
    // c.key selects the handler and c.kind the watch that receives the message, so the same key
    // can be tried against a watch of the wrong kind.
    EXPECT_EQ(run(c.key, c.kind, c.message), c.expected);
}

// ---------------------------------------------------------------------------
// The failure variants, check by check. Each variant is shown on its keys:
// no object, no "params", member absent (params without it, params of other
// JSON types), sibling present, value not accepted, watch of another type.

const std::string SHU_BOOL = "Failed to extract boolean value from JSON notification for SHU.";
// A strict or member-optional key reports this same text for every failing check, so one constant
// covers all of its fail cases. Only the styled texts below also carry the message.
const std::string GRAP_INT = "Failed to extract integer value from JSON notification for VID+GRAP.";
// CLE uses this text only when there is no object or no params. Its later rejections, including a
// Bool watch, end quietly, which is also why a null watch passes for CLE in the registry test.
const std::string CLE_INT = "Failed to extract integer value from JSON notification for CLE.";
// Texts ending in ": " are the styled kind. failStyled appends the pretty-printed message after
// them, so each such case repeats its own message in the expected text. When "value" and "enabled"
// both come, the value is delivered.
const std::string OSD_BOOL = "Failed to extract boolean value from JSON notification for OSD: ";
// Both warp texts name WRP+SLCT, even for the key WRP+SLCTEnabled; they differ only in naming the
// value member or the enabled member.
const std::string WARP_INT = "Failed to extract int warp value from JSON notification for WRP+SLCT: ";
// WRP+SLCTEnabled reads "enabled". It ends quietly when "value" or "list" stands in its place,
// even a null list, while a string "no" or missing params fail styled with this text.
const std::string WARP_ENABLED =
    "Failed to extract bool warp control enabled value from JSON notification for WRP+SLCT: ";
// LAS+ACLO behaves like the warp value key: "enabled" or "list" alone ends quietly, while {} or a
// string value fails styled. A lone "code" fails the same way for WRP+SLCT.
const std::string ACLO_INT = "Failed to extract int AC Limited Override value from JSON notification for LAS+ACLO: ";

// The variants differ in how far failures go. For SHU, no object or no params fails, but params
// without "value", or params that are an array, a number or null, end quietly; a string value or
// an Int watch fails, while a plain Bool watch is accepted too (see the shutter suite). For
// VID+GRAP every check fails, even params that are an array. For CLE only the first two checks
// fail. OSD ends quietly only when its one sibling "enabled" is present; {} or "list" alone fails
// styled.
INSTANTIATE_TEST_SUITE_P(
    Variants, ConversionTable,
    ::testing::Values(
        // member-optional: "SHU"
        Case{"SHU", Kind::Shutter, ARRAY_MESSAGE, fail(SHU_BOOL)},
        Case{"SHU", Kind::Shutter, NO_PARAMS, fail(SHU_BOOL)},
        Case{"SHU", Kind::Shutter, N(R"({"code":"SHU"})"), "quiet"},
        Case{"SHU", Kind::Shutter, N(R"([1])"), "quiet"},
        Case{"SHU", Kind::Shutter, N("5"), "quiet"},
        Case{"SHU", Kind::Shutter, N("null"), "quiet"},
        Case{"SHU", Kind::Shutter, N(R"({"value":"true"})"), fail(SHU_BOOL)},
        Case{"SHU", Kind::Int, N(R"({"value":true})"), fail(SHU_BOOL)},
        Case{"SHU", Kind::Shutter, N(R"({"value":true})"), "-> true"},
        // strict: "VID+GRAP"
        Case{"VID+GRAP", Kind::Int, ARRAY_MESSAGE, fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Int, NO_PARAMS, fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Int, N(R"({"enabled":true})"), fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Int, N(R"([1])"), fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Int, N(R"({"value":"3"})"), fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Bool, N(R"({"value":3})"), fail(GRAP_INT)},
        Case{"VID+GRAP", Kind::Int, N(R"({"value":3})"), "-> 3"},
        // lenient: "CLE"
        Case{"CLE", Kind::Int, ARRAY_MESSAGE, fail(CLE_INT)},
        Case{"CLE", Kind::Int, NO_PARAMS, fail(CLE_INT)},
        Case{"CLE", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"CLE", Kind::Int, N(R"({"value":"12"})"), "quiet"},
        Case{"CLE", Kind::Int, N(R"({"value":2147483648})"), "quiet"},
        Case{"CLE", Kind::Bool, N(R"({"value":1})"), "quiet"},
        Case{"CLE", Kind::Int, N(R"({"value":1})"), "-> 1"},
        // sibling-tolerant with one sibling: "OSD"
        Case{"OSD", Kind::Bool, ARRAY_MESSAGE, failStyled(OSD_BOOL, ARRAY_MESSAGE)},
        Case{"OSD", Kind::Bool, NO_PARAMS, failStyled(OSD_BOOL, NO_PARAMS)},
        Case{"OSD", Kind::Bool, N(R"({"enabled":false})"), "quiet"},
        Case{"OSD", Kind::Bool, N(R"({"list":[]})"), failStyled(OSD_BOOL, N(R"({"list":[]})"))},
        Case{"OSD", Kind::Bool, N(R"({})"), failStyled(OSD_BOOL, N(R"({})"))},
        Case{"OSD", Kind::Bool, N(R"({"value":"yes"})"), failStyled(OSD_BOOL, N(R"({"value":"yes"})"))},
        Case{"OSD", Kind::Int, N(R"({"value":true})"), failStyled(OSD_BOOL, N(R"({"value":true})"))},
        Case{"OSD", Kind::Bool, N(R"({"value":true,"enabled":false})"), "-> true"},
        // sibling-tolerant with two siblings: "WRP+SLCT", "WRP+SLCTEnabled", "LAS+ACLO"
        Case{"WRP+SLCT", Kind::Int, N(R"({"list":[[0,"a"]]})"), "quiet"},
        Case{"WRP+SLCT", Kind::Int, N(R"({"enabled":true})"), "quiet"},
        Case{"WRP+SLCT", Kind::Int, N(R"({"code":"WRP+SLCT"})"),
             failStyled(WARP_INT, N(R"({"code":"WRP+SLCT"})"))},
        Case{"WRP+SLCT", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"WRP+SLCT", Kind::Bool, N(R"({"value":2})"), failStyled(WARP_INT, N(R"({"value":2})"))},
        Case{"WRP+SLCTEnabled", Kind::Bool, N(R"({"value":1})"), "quiet"},
        Case{"WRP+SLCTEnabled", Kind::Bool, N(R"({"list":null})"), "quiet"},
        Case{"WRP+SLCTEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"WRP+SLCTEnabled", Kind::Bool, N(R"({"enabled":"no"})"),
             failStyled(WARP_ENABLED, N(R"({"enabled":"no"})"))},
        Case{"WRP+SLCTEnabled", Kind::Bool, NO_PARAMS, failStyled(WARP_ENABLED, NO_PARAMS)},
        Case{"LAS+ACLO", Kind::Int, N(R"({"value":"high"})"), failStyled(ACLO_INT, N(R"({"value":"high"})"))},
        Case{"LAS+ACLO", Kind::Int, N(R"({"enabled":false})"), "quiet"},
        Case{"LAS+ACLO", Kind::Int, N(R"({"list":[]})"), "quiet"},
        Case{"LAS+ACLO", Kind::Int, N(R"({})"), failStyled(ACLO_INT, N(R"({})"))},
        Case{"LAS+ACLO", Kind::Int, N(R"({"value":1})"), "-> 1"}));

// ---------------------------------------------------------------------------
// The shared value conversions and the 32-bit bounds.

const std::string IDEN_INT = "Failed to extract integer value from JSON notification for VID+IDEN.";
// IDEN_INT and DHCP_BOOL return in later suites for {} params, so an absent value fails with the
// same text as a mistyped one. In the shutter suite, SHUEnabled reads "enabled", ends quietly on a
// lone "value" and names SHU in its failures. The test-pattern colour keys follow the strict
// integer and boolean rules.
const std::string DHCP_BOOL = "Failed to extract boolean value from JSON notification for NET+DHCP.";
// Text rules, shown on NET+HOST: strings pass, even empty ones; null gives "" and true gives
// "true"; numbers, arrays, objects and an Int watch fail. The network texts further down also name
// their field. NET+ETH0 delivers "not an address" unchanged, so no address format is checked.
const std::string HOST_TEXT = "Failed to extract host name from JSON notification for NET+HOST.";

// Integer: values from −2147483648 to 2147483647 pass, and one beyond either end fails, as does
// the real 2147483648.0. Other reals truncate toward zero (2.9 → 2, −2.9 → −2, 3.7 → 3). true,
// false and null give 1, 0 and 0; strings, arrays and objects fail. Boolean: any non-zero number
// is true, including 2147483648 (which the integer rule rejects) and −2.9. 0, 0.0, null and false
// are false. The string "true", [] and {} fail.
INSTANTIATE_TEST_SUITE_P(
    ValueConversions, ConversionTable,
    ::testing::Values(
        // integer
        Case{"VID+IDEN", Kind::Int, N(R"({"value":2147483647})"), "-> 2147483647"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":-2147483648})"), "-> -2147483648"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":2147483648})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":-2147483649})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":4294967295})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":2147483648.0})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":2.9})"), "-> 2"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":-2.9})"), "-> -2"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":3.7})"), "-> 3"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":true})"), "-> 1"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":false})"), "-> 0"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":null})"), "-> 0"},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":"7"})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":[7]})"), fail(IDEN_INT)},
        Case{"VID+IDEN", Kind::Int, N(R"({"value":{}})"), fail(IDEN_INT)},
        // boolean
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":1})"), "-> true"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":0})"), "-> false"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":2147483648})"), "-> true"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":-2.9})"), "-> true"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":0.0})"), "-> false"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":null})"), "-> false"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":false})"), "-> false"},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":"true"})"), fail(DHCP_BOOL)},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":[]})"), fail(DHCP_BOOL)},
        Case{"NET+DHCP", Kind::Bool, N(R"({"value":{}})"), fail(DHCP_BOOL)},
        // text
        Case{"NET+HOST", Kind::HostName, N(R"({"value":"proj-7"})"), R"(-> "proj-7")"},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":""})"), R"(-> "")"},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":null})"), R"(-> "")"},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":true})"), R"(-> "true")"},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":2147483647})"), fail(HOST_TEXT)},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":-2.9})"), fail(HOST_TEXT)},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":["a"]})"), fail(HOST_TEXT)},
        Case{"NET+HOST", Kind::HostName, N(R"({"value":{}})"), fail(HOST_TEXT)},
        Case{"NET+HOST", Kind::Int, N(R"({"value":"proj-7"})"), fail(HOST_TEXT)}));

// ---------------------------------------------------------------------------
// Shutter, display and test-pattern colour.

INSTANTIATE_TEST_SUITE_P(
    ShutterDisplayColour, ConversionTable,
    ::testing::Values(
        Case{"SHU", Kind::Shutter, N(R"({"value":0})"), "-> false"},
        Case{"SHU", Kind::Shutter, N(R"({"value":null})"), "-> false"},
        Case{"SHU", Kind::Bool, N(R"({"value":true})"), "-> true"},
        Case{"SHUEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"SHUEnabled", Kind::Bool, N(R"({"value":true})"), "quiet"},
        Case{"SHUEnabled", Kind::Bool, N(R"({"enabled":"x"})"),
             fail("Failed to extract boolean enabled value from JSON notification for SHU.")},
        Case{"SHUEnabled", Kind::Bool, NO_PARAMS,
             fail("Failed to extract boolean enabled value from JSON notification for SHU.")},
        Case{"VID+IDEN", Kind::Int, N(R"({})"), fail(IDEN_INT)},
        Case{"LOC+TEMP", Kind::Int, N(R"({"value":1})"), "-> 1"},
        Case{"LOC+TEMP", Kind::Int, N(R"({})"),
             fail("Failed to extract integer value from JSON notification for LOC+TEMP.")},
        Case{"CLE", Kind::Int, N(R"({"value":4})"), "-> 4"},
        Case{"ITP+CODR", Kind::Int, N(R"({"value":255})"), "-> 255"},
        Case{"ITP+CODR", Kind::Int, N(R"({"value":"12"})"),
             fail("Failed to extract integer value from JSON notification for ITP+CODR.")},
        Case{"ITP+CODG", Kind::Int, N(R"({"value":8})"), "-> 8"},
        Case{"ITP+CODG", Kind::Int, N(R"({})"),
             fail("Failed to extract integer value from JSON notification for ITP+CODG.")},
        Case{"ITP+CODB", Kind::Int, N(R"({"value":9})"), "-> 9"},
        Case{"ITP+CODB", Kind::Bool, N(R"({"value":9})"),
             fail("Failed to extract integer value from JSON notification for ITP+CODB.")},
        Case{"ITP+CODE", Kind::Bool, N(R"({"value":1})"), "-> true"},
        Case{"ITP+CODE", Kind::Bool, N(R"({})"),
             fail("Failed to extract boolean value from JSON notification for ITP+CODE.")}));

// ---------------------------------------------------------------------------
// Network, SNMP and host name.

INSTANTIATE_TEST_SUITE_P(
    Network, ConversionTable,
    ::testing::Values(
        Case{"NET+ETH0", Kind::Text, N(R"({"value":"192.168.1.20"})"), R"(-> "192.168.1.20")"},
        Case{"NET+ETH0", Kind::Text, N(R"({"value":"not an address"})"), R"(-> "not an address")"},
        Case{"NET+ETH0", Kind::Text, N(R"({})"),
             fail("Failed to extract string IP address value from JSON notification for NET+ETH0.")},
        Case{"NET+FETH", Kind::Text, N(R"({"value":"10.0.0.2"})"), R"(-> "10.0.0.2")"},
        Case{"NET+FETH", Kind::Text, N(R"({})"),
             fail("Failed to extract string Fiber Ethernet 0 address value from JSON notification for NET+FETH.")},
        Case{"NET+SUB0", Kind::Text, N(R"({"value":"255.255.255.0"})"), R"(-> "255.255.255.0")"},
        Case{"NET+SUB0", Kind::Text, NO_PARAMS,
             fail("Failed to extract string subnetmask value from JSON notification for NET+SUB0.")},
        Case{"NET+GATE", Kind::Text, N(R"({"enabled":true})"),
             fail("Failed to extract string gateway value from JSON notification for NET+GATE.")},
        Case{"NET+MAC0", Kind::Text, N(R"({"value":[1,2]})"),
             fail("Failed to extract string MAC address value from JSON notification for NET+MAC0.")},
        Case{"NET+MAC0", Kind::Text, N(R"({"value":{"a":1}})"),
             fail("Failed to extract string MAC address value from JSON notification for NET+MAC0.")},
        Case{"SNM+TIP1", Kind::Text, N(R"({"value":"10.1.1.1"})"), R"(-> "10.1.1.1")"},
        Case{"SNM+TIP1", Kind::Bool, N(R"({"value":"10.1.1.1"})"),
             fail("Failed to extract snmp trap address value from JSON notification for SNM+TIP1.")},
        Case{"NET+DHCP", Kind::Bool, N(R"({})"), fail(DHCP_BOOL)}));

// ---------------------------------------------------------------------------
// Date, time, password file, power, language, identity and display.

const std::string DATE_TEXT = "Failed to extract string date value from JSON notification for TMD+DATE.";
// A message-kind watch on TMD+TIME still fails with this text when "value" is absent.
const std::string TIME_TEXT = "Failed to extract string time value from JSON notification for TMD+TIME.";
// ADR names its member an "int ID" in its text; a numeric string such as "42" fails like any other
// non-number.
const std::string ADR_TEXT = "Failed to extract int ID value from JSON notification for ADR.";

// Dates are read as year/month/day with slashes and times as hours:minutes:seconds with colons. A
// string that does not parse (2023/02/29, 2024-02-29, 25:00:00, 23-59-07) or a null is still
// delivered, as an invalid date or time. Absence, arrays, numbers and watches of other kinds fail.
// A message-kind watch receives the whole notification in compact form. PasswordFile and PWR end
// quietly on a lone "enabled", and PasswordFile's failure still names an enabled value. PWREnabled
// reads "enabled" and takes 1 as true.
INSTANTIATE_TEST_SUITE_P(
    DateTimePowerIdentity, ConversionTable,
    ::testing::Values(
        Case{"TMD+DATE", Kind::Date, N(R"({"value":"2024/02/29"})"), "-> 2024-02-29"},
        Case{"TMD+DATE", Kind::Date, N(R"({"value":"2023/02/29"})"), "-> invalid date"},
        Case{"TMD+DATE", Kind::Date, N(R"({"value":"2024-02-29"})"), "-> invalid date"},
        Case{"TMD+DATE", Kind::Date, N(R"({"value":null})"), "-> invalid date"},
        Case{"TMD+DATE", Kind::Date, N(R"({})"), fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Date, NO_PARAMS, fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Date, N(R"({"value":[2024]})"), fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Date, N(R"({"value":20240229})"), fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Int, N(R"({"value":"2024/02/29"})"), fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Time, N(R"({"value":"2024/02/29"})"), fail(DATE_TEXT)},
        Case{"TMD+DATE", Kind::Message, N(R"({"value":"2024/02/29"})"),
             R"(-> message {"jsonrpc":"2.0","method":"control:notify","params":{"value":"2024/02/29"}})"},
        Case{"TMD+TIME", Kind::Time, N(R"({"value":"23:59:07"})"), "-> 23:59:07"},
        Case{"TMD+TIME", Kind::Time, N(R"({"value":"25:00:00"})"), "-> invalid time"},
        Case{"TMD+TIME", Kind::Time, N(R"({"value":"23-59-07"})"), "-> invalid time"},
        Case{"TMD+TIME", Kind::Time, N(R"({})"), fail(TIME_TEXT)},
        Case{"TMD+TIME", Kind::Message, N(R"({"value":"08:00:00"})"),
             R"(-> message {"jsonrpc":"2.0","method":"control:notify","params":{"value":"08:00:00"}})"},
        Case{"TMD+TIME", Kind::Message, N(R"({"code":"TMD+TIME"})"), fail(TIME_TEXT)},
        Case{"PasswordFile", Kind::Bool, N(R"({"value":true})"), "-> true"},
        Case{"PasswordFile", Kind::Bool, N(R"({"enabled":true})"), "quiet"},
        Case{"PasswordFile", Kind::Bool, N(R"({"value":"x"})"),
             fail("Failed to extract boolean enabled value from JSON notification for PasswordFile.")},
        Case{"PWR", Kind::Power, N(R"({"value":3})"), "-> 3"},
        Case{"PWR", Kind::Power, N(R"({"enabled":true})"), "quiet"},
        Case{"PWR", Kind::Power, N(R"({"value":"on"})"),
             fail("Failed to extract integer value from JSON notification for PWR.")},
        Case{"PWR", Kind::Bool, N(R"({"value":1})"),
             fail("Failed to extract integer value from JSON notification for PWR.")},
        Case{"PWREnabled", Kind::Bool, N(R"({"enabled":1})"), "-> true"},
        Case{"PWREnabled", Kind::Bool, N(R"({"value":1})"), "quiet"},
        Case{"PWREnabled", Kind::Bool, N(R"({"enabled":"yes"})"),
             fail("Failed to extract boolean enabled value from JSON notification for PWREnabled.")},
        Case{"LOC+LANG", Kind::Int, N(R"({"value":2})"), "-> 2"},
        Case{"LOC+LANG", Kind::Int, N(R"({})"),
             fail("Failed to extract integer value from JSON notification for LOC+LANG.")},
        Case{"ADR", Kind::Int, N(R"({"value":42})"), "-> 42"},
        Case{"ADR", Kind::Int, N(R"({})"), fail(ADR_TEXT)},
        Case{"ADR", Kind::Int, N(R"({"value":"42"})"), fail(ADR_TEXT)}));

// ---------------------------------------------------------------------------
// Lens positions and enabled flags.

INSTANTIATE_TEST_SUITE_P(
    Lens, ConversionTable,
    ::testing::Values(
        Case{"ZOM", Kind::LensPairs, N(R"({"code":"ZOM","value":120,"min":-500,"max":500})"),
             "-> [(value,120),(min,-500),(max,500)]"},
        Case{"LHO", Kind::LensPairs, N(R"({"max":80,"value":"x"})"), "-> [(max,80)]"},
        Case{"LHO", Kind::LensPairs, N(R"({"code":"LHO"})"), "-> []"},
        Case{"LHO", Kind::LensPairs, N(R"({"value":null})"), "-> [(value,0)]"},
        Case{"LHO", Kind::LensPairs, N(R"({"value":3.7})"), "-> [(value,3)]"},
        Case{"LVO", Kind::LensPairs, N(R"({"value":2147483648,"min":-1})"), "-> [(min,-1)]"},
        Case{"LVO", Kind::LensPairs, N(R"([1,2])"), "-> []"},
        Case{"FCS", Kind::LensPairs, N(R"({"value":7})"), "-> [(value,7)]"},
        Case{"FCS", Kind::Int, N(R"({"value":7})"),
             fail("Failed to extract lens position values from JSON notification for FCS.")},
        Case{"FCS", Kind::LensPairs, NO_PARAMS,
             fail("Failed to extract lens position values from JSON notification for FCS.")},
        Case{"LHO", Kind::Int, N(R"({})"),
             fail("Failed to extract lens position values from JSON notification for LHO.")},
        Case{"LVO", Kind::Int, N(R"({})"),
             fail("Failed to extract lens position values from JSON notification for LVO.")},
        Case{"ZOM", Kind::LensPairs, ARRAY_MESSAGE,
             fail("Failed to extract lens position values from JSON notification for ZOM.")},
        Case{"FCSEnabled", Kind::Bool, N(R"({"value":3})"), "quiet"},
        Case{"FCSEnabled", Kind::Bool, N(R"({"enabled":"no"})"),
             fail("Failed to extract boolean enabled value from JSON notification for FCS.")},
        Case{"FCSEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"LHOEnabled", Kind::Bool, N(R"({"enabled":false})"), "-> false"},
        Case{"LHOEnabled", Kind::Int, N(R"({"enabled":false})"),
             fail("Failed to extract boolean enabled value from JSON notification for LHO.")},
        Case{"LVOEnabled", Kind::Bool, N(R"({"enabled":[]})"),
             fail("Failed to extract boolean enabled value from JSON notification for LVO.")},
        Case{"ZOMEnabled", Kind::Bool, NO_PARAMS,
             fail("Failed to extract boolean enabled value from JSON notification for ZOM.")},
        Case{"ZOMEnabled", Kind::Bool, N(R"({"enabled":1})"), "-> true"},
        Case{"LCB+HOMEEnabled", Kind::Bool, N(R"({"enabled":true})"), "-> true"},
        Case{"LCB+HOMEEnabled", Kind::Bool, N(R"({})"), "quiet"},
        Case{"LCB+HOMEEnabled", Kind::Bool, N(R"({"enabled":"on"})"),
             fail("Failed to extract boolean enabled value from JSON notification for LCB+HOME.")}));

// ---------------------------------------------------------------------------
// Key presses, status lists and menu items.

const std::string KEYS_TEXT = "Failed to extract integer keycode value from JSON notification.";
// These texts end without a key, unlike every scalar text above.
const std::string GROUPS_TEXT = "Failed to extract status groups from JSON notification.";
// Status groups and items take params as an array: [] and null give an empty list, while an object
// or a number fails. Missing fields default to empty text or 0, as COOL///1/0 and 0/Lamp//0/ show.
const std::string ITEMS_TEXT = "Failed to extract status items from JSON notification.";
// The alarm key delivers the same item form as status items and truncates a real status (2.7 → 2).
// Each status key accepts only its own watch kind, and an array as the message fails.
const std::string ALARMS_TEXT = "Failed to extract status alarm items from JSON notification.";
// The menu key delivers whatever the node conversion gives. A node whose list fails arrives as
// null instead of as a failure, and null params give an item with an empty code. A MenuBase watch
// and missing params fail.
const std::string MENU_TEXT = "Failed to extract menu item data from JSON notification.";

// A key press needs keyCode and keypad as integers, with keyCodeExt optional; a string or
// 2147483648 in any of them fails. Reals truncate (90.7 → 90), true reads as 1 and null as 0. The
// printed fields follow keyCode, ext, keypad and a flag. With keypad 1, ext 17 comes out as 17 and
// the flag is true; with keypad 0, the same ext comes out as 0 and the flag is false. Missing
// params and an Int watch fail too.
INSTANTIATE_TEST_SUITE_P(
    KeysStatusMenu, ConversionTable,
    ::testing::Values(
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":90,"keypad":1,"keyCodeExt":17})"),
             "-> key{90,17,1,true}"},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":13,"keypad":0,"keyCodeExt":17})"),
             "-> key{13,0,0,false}"},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":90,"keypad":2})"), "-> key{90,0,2,true}"},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":90.7,"keypad":true,"keyCodeExt":null})"),
             "-> key{90,0,1,true}"},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":13})"), fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keypad":1})"), fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":"A","keypad":0})"), fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":1,"keypad":2147483648})"), fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Keys, N(R"({"keyCode":90,"keypad":0,"keyCodeExt":"x"})"),
             fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Keys, NO_PARAMS, fail(KEYS_TEXT)},
        Case{"DravoDevice_WatchKeys", Kind::Int, N(R"({"keyCode":13,"keypad":0})"), fail(KEYS_TEXT)},

        Case{"DravoDevice_WatchStatusGroups", Kind::StatusGroups,
             N(R"([{"group":"SYST","name":"System","icon":"sys","status":2},{"group":"COOL","status":1}])"),
             "-> groups[SYST/System/sys/2/0;COOL///1/0]"},
        Case{"DravoDevice_WatchStatusGroups", Kind::StatusGroups, N("[]"), "-> groups[]"},
        Case{"DravoDevice_WatchStatusGroups", Kind::StatusGroups, N("null"), "-> groups[]"},
        Case{"DravoDevice_WatchStatusGroups", Kind::StatusGroups, N("{}"), fail(GROUPS_TEXT)},
        Case{"DravoDevice_WatchStatusGroups", Kind::StatusItems, N("[]"), fail(GROUPS_TEXT)},
        Case{"DravoDevice_WatchStatusGroups", Kind::StatusGroups, NO_PARAMS, fail(GROUPS_TEXT)},

        Case{"DravoDevice_WatchStatusItems", Kind::StatusItems,
             N(R"([{"idx":1,"desc":"Fan","value":"OK","status":0,"group":"COOL"},{"desc":"Lamp"}])"),
             "-> items[1/Fan/OK/0/COOL;0/Lamp//0/]"},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusItems, N("[]"), "-> items[]"},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusItems, N("null"), "-> items[]"},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusItems, N(R"({"idx":1})"), fail(ITEMS_TEXT)},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusItems, N("7"), fail(ITEMS_TEXT)},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusAlarms, N("[]"), fail(ITEMS_TEXT)},
        Case{"DravoDevice_WatchStatusItems", Kind::StatusItemList, N("[]"), fail(ITEMS_TEXT)},

        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusAlarms,
             N(R"([{"idx":4,"desc":"Temperature","value":"62 C","status":2.7,"group":"TEMP"}])"),
             "-> items[4/Temperature/62 C/2/TEMP]"},
        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusAlarms, N("null"), "-> items[]"},
        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusAlarms, N("[]"), "-> items[]"},
        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusAlarms, N("{}"), fail(ALARMS_TEXT)},
        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusItems, N("[]"), fail(ALARMS_TEXT)},
        Case{"DravoDevice_WatchStatusAlarms", Kind::StatusAlarms, ARRAY_MESSAGE, fail(ALARMS_TEXT)},

        Case{"DravoDevice_WatchMenuItem", Kind::Menu, N(R"({"code":"PWRM","type":5,"label":"Power"})"),
             "-> menu PWRM"},
        Case{"DravoDevice_WatchMenuItem", Kind::Menu, N(R"({"code":"X","list":[[0,7]]})"), "-> menu null"},
        Case{"DravoDevice_WatchMenuItem", Kind::Menu, N("null"), "-> menu "},
        Case{"DravoDevice_WatchMenuItem", Kind::MenuBase, N(R"({"code":"PWRM"})"), fail(MENU_TEXT)},
        Case{"DravoDevice_WatchMenuItem", Kind::Menu, NO_PARAMS, fail(MENU_TEXT)}));

// ---------------------------------------------------------------------------
// Selection lists.

const std::string WARP_LIST_TEXT =
    "Failed to extract updated warp list values from JSON notification for WRP+SLCT.";
// Unlike drop-down keys, the warp and pattern list keys fail on a non-array list and on a base
// watch kind. The warp key also fails when params hold only "code", yet ends quietly on "enabled"
// or "value".
const std::string ITP_LIST_TEXT =
    "Failed to extract updated test pattern list values from JSON notification for ITP.";

// Drop-down lists take pairs or objects as menus do, and a pair without text gives an empty one,
// (2,). A drop-down key ends quietly whenever params lack a usable list (another member, a string
// list, an array as params), and even for an Int watch; no object and no params fail. A null or
// empty list delivers []. BGCList also accepts a DropDownBase watch. Pattern entries carry icon
// and hint, which are empty when absent.
INSTANTIATE_TEST_SUITE_P(
    SelectionLists, ConversionTable,
    ::testing::Values(
        Case{"BGCList", Kind::DropDown, N(R"({"list":[[0,"Black"],[1,"Blue"]]})"), "-> [(0,Black),(1,Blue)]"},
        Case{"BGCList", Kind::DropDown, N(R"({"list":[{"idx":3,"text":"Auto"}]})"), "-> [(3,Auto)]"},
        Case{"BGCList", Kind::DropDownBase, N(R"({"list":[[2]]})"), "-> [(2,)]"},
        Case{"SZPList", Kind::DropDown, N(R"({"value":2})"), "quiet"},
        Case{"SZPList", Kind::DropDown, N(R"({"list":"x"})"), "quiet"},
        Case{"SZPList", Kind::Int, N(R"({"list":[[1,"a"]]})"), "quiet"},
        Case{"SZPList", Kind::DropDown, N(R"([1])"), "quiet"},
        Case{"CSPList", Kind::DropDown, NO_PARAMS,
             fail("Failed to extract updated list values from JSON notification for CSPList.")},
        Case{"SIN+MAINList", Kind::DropDown, ARRAY_MESSAGE,
             fail("Failed to extract updated list values from JSON notification for SIN+MAINList.")},
        Case{"ETPList", Kind::DropDown, N(R"({"list":null})"), "-> []"},
        Case{"ETPList", Kind::DropDown, N(R"({"list":[]})"), "-> []"},

        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"list":[[0,"Off"],{"idx":1,"text":"Warp 1"}]})"),
             "-> [(0,Off),(1,Warp 1)]"},
        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"list":null})"), "-> []"},
        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"enabled":true})"), "quiet"},
        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"value":1})"), "quiet"},
        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"code":"WRP+SLCT"})"), fail(WARP_LIST_TEXT)},
        Case{"WRP+SLCTList", Kind::WarpList, N(R"({"list":5})"), fail(WARP_LIST_TEXT)},
        Case{"WRP+SLCTList", Kind::DropDownBase, N(R"({"list":[]})"), fail(WARP_LIST_TEXT)},
        Case{"WRP+SLCTList", Kind::WarpList, NO_PARAMS, fail(WARP_LIST_TEXT)},

        Case{"ITPList", Kind::PatternList,
             N(R"({"list":[{"idx":0,"text":"Off"},{"idx":1,"text":"Blue","icon":"blue","hint":"h"}]})"),
             "-> [(0,Off,,),(1,Blue,blue,h)]"},
        Case{"ITPList", Kind::PatternList, N(R"({"list":null})"), "-> []"},
        Case{"ITPList", Kind::PatternList, N(R"({"value":4})"), "quiet"},
        Case{"ITPList", Kind::PatternList, N(R"({"list":{}})"), fail(ITP_LIST_TEXT)},
        Case{"ITPList", Kind::PropertiesBase, N(R"({"list":[]})"), fail(ITP_LIST_TEXT)},
        Case{"ITPList", Kind::PatternList, NO_PARAMS, fail(ITP_LIST_TEXT)}));

// ---------------------------------------------------------------------------
// The drop-down handler serves 21 keys and names each watch's own key.

const std::vector<std::string>& dropDownKeys()
{
    // The 21 keys served by the shared drop-down handler; this is as many as the shared group
    // checked in the registry test.
    static const std::vector<std::string> keys = {
        "BDR+PRTAList", "BGCList", "CCA+COPYList", "CCA+PATTList", "CCA+SLCTList", "CLEList", "CSPList",
        "EDOList", "EDO+COLMList", "ETPList", "FMDList", "LOC+LANGList", "MSPList", "NTRList",
        "RALList", "RAL+PRTAList", "SORList", "SPS+COLRList", "SZPList", "SIN+RDNTList", "SIN+MAINList"};
    return keys;
}

// Every key gets the same list and the same missing-params message. The failure text must end in
// that key, so the shared handler has to name the watch's key rather than a fixed one.
TEST(SharedHandler, EveryDropDownKeyConvertsItsListAndNamesItsOwnKey)
{
    // Only the keys listed above are exercised, so a key added to the shared group must also be
    // added to that list to be tested.
    for (const std::string& key : dropDownKeys()) {
        // "<< key" labels a failing check with its key, since all 21 keys share one test.
        EXPECT_EQ(run(key, Kind::DropDown, N(R"({"list":[[5,"Five"]]})")), "-> [(5,Five)]") << key;
        EXPECT_EQ(run(key, Kind::DropDown, NO_PARAMS),
                  fail("Failed to extract updated list values from JSON notification for " + key + "."))
            << key;
    }
}

} // namespace
