#include "dravo/connection/TcpClientThread.h"

namespace Tavrenna::DravoDevice {

TcpClientThread::TcpClientThread() : QThread(nullptr)
{
    // The name the thread runs under (in ps, debuggers and the tests).
    setObjectName(QStringLiteral("DravoTransport"));
}

TcpClientThread::~TcpClientThread() = default;

void TcpClientThread::run()
{
    exec();
}

} // namespace Tavrenna::DravoDevice
