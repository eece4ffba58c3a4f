/*
 * Bench builds a DravoDevice over a FakeCommunicator that records every request and answers it
 * with one canned message, either at once through a deferred future or, in projector mode, by
 * forwarding it over a real connection to a FakeProjector. runAs looks up the handler registered
 * for a class name, runs it with the chosen callbacks, and gathers the requests, callback calls,
 * exception details and whether the answer was waited for into an Outcome. The render overloads
 * turn stored results into short strings, and the check functions drive table rows through good,
 * error, store, refused and foreign-command runs. The canned reply outlives clear(), so each case
 * sets it before running.
 */
#include "HandlerBench.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>

namespace HandlerBench {

namespace {

// A command of a class no handler of these families takes.
struct ForeignCmd : Fw::Cmd {
};

// Names a Wait for failure messages; "?" covers a value outside the three enumerators.
const char* waitName(Wait wait)
{
    switch (wait) {
    case Wait::Unconditional:
        return "unconditional wait";
    case Wait::ValidFuture:
        return "valid-future wait";
    case Wait::Callback:
        return "callback wait";
    }
    return "?";
}

} // namespace

// On bad JSON it records a non-fatal failure and returns the value as the reader left it, so the
// test goes on.
Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        ADD_FAILURE() << "bad JSON in a test: " << text << " (" << errors << ")";
    }
    return value;
}

// checkFailure expects an exception's response text to equal this styled form of the answer.
std::string styled(const Json::Value& value)
{
    Json::StyledWriter writer;
    return writer.write(value);
}

// Builds a name in the "class ..." form that the checks compare with Fw::dynamicTypeName.
std::string fwName(const std::string& name)
{
    return "class Tavrenna::Ostrabel::Device::" + name;
}

std::string dravoName(const std::string& name)
{
    return "class Tavrenna::DravoDevice::" + name;
}

// ---- FakeCommunicator ----

void FakeCommunicator::reply(const Json::Value& message)
{
    // The canned message is stored under the lock; the projector, if set, gets the same message as
    // its default reply after the lock is released.
    Belvane::Testing::FakeProjector* projector = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = message;
        projector = m_projector;
    }
    if (projector) {
        projector->setDefaultReply(Belvane::Testing::Reply::message([message](const Json::Value&) { return message; }));
    }
}

// Wraps the result as {"result": result}; id and jsonrpc are added when the request is answered.
void FakeCommunicator::replyResult(const Json::Value& result)
{
    Json::Value message(Json::objectValue);
    message["result"] = result;
    reply(message);
}

// This error object has both code and message, which the aspect-ratio set maps to not-available.
void FakeCommunicator::replyError()
{
    reply(parse(R"({"error":{"code":-32000,"message":"Not now"}})"));
}

// While on, each submission is still recorded but gets an invalid future; clear() turns it off.
void FakeCommunicator::refuse(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = on;
}

// Once set, answers come from the projector over the connection instead of from the canned message
// directly.
void FakeCommunicator::answerThrough(Belvane::Testing::FakeProjector* projector)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_projector = projector;
}

std::future<Json::Value> FakeCommunicator::submitOutgoingRequest(const std::string& request, int id,
                                                                 std::shared_ptr<Fw::Cmd> command,
                                                                 const Fw::CmdResultCallbacks& callbacks)
{
    // Every submission is recorded, refused or not, so checks can count requests even when no
    // answer comes.
    Submission submission;
    submission.text = request;
    submission.id = id;
    submission.cmd = command;
    // The frame is the compact text, a line feed and a NUL.
    std::string body = request;
    // Drops the trailing NUL so the parser sees only the JSON text; a line feed before it is JSON
    // whitespace.
    if (!body.empty() && body.back() == '\0') {
        body.pop_back();
    }
    submission.request = parse(body);

    Json::Value answer;
    bool throughProjector = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        submission.refused = m_refuse;
        m_submissions.push_back(submission);
        // A default future has valid() false; checkRefused expects a handler that waits
        // unconditionally to throw std::future_error from it.
        if (m_refuse) {
            return {};
        }
        answer = m_reply;
        throughProjector = m_projector != nullptr;
    }
    if (throughProjector) {
        // The base class sends the request over the connection to the projector.
        std::future<Json::Value> response =
            Dravo::DravoDeviceCommunicator::submitOutgoingRequest(request, id, command, callbacks);
        // An invalid future from the base is passed on as is, so nothing is counted as a wait.
        if (!response.valid()) {
            return response;
        }
        // Deferred: the lambda runs only when the handler calls get or wait, so m_waits counts the
        // answers actually waited for and m_lastAnswer holds what was received.
        return std::async(std::launch::deferred, [this, response = std::move(response)]() mutable {
            ++m_waits;
            Json::Value received = response.get();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastAnswer = received;
            return received;
        });
    }
    // id and jsonrpc are filled in only where the canned object lacks them; a non-object answer
    // goes back unchanged.
    if (answer.isObject()) {
        if (!answer.isMember("id")) {
            answer["id"] = id;
        }
        if (!answer.isMember("jsonrpc")) {
            answer["jsonrpc"] = "2.0";
        }
    }
    // Same deferral as above; the answer is captured by value, so a later reply() does not change
    // it.
    return std::async(std::launch::deferred, [this, answer]() {
        ++m_waits;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastAnswer = answer;
        return answer;
    });
}

std::vector<FakeCommunicator::Submission> FakeCommunicator::submissions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_submissions;
}

Json::Value FakeCommunicator::lastAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastAnswer;
}

// Resets per-run state; the canned reply and the projector stay, so one reply() serves every run
// until replaced.
void FakeCommunicator::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_submissions.clear();
    m_lastAnswer = Json::Value();
    m_refuse = false;
    m_waits = 0;
}

// ---- Outcome ----

const FakeCommunicator::Submission& Outcome::request() const
{
    // With nothing sent, an empty static submission is returned, so params() and method() give
    // null and an empty string.
    static const FakeCommunicator::Submission none;
    return sent.empty() ? none : sent.back();
}

Json::Value Outcome::params() const
{
    const Json::Value& request = this->request().request;
    // Null when the request is not an object or has no params.
    return request.isObject() ? request.get("params", Json::Value()) : Json::Value();
}

std::string Outcome::method() const
{
    const Json::Value& request = this->request().request;
    return request.isObject() && request["method"].isString() ? request["method"].asString() : std::string();
}

// ---- Bench ----

Bench::Bench(Over over)
    : comm(std::make_shared<FakeCommunicator>())
    , device(std::make_shared<Dravo::DravoDevice>(comm))
{
    // Installs the handler map that runAs searches by class name.
    device->installCmdHandlers();
    if (over == Over::Projector) {
        projector = std::make_unique<Belvane::Testing::FakeProjector>(150);
        EXPECT_TRUE(projector->isListening());
        comm->establishConnection(projector->addressStd(), projector->port(), 5, 10000);
        EXPECT_TRUE(CommandEndToEnd::waitUntil([this] { return comm->isConnected(); }, 10000))
            << "the bench did not connect to the fake projector";
        // Submissions are forwarded to the projector only once the connection is up.
        comm->answerThrough(projector.get());
    }
}

Bench::~Bench()
{
    if (projector) {
        // The connection says goodbye on its way out; a held or silent answer
        // would keep its transport waiting.
        projector->setDefaultReply(Belvane::Testing::Reply::result(true));
        projector->releaseAllHeld();
    }
    // Device and communicator go first, so the connection closes while the projector is still
    // there.
    device.reset();
    comm.reset();
    if (projector) {
        // Lets the connection's deferred deletions run before the projector goes.
        CommandEndToEnd::waitUntil([] { return false; }, 20);
        projector.reset();
    }
}

Outcome Bench::run(const std::shared_ptr<Fw::Cmd>& cmd, Calls calls)
{
    // Uses the command's own dynamic type name as the handler key.
    return runAs(Fw::dynamicTypeName(*cmd), cmd, calls);
}

// The key may name a class other than cmd's, which checkTestedCast uses to hand a handler a
// ForeignCmd.
Outcome Bench::runAs(const std::string& key, const std::shared_ptr<Fw::Cmd>& cmd, Calls calls)
{
    Outcome outcome;
    // Starts from no submissions and no waits, so the outcome sees only this run.
    comm->clear();
    const Fw::CmdHandler handler = device->getCmdHandlerMap().findHandler(key);
    // With no handler, handled stays false and nothing runs.
    if (!handler) {
        return outcome;
    }
    outcome.handled = true;

    // The callbacks keep a plain pointer to this local outcome, so they must run before runAs
    // returns.
    Outcome* out = &outcome;
    Fw::CmdResultCallbacks callbacks;
    if (calls == Calls::SuccessOnly || calls == Calls::Both) {
        callbacks.success = [out, cmd](std::shared_ptr<Fw::Cmd> c) {
            ++out->successes;
            // Once any callback gets a command other than cmd, this stays false.
            out->callbacksGotTheCommand = out->callbacksGotTheCommand && c == cmd;
        };
    }
    if (calls == Calls::FailureOnly || calls == Calls::Both) {
        callbacks.failure = [out, cmd](std::shared_ptr<Fw::Cmd> c, const std::exception& e) {
            ++out->failures;
            out->callbacksGotTheCommand = out->callbacksGotTheCommand && c == cmd;
            out->failureWhat = e.what();
            // Each known exception class sets its kind and copies the details it carries;
            // validation failures also keep their text.
            if (const auto* f = dynamic_cast<const Fw::Exceptions::CmdResponseIndicatesFailureException*>(&e)) {
                out->failureKind = "response";
                out->failureTypeName = f->getCmdTypeName();
                out->failureRequest = f->getRequest();
                out->failureResponse = f->getResponse();
            } else if (const auto* w = dynamic_cast<const Fw::Exceptions::CmdWatchRegistrationException*>(&e)) {
                out->failureKind = "watch";
                out->failureTypeName = w->getCmdTypeName();
                out->failureRequest = w->getRequest();
                out->failureResponse = w->getResponse();
            } else if (const auto* n = dynamic_cast<const Fw::Exceptions::CommandNotAvailableNowException*>(&e)) {
                out->failureKind = "notAvailable";
                out->failureTypeName = n->getCmdTypeName();
            } else if (const auto* v = dynamic_cast<const Fw::Exceptions::CommandParameterValidationException*>(&e)) {
                out->failureKind = "validation";
                out->failureTypeName = v->getCmdTypeName();
                out->validationText = v->getText();
            } else {
                // For any other exception, the kind is its message.
                out->failureKind = e.what();
            }
        };
    }

    outcome.returned = handler(cmd, callbacks);
    outcome.sent = comm->submissions();
    // answer is filled only when the communicator's future was actually waited on.
    outcome.waited = comm->waits() > 0;
    if (outcome.waited) {
        outcome.answer = comm->lastAnswer();
    }
    return outcome;
}

// ---- rendering ----

std::string render(int v)
{
    return std::to_string(v);
}

std::string render(bool v)
{
    return v ? "true" : "false";
}

std::string render(const std::string& v)
{
    // Quoted, so an empty string still shows.
    return "'" + v + "'";
}

std::string render(const std::pair<std::string, int>& v)
{
    // Example: {"ZOM",120} gives "ZOM=120".
    return v.first + "=" + std::to_string(v.second);
}

std::string render(const std::pair<int, std::string>& v)
{
    // Example: {2,"DP"} gives "2:DP", as route inputs render.
    return std::to_string(v.first) + ":" + v.second;
}

std::string render(const Dravo::SignalInfo& v)
{
    return "(" + std::to_string(v.idx) + " " + v.text + ")";
}

std::string render(const Dravo::PropertiesItem& v)
{
    return "(" + std::to_string(v.idx) + " " + v.text + " " + v.icon + " " + v.hint + ")";
}

std::string render(const Dravo::ChannelInfo& v)
{
    std::ostringstream out;
    // The flags add " locked" and " auto" only when true; empty strings still leave their
    // separating spaces.
    out << "(" << v.idx << " " << v.name << " slot" << v.slot << " in" << v.input << " port" << v.portConfig << " sig"
        << v.signalType << " " << v.signalTypeStr << " " << v.res << " " << v.vFreq << (v.locked ? " locked" : "")
        << (v.autoSelect ? " auto" : "") << ")";
    return out.str();
}

std::string render(const Dravo::AspectRatioInfo& v)
{
    return "(" + std::to_string(v.idx) + " " + v.icon + " " + v.text + " " + v.hint + ")";
}

std::string render(const Dravo::DwexInput& v)
{
    return "(" + v.portName + " " + v.res + " " + v.vFreq + " " + v.signalTypeStr + (v.available ? " available" : "") +
           ")";
}

std::string render(const Dravo::DwexRoute& v)
{
    std::ostringstream out;
    out << "(" << v.label << " fiber" << v.fiberIndex << (v.connected ? " connected" : "") << (v.cached ? " cached" : "")
        << " " << v.name << " " << v.model << " " << v.ip << " " << v.serial << " sel" << v.selectedInput << " [";
    // Inputs are joined by commas with none before the first, e.g. "[1:HDMI,2:DP]".
    for (size_t i = 0; i < v.inputs.size(); ++i) {
        out << (i ? "," : "") << v.inputs[i].idx << ":" << v.inputs[i].text;
    }
    out << "]" << (v.insufficientBandwidth ? " insufficient" : "") << ")";
    return out.str();
}

std::string render(const NetworkSettings& v)
{
    return v.ip + "/" + v.netmask + "/" + v.gateway;
}

std::string render(unsigned int v)
{
    // The "u" suffix tells an unsigned result from an int one.
    return std::to_string(v) + "u";
}

std::string render(const Dravo::StatusItem& v)
{
    return "(" + std::to_string(v.idx) + " " + v.desc + "=" + v.value + " s" + std::to_string(v.status) + " " +
           v.group + ")";
}

std::string render(const Dravo::StatusGroup& v)
{
    return "(" + v.group + " " + v.name + " " + v.icon + " s" + std::to_string(v.status) + " items" +
           std::to_string(v.items.size()) + ")";
}

std::string render(const Dravo::DravoProcessState& v)
{
    return "(state" + std::to_string(v.state) + " overall" + std::to_string(v.overall) + " left" +
           std::to_string(v.timeRemaining) + " task" + std::to_string(v.task) + " " + v.taskName + ")";
}

std::string render(const Dravo::ProjectorLicenseInfo& v)
{
    return "(" + v.name + " " + v.notice + " s" + std::to_string(v.state) + ")";
}

std::string render(const Dravo::CustomSlot& v)
{
    return "(" + std::to_string(v.idx) + " " + v.name + (v.empty ? " empty" : "") + ")";
}

// Entries come in map order, each key's numbers joined by dots: {1,2}→"Main" gives "{1.2=Main}".
std::string render(const std::map<std::vector<int>, std::string>& v)
{
    std::string text = "{";
    bool first = true;
    for (const auto& [sequence, name] : v) {
        text += first ? "" : ",";
        first = false;
        for (size_t i = 0; i < sequence.size(); ++i) {
            text += (i ? "." : "") + std::to_string(sequence[i]);
        }
        text += "=" + name;
    }
    return text + "}";
}

// ---- table checks ----

namespace {

// Fails the test when the row's class has no handler; cmdOut hands the built command back for
// checks on its stored result.
Outcome runRow(Bench& bench, const Row& row, Calls calls, std::shared_ptr<Fw::Cmd>* cmdOut = nullptr)
{
    auto cmd = row.make();
    if (cmdOut) {
        *cmdOut = cmd;
    }
    Outcome outcome = bench.run(cmd, calls);
    EXPECT_TRUE(outcome.handled) << "no handler registered for " << row.name;
    return outcome;
}

} // namespace

// Runs without callbacks and checks the one request's method, params, id, framing and recorded
// command, and whether the handler waited.
void checkRequestsAndWaits(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench.comm->replyResult(parse(row.okResult));
        std::shared_ptr<Fw::Cmd> cmd;
        const Outcome outcome = runRow(bench, row, Calls::None, &cmd);
        EXPECT_EQ(Fw::dynamicTypeName(*cmd), row.name) << "the class is known under this name";
        if (!outcome.handled) {
            continue;
        }
        EXPECT_EQ(outcome.returned, cmd);
        if (outcome.sent.size() != 1u) {
            ADD_FAILURE() << "requests sent: " << outcome.sent.size();
            continue;
        }
        const auto& sent = outcome.request();
        EXPECT_EQ(outcome.method(), row.method);
        EXPECT_EQ(outcome.params(), parse(row.params)) << "sent: " << sent.text;
        EXPECT_EQ(sent.request["jsonrpc"], Json::Value("2.0"));
        EXPECT_EQ(sent.request["id"], Json::Value(sent.id));
        EXPECT_EQ(sent.cmd, cmd) << "the request is submitted with its command";
        // lineFeedBeforeNul rows end in "\n\0"; the others have no line feed at all and end in
        // "}\0".
        if (row.lineFeedBeforeNul) {
            EXPECT_TRUE(sent.text.size() >= 2 && sent.text.substr(sent.text.size() - 2) == std::string("\n\0", 2))
                << "a request ends in a line feed and a NUL";
        } else {
            EXPECT_EQ(sent.text.find('\n'), std::string::npos) << "no line feed in " << sent.text;
            EXPECT_TRUE(sent.text.size() >= 2 && sent.text.substr(sent.text.size() - 2) == std::string("}\0", 2))
                << "the request ends in its closing brace and a NUL";
        }
        // Without callbacks, only Unconditional and ValidFuture rows wait; Callback rows send and
        // return.
        EXPECT_EQ(outcome.waited, row.wait != Wait::Callback) << waitName(row.wait);
        // In projector mode the projector must have received exactly the parsed request; its
        // recordings are cleared for the next row.
        if (bench.projector) {
            const auto received = bench.projector->waitForRequest(outcome.method(), 5000);
            EXPECT_TRUE(received && received->message == sent.request) << "the projector received " << sent.text;
            bench.projector->clearRecordings();
        }
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
        // An Always row stores its result only if it waited, so a Callback row shows "-"; a
        // WithSuccess row stores nothing without a success callback.
        if (row.store == Store::Always) {
            EXPECT_EQ(row.stored(*cmd), row.wait == Wait::Callback ? "-" : row.okStored);
        } else if (row.store == Store::WithSuccess) {
            EXPECT_EQ(row.stored(*cmd), "-");
        }
    }
}

// Good answer with both callbacks: one success, the callbacks given the command, a wait, and
// okStored stored.
void checkSuccess(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench.comm->replyResult(parse(row.okResult));
        std::shared_ptr<Fw::Cmd> cmd;
        const Outcome outcome = runRow(bench, row, Calls::Both, &cmd);
        if (!outcome.handled) {
            continue;
        }
        EXPECT_EQ(outcome.returned, cmd);
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0) << outcome.failureWhat;
        EXPECT_TRUE(outcome.callbacksGotTheCommand);
        EXPECT_TRUE(outcome.waited);
        if (row.store != Store::None) {
            EXPECT_EQ(row.stored(*cmd), row.okStored);
        }
    }
}

// Error answer with both callbacks; the row's failure kind decides the expected callbacks and
// exception details, and Never rows still succeed.
void checkFailure(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench.comm->replyError();
        std::shared_ptr<Fw::Cmd> cmd;
        const Outcome outcome = runRow(bench, row, Calls::Both, &cmd);
        if (!outcome.handled) {
            continue;
        }
        EXPECT_EQ(outcome.returned, cmd);
        EXPECT_TRUE(outcome.callbacksGotTheCommand);
        const std::string typeName = row.name;
        EXPECT_EQ(Fw::dynamicTypeName(*cmd), typeName);
        switch (row.failure) {
        case Failure::Response:
        case Failure::Watch:
            EXPECT_EQ(outcome.successes, 0);
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureKind, row.failure == Failure::Response ? "response" : "watch");
            EXPECT_EQ(outcome.failureTypeName, typeName);
            // The exception must carry the exact request text and the styled answer, and name the
            // class in its message.
            EXPECT_EQ(outcome.failureRequest, outcome.request().text);
            EXPECT_EQ(outcome.failureResponse, styled(outcome.answer));
            EXPECT_NE(outcome.failureWhat.find(typeName), std::string::npos) << outcome.failureWhat;
            break;
        case Failure::NotAvailable:
            EXPECT_EQ(outcome.successes, 0);
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureKind, "notAvailable");
            EXPECT_EQ(outcome.failureTypeName, typeName);
            break;
        case Failure::Never:
            EXPECT_EQ(outcome.successes, 1);
            EXPECT_EQ(outcome.failures, 0);
            break;
        }
        if (row.store != Store::None) {
            // failStored is what the result reader shows after the error answer.
            EXPECT_EQ(row.stored(*cmd), row.failStored);
        }

        // Without a failure callback an error answer reaches nobody.
        const Outcome quiet = runRow(bench, row, Calls::SuccessOnly);
        EXPECT_EQ(quiet.failures, 0);
        // Never rows still get their success call.
        EXPECT_EQ(quiet.successes, row.failure == Failure::Never ? 1 : 0);
    }
}

// With only a failure callback and a good answer, Always rows still store okStored, WithSuccess
// rows store nothing, and no callback runs.
void checkStoreRule(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        if (row.store == Store::None) {
            continue;
        }
        SCOPED_TRACE(row.name);
        bench.comm->replyResult(parse(row.okResult));
        std::shared_ptr<Fw::Cmd> cmd;
        const Outcome outcome = runRow(bench, row, Calls::FailureOnly, &cmd);
        if (!outcome.handled) {
            continue;
        }
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
        EXPECT_EQ(row.stored(*cmd), row.store == Store::Always ? row.okStored : "-");
    }
}

// Calls the handler directly while the communicator refuses, so the future it gets is invalid.
void checkRefused(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench.comm->replyResult(parse(row.okResult));
        auto cmd = row.make();
        const auto key = Fw::dynamicTypeName(*cmd);
        const Fw::CmdHandler handler = bench.device->getCmdHandlerMap().findHandler(key);
        if (!handler) {
            ADD_FAILURE() << "no handler registered for " << row.name;
            continue;
        }
        // clear() turns refusal off, so refuse(true) must come after it.
        bench.comm->clear();
        bench.comm->refuse(true);
        int calls = 0;
        Fw::CmdResultCallbacks callbacks([&](std::shared_ptr<Fw::Cmd>) { ++calls; },
                                         [&](std::shared_ptr<Fw::Cmd>, const std::exception&) { ++calls; });
        // An Unconditional row waits on the invalid future and throws; the others return the
        // command without waiting.
        if (row.wait == Wait::Unconditional) {
            EXPECT_THROW(handler(cmd, callbacks), std::future_error);
        } else {
            std::shared_ptr<Fw::Cmd> returned;
            EXPECT_NO_THROW(returned = handler(cmd, callbacks));
            EXPECT_EQ(returned, cmd);
        }
        EXPECT_EQ(calls, 0);
        // The refused request is still recorded once; refusal is turned off for the next row.
        EXPECT_EQ(bench.comm->submissions().size(), 1u);
        bench.comm->refuse(false);
    }
}

void checkTestedCast(const std::vector<Row>& rows, Over over)
{
    Bench bench(over);
    for (const Row& row : rows) {
        if (!row.testedCast) {
            continue;
        }
        SCOPED_TRACE(row.name);
        bench.comm->replyResult(parse(row.okResult));
        // The key comes from a real command of the row's class; the handler is then given a
        // ForeignCmd under that key.
        const auto key = Fw::dynamicTypeName(*row.make());
        auto foreign = std::make_shared<ForeignCmd>();
        const Outcome outcome = bench.runAs(key, foreign, Calls::Both);
        if (!outcome.handled) {
            ADD_FAILURE() << "no handler registered for " << row.name;
            continue;
        }
        // The handler returns the foreign command untouched, sending nothing and calling no
        // callback.
        EXPECT_EQ(outcome.returned, foreign);
        EXPECT_TRUE(outcome.sent.empty());
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
}

// Uses one bench and a fresh command per case; a case with raises expects run to throw exactly
// that message, otherwise the callback counts are compared, and the stored result is checked
// either way.
void checkShapes(const std::function<std::shared_ptr<Fw::Cmd>()>& make, const Reader& stored,
                 const std::vector<Shape>& cases, Calls calls, Over over)
{
    Bench bench(over);
    for (const auto& c : cases) {
        auto cmd = make();
        SCOPED_TRACE(Fw::dynamicTypeName(*cmd) + " <- " + c.result);
        bench.comm->replyResult(parse(c.result));
        if (!c.raises.empty()) {
            try {
                bench.run(cmd, calls);
                ADD_FAILURE() << "expected the handler to raise: " << c.raises;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.raises);
            }
        } else {
            const Outcome outcome = bench.run(cmd, calls);
            EXPECT_EQ(outcome.successes, c.successes);
            EXPECT_EQ(outcome.failures, c.failures) << outcome.failureWhat;
        }
        EXPECT_EQ(stored(*cmd), c.stored);
    }
}

} // namespace HandlerBench
