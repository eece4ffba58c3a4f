// The child process of the connection tests' check that a connection closed
// as the application ends still says its farewell, even while the
// projector's last notification is being read. Arguments: the projector's
// address and port. It connects, stands a watch whose conversion is held
// where it runs, and says "watching" on its output; once the projector's
// notification is being read (held there), it closes the connection and lets
// the application object go at once, while another thread lets the read go a
// moment later. Exit code 0 once the application object has gone; 100 and
// up: the set-up failed.

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "platform/device/WatchCmd.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/support/HeldCall.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    using ConnectionTest::waitUntil;
    using Tavrenna::DravoDevice::DravoDeviceCommunicator;
    using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
    using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
    using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
    using Tavrenna::Ostrabel::Device::WatchCmd;

    if (argc != 3)
        return 100;
    const std::string address = argv[1];
    const auto port = static_cast<unsigned short>(std::stoi(argv[2]));
    const auto read = std::make_shared<Belvane::Testing::HeldCall>();
    std::thread letGo;
    {
        QCoreApplication app(argc, argv);
        auto communicator = std::make_shared<DravoDeviceCommunicator>();
        bool connected = false;
        QObject::connect(communicator.get(), &DravoDeviceCommunicator::communicatorSuccessfullyEstablishedConnection,
                         [&] { connected = true; });
        communicator->establishConnection(address, port, 10, 1000);
        if (!waitUntil([&] { return connected; }, 15000))
            return 101;

        communicator->watchConversionHandlers()->addHandler(
            "TST+SLOW", [read](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) { read->hold(); });
        communicator->registeredWatches()->add(std::make_shared<WatchCmd<int>>(
            "TST+SLOW", true, [](int) {}, [](const IWatchCandidateMsg& message) {
                return dynamic_cast<const DravoWatchCandidateMsg&>(message).getCode() == "TST+SLOW";
            }));
        std::printf("watching\n");
        std::fflush(stdout);
        if (!waitUntil([&] { return read->entered(); }, 15000))
            return 102;

        // The farewell is queued behind the read in flight; the application
        // object goes right after.
        communicator.reset();
        letGo = std::thread([read] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            read->letGo();
        });
    }
    letGo.join();
    return 0;
}
