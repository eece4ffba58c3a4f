#pragma once

// The entry object of the application library: a singleton made by the GUI
// program right after its application object, and the QML singleton
// "UIController" of module "com.tavrenna.UIController". Making it prepares
// what the scene needs before it loads (screen size, every QML
// type and meta type of the library, the network check, the preferences);
// it then offers the login, the application, log and crash folders, the user
// guide, the zipped log report and the upgrade-file check.
//
// Everything runs on the GUI thread, but for the reading of an upgrade file
// the scene asks for (checkUpgradeFile), which runs on a pool task.

#include "app/status/OperatorNotice.h"
#include "app/ui/LoginAccounts.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <mutex>

class DeviceListController;
class DeviceListModel;
class PreferencesModel;
class QJSEngine;
class QQmlEngine;

class UIController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString belvaneDir READ getBelvaneDir WRITE setBelvaneDir NOTIFY dummySignal)
    Q_PROPERTY(QUrl crashDir READ getCrashDir NOTIFY dummySignal)
    Q_PROPERTY(QUrl logDir READ getLogDir NOTIFY dummySignal)
    Q_PROPERTY(bool isReleaseBuild READ getIsReleaseBuild WRITE setIsReleaseBuild NOTIFY dummySignal)
    Q_PROPERTY(bool wifiDetectedOnStartup READ getWifiDetectedOnStartup WRITE setWifiDetectedOnStartup NOTIFY dummySignal)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY dummySignal)
    Q_PROPERTY(bool upgradeFileCheckRunning READ isUpgradeFileCheckRunning NOTIFY upgradeFileCheckRunningChanged)

public:
    static UIController* m_instance;

    static QObject* singletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);
    // Deletes the singleton (the projector list controller, then its model,
    // then the preferences); the program calls it once the scene is gone.
    static void destroyInstance();

    ~UIController() override;
    UIController(const UIController&) = delete;
    UIController& operator=(const UIController&) = delete;

    Q_INVOKABLE void login(QString username, QString password);
    Q_INVOKABLE QString getBelvaneDir();
    Q_INVOKABLE QString getCurrentDir();
    // Checks an upgrade file on a pool task: returns at once; upgradeFileChecked
    // brings the outcome, and a refused file's reason comes as an error
    // toast. One check at a time: a call while one runs is ignored.
    Q_INVOKABLE void checkUpgradeFile(QString filePath);
    Q_INVOKABLE bool verifyPath(QString filePath);
    Q_INVOKABLE void generateLogReport(QString savePath);
    Q_INVOKABLE void crashApplication();
    Q_INVOKABLE void openUserGuide();
    Q_INVOKABLE PreferencesModel* getPreferencesModel();
    // Null until the first correct login.
    Q_INVOKABLE DeviceListModel* getDeviceListModel();
    Q_INVOKABLE DeviceListController* getDeviceListController();

    // A toast for the operator: shown at once when the projector list exists,
    // else kept and shown once the operator has logged in (start-up problems
    // such as a settings or log file that could not be used).
    void notifyOperator(const QString& text, int toastType);

    // True when the crash folder exists and holds no entry at all.
    bool isCrashDirEmpty();
    // The log report as generateLogReport writes it, with its outcome; a
    // report refused for want of owner-only rights says why in refusal.
    bool writeLogReport(const QString& savePath, QString* refusal = nullptr);

    QUrl getCrashDir() const;
    QUrl getLogDir() const;
    bool getIsReleaseBuild() const { return m_isReleaseBuild; }
    void setIsReleaseBuild(bool value);
    bool getWifiDetectedOnStartup() const { return m_wifiDetectedOnStartup; }
    void setWifiDetectedOnStartup(bool value);
    QString getUserName() const { return m_userName; }
    void setUserName(const QString& value);
    bool isUpgradeFileCheckRunning() const { return m_upgradeFileCheck != nullptr; }
    float getScreenWidth() const { return m_screenWidth; }
    float getScreenHeight() const { return m_screenHeight; }

signals:
    void screenWidthChanged();
    void screenHeightChanged();
    void loginSuccess();
    void correctLogin();
    void incorrectLogin();
    void dummySignal();
    void upgradeFileCheckRunningChanged();
    void upgradeFileChecked(QString filePath, bool accepted);

public slots:
    static UIController* getInstance();
    void correctLoginHandler();
    void setBelvaneDir(QString belvaneDir);
    QString getDefaultBelvaneDir();
    void saveScreenSize();

private:
    struct UpgradeFileVerdict {
        bool accepted = false;
        QString failure;
    };

    UIController();
    void initialize();
    void registerTypes();
    void reportOutcome(const QString& text, int toastType);
    void showPendingToasts();

    float m_screenWidth;
    float m_screenHeight;
    bool m_isReleaseBuild = false;
    bool m_wifiDetectedOnStartup = false;
    LoginAccounts m_accounts;
    QString m_userName;
    std::mutex m_loginLock;
    PreferencesModel* m_preferencesModel = nullptr;
    // Made by the first correct login.
    DeviceListModel* m_deviceListModel = nullptr;
    DeviceListController* m_deviceListController = nullptr;
    // Toasts waiting for the projector list to show them.
    QList<OperatorNotice> m_pendingToasts;
    // The upgrade-file check under way, if any.
    QFutureWatcher<UpgradeFileVerdict>* m_upgradeFileCheck = nullptr;
};
