// Data-file commands executed through the framework's execute operation on a
// device connected to the fake projector: a test-pattern slot saved from a
// source as the projector receives it, a calibration uploaded, applied and
// reset, and the answers for which a command calls neither callback.

#include "HandlerBench.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::ready;
using CommandEndToEnd::waitUntil;

class DataFileEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    DataFileEndToEnd() : ConnectedDeviceTest(142) {}
};

TEST_F(DataFileEndToEnd, TestPatternSlotIsSavedFromASourceAndListed)
{
    connect();
    projector.on("ds:testpattern:getUploadPath", Reply::result("/upload/patterns"));
    projector.on("ds:testpattern:save", Reply::result(1));
    projector.on("ds:testpattern:getIndexList", Reply::result(parse("[3]")));

    auto path = std::make_shared<Dravo::GetDsTestPatternGetUploadPath>();
    EXPECT_EQ(execute(path).successes(), 1);
    EXPECT_EQ(path->getResult(), "/upload/patterns");

    Dravo::DsSourceParams source;
    source.idx = 3;
    source.srcName = "HDMI 1";
    source.name = "Ramp";
    source.type = "pattern";
    EXPECT_EQ(execute(std::make_shared<Dravo::SetDsTestPatternSave>(source)).successes(), 1);
    EXPECT_EQ(paramsOf("ds:testpattern:save"), parse(R"({"idx":3,"srcName":"HDMI 1","name":"Ramp","type":"pattern"})"));
    // On the wire the save's frame ends with its closing brace and the NUL.
    const QByteArray raw = projector.rawReceived();
    const int save = raw.indexOf("\"ds:testpattern:save\"");
    ASSERT_GE(save, 0);
    const int end = raw.indexOf('\0', save);
    ASSERT_GT(end, save);
    const int start = raw.lastIndexOf('\0', save) + 1;
    EXPECT_FALSE(raw.mid(start, end - start).contains('\n')) << raw.mid(start, end - start).toStdString();
    EXPECT_EQ(raw.at(end - 1), '}');

    auto indexList = std::make_shared<Dravo::GetDsTestPatternGetIndexList>();
    EXPECT_EQ(execute(indexList).successes(), 1);
    EXPECT_EQ(indexList->getResult(), std::vector<int>{3});
}

TEST_F(DataFileEndToEnd, CalibrationIsUploadedAppliedAndReset)
{
    connect();
    projector.on("calibration:getUploadPath", Reply::result("/upload/calibration"));
    projector.on("calibration:apply", Reply::result(0));
    projector.on("calibration:prepare", Reply::result(true));
    projector.on("calibration:getSeqJsonDownloadPath", Reply::result("/download/seq.json"));
    projector.on("calibration:exit", Reply::result(true));
    projector.on("calibration:reset", Reply::error(-32000, "No calibration"));

    auto upload = std::make_shared<Dravo::GetCalibrationGetUploadPath>();
    EXPECT_EQ(execute(upload).successes(), 1);
    EXPECT_EQ(upload->getResult(), "/upload/calibration");

    Dravo::DsSourceParams apply;
    apply.type = "grayscale";
    apply.srcName = "calibration.json";
    apply.channel = "R";
    EXPECT_EQ(execute(std::make_shared<Dravo::SetCalibrationApply>(apply)).successes(), 1);
    EXPECT_EQ(paramsOf("calibration:apply"), parse(R"({"type":"grayscale","channel":"R","srcName":"calibration.json"})"));

    EXPECT_EQ(execute(std::make_shared<Dravo::SetBitSequenceActivation>(true)).successes(), 1);
    auto download = std::make_shared<Dravo::GetBitSequenceParametersDownloadPath>();
    EXPECT_EQ(execute(download).successes(), 1);
    EXPECT_EQ(download->getResult(), "/download/seq.json");
    EXPECT_EQ(execute(std::make_shared<Dravo::SetBitSequenceActivation>(false)).successes(), 1);
    EXPECT_EQ(paramsOf("calibration:exit"), parse(R"({"type":"grayscale"})"));

    const Callbacks reset = execute(std::make_shared<Dravo::SetCalibrationReset>(std::string()));
    EXPECT_EQ(reset.failures(), 1);
    EXPECT_EQ(reset.successes(), 0);
    EXPECT_EQ(reset.failureType(), Fw::typeName<Fw::Exceptions::CmdResponseIndicatesFailureException>());
    EXPECT_NE(reset.failureWhat().find("SetCalibrationReset"), std::string::npos) << reset.failureWhat();
    EXPECT_EQ(paramsOf("calibration:reset"), parse(R"({"delete":"false"})"));
}

// An acceptance answer other than 0 or 1 calls neither callback: the
// execution is over when the handler returns, and the time-out that passes
// later adds no failure. A command whose answer does not come is ended by the
// time-out with its failure; its late answer reaches nobody. (The two run one
// after the other: the connection sends the next request only once the
// projector has sent something after the last one.)
TEST_F(DataFileEndToEnd, NoCallerIsLeftWaitingWhenNoCallbackComes)
{
    connect();
    projector.on("ds:marker:show", Reply::result(2));
    projector.on("colorUniformity:clear", Reply::hold(Reply::result(1)));

    // With a time-out far beyond the wait, only the handler can end it.
    Callbacks ended;
    const auto endedFuture = device->execAsync(std::make_shared<Dravo::DoDsMarkerClear>(), ended.both(), 60);
    ASSERT_TRUE(ready(endedFuture, 20000)) << "ended by the handler, not by the time-out";
    EXPECT_EQ(ended.successes() + ended.failures(), 0);

    Callbacks other;
    const auto otherFuture = device->execAsync(std::make_shared<Dravo::DoDsMarkerClear>(), other.both(), 1);
    ASSERT_TRUE(ready(otherFuture, 10000));
    EXPECT_EQ(other.successes() + other.failures(), 0);

    Callbacks silent;
    const auto silentFuture = device->execAsync(std::make_shared<Dravo::DoDsColorUniformityClear>(), silent.both(), 1);
    ASSERT_TRUE(projector.waitForHeld(1, 5000));
    ASSERT_TRUE(ready(silentFuture, 10000));
    EXPECT_EQ(silent.successes(), 0);
    EXPECT_EQ(silent.failures(), 1);
    EXPECT_EQ(silent.failureType(), Fw::typeName<Fw::Exceptions::CmdTimeOutException>());
    EXPECT_NE(silent.failureWhat().find("DoDsColorUniformityClear"), std::string::npos) << silent.failureWhat();
    // By now the first command's time-out has passed as well.
    EXPECT_EQ(other.successes() + other.failures(), 0) << "no late failure for a completed command";

    // The handler stopped waiting with the time-out: the framework has let go
    // of the device, and the late answer reaches nobody.
    EXPECT_TRUE(waitUntil([this] { return device.use_count() == 1; }, 5000));
    projector.releaseAllHeld();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(silent.successes(), 0);
    EXPECT_EQ(silent.failures(), 1);
}

} // namespace
} // namespace HandlerBench
