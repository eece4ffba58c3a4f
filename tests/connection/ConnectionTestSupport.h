#pragma once

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/Cmd.h"

#include <QString>

#include <json/value.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace ConnectionTest {

struct PlainCmd : Tavrenna::Ostrabel::Device::Cmd {
};

// Runs the calling thread's events until pred holds or timeoutMs pass.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);
// Handles events for a while (lets deferred deletions and queued calls run).
void drainEvents(int ms);

// Waits for the future while handling events; false on time-out.
bool waitReady(std::future<Json::Value>& future, int timeoutMs);

// A request built by the protocol library and submitted.
struct Submitted {
    int id = 0;
    std::string text;
    std::future<Json::Value> future;
};
Submitted submit(Tavrenna::DravoDevice::DravoDeviceCommunicator& communicator, const std::string& method,
                 const Json::Value& params,
                 std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd> cmd = std::make_shared<PlainCmd>());

Json::Value parse(const std::string& text);

// Collects log lines for the life of the object (levels from trace up).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<QString> lines() const;
    bool contains(const QString& fragment) const;
    bool waitFor(const QString& fragment, int timeoutMs) const;
};

} // namespace ConnectionTest
