#pragma once

// A device over a fake communicator that answers from a script instead of a
// connection, and helpers to call a registered handler and record its
// callbacks.

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/Cmd.h"
#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"

#include <QString>

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DispatchTest {

using Tavrenna::Ostrabel::Device::Cmd;
using Tavrenna::Ostrabel::Device::CmdResultCallbacks;

Json::Value parse(const std::string& text);
// The request text without its closing line feed and NUL, parsed.
Json::Value parseRequest(const std::string& requestText);

// What the fake communicator does with a request.
struct Answer {
    enum class Kind { Respond, Refuse, Hold } kind = Kind::Respond;
    Json::Value response; // "id" and "jsonrpc" are filled in when missing

    static Answer result(const Json::Value& result);
    static Answer error(const std::string& message);
    static Answer message(const Json::Value& whole);
    static Answer refuse();
    static Answer hold(const Json::Value& whole);
};

struct Submission {
    std::string text;
    int id = 0;
    std::shared_ptr<Cmd> command;
    Json::Value request; // parsed
};

// submitOutgoingRequest answers at once from the script, refuses (a future
// without shared state) or holds the promise until release(); a request held
// after release() is answered at once, until the next answerWith().
class FakeCommunicator : public Tavrenna::DravoDevice::DravoDeviceCommunicator {
public:
    std::future<Json::Value> submitOutgoingRequest(const std::string& request, int id, std::shared_ptr<Cmd> command,
                                                   const CmdResultCallbacks& callbacks) override;

    void answerWith(Answer answer);
    std::vector<Submission> submissions() const;
    Submission last() const;
    size_t count() const;
    void clear();
    // Completes the held requests with their scripted responses.
    void release();
    // Whether count requests are held within the limit.
    bool waitForHeld(size_t count, std::chrono::milliseconds limit);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_heldChanged;
    bool m_released = false;
    Answer m_answer = Answer::result(Json::Value(Json::objectValue));
    std::vector<Submission> m_submissions;
    std::vector<std::pair<std::promise<Json::Value>, Json::Value>> m_held;
};

// A device whose handlers were installed by initialize().
struct Rig {
    Rig();
    std::shared_ptr<FakeCommunicator> communicator;
    std::shared_ptr<Tavrenna::DravoDevice::DravoDevice> device;

    Tavrenna::Ostrabel::Device::CmdHandler handler(const std::string& key) const;
};

// Records the callbacks of one call.
struct Outcome {
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Cmd> successCmd;
    std::shared_ptr<Cmd> failureCmd;
    std::string failureType; // typeName of the exception's dynamic type
    std::string what;
    std::string cmdTypeName, request, response; // for the two response exceptions
    std::unique_ptr<Tavrenna::Ostrabel::Device::Exceptions::DeviceException> exception;

    CmdResultCallbacks both();
    CmdResultCallbacks successOnly();
    CmdResultCallbacks failureOnly();
};

// Calls the handler with the callbacks; returns what the handler returned.
std::shared_ptr<Cmd> run(const Rig& rig, const std::string& key, const std::shared_ptr<Cmd>& command,
                         const CmdResultCallbacks& callbacks);

// True when a call with these callbacks against an answer {"result": result}
// that is held back returns without the answer. Once the request is held, a
// call expected to return early is given seconds to do so; one expected to
// wait is watched for a short while. The held answer is released before this
// returns.
bool returnsWithoutAnswer(Rig& rig, const std::string& key, const std::shared_ptr<Cmd>& command,
                          const CmdResultCallbacks& callbacks, const Json::Value& result, bool expectEarly);

} // namespace DispatchTest
