// A device whose owner lets go while its commands are still queued goes as
// soon as the last of them has ended, however the commands end: answered in
// the handler, answered later from another thread (as a connection does),
// never answered and ended by their time-out, or left waiting in the device's
// own connection by a handler that did not wait for the answer, with callbacks
// that hold the device.

#include "tests/device/Gate.h"
#include "tests/device/TestDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// How long after its last command the test waits for a dropped device to
// go. The commands that something could keep it for have a time-out of 30 s;
// the wait ends well before that, yet leaves a loaded machine and the address
// checker all the time they need for hundreds of workers returning at once.
constexpr std::chrono::milliseconds GONE_WITHIN{15000};

// When things happened, for a device that may outlive the test's reference.
struct Times {
    std::mutex mutex;
    std::condition_variable changed;
    int callbacks = 0;
    Clock::time_point lastCallback{};
    bool destroyed = false;
    Clock::time_point destruction{};

    void callback()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++callbacks;
        lastCallback = Clock::now();
        changed.notify_all();
    }
    void gone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        destroyed = true;
        destruction = Clock::now();
        changed.notify_all();
    }
    bool waitFor(int expectedCallbacks, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return destroyed && callbacks == expectedCallbacks; });
    }
};

class Line;

class TimedDevice : public TestDevice {
public:
    TimedDevice(std::vector<Registration> handlers, std::shared_ptr<Times> times)
        : TestDevice(std::move(handlers))
        , m_times(std::move(times))
    {
    }
    ~TimedDevice() override { m_times->gone(); }

    // Requests of this device's own, as its connection would keep them.
    std::shared_ptr<Line> ownLine;

private:
    std::shared_ptr<Times> m_times;
};

// Requests waiting for their answer, outside the device (as a connection keeps
// them): answered on its own thread, or withdrawn when their command times out.
class Line {
public:
    // Holds the request until it is answered or withdrawn; the handler waits
    // for that, as a handler waits for its device's answer.
    void holdAndWait(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks)
    {
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> done = ended->get_future();
        int id;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            id = ++m_state->lastId;
            m_state->pending.emplace(id, Request{std::move(cmd), callbacks, std::move(ended)});
        }
        callbacks.execution->onTimeOut(m_state, id, &Line::withdraw);
        done.wait();
    }

    // Holds the request without waiting for it.
    void hold(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const int id = ++m_state->lastId;
        m_state->pending.emplace(id, Request{std::move(cmd), callbacks, std::make_shared<std::promise<void>>()});
    }

    // Answers every request held so far, on a thread of its own.
    void answerAll()
    {
        std::thread([state = m_state] {
            std::map<int, Request> taken;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                taken.swap(state->pending);
            }
            for (auto& [id, request] : taken) {
                request.callbacks.success(request.cmd);
                request.ended->set_value();
            }
        }).join();
    }

    std::size_t pending() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->pending.size();
    }

private:
    struct Request {
        std::shared_ptr<Cmd> cmd;
        CmdResultCallbacks callbacks;
        std::shared_ptr<std::promise<void>> ended;
    };
    struct State {
        mutable std::mutex mutex;
        int lastId = 0;
        std::map<int, Request> pending;
    };

    static void withdraw(const std::shared_ptr<void>& context, int id)
    {
        auto* state = static_cast<State*>(context.get());
        Request request;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const auto at = state->pending.find(id);
            if (at == state->pending.end())
                return;
            request = std::move(at->second);
            state->pending.erase(at);
        }
        request.ended->set_value();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

enum class Answer { AtOnce, InTheHandler, LaterFromAnotherThread, Never, NotWaitedFor };

// How one command of a run ends, and whether its callbacks hold the device.
struct Planned {
    Answer answer;
    bool callbacksHoldTheDevice;
    std::chrono::milliseconds timeout;
};

// Issues the planned commands to a device, lets go of the device while they
// are all still queued or running, lets them end, and checks that the device
// goes once the last of them has ended, long before their time-outs.
void expectGoneWithinAMomentOfTheLastCommand(const std::vector<Planned>& plan)
{
    auto times = std::make_shared<Times>();
    Gate gate;
    Line later; // answered from another thread
    Line silent; // never answered: withdrawn at the time-out
    Line* deviceLine = nullptr;
    std::mutex answersMutex;
    std::map<const Cmd*, Answer> answers;
    auto device = std::make_shared<TimedDevice>(
        std::vector<TestDevice::Registration>{
            handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
                Answer answer;
                {
                    std::lock_guard<std::mutex> lock(answersMutex);
                    answer = answers.at(cmd.get());
                }
                if (answer != Answer::AtOnce)
                    gate.wait();
                if (answer == Answer::AtOnce || answer == Answer::InTheHandler)
                    cb.success(cmd);
                else if (answer == Answer::NotWaitedFor)
                    deviceLine->hold(cmd, cb);
                else if (answer == Answer::LaterFromAnotherThread)
                    later.holdAndWait(cmd, cb);
                else
                    silent.holdAndWait(cmd, cb);
                return cmd;
            }),
        },
        times);
    device->initialize();
    device->ownLine = std::make_shared<Line>();
    deviceLine = device->ownLine.get();

    std::vector<CmdFuture> futures;
    std::size_t answeredLater = 0;
    int expectedCallbacks = 0;
    for (const Planned& p : plan) {
        auto cmd = std::make_shared<Ping>();
        {
            std::lock_guard<std::mutex> lock(answersMutex);
            answers[cmd.get()] = p.answer;
        }
        answeredLater += p.answer == Answer::LaterFromAnotherThread ? 1 : 0;
        expectedCallbacks += p.answer == Answer::NotWaitedFor ? 0 : 1;
        std::shared_ptr<TimedDevice> held = p.callbacksHoldTheDevice ? device : nullptr;
        futures.push_back(device->execAsyncFor(
            cmd,
            CmdResultCallbacks([times, held](std::shared_ptr<Cmd>) { times->callback(); },
                               [times, held](std::shared_ptr<Cmd>, const std::exception&) { times->callback(); }),
            p.timeout));
    }
    // The owner lets go while every command is still queued or running.
    device.reset();
    gate.open();
    if (answeredLater > 0) {
        for (int i = 0; i < 4000 && later.pending() < answeredLater; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(later.pending(), answeredLater);
        later.answerAll();
    }
    for (const CmdFuture& f : futures)
        ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    futures.clear();

    ASSERT_TRUE(times->waitFor(expectedCallbacks, GONE_WITHIN))
        << "the device outlived its commands; callbacks: " << times->callbacks << ", destroyed: " << times->destroyed;
    std::lock_guard<std::mutex> lock(times->mutex);
    if (expectedCallbacks > 0) {
        EXPECT_GE(times->destruction, times->lastCallback) << "the last callback came after the device had gone";
    }
    EXPECT_EQ(later.pending(), 0u);
    EXPECT_EQ(silent.pending(), 0u);
}

// Requests that the handler leaves in the device's own connection, with
// callbacks that hold the device: the executions still waiting there must not
// keep the device (and through it, the connection) alive.
TEST(DeviceRelease, GoesWhileItsRequestsAreLeftInItsConnectionWithCallbacksThatHoldIt)
{
    expectGoneWithinAMomentOfTheLastCommand(
        std::vector<Planned>(200, Planned{Answer::NotWaitedFor, true, 30s}));
}

// Every other way a command ends, a few commands each, half of them with
// callbacks that hold the device.
TEST(DeviceRelease, GoesWithTheLastCommandHoweverItEnds)
{
    std::vector<Planned> plan;
    for (Answer answer : {Answer::AtOnce, Answer::InTheHandler, Answer::LaterFromAnotherThread, Answer::Never}) {
        const std::chrono::milliseconds timeout = answer == Answer::Never ? 300ms : 30s;
        for (int i = 0; i < 4; ++i)
            plan.push_back(Planned{answer, i % 2 == 0, timeout});
    }
    expectGoneWithinAMomentOfTheLastCommand(plan);
}

} // namespace
