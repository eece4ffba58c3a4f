/*
 * Pings IPv4 addresses and reports each result once through a callback. Each thread gets its own
 * pinger on first use, deleted when the thread finishes. With an ICMP socket, a request is kept by
 * sequence number with a deadline, and replies are matched by sequence, source and a random
 * cookie; one timer fires at the earliest deadline. Otherwise each request runs the ping program,
 * and exit code 0 counts as a reply. Results known inside ping() itself are reported through a
 * queued call, so the callback never runs before ping() returns.
 */
#include "platform/system/HeartbeatPinger.h"

#include "platform/qslog/QsLog.h"
#include "platform/system/ChildEnvironment.h"
#include "platform/system/IcmpEchoSocket.h"
#include "platform/system/Ipv4Address.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

namespace PlatformSystem {

namespace {

// Read only when a thread's pinger is made; pingers that already exist keep their method.
std::atomic<HeartbeatPinger::Method> g_method{HeartbeatPinger::Method::Automatic};
thread_local HeartbeatPinger* t_pinger = nullptr;

// A ping program that has not ended this long after its own bound is killed.
constexpr int PROGRAM_GRACE_MS = 2000;
constexpr int COOKIE_BYTES = 16;

// A clock shared by every thread; the static is initialised once, on the first call.
qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

} // namespace

HeartbeatPinger* HeartbeatPinger::forCurrentThread()
{
    if (!t_pinger) {
        auto* pinger = new HeartbeatPinger(method());
        t_pinger = pinger;
        QObject::connect(QThread::currentThread(), &QThread::finished, pinger, &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    return t_pinger;
}

void HeartbeatPinger::setMethod(Method method)
{
    g_method = method;
}

HeartbeatPinger::Method HeartbeatPinger::method()
{
    return g_method;
}

QString HeartbeatPinger::programName()
{
    return QStringLiteral("ping");
}

HeartbeatPinger::HeartbeatPinger(Method method, QObject* parent) : QObject(parent)
{
    m_deadlineTimer = new QTimer(this);
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_deadlineTimer, &QTimer::timeout, this, [this] { expire(); });

    // Sixteen random bytes filled as four 32-bit words; a reply counts only when its payload
    // starts with them.
    m_cookie.resize(COOKIE_BYTES);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(m_cookie.data()), COOKIE_BYTES / 4);

    // Only this success sets m_active to Socket; ping() sends everything else to the program.
    if (method != Method::Program) {
        auto socket = std::make_unique<IcmpEchoSocket>();
        QString why;
        if (socket->open(true, &why)) {
            m_socket = std::move(socket);
            m_notifier = new QSocketNotifier(m_socket->descriptor(), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { readReplies(); });
            m_active = Method::Socket;
            QLOG_DEBUG() << "Heartbeat: pinging through"
                         << (m_socket->kind() == IcmpEchoSocket::Kind::Datagram ? "an ICMP datagram socket"
                                                                                 : "a raw ICMP socket");
        } else {
            QLOG_INFO() << "Heartbeat: no ICMP socket available (" << why << "); pinging with the"
                        << programName() << "program";
        }
    }
}

HeartbeatPinger::~HeartbeatPinger()
{
    if (t_pinger == this)
        t_pinger = nullptr;
    // Outstanding pings are dropped unreported.
    for (auto& entry : m_programPings) {
        QProcess* process = entry.first;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
    m_programPings.clear();
    m_socketPings.clear();
}

void HeartbeatPinger::ping(const QString& address, int timeoutMs, QObject* context, Done done)
{
    Pending pending;
    pending.context = context;
    pending.done = std::move(done);
    const std::optional<std::uint32_t> parsed = parseIpv4Address(address);
    if (!parsed) {
        QLOG_ERROR() << "Heartbeat: not pinging" << address << "- it is not an IPv4 address";
        // Queued, so the caller's callback cannot run inside this call.
        reportLater(std::move(pending), false);
        return;
    }
    // Zero or negative timeouts become 1 ms.
    if (timeoutMs < 1)
        timeoutMs = 1;
    pending.address = *parsed;
    if (m_active == Method::Socket)
        pingWithSocket(*parsed, timeoutMs, std::move(pending));
    else
        pingWithProgram(address, timeoutMs, std::move(pending));
}

void HeartbeatPinger::pingWithSocket(std::uint32_t address, int timeoutMs, Pending pending)
{
    // The next free sequence number; 65536 pings at once cannot happen here.
    std::uint16_t sequence = m_nextSequence++;
    while (m_socketPings.count(sequence))
        sequence = m_nextSequence++;

    QString error;
    if (!m_socket->sendEcho(address, sequence, m_cookie, &error)) {
        QLOG_DEBUG() << "Heartbeat: echo request not sent:" << error;
        reportLater(std::move(pending), false);
        return;
    }
    ++m_sent;
    // A ping sent at 5000 ms with timeout 800 expires at 5800 ms.
    pending.deadline = monotonicMs() + timeoutMs;
    m_socketPings.emplace(sequence, std::move(pending));
    armDeadline();
}

void HeartbeatPinger::readReplies()
{
    std::vector<Pending> replied;
    for (const IcmpEchoSocket::Reply& reply : m_socket->readReplies()) {
        const auto it = m_socketPings.find(reply.sequence);
        // Late replies to pings already expired or answered find no entry, and foreign replies
        // fail the source or cookie test.
        if (it == m_socketPings.end() || it->second.address != reply.source || !reply.payload.startsWith(m_cookie))
            continue;
        replied.push_back(std::move(it->second));
        m_socketPings.erase(it);
    }
    // The map and timer are settled before any callback runs, so a callback that calls ping() sees
    // no stale entries.
    if (!replied.empty())
        armDeadline();
    for (Pending& pending : replied)
        report(pending, true);
}

void HeartbeatPinger::expire()
{
    const qint64 now = monotonicMs();
    std::vector<Pending> expired;
    for (auto it = m_socketPings.begin(); it != m_socketPings.end();) {
        // A deadline equal to now counts as passed.
        if (it->second.deadline <= now) {
            expired.push_back(std::move(it->second));
            it = m_socketPings.erase(it);
        } else {
            ++it;
        }
    }
    armDeadline();
    for (Pending& pending : expired)
        report(pending, false);
}

void HeartbeatPinger::armDeadline()
{
    if (m_socketPings.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    // The map is keyed by sequence, not deadline, so the earliest needs a full scan.
    qint64 earliest = m_socketPings.begin()->second.deadline;
    for (const auto& entry : m_socketPings)
        earliest = qMin(earliest, entry.second.deadline);
    // A deadline already passed gives delay 0, so expire() runs on the next event loop pass.
    m_deadlineTimer->start(int(qMax<qint64>(0, earliest - monotonicMs())));
}

void HeartbeatPinger::pingWithProgram(const QString& address, int timeoutMs, Pending pending)
{
    auto* process = new QProcess(this);
    process->setProgram(programName());
    process->setProcessEnvironment(childEnvironment());
    // Rounds up to whole seconds for ping's -W: 1500 ms gives 2, 1 ms gives 1.
    const int seconds = qMax(1, (timeoutMs + 999) / 1000);
    process->setArguments({QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                           QString::number(seconds), QStringLiteral("--"), address});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Entered before start(), so a start failure signalled from it finds the entry.
    m_programPings.emplace(process, std::move(pending));
    ++m_sent;

    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                // A crash, a kill or a nonzero exit all count as no reply.
                finishProgram(process, status == QProcess::NormalExit && exitCode == 0);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Other errors are left to the finished signal.
        if (error == QProcess::FailedToStart) {
            QLOG_DEBUG() << "Heartbeat: the" << programName() << "program did not start:" << process->errorString();
            finishProgram(process, false);
        }
    });
    // A program that outlives its own bound is ended; that counts as no reply.
    QTimer::singleShot(seconds * 1000 + PROGRAM_GRACE_MS, process, [process] { process->kill(); });
    process->start();
}

void HeartbeatPinger::finishProgram(QProcess* process, bool replied)
{
    // A second signal for the same process finds no entry, so each ping is reported once.
    const auto it = m_programPings.find(process);
    if (it == m_programPings.end())
        return;
    Pending pending = std::move(it->second);
    m_programPings.erase(it);
    process->disconnect(this);
    process->deleteLater();
    report(pending, replied);
}

void HeartbeatPinger::reportLater(Pending pending, bool replied)
{
    auto shared = std::make_shared<Pending>(std::move(pending));
    // Runs on a later pass of this thread's event loop, after ping() has returned.
    QMetaObject::invokeMethod(
        this, [shared, replied] { report(*shared, replied); }, Qt::QueuedConnection);
}

void HeartbeatPinger::report(Pending& pending, bool replied)
{
    // Nothing is reported when there is no context or no callback.
    if (!pending.context || !pending.done)
        return;
    // Moved out before the call, so the same Pending can never call it twice.
    Done done = std::move(pending.done);
    done(replied);
}

} // namespace PlatformSystem
