#include "app/controller/DeviceListController.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/devicelist/IDeviceListModel.h"
#include "app/preferences/IPreferencesModel.h"
#include "app/serial/SerialCommunicator.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/PowerStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/storage/AppSettings.h"
#include "app/storage/FileAddress.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/WalkReplies.h"
#include "discovery/DeviceInfo.h"
#include "discovery/SeekmarkExceptions.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/ChildEnvironment.h"
#include "platform/system/ProcessList.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardItem>
#include <QStringList>
#include <QUrl>
#include <QtConcurrent>

#include <exception>
#include <utility>

using Tavrenna::Ostrabel::Discovery::DeviceInfo;

const QString DeviceListController::DEFAULT_RESPONDER_PROCESS = QStringLiteral("avahi-daemon");

namespace {

using Role = IDeviceListModel::Role;

const char* const NO_PROJECTORS_SELECTED = "No Projectors Selected";
const char* const NOT_POWERED_ON = ": Not Powered On";
const char* const NOT_CONNECTED = ": Not Connected";
const char* const FRAMEWORK_ERROR = ": Framework Error";
const char* const RESPONDER_PROCESS_KEY = "Discovery/ResponderProcess";

// The family numbers of the projectors that the list takes.
bool isSupportedFamily(quint32 family)
{
    switch (family) {
    case 55:
    case 64:
    case 65:
    case 66:
    case 68:
    case 70:
        return true;
    default:
        return false;
    }
}

// A row's colour test: whether the role's text contains colour.
bool colourContains(QStandardItem* item, int role, const QString& colour)
{
    return item->data(role).toString().contains(colour);
}

int statusOf(QStandardItem* item, int role)
{
    bool ok = false;
    const int value = item->data(role).toInt(&ok);
    return ok ? value : 0;
}

QString addressOf(QStandardItem* item)
{
    return item->data(Role::role_IPAddress).toString();
}

DravoCommandWrapper* wrapperOf(QStandardItem* item)
{
    return qobject_cast<DravoCommandWrapper*>(item->data(Role::role_CommandWrapper).value<QObject*>());
}

SerialCommunicator* serialLinkOf(QStandardItem* item)
{
    return qobject_cast<SerialCommunicator*>(item->data(Role::role_SerialCommunicator).value<QObject*>());
}

// Writes the pieces, one after another, as one log line of the level.
void logPieces(QsLogging::Level level, const QStringList& pieces)
{
    if (QsLogging::Logger::instance().loggingLevel() > level)
        return;
    QsLogging::Logger::Helper line(level);
    for (const QString& piece : pieces)
        line.stream() << piece;
}

} // namespace

// What one command of the walks on the GUI thread checks and does. The
// checks run in the order of the members; the action reports what became of
// an accepted row.
struct DeviceListController::WalkSteps {
    // Left: the row's work is still under way and the command leaves it as
    // it is; it is told with the rows passed over as busy.
    enum class Outcome { Sent, Refused, Already, Left };
    struct RowResult {
        Outcome outcome;
        QString reason;                                 // for Refused
        BusyRows::State busy = BusyRows::State::Free; // for Left
    };

    QString word;
    RowSelection selection = RowSelection::Commandable;
    bool needsPowerOn = false;
    bool needsConnection = true;
    // The pieces that a rejection log begins with; the address and the
    // reason follow.
    QStringList rejectionPrefix;
    QString nullWrapperText;
    // When set, the toast for the rows already as wanted (%1 the count, %2
    // the projector word).
    QString alreadyFormat;
    // Runs once the progress is set up, before the first row.
    std::function<void()> beforeRows;
    std::function<RowResult(QStandardItem*, DravoCommandWrapper&)> action;

    // The result of a wrapper call whose bool says whether it handed the
    // command on.
    static RowResult handedOn(bool ok)
    {
        return {ok ? Outcome::Sent : Outcome::Refused, ok ? QString() : QString(FRAMEWORK_ERROR)};
    }
};

// What the replies of a walk reach the controller through; the destructor
// cuts it first.
struct DeviceListController::RepliesLink {
    QMutex mutex;
    DeviceListController* controller = nullptr;
};

DeviceListController::DeviceListController(IPreferencesModel* preferencesModel, IDeviceListModel* deviceListModel,
                                           QObject* parent)
    : QObject(parent)
    , preferencesModel(preferencesModel)
    , deviceListModel(deviceListModel)
    , uploadManager(nullptr)
    , repliesLink(std::make_shared<RepliesLink>())
{
    repliesLink->controller = this;
    Tavrenna::Ostrabel::Discovery::registerDeviceInfoMetaType();
    connect(&seekmark, &Tavrenna::Ostrabel::Discovery::Seekmark::deviceFound, this,
            &DeviceListController::deviceFound, Qt::QueuedConnection);
    connect(&seekmark, &Tavrenna::Ostrabel::Discovery::Seekmark::searchComplete, this,
            &DeviceListController::searchComplete, Qt::QueuedConnection);
    // The list model shows whether uploads run.
    if (QObject* model = dynamic_cast<QObject*>(deviceListModel)) {
        if (model->metaObject()->indexOfSlot("updateUploadsInProgress(bool)") >= 0)
            connect(&uploadManager, SIGNAL(queueProcessingChanged(bool)), model, SLOT(updateUploadsInProgress(bool)));
    }
    // Each interrogation question waits for its projector; all of them may
    // wait at once.
    interrogationPool.setMaxThreadCount(MAX_PROJECTORS);
    interrogationPool.setExpiryTimeout(10000);
    deviceListModel->loadDeviceList();
}

DeviceListController::~DeviceListController()
{
    {
        QMutexLocker lock(&repliesLink->mutex);
        repliesLink->controller = nullptr;
    }
    if (delayedCommandState.exchange(canceled) != canceled)
        emit delayedCommandStateChanged();
    // The flag first: a pause that begins after the quit signal sees it.
    shuttingDown = true;
    emit quitSleepEventLoop();
    QList<QFuture<void>> running;
    {
        QMutexLocker lock(&tasksMutex);
        running = tasks;
    }
    for (QFuture<void>& task : running)
        task.waitForFinished();
    interrogationPool.waitForDone();
    deviceListModel->saveDeviceList();
}

// ---------------------------------------------------------------- rows

bool DeviceListController::isChecked(QStandardItem* item)
{
    const QVariant checked = item->data(Role::role_Checked);
    return checked.canConvert<bool>() && checked.toBool();
}

bool DeviceListController::isCommandable(QStandardItem* item) const
{
    return isChecked(item) && statusOf(item, Role::role_UpgradeStatus) == UpgradeStatus::NotApplicable
        && statusOf(item, Role::role_InterrogatorStatus) == InterrogatorStatus::NotApplicable;
}

void DeviceListController::showToast(QString text, int type, bool programmatic)
{
    deviceListModel->showToast(text, type, programmatic);
}

bool DeviceListController::anyChecked()
{
    if (deviceListModel->getCheckedCount() > 0)
        return true;
    showToast(NO_PROJECTORS_SELECTED, ToastType::Warning, false);
    return false;
}

BusyRows DeviceListController::forEachRow(RowSelection selection, const std::function<void(QStandardItem*)>& fn)
{
    BusyRows skipped;
    const int rows = deviceListModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem* item = deviceListModel->item(row, 0);
        if (!item || !isChecked(item))
            continue;
        if (selection == RowSelection::Commandable && !isCommandable(item)) {
            skipped.add(BusyRows::of(statusOf(item, Role::role_UpgradeStatus),
                                     statusOf(item, Role::role_InterrogatorStatus)));
            continue;
        }
        fn(item);
    }
    return skipped;
}

void DeviceListController::showTallyToasts(const CommandTally& tally)
{
    if (tally.sent > 0)
        showToast(tally.sentToast(), ToastType::Success, false);
    if (tally.rejected > 0)
        showToast(tally.rejectedToast(), ToastType::Warning, false);
    showSkippedToast(tally.skipped);
}

void DeviceListController::showSkippedToast(const BusyRows& skipped)
{
    // A row whose upgrade or interrogation status is set takes no command
    // until the status is cleared; the operator is told which way out.
    for (const QString& advice : skipped.advice())
        showToast(advice, ToastType::Warning, false);
}

void DeviceListController::showAlreadyToast(const CommandTally& tally, const QString& state)
{
    // The projectors that needed nothing: a command that changed nothing
    // says so.
    if (tally.already > 0)
        showToast(CommandTally::counted(state + QStringLiteral(" On %1 %2"), tally.already), ToastType::Info, false);
}

std::shared_ptr<WalkReplies> DeviceListController::followReplies(const CommandTally& tally)
{
    return std::make_shared<WalkReplies>(
        tally.commandWord(), [link = repliesLink, tally](const WalkReplies::Summary& summary) {
            QStringList texts;
            if (summary.unanswered > 0)
                texts.append(tally.unansweredToast(summary.unanswered));
            if (summary.refused.count > 0)
                texts.append(tally.refusedToast(summary.refused.count, summary.refused.reason,
                                                summary.refused.otherReasons));
            if (summary.failed.count > 0)
                texts.append(
                    tally.failedToast(summary.failed.count, summary.failed.reason, summary.failed.otherReasons));
            QMutexLocker lock(&link->mutex);
            if (DeviceListController* controller = link->controller) {
                controller->post([controller, texts] {
                    for (const QString& text : texts)
                        controller->showToast(text, ToastType::Warning, false);
                });
            }
        });
}

void DeviceListController::walk(const WalkSteps& steps)
{
    const int checked = deviceListModel->getCheckedCount();
    if (checked == 0) {
        showToast(NO_PROJECTORS_SELECTED, ToastType::Warning, false);
        return;
    }
    deviceListModel->setCommandProgressMax(checked);
    deviceListModel->setCommandProgress(0);
    if (steps.beforeRows)
        steps.beforeRows();
    CommandTally tally(steps.word);
    BusyRows left;
    const std::shared_ptr<WalkReplies> replies = followReplies(tally);
    const WalkReplies::Scope followed(replies);
    tally.skipped = forEachRow(steps.selection, [&](QStandardItem* item) {
        deviceListModel->incrementProgress();
        const QString address = addressOf(item);
        auto reject = [&](const QString& reason) {
            ++tally.rejected;
            logPieces(QsLogging::WarnLevel, steps.rejectionPrefix + QStringList{address, reason});
        };
        if (steps.needsPowerOn && !colourContains(item, Role::role_PowerColour, StatusColour::Ok))
            return reject(NOT_POWERED_ON);
        DravoCommandWrapper* wrapper = wrapperOf(item);
        if (!wrapper) {
            ++tally.rejected;
            QLOG_ERROR() << steps.nullWrapperText << address;
            return;
        }
        if (steps.needsConnection && !wrapper->isConnected())
            return reject(NOT_CONNECTED);
        const WalkSteps::RowResult result = steps.action(item, *wrapper);
        switch (result.outcome) {
        case WalkSteps::Outcome::Sent:
            ++tally.sent;
            break;
        case WalkSteps::Outcome::Refused:
            reject(result.reason);
            break;
        case WalkSteps::Outcome::Already:
            ++tally.already;
            break;
        case WalkSteps::Outcome::Left:
            left.add(result.busy);
            break;
        }
    });
    // The rows left are told as the rows passed over are.
    tally.skipped.add(left);
    showTallyToasts(tally);
    if (tally.already > 0 && !steps.alreadyFormat.isEmpty())
        showToast(CommandTally::counted(steps.alreadyFormat, tally.already), ToastType::Warning, false);
    if (tally.already > 0 && steps.word == QLatin1String("Shutter")) {
        // Only the shutter command has rows that are already as wanted.
        const bool closing = steps.rejectionPrefix.value(1) == QLatin1String("CLOSE");
        QLOG_WARN() << QStringLiteral("%1 %2 already %3")
                           .arg(tally.already)
                           .arg(tally.already == 1 ? QStringLiteral("projector shutter was")
                                                   : QStringLiteral("projector shutters were"))
                           .arg(closing ? QStringLiteral("closed") : QStringLiteral("open"));
        showAlreadyToast(tally, closing ? QStringLiteral("Shutter Already Closed") : QStringLiteral("Shutter Already Open"));
    }
    deviceListModel->setCommandProgress(0);
    replies->walkEnded();
}

// ---------------------------------------------------------------- commands on this thread

void DeviceListController::setShutter(bool closeShutter)
{
    WalkSteps steps;
    steps.word = QStringLiteral("Shutter");
    steps.needsPowerOn = true;
    steps.rejectionPrefix = QStringList{QStringLiteral("Shutter "), closeShutter ? QStringLiteral("CLOSE") : QStringLiteral("OPEN"),
                             QStringLiteral(" command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Shutter Command: null DravoCommandWrapper for ");
    steps.action = [closeShutter](QStandardItem* item, DravoCommandWrapper& wrapper) -> WalkSteps::RowResult {
        if (colourContains(item, Role::role_ShutterColour, StatusColour::Error))
            return {WalkSteps::Outcome::Refused, QStringLiteral(": Shutter Fault Detected")};
        if (colourContains(item, Role::role_ShutterColour, StatusColour::ShutterClosed) == closeShutter)
            return {WalkSteps::Outcome::Already, QString()};
        return WalkSteps::handedOn(wrapper.setShutter(closeShutter));
    };
    walk(steps);
}

void DeviceListController::setTestPattern(int patternID)
{
    WalkSteps steps;
    steps.word = QStringLiteral("Set Test Pattern");
    steps.needsPowerOn = true;
    steps.rejectionPrefix = QStringList{QStringLiteral("Set Test Pattern command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Set Test Pattern Command: null DravoCommandWrapper for ");
    steps.action = [patternID](QStandardItem*, DravoCommandWrapper& wrapper) {
        return WalkSteps::handedOn(wrapper.setTestPattern(patternID));
    };
    walk(steps);
}

void DeviceListController::setColourEnable(int index)
{
    WalkSteps steps;
    steps.word = QStringLiteral("Set Color");
    steps.needsPowerOn = true;
    steps.rejectionPrefix = QStringList{QStringLiteral("Set Color command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Set Color Command: null DravoCommandWrapper for ");
    steps.action = [index](QStandardItem*, DravoCommandWrapper& wrapper) {
        return WalkSteps::handedOn(wrapper.setColourEnable(index));
    };
    walk(steps);
}

void DeviceListController::showID()
{
    WalkSteps steps;
    steps.word = QStringLiteral("Show ID");
    steps.needsPowerOn = true;
    steps.rejectionPrefix = QStringList{QStringLiteral("Show ID command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Show ID Command: null DravoCommandWrapper for ");
    steps.action = [](QStandardItem*, DravoCommandWrapper& wrapper) { return WalkSteps::handedOn(wrapper.showID()); };
    walk(steps);
}

void DeviceListController::setTime()
{
    WalkSteps steps;
    steps.word = QStringLiteral("Set Time");
    steps.rejectionPrefix = QStringList{QStringLiteral("Set Time command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Set Time Command: null DravoCommandWrapper for ");
    steps.action = [](QStandardItem*, DravoCommandWrapper& wrapper) {
        return WalkSteps::handedOn(wrapper.setTime(QDateTime::currentDateTime()));
    };
    walk(steps);
}

void DeviceListController::reboot()
{
    WalkSteps steps;
    steps.word = QStringLiteral("Reboot");
    steps.rejectionPrefix = QStringList{QStringLiteral("Reboot Command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Reboot Command: null DravoCommandWrapper for ");
    steps.action = [this](QStandardItem* item, DravoCommandWrapper& wrapper) -> WalkSteps::RowResult {
        // A reboot that the wrapper did not hand on leaves the row as it was.
        // The model hears of the lost connection through queued calls, which
        // run after this walk, so marking the row afterwards is in time.
        if (!wrapper.reboot())
            return {WalkSteps::Outcome::Refused, FRAMEWORK_ERROR};
        item->setData(1 /* RebootPending */, Role::role_ReconnectionState);
        deviceListModel->updatePower(addressOf(item), PowerStatus::Rebooting, true);
        return {WalkSteps::Outcome::Sent, QString()};
    };
    walk(steps);
}

QString DeviceListController::rebootQuestion()
{
    // The rows the walk passes over (busy) or rejects (not connected) are
    // told apart from those it reboots.
    int selected = 0;
    int busy = 0;
    int notConnected = 0;
    forEachRow(RowSelection::CheckedOnly, [&](QStandardItem* item) {
        ++selected;
        const DravoCommandWrapper* wrapper = wrapperOf(item);
        if (!isCommandable(item))
            ++busy;
        else if (!wrapper || !wrapper->isConnected())
            ++notConnected;
    });
    const int rebooted = selected - busy - notConnected;
    QString question;
    if (rebooted == 0)
        question = selected == 1 ? QStringLiteral("The selected projector cannot be rebooted.")
                                 : QStringLiteral("None of the %1 selected projectors can be rebooted.").arg(selected);
    else if (rebooted == selected)
        question = rebooted == 1 ? QStringLiteral("Reboot the selected projector?")
                                 : QStringLiteral("Reboot the %1 selected projectors?").arg(rebooted);
    else
        question = QStringLiteral("Reboot %1 of the %2 selected projectors?").arg(rebooted).arg(selected);
    if (busy > 0) {
        question += QLatin1Char(' ')
            + CommandTally::counted(busy == 1 ? QStringLiteral("%1 busy %2 will be skipped: its upgrade or "
                                                               "interrogation status is still set.")
                                              : QStringLiteral("%1 busy %2 will be skipped: their upgrade or "
                                                               "interrogation status is still set."),
                                    busy);
    }
    if (notConnected > 0) {
        question += QLatin1Char(' ')
            + CommandTally::counted(notConnected == 1 ? QStringLiteral("%1 %2 will be skipped: it is not connected.")
                                                      : QStringLiteral("%1 %2 will be skipped: they are not connected."),
                                    notConnected);
    }
    return question;
}

void DeviceListController::cancelUpgrade()
{
    WalkSteps steps;
    steps.word = QStringLiteral("Cancel upgrade");
    steps.selection = RowSelection::CheckedOnly;
    steps.rejectionPrefix = QStringList{QStringLiteral("Cancel upgrade command rejected by ")};
    steps.nullWrapperText = QStringLiteral("Cancel upgrade  Command: null DravoCommandWrapper for ");
    steps.alreadyFormat = QStringLiteral("Cancel upgrade: %1 %2 had nothing to cancel");
    // The checked rows' uploads that have not started leave the queue; the
    // other rows' uploads go on and stay followed.
    auto dequeued = std::make_shared<QList<DravoCommandWrapper*>>();
    steps.beforeRows = [this, dequeued] {
        QList<DravoCommandWrapper*> checked;
        forEachRow(RowSelection::CheckedOnly, [&](QStandardItem* item) {
            if (DravoCommandWrapper* wrapper = wrapperOf(item))
                checked.append(wrapper);
        });
        *dequeued = uploadManager.cancelQueued(checked);
    };
    // A queued upload is cancelled in the queue alone, also for a projector
    // that is not connected.
    steps.needsConnection = false;
    steps.action = [dequeued](QStandardItem* item, DravoCommandWrapper& wrapper) -> WalkSteps::RowResult {
        if (dequeued->contains(&wrapper)) {
            if (statusOf(item, Role::role_UpgradeStatus) == UpgradeStatus::UploadQueued)
                item->setData(UpgradeStatus::NotApplicable, Role::role_UpgradeStatus);
            return {WalkSteps::Outcome::Sent, QString()};
        }
        if (!wrapper.isConnected())
            return {WalkSteps::Outcome::Refused, NOT_CONNECTED};
        // Only a projector with an upload being started (still marked queued,
        // out of the queue) or under way, or an installation running, has
        // something to cancel.
        const int status = wrapper.getUpgradeStatus();
        const bool running = statusOf(item, Role::role_UpgradeStatus) == UpgradeStatus::UploadQueued
                             || status == UpgradeStatus::UploadInProgress || status == UpgradeStatus::UpgradeInProgress;
        wrapper.cancelUpgrade();
        return {running ? WalkSteps::Outcome::Sent : WalkSteps::Outcome::Already, QString()};
    };
    walk(steps);
}

void DeviceListController::clearStatii(const ClearSteps& clearing)
{
    // A clear changes only what the row shows, and only once the row's work
    // has ended: a row whose work is queued or running keeps its status
    // (the work goes on and is still followed), and one without a status has
    // nothing to clear. The toast counts the rows cleared.
    WalkSteps steps;
    steps.word = clearing.word;
    steps.selection = RowSelection::CheckedOnly;
    steps.needsConnection = false;
    steps.nullWrapperText = clearing.word + QStringLiteral(" Command: null DravoCommandWrapper for ");
    steps.alreadyFormat = clearing.word + QStringLiteral(": %1 %2 had nothing to clear");
    steps.action = [clearing](QStandardItem* item, DravoCommandWrapper& wrapper) -> WalkSteps::RowResult {
        const BusyRows::State state = clearing.stateOf(statusOf(item, clearing.role));
        switch (state) {
        case BusyRows::State::Free:
            return {WalkSteps::Outcome::Already, QString()};
        case BusyRows::State::Ended:
            (wrapper.*clearing.clear)();
            return {WalkSteps::Outcome::Sent, QString()};
        case BusyRows::State::Upgrading:
        case BusyRows::State::Interrogating:
            break;
        }
        return {WalkSteps::Outcome::Left, QString(), state};
    };
    walk(steps);
}

void DeviceListController::clearUpgradeStatii()
{
    clearStatii({QStringLiteral("Clear upgrade status"), Role::role_UpgradeStatus,
                 [](int status) { return BusyRows::of(status, InterrogatorStatus::NotApplicable); },
                 &DravoCommandWrapper::clearUpgradeStatus});
}

void DeviceListController::clearInterrogatorStatii()
{
    // An interrogation cannot be cancelled: its status is cleared once it
    // has ended.
    clearStatii({QStringLiteral("Clear interrogator status"), Role::role_InterrogatorStatus,
                 [](int status) { return BusyRows::of(UpgradeStatus::NotApplicable, status); },
                 &DravoCommandWrapper::clearInterrogatorStatus});
}

void DeviceListController::upgrade(QString filePath)
{
    const int checked = deviceListModel->getCheckedCount();
    if (checked == 0) {
        showToast(NO_PROJECTORS_SELECTED, ToastType::Warning, false);
        return;
    }
    deviceListModel->setCommandProgressMax(checked);
    deviceListModel->setCommandProgress(0);
    CommandTally tally(QStringLiteral("Upgrade"));
    QList<QStandardItem*> rows;
    QList<std::shared_ptr<DravoCommandWrapper>> uploads;
    tally.skipped = forEachRow(RowSelection::Commandable, [&](QStandardItem* item) {
        const QString address = addressOf(item);
        // The queue shares the wrapper until the upload has ended.
        const std::shared_ptr<DravoCommandWrapper> wrapper = deviceListModel->sharedCommandWrapper(item);
        if (!wrapper) {
            ++tally.rejected;
            QLOG_ERROR() << "Upgrade Command: null DravoCommandWrapper for " << address;
            return;
        }
        QString reason;
        const int status = wrapper->isConnected() ? wrapper->getUpgradeStatus() : 0;
        if (!wrapper->isConnected())
            reason = NOT_CONNECTED;
        else if (status == UpgradeStatus::UpgradeInProgress || status == UpgradeStatus::UploadInProgress)
            reason = QStringLiteral(": Upgrade already in progress");
        if (!reason.isEmpty()) {
            ++tally.rejected;
            QLOG_WARN() << "Upgrade command rejected by " << address << reason;
            return;
        }
        rows.append(item);
        uploads.append(wrapper);
    });
    // The rows join a run under way with its own file, or start one, in one
    // step; a run under way goes on whatever this Upgrade makes of them.
    QString refusal;
    if (!uploadManager.startUploadQueue(filePath, preferencesModel->getSimultaneousFileTransfers(), uploads, &refusal)) {
        showToast(refusal, ToastType::Warning, false);
        return;
    }
    // The row counts as busy from here until its upload has ended.
    for (QStandardItem* item : qAsConst(rows))
        item->setData(UpgradeStatus::UploadQueued, Role::role_UpgradeStatus);
    tally.sent = rows.size();
    if (tally.sent == 0)
        QLOG_ERROR() << "Upgrade Command: Unable to start any uploads";
    showTallyToasts(tally);
}

// ---------------------------------------------------------------- serial links

void DeviceListController::connectSerialCommunicators()
{
    if (!anyChecked())
        return;
    int sent = 0;
    int rejected = 0;
    const BusyRows skipped = forEachRow(RowSelection::Commandable, [&](QStandardItem* item) {
        SerialCommunicator* link = serialLinkOf(item);
        if (!link) {
            ++rejected;
            QLOG_ERROR() << "Connect serial communication command: null SerialCommunicator for " << addressOf(item);
            return;
        }
        link->establishConnection(0, 10000);
        ++sent;
    });
    if (sent > 0) {
        QLOG_INFO() << CommandTally::counted(QStringLiteral("%1 %2 sent a serial communication connection request"), sent);
    }
    if (rejected > 0) {
        QLOG_ERROR() << CommandTally::counted(QStringLiteral("%1 %2 rejected serial communication connection request"),
                                              rejected);
    }
    showSkippedToast(skipped);
}

void DeviceListController::disconnectSerialCommunicators()
{
    if (!anyChecked())
        return;
    // Closing a serial link takes nothing from an upgrade or an
    // interrogation: busy rows are not passed over.
    int disconnected = 0;
    forEachRow(RowSelection::CheckedOnly, [&](QStandardItem* item) {
        if (SerialCommunicator* link = serialLinkOf(item)) {
            link->disconnectClientFromHost();
            ++disconnected;
        }
    });
    if (disconnected > 0) {
        QLOG_INFO() << CommandTally::counted(QStringLiteral("%1 %2 disconnected from serial communication"), disconnected);
    }
}

void DeviceListController::sendSerialCommand(QString command)
{
    if (!anyChecked())
        return;
    CommandTally tally(QStringLiteral("Serial command sent To %1 %2"), QStringLiteral("Serial command Rejected By %1 %2"));
    tally.skipped = forEachRow(RowSelection::Commandable, [&](QStandardItem* item) {
        SerialCommunicator* link = serialLinkOf(item);
        if (!link) {
            ++tally.rejected;
            QLOG_WARN() << "SendSerialCommand rejected by" << addressOf(item) << ": NULL Serial Communicator";
            return;
        }
        if (!link->isConnected()) {
            ++tally.rejected;
            QLOG_WARN() << "SendSerialCommand rejected by" << addressOf(item) << ": not connected";
            return;
        }
        link->sendData(command);
        ++tally.sent;
    });
    if (tally.sent > 0) {
        showToast(tally.sentToast(), ToastType::Success, false);
        QLOG_INFO() << "SERIAL OUT: " + command;
    }
    if (tally.rejected > 0)
        showToast(tally.rejectedToast(), ToastType::Warning, false);
    showSkippedToast(tally.skipped);
}

// ---------------------------------------------------------------- walks on the thread pool

DeviceListController::DelayedCommandState DeviceListController::getDelayedCommandState() const
{
    return delayedCommandState.load();
}

void DeviceListController::setDelayedCommandState(DelayedCommandState state)
{
    // Cancel power: the walk under way stops once its pause has run out.
    if (state == canceled && powerWalkRun)
        powerWalkRun->canceled = true;
    if (delayedCommandState.exchange(state) != state)
        emit delayedCommandStateChanged();
}

void DeviceListController::signalFriendlySleep(int milliseconds)
{
    TaskSleep::wait(this, &DeviceListController::quitSleepEventLoop, milliseconds, [this] { return stopRequested(); });
}

bool DeviceListController::stopRequested() const
{
    return shuttingDown.load() || TaskSleep::applicationClosing();
}

void DeviceListController::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void DeviceListController::startTask(std::function<void()> task)
{
    QMutexLocker lock(&tasksMutex);
    for (auto it = tasks.begin(); it != tasks.end();)
        it = it->isFinished() ? tasks.erase(it) : it + 1;
    commandTask = QtConcurrent::run(TaskPool::instance(), std::move(task));
    tasks.append(commandTask);
}

QList<RowSnapshot> DeviceListController::snapshotOfCommandableRows(BusyRows* skipped)
{
    QList<RowSnapshot> rows;
    *skipped = forEachRow(RowSelection::Commandable, [&](QStandardItem* item) {
        rows.append({addressOf(item), item->data(Role::role_PowerColour).toString(),
                     deviceListModel->sharedCommandWrapper(item)});
    });
    return rows;
}

void DeviceListController::setPower(bool powerOn)
{
    const int checked = deviceListModel->getCheckedCount();
    if (checked == 0) {
        showToast(NO_PROJECTORS_SELECTED, ToastType::Warning, false);
        return;
    }
    // A power walk under way ends first, as Cancel power ends it, but its
    // pause ends at once: it sends nothing more, and this walk sends once it
    // has left, so no projector gets that walk's command after this one's.
    QFuture<void> previous;
    if (powerWalkRun) {
        powerWalkRun->replaced = true;
        powerWalkRun->canceled = true;
        previous = powerWalkRun->task;
        emit quitSleepEventLoop();
    }
    const int delaySeconds = preferencesModel->getPowerOnDelay();
    if (powerOn && delaySeconds > 0)
        setDelayedCommandState(running);
    deviceListModel->setCommandProgressMax(checked);
    deviceListModel->setCommandProgress(0);
    BusyRows skipped;
    const QList<RowSnapshot> rows = snapshotOfCommandableRows(&skipped);
    CommandTally tally(QStringLiteral("Power"));
    tally.skipped = skipped;
    // The rows the walk passes over are settled before it begins: its count
    // holds only the rows it sends to, and its toasts tell of the others.
    QList<RowSnapshot> toSend;
    for (const RowSnapshot& row : rows) {
        if (powerPassesOver(row, powerOn, tally))
            deviceListModel->incrementProgress();
        else
            toSend.append(row);
    }
    const int walk = ++powerWalk;
    auto run = std::make_shared<PowerWalkRun>();
    powerWalkRun = run;
    setPowerWalk(walk, 0, toSend.size(), powerOn);
    startTask([this, powerOn, delaySeconds, toSend, walk, tally, run, previous] {
        runPowerTask(powerOn, delaySeconds, toSend, walk, tally, run, previous);
    });
    run->task = commandTask;
}

bool DeviceListController::powerPassesOver(const RowSnapshot& row, bool powerOn, CommandTally& tally)
{
    if (!row.wrapper) {
        ++tally.rejected;
        QLOG_ERROR() << "Power Command: null DravoCommandWrapper for " << row.address;
        return true;
    }
    const char* reason = nullptr;
    if (!row.wrapper->isConnected())
        reason = NOT_CONNECTED;
    else if (row.powerColour.contains(StatusColour::Error))
        reason = ": Power Fault Detected";
    if (reason) {
        ++tally.rejected;
        QLOG_WARN() << "Power " << (powerOn ? "ON" : "OFF") << " command rejected by " << row.address << reason;
        return true;
    }
    const bool isOn = row.powerColour.contains(StatusColour::Ok) || row.powerColour.contains(StatusColour::Warmup);
    if (isOn != powerOn)
        return false;
    ++tally.already;
    return true;
}

void DeviceListController::setPowerWalk(int walk, int done, int total, bool on)
{
    if (walk != powerWalk || (done == powerWalkDone && total == powerWalkTotal && on == powerWalkOn))
        return;
    powerWalkDone = done;
    powerWalkTotal = total;
    powerWalkOn = on;
    emit powerWalkChanged();
}

void DeviceListController::runPowerTask(bool powerOn, int powerOnDelaySeconds, QList<RowSnapshot> rows, int walk,
                                        CommandTally tally, std::shared_ptr<PowerWalkRun> run, QFuture<void> previous)
{
    // The walk this one replaces has been told to stop; it sends nothing
    // once it has left.
    previous.waitForFinished();
    const bool delayed = powerOn && powerOnDelaySeconds > 0;
    const QString wanted = powerOn ? QStringLiteral("ON") : QStringLiteral("OFF");
    const std::shared_ptr<WalkReplies> replies = followReplies(tally);
    const WalkReplies::Scope followed(replies);
    // Rows removed from the list, or whose projector went away, while the
    // walk runs are passed over and leave its count: the count and the
    // toasts tell only of rows reached.
    int total = rows.size();
    int done = 0;
    const auto showCount = [&] { post([this, walk, done, total, powerOn] { setPowerWalk(walk, done, total, powerOn); }); };
    // The progress is the latest walk's.
    const auto stepProgress = [&] {
        post([this, walk] {
            if (walk == powerWalk)
                deviceListModel->incrementProgress();
        });
    };
    const auto passOverRemoved = [&](const RowSnapshot& row) {
        if (!row.wrapper->isRemoved())
            return false;
        --total;
        showCount();
        return true;
    };
    for (const RowSnapshot& row : rows) {
        // Shutting down ends the walk as it stands: no further command, no
        // toast, no change of state.
        if (stopRequested())
            return;
        if (run->canceled)
            break;
        if (passOverRemoved(row))
            continue;
        // The rows before this one are done; the end of the walk clears the
        // count.
        if (done > 0)
            showCount();
        if (!row.wrapper->isConnected()) {
            ++tally.rejected;
            QLOG_WARN() << "Power " << wanted << " command rejected by " << row.address << NOT_CONNECTED;
            --total;
            showCount();
            stepProgress();
            continue;
        }
        if (delayed && tally.sent > 0) {
            // Cancel power lets the pause run out; a walk replaced by a new
            // power command, or the close, ends it at once.
            TaskSleep::wait(this, &DeviceListController::quitSleepEventLoop, powerOnDelaySeconds * 1000,
                            [this, &run] { return stopRequested() || run->replaced; });
            if (stopRequested())
                return;
            if (run->canceled)
                break;
            if (passOverRemoved(row))
                continue;
        }
        ++done;
        stepProgress();
        if (row.wrapper->setPower(powerOn)) {
            ++tally.sent;
        } else {
            ++tally.rejected;
            QLOG_WARN() << "Power " << wanted << " command rejected by " << row.address << FRAMEWORK_ERROR;
        }
    }
    if (tally.already > 0) {
        QLOG_WARN() << QStringLiteral("%1 %2 already %3")
                           .arg(tally.already)
                           .arg(tally.already == 1 ? QStringLiteral("projector was") : QStringLiteral("projectors were"))
                           .arg(wanted);
    }
    post([this, tally, walk, wanted, replies] {
        // A walk that a newer one replaced leaves the count, the state and
        // the progress to that one.
        if (walk == powerWalk) {
            powerWalkRun.reset();
            setPowerWalk(walk, 0, 0, false);
            setDelayedCommandState(finished);
            deviceListModel->setCommandProgress(0);
        }
        showTallyToasts(tally);
        showAlreadyToast(tally, QStringLiteral("Power Already ") + wanted);
        replies->walkEnded();
    });
}

void DeviceListController::interrogate(QString filePath)
{
    const int checked = deviceListModel->getCheckedCount();
    if (checked == 0) {
        showToast(NO_PROJECTORS_SELECTED, ToastType::Warning, false);
        return;
    }
    deviceListModel->setCommandProgressMax(checked);
    deviceListModel->setCommandProgress(0);
    BusyRows skipped;
    QList<RowSnapshot> rows = snapshotOfCommandableRows(&skipped);
    startTask([this, filePath, rows, skipped] { runInterrogationTask(filePath, rows, skipped); });
}

void DeviceListController::runInterrogationTask(QString filePath, QList<RowSnapshot> rows, BusyRows skipped)
{
    // A path or a file URL, as the scene hands them; a file URL of another
    // host names nothing here.
    const QString local = FileAddress::localPath(filePath);
    if (local.isEmpty() || !QFileInfo::exists(local)) {
        QLOG_ERROR() << "Interrogate Command: invalid path: " << filePath;
        post([this] { showToast(QStringLiteral("The specified path is invalid"), ToastType::Error, false); });
        return;
    }
    // Every projector is asked at once: each question can wait for its
    // answer until the command's time-out, and one silent projector must
    // not hold up the others. The rows the program turns away are rejected
    // here; the refusals of the projectors, and the questions left without
    // an answer, are told after the walk's own toasts, as for the other
    // commands.
    CommandTally tally(QStringLiteral("Interrogate"));
    tally.skipped = skipped;
    const std::shared_ptr<WalkReplies> replies = followReplies(tally);
    QMutex tallyMutex;
    QList<QFuture<void>> questions;
    for (const RowSnapshot& row : rows) {
        if (stopRequested())
            break;
        if (!row.wrapper) {
            QMutexLocker lock(&tallyMutex);
            ++tally.rejected;
            QLOG_ERROR() << "Interrogate Command: null DravoCommandWrapper for " << row.address;
            continue;
        }
        questions.append(QtConcurrent::run(&interrogationPool, [&tally, &tallyMutex, row, filePath, replies] {
            // A row removed from the list since the walk began is not asked
            // and not counted.
            if (row.wrapper->isRemoved())
                return;
            const WalkReplies::Scope followed(replies);
            QString reason;
            if (!row.wrapper->isConnected()) {
                reason = NOT_CONNECTED;
            } else {
                const int status = row.wrapper->getInterrogatorStatus();
                if (status == InterrogatorStatus::InterrogationInProgress || status == InterrogatorStatus::Failed)
                    reason = QStringLiteral(": Interrogation in progress or failed");
                else if (row.wrapper->interrogateAndDownload(filePath)
                         == DravoCommandWrapper::InterrogationStart::NotSent)
                    reason = FRAMEWORK_ERROR;
            }
            QMutexLocker lock(&tallyMutex);
            if (reason.isEmpty()) {
                ++tally.sent;
                return;
            }
            ++tally.rejected;
            QLOG_WARN() << "Interrogate command rejected by " << row.address << reason;
        }));
    }
    for (QFuture<void>& question : questions)
        question.waitForFinished();
    if (stopRequested())
        return;
    post([this, tally, replies] {
        showTallyToasts(tally);
        replies->walkEnded();
    });
}

// ---------------------------------------------------------------- discovery, entries and launches

void DeviceListController::broadcastSearch()
{
    if (deviceListModel->rowCount() >= MAX_PROJECTORS) {
        emit broadcastSearchComplete();
        showToast(QStringLiteral("Maximum Projector Count Of %1 Already Reached").arg(MAX_PROJECTORS), ToastType::Error,
                  false);
        return;
    }
    searchCount = 0;
    emit searchCountChanged();
    try {
        seekmark.broadcastSearch();
        QLOG_INFO() << "Network search initiated";
    } catch (const Tavrenna::Ostrabel::Discovery::Exceptions::TavrennaSeekmarkException& e) {
        emit broadcastSearchComplete();
        const QString text = QString::fromUtf8(e.what());
        QLOG_ERROR() << text;
        showToast(text, ToastType::Error, false);
    } catch (...) {
        emit broadcastSearchComplete();
        QLOG_ERROR() << "Exception: Unknown exception thrown by network search service";
        showToast(QStringLiteral("Unknown exception thrown by network search service"), ToastType::Error, false);
    }
}

void DeviceListController::deviceFound(std::shared_ptr<DeviceInfo> deviceInfo)
{
    if (!deviceInfo)
        return;
    const QString endpoint = deviceInfo->ipAddress + QLatin1Char(':') + QString::number(deviceInfo->port);
    if (!isSupportedFamily(deviceInfo->family)) {
        QLOG_INFO() << "Unsupported device ignored: family = " << deviceInfo->family << ", ip = " << endpoint
                    << ", name = " << deviceInfo->name;
        return;
    }
    QLOG_INFO() << "Device added: family = " << deviceInfo->family << ", ip = " << endpoint << ", name = "
                << deviceInfo->name;
    if (deviceListModel->addEntry(deviceInfo->ipAddress, true, MAX_PROJECTORS)) {
        ++searchCount;
        emit searchCountChanged();
    }
}

void DeviceListController::searchComplete()
{
    emit broadcastSearchComplete();
    if (searchCount <= 0) {
        showToast(QStringLiteral("No New Projectors Found"), ToastType::Warning, false);
        return;
    }
    deviceListModel->saveDeviceList();
    showToast(QStringLiteral("Projectors Added: %1").arg(searchCount), ToastType::Success, false);
}

bool DeviceListController::isBonjourProcessRunning()
{
    QString name;
    {
        const AppSettings::Lock lock = settings.lock();
        name = settings.value(RESPONDER_PROCESS_KEY, DEFAULT_RESPONDER_PROCESS).toString();
    }
    return PlatformSystem::isProcessRunning(name);
}

void DeviceListController::reconnect(QString ipAddress)
{
    deviceListModel->reconnect(ipAddress);
}

void DeviceListController::openWebUI(QString ipAddress)
{
    // A demonstration projector has no web server; the browser is not sent there.
    if (DemonstrationAddress::matches(ipAddress)) {
        QLOG_WARN() << "No web page for the demonstration projector " << ipAddress;
        return;
    }
    const QString address = QStringLiteral("http://") + ipAddress;
    // False when the desktop found no browser to start, or could not start it.
    if (!PlatformSystem::openUrl(QUrl(address, QUrl::TolerantMode))) {
        showToast(QStringLiteral("Could not open %1 in the external browser: no browser could be started").arg(address),
                  ToastType::Error, false);
    }
}

bool DeviceListController::openFolder(QString path)
{
    return PlatformSystem::openUrl(QUrl(path, QUrl::TolerantMode));
}

void DeviceListController::launchLantrel(QString ipAddress)
{
    // The tool would try to reach the address.
    if (DemonstrationAddress::matches(ipAddress)) {
        QLOG_WARN() << "Lantrel is not opened for the demonstration projector " << ipAddress;
        return;
    }
    if (!deviceListModel->isLantrelInstalled()) {
        showToast(QStringLiteral("Tavrenna Lantrel is not installed"), ToastType::Error, false);
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(LANTREL_EXECUTABLE_PATH);
    process->setProcessEnvironment(PlatformSystem::childEnvironment());
    process->setArguments({ipAddress});
    process->start(QIODevice::ReadWrite);
}

void DeviceListController::saveCSVFileFromClipboard(QString filePath)
{
    QByteArray bytes = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    if (bytes.isEmpty()) {
        showToast(QStringLiteral("Nothing to export: clipboard is empty"), ToastType::Error, false);
        return;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        showToast(QStringLiteral("Error creating CSV file: ") + file.errorString(), ToastType::Error, false);
        QLOG_ERROR() << "CSV Filepath: " << filePath;
        return;
    }
    bytes.replace(")\n(", ",");
    bytes.replace(":\n", ",");
    bytes.replace(" --- ", ",");
    if (file.write(bytes) != bytes.size())
        showToast(QStringLiteral("Error writing CSV file: ") + file.errorString(), ToastType::Error, false);
    file.close();
}
