#pragma once

// The projector list as the device list controller and the UI controller
// work on it: rows, check count, toasts, the stored list and the progress of
// a command walk. Implemented by DeviceListModel; the roles of a row are
// named here so that every user of the list reads the same numbers.

#include <QList>
#include <QString>

#include <memory>

class QStandardItem;
class DravoCommandWrapper;

class IDeviceListModel {
public:
    // The data roles of a row (one item in column 0).
    enum Role : int {
        role_IPAddress = 0,          // Qt::DisplayRole: the address, the row's key
        role_Checked = 10,           // Qt::CheckStateRole: 2 checked, 0 unchecked
        role_Name = 256,             // Qt::UserRole
        role_ID = 257,
        role_PowerString = 258,
        role_PowerColour = 259,
        role_CoolDownTime = 260,
        role_HealthString = 261,
        role_HealthColour = 262,
        role_ShutterString = 263,
        role_ShutterColour = 264,
        role_Software = 265,
        role_TestPatternDescription = 266,
        role_TestPatternFileName = 267,
        role_ColourEnable = 268,
        role_UploadProgress = 269,
        role_UpgradeProgress = 270,
        role_UpgradeStatus = 271,
        role_DownloadProgress = 272,
        role_InterrogatorProgress = 273,
        role_InterrogatorStatus = 274,
        // Not visible to the scene:
        role_ReconnectionState = 275, // DeviceListModel::ReconnectionState
        role_CommandWrapper = 276,    // DravoCommandWrapper*
        role_SerialCommunicator = 277, // SerialCommunicator*
        // Visible to the scene: the texts the row shows that are made from the
        // values above (see RowTexts), kept in step by the model.
        role_SoftwareString = 278,
        role_ColourEnableString = 279,
        role_UpgradeString = 280,
        role_InterrogatorString = 281
    };

    // The largest number of rows that adding accepts.
    static constexpr int MAX_PROJECTORS = 256;

    virtual bool addEntry(QString ipAddress, bool programmatic, int maximum) = 0;
    virtual void reconnect(QString ipAddress) = 0;
    virtual int getCheckedCount() const = 0;
    virtual void showToast(QString text, int type, bool programmatic) = 0;
    // A new row; an id of 0 stands for a projector that has not told its ID
    // (the row holds none).
    virtual QStandardItem* createItem(QString ipAddress, QString name, int id, bool checked) = 0;
    virtual void updatePower(QString ipAddress, int power, bool enabled) = 0;
    virtual void loadDeviceList() = 0;
    virtual void saveDeviceList() = 0;
    virtual void setCommandProgressMax(int maximum) = 0;
    virtual void setCommandProgress(int value) = 0;
    virtual void incrementProgress() = 0;
    virtual bool isLantrelInstalled() = 0;
    virtual int rowCount() const = 0;
    virtual QStandardItem* item(int row, int column) const = 0;
    virtual void insertColumn(int column, const QList<QStandardItem*>& items) = 0;

    // The command wrapper of a row, shared: a task that uses a wrapper off the
    // GUI thread holds this, so that removing the row meanwhile does not free
    // it (it goes once the last holder lets go). Empty when the item has none.
    // Call on the GUI thread.
    virtual std::shared_ptr<DravoCommandWrapper> sharedCommandWrapper(QStandardItem* item) const = 0;

protected:
    // Not deleted through the interface.
    ~IDeviceListModel() = default;
};
