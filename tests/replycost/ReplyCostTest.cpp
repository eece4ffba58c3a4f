// What a projector's refusals and notifications cost, whatever their shape:
// one row per path a failure text is made on (a refused command, a refused
// watch, an error without a message, a notification a watch cannot take, a
// refusal of 15 MiB). Each row checks what the failure callback gets, how the
// refusal is told (its reason, or that it was refused when it has none), what
// is logged, that every failure text stays within its bound and says when it
// was cut, and how many bytes the whole process built while handling it, as
// a multiple of the message's length. A notification of 4 MB of deep arrays
// would make far more values than its length allows: it is dropped unread,
// with one warning. The fake projector is on 127.58.14.1.

#include "dravo/commands/Commands.h"
#include "dravo/connection/PendingRequestTable.h"
#include "dravo/connection/RegisteredWatchList.h"
#include "platform/device/Exceptions.h"
#include "protocol/BoundedStyledWriter.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/LogCapture.h"

#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::Received;
using CommandEndToEnd::waitUntil;
using Tavrenna::Ostrabel::Protocol::BoundedStyledWriter;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

constexpr std::size_t MIB = 1024 * 1024;
// A failure text: the command's type name, the request and the reply's
// styled text within its bound.
constexpr std::size_t FAILURE_TEXT_BOUND = BoundedStyledWriter::BOUND + 1024;
// What handling a message may build: a few times its length, beyond what
// the reader may build for the values of a message of any length.
constexpr std::size_t BYTES_PER_BYTE = 4;
constexpr std::size_t READER_ALLOWANCE = 16 * MIB;
const std::string CUT_MARK = " bytes in all]";
const std::string ID_MARK = "@ID@";

// Arrays 990 deep side by side, some bytes of them: few values (one a
// byte), but each level indents its lines by three blanks more.
std::string nestedArrays(std::size_t bytes)
{
    const std::string one = std::string(990, '[') + "0" + std::string(990, ']');
    std::string text = "[" + one;
    while (text.size() < bytes)
        text += "," + one;
    return text + "]";
}

std::string refusal(const std::string& error)
{
    return R"({"error":)" + error + R"(,"id":@ID@,"jsonrpc":"2.0"})";
}

std::string notification(const std::string& code, const std::string& value)
{
    return R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":")" + code + R"(","value":)" + value + "}}";
}

// How the connection told the request's end: of a reason, its length and
// its beginning only, so that the record itself builds nothing of a long one.
struct Ended {
    std::mutex mutex;
    int count = 0;
    Dv::RequestEnd end = Dv::RequestEnd::Answered;
    std::size_t reasonLength = 0;
    std::string reasonBeginning;
};

class ReplyCostTest : public ::testing::Test {
protected:
    ReplyCostTest() : projector(QStringLiteral("127.58.14.1"), 0) {}

    void SetUp() override
    {
        ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
        communicator = std::make_shared<Dv::DravoDeviceCommunicator>();
        communicator->pendingRequests()->setEndedListener(
            [record = ended](const std::shared_ptr<Fw::Cmd>&, Dv::RequestEnd end, const std::string& reason,
                             const Json::Value&) {
                std::lock_guard<std::mutex> lock(record->mutex);
                ++record->count;
                record->end = end;
                record->reasonLength = reason.size();
                record->reasonBeginning = reason.substr(0, 64);
            });
        communicator->establishConnection(projector.addressStd(), projector.port(), 5, 60000);
        ASSERT_TRUE(waitUntil([this] { return communicator->isConnected(); }, 10000));
        device = std::make_shared<Dv::DravoDevice>(communicator);
        device->initialize();
    }

    void TearDown() override
    {
        device.reset();
        communicator.reset();
        waitUntil([] { return false; }, 20);
    }

    // The message with the id of the nth request of the method, framed.
    QByteArray framed(std::string message, const std::string& method, size_t nth)
    {
        const auto at = message.find(ID_MARK);
        if (at != std::string::npos) {
            const auto request = projector.waitForRequest(method, 10000, nth);
            EXPECT_TRUE(request.has_value()) << "no " << method << " request";
            message.replace(at, ID_MARK.size(), std::to_string(request ? request->id : 0));
        }
        QByteArray bytes(message.data(), int(message.size()));
        bytes.append('\0');
        return bytes;
    }

    FakeProjector projector;
    std::shared_ptr<Dv::DravoDeviceCommunicator> communicator;
    std::shared_ptr<Dv::DravoDevice> device;
    std::shared_ptr<Ended> ended = std::make_shared<Ended>();
};

} // namespace

TEST_F(ReplyCostTest, EveryShapeOfRefusalAndNotificationIsToldBoundedAndBuildsInProportionToItsLength)
{
    LogCapture log;
    Received<bool> osd;
    Received<int> power;
    Received<bool> shutter;
    communicator->registeredWatches()->add(
        std::make_shared<Fw::WatchCmd<bool>>(std::string("OSD"), false, osd.listener(), codeIs("OSD")));
    communicator->registeredWatches()->add(
        std::make_shared<Fw::WatchCmd<int>>(std::string("PWR"), false, power.listener(), codeIs("PWR")));

    const std::string nestedData = nestedArrays(64 * 1024);
    enum class Path { Command, Watch, Notification };
    const struct Row {
        const char* name;
        Path path;
        std::function<std::shared_ptr<Fw::Cmd>()> command; // for a command or a watch
        const char* method;                                 // the request the projector is sent
        const char* code;
        std::string message;
        // The failure callback gets this, and its text is cut; none for a
        // notification.
        std::string failureType;
        bool cut;
        // The refusal is told with a reason that begins so (empty: none told).
        std::string reason;
        // A line holding this is logged (for a notification).
        const char* logged;
    } rows[] = {
        {"a refusal with deep error data", Path::Command, [] { return std::make_shared<Fw::SetShutter>(true); },
         "control:set", "SHU", refusal(R"({"code":1,"message":"Not Powered On","data":)" + nestedData + "}"),
         Fw::typeName<Ex::CmdResponseIndicatesFailureException>(), true, "Not Powered On", nullptr},
        {"a refused watch", Path::Watch,
         [&] {
             return std::make_shared<Fw::WatchShutter>(std::string("SHU"), false, shutter.listener(), codeIs("SHU"));
         },
         "control:addListener", "SHU", refusal(R"({"code":1,"message":"Not Powered On","data":)" + nestedData + "}"),
         Fw::typeName<Ex::CmdWatchRegistrationException>(), true, "Not Powered On", nullptr},
        {"an error without a message", Path::Command, [] { return std::make_shared<Fw::SetShutter>(true); },
         "control:set", "SHU", refusal(R"({"code":1,"data":)" + nestedData + "}"),
         Fw::typeName<Ex::CmdResponseIndicatesFailureException>(), true, "error code 1", nullptr},
        {"a notification a watch cannot take", Path::Notification, nullptr, nullptr, nullptr,
         notification("OSD", nestedData), std::string(), true, std::string(),
         "Failed to extract boolean value from JSON notification for OSD: "},
        {"a notification of 4 MB of deep arrays", Path::Notification, nullptr, nullptr, nullptr,
         notification("PWR", nestedArrays(4 * MIB)), std::string(), false, std::string(),
         "incoming message dropped: "},
        {"a refusal of 15 MiB", Path::Command, [] { return std::make_shared<Fw::SetTime>(QTime(9, 5, 0)); },
         "control:set", "TMD+TIME",
         refusal(R"({"code":-32000,"message":"Not Powered On)" + std::string(15 * MIB - 64, 'x') + "\"}"),
         Fw::typeName<Ex::CmdResponseIndicatesFailureException>(), true, "Not Powered On", nullptr},
    };
    size_t sets = 0;
    size_t registrations = 0;
    int powerValue = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        const int endedBefore = ended->count;
        Callbacks callbacks;
        Fw::CmdFuture future;
        QByteArray bytes;
        std::size_t built = 0;
        if (row.path == Path::Notification) {
            bytes = framed(row.message, std::string(), 0);
            AllocationCount::Scope scope;
            projector.sendRaw(bytes);
            // Messages are handled in order: once the watch has taken the
            // notification after it, this one has been handled.
            Json::Value next(Json::objectValue);
            next["code"] = "PWR";
            next["value"] = ++powerValue;
            projector.notify("control:notify", next);
            EXPECT_TRUE(power.waitForCount(size_t(powerValue), 30000));
            built = scope.bytes();
        } else {
            projector.on(row.method, row.code, Reply::silent());
            future = device->execAsync(row.command(), callbacks.both(), 30);
            const bool isSet = std::string(row.method) == "control:set";
            bytes = framed(row.message, row.method, isSet ? sets++ : registrations++);
            AllocationCount::Scope scope;
            projector.sendRaw(bytes);
            EXPECT_TRUE(ready(future, 40000));
            EXPECT_TRUE(waitUntil([&] { return callbacks.failures() == 1; }, 10000));
            built = scope.bytes();
        }
        // The failure callback.
        EXPECT_EQ(callbacks.failureType(), row.failureType);
        const std::string failure = callbacks.failureWhat();
        EXPECT_LE(failure.size(), FAILURE_TEXT_BOUND) << failure.substr(0, 300);
        if (!row.failureType.empty()) {
            EXPECT_EQ(failure.find(CUT_MARK) != std::string::npos, row.cut) << failure.substr(0, 300);
        }
        // The refusal's end, as the toast tells it.
        {
            std::lock_guard<std::mutex> lock(ended->mutex);
            if (row.reason.empty()) {
                EXPECT_EQ(ended->count, endedBefore);
            } else {
                EXPECT_EQ(ended->count, endedBefore + 1);
                EXPECT_EQ(ended->end, Dv::RequestEnd::Refused);
                EXPECT_EQ(ended->reasonBeginning.rfind(row.reason, 0), 0u) << ended->reasonBeginning;
                EXPECT_LE(ended->reasonLength, FAILURE_TEXT_BOUND);
            }
        }
        // What is logged: within the bound, and the line looked for, marked
        // as cut.
        for (const LogCapture::Line& line : log.lines())
            EXPECT_LE(size_t(line.text.size()), FAILURE_TEXT_BOUND + 256) << line.text.left(300).toStdString();
        if (row.logged) {
            const auto lines = log.containing(QString::fromLatin1(row.logged));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front().contains(QString::fromStdString(CUT_MARK)), row.cut)
                << lines.front().left(300).toStdString();
        }
        EXPECT_TRUE(osd.values().empty());
        // What was built for it, whatever it may have freed since.
        EXPECT_LE(built, BYTES_PER_BYTE * size_t(bytes.size()) + READER_ALLOWANCE)
            << built << " bytes built for a message of " << bytes.size();
        std::cout << row.name << ": " << built << " bytes built for a message of " << bytes.size() << "\n";
    }
}
