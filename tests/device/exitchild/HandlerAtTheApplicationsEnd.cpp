// The child process of the device tests' check that no command handler is
// still at work while the process tears down what it uses. A handler is
// held until the application's end begins (a routine of this program's own,
// which Qt runs before the framework's) and then works a little longer. An
// object of this program's, destroyed as the process tears down after main,
// waits for the handler and exits with 3 when the handler was still at work
// by then. Exit code 0: the handler was done before; 100 and up: the set-up
// failed.

#include "tests/device/TestDevice.h"
#include "tests/support/HeldCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

std::atomic<bool> tornDown{false};
std::atomic<bool> handlerDone{false};
Belvane::Testing::HeldCall* held = nullptr;

// Destroyed after main, among the process's statics.
struct Teardown {
    ~Teardown()
    {
        tornDown = true;
        QElapsedTimer guard;
        guard.start();
        while (!handlerDone && guard.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

void letTheHandlerGo()
{
    held->letGo();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace DeviceTest;
    static Teardown teardown;
    static Belvane::Testing::HeldCall call;
    held = &call;
    {
        QCoreApplication app(argc, argv);
        qAddPostRoutine(&letTheHandlerGo);
        auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
            handlerFor<Ping>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
                held->hold();
                // Still at work a while after the application's end began.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (tornDown)
                    _exit(3);
                handlerDone = true;
                return cmd;
            }),
        });
        device->initialize();
        device->execAsync(std::make_shared<Ping>(), 30);
        QElapsedTimer clock;
        clock.start();
        while (!held->entered()) {
            if (clock.elapsed() > 10000)
                return 100;
            QThread::msleep(1);
        }
    }
    return 0;
}
