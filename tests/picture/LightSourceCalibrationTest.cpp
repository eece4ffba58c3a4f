// Light-source calibration: every class of the group, its request, answer,
// wait rule and failure; the shapes of answer each read accepts and the
// failures of the others; the drive-gain write with its guard and its
// conversion of the gains.

#include "RowRunner.h"

#include "dravo/commands/picture/DriveGainGuard.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;
using namespace Tavrenna::DravoDevice;

namespace {

// Guard value installed by the tests that need one; every expected drive-gain write starts with
// it, ahead of the gains.
constexpr int GUARD = 24680;

// Each test starts without a guard from the environment and leaves the
// setting and the environment as it found them.
class LightSourceCalibration : public ::testing::Test {
protected:
    // The guard comes from the application value first and the environment second, so both are
    // emptied for each test to start unguarded; the environment is saved before it is removed so
    // TearDown can put it back.
    void SetUp() override
    {
        m_hadEnvironment = qEnvironmentVariableIsSet(DriveGainGuard::ENVIRONMENT_VARIABLE);
        m_environment = qgetenv(DriveGainGuard::ENVIRONMENT_VARIABLE);
        qunsetenv(DriveGainGuard::ENVIRONMENT_VARIABLE);
        DriveGainGuard::clearValue();
    }
    // The application value is cleared before the environment is restored, so a value set by one
    // test never leaks into the next, whether or not the variable existed.
    void TearDown() override
    {
        DriveGainGuard::clearValue();
        if (m_hadEnvironment)
            qputenv(DriveGainGuard::ENVIRONMENT_VARIABLE, m_environment);
        else
            qunsetenv(DriveGainGuard::ENVIRONMENT_VARIABLE);
    }

private:
    // Kept apart from the contents because an unset variable and a set but empty one are restored
    // differently.
    bool m_hadEnvironment = false;
    QByteArray m_environment;
};


// Row for a read: the given answer must be stored and pass checkStored, and the row waits
// unconditionally; make defaults to building C with no arguments and is passed explicitly when the
// constructor needs one, as for the lens type.
template <typename C>
Row getRow(const char* label, const char* method, const Json::Value& params, const Json::Value& result,
           std::function<void(const std::shared_ptr<Cmd>&)> checkStored,
           std::function<std::shared_ptr<Cmd>()> make = maker<C>())
{
    return {label, key<C>(), std::move(make), method, params, result, OnResult::Success, std::move(checkStored),
            WaitRule::Unconditional, Reported::ResponseFailure};
}

// Row for a save: the device answers with an empty object, there is no stored result to check, the
// row waits for the callback, and a failed response is reported as a failure.
template <typename C>
Row saveRow(const char* label, const char* method, std::function<std::shared_ptr<Cmd>()> make,
            const Json::Value& params)
{
    return {label, key<C>(), std::move(make), method, params, EMPTY_OBJECT, OnResult::Success, nullptr,
            WaitRule::Callback, Reported::ResponseFailure};
}

// Exact comparison of all eight limits, so an expected value must equal what the command derived
// from the thousandths, not merely be close to it.
bool sameLimits(const DriveLevelGainLimits& a, const DriveLevelGainLimits& b)
{
    return a.limit1 == b.limit1 && a.limit2 == b.limit2 && a.limit3 == b.limit3 && a.limit4 == b.limit4
        && a.limit5 == b.limit5 && a.limit6 == b.limit6 && a.limit7 == b.limit7 && a.limit8 == b.limit8;
}

// Builds the checkStored callback for a limit row: the command must be the limit read with its
// result set, and that result must equal want.
std::function<void(const std::shared_ptr<Cmd>&)> storesLimits(DriveLevelGainLimits want)
{
    return [want](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<GetMaxDriveLevelGainLimits>(command);
        // ASSERT here leaves only the lambda, so a missing result stops this row's check without
        // ending the whole test.
        ASSERT_TRUE(get && get->isResultSet());
        EXPECT_TRUE(sameLimits(get->getResult(), want));
    };
}

// Puts the numbers in an inner array inside an outer one and wraps that with valueResult; the
// limit read accepts only this nested shape, and the flat shape is refused further down.
Json::Value thousandths(std::initializer_list<Json::Value> numbers)
{
    return valueResult(array({array(numbers)}));
}

// Expected limits for the six thousandths 500 to 1700, each divided by 1000; the seventh and
// eighth limits, which six numbers don't supply, read as 1.0.
const DriveLevelGainLimits SIX_LIMITS{0.5, 1.5, 0.6, 1.6, 0.7, 1.7, 1.0, 1.0};

DriveLevelGains gains(double g1, double g2, double g3, double g4)
{
    return DriveLevelGains{g1, g2, g3, g4};
}

// The drive-gain write must send GUARD first and then the gains in thousandths, leaving out the
// fourth gain of -1.0. Each read checks what it stores: JSON 35 is kept as 35.0 for the phosphor
// ratio, and true is kept as 1.0 among the optical power values. Each save puts its table under a
// named member, and the empty inner list of the LLv4 data goes out as an empty array.
std::vector<Row> calibrationRows()
{
    using Strings = std::vector<std::vector<std::string>>;
    return {
        {"SetMaxDriveLevelGain", key<SetMaxDriveLevelGain>(), maker<SetMaxDriveLevelGain>(gains(1.5, 2.0, 2.5, -1.0)),
         "control:set", codeValue("FCT+DRVG", array({GUARD, 1500, 2000, 2500})), EMPTY_OBJECT, OnResult::Success,
         nullptr, WaitRule::Callback, Reported::ResponseFailure},
        getRow<GetMaxDriveLevelGainLimits>("GetMaxDriveLevelGainLimits", "control:get", codeValue("FCT+DRVG", 1),
                                           thousandths({500, 1500, 600, 1600, 700, 1700}), storesLimits(SIX_LIMITS)),
        getRow<GetMinimumSupportedTorvikVersion>("GetMinimumSupportedTorvikVersion", "control:get",
                                                 codeValue("FCT+DRVG", 2), valueResult(array({"2.3"})),
                                                 stores<GetMinimumSupportedTorvikVersion>(std::string("2.3"))),
        getRow<Fw::GetQuazelHasChiller>("GetQuazelHasChiller", "torvik:isChillerPresent", EMPTY_OBJECT,
                                        Json::Value(true), stores<Fw::GetQuazelHasChiller>(true)),
        getRow<GetIsLaPhLightSource>("GetIsLaPhLightSource", "torvik:laph", EMPTY_OBJECT, Json::Value(false),
                                     stores<GetIsLaPhLightSource>(false)),
        getRow<GetIsCSBLimitsCalibrated>("GetIsCSBLimitsCalibrated", "torvik:lightsourcecalibration:isCSBLimitCalibrated",
                                         EMPTY_OBJECT, Json::Value(true), stores<GetIsCSBLimitsCalibrated>(true)),
        getRow<GetDefaultPhosphorRatio>("GetDefaultPhosphorRatio", "torvik:laph:defaultPercent", EMPTY_OBJECT,
                                        Json::Value(35), stores<GetDefaultPhosphorRatio>(35.0)),
        getRow<GetOpticalFilterType>("GetOpticalFilterType", "torvik:laph:opticalFilter", EMPTY_OBJECT,
                                     Json::Value(2), stores<GetOpticalFilterType>(2)),
        getRow<Fw::GetWithParameterFactoryOpticalPowerValues>(
            "GetWithParameterFactoryOpticalPowerValues", "torvik:getOpticalPowerValues",
            array({object({{"lensType", "UST-0.38"}})}), array({1.5, 2, true}),
            stores<Fw::GetWithParameterFactoryOpticalPowerValues>(std::vector<double>{1.5, 2.0, 1.0}),
            maker<Fw::GetWithParameterFactoryOpticalPowerValues>(std::string("UST-0.38"))),
        saveRow<SetCSBLimits>("SetCSBLimits", "torvik:lightsourcecalibration:saveCSBLimits",
                              maker<SetCSBLimits>(std::vector<int>{3, -4}), object({{"lscsblimits", array({3, -4})}})),
        saveRow<SetLaPhModeLookupTable>("SetLaPhModeLookupTable", "torvik:lightsourcecalibration:saveLaPhLUT",
                                        maker<SetLaPhModeLookupTable>(std::vector<int>{7}),
                                        object({{"lslaphlut", array({7})}})),
        saveRow<SetS2SCalibration>("SetS2SCalibration", "torvik:lightsourcecalibration:saveS2SCalibration",
                                   maker<SetS2SCalibration>(std::vector<double>{0.25, -1.5}),
                                   object({{"lss2scaldata", array({0.25, -1.5})}})),
        saveRow<SetS2LCalibration>("SetS2LCalibration", "torvik:lightsourcecalibration:saveS2LCalibration",
                                   maker<SetS2LCalibration>(std::vector<double>{2.0}),
                                   object({{"lss2lcaldata", array({2.0})}})),
        saveRow<SetLLv4CalibrationData>("SetLLv4CalibrationData", "torvik:lightsourcecalibration:saveLLv4Calibration",
                                        maker<SetLLv4CalibrationData>(Strings{{"a", "b"}, {}}),
                                        object({{"caldata", array({array({"a", "b"}), Json::Value(Json::arrayValue)})}})),
    };
}

// The guard must be set first, or the drive-gain row would be refused before anything is sent.
TEST_F(LightSourceCalibration, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    DriveGainGuard::setValue(GUARD);
    const std::vector<Row> rows = calibrationRows();
    // 14 is the one write, eight reads and five saves; a dropped row fails here.
    EXPECT_EQ(rows.size(), 14u);
    checkRows(rows);
}

// ---------------------------------------------------------------- answer shapes

enum class Expect { Stored, Invalid, Failed, ReadError };

// One answer to a read and the outcome it must lead to: Stored means the result is set and one
// success is reported, Invalid a parameter-validation failure whose message is checked, Failed a
// response-failure report, and ReadError a std::runtime_error thrown out of run with no callback
// at all.
struct Shape {
    const char* label;
    Json::Value result; // null member: the response has no "result" member at all when absent is set
    Expect expect;
    std::string text = std::string(); // Invalid: the message's first words
};

// One Get class against each "result"; a stored case is checked by check.
template <typename C>
void checkShapes(const std::function<std::shared_ptr<C>()>& make, const std::vector<Shape>& shapes,
                 const std::function<void(const C&, const Shape&)>& check = nullptr)
{
    // Each shape gets a fresh rig and a fresh command, so an answer or a result from an earlier
    // shape can't carry over.
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(shape.result));
        Outcome outcome;
        auto command = make();
        // A read error escapes run as an exception instead of reaching the failure callback, so it
        // is caught here and checked on its own.
        bool threw = false;
        try {
            run(rig, key<C>(), command, outcome.both());
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, shape.expect == Expect::ReadError);
        // Only a stored answer may set the result; every other outcome must leave the new command
        // without one.
        EXPECT_EQ(command->isResultSet(), shape.expect == Expect::Stored);
        EXPECT_EQ(outcome.successes, shape.expect == Expect::Stored ? 1 : 0);
        switch (shape.expect) {
        case Expect::Stored:
            EXPECT_EQ(outcome.failures, 0);
            // check may be absent, and it is skipped when no result was set so that an unset
            // result is never read after the expectations above have failed.
            if (check && command->isResultSet())
                check(*command, shape);
            break;
        case Expect::Invalid: {
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureType, key<Ex::CommandParameterValidationException>());
            EXPECT_EQ(outcome.cmdTypeName, key<C>());
            // The message quotes the whole response as received, so the expected copy gets the id
            // of the request just sent and the jsonrpc member before it is styled; the full text
            // is the shape's prefix, then the styled response, then the verdict.
            Json::Value whole = Answer::result(shape.result).response;
            whole["id"] = rig.communicator->last().id;
            whole["jsonrpc"] = "2.0";
            // The styled response ends in a line feed, so the verdict starts a line.
            const auto* invalid = dynamic_cast<const Ex::CommandParameterValidationException*>(outcome.exception.get());
            ASSERT_TRUE(invalid);
            EXPECT_EQ(invalid->getText(), shape.text + styled(whole) + "is not as expected");
            break;
        }
        case Expect::Failed:
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureType, key<Ex::CmdResponseIndicatesFailureException>());
            break;
        case Expect::ReadError:
            // No failure callback either: the thrown exception is the only report of a read error.
            EXPECT_EQ(outcome.failures, 0);
            break;
        }
    }
}

// Factory for commands whose constructor takes no arguments.
template <typename C>
std::function<std::shared_ptr<C>()> fresh()
{
    return [] { return std::make_shared<C>(); };
}

// Six to nine thousandths in an inner array are accepted and only the first eight are used;
// missing seventh and eighth limits are 1.0, so seven numbers store the same limits as six, and
// nine the same as eight.
TEST_F(LightSourceCalibration, GainLimitsAreSixOrEightThousandthsInAnInnerArray)
{
    const std::string prefix = "The response array ";
    const DriveLevelGainLimits eight{0.5, 1.5, 0.6, 1.6, 0.7, 1.7, 0.8, 1.8};
    // In the mixed case 500.9 is cut to 500 and stored as 0.5, true counts as 1 and is stored as
    // 0.001, and null counts as 0.
    const std::map<std::string, DriveLevelGainLimits> stored = {
        {"six", SIX_LIMITS}, {"seven", SIX_LIMITS}, {"eight", eight}, {"nine", eight},
        {"reals cut, booleans and null", {0.5, 0.001, 0.0, 1.6, 0.7, 1.7, 1.0, 1.0}}};
    // A flat array, fewer than six numbers, an empty value or a value that isn't an array is
    // refused with a message starting "The response array ". A result with no value, or one that
    // isn't an object, is a response failure. Text or a number beyond 32 bits among the
    // thousandths throws instead.
    checkShapes<GetMaxDriveLevelGainLimits>(
        fresh<GetMaxDriveLevelGainLimits>(),
        {
            {"six", thousandths({500, 1500, 600, 1600, 700, 1700}), Expect::Stored},
            {"seven", thousandths({500, 1500, 600, 1600, 700, 1700, 800}), Expect::Stored},
            {"eight", thousandths({500, 1500, 600, 1600, 700, 1700, 800, 1800}), Expect::Stored},
            {"nine", thousandths({500, 1500, 600, 1600, 700, 1700, 800, 1800, 900}), Expect::Stored},
            {"reals cut, booleans and null", thousandths({500.9, true, Json::Value(), 1600, 700, 1700}),
             Expect::Stored},
            {"flat array", valueResult(array({500, 1500, 600, 1600, 700, 1700})), Expect::Invalid, prefix},
            {"five", thousandths({500, 1500, 600, 1600, 700}), Expect::Invalid, prefix},
            {"empty value", valueResult(Json::Value(Json::arrayValue)), Expect::Invalid, prefix},
            {"value not an array", valueResult("500"), Expect::Invalid, prefix},
            {"no value", EMPTY_OBJECT, Expect::Failed},
            {"result not an object", Json::Value(7), Expect::Failed},
            {"text among the numbers", thousandths({500, "1500", 600, 1600, 700, 1700}), Expect::ReadError},
            {"beyond 32 bits", thousandths({Json::Int64(5000000000LL), 1500, 600, 1600, 700, 1700}), Expect::ReadError},
        },
        [&](const GetMaxDriveLevelGainLimits& command, const Shape& shape) {
            // at() always finds the label, because only the five stored shapes reach this check
            // and each has an entry in stored.
            EXPECT_TRUE(sameLimits(command.getResult(), stored.at(shape.label)));
        });
}

// The version is the first element of an array value and must be text; later elements are ignored,
// as the "x" after "2.3" shows.
TEST_F(LightSourceCalibration, ServiceVersionIsTheFirstTextOfAnArray)
{
    checkShapes<GetMinimumSupportedTorvikVersion>(
        fresh<GetMinimumSupportedTorvikVersion>(),
        {
            {"array", valueResult(array({"2.3", "x"})), Expect::Stored},
            {"bare text", valueResult("2.3"), Expect::Invalid, "The response "},
            {"number first", valueResult(array({2.3})), Expect::Invalid, "The response "},
            {"empty array", valueResult(Json::Value(Json::arrayValue)), Expect::Invalid, "The response "},
            {"no value", EMPTY_OBJECT, Expect::Failed},
        },
        [](const GetMinimumSupportedTorvikVersion& command, const Shape&) { EXPECT_EQ(command.getResult(), "2.3"); });
}

// Only JSON true and false are accepted; 1, "true" and null are each refused, and the same shapes
// are run against all three flag reads.
TEST_F(LightSourceCalibration, FlagsAreJsonBooleansOnly)
{
    const std::vector<Shape> shapes = {
        {"true", Json::Value(true), Expect::Stored},
        {"number", Json::Value(1), Expect::Invalid, "The response "},
        {"text", Json::Value("true"), Expect::Invalid, "The response "},
        {"null", Json::Value(), Expect::Invalid, "The response "},
    };
    checkShapes<Fw::GetQuazelHasChiller>(fresh<Fw::GetQuazelHasChiller>(), shapes);
    checkShapes<GetIsLaPhLightSource>(fresh<GetIsLaPhLightSource>(), shapes);
    checkShapes<GetIsCSBLimitsCalibrated>(fresh<GetIsCSBLimitsCalibrated>(), shapes);
}

// parse keeps 35.0 and 3e1 as reals, so these cases check that an integral-valued real is still
// refused and only a JSON integer passes; the ratio stores 35 as 35.0 and the filter type as 35.
TEST_F(LightSourceCalibration, RatioAndFilterTypeAreWholeNumbersOnly)
{
    const std::vector<Shape> shapes = {
        {"whole", Json::Value(35), Expect::Stored},
        {"with a fraction", parse("35.0"), Expect::Invalid, "The response "},
        {"with an exponent", parse("3e1"), Expect::Invalid, "The response "},
        {"boolean", Json::Value(true), Expect::Invalid, "The response "},
        {"text", Json::Value("35"), Expect::Invalid, "The response "},
    };
    checkShapes<GetDefaultPhosphorRatio>(fresh<GetDefaultPhosphorRatio>(), shapes,
                                         [](const GetDefaultPhosphorRatio& command, const Shape&) {
                                             EXPECT_EQ(command.getResult(), 35.0);
                                         });
    checkShapes<GetOpticalFilterType>(fresh<GetOpticalFilterType>(), shapes,
                                      [](const GetOpticalFilterType& command, const Shape&) {
                                          EXPECT_EQ(command.getResult(), 35);
                                      });
    // A whole number too large for 32 bits isn't refused with a message; it throws, as it does for
    // the limits.
    checkShapes<GetOpticalFilterType>(fresh<GetOpticalFilterType>(),
                                      {{"beyond 32 bits", Json::Value(Json::Int64(1) << 40), Expect::ReadError}});
}

// Three or more numbers in an array are accepted and stored as given; two numbers, or an object
// even with index-like keys, are refused, and text among the numbers throws.
TEST_F(LightSourceCalibration, OpticalPowerValuesAreThreeOrMoreNumbers)
{
    const auto make = [] { return std::make_shared<Fw::GetWithParameterFactoryOpticalPowerValues>(std::string()); };
    checkShapes<Fw::GetWithParameterFactoryOpticalPowerValues>(
        make,
        {
            {"five", array({1, 2, 3.5, 4, 5}), Expect::Stored},
            {"two", array({1, 2}), Expect::Invalid, "The response "},
            {"object", object({{"0", 1}, {"1", 2}, {"2", 3}}), Expect::Invalid, "The response "},
            {"text among them", array({1, "2", 3}), Expect::ReadError},
        },
        [](const Fw::GetWithParameterFactoryOpticalPowerValues& command, const Shape&) {
            EXPECT_EQ(command.getResult(), (std::vector<double>{1, 2, 3.5, 4, 5}));
        });

    // An empty lens type is not dropped: it still goes out as an empty lensType member in the
    // one-element params array.
    Rig rig;
    Outcome outcome;
    run(rig, key<Fw::GetWithParameterFactoryOpticalPowerValues>(), make(), outcome.both());
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), R"([{"lensType":""}])");
}

// The first read stores 4. The second answer is text, which the filter read refuses. Because the
// same command object is reused, the earlier 4 must survive that failure.
TEST_F(LightSourceCalibration, AFailedReadLeavesAnEarlierResult)
{
    Rig rig;
    auto command = std::make_shared<GetOpticalFilterType>();
    rig.communicator->answerWith(Answer::result(Json::Value(4)));
    // Empty callbacks suffice, since only the stored result of this first read matters.
    run(rig, key<GetOpticalFilterType>(), command, CmdResultCallbacks());
    rig.communicator->answerWith(Answer::result(Json::Value("5")));
    Outcome outcome;
    run(rig, key<GetOpticalFilterType>(), command, outcome.both());
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(command->getResult(), 4);
}

// ---------------------------------------------------------------- the drive-gain write

// What one write sends ("value" of its params), or nothing, with its outcome.
struct Written {
    // True only if exactly one request left the rig, so a refused write shows as not sent.
    bool sent = false;
    Json::Value value;
    Outcome outcome;
};

// Each write uses its own rig, so the request count reflects this write alone; value is read only
// when a request was sent.
Written write(const DriveLevelGains& value)
{
    Rig rig;
    Written written;
    run(rig, key<SetMaxDriveLevelGain>(), std::make_shared<SetMaxDriveLevelGain>(value), written.outcome.both());
    written.sent = rig.communicator->count() == 1;
    if (written.sent)
        written.value = rig.communicator->last().request["params"]["value"];
    return written;
}

TEST_F(LightSourceCalibration, GainsGoOutInThousandthsCutTowardZeroAfterTheGuard)
{
    DriveGainGuard::setValue(GUARD);
    struct Case {
        const char* label;
        DriveLevelGains value;
        Json::Value sent;
    };
    // 1.2347 gives 1234 and -1.2347 gives -1234, not -1235, and 0.0009 gives 0. As the first gain,
    // -1.0 is sent as -1000. In the fourth place -1.0000001 is not exactly -1, so it is sent, cut
    // from -1000.0001 to -1000. 2147483.5 gives 2147483500, still inside the 32-bit range.
    const std::vector<Case> cases = {
        {"no fourth gain", gains(1.5, 2.0, 2.5, -1.0), array({GUARD, 1500, 2000, 2500})},
        {"a fourth gain", gains(1.5, 2.0, 2.5, 0.75), array({GUARD, 1500, 2000, 2500, 750})},
        {"cut, never rounded", gains(1.2347, 0.0009, -1.2347, -1.0), array({GUARD, 1234, 0, -1234})},
        {"-1 only means none in the fourth place", gains(-1.0, 0, 0, -1.0000001), array({GUARD, -1000, 0, 0, -1000})},
        {"near the 32-bit limits", gains(2147483.5, -2147483.5, 0, -1.0), array({GUARD, 2147483500, -2147483500, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Written written = write(c.value);
        ASSERT_TRUE(written.sent);
        EXPECT_EQ(compact(written.value), compact(c.sent));
        EXPECT_EQ(written.outcome.successes, 1);
    }
}

// A gain with no 32-bit thousandths is refused with a validation failure naming the command, and
// no request is sent. This covers NaN or an infinity in any place, and 2147484.0, whose 2147484000
// is beyond the 32-bit maximum. It also covers -3e9 in the fourth place, which is not the -1 that
// means none.
TEST_F(LightSourceCalibration, GainsWithoutThousandthsAreRefusedBeforeAnythingIsSent)
{
    DriveGainGuard::setValue(GUARD);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const DriveLevelGains& value : {gains(nan, 1, 1, -1), gains(1, infinity, 1, -1), gains(1, 1, -infinity, -1),
                                         gains(1, 1, 1, nan), gains(2147484.0, 1, 1, -1), gains(1, 1, 1, -3e9)}) {
        const Written written = write(value);
        EXPECT_FALSE(written.sent);
        ASSERT_EQ(written.outcome.failures, 1);
        EXPECT_EQ(written.outcome.failureType, key<Ex::CommandParameterValidationException>());
        EXPECT_EQ(written.outcome.cmdTypeName, key<SetMaxDriveLevelGain>());
    }
}

// The empty entry leaves the variable unset. The others set it to text with trailing letters, a
// number beyond 32 bits and a number after a leading space, and none of these counts as a guard.
// Each value overwrites the one before, so the cases don't mix.
TEST_F(LightSourceCalibration, WithoutAGuardNothingIsSentAndTheFailureNamesTheSetting)
{
    for (const char* environment : {"", "12ab", "99999999999", " 5"}) {
        SCOPED_TRACE(environment);
        if (*environment)
            qputenv(DriveGainGuard::ENVIRONMENT_VARIABLE, environment);
        const Written written = write(gains(1, 1, 1, -1));
        EXPECT_FALSE(written.sent);
        ASSERT_EQ(written.outcome.failures, 1);
        EXPECT_EQ(written.outcome.failureType, key<Ex::CommandParameterValidationException>());
        // The failure text must name the environment variable, so the missing setting can be found
        // from the message.
        EXPECT_NE(written.outcome.what.find(DriveGainGuard::ENVIRONMENT_VARIABLE), std::string::npos);
    }
}

// An application value takes precedence over the environment, and clearing it falls back to the
// environment; a negative guard such as -77 is accepted and sent as is.
TEST_F(LightSourceCalibration, TheGuardComesFromTheApplicationOrElseTheEnvironment)
{
    qputenv(DriveGainGuard::ENVIRONMENT_VARIABLE, "-77");
    EXPECT_EQ(compact(write(gains(1, 1, 1, -1)).value), compact(array({-77, 1000, 1000, 1000})));
    DriveGainGuard::setValue(5);
    EXPECT_EQ(compact(write(gains(1, 1, 1, -1)).value), compact(array({5, 1000, 1000, 1000})));
    DriveGainGuard::clearValue();
    EXPECT_EQ(DriveGainGuard::value(), -77);
}

// An empty int table and a default-constructed LLv4 command both send their member as an empty
// array, not as null and not left out.
TEST_F(LightSourceCalibration, SavesSendEmptyTablesAsEmptyArrays)
{
    Rig rig;
    Outcome outcome;
    run(rig, key<SetCSBLimits>(), std::make_shared<SetCSBLimits>(std::vector<int>{}), outcome.both());
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), R"({"lscsblimits":[]})");
    run(rig, key<SetLLv4CalibrationData>(), std::make_shared<SetLLv4CalibrationData>(), outcome.both());
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), R"({"caldata":[]})");
}

} // namespace
