#pragma once

// The thread a TCP client lives on: it runs nothing but an event loop.

#include <QThread>

namespace Tavrenna::DravoDevice {

class TcpClientThread : public QThread {
public:
    TcpClientThread();
    ~TcpClientThread() override;

protected:
    void run() override;
};

} // namespace Tavrenna::DravoDevice
