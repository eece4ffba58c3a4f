// Small system and service queries: the cool-down time and its watch, an
// entry in the device's log, a reset to factory defaults, the licence
// notices, the built-in health tests and their results, the software modules
// and the three LOS data queries.

#include "dravo/commands/services/ServiceHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using Read::NotArray;

namespace {

using NumberedTexts = std::vector<std::pair<int, std::string>>;

const Json::Value noMembers(Json::objectValue);

// The health-test queries are "BST+TEST" control gets told apart by their
// modifier: 76 lists the tests, 86 reports the results of one.
constexpr int HEALTH_TEST_LIST = 76;
constexpr int HEALTH_TEST_RESULT = 86;

// Licences: a "result" that is not a list calls no callback.
constexpr auto licenceList =
    &Read::arrayOf<ProjectorLicenseInfo, &DravoUtilities::convertValueToProjectorLicenseInfo, NotArray::Silent>;
constexpr auto healthTests = &Read::converted<NumberedTexts, &DravoUtilities::convertResponseToHealthTestList>;
constexpr auto healthTestResults =
    &Read::converted<std::vector<std::string>, &DravoUtilities::convertResponseToHealthTestResultList>;
constexpr auto moduleList = &Read::converted<NumberedTexts, &DravoUtilities::convertResponseToModuleList>;

Json::Value testNumber(Fw::GetWithParameterTestResult& command)
{
    return Json::Value(command.getParameter());
}

Json::Value usbBackup(GetWithParameterLOSRestoreUSBDataValidation& command)
{
    Json::Value params(Json::objectValue);
    params["type"] = "usb";
    params["filename"] = command.getParameter();
    return params;
}

} // namespace

// The cool-down time and the LOS flag are members of "result" ("sec", and one
// named like the method); an answer without its member calls no callback.
//            class                                        viewed as                                    access request                                                                          wait       source                                        convert            store          failure parameter
DRAVO_GET_ROW(GetSystemCooldownTime,                       GetSystemCooldownTime,                       plain, methodRequest("system:getCooldownTime", noMembers),                               immediate, resultMemberOrSilent("sec"),                  Read::integer,     Store::Always, failed)
DRAVO_GET_ROW(GetProjectorLicenses,                        GetProjectorLicenses,                        plain, methodRequest("license:getList", noMembers),                                      validOnly, result(),                                     licenceList,       Store::Always, failed)
DRAVO_GET_ROW(Fw::GetTestList,                             Fw::GetTestList,                             plain, protocolFirst(controlGet("BST+TEST", Json::Value(), HEALTH_TEST_LIST)),           guarded,   result(),                                     healthTests,       Store::Always, failed)
DRAVO_GET_ROW(Fw::GetWithParameterTestResult,              Fw::GetWithParameterTestResult,              plain, protocolFirst(controlGet("BST+TEST", Json::Value(), HEALTH_TEST_RESULT)),         guarded,   result(),                                     healthTestResults, Store::Always, failed, testNumber)
DRAVO_GET_ROW(GetModuleList,                               GetModuleList,                               plain, methodRequest("getModules", noMembers),                                           immediate, result(),                                     moduleList,        Store::Always, failed)
DRAVO_GET_ROW(GetGetLOSCategoryId,                         GetGetLOSCategoryId,                         plain, methodRequest("losData:getLosCategoryId"),                                        immediate, result(),                                     Read::integer,     Store::Always, failed)
DRAVO_GET_ROW(GetGetLosExists,                             GetGetLosExists,                             plain, methodRequest("losData:getLosExists"),                                            immediate, resultMemberOrSilent("losData:getLosExists"), Read::boolean,     Store::Always, failed)
DRAVO_GET_ROW(GetWithParameterLOSRestoreUSBDataValidation, GetWithParameterLOSRestoreUSBDataValidation, plain, methodRequest("losData:verifyBackup"),                                            immediate, result(),                                     Read::integer,     Store::Always, failed, usbBackup)

//            class                     viewed as                 access request           wait     value        check    check when failure
DRAVO_SET_ROW(Fw::SetProjectorLogEntry, Fw::SetProjectorLogEntry, plain, controlSet("LOG"), guarded, Value::text,    nullptr, always, failed)
DRAVO_SET_ROW(SetResetFactoryDefaults,  SetResetFactoryDefaults,  plain, controlSet("DEF"), guarded, Value::integer, nullptr, always, failed)

//              class                    access  request                                                             wait     failure
DRAVO_WATCH_ROW(WatchSystemCooldownTime, tested, methodListen("system:addListener", "system:notifyCooldownTime"), guarded, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
