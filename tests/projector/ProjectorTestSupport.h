#pragma once

// What the projector tests share: a record of a wrapper's or a serial link's
// signals as readable lines, kept on the test's thread, and a wrapper
// connected to the fake projector on 127.0.0.<octet>:3003 with a heartbeat
// thread of its own.

#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeProjector.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class SerialCommunicator;

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);

namespace ProjectorTest {

using CommandEndToEnd::waitUntil;

// The signals of one object as lines such as
// "powerChanged 127.0.0.161 1 false" or "startDownload <address> <source URL>
// <destination path>", in arrival order. Connections are
// queued to the thread that made the log, whatever thread emits.
class SignalLog : public QObject {
public:
    explicit SignalLog(DravoCommandWrapper* wrapper);
    explicit SignalLog(SerialCommunicator* link);

    QStringList lines() const { return m_lines; }
    // Lines that begin with prefix.
    QStringList starting(const QString& prefix) const;
    // Runs the event loop until a line equal to line has arrived.
    bool waitFor(const QString& line, int timeoutMs = 10000);
    // Until count lines begin with prefix.
    bool waitForCount(const QString& prefix, int count, int timeoutMs = 10000);
    void clear() { m_lines.clear(); }

private:
    void add(const QString& line) { m_lines.append(line); }

    QStringList m_lines;
};

// Parses JSON text (for expected request params).
Json::Value json(const std::string& text);

// One request as the projector received it; compared as parsed JSON.
struct Request {
    std::string method;
    Json::Value params;
    bool operator==(const Request& other) const { return method == other.method && params == other.params; }
};
void PrintTo(const Request& request, std::ostream* out);

// A fake projector listening on port on the first free address of
// 127.0.0.160-189 (ctest runs tests side by side, each in its own process).
// Nothing of this binary listens on 127.0.0.190-199.
std::unique_ptr<Belvane::Testing::FakeProjector> projectorOnFreeAddress(unsigned short port);

// A wrapper for the fake projector on a free address, port 3003, with a
// heartbeat thread.
class WrapperTest : public ::testing::Test {
protected:
    WrapperTest();
    ~WrapperTest() override;

    // Makes the wrapper (and its signal log) for the projector's address.
    void makeWrapper(bool withHeartbeat = true);
    // establishConnection and the wait for Connected.
    void connectWrapper();
    // Waits until the projector has received the listener requests of the
    // ten watches.
    bool waitForWatches();
    // The requests of these methods received so far, in arrival order.
    std::vector<Request> requestsOf(const std::vector<std::string>& methods) const;

    std::unique_ptr<Belvane::Testing::FakeProjector> projector;
    QThread heartbeat;
    std::unique_ptr<DravoCommandWrapper> wrapper;
    std::unique_ptr<SignalLog> log;
    QString address;
};

} // namespace ProjectorTest
