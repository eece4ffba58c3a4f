// The declared catalogue against the independent list of command classes in
// expected_commands.txt (one fully qualified class per line, in registration
// order), and the bases of the classes.

#include "dravo/commands/Commands.h"

#include "platform/device/TypeName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace Dev = Tavrenna::Ostrabel::Device;
namespace Dravo = Tavrenna::DravoDevice;

// "class Tavrenna::DravoDevice::MenuSetCmd<std::__cxx11::basic_string<...> >"
// becomes "Tavrenna::DravoDevice::MenuSetCmd<std::string>".
std::string plainName(std::string name)
{
    // Only a leading "class " is stripped; a name without it passes through unchanged.
    const std::string classPrefix = "class ";
    if (name.compare(0, classPrefix.size(), classPrefix) == 0) {
        name.erase(0, classPrefix.size());
    }
    // The search restarts from the front after each replacement and ends because "std::string"
    // never contains the long spelling. Example: "MenuSetCmd<std::__cxx11::basic_string<char,
    // std::char_traits<char>, std::allocator<char> > >" becomes "MenuSetCmd<std::string >".
    const std::string longString = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (auto pos = name.find(longString); pos != std::string::npos; pos = name.find(longString)) {
        name.replace(pos, longString.size(), "std::string");
    }
    // Removes the space that the nested template's closing bracket leaves behind, turning
    // "MenuSetCmd<std::string >" into "MenuSetCmd<std::string>" so it matches the plain text of
    // the expected list.
    for (auto pos = name.find("std::string >"); pos != std::string::npos; pos = name.find("std::string >")) {
        name.replace(pos, std::string("std::string >").size(), "std::string>");
    }
    return name;
}

// One catalogue row: name is the class token as written, typeName the qualified name from
// Dev::typeName, and decl, family, kind and made are the row's stringized tokens; Base and topic
// are not kept.
struct Row {
    std::string name;
    std::string typeName;
    // True only for rows whose space token is FW; every other space counts as the device
    // library's.
    bool framework;
    std::string decl;
    std::string family;
    std::string kind;
    std::string made;
    // Holds the value of the row's code argument, not its spelling, so an empty value marks a row
    // without a control code.
    std::string code;
};

std::vector<Row> declaredRows()
{
    std::vector<Row> rows;
// Every row becomes one push_back in .def order, so index i of the result is registration row i +
// 1.
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                                    \
    rows.push_back({#Name, Dev::typeName<CATALOGUE_CLASS(space, Name)>(), std::string(#space) == "FW", #decl,  \
                    #family, #kind, #made, code});
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    return rows;
}

std::vector<std::string> expectedNames()
{
    // CATALOGUE_EXPECTED_LIST comes from the build; if the file cannot be opened, getline fails at
    // once and the result is empty, which the size assertion then reports with the path.
    std::ifstream in(CATALOGUE_EXPECTED_LIST);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        // Blank lines, such as one after a trailing newline, are skipped rather than becoming
        // empty names.
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    return names;
}

// Kind of a row as its class's bases tell it.
enum class Kind { GetInt, GetBool, SetInt, SetBool, Watch, Other };

// The first base that matches decides the kind, so the order of the checks matters; Get or Set on
// any type other than int or bool, GetWithParameter classes and Do classes all fall through to
// Watch or Other.
template <typename T>
Kind kindOf()
{
    if (std::is_base_of_v<Dev::GetCmd<int>, T>) return Kind::GetInt;
    if (std::is_base_of_v<Dev::GetCmd<bool>, T>) return Kind::GetBool;
    if (std::is_base_of_v<Dev::SetCmd<int>, T>) return Kind::SetInt;
    if (std::is_base_of_v<Dev::SetCmd<bool>, T>) return Kind::SetBool;
    if (std::is_base_of_v<Dev::AbstractWatchCmd, T>) return Kind::Watch;
    return Kind::Other;
}

} // namespace

TEST(CommandCatalogue, NamesNamespacesAndOrderMatchTheIndependentList)
{
    const auto expected = expectedNames();
    // An unreadable list yields zero names and stops here, before the row-by-row comparison.
    ASSERT_EQ(expected.size(), 550u) << "expected list not found or incomplete: " << CATALOGUE_EXPECTED_LIST;

    std::vector<std::string> declared;
    for (const auto& row : declaredRows()) {
        // typeName carries "class " and the long string spelling, while the list holds plain
        // names; plainName brings both into one form.
        declared.push_back(plainName(row.typeName));
    }
    ASSERT_EQ(declared.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Comparing index by index reports every row that differs, and the message counts rows
        // from one.
        EXPECT_EQ(declared[i], expected[i]) << "registration row " << (i + 1);
    }
}

TEST(CommandCatalogue, CountsPerNamespaceAndAllTypeNamesDistinct)
{
    const auto rows = declaredRows();
    size_t framework = 0;
    std::set<std::string> names;
    for (const auto& row : rows) {
        framework += row.framework ? 1 : 0;
        names.insert(row.typeName);
        // FW rows must live in the framework's namespace and all others in the device library's;
        // compare returns 0 only when the prefix matches.
        const std::string ns = row.framework ? "class Tavrenna::Ostrabel::Device::" : "class Tavrenna::DravoDevice::";
        EXPECT_EQ(row.typeName.compare(0, ns.size(), ns), 0) << row.typeName;
    }
    EXPECT_EQ(rows.size(), 550u);
    EXPECT_EQ(framework, 104u);
    EXPECT_EQ(rows.size() - framework, 446u);
    // 550 distinct type names for 550 rows means no class is registered twice.
    EXPECT_EQ(names.size(), 550u);

    // The independent list agrees on the split.
    size_t expectedFramework = 0;
    for (const auto& name : expectedNames()) {
        // rfind with start position 0 is a starts-with test; list lines have no "class " prefix,
        // so the prefix here omits it.
        expectedFramework += name.rfind("Tavrenna::Ostrabel::Device::", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(expectedFramework, 104u);
}

TEST(CommandCatalogue, FamiliesHoldTheirShareOfRows)
{
    std::map<std::string, int> perFamily;
    for (const auto& row : declaredRows()) {
        ++perFamily[row.family];
    }
    EXPECT_EQ(perFamily["basic"], 138);
    EXPECT_EQ(perFamily["services"], 121);
    EXPECT_EQ(perFamily["picture"], 182);
    EXPECT_EQ(perFamily["ledwall"], 109);
    // The four lookups above insert their keys even when a count is zero, so a size of exactly 4
    // proves that no row names another family.
    EXPECT_EQ(perFamily.size(), 4u);
}

// Every class is a command: a copyable, polymorphic class derived from Cmd and
// from the base its row lists. The listed bases resolve inside the device
// library's namespace.
namespace Tavrenna::DravoDevice::CatalogueTest {

// The checks run at compile time for each row, so a row that breaks one stops the build instead of
// failing a test; inside this namespace the unqualified Cmd and the listed bases are looked up in
// the device library's namespace.
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                                    \
    static_assert(std::is_base_of_v<Cmd, CATALOGUE_CLASS(space, Name)>, #Name " derives from Cmd");          \
    static_assert(std::is_polymorphic_v<CATALOGUE_CLASS(space, Name)>, #Name " is polymorphic");              \
    static_assert(std::is_base_of_v<CATALOGUE_UNPAREN Base, CATALOGUE_CLASS(space, Name)>,                    \
                  #Name " derives from its listed base");                                                    \
    static_assert(std::is_copy_constructible_v<CATALOGUE_CLASS(space, Name)>, #Name " is copyable");
#include "dravo/commands/CommandCatalogue.def"
#undef CMD

// Names of the Do rows whose listed base is not Cmd itself.
std::vector<std::string> doRowsWithOtherBase()
{
    // Collects names starting with "Do" whose listed base is a type other than Cmd; is_same_v is
    // fixed at compile time, so each row adds either a constant test or nothing.
    std::vector<std::string> names;
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                                    \
    if (std::string(#Name).rfind("Do", 0) == 0 && !std::is_same_v<CATALOGUE_UNPAREN Base, Cmd>) {           \
        names.push_back(#Name);                                                                              \
    }
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    return names;
}

} // namespace Tavrenna::DravoDevice::CatalogueTest

TEST(CommandCatalogue, KindFollowsTheNameAndInstallerRowsCarryACode)
{
    for (const auto& row : declaredRows()) {
        std::string expectedKind = "OTHER";
        // GetWithParameter is tried before Get because Get is also its prefix; otherwise those
        // rows would be expected as GET.
        for (const auto& [prefix, kind] : std::vector<std::pair<std::string, std::string>>{
                 {"GetWithParameter", "GETP"}, {"Get", "GET"}, {"Set", "SET"}, {"Do", "DO"}, {"Watch", "WATCH"},
                 {"Run", "RUN"}}) {
            // The character after the prefix must not be lowercase, so "GetGetLosExists" is GET,
            // while a name such as "Settings" (t after Set) or a bare "Get" stays OTHER.
            if (row.name.rfind(prefix, 0) == 0 && row.name.size() > prefix.size() &&
                !std::islower(static_cast<unsigned char>(row.name[prefix.size()]))) {
                expectedKind = kind;
                break;
            }
        }
        EXPECT_EQ(row.kind, expectedKind) << row.name;
        // A control code is present exactly on INSTALLER rows: an INLINE row with a code fails
        // here, and so does an INSTALLER row without one.
        EXPECT_EQ(row.made == "INSTALLER", !row.code.empty()) << row.name;
        EXPECT_TRUE(row.made == "INSTALLER" || row.made == "INLINE") << row.name;
        EXPECT_TRUE(row.decl == "PLAIN" || row.decl == "OWN") << row.name;
    }
}

TEST(CommandCatalogue, InstallerRowsHaveTheKindTheirCodeIsSentWith)
{
    // Rows with a control code get their handler from installControlCodeHandler<T>:
    // 43 Get, 67 Set, 6 Do and 10 Watch classes, Get and Set on int or bool.
    struct Installer {
        std::string name;
        std::string kind;
        // Kind read from the class's bases through kindOf, set beside the kind token the row
        // declares so the two can be checked against each other.
        Kind base;
        std::string code;
    };
    std::vector<Installer> installers;
// Only INSTALLER rows are collected; INLINE rows never reach the checks below.
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                                    \
    if (std::string(#made) == "INSTALLER") {                                                                 \
        installers.push_back({#Name, #kind, kindOf<CATALOGUE_CLASS(space, Name)>(), code});                  \
    }
#include "dravo/commands/CommandCatalogue.def"
#undef CMD

    std::map<std::string, int> perKind;
    for (const auto& row : installers) {
        ++perKind[row.kind];
        if (row.kind == "GET") {
            EXPECT_TRUE(row.base == Kind::GetInt || row.base == Kind::GetBool) << row.name;
        } else if (row.kind == "SET") {
            EXPECT_TRUE(row.base == Kind::SetInt || row.base == Kind::SetBool) << row.name;
        } else if (row.kind == "DO") {
            // A DO installer row must have none of the int or bool Get/Set bases and no watch
            // base.
            EXPECT_EQ(row.base, Kind::Other) << row.name << " is a plain Cmd";
        } else if (row.kind == "WATCH") {
            EXPECT_EQ(row.base, Kind::Watch) << row.name;
        } else {
            // Reached by an installer row whose kind is GETP, RUN or OTHER.
            ADD_FAILURE() << "unexpected installer row " << row.name;
        }
        // Three letters, or three letters, a plus sign and four letters or digits.
        const bool shortCode = row.code.size() == 3;
        // Only the length and the '+' at index 3 are checked, not which characters surround it;
        // "ABC+1234" passes, and so does any three-character code.
        const bool longCode = row.code.size() == 8 && row.code[3] == '+';
        EXPECT_TRUE(shortCode || longCode) << row.name << " " << row.code;
    }
    // 43 + 67 + 6 + 10 = 126, so when every count holds, the four kinds cover all installer rows.
    EXPECT_EQ(installers.size(), 126u);
    EXPECT_EQ(perKind["GET"], 43);
    EXPECT_EQ(perKind["SET"], 67);
    EXPECT_EQ(perKind["DO"], 6);
    EXPECT_EQ(perKind["WATCH"], 10);
}

TEST(CommandCatalogue, DoClassesCarryNothingButCmd)
{
    // Do commands derive from Cmd directly: no value, no result, no watch.
    EXPECT_TRUE(Dravo::CatalogueTest::doRowsWithOtherBase().empty());
    // Checks the bases through kindOf, beside the listed-base check above: a Do class must carry
    // neither a Get/Set on int or bool nor a watch base.
    int doRows = 0;
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                                    \
    if (std::string(#Name).rfind("Do", 0) == 0) {                                                            \
        ++doRows;                                                                                            \
        EXPECT_EQ(kindOf<CATALOGUE_CLASS(space, Name)>(), Kind::Other) << #Name;                              \
    }
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    EXPECT_EQ(doRows, 33);
}

// Every check is a static_assert, so a wrong base stops compilation; at run time the test only
// records a pass.
TEST(CommandCatalogue, BasesOfEachFamily)
{
    using std::is_base_of_v;
    using IntPairs = std::vector<std::pair<int, std::string>>;
    using LensPositions = std::vector<std::pair<std::string, int>>;

    // Basic, lens and video commands.
    static_assert(is_base_of_v<Dev::SetCmd<bool>, Dev::SetPower>);
    static_assert(is_base_of_v<Dev::SetCmd<bool>, Dev::SetShutter>);
    static_assert(is_base_of_v<Dev::GetCmd<int>, Dravo::GetPower>);
    static_assert(is_base_of_v<Dev::GetCmd<bool>, Dravo::GetLowVoltageOverride>);
    static_assert(is_base_of_v<Dev::SetCmd<int>, Dravo::SetLowVoltageOverride>);
    static_assert(is_base_of_v<Dev::SetCmd<QDate>, Dev::SetDate>);
    static_assert(is_base_of_v<Dev::GetCmd<QTime>, Dev::GetTime>);
    static_assert(is_base_of_v<Dev::WatchCmd<QTime>, Dev::WatchTime>);
    static_assert(is_base_of_v<Dev::SetCmd<Dev::LoginCredentials>, Dev::SetLogin>);
    static_assert(is_base_of_v<Dev::SetCmd<Dev::PasswordChange>, Dev::SetNewPassword>);
    static_assert(is_base_of_v<Dev::GetCmd<LensPositions>, Dev::GetLensFocus>);
    static_assert(is_base_of_v<Dev::WatchCmd<LensPositions>, Dev::WatchLensZoom>);
    static_assert(is_base_of_v<Dev::GetCmd<NetworkSettings>, Dev::GetNewAutoNetworkSettings>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::string>, Dev::WatchHostName>);
    static_assert(is_base_of_v<Dev::GetCmd<IntPairs>, Dravo::GetInputList>);
    static_assert(is_base_of_v<Dev::SetCmd<QVariant>, Dravo::SetEditChannel>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::SignalInfo>>, Dravo::WatchSignalList>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::VideoThumbnailInfo>>, Dravo::WatchVideoThumbnailInfo>);
    static_assert(is_base_of_v<Dev::GetWithParameterCmd<std::string, std::vector<int>>,
                               Dravo::GetWithParameterViaDGNCommand>);
    static_assert(is_base_of_v<Dev::SetCmd<std::vector<long long>>, Dravo::SetViaDGNCommand>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::DwexRoute>>, Dravo::WatchDwexRoutes>);

    // Service, file and status commands.
    static_assert(is_base_of_v<Dev::GetCmd<Dravo::DravoProcessState>, Dravo::GetUpgradeStatus>);
    static_assert(is_base_of_v<Dev::GetCmd<bool>, Dravo::GetInterrogatorStart>);
    static_assert(is_base_of_v<Dev::GetWithParameterCmd<bool, bool>, Dravo::GetWithParameterInterrogatorStart>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::PropertiesItem>>, Dravo::WatchTestPatternList>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::StatusItem>>, Dravo::WatchStatusAlarms>);
    static_assert(is_base_of_v<Dev::WatchCmd<Dravo::KeyInfo>, Dravo::WatchKeys>);
    static_assert(is_base_of_v<Dev::SetCmd<int>, Dravo::SetKey>);
    static_assert(is_base_of_v<Dev::SetCmd<std::string>, Dev::SetProjectorLogEntry>);
    static_assert(is_base_of_v<Dev::GetWithParameterCmd<std::vector<std::string>, int>, Dev::GetWithParameterTestResult>);
    static_assert(is_base_of_v<Dev::GetCmd<std::vector<Dravo::CustomSlot>>, Dravo::GetCustomEdidFileIndexList>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::shared_ptr<Dravo::MenuItem>>, Dravo::WatchMenuItem>);
    static_assert(is_base_of_v<Dev::WatchCmd<void*>, Dravo::WatchProfileMenuNode>);
    // CommandBase must name Dev::Cmd itself, not just something derived from it, which is stricter
    // than an is_base_of check.
    static_assert(std::is_same_v<Dravo::DoUpgradeCancel::CommandBase, Dev::Cmd>);

    // Picture commands.
    static_assert(is_base_of_v<Dev::GetCmd<int>, Dravo::GetSharpness>);
    static_assert(is_base_of_v<Dev::SetCmd<bool>, Dravo::SetFilmModeDetect>);
    static_assert(is_base_of_v<Dev::GetCmd<int>, Dev::GetFrameDelay>);
    static_assert(is_base_of_v<Dev::WatchCmd<Dravo::LaserDriveInfo>, Dravo::WatchMasterLaserLevel>);
    static_assert(is_base_of_v<Dev::SetCmd<int>, Dravo::SetMasterLaserLevel>);
    static_assert(is_base_of_v<Dev::GetCmd<Dravo::ConvergenceSettings>, Dravo::GetConvergence>);
    static_assert(is_base_of_v<Dev::WatchCmd<Dravo::BlackEdgeBlendValues>, Dravo::WatchBlackEdgeBlending>);
    static_assert(is_base_of_v<Dev::GetCmd<std::map<int, bool>>, Dravo::GetLumarekLamps>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::vector<Dravo::DropDownItemInfo>>, Dravo::WatchWarpList>);
    static_assert(is_base_of_v<Dev::WatchCmd<int>, Dev::WatchACLimitedOverride>);
    static_assert(is_base_of_v<Dev::GetWithParameterCmd<std::vector<double>, std::string>,
                               Dev::GetWithParameterFactoryOpticalPowerValues>);
    static_assert(is_base_of_v<Dev::SetCmd<Dravo::DriveLevelGains>, Dravo::SetMaxDriveLevelGain>);

    // LED wall commands.
    static_assert(is_base_of_v<Dev::WatchCmd<unsigned char>, Dev::WatchDMXNet>);
    static_assert(is_base_of_v<Dev::WatchCmd<bool>, Dev::WatchDMXEnabled>);
    static_assert(is_base_of_v<Dev::WatchCmd<std::string>, Dravo::WatchNeighborDetectionRight3>);
    static_assert(is_base_of_v<Dev::WatchCmd<int>, Dravo::WatchPixelBoy0>);
    static_assert(is_base_of_v<Dev::GetCmd<Dravo::PavonisWallDevice>, Dravo::GetGetAllList>);
    static_assert(is_base_of_v<Dev::GetWithParameterCmd<Dravo::PavonisModuleAnalysis, int>,
                               Dravo::GetWithParameterPavonisGetModuleAnalysis>);
    static_assert(is_base_of_v<Dev::GetCmd<Dravo::SystemInjestStatus>, Dravo::GetSystemStatus>);
    static_assert(is_base_of_v<Dev::SetCmd<Dravo::ModuleHighlight>, Dravo::SetModuleHighlight>);
    static_assert(is_base_of_v<Dev::WatchCmd<Dravo::TileIdentify>, Dravo::WatchTileIdentify>);
    // The LED wall family's Do class is held to the same exact CommandBase as the service
    // family's.
    static_assert(std::is_same_v<Dravo::DoPavonisReboot::CommandBase, Dev::Cmd>);

    // Marks the test as passed; every real check above already ran at compile time.
    SUCCEED();
}

TEST(CommandCatalogue, IrregularNamesStayAsWritten)
{
    // typeName keeps each class name exactly as declared, so these names must not be respelled in
    // the list or the catalogue.
    EXPECT_EQ(Dev::typeName<Dravo::SetGamaCurveMode>(), "class Tavrenna::DravoDevice::SetGamaCurveMode");
    EXPECT_EQ(Dev::typeName<Dravo::GetGetLosExists>(), "class Tavrenna::DravoDevice::GetGetLosExists");
    EXPECT_EQ(Dev::typeName<Dravo::WatchPixelBoy0>(), "class Tavrenna::DravoDevice::WatchPixelBoy0");
    EXPECT_EQ(Dev::typeName<Dravo::SystemInjestStatus>(), "class Tavrenna::DravoDevice::SystemInjestStatus");
    // A framework class and a device-library class are told apart by namespace.
    EXPECT_EQ(Dev::typeName<Dev::SetShutter>(), "class Tavrenna::Ostrabel::Device::SetShutter");
    // Different template arguments of one class template yield different type names, which the
    // distinctness count at 165 depends on.
    EXPECT_NE(Dev::typeName<Dravo::MenuSetCmd<int>>(), Dev::typeName<Dravo::MenuSetCmd<std::string>>());
}
