// The process tree's sockets, read from /proc.

#include "SocketHolderWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <chrono>

#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, as when the process has exited between
// listing and reading; every caller then finds no fields and skips that process or table.
QByteArray readProc(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Parent of each process now running.
QHash<qint64, qint64> parents()
{
    QHash<qint64, qint64> parentOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and brackets.
        const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
        // The last ')' is used because the command name may itself hold ')'. For "12 (a) b) S 1
        // …", close is the bracket after "b", so mid(close + 2) is "S 1 …", where field 0 is the
        // state and field 1 is the parent id 1.
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    return parentOf;
}

// The socket inodes of the IPv4 and IPv6 sockets of a process's network
// namespace.
QSet<QByteArray> inetSocketInodes(qint64 pid)
{
    QSet<QByteArray> inodes;
    static const char* const tables[] = {"tcp", "tcp6", "udp", "udp6", "udplite", "udplite6",
                                         "raw", "raw6", "icmp", "icmp6"};
    for (const char* table : tables) {
        // These tables belong to the process's network namespace, so processes in different
        // namespaces are matched against their own inodes.
        const QList<QByteArray> lines = readProc(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(table)).split('\n');
        // Starts at 1 to skip the column header; the empty piece after the final newline has one
        // field and is dropped by the size check.
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode ...
            if (fields.size() > 9)
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

bool holdsInetSocket(qint64 pid)
{
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
    QSet<QByteArray> sockets;
    for (const QString& fd : QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[128];
        // readlink writes no terminating NUL and returns -1 if the descriptor closed after the
        // listing, which gives an empty link that is then ignored.
        const ssize_t length = readlink(QFile::encodeName(fdFolder + QLatin1Char('/') + fd).constData(), target,
                                        sizeof target);
        const QByteArray link(target, length > 0 ? int(length) : 0);
        // "socket:[inode]"
        if (link.startsWith("socket:[") && link.endsWith(']'))
            sockets.insert(link.mid(8, link.size() - 9));
    }
    if (sockets.isEmpty())
        return false;
    // Only sockets whose inode appears in the IPv4 or IPv6 tables count, so a process holding only
    // other kinds of sockets is not a holder.
    return sockets.intersects(inetSocketInodes(pid));
}

} // namespace

SocketHolderWatch::SocketHolderWatch(qint64 root, const QString& recorder)
    : m_root(root)
    , m_recorder(QFileInfo(recorder).fileName())
    , m_thread([this] {
        while (!m_stop) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    })
{
}

SocketHolderWatch::~SocketHolderWatch()
{
    stop();
}

void SocketHolderWatch::stop()
{
    m_stop = true;
    // The joinable check makes a second call, such as the destructor's after an explicit stop(),
    // do nothing.
    if (m_thread.joinable())
        m_thread.join();
}

void SocketHolderWatch::look()
{
    const QHash<qint64, qint64> parentOf = parents();
    // The list grows while it is scanned, collecting descendants breadth-first. For example, with
    // root 10, 11 whose parent is 10, and 12 whose parent is 11, it becomes [10, 11, 12]; the
    // contains check keeps out duplicates.
    QList<qint64> tree{m_root};
    for (int i = 0; i < tree.size(); ++i) {
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
            if (it.value() == tree.at(i) && !tree.contains(it.key()))
                tree.append(it.key());
        }
    }
    for (qint64 pid : tree) {
        if (!holdsInetSocket(pid))
            continue;
        const QByteArray maps = readProc(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!maps.contains("/libc.so") && !maps.contains("/libc-"))
            continue;
        // m_recorder holds only the library's file name, so a match is found whatever folder it
        // was mapped from.
        const bool recorded = maps.contains(m_recorder.toUtf8());
        QByteArray command = readProc(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The arguments in cmdline are separated by NULs; trimmed() later drops the trailing space
        // left by the final NUL.
        command.replace('\0', ' ');
        std::lock_guard<std::mutex> guard(m_mutex);
        m_holders.insert(pid);
        // m_holders is a set and takes a pid on every look, while m_reported makes each pid give
        // at most one line.
        if (!recorded && !m_reported.contains(pid)) {
            m_reported.insert(pid);
            m_without << QStringLiteral("%1 %2").arg(pid).arg(QString::fromUtf8(command.trimmed()));
        }
    }
}

QStringList SocketHolderWatch::withoutRecorder() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Returns a copy taken under the lock, because look() may be appending on the watch thread at
    // the same time.
    return m_without;
}

QSet<qint64> SocketHolderWatch::socketHolders() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holders;
}
