#include "dravo/connection/TcpClientThread.h"

namespace Tavrenna::DravoDevice {

TcpClientThread::TcpClientThread() : QThread(nullptr) {}

TcpClientThread::~TcpClientThread() = default;

void TcpClientThread::run()
{
    exec();
}

} // namespace Tavrenna::DravoDevice
