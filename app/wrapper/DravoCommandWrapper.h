#pragma once

// The application's handle on one real projector. The wrapper owns the
// projector's JSON-RPC connection (a DravoDevice and its
// DravoDeviceCommunicator, port 3003), registers ten watches once the
// connection stands (from the task launcher's thread, after the version
// query) and turns
// their notifications into Qt signals, sends the
// user's commands, checks with a heartbeat ping every 5000 ms that the
// projector still answers (a failed ping or a connection the projector
// dropped is a lost link: ConnectionError; so is a projector that has sent
// nothing for NO_ANSWER_BOUND_MS while requests waited, though it still
// answers ping: a connection to it counts as standing again only once it
// answers), and offers the upgrade and
// interrogation monitors the queries they need. Every signal carries the
// projector's address first.
//
// Calling order: construct, setUrl, connect the signals, establishConnection;
// establishConnection may be called again at any time to reconnect (it
// replaces device and communicator, and the watches come back with the new
// connection).
//
// Threads: construct, connect and destroy on the owning (GUI) thread;
// establishConnection there too, or on a task (one attempt at a time: the
// connection's objects are handed to the owning thread; the list makes
// every attempt on a task, so that the GUI thread starts none of a
// connection's threads). The commands and getters may be called from any thread; the
// state they share is guarded. Signals come from the connection's message
// task, the heartbeat thread and the device framework's threads as well as
// from the owning thread: connect them with Qt's automatic (or queued)
// connection. The blocking queries (getUpgradeUploadPath,
// getInterrogatorDownloadPath, getUpgradeProgress, getInterrogatorProgress,
// interrogateAndDownload and uploadAndUpgrade, which asks for the upload
// path) wait up to 60 s for the projector: call them on pool tasks, never on
// the GUI thread. A callback that comes after such a wait has ended, or after
// the wrapper has gone, never writes into a result that has gone.

#include "app/status/ConnectionStatus.h"
#include "app/wrapper/ProjectorInput.h"
#include "app/wrapper/PropertiesItemList.h"
#include "app/wrapper/WalkReplies.h"
#include "dravo/dispatch/DravoTypes.h"
#include "platform/device/Cmd.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThread;
class QTimer;
class UpgradeMonitor;
class InterrogatorMonitor;
// The texts of one operation's logs (DravoCommandWrapper.cpp).
struct DravoCommandWrapperTexts;

namespace Tavrenna::DravoDevice {
class DravoDevice;
class DravoDeviceCommunicator;
} // namespace Tavrenna::DravoDevice

class DravoCommandWrapper : public QObject {
    Q_OBJECT

public:
    using Cmd = Tavrenna::Ostrabel::Device::Cmd;
    using DravoProcessState = Tavrenna::DravoDevice::DravoProcessState;

    // The projector's JSON-RPC port.
    static constexpr quint16 JSON_RPC_PORT = 3003;
    // The wait for written bytes on the connection.
    static constexpr unsigned SOCKET_RESPONSE_TIMEOUT_MS = 10000;
    // A projector that has sent nothing at all for this long while requests
    // to it waited has stopped answering: three socket response time-outs.
    // A slower one, or an idle one, is never dropped.
    static constexpr int NO_ANSWER_BOUND_MS = 3 * int(SOCKET_RESPONSE_TIMEOUT_MS);
    // The time-out handed to the device framework with every command.
    static constexpr int COMMAND_TIMEOUT_S = 30;
    // The longest wait of a blocking query.
    static constexpr int QUERY_WAIT_S = 60;
    // A successful ping starts the next one this much later.
    static constexpr int HEARTBEAT_INTERVAL_MS = 5000;
    // A ping without a reply within this bound is a connection error.
    static constexpr int HEARTBEAT_PING_TIMEOUT_MS = 4000;
    // The pause between the keys of showID.
    static constexpr unsigned long SHOW_ID_KEY_PAUSE_MS = 2;

    // heartbeatThread: the thread (running an event loop) that runs the pings
    // of this wrapper; not owned. Without one the wrapper has no heartbeat.
    explicit DravoCommandWrapper(QObject* parent = nullptr, QThread* heartbeatThread = nullptr);
    ~DravoCommandWrapper() override;

    // ---- connection, watches and notifications ----

    // Connects to the projector at getURL() on port 3003; returns at once.
    // The outcome arrives as connectionStateChanged (Connected or
    // ConnectionError). An address that is not dotted IPv4 is refused without
    // reaching a socket: the state becomes ConnectionError. A failed attempt
    // is logged as an error.
    // A quiet attempt is a background retry of a projector whose absence has
    // been reported already: a single connect try bounded by timeoutSeconds,
    // the state stays as it was while it runs (no Connecting), and a failure
    // is logged at debug level only and arrives as quietAttemptFailed (the
    // state becomes ConnectionError, unchanged when it was already).
    virtual void establishConnection(int timeoutSeconds, bool quiet = false);
    // Begins the end of the projector connection without waiting for it: no
    // message is handled and nothing but the farewell sent any more (see
    // DravoDeviceCommunicator::beginClosing), no new connection is made and
    // the heartbeat pings no more. The list calls it for every row as the
    // program's closing is announced, so that their connections end side by
    // side while the scene is still being torn down.
    void beginClosingConnection();
    // The first step of that end, for every row before any of them takes the
    // next: no connection is made and nothing is sent any more (see
    // DravoDeviceCommunicator::endSending), without waiting for anything.
    void stopSending();

    // ---- device commands (true: the commands were handed to the device) ----

    virtual bool setShutter(bool close);
    virtual bool setPower(bool on);
    // The answer comes as coolDownTimeChanged.
    virtual void getCoolDownTime();
    // Stores the address when it differs; emits nothing and does not reconnect.
    virtual void setUrl(const QString& url);
    // Keys 90, 80, 90, 80, in this order, each handed over 2 ms after the one
    // before has completed.
    virtual bool showID();

    // ---- upgrade and interrogation (handed to the monitors) ----

    // Asks for the upload path (blocking) and starts the upload of the
    // upgrade file at filePath under fileName; the file is streamed from disk.
    virtual bool uploadAndUpgrade(const QString& filePath, QString fileName);
    // The upload queue's marks of this projector's upload: queued (on the
    // GUI thread; a cancel from before no longer counts), and taken from the
    // queue to be started (on the queue's task, under its lock; a cancel
    // from here on stops the upload before it goes out).
    virtual void uploadQueued();
    virtual void uploadStarting();
    // Stops the upload that the queue has taken or that runs, or cancels the
    // installation under way.
    virtual bool cancelUpgrade();
    virtual void clearUpgradeStatus();
    // What became of a request to start an interrogation.
    enum class InterrogationStart {
        // The projector started it; the interrogator monitor follows it.
        Started,
        // The projector refused it, answered that it did not start, or did
        // not answer within the command's time-out; the walk of the call
        // (WalkReplies::current()) hears which, with the reason given.
        NotStarted,
        // There was no connection, or the request could not be handed on
        // (logged).
        NotSent
    };
    // Has the projector start an interrogation (blocking) and, when it did,
    // has the interrogator monitor follow it and download the package into
    // destination.
    virtual InterrogationStart interrogateAndDownload(QString destination);
    virtual void clearInterrogatorStatus();

    // ---- more device commands ----

    virtual bool reboot();
    // The date of dateTime, then (once the date's command has ended,
    // whatever its outcome) the time of the moment the time goes out:
    // dateTime plus what has passed since the call. When that moment falls
    // on another day than the date sent, its date goes out first, so the
    // projector never gets a date and a time of different days. A date that
    // was refused or timed out is a warning. Any answer with a result sets
    // the date or the time; one that does not echo the text sent is a
    // warning naming the projector and its answer.
    virtual bool setTime(QDateTime dateTime);
    // Milliseconds of a steady clock, from which setTime reads how much time
    // has passed since its call. A steady clock of the process unless
    // replaced (tests put their own).
    using SteadyClock = std::function<qint64()>;
    void setSteadyClock(SteadyClock clock);
    virtual bool setTestPattern(int patternID);
    virtual bool setColourEnable(int index);

    // ---- state ----

    // True exactly when the state is Connected.
    bool isConnected() const;
    // True from the moment the projector was found not answering (nothing
    // heard for NO_ANSWER_BOUND_MS while requests waited) until it answers
    // again: its connections meanwhile are tried behind its row.
    bool doesNotAnswer() const { return outage; }
    ConnectionStatus::StatusEnum getConnectionState() const;
    // Stores the state and emits connectionStateChanged when it changed.
    void setConnectionState(ConnectionStatus::StatusEnum state);
    QString getURL() const;
    // The wrapper's row has left the projector list, and its work goes with
    // it: a walk or the upload queue that still holds the wrapper passes it
    // over, an upload being started or under way is aborted, the monitors
    // stop following, no new connection is made and the standing one closes,
    // so nothing more goes to the projector. On the GUI thread; returns at
    // once. isRemoved may be read by any thread.
    virtual void leaveList();
    bool isRemoved() const { return removed; }

    // Asks for the software version; the answer comes as softwareChanged.
    void getSoftwareVersion();

    // ---- what the monitors use ----

    // How the projector answered the installer's cancel.
    enum class CancelAnswer { Accepted, Refused, Unanswered };
    // Sends the installer's cancel; true when it was handed to the device.
    // Once the command has ended, whatever became of it, ended (when given)
    // is called on a framework thread with the projector's answer, and for a
    // refusal its reason (one bounded line, empty when it gave none); a
    // refusal or no answer is also logged as any failed command.
    bool cancelUpgradeCommand(std::function<void(CancelAnswer answer, QString reason)> ended = {});
    // Blocking (up to 60 s): the projector's paths; empty when it gave none.
    // The upload path's wait also ends, empty, once abandoned() holds.
    // failure, when given, is set as for getInterrogatorDownloadPath.
    QString getUpgradeUploadPath(const std::function<bool()>& abandoned = {}, QString* failure = nullptr);
    // failure, when given, is set to why no path came (the projector refused
    // it, with its reason; did not answer; or answered what could not be
    // read), and to the empty text when the projector answered.
    QString getInterrogatorDownloadPath(QString* failure = nullptr);
    // Blocking (up to 60 s): the last progress read, updated by this query
    // when the projector answers.
    DravoProcessState getUpgradeProgress();
    DravoProcessState getInterrogatorProgress();
    // The monitors' statuses (UpgradeStatus and InterrogatorStatus values).
    int getUpgradeStatus();
    int getInterrogatorStatus();

signals:
    void shutterChanged(QString IPAddress, bool closed, bool broken, bool enabled);
    void powerChanged(QString IPAddress, int power, bool enabled);
    void idChanged(QString IPAddress, int id);
    void statusChanged(QString IPAddress, int warnings, int errors, int nas);
    void connectionStateChanged(QString IPAddress, ConnectionStatus::StatusEnum state);
    // A quiet attempt (see establishConnection) found no projector.
    void quietAttemptFailed(QString IPAddress);
    void nameChanged(QString IPAddress, QString name);
    void softwareChanged(QString IPAddress, QString softwareVersion);
    void coolDownTimeChanged(QString IPAddress, int coolDownTime);
    void uploadProgress(QString IPAddress, int percentComplete);
    void upgradeProgress(QString IPAddress, int percentComplete);
    void upgradeStatusChanged(QString IPAddress, int status);
    void interrogatorProgress(QString IPAddress, int percentComplete);
    void interrogatorStatusChanged(QString IPAddress, int status);
    void testPatternChanged(QString IPAddress, int testPattern);
    void testPatternListChanged(QString IPAddress, std::vector<PropertiesItem> list);
    void colourEnableChanged(QString IPAddress, int colour);
    void startDownload(const QUrl& sourceUrl, const QUrl& destinationUrl, QString ipAddress);
    // The interrogation failed because its package could not be fetched;
    // reason says why, for the operator.
    void packageNotFetched(QString IPAddress, QString reason);
    void startHeartBeatTimer();

protected:
    // A wrapper with no projector behind it (a demonstration projector): it
    // has no heartbeat and asks for none, so it logs no missing thread.
    struct WithoutHeartbeat {};
    DravoCommandWrapper(QObject* parent, WithoutHeartbeat);

    // The monitors, for a subclass that reports through them.
    UpgradeMonitor* getUpgradeMonitor() const { return upgradeMonitor; }
    InterrogatorMonitor* getInterrogatorMonitor() const { return interrogatorMonitor; }

    // The silence after which a projector counts as not answering, for the
    // connections made from then on: NO_ANSWER_BOUND_MS unless a subclass
    // shortens it before its first connection.
    void setNoAnswerBound(int ms) { noAnswerBoundMs = ms; }
    // Called on the owning thread when a connection made while the projector
    // did not answer stands and waits for the projector's first answer (the
    // watches with it), before the version query goes out. Nothing here; the
    // answer may come at this very moment, and a subclass can bring it then.
    virtual void firstAnswerAwaited() {}
    // Called on the thread that replaces a connection, once the replaced
    // connection's device has been let go of and before its communicator is.
    // Nothing here; the owning thread may handle its events meanwhile, and a
    // subclass can have it do so then.
    virtual void replacedDeviceReleased() {}

private slots:
    void communicatorFailedToEstablishConnection(const QString& uri, quint16 port, int timeoutS,
                                                 const QString& error, bool quiet);
    void communicatorSuccessfullyEstablishedConnection(const QString& uri, quint16 port);

private:
    using Device = Tavrenna::DravoDevice::DravoDevice;
    using Communicator = Tavrenna::DravoDevice::DravoDeviceCommunicator;
    using SuccessFunction = std::function<void(std::shared_ptr<Cmd>)>;
    using FailureFunction = std::function<void(std::shared_ptr<Cmd>, const std::exception&)>;

    // What callbacks on other threads hold instead of the wrapper itself; the
    // destructor cuts it, so that no callback touches a wrapper that has gone.
    struct Link;
    using OperationTexts = DravoCommandWrapperTexts;
    // The shared answer of one blocking query, and the count of the queries
    // under way.
    struct QueryAnswer;
    class QueryScope;
    // The commands of walks followed to their replies (see WalkReplies.h).
    struct Followed;
    // Commands handed over one after another (the keys of showID).
    struct OrderedCommands;

    void setPowerEnabled(bool enabled);
    void setShutterBroken(bool broken);
    void setShutterEnabled(bool enabled);

    // The values the power and shutter signals carry, taken with a change.
    struct NotifiedValues {
        QString address;
        int power;
        bool powerEnabled;
        bool shutterClosed;
        bool shutterBroken;
        bool shutterEnabled;
    };
    enum class Store { WhileConnected, OnChange };
    // Stores value into field under the state lock (while connected, or only
    // when it differs) and returns the values to signal, or nothing when
    // nothing was stored.
    template <typename T>
    std::optional<NotifiedValues> storeValue(T DravoCommandWrapper::*field, T value, Store when);
    void emitPower(const std::optional<NotifiedValues>& values);
    void emitShutter(const std::optional<NotifiedValues>& values);

    // Runs fn on the wrapper if it still exists (and, in the first form, the
    // connection of generation is still the current one). The wrapper cannot
    // be destroyed while fn runs.
    static void withWrapper(const std::shared_ptr<Link>& link, quint64 generation,
                            const std::function<void(DravoCommandWrapper&)>& fn);
    static void withWrapper(const std::shared_ptr<Link>& link,
                            const std::function<void(DravoCommandWrapper&)>& fn);

    // Device and communicator of the current connection, and its number.
    std::shared_ptr<Device> currentDevice() const;
    quint64 currentGeneration() const;
    // Replaces device and communicator (either may be empty) and starts a new
    // connection number; returns it. The old ones are released outside the lock.
    quint64 replaceConnection(std::shared_ptr<Communicator> newCommunicator, std::shared_ptr<Device> newDevice);

    // The common frame of the commands: the "dravoDevice was null" log, the
    // exception guard; body hands the commands to the device.
    bool runOperation(const OperationTexts& texts, const std::function<void(const std::shared_ptr<Device>&)>& body);
    // execAsync in the callback form with no success callback and the
    // generic failure callback; followed for walk, when there is one (the
    // walk of the call, WalkReplies::current(), taken by the public
    // operation and handed on from there).
    void handOver(const std::shared_ptr<Device>& device, std::shared_ptr<Cmd> command,
                  const std::shared_ptr<WalkReplies>& walk);
    // The same for commands that must reach the projector in this order:
    // each is handed over once the one before has completed, pauseMs later.
    void handOverInOrder(const std::shared_ptr<Device>& device, std::vector<std::shared_ptr<Cmd>> commands,
                         unsigned long pauseMs, const std::shared_ptr<WalkReplies>& walk);

    // The steps of setTime. moment gives the date and time of now as the
    // call saw it. The date goes out, and once its command has ended,
    // setTimeAfterDate follows: on the date's connection when it is still
    // the current one, the time of moment(), or, when moment() has come to
    // another day than sentDate, that day's date first. The walk of the
    // call (empty when none) follows them all.
    using Moment = std::function<QDateTime()>;
    void sendDateThenTime(const std::shared_ptr<Device>& device, const QDate& date, const Moment& moment,
                          const std::shared_ptr<WalkReplies>& walk);
    // dateFailure: why the date's command failed (refused, or no answer);
    // empty when the projector answered it.
    void setTimeAfterDate(const QString& dateFailure, const std::weak_ptr<Device>& dateDevice, const QDate& sentDate,
                          const Moment& moment, const std::shared_ptr<WalkReplies>& walk);

    // The ten watches of a new connection, and one of them. A registration
    // that fails is logged as a command's request is told: refused with the
    // projector's reason, answered with what could not be read, or without
    // answer, naming the projector.
    void registerWatches(Device& device, quint64 generation);
    // Sends the version query (when asked for) and the ten watches of
    // connection number from the task launcher's thread (none of them waits
    // for its answer there), unless the connection has been
    // replaced by then: the thread that finds the connection standing (the
    // owning thread, or the transport thread) starts no execution itself.
    void sendConnectionRequests(std::shared_ptr<Device> device, quint64 number, bool askVersion);
    // Makes no connection any more and returns the current one, if any.
    std::shared_ptr<Communicator> connectionToClose();
    template <typename Watch, typename Value>
    void registerWatch(Device& device, quint64 generation, const char* key, void (DravoCommandWrapper::*notify)(Value),
                       typename Watch::Matcher matcher, const char* phrase);
    void notifyTestPatternList(const std::vector<PropertiesItem>& list);
    void notifyColourEnable(int value);
    void notifyPower(int value);
    void notifyPowerEnabled(bool value);
    void notifyShutter(bool value);
    void notifyShutterEnabled(bool value);
    void notifyId(int value);
    void notifyHostName(const std::string& name);
    void notifyStatusAlarms(const std::vector<Tavrenna::DravoDevice::StatusItem>& items);
    void notifyTestPattern(int value);

    // Callbacks bound to this wrapper through the link.
    FailureFunction failureCallback() const;
    void getSoftwareVersionCallback(std::shared_ptr<Cmd> cmd);
    void getCoolDownTimeCallback(std::shared_ptr<Cmd> cmd);
    void genericFailCallback(std::shared_ptr<Cmd> cmd, const std::exception& e);
    // getSoftwareVersion and getCoolDownTime: one query whose answer comes as a signal.
    void askFor(const OperationTexts& texts, std::shared_ptr<Cmd> command,
                void (DravoCommandWrapper::*onAnswer)(std::shared_ptr<Cmd>));

    DravoCommandWrapper(QObject* parent, QThread* heartbeatThread, bool heartbeatWanted);

    // The heartbeat.
    void launchHeartBeatTimer(bool wanted);
    static void heartbeatPing(const std::shared_ptr<Link>& link, QTimer* timer);
    // The link of connection number has gone (the heartbeat had no reply, or
    // the connection was dropped): Connected becomes ConnectionError, once.
    void linkLost(quint64 number);

    // Connection number has heard nothing for NO_ANSWER_BOUND_MS while
    // requests waited: a standing link is lost, and the projector's outage
    // begins (logged once); a connection made during the outage is a failed
    // attempt, let go of at once.
    void answersStopped(quint64 number, bool quiet);
    // The projector has sent something after an outage or a time-out (on
    // the transport thread, before the bytes are handled): the outage ends,
    // logged once with what went unanswered, and the connection stands.
    void answeredAgain();
    // A command's failure: logged as an error, or, while the projector does
    // not answer (an outage, or a connection silent for a socket response
    // time-out), counted and told by the line that ends the silence.
    void logFailure(const QString& text);
    bool inSilence() const;

    // Blocking queries: hands command over with onSuccess and waits for the
    // execution to end, at most 60 s (or until the wrapper or the
    // application closes, or abandoned() holds). With a walk, the walk
    // follows the command to its reply; told, when given, hears how it
    // ended (see Followed).
    using ReplyTold = std::function<void(WalkReplies::Reply reply, const QString& reason)>;
    void waitForQuery(Device& device, std::shared_ptr<Cmd> command, SuccessFunction onSuccess,
                      FailureFunction onFailure, const OperationTexts& texts,
                      const std::function<bool()>& abandoned = {},
                      const std::shared_ptr<WalkReplies>& walk = nullptr, ReplyTold told = {});
    // failure: see getInterrogatorDownloadPath.
    template <typename Command>
    QString pathQuery(const OperationTexts& texts, const std::function<bool()>& abandoned = {},
                      QString* failure = nullptr);
    template <typename Command>
    DravoProcessState progressQuery(const OperationTexts& texts);
    void storeProcessState(const DravoProcessState& state);
    void resetProcessState();
    // The common steps of clearUpgradeStatus and clearInterrogatorStatus
    // after the monitor's status: the process state and the row's text.
    void clearProcess();
    void startInterrogatorMonitor(const QString& destination);
    void createMonitors();

    // Logs of the exception guards.
    void logException(const OperationTexts& texts, const std::exception& e) const;
    void logUnknownException(const OperationTexts& texts) const;
    void logNoDevice(const OperationTexts& texts) const;

    UpgradeMonitor* upgradeMonitor = nullptr;
    InterrogatorMonitor* interrogatorMonitor = nullptr;
    SteadyClock steadyClock;
    QString url;
    ConnectionStatus::StatusEnum connectionState = ConnectionStatus::NotConnected;
    std::shared_ptr<Device> dravoDevice;
    std::shared_ptr<Communicator> communicator;
    QTimer* heartbeatTimer = nullptr;
    QThread* heartbeatThread = nullptr;
    QMutex connectionMutex;
    bool shutterBroken = false;
    bool shutterClosed = false;
    bool shutterEnabled = false;
    bool powerEnabled = false;
    int power = 0;
    DravoProcessState processState;

    // Guards every member above that other threads read or write: url,
    // connectionState, dravoDevice, communicator, generation, the five
    // notification values and processState. Also held where outage and
    // watchesAwaitAnswer are looked at and changed together.
    mutable QMutex stateMutex;
    // Held across a state change and its signal, so that the signals of two
    // changes from different threads arrive in the order of the changes.
    QRecursiveMutex transitionMutex;
    // Counts the connections; callbacks of an older connection change nothing.
    quint64 generation = 0;
    // Set when the wrapper is being destroyed: blocking queries stop waiting,
    // and the destructor waits until they have returned.
    std::atomic<bool> closing{false};
    // Set by stopSending and beginClosingConnection: no connection is made
    // and no ping sent any more.
    std::atomic<bool> connectionClosing{false};
    std::atomic<bool> removed{false};
    std::shared_ptr<Link> link;
    // Shared with the connections, which tell it how each request ended.
    std::shared_ptr<Followed> followed;
    // Set from the moment the projector is found not answering until it
    // answers again; outageStartMs is when, on a steady clock.
    std::atomic<bool> outage{false};
    int noAnswerBoundMs = NO_ANSWER_BOUND_MS;
    std::atomic<qint64> outageStartMs{0};
    // Set while the watches of a connection made during an outage wait for
    // the projector's first answer.
    std::atomic<bool> watchesAwaitAnswer{false};
    // The failures counted since the projector was last heard.
    std::atomic<int> unansweredCount{0};
    // Bounds the texts and lists the projector sends before they leave the wrapper.
    ProjectorInput input;
};
