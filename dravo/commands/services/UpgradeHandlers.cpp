// The installer's commands: where to upload a package, its progress while it
// installs, its version and time, a package taken from the device's USB
// store, clearing a finished state, cancelling and rebooting.

#include "dravo/commands/services/ServiceHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

const Json::Value noMembers(Json::objectValue);

Json::Value firmwareName()
{
    Json::Value params(Json::objectValue);
    params["name"] = "TPC";
    return params;
}

Json::Value packagePath(const Fw::SetCmd<std::string>& command)
{
    Json::Value params(Json::objectValue);
    params["path"] = command.getValue();
    return params;
}

} // namespace

// The package path tests "error" first and keeps the device's message as its
// result; an answer with neither "error" nor "result" is a failure. The ready
// query looks only at "error": with a message it is kept and reported as
// failure, without one nothing is reported, and no "error" is success.
//            class                  viewed as              access request                                           wait       source    convert                store          failure parameter test
DRAVO_GET_ROW(GetUpgradeStatus,      GetUpgradeStatus,      plain, methodRequest("installer:getStatus"),             immediate, result(), Read::processState,    Store::Always, failed)
DRAVO_GET_ROW(GetUpgradeUploadPath,  GetUpgradeUploadPath,  plain, methodRequest("installer:getUploadPath", noMembers), immediate, result(), Read::text,          Store::Always, failed)
DRAVO_GET_ROW(GetUpgradeVersion,     GetUpgradeVersion,     plain, methodRequest("installer:getAppVersion", firmwareName()), immediate, result(), Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetUpgradeTime,        GetUpgradeTime,        plain, methodRequest("installer:getLastUpgradeTime"),    immediate, result(), Read::unsignedInteger, Store::Always, failed)
DRAVO_GET_ROW(GetUpgradePackagePath, GetUpgradePackagePath, plain, methodRequest("system:getUsbPath"),               immediate, result(), Read::text,            Store::Always, failed, nullptr, ResultTest::ErrorFirst)
DRAVO_GET_ROW(GetUpgradeReady,       GetUpgradeReady,       plain, methodRequest("installer:clearStatus"),           immediate, result(), Read::text,            Store::Always, failed, nullptr, ResultTest::ErrorMessage)

// Cancelling succeeds only when the installer answers 0 or 1.
//            class                viewed as            access request                                         wait       value        check            check when failure
DRAVO_SET_ROW(SetUpgradeLocalFile, SetUpgradeLocalFile, plain, methodRequest("installer:startLocalInstall"), guarded,   packagePath, nullptr,         always,    failed)
DRAVO_SET_ROW(DoUpgradeCancel,     Cmd,                 plain, methodRequest("installer:cancel"),            immediate, nullptr,     Answer::zeroOrOne, always,  failed)
DRAVO_SET_ROW(DoUpgradeReboot,     Cmd,                 plain, methodRequest("installer:reboot"),            guarded,   nullptr,     nullptr,         always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
