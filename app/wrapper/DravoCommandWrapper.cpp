#include "app/wrapper/DravoCommandWrapper.h"

#include "app/monitors/InterrogatorMonitor.h"
#include "app/monitors/UpgradeMonitor.h"
#include "app/tasks/TaskLauncher.h"
#include "app/tasks/TaskSleep.h"
#include "app/wrapper/NotificationMatchers.h"
#include "app/wrapper/WalkReplies.h"

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/HeartbeatPinger.h"
#include "platform/system/Ipv4Address.h"
#include "protocol/JsonRead.h"
#include "protocol/TavrennaPlainWriter.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace Dravo = Tavrenna::DravoDevice;
namespace Framework = Tavrenna::Ostrabel::Device;
namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using NotificationMatchers::codeMatcher;
using NotificationMatchers::methodMatcher;

// ---------------------------------------------------------------- helpers

struct DravoCommandWrapper::Link {
    QMutex mutex;
    DravoCommandWrapper* wrapper = nullptr;

    // The blocking queries under way; the destructor waits for them.
    std::mutex queryMutex;
    std::condition_variable queriesEnded;
    int queries = 0;
};

// Counts one blocking query for the life of the object. It holds the link
// itself, so that the end of a query touches nothing of the wrapper, which
// may be destroyed as soon as the count is down.
class DravoCommandWrapper::QueryScope {
public:
    explicit QueryScope(std::shared_ptr<Link> link) : m_link(std::move(link))
    {
        std::lock_guard<std::mutex> lock(m_link->queryMutex);
        ++m_link->queries;
    }
    ~QueryScope()
    {
        {
            std::lock_guard<std::mutex> lock(m_link->queryMutex);
            --m_link->queries;
        }
        m_link->queriesEnded.notify_all();
    }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    std::shared_ptr<Link> m_link;
};

// The commands that walks follow to their replies, each with its walk and
// its projector's address; each is held until it has ended (or its execution
// failed before the request went out), so that no other command takes its
// place meanwhile. A command the projector answered has ended once its
// handler has taken the answer: an answer that could not be taken (a value
// of the wrong type, a missing field) ends it as a failure with the reason.
// A command whose answer is to echo what it set (the date, the time) is
// answered by any answer with a result: one that does not echo it, or
// echoes what cannot be read, is a warning naming the projector and its
// answer, and no failure.
struct DravoCommandWrapper::Followed {
    using Reply = WalkReplies::Reply;

    using Told = std::function<void(Reply reply, const QString& reason)>;

    struct Follow {
        std::shared_ptr<Cmd> command;
        std::shared_ptr<WalkReplies> replies; // empty when only told follows it
        QString address;
        Told told;
        // Set: what the command sets, named for the log ("time"); its
        // handler confirms an answer that echoes it.
        QString echoOf;
        QString answer; // the answer's result as text, once answered (echoOf set)
        bool answered = false;
        bool confirmed = false;
        bool executionEnded = false;
    };

    // Hands command to the device with callbacks. With a walk, the walk
    // follows it: the connection tells how its request ended (some commands
    // report success as soon as the request is out), and the handler whether
    // it could take the answer; a failure before the answer (the request
    // never went out, or the command timed out first) ends it unanswered.
    // told, when given, hears the same end, before the command's failure
    // callback and its ended callback have run. echoOf: see Follow; a
    // command with it is followed also without a walk, and its failure
    // callback hears only of a refusal or of no answer.
    static Framework::CmdFuture execAsync(const std::shared_ptr<Followed>& self, Device& device,
                                          std::shared_ptr<Cmd> command, Framework::CmdResultCallbacks callbacks,
                                          const std::shared_ptr<WalkReplies>& walk, const QString& address,
                                          Told told = {}, const QString& echoOf = QString())
    {
        if (!walk && !told && echoOf.isEmpty())
            return device.execAsync(std::move(command), callbacks, COMMAND_TIMEOUT_S);
        const Cmd* key = command.get();
        self->add({command, walk, address, std::move(told), echoOf});
        if (!echoOf.isEmpty()) {
            callbacks.success = [self, key, onSuccess = std::move(callbacks.success)](std::shared_ptr<Cmd> cmd) {
                self->confirm(key);
                if (onSuccess)
                    onSuccess(std::move(cmd));
            };
        }
        callbacks.failure = [self, key, onFailure = std::move(callbacks.failure)](std::shared_ptr<Cmd> cmd,
                                                                                  const std::exception& e) {
            if (!self->fail(key, answerFailure(e)))
                return;
            if (onFailure)
                onFailure(std::move(cmd), e);
        };
        callbacks.ended = [self, key, onEnded = std::move(callbacks.ended)] {
            self->executionEnded(key);
            if (onEnded)
                onEnded();
        };
        try {
            return device.execAsync(std::move(command), callbacks, COMMAND_TIMEOUT_S);
        } catch (...) {
            // Not handed on: the walk counts it as refused by the wrapper, and
            // hears nothing of it here.
            self->end(key, Reply::Answered, QString());
            throw;
        }
    }

    // Why an answer could not be taken, in one line: the text of the read
    // that failed, or the summary of a failure the framework made of it.
    static QString answerFailure(const std::exception& e)
    {
        const std::string_view whole(e.what());
        QString text = ProjectorInput::boundedMessage(whole.substr(0, whole.find('\n')));
        // The framework's failures begin with the command's type name.
        if (text.startsWith(QLatin1String("class ")) && text.contains(QLatin1String(": ")))
            text = text.section(QStringLiteral(": "), 1);
        return ProjectorInput::boundedLine(text);
    }

    void add(Follow follow)
    {
        if (follow.replies)
            follow.replies->handedOn(follow.address);
        std::lock_guard<std::mutex> lock(mutex);
        const Cmd* key = follow.command.get();
        commands.emplace(key, std::move(follow));
        ++count;
    }

    // How the connection's request ended, and the message that ended it.
    // An answer ends the command once its handler has taken it, which may
    // have happened already (a command that does not wait for its answer).
    void requestEnded(const Cmd* command, Reply reply, const QString& reason, const Json::Value& response)
    {
        if (reply == Reply::Answered) {
            QString answer;
            if (echoed(command))
                answer = resultText(response);
            settle(command, [&answer](Follow& follow) {
                follow.answered = true;
                follow.answer = answer;
                return follow.executionEnded;
            });
            return;
        }
        end(command, reply, reason);
    }
    bool echoed(const Cmd* command)
    {
        if (count.load() == 0)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = commands.find(command);
        return it != commands.end() && !it->second.echoOf.isEmpty();
    }
    // The answer's result for the log: compact, one line, bounded.
    static QString resultText(const Json::Value& response)
    {
        const Json::Value& result = JsonRead::member(response, "result");
        return ProjectorInput::boundedLine(Json::TavrennaPlainWriter().write(result));
    }
    void confirm(const Cmd* command)
    {
        settle(command, [](Follow& follow) {
            follow.confirmed = true;
            return false;
        });
    }
    // The failure callback: after the answer, the handler could not take
    // it; before it, no answer came. False when the failure is no failure
    // of the command: an answer that could not be read as the echo of what
    // it set, which ends it as answered once its execution has ended.
    bool fail(const Cmd* command, const QString& reason)
    {
        bool answered = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = commands.find(command);
            if (it == commands.end())
                return true;
            answered = it->second.answered;
            if (answered && !it->second.echoOf.isEmpty())
                return false;
        }
        end(command, answered ? Reply::Failed : Reply::Unanswered, answered ? reason : QString());
        return true;
    }
    void executionEnded(const Cmd* command)
    {
        settle(command, [](Follow& follow) {
            follow.executionEnded = true;
            return follow.answered;
        });
    }

    // Applies change to the command's follow; once change says the command
    // has ended, it ends as answered, with a warning when it wanted an echo
    // that did not come.
    template <typename Change>
    void settle(const Cmd* command, Change change)
    {
        if (count.load() == 0)
            return;
        Follow found;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = commands.find(command);
            if (it == commands.end() || !change(it->second))
                return;
            found = std::move(it->second);
            commands.erase(it);
            --count;
        }
        if (!found.echoOf.isEmpty() && !found.confirmed) {
            QLOG_WARN().noquote() << "Projector " + found.address + ": the " + found.echoOf
                                         + " is taken as set, though the answer does not echo it: " + found.answer;
        }
        tell(found, Reply::Answered, QString());
    }

    // The command's walk hears how it ended, once.
    void end(const Cmd* command, Reply reply, const QString& reason)
    {
        if (count.load() == 0)
            return;
        Follow found;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = commands.find(command);
            if (it == commands.end())
                return;
            found = std::move(it->second);
            commands.erase(it);
            --count;
        }
        tell(found, reply, reason);
    }

    static void tell(const Follow& found, Reply reply, const QString& reason)
    {
        if (found.replies)
            found.replies->ended(found.address, reply, reason);
        if (found.told)
            found.told(reply, reason);
    }

    std::mutex mutex;
    std::unordered_map<const Cmd*, Follow> commands;
    std::atomic<int> count{0};
};

struct DravoCommandWrapperTexts {
    const char* noDevice; // followed by the address and " since the dravoDevice was null"
    const char* phrase;   // " setting Shutter": after the address in the exception logs
    const char* closing;  // the blocking queries: after "has not reponded for 60"
};

struct DravoCommandWrapper::QueryAnswer {
    std::mutex mutex;
    bool open = true; // false once the query has returned
    QString text;
    bool flag = false;
    bool answered = false;
    // How the request ended, once ended is set.
    bool ended = false;
    WalkReplies::Reply reply = WalkReplies::Reply::Unanswered;
    QString reason;
};

namespace {

// Registers the meta-types of the signals once, so that queued connections by
// name work whoever connects first.
void registerSignalTypes()
{
    static const bool done = [] {
        qRegisterMetaType<ConnectionStatus::StatusEnum>("ConnectionStatus::StatusEnum");
        qRegisterMetaType<std::vector<PropertiesItem>>("std::vector<PropertiesItem>");
        qRegisterMetaType<DravoCommandWrapper*>("DravoCommandWrapper*");
        return true;
    }();
    (void)done;
}

qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString noDeviceText(const char* what, const QString& address)
{
    return QString::fromLatin1(what) + address + QStringLiteral(" since the dravoDevice was null");
}

} // namespace

// The texts of each operation.
namespace WrapperTexts {
using Texts = DravoCommandWrapperTexts;
const Texts setShutter{"Unable to set the shutter of ", " setting Shutter", nullptr};
const Texts setPower{"Unable to set the power of ", " setting Power", nullptr};
const Texts setTestPattern{"Unable to set the testpattern of ", " setting test pattern", nullptr};
const Texts setColourEnable{"Unable to set the colourEnable of ", " setting colour enable", nullptr};
const Texts setTime{"Unable to set the time of ", " setting time/date", nullptr};
const Texts showID{"Unable to show ID of ", " showing ID", nullptr};
const Texts reboot{"Unable to start reboot of ", " rebooting", nullptr};
const Texts softwareVersion{"Unable to get the software version of ", " getting software version", nullptr};
const Texts coolDownTime{"Unable to get the cool down time of ", " getting cool down time", nullptr};
const Texts uploadPath{"Unable to get the upgrade upload path of ", " getting upgrade upload path",
                       " seconds to GetUpgradeUploadPath API call."};
const Texts downloadPath{"Unable to get interrogator download path of ", " getting interrogator download path",
                         " seconds to GetInterrogatorPath API call."};
const Texts upgradeProgress{"Unable to get upgrade progress of ", " getting upgrade progress",
                            " seconds to GetUpgradeStatus API call."};
const Texts interrogatorProgress{"Unable to get interrogator progress of ", " getting interrogator progress",
                                 " seconds to GetInterrogatorStatus API call."};
const Texts interrogate{"Unable to start interrogation of ", " interrogating",
                        " seconds to GetInterrogatorStart API call."};
const Texts cancelUpgrade{"Unable to cancel upgrade of ", " canceling upgrade", nullptr};
} // namespace WrapperTexts

// ---------------------------------------------------------------- construction

DravoCommandWrapper::DravoCommandWrapper(QObject* parent, QThread* heartbeatThread_)
    : DravoCommandWrapper(parent, heartbeatThread_, true)
{
}

DravoCommandWrapper::DravoCommandWrapper(QObject* parent, WithoutHeartbeat)
    : DravoCommandWrapper(parent, nullptr, false)
{
}

DravoCommandWrapper::DravoCommandWrapper(QObject* parent, QThread* heartbeatThread_, bool heartbeatWanted)
    : QObject(parent)
    , heartbeatThread(heartbeatThread_)
    , link(std::make_shared<Link>())
    , followed(std::make_shared<Followed>())
{
    registerSignalTypes();
    link->wrapper = this;
    launchHeartBeatTimer(heartbeatWanted);
    createMonitors();
}

void DravoCommandWrapper::createMonitors()
{
    // The monitors' signals are the wrapper's (their texts are the row's software text).
    upgradeMonitor = new UpgradeMonitor(this);
    connect(upgradeMonitor, &UpgradeMonitor::upgradeStatusStringChanged, this, &DravoCommandWrapper::softwareChanged);
    connect(upgradeMonitor, &UpgradeMonitor::uploadProgress, this, &DravoCommandWrapper::uploadProgress);
    connect(upgradeMonitor, &UpgradeMonitor::upgradeProgress, this, &DravoCommandWrapper::upgradeProgress);
    connect(upgradeMonitor, &UpgradeMonitor::upgradeStatusChanged, this, &DravoCommandWrapper::upgradeStatusChanged);
    // Passed on where the monitor emits them, so that its reports, and a
    // status set from outside (a clear, on the GUI thread), reach the row in
    // the order the monitor made them; the monitor goes before the wrapper.
    interrogatorMonitor = new InterrogatorMonitor(this);
    connect(interrogatorMonitor, &InterrogatorMonitor::interrogatorStatusStringChanged, this,
            &DravoCommandWrapper::softwareChanged, Qt::DirectConnection);
    connect(interrogatorMonitor, &InterrogatorMonitor::interrogatorProgress, this,
            &DravoCommandWrapper::interrogatorProgress, Qt::DirectConnection);
    connect(interrogatorMonitor, &InterrogatorMonitor::interrogatorStatusChanged, this,
            &DravoCommandWrapper::interrogatorStatusChanged, Qt::DirectConnection);
    connect(interrogatorMonitor, &InterrogatorMonitor::startDownload, this, &DravoCommandWrapper::startDownload,
            Qt::DirectConnection);
    connect(interrogatorMonitor, &InterrogatorMonitor::packageNotFetched, this,
            &DravoCommandWrapper::packageNotFetched, Qt::DirectConnection);
}

DravoCommandWrapper::~DravoCommandWrapper()
{
    // Queries still waiting return at once; then nothing on another thread
    // reaches this object any more.
    closing = true;
    // The monitors' tasks call into the wrapper: they end (their queries
    // return at once now) while every member is still there.
    delete upgradeMonitor;
    upgradeMonitor = nullptr;
    delete interrogatorMonitor;
    interrogatorMonitor = nullptr;
    {
        std::unique_lock<std::mutex> lock(link->queryMutex);
        link->queriesEnded.wait(lock, [this] { return link->queries == 0; });
    }
    {
        QMutexLocker lock(&link->mutex);
        link->wrapper = nullptr;
    }
    if (heartbeatTimer) {
        heartbeatTimer->disconnect();
        disconnect(heartbeatTimer);
        heartbeatTimer->deleteLater();
        heartbeatTimer = nullptr;
    }
    replaceConnection(nullptr, nullptr);
}

// ---------------------------------------------------------------- state

void DravoCommandWrapper::withWrapper(const std::shared_ptr<Link>& link, quint64 generation,
                                      const std::function<void(DravoCommandWrapper&)>& fn)
{
    QMutexLocker lock(&link->mutex);
    if (link->wrapper && link->wrapper->currentGeneration() == generation)
        fn(*link->wrapper);
}

void DravoCommandWrapper::withWrapper(const std::shared_ptr<Link>& link,
                                      const std::function<void(DravoCommandWrapper&)>& fn)
{
    QMutexLocker lock(&link->mutex);
    if (link->wrapper)
        fn(*link->wrapper);
}

bool DravoCommandWrapper::isConnected() const
{
    return getConnectionState() == ConnectionStatus::Connected;
}

ConnectionStatus::StatusEnum DravoCommandWrapper::getConnectionState() const
{
    QMutexLocker lock(&stateMutex);
    return connectionState;
}

void DravoCommandWrapper::setConnectionState(ConnectionStatus::StatusEnum state)
{
    QMutexLocker order(&transitionMutex);
    QString address;
    {
        QMutexLocker lock(&stateMutex);
        if (connectionState == state)
            return;
        connectionState = state;
        address = url;
    }
    emit connectionStateChanged(address, state);
}

QString DravoCommandWrapper::getURL() const
{
    QMutexLocker lock(&stateMutex);
    return url;
}

void DravoCommandWrapper::setUrl(const QString& newUrl)
{
    QMutexLocker lock(&stateMutex);
    if (url != newUrl)
        url = newUrl;
}

std::shared_ptr<DravoCommandWrapper::Device> DravoCommandWrapper::currentDevice() const
{
    QMutexLocker lock(&stateMutex);
    return dravoDevice;
}

quint64 DravoCommandWrapper::currentGeneration() const
{
    QMutexLocker lock(&stateMutex);
    return generation;
}

quint64 DravoCommandWrapper::replaceConnection(std::shared_ptr<Communicator> newCommunicator,
                                               std::shared_ptr<Device> newDevice)
{
    std::shared_ptr<Communicator> oldCommunicator;
    std::shared_ptr<Device> oldDevice;
    quint64 number;
    {
        QMutexLocker lock(&stateMutex);
        oldCommunicator = std::exchange(communicator, std::move(newCommunicator));
        oldDevice = std::exchange(dravoDevice, std::move(newDevice));
        number = ++generation;
    }
    if (oldCommunicator)
        oldCommunicator->disconnect(this);
    // The old device and communicator go here, outside the lock: the
    // communicator ends its connection and drops its watches. It belongs to
    // the owning thread, which handles its outcomes: when another thread
    // (a task's attempt) replaces it, its release is handed there, as the
    // device's destructor does with its own reference.
    oldDevice.reset();
    replacedDeviceReleased();
    if (oldCommunicator && QThread::currentThread() != oldCommunicator->thread()) {
        Communicator* context = oldCommunicator.get();
        QMetaObject::invokeMethod(
            context, [released = std::move(oldCommunicator)]() mutable { released.reset(); },
            Qt::QueuedConnection);
    }
    oldCommunicator.reset();
    return number;
}

std::shared_ptr<DravoCommandWrapper::Communicator> DravoCommandWrapper::connectionToClose()
{
    // Taken with the connection's lock, so that an attempt being made now
    // is the one returned: no attempt is made after it.
    QMutexLocker attempt(&connectionMutex);
    connectionClosing = true;
    QMutexLocker lock(&stateMutex);
    return communicator;
}

void DravoCommandWrapper::stopSending()
{
    if (const std::shared_ptr<Communicator> current = connectionToClose())
        current->endSending();
}

void DravoCommandWrapper::beginClosingConnection()
{
    if (const std::shared_ptr<Communicator> current = connectionToClose())
        current->beginClosing();
}

template <typename T>
std::optional<DravoCommandWrapper::NotifiedValues> DravoCommandWrapper::storeValue(T DravoCommandWrapper::*field, T value,
                                                                                  Store when)
{
    QMutexLocker lock(&stateMutex);
    if (when == Store::WhileConnected && connectionState != ConnectionStatus::Connected)
        return std::nullopt;
    if (when == Store::OnChange && this->*field == value)
        return std::nullopt;
    this->*field = value;
    return NotifiedValues{url, power, powerEnabled, shutterClosed, shutterBroken, shutterEnabled};
}

void DravoCommandWrapper::emitPower(const std::optional<NotifiedValues>& values)
{
    if (values)
        emit powerChanged(values->address, values->power, values->powerEnabled);
}

void DravoCommandWrapper::emitShutter(const std::optional<NotifiedValues>& values)
{
    if (values)
        emit shutterChanged(values->address, values->shutterClosed, values->shutterBroken, values->shutterEnabled);
}

void DravoCommandWrapper::setPowerEnabled(bool enabled)
{
    emitPower(storeValue(&DravoCommandWrapper::powerEnabled, enabled, Store::OnChange));
}

void DravoCommandWrapper::setShutterBroken(bool broken)
{
    emitShutter(storeValue(&DravoCommandWrapper::shutterBroken, broken, Store::OnChange));
}

void DravoCommandWrapper::setShutterEnabled(bool enabled)
{
    emitShutter(storeValue(&DravoCommandWrapper::shutterEnabled, enabled, Store::OnChange));
}

// ---------------------------------------------------------------- connection

void DravoCommandWrapper::establishConnection(int timeoutSeconds, bool quiet)
{
    QMutexLocker lock(&connectionMutex);
    // A row that has left the list, or whose connection closes with the
    // program, connects no more.
    if (removed || connectionClosing)
        return;
    // A background retry leaves the row as it is: the projector is still
    // away until it answers.
    if (!quiet)
        setConnectionState(ConnectionStatus::Connecting);
    const QString address = getURL();

    if (!PlatformSystem::isIpv4Address(address)) {
        // Nothing is connected to a text that is not an address: the attempt
        // fails like one that found no projector, once, after this returns.
        const quint64 number = replaceConnection(nullptr, nullptr);
        QLOG_AT_LEVEL(quiet ? QsLogging::DebugLevel : QsLogging::ErrorLevel).noquote()
            << "Not connecting to \"" + address + "\": it is not an IPv4 address";
        QMetaObject::invokeMethod(
            this,
            [this, number, address, timeoutSeconds, quiet] {
                if (currentGeneration() == number)
                    communicatorFailedToEstablishConnection(address, JSON_RPC_PORT, timeoutSeconds,
                                                            QStringLiteral("Not an IPv4 address"), quiet);
            },
            Qt::QueuedConnection);
        return;
    }

    auto newCommunicator = std::make_shared<Communicator>();
    // Its outcome is handled where the wrapper lives, whichever thread
    // starts the attempt.
    if (newCommunicator->thread() != thread())
        newCommunicator->moveToThread(thread());
    newCommunicator->setQuietConnectionFailure(quiet);
    newCommunicator->setSingleConnectionAttempt(quiet);
    newCommunicator->setSilenceBound(noAnswerBoundMs);
    watchesAwaitAnswer = false;
    newCommunicator->pendingRequests()->setEndedListener(
        [held = followed](const std::shared_ptr<Cmd>& command, Dravo::RequestEnd end, const std::string& reason,
                          const Json::Value& response) {
            if (end == Dravo::RequestEnd::Answered) {
                held->requestEnded(command.get(), WalkReplies::Reply::Answered, QString(), response);
            } else if (end == Dravo::RequestEnd::Unanswered) {
                held->requestEnded(command.get(), WalkReplies::Reply::Unanswered, QString(), response);
            } else if (end == Dravo::RequestEnd::Unreadable) {
                // The connection's own words: why the answer could not be read.
                held->requestEnded(command.get(), WalkReplies::Reply::Failed, QString::fromStdString(reason),
                                   response);
            } else {
                // The projector's reason, shown in a toast: one line, bounded.
                held->requestEnded(command.get(), WalkReplies::Reply::Refused,
                                   ProjectorInput::boundedLine(reason), response);
            }
        });
    // A projector that does not answer is told back by answeredAgain.
    newCommunicator->setQuietConnectionSuccess(outage);
    auto newDevice = std::make_shared<Device>(newCommunicator);
    const quint64 number = replaceConnection(newCommunicator, newDevice);
    newDevice->initialize();

    // Outcomes of a connection that has been replaced since change nothing.
    connect(newCommunicator.get(), &Communicator::communicatorFailedToEstablishConnection, this,
            [this, number, quiet](const QString& uri, ushort port, uint timeout, const QString& error) {
                if (currentGeneration() == number)
                    communicatorFailedToEstablishConnection(uri, port, int(timeout), error, quiet);
            });
    connect(newCommunicator.get(), &Communicator::communicatorSuccessfullyEstablishedConnection, this,
            [this, number](const QString& uri, ushort port) {
                if (currentGeneration() == number)
                    communicatorSuccessfullyEstablishedConnection(uri, port);
            });
    // The projector (or the network) dropped the link. A drop the wrapper
    // asked for (a new connection, its own end) never arrives here: the old
    // communicator is cut off before it lets go of its link.
    connect(newCommunicator.get(), &Communicator::communicatorLostConnection, this,
            [this, number] { linkLost(number); });
    // The projector's control service has stopped answering, though its
    // network may still answer ping.
    connect(newCommunicator.get(), &Communicator::answersStopped, this,
            [this, number, quiet] { answersStopped(number, quiet); });
    // Told on the transport thread before the bytes are handled, so that the
    // notifications they carry find the connection standing.
    connect(
        newCommunicator.get(), &Communicator::answered, this,
        [held = link, number] {
            withWrapper(held, number, [](DravoCommandWrapper& wrapper) { wrapper.answeredAgain(); });
        },
        Qt::DirectConnection);

    newCommunicator->establishConnection(address.toUtf8().toStdString(), JSON_RPC_PORT, unsigned(timeoutSeconds),
                                         SOCKET_RESPONSE_TIMEOUT_MS);
}

void DravoCommandWrapper::leaveList()
{
    if (removed.exchange(true))
        return;
    // The monitors first: an upload being started stops waiting for its path
    // and a running one is aborted, and the tasks stop following; then the
    // connection goes, and the queries still waiting on it end at once. The
    // heartbeat stops with the connected state.
    upgradeMonitor->stop();
    interrogatorMonitor->stop();
    QMutexLocker lock(&connectionMutex);
    setConnectionState(ConnectionStatus::NotConnected);
    std::shared_ptr<Communicator> standing;
    {
        QMutexLocker state(&stateMutex);
        standing = communicator;
    }
    replaceConnection(nullptr, nullptr);
    // The framework may still hold the device (and with it the
    // communicator) a while: the connection is closed now all the same.
    if (standing)
        standing->close();
}

void DravoCommandWrapper::communicatorFailedToEstablishConnection(const QString&, quint16, int, const QString&,
                                                                  bool quiet)
{
    setConnectionState(ConnectionStatus::ConnectionError);
    if (quiet)
        emit quietAttemptFailed(getURL());
}

void DravoCommandWrapper::communicatorSuccessfullyEstablishedConnection(const QString&, quint16)
{
    const std::shared_ptr<Device> device = currentDevice();
    if (!device) {
        QLOG_FATAL().noquote() << "Unsuccessful to establish connection with " + getURL()
                                      + " since the dravoDevice was null";
        return;
    }
    // A projector that stopped answering stands again only once it answers
    // (answeredAgain): until then its row stays as it is, the version query
    // is what it has to answer, and the watches wait for its answer. The
    // outage is looked at and the watches set waiting under the lock under
    // which answeredAgain ends the outage and takes the waiting watches: an
    // answer that comes at any moment finds them waiting, or has ended the
    // outage before, and they are registered here.
    bool awaitAnswer;
    {
        QMutexLocker lock(&stateMutex);
        awaitAnswer = outage;
        if (awaitAnswer)
            watchesAwaitAnswer = true;
    }
    if (awaitAnswer) {
        firstAnswerAwaited();
        getSoftwareVersion();
        return;
    }
    setConnectionState(ConnectionStatus::Connected);
    emit startHeartBeatTimer();
    sendConnectionRequests(device, currentGeneration(), true);
}

void DravoCommandWrapper::sendConnectionRequests(std::shared_ptr<Device> device, quint64 number, bool askVersion)
{
    // Handed over with the link held, as the watches' own callbacks are: the
    // wrapper stays meanwhile. A connection that has begun to close, with
    // the program or the row, sends nothing more. The requests are handed to
    // the device without waiting for their answers, so they are sent from
    // the launcher's own thread.
    TaskLauncher::run([held = link, device = std::move(device), number, askVersion] {
        withWrapper(held, number, [&](DravoCommandWrapper& wrapper) {
            if (wrapper.connectionClosing || wrapper.removed)
                return;
            if (askVersion)
                wrapper.getSoftwareVersion();
            wrapper.registerWatches(*device, number);
        });
    });
}

// ---------------------------------------------------------------- watches

namespace {

// How the request of one watch's registration ended, as the connection told
// it, and the line that logs the registration's failure by it, as a
// command's end is told: a refusal with the projector's reason (the request
// and the answer on further lines), an answer that could not be taken with
// why (an answer too long to read, with its length), or no answer. Each
// line names the projector.
class WatchRegistrationEnd {
public:
    void tell(WalkReplies::Reply reply, const QString& reason)
    {
        std::lock_guard<std::mutex> lock(mutex);
        told = reply;
        why = reason;
    }

    QString failureLine(const QString& address, const char* phrase, const std::exception& e) const
    {
        std::optional<WalkReplies::Reply> reply;
        QString reason;
        {
            std::lock_guard<std::mutex> lock(mutex);
            reply = told;
            reason = why;
        }
        const QString watch = QStringLiteral("the watch on ") + QLatin1String(phrase);
        if (reply == WalkReplies::Reply::Refused)
            return "Projector " + address + " refused " + watch + ": " + reason + "\n" + ProjectorInput::messageOf(e);
        if (reply == WalkReplies::Reply::Failed)
            return "Projector " + address + ": " + watch + " failed: " + reason;
        if (reply == WalkReplies::Reply::Unanswered)
            return "Projector " + address + ": " + watch + " got no answer";
        // Not told how its request ended: the failure as it came.
        return "Projector " + address + ": " + watch + " failed: " + ProjectorInput::messageOf(e);
    }

private:
    mutable std::mutex mutex;
    std::optional<WalkReplies::Reply> told;
    QString why;
};

} // namespace

template <typename Watch, typename Value>
void DravoCommandWrapper::registerWatch(Device& device, quint64 number, const char* key,
                                        void (DravoCommandWrapper::*notify)(Value), typename Watch::Matcher matcher,
                                        const char* phrase)
{
    try {
        // The listener reaches the wrapper through the link, and only for the
        // connection it was registered on.
        auto listener = [held = link, number, notify](typename Watch::ValueType value) {
            withWrapper(held, number, [&](DravoCommandWrapper& wrapper) { (wrapper.*notify)(value); });
        };
        // The connection tells how the request ended before the failure
        // callback runs; the callback logs the failure by it. It holds
        // nothing of this function's stack.
        const QString address = getURL();
        auto end = std::make_shared<WatchRegistrationEnd>();
        Framework::CmdResultCallbacks callbacks(
            [](std::shared_ptr<Cmd>) {},
            [held = link, end, address, phrase](std::shared_ptr<Cmd>, const std::exception& e) {
                const QString text = end->failureLine(address, phrase, e);
                bool told = false;
                withWrapper(held, [&](DravoCommandWrapper& wrapper) {
                    wrapper.logFailure(text);
                    told = true;
                });
                if (!told) {
                    QLOG_ERROR().noquote() << text;
                }
            });
        Followed::execAsync(followed, device, std::make_shared<Watch>(key, true, listener, std::move(matcher)),
                            std::move(callbacks), nullptr, address,
                            [end](WalkReplies::Reply reply, const QString& reason) { end->tell(reply, reason); });
    } catch (const std::exception& e) {
        QLOG_ERROR().noquote() << "Exception for " + getURL() + " setting a watch on " + phrase + ": "
                                      + ProjectorInput::messageOf(e);
    } catch (...) {
        QLOG_ERROR().noquote() << "Unknown Exception for " + getURL() + " setting a watch on " + phrase;
    }
}

void DravoCommandWrapper::registerWatches(Device& device, quint64 number)
{
    using W = DravoCommandWrapper;
    registerWatch<Dravo::WatchTestPatternList>(device, number, "ITPList", &W::notifyTestPatternList,
                                               codeMatcher("ITP"), "test pattern list");
    registerWatch<Dravo::WatchColorEnable>(device, number, "CLE", &W::notifyColourEnable,
                                           codeMatcher("CLE"), "colour enable");
    registerWatch<Framework::WatchPower>(device, number, "PWR", &W::notifyPower, codeMatcher("PWR"),
                                         "Power");
    registerWatch<Framework::WatchPowerEnabled>(device, number, "PWREnabled", &W::notifyPowerEnabled,
                                                codeMatcher("PWR"), "Power Enabled");
    registerWatch<Framework::WatchShutter>(device, number, "SHU", &W::notifyShutter, codeMatcher("SHU"),
                                           "Shutter");
    registerWatch<Framework::WatchShutterEnabled>(device, number, "SHUEnabled",
                                                  &W::notifyShutterEnabled, codeMatcher("SHU"), "Shutter Enabled");
    registerWatch<Framework::WatchId>(device, number, "ADR", &W::notifyId, codeMatcher("ADR"), "ID");
    registerWatch<Framework::WatchHostName>(device, number, "NET+HOST", &W::notifyHostName,
                                            codeMatcher("NET+HOST"), "Host Name");
    registerWatch<Dravo::WatchStatusAlarms>(device, number, "DravoDevice_WatchStatusAlarms",
                                            &W::notifyStatusAlarms, methodMatcher("status:notifyAlarms"), "Status");
    registerWatch<Dravo::WatchTestPattern>(device, number, "ITP", &W::notifyTestPattern,
                                           codeMatcher("ITP"), "test pattern ID");
}

void DravoCommandWrapper::notifyTestPatternList(const std::vector<PropertiesItem>& list)
{
    if (!isConnected())
        return;
    const QString address = getURL();
    emit testPatternListChanged(address, input.testPatterns(list, address));
}

void DravoCommandWrapper::notifyColourEnable(int value)
{
    if (!isConnected())
        return;
    emit colourEnableChanged(getURL(), value);
}

void DravoCommandWrapper::notifyPower(int value)
{
    emitPower(storeValue(&DravoCommandWrapper::power, value, Store::WhileConnected));
}

void DravoCommandWrapper::notifyPowerEnabled(bool value)
{
    // Also when the flag did not change.
    emitPower(storeValue(&DravoCommandWrapper::powerEnabled, value, Store::WhileConnected));
}

void DravoCommandWrapper::notifyShutter(bool value)
{
    emitShutter(storeValue(&DravoCommandWrapper::shutterClosed, value, Store::WhileConnected));
}

void DravoCommandWrapper::notifyShutterEnabled(bool value)
{
    if (isConnected())
        setShutterEnabled(value);
}

void DravoCommandWrapper::notifyId(int value)
{
    if (!isConnected())
        return;
    emit idChanged(getURL(), value);
}

void DravoCommandWrapper::notifyHostName(const std::string& name)
{
    if (!isConnected())
        return;
    const QString address = getURL();
    emit nameChanged(address, input.text(ProjectorInput::HostName, name, address));
}

void DravoCommandWrapper::notifyStatusAlarms(const std::vector<Dravo::StatusItem>& items)
{
    if (!isConnected())
        return;
    int warnings = 0, errors = 0, nas = 0;
    bool fault = false;
    for (const Dravo::StatusItem& item : items) {
        if (item.status == 1)
            ++warnings;
        else if (item.status == 2)
            ++errors;
        else if (item.status == 3)
            ++nas;
        // The shutter's fault is status item 58 of the system group.
        if (item.idx == 58 && item.group == "SYST")
            fault = true;
    }
    setShutterBroken(fault);
    emit statusChanged(getURL(), warnings, errors, nas);
}

void DravoCommandWrapper::notifyTestPattern(int value)
{
    if (!isConnected())
        return;
    emit testPatternChanged(getURL(), value);
}

// ---------------------------------------------------------------- commands

void DravoCommandWrapper::logNoDevice(const OperationTexts& texts) const
{
    // A row that has left the list has no connection, and wants none.
    if (removed) {
        QLOG_DEBUG().noquote() << noDeviceText(texts.noDevice, getURL());
        return;
    }
    QLOG_FATAL().noquote() << noDeviceText(texts.noDevice, getURL());
}

void DravoCommandWrapper::logException(const OperationTexts& texts, const std::exception& e) const
{
    QLOG_ERROR().noquote() << "Exception for " + getURL() + texts.phrase + ": " + ProjectorInput::messageOf(e);
}

void DravoCommandWrapper::logUnknownException(const OperationTexts& texts) const
{
    QLOG_ERROR().noquote() << "Unknown Exception for " + getURL() + texts.phrase;
}

bool DravoCommandWrapper::runOperation(const OperationTexts& texts,
                                       const std::function<void(const std::shared_ptr<Device>&)>& body)
{
    const std::shared_ptr<Device> device = currentDevice();
    if (!device) {
        logNoDevice(texts);
        return false;
    }
    try {
        body(device);
        return true;
    } catch (const std::exception& e) {
        logException(texts, e);
    } catch (...) {
        logUnknownException(texts);
    }
    return false;
}

DravoCommandWrapper::FailureFunction DravoCommandWrapper::failureCallback() const
{
    const std::shared_ptr<Link> held = link;
    const QString address = getURL();
    return [held, address](std::shared_ptr<Cmd> cmd, const std::exception& e) {
        bool reported = false;
        withWrapper(held, [&](DravoCommandWrapper& wrapper) {
            wrapper.genericFailCallback(cmd, e);
            reported = true;
        });
        if (!reported) {
            QLOG_ERROR().noquote() << "DravoCommandWrapper failure: Projector " + address + ", exception: "
                                          + ProjectorInput::messageOf(e);
        }
    };
}

void DravoCommandWrapper::genericFailCallback(std::shared_ptr<Cmd>, const std::exception& e)
{
    logFailure("DravoCommandWrapper failure: Projector " + getURL() + ", exception: " + ProjectorInput::messageOf(e));
}

bool DravoCommandWrapper::inSilence() const
{
    if (outage)
        return true;
    std::shared_ptr<Communicator> current;
    {
        QMutexLocker lock(&stateMutex);
        current = communicator;
    }
    // A send fails for want of an answer after a whole socket response
    // time-out; half of one tells such failures from others.
    return current && current->silentForMs() >= qint64(SOCKET_RESPONSE_TIMEOUT_MS / 2);
}

void DravoCommandWrapper::logFailure(const QString& text)
{
    if (inSilence()) {
        ++unansweredCount;
        QLOG_DEBUG().noquote() << text;
        return;
    }
    QLOG_ERROR().noquote() << text;
}

void DravoCommandWrapper::handOver(const std::shared_ptr<Device>& device, std::shared_ptr<Cmd> command,
                                   const std::shared_ptr<WalkReplies>& walk)
{
    Followed::execAsync(followed, *device, std::move(command),
                        Framework::CmdResultCallbacks(SuccessFunction(), failureCallback()), walk, getURL());
}

// Commands that must reach the projector in their order. The framework runs
// commands on several threads at once, so two handed over back to back may
// overtake each other on the way out; each of these is therefore handed over
// once the one before has completed (answered, refused or timed out), after
// the pause. The walk of the call follows each of them and holds its report
// back until the last has been handed over.
struct DravoCommandWrapper::OrderedCommands {
    std::shared_ptr<Device> device;
    std::vector<std::shared_ptr<Cmd>> commands;
    std::size_t next = 0;
    unsigned long pauseMs = 0;
    FailureFunction onFailure;
    QString address;
    std::shared_ptr<Followed> followed;
    std::unique_ptr<WalkReplies::Hold> hold;

    static void handOverNext(const std::shared_ptr<OrderedCommands>& self)
    {
        if (self->next >= self->commands.size()) {
            self->hold.reset();
            return;
        }
        std::shared_ptr<Cmd> command = self->commands[self->next];
        const bool first = self->next == 0;
        ++self->next;
        if (!first && self->pauseMs > 0)
            QThread::msleep(self->pauseMs);
        try {
            const Framework::CmdResultCallbacks callbacks([self](std::shared_ptr<Cmd>) { handOverNext(self); },
                                                          [self](std::shared_ptr<Cmd> cmd, const std::exception& e) {
                                                              self->onFailure(std::move(cmd), e);
                                                              handOverNext(self);
                                                          });
            Followed::execAsync(self->followed, *self->device, std::move(command), callbacks,
                                self->hold ? self->hold->walk() : nullptr, self->address);
        } catch (const std::exception& e) {
            self->hold.reset();
            if (first)
                throw; // the caller's guard reports it
            QLOG_ERROR().noquote() << "Exception for " + self->address + " handing over a command: "
                                          + ProjectorInput::messageOf(e);
        }
    }
};

void DravoCommandWrapper::handOverInOrder(const std::shared_ptr<Device>& device,
                                          std::vector<std::shared_ptr<Cmd>> commands, unsigned long pauseMs,
                                          const std::shared_ptr<WalkReplies>& walk)
{
    auto ordered = std::make_shared<OrderedCommands>();
    ordered->device = device;
    ordered->commands = std::move(commands);
    ordered->pauseMs = pauseMs;
    ordered->onFailure = failureCallback();
    ordered->address = getURL();
    ordered->followed = followed;
    if (walk)
        ordered->hold = std::make_unique<WalkReplies::Hold>(walk);
    OrderedCommands::handOverNext(ordered);
}

bool DravoCommandWrapper::setShutter(bool close)
{
    return runOperation(WrapperTexts::setShutter, [&](const std::shared_ptr<Device>& device) {
        handOver(device, std::make_shared<Framework::SetShutter>(close), WalkReplies::current());
    });
}

bool DravoCommandWrapper::setPower(bool on)
{
    return runOperation(WrapperTexts::setPower, [&](const std::shared_ptr<Device>& device) {
        handOver(device, std::make_shared<Framework::SetPower>(on), WalkReplies::current());
    });
}

bool DravoCommandWrapper::setTestPattern(int patternID)
{
    return runOperation(WrapperTexts::setTestPattern, [&](const std::shared_ptr<Device>& device) {
        handOver(device, std::make_shared<Dravo::SetTestPattern>(patternID), WalkReplies::current());
    });
}

bool DravoCommandWrapper::setColourEnable(int index)
{
    return runOperation(WrapperTexts::setColourEnable, [&](const std::shared_ptr<Device>& device) {
        handOver(device, std::make_shared<Dravo::SetColorEnable>(index), WalkReplies::current());
    });
}

namespace {

// Why the date of a setTime failed (refused, or left without an answer):
// written by its callback before its execution ends, read once it has ended.
struct DateOutcome {
    std::mutex mutex;
    QString failure;
};

} // namespace

void DravoCommandWrapper::setSteadyClock(SteadyClock clock)
{
    steadyClock = std::move(clock);
}

bool DravoCommandWrapper::setTime(QDateTime dateTime)
{
    // The clock moves on while the date is under way: the moment the time
    // goes out is dateTime plus what has passed since this call.
    SteadyClock clock = steadyClock;
    if (!clock) {
        clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    const qint64 calledAt = clock();
    const Moment moment = [clock, calledAt, dateTime] { return dateTime.addMSecs(clock() - calledAt); };
    return runOperation(WrapperTexts::setTime, [&](const std::shared_ptr<Device>& device) {
        sendDateThenTime(device, dateTime.date(), moment, WalkReplies::current());
    });
}

void DravoCommandWrapper::sendDateThenTime(const std::shared_ptr<Device>& device, const QDate& date,
                                           const Moment& moment, const std::shared_ptr<WalkReplies>& walk)
{
    auto outcome = std::make_shared<DateOutcome>();
    const FailureFunction reportFailure = failureCallback();
    Framework::CmdResultCallbacks callbacks(
        SuccessFunction(), [outcome, reportFailure](std::shared_ptr<Cmd> cmd, const std::exception& e) {
            {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                outcome->failure = ProjectorInput::messageOf(e);
            }
            reportFailure(std::move(cmd), e);
        });
    // The time goes out once the date's command has ended, whatever became
    // of it (an answer that does not echo the date ends it without either
    // callback), on the connection the date went out on. The walk waits for
    // it.
    auto hold = std::make_shared<WalkReplies::Hold>(walk);
    callbacks.ended = [held = link, outcome, dateDevice = std::weak_ptr<Device>(device), date, moment, hold] {
        QString failure;
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            failure = outcome->failure;
        }
        withWrapper(held, [&](DravoCommandWrapper& wrapper) {
            wrapper.setTimeAfterDate(failure, dateDevice, date, moment, hold->walk());
        });
    };
    Followed::execAsync(followed, *device, std::make_shared<Framework::SetDate>(date), callbacks, walk, getURL(), {},
                        QStringLiteral("date"));
}

void DravoCommandWrapper::setTimeAfterDate(const QString& dateFailure, const std::weak_ptr<Device>& dateDevice,
                                           const QDate& sentDate, const Moment& moment,
                                           const std::shared_ptr<WalkReplies>& walk)
{
    runOperation(WrapperTexts::setTime, [&](const std::shared_ptr<Device>& device) {
        // Compared without taking a reference to the date's device, which
        // may be on its way out.
        if (dateDevice.owner_before(device) || device.owner_before(dateDevice)) {
            QLOG_WARN().noquote() << "Projector " + getURL()
                                         + ": the connection was renewed after the date was sent; the time is not sent";
            return;
        }
        if (!dateFailure.isEmpty()) {
            QLOG_WARN().noquote() << "Projector " + getURL() + ": the date was not confirmed (" + dateFailure
                                         + "); setting the time all the same";
        }
        const QDateTime now = moment();
        if (now.date() != sentDate) {
            // Midnight passed while the date was under way: the time alone
            // would set the projector a day off.
            QLOG_INFO().noquote() << "Projector " + getURL() + ": the day changed while the date was sent; sending "
                                         + now.date().toString(Qt::ISODate) + " before the time";
            sendDateThenTime(device, now.date(), moment, walk);
            return;
        }
        Followed::execAsync(followed, *device, std::make_shared<Framework::SetTime>(now.time()),
                            Framework::CmdResultCallbacks(SuccessFunction(), failureCallback()), walk, getURL(), {},
                            QStringLiteral("time"));
    });
}

bool DravoCommandWrapper::showID()
{
    return runOperation(WrapperTexts::showID, [&](const std::shared_ptr<Device>& device) {
        std::vector<std::shared_ptr<Cmd>> keys;
        for (int key : {90, 80, 90, 80})
            keys.push_back(std::make_shared<Dravo::SetKey>(key));
        handOverInOrder(device, std::move(keys), SHOW_ID_KEY_PAUSE_MS, WalkReplies::current());
    });
}

bool DravoCommandWrapper::reboot()
{
    // Not followed by a walk: the projector drops the link as it reboots,
    // which would read as a reboot left unanswered.
    return runOperation(WrapperTexts::reboot, [&](const std::shared_ptr<Device>& device) {
        device->execAsync(std::make_shared<Dravo::DoUpgradeReboot>(), COMMAND_TIMEOUT_S);
    });
}

void DravoCommandWrapper::askFor(const OperationTexts& texts, std::shared_ptr<Cmd> command,
                                 void (DravoCommandWrapper::*onAnswer)(std::shared_ptr<Cmd>))
{
    const std::shared_ptr<Device> device = currentDevice();
    if (!device) {
        logNoDevice(texts);
        return;
    }
    try {
        const std::shared_ptr<Link> held = link;
        Framework::CmdResultCallbacks callbacks(
            [held, onAnswer](std::shared_ptr<Cmd> cmd) {
                withWrapper(held, [&](DravoCommandWrapper& wrapper) { (wrapper.*onAnswer)(cmd); });
            },
            failureCallback());
        device->execAsync(std::move(command), callbacks, COMMAND_TIMEOUT_S);
    } catch (const std::exception& e) {
        logException(texts, e);
    } catch (...) {
        logUnknownException(texts);
    }
}

void DravoCommandWrapper::getSoftwareVersion()
{
    askFor(WrapperTexts::softwareVersion, std::make_shared<Dravo::StatusItemCmd>("VERS", 0),
           &DravoCommandWrapper::getSoftwareVersionCallback);
}

void DravoCommandWrapper::getSoftwareVersionCallback(std::shared_ptr<Cmd> cmd)
{
    auto* item = dynamic_cast<Dravo::StatusItemCmd*>(cmd.get());
    if (!item)
        return;
    try {
        const std::string& value = item->getResult().value;
        const QString address = getURL();
        emit softwareChanged(address, input.text(ProjectorInput::SoftwareVersion, value, address));
    } catch (const std::exception& e) {
        logException(WrapperTexts::softwareVersion, e);
    }
}

void DravoCommandWrapper::getCoolDownTime()
{
    askFor(WrapperTexts::coolDownTime, std::make_shared<Dravo::GetSystemCooldownTime>(),
           &DravoCommandWrapper::getCoolDownTimeCallback);
}

void DravoCommandWrapper::getCoolDownTimeCallback(std::shared_ptr<Cmd> cmd)
{
    auto* query = dynamic_cast<Dravo::GetSystemCooldownTime*>(cmd.get());
    if (!query)
        return;
    try {
        emit coolDownTimeChanged(getURL(), query->getResult());
    } catch (const std::exception& e) {
        logException(WrapperTexts::coolDownTime, e);
    }
}

// ---------------------------------------------------------------- heartbeat

void DravoCommandWrapper::launchHeartBeatTimer(bool wanted)
{
    if (!heartbeatThread) {
        if (wanted)
            QLOG_FATAL().noquote() << "No heartbeat timer thread available for " + getURL();
        return;
    }
    heartbeatTimer = new QTimer;
    heartbeatTimer->setSingleShot(true);
    heartbeatTimer->setInterval(HEARTBEAT_INTERVAL_MS);
    heartbeatTimer->setTimerType(Qt::PreciseTimer); // never before its 5000 ms
    heartbeatTimer->moveToThread(heartbeatThread);
    const std::shared_ptr<Link> held = link;
    QTimer* timer = heartbeatTimer;
    connect(
        heartbeatTimer, &QTimer::timeout, heartbeatTimer, [held, timer] { heartbeatPing(held, timer); },
        Qt::DirectConnection);
    connect(this, &DravoCommandWrapper::startHeartBeatTimer, heartbeatTimer, qOverload<>(&QTimer::start),
            Qt::QueuedConnection);
}

// On the heartbeat thread.
void DravoCommandWrapper::heartbeatPing(const std::shared_ptr<Link>& link, QTimer* timer)
{
    QString address;
    quint64 number = 0;
    bool due = false;
    withWrapper(link, [&](DravoCommandWrapper& wrapper) {
        QMutexLocker lock(&wrapper.stateMutex);
        due = wrapper.connectionState == ConnectionStatus::Connected && !wrapper.connectionClosing;
        address = wrapper.url;
        number = wrapper.generation;
    });
    if (!due)
        return; // the heartbeat stops until the next connection
    // The outcome belongs to the connection it was sent for; the timer (on
    // this thread) is the context, so nothing comes once it is gone.
    PlatformSystem::HeartbeatPinger::forCurrentThread()->ping(
        address, HEARTBEAT_PING_TIMEOUT_MS, timer, [link, number](bool replied) {
            withWrapper(link, number, [replied, number](DravoCommandWrapper& wrapper) {
                if (replied)
                    emit wrapper.startHeartBeatTimer();
                else
                    wrapper.linkLost(number);
            });
        });
}

void DravoCommandWrapper::linkLost(quint64 number)
{
    // The ping and the socket may both notice the same loss: only the first
    // finds the connection standing, so the loss is one ConnectionError.
    QMutexLocker order(&transitionMutex);
    QString address;
    {
        QMutexLocker lock(&stateMutex);
        if (generation != number || connectionState != ConnectionStatus::Connected)
            return;
        connectionState = ConnectionStatus::ConnectionError;
        address = url;
    }
    emit connectionStateChanged(address, ConnectionStatus::ConnectionError);
}

void DravoCommandWrapper::answersStopped(quint64 number, bool quiet)
{
    if (currentGeneration() != number)
        return;
    const QString address = getURL();
    if (getConnectionState() == ConnectionStatus::Connected) {
        if (!outage.exchange(true)) {
            outageStartMs = steadyNowMs();
            QLOG_ERROR().noquote() << QStringLiteral("Projector %1 does not answer: nothing heard from it for %2 s "
                                                     "while requests waited")
                                          .arg(address)
                                          .arg(noAnswerBoundMs / 1000);
        }
        linkLost(number);
        return;
    }
    // A connection made while the projector does not answer has failed like
    // one nobody took; it is let go of until the next attempt.
    QLOG_DEBUG().noquote() << "Projector " + address + " still does not answer";
    replaceConnection(nullptr, nullptr);
    communicatorFailedToEstablishConnection(address, JSON_RPC_PORT, noAnswerBoundMs / 1000,
                                            QStringLiteral("No answer"), quiet);
}

void DravoCommandWrapper::answeredAgain()
{
    const int unanswered = unansweredCount.exchange(0);
    const QString address = getURL();
    bool outageEnded;
    bool watchesWaited;
    {
        QMutexLocker lock(&stateMutex);
        outageEnded = outage.exchange(false);
        watchesWaited = outageEnded && watchesAwaitAnswer.exchange(false);
    }
    if (!outageEnded) {
        if (unanswered > 0) {
            QLOG_WARN().noquote() << QStringLiteral("Projector %1 answers again; %2 request(s) got no answer in time")
                                         .arg(address)
                                         .arg(unanswered);
        }
        return;
    }
    QLOG_INFO().noquote() << QStringLiteral("Projector %1 answers again after %2 s; %3 request(s) went unanswered "
                                            "meanwhile")
                                 .arg(address)
                                 .arg((steadyNowMs() - outageStartMs) / 1000)
                                 .arg(unanswered);
    const ConnectionStatus::StatusEnum state = getConnectionState();
    if (state == ConnectionStatus::Connecting || state == ConnectionStatus::ConnectionError) {
        setConnectionState(ConnectionStatus::Connected);
        emit startHeartBeatTimer();
    }
    const std::shared_ptr<Device> device = currentDevice();
    if (device && watchesWaited)
        sendConnectionRequests(device, currentGeneration(), false);
}

// ---------------------------------------------------------------- upgrade and interrogation

void DravoCommandWrapper::waitForQuery(Device& device, std::shared_ptr<Cmd> command, SuccessFunction onSuccess,
                                       FailureFunction onFailure, const OperationTexts& texts,
                                       const std::function<bool()>& abandoned, const std::shared_ptr<WalkReplies>& walk,
                                       ReplyTold told)
{
    using namespace std::chrono;
    const Framework::CmdFuture future = Followed::execAsync(
        followed, device, std::move(command), Framework::CmdResultCallbacks(std::move(onSuccess), std::move(onFailure)),
        walk, getURL(), std::move(told));
    const auto deadline = steady_clock::now() + seconds(QUERY_WAIT_S);
    // Waits in short steps, so that a wrapper being destroyed is not held up.
    for (;;) {
        const auto now = steady_clock::now();
        if (now >= deadline) {
            QLOG_ERROR().noquote() << "Projector: " + getURL() + " has not reponded for " + QString::number(QUERY_WAIT_S)
                                          + texts.closing;
            return;
        }
        const auto step = std::min<steady_clock::duration>(deadline - now, milliseconds(100));
        if (future.wait_for(step) == std::future_status::ready || closing || TaskSleep::applicationClosing()
            || (abandoned && abandoned()))
            return;
    }
}

template <typename Command>
QString DravoCommandWrapper::pathQuery(const OperationTexts& texts, const std::function<bool()>& abandoned,
                                       QString* failure)
{
    const QueryScope scope(link);
    const std::shared_ptr<Device> device = currentDevice();
    if (!device) {
        logNoDevice(texts);
        if (failure)
            *failure = QStringLiteral("the projector is not connected");
        return QString();
    }
    auto answer = std::make_shared<QueryAnswer>();
    try {
        auto onSuccess = [answer](std::shared_ptr<Cmd> cmd) {
            auto* query = dynamic_cast<Command*>(cmd.get());
            if (!query)
                return;
            // A path is bounded as a name is; one past the bound cannot be
            // used, since a cut one would name another place.
            const std::string& path = query->getResult();
            bool tooLong = false;
            const QString text = ProjectorInput::boundedText(path, &tooLong);
            std::lock_guard<std::mutex> lock(answer->mutex);
            if (!answer->open)
                return;
            // Told here: the wait may end before the execution's end is.
            answer->ended = true;
            if (tooLong) {
                answer->reply = WalkReplies::Reply::Failed;
                answer->reason = QStringLiteral("a path of %1 bytes, longer than %2 characters")
                                     .arg(qulonglong(path.size()))
                                     .arg(ProjectorInput::MAX_TEXT_LENGTH);
                return;
            }
            answer->text = text;
            answer->reply = WalkReplies::Reply::Answered;
        };
        // A refusal, no answer, or an answer that could not be read is told
        // before the wait ends.
        ReplyTold told;
        if (failure) {
            told = [answer](WalkReplies::Reply reply, const QString& reason) {
                std::lock_guard<std::mutex> lock(answer->mutex);
                if (!answer->open || answer->ended)
                    return;
                answer->ended = true;
                answer->reply = reply;
                answer->reason = reason;
            };
        }
        waitForQuery(*device, std::make_shared<Command>(), onSuccess, failureCallback(), texts, abandoned, nullptr,
                     std::move(told));
    } catch (const std::exception& e) {
        logException(texts, e);
        if (failure)
            *failure = QStringLiteral("it could not be asked for: ") + ProjectorInput::messageOf(e);
    } catch (...) {
        logUnknownException(texts);
        if (failure)
            *failure = QStringLiteral("it could not be asked for");
    }
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->open = false;
    if (failure && failure->isEmpty()) {
        // A wait that ended before the request did (60 s, or the close) had
        // no answer either.
        const WalkReplies::Reply reply = answer->ended ? answer->reply : WalkReplies::Reply::Unanswered;
        switch (reply) {
        case WalkReplies::Reply::Answered:
            break;
        case WalkReplies::Reply::Refused:
            *failure = answer->reason.isEmpty() ? QStringLiteral("the projector refused it")
                                                : QStringLiteral("the projector refused it: ") + answer->reason;
            break;
        case WalkReplies::Reply::Failed:
            // An answer the connection could not read says so itself.
            *failure = answer->reason.startsWith(QLatin1String("its answer"))
                           ? answer->reason
                           : QStringLiteral("its answer could not be read: ") + answer->reason;
            break;
        case WalkReplies::Reply::Unanswered:
            *failure = QStringLiteral("the projector did not answer");
            break;
        }
    }
    return answer->text;
}

template <typename Command>
DravoCommandWrapper::DravoProcessState DravoCommandWrapper::progressQuery(const OperationTexts& texts)
{
    const QueryScope scope(link);
    const std::shared_ptr<Device> device = currentDevice();
    if (device) {
        try {
            const std::shared_ptr<Link> held = link;
            auto onSuccess = [held](std::shared_ptr<Cmd> cmd) {
                auto* query = dynamic_cast<Command*>(cmd.get());
                if (!query)
                    return;
                const DravoProcessState state = query->getResult();
                // A late answer still counts for the next query.
                withWrapper(held, [&](DravoCommandWrapper& wrapper) { wrapper.storeProcessState(state); });
            };
            waitForQuery(*device, std::make_shared<Command>(), onSuccess, failureCallback(), texts);
        } catch (const std::exception& e) {
            logException(texts, e);
        } catch (...) {
            logUnknownException(texts);
        }
    } else {
        logNoDevice(texts);
    }
    QMutexLocker lock(&stateMutex);
    return processState;
}

void DravoCommandWrapper::storeProcessState(const DravoProcessState& state)
{
    // The task name is shown in the row.
    DravoProcessState bounded = state;
    bounded.taskName = input.utf8(ProjectorInput::TaskName, state.taskName, getURL());
    QMutexLocker lock(&stateMutex);
    processState = std::move(bounded);
}

void DravoCommandWrapper::resetProcessState()
{
    storeProcessState(DravoProcessState());
}

QString DravoCommandWrapper::getUpgradeUploadPath(const std::function<bool()>& abandoned, QString* failure)
{
    if (failure)
        failure->clear();
    return pathQuery<Dravo::GetUpgradeUploadPath>(WrapperTexts::uploadPath, abandoned, failure);
}

QString DravoCommandWrapper::getInterrogatorDownloadPath(QString* failure)
{
    if (failure)
        failure->clear();
    return pathQuery<Dravo::GetInterrogatorPath>(WrapperTexts::downloadPath, {}, failure);
}

DravoCommandWrapper::DravoProcessState DravoCommandWrapper::getUpgradeProgress()
{
    return progressQuery<Dravo::GetUpgradeStatus>(WrapperTexts::upgradeProgress);
}

DravoCommandWrapper::DravoProcessState DravoCommandWrapper::getInterrogatorProgress()
{
    return progressQuery<Dravo::GetInterrogatorStatus>(WrapperTexts::interrogatorProgress);
}

bool DravoCommandWrapper::cancelUpgradeCommand(std::function<void(CancelAnswer answer, QString reason)> ended)
{
    // A walk follows the cancel to its reply: one that never comes is told.
    return runOperation(WrapperTexts::cancelUpgrade, [&](const std::shared_ptr<Device>& device) {
        if (!ended) {
            handOver(device, std::make_shared<Dravo::DoUpgradeCancel>(), WalkReplies::current());
            return;
        }
        // Only an answer the installer accepts reaches the success callback;
        // the connection tells a refusal (with the projector's reason) from
        // no answer at all before the callbacks run.
        struct Outcome {
            std::mutex mutex;
            bool accepted = false;
            WalkReplies::Reply reply = WalkReplies::Reply::Unanswered;
            QString reason;
        };
        auto outcome = std::make_shared<Outcome>();
        Framework::CmdResultCallbacks callbacks(
            [outcome](std::shared_ptr<Cmd>) {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                outcome->accepted = true;
            },
            failureCallback());
        callbacks.ended = [outcome, ended = std::move(ended)] {
            CancelAnswer answer;
            QString reason;
            {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                answer = outcome->accepted                                   ? CancelAnswer::Accepted
                         : outcome->reply == WalkReplies::Reply::Unanswered ? CancelAnswer::Unanswered
                                                                             : CancelAnswer::Refused;
                reason = outcome->reason;
            }
            ended(answer, reason);
        };
        Followed::execAsync(followed, *device, std::make_shared<Dravo::DoUpgradeCancel>(), std::move(callbacks),
                            WalkReplies::current(), getURL(), [outcome](WalkReplies::Reply reply, const QString& reason) {
                                std::lock_guard<std::mutex> lock(outcome->mutex);
                                outcome->reply = reply;
                                outcome->reason = reason;
                            });
    });
}

DravoCommandWrapper::InterrogationStart DravoCommandWrapper::interrogateAndDownload(QString destination)
{
    const QueryScope scope(link);
    const std::shared_ptr<Device> device = currentDevice();
    if (!device) {
        logNoDevice(WrapperTexts::interrogate);
        return InterrogationStart::NotSent;
    }
    // The walk of the call follows the request as the other walks follow
    // theirs: a refusal with its reason, or no answer within the command's
    // time-out.
    const std::shared_ptr<WalkReplies> walk = WalkReplies::current();
    auto answer = std::make_shared<QueryAnswer>();
    try {
        auto onSuccess = [answer](std::shared_ptr<Cmd> cmd) {
            auto* start = dynamic_cast<Dravo::GetInterrogatorStart*>(cmd.get());
            if (!start)
                return;
            const bool started = start->getResult();
            std::lock_guard<std::mutex> lock(answer->mutex);
            if (answer->open) {
                answer->flag = started;
                answer->answered = true;
            }
        };
        // No failure callback: a refusal leaves the flag false.
        waitForQuery(*device, std::make_shared<Dravo::GetInterrogatorStart>(), onSuccess, FailureFunction(),
                     WrapperTexts::interrogate, {}, walk);
        bool started;
        bool answered;
        {
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->open = false;
            started = answer->flag;
            answered = answer->answered;
        }
        if (answered && !started && walk) {
            // An answer that the projector did not start is its refusal.
            const QString address = getURL();
            walk->handedOn(address);
            walk->ended(address, WalkReplies::Reply::Refused, QStringLiteral("Interrogation not started"));
        }
        if (!started || closing)
            return InterrogationStart::NotStarted;
        startInterrogatorMonitor(destination);
        return InterrogationStart::Started;
    } catch (const std::exception& e) {
        logException(WrapperTexts::interrogate, e);
    } catch (...) {
        logUnknownException(WrapperTexts::interrogate);
    }
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->open = false;
    return InterrogationStart::NotSent;
}

// ---------------------------------------------------------------- monitors
//
// The upgrade and interrogator monitors follow a process once it has begun;
// the wrapper hands over to them.

void DravoCommandWrapper::startInterrogatorMonitor(const QString& destination)
{
    interrogatorMonitor->start(destination);
}

bool DravoCommandWrapper::uploadAndUpgrade(const QString& filePath, QString fileName)
{
    return upgradeMonitor->upload(filePath, fileName);
}

void DravoCommandWrapper::uploadQueued()
{
    upgradeMonitor->uploadQueued();
}

void DravoCommandWrapper::uploadStarting()
{
    upgradeMonitor->uploadStarting();
}

bool DravoCommandWrapper::cancelUpgrade()
{
    return upgradeMonitor->cancel();
}

void DravoCommandWrapper::clearUpgradeStatus()
{
    upgradeMonitor->setStatus(0);
    clearProcess();
}

void DravoCommandWrapper::clearInterrogatorStatus()
{
    interrogatorMonitor->setStatus(0);
    clearProcess();
}

int DravoCommandWrapper::getUpgradeStatus()
{
    return upgradeMonitor->getStatus();
}

int DravoCommandWrapper::getInterrogatorStatus()
{
    return interrogatorMonitor->getStatus();
}

void DravoCommandWrapper::clearProcess()
{
    resetProcessState();
    if (isConnected())
        getSoftwareVersion(); // the version takes the place of the monitor's text again
    else
        emit softwareChanged(getURL(), QString());
}
