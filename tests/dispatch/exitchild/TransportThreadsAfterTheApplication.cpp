// The child process of the dispatch tests' check that no transport thread
// outlives the application object by more than its own exit. Connections still trying to reach a
// projector that refuses them when the application object goes: one whose
// owner still holds it (as an object that lives as long as the process does),
// one just let go of. Their threads must have ended by the time the object
// has gone, before the process tears down what the network code uses: one
// still running then can crash the process after its work is done. The exit
// code is the number of transport threads left (100 and up: the set-up failed).

#include "dravo/connection/DravoDeviceCommunicator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
        QElapsedTimer clock;
        clock.start();
        while (transportThreads() != 2) {
            if (clock.elapsed() > 5000)
                return 101;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        dropped.reset();
    }
    // A thread that has ended its work still takes a moment to leave the
    // system's list; one still trying to connect stays for its whole time-out.
    QElapsedTimer clock;
    clock.start();
    while (transportThreads() != 0 && clock.elapsed() < 2000)
        QThread::msleep(2);
    return transportThreads();
}
