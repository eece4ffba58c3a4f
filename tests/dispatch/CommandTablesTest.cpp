// One table per group of commands: request, answer, wait rule and failure of
// every class, run through the same checks (RowRunner.cpp).

#include "RowRunner.h"

#include "dravo/dispatch/DravoTypes.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// Builds the scripted factory record used to answer the FCT query: an array of eleven entries in
// which index 7 holds the model name text and index 10 the number 4711. GetModelID is expected to
// store 4711 and GetModelName DX-4K from this same answer, so those two rows show which position
// each class reads.
Json::Value factoryRecord()
{
    Json::Value record(Json::arrayValue);
    // Each slot first holds its own index, so a class that read a neighbouring position would get
    // a small number such as 6 or 9, not the values the rows expect.
    for (int i = 0; i < 11; ++i)
        record.append(i);
    record[7] = "DX-4K";
    record[10] = 4711;
    // Returned by value, so each row gets its own array.
    return record;
}

// ---------------------------------------------------------------- control-code installers

#define ROW(K, Class, c) installedRow<Installed::K, Class>(#Class, c)
using namespace Tavrenna::DravoDevice;
using Fw::GetFrameDelay;

// Builds one row for each class made by an installer. The ROW macro passes the kind as an
// Installed value, the class as a type and its control code, and turns the class argument into its
// name text with the preprocessor's # operator. The vector is a function-local static, built once
// on the first call and shared by both tests below.
const std::vector<Row>& installerTable()
{
    // Because # takes the argument as written, the six Fw:: rows are named with their namespace
    // qualifier, while the rest rely on the using-directive for Tavrenna::DravoDevice. A code may
    // appear in several rows: PWR+LOAC is read as a bool but set as an int, and ITP is set by both
    // SetTestPattern and SetDsInternalTestPattern, so rows are told apart by class, not by code.
    // Rows stay grouped by kind: int and bool getters, int and bool setters, actions, then
    // watches.
    static const std::vector<Row> rows = {
    ROW(GET_INT, Get3DMode, "TDM"),
    ROW(GET_INT, GetSharpness, "DTL"),
    ROW(GET_INT, GetColorEnable, "CLE"),
    ROW(GET_INT, GetColorSpaceSelection, "CSP"),
    ROW(GET_INT, GetColorUniformityCorrection, "CUC+SLCT"),
    ROW(GET_INT, GetRGBBrightness, "RGB+RGBB"),
    ROW(GET_INT, GetRedOfRed, "RGB+ROFR"),
    ROW(GET_INT, GetGreenOfGreen, "RGB+GOFG"),
    ROW(GET_INT, GetBlueOfBlue, "RGB+BOFB"),
    ROW(GET_INT, GetIROfIR, "IRC+IOFI"),
    ROW(GET_INT, GetIROfRed, "IRC+IOFR"),
    ROW(GET_INT, GetIROfGreen, "IRC+IOFG"),
    ROW(GET_INT, GetIROfBlue, "IRC+IOFB"),
    ROW(GET_INT, GetGammaTransferFunction, "BGC"),
    ROW(GET_INT, GetGammaPowerLawExponent, "GAM"),
    ROW(GET_INT, Fw::GetFrameDelay, "FRD"),
    ROW(GET_INT, Fw::GetITPFps, "ITP+FREQ"),
    ROW(GET_INT, Fw::GetWarp, "WRP+SLCT"),
    ROW(GET_INT, GetOsdMode, "OSD"),
    ROW(GET_INT, GetColorCorrectionMode, "CCA+SLCT"),
    ROW(GET_INT, GetCvaConvergenceCorner, "CVA+CORN"),
    ROW(GET_INT, GetCvaConvergenceColor, "CVA+COLR"),
    ROW(GET_INT, GetCvaConvergenceStepSize, "CVA+STEP"),
    ROW(GET_INT, GetCvaConvergenceFCTA, "CVA+FCTA"),
    ROW(GET_INT, GetCvaConvergenceEnableRed, "CVA+ENRD"),
    ROW(GET_INT, GetCvaConvergenceEnableGreen, "CVA+ENGN"),
    ROW(GET_INT, GetCvaConvergenceEnableBlue, "CVA+ENBL"),
    ROW(GET_INT, GetConvergenceMoveHorizontal, "COV+HORZ"),
    ROW(GET_INT, GetConvergenceMoveVertical, "COV+VERT"),
    ROW(GET_INT, GetEdgeBlending, "EBL+SLCT"),
    ROW(GET_INT, GetBlackEdgeBlend, "EBB+SLCT"),
    ROW(GET_INT, GetColorCorrectionRedX, "CCA+RDPX"),
    ROW(GET_INT, GetColorCorrectionRedY, "CCA+RDPY"),
    ROW(GET_INT, GetColorCorrectionGreenX, "CCA+GNPX"),
    ROW(GET_INT, GetColorCorrectionGreenY, "CCA+GNPY"),
    ROW(GET_INT, GetColorCorrectionBlueX, "CCA+BLPX"),
    ROW(GET_INT, GetColorCorrectionBlueY, "CCA+BLPY"),
    ROW(GET_INT, GetColorCorrectionWhiteX, "CCA+WHPX"),
    ROW(GET_INT, GetColorCorrectionWhiteY, "CCA+WHPY"),
    ROW(GET_BOOL, GetLowVoltageOverride, "PWR+LOAC"),
    ROW(GET_BOOL, GetTintaraModeEnabled, "ABL+SLCT"),
    ROW(GET_BOOL, GetSteadixEnabled, "SDX+SLCT"),
    ROW(GET_BOOL, GetFilmModeDetect, "FMD"),
    ROW(SET_INT, SetLowVoltageOverride, "PWR+LOAC"),
    ROW(SET_INT, Set3DMode, "TDM"),
    ROW(SET_INT, SetSharpness, "DTL"),
    ROW(SET_INT, SetColorEnable, "CLE"),
    ROW(SET_INT, SetColorSpaceSelection, "CSP"),
    ROW(SET_INT, SetColorUniformityCorrection, "CUC+SLCT"),
    ROW(SET_INT, SetTestPattern, "ITP"),
    ROW(SET_INT, SetDsIlluminatorEnable, "ILE"),
    ROW(SET_INT, SetDsEngineTestPatternPremod, "ETP+PREM"),
    ROW(SET_INT, SetZUVEngineTestPatternPremodRed, "ETP+PRER"),
    ROW(SET_INT, SetZUVEngineTestPatternPremodGreen, "ETP+PREG"),
    ROW(SET_INT, SetZUVEngineTestPatternPremodBlue, "ETP+PREB"),
    ROW(SET_INT, SetDsEngineTestPatternPrime, "ETP+PRIM"),
    ROW(SET_INT, SetEngineTestPattern, "ETP"),
    ROW(SET_INT, SetDsInternalTestPattern, "ITP"),
    ROW(SET_INT, SetScreenOrientation, "SOR"),
    ROW(SET_INT, SetRGBBrightness, "RGB+RGBB"),
    ROW(SET_INT, SetRedOfRed, "RGB+ROFR"),
    ROW(SET_INT, SetGreenOfGreen, "RGB+GOFG"),
    ROW(SET_INT, SetBlueOfBlue, "RGB+BOFB"),
    ROW(SET_INT, SetIROfIR, "IRC+IOFI"),
    ROW(SET_INT, SetIROfRed, "IRC+IOFR"),
    ROW(SET_INT, SetIROfGreen, "IRC+IOFG"),
    ROW(SET_INT, SetIROfBlue, "IRC+IOFB"),
    ROW(SET_INT, SetGammaTransferFunction, "BGC"),
    ROW(SET_INT, SetGamaCurveMode, "BGC+MAIN"),
    ROW(SET_INT, SetGammaPowerLawExponent, "GAM"),
    ROW(SET_INT, SetGamaPowerValue, "GAM+MAIN"),
    ROW(SET_INT, SetMasterLaserLevel, "LAS+POWR"),
    ROW(SET_INT, SetRedLaserLevel, "LAS+REDP"),
    ROW(SET_INT, SetGreenLaserLevel, "LAS+GRNP"),
    ROW(SET_INT, SetBlueLaserLevel, "LAS+BLUP"),
    ROW(SET_INT, Fw::SetFrameDelay, "FRD"),
    ROW(SET_INT, Fw::SetITPFps, "ITP+FREQ"),
    ROW(SET_INT, Fw::SetWarp, "WRP+SLCT"),
    ROW(SET_INT, SetOsdMode, "OSD"),
    ROW(SET_INT, SetColorCorrectionMode, "CCA+SLCT"),
    ROW(SET_INT, SetCvaConvergenceResetCorner, "CVA+RSTC"),
    ROW(SET_INT, SetCvaConvergenceSave, "CVA+SAVE"),
    ROW(SET_INT, SetConvergenceEnable, "COV+ENAB"),
    ROW(SET_INT, SetConvergenceCorner, "COV+CORN"),
    ROW(SET_INT, SetConvergenceEnableRed, "COV+ENRD"),
    ROW(SET_INT, SetConvergenceEnableGreen, "COV+ENGN"),
    ROW(SET_INT, SetConvergenceEnableBlue, "COV+ENBL"),
    ROW(SET_INT, SetConvergenceColor, "COV+COLR"),
    ROW(SET_INT, SetConvergenceSave, "COV+SAVE"),
    ROW(SET_INT, SetConvergenceMoveHorizontal, "COV+HORZ"),
    ROW(SET_INT, SetConvergenceMoveVertical, "COV+VERT"),
    ROW(SET_INT, SetConvergenceSprite, "COV+SPRT"),
    ROW(SET_INT, SetEdgeBlending, "EBL+SLCT"),
    ROW(SET_INT, SetBlackEdgeBlend, "EBB+SLCT"),
    ROW(SET_INT, SetColorCorrectionRedX, "CCA+RDPX"),
    ROW(SET_INT, SetColorCorrectionRedY, "CCA+RDPY"),
    ROW(SET_INT, SetColorCorrectionGreenX, "CCA+GNPX"),
    ROW(SET_INT, SetColorCorrectionGreenY, "CCA+GNPY"),
    ROW(SET_INT, SetColorCorrectionBlueX, "CCA+BLPX"),
    ROW(SET_INT, SetColorCorrectionBlueY, "CCA+BLPY"),
    ROW(SET_INT, SetColorCorrectionWhiteX, "CCA+WHPX"),
    ROW(SET_INT, SetColorCorrectionWhiteY, "CCA+WHPY"),
    ROW(SET_BOOL, SetDsIlluminatorEnableIR, "ILE+IRON"),
    ROW(SET_BOOL, SetTintaraModeEnabled, "ABL+SLCT"),
    ROW(SET_BOOL, SetSteadixEnabled, "SDX+SLCT"),
    ROW(SET_BOOL, SetMasterLaserActive, "LAS+EPOW"),
    ROW(SET_BOOL, SetRedLaserActive, "LAS+ERED"),
    ROW(SET_BOOL, SetGreenLaserActive, "LAS+EGRN"),
    ROW(SET_BOOL, SetBlueLaserActive, "LAS+EBLU"),
    ROW(SET_BOOL, SetFilmModeDetect, "FMD"),
    ROW(DO, DoCvaConvergenceResetZero, "CVA+RSTZ"),
    ROW(DO, DoCvaConvergenceResetFactory, "CVA+RSTF"),
    ROW(DO, DoCvaConvergenceResetPosition, "CVA+RSTP"),
    ROW(DO, DoConvergenceResetZero, "COV+RSTZ"),
    ROW(DO, DoConvergenceResetFactory, "COV+RSTF"),
    ROW(DO, DoConvergenceResetPosition, "COV+RSTP"),
    ROW(WATCH, WatchColorEnable, "CLE"),
    ROW(WATCH, WatchTestPatternList, "ITP"),
    ROW(WATCH, WatchMasterLaserLevel, "LAS+POWR"),
    ROW(WATCH, WatchRedLaserLevel, "LAS+REDP"),
    ROW(WATCH, WatchGreenLaserLevel, "LAS+GRNP"),
    ROW(WATCH, WatchBlueLaserLevel, "LAS+BLUP"),
    ROW(WATCH, WatchMasterLaserActive, "LAS+EPOW"),
    ROW(WATCH, WatchRedLaserActive, "LAS+ERED"),
    ROW(WATCH, WatchGreenLaserActive, "LAS+EGRN"),
    ROW(WATCH, WatchBlueLaserActive, "LAS+EBLU")

    };
    // A reference to the static, which stays valid for the rest of the program.
    return rows;
}
#undef ROW

} // namespace

// The count pins the table size, so a row lost or duplicated in editing shows up here.
TEST(ControlCodeInstallerTable, HasTheHundredAndTwentySixClasses)
{
    // By kind the table holds 39 GET_INT, 4 GET_BOOL, 59 SET_INT, 8 SET_BOOL, 6 DO and 10 WATCH
    // rows; adding or removing a class means changing this count along with the table.
    EXPECT_EQ(installerTable().size(), 126u);
}

TEST(ControlCodeInstallerTable, EveryClassSendsItsCodeWaitsAndReportsByItsKind)
{
    // These rows give only a kind, a class and a code, so the request, answer and reporting
    // checked for each come from how installedRow builds a row for that kind.
    checkRows(installerTable());
}

// ---------------------------------------------------------------- power and shutter

TEST(PowerShutterTable, EveryClass)
{
    // Each row lists, in order, the class name, its key and a maker for it, the request method and
    // its parameters, the scripted answer, how the command takes that answer, the check on the
    // stored result (nullptr for none), the wait rule and what a failure reports; some rows add a
    // trailing flag. SetPower alone here is Silent, has no wait rule and reports nothing. The
    // value given to a maker shows up in the parameters: WatchPowerEnabled built with false
    // listens with false. GetShutter's answer of 0 is expected to store true.
    checkRows({
        {"GetPower", key<Dv::GetPower>(), maker<Dv::GetPower>(), "control:get", code("PWR"), valueResult(11),
         OnResult::Success, stores<Dv::GetPower>(11), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"SetPower", key<Fw::SetPower>(), maker<Fw::SetPower>(true), "control:set", codeValue("PWR", true),
         EMPTY_OBJECT, OnResult::Silent, nullptr, WaitRule::None, Reported::Nothing, true},
        {"WatchPower", key<Fw::WatchPower>(), watchMaker<Fw::WatchPower>(true), "control:addListener",
         listen("PWR", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"WatchPowerEnabled", key<Fw::WatchPowerEnabled>(), watchMaker<Fw::WatchPowerEnabled>(false),
         "control:addListener", listen("PWR", false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"GetLowVoltageOverride", key<Dv::GetLowVoltageOverride>(), maker<Dv::GetLowVoltageOverride>(),
         "control:get", code("PWR+LOAC"), valueResult(1), OnResult::Success,
         stores<Dv::GetLowVoltageOverride>(true), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"SetLowVoltageOverride", key<Dv::SetLowVoltageOverride>(), maker<Dv::SetLowVoltageOverride>(1),
         "control:set", codeValue("PWR+LOAC", 1), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Unconditional, Reported::ResponseFailure},
        {"GetShutter", key<Fw::GetShutter>(), maker<Fw::GetShutter>(), "control:get", code("SHU"), valueResult(0),
         OnResult::Success, stores<Fw::GetShutter>(true), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"SetShutter", key<Fw::SetShutter>(), maker<Fw::SetShutter>(true), "control:set", codeValue("SHU", true),
         valueResult(0), OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"WatchShutter", key<Fw::WatchShutter>(), watchMaker<Fw::WatchShutter>(true), "control:addListener",
         listen("SHU", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"WatchShutterEnabled", key<Fw::WatchShutterEnabled>(), watchMaker<Fw::WatchShutterEnabled>(true),
         "control:addListener", listen("SHU", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
    });
}

// ---------------------------------------------------------------- identity, session and system

TEST(IdentitySessionTable, EveryClass)
{
    Fw::KeepAliveInfo keepAlive;
    // The pid needs 64 bits, since 1234567890123 lies far above the 32-bit limit of 2147483647.
    keepAlive.pid = 1234567890123LL;
    keepAlive.name = "Belvane";
    keepAlive.sec = 30;
    // The expected parameters spell the same three fields, with pid built as Json::Int64 so the
    // literal is kept whole.
    Json::Value keepAliveParams = object({{"pid", Json::Int64(1234567890123LL)}, {"sec", 30}, {"name", "Belvane"}});

    // GetAlive and GetFamily send the same request with no parameters: an answer of 0 makes
    // GetAlive store true, and an answer of 5 makes GetFamily store 5. GetModelID and GetModelName
    // both ask for FCT with value 0 and read different slots of the factory record. GetAcPowerMode
    // is answered with an object and stores its powerMode text. For SetLogin the trailing text is
    // its password, and for SetNewPassword it is a part shared by the old and new passwords.
    checkRows({
        {"GetAlive", key<Fw::GetAlive>(), maker<Fw::GetAlive>(), "system:getFamily", NO_PARAMS, Json::Value(0),
         OnResult::Success, stores<Fw::GetAlive>(true), WaitRule::ValidFuture, Reported::ResponseFailure, true},
        {"GetFamily", key<Fw::GetFamily>(), maker<Fw::GetFamily>(), "system:getFamily", NO_PARAMS, Json::Value(5),
         OnResult::Success, stores<Fw::GetFamily>(5), WaitRule::ValidFuture, Reported::ResponseFailure, true},
        {"GetModelID", key<Fw::GetModelID>(), maker<Fw::GetModelID>(), "control:get", codeValue("FCT", 0),
         valueResult(factoryRecord()), OnResult::Success, stores<Fw::GetModelID>(4711), WaitRule::ValidFuture,
         Reported::ResponseFailure},
        {"GetModelName", key<Dv::GetModelName>(), maker<Dv::GetModelName>(), "control:get", codeValue("FCT", 0),
         valueResult(factoryRecord()), OnResult::Success, stores<Dv::GetModelName>(std::string("DX-4K")),
         WaitRule::ValidFuture, Reported::ResponseFailure},
        {"RunHeartBeat", key<Fw::RunHeartBeat>(), maker<Fw::RunHeartBeat>(keepAlive), "system:keepAlive",
         keepAliveParams, EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"SetLogin", key<Fw::SetLogin>(), maker<Fw::SetLogin>(Fw::LoginCredentials{"operator", "s3cret-login"}),
         "session:connect", object({{"user", "operator"}, {"pass", "s3cret-login"}}), Json::Value(1),
         OnResult::Success, nullptr, WaitRule::Unconditional, Reported::ResponseFailure, false, "s3cret-login"},
        {"SetNewPassword", key<Fw::SetNewPassword>(),
         maker<Fw::SetNewPassword>(Fw::PasswordChange{"old-s3cret", "new-s3cret"}), "session:changePassword",
         object({{"curr", "old-s3cret"}, {"new", "new-s3cret"}}), Json::Value(0), OnResult::Success, nullptr,
         WaitRule::Unconditional, Reported::ResponseFailure, false, "s3cret"},
        {"WatchPasswordFile", key<Fw::WatchPasswordFile>(), watchMaker<Fw::WatchPasswordFile>(true),
         "control:addListener", listen("SRV+PASS", true), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::WatchRegistration, true},
        {"WatchLanguage", key<Fw::WatchLanguage>(), watchMaker<Fw::WatchLanguage>(true), "control:addListener",
         listen("LOC+LANG", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"GetTempUnit", key<Dv::GetTempUnit>(), maker<Dv::GetTempUnit>(), "control:get", code("LOC+TEMP"),
         valueResult(1), OnResult::Success, stores<Dv::GetTempUnit>(1), WaitRule::ValidFuture,
         Reported::ResponseFailure},
        {"WatchTempUnit", key<Dv::WatchTempUnit>(), watchMaker<Dv::WatchTempUnit>(false), "control:addListener",
         listen("LOC+TEMP", false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"SetId", key<Fw::SetId>(), maker<Fw::SetId>(3), "control:set", codeValue("ADR", 3), EMPTY_OBJECT,
         OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"WatchId", key<Fw::WatchId>(), watchMaker<Fw::WatchId>(true), "control:addListener", listen("ADR", true),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"GetAcPowerMode", key<Dv::GetAcPowerMode>(), maker<Dv::GetAcPowerMode>(), "system:getAcPowerMode",
         NO_PARAMS, object({{"powerMode", "eco"}}), OnResult::Success,
         stores<Dv::GetAcPowerMode>(std::string("eco")), WaitRule::Callback, Reported::ResponseFailure},
    });
}

// ---------------------------------------------------------------- date and time

TEST(DateTimeTable, EveryClass)
{
    // Dates travel as year/month/day with slashes and two-digit month and day, and times as
    // hours:minutes:seconds with two digits each, in both the get answers and the set parameters.
    // Each setter is answered with the value it sent. Getters wait on a valid future, setters
    // unconditionally.
    checkRows({
        {"GetDate", key<Fw::GetDate>(), maker<Fw::GetDate>(), "control:get", code("TMD+DATE"),
         valueResult("2024/03/07"), OnResult::Success, stores<Fw::GetDate>(QDate(2024, 3, 7)),
         WaitRule::ValidFuture, Reported::ResponseFailure},
        {"SetDate", key<Fw::SetDate>(), maker<Fw::SetDate>(QDate(2024, 3, 7)), "control:set",
         codeValue("TMD+DATE", "2024/03/07"), valueResult("2024/03/07"), OnResult::Success, nullptr,
         WaitRule::Unconditional, Reported::ResponseFailure},
        {"WatchDate", key<Fw::WatchDate>(), watchMaker<Fw::WatchDate>(true), "control:addListener",
         listen("TMD+DATE", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"GetTime", key<Fw::GetTime>(), maker<Fw::GetTime>(), "control:get", code("TMD+TIME"),
         valueResult("09:05:00"), OnResult::Success, stores<Fw::GetTime>(QTime(9, 5, 0)), WaitRule::ValidFuture,
         Reported::ResponseFailure},
        {"SetTime", key<Fw::SetTime>(), maker<Fw::SetTime>(QTime(9, 5, 0)), "control:set",
         codeValue("TMD+TIME", "09:05:00"), valueResult("09:05:00"), OnResult::Success, nullptr,
         WaitRule::Unconditional, Reported::ResponseFailure},
        {"WatchTime", key<Fw::WatchTime>(), watchMaker<Fw::WatchTime>(false), "control:addListener",
         listen("TMD+TIME", false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
    });
}

// ---------------------------------------------------------------- colour enable, resolution, 3D, identify, auto setup

TEST(DisplayModeTable, EveryClass)
{
    // The getProperties answer is a list of two choices, each an object with idx and text.
    const Json::Value list = object(
        {{"list", array({object({{"idx", 0}, {"text", "Off"}}), object({{"idx", 1}, {"text", "On"}})})}});
    // Checks the stored list rather than comparing it with one value, and the command must be a
    // GetColorEnableList with its result set.
    auto twoChoices = [](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<Dv::GetColorEnableList>(command);
        // ASSERT_* inside a lambda returns from the lambda only, which skips the later checks when
        // the cast fails or no result is stored.
        ASSERT_TRUE(get && get->isResultSet());
        // Both choices are kept, and the second one keeps its idx and text as answered.
        ASSERT_EQ(get->getResult().size(), 2u);
        EXPECT_EQ(get->getResult()[1].idx, 1);
        EXPECT_EQ(get->getResult()[1].text, "On");
    };

    // Only GetColorEnableList uses getProperties here, with an unconditional wait and the lambda
    // as its check. The native-resolution getters store the answered width 1920 and height 1080.
    // SetAutoSetup takes no value, so its set parameters carry a null value, and it is the only
    // row in this table whose failure is reported as NotAvailableNow.
    checkRows({
        {"GetColorEnable", key<Dv::GetColorEnable>(), maker<Dv::GetColorEnable>(), "control:get", code("CLE"),
         valueResult(2), OnResult::Success, stores<Dv::GetColorEnable>(2), WaitRule::ValidFuture,
         Reported::ResponseFailure},
        {"SetColorEnable", key<Dv::SetColorEnable>(), maker<Dv::SetColorEnable>(2), "control:set",
         codeValue("CLE", 2), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Unconditional,
         Reported::ResponseFailure},
        // Made by the installer: a refused registration is a response failure.
        {"WatchColorEnable", key<Dv::WatchColorEnable>(), watchMaker<Dv::WatchColorEnable>(true),
         "control:addListener", listen("CLE", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure, true},
        {"GetColorEnableList", key<Dv::GetColorEnableList>(), maker<Dv::GetColorEnableList>(),
         "control:getProperties", code("CLE"), list, OnResult::Success, twoChoices, WaitRule::Unconditional,
         Reported::ResponseFailure},
        {"GetNativeResolutionWidth", key<Fw::GetNativeResolutionWidth>(), maker<Fw::GetNativeResolutionWidth>(),
         "control:get", code("OTR+HRES"), valueResult(1920), OnResult::Success,
         stores<Fw::GetNativeResolutionWidth>(1920), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"GetNativeResolutionHeight", key<Fw::GetNativeResolutionHeight>(), maker<Fw::GetNativeResolutionHeight>(),
         "control:get", code("OTR+VRES"), valueResult(1080), OnResult::Success,
         stores<Fw::GetNativeResolutionHeight>(1080), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"WatchNativeResolutionWidth", key<Fw::WatchNativeResolutionWidth>(),
         watchMaker<Fw::WatchNativeResolutionWidth>(true), "control:addListener", listen("OTR+HRES", true),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"WatchNativeResolutionHeight", key<Fw::WatchNativeResolutionHeight>(),
         watchMaker<Fw::WatchNativeResolutionHeight>(false), "control:addListener", listen("OTR+VRES", false),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"Get3DMode", key<Dv::Get3DMode>(), maker<Dv::Get3DMode>(), "control:get", code("TDM"), valueResult(1),
         OnResult::Success, stores<Dv::Get3DMode>(1), WaitRule::ValidFuture, Reported::ResponseFailure},
        {"Set3DMode", key<Dv::Set3DMode>(), maker<Dv::Set3DMode>(1), "control:set", codeValue("TDM", 1),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Unconditional, Reported::ResponseFailure},
        {"GetIdentifyMode", key<Dv::GetIdentifyMode>(), maker<Dv::GetIdentifyMode>(), "control:get",
         code("VID+IDEN"), valueResult(3), OnResult::Success, stores<Dv::GetIdentifyMode>(3),
         WaitRule::ValidFuture, Reported::ResponseFailure},
        {"WatchIdentifyMode", key<Dv::WatchIdentifyMode>(), watchMaker<Dv::WatchIdentifyMode>(true),
         "control:addListener", listen("VID+IDEN", true), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::WatchRegistration, true},
        {"SetAutoSetup", key<Dv::SetAutoSetup>(), maker<Dv::SetAutoSetup>(), "control:set",
         codeValue("ASU", Json::Value()), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Unconditional,
         Reported::NotAvailableNow},
    });
}
