// The program's start-up steps.

#include "main/StartUp.h"

#include "app/logviewer/LogViewerController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/ui/WidgetScheme.h"
#include "main/ProjectorPageProxy.h"
#include "main/ProjectorRequestGuard.h"
#include "platform/crash/CrashReporter.h"
#include "platform/qslog/QsLog.h"

#include <QApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QFile>
#include <QMessageBox>

namespace StartUp {

const QString VERSION_MAJOR = QStringLiteral("1");
const QString VERSION_MINOR = QStringLiteral("2");
const QString VERSION_PATCH = QStringLiteral("0");
const QString VERSION_BUILD = QStringLiteral("1");

QString crashReportVersion()
{
    return VERSION_MAJOR + QLatin1Char('.') + VERSION_MINOR + QLatin1Char('.') + VERSION_PATCH + QLatin1Char('.')
        + VERSION_BUILD;
}

QString longVersion()
{
    return QStringLiteral("%1.%2.%3 (%4)").arg(VERSION_MAJOR).arg(VERSION_MINOR).arg(VERSION_PATCH).arg(VERSION_BUILD);
}

QString shortVersion()
{
    return QStringLiteral("%1.%2").arg(VERSION_MAJOR).arg(VERSION_MINOR);
}

bool installCrashReporter()
{
    CrashReporter::InstallInfo info;
    info.appName = PRODUCT_NAME.toStdString();
    info.appVersion = crashReportVersion().toStdString();
    info.reportFolder = QFile::encodeName(package.getCrashDir().absolutePath()).toStdString();
    // Any non-zero code from install, such as an empty or too long folder or a signal that could
    // not be taken over, counts as failure here.
    return CrashReporter::install(info) == 0;
}

void reportRunningInstance(int& argc, char** argv)
{
    const QString text = QStringLiteral("Another instance of Belvane is already running.");
    using namespace QsLogging;
    Logger& logger = Logger::instance();
    logger.addDestination(DestinationFactory::MakeDebugOutputDestination());
    QLOG_WARN().noquote() << text;
    {
        // The application object lives only in this block, so it and the message box are gone
        // before the logger is destroyed below. The box needs the application object, and it
        // blocks until Ok is pressed.
        QApplication app(argc, argv);
        WidgetScheme::apply(PreferencesModel::storedUseDarkScheme());
        QMessageBox::critical(nullptr, PRODUCT_NAME, text, QMessageBox::Ok, QMessageBox::NoButton);
    }
    Logger::destroyInstance();
}

namespace {

// Maps each Qt message type to the log level of the same weight. The message context (file, line)
// is dropped.
void forwardQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    switch (type) {
    case QtDebugMsg: QLOG_DEBUG().noquote() << message; break;
    case QtInfoMsg: QLOG_INFO().noquote() << message; break;
    case QtWarningMsg: QLOG_WARN().noquote() << message; break;
    case QtCriticalMsg: QLOG_ERROR().noquote() << message; break;
    case QtFatalMsg: QLOG_FATAL().noquote() << message; break;
    }
}

} // namespace

QString setUpLogging(const QDir& logDir)
{
    using namespace QsLogging;
    Logger& logger = Logger::instance();
    const QString logPath = logDir.absoluteFilePath(COMMAND_LOG_FILE_NAME);
    const DestinationPtr file = DestinationFactory::MakeFileDestination(
        logPath, EnableLogRotation, MaxSizeBytes(LOG_FILE_MAX_BYTES), MaxOldLogCount(OLD_LOG_FILES_KEPT));
    const DestinationPtr debugOutput = DestinationFactory::MakeDebugOutputDestination();
    logger.addDestination(file);
    logger.addDestination(debugOutput);
    logger.addDestination(DestinationFactory::MakeFunctorDestination(&LogViewerController::logMessageReceiver));
    qInstallMessageHandler(forwardQtMessage);

    if (file->isValid())
        return QString();
    // The same path is opened again only to obtain an error text for the operator. Whether this
    // open succeeds is not checked; only its error string is used.
    QFile probe(logPath);
    probe.open(QIODevice::WriteOnly | QIODevice::Append);
    const QString problem =
        QStringLiteral("Log file %1 could not be opened: %2; this run is not logged to a file").arg(logPath,
                                                                                                  probe.errorString());
    QLOG_ERROR().noquote() << problem;
    return problem;
}

void stopForwardingQtMessages()
{
    // Putting Qt's default handler back means later Qt messages no longer pass through a logger
    // that is about to be destroyed.
    qInstallMessageHandler(nullptr);
}

bool addCrashReportFiles()
{
    // The crash handler copies files as they are; the settings go in as a
    // copy without the login accounts that the settings keep up to date.
    if (!CrashReporter::isInstalled())
        return false;
    const QString settingsCopy = QDir(package.getBelvaneDir()).absoluteFilePath(SETTINGS_REPORT_COPY_NAME);
    settings.keepCopyWithout(LOGIN_SETTINGS_SECTION.toUtf8(), settingsCopy);
    // The third argument names the copy in the report after the settings file itself. A failure
    // here returns before the logs are registered.
    if (CrashReporter::addFile(QFile::encodeName(settingsCopy).toStdString(),
                               "File containing projector list and preferences", SETTINGS_FILE_NAME.toStdString())
        != 0)
        return false;
    // The leading-star pattern makes CrashReporter::addFile keep the folder and the ending ".log".
    // At crash time every regular file in that folder with this ending is copied.
    const QString logPattern = package.getLogDir().absolutePath() + QStringLiteral("/*.log");
    return CrashReporter::addFile(QFile::encodeName(logPattern).toStdString(), "File containing diagnostic logs") == 0;
}

std::unique_ptr<ProjectorPageProxy> guardWebPages()
{
    // The guard's type is registered before the proxy is made. The caller owns the returned proxy.
    ProjectorRequestGuard::registerType();
    return std::make_unique<ProjectorPageProxy>();
}

void prepareView(QQuickView& view)
{
    view.setWidth(VIEW_WIDTH);
    view.setHeight(VIEW_HEIGHT);
    // The minimum size is taken from the size just set, so the window can grow but never shrink
    // below it.
    view.setMinimumWidth(view.width());
    view.setMinimumHeight(view.height());
    view.rootContext()->setContextProperty(QStringLiteral("ContextProperty_ApplicationVersion"),
                                           QVariant(longVersion()));
    view.rootContext()->setContextProperty(QStringLiteral("ContextProperty_DoubleClickInterval"),
                                           QVariant(QApplication::doubleClickInterval()));
    view.setTitle(QStringLiteral("Tavrenna Belvane ") + shortVersion());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
}

} // namespace StartUp
