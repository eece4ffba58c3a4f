#include "DispatchSupport.h"

#include <json/reader.h>

#include <thread>

namespace DispatchTest {

using namespace Tavrenna::Ostrabel::Device;

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    reader.parse(text, value);
    return value;
}

Json::Value parseRequest(const std::string& requestText)
{
    std::string text = requestText;
    // Strips any run of trailing NUL and line-feed characters, so a request ending in a line feed
    // and a NUL parses as its JSON object alone.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n'))
        text.pop_back();
    return parse(text);
}

Answer Answer::result(const Json::Value& result)
{
    Answer a;
    // The response is made an object because submitOutgoingRequest fills in "id" and "jsonrpc"
    // only for object responses.
    a.response = Json::Value(Json::objectValue);
    a.response["result"] = result;
    return a;
}

Answer Answer::error(const std::string& message)
{
    Answer a;
    a.response = Json::Value(Json::objectValue);
    a.response["error"]["code"] = -32000;
    a.response["error"]["message"] = message;
    return a;
}

Answer Answer::message(const Json::Value& whole)
{
    Answer a;
    // The value is kept as given, so a non-object reaches the handler without "id" or "jsonrpc".
    a.response = whole;
    return a;
}

Answer Answer::refuse()
{
    Answer a;
    a.kind = Kind::Refuse;
    return a;
}

Answer Answer::hold(const Json::Value& whole)
{
    Answer a;
    a.kind = Kind::Hold;
    a.response = whole;
    return a;
}

std::future<Json::Value> FakeCommunicator::submitOutgoingRequest(const std::string& request, int id,
                                                                 std::shared_ptr<Cmd> command,
                                                                 const CmdResultCallbacks&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the script is consulted, so refused and held requests also appear in
    // submissions() and count().
    m_submissions.push_back(Submission{request, id, command, parseRequest(request)});
    if (m_answer.kind == Answer::Kind::Refuse)
        return {};
    // A copy, so filling in the id never changes the script for the next request.
    Json::Value response = m_answer.response;
    if (response.type() == Json::objectValue) {
        // Only missing members are added, so a script that sets its own "id" or "jsonrpc" keeps
        // it.
        if (!response.isMember("id"))
            response["id"] = id;
        if (!response.isMember("jsonrpc"))
            response["jsonrpc"] = "2.0";
    }
    std::promise<Json::Value> promise;
    auto future = promise.get_future();
    // After release() a Hold script answers at once until answerWith() clears m_released, so a
    // late request is never parked with nothing left to complete it.
    if (m_answer.kind == Answer::Kind::Hold && !m_released) {
        m_held.emplace_back(std::move(promise), response);
        m_heldChanged.notify_all();
    } else {
        promise.set_value(response);
    }
    return future;
}

void FakeCommunicator::answerWith(Answer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(answer);
    m_released = false;
}

std::vector<Submission> FakeCommunicator::submissions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submissions;
}

Submission FakeCommunicator::last() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submissions.empty() ? Submission{} : m_submissions.back();
}

size_t FakeCommunicator::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submissions.size();
}

void FakeCommunicator::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_submissions.clear();
}

void FakeCommunicator::release()
{
    std::vector<std::pair<std::promise<Json::Value>, Json::Value>> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The parked list is taken under the lock and completed outside it, so a woken handler
        // that submits again does not wait on m_mutex.
        held.swap(m_held);
        m_released = true;
    }
    for (auto& [promise, response] : held)
        promise.set_value(response);
}

bool FakeCommunicator::waitForHeld(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before waiting, so this returns true at once when enough are
    // already parked; release() empties m_held, so earlier requests stop counting.
    return m_heldChanged.wait_for(lock, limit, [&] { return m_held.size() >= count; });
}

Rig::Rig()
    : communicator(std::make_shared<FakeCommunicator>())
    , device(std::make_shared<Tavrenna::DravoDevice::DravoDevice>(communicator))
{
    device->initialize();
}

CmdHandler Rig::handler(const std::string& key) const
{
    return device->getCmdHandlerMap().findHandler(key);
}

namespace {
void recordFailure(Outcome* o, std::shared_ptr<Cmd> cmd, const std::exception& e)
{
    ++o->failures;
    o->failureCmd = std::move(cmd);
    o->failureType = dynamicTypeName(e);
    o->what = e.what();
    // Kept as a copy so a test can dynamic_cast it after the call; the fields set below stay empty
    // for exception types not listed.
    o->exception = Exceptions::cloneException(e);
    if (auto* f = dynamic_cast<const Exceptions::CmdResponseIndicatesFailureException*>(&e)) {
        o->cmdTypeName = f->getCmdTypeName();
        o->request = f->getRequest();
        o->response = f->getResponse();
    } else if (auto* w = dynamic_cast<const Exceptions::CmdWatchRegistrationException*>(&e)) {
        o->cmdTypeName = w->getCmdTypeName();
        o->request = w->getRequest();
        o->response = w->getResponse();
    } else if (auto* v = dynamic_cast<const Exceptions::CommandParameterValidationException*>(&e)) {
        o->cmdTypeName = v->getCmdTypeName();
    } else if (auto* n = dynamic_cast<const Exceptions::CommandNotAvailableNowException*>(&e)) {
        o->cmdTypeName = n->getCmdTypeName();
    }
}
} // namespace

CmdResultCallbacks Outcome::both()
{
    return CmdResultCallbacks(
        [this](std::shared_ptr<Cmd> cmd) {
            ++successes;
            successCmd = std::move(cmd);
        },
        [this](std::shared_ptr<Cmd> cmd, const std::exception& e) { recordFailure(this, std::move(cmd), e); });
}

CmdResultCallbacks Outcome::successOnly()
{
    CmdResultCallbacks callbacks = both();
    callbacks.failure = nullptr;
    return callbacks;
}

CmdResultCallbacks Outcome::failureOnly()
{
    CmdResultCallbacks callbacks = both();
    callbacks.success = nullptr;
    return callbacks;
}

std::shared_ptr<Cmd> run(const Rig& rig, const std::string& key, const std::shared_ptr<Cmd>& command,
                         const CmdResultCallbacks& callbacks)
{
    auto handler = rig.handler(key);
    if (!handler)
        throw std::runtime_error("no handler registered under " + key);
    return handler(command, callbacks);
}

bool returnsWithoutAnswer(Rig& rig, const std::string& key, const std::shared_ptr<Cmd>& command,
                          const CmdResultCallbacks& callbacks, const Json::Value& result, bool expectEarly)
{
    Json::Value response(Json::objectValue);
    response["result"] = result;
    rig.communicator->answerWith(Answer::hold(response));
    // The lambda holds references to the arguments; call.get() below waits for the thread before
    // they go out of scope.
    auto call = std::async(std::launch::async, [&] { return run(rig, key, command, callbacks); });
    // The window opens once the request is held: on a loaded machine the
    // call's thread may start late, and its wait must not be mistaken for the
    // handler's.
    const bool held = rig.communicator->waitForHeld(1, std::chrono::seconds(30));
    // With expectEarly the call gets up to 5000 ms, otherwise 50 ms; finishing within them makes
    // early true. If nothing was held within 30 s the window is 0 ms, so early is true only for a
    // call already done.
    const auto window = expectEarly ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(50);
    const bool early = call.wait_for(held ? window : std::chrono::milliseconds(0)) == std::future_status::ready;
    // A request held after this is answered at once.
    rig.communicator->release();
    // Waits for the thread and rethrows anything the handler threw.
    call.get();
    return early;
}

} // namespace DispatchTest
