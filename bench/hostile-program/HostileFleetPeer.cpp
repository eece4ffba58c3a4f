// The fleet of the program-level hostile-fleet benchmark, in a process of its
// own: 32 fake projectors on 127.0.0.1-127.0.0.32, port 3003 (8 on
// 127.0.0.1-127.0.0.8 for the short and long refusals, 3 for the deep
// refusals, 2 for the deep notifications, COUNT for the padding).
//
//   HostileFleetPeer ordinary|hostile|short-refusals|long-refusals
//   HostileFleetPeer deep-refusals|deep-notifications
//   HostileFleetPeer refusals MB CLICKS
//   HostileFleetPeer padding KIB COUNT
//
// Each projector sends its host name, "Projector N" but for the hostile
// fleet's 1 MB of text, first with its answer to the program's host-name
// watch, as a projector reports the current value of what is watched. The
// refusing fleets refuse every request but the watches' with "Not Powered
// On", the one with long refusals followed by 4 MB of text. Prints "ready"
// once every projector listens and "connected" once every one has been asked
// to report its host name (the program has connected to each and set its
// watches). A line "go" on standard input then makes each projector of the
// ordinary and the hostile fleet send its host name three times more, and
// prints "sent" when the last name has been handed to the sockets; the
// refusing fleets wait instead until each projector has been sent the time,
// and print "sent" then. The deep refusals refuse every request, the
// watches' registrations too, with "Not Powered On" and 256 KB of arrays
// 990 deep as the error's data. The deep notifications' projectors send,
// after "go", three notifications of the power state 5 s apart, each 4 MB of
// arrays 990 deep, and print "sent" after the third. The fleet "refusals"
// has 32 projectors refuse every request but the watches' with a message of
// MB MiB beginning "Not Powered On" (0: that alone), and prints "sent N" each time every
// projector has been sent the time N times, up to CLICKS. The fleet
// "padding" has COUNT projectors each send, after "go", one power
// notification followed by KIB KiB of empty comments ("/**/") on one line,
// all in one frame (cut to the longest message the program takes), and print "sent" once the last has been handed to the
// sockets. Ends when standard input closes.

#include "bench/support/FleetAnswers.h"
#include "bench/support/ProjectorFleet.h"
#include "dravo/connection/MessageFramer.h"

#include <QCoreApplication>

#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int PROJECTORS = 32;
constexpr int REFUSING_PROJECTORS = 8;
constexpr int LONG_NAME_BYTES = 1 << 20;
constexpr int LONG_REFUSAL_BYTES = 4 << 20;
constexpr int ROUNDS = 3;
constexpr int DEEP_REFUSING_PROJECTORS = 3;
constexpr int DEEP_NOTIFYING_PROJECTORS = 2;
constexpr int DEEP_DATA_BYTES = 256 << 10;
constexpr int DEEP_NOTIFICATION_BYTES = 4 << 20;
constexpr int DEPTH = 990;
constexpr int NOTIFICATION_PERIOD_S = 5;

using BenchSupport::hostName;

std::string nameOf(bool hostile, int index)
{
    return hostile ? std::string(LONG_NAME_BYTES, 'n') : "Projector " + std::to_string(index + 1);
}

// Every request but the watches' is refused, at length or briefly.
void refuseAllButTheWatches(Belvane::Testing::FakeProjector& projector, bool atLength)
{
    using Belvane::Testing::Reply;
    projector.setDefaultReply(
        Reply::error(1, "Not Powered On" + (atLength ? std::string(LONG_REFUSAL_BYTES, 'x') : std::string())));
}

// Arrays DEPTH deep side by side, at least bytes of them as text.
std::string deepArrays(size_t bytes)
{
    const std::string one = std::string(DEPTH, '[') + "0" + std::string(DEPTH, ']');
    std::string text = "[" + one;
    while (text.size() < bytes)
        text += "," + one;
    return text + "]";
}

Json::Value parsed(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value, false);
    return value;
}

// Every request, the watches' registrations too, is refused with deep data.
void refuseEverythingDeeply(Belvane::Testing::FakeProjector& projector, const Json::Value& data)
{
    using Belvane::Testing::Reply;
    Json::Value error(Json::objectValue);
    error["code"] = 1;
    error["message"] = "Not Powered On";
    error["data"] = data;
    projector.setDefaultReply(Reply::errorValue(error));
    projector.on("control:addListener", Reply::errorValue(error));
}

// A power-state notification, framed, whose value is deep arrays.
QByteArray deepNotification()
{
    const std::string text = R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"PWR","value":)"
        + deepArrays(DEEP_NOTIFICATION_BYTES) + "}}";
    QByteArray bytes(text.data(), int(text.size()));
    bytes.append('\0');
    return bytes;
}

// A power notification, framed, followed by bytes of empty comments on the
// same line; no longer than the longest message the program takes.
QByteArray paddedNotification(size_t bytes)
{
    static const std::string comment = "/**/";
    std::string text = R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"PWR","value":11}})";
    bytes = std::min(bytes, size_t(Tavrenna::DravoDevice::MessageFramer::DEFAULT_MAX_MESSAGE_BYTES) - text.size());
    text.reserve(text.size() + bytes + 1);
    for (size_t i = 0; i < bytes / comment.size(); ++i)
        text += comment;
    QByteArray framed(text.data(), int(text.size()));
    framed.append('\0');
    return framed;
}

int timesSentTheTime(const Belvane::Testing::FakeProjector& projector)
{
    int times = 0;
    for (const auto& request : projector.requests("control:set"))
        times += request.code == "TMD+TIME";
    return times;
}

bool listensForHostName(const Belvane::Testing::FakeProjector& projector)
{
    for (const auto& request : projector.requests("control:addListener")) {
        if (request.code == "NET+HOST")
            return true;
    }
    return false;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const auto is = [&](const char* kind) { return argc > 1 && std::strcmp(argv[1], kind) == 0; };
    const bool hostile = is("hostile");
    const bool longRefusals = is("long-refusals");
    const bool shortRefusals = is("short-refusals");
    const bool deepRefusals = is("deep-refusals");
    const bool deepNotifications = is("deep-notifications");
    const bool sizedRefusals = is("refusals") && argc == 4;
    const bool padding = is("padding") && argc == 4;
    if (argc < 2
        || (!hostile && !longRefusals && !shortRefusals && !deepRefusals && !deepNotifications && !sizedRefusals
            && !padding && !is("ordinary"))) {
        std::fprintf(stderr,
                     "usage: %s ordinary|hostile|short-refusals|long-refusals|deep-refusals|deep-notifications\n"
                     "       %s refusals MB CLICKS\n"
                     "       %s padding KIB COUNT\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool setsTime = longRefusals || shortRefusals || deepRefusals || sizedRefusals;
    const int clicks = sizedRefusals ? std::max(1, std::atoi(argv[3])) : 1;
    int count = PROJECTORS;
    if (longRefusals || shortRefusals)
        count = REFUSING_PROJECTORS;
    else if (deepRefusals)
        count = DEEP_REFUSING_PROJECTORS;
    else if (deepNotifications)
        count = DEEP_NOTIFYING_PROJECTORS;
    else if (padding)
        count = std::clamp(std::atoi(argv[3]), 1, PROJECTORS);
    const auto projectors = BenchSupport::startFleet(count);
    if (projectors.empty())
        return 1;
    const Json::Value deepData = deepRefusals ? parsed(deepArrays(DEEP_DATA_BYTES)) : Json::Value();
    for (int i = 0; i < count; ++i) {
        auto& projector = *projectors[size_t(i)];
        if (longRefusals || shortRefusals)
            refuseAllButTheWatches(projector, longRefusals);
        if (deepRefusals)
            refuseEverythingDeeply(projector, deepData);
        if (sizedRefusals) {
            // 0 MB: the message alone.
            const std::string message = "Not Powered On";
            const size_t bytes = std::max(message.size(), size_t(std::max(0, std::atoi(argv[2]))) << 20);
            projector.setDefaultReply(
                Belvane::Testing::Reply::error(1, message + std::string(bytes - message.size(), 'x')));
        }
        BenchSupport::reportHostNameWhenWatched(projector, nameOf(hostile, i));
    }
    say("ready");

    // The projectors serve on threads of their own; this one only watches.
    for (;;) {
        int listening = 0;
        for (const auto& projector : projectors)
            listening += listensForHostName(*projector);
        if (listening == count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    say("connected");

    std::string line;
    while (std::getline(std::cin, line) && line != "go") {
    }
    if (line == "go" && setsTime) {
        for (int click = 1; click <= clicks; ++click) {
            for (const auto& projector : projectors) {
                while (timesSentTheTime(*projector) < click)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            say(("sent " + std::to_string(click)).c_str());
        }
    } else if (line == "go" && deepNotifications) {
        const QByteArray notification = deepNotification();
        for (int round = 0; round < ROUNDS; ++round) {
            if (round > 0)
                std::this_thread::sleep_for(std::chrono::seconds(NOTIFICATION_PERIOD_S));
            for (const auto& projector : projectors)
                projector->sendRaw(notification);
        }
        say("sent");
    } else if (line == "go" && padding) {
        const QByteArray notification = paddedNotification(size_t(std::max(0, std::atoi(argv[2]))) << 10);
        for (const auto& projector : projectors)
            projector->sendRaw(notification);
        say("sent");
    } else if (line == "go") {
        for (int round = 0; round < ROUNDS; ++round) {
            for (int i = 0; i < PROJECTORS; ++i)
                projectors[size_t(i)]->notify("control:notify", hostName(nameOf(hostile, i)));
        }
        say("sent");
    }
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
