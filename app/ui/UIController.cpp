// The UI controller: start-up preparation, QML registration, login and the
// services it offers the scene.

#include "app/ui/UIController.h"

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/licences/LicensesAgreementModel.h"
#include "app/logviewer/LogViewerController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/proxymodels/SortFilterProxyModel.h"
#include "app/proxymodels/TestPatternFilterProxyModel.h"
#include "app/reports/LogReport.h"
#include "app/reports/UpgradeFileCheck.h"
#include "app/selection/ItemMultiSelector.h"
#include "app/serial/SerialCommandFavoritesModel.h"
#include "app/status/ColourEnableColours.h"
#include "app/status/ConnectionStatus.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskPool.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/ui/NetworkInterfaceCheck.h"
#include "app/ui/ProjectorPageCheck.h"
#include "app/ui/WidgetScheme.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/PropertiesItemList.h"
#include "discovery/DeviceInfo.h"
#include "platform/crash/CrashReporter.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/ChildEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>

// Created on first use by getInstance(). It is reset by destroyInstance() and by the destructor of
// the instance it points to.
UIController* UIController::m_instance = nullptr;

namespace {

const QString SCREEN_WIDTH_KEY = QStringLiteral("screenWidthCMeters");
const QString SCREEN_HEIGHT_KEY = QStringLiteral("screenHeightCMeters");
const QString USER_GUIDE_FILE_NAME = QStringLiteral("Belvane_User_Guide.pdf");

// The fallback is in centimetres and is used when the key is absent. saveScreenSize() stores the
// value as text, and toFloat() gives 0 for text that is not a number.
float readScreenValue(const QString& key, double fallback)
{
    AppSettings::Lock guard = settings.lock();
    return settings.value(key, fallback).toFloat();
}

} // namespace

UIController* UIController::getInstance()
{
    // The first call creates the controller without a parent; later calls return that object until
    // destroyInstance().
    if (!m_instance)
        m_instance = new UIController;
    return m_instance;
}

QObject* UIController::singletonProvider(QQmlEngine*, QJSEngine*)
{
    UIController* instance = getInstance();
    // C++ ownership keeps the QML engine from deleting the shared instance, which
    // destroyInstance() deletes.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

void UIController::destroyInstance()
{
    // The destructor also clears m_instance; clearing it here again leaves it null either way.
    delete m_instance;
    m_instance = nullptr;
}

UIController::UIController()
    : QObject(nullptr),
      m_screenWidth(readScreenValue(SCREEN_WIDTH_KEY, 90.5)),
      m_screenHeight(readScreenValue(SCREEN_HEIGHT_KEY, 72))
{
    // The web engine is set up by the program before its application object
    // exists, the only time Qt allows; see main().
    initialize();
    // Made before the scheme and the corrections below read it.
    m_preferencesModel = new PreferencesModel;
    // The widget windows (file dialogs) wear the scheme of the pages.
    WidgetScheme::apply(m_preferencesModel->getUseDarkScheme());
    connect(m_preferencesModel, &PreferencesModel::useDarkSchemeChanged, this,
            [this] { WidgetScheme::apply(m_preferencesModel->getUseDarkScheme()); });

    // What went wrong with the settings file before the scene could show it
    // waits for the login; later failed saves are shown as they happen.
    connect(&settings, &AppSettings::saveFailed, this,
            [this](const QString& message) { notifyOperator(message, ToastType::Error); }, Qt::QueuedConnection);
    // Before login m_deviceListModel is null, so notifyOperator() only appends these problems to
    // m_pendingToasts. correctLoginHandler() shows them later.
    const QString openProblem = settings.loadProblem();
    if (!openProblem.isEmpty())
        notifyOperator(openProblem, ToastType::Error);
    const QString saveProblem = settings.saveProblem();
    if (!saveProblem.isEmpty())
        notifyOperator(saveProblem, ToastType::Error);
    // The preference model's corrections take the same pending path, after the settings problems.
    for (const OperatorNotice& correction : m_preferencesModel->takeCorrections())
        notifyOperator(correction.text, correction.type);

    // A change of either dimension saves both.
    connect(this, &UIController::screenWidthChanged, this, &UIController::saveScreenSize);
    connect(this, &UIController::screenHeightChanged, this, &UIController::saveScreenSize);
    // Every emitter of correctLogin, login() included, goes through the handler that builds the
    // projector list.
    connect(this, &UIController::correctLogin, this, &UIController::correctLoginHandler);
    // Set directly instead of through setIsReleaseBuild(), so no dummySignal is emitted during
    // construction.
    m_isReleaseBuild = true;
}

UIController::~UIController()
{
    // The controller's destruction still uses the model (it saves the list).
    delete m_deviceListController;
    // The preferences model is deleted last, because both the model and the controller were built
    // on it.
    m_deviceListController = nullptr;
    delete m_deviceListModel;
    m_deviceListModel = nullptr;
    delete m_preferencesModel;
    // Cleared only when the singleton itself is destroyed, so deleting another instance leaves the
    // pointer intact.
    if (m_instance == this)
        m_instance = nullptr;
}

void UIController::initialize()
{
    registerTypes();
    // Looked at once, at construction. Later network changes show only through
    // setWifiDetectedOnStartup().
    m_wifiDetectedOnStartup = NetworkInterfaceCheck::wifiDetectedOnThisMachine();
}

void UIController::registerTypes()
{
    qRegisterMetaType<DravoCommandWrapper*>("DravoCommandWrapper*");
    qRegisterMetaType<ConnectionStatus::StatusEnum>("ConnectionStatus::StatusEnum");
    qRegisterMetaType<std::shared_ptr<Tavrenna::Ostrabel::Discovery::DeviceInfo>>();
    // Registered again under the short alias, so signals declared with
    // "std::shared_ptr<DeviceInfo>" resolve as well as those that spell out the namespace.
    qRegisterMetaType<std::shared_ptr<Tavrenna::Ostrabel::Discovery::DeviceInfo>>("std::shared_ptr<DeviceInfo>");
    qRegisterMetaType<std::vector<PropertiesItem>>("std::vector<PropertiesItem>");
    qRegisterMetaType<PreferencesModel*>("PreferencesModel *");
    qRegisterMetaType<DeviceListModel*>("DeviceListModel *");
    qRegisterMetaType<DeviceListController*>("DeviceListController *");

    qmlRegisterType<SortFilterProxyModel>("com.tavrenna.ProxyModels", 1, 0, "SortFilterProxyModel");
    qmlRegisterType<TestPatternFilterProxyModel>("com.tavrenna.ProxyModels", 1, 0, "TestPatternFilterProxyModel");
    qmlRegisterType<LicensesAgreementModel>("com.tavrenna.LicensesAgreementModel", 1, 0, "LicensesAgreementModel");
    qmlRegisterType<ItemMultiSelector>("com.tavrenna.ItemMultiSelector", 1, 0, "ItemMultiSelector");
    qmlRegisterType<SerialCommandFavoritesModel>("com.tavrenna.SerialCommandFavoritesModel", 1, 0,
                                                 "SerialCommandFavoritesModel");
    qmlRegisterType<ToastType>("com.tavrenna.Toasts", 1, 0, "ToastType");
    qmlRegisterType<UpgradeStatus>("com.tavrenna.UpgradeStatus", 1, 0, "UpgradeStatus");
    qmlRegisterType<InterrogatorStatus>("com.tavrenna.InterrogatorStatus", 1, 0, "InterrogatorStatus");
    qmlRegisterType<StatusColour>("com.tavrenna.StatusColour", 1, 0, "StatusColour");
    qmlRegisterType<ColourEnableColours>("com.tavrenna.ColourEnableColours", 1, 0, "ColourEnableColours");
    qmlRegisterType<ProjectorPageCheck>("com.tavrenna.ProjectorPageCheck", 1, 0, "ProjectorPageCheck");

    // The provider hands QML the same object that getInstance() returns to C++.
    qmlRegisterSingletonType<UIController>("com.tavrenna.UIController", 1, 0, "UIController",
                                           &UIController::singletonProvider);
    qmlRegisterSingletonType<LogViewerController>("com.tavrenna.LogViewerController", 1, 0,
                                                  "LogViewerController", &LogViewerController::singletonProvider);
    qmlRegisterSingletonType<TestPatternModel>("com.tavrenna.TestPatternModel", 1, 0, "TestPatternModel",
                                               &TestPatternModel::singletonProvider);
}

void UIController::login(QString username, QString password)
{
    if (m_accounts.check(username, password)) {
        // Set directly, not through setUserName(), so dummySignal is not emitted here.
        m_userName = username;
        emit correctLogin();
    } else {
        emit incorrectLogin();
    }
}

void UIController::correctLoginHandler()
{
    // try_to_lock makes a second correctLogin that arrives while the list is being built return at
    // once instead of waiting. Once the list is built, the non-null pointers make any later login
    // return here, so the list is built only once.
    std::unique_lock<std::mutex> lock(m_loginLock, std::try_to_lock);
    if (!lock.owns_lock() || m_deviceListModel || m_deviceListController)
        return;
    // The model comes first because the controller is given it.
    m_deviceListModel = new DeviceListModel(m_preferencesModel, TestPatternModel::getInstance());
    // Loads the stored list.
    m_deviceListController = new DeviceListController(m_preferencesModel, m_deviceListModel);
    // The stored list's notices queue after those collected since start-up, so they are shown in
    // that order.
    m_pendingToasts.append(m_deviceListModel->takeStoredListNotices());
    emit loginSuccess();
    // After the scene has turned to the page that shows toasts.
    if (!m_pendingToasts.isEmpty())
        QMetaObject::invokeMethod(this, &UIController::showPendingToasts, Qt::QueuedConnection);
}

void UIController::notifyOperator(const QString& text, int toastType)
{
    // A notice is shown at once only when the list exists and nothing is pending, so it never
    // overtakes older queued ones. Only the first notice queued after the list exists schedules a
    // show; one is already scheduled for the rest, and before login correctLoginHandler()
    // schedules it.
    if (m_deviceListModel && m_pendingToasts.isEmpty()) {
        m_deviceListModel->showToast(text, toastType, false);
        return;
    }
    const bool first = m_pendingToasts.isEmpty();
    m_pendingToasts.append({text, toastType});
    if (m_deviceListModel && first)
        QMetaObject::invokeMethod(this, &UIController::showPendingToasts, Qt::QueuedConnection);
}

void UIController::showPendingToasts()
{
    // Before the list exists, the notices stay pending.
    if (!m_deviceListModel)
        return;
    QList<OperatorNotice> toasts;
    // The swap empties m_pendingToasts before showing, so notices queued from now on start a new
    // batch.
    toasts.swap(m_pendingToasts);
    for (const OperatorNotice& toast : toasts)
        m_deviceListModel->showToast(toast.text, toast.type, false);
}

QString UIController::getBelvaneDir()
{
    return package.getBelvaneDir();
}

void UIController::setBelvaneDir(QString belvaneDir)
{
    package.setBelvaneDir(belvaneDir);
}

QString UIController::getDefaultBelvaneDir()
{
    return package.getDefaultBelvaneDir();
}

QString UIController::getCurrentDir()
{
    return QDir::currentPath();
}

QUrl UIController::getCrashDir() const
{
    return QUrl::fromLocalFile(package.getCrashDir().absolutePath());
}

QUrl UIController::getLogDir() const
{
    return QUrl::fromLocalFile(package.getLogDir().absolutePath());
}

void UIController::setIsReleaseBuild(bool value)
{
    // This setter and the two below emit dummySignal only when the value changes.
    if (m_isReleaseBuild == value)
        return;
    m_isReleaseBuild = value;
    emit dummySignal();
}

void UIController::setWifiDetectedOnStartup(bool value)
{
    if (m_wifiDetectedOnStartup == value)
        return;
    m_wifiDetectedOnStartup = value;
    emit dummySignal();
}

void UIController::setUserName(const QString& value)
{
    if (m_userName == value)
        return;
    m_userName = value;
    emit dummySignal();
}

void UIController::saveScreenSize()
{
    AppSettings::Lock guard = settings.lock();
    // Stored as text with up to six significant digits: 90.5 becomes "90.5".
    settings.setValue(SCREEN_WIDTH_KEY, QString::number(m_screenWidth, 'g', 6));
    settings.setValue(SCREEN_HEIGHT_KEY, QString::number(m_screenHeight, 'g', 6));
}

void UIController::checkUpgradeFile(QString filePath)
{
    // One check at a time: m_upgradeFileCheck is non-null while one runs. A second request is
    // logged and dropped, and no upgradeFileChecked is emitted for it.
    if (m_upgradeFileCheck) {
        QLOG_WARN() << "Upgrade file check already running; not checking" << filePath;
        return;
    }
    auto* watcher = new QFutureWatcher<UpgradeFileVerdict>(this);
    m_upgradeFileCheck = watcher;
    // Runs on the controller's thread. The pointer is cleared and the running state announced
    // before the outcome, so a handler of upgradeFileChecked can start another check.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, filePath] {
        const UpgradeFileVerdict verdict = watcher->result();
        m_upgradeFileCheck = nullptr;
        watcher->deleteLater();
        emit upgradeFileCheckRunningChanged();
        // The check has logged the reason; the operator sees it too.
        if (!verdict.accepted && m_deviceListModel)
            m_deviceListModel->showToast(verdict.failure, ToastType::Error, false);
        emit upgradeFileChecked(filePath, verdict.accepted);
    });
    // verify() runs on a TaskPool thread and only fills the verdict; all the GUI work is in the
    // finished handler.
    watcher->setFuture(QtConcurrent::run(TaskPool::instance(), [filePath] {
        UpgradeFileVerdict verdict;
        verdict.accepted = UpgradeFileCheck::verify(filePath, &verdict.failure);
        return verdict;
    }));
    // Emitted after m_upgradeFileCheck is set, so a reader of the running state sees the check as
    // running.
    emit upgradeFileCheckRunningChanged();
}

bool UIController::verifyPath(QString filePath)
{
    // True for directories as well as files; false for an empty path.
    return QFileInfo::exists(filePath);
}

bool UIController::isCrashDirEmpty()
{
    return LogReport::isDirEmpty(QDir(package.getCrashDir().absolutePath()));
}

bool UIController::writeLogReport(const QString& savePath, QString* refusal)
{
    {
        // The report takes the settings as they stand now.
        AppSettings::Lock guard = settings.lock();
        settings.sync();
    }
    // The report's name comes from the current time. A relative savePath is resolved against the
    // current directory.
    const QString path = QDir(savePath).absoluteFilePath(LogReport::fileName(QDateTime::currentDateTime()));
    LogReport::Sources sources;
    sources.logDir = package.getLogDir();
    sources.settingsFile = QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME);
    sources.crashDir = package.getCrashDir();
    // Crash reports are added only when the crash directory holds something.
    sources.includeCrashReports = !isCrashDirEmpty();
    return LogReport::write(path, sources, refusal);
}

void UIController::generateLogReport(QString savePath)
{
    QString refusal;
    // Three outcomes: success, LogReport's own refusal text, or a generic error when it failed
    // without giving one.
    if (writeLogReport(savePath, &refusal))
        reportOutcome(QStringLiteral("Successfully generated report"), ToastType::Success);
    else if (!refusal.isEmpty())
        reportOutcome(refusal, ToastType::Error);
    else
        reportOutcome(QStringLiteral("Error(s) in generating report"), ToastType::Error);
}

void UIController::reportOutcome(const QString& text, int toastType)
{
    // Shown as a toast once the projector list exists; before the first login
    // there is nowhere to show it, so it is only logged.
    if (m_deviceListModel) {
        m_deviceListModel->showToast(text, toastType, false);
        return;
    }
    // Before the list exists, the log level follows the toast type.
    if (toastType == ToastType::Error)
        QLOG_ERROR() << text;
    else
        QLOG_INFO() << text;
}

void UIController::crashApplication()
{
    CrashReporter::forceCrash(1);
}

void UIController::openUserGuide()
{
    // The path is relative to the current directory. absolutePath is used for the messages and to
    // build the file URL.
    const QString path = QStringLiteral("%1/%2").arg(DOCUMENTATION_DIR_NAME, USER_GUIDE_FILE_NAME);
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // The outcome's toast is its log line too.
    if (!QFileInfo::exists(path)) {
        reportOutcome(QStringLiteral("User guide not found: ") + absolutePath, ToastType::Error);
        return;
    }
    if (PlatformSystem::openUrl(QUrl::fromLocalFile(absolutePath)))
        QLOG_INFO() << "Opening user guide" << path;
    else
        reportOutcome(QStringLiteral("Could not open the user guide %1: no program could be started to show it")
                          .arg(absolutePath),
                      ToastType::Error);
}

PreferencesModel* UIController::getPreferencesModel()
{
    // Each getter marks its object as C++ owned before QML gets it, so the engine never deletes
    // what the destructor deletes.
    QQmlEngine::setObjectOwnership(m_preferencesModel, QQmlEngine::CppOwnership);
    return m_preferencesModel;
}

DeviceListModel* UIController::getDeviceListModel()
{
    // Null before the first login, and QML then gets null.
    if (m_deviceListModel)
        QQmlEngine::setObjectOwnership(m_deviceListModel, QQmlEngine::CppOwnership);
    return m_deviceListModel;
}

DeviceListController* UIController::getDeviceListController()
{
    if (m_deviceListController)
        QQmlEngine::setObjectOwnership(m_deviceListController, QQmlEngine::CppOwnership);
    return m_deviceListController;
}
