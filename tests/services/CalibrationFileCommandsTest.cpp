// Calibration files: what each command sends, including the members sent
// only when given, and how each answer shape is taken.

#include "DataFileRows.h"

namespace HandlerBench {
namespace {

// Gives each params case the same type "T" and source name "S", so that only channel and sor
// differ between cases and the expected params show which of the two are sent: an empty channel
// and a sor of -1 are left out, while a sor of 0 is sent.
Dravo::DsSourceParams calibration(const std::string& channel, int sor)
{
    Dravo::DsSourceParams value;
    value.type = "T";
    value.srcName = "S";
    value.channel = channel;
    value.sor = sor;
    return value;
}

// One row per command for the shared table tests: the command's name and how it is made, the
// method and params it must send, the wait form, the answer given and, for a get, how its result
// is rendered.
std::vector<Row> calibrationRows()
{
    // SetBitSequenceActivation has two rows: true sends calibration:prepare and false sends
    // calibration:exit, each with type grayscale. The ds apply is made from the same source
    // members as the other apply, yet it is expected without the channel.
    return {
        getRow<Dravo::GetCalibrationGetUploadPath>(dravoName("GetCalibrationGetUploadPath"),
                                                   "calibration:getUploadPath", "{}", Wait::Unconditional,
                                                   R"("/upload/calibration")", "'/upload/calibration'"),
        setRow(dravoName("SetCalibrationApply"), maker<Dravo::SetCalibrationApply>(everySourceMember()),
               "calibration:apply", R"({"type":"pattern","channel":"A","sor":4,"srcName":"HDMI 1"})",
               Wait::Unconditional, "1"),
        // The two resets: with only a success function, an answer without
        // "result" reaches nobody (the table's failure check shows it).
        setRow(dravoName("SetCalibrationReset"), maker<Dravo::SetCalibrationReset>(std::string("grayscale")),
               "calibration:reset", R"({"type":"grayscale","delete":"false"})", Wait::Callback, "0"),
        setRow(dravoName("SetBitSequenceActivation"), maker<Dravo::SetBitSequenceActivation>(true),
               "calibration:prepare", R"({"type":"grayscale"})", Wait::Callback, "0"),
        setRow(dravoName("SetBitSequenceActivation"), maker<Dravo::SetBitSequenceActivation>(false),
               "calibration:exit", R"({"type":"grayscale"})", Wait::Callback, "0"),
        getRow<Dravo::GetBitSequenceParametersDownloadPath>(dravoName("GetBitSequenceParametersDownloadPath"),
                                                            "calibration:getSeqJsonDownloadPath",
                                                            R"({"type":"grayscale"})", Wait::Unconditional,
                                                            R"("/download/seq.json")", "'/download/seq.json'"),
        getRow<Dravo::GetDsCalibrationGetUploadPath>(dravoName("GetDsCalibrationGetUploadPath"),
                                                     "ds:calibration:getUploadPath", "{}", Wait::Unconditional,
                                                     R"("/upload/ds")", "'/upload/ds'"),
        setRow(dravoName("SetDsCalibrationApply"), maker<Dravo::SetDsCalibrationApply>(everySourceMember()),
               "ds:calibration:apply", R"({"type":"pattern","sor":4,"srcName":"HDMI 1"})", Wait::Unconditional, "0"),
        setRow(dravoName("SetDsCalibrationReset"), maker<Dravo::SetDsCalibrationReset>(true), "ds:calibration:reset",
               R"({"delete":true})", Wait::Callback, "0"),
        getRow<Dravo::GetDsCalibrationVersion>(dravoName("GetDsCalibrationVersion"), "ds:calibration:version", "{}",
                                               Wait::Unconditional, R"({"version":3})", "3"),
    };
}

// Runs the rows above as the shared handler-table tests, with the fake projector at the other end.
HANDLER_TABLE_TESTS_OVER(CalibrationFileTable, calibrationRows, Over::Projector)

struct ParamsCase {
    // Named in the trace of each case. Make builds a new command for each run, and params is the
    // expected JSON, compared parsed so that member order does not matter.
    std::string label;
    std::function<std::shared_ptr<Fw::Cmd>()> make;
    std::string params;
};

TEST(CalibrationFileCommands, MembersSentOnlyWhenGiven)
{
    const std::vector<ParamsCase> cases = {
        {"apply, no channel, sor -1", maker<Dravo::SetCalibrationApply>(calibration("", -1)),
         R"({"type":"T","srcName":"S"})"},
        {"apply, channel and sor", maker<Dravo::SetCalibrationApply>(calibration("C", 2)),
         R"({"type":"T","channel":"C","sor":2,"srcName":"S"})"},
        {"apply, sor 0 is given", maker<Dravo::SetCalibrationApply>(calibration("", 0)),
         R"({"type":"T","sor":0,"srcName":"S"})"},
        {"ds apply never sends the channel", maker<Dravo::SetDsCalibrationApply>(calibration("C", -1)),
         R"({"type":"T","srcName":"S"})"},
        {"ds apply with sor", maker<Dravo::SetDsCalibrationApply>(calibration("C", 2)),
         R"({"type":"T","sor":2,"srcName":"S"})"},
        {"reset, no type", maker<Dravo::SetCalibrationReset>(std::string()), R"({"delete":"false"})"},
        {"reset with a type", maker<Dravo::SetCalibrationReset>(std::string("T")), R"({"type":"T","delete":"false"})"},
        {"ds reset false", maker<Dravo::SetDsCalibrationReset>(false), R"({"delete":false})"},
    };
    // One bench serves every case, and each request is answered with a result of 0, so the cases
    // differ only in the params sent.
    Bench bench;
    bench.comm->replyResult(parse("0"));
    for (const ParamsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The outcome keeps the request that was sent, and its text is printed when the params
        // differ.
        const Outcome outcome = bench.run(c.make());
        EXPECT_EQ(outcome.params(), parse(c.params)) << outcome.request().text;
    }
    // "delete" of the first reset is a text, of the second a boolean.
    EXPECT_TRUE(bench.run(std::make_shared<Dravo::SetCalibrationReset>(std::string())).params()["delete"].isString());
    EXPECT_TRUE(bench.run(std::make_shared<Dravo::SetDsCalibrationReset>(true)).params()["delete"].isBool());
}

TEST(CalibrationFileCommands, AppliesTakeOnlyZeroOrOne)
{
    // Both applies go through the same acceptance check: one with channel and sor, and the ds one
    // with neither.
    checkAcceptance(maker<Dravo::SetCalibrationApply>(calibration("C", 2)));
    checkAcceptance(maker<Dravo::SetDsCalibrationApply>(calibration("", -1)));
}

// The resets, the mode switch: any "result" is success; none is failure, and
// without a failure function nothing at all.
TEST(CalibrationFileCommands, ResetsAndModeSwitchTakeAnyResult)
{
    // These commands keep no result, so the reader renders each one as "-". Every shape, whether a
    // number, null or a text, counts as one success.
    const Reader nothing = [](const Fw::Cmd&) { return std::string("-"); };
    for (const auto& make : {maker<Dravo::SetCalibrationReset>(std::string("T")),
                             maker<Dravo::SetDsCalibrationReset>(true), maker<Dravo::SetBitSequenceActivation>(true)}) {
        checkShapes(make, nothing, {{"2", "-", 1}, {"null", "-", 1}, {R"("x")", "-", 1}});
    }
    Bench bench;
    // Every later answer is an error with no result. With only a success callback the run still
    // waits, but neither callback is called.
    bench.comm->replyError();
    for (const auto& make : {maker<Dravo::SetCalibrationReset>(std::string("T")),
                             maker<Dravo::SetDsCalibrationReset>(false)}) {
        const Outcome quiet = bench.run(make(), Calls::SuccessOnly);
        EXPECT_TRUE(quiet.waited);
        EXPECT_EQ(quiet.successes + quiet.failures, 0) << "a failed answer is never success";
    }
}

TEST(CalibrationFileCommands, AnswerShapes)
{
    // The version is read from an object's "version" member and is 0 when that member is missing
    // or the answer is null. A bare number or a text gives one failure.
    checkShapes<Dravo::GetDsCalibrationVersion>({
        {R"({"version":3})", "3", 1},
        {"{}", "0", 1},
        {"null", "0", 1},
        {"3", "-", 0, 1},
        {R"("3")", "-", 0, 1},
    });
    for (const auto& make : {maker<Dravo::GetCalibrationGetUploadPath>(), maker<Dravo::GetDsCalibrationGetUploadPath>(),
                             maker<Dravo::GetBitSequenceParametersDownloadPath>()}) {
        // Renders the path only when the command has set a result, and "-" otherwise. All three
        // commands are taken as gets of a text.
        const Reader path = [](const Fw::Cmd& cmd) {
            const auto& get = dynamic_cast<const Fw::GetCmd<std::string>&>(cmd);
            return get.isResultSet() ? render(get.getResult()) : std::string("-");
        };
        // Null is taken as an empty path. A number or an array calls neither callback and is
        // expected with the conversion error text.
        checkShapes(make, path,
                    {
                        {"null", "''", 1},
                        {R"("/a/b")", "'/a/b'", 1},
                        {"12", "-", 0, 0, "Type is not convertible to string"},
                        {"[]", "-", 0, 0, "Type is not convertible to string"},
                    });
    }
}

} // namespace
} // namespace HandlerBench
