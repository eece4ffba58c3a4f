// What a projector says when it refuses, however long, reaches the log, the
// toasts and the texts of its row bounded: each row of the table has one
// projector refuse one kind of request with a message of several MB (well
// inside the stream's bound on a message), on every road such a refusal
// takes: the walks' generic failure, set date and time, show ID, the
// interrogation's start, the installer's and the interrogator's paths, the
// cancel of an upgrade, and the watches and the version query of a new
// connection. A refusal keeps its short beginning ("Not Powered On") and
// says that it was cut. A path of several MB is no path. Fake projectors on
// 127.58.6.1-48 (port 3003). An answer with more values than the connection
// reads is told as it would be if it were read: as a failure, its answer
// could not be read, when it carries a result, and otherwise as the refusal
// it carries, with its reason; so is a watch's registration, by a line that
// names its projector.

#include "app/status/ToastType.h"
#include "app/wrapper/ProjectorInput.h"
#include "tests/controller/WalkTest.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

namespace {

// Room in a line for its own words around the projector's bounded message.
constexpr int LINE_BOUND = ProjectorInput::MAX_MESSAGE_LENGTH + 512;

const std::string& longMessage()
{
    static const std::string message = "Not Powered On" + std::string(4 << 20, 'x');
    return message;
}

Reply longRefusal()
{
    return Reply::error(-32000, longMessage());
}

class LongRefusalTest : public WalkTest {
protected:
    FakeProjector& addProjector(const QString& address, const QString& powerColour)
    {
        std::unique_ptr<FakeProjector> projector = answeringProjector(address);
        EXPECT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        return addRow(std::move(projector), powerColour);
    }

    // Every line logged so far is within the bound, and so is what they
    // add up to for each failure.
    void expectLogBounded(int failures)
    {
        qint64 total = 0;
        for (const LogCapture::Line& line : log.lines()) {
            EXPECT_LE(line.text.size(), LINE_BOUND) << line.text.left(300).toStdString();
            total += line.text.size();
        }
        EXPECT_LE(total, qint64(failures) * 3 * LINE_BOUND) << total << " characters logged";
    }
};

} // namespace

TEST_F(LongRefusalTest, ARefusalOfSeveralMegabytesIsBoundedWhereverItIsTold)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A text given back to be shown, with the words it must begin with or hold.
    struct Shown {
        QString text;
        QString holds;
    };
    const auto walk = [this](const std::function<void()>& command, size_t toasts) {
        command();
        EXPECT_TRUE(waitUntil([&] { return list.toasts.size() >= toasts; }, 30000))
            << list.toasts.size() << " toasts, the first "
            << (list.toasts.empty() ? std::string() : list.toasts.front().text.toStdString());
        std::vector<Shown> shown;
        for (const auto& toast : list.toasts)
            shown.push_back({toast.text, QString()});
        return shown;
    };
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> refused; // method, control code (empty: any)
        std::function<std::vector<Shown>()> run;
        int failures;
        // A line holding this is logged, with the message's beginning and
        // (but for the walks' own lines, cut as the names are) its cut.
        const char* logged;
    } cases[] = {
        {"power on", {{"control:set", "PWR"}}, [&] { return walk([&] { controller->setPower(true); }, 2); }, 1,
         "Power command refused by "},
        {"shutter", {{"control:set", "SHU"}}, [&] { return walk([&] { controller->setShutter(true); }, 2); }, 1,
         "DravoCommandWrapper failure: Projector "},
        {"set date and time", {{"control:set", "TMD+DATE"}, {"control:set", "TMD+TIME"}},
         [&] { return walk([&] { controller->setTime(); }, 2); }, 2, "the date was not confirmed"},
        {"show ID", {{"key:injectVirtualKey", ""}}, [&] { return walk([&] { controller->showID(); }, 2); }, 4,
         "DravoCommandWrapper failure: Projector "},
        {"interrogation's start", {{"interrogator:start", ""}},
         [&] { return walk([&] { controller->interrogate(folder.path()); }, 2); }, 1, nullptr},
        {"upload path", {{"installer:getUploadPath", ""}},
         [&] {
             QString failure;
             EXPECT_TRUE(wrappers.back()->getUpgradeUploadPath({}, &failure).isEmpty());
             return std::vector<Shown>{{failure, QStringLiteral("the projector refused it: Not Powered On")}};
         },
         1, "DravoCommandWrapper failure: Projector "},
        {"upload path of 4 MB", {},
         [&] {
             projectors.back()->on("installer:getUploadPath", Reply::result(std::string(4 << 20, 'p')));
             QString failure;
             EXPECT_TRUE(wrappers.back()->getUpgradeUploadPath({}, &failure).isEmpty());
             return std::vector<Shown>{
                 {failure, QStringLiteral("its answer could not be read: a path of 4194304 bytes, longer than 256 characters")}};
         },
         1, nullptr},
        {"upload path of 600,000 values, more than are read", {},
         [&] {
             Json::Value ones(Json::arrayValue);
             for (int i = 0; i < 600000; ++i)
                 ones.append(1);
             projectors.back()->on("installer:getUploadPath", Reply::result(ones));
             QString failure;
             EXPECT_TRUE(wrappers.back()->getUpgradeUploadPath({}, &failure).isEmpty());
             const QRegularExpression unread(QStringLiteral("^its answer \\(\\d+ bytes\\) could not be read$"));
             EXPECT_TRUE(unread.match(failure).hasMatch()) << failure.toStdString();
             return std::vector<Shown>{{failure, QStringLiteral(" bytes) could not be read")}};
         },
         1, nullptr},
        {"download path", {{"interrogator:getDownloadPath", ""}},
         [&] {
             QString failure;
             EXPECT_TRUE(wrappers.back()->getInterrogatorDownloadPath(&failure).isEmpty());
             return std::vector<Shown>{{failure, QStringLiteral("the projector refused it: Not Powered On")}};
         },
         1, "DravoCommandWrapper failure: Projector "},
        {"cancel of an upgrade", {{"installer:cancel", ""}},
         [&] {
             std::atomic<bool> ended{false};
             QString reason;
             std::mutex mutex;
             wrappers.back()->cancelUpgradeCommand([&](DravoCommandWrapper::CancelAnswer answer, QString why) {
                 EXPECT_EQ(answer, DravoCommandWrapper::CancelAnswer::Refused);
                 std::lock_guard<std::mutex> lock(mutex);
                 reason = why;
                 ended = true;
             });
             EXPECT_TRUE(waitUntil([&] { return ended.load(); }, 30000));
             std::lock_guard<std::mutex> lock(mutex);
             return std::vector<Shown>{{reason, QStringLiteral("Not Powered On")}};
         },
         1, "DravoCommandWrapper failure: Projector "},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Powered on, but for the power on: the shutter and show ID go only
        // to projectors that are on.
        const bool powerOn = std::string(c.name) == "power on";
        FakeProjector& projector = addProjector(QStringLiteral("127.58.6.%1").arg(n++),
                                                powerOn ? StatusColour::Standby : StatusColour::Ok);
        for (const auto& [method, code] : c.refused) {
            if (code.empty())
                projector.on(method, longRefusal());
            else
                projector.on(method, code, longRefusal());
        }
        makeController(0);
        log.clear();
        for (const Shown& shown : c.run()) {
            EXPECT_LE(shown.text.size(), LINE_BOUND) << shown.text.left(300).toStdString();
            EXPECT_TRUE(shown.text.contains(shown.holds)) << shown.text.left(300).toStdString();
        }
        // What the failure callbacks write comes after the walk has told.
        if (c.logged) {
            EXPECT_TRUE(waitUntil([&] { return !log.containing(QString::fromLatin1(c.logged)).empty(); }, 30000));
            for (const QString& line : log.containing(QString::fromLatin1(c.logged))) {
                EXPECT_TRUE(line.contains(QLatin1String("Not Powered On"))) << line.left(300).toStdString();
                if (!line.contains(QLatin1String(" command refused by ")))
                    EXPECT_TRUE(line.contains(QStringLiteral("bytes in all]"))) << line.left(300).toStdString();
            }
        }
        expectLogBounded(c.failures);
        controller.reset();
        list.dropRows();
        wrappers.clear();
        list.toasts.clear();
        log.clear();
    }
}

// A projector that refuses every request but the watches' does so from the
// connection on: the watches' registrations and the software version's
// query. Each refusal is logged bounded, and the row's software cell gets
// nothing of it.
TEST_F(LongRefusalTest, ANewConnectionRefusedWithSeveralMegabytesLogsEachRefusalBounded)
{
    auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.58.6.20"), DravoCommandWrapper::JSON_RPC_PORT);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    projector->setDefaultReply(longRefusal());
    auto wrapper = std::make_shared<DravoCommandWrapper>();
    QStringList software;
    QObject::connect(wrapper.get(), &DravoCommandWrapper::softwareChanged,
                     [&](const QString&, const QString& text) { software.append(text); });
    wrapper->setUrl(projector->address());
    wrapper->establishConnection(5);
    ASSERT_TRUE(waitUntil([&] { return wrapper->isConnected(); }));
    // The ten watches and the version query: eleven refusals.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log.containing(QStringLiteral("Not Powered On")).size() >= 11;
        },
        30000))
        << log.containing(QStringLiteral("Not Powered On")).size() << " refusals logged";
    for (const QString& line : log.containing(QStringLiteral("Not Powered On")))
        EXPECT_TRUE(line.contains(QStringLiteral("bytes in all]"))) << line.left(300).toStdString();
    expectLogBounded(11);
    for (const QString& text : software)
        EXPECT_LE(text.size(), ProjectorInput::MAX_TEXT_LENGTH);
    wrapper.reset();
    EXPECT_TRUE(waitUntil([&] { return projector->openConnections() == 0; }));
}

namespace {

// The value count times, comma separated.
std::string joined(const char* value, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i ? std::string(",") + value : std::string(value);
    return text;
}

// An answer to request id as it goes on the wire, its id padded so that
// answers of one shape are of one length: member is what it holds beside
// its id.
std::string answerText(int id, const std::string& member)
{
    const std::string idText = std::to_string(id);
    return "{\"id\":" + idText + std::string(12 - idText.size(), ' ') + ",\"jsonrpc\":\"2.0\"," + member + "}";
}

QString unreadable(const std::string& answer)
{
    return QStringLiteral("its answer (%1 bytes) could not be read").arg(answer.size());
}

// The id of the first request of method with control code once it has
// arrived.
std::optional<int> arrived(const FakeProjector& projector, const std::string& method, const std::string& code)
{
    std::optional<int> id;
    waitUntil(
        [&] {
            for (const auto& request : projector.requests(method)) {
                if (request.code == code) {
                    id = request.id;
                    return true;
                }
            }
            return false;
        },
        15000);
    return id;
}

} // namespace

// An answer with more values than the connection reads is dropped unread,
// and its request ends at once, told for what it was: an answer with a
// result (whatever error it carries beside it) as a failure, its answer not
// read, with its length, as its short form is read as an answer; any other
// that carries an error (an object or a text) as the refusal it was, with
// the projector's message, or its code, or no reason given, as its short
// form is, and nothing of its data. None is told as no answer.
TEST_F(LongRefusalTest, AnAnswerDroppedUnreadIsToldAsAFailureOrAsTheRefusalItCarries)
{
    // Arrays nested 990 deep as a refusal's data: 250 KB.
    std::string deep;
    for (int i = 0; i < 130; ++i)
        deep += std::string(i ? "," : "") + std::string(990, '[') + std::string(990, ']');
    const std::string zeros = "[" + joined("0", 120000) + "]";
    const std::string tenZeros = "[" + joined("0", 10) + "]";
    const std::string ones = "[" + joined("1", 600000) + "]";
    const std::string busy = R"({"code":7,"message":"Busy now"})";
    struct Answer {
        std::string code;   // the control code answered
        std::string member; // what the answer holds beside its id
    };
    using Texts = std::vector<std::string>; // the answers as sent
    const struct Case {
        const char* name;
        const char* word;
        std::vector<Answer> answers; // one projector each
        std::function<void()> command;
        // The toast of the walk's replies, and its lines of failures,
        // refusals or projectors without answer, in order.
        std::function<QString(const Texts& sent)> toast;
        std::function<QStringList(const Texts& sent, const QStringList& addresses)> logged;
        const char* failureHolds; // what each failure the wrapper logs holds, if anything
    } cases[] = {
        {"a refusal with 250 KB of error data 990 deep", "Shutter",
         {{"SHU", R"("error":{"code":1,"data":[)" + deep + R"(],"message":"Not Powered On"})"}},
         [&] { controller->setShutter(true); },
         [](const Texts&) { return QStringLiteral("Shutter: refused by 1 Projector: Not Powered On"); },
         [](const Texts&, const QStringList& addresses) {
             return QStringList{"Shutter command refused by " + addresses[0] + ": Not Powered On"};
         },
         "Not Powered On"},
        {"four successes of 120,000 zeros, two with \"error\": null", "Shutter",
         {{"SHU", R"("result":)" + zeros},
          {"SHU", R"("result":)" + zeros},
          {"SHU", R"("result":)" + zeros + R"(,"error":null)"},
          {"SHU", R"("error":null,"result":)" + zeros}},
         [&] { controller->setShutter(true); },
         [&](const Texts& sent) { return "Shutter: failed on 4 Projectors: " + unreadable(sent[0]) + "; see log"; },
         [&](const Texts& sent, const QStringList& addresses) {
             return QStringList{
                 "Shutter command failed on " + addresses[0] + ", " + addresses[1] + ": " + unreadable(sent[0]),
                 "Shutter command failed on " + addresses[2] + ", " + addresses[3] + ": " + unreadable(sent[2])};
         },
         nullptr},
        {"a date answered with 1.2 MB of ones", "Set Time", {{"TMD+DATE", R"("result":)" + ones}},
         [&] { controller->setTime(); },
         [&](const Texts& sent) { return "Set Time: failed on 1 Projector: " + unreadable(sent[0]); },
         [&](const Texts& sent, const QStringList& addresses) {
             return QStringList{"Set Time command failed on " + addresses[0] + ": " + unreadable(sent[0])};
         },
         nullptr},
        // An answer with a result is an answer, whatever error it carries
        // beside it: read when short, a failure of an answer that could not
        // be read when long, never a refusal. Each shape short, then long.
        {"a result beside an error object, an error text, an error first and \"error\": {}", "Shutter",
         {{"SHU", R"("result":)" + tenZeros + R"(,"error":)" + busy},
          {"SHU", R"("result":)" + zeros + R"(,"error":)" + busy},
          {"SHU", R"("result":)" + tenZeros + R"(,"error":"Busy now")"},
          {"SHU", R"("result":)" + zeros + R"(,"error":"Busy now")"},
          {"SHU", R"("error":)" + busy + R"(,"result":)" + tenZeros},
          {"SHU", R"("error":)" + busy + R"(,"result":)" + zeros},
          {"SHU", R"("result":)" + tenZeros + R"(,"error":{})"},
          {"SHU", R"("result":)" + zeros + R"(,"error":{})"}},
         [&] { controller->setShutter(true); },
         [&](const Texts& sent) { return "Shutter: failed on 4 Projectors: " + unreadable(sent[1]) + "; see log"; },
         [&](const Texts& sent, const QStringList& addresses) {
             return QStringList{
                 "Shutter command failed on " + addresses[1] + ", " + addresses[5] + ": " + unreadable(sent[1]),
                 "Shutter command failed on " + addresses[3] + ": " + unreadable(sent[3]),
                 "Shutter command failed on " + addresses[7] + ": " + unreadable(sent[7])};
         },
         nullptr},
        {"a date answered with a result beside an error", "Set Time",
         {{"TMD+DATE", R"("result":)" + tenZeros + R"(,"error":)" + busy},
          {"TMD+DATE", R"("result":)" + zeros + R"(,"error":)" + busy}},
         [&] { controller->setTime(); },
         [&](const Texts& sent) { return "Set Time: failed on 1 Projector: " + unreadable(sent[1]); },
         [&](const Texts& sent, const QStringList& addresses) {
             return QStringList{"Set Time command failed on " + addresses[1] + ": " + unreadable(sent[1])};
         },
         nullptr},
        // A refusal without a message is told by its code, or as giving no
        // reason: never by what the connection noted of its drop. Each shape
        // short, then long.
        {"refusals without a message, with a code and with nothing", "Shutter",
         {{"SHU", R"("error":{"code":7})"},
          {"SHU", R"("error":{"code":7,"data":)" + zeros + "}"},
          {"SHU", R"("error":{})"},
          {"SHU", R"("error":{"data":)" + zeros + "}"}},
         [&] { controller->setShutter(true); },
         [](const Texts&) { return QStringLiteral("Shutter: refused by 4 Projectors: error code 7; see log"); },
         [](const Texts&, const QStringList& addresses) {
             return QStringList{"Shutter command refused by " + addresses[0] + ", " + addresses[1] + ": error code 7",
                                "Shutter command refused by " + addresses[2] + ", " + addresses[3]
                                    + ": no reason given"};
         },
         nullptr},
    };
    int n = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FakeProjector*> row;
        QStringList addresses;
        for (const Answer& answer : c.answers) {
            FakeProjector& projector = addProjector(QStringLiteral("127.58.6.%1").arg(n++), StatusColour::Ok);
            projector.on("control:set", answer.code, Reply::silent());
            row.push_back(&projector);
            addresses.append(projector.address());
        }
        makeController(0);
        log.clear();
        c.command();
        Texts sent;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::optional<int> id = arrived(*row[i], "control:set", c.answers[i].code);
            ASSERT_TRUE(id);
            sent.push_back(answerText(*id, c.answers[i].member));
            row[i]->sendRaw(QByteArray::fromStdString(sent.back()) + QByteArray(1, '\0'));
        }
        const QString expected = c.toast(sent);
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::any_of(list.toasts.begin(), list.toasts.end(),
                                   [&](const RecordingList::Toast& toast) { return toast.text == expected; });
            },
            30000))
            << expected.toStdString() << " not among " << list.toasts.size() << " toasts, the last "
            << (list.toasts.empty() ? std::string() : list.toasts.back().text.toStdString());
        // Nothing the connection wrote of a drop is shown as a reason, and
        // where nothing was refused nothing says so.
        const bool refusals = expected.contains(QLatin1String("refused"));
        for (const auto& toast : list.toasts) {
            EXPECT_FALSE(toast.text.contains(QLatin1String("[["))) << toast.text.left(300).toStdString();
            EXPECT_FALSE(toast.text.contains(QLatin1String("incoming message dropped")))
                << toast.text.left(300).toStdString();
            if (!refusals) {
                EXPECT_FALSE(toast.text.contains(QLatin1String("refused"))) << toast.text.left(300).toStdString();
            }
        }
        if (!refusals) {
            for (const QString& line : log.containing(QStringLiteral("refused")))
                ADD_FAILURE() << line.left(300).toStdString();
        }
        const QString walkLine = QString::fromLatin1(c.word) + QStringLiteral(" command ");
        QStringList told;
        for (const QString& line : log.containing(walkLine)) {
            const QString from = line.mid(line.indexOf(walkLine));
            if (from.contains(QLatin1String(" failed on ")) || from.contains(QLatin1String(" refused by "))
                || from.contains(QLatin1String(" got no answer from ")))
                told.append(from);
        }
        EXPECT_EQ(told, c.logged(sent, addresses));
        if (c.failureHolds) {
            const QString failure = QStringLiteral("DravoCommandWrapper failure");
            EXPECT_TRUE(waitUntil([&] { return !log.containing(failure).empty(); }, 30000));
            for (const QString& line : log.containing(failure))
                EXPECT_TRUE(line.contains(QLatin1String(c.failureHolds))) << line.left(300).toStdString();
        }
        expectLogBounded(int(c.answers.size()));
        controller.reset();
        list.dropRows();
        wrappers.clear();
        list.toasts.clear();
        log.clear();
    }
}

// A watch's registration is told as a command's request is: an answer that
// could not be read (a success too long to read, whatever error it carries
// beside its result) as such, with its length, and never as refused; a
// refusal as refused, with the projector's reason, short or long. Each line
// names the projector. The two watches on power (its state and whether it
// can be changed) both ask with "PWR": each projector answers both alike,
// each as it arrives.
TEST_F(LongRefusalTest, AWatchRegistrationThatFailsIsLoggedWithItsProjectorAsACommandIs)
{
    const std::string zeros = "[" + joined("0", 120000) + "]";
    const std::string busy = R"({"code":7,"message":"Busy now"})";
    const char* const phrases[] = {"Power", "Power Enabled"};
    const struct Case {
        const char* name;
        std::vector<std::string> members; // what each projector's answer holds beside its id
        bool refused;                     // told as refused; otherwise as not read
    } cases[] = {
        {"successes too long to read, plain and beside \"error\": null",
         {R"("result":)" + zeros, R"("result":)" + zeros + R"(,"error":null)",
          R"("error":null,"result":)" + zeros},
         false},
        {"successes too long to read beside an error object, first or after, or \"error\": {}",
         {R"("result":)" + zeros + R"(,"error":)" + busy, R"("error":)" + busy + R"(,"result":)" + zeros,
          R"("result":)" + zeros + R"(,"error":{})"},
         false},
        {"refusals, short and long",
         {R"("error":)" + busy, R"("error":{"code":7,"data":)" + zeros + R"(,"message":"Busy now"})"}, true},
    };
    int n = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FakeProjector*> row;
        for (size_t i = 0; i < c.members.size(); ++i) {
            std::unique_ptr<FakeProjector> projector = answeringProjector(QStringLiteral("127.58.6.%1").arg(n++));
            ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
            projector->on("control:addListener", "PWR", Reply::silent());
            projectors.push_back(std::move(projector));
            row.push_back(projectors.back().get());
            wrappers.push_back(connectedWrapper(*row.back()));
        }
        // Each registration is answered once it has arrived; the next goes
        // out once the one before it has had an answer.
        QStringList expected;
        for (size_t k = 0; k < 2; ++k) {
            for (size_t i = 0; i < row.size(); ++i) {
                std::optional<int> id;
                waitUntil(
                    [&] {
                        size_t seen = 0;
                        for (const auto& request : row[i]->requests("control:addListener")) {
                            if (request.code == "PWR" && seen++ == k)
                                id = request.id;
                        }
                        return id.has_value();
                    },
                    15000);
                ASSERT_TRUE(id) << row[i]->addressStd();
                const std::string sent = answerText(*id, c.members[i]);
                row[i]->sendRaw(QByteArray::fromStdString(sent) + QByteArray(1, '\0'));
                const QString address = row[i]->address();
                expected.append(c.refused ? "Projector " + address + " refused the watch on " + phrases[k]
                                                + ": Busy now"
                                          : "Projector " + address + ": the watch on " + phrases[k]
                                                + " failed: " + unreadable(sent));
            }
        }
        const auto missing = [&] {
            QStringList left;
            for (const QString& line : expected) {
                if (log.containing(line).empty())
                    left.append(line);
            }
            return left;
        };
        EXPECT_TRUE(waitUntil([&] { return missing().isEmpty(); }, 30000))
            << missing().join(QLatin1Char('\n')).toStdString();
        const QString wrong = c.refused ? QStringLiteral("could not be read") : QStringLiteral("refused");
        for (const QString& line : log.containing(wrong))
            ADD_FAILURE() << line.left(300).toStdString();
        expectLogBounded(int(expected.size()));
        wrappers.clear();
        for (FakeProjector* projector : row)
            EXPECT_TRUE(waitUntil([&] { return projector->openConnections() == 0; }));
        log.clear();
    }
}
