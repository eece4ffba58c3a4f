// The projector of the program-level serial console benchmark, in a process
// of its own: one fake projector on 127.0.0.1, port 3003, with its serial
// port 3002 answering every command as the kind says.
//
//   SerialConsolePeer ordinary|long-line|long-replies
//
// ordinary answers "(PWR!001)" ended by a NUL; long-line 1 MB without NUL;
// long-replies 150 replies of 1 MB, each ended by a NUL. Prints "ready" once
// it listens, "connected" once the program's serial link has connected, and
// "command N" once the Nth command has come (its answer goes out right
// after). Ends when standard input closes.

#include "bench/support/ProjectorFleet.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int MIB = 1 << 20;
constexpr int LONG_REPLIES = 150;

QByteArray answerOf(const char* kind)
{
    if (std::strcmp(kind, "long-line") == 0)
        return QByteArray(MIB, 'x');
    if (std::strcmp(kind, "long-replies") == 0) {
        QByteArray replies;
        replies.reserve(LONG_REPLIES * (MIB + 1));
        for (int i = 0; i < LONG_REPLIES; ++i)
            replies += QByteArray(MIB, 'r') + QByteArray(1, '\0');
        return replies;
    }
    return QByteArray("(PWR!001)\0", 10);
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2
        || (std::strcmp(argv[1], "ordinary") != 0 && std::strcmp(argv[1], "long-line") != 0
            && std::strcmp(argv[1], "long-replies") != 0)) {
        std::fprintf(stderr, "usage: %s ordinary|long-line|long-replies\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(1);
    if (projectors.empty() || !projectors.front()->startSerial(3002))
        return 1;
    const QByteArray answer = answerOf(argv[1]);
    int commands = 0;
    // On the projector's thread: the answer goes to the socket after this returns.
    projectors.front()->onSerial([answer, &commands](const QByteArray&) {
        ++commands;
        say("command " + std::to_string(commands));
        return answer;
    });
    say("ready");
    if (!projectors.front()->waitForOpenSerialConnections(1, 600000))
        return 1;
    say("connected");
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
