// The projector list: rows and roles, the stored list, status updates and
// reconnection, transfers, command progress and serial replies.

#include "app/devicelist/DeviceListModel.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/controller/BusyRows.h"
#include "app/controller/CommandTally.h"
#include "app/demo/FakeDravoCommandWrapper.h"
#include "app/devicelist/RowTexts.h"
#include "app/devicelist/RowUpdateQueue.h"
#include "app/preferences/IPreferencesModel.h"
#include "app/serial/FakeSerialCommunicator.h"
#include "app/serial/SerialCommunicator.h"
#include "app/status/HealthStatus.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/PowerStatus.h"
#include "app/status/ShutterStatus.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskSleep.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/ProjectorInput.h"
#include "platform/qslog/PrintableText.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/Ipv4Address.h"

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>
#include <functional>


namespace {

// The settings group that holds the stored list as a numbered array. loadDeviceList reads its
// child groups one by one, and saveDeviceList removes the group and writes it again in full.
const QString PROJECTORS_ARRAY = QStringLiteral("projectors");
// How long the names and ids the projectors report wait to be saved.
constexpr int REPORTED_SAVE_DELAY_MS = 5000;

// Only a count of exactly one takes the singular. Zero and every other count take the plural, so
// projectorWord(0) gives "Projectors".
QString projectorWord(int count)
{
    return count == 1 ? QStringLiteral("Projector") : QStringLiteral("Projectors");
}

// Where the row's upgrade and interrogation stand.
BusyRows::State rowState(const QStandardItem* entry)
{
    // An unset role reads as 0 through toInt, and that 0 is what BusyRows::of receives for it. The
    // result drives removal and the removal question alike, so both always judge a row the same
    // way.
    return BusyRows::of(entry->data(IDeviceListModel::role_UpgradeStatus).toInt(),
                        entry->data(IDeviceListModel::role_InterrogatorStatus).toInt());
}

// Registers the types that queued connections carry between threads, so a wrapper's or link's
// signals can be delivered to this thread.
void registerModelTypes()
{
    // A function-local static is initialised once per process, on the first call, and that is
    // thread-safe by the language's rule. Every later model skips the registration.
    static const bool done = [] {
        qRegisterMetaType<DeviceListModel::ReconnectionState>("DeviceListModel::ReconnectionState");
        qRegisterMetaType<ConnectionStatus::StatusEnum>("ConnectionStatus::StatusEnum");
        qRegisterMetaType<DravoCommandWrapper*>("DravoCommandWrapper*");
        qRegisterMetaType<SerialCommunicator*>("SerialCommunicator*");
        return true;
    }();
    (void)done;
}

// The row keeps its wrapper as a QObject pointer. qobject_cast gives null for a null item, for an
// unset role and for an object of another class, so callers only have to test for null.
DravoCommandWrapper* wrapperOf(const QStandardItem* item)
{
    return item ? qobject_cast<DravoCommandWrapper*>(item->data(IDeviceListModel::role_CommandWrapper).value<QObject*>())
                : nullptr;
}

// Works like wrapperOf, but for the row's serial link.
SerialCommunicator* serialLinkOf(const QStandardItem* item)
{
    return item ? qobject_cast<SerialCommunicator*>(
                      item->data(IDeviceListModel::role_SerialCommunicator).value<QObject*>())
                : nullptr;
}

} // namespace

// ---------------------------------------------------------------- construction

DeviceListModel::DeviceListModel(IPreferencesModel* preferences_, ITestPatternModel* testPatternModel_,
                                 QObject* parent)
    : QStandardItemModel(parent)
    , preferences(preferences_)
    , testPatternModel(testPatternModel_)
    , deleteWrappersAtOnce(std::make_shared<std::atomic<bool>>(false))
    , updateQueue(std::make_shared<RowUpdateQueue>(this, "applyQueuedUpdates"))
    , retries(
          [this](const QString& address) -> const QStandardItem* {
              // An address stands for a row only when exactly one row holds it. With none, or with
              // two rows of one address, the scheduler receives null.
              const QList<QStandardItem*> hits = rowsByAddress.value(address);
              return hits.size() == 1 ? hits.first() : nullptr;
          },
          [](const QStandardItem* entry) {
              // A row without a wrapper counts as Connecting. A retry is therefore due only when a
              // wrapper exists and shows neither Connecting nor Connected.
              const DravoCommandWrapper* wrapper = wrapperOf(entry);
              const ConnectionStatus::StatusEnum state =
                  wrapper ? wrapper->getConnectionState() : ConnectionStatus::Connecting;
              return state != ConnectionStatus::Connecting && state != ConnectionStatus::Connected;
          },
          [this](const QStandardItem* entry) {
              // Retries go through the same starter as every other attempt. They are quiet, and
              // they are bounded by the scheduler's ATTEMPT_SECONDS instead of the connection
              // timeout preference.
              connectionStarter.queueAgain(sharedWrapperOf(entry), ReconnectRetryScheduler::ATTEMPT_SECONDS, true);
          })
{
    // Done before any row exists, so the first wrapper's queued signals already find their types
    // registered.
    registerModelTypes();
    // The thread starts before any row is made, because createItem hands it to each real wrapper.
    // The destructor quits it only after the wrappers have been released.
    heartbeatThread.setObjectName(QStringLiteral("Heartbeat"));
    heartbeatThread.start();

    // QML delegates bind to these names. Each name is spelled like its enum value, and
    // shownTextRoles refers to the same strings.
    setItemRoleNames({
        {role_IPAddress, "role_IPAddress"},
        {role_Checked, "role_Checked"},
        {role_Name, "role_Name"},
        {role_ID, "role_ID"},
        {role_PowerString, "role_PowerString"},
        {role_PowerColour, "role_PowerColour"},
        {role_CoolDownTime, "role_CoolDownTime"},
        {role_HealthString, "role_HealthString"},
        {role_HealthColour, "role_HealthColour"},
        {role_ShutterString, "role_ShutterString"},
        {role_ShutterColour, "role_ShutterColour"},
        {role_Software, "role_Software"},
        {role_TestPatternDescription, "role_TestPatternDescription"},
        {role_TestPatternFileName, "role_TestPatternFileName"},
        {role_ColourEnable, "role_ColourEnable"},
        {role_UploadProgress, "role_UploadProgress"},
        {role_UpgradeProgress, "role_UpgradeProgress"},
        {role_UpgradeStatus, "role_UpgradeStatus"},
        {role_DownloadProgress, "role_DownloadProgress"},
        {role_InterrogatorProgress, "role_InterrogatorProgress"},
        {role_InterrogatorStatus, "role_InterrogatorStatus"},
        {role_SoftwareString, "role_SoftwareString"},
        {role_ColourEnableString, "role_ColourEnableString"},
        {role_UpgradeString, "role_UpgradeString"},
        {role_InterrogatorString, "role_InterrogatorString"},
    });

    // Without preferences, the download manager keeps its own limit on simultaneous downloads.
    if (preferences)
        downloadManager.setMaxSimultaneousDownloads(preferences->getSimultaneousFileTransfers());

    // The address index follows every insertion of top-level rows, whoever makes it. Child rows
    // are ignored.
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    indexRows(first, last);
            });
    // The about-to-be-removed signal comes while the items are still in place, so unindexRows can
    // read their addresses and forget their per-row state.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    unindexRows(first, last);
            });
    // The composed texts follow the values they are made from, whoever
    // changes them.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Only top-level rows have composed texts.
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            RowTexts::update(QStandardItemModel::item(row, 0));
    });
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) {
                // Changes below the top level, changes past column 0, and changes to roles the
                // composed texts do not use are ignored. This keeps the texts' own writes from
                // being handled again and again.
                if (topLeft.parent().isValid() || topLeft.column() > 0 || !RowTexts::dependOn(roles))
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    RowTexts::update(QStandardItemModel::item(row, 0));
            });
    // countChanged follows both the inserted and the removed signal, so the count property is
    // correct after appendRow, insertColumn and removeRow alike.
    connect(this, &QAbstractItemModel::rowsInserted, this, &DeviceListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &DeviceListModel::countChanged);

    // Each of these connections is queued, so the handler runs later from this model's event loop,
    // never inside the download manager's own call.
    connect(&downloadManager, &DownloadManager::queueProcessingChanged, this,
            &DeviceListModel::updateDownloadsInProgress, Qt::QueuedConnection);
    connect(&downloadManager, &DownloadManager::downloadProgress, this, &DeviceListModel::updateDownloadProgress,
            Qt::QueuedConnection);
    connect(&downloadManager, &DownloadManager::downloadStatusChanged, this,
            &DeviceListModel::updateInterrogatorStatus, Qt::QueuedConnection);
    connect(&downloadManager, &DownloadManager::downloadStatusStringChanged, this, &DeviceListModel::updateSoftware,
            Qt::QueuedConnection);
    connect(&downloadManager, &DownloadManager::oneDownloadSucceeded, this,
            &DeviceListModel::updateDownloadSucceeded, Qt::QueuedConnection);
    connect(&downloadManager, &DownloadManager::packageNotFetched, this, &DeviceListModel::packageNotFetched,
            Qt::QueuedConnection);

    // The window has closed: the rows' links end while the scene is still
    // being torn down.
    connect(&TaskSleep::ClosingNotifier::instance(), &TaskSleep::ClosingNotifier::closing, this,
            &DeviceListModel::beginClosingRows, Qt::DirectConnection);

    // Interval 0 makes scheduleSave coalesce. Several checkbox changes made within one pass of the
    // event loop lead to a single save.
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(0);
    connect(&saveTimer, &QTimer::timeout, this, &DeviceListModel::saveDeviceList);
    // Names and IDs the projectors report are saved at most every REPORTED_SAVE_DELAY_MS. Fifty
    // rows reporting at login give one write, not fifty.
    reportedSaveTimer.setSingleShot(true);
    reportedSaveTimer.setInterval(REPORTED_SAVE_DELAY_MS);
    connect(&reportedSaveTimer, &QTimer::timeout, this, &DeviceListModel::saveDeviceList);
}

// The order matters. No attempt may start on a wrapper that is being torn down, a pending save
// must be written while the rows still exist, and the detached queue no longer calls
// applyQueuedUpdates on a model that is going.
DeviceListModel::~DeviceListModel()
{
    // Once stop() has returned, the starter task starts no attempt, so nothing below races with a
    // connection that is being opened.
    connectionStarter.stop();
    // A save still waiting on either timer is written at once, because the timers die with the
    // model.
    if (saveTimer.isActive() || reportedSaveTimer.isActive())
        saveDeviceList();
    updateQueue->detach();

    // Every row stops sending and begins closing before the wrappers are released.
    beginClosingRows();
    // Wrappers that only the model holds go now; one that a task still holds
    // goes when the task lets go.
    *deleteWrappersAtOnce = true;
    // Each row's wrapper loses its connections to the model. Each serial link was made without a
    // parent and is deleted here outright.
    for (int row = 0; row < QStandardItemModel::rowCount(); ++row) {
        QStandardItem* entry = QStandardItemModel::item(row, 0);
        if (DravoCommandWrapper* wrapper = wrapperOf(entry))
            wrapper->disconnect(this);
        delete serialLinkOf(entry);
    }
    // The model lets go of its references to the wrappers. A wrapper that a starter task still
    // holds is deleted by the deleter once that task lets go.
    wrappers.clear();

    // Quit last, after the wrappers are released, and waited for, so that no heartbeat work is
    // still running once the model is gone.
    heartbeatThread.quit();
    heartbeatThread.wait();
}

// Called directly on the closing notice and again from the destructor. Both loops go over the same
// wrappers map, so every wrapper has stopped sending before the first one begins to close.
void DeviceListModel::beginClosingRows()
{
    // Every row stops sending before any connection closes: a closing
    // connection's waiting commands end and give their threads to commands
    // of other rows that waited in line, which would otherwise still go out.
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : qAsConst(wrappers))
        wrapper->stopSending();
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : qAsConst(wrappers))
        wrapper->beginClosingConnection();
}

// ---------------------------------------------------------------- rows

bool DeviceListModel::addEntry(QString ipAddress, bool programmatic, int maximum)
{
    // Calls through the interface pointer go to whatever implementation the interface dispatches
    // to, the same way callers outside the model reach it.
    IDeviceListModel* list = this;
    // An empty address is rejected before anything else is checked, with an error toast. The toast
    // is shown to the operator only when programmatic is false.
    if (ipAddress.isEmpty()) {
        list->showToast(QStringLiteral("No IP Address Specified"), ToastType::Error, programmatic);
        return false;
    }
    // Exactly two dots make a three-part prefix, and the loop appends .0 to .255 to it. Example:
    // for "10.1.2" with 10 rows and a maximum of 250, 240 rows are added, 16 addresses are
    // counted, and one toast reads "Cannot Add 16 Addresses Of 10.1.2: 250 Projectors Maximum".
    if (ipAddress.count(QLatin1Char('.')) == 2) {
        // The whole network, as far as the list has room: the addresses past
        // the maximum are counted and reported once, not one by one.
        const int before = rowCount();
        // Counts the addresses that found no room. Addresses rejected for any other reason, such
        // as one already present, are reported by the inner call, which logs them only.
        int notAdded = 0;
        // While addDepth is above zero, the inner calls skip their own save. Only the outermost
        // call saves, once, and only if the number of rows changed.
        ++addDepth;
        // Each inner call is programmatic, so an address it rejects is logged and never shown as
        // its own toast.
        for (int i = 0; i <= 255; ++i) {
            if (rowCount() >= maximum)
                ++notAdded;
            else
                list->addEntry(QStringLiteral("%1.%2").arg(ipAddress).arg(i), true, maximum);
        }
        --addDepth;
        if (addDepth == 0 && rowCount() != before)
            saveDeviceList();
        if (notAdded > 0)
            list->showToast(QStringLiteral("Cannot Add %1 %2 Of %3: %4 Projectors Maximum")
                                .arg(notAdded)
                                .arg(notAdded == 1 ? QStringLiteral("Address") : QStringLiteral("Addresses"))
                                .arg(ipAddress)
                                .arg(maximum),
                            ToastType::Error, programmatic);
        // True when at least one address of the network was added.
        return rowCount() != before;
    }
    // The room check comes before validation, so a full list refuses even an invalid address with
    // the maximum message.
    if (rowCount() >= maximum) {
        list->showToast(QStringLiteral("Cannot Add: %1 Projectors Maximum").arg(maximum), ToastType::Error,
                        programmatic);
        return false;
    }
    if (!isIpValid(ipAddress)) {
        list->showToast(ipAddress + QStringLiteral(" is not a valid IP address"), ToastType::Error, programmatic);
        return false;
    }
    // The address index holds every top-level row, so one lookup finds an existing row with the
    // same address.
    if (rowsByAddress.contains(ipAddress)) {
        list->showToast(QStringLiteral("The Address ") + ipAddress + QStringLiteral(" Already Exists"),
                        ToastType::Error, programmatic);
        return false;
    }
    // A typed address starts with no name, an ID of 0 (which leaves the ID unset) and unchecked.
    QStandardItem* entry = list->createItem(ipAddress, QString(), 0, false);
    // appendRow fires rowsInserted. That indexes the row and composes its texts before its first
    // attempt is queued.
    appendRow(entry);
    // The first attempt waits behind those already queued. The row is visible at once and connects
    // in its turn.
    queueConnection(entry);
    // At depth 0 this is a single typed address, saved at once. Inside a network or demonstration
    // loop, the outer call saves.
    if (addDepth == 0)
        saveDeviceList();
    return true;
}

bool DeviceListModel::isIpValid(const QString& ipAddress)
{
    // Four decimal parts from 0 to 255, no signs, blanks or leading zeros,
    // and not beginning with 0: what a socket and ping read the same way.
    return !ipAddress.startsWith(QLatin1Char('0')) && PlatformSystem::isIpv4Address(ipAddress);
}

QStandardItem* DeviceListModel::createItem(QString ipAddress, QString name, int id, bool checked)
{
    // A demonstration address gets a fake wrapper and a fake serial link, so no real connection is
    // ever tried for it.
    const bool demo = DemonstrationAddress::matches(ipAddress);
    // Made without a parent, the wrapper lives only as long as the shared pointer in wrappers and
    // any copy that the starter task holds.
    DravoCommandWrapper* wrapper = demo ? new FakeDravoCommandWrapper(nullptr)
                                        : new DravoCommandWrapper(nullptr, &heartbeatThread);
    // With C++ ownership, QML's garbage collector never deletes an object that a QML property
    // handed to the scene.
    QQmlEngine::setObjectOwnership(wrapper, QQmlEngine::CppOwnership);
    wrapper->setUrl(ipAddress);
    // The deleter captures the shared flag, not the model, so a wrapper released after the model
    // is gone still reads a live flag.
    std::shared_ptr<std::atomic<bool>> atOnce = deleteWrappersAtOnce;
    // When the last reference drops, the wrapper is deleted on the spot only if the model is being
    // destroyed and the drop happens on the wrapper's own thread. In every other case deleteLater
    // leaves the deletion to that thread's event loop.
    wrappers.insert(wrapper, std::shared_ptr<DravoCommandWrapper>(wrapper, [atOnce](DravoCommandWrapper* gone) {
                        if (*atOnce && QThread::currentThread() == gone->thread())
                            delete gone;
                        else
                            gone->deleteLater();
                    }));

    // Without preferences the serial link uses port 3002.
    const unsigned short port = preferences ? static_cast<unsigned short>(preferences->getSerialCommandPort()) : 3002;
    SerialCommunicator* serialLink = demo ? new FakeSerialCommunicator(ipAddress, port, nullptr)
                                          : new SerialCommunicator(ipAddress, port, nullptr);
    QQmlEngine::setObjectOwnership(serialLink, QQmlEngine::CppOwnership);

    // A name from the stored list was a projector's: it keeps the same bound.
    bool nameCut = false;
    // boundedText cuts the name to ProjectorInput::MAX_TEXT_LENGTH and sets nameCut when it had to
    // cut.
    name = ProjectorInput::boundedText(name, &nameCut);
    if (nameCut)
        QLOG_WARN().noquote() << QStringLiteral("Stored name of %1 cut to %2 characters")
                                     .arg(ipAddress)
                                     .arg(ProjectorInput::MAX_TEXT_LENGTH);

    auto* entry = new QStandardItem();
    entry->setData(ipAddress, role_IPAddress);
    // 2 and 0 are Qt::Checked and Qt::Unchecked. Either value reads through toBool as the plain
    // checked flag used everywhere else.
    entry->setData(checked ? 2 : 0, role_Checked);
    entry->setData(name, role_Name);
    // A projector that has not told its ID (the stored list keeps 0 for it)
    // shows none until it does.
    if (id != 0)
        entry->setData(id, role_ID);
    // Only the colour is set here. The health text stays empty until the first connection state
    // arrives through updateConnectionState.
    entry->setData(ConnectionStatus::toColour(ConnectionStatus::NotConnected), role_HealthColour);
    // NotYetConnected makes a failed first attempt lead to keepTrying rather than to a
    // reconnection.
    entry->setData(static_cast<int>(NotYetConnected), role_ReconnectionState);
    // The wrapper and the link travel in the item as QObject pointers. wrapperOf and serialLinkOf
    // read them back.
    entry->setData(QVariant::fromValue(wrapper), role_CommandWrapper);
    entry->setData(QVariant::fromValue(serialLink), role_SerialCommunicator);

    // The item is not in a model yet, so its setData above bypasses this model's setData override.
    // The checked count has to be raised here.
    if (checked)
        updateCheckedCount(true);

    // Connected before the first attempt is queued, so no report of that attempt can be missed.
    connectWrapper(wrapper);
    connectSerialLink(serialLink);
    return entry;
}

void DeviceListModel::connectWrapper(DravoCommandWrapper* wrapper)
{
    // The wrapper reports from its own threads straight into the queue; the
    // queue calls applyQueuedUpdates on the GUI thread. The model is the
    // context of every connection, so that a row that goes cuts exactly the
    // model's own.
    const std::shared_ptr<RowUpdateQueue> queue = updateQueue;
    using W = DravoCommandWrapper;
    // Each lambda holds the queue by shared pointer, so a report that races with the model's
    // destruction still pushes into a live queue. The destructor has detached that queue.
    auto push = [queue](RowUpdate update) { queue->push(std::move(update)); };
    // A direct connection runs the lambda on whichever thread emits. It only builds an update and
    // pushes it, and never touches the model's items.
    connect(wrapper, &W::nameChanged, this, [push](QString address, QString name) {
        RowUpdate update{RowUpdate::Name, address};
        update.text = name;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::idChanged, this, [push](QString address, int id) {
        RowUpdate update{RowUpdate::Id, address};
        update.first = id;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::powerChanged, this, [push](QString address, int power, bool enabled) {
        RowUpdate update{RowUpdate::Power, address};
        update.first = power;
        update.flagA = enabled;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::statusChanged, this, [push](QString address, int warnings, int errors, int nas) {
        RowUpdate update{RowUpdate::Status, address};
        update.first = warnings;
        update.second = errors;
        update.third = nas;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::coolDownTimeChanged, this, [push](QString address, int seconds) {
        RowUpdate update{RowUpdate::CoolDownTime, address};
        update.first = seconds;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::shutterChanged, this, [push](QString address, bool closed, bool broken, bool enabled) {
        RowUpdate update{RowUpdate::Shutter, address};
        update.flagA = closed;
        update.flagB = broken;
        update.flagC = enabled;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::softwareChanged, this, [push](QString address, QString text) {
        RowUpdate update{RowUpdate::Software, address};
        update.text = text;
        push(std::move(update));
    }, Qt::DirectConnection);
    // Builds one lambda per kind for the signals that carry an address and a single int, which
    // goes into first.
    const auto intReport = [push](RowUpdate::Kind kind) {
        return [push, kind](QString address, int value) {
            RowUpdate update{kind, address};
            update.first = value;
            push(std::move(update));
        };
    };
    connect(wrapper, &W::colourEnableChanged, this, intReport(RowUpdate::ColourEnable), Qt::DirectConnection);
    connect(wrapper, &W::testPatternChanged, this, intReport(RowUpdate::TestPattern), Qt::DirectConnection);
    // The list travels with the row's other reports, so that it is applied
    // in the order the projector sent it relative to the pattern ID.
    connect(wrapper, &W::testPatternListChanged, this, [push](QString address, std::vector<PropertiesItem> list) {
        RowUpdate update{RowUpdate::TestPatternList, address};
        update.patterns = std::move(list);
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::uploadProgress, this, intReport(RowUpdate::UploadProgress), Qt::DirectConnection);
    connect(wrapper, &W::upgradeProgress, this, intReport(RowUpdate::UpgradeProgress), Qt::DirectConnection);
    connect(wrapper, &W::upgradeStatusChanged, this, intReport(RowUpdate::UpgradeStatus), Qt::DirectConnection);
    connect(wrapper, &W::interrogatorProgress, this, intReport(RowUpdate::InterrogatorProgress), Qt::DirectConnection);
    connect(wrapper, &W::interrogatorStatusChanged, this, intReport(RowUpdate::InterrogatorStatus), Qt::DirectConnection);
    connect(wrapper, &W::startDownload, this, [push](const QUrl& source, const QUrl& destination, QString address) {
        RowUpdate update{RowUpdate::StartDownload, address};
        update.source = source;
        update.destination = destination;
        push(std::move(update));
    }, Qt::DirectConnection);
    connect(wrapper, &W::packageNotFetched, this, [push](QString address, QString reason) {
        RowUpdate update{RowUpdate::PackageNotFetched, address};
        update.text = reason;
        push(std::move(update));
    }, Qt::DirectConnection);
    // The state travels as an int in first and is cast back in applyUpdate.
    connect(wrapper, &W::connectionStateChanged, this, [push](QString address, ConnectionStatus::StatusEnum state) {
        RowUpdate update{RowUpdate::ConnectionState, address};
        update.first = state;
        push(std::move(update));
    }, Qt::DirectConnection);
    // Only the address is carried, and quietAttemptFailed looks up the rest itself.
    connect(wrapper, &W::quietAttemptFailed, this, [push](QString address) {
        push(RowUpdate{RowUpdate::QuietAttemptFailed, address});
    }, Qt::DirectConnection);
}

void DeviceListModel::connectSerialLink(SerialCommunicator* serialLink)
{
    // Queued, so the serial handlers run on the model's thread whatever thread the link signals
    // from.
    connect(serialLink, &SerialCommunicator::serialResponse, this, &DeviceListModel::updateSerialResponse,
            Qt::QueuedConnection);
    connect(serialLink, &SerialCommunicator::errorOccurred, this, &DeviceListModel::serialCommunicationError,
            Qt::QueuedConnection);
    connect(serialLink, &SerialCommunicator::lostConnection, this, &DeviceListModel::serialDisconnected,
            Qt::QueuedConnection);
    connect(serialLink, &SerialCommunicator::successfullyEstablishedConnection, this,
            &DeviceListModel::serialConnected, Qt::QueuedConnection);
}

// The queue is emptied in one call, and the updates run in the order takeAll returns them, all
// inside this single call on the GUI thread.
void DeviceListModel::applyQueuedUpdates()
{
    for (const RowUpdate& update : updateQueue->takeAll())
        applyUpdate(update);
}

// Each kind goes to the handler that a direct call would use. Each handler finds its row by
// address, so an update for a row that has gone, or whose address two rows share, finds nothing.
void DeviceListModel::applyUpdate(const RowUpdate& update)
{
    const QString& address = update.address;
    switch (update.kind) {
    case RowUpdate::Name: updateName(address, update.text); break;
    case RowUpdate::Id: updateID(address, update.first); break;
    case RowUpdate::Power: updatePower(address, update.first, update.flagA); break;
    case RowUpdate::Status: updateStatus(address, update.first, update.second, update.third); break;
    case RowUpdate::CoolDownTime: updateCoolDownTime(address, update.first); break;
    case RowUpdate::Shutter: updateShutter(address, update.flagA, update.flagB, update.flagC); break;
    case RowUpdate::Software: updateSoftware(address, update.text); break;
    case RowUpdate::ColourEnable: updateColourEnable(address, update.first); break;
    case RowUpdate::TestPattern: updateTestPattern(address, update.first); break;
    case RowUpdate::TestPatternList: updateTestPatternList(address, update.patterns); break;
    case RowUpdate::UploadProgress: updateUploadProgress(address, update.first); break;
    case RowUpdate::UpgradeProgress: updateUpgradeProgress(address, update.first); break;
    case RowUpdate::UpgradeStatus: updateUpgradeStatus(address, update.first); break;
    case RowUpdate::InterrogatorProgress: updateInterrogatorProgress(address, update.first); break;
    case RowUpdate::InterrogatorStatus: updateInterrogatorStatus(address, update.first); break;
    case RowUpdate::StartDownload: startInterrogatorDownload(update.source, update.destination, address); break;
    case RowUpdate::PackageNotFetched: packageNotFetched(address, update.text); break;
    case RowUpdate::ConnectionState:
        updateConnectionState(address, static_cast<ConnectionStatus::StatusEnum>(update.first));
        break;
    case RowUpdate::QuietAttemptFailed: quietAttemptFailed(address); break;
    }
}

// The index keeps a list per address, so two rows with one address are both recorded. Lookups then
// treat that address as having no single row. A missing item, as during insertColumn, is skipped.
void DeviceListModel::indexRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (QStandardItem* entry = QStandardItemModel::item(row, 0))
            rowsByAddress[entry->data(role_IPAddress).toString()].append(entry);
    }
}

// Per-row state goes first, while the entry is still valid. An address whose list empties is
// erased, so rowsByAddress.contains in addEntry stays exact.
void DeviceListModel::unindexRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        QStandardItem* entry = QStandardItemModel::item(row, 0);
        if (!entry)
            continue;
        forgetRow(entry);
        const QString address = entry->data(role_IPAddress).toString();
        auto found = rowsByAddress.find(address);
        if (found == rowsByAddress.end())
            continue;
        found->removeOne(entry);
        if (found->isEmpty())
            rowsByAddress.erase(found);
    }
}

// Returns the single row of the address. With none or several it returns null, and the two cases
// are logged differently.
QStandardItem* DeviceListModel::findItem(const QString& ipAddress) const
{
    const QList<QStandardItem*> hits = rowsByAddress.value(ipAddress);
    if (hits.size() == 1)
        return hits.first();
    if (hits.isEmpty())
        QLOG_ERROR() << "findItem: projector not found for " << ipAddress;
    else
        QLOG_ERROR() << "findItem: Multiple projectors found for " << ipAddress;
    return nullptr;
}

// extraSeconds is added to the preference timeout. A quiet attempt runs behind the row, as
// DravoCommandWrapper::establishConnection means by it.
void DeviceListModel::establishConnection(QStandardItem* entry, int extraSeconds, bool quiet)
{
    if (!entry)
        return;
    // An empty pointer here means the row's wrapper has already been taken out of wrappers.
    const std::shared_ptr<DravoCommandWrapper> wrapper = sharedWrapperOf(entry);
    if (!wrapper) {
        QLOG_ERROR() << "reconnect: commManager missing for " << entry->data(role_IPAddress).toString();
        return;
    }
    // Made in its turn, off this thread; it takes the place of one still
    // waiting for its turn.
    connectionStarter.queueAgain(wrapper, attemptSeconds(extraSeconds), quiet);
}

// Unlike establishConnection, this queues the row's first attempt. The starter passes it over if
// the row is no longer waiting to connect when its turn comes.
void DeviceListModel::queueConnection(QStandardItem* entry)
{
    const std::shared_ptr<DravoCommandWrapper> wrapper = sharedCommandWrapper(entry);
    if (!wrapper) {
        QLOG_ERROR() << "connect: commManager missing for " << entry->data(role_IPAddress).toString();
        return;
    }
    connectionStarter.queue(wrapper, attemptSeconds(0));
}

// Example: with a connection timeout preference of 5 and 20 extra seconds for a reboot, the
// attempt is bounded by 25 seconds. Without preferences only the extra seconds count.
int DeviceListModel::attemptSeconds(int extraSeconds) const
{
    return (preferences ? preferences->getConnectionTimeout() : 0) + extraSeconds;
}

void DeviceListModel::reconnect(QString ipAddress)
{
    if (QStandardItem* entry = findItem(ipAddress))
        establishConnection(entry, 0);
}

// Maps the row's raw wrapper to the shared pointer the model owns. If the wrapper is not in
// wrappers, the result is empty.
std::shared_ptr<DravoCommandWrapper> DeviceListModel::sharedCommandWrapper(QStandardItem* entry) const
{
    return wrappers.value(wrapperOf(entry));
}

// Takes a const row for the retry callbacks and forwards it to sharedCommandWrapper.
std::shared_ptr<DravoCommandWrapper> DeviceListModel::sharedWrapperOf(const QStandardItem* entry) const
{
    return sharedCommandWrapper(const_cast<QStandardItem*>(entry));
}

// A null entry, a value that is not a number, or a number outside NotYetConnected to Connected all
// read as NotYetConnected. No other value can reach the switch in updateConnectionState.
DeviceListModel::ReconnectionState DeviceListModel::reconnectionState(const QStandardItem* entry)
{
    bool ok = false;
    const int value = entry ? entry->data(role_ReconnectionState).toInt(&ok) : 0;
    if (!ok || value < NotYetConnected || value > Connected)
        return NotYetConnected;
    return static_cast<ReconnectionState>(value);
}

// ---------------------------------------------------------------- counters and progress

int DeviceListModel::getCheckedCount() const { return checkedCount; }
int DeviceListModel::getCount() const { return rowCount(); }
int DeviceListModel::getCommandProgress() const { return progress; }
int DeviceListModel::getCommandProgressMax() const { return progressMax; }
bool DeviceListModel::getUploadsInProgress() { return uploadsInProgress; }
bool DeviceListModel::getUpgradesInProgress() { return upgradesInProgress; }
bool DeviceListModel::getDownloadsInProgress() { return downloadsInProgress; }
bool DeviceListModel::getInterrogatorsInProgress() { return interrogatorsInProgress; }
int DeviceListModel::getSerialConnectionSuccessCount() { return serialConnectionSuccessCount; }
// True only when the two are equal. With no command under way both are 0, and the result is true.
bool DeviceListModel::progressMaxReached() { return progressMax == progress; }
// The separate tool counts as installed where its program can be started.
bool DeviceListModel::isLantrelInstalled()
{
    // The tool counts as installed when the flag is set or when its program file is executable.
    return lantrelInstalled || QFileInfo(LANTREL_EXECUTABLE_PATH).isExecutable();
}

int DeviceListModel::rowCount() const { return QStandardItemModel::rowCount(); }

int DeviceListModel::rowCount(const QModelIndex& parent) const { return QStandardItemModel::rowCount(parent); }

QStandardItem* DeviceListModel::item(int row, int column) const { return QStandardItemModel::item(row, column); }

// The base class announces the rows before their items are placed, so indexRows found nothing
// while the signal ran.
void DeviceListModel::insertColumn(int column, const QList<QStandardItem*>& items)
{
    QStandardItemModel::insertColumn(column, items);
    // The rows were announced before their items were placed: index them now.
    rowsByAddress.clear();
    indexRows(0, QStandardItemModel::rowCount() - 1);
    // The rowsInserted handler also found no items, so the composed texts are written here.
    for (QStandardItem* entry : items)
        RowTexts::update(entry);
}

// Moves the count by exactly one per change, with no bound. Callers call it only on a real flip of
// a row's checked state.
void DeviceListModel::updateCheckedCount(bool checked)
{
    checkedCount += checked ? 1 : -1;
    emit checkedCountChanged();
}

// The old value is read first, so the count and the save follow only a real change. Example: 0 to
// 2 raises the count, while 2 to 2 changes nothing.
bool DeviceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QVariant old = data(index, role);
    const bool done = QStandardItemModel::setData(index, value, role);
    if (done && role == role_Checked && old.toBool() != value.toBool()) {
        updateCheckedCount(value.toBool());
        // The checked state is part of the stored list. The zero-interval timer gathers a burst of
        // toggles into one save.
        scheduleSave();
    }
    return done;
}

// Emits on every call, even if the value is unchanged, unlike setCommandProgress.
void DeviceListModel::setCommandProgressMax(int maximum)
{
    progressMax = maximum;
    emit progressMaxChanged();
}

// Emits only on a change, so repeating the same value sends no signal.
void DeviceListModel::setCommandProgress(int value)
{
    if (value == progress)
        return;
    progress = value;
    emit progressChanged();
}

void DeviceListModel::incrementProgress()
{
    IDeviceListModel* list = this;
    // Goes through the interface's setCommandProgress, so an equal value emits nothing.
    list->setCommandProgress(progress + 1);
}

void DeviceListModel::showToast(QString text, int type, bool programmatic)
{
    // Every toast is logged. A toast the operator will see is marked in the log with "USER TOAST:
    // ", and only those are emitted to the scene.
    const QString line = programmatic ? text : QStringLiteral("USER TOAST: ") + text;
    switch (type) {
    case ToastType::Error: QLOG_ERROR().noquote() << line; break;
    case ToastType::Warning: QLOG_WARN().noquote() << line; break;
    default: QLOG_INFO().noquote() << line; break;
    }
    if (!programmatic)
        emit showMessageToUser(text, type);
}

// ---------------------------------------------------------------- stored list

void DeviceListModel::loadDeviceList()
{
    struct Stored {
        QString address;
        QString name;
        int id;
        bool checked;
    };
    // Addresses already in the list count as seen. When the list is loaded onto existing rows, an
    // entry repeating one of them is counted as a duplicate.
    QSet<QString> seen;
    for (int row = 0; row < rowCount(); ++row)
        seen.insert(item(row, 0)->data(role_IPAddress).toString());
    // The room left for stored entries is never negative, even if the list already holds more than
    // MAX_PROJECTORS.
    const int room = std::max(0, MAX_PROJECTORS - rowCount());

    // A list edited by hand may say any size and hold entries that no row
    // can stand for. Every numbered entry the file holds is read, lowest
    // index first, whatever the size says, and reading stops once the list
    // is full; what is left out is counted by kind.
    std::vector<Stored> stored;
    QVariant statedSize;
    int held = 0;
    int invalid = 0;
    int duplicates = 0;
    int beyond = 0;
    QString firstInvalid;
    {
        // The settings lock is held for the whole read, so no save can interleave with it.
        const AppSettings::Lock lock = settings.lock();
        std::vector<int> indices;
        settings.beginGroup(PROJECTORS_ARRAY);
        statedSize = settings.value(QStringLiteral("size"));
        for (const QString& group : settings.childGroups()) {
            bool ok = false;
            const int index = group.toInt(&ok);
            // Only canonical positive numbers count as entries. "3" counts, while "03", "0", "-1"
            // and "x" do not, because QString::number(index) has to give back the group name
            // itself.
            if (ok && index >= 1 && group == QString::number(index))
                indices.push_back(index);
        }
        settings.endGroup();
        // held counts every numbered entry in the file, valid or not, and is compared with the
        // stated size.
        held = int(indices.size());

        // A min-heap built with greater pops the lowest index first. Example: groups 10, 1 and 3
        // are read as 1, 3 and 10.
        std::make_heap(indices.begin(), indices.end(), std::greater<int>());
        settings.beginReadArray(PROJECTORS_ARRAY);
        while (!indices.empty()) {
            // Once the room is used up, every entry still waiting counts as beyond, whether its
            // address would have been valid or not.
            if (int(stored.size()) >= room) {
                beyond = int(indices.size());
                break;
            }
            std::pop_heap(indices.begin(), indices.end(), std::greater<int>());
            const int index = indices.back();
            indices.pop_back();
            // QSettings numbers its array entries from 1 in the file but takes a 0-based array
            // index, so group "1" is index 0.
            settings.setArrayIndex(index - 1);
            const QString address = settings.value(QStringLiteral("ipAddress")).toString();
            if (!isIpValid(address)) {
                // Every invalid entry is counted, but only the first one's text is kept, cut to 64
                // characters, for the log.
                if (invalid++ == 0)
                    firstInvalid = address.left(64);
                continue;
            }
            // Catches a repeat of an earlier entry in the file as well as an address already in
            // the list, and keeps the first one met.
            if (seen.contains(address)) {
                ++duplicates;
                continue;
            }
            seen.insert(address);
            stored.push_back({address, settings.value(QStringLiteral("name")).toString(),
                              settings.value(QStringLiteral("id")).toInt(),
                              settings.value(QStringLiteral("checked")).toBool()});
        }
        settings.endArray();
    }

    // The size is rewritten by the next save; one that does not give the
    // number of entries (missing, not a number, out of range, too small or
    // too large) is a list the operator may have meant otherwise.
    QString sizeProblem;
    // A file with no size and no entries has no size problem. A stated size of 0 with no entries
    // matches held as well.
    if (statedSize.isValid() || held > 0) {
        // QSettings reads a size written with commas as a string list. Joining it back gives the
        // text the operator wrote.
        const QString sizeText = statedSize.type() == QVariant::StringList
            ? statedSize.toStringList().join(QStringLiteral(", "))
            : statedSize.toString();
        bool isNumber = false;
        const int size = sizeText.toInt(&isNumber);
        if (!statedSize.isValid())
            sizeProblem = QStringLiteral("gives no size but holds %1 entries").arg(held);
        else if (!isNumber)
            sizeProblem =
                QStringLiteral("gives its size as \"%1\" but holds %2 entries").arg(sizeText.left(32)).arg(held);
        else if (size != held)
            sizeProblem = QStringLiteral("gives its size as %1 but holds %2 entries").arg(size).arg(held);
    }

    if (!sizeProblem.isEmpty())
        QLOG_WARN().noquote() << QStringLiteral("Stored projector list ") + sizeProblem;
    if (invalid > 0)
        QLOG_WARN().noquote() << QStringLiteral("%1 stored projector(s) without a valid IP address (the first: \"%2\")"
                                                " - not loaded")
                                     .arg(invalid)
                                     .arg(firstInvalid);
    if (duplicates > 0)
        QLOG_WARN().noquote()
            << QStringLiteral("%1 stored projector(s) listed more than once - not loaded").arg(duplicates);
    if (beyond > 0)
        QLOG_WARN().noquote() << QStringLiteral("%1 stored projector(s) beyond the maximum of %2 projectors - not loaded")
                                     .arg(beyond)
                                     .arg(MAX_PROJECTORS);

    // The next save writes the list as loaded: the entries left out would be
    // gone, and so would the size as written. The file is copied first, and
    // the operator told where it is.
    storedListNotices.clear();
    // Example: 2 invalid, 1 duplicate and 3 beyond give "6 stored projectors were not loaded".
    const int notLoaded = invalid + duplicates + beyond;
    if (notLoaded > 0 || !sizeProblem.isEmpty()) {
        const QString what = notLoaded > 0
            ? QStringLiteral("%1 stored %2 not loaded")
                  .arg(notLoaded)
                  .arg(notLoaded == 1 ? QStringLiteral("projector was") : QStringLiteral("projectors were"))
            : QStringLiteral("The stored projector list %1; all of them were loaded").arg(sizeProblem);
        QString error;
        // keepCopy gives the copy's name, or an empty string with the reason in error. The error
        // notice names the file and tells what the next save will do.
        const QString copy = settings.keepCopy(QStringLiteral("projectors-not-loaded"), &error);
        if (!copy.isEmpty()) {
            QLOG_WARN().noquote() << (notLoaded > 0 ? QStringLiteral("Kept the stored list as %1 before it is saved "
                                                                     "without %2 entries")
                                                          .arg(copy)
                                                          .arg(notLoaded)
                                                    : QStringLiteral("Kept the stored list as %1 before it is saved "
                                                                     "with the number of its entries as its size")
                                                          .arg(copy));
            // The notices wait until takeStoredListNotices is called, since loading happens before
            // the operator can be told.
            storedListNotices.append(
                {QStringLiteral("%1; the full stored list is kept as %2").arg(what, copy), ToastType::Warning});
        } else {
            QLOG_ERROR().noquote() << QStringLiteral("Could not keep a copy of the stored list %1: %2")
                                          .arg(settings.fileName(), error);
            storedListNotices.append({QStringLiteral("%1 and no copy of %2 could be made (%3); the next save %4")
                                          .arg(what, settings.fileName(), error,
                                               notLoaded > 0 ? QStringLiteral("leaves them out")
                                                             : QStringLiteral("writes the number of its entries "
                                                                              "as its size")),
                                      ToastType::Error});
        }
    }

    QList<QStandardItem*> items;
    for (const Stored& entry : stored) {
        IDeviceListModel* list = this;
        items.append(list->createItem(entry.address, entry.name, entry.id, entry.checked));
    }

    if (!items.isEmpty()) {
        // Into an empty list, all rows go in one insertion through the override, which indexes
        // them afterwards. Onto existing rows, each row is appended and indexed by its own
        // rowsInserted.
        if (rowCount() == 0) {
            IDeviceListModel* list = this;
            list->insertColumn(0, items);
        } else {
            for (QStandardItem* entry : items)
                appendRow(entry);
        }
    }

    // Attempts are queued only once every row is in place, in the order of the stored indices.
    for (QStandardItem* entry : items)
        queueConnection(entry);
    QLOG_DEBUG() << QStringLiteral("Loaded %1 projectors").arg(items.size()).toUtf8().constData();
}

QList<OperatorNotice> DeviceListModel::takeStoredListNotices()
{
    // Swapping hands the notices over and empties the store, so a second call returns an empty
    // list.
    QList<OperatorNotice> notices;
    notices.swap(storedListNotices);
    return notices;
}

// Both timers stop first, so a save already pending is not written a second time.
void DeviceListModel::saveDeviceList()
{
    saveTimer.stop();
    reportedSaveTimer.stop();
    const int n = rowCount();
    bool saved = false;
    {
        const AppSettings::Lock lock = settings.lock();
        // The old group is removed whole before the rewrite. Entries past the current row count
        // and any stray groups are gone, and the size written is n.
        settings.remove(PROJECTORS_ARRAY);
        settings.beginWriteArray(PROJECTORS_ARRAY, n);
        for (int i = 0; i < n; ++i) {
            const QStandardItem* entry = item(i, 0);
            if (!entry)
                continue;
            // Rows are written at their list position, so the file's indices follow the order of
            // the rows.
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("ipAddress"), entry->data(role_IPAddress).toString());
            const QVariant name = entry->data(role_Name);
            // A name that cannot convert to text is stored as an empty name.
            settings.setValue(QStringLiteral("name"), name.canConvert<QString>() ? name.toString() : QString());
            bool ok = false;
            const int id = entry->data(role_ID).toInt(&ok);
            // An unset ID is stored as 0. createItem leaves the ID unset for 0, so a row keeps no
            // ID across a restart until the projector reports one.
            settings.setValue(QStringLiteral("id"), ok ? id : 0);
            settings.setValue(QStringLiteral("checked"), entry->data(role_Checked).toBool());
        }
        settings.endArray();
        // Written aside and renamed: a list just changed survives a crash. A
        // save that fails is logged and reported by the settings object.
        saved = settings.save();
    }
    if (saved)
        QLOG_DEBUG() << QStringLiteral("Saved %1 projectors").arg(n).toUtf8().constData();
}

void DeviceListModel::scheduleSave()
{
    // A timer that is already running is not restarted, so the save still happens on the current
    // pass.
    if (!saveTimer.isActive())
        saveTimer.start();
}

void DeviceListModel::scheduleReportedSave()
{
    // Not restarted by later reports: a steady stream still gets saved.
    if (!reportedSaveTimer.isActive())
        reportedSaveTimer.start();
}

// ---------------------------------------------------------------- removal and the demonstration

void DeviceListModel::releaseRowObjects(QStandardItem* entry)
{
    // Read first, because the download and the queued updates of the row are found by address.
    const QString address = entry->data(role_IPAddress).toString();
    if (DravoCommandWrapper* wrapper = wrapperOf(entry)) {
        // The row's attempt, if it still waits, is withdrawn so the starter never starts it.
        connectionStarter.withdraw(wrapper);
        // Only the model's own connections go: the upload queue still hears
        // the end of the row's upload.
        wrapper->disconnect(this);
        // Its work goes with the row: uploads and monitors stop, and its
        // connection closes.
        wrapper->leaveList();
        // Goes once no task holds it any more.
        wrappers.remove(wrapper);
    }
    // The row's package download, unless another row of the same address
    // (a stored list may hold one twice) stays.
    if (rowsByAddress.value(address).size() <= 1)
        downloadManager.cancelDownloads(address);
    if (SerialCommunicator* serialLink = serialLinkOf(entry)) {
        // Every connection of the link, to any receiver, goes, so none of its later signals
        // reaches the model.
        QObject::disconnect(serialLink, nullptr, nullptr, nullptr);
        // The link's own report of its end no longer arrives: count it here.
        if (serialLink->isConnected() && serialConnectionSuccessCount > 0) {
            --serialConnectionSuccessCount;
            emit serialConnectionSuccessCountChanged();
        }
        serialLink->disconnectClientFromHost();
        // Deleted later rather than at once, since the link may still be inside one of its own
        // calls.
        serialLink->deleteLater();
    }
    // Updates of this address still in the queue are dropped before applyQueuedUpdates can reach
    // another row of the address.
    updateQueue->discard(address);
    // What the row's monitors would still have said no longer arrives.
    forgetTransfers(upgradingAddresses, address, upgradesInProgress, &DeviceListModel::upgradesInProgressChanged,
                    uploadsInProgress);
    // With the row gone, neither transfer list keeps its address. The progress bar returns to 0
    // when no transfer of either kind is left.
    forgetTransfers(interrogatingAddresses, address, interrogatorsInProgress,
                    &DeviceListModel::interrogatorsInProgressChanged, downloadsInProgress);
}

// Checked rows go only when free. Busy and ended rows stay checked and are counted by kind, so the
// toasts can say why.
void DeviceListModel::removeCheckedEntries(bool programmatic)
{
    // A row stays until its upgrade and interrogation statuses are cleared:
    // one whose work goes on is told as such, one whose work has ended is
    // told which status to clear.
    int keptForUpgrade = 0;
    int keptForInterrogation = 0;
    int keptUpgradeEnded = 0;
    int keptInterrogationEnded = 0;
    int removed = 0;
    // The index moves on only past a row that stays. removeRow moves the next row into the current
    // index.
    for (int i = 0; i < rowCount();) {
        QStandardItem* entry = item(i, 0);
        if (!entry) {
            QLOG_ERROR() << "removeCheckedEntries: null entry at index " << i << " of " << rowCount();
            ++i;
            continue;
        }
        if (!entry->data(role_Checked).toBool()) {
            ++i;
            continue;
        }
        // Free rows go. Upgrading and interrogating rows stay as busy, and rows whose work ended
        // stay until their status is cleared.
        switch (rowState(entry)) {
        case BusyRows::State::Upgrading:
            ++keptForUpgrade;
            ++i;
            break;
        case BusyRows::State::Interrogating:
            ++keptForInterrogation;
            ++i;
            break;
        // Once BusyRows::of is given the upgrade status alone, it tells whether the upgrade is the
        // status that ended. Otherwise the interrogation is the one to clear.
        case BusyRows::State::Ended:
            // The upgrade's status is named first while it is set.
            if (BusyRows::of(entry->data(role_UpgradeStatus).toInt(), InterrogatorStatus::NotApplicable)
                == BusyRows::State::Ended)
                ++keptUpgradeEnded;
            else
                ++keptInterrogationEnded;
            ++i;
            break;
        // The row's objects are released before removeRow, while its data can still be read.
        // removeRow then unindexes the row and forgets its state.
        case BusyRows::State::Free:
            releaseRowObjects(entry);
            removeRow(i);
            ++removed;
            // The row was checked, so the checked count drops by one for each removal.
            updateCheckedCount(false);
            break;
        }
    }

    IDeviceListModel* list = this;
    // Example: 2 rows kept during upgrade give the warning "2 Projectors not removed during
    // upgrade".
    const auto kept = [&](int count, const QString& one, const QString& more) {
        if (count > 0)
            list->showToast((count == 1 ? one : more).arg(count).arg(projectorWord(count)), ToastType::Warning,
                            programmatic);
    };
    kept(keptForInterrogation, QStringLiteral("%1 %2 not removed during interrogation"),
         QStringLiteral("%1 %2 not removed during interrogation"));
    kept(keptForUpgrade, QStringLiteral("%1 %2 not removed during upgrade"),
         QStringLiteral("%1 %2 not removed during upgrade"));
    kept(keptInterrogationEnded, QStringLiteral("%1 %2 not removed: clear its interrogation status first"),
         QStringLiteral("%1 %2 not removed: clear their interrogation status first"));
    kept(keptUpgradeEnded, QStringLiteral("%1 %2 not removed: clear its upgrade status first"),
         QStringLiteral("%1 %2 not removed: clear their upgrade status first"));
    // After a removal the list is saved at once. Any kept rows have been reported above already.
    if (removed > 0) {
        list->showToast(QStringLiteral("%1 %2 Removed").arg(removed).arg(projectorWord(removed)), ToastType::Success,
                        programmatic);
        saveDeviceList();
        return;
    }
    // Checked rows that all stayed have been told of above.
    if (keptForUpgrade + keptForInterrogation + keptUpgradeEnded + keptInterrogationEnded == 0)
        list->showToast(QStringLiteral("No Projectors Selected"), ToastType::Warning, programmatic);
}

// Counts rows the same way removeCheckedEntries sorts them: busy, ended, and going. Returns an
// empty string when nothing would go.
QString DeviceListModel::removalQuestion(QObject* shownRows) const
{
    // The rows that removeCheckedEntries takes away, and those of them that
    // the scene's filter hides.
    const auto* view = qobject_cast<const QAbstractProxyModel*>(shownRows);
    int going = 0;
    int hidden = 0;
    int busy = 0;
    int ended = 0;
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem* entry = item(row, 0);
        if (!entry || !entry->data(role_Checked).toBool())
            continue;
        if (isBusy(entry)) {
            ++busy;
            continue;
        }
        if (rowState(entry) == BusyRows::State::Ended) {
            ++ended;
            continue;
        }
        ++going;
        // Hidden rows are counted only when the given object is a proxy directly over this model.
        // A proxy over another proxy counts no hidden rows.
        if (view && view->sourceModel() == this && !view->mapFromSource(entry->index()).isValid())
            ++hidden;
    }
    if (going == 0)
        return QString();
    QString question = going == 1 ? QStringLiteral("Remove the selected projector from the list?")
                                   : QStringLiteral("Remove the %1 selected projectors from the list?").arg(going);
    // Example: 3 rows going with 1 hidden read "Remove the 3 selected projectors from the list? 1
    // of them is hidden by the filter."
    if (hidden > 0) {
        question += hidden == going
            ? (going == 1 ? QStringLiteral(" It is hidden by the filter.")
                          : QStringLiteral(" All of them are hidden by the filter."))
            : QStringLiteral(" %1 of them %2 hidden by the filter.").arg(hidden).arg(hidden == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    }
    question += busyRowsStay(busy, QStringLiteral(" selected"));
    if (ended > 0) {
        question += ended == 1
            ? QStringLiteral(" 1 selected projector stays until its upgrade or interrogation status is cleared.")
            : QStringLiteral(" %1 selected projectors stay until their upgrade or interrogation status is cleared.")
                  .arg(ended);
    }
    return question;
}

QString DeviceListModel::demonstrationQuestion() const
{
    // removeAllEntries keeps the busy rows; those whose work has ended go.
    int busy = 0;
    // Only busy rows are counted, since ended rows go in removeAllEntries.
    for (int row = 0; row < rowCount(); ++row) {
        if (QStandardItem* entry = item(row, 0); entry && isBusy(entry))
            ++busy;
    }
    return QStringLiteral("The demonstration projectors replace the projectors of the list.")
        + busyRowsStay(busy, QString());
}

bool DeviceListModel::isBusy(const QStandardItem* entry)
{
    const BusyRows::State state = rowState(entry);
    return state == BusyRows::State::Upgrading || state == BusyRows::State::Interrogating;
}

// Example: busy 2 with " selected" gives " 2 selected projectors busy with an upgrade or
// interrogation stay."
QString DeviceListModel::busyRowsStay(int busy, const QString& which)
{
    if (busy == 0)
        return QString();
    return QStringLiteral(" %1%2 %3 busy with an upgrade or interrogation %4.")
        .arg(busy)
        .arg(which)
        .arg(busy == 1 ? QStringLiteral("projector") : QStringLiteral("projectors"))
        .arg(busy == 1 ? QStringLiteral("stays") : QStringLiteral("stay"));
}

QStringList DeviceListModel::shownTextRoles()
{
    // The roles whose text a cell shows, one per cell. Colours, file names,
    // check states, the numbers the composed texts are made of and the
    // objects of a row are not for matching.
    return {QStringLiteral("role_IPAddress"),      QStringLiteral("role_Name"),
            QStringLiteral("role_ID"),             QStringLiteral("role_PowerString"),
            QStringLiteral("role_HealthString"),   QStringLiteral("role_ShutterString"),
            QStringLiteral("role_SoftwareString"), QStringLiteral("role_TestPatternDescription"),
            QStringLiteral("role_ColourEnableString"), QStringLiteral("role_UpgradeString"),
            QStringLiteral("role_InterrogatorString")};
}

// The removal is not saved here. addFakes saves once after adding the demonstration rows.
void DeviceListModel::removeAllEntries()
{
    // Every row goes but the busy ones, which stay as they are, checked or
    // not; a row whose upgrade or interrogation has ended goes like an idle
    // one.
    int removed = 0;
    int kept = 0;
    // A row with no item is removed as well. Only a busy row moves the index on.
    for (int i = 0; i < rowCount();) {
        QStandardItem* entry = item(i, 0);
        if (entry && isBusy(entry)) {
            ++kept;
            ++i;
            continue;
        }
        if (entry) {
            // The checked count is lowered for each checked row before its objects are released.
            if (entry->data(role_Checked).toBool())
                updateCheckedCount(false);
            releaseRowObjects(entry);
        }
        removeRow(i);
        ++removed;
    }
    if (removed > 0)
        QLOG_INFO() << QStringLiteral("%1 %2 Removed").arg(removed).arg(projectorWord(removed));
    if (kept > 0)
        QLOG_INFO() << QStringLiteral("%1 busy %2 kept").arg(kept).arg(projectorWord(kept));
}

void DeviceListModel::addFakes()
{
    // The flag is set for the whole replacement and cleared at the end.
    launchingDemoMode = true;
    removeAllEntries();
    // The demonstration projectors fill the room the kept rows leave, in the
    // order of their addresses; a kept row's address is not added twice.
    IDeviceListModel* list = this;
    // before is the number of busy rows that stayed, and the log names it.
    const int before = rowCount();
    int left = 0;
    ++addDepth;
    for (int i = 0; i <= 255; ++i) {
        const QString address = QStringLiteral("%1.%2").arg(DemonstrationAddress::PREFIX).arg(i);
        // A kept row with a demonstration address is not added a second time and does not count as
        // left out.
        if (rowsByAddress.contains(address))
            continue;
        // Example: with 3 kept rows of other addresses and a maximum of 100, 97 demonstration rows
        // are added and 159 addresses are left.
        if (rowCount() >= MAX_PROJECTORS)
            ++left;
        else
            list->addEntry(address, true, MAX_PROJECTORS);
    }
    // The per-row saves were skipped, and one save follows whatever was added.
    --addDepth;
    saveDeviceList();
    if (left > 0) {
        QLOG_INFO() << QStringLiteral("%1 demonstration %2 not added: %3 busy %4 stay and the list holds %5 at most")
                           .arg(left)
                           .arg(left == 1 ? QStringLiteral("projector") : QStringLiteral("projectors"))
                           .arg(before)
                           .arg(before == 1 ? QStringLiteral("projector") : QStringLiteral("projectors"))
                           .arg(MAX_PROJECTORS);
    }
    launchingDemoMode = false;
}

bool DeviceListModel::isDemonstration(const QString& address) const
{
    return DemonstrationAddress::matches(address);
}

// ---------------------------------------------------------------- status of the rows

void DeviceListModel::updateID(QString ipAddress, int data)
{
    // Only a changed ID is saved, after the delay. The first report always counts as a change,
    // because an unset ID and the reported number differ.
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    const QVariant old = entry->data(role_ID);
    entry->setData(data, role_ID);
    if (old != QVariant(data))
        scheduleReportedSave();
}

void DeviceListModel::updateName(QString ipAddress, QString data)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    // Works like updateID: a changed name waits for the delayed save, and a repeat of the same
    // name schedules nothing.
    const QVariant old = entry->data(role_Name);
    entry->setData(data, role_Name);
    if (old != QVariant(data))
        scheduleReportedSave();
}

void DeviceListModel::updateColourEnable(QString ipAddress, int colour)
{
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(colour, role_ColourEnable);
}

void DeviceListModel::updateCoolDownTime(QString ipAddress, int coolDownTime)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    entry->setData(coolDownTime, role_CoolDownTime);
    QLOG_TRACE() << ipAddress << " cooldown " << QString::number(coolDownTime) << " seconds";
}

void DeviceListModel::updateShutter(QString ipAddress, bool closed, bool broken, bool enabled)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    const QString text = ShutterStatus::toString(closed, broken, enabled);
    entry->setData(text, role_ShutterString);
    entry->setData(ShutterStatus::toColour(closed, broken, enabled), role_ShutterColour);
    QLOG_TRACE() << ipAddress << " shutter " << text;
}

void DeviceListModel::updateStatus(QString ipAddress, int warnings, int errors, int nas)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    entry->setData(HealthStatus::toString(warnings, errors, nas), role_HealthString);
    entry->setData(HealthStatus::toColour(warnings, errors, nas), role_HealthColour);
}

// Rebooting clears the status but keeps the power text. Standby, on and warm-up zero the cool-down
// time. Any other power state asks a connected projector for its cool-down time.
void DeviceListModel::updatePower(QString ipAddress, int power, bool enabled)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    switch (power) {
    case PowerStatus::Rebooting:
        clearStatusData(ipAddress, entry, true);
        break;
    case PowerStatus::Standby:
    case PowerStatus::On:
    case PowerStatus::Warmup:
        updateCoolDownTime(ipAddress, 0);
        break;
    default:
        if (DravoCommandWrapper* wrapper = wrapperOf(entry)) {
            if (wrapper->getConnectionState() == ConnectionStatus::Connected)
                wrapper->getCoolDownTime();
        }
        break;
    }
    const QString text = PowerStatus::toString(power, enabled);
    // Once the power text holds "Rebooting", later power reports do not overwrite it. It clears
    // only when a connection error clears the status together with the power.
    if (!entry->data(role_PowerString).toString().contains(QStringLiteral("Rebooting"))) {
        entry->setData(text, role_PowerString);
        entry->setData(PowerStatus::toColour(power, enabled), role_PowerColour);
    }
    QLOG_TRACE() << ipAddress << " power " << text;
}

void DeviceListModel::updateSoftware(QString ipAddress, QString data)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    // The flag is shared by all rows and reset when any row connects. Only the first report after
    // that can be held back, when the reporting row's upgrade or interrogation is under way.
    if (!softwareUpdateSeen) {
        softwareUpdateSeen = true;
        const int upgrade = entry->data(role_UpgradeStatus).toInt();
        if (upgrade != UpgradeStatus::NotApplicable && upgrade != UpgradeStatus::Completed)
            return;
        if (entry->data(role_InterrogatorStatus).toInt() != InterrogatorStatus::NotApplicable)
            return;
    }
    entry->setData(data, role_Software);
}

void DeviceListModel::updateTestPattern(QString ipAddress, int patternID)
{
    QStandardItem* entry = findItem(ipAddress);
    // Without a pattern table nothing is recorded. Rows then never show a pattern.
    if (!entry || !testPatternModel)
        return;
    // The row waits for its pattern until a list names it. updateTestPatternList retries every row
    // that waits.
    RowPattern& pattern = rowPatterns[entry];
    pattern.id = patternID;
    pattern.waiting = true;
    showTestPattern(entry);
}

void DeviceListModel::updateTestPatternList(QString ipAddress, std::vector<PropertiesItem> list)
{
    if (!testPatternModel)
        return;
    // The table is updated even when the row has gone. Its list serves rows of other addresses
    // too.
    testPatternModel->updateTestPatternList(ipAddress, std::move(list));
    // The row may have gone meanwhile; the table keeps the list all the same.
    const QList<QStandardItem*> hits = rowsByAddress.value(ipAddress);
    // Only a row found by a single address learns that its projector's list has arrived. The
    // missing-pattern error depends on that.
    if (hits.size() == 1)
        rowPatterns[hits.first()].listArrived = true;
    // A list names patterns for every row, not only for its own.
    QList<QStandardItem*> waiting;
    // The waiting rows are gathered first, because showTestPattern indexes rowPatterns with
    // operator[]. That may insert, and the hash must not change while it is iterated.
    for (auto it = rowPatterns.cbegin(); it != rowPatterns.cend(); ++it) {
        if (it->waiting)
            waiting.append(const_cast<QStandardItem*>(it.key()));
    }
    for (QStandardItem* entry : waiting)
        showTestPattern(entry);
}

void DeviceListModel::showTestPattern(QStandardItem* entry)
{
    // The pattern ID comes from the row's state, not from a parameter, so a retry uses the latest
    // ID reported.
    RowPattern& pattern = rowPatterns[entry];
    const int patternID = pattern.id;
    const ITestPatternModel::TestPatternDetails details =
        testPatternModel->hasPattern(patternID) ? testPatternModel->getDetails(patternID)
                                                : ITestPatternModel::TestPatternDetails{};
    // An unknown ID gives default details with an empty file path, the same as a pattern the table
    // does not hold.
    if (details.filePath.isEmpty()) {
        // Not known yet: nothing is shown rather than the pattern before.
        // Missing is only what the projector's own list left out.
        for (int role : {role_TestPatternDescription, role_TestPatternFileName}) {
            if (entry->data(role).isValid())
                entry->setData(QVariant(), role);
        }
        // Logged once per ID per row, and only after the row's own list has come without naming
        // the ID.
        if (pattern.listArrived && !pattern.reported.contains(patternID)) {
            pattern.reported.insert(patternID);
            QLOG_ERROR() << "Test pattern not found for ID " << patternID << " reported by "
                         << entry->data(role_IPAddress).toString();
        }
        return;
    }
    // The row stops waiting once its pattern is known.
    pattern.waiting = false;
    // A known pattern with ID 0 shows nothing.
    if (patternID != 0) {
        entry->setData(details.description, role_TestPatternDescription);
        entry->setData(details.filePath.toString(), role_TestPatternFileName);
    } else {
        entry->setData(QVariant(), role_TestPatternDescription);
        entry->setData(QVariant(), role_TestPatternFileName);
    }
}

// The address parameter is not used. The row is found by the caller.
void DeviceListModel::clearStatusData(QString, QStandardItem* entry, bool keepPower)
{
    if (!entry)
        return;
    for (int role : {role_HealthString, role_ShutterString, role_HealthColour, role_ShutterColour,
                     role_TestPatternFileName, role_TestPatternDescription, role_ColourEnable,
                     role_InterrogatorProgress, role_UpgradeProgress, role_UploadProgress, role_DownloadProgress})
        entry->setData(QVariant(), role);
    if (!keepPower) {
        entry->setData(QVariant(), role_PowerString);
        entry->setData(QVariant(), role_PowerColour);
    }
    // The next link reports the pattern and its list afresh.
    const auto pattern = rowPatterns.find(entry);
    if (pattern != rowPatterns.end()) {
        pattern->waiting = false;
        pattern->listArrived = false;
    }
}

void DeviceListModel::updateConnectionState(QString ipAddress, ConnectionStatus::StatusEnum state)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    // Whatever the row's connection reports, a retry of it has ended (or has
    // been replaced by the user's own attempt).
    retries.attemptEnded(entry);
    if (state == ConnectionStatus::ConnectionError) {
        clearStatusData(ipAddress, entry, false);
        const ReconnectionState was = reconnectionState(entry);
        // Only a row that was connected, or waiting for a reboot, begins a reconnection. A reboot
        // adds 20 seconds to the attempt's bound.
        if (was == Connected || was == RebootPending) {
            QLOG_WARN() << "Attempting reconnection to " << ipAddress;
            entry->setData(static_cast<int>(Reconnecting), role_ReconnectionState);
            DravoCommandWrapper* wrapper = wrapperOf(entry);
            // When the projector still answers, the attempt is a full one. The early return leaves
            // the health text and colour cleared by clearStatusData until the next state arrives.
            if (!wrapper || !wrapper->doesNotAnswer()) {
                establishConnection(entry, was == RebootPending ? 20 : 0);
                return;
            }
            // A projector that has stopped answering reads as what it is at
            // once: the attempt runs behind the row, which shows the error
            // and offers Reconnect, and changes when the projector answers.
            establishConnection(entry, was == RebootPending ? 20 : 0, true);
        } else {
            // A row that never connected, or whose reconnection has just failed, is passed to
            // keepTrying.
            keepTrying(entry, ipAddress, was);
        }
    } else if (state == ConnectionStatus::Connected) {
        // softwareUpdateSeen is reset, so the first software report after this connection may be
        // held back. Retries stop, since the row has connected.
        entry->setData(static_cast<int>(Connected), role_ReconnectionState);
        softwareUpdateSeen = false;
        retries.stop(entry);
    }
    // Every state is written here, except in the early return above.
    entry->setData(ConnectionStatus::toString(state), role_HealthString);
    entry->setData(ConnectionStatus::toColour(state), role_HealthColour);
}

void DeviceListModel::keepTrying(QStandardItem* entry, const QString& ipAddress, ReconnectionState was)
{
    // A projector that was off when its row came, or that reboots (after
    // every upgrade), stays away longer than one attempt waits: the row
    // keeps trying, and says so once per outage.
    if (DemonstrationAddress::matches(ipAddress)) {
        if (was == Reconnecting)
            QLOG_ERROR() << "Reconnection Failed for " << ipAddress;
    } else if (!retries.isRetrying(entry)) {
        if (was == Reconnecting)
            QLOG_ERROR() << "Reconnection Failed for " << ipAddress << "- trying again every"
                         << retries.period() / 1000.0 << "s";
        else
            QLOG_WARN() << "No connection to " << ipAddress << "- trying again every"
                        << retries.period() / 1000.0 << "s";
        retries.start(entry, ipAddress);
    }
}

void DeviceListModel::quietAttemptFailed(QString ipAddress)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    // A quiet attempt that failed ends the retry attempt it belonged to, as a state report would.
    retries.attemptEnded(entry);
    // The attempt after a lost link, when it ran behind the row.
    if (reconnectionState(entry) == Reconnecting && !retries.isRetrying(entry))
        keepTrying(entry, ipAddress, Reconnecting);
}

bool DeviceListModel::canReconnect(const QString& ipAddress) const
{
    // An address with no single row gives a null wrapper, and the answer is false.
    const DravoCommandWrapper* wrapper = wrapperOf(findItem(ipAddress));
    return wrapper && ConnectionStatus::offersReconnect(wrapper->getConnectionState());
}

void DeviceListModel::setReconnectRetryPeriod(int milliseconds)
{
    retries.setPeriod(milliseconds);
}

void DeviceListModel::forgetRow(const QStandardItem* entry)
{
    rowPatterns.remove(entry);
    retries.forget(entry);
}

// ---------------------------------------------------------------- transfers

void DeviceListModel::updateUploadProgress(QString ipAddress, int percentComplete)
{
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(percentComplete, role_UploadProgress);
}

void DeviceListModel::updateUpgradeProgress(QString ipAddress, int percentComplete)
{
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(percentComplete, role_UpgradeProgress);
}

void DeviceListModel::updateInterrogatorProgress(QString ipAddress, int percentComplete)
{
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(percentComplete, role_InterrogatorProgress);
}

// Emits only when the flag flips between empty and non-empty.
void DeviceListModel::setAddressListFlag(const QStringList& list, bool& flag, void (DeviceListModel::*changed)())
{
    const bool now = !list.isEmpty();
    if (now == flag)
        return;
    flag = now;
    emit(this->*changed)();
}

void DeviceListModel::updateUpgradeCounter(QString ipAddress, bool add)
{
    // The same address may be listed twice, and removeOne takes only one entry. Example: two
    // in-progress reports and one completion leave the flag set until forgetTransfers removes
    // every entry.
    if (add)
        upgradingAddresses.append(ipAddress);
    else
        upgradingAddresses.removeOne(ipAddress);
    setAddressListFlag(upgradingAddresses, upgradesInProgress, &DeviceListModel::upgradesInProgressChanged);
}

void DeviceListModel::updateInterrogatorCounter(QString ipAddress, bool add)
{
    if (add)
        interrogatingAddresses.append(ipAddress);
    else
        interrogatingAddresses.removeOne(ipAddress);
    setAddressListFlag(interrogatingAddresses, interrogatorsInProgress,
                       &DeviceListModel::interrogatorsInProgressChanged);
}

void DeviceListModel::updateUpgradeStatus(QString ipAddress, int status)
{
    // The status is written if the row exists, but the counter and the progress are updated even
    // for an address with no single row.
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(status, role_UpgradeStatus);
    IDeviceListModel* list = this;
    switch (status) {
    case UpgradeStatus::UpgradeInProgress:
        updateUpgradeCounter(ipAddress, true);
        break;
    case UpgradeStatus::Completed:
    case UpgradeStatus::Failed:
    case UpgradeStatus::Canceled:
        // Every upgrade that ends moves the progress on by one. When no upload or upgrade is left,
        // the bar returns to 0.
        list->incrementProgress();
        updateUpgradeCounter(ipAddress, false);
        if (!uploadsInProgress && !upgradesInProgress)
            list->setCommandProgress(0);
        break;
    case UpgradeStatus::UploadInProgress:
        break;
    default:
        // Cleared, or a state that is no transfer: the row holds no upgrade.
        forgetTransfers(upgradingAddresses, ipAddress, upgradesInProgress, &DeviceListModel::upgradesInProgressChanged,
                        uploadsInProgress);
        break;
    }
}

void DeviceListModel::updateInterrogatorStatus(QString ipAddress, int status)
{
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(status, role_InterrogatorStatus);
    IDeviceListModel* list = this;
    switch (status) {
    case InterrogatorStatus::InterrogationInProgress:
        updateInterrogatorCounter(ipAddress, true);
        break;
    case InterrogatorStatus::Failed:
    case InterrogatorStatus::Completed:
        list->incrementProgress();
        updateInterrogatorCounter(ipAddress, false);
        if (!downloadsInProgress && !interrogatorsInProgress)
            list->setCommandProgress(0);
        break;
    case InterrogatorStatus::DownloadInProgress:
        break;
    default:
        // Cleared, or a state that is no transfer: the row holds no
        // interrogation.
        forgetTransfers(interrogatingAddresses, ipAddress, interrogatorsInProgress,
                        &DeviceListModel::interrogatorsInProgressChanged, downloadsInProgress);
        break;
    }
}

// Does nothing when the address is not listed. Otherwise it removes every entry of it and clears
// the progress when no transfer of either kind is left.
void DeviceListModel::forgetTransfers(QStringList& list, const QString& ipAddress, bool& flag,
                                      void (DeviceListModel::*changed)(), bool otherTransfers)
{
    if (list.removeAll(ipAddress) == 0)
        return;
    setAddressListFlag(list, flag, changed);
    if (!flag && !otherTransfers) {
        IDeviceListModel* model = this;
        model->setCommandProgress(0);
    }
}

void DeviceListModel::packageNotFetched(const QString& ipAddress, const QString& reason)
{
    // Told as the interrogation walk tells the projectors it could not
    // start, the row's failure having come first.
    if (findItem(ipAddress)) {
        IDeviceListModel* list = this;
        list->showToast(CommandTally(QStringLiteral("Interrogate")).failedToast(1, reason, false), ToastType::Warning,
                        false);
    }
}

void DeviceListModel::updateDownloadProgress(QString ipAddress, int percentComplete)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    // The first progress of a download resets the interrogation progress shown for the row.
    if (entry->data(role_DownloadProgress).toInt() == 0 && percentComplete >= 1)
        entry->setData(0, role_InterrogatorProgress);
    entry->setData(percentComplete, role_DownloadProgress);
}

void DeviceListModel::updateDownloadSucceeded(QString ipAddress)
{
    // The counter and the progress move on even when the row has gone.
    if (QStandardItem* entry = findItem(ipAddress))
        entry->setData(static_cast<int>(InterrogatorStatus::Completed), role_InterrogatorStatus);
    IDeviceListModel* list = this;
    list->incrementProgress();
    updateInterrogatorCounter(ipAddress, false);
    if (!downloadsInProgress && !interrogatorsInProgress)
        list->setCommandProgress(0);
}

void DeviceListModel::updateUploadsInProgress(bool inProgress)
{
    if (inProgress == uploadsInProgress)
        return;
    uploadsInProgress = inProgress;
    emit uploadsInProgressChanged();
}

void DeviceListModel::updateDownloadsInProgress(bool inProgress)
{
    if (inProgress == downloadsInProgress)
        return;
    downloadsInProgress = inProgress;
    emit downloadsInProgressChanged();
}

// Without a single row for the address, the download is added as asked.
void DeviceListModel::startInterrogatorDownload(const QUrl& source, const QUrl& destination, QString ipAddress)
{
    // The row's status was cleared after its monitor asked for the download
    // and before the request got here: the row stays cleared, and nothing is
    // fetched for it.
    const QList<QStandardItem*> rows = rowsByAddress.value(ipAddress);
    DravoCommandWrapper* wrapper = rows.size() == 1 ? wrapperOf(rows.first()) : nullptr;
    if (wrapper && wrapper->getInterrogatorStatus() != InterrogatorStatus::DownloadInProgress) {
        QLOG_INFO() << "Interrogation package of " << ipAddress << " not downloaded: its status was cleared";
        return;
    }
    downloadManager.addDownload(source, destination, ipAddress);
}

// ---------------------------------------------------------------- serial replies

void DeviceListModel::updateSerialResponse(QString ipAddress, QString response)
{
    // "ERR" anywhere in the reply marks it as an error.
    parseSerialResponse(ipAddress, response, response.contains(QStringLiteral("ERR")));
}

void DeviceListModel::serialCommunicationError(QString ipAddress, QString error, bool connectionError)
{
    QString text;
    // Connection failures are also announced through serialConnectionFailure. Both kinds reach the
    // console as errors.
    if (connectionError) {
        text = QStringLiteral("Serial connection error: ") + error;
        emit serialConnectionFailure();
    } else {
        text = QStringLiteral("Serial communication error: ") + error;
    }
    parseSerialResponse(ipAddress, text, true);
}

void DeviceListModel::serialConnected(QString)
{
    ++serialConnectionSuccessCount;
    emit serialConnectionSuccessCountChanged();
}

// A deliberate end only lowers the count. An unexpected one is also reported as a connection
// error.
void DeviceListModel::serialDisconnected(QString ipAddress, bool deliberate)
{
    --serialConnectionSuccessCount;
    emit serialConnectionSuccessCountChanged();
    if (!deliberate)
        serialCommunicationError(ipAddress, QStringLiteral("Unexpected disconnection"), true);
}

void DeviceListModel::parseSerialResponse(QString ipAddress, QString response, bool error)
{
    QStandardItem* entry = findItem(ipAddress);
    if (!entry)
        return;
    const QString header = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss"))
                           + QStringLiteral(" --- ") + ipAddress + QStringLiteral(" / ")
                           + entry->data(role_Name).toString() + QStringLiteral(" :");
    // A chatty link must not rotate the log away: a reply is one line, with
    // its beginning (its line ends shown as pictures) and its length.
    const QByteArray length = QByteArray("(") + QByteArray::number(response.size()) + " characters)";
    // The log keeps at most SERIAL_LOG_CHARACTERS of the reply, with its full length after it.
    QLOG_INFO() << "SERIAL IN:" << header << PrintableText::of(response.left(SERIAL_LOG_CHARACTERS))
                << length.constData();
    // The console shows rich text: the projector's text is escaped, and only
    // the line breaks are markup: each line end of the reply (CR LF, LF or
    // CR) but a last one, and the break between two parenthesised answers.
    QString shown = response.toHtmlEscaped();
    // One final line end is dropped before the replacements. Example: "OK\r\n" shows as "OK", with
    // no trailing break.
    if (shown.endsWith(QLatin1String("\r\n")))
        shown.chop(2);
    else if (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r')))
        shown.chop(1);
    // CR LF is replaced before lone CR and LF, so it gives one break, not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    shown.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    shown.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // Example: "(A)(B)" shows as "(A)<br>(B)".
    shown.replace(QStringLiteral(")("), QStringLiteral(")<br>("));
    emit serialResponse(header, shown, error);
}
