// The child process of the dispatch tests' check that no transport thread
// outlives the application object. Connections still trying to reach a
// projector that refuses them when the application object goes: one whose
// owner still holds it (as an object that lives as long as the process does),
// one just let go of. Their threads must have finished by the time the object
// has gone, before the process tears down what the network code uses: one
// still running then can crash the process after its work is done. The owner
// that still holds its connection lets go of it afterwards, which must post
// nothing to the thread that has finished. The exit code is the number of
// transport threads that had not finished once the object had gone (100 and
// up: the set-up failed).

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/TcpClientThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <memory>

namespace {

int transportThreads()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "DravoTransport")
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    using Tavrenna::DravoDevice::DravoDeviceCommunicator;
    std::shared_ptr<DravoDeviceCommunicator> held;
    {
        QCoreApplication app(argc, argv);
        QTcpServer probe;
        if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.31"))))
            return 100;
        const quint16 port = probe.serverPort();
        probe.close();
        held = std::make_shared<DravoDeviceCommunicator>();
        held->establishConnection("127.0.0.31", port, 30, 1000);
        auto dropped = std::make_shared<DravoDeviceCommunicator>();
        dropped->establishConnection("127.0.0.31", port, 30, 1000);
        // Both threads are under way (the test's own time-out bounds this).
        while (transportThreads() != 2) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        dropped.reset();
    }
    // Whatever the threads still do as they leave the system's list, none of
    // them runs anything of theirs any more.
    const int unfinished = Tavrenna::DravoDevice::TcpClientThread::unfinished();
    held.reset();
    return unfinished;
}
