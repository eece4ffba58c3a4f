#pragma once

// The application's list of projectors: one row per projector, shown to the
// scene through named roles. Each row owns a command wrapper (a demonstration
// wrapper for demonstration addresses) and a serial-command link; the
// model turns their signals into role values, reconnects a row in its turn
// when its link is lost, tries every row whose projector is away again every
// so often (a short attempt that leaves the row as it is, a bounded number
// at once), keeps the list in the settings file, follows upgrades,
// interrogations and downloads, and forwards serial replies to the console.
//
// Threads: the model and its rows live on the GUI thread and are used there.
// Wrappers report from their own threads; their reports are queued in a
// RowUpdateQueue and applied on the GUI thread in arrival order, where a run
// of frequent values of one kind for one row (shutter, health, progress …)
// shrinks to its last value. Serial links and the download queue reach the
// model through queued connections. Every connection attempt of a row is
// started by the connection starter's task, never on the GUI thread.

#include "app/devicelist/ConnectionStarter.h"
#include "app/devicelist/IDeviceListModel.h"
#include "app/devicelist/ReconnectRetryScheduler.h"
#include "app/status/ConnectionStatus.h"
#include "app/status/OperatorNotice.h"
#include "app/transfer/DownloadManager.h"
#include "app/wrapper/PropertiesItemList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <vector>

class DravoCommandWrapper;
class IPreferencesModel;
class ITestPatternModel;
class RowUpdateQueue;
class SerialCommunicator;
struct RowUpdate;

class DeviceListModel : public QStandardItemModel, public IDeviceListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ getCount NOTIFY countChanged)
    Q_PROPERTY(int checkedCount READ getCheckedCount NOTIFY checkedCountChanged)
    Q_PROPERTY(bool uploadsInProgress READ getUploadsInProgress NOTIFY uploadsInProgressChanged)
    Q_PROPERTY(bool downloadsInProgress READ getDownloadsInProgress NOTIFY downloadsInProgressChanged)
    Q_PROPERTY(bool upgradesInProgress READ getUpgradesInProgress NOTIFY upgradesInProgressChanged)
    Q_PROPERTY(bool interrogatorsInProgress READ getInterrogatorsInProgress NOTIFY interrogatorsInProgressChanged)
    Q_PROPERTY(int serialConnectionSuccessCount READ getSerialConnectionSuccessCount NOTIFY
                   serialConnectionSuccessCountChanged)
    Q_PROPERTY(int progressMax READ getCommandProgressMax NOTIFY progressMaxChanged)
    Q_PROPERTY(int progress READ getCommandProgress NOTIFY progressChanged)
    Q_PROPERTY(bool launchingDemoMode MEMBER launchingDemoMode)

public:
    enum ReconnectionState { NotYetConnected = 0, RebootPending = 1, Reconnecting = 2, Connected = 3 };
    Q_ENUM(ReconnectionState)

    // The retries of the rows whose projector is away, as the scheduler
    // keeps them: their period, the bound of one attempt and of the attempts
    // under way at once.
    static constexpr int RECONNECT_RETRY_PERIOD_MS = ReconnectRetryScheduler::PERIOD_MS;
    static constexpr int RETRY_ATTEMPT_SECONDS = ReconnectRetryScheduler::ATTEMPT_SECONDS;
    static constexpr int MAX_RETRIES_UNDER_WAY = ReconnectRetryScheduler::MAX_UNDER_WAY;
    // How much of a serial reply its log line holds.
    static constexpr int SERIAL_LOG_CHARACTERS = 256;

    DeviceListModel(IPreferencesModel* preferences, ITestPatternModel* testPatternModel, QObject* parent = nullptr);
    ~DeviceListModel() override;

    // ---- the interface ----
    Q_INVOKABLE bool addEntry(QString ipAddress, bool programmatic = false, int maximum = MAX_PROJECTORS) override;
    void reconnect(QString ipAddress) override;
    int getCheckedCount() const override;
    // The scene shows its own failures through the same toasts.
    Q_INVOKABLE void showToast(QString text, int type, bool programmatic) override;
    QStandardItem* createItem(QString ipAddress, QString name, int id, bool checked) override;
    void loadDeviceList() override;
    void saveDeviceList() override;
    void setCommandProgressMax(int maximum) override;
    void setCommandProgress(int value) override;
    void incrementProgress() override;
    Q_INVOKABLE bool isLantrelInstalled() override;
    int rowCount() const override;
    int rowCount(const QModelIndex& parent) const override;
    QStandardItem* item(int row, int column = 0) const override;
    using QStandardItemModel::insertColumn;
    void insertColumn(int column, const QList<QStandardItem*>& items) override;
    std::shared_ptr<DravoCommandWrapper> sharedCommandWrapper(QStandardItem* item) const override;

    // ---- more of the model ----
    // What the last load of the stored list has to tell the operator (stored
    // entries that were not loaded, and where the full list was kept); taken
    // once, by whoever shows it after login.
    QList<OperatorNotice> takeStoredListNotices();
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    int getCount() const;
    int getCommandProgress() const;
    int getCommandProgressMax() const;
    bool getUploadsInProgress();
    bool getUpgradesInProgress();
    bool getDownloadsInProgress();
    bool getInterrogatorsInProgress();
    int getSerialConnectionSuccessCount();
    bool progressMaxReached();
    void updateCheckedCount(bool checked);
    // The switch to demonstration: every row goes but the busy ones, which
    // stay as they are (checks included), and demonstration projectors fill
    // the list up to MAX_PROJECTORS. A row whose work has ended goes too.
    Q_INVOKABLE void addFakes();
    // Whether address is a demonstration row's, which has no projector
    // behind it: no web page, no separate tool.
    Q_INVOKABLE bool isDemonstration(const QString& address) const;
    Q_INVOKABLE void removeCheckedEntries(bool programmatic = false);
    // The question to ask before removeCheckedEntries: how many rows go and
    // how many of them shownRows (a filter over this model) hides, and how
    // many stay, busy or with their ended work's status still set; empty
    // when no row would go.
    Q_INVOKABLE QString removalQuestion(QObject* shownRows) const;
    // The question to ask before addFakes: the demonstration projectors
    // replace the list, and how many busy rows stay.
    Q_INVOKABLE QString demonstrationQuestion() const;
    // The names of the roles whose text the list's cells show: what a filter
    // of the list matches.
    Q_INVOKABLE static QStringList shownTextRoles();
    // Whether the row of the address offers Reconnect: its link is down
    // (ConnectionStatus::offersReconnect), also while a retry runs behind it.
    Q_INVOKABLE bool canReconnect(const QString& ipAddress) const;
    // Connected to the wrapper's startDownload: queues the package's download.
    void startInterrogatorDownload(const QUrl& source, const QUrl& destination, QString ipAddress);
    // Connected to the packageNotFetched of the wrapper and of the download
    // queue: the operator is told why the row's interrogation failed without
    // a package.
    void packageNotFetched(const QString& ipAddress, const QString& reason);

    // The reconnection state of a row (NotYetConnected when unreadable).
    static ReconnectionState reconnectionState(const QStandardItem* item);
    // The period of the retries after a failed reconnection (tests shorten
    // it); rows already retrying keep theirs until their next attempt.
    void setReconnectRetryPeriod(int milliseconds);

public slots:
    // Status of the rows.
    void updateID(QString ipAddress, int data);
    void updateName(QString ipAddress, QString data);
    void updateColourEnable(QString ipAddress, int colour);
    void updateCoolDownTime(QString ipAddress, int coolDownTime);
    void updateShutter(QString ipAddress, bool closed, bool broken, bool enabled);
    void updateStatus(QString ipAddress, int warnings, int errors, int nas);
    void updatePower(QString ipAddress, int power, bool enabled) override;
    void updateSoftware(QString ipAddress, QString data);
    void updateTestPattern(QString ipAddress, int patternID);
    // Hands a projector's pattern list to the pattern table, then fills in
    // the rows whose pattern it brought.
    void updateTestPatternList(QString ipAddress, std::vector<PropertiesItem> list);
    void updateConnectionState(QString ipAddress, ConnectionStatus::StatusEnum state);
    // A retry found no projector: the row keeps showing its error; after the
    // attempt that followed a lost link, it keeps trying (as a failed
    // ConnectionError does).
    void quietAttemptFailed(QString ipAddress);

    // Transfers.
    void updateUploadProgress(QString ipAddress, int percentComplete);
    void updateUpgradeProgress(QString ipAddress, int percentComplete);
    void updateUpgradeStatus(QString ipAddress, int status);
    void updateInterrogatorProgress(QString ipAddress, int percentComplete);
    void updateInterrogatorStatus(QString ipAddress, int status);
    void updateDownloadProgress(QString ipAddress, int percentComplete);
    void updateDownloadSucceeded(QString ipAddress);
    void updateUploadsInProgress(bool inProgress);
    void updateDownloadsInProgress(bool inProgress);

    // Serial replies.
    void updateSerialResponse(QString ipAddress, QString response);
    void serialCommunicationError(QString ipAddress, QString error, bool connectionError);
    void serialConnected(QString ipAddress);
    void serialDisconnected(QString ipAddress, bool deliberate);

signals:
    void countChanged();
    void checkedCountChanged();
    void uploadsInProgressChanged();
    void downloadsInProgressChanged();
    void upgradesInProgressChanged();
    void interrogatorsInProgressChanged();
    void progressMaxChanged();
    void progressChanged();
    void serialConnectionSuccessCountChanged();
    void serialConnectionFailure();
    void showMessageToUser(QString messageString, int messageType);
    void serialResponse(QString header, QString response, bool error);

private slots:
    // Applies the wrapper reports queued so far.
    void applyQueuedUpdates();

private:
    QStandardItem* findItem(const QString& ipAddress) const;
    // Every row's connection begins to end at once (one after another, each
    // waiting for its transport and message threads, a full list would hold
    // the close for seconds): from then on no row connects, pings or sends
    // anything but its farewell. As the program announces its closing, and
    // again as the model goes.
    void beginClosingRows();
    // The row's link stays away: it tries again in the background, and the
    // log says so once per outage (was: the row's reconnection state before).
    void keepTrying(QStandardItem* entry, const QString& ipAddress, ReconnectionState was);
    // Queues an attempt with the preferences' time-out plus extraSeconds
    // (quiet: see DravoCommandWrapper::establishConnection); it starts in its
    // turn, off this thread.
    void establishConnection(QStandardItem* item, int extraSeconds, bool quiet = false);
    // The first attempt of a new row: started in its turn, off this thread.
    void queueConnection(QStandardItem* item);
    int attemptSeconds(int extraSeconds) const;
    // The row's wrapper as sharedCommandWrapper gives it.
    std::shared_ptr<DravoCommandWrapper> sharedWrapperOf(const QStandardItem* item) const;
    static bool isIpValid(const QString& ipAddress);
    // A row whose upgrade (a queued one included) or interrogation is under
    // way: it is never removed. One whose work has ended is not busy.
    static bool isBusy(const QStandardItem* entry);
    // " N [which] projector(s) busy ... stay(s).", empty for none.
    static QString busyRowsStay(int busy, const QString& which);
    void clearStatusData(QString ipAddress, QStandardItem* item, bool keepPower);
    // Removes every row but the busy ones, leaving their checks alone.
    void removeAllEntries();
    void parseSerialResponse(QString ipAddress, QString response, bool error);
    void updateUpgradeCounter(QString ipAddress, bool add);
    void updateInterrogatorCounter(QString ipAddress, bool add);
    // Takes every occurrence of the address out of list (its row holds no
    // such transfer any more), recomputes flag and, once no transfer of the
    // kind is left, resets the command progress.
    void forgetTransfers(QStringList& list, const QString& ipAddress, bool& flag, void (DeviceListModel::*changed)(),
                         bool otherTransfers);
    // Shows the row's last reported pattern when the table knows it; the
    // cell stays empty meanwhile.
    void showTestPattern(QStandardItem* item);
    // Forgets what the model kept on the side about rows that go.
    void forgetRow(const QStandardItem* item);

    // Routes the wrapper's reports through the update queue.
    void connectWrapper(DravoCommandWrapper* wrapper);
    void connectSerialLink(SerialCommunicator* link);
    void applyUpdate(const RowUpdate& update);
    // Lets go of a removed row's wrapper and serial link.
    void releaseRowObjects(QStandardItem* item);
    // Keeps rowsByAddress in step with the rows.
    void indexRows(int first, int last);
    void unindexRows(int first, int last);
    // Saves now, or at the next turn of the event loop when many changes come
    // together.
    void scheduleSave();
    // Saves what the projectors report (names, ids) a while later, once for
    // all the reports of that while: a fleet whose reports trickle in (long
    // texts take their time on the wire) costs the GUI thread one write of
    // the file per while, not one per report. Any save takes them along.
    void scheduleReportedSave();
    void setAddressListFlag(const QStringList& list, bool& flag, void (DeviceListModel::*changed)());

    IPreferencesModel* preferences;
    ITestPatternModel* testPatternModel;
    QStringList upgradingAddresses;
    QStringList interrogatingAddresses;
    DownloadManager downloadManager;
    QThread heartbeatThread;
    int checkedCount = 0;
    bool uploadsInProgress = false;
    bool upgradesInProgress = false;
    bool downloadsInProgress = false;
    bool interrogatorsInProgress = false;
    int serialConnectionSuccessCount = 0;
    int progressMax = 0;
    int progress = 0;
    bool softwareUpdateSeen = false;
    bool launchingDemoMode = false;
    bool lantrelInstalled = false;

    // The wrappers of the rows, shared with tasks that still use them.
    QHash<DravoCommandWrapper*, std::shared_ptr<DravoCommandWrapper>> wrappers;
    // Set by the destructor: a wrapper let go on its own thread is deleted at
    // once instead of later.
    std::shared_ptr<std::atomic<bool>> deleteWrappersAtOnce;
    std::shared_ptr<RowUpdateQueue> updateQueue;
    ConnectionStarter connectionStarter;
    // The rows by address (a row's address never changes), so that a report
    // finds its row without a walk over all rows.
    QHash<QString, QList<QStandardItem*>> rowsByAddress;
    // Nesting depth of addEntry: the expansion of a three-part address saves once.
    int addDepth = 0;
    QTimer saveTimer;
    QTimer reportedSaveTimer;
    QList<OperatorNotice> storedListNotices;

    // What a row was told about its test pattern: the last ID, whether its
    // projector's list has arrived (since the link came up), and the IDs
    // already logged as missing.
    struct RowPattern {
        int id = 0;
        bool waiting = false;
        bool listArrived = false;
        QSet<int> reported;
    };
    QHash<const QStandardItem*, RowPattern> rowPatterns;
    // The retries of the rows whose projector is away; an outage has been
    // logged when they start, and a retry is a quiet attempt (the row keeps
    // showing the error, a failure logs no error of its own).
    ReconnectRetryScheduler retries;
};
