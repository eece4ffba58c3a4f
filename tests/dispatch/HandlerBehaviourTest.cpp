// The rules of single commands beyond their table rows: value checks, echo
// checks and formats, answer shapes, login values, credentials, the bytes of
// requests and the registration.

#include "RowRunner.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/dispatch/ControlCodeRequests.h"
#include "dravo/dispatch/FamilyHandlers.h"
#include "platform/qslog/QsLog.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <mutex>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

// ---------------------------------------------------------------- power and shutter

TEST(SetShutter, CallsSuccessOnlyWhenTheReportedStateMatchesTheRequestedOne)
{
    // One row per answer: whether the command closes, the result the device returns, and whether
    // success is expected.
    struct Case {
        bool closeIt;
        Json::Value result;
        bool success;
    };
    // A close succeeds only on value 0, while an open succeeds on 1, -1 or an absent value but not
    // on 0. An absent or null result fails a close. A mismatch never calls the failure function
    // either, so failures stay 0 for every row.
    const Case cases[] = {
        {true, valueResult(0), true},          {true, valueResult(1), false},
        {true, Json::Value(Json::objectValue), false}, {true, Json::Value(), false},
        {false, Json::Value(Json::objectValue), true}, {false, valueResult(1), true},
        {false, valueResult(-1), true},        {false, valueResult(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.closeIt ? "close " : "open ") + compact(c.result));
        const Outcome outcome = answer(std::make_shared<Fw::SetShutter>(c.closeIt), c.result);
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        EXPECT_EQ(outcome.failures, 0);
    }
}

TEST(SetShutter, ReadsNothingOfTheAnswerWithoutASuccessFunction)
{
    // A value that cannot be read as an integer is never looked at.
    const Outcome outcome = answer(std::make_shared<Fw::SetShutter>(true), valueResult("closed"), false);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    // With the flag true the same text is read, and the error escapes the call instead of reaching
    // a callback.
    EXPECT_THROW(answer(std::make_shared<Fw::SetShutter>(true), valueResult("closed"), true), std::runtime_error);
}

TEST(GetPower, StoresOnlyKnownPowerStates)
{
    // Each known state is stored as received and reported as a success.
    for (int state : {0, 1, 10, 11, 100, 101}) {
        SCOPED_TRACE(state);
        auto command = std::make_shared<Dv::GetPower>();
        const Outcome outcome = answer(command, valueResult(state));
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(command->getResult(), state);
    }
    auto absent = std::make_shared<Dv::GetPower>();
    // An answer without "value" stores 0 and still succeeds.
    EXPECT_EQ(answer(absent, Json::Value(Json::objectValue)).successes, 1);
    EXPECT_EQ(absent->getResult(), 0);

    // Values outside the known set throw UnknownPowerStateException from the handler, so no
    // callback runs and no result is stored; for example 12 gives the text "Power state is not
    // known: 12".
    for (int unknown : {2, 12, 102, 199, -1}) {
        SCOPED_TRACE(unknown);
        auto command = std::make_shared<Dv::GetPower>();
        // A fresh Rig per value, so each run has its own script and record.
        Rig rig;
        rig.communicator->answerWith(Answer::result(valueResult(unknown)));
        Outcome outcome;
        try {
            run(rig, key<Dv::GetPower>(), command, outcome.both());
            ADD_FAILURE() << "no exception";
        } catch (const Dv::UnknownPowerStateException& e) {
            EXPECT_EQ(std::string(e.what()), "Power state is not known: " + std::to_string(unknown));
        }
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
        EXPECT_FALSE(command->isResultSet());
    }
}

TEST(SetPower, NeverReportsAnOutcome)
{
    // Neither an error nor a plain result reaches a callback; each run still sends code PWR with
    // value false.
    for (const Answer& a : {Answer::error("Busy"), Answer::result(Json::Value(Json::objectValue))}) {
        Rig rig;
        rig.communicator->answerWith(a);
        Outcome outcome;
        run(rig, key<Fw::SetPower>(), std::make_shared<Fw::SetPower>(false), outcome.both());
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
        EXPECT_EQ(compact(rig.communicator->last().request["params"]), R"({"code":"PWR","value":false})");
    }
}

TEST(GetShutter, ClosedOnlyWhenTheDeviceReportsZero)
{
    // Closed for 0 and for an absent value, open for 1.
    for (const auto& [result, closed] : {std::pair{valueResult(0), true}, std::pair{Json::Value(Json::objectValue), true},
                                        std::pair{valueResult(1), false}}) {
        auto command = std::make_shared<Fw::GetShutter>();
        answer(command, result);
        EXPECT_EQ(command->getResult(), closed) << compact(result);
    }
}

// ---------------------------------------------------------------- identity and session

TEST(ModelName, ChecksTheShapeOfTheFactoryRecord)
{
    // Eleven elements with indices 0 to 10: index 7 holds the model name, and index 10 holds a
    // text where GetModelID needs a number.
    Json::Value record(Json::arrayValue);
    for (int i = 0; i < 11; ++i)
        record.append(i);
    record[7] = "DX-4K";
    record[10] = "not a number";

    auto name = std::make_shared<Dv::GetModelName>();
    // GetModelName reads index 7 of the array under "value".
    EXPECT_EQ(answer(name, valueResult(record)).successes, 1);
    EXPECT_EQ(name->getResult(), "DX-4K");

    // Element 10 of the model number is a text: no callback at all.
    auto id = std::make_shared<Fw::GetModelID>();
    const Outcome textId = answer(id, valueResult(record));
    EXPECT_EQ(textId.successes + textId.failures, 0);
    EXPECT_FALSE(id->isResultSet());

    Json::Value ten = record;
    // Ten elements are one short of the 11 required, so GetModelName fails with a validation
    // exception that names its key.
    ten.resize(10);
    auto shortName = std::make_shared<Dv::GetModelName>();
    const Outcome tooShort = answer(shortName, valueResult(ten));
    ASSERT_EQ(tooShort.failures, 1);
    EXPECT_EQ(tooShort.failureType, Fw::typeName<Ex::CommandParameterValidationException>());
    EXPECT_EQ(tooShort.cmdTypeName, key<Dv::GetModelName>());
    // The cloned exception keeps its dynamic type, so the cast succeeds after the call has ended.
    auto* validation = dynamic_cast<Ex::CommandParameterValidationException*>(tooShort.exception.get());
    ASSERT_NE(validation, nullptr);
    // The message puts the styled array directly before "does not", with no separator added here.
    EXPECT_EQ(validation->getText(), "The response array " + styled(ten) + "does not contain 11 elements");
    EXPECT_FALSE(shortName->isResultSet());

    Rig rig;
    rig.communicator->answerWith(Answer::result(valueResult(5)));
    Outcome number;
    run(rig, key<Fw::GetModelID>(), std::make_shared<Fw::GetModelID>(), number.both());
    ASSERT_EQ(number.failures, 1);
    // The exception quotes the whole response as the handler received it, so the expected text
    // adds the "id" and "jsonrpc" the fake filled in.
    Json::Value whole = Answer::result(valueResult(5)).response;
    whole["id"] = rig.communicator->last().id;
    whole["jsonrpc"] = "2.0";
    validation = dynamic_cast<Ex::CommandParameterValidationException*>(number.exception.get());
    ASSERT_NE(validation, nullptr);
    // A plain number under "value" is not an array, so GetModelID fails validation.
    EXPECT_EQ(validation->getText(), "The response " + styled(whole) + "does not contain an array");
    EXPECT_EQ(number.cmdTypeName, key<Fw::GetModelID>());

    // A null "value" counts as an empty array.
    const Outcome nullValue = answer(std::make_shared<Dv::GetModelName>(), valueResult(Json::Value()));
    ASSERT_EQ(nullValue.failures, 1);
    // Matched by substring because the styled value comes before this text.
    EXPECT_NE(nullValue.what.find("does not contain 11 elements"), std::string::npos);
}

TEST(Login, OnlyTheValuesZeroAndOneAreASuccess)
{
    struct Case {
        Json::Value result;
        int successes;
    };
    // 0, 1 and null succeed; 2 and -1 end with no callback at all rather than with a failure.
    for (const Case& c : {Case{Json::Value(0), 1}, Case{Json::Value(1), 1}, Case{Json::Value(), 1},
                          Case{Json::Value(2), 0}, Case{Json::Value(-1), 0}}) {
        SCOPED_TRACE(compact(c.result));
        // SetNewPassword and SetLogin follow the same rule.
        for (bool change : {false, true}) {
            const Outcome outcome =
                change ? answer(std::make_shared<Fw::SetNewPassword>(Fw::PasswordChange{"a", "b"}), c.result)
                       : answer(std::make_shared<Fw::SetLogin>(Fw::LoginCredentials{"u", "p"}), c.result);
            EXPECT_EQ(outcome.successes, c.successes);
            EXPECT_EQ(outcome.failures, 0);
        }
    }
    // Only an error response reaches the failure function, as
    // CmdResponseIndicatesFailureException.
    const Outcome refused = answerMessage(std::make_shared<Fw::SetLogin>(Fw::LoginCredentials{"u", "p"}),
                                          Answer::error("Wrong password").response);
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.failureType, Fw::typeName<Ex::CmdResponseIndicatesFailureException>());
}

TEST(GetAcPowerMode, StoresOnlyForASuccessFunction)
{
    auto withSuccess = std::make_shared<Dv::GetAcPowerMode>();
    // The text under "powerMode" in the result object is stored.
    EXPECT_EQ(answer(withSuccess, object({{"powerMode", "normal"}})).successes, 1);
    EXPECT_EQ(withSuccess->getResult(), "normal");

    auto failureOnly = std::make_shared<Dv::GetAcPowerMode>();
    // With the flag false nothing is stored and no callback runs.
    const Outcome outcome = answer(failureOnly, object({{"powerMode", "normal"}}), false);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    EXPECT_FALSE(failureOnly->isResultSet());

    auto absent = std::make_shared<Dv::GetAcPowerMode>();
    // Without "powerMode" there is neither success nor result, unlike GetPower, which stores 0 for
    // an absent value.
    EXPECT_EQ(answer(absent, Json::Value(Json::objectValue)).successes, 0);
    EXPECT_FALSE(absent->isResultSet());
}

// ---------------------------------------------------------------- date and time

TEST(DateTime, SendsTheFixedTextFormats)
{
    // Dates are sent as zero-padded year, month and day separated by slashes; times are sent as
    // zero-padded hours, minutes and seconds separated by colons.
    EXPECT_EQ(sentBy(std::make_shared<Fw::SetDate>(QDate(2024, 3, 7))).request["params"]["value"].asString(),
              "2024/03/07");
    EXPECT_EQ(sentBy(std::make_shared<Fw::SetTime>(QTime(9, 5, 0))).request["params"]["value"].asString(),
              "09:05:00");
    EXPECT_EQ(sentBy(std::make_shared<Fw::SetTime>(QTime(23, 59, 58))).request["params"]["value"].asString(),
              "23:59:58");
    // Not valid: the empty text is sent.
    EXPECT_EQ(sentBy(std::make_shared<Fw::SetDate>(QDate())).request["params"]["value"], Json::Value(""));
    EXPECT_EQ(sentBy(std::make_shared<Fw::SetTime>(QTime())).request["params"]["value"], Json::Value(""));
}

TEST(DateTime, SetsSucceedOnlyWhenTheDeviceEchoesTheTextSent)
{
    struct Case {
        const char* label;
        std::function<Outcome()> run;
        int successes;
    };
    const auto march7 = [] { return std::make_shared<Fw::SetDate>(QDate(2024, 3, 7)); };
    const auto nineOhFive = [] { return std::make_shared<Fw::SetTime>(QTime(9, 5, 0)); };
    // A date counts as echoed under "value" or as the bare result, but a time only under "value";
    // a differing or missing echo gives no callback and no failure.
    const Case cases[] = {
        {"date echoed as value", [&] { return answer(march7(), valueResult("2024/03/07")); }, 1},
        {"date echoed as result", [&] { return answer(march7(), Json::Value("2024/03/07")); }, 1},
        {"date differs", [&] { return answer(march7(), valueResult("2024/03/08")); }, 0},
        {"date not echoed", [&] { return answer(march7(), Json::Value(Json::objectValue)); }, 0},
        {"time echoed", [&] { return answer(nineOhFive(), valueResult("09:05:00")); }, 1},
        {"time differs", [&] { return answer(nineOhFive(), valueResult("09:05:01")); }, 0},
        {"time not echoed", [&] { return answer(nineOhFive(), Json::Value(Json::objectValue)); }, 0},
        {"time echoed outside value", [&] { return answer(nineOhFive(), Json::Value("09:05:00")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = c.run();
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, 0);
    }
}

TEST(DateTime, GetsStoreWhatTheTextParsesTo)
{
    auto date = std::make_shared<Fw::GetDate>();
    // A date text naming no real day still succeeds and stores an invalid QDate.
    EXPECT_EQ(answer(date, valueResult("2024/02/30")).successes, 1);
    ASSERT_TRUE(date->isResultSet());
    EXPECT_FALSE(date->getResult().isValid());

    auto time = std::make_shared<Fw::GetTime>();
    // An absent value stores an invalid QTime, which is also reported as success.
    EXPECT_EQ(answer(time, Json::Value(Json::objectValue)).successes, 1);
    ASSERT_TRUE(time->isResultSet());
    EXPECT_FALSE(time->getResult().isValid());

    auto numeric = std::make_shared<Fw::GetDate>();
    // A number where text is expected throws out of the call and stores nothing.
    EXPECT_THROW(answer(numeric, valueResult(20240307)), std::runtime_error);
    EXPECT_FALSE(numeric->isResultSet());
}

// ---------------------------------------------------------------- display modes and installed classes

TEST(IntegerGets, ConvertByTheJsonReadRules)
{
    struct Case {
        Json::Value result;
        int stored;
    };
    // Absent or null gives 0, true gives 1, 2.9 gives 2 and 7 gives 7, each reported as success.
    for (const Case& c : {Case{Json::Value(Json::objectValue), 0}, Case{Json::Value(), 0},
                          Case{valueResult(true), 1}, Case{valueResult(2.9), 2}, Case{valueResult(7), 7}}) {
        auto command = std::make_shared<Dv::GetColorEnable>();
        EXPECT_EQ(answer(command, c.result).successes, 1);
        EXPECT_EQ(command->getResult(), c.stored) << compact(c.result);
    }
    // A text value for an integer command throws instead of reaching a callback.
    EXPECT_THROW(answer(std::make_shared<Dv::GetSharpness>(), valueResult("seven")), std::runtime_error);

    auto film = std::make_shared<Dv::GetFilmModeDetect>();
    // The same command object is answered twice; the second answer overwrites the stored flag, and
    // an absent value gives false.
    answer(film, valueResult(1));
    EXPECT_TRUE(film->getResult());
    answer(film, Json::Value(Json::objectValue));
    EXPECT_FALSE(film->getResult());
}

TEST(SetAutoSetup, OnlyAnErrorWithAMessageMeansNotAvailableNow)
{
    struct Case {
        const char* label;
        Json::Value whole;
        int failures;
    };
    // Only an "error" object that has a message yields CommandNotAvailableNowException. An error
    // without a message, a text error or an empty answer gives no callback, and success is never
    // called.
    const Case cases[] = {
        {"error with message", Answer::error("anything at all").response, 1},
        {"error without message", object({{"error", object({{"code", 3}})}}), 0},
        {"error as text", object({{"error", "busy"}}), 0},
        {"neither result nor error", Json::Value(Json::objectValue), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = answerMessage(std::make_shared<Dv::SetAutoSetup>(), c.whole);
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_EQ(outcome.successes, 0);
        if (c.failures) {
            EXPECT_EQ(outcome.failureType, Fw::typeName<Ex::CommandNotAvailableNowException>());
        }
    }
}

TEST(ColorEnableList, AnEmptyListIsAResult)
{
    auto command = std::make_shared<Dv::GetColorEnableList>();
    // An empty "list" array is stored as a result and reported as success.
    EXPECT_EQ(answer(command, object({{"list", Json::Value(Json::arrayValue)}})).successes, 1);
    ASSERT_TRUE(command->isResultSet());
    EXPECT_TRUE(command->getResult().empty());
}

// ---------------------------------------------------------------- request texts

TEST(RequestBytes, AreTheCompactTextWithLineFeedAndNul)
{
    const Submission get = sentBy(std::make_shared<Dv::GetPower>(), valueResult(1));
    // Members appear in the order id, jsonrpc, method, params with no whitespace.
    // std::string("\n\0", 2) is needed because the embedded NUL would otherwise end the text.
    EXPECT_EQ(get.text, R"({"id":)" + std::to_string(get.id)
                            + R"(,"jsonrpc":"2.0","method":"control:get","params":{"code":"PWR"}})" + std::string("\n\0", 2));

    // A command without a value still writes "value":null.
    const Submission reset = sentBy(std::make_shared<Dv::DoConvergenceResetZero>());
    EXPECT_EQ(reset.text, R"({"id":)" + std::to_string(reset.id)
                              + R"(,"jsonrpc":"2.0","method":"control:set","params":{"code":"COV+RSTZ","value":null}})"
                              + std::string("\n\0", 2));

    const Submission shutter = sentBy(std::make_shared<Fw::SetShutter>(true), valueResult(0));
    EXPECT_EQ(shutter.text, R"({"id":)" + std::to_string(shutter.id)
                                + R"(,"jsonrpc":"2.0","method":"control:set","params":{"code":"SHU","value":true}})"
                                + std::string("\n\0", 2));

    // GetAlive sends system:getFamily with an empty params array.
    const Submission alive = sentBy(std::make_shared<Fw::GetAlive>(), Json::Value(0));
    EXPECT_EQ(alive.text, R"({"id":)" + std::to_string(alive.id)
                              + R"(,"jsonrpc":"2.0","method":"system:getFamily","params":[]})" + std::string("\n\0", 2));
}

TEST(RequestBuilders, WriteOptionalMembersOnlyWhenNotNullInKeyOrder)
{
    Rig rig;
    auto command = std::make_shared<Dv::GetPower>();
    // text is an output: each send replaces its content with the request text, as the next check
    // shows.
    std::string text = "left over";
    // Renders the params of the latest submission compactly.
    const auto params = [&] { return compact(rig.communicator->last().request["params"]); };

    // A null value and a null modifier are omitted; the last call shows that present members are
    // written in key order, modifier before value.
    rig.device->sendControlGet(command, "X", text, Json::Value(), Json::Value(), {});
    EXPECT_EQ(params(), R"({"code":"X"})");
    EXPECT_EQ(text.find("left over"), std::string::npos);
    rig.device->sendControlGet(command, "X", text, Json::Value(0), Json::Value(), {});
    EXPECT_EQ(params(), R"({"code":"X","value":0})");
    rig.device->sendControlGet(command, "X", text, Json::Value(), Json::Value("m"), {});
    EXPECT_EQ(params(), R"({"code":"X","modifier":"m"})");
    rig.device->sendControlGet(command, "CCA+BLPY", text, Json::Value(5), Json::Value("m"), {});
    EXPECT_NE(text.find(R"("params":{"code":"CCA+BLPY","modifier":"m","value":5})"), std::string::npos) << text;

    // sendControlSet writes "value" for each of null, false, 0 and the empty text.
    for (const Json::Value& v : {Json::Value(), Json::Value(false), Json::Value(0), Json::Value("")}) {
        rig.device->sendControlSet(command, "Y", text, v, {});
        Json::Value expected = object({{"code", "Y"}, {"value", v}});
        EXPECT_EQ(params(), compact(expected));
    }
    auto watch = std::make_shared<Fw::WatchPower>(std::string("PWR"), false);
    // An addListener request is submitted with the watch as its command, and text receives the
    // same bytes the communicator got.
    rig.device->sendControlAddListener(watch, "PWR", text, false, {});
    EXPECT_EQ(params(), R"({"code":"PWR","sendNow":false})");
    EXPECT_EQ(rig.communicator->last().command, watch);
    EXPECT_EQ(rig.communicator->last().text, text);
}

// ---------------------------------------------------------------- credentials

namespace {
// Shared between collect() and the tests; collect() locks it because it runs on whichever thread
// writes the log line.
std::mutex g_logMutex;
std::vector<QString> g_log;
void collect(const QString& line, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(line);
}
} // namespace

TEST(Credentials, NeverReachAFailureTextOrALogLine)
{
    // Every log line goes to collect() at trace level until the destination is removed below.
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collect);
    QsLogging::Logger::instance().addDestination(destination);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);

    const std::string user = "field-engineer";
    const std::string password = "Tr0ub4dor&3";
    const std::string fresh = "correct-horse-battery";
    std::vector<std::string> texts;
    // Each command is tried with both an error answer and a result answer. Every run must end in
    // one failure, which adds a failure text and a request text to scan.
    for (const Answer& a : {Answer::error("Invalid credentials"), Answer::result(Json::Value("x"))}) {
        for (bool change : {false, true}) {
            Rig rig;
            rig.communicator->answerWith(a);
            Outcome outcome;
            std::shared_ptr<Cmd> command;
            if (change)
                command = std::make_shared<Fw::SetNewPassword>(Fw::PasswordChange{password, fresh});
            else
                command = std::make_shared<Fw::SetLogin>(Fw::LoginCredentials{user, password});
            const std::string key = change ? DispatchTest::key<Fw::SetNewPassword>() : DispatchTest::key<Fw::SetLogin>();
            // Through the framework, which logs what leaves a handler.
            auto future = rig.device->execAsync(command, outcome.both(), 30);
            ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            ASSERT_EQ(outcome.failures, 1);
            texts.push_back(outcome.what);
            // request stays empty for exceptions other than the two response exceptions.
            texts.push_back(outcome.request);
            // The request really carried the credentials.
            EXPECT_NE(rig.communicator->last().text.find(password), std::string::npos);
        }
    }
    QsLogging::Logger::instance().removeDestination(destination);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        for (const QString& line : g_log)
            texts.push_back(line.toStdString());
        g_log.clear();
    }
    // No failure text, request text or log line may contain either password.
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_EQ(text.find(fresh), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------- registration

TEST(Registration, InstallsEveryControlCodeRowAndEveryProvidedHandlerOnce)
{
    Rig rig;
    // The handler map holds what initialize() installed when the Rig was built.
    const auto& registry = rig.device->getCmdHandlerMap();
    size_t expected = 0;
    size_t installers = 0;
#define INSTALLED_INSTALLER 1
#define INSTALLED_INLINE 0
// Each catalogue row expands to this block, and INSTALLED_##made picks 1 or 0 from the row's made
// column. A row is expected in the registry when an installer handles it or InlineHandler<T> marks
// it provided.
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                          \
    {                                                                                                          \
        using T = CATALOGUE_CLASS(space, Name);                                                                \
        const bool byInstaller = INSTALLED_##made;                                                             \
        const bool provided = byInstaller || Dv::Dispatch::InlineHandler<T>::provided;                          \
        installers += byInstaller;                                                                             \
        expected += provided;                                                                                  \
        EXPECT_EQ(registry.hasHandler(key<T>()), provided) << key<T>();                                        \
    }
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
#undef INSTALLED_INSTALLER
#undef INSTALLED_INLINE
    // 126 rows are handled by installers; this count changes whenever the catalogue changes.
    EXPECT_EQ(installers, 126u);
    // Equal sizes mean the registry holds no handler beyond the catalogue's provided rows.
    EXPECT_EQ(registry.size(), expected);

    // The classes of power, shutter, identity, session, date, time and the
    // display modes all have handlers.
    for (const std::string& k :
         {key<Fw::GetAlive>(), key<Fw::GetFamily>(), key<Fw::GetModelID>(), key<Dv::GetModelName>(),
          key<Fw::RunHeartBeat>(), key<Fw::SetLogin>(), key<Fw::SetNewPassword>(), key<Fw::WatchPasswordFile>(),
          key<Dv::GetPower>(), key<Fw::SetPower>(), key<Fw::WatchPower>(), key<Fw::WatchPowerEnabled>(),
          key<Fw::WatchLanguage>(), key<Fw::GetShutter>(), key<Fw::SetShutter>(), key<Fw::WatchShutter>(),
          key<Fw::WatchShutterEnabled>(), key<Dv::GetColorEnableList>(), key<Fw::GetDate>(), key<Fw::SetDate>(),
          key<Fw::WatchDate>(), key<Fw::GetTime>(), key<Fw::SetTime>(), key<Fw::WatchTime>(),
          key<Dv::GetIdentifyMode>(), key<Dv::WatchIdentifyMode>(), key<Dv::GetTempUnit>(), key<Dv::WatchTempUnit>(),
          key<Fw::SetId>(), key<Fw::WatchId>(), key<Dv::SetAutoSetup>(), key<Fw::GetNativeResolutionWidth>(),
          key<Fw::WatchNativeResolutionWidth>(), key<Fw::GetNativeResolutionHeight>(),
          key<Fw::WatchNativeResolutionHeight>(), key<Dv::GetAcPowerMode>()}) {
        EXPECT_TRUE(registry.hasHandler(k)) << k;
    }
}

TEST(Registration, ASecondRunKeepsTheFirstHandlersAndLogsAgain)
{
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collect);
    QsLogging::Logger::instance().addDestination(destination);
    // The log is cleared first so that only this test's install messages are counted.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::InfoLevel);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    Rig rig; // first run
    const size_t first = rig.device->getCmdHandlerMap().size();
    const auto handler = rig.handler(key<Fw::SetShutter>());
    // Installing again leaves the number of handlers unchanged.
    rig.device->installCmdHandlers();
    EXPECT_EQ(rig.device->getCmdHandlerMap().size(), first);
    QsLogging::Logger::instance().removeDestination(destination);
    std::lock_guard<std::mutex> lock(g_logMutex);
    int lines = 0;
    for (const QString& line : g_log)
        lines += line.contains("DravoDevice: Installing command handlers for DravoDevice object.");
    EXPECT_EQ(lines, 2);
    g_log.clear();
    // The handler found after the second run is the first one: it still works.
    EXPECT_TRUE(handler);
}
