#pragma once

// A device whose communicator is a fake: every request a handler submits is
// recorded and answered from a script, and the handlers are taken straight
// from the device's registry, so that one handler call can be watched step by
// step: what was sent, whether the handler waited for the answer, which
// callback it called with which exception, and what it stored.
//
// The fake answers with a deferred future: the answer is only produced when
// the handler asks the future for it, which is how the tests tell the three
// wait rules apart.
//
// Over the fake projector (Over::Projector) the same bench sends every request
// for real: the communicator is connected to a FakeProjector on loopback, the
// scripted answer is the projector's, and the deferred future the handler
// gets waits for the real response when asked.

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/BaseDevice.h"
#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"
#include "tests/support/FakeProjector.h"

#include <json/value.h>

#include <atomic>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace HandlerBench {

namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dravo = Tavrenna::DravoDevice;

Json::Value parse(const std::string& text);
std::string styled(const Json::Value& value);
// "class Tavrenna::Ostrabel::Device::<name>" or "class Tavrenna::DravoDevice::<name>"
std::string fwName(const std::string& name);
std::string dravoName(const std::string& name);

class FakeCommunicator : public Dravo::DravoDeviceCommunicator {
public:
    struct Submission {
        std::string text;
        int id = 0;
        Json::Value request;
        std::shared_ptr<Fw::Cmd> cmd;
        bool refused = false;
    };

    // The answer to every later request: the whole response message; "id"
    // and "jsonrpc" are added when the message lacks them.
    void reply(const Json::Value& message);
    void replyResult(const Json::Value& result);
    // {"error": {"code": -32000, "message": "Not now"}}
    void replyError();
    // Give a future without state, as the real communicator does for a
    // request it refuses.
    void refuse(bool on);
    // Send every request through the real connection to this projector, which
    // answers as scripted by reply(). The communicator must be connected to it.
    void answerThrough(Belvane::Testing::FakeProjector* projector);

    std::future<Json::Value> submitOutgoingRequest(const std::string& request, int id,
                                                   std::shared_ptr<Fw::Cmd> command,
                                                   const Fw::CmdResultCallbacks& callbacks) override;

    std::vector<Submission> submissions() const;
    // How often a handler took an answer from a future.
    int waits() const { return m_waits.load(); }
    // The last answer handed out, as the handler saw it.
    Json::Value lastAnswer() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Submission> m_submissions;
    Json::Value m_reply;
    Json::Value m_lastAnswer;
    bool m_refuse = false;
    std::atomic<int> m_waits{0};
    Belvane::Testing::FakeProjector* m_projector = nullptr;
};

enum class Calls { None, SuccessOnly, FailureOnly, Both };

// What one handler call did.
struct Outcome {
    bool handled = false; // a handler was registered under the key
    std::shared_ptr<Fw::Cmd> returned;
    int successes = 0;
    int failures = 0;
    bool callbacksGotTheCommand = true;
    // "response" (CmdResponseIndicatesFailureException), "watch"
    // (CmdWatchRegistrationException), "notAvailable"
    // (CommandNotAvailableNowException), "validation"
    // (CommandParameterValidationException), or the exception's what().
    std::string failureKind;
    std::string failureTypeName;
    std::string failureRequest;
    std::string failureResponse;
    std::string failureWhat;
    std::string validationText;
    // The requests submitted during the call.
    std::vector<FakeCommunicator::Submission> sent;
    bool waited = false;
    Json::Value answer; // the answer the handler took, null when it took none

    const FakeCommunicator::Submission& request() const;
    Json::Value params() const;
    std::string method() const;
};

// Where the bench's requests go: answered by the script in the fake
// communicator, or sent to a fake projector on loopback.
enum class Over { Script, Projector };

class Bench {
public:
    explicit Bench(Over over = Over::Script);
    ~Bench();

    // The projector of Over::Projector (127.0.0.150, a free port); null otherwise.
    std::unique_ptr<Belvane::Testing::FakeProjector> projector;
    std::shared_ptr<FakeCommunicator> comm;
    std::shared_ptr<Dravo::DravoDevice> device;

    // Runs the handler registered for the command's own class.
    Outcome run(const std::shared_ptr<Fw::Cmd>& cmd, Calls calls = Calls::Both);
    // Runs the handler registered under key with the given command.
    Outcome runAs(const std::string& key, const std::shared_ptr<Fw::Cmd>& cmd, Calls calls = Calls::Both);
};

// ---- rendering of stored results, for compact expectations ----

std::string render(int v);
std::string render(bool v);
std::string render(const std::string& v);
std::string render(const std::pair<std::string, int>& v);
std::string render(const std::pair<int, std::string>& v);
std::string render(const Dravo::SignalInfo& v);
std::string render(const Dravo::PropertiesItem& v);
std::string render(const Dravo::ChannelInfo& v);
std::string render(const Dravo::AspectRatioInfo& v);
std::string render(const Dravo::DwexInput& v);
std::string render(const Dravo::DwexRoute& v);
std::string render(const NetworkSettings& v);
std::string render(unsigned int v);
std::string render(const Dravo::StatusItem& v);
std::string render(const Dravo::StatusGroup& v);
std::string render(const Dravo::DravoProcessState& v);
std::string render(const Dravo::ProjectorLicenseInfo& v);
std::string render(const Dravo::CustomSlot& v);
std::string render(const std::map<std::vector<int>, std::string>& v);

template <typename T>
std::string render(const std::vector<T>& v)
{
    std::string text = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        text += (i ? "," : "") + render(v[i]);
    }
    return text + "]";
}

using Reader = std::function<std::string(const Fw::Cmd&)>;

// The stored result of a Get class as text, "-" while none is stored.
template <typename C>
Reader resultOf()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        const auto* get = dynamic_cast<const C*>(&cmd);
        if (!get) {
            return "<not a " + Fw::typeName<C>() + ">";
        }
        return get->isResultSet() ? render(get->getResult()) : std::string("-");
    };
}

// One "result" of an answer, what the Get then holds as text ("-": nothing)
// and how often it called the success function; the failure function is never
// called.
struct Shape {
    std::string result;
    std::string stored;
    int successes;
    // The failure function's calls; and, when not empty, the text of the
    // exception that leaves the handler (no callback is expected then).
    int failures = 0;
    std::string raises = std::string();
};

// Runs a fresh command from make() against each answer in turn.
void checkShapes(const std::function<std::shared_ptr<Fw::Cmd>()>& make, const Reader& stored,
                 const std::vector<Shape>& cases, Calls calls = Calls::Both, Over over = Over::Script);

template <typename C>
void checkShapes(const std::vector<Shape>& cases, Calls calls = Calls::Both, Over over = Over::Script)
{
    checkShapes([] { return std::make_shared<C>(); }, resultOf<C>(), cases, calls, over);
}

// ---- per-family tables ----

enum class Wait { Unconditional, ValidFuture, Callback };
enum class Failure { Response, Watch, NotAvailable, Never };
enum class Store { None, Always, WithSuccess };

struct Row {
    Row(std::string name_, std::function<std::shared_ptr<Fw::Cmd>()> make_, std::string method_, std::string params_,
        Wait wait_, Failure failure_, std::string okResult_)
        : name(std::move(name_))
        , make(std::move(make_))
        , method(std::move(method_))
        , params(std::move(params_))
        , wait(wait_)
        , failure(failure_)
        , okResult(std::move(okResult_))
    {
    }

    std::string name; // the class's expected type name (fwName / dravoName)
    std::function<std::shared_ptr<Fw::Cmd>()> make;
    std::string method;
    std::string params; // JSON text, compared parsed
    Wait wait;
    Failure failure;
    std::string okResult; // the "result" of an answer that succeeds (JSON text)
    Store store = Store::None;
    Reader stored;
    std::string okStored;        // the stored result after okResult
    std::string failStored = "-"; // the stored result after an error answer
    bool testedCast = false;     // a command of another class is sent back untouched
    // The request text ends in a line feed and a NUL; false: it carries no
    // line feed at all and ends in the closing brace and a NUL.
    bool lineFeedBeforeNul = true;
};

template <typename C, typename... A>
std::function<std::shared_ptr<Fw::Cmd>()> maker(A... args)
{
    return [=]() -> std::shared_ptr<Fw::Cmd> { return std::make_shared<C>(args...); };
}

// A watch created with its sendNow flag set, without listener.
template <typename C>
std::function<std::shared_ptr<Fw::Cmd>()> watchMaker(const std::string& key)
{
    return [key]() -> std::shared_ptr<Fw::Cmd> { return std::make_shared<C>(key, true); };
}

// Each check runs every row and reports each difference with the row's name.
// Request, params and wait rule, with both callbacks empty (over the
// projector, also the request as the projector received it).
void checkRequestsAndWaits(const std::vector<Row>& rows, Over over = Over::Script);
// An answer with "result": the success callback once, with the command; the
// stored result.
void checkSuccess(const std::vector<Row>& rows, Over over = Over::Script);
// An answer with "error" and no "result": the failure callback once with the
// exception of the row and its three texts; with a success callback only,
// silence.
void checkFailure(const std::vector<Row>& rows, Over over = Over::Script);
// The store-with-success variant: with a failure callback only, nothing stored.
void checkStoreRule(const std::vector<Row>& rows, Over over = Over::Script);
// A request the communicator refuses: the future error under the
// unconditional wait, a quiet return otherwise.
void checkRefused(const std::vector<Row>& rows, Over over = Over::Script);
// A command of another class handed to a handler with the tested cast.
void checkTestedCast(const std::vector<Row>& rows, Over over = Over::Script);

// One test per check over a family's table.
#define HANDLER_TABLE_TESTS_OVER(Suite, rows, over)                                                          \
    TEST(Suite, RequestsParamsAndWaitRules) { HandlerBench::checkRequestsAndWaits(rows(), over); }           \
    TEST(Suite, AnswerWithResultCallsSuccessOnce) { HandlerBench::checkSuccess(rows(), over); }              \
    TEST(Suite, AnswerWithoutResultCallsFailureWithItsTexts) { HandlerBench::checkFailure(rows(), over); }   \
    TEST(Suite, ResultIsStoredByTheClassRule) { HandlerBench::checkStoreRule(rows(), over); }                \
    TEST(Suite, RefusedRequest) { HandlerBench::checkRefused(rows(), over); }                                \
    TEST(Suite, CommandOfAnotherClassIsSentBackUntouched) { HandlerBench::checkTestedCast(rows(), over); }
#define HANDLER_TABLE_TESTS(Suite, rows) HANDLER_TABLE_TESTS_OVER(Suite, rows, HandlerBench::Over::Script)

} // namespace HandlerBench
