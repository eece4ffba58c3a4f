/*
 * Support for the projector tests: gtest printers for Qt strings and requests, a signal log that
 * turns each wrapper or serial-link signal into one space-joined text line, and a fixture that
 * runs a fake projector on a free loopback address and builds the command wrapper against it.
 * WrapperTest's constructor sets the fake projector's replies to listener requests and starts the
 * heartbeat thread before any wrapper exists. connectWrapper makes the wrapper on first use, asks
 * it to connect and waits for the Connected line in the log. Teardown destroys the log, then the
 * wrapper, then waits for the projector's connections to close before stopping the heartbeat
 * thread.
 */
#include "ProjectorTestSupport.h"

#include "app/serial/SerialCommunicator.h"

#include <json/reader.h>

#include <algorithm>
#include <map>

// gtest prints a QString in a failure message through this, as UTF-8 between double quotes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{";
    // Two entries print as { "a", "b" }; an empty list prints "{ }", since only the opening brace
    // and the closing " }" are written.
    for (int i = 0; i < texts.size(); ++i) {
        *out << (i ? ", " : " ");
        PrintTo(texts[i], out);
    }
    *out << " }";
}

namespace ProjectorTest {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString stateName(ConnectionStatus::StatusEnum state)
{
    switch (state) {
    case ConnectionStatus::Connected: return QStringLiteral("Connected");
    case ConnectionStatus::ConnectionError: return QStringLiteral("ConnectionError");
    case ConnectionStatus::NotConnected: return QStringLiteral("NotConnected");
    case ConnectionStatus::Connecting: return QStringLiteral("Connecting");
    }
    // A value outside the four named states still gives a line, with its number in place of a
    // name.
    return QString::number(int(state));
}

} // namespace

SignalLog::SignalLog(DravoCommandWrapper* w)
{
    using W = DravoCommandWrapper;
    // Each handler adds one line: the signal's name, the projector address, then its arguments in
    // signal order, joined by single spaces; tests match these lines exactly or by prefix.
    connect(w, &W::shutterChanged, this, [this](QString a, bool closed, bool broken, bool enabled) {
        add(QStringList{"shutterChanged", a, flag(closed), flag(broken), flag(enabled)}.join(' '));
    });
    connect(w, &W::powerChanged, this, [this](QString a, int power, bool enabled) {
        add(QStringList{"powerChanged", a, QString::number(power), flag(enabled)}.join(' '));
    });
    connect(w, &W::idChanged, this,
            [this](QString a, int id) { add(QStringList{"idChanged", a, QString::number(id)}.join(' ')); });
    connect(w, &W::statusChanged, this, [this](QString a, int warnings, int errors, int nas) {
        add(QStringList{"statusChanged", a, QString::number(warnings), QString::number(errors), QString::number(nas)}
                .join(' '));
    });
    connect(w, &W::connectionStateChanged, this, [this](QString a, ConnectionStatus::StatusEnum state) {
        add(QStringList{"connectionStateChanged", a, stateName(state)}.join(' '));
    });
    connect(w, &W::nameChanged, this,
            [this](QString a, QString name) { add(QStringList{"nameChanged", a, name}.join(' ')); });
    connect(w, &W::softwareChanged, this,
            [this](QString a, QString version) { add(QStringList{"softwareChanged", a, version}.join(' ')); });
    connect(w, &W::coolDownTimeChanged, this, [this](QString a, int seconds) {
        add(QStringList{"coolDownTimeChanged", a, QString::number(seconds)}.join(' '));
    });
    connect(w, &W::testPatternChanged, this, [this](QString a, int pattern) {
        add(QStringList{"testPatternChanged", a, QString::number(pattern)}.join(' '));
    });
    connect(w, &W::testPatternListChanged, this, [this](QString a, std::vector<PropertiesItem> list) {
        // Entries are written as idx:text and joined by commas, so two patterns give "0:Pattern
        // 0,1:Pattern 1".
        QStringList items;
        for (const PropertiesItem& item : list)
            items << QString::number(item.idx) + ":" + QString::fromStdString(item.text);
        add(QStringList{"testPatternListChanged", a, items.join(',')}.join(' '));
    });
    connect(w, &W::colourEnableChanged, this, [this](QString a, int colour) {
        add(QStringList{"colourEnableChanged", a, QString::number(colour)}.join(' '));
    });
    // Upgrades and interrogations.
    const std::pair<void (W::*)(QString, int), const char*> percentages[] = {
        {&W::uploadProgress, "uploadProgress"},
        {&W::upgradeProgress, "upgradeProgress"},
        {&W::upgradeStatusChanged, "upgradeStatusChanged"},
        {&W::interrogatorProgress, "interrogatorProgress"},
        {&W::interrogatorStatusChanged, "interrogatorStatusChanged"}};
    // These five signals share the (address, int) signature, so one loop connects them all through
    // member-function pointers; the name is captured by value because the array ends with the
    // constructor.
    for (const auto& signal : percentages) {
        const QString name = QString::fromLatin1(signal.second);
        connect(w, signal.first, this, [this, name](QString a, int value) {
            add(QStringList{name, a, QString::number(value)}.join(' '));
        });
    }
    connect(w, &W::startDownload, this, [this](const QUrl& source, const QUrl& destination, QString a) {
        add(QStringList{"startDownload", a, source.toString(), destination.toLocalFile()}.join(' '));
    });
    connect(w, &W::packageNotFetched, this,
            [this](QString a, QString reason) { add(QStringList{"packageNotFetched", a, reason}.join(' ')); });
}

SignalLog::SignalLog(SerialCommunicator* link)
{
    using S = SerialCommunicator;
    connect(link, &S::errorOccurred, this, [this](QString a, QString error, bool connectionError) {
        // The flag comes before the error text, so a message holding spaces stays at the end of
        // the line.
        add(QStringList{"errorOccurred", a, flag(connectionError), error}.join(' '));
    });
    connect(link, &S::successfullyEstablishedConnection, this,
            [this](QString a) { add(QStringList{"successfullyEstablishedConnection", a}.join(' ')); });
    connect(link, &S::lostConnection, this, [this](QString a, bool deliberate) {
        add(QStringList{"lostConnection", a, flag(deliberate)}.join(' '));
    });
    connect(link, &S::serialResponse, this,
            [this](QString a, QString response) { add(QStringList{"serialResponse", a, response}.join(' ')); });
}

QStringList SignalLog::starting(const QString& prefix) const
{
    QStringList found;
    // Lines come back in the order they were added.
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

bool SignalLog::waitFor(const QString& line, int timeoutMs)
{
    // Only a whole-line match counts, not a prefix; the result is false if the line has not
    // appeared within timeoutMs.
    return waitUntil([&] { return m_lines.contains(line); }, timeoutMs);
}

bool SignalLog::waitForCount(const QString& prefix, int count, int timeoutMs)
{
    // At least count matching lines are needed; more also pass.
    return waitUntil([&] { return starting(prefix).size() >= count; }, timeoutMs);
}

void PrintTo(const Request& request, std::ostream* out)
{
    *out << request.method << " " << request.params.toStyledString();
}

Json::Value json(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    // Text that does not parse records a nonfatal failure and returns a default Json::Value, so
    // the test carries on.
    if (!reader.parse(text, value))
        ADD_FAILURE() << "not JSON: " << text;
    return value;
}

std::unique_ptr<Belvane::Testing::FakeProjector> projectorOnFreeAddress(unsigned short port)
{
    for (int octet = 160; octet < 190; ++octet) {
        auto projector = std::make_unique<Belvane::Testing::FakeProjector>(octet, port);
        if (projector->isListening())
            return projector;
    }
    ADD_FAILURE() << "no free address in 127.0.0.160-189 for port " << port
                  << "; run the tests in a network namespace";
    // When all thirty fail, a projector on .160 is still returned so callers never get null;
    // connectWrapper's isListening assertion then stops the test.
    return std::make_unique<Belvane::Testing::FakeProjector>(160, port);
}

WrapperTest::WrapperTest() : projector(projectorOnFreeAddress(DravoCommandWrapper::JSON_RPC_PORT))
{
    address = projector->address();
    // The listener and removal methods all answer with the result true, so the wrapper's watches
    // are set up without replies from each test.
    projector->on("control:addListener", Belvane::Testing::Reply::result(true));
    projector->on("status:addListener", Belvane::Testing::Reply::result(true));
    projector->on("removeAllListeners", Belvane::Testing::Reply::result(true));
    heartbeat.setObjectName(QStringLiteral("heartbeat"));
    heartbeat.start();
}

WrapperTest::~WrapperTest()
{
    // The log goes first, so signals the wrapper emits while it is destroyed reach no handler of
    // the log.
    log.reset();
    wrapper.reset();
    // The connection closes once no command holds the device any more (the
    // last steps run on this thread); nothing of it may still run when the
    // process ends.
    waitUntil([this] { return projector->openConnections() == 0; }, 30000);
    // The heartbeat timer goes with its thread's last events.
    heartbeat.quit();
    heartbeat.wait();
    // A condition that never holds makes this a plain 20 ms wait.
    waitUntil([] { return false; }, 20);
}

void WrapperTest::makeWrapper(bool withHeartbeat)
{
    // Without withHeartbeat, the wrapper gets no heartbeat thread.
    wrapper = std::make_unique<DravoCommandWrapper>(nullptr, withHeartbeat ? &heartbeat : nullptr);
    wrapper->setUrl(address);
    log = std::make_unique<SignalLog>(wrapper.get());
}

void WrapperTest::connectWrapper()
{
    ASSERT_TRUE(projector->isListening());
    if (!wrapper)
        makeWrapper();
    wrapper->establishConnection(5);
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " Connected"));
}

bool WrapperTest::waitForWatches()
{
    // A status:addListener counts under "status" and a control:addListener under its params code;
    // each count here must be reached within 10 seconds, and more also pass.
    const std::map<std::string, int> expected = {{"ITP", 2}, {"CLE", 1}, {"PWR", 2}, {"SHU", 2},
                                                 {"ADR", 1}, {"NET+HOST", 1}, {"status", 1}};
    return waitUntil(
        [&] {
            std::map<std::string, int> seen;
            for (const Request& request : requestsOf({"control:addListener", "status:addListener"}))
                ++seen[request.method == "status:addListener" ? std::string("status") : request.params["code"].asString()];
            for (const auto& entry : expected) {
                if (seen[entry.first] < entry.second)
                    return false;
            }
            return true;
        },
        10000);
}

std::vector<Request> WrapperTest::requestsOf(const std::vector<std::string>& methods) const
{
    std::vector<Request> out;
    for (const auto& request : projector->requests()) {
        if (std::find(methods.begin(), methods.end(), request.method) == methods.end())
            continue;
        // find takes the key as begin and end pointers; "params" + 6 points just past its last
        // letter. A message that is not an object, or has no params, gives a default Json::Value.
        const Json::Value* params =
            request.message.isObject() ? request.message.find("params", "params" + 6) : nullptr;
        out.push_back({request.method, params ? *params : Json::Value()});
    }
    return out;
}

} // namespace ProjectorTest
