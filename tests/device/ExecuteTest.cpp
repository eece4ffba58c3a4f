/*
 * Exercises command execution through TestDevice: execAsync and execAsyncFor pick the handler by
 * the command's dynamic class name, run it on another thread and report to the caller's
 * CmdResultCallbacks at most once. Only then does the CmdFuture become ready and the ended
 * listener run. Outcome gathers what the callbacks saw, and Gate holds handlers so a test decides
 * when they end. The tests cover time-outs that fire while a handler still blocks, time-out
 * listeners registered through cb.execution, and running commands keeping the device alive. Static
 * counters of pending time-outs and worker threads show that finished executions let go at once
 * and that commands start no threads.
 */
#include "tests/device/Gate.h"
#include "tests/device/TestDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace DeviceTest;
using namespace std::chrono_literals;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

// What the callbacks of one execution saw.
struct Outcome {
    // Atomic so the test thread can read the counts without the mutex once the future is ready;
    // the callbacks raise them under the mutex.
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::string failureText;
    std::string failureType;
    // The command given to the last callback, checked to be the one executed.
    std::shared_ptr<Cmd> reported;

    // Both lambdas capture this, so the Outcome must outlive the execution; each test waits for
    // the future or the end before its Outcome goes out of scope.
    CmdResultCallbacks callbacks()
    {
        return CmdResultCallbacks(
            [this](std::shared_ptr<Cmd> cmd) {
                std::lock_guard<std::mutex> lock(mutex);
                reported = cmd;
                ++successes;
            },
            [this](std::shared_ptr<Cmd> cmd, const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex);
                reported = cmd;
                failureText = e.what();
                // The full dynamic name, such as "class std::runtime_error", which the tests use
                // to tell a time-out from a handler's own failure.
                failureType = dynamicTypeName(e);
                ++failures;
            });
    }
};

// A zero limit checks readiness without waiting.
bool readyWithin(const CmdFuture& future, std::chrono::milliseconds limit)
{
    return future.wait_for(limit) == std::future_status::ready;
}

} // namespace

TEST(Execute, DispatchesByTheDynamicClassName)
{
    std::atomic<int> pings{0};
    std::atomic<int> pongs{0};
    std::shared_ptr<Cmd> seen;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            ++pings;
            return cmd;
        }),
        handlerFor<Pong>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            ++pongs;
            seen = cmd;
            cb.success(cmd);
            return cmd;
        }),
    });
    device->initialize();
    EXPECT_EQ(device->getCmdHandlerMap().size(), 2u);
    // Handlers are keyed by the class name in the "class Namespace::Name" form.
    EXPECT_TRUE(device->getCmdHandlerMap().hasHandler("class DeviceTest::Pong"));

    // Held as the base class: the handler is chosen by what the object is.
    std::shared_ptr<Cmd> cmd = std::make_shared<Pong>();
    Outcome outcome;
    CmdFuture future = device->execAsync(cmd, outcome.callbacks(), 30);
    ASSERT_TRUE(readyWithin(future, 5s));
    // The future yields the command the handler returned.
    EXPECT_EQ(future.get(), cmd);
    EXPECT_EQ(seen, cmd);
    EXPECT_EQ(pings, 0);
    EXPECT_EQ(pongs, 1);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.reported, cmd);

    Ping ping;
    Orphan orphan;
    EXPECT_TRUE(device->supports(ping));
    // supports() goes by the object's class: Orphan has no handler registered.
    EXPECT_FALSE(device->supports(orphan));
}

TEST(Execute, InitializeInstallsTheHandlers)
{
    auto device = std::make_shared<TestDevice>();
    EXPECT_EQ(device->installCalls, 0);
    device->initialize();
    EXPECT_EQ(device->installCalls, 1);
}

TEST(Execute, ReturnsAtOnceAndRunsTheHandlerOnAnotherThread)
{
    Gate release;
    std::atomic<bool> started{false};
    std::thread::id handlerThread;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            handlerThread = std::this_thread::get_id();
            started = true;
            // Holds the worker, so the test can see that execAsync has returned while the handler
            // is still running.
            release.wait();
            return cmd;
        }),
    });
    device->initialize();
    CmdFuture future = device->execAsync(std::make_shared<Ping>(), 30);
    // Still not ready after 50 ms: the future waits for the handler, not for execAsync to return.
    EXPECT_FALSE(readyWithin(future, 50ms));
    release.open();
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_TRUE(started);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(Execute, ShortFormsPassTheirCallbacks)
{
    std::atomic<bool> sawSuccess{false};
    std::atomic<bool> sawFailure{false};
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            sawSuccess = static_cast<bool>(cb.success);
            sawFailure = static_cast<bool>(cb.failure);
            if (cb.success) {
                cb.success(cmd);
            }
            return cmd;
        }),
    });
    device->initialize();

    // The form without callbacks hands the handler an empty success and an empty failure.
    ASSERT_TRUE(readyWithin(device->execAsync(std::make_shared<Ping>(), 30), 5s));
    EXPECT_FALSE(sawSuccess);
    EXPECT_FALSE(sawFailure);

    std::atomic<int> calls{0};
    // The form with one callback gives success only; failure stays empty.
    ASSERT_TRUE(readyWithin(device->execAsync(std::make_shared<Ping>(), [&](std::shared_ptr<Cmd>) { ++calls; }, 30), 5s));
    EXPECT_TRUE(sawSuccess);
    EXPECT_FALSE(sawFailure);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(readyWithin(device->execAsync(
                                std::make_shared<Ping>(), [&](std::shared_ptr<Cmd>) { ++calls; },
                                [&](std::shared_ptr<Cmd>, const std::exception&) { calls += 100; }, 30),
                            5s));
    EXPECT_TRUE(sawSuccess);
    // With both given, both reach the handler; calls at 2, not 101 or more, shows that the failure
    // lambda was never called.
    EXPECT_TRUE(sawFailure);
    EXPECT_EQ(calls, 2);
}

// Whatever a handler does with its callbacks, the caller hears at most once.
TEST(Execute, AtMostOneCallbackPerExecution)
{
    // A successes and failures of -1 mark a race in which either callback may win, so only their
    // sum is checked.
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<Cmd>, CmdResultCallbacks)> body;
        int successes;
        int failures;
    };
    const std::runtime_error boom("boom");
    const std::vector<Case> cases = {
        {"success twice",
         [](std::shared_ptr<Cmd> c, CmdResultCallbacks cb) {
             cb.success(c);
             cb.success(c);
         },
         1, 0},
        {"failure then success",
         [&](std::shared_ptr<Cmd> c, CmdResultCallbacks cb) {
             cb.failure(c, boom);
             // A failure first: the later success must be dropped.
             cb.success(c);
         },
         0, 1},
        {"success then failure",
         [&](std::shared_ptr<Cmd> c, CmdResultCallbacks cb) {
             cb.success(c);
             cb.failure(c, boom);
         },
         1, 0},
        {"success then throw",
         [](std::shared_ptr<Cmd> c, CmdResultCallbacks cb) {
             // An exception after success must not add a failure report.
             cb.success(c);
             throw std::runtime_error("after success");
         },
         1, 0},
        {"callbacks from two threads",
         [](std::shared_ptr<Cmd> c, CmdResultCallbacks cb) {
             // Two threads race to report, and whichever comes first is the one kept; join before
             // returning keeps the captured references valid.
             std::thread other([&] { cb.failure(c, std::runtime_error("other")); });
             cb.success(c);
             other.join();
         },
         -1, -1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto body = testCase.body;
        auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
            handlerFor<Ping>([body](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
                body(cmd, cb);
                return cmd;
            }),
        });
        device->initialize();
        Outcome outcome;
        ASSERT_TRUE(readyWithin(device->execAsync(std::make_shared<Ping>(), outcome.callbacks(), 30), 5s));
        if (testCase.successes < 0) {
            EXPECT_EQ(outcome.successes + outcome.failures, 1);
        } else {
            EXPECT_EQ(outcome.successes, testCase.successes);
            EXPECT_EQ(outcome.failures, testCase.failures);
        }
    }
}

// The handler decides by the callbacks it gets whether to wait for the
// device, so an empty callback must reach it empty.
TEST(Execute, EmptyCallbacksReachTheHandlerEmpty)
{
    std::atomic<int> seen{-1};
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            // One bit per callback that arrived, 1 for success and 2 for failure, so the values 0
            // to 3 cover every mix.
            seen = (cb.success ? 1 : 0) + (cb.failure ? 2 : 0);
            return cmd;
        }),
    });
    device->initialize();
    const std::vector<std::pair<CmdResultCallbacks, int>> cases = {
        {CmdResultCallbacks(), 0},
        {CmdResultCallbacks([](std::shared_ptr<Cmd>) {}), 1},
        {CmdResultCallbacks(nullptr, [](std::shared_ptr<Cmd>, const std::exception&) {}), 2},
        {CmdResultCallbacks([](std::shared_ptr<Cmd>) {}, [](std::shared_ptr<Cmd>, const std::exception&) {}), 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(readyWithin(device->execAsync(std::make_shared<Ping>(), c.first, 30), 5s));
        EXPECT_EQ(seen, c.second);
    }
}

TEST(Execute, AnExceptionLeavingTheHandlerFailsTheCommand)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string text;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"runtime_error", [] { throw std::runtime_error("Type is not convertible to int"); },
         "Type is not convertible to int", "class std::runtime_error"},
        {"future_error", [] { std::future<int>().get(); }, "", "class std::future_error"},
        {"framework exception", [] { throw Ex::CmdResponseParseException("Failed to extract x"); },
         "Failed to extract x", "class Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException"},
        {"not a std::exception", [] { throw 42; }, "class DeviceTest::Ping threw an unknown exception",
         "class Tavrenna::Ostrabel::Device::Exceptions::DeviceException"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto thrower = testCase.thrower;
        auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
            handlerFor<Ping>([thrower](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
                thrower();
                return cmd;
            }),
        });
        device->initialize();
        Outcome outcome;
        auto cmd = std::make_shared<Ping>();
        CmdFuture future = device->execAsync(cmd, outcome.callbacks(), 30);
        ASSERT_TRUE(readyWithin(future, 5s));
        // On failure the future still yields the command.
        EXPECT_EQ(future.get(), cmd);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_NE(outcome.failureText.find(testCase.text), std::string::npos) << outcome.failureText;
        EXPECT_EQ(outcome.failureType, testCase.type);
    }
}

TEST(Execute, AClassWithoutHandlerFailsNamingTheClass)
{
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) { return cmd; }),
    });
    device->initialize();
    Outcome outcome;
    auto cmd = std::make_shared<Orphan>();
    CmdFuture future = device->execAsync(cmd, outcome.callbacks(), 30);
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_EQ(future.get(), cmd);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureType, "class Tavrenna::Ostrabel::Device::Exceptions::CmdHandlerNotFoundException");
    // The whole text is checked: the fixed wording around the class name of the command.
    EXPECT_EQ(outcome.failureText, "No command handler is registered for class DeviceTest::Orphan.");

    // Without callbacks the future still becomes ready.
    ASSERT_TRUE(readyWithin(device->execAsync(std::make_shared<Orphan>(), 30), 5s));
}

TEST(Execute, AnEmptyCommandFailsAndTheFutureIsReady)
{
    auto device = std::make_shared<TestDevice>();
    device->initialize();
    Outcome outcome;
    // A null command is reported as one failure, and the future yields null.
    CmdFuture future = device->execAsync(nullptr, outcome.callbacks(), 30);
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_EQ(future.get(), nullptr);
    EXPECT_EQ(outcome.failures, 1);
}

// A handler that never calls back (it waits for an answer that does not
// come): the time-out reports, even while the handler thread is blocked, and
// the callback that the handler makes afterwards is dropped.
TEST(Execute, TimeOutFiresWhileTheHandlerBlocksAndDropsTheLateCallback)
{
    Gate release;
    std::atomic<bool> handlerDone{false};
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            release.wait();
            cb.success(cmd);
            handlerDone = true;
            return cmd;
        }),
    });
    device->initialize();
    Outcome outcome;
    auto cmd = std::make_shared<Ping>();
    const auto start = std::chrono::steady_clock::now();
    // execAsyncFor takes a duration, here 100 ms; execAsync counts in seconds.
    CmdFuture future = device->execAsyncFor(cmd, outcome.callbacks(), 100ms);
    ASSERT_TRUE(readyWithin(future, 5s));
    // The time-out is reported no earlier than its 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // The handler is still held by the gate when the time-out is reported.
    EXPECT_FALSE(handlerDone);
    EXPECT_EQ(future.get(), cmd);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureType, "class Tavrenna::Ostrabel::Device::Exceptions::CmdTimeOutException");
    EXPECT_NE(outcome.failureText.find("class DeviceTest::Ping"), std::string::npos) << outcome.failureText;

    release.open();
    // Polls for up to 5 s (500 times 10 ms) for the released handler to make its late success
    // call.
    for (int i = 0; i < 500 && !handlerDone; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(handlerDone);
    // The late success was dropped: the counts are the same as right after the time-out.
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.failures, 1);
}

// The public form counts its time-out in seconds.
TEST(Execute, TimeOutArgumentIsInSeconds)
{
    // Shared with the handler, which may still be waking up when the test ends.
    auto release = std::make_shared<Gate>();
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([release](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            release->wait();
            return cmd;
        }),
    });
    device->initialize();
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    CmdFuture future = device->execAsync(std::make_shared<Ping>(), outcome.callbacks(), 1);
    // With 1 second the future is not ready at 700 ms but is after 1 s; read as milliseconds it
    // would have been ready almost at once.
    EXPECT_FALSE(readyWithin(future, 700ms));
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(outcome.failures, 1);
    // The gate is opened only after the checks; the shared_ptr keeps it alive for the handler
    // thread after the test's locals are gone.
    release->open();
}

// A caller that waits on the future reads what its callback stored, so the
// time-out must not make the future ready while a callback still runs.
TEST(Execute, FutureWaitsForARunningCallbackAtTimeOut)
{
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            cb.success(cmd);
            return cmd;
        }),
    });
    device->initialize();
    Gate entered;
    Gate release;
    std::atomic<bool> stored{false};
    const auto start = std::chrono::steady_clock::now();
    CmdFuture future = device->execAsyncFor(std::make_shared<Ping>(),
                                            CmdResultCallbacks([&](std::shared_ptr<Cmd>) {
                                                entered.open();
                                                release.wait();
                                                stored = true;
                                            }),
                                            400ms);
    // The callback must be running before the 400 ms time-out, so that the time-out finds it still
    // at work.
    ASSERT_TRUE(entered.wait(400ms)) << "the handler did not start before the time-out";
    // Well past the time-out, the callback still runs: the future must wait.
    std::this_thread::sleep_until(start + 700ms);
    // A zero wait: the future must not be ready while the callback is still held.
    EXPECT_FALSE(readyWithin(future, 0ms));
    release.open();
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_TRUE(stored);
}

// A failure exception built on the handler's stack reaches the caller as a
// copy of the same type.
TEST(Execute, FailureExceptionIsCopiedWithItsType)
{
    const void* original = nullptr;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            // The exception lives on the handler's stack and is destroyed as the handler returns,
            // so the caller's callback must get a copy of it.
            Ex::CmdResponseIndicatesFailureException e("class DeviceTest::Ping", "{\"id\":1}\n", "{\"error\":1}\n");
            original = &e;
            cb.failure(cmd, e);
            return cmd;
        }),
    });
    device->initialize();
    const void* received = nullptr;
    std::string request;
    CmdFuture future = device->execAsync(
        std::make_shared<Ping>(), nullptr,
        [&](std::shared_ptr<Cmd>, const std::exception& e) {
            received = &e;
            if (auto* typed = dynamic_cast<const Ex::CmdResponseIndicatesFailureException*>(&e)) {
                request = typed->getRequest();
            }
        },
        30);
    ASSERT_TRUE(readyWithin(future, 5s));
    EXPECT_NE(received, nullptr);
    // A different address shows that a copy arrived; the dynamic_cast and getRequest show that it
    // kept its type and request.
    EXPECT_NE(received, original);
    EXPECT_EQ(request, "{\"id\":1}\n");
}

// The device stays alive while a command of it is queued or running, even
// when the caller drops its last reference; the handler may use the device.
TEST(Execute, DeviceDroppedWhileCommandsRunStaysAliveUntilTheyEnd)
{
    Gate release;
    TestDevice* raw = nullptr;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&release, &raw](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            release.wait();
            ++raw->touched; // the device must still be there
            if (cb.success) {
                cb.success(cmd);
            }
            return cmd;
        }),
    });
    raw = device.get();
    device->initialize();
    std::weak_ptr<TestDevice> weak = device;

    std::vector<CmdFuture> futures;
    std::atomic<int> successes{0};
    for (int i = 0; i < 20; ++i) {
        futures.push_back(device->execAsync(std::make_shared<Ping>(), [&](std::shared_ptr<Cmd>) { ++successes; }, 30));
    }
    // Drops the test's last reference while all 20 handlers wait on the gate.
    device.reset();
    EXPECT_FALSE(weak.expired());
    release.open();
    for (const CmdFuture& f : futures) {
        ASSERT_TRUE(readyWithin(f, 10s));
    }
    EXPECT_EQ(successes, 20);
    // The device goes only after the executions let go, which may follow the futures, so expiry is
    // polled for up to 5 s.
    for (int i = 0; i < 500 && !weak.expired(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(weak.expired());
}

// Dropping the device while its commands time out and their handlers are
// still blocked: the handlers finish later, then the device goes.
TEST(Execute, DeviceDroppedAfterTimeOutWhileHandlersBlock)
{
    auto release = std::make_shared<Gate>();
    std::weak_ptr<TestDevice> weak;
    {
        auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
            handlerFor<Ping>([release](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
                release->wait();
                cb.success(cmd);
                return cmd;
            }),
        });
        device->initialize();
        weak = device;
        std::vector<CmdFuture> futures;
        for (int i = 0; i < 5; ++i) {
            futures.push_back(device->execAsyncFor(
                std::make_shared<Ping>(),
                CmdResultCallbacks([](std::shared_ptr<Cmd>) {}, [](std::shared_ptr<Cmd>, const std::exception&) {}),
                20ms));
        }
        for (const CmdFuture& f : futures) {
            ASSERT_TRUE(readyWithin(f, 5s));
        }
    }
    // Handlers still blocked keep the device alive, even though their executions have timed out.
    EXPECT_FALSE(weak.expired());
    release->open();
    for (int i = 0; i < 500 && !weak.expired(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(weak.expired());
}

// Many handlers blocked at once (hundreds of projectors with a few commands
// each) must all get a thread: none waits for another to finish.
TEST(Execute, ManyBlockedHandlersAllRunAtOnce)
{
    // 600 handlers blocked at once: a pool with fewer threads than this would never reach running
    // == kCommands.
    constexpr int kCommands = 600;
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    Gate release;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++running;
                cv.notify_all();
            }
            // A bounded wait, so the handlers end within 30 s even if the test fails before
            // opening the gate.
            release.wait(30s);
            return cmd;
        }),
    });
    device->initialize();
    std::vector<CmdFuture> futures;
    for (int i = 0; i < kCommands; ++i) {
        futures.push_back(device->execAsync(std::make_shared<Ping>(), 30));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 20s, [&] { return running == kCommands; })) << running;
    }
    release.open();
    for (const CmdFuture& f : futures) {
        ASSERT_TRUE(readyWithin(f, 20s));
    }
}

TEST(Execute, WaitForBlocksAboutTheGivenTime)
{
    auto device = std::make_shared<TestDevice>();
    const auto start = std::chrono::steady_clock::now();
    // waitFor counts in milliseconds, here 50.
    device->waitFor(50);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// A failure callback that throws must not keep the future from becoming
// ready, whether the framework reports a handler's exception or a time-out.
TEST(Execute, AThrowingFailureCallbackStillCompletesTheExecution)
{
    auto release = std::make_shared<Gate>();
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd>, CmdResultCallbacks) -> std::shared_ptr<Cmd> {
            throw std::runtime_error("handler failed");
        }),
        handlerFor<Pong>([release](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            release->wait();
            return cmd;
        }),
    });
    device->initialize();
    std::atomic<int> calls{0};
    // A failure callback that counts and then throws; it is used for a handler's exception (Ping)
    // and for a time-out (Pong after 50 ms).
    const CmdResultCallbacks throwing(nullptr, [&](std::shared_ptr<Cmd>, const std::exception&) {
        ++calls;
        throw std::logic_error("callback failed");
    });
    EXPECT_TRUE(readyWithin(device->execAsyncFor(std::make_shared<Ping>(), throwing, 5000ms), 5s));
    EXPECT_TRUE(readyWithin(device->execAsyncFor(std::make_shared<Pong>(), throwing, 50ms), 5s));
    // One call each, and both futures became ready despite the throws.
    EXPECT_EQ(calls, 2);
    // The Pong handler is still blocked; the shared gate outlives the test's scope.
    release->open();
}

namespace {

// A stand-in for what works for a handler: it learns of the time-out through
// the execution the callbacks carry.
struct TimeOutProbe {
    std::mutex mutex;
    std::vector<int> tags;
    Gate released;

    // The form onTimeOut calls back: the context is the TimeOutProbe itself, held as
    // shared_ptr<void>, with the tag given at registration.
    static void heard(const std::shared_ptr<void>& context, int tag)
    {
        auto* probe = static_cast<TimeOutProbe*>(context.get());
        {
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->tags.push_back(tag);
        }
        // Opened after the tag is stored, so a waiter always finds it.
        probe->released.open();
    }
    std::vector<int> heardTags()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tags;
    }
};

} // namespace

// What a handler leaves waiting (a request, say) ends at the time-out, right
// after the caller was told; nothing is told when the command ends in time.
TEST(Execute, TimeOutListenersEndWhatStillWorksForTheCommand)
{
    auto probe = std::make_shared<TimeOutProbe>();
    auto gone = std::make_shared<TimeOutProbe>();
    std::atomic<bool> timedOutSeen{false};
    std::atomic<int> failuresWhenHeard{-1};
    Outcome outcome;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            // Nothing has timed out as the handler starts.
            EXPECT_FALSE(cb.execution->hasTimedOut());
            cb.execution->onTimeOut(probe, 7, &TimeOutProbe::heard);
            {
                // The shared_ptr dies at the end of this statement, so the weak_ptr is already
                // expired when it is registered, and tag 8 must never be heard.
                std::weak_ptr<void> expired = std::make_shared<int>(0);
                cb.execution->onTimeOut(expired, 8, &TimeOutProbe::heard); // its context is gone: skipped
            }
            // Blocks until the time-out calls heard with tag 7.
            EXPECT_TRUE(probe->released.wait());
            // Taken as the listener is heard: 1 shows that the caller was told of the time-out
            // before the listener ran.
            failuresWhenHeard = outcome.failures.load();
            timedOutSeen = cb.execution->hasTimedOut();
            // Too late: heard at once, on this thread.
            cb.execution->onTimeOut(probe, 9, &TimeOutProbe::heard);
            return cmd;
        }),
        handlerFor<Pong>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            // Pong ends in time, so its listener (tag 1) must never run; the 200 ms sleep below
            // goes past its 100 ms deadline.
            cb.execution->onTimeOut(gone, 1, &TimeOutProbe::heard);
            cb.success(cmd);
            return cmd;
        }),
    });
    device->initialize();

    CmdFuture timedOut = device->execAsyncFor(std::make_shared<Ping>(), outcome.callbacks(), 100ms);
    Outcome inTime;
    CmdFuture finished = device->execAsyncFor(std::make_shared<Pong>(), inTime.callbacks(), 100ms);
    ASSERT_TRUE(readyWithin(timedOut, 5s));
    ASSERT_TRUE(readyWithin(finished, 5s));
    // Tag 9 comes from the handler thread after it wakes, so both tags are polled for up to 5 s.
    for (int i = 0; i < 500 && probe->heardTags().size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    // 7 from the time-out, then 9 from the late registration; 8 never.
    EXPECT_EQ(probe->heardTags(), (std::vector<int>{7, 9}));
    EXPECT_TRUE(timedOutSeen);
    EXPECT_EQ(failuresWhenHeard, 1);
    EXPECT_EQ(outcome.failureType, "class Tavrenna::Ostrabel::Device::Exceptions::CmdTimeOutException");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(gone->heardTags().empty());
    EXPECT_EQ(inTime.successes, 1);
}

// A handler that returns without calling either callback (it does not wait
// for the answer to what it sent) leaves its listeners to the time-out: what
// it left waiting still ends then, while it waits. What has ended before
// (its holder let go of the execution) leaves the time-outs at once.
TEST(Execute, TimeOutListenersOfAnUntoldHandlerStillHearTheTimeOut)
{
    std::mutex mutex;
    // Copies of the callbacks keep the execution alive after the handler returns; clearing them is
    // what lets it go.
    std::vector<CmdResultCallbacks> held; // as a connection holds a request's callbacks
    std::shared_ptr<TimeOutProbe> probe;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            std::lock_guard<std::mutex> lock(mutex);
            // probe is read under the mutex because the test replaces it for each case.
            cb.execution->onTimeOut(probe, 3, &TimeOutProbe::heard);
            held.push_back(cb);
            return cmd;
        }),
    });
    device->initialize();
    struct Case {
        const char* name;
        bool answeredInTime; // the holder lets go before the time-out
    } cases[] = {{"left waiting", false}, {"answered in time", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            probe = std::make_shared<TimeOutProbe>();
        }
        // The count of pending time-outs before this case, to see this execution's entry leave.
        const std::size_t scheduledBefore = ReconnectableBaseDevice::scheduledTimeOuts();
        Outcome outcome;
        // At 60 s the time-out cannot come within the case; at 100 ms it comes well within the 30
        // s wait below.
        const auto timeout = c.answeredInTime ? 60000ms : 100ms;
        CmdFuture future = device->execAsyncFor(std::make_shared<Ping>(), outcome.callbacks(), timeout);
        // Ready as the handler returns, even with a 60 s time-out, since the handler reports
        // nothing and the command has ended.
        ASSERT_TRUE(readyWithin(future, 5s));
        {
            std::lock_guard<std::mutex> lock(mutex);
            ASSERT_EQ(held.size(), 1u);
        }
        if (c.answeredInTime) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                held.clear();
            }
            // Polls for up to 10 s for the entry to leave after the last copy of the callbacks is
            // released.
            for (int i = 0; i < 1000 && ReconnectableBaseDevice::scheduledTimeOuts() != scheduledBefore; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(ReconnectableBaseDevice::scheduledTimeOuts(), scheduledBefore);
            EXPECT_TRUE(probe->heardTags().empty());
        } else {
            EXPECT_TRUE(probe->released.wait(30s));
            EXPECT_EQ(probe->heardTags(), std::vector<int>{3});
            std::lock_guard<std::mutex> lock(mutex);
            // The caller was never told: the command had ended as it returned.
            EXPECT_FALSE(held.front().execution->hasTimedOut());
            held.clear();
        }
        // In neither case is the caller told anything: the handler never called back, and the
        // time-out came after the command had ended.
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
}

// A finished execution leaves the time-outs at once, however far its
// deadline; one still running stays until it ends.
TEST(Execute, FinishedExecutionsLeaveTheTimeOutsAtOnce)
{
    Gate release;
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            cb.success(cmd);
            return cmd;
        }),
        handlerFor<Pong>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
            release.wait();
            return cmd;
        }),
    });
    device->initialize();
    const std::size_t before = ReconnectableBaseDevice::scheduledTimeOuts();
    // Pong blocks on the gate, so its entry stays scheduled, while the 100 Pings succeed at once.
    CmdFuture blocked = device->execAsync(std::make_shared<Pong>(), 30);
    std::vector<CmdFuture> finished;
    for (int i = 0; i < 100; ++i)
        finished.push_back(device->execAsync(std::make_shared<Ping>(), 30));
    for (const CmdFuture& f : finished)
        ASSERT_TRUE(readyWithin(f, 5s));
    // Only the blocked Pong's entry remains: each finished Ping left despite its 30 s deadline.
    EXPECT_EQ(ReconnectableBaseDevice::scheduledTimeOuts(), before + 1);
    release.open();
    ASSERT_TRUE(readyWithin(blocked, 5s));
    EXPECT_EQ(ReconnectableBaseDevice::scheduledTimeOuts(), before);
}

// Every device holds a worker thread of its own: one command to each of many
// devices at once runs without starting a thread.
TEST(Execute, ACommandToEveryDeviceStartsNoThread)
{
    // Devices left from earlier tests would make the thread count below unreliable; the message
    // gives how many are still live.
    ASSERT_TRUE(poolAtRest()) << ReconnectableBaseDevice::liveDevices() << " devices of other tests still live";
    constexpr int DEVICES = 16;
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    Gate release;
    std::vector<std::shared_ptr<TestDevice>> devices;
    for (int i = 0; i < DEVICES; ++i) {
        devices.push_back(std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
            handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++running;
                }
                cv.notify_all();
                release.wait();
                return cmd;
            }),
        }));
        devices.back()->initialize();
    }
    // Read after all devices are made and initialized, before any command is sent.
    const std::size_t before = ReconnectableBaseDevice::workerThreads();
    std::vector<CmdFuture> futures;
    for (auto& device : devices)
        futures.push_back(device->execAsync(std::make_shared<Ping>(), 30));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return running == DEVICES; }));
    }
    // 16 commands blocked on 16 devices at once, and the worker count has not grown: each ran on a
    // thread counted before.
    EXPECT_EQ(ReconnectableBaseDevice::workerThreads(), before);
    release.open();
    for (const CmdFuture& f : futures)
        ASSERT_TRUE(readyWithin(f, 5s));
}

namespace DeviceTest {
// Declared in DeviceTest, so their class names take the "class DeviceTest::..." form like Ping's.
struct Silent : Cmd {};
struct Thrower : Cmd {};
struct Sleeper : Cmd {};
} // namespace DeviceTest

// The caller hears once that an execution has ended, whatever became of it,
// after its future is ready and after any callback has returned; a time-out
// ends it while the handler still blocks, and a late callback then changes
// nothing. The handler never gets the end listener.
TEST(Execute, TheEndListenerHearsOnceThatAnExecutionHasEnded)
{
    Gate release;
    std::atomic<bool> lateHandlerDone{false};
    std::atomic<bool> handlerSawListener{false};
    const auto throwsFailure = [](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
        cb.failure(cmd, std::runtime_error("refused"));
        return cmd;
    };
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            // Stays false only if every call of the Ping handler got an empty ended.
            handlerSawListener = handlerSawListener || bool(cb.ended);
            cb.success(cmd);
            return cmd;
        }),
        handlerFor<Pong>(throwsFailure),
        handlerFor<Silent>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) { return cmd; }),
        handlerFor<Thrower>([](std::shared_ptr<Cmd>, CmdResultCallbacks) -> std::shared_ptr<Cmd> {
            throw std::runtime_error("broken handler");
        }),
        handlerFor<Sleeper>([&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks cb) {
            release.wait();
            cb.success(cmd);
            lateHandlerDone = true;
            return cmd;
        }),
    });
    device->initialize();

    struct Case {
        const char* name;
        std::shared_ptr<Cmd> cmd;
        std::chrono::milliseconds timeout;
        int successes;
        int failures;
    };
    // Six ways an execution can end, with the reports the caller should get; the Sleeper's 100 ms
    // time-out gives one failure while its handler still blocks.
    const Case cases[] = {
        {"success", std::make_shared<Ping>(), 5000ms, 1, 0},
        {"failure", std::make_shared<Pong>(), 5000ms, 0, 1},
        {"neither callback", std::make_shared<Silent>(), 5000ms, 0, 0},
        {"the handler throws", std::make_shared<Thrower>(), 5000ms, 0, 1},
        {"no handler", std::make_shared<Orphan>(), 5000ms, 0, 1},
        {"the time-out passes while the handler blocks", std::make_shared<Sleeper>(), 100ms, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        std::atomic<int> ends{0};
        std::atomic<int> reportsWhenEnded{-1};
        // Starts true, so the Sleeper check fails unless the listener records the handler as not
        // yet done.
        std::atomic<bool> handlerDoneWhenEnded{true};
        CmdResultCallbacks callbacks = outcome.callbacks();
        callbacks.ended = [&] {
            // The reports made so far when the end is told, to show that any callback returned
            // first.
            reportsWhenEnded = outcome.successes + outcome.failures;
            handlerDoneWhenEnded = lateHandlerDone.load();
            ++ends;
        };
        const CmdFuture future = device->execAsyncFor(c.cmd, callbacks, c.timeout);
        // Polls for up to 5 s for the end listener.
        for (int i = 0; i < 500 && ends == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ends, 1);
        EXPECT_TRUE(readyWithin(future, 0ms)) << "the future is ready before the end is told";
        EXPECT_EQ(reportsWhenEnded, c.successes + c.failures) << "a callback has returned before the end is told";
        // Only the Sleeper case blocks, and only it is released here.
        if (dynamic_cast<Sleeper*>(c.cmd.get())) {
            EXPECT_FALSE(handlerDoneWhenEnded) << "the time-out ends the execution, not the handler";
            release.open();
            for (int i = 0; i < 500 && !lateHandlerDone; ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(lateHandlerDone);
        }
        // A further 50 ms, so a second end or a late report would show in the checks below.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, c.failures);
    }
    EXPECT_FALSE(handlerSawListener);

    // An end listener that throws is logged; the execution still ends.
    CmdResultCallbacks throwing;
    throwing.ended = [] { throw std::runtime_error("listener failed"); };
    EXPECT_TRUE(readyWithin(device->execAsyncFor(std::make_shared<Ping>(), throwing, 5000ms), 5s));
}
