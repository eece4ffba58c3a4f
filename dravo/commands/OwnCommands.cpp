/*
 * Implements the command objects of the catalogue that carry their own parameters and results. A
 * caller builds each command with its request parameters, a handler later writes the device's
 * answer back through the setters, and the caller reads it afterwards. Commands with a typed
 * result keep a separate flag beside it, and getResult throws CmdResultNotAvailableException until
 * setResult has raised that flag. The file-name and item members stay empty until a handler fills
 * them. The watch commands build a code-based notification matcher when the caller passes none.
 */
#include "dravo/commands/OwnCommands.h"

#include "dravo/connection/DravoWatchCandidateMsg.h"

#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"

#include <exception>
#include <functional>
#include <utility>

namespace Tavrenna::DravoDevice {

using Tavrenna::Ostrabel::Device::typeName;
using Tavrenna::Ostrabel::Device::Exceptions::CmdResultNotAvailableException;

// ---------------------------------------------------------------------------

GetKeystone1d::GetKeystone1d(const std::string& mode) : m_mode(mode), m_result(), m_resultSet(false) {}

GetKeystone1d::~GetKeystone1d() = default;

std::string GetKeystone1d::getMode()
{
    return m_mode;
}

const Keystone1dSettings& GetKeystone1d::getResult() const
{
    // The flag decides, not the value: m_result is default-constructed, so a stored result equal
    // to that default still counts once setResult has run.
    if (!m_resultSet) {
        throw CmdResultNotAvailableException(typeName<const GetKeystone1d*>());
    }
    return m_result;
}

bool GetKeystone1d::isResultSet() const
{
    return m_resultSet;
}

void GetKeystone1d::setResult(const Keystone1dSettings& result)
{
    // A handler may pass getResult() straight back, which is a reference to m_result itself; the
    // copy is skipped then, but the result is still marked as set.
    if (&result != &m_result) {
        m_result = result;
    }
    m_resultSet = true;
}

// ---------------------------------------------------------------------------

ProfileExportCmd::ProfileExportCmd(int profileID, ProfileExportMode mode, const std::string& desiredFileName)
    : m_profileID(profileID)
    , m_exportMode(mode)
    , m_backendProvidedProfileFileName()
    , m_desiredProfileFileName(desiredFileName)
{
}

ProfileExportCmd::~ProfileExportCmd() = default;

int ProfileExportCmd::getProfileID()
{
    return m_profileID;
}

void ProfileExportCmd::setProfileID(int profileID)
{
    m_profileID = profileID;
}

std::string ProfileExportCmd::getExportModeString()
{
    // Switching on the int lets a mode outside the two enumerators (for example, one cast from 2)
    // reach the default branch and give the empty text instead of being rejected.
    switch (static_cast<int>(m_exportMode)) {
    case ExportToUsb:
        return "usb";
    case ExportToRemote:
        return "remote";
    default:
        return std::string();
    }
}

std::string ProfileExportCmd::getDesiredProfileFileName()
{
    return m_desiredProfileFileName;
}

std::string ProfileExportCmd::getBackendProvidedProfileFileName()
{
    return m_backendProvidedProfileFileName;
}

void ProfileExportCmd::setBackendProvidedProfileFileName(const std::string& fileName)
{
    m_backendProvidedProfileFileName = fileName;
}

// ---------------------------------------------------------------------------

QueryProfileCmd::QueryProfileCmd(QueryContext target, const std::string& profileName)
    : m_target(target), m_targetProfileName(profileName), m_targetProfileIndex(-1), m_items()
{
}

QueryProfileCmd::QueryProfileCmd(QueryContext target, int profileIndex)
    : m_target(target), m_targetProfileName(), m_targetProfileIndex(profileIndex), m_items()
{
}

QueryProfileCmd::~QueryProfileCmd() = default;

QueryProfileCmd::QueryContext QueryProfileCmd::getTarget()
{
    return m_target;
}

std::string QueryProfileCmd::getTargetProfileName()
{
    return m_targetProfileName;
}

int QueryProfileCmd::getTargetProfileIndex()
{
    return m_targetProfileIndex;
}

std::list<ProfileQueryInfo> QueryProfileCmd::getItems()
{
    return m_items;
}

void QueryProfileCmd::setItems(const std::list<ProfileQueryInfo>& items)
{
    // The same self-reference guard as the result setters. There is no flag here, so an empty list
    // from getItems cannot tell "not yet set" from "the device reported no items".
    if (&items != &m_items) {
        m_items = items;
    }
}

// ---------------------------------------------------------------------------

RestoreProfileCmd::RestoreProfileCmd(RestoreContext target, const std::string& profileName, std::list<int> items)
    : m_target(target), m_targetProfileName(profileName), m_targetProfileIndex(-1), m_items(std::move(items))
{
}

// The list is taken by value and moved in, so a caller that moves its list in avoids a copy. The
// order of the items is kept as given.
RestoreProfileCmd::RestoreProfileCmd(RestoreContext target, int profileIndex, std::list<int> items)
    : m_target(target), m_targetProfileName(), m_targetProfileIndex(profileIndex), m_items(std::move(items))
{
}

RestoreProfileCmd::~RestoreProfileCmd() = default;

RestoreProfileCmd::RestoreContext RestoreProfileCmd::getTarget()
{
    return m_target;
}

std::string RestoreProfileCmd::getTargetProfileName()
{
    return m_targetProfileName;
}

int RestoreProfileCmd::getTargetProfileIndex()
{
    return m_targetProfileIndex;
}

std::list<int> RestoreProfileCmd::getItems()
{
    return m_items;
}

// ---------------------------------------------------------------------------

SetProfileBackupCmd::SetProfileBackupCmd(const std::string& desiredBackupFileName)
    : m_desiredBackupFileName(desiredBackupFileName), m_backendProvidedBackupFileName()
{
}

SetProfileBackupCmd::~SetProfileBackupCmd() = default;

std::string SetProfileBackupCmd::getDesiredBackupFileName()
{
    return m_desiredBackupFileName;
}

std::string SetProfileBackupCmd::getBackendProvidedBackupFileName()
{
    return m_backendProvidedBackupFileName;
}

void SetProfileBackupCmd::setBackendProvidedBackupFileName(const std::string& fileName)
{
    m_backendProvidedBackupFileName = fileName;
}

// ---------------------------------------------------------------------------

SetManualNetworkSettingsCmd::SetManualNetworkSettingsCmd(NetworkSettings settings)
    : m_settings(std::move(settings)), m_errorString()
{
}

SetManualNetworkSettingsCmd::~SetManualNetworkSettingsCmd() = default;

NetworkSettings SetManualNetworkSettingsCmd::getSettings()
{
    return m_settings;
}

std::string SetManualNetworkSettingsCmd::errorString()
{
    return m_errorString;
}

void SetManualNetworkSettingsCmd::setErrorString(std::string errorString)
{
    m_errorString = std::move(errorString);
}

// ---------------------------------------------------------------------------

SetSnmpNetworkSettingsCmd::SetSnmpNetworkSettingsCmd(SnmpSettings settings)
    : m_settings(std::move(settings)), m_errorString()
{
}

SetSnmpNetworkSettingsCmd::~SetSnmpNetworkSettingsCmd() = default;

SnmpSettings SetSnmpNetworkSettingsCmd::getSettings()
{
    return m_settings;
}

std::string SetSnmpNetworkSettingsCmd::errorString()
{
    return m_errorString;
}

void SetSnmpNetworkSettingsCmd::setErrorString(std::string errorString)
{
    m_errorString = std::move(errorString);
}

// ---------------------------------------------------------------------------

StatusItemCmd::StatusItemCmd(const std::string& code, int index)
    : m_code(code), m_index(index), m_result(), m_resultSet(false)
{
}

StatusItemCmd::~StatusItemCmd() = default;

std::string StatusItemCmd::getCode()
{
    return m_code;
}

int StatusItemCmd::getIndex()
{
    return m_index;
}

const StatusItem& StatusItemCmd::getResult() const
{
    if (!m_resultSet) {
        throw CmdResultNotAvailableException(typeName<const StatusItemCmd*>());
    }
    return m_result;
}

bool StatusItemCmd::isResultSet() const
{
    return m_resultSet;
}

void StatusItemCmd::setResult(const StatusItem& result)
{
    if (&result != &m_result) {
        m_result = result;
    }
    m_resultSet = true;
}

// ---------------------------------------------------------------------------

StatusItemsCmd::StatusItemsCmd(const std::string& code) : m_code(code), m_result(), m_resultSet(false) {}

StatusItemsCmd::~StatusItemsCmd() = default;

std::string StatusItemsCmd::getCode()
{
    return m_code;
}

const std::vector<StatusItem>& StatusItemsCmd::getResult() const
{
    if (!m_resultSet) {
        throw CmdResultNotAvailableException(typeName<const StatusItemsCmd*>());
    }
    return m_result;
}

bool StatusItemsCmd::isResultSet() const
{
    return m_resultSet;
}

void StatusItemsCmd::setResult(const std::vector<StatusItem>& result)
{
    if (&result != &m_result) {
        m_result = result;
    }
    m_resultSet = true;
}

// ---------------------------------------------------------------------------

MenuCmd::MenuCmd(const std::string& code, bool addListener)
    : m_code(code), m_addListener(addListener), m_result(), m_resultSet(false)
{
}

MenuCmd::~MenuCmd() = default;

std::string MenuCmd::getCode()
{
    return m_code;
}

bool MenuCmd::getAddListener()
{
    return m_addListener;
}

void MenuCmd::setResult(std::shared_ptr<MenuItem> result)
{
    // Passing a null pointer still marks the result as set; getResult then returns that null
    // pointer without throwing. Each getResult hands out another owner of the same tree.
    m_result = std::move(result);
    m_resultSet = true;
}

bool MenuCmd::isResultSet()
{
    return m_resultSet;
}

std::shared_ptr<MenuItem> MenuCmd::getResult()
{
    if (!m_resultSet) {
        throw CmdResultNotAvailableException(typeName<const MenuCmd*>());
    }
    return m_result;
}

// ---------------------------------------------------------------------------

template class MenuSetCmd<int>;

// Out-of-line members of the text specialization. m_accepted starts false and changes only through
// setAccepted.
MenuSetCmd<std::string>::MenuSetCmd(const std::string& code, std::string value)
    : m_code(code), m_value(std::move(value)), m_accepted(false)
{
}

MenuSetCmd<std::string>::~MenuSetCmd() = default;

std::string MenuSetCmd<std::string>::getCode() const
{
    return m_code;
}

const std::string& MenuSetCmd<std::string>::getValue() const
{
    return m_value;
}

void MenuSetCmd<std::string>::setResult(std::string&& value)
{
    // Moving m_value into itself would leave it in an unspecified state, so a self-reference is
    // skipped. m_accepted is left alone, so setResult and setAccepted may be called in either
    // order.
    if (&value != &m_value) {
        m_value = std::move(value);
    }
}

bool MenuSetCmd<std::string>::isAccepted() const
{
    return m_accepted;
}

void MenuSetCmd<std::string>::setAccepted(bool accepted)
{
    m_accepted = accepted;
}

// ---------------------------------------------------------------------------

namespace {

// Takes the notifications whose "params" "code" is the given code. A code
// that is no text takes nothing.
std::function<bool(const Ostrabel::Device::IWatchCandidateMsg&)> codeMatcher(const std::string& code)
{
    // The code is captured by value, so the matcher stays valid after the constructor's argument
    // is gone, and every watch keeps its own copy.
    return [code](const Ostrabel::Device::IWatchCandidateMsg& msg) {
        // Messages of any other concrete type never match, whatever their content.
        const auto* candidate = dynamic_cast<const DravoWatchCandidateMsg*>(&msg);
        if (!candidate) {
            return false;
        }
        // An exception from getCode becomes a plain non-match, so it does not escape into whatever
        // runs the matcher over incoming notifications.
        try {
            return candidate->getCode() == code;
        } catch (const std::exception&) {
            return false;
        }
    };
}

} // namespace

// Base classes are initialised before members, whatever the order of the list, so codeMatcher
// still sees menuCode intact before m_menuCode moves it away. For example, menu code "PIC" with no
// matcher gives a watch that takes the notifications whose code is "PIC".
WatchMenuItem::WatchMenuItem(std::string menuCode, std::string key, bool sendNow, Listener listener,
                             Matcher matcher)
    : CommandBase(std::move(key), sendNow, std::move(listener), matcher ? std::move(matcher) : codeMatcher(menuCode))
    , m_menuCode(std::move(menuCode))
{
}

WatchMenuItem::~WatchMenuItem() = default;

std::string WatchMenuItem::getMenuCode() const
{
    return m_menuCode;
}

// The key and the fallback matcher are both built from controlCode in the base initialiser, before
// m_controlCode moves it. For example, "CHA" gives the key "CHAList" and matches the code "CHA".
// The default empty code gives the key "List".
WatchDropDownList::WatchDropDownList(std::string controlCode, bool sendNow, Listener listener, Matcher matcher)
    : CommandBase(controlCode + "List", sendNow, std::move(listener),
                  matcher ? std::move(matcher) : codeMatcher(controlCode))
    , m_controlCode(std::move(controlCode))
{
}

WatchDropDownList::~WatchDropDownList() = default;

std::string WatchDropDownList::getControlCode() const
{
    return m_controlCode;
}

// Unlike the other two watches, there is no code-based fallback here: the matcher goes to the base
// exactly as the caller gave it, even when it is empty.
WatchStatusItems::WatchStatusItems(std::string notifyMethod, std::string key, bool sendNow, Listener listener,
                                   Matcher matcher)
    : CommandBase(std::move(key), sendNow, std::move(listener), std::move(matcher))
    , m_notifyMethod(std::move(notifyMethod))
{
}

WatchStatusItems::~WatchStatusItems() = default;

std::string WatchStatusItems::getNotifyMethod() const
{
    return m_notifyMethod;
}

} // namespace Tavrenna::DravoDevice
