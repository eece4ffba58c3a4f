#pragma once

// Command classes of the catalogue that carry members of their own (the rows
// marked OWN in CommandCatalogue.def): the parameters a caller gives, the
// results a handler stores and their accessors. All are copyable; a copy takes
// every member (a copied MenuCmd shares the menu tree of its source).

#include "dravo/commands/CatalogueSupport.h"

#include <list>
#include <string>
#include <vector>

namespace Tavrenna::DravoDevice {

// Reads the one-dimensional keystone of the given mode.
class GetKeystone1d : public Cmd {
public:
    using ResultType = Keystone1dSettings;

    explicit GetKeystone1d(const std::string& mode);
    ~GetKeystone1d() override;

    std::string getMode();
    // Throws CmdResultNotAvailableException until a result was set.
    const Keystone1dSettings& getResult() const;
    bool isResultSet() const;
    void setResult(const Keystone1dSettings& result);

private:
    std::string m_mode;
    Keystone1dSettings m_result;
    bool m_resultSet;
};

// Exports a stored profile to the USB store or the remote store.
class ProfileExportCmd : public Cmd {
public:
    enum ProfileExportMode : int {
        ExportToUsb = 0,    // "usb"
        ExportToRemote = 1, // "remote"
    };

    ProfileExportCmd(int profileID, ProfileExportMode mode, const std::string& desiredFileName);
    ~ProfileExportCmd() override;

    int getProfileID();
    void setProfileID(int profileID);
    // The text sent as "type": "usb", "remote", or empty for any other mode.
    std::string getExportModeString();
    std::string getDesiredProfileFileName();
    // The file name that the projector reports; empty until the handler sets it.
    std::string getBackendProvidedProfileFileName();
    void setBackendProvidedProfileFileName(const std::string& fileName);

private:
    int m_profileID;
    ProfileExportMode m_exportMode;
    std::string m_backendProvidedProfileFileName;
    std::string m_desiredProfileFileName;
};

// Asks for the items of a profile, by file name or by index.
class QueryProfileCmd : public Cmd {
public:
    enum QueryContext : int {
        QueryUsbFile = 0,    // a profile file in the USB store, by file name
        QueryLocal = 1,      // a profile in the projector's own store, by index
        QueryRemoteFile = 2, // a profile file in the remote store, by file name
    };

    // By name: the index is -1.
    QueryProfileCmd(QueryContext target, const std::string& profileName);
    // By index: the name is empty.
    QueryProfileCmd(QueryContext target, int profileIndex);
    ~QueryProfileCmd() override;

    QueryContext getTarget();
    std::string getTargetProfileName();
    int getTargetProfileIndex();
    // The items the projector reported; empty until the handler sets them.
    std::list<ProfileQueryInfo> getItems();
    void setItems(const std::list<ProfileQueryInfo>& items);

private:
    QueryContext m_target;
    std::string m_targetProfileName;
    int m_targetProfileIndex;
    std::list<ProfileQueryInfo> m_items;
};

// Restores chosen items of a profile, by file name or by index.
class RestoreProfileCmd : public Cmd {
public:
    enum RestoreContext : int {
        RestoreUsbFile = 0, // a profile file in the USB store, by file name
        RestoreLocal = 1,   // a profile in the projector's own store, by index
    };

    // By name: the index is -1.
    RestoreProfileCmd(RestoreContext target, const std::string& profileName, std::list<int> items);
    // By index: the name is empty.
    RestoreProfileCmd(RestoreContext target, int profileIndex, std::list<int> items);
    ~RestoreProfileCmd() override;

    RestoreContext getTarget();
    std::string getTargetProfileName();
    int getTargetProfileIndex();
    // The items to restore, in the order the caller gave them.
    std::list<int> getItems();

private:
    RestoreContext m_target;
    std::string m_targetProfileName;
    int m_targetProfileIndex;
    std::list<int> m_items;
};

// Makes a profile backup file.
class SetProfileBackupCmd : public Cmd {
public:
    explicit SetProfileBackupCmd(const std::string& desiredBackupFileName);
    ~SetProfileBackupCmd() override;

    std::string getDesiredBackupFileName();
    // The file name that the projector reports; empty until the handler sets it.
    std::string getBackendProvidedBackupFileName();
    void setBackendProvidedBackupFileName(const std::string& fileName);

private:
    std::string m_desiredBackupFileName;
    std::string m_backendProvidedBackupFileName;
};

// Sets a manual network address; a refusal leaves the device's message here.
class SetManualNetworkSettingsCmd : public Cmd {
public:
    explicit SetManualNetworkSettingsCmd(NetworkSettings settings);
    ~SetManualNetworkSettingsCmd() override;

    NetworkSettings getSettings();
    std::string errorString();
    void setErrorString(std::string errorString);

private:
    NetworkSettings m_settings;
    std::string m_errorString;
};

// Sets the SNMP address; a refusal leaves the device's message here.
class SetSnmpNetworkSettingsCmd : public Cmd {
public:
    explicit SetSnmpNetworkSettingsCmd(SnmpSettings settings);
    ~SetSnmpNetworkSettingsCmd() override;

    SnmpSettings getSettings();
    std::string errorString();
    void setErrorString(std::string errorString);

private:
    SnmpSettings m_settings;
    std::string m_errorString;
};

// Reads one status item of a status code.
class StatusItemCmd : public Cmd {
public:
    using ResultType = StatusItem;

    StatusItemCmd(const std::string& code, int index);
    ~StatusItemCmd() override;

    std::string getCode();
    int getIndex();
    // Throws CmdResultNotAvailableException until a result was set.
    const StatusItem& getResult() const;
    bool isResultSet() const;
    void setResult(const StatusItem& result);

private:
    std::string m_code;
    int m_index;
    StatusItem m_result;
    bool m_resultSet;
};

// Reads all status items of a status code.
class StatusItemsCmd : public Cmd {
public:
    using ResultType = std::vector<StatusItem>;

    explicit StatusItemsCmd(const std::string& code);
    ~StatusItemsCmd() override;

    std::string getCode();
    // Throws CmdResultNotAvailableException until a result was set.
    const std::vector<StatusItem>& getResult() const;
    bool isResultSet() const;
    void setResult(const std::vector<StatusItem>& result);

private:
    std::string m_code;
    std::vector<StatusItem> m_result;
    bool m_resultSet;
};

// Reads a menu as a tree of MenuItem. The tree is shared: it lives as long as
// the command, a copy of it or a caller that keeps the pointer, and is deleted
// with the last of them. Nobody deletes it by hand, and it is never handed to
// an item model that would take it over (move its rows out with takeRow).
class MenuCmd : public Cmd {
public:
    MenuCmd(const std::string& code, bool addListener);
    ~MenuCmd() override;

    std::string getCode();
    bool getAddListener();
    void setResult(std::shared_ptr<MenuItem> result);
    bool isResultSet();
    // Throws CmdResultNotAvailableException until a result was set.
    std::shared_ptr<MenuItem> getResult();

private:
    std::string m_code;
    bool m_addListener;
    std::shared_ptr<MenuItem> m_result;
    bool m_resultSet;
};

// Sets the value of one menu item.
template <typename T>
class MenuSetCmd : public Cmd {
public:
    MenuSetCmd(const std::string& code, T value) : m_code(code), m_value(std::move(value)) {}
    ~MenuSetCmd() override = default;

    std::string getCode() const { return m_code; }
    const T& getValue() const { return m_value; }

private:
    std::string m_code;
    T m_value;
};

// The text instance also keeps whether the device accepted the value; its
// handler writes the device's answer (the reported value, or the error
// message) back into the value.
template <>
class MenuSetCmd<std::string> : public Cmd {
public:
    MenuSetCmd(const std::string& code, std::string value);
    ~MenuSetCmd() override;

    std::string getCode() const;
    const std::string& getValue() const;
    // Moves the text into the value; sets no flag.
    void setResult(std::string&& value);
    bool isAccepted() const;
    void setAccepted(bool accepted);

private:
    std::string m_code;
    std::string m_value;
    bool m_accepted;
};

extern template class MenuSetCmd<int>;

// Watches a menu item; the watch carries the menu code its request names.
// Without a matcher of its own it takes the notifications whose "params"
// "code" is that menu code.
class WatchMenuItem : public WatchCmd<std::shared_ptr<MenuItem>> {
public:
    using CommandBase = WatchCmd<std::shared_ptr<MenuItem>>;
    using CommandBase::CommandBase;
    WatchMenuItem(std::string menuCode, std::string key, bool sendNow, Listener listener = Listener(),
                  Matcher matcher = Matcher());
    ~WatchMenuItem() override;

    std::string getMenuCode() const;

private:
    std::string m_menuCode;
};

// Watches the choices of a drop-down control; the watch carries the control
// code its request names. Its key is that code followed by "List", the key
// under which the connection converts the code's list notifications. Without
// a matcher of its own it takes the notifications whose "params" "code" is
// the control code.
class WatchDropDownList : public WatchCmd<std::vector<DropDownItemInfo>> {
public:
    using CommandBase = WatchCmd<std::vector<DropDownItemInfo>>;
    explicit WatchDropDownList(std::string controlCode = std::string(), bool sendNow = false,
                               Listener listener = Listener(), Matcher matcher = Matcher());
    ~WatchDropDownList() override;

    std::string getControlCode() const;

private:
    std::string m_controlCode;
};

// Watches status items; the watch carries the notification method that its
// registration asks the device to send.
class WatchStatusItems : public WatchCmd<std::vector<StatusItem>> {
public:
    using CommandBase = WatchCmd<std::vector<StatusItem>>;
    using CommandBase::CommandBase;
    WatchStatusItems(std::string notifyMethod, std::string key, bool sendNow, Listener listener = Listener(),
                     Matcher matcher = Matcher());
    ~WatchStatusItems() override;

    std::string getNotifyMethod() const;

private:
    std::string m_notifyMethod;
};

} // namespace Tavrenna::DravoDevice
