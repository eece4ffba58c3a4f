// One command of every catalogue class executed on a device whose projector
// never answers, or answers every request with garbage: each execution ends
// within its time-out (its future is ready, at most one callback came, and it
// was no missing handler), and every handler returns, so that no framework
// thread stays blocked on the device. All commands of a run are executed at
// once.

#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/CatalogueCommands.h"

#include <QElapsedTimer>

#include <json/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace Dev = Tavrenna::Ostrabel::Device;
using Belvane::Testing::catalogueCommands;
using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::ready;
using CommandEndToEnd::waitUntil;

struct Projector {
    const char* name;
    // The projector's answer to every request; null: it never answers.
    const char* answer;
};

// The answers: no answer at all, and answers of every wrong shape. "id" and
// "jsonrpc" are added from the request.
const Projector kProjectors[] = {
    {"Silent", nullptr},
    {"ResultIsAText", R"({"result":"garbage"})"},
    {"ResultIsANegativeNumber", R"({"result":-7})"},
    {"ResultIsAHugeNumber", R"({"result":1e300})"},
    {"ResultIsAMixedArray", R"({"result":[[],"x",-1,{"a":null},true]})"},
    {"ResultHasMembersOfEveryWrongType", R"({"result":{"value":"x","result":[1],"items":"y","list":{},"state":[],
                                             "version":"v","name":7,"code":{},"data":null}})"},
    {"ErrorIsAText", R"({"error":"garbage"})"},
    {"NeitherResultNorError", R"({"noise":[1,2,3]})"},
};

void PrintTo(const Projector& projector, std::ostream* os)
{
    *os << projector.name;
}

Json::Value parsed(const char* text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &value, &errors)) << errors;
    return value;
}

// The execution of one catalogue class.
struct Execution {
    const Belvane::Testing::CatalogueCommand* entry;
    std::weak_ptr<Dev::Cmd> command;
    Dev::CmdFuture future;
    Callbacks callbacks;
};

class CatalogueTimeOut : public CommandEndToEnd::ConnectedDeviceTest,
                         public ::testing::WithParamInterface<Projector> {
protected:
    CatalogueTimeOut() : ConnectedDeviceTest(171) {}
};

TEST_P(CatalogueTimeOut, EveryClassEndsWithinItsTimeOut)
{
    const Projector& projector = GetParam();
    if (projector.answer) {
        const Json::Value answer = parsed(projector.answer);
        this->projector.setDefaultReply(Reply::message([answer](const Json::Value&) { return answer; }));
    } else {
        this->projector.setDefaultReply(Reply::silent());
    }
    // The connection waits a minute for each answer: whatever ends before
    // that was ended by the commands' own time-out.
    connect(60000);

    // Against garbage most answers come long before the time-out; against
    // silence the time-out ends every command that sent a request. Every
    // command is handed over at once, so their time-outs all start together
    // while the connection carries their requests one after another.
    const int timeOutSeconds = 3;
    const int latenessMs = 30000; // all that a loaded machine needs to end the executions

    std::vector<Execution> runs;
    runs.reserve(catalogueCommands().size());
    QElapsedTimer clock;
    clock.start();
    for (const auto& entry : catalogueCommands()) {
        const std::shared_ptr<Dev::Cmd> command = entry.make();
        Execution run{&entry, command, {}, {}};
        run.future = device->execAsync(command, run.callbacks.both(), timeOutSeconds);
        runs.push_back(std::move(run));
    }
    const qint64 deadline = clock.elapsed() + timeOutSeconds * 1000 + latenessMs;

    int successes = 0;
    int failures = 0;
    int timedOut = 0;
    std::string late;
    for (const Execution& run : runs) {
        SCOPED_TRACE(run.entry->typeName);
        if (!ready(run.future, int(std::max<qint64>(0, deadline - clock.elapsed())))) {
            late += "\n  " + run.entry->typeName;
            continue;
        }
        EXPECT_LE(run.callbacks.successes() + run.callbacks.failures(), 1);
        EXPECT_NE(run.callbacks.failureType(), Dev::typeName<Dev::Exceptions::CmdHandlerNotFoundException>());
        successes += run.callbacks.successes();
        failures += run.callbacks.failures();
        if (run.callbacks.failureType() == Dev::typeName<Dev::Exceptions::CmdTimeOutException>())
            ++timedOut;
    }
    EXPECT_TRUE(late.empty()) << "still running after the time-out:" << late;
    RecordProperty("successes", successes);
    RecordProperty("failures", failures);
    RecordProperty("timedOut", timedOut);
    if (projector.answer) {
        EXPECT_LT(timedOut, int(runs.size()) / 2) << "most commands had their answer";
    } else {
        EXPECT_EQ(successes, 0) << "no answer is no success";
    }

    // Every handler has returned: the framework's threads hold the device
    // while they run a command of it.
    for (Execution& run : runs)
        run.future = Dev::CmdFuture();
    const bool released = waitUntil([this] { return device.use_count() == 1; }, latenessMs);
    if (!released) {
        // Of the commands still held, one is the hanging one. (A command whose
        // handler does not wait stays in the connection until its answer, and
        // the one written last until the connection stops waiting for it.)
        std::string held;
        for (const Execution& run : runs) {
            if (run.entry->kind != "WATCH" && !run.command.expired())
                held += "\n  " + run.entry->typeName;
        }
        ADD_FAILURE() << "handlers still running; commands still held:" << held;
    }
}

INSTANTIATE_TEST_SUITE_P(Projectors, CatalogueTimeOut, ::testing::ValuesIn(kProjectors),
                         [](const ::testing::TestParamInfo<Projector>& info) { return info.param.name; });

} // namespace
