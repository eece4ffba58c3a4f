#pragma once

// Watches a process and everything it starts, for the connection test:
// every few milliseconds it looks at each process of the tree, and notes
// each one that holds an IPv4 or IPv6 socket without the connection
// recorder loaded. A process that connects with no recorder in it leaves
// no line in the record, so this is what shows it. A process is judged only
// once the loader has mapped its C library: a child that has just exec'd
// holds the sockets it inherited a moment before the loader maps the
// preloaded recorder (and then the C library) into it.

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

class SocketHolderWatch {
public:
    // Watches root's tree until stop() or destruction; recorder is the
    // path of the preloaded recorder library.
    SocketHolderWatch(qint64 root, const QString& recorder);
    ~SocketHolderWatch();

    void stop();
    // One line per process that held such a socket without the recorder:
    // its process id and command line.
    QStringList withoutRecorder() const;
    // The processes seen holding an IPv4 or IPv6 socket at all.
    QSet<qint64> socketHolders() const;

    // One look at the tree now (the thread repeats it).
    void look();

private:
    const qint64 m_root;
    const QString m_recorder;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QStringList m_without;
    QSet<qint64> m_holders;
    QSet<qint64> m_reported;
    std::thread m_thread;
};
