// What the walks tell after their own toast: the projectors that took a
// command but never answered it (also while they keep sending
// notifications), those that refused it, with the reason they gave, and
// those whose answer could not be read, with why; the show ID and set time
// walks, whose later commands go out from callbacks, as well as the power
// walk and the interrogation. A set date or time is answered by any answer
// with a result, whether or not it echoes what was sent. Commands whose
// answers come once the program has begun to close are not waited for,
// which is no want of an answer. Fake projectors on 127.58.1.1-44,
// 127.58.4.1-9, 127.58.5.1-6 and 127.63.1.1-4 (port 3003).

#include "app/status/InterrogatorStatus.h"
#include "app/status/ToastType.h"
#include "app/tasks/TaskSleep.h"
#include "tests/controller/WalkTest.h"

#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using Toast = RecordingList::Toast;

namespace {

class WalkRepliesTest : public WalkTest {
protected:
    // A projector that answers as a real one does, with a checked row whose
    // wrapper is connected to it.
    FakeProjector& addProjector(const QString& address, const QString& powerColour = StatusColour::Standby)
    {
        std::unique_ptr<FakeProjector> projector = answeringProjector(address);
        EXPECT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        return addRow(std::move(projector), powerColour);
    }

    bool toastsCame(size_t count, int timeoutMs)
    {
        return waitUntil([&] { return list.toasts.size() >= count; }, timeoutMs);
    }

    // The one log line that begins with prefix; it must name exactly these
    // addresses of the projectors.
    void expectNamed(const QString& prefix, const std::vector<QString>& addresses)
    {
        const std::vector<QString> lines = log.containing(prefix);
        ASSERT_EQ(lines.size(), 1u) << prefix.toStdString();
        for (const auto& projector : projectors) {
            const bool wanted =
                std::find(addresses.begin(), addresses.end(), projector->address()) != addresses.end();
            EXPECT_EQ(lines.front().contains(projector->address()), wanted)
                << projector->addressStd() << " in " << lines.front().toStdString();
        }
    }

};

} // namespace

// A projector that sends a notification every 2 s and never answers the
// power command: the notifications keep its link alive but answer nothing,
// so the walk's second toast tells it by the command's time-out.
TEST_F(WalkRepliesTest, AProjectorThatKeepsTalkingButNeverAnswersIsToldByTheCommandTimeOut)
{
    addProjector(QStringLiteral("127.58.1.1"));
    FakeProjector& talking = addProjector(QStringLiteral("127.58.1.2"));
    talking.on("control:set", "PWR", Reply::silent());
    makeController(0);
    controller->setPower(true);
    ASSERT_TRUE(talking.waitForRequest("control:set", 10000));

    const bool told = CommandEndToEnd::waitWhileNotifying(
        talking, 2000, [&] { return list.toasts.size() >= 2; }, DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000);
    ASSERT_TRUE(told) << list.toasts.size() << " toasts";
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 2 Projectors", ToastType::Success},
                                               {"Power: no answer from 1 Projector", ToastType::Warning}}));
    expectNamed(QStringLiteral("Power command got no answer from "), {talking.address()});
    // It stayed connected: it was heard all along.
    EXPECT_TRUE(wrappers[1]->isConnected());
}

// Projectors that refuse the power command with an error reply answered it:
// the second toast says they refused, with the reason most of them gave
// (and "see log" when others gave other reasons); the log names each with
// its reason. No "no answer" is told.
TEST_F(WalkRepliesTest, RefusalsAreToldWithTheirReason)
{
    const std::string longReason(300, 'x');
    struct Case {
        const char* name;
        std::vector<const char*> reasons; // per projector; null: it answers
        std::vector<Toast> toasts;
        std::vector<const char*> logged;  // "<projector numbers>: <reason>", numbers from 1
    } cases[] = {
        {"one refusal",
         {nullptr, "Not Powered On"},
         {{"Power Command Sent To 2 Projectors", ToastType::Success},
          {"Power: refused by 1 Projector: Not Powered On", ToastType::Warning}},
         {"2: Not Powered On"}},
        {"the most frequent of two reasons",
         {"Lamp Fault", "Not Powered On", nullptr, "Not Powered On"},
         {{"Power Command Sent To 4 Projectors", ToastType::Success},
          {"Power: refused by 3 Projectors: Not Powered On; see log", ToastType::Warning}},
         {"2, 4: Not Powered On", "1: Lamp Fault"}},
        {"a reason on several lines, and a long one",
         {"Not\nPowered\t On", longReason.c_str()},
         {{"Power Command Sent To 2 Projectors", ToastType::Success},
          {"Power: refused by 2 Projectors: Not Powered On; see log", ToastType::Warning}},
         {"1: Not Powered On", nullptr}},
    };
    int first = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> addresses;
        for (size_t i = 0; i < c.reasons.size(); ++i) {
            addresses.push_back(QStringLiteral("127.58.1.%1").arg(first + int(i)));
            FakeProjector& projector = addProjector(addresses.back());
            if (c.reasons[i])
                projector.on("control:set", "PWR", Reply::error(-32000, c.reasons[i]));
        }
        first += 10;
        makeController(0);
        controller->setPower(true);
        ASSERT_TRUE(toastsCame(c.toasts.size(), 20000)) << list.toasts.size() << " toasts";
        EXPECT_EQ(list.toasts, c.toasts);
        for (const char* line : c.logged) {
            if (!line)
                continue;
            QString text = QString::fromUtf8(line);
            const QString numbers = text.section(QStringLiteral(": "), 0, 0);
            QStringList named;
            for (const QString& n : numbers.split(QStringLiteral(", ")))
                named.append(addresses[size_t(n.toInt() - 1)]);
            const QString expected = QStringLiteral("Power command refused by ") + named.join(QStringLiteral(", "))
                                     + QStringLiteral(": ") + text.section(QStringLiteral(": "), 1);
            EXPECT_EQ(log.containing(expected).size(), 1u) << expected.toStdString();
        }
        EXPECT_TRUE(log.containing(QStringLiteral("Power command got no answer from ")).empty());
        if (c.reasons.back() == longReason.c_str()) {
            // Cut to the bound of a projector's text.
            const std::vector<QString> refusedBy = log.containing(QStringLiteral("Power command refused by ") + addresses[1]);
            ASSERT_EQ(refusedBy.size(), 1u);
            EXPECT_TRUE(refusedBy.front().endsWith(QStringLiteral(": ") + QString(256, QLatin1Char('x'))))
                << refusedBy.front().size();
        }
        controller.reset();
        list.dropRows();
        list.toasts.clear();
        log.clear();
    }
}

// Show ID sends its keys, and set time its time, from the callbacks of the
// commands before: both walks are followed to the end all the same. Of four
// projectors two answer nothing at all; each walk's second toast names them.
TEST_F(WalkRepliesTest, ShowIdAndSetTimeTellTheProjectorsThatDidNotAnswer)
{
    std::vector<QString> hung;
    for (int n = 41; n <= 44; ++n) {
        FakeProjector& projector = addProjector(QStringLiteral("127.58.1.%1").arg(n), StatusColour::Ok);
        if (n % 2 == 0) {
            projector.setDefaultReply(Reply::silent());
            projector.on("control:set", Reply::silent());
            hung.push_back(projector.address());
        }
    }
    makeController(0);
    controller->showID();
    controller->setTime();
    ASSERT_TRUE(toastsCame(4, 180000)) << list.toasts.size() << " toasts";
    ASSERT_EQ(list.toasts.size(), 4u);
    EXPECT_EQ(list.toasts[0], (Toast{"Show ID Command Sent To 4 Projectors", ToastType::Success}));
    EXPECT_EQ(list.toasts[1], (Toast{"Set Time Command Sent To 4 Projectors", ToastType::Success}));
    std::vector<Toast> told(list.toasts.begin() + 2, list.toasts.end());
    std::sort(told.begin(), told.end(), [](const Toast& a, const Toast& b) { return a.text < b.text; });
    EXPECT_EQ(told, (std::vector<Toast>{{"Set Time: no answer from 2 Projectors", ToastType::Warning},
                                        {"Show ID: no answer from 2 Projectors", ToastType::Warning}}));
    expectNamed(QStringLiteral("Show ID command got no answer from "), hung);
    expectNamed(QStringLiteral("Set Time command got no answer from "), hung);
    // Every key and both halves of the time went to each projector.
    for (const auto& projector : projectors) {
        EXPECT_EQ(projector->requests("key:injectVirtualKey").size(), 4u) << projector->addressStd();
        EXPECT_EQ(requestCount(*projector, "control:set", "TMD+DATE"), 1u) << projector->addressStd();
        EXPECT_EQ(requestCount(*projector, "control:set", "TMD+TIME"), 1u) << projector->addressStd();
    }
}

// Interrogate tells each projector's fate as the other walks do. Of four
// projectors one starts its interrogation, one refuses the start with its
// reason, one keeps sending notifications but never answers and one is
// hung: the walk's own toast counts the four it asked, the next the two
// that never answered (by the command's time-out) and then the refusal with
// its reason. The program turned none of them away, so none is rejected.
TEST_F(WalkRepliesTest, InterrogateTellsTheRefusalWithItsReasonAndTheProjectorsThatDidNotAnswer)
{
    FakeProjector& answering = addProjector(QStringLiteral("127.63.1.1"));
    Json::Value running(Json::objectValue);
    running["state"] = 1;
    running["overall"] = 10;
    answering.on("interrogator:start", Reply::result(0));
    answering.on("interrogator:getStatus", Reply::result(running));
    FakeProjector& refusing = addProjector(QStringLiteral("127.63.1.2"));
    refusing.on("interrogator:start", Reply::error(-32000, "Not Powered On"));
    FakeProjector& talking = addProjector(QStringLiteral("127.63.1.3"));
    talking.on("interrogator:start", Reply::silent());
    FakeProjector& hung = addProjector(QStringLiteral("127.63.1.4"));
    hung.setDefaultReply(Reply::silent());
    hung.on("interrogator:start", Reply::silent());
    makeController(0);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    controller->interrogate(folder.path());
    ASSERT_TRUE(talking.waitForRequest("interrogator:start", 10000));
    CommandEndToEnd::waitWhileNotifying(
        talking, 2000, [&] { return list.toasts.size() >= 3; }, DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000);
    EXPECT_EQ(list.toasts,
              (std::vector<Toast>{{"Interrogate Command Sent To 4 Projectors", ToastType::Success},
                                  {"Interrogate: no answer from 2 Projectors", ToastType::Warning},
                                  {"Interrogate: refused by 1 Projector: Not Powered On", ToastType::Warning}}));
    expectNamed(QStringLiteral("Interrogate command got no answer from "), {talking.address(), hung.address()});
    expectNamed(QStringLiteral("Interrogate command refused by "), {refusing.address()});
    EXPECT_EQ(log.containing(QStringLiteral("Interrogate command refused by ") + refusing.address()
                             + QStringLiteral(": Not Powered On"))
                  .size(),
              1u);
    EXPECT_TRUE(log.containing(QStringLiteral("Interrogate command rejected by ")).empty());
    // The one that started is followed.
    EXPECT_EQ(wrappers[0]->getInterrogatorStatus(), InterrogatorStatus::InterrogationInProgress);
    for (size_t i = 1; i < wrappers.size(); ++i)
        EXPECT_EQ(wrappers[i]->getInterrogatorStatus(), InterrogatorStatus::NotApplicable) << i;
}

// An answer the program cannot read (a value of the wrong type, a missing
// field) is a failure with its reason: told after the walk's own toast as a
// refusal is, and logged with the projector's address. The interrogation's
// start, whose answer is a number.
TEST_F(WalkRepliesTest, AnswersThatCannotBeReadAreToldAsFailuresWithTheirReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::function<void(DeviceListController&)> interrogate = [&](DeviceListController& c) {
        c.interrogate(folder.path());
    };
    const struct Case {
        const char* name;
        const char* method;
        const char* code; // empty: any
        Reply answer;
        std::function<void(DeviceListController&)> run;
        const char* word;
        const char* reason;
    } cases[] = {
        {"interrogate, a start that is no number", "interrogator:start", "", Reply::result("started"), interrogate,
         "Interrogate", "Type is not convertible to int"},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProjector& projector = addProjector(QStringLiteral("127.58.4.%1").arg(n++));
        if (*c.code)
            projector.on(c.method, c.code, c.answer);
        else
            projector.on(c.method, c.answer);
        makeController(0);
        c.run(*controller);
        EXPECT_TRUE(toastsCame(2, 20000)) << list.toasts.size() << " toasts";
        const QString word = QString::fromLatin1(c.word);
        const QString reason = QString::fromLatin1(c.reason);
        EXPECT_EQ(list.toasts, (std::vector<Toast>{{word + " Command Sent To 1 Projector", ToastType::Success},
                                                   {word + ": failed on 1 Projector: " + reason, ToastType::Warning}}));
        EXPECT_EQ(log.containing(word + " command failed on " + projector.address() + ": " + reason).size(), 1u);
        EXPECT_TRUE(log.containing(word + " command got no answer from ").empty());
        EXPECT_TRUE(log.containing(word + " command refused by ").empty());
        controller.reset();
        list.dropRows();
        list.toasts.clear();
        log.clear();
    }
}

// A projector that answers the date and the time with a result has set its
// clock, whatever the result holds: nothing, true, a number where the text
// was expected, the time a second on, or the exact echo. Each answer that
// does not echo the text sent is one warning naming the projector and what
// it answered, and no failure. A sixth projector refuses the time: the walk
// tells once every command has ended, and tells that refusal alone.
TEST_F(WalkRepliesTest, ADateAndTimeAnsweredWithAResultAreSetWhateverTheAnswerEchoes)
{
    const auto both = [](FakeProjector& projector, const Reply& date, const Reply& time) {
        projector.on("control:set", "TMD+DATE", date);
        projector.on("control:set", "TMD+TIME", time);
    };
    Json::Value numberValue(Json::objectValue);
    numberValue["value"] = 0;
    const Reply echo = Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        result["value"] = request["params"]["value"];
        return result;
    });
    const Reply secondLater = Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        const QTime sent = QTime::fromString(QString::fromStdString(request["params"]["value"].asString()), "hh:mm:ss");
        result["value"] = sent.addSecs(1).toString("hh:mm:ss").toStdString();
        return result;
    });
    const struct Case {
        const char* name;
        Reply date;
        Reply time;
        const char* dateAnswer; // as the warning shows it; null: no warning
        const char* timeAnswer;
    } cases[] = {
        {"nothing", Reply::result(Json::Value(Json::objectValue)), Reply::result(Json::Value(Json::objectValue)), "{}",
         "{}"},
        {"true", Reply::result(true), Reply::result(true), "true", "true"},
        {"a number", Reply::result(numberValue), Reply::result(numberValue), R"({"value":0})", R"({"value":0})"},
        {"a second on", echo, secondLater, nullptr, "later"},
        {"the echo", echo, echo, nullptr, nullptr},
    };
    int n = 1;
    for (const Case& c : cases)
        both(addProjector(QStringLiteral("127.58.5.%1").arg(n++)), c.date, c.time);
    FakeProjector& refusing = addProjector(QStringLiteral("127.58.5.6"));
    refusing.on("control:set", "TMD+TIME", Reply::error(-32000, "No clock"));
    makeController(0);

    controller->setTime();
    ASSERT_TRUE(toastsCame(2, DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000)) << list.toasts.size();
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Set Time Command Sent To 6 Projectors", ToastType::Success},
                                               {"Set Time: refused by 1 Projector: No clock", ToastType::Warning}}));
    expectNamed(QStringLiteral("Set Time command refused by "), {refusing.address()});
    EXPECT_TRUE(log.containing(QStringLiteral("Set Time command failed on ")).empty());
    EXPECT_TRUE(log.containing(QStringLiteral("Set Time command got no answer from ")).empty());
    EXPECT_TRUE(log.containing(QStringLiteral("the date was not confirmed")).empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const FakeProjector& projector = *projectors[i];
        EXPECT_EQ(requestCount(projector, "control:set", "TMD+DATE"), 1u);
        EXPECT_EQ(requestCount(projector, "control:set", "TMD+TIME"), 1u);
        EXPECT_TRUE(log.containing(QStringLiteral("DravoCommandWrapper failure: Projector ") + projector.address()
                                   + QStringLiteral(","))
                        .empty());
        const QString projectorText = QStringLiteral("Projector ") + projector.address() + QStringLiteral(": the ");
        for (const char* what : {"date", "time"}) {
            const char* answer = QLatin1String(what) == QLatin1String("date") ? c.dateAnswer : c.timeAnswer;
            const std::vector<QString> warnings =
                log.containing(projectorText + what + QStringLiteral(" is taken as set"), QsLogging::WarnLevel);
            if (!answer) {
                EXPECT_TRUE(warnings.empty()) << what;
                continue;
            }
            ASSERT_EQ(warnings.size(), 1u) << what;
            if (QLatin1String(answer) != QLatin1String("later")) {
                EXPECT_TRUE(warnings.front().endsWith(QStringLiteral(", though the answer does not echo it: ")
                                                      + QLatin1String(answer)))
                    << warnings.front().toStdString();
            } else {
                // The time it answered is the one it was sent, a second on.
                std::string sent;
                for (const auto& request : projector.requests("control:set")) {
                    if (request.code == "TMD+TIME")
                        sent = request.message["params"]["value"].asString();
                }
                const QString later = QTime::fromString(QString::fromStdString(sent), "hh:mm:ss")
                                          .addSecs(1)
                                          .toString("hh:mm:ss");
                EXPECT_TRUE(warnings.front().endsWith(R"(: {"value":")" + later + R"("})"))
                    << warnings.front().toStdString();
            }
        }
    }
}

// The window closes while the projectors still hold their answers to a
// power walk that has ended: the answers that come once the close has begun
// are not waited for, and the log says so instead of telling the projectors
// as silent. No toast tells of them.
TEST_F(WalkRepliesTest, CommandsCutOffByTheCloseAreNotWaitedForRatherThanUnanswered)
{
    // The next test of the process starts open again.
    struct OpenAgain {
        ~OpenAgain() { TaskSleep::resetClosingForTesting(); }
    } openAgain;
    FakeProjector& first = addProjector(QStringLiteral("127.58.4.8"), StatusColour::Ok);
    FakeProjector& second = addProjector(QStringLiteral("127.58.4.9"), StatusColour::Ok);
    for (FakeProjector* projector : {&first, &second})
        projector->on("control:set", "PWR", Reply::hold());
    makeController(0);
    controller->setPower(false);
    ASSERT_TRUE(first.waitForHeld(1, 10000));
    ASSERT_TRUE(second.waitForHeld(1, 10000));
    ASSERT_TRUE(toastsCame(1, 10000));

    // As the list does once the program announces its closing.
    TaskSleep::announceClosing();
    for (const auto& wrapper : wrappers)
        wrapper->beginClosingConnection();
    first.releaseAllHeld();
    second.releaseAllHeld();

    const QString line = QStringLiteral("Power command to ") + first.address() + QStringLiteral(", ")
                         + second.address() + QStringLiteral(" not waited for: the application is closing");
    EXPECT_TRUE(waitUntil([&] { return !log.containing(line).empty(); }, 10000));
    EXPECT_EQ(log.containing(line).size(), 1u);
    EXPECT_TRUE(log.containing(QStringLiteral("Power command got no answer from ")).empty());
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 2 Projectors", ToastType::Success}}));
}
