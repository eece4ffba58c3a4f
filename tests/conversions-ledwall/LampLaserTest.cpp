// Lamp status records, the shared laser-drive record (directly and through
// the four laser level keys) and the lamp-selection bit mask.

#include "ExpectedHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"
#include "platform/qslog/QsLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ConversionTest;
using Tavrenna::DravoDevice::DravoUtilities;
using Tavrenna::DravoDevice::LampStatusInfo;
using Tavrenna::DravoDevice::LaserDriveInfo;

namespace {

// ---------------------------------------------------------------------------
// Log lines, caught through a functor destination.

std::mutex linesMutex;
// Filled by catchLine from whichever thread logs, so every access goes through linesMutex; a new
// LogCapture empties it.
std::vector<std::string> lines;

// The level argument is ignored: the logger's own level has already decided which messages reach
// this destination.
void catchLine(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(message.toStdString());
}

// Scoped capture of log output: the constructor clears the shared buffer, adds a functor
// destination that feeds catchLine, and lowers or raises the logger's level. The destructor
// removes that destination and restores the earlier level. Captures share one buffer, so two alive
// at once would see each other's lines.
class LogCapture {
public:
    // m_previous is read in the initializer list, before the body changes the level, so the
    // destructor can put back the level that was in force.
    explicit LogCapture(QsLogging::Level level)
        : m_destination(QsLogging::DestinationFactory::MakeFunctorDestination(&catchLine))
        , m_previous(QsLogging::Logger::instance().loggingLevel())
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        // Cleared before the destination is attached, so counts taken later in a test cover only
        // lines logged during this capture.
        lines.clear();
        QsLogging::Logger::instance().addDestination(m_destination);
        QsLogging::Logger::instance().setLoggingLevel(level);
    }
    ~LogCapture()
    {
        QsLogging::Logger::instance().removeDestination(m_destination);
        QsLogging::Logger::instance().setLoggingLevel(m_previous);
    }
    // Returns copies of every captured line that has text as a substring; tests count the result
    // to check how many times a message was written.
    std::vector<std::string> containing(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        std::vector<std::string> found;
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    QsLogging::DestinationPtr m_destination;
    QsLogging::Level m_previous;
};

// ---------------------------------------------------------------------------
// Lamp status

std::vector<LampStatusInfo> lamps(const std::string& json)
{
    // "Unknown" is the caller's text for a member that is present but null; the first case below
    // shows it landing in sn.
    return DravoUtilities::convertResponseToLampStatusInfo(parse(json), "Unknown");
}

TEST(LampStatus, AbsentAndNullMembersGiveTheirOwnValues)
{
    // Element 0 has present-but-null members next to absent ones; element 1 is an empty object, so
    // every member is absent.
    const auto result = lamps(R"([{"status":null,"sn":null,"hoursTotal":null,"voltage":230}, {}])");
    ASSERT_EQ(result.size(), 2u);
    // Present null: status 9, text the caller's null text, counters -1.
    EXPECT_EQ(result[0].status, 9);
    EXPECT_EQ(result[0].sn, "Unknown");
    EXPECT_EQ(result[0].installDate, "--");
    EXPECT_EQ(result[0].hoursTotal, -1);
    // hoursLowPwr is absent from element 0, so it takes the absent value 0 even though nulls in
    // the same object give -1.
    EXPECT_EQ(result[0].hoursLowPwr, 0);
    EXPECT_EQ(result[0].voltage, 230);
    // Absent: status 0, texts "--", counters 0.
    EXPECT_EQ(result[1].status, 0);
    EXPECT_EQ(result[1].lampIdx, 0);
    EXPECT_EQ(result[1].sn, "--");
    EXPECT_EQ(result[1].description, "--");
    EXPECT_EQ(result[1].strikesFailedHot, 0);
}

TEST(LampStatus, EveryCounterIsReadFromItsOwnMember)
{
    const char* names[] = {"hoursTotal",    "hoursLowPwr",    "hoursMedPwr",       "hoursHighPwr",  "hoursBulbUp",
                           "hoursBulbDown", "hoursLevel0",    "hoursLevel90",      "hoursLevel180", "hoursLevel270",
                           "hoursPreInstalled", "strikesTotal", "strikesFailed",   "strikesHot",    "strikesFailedHot",
                           "unexpectedOffs", "voltage"};
    // Each counter gets the distinct value 100 + i, such as hoursTotal 100 and voltage 116, so a
    // counter read from the wrong member shows up as a mismatch.
    std::string json = R"([{"lampIdx":3,"status":2,"sn":"S","installDate":"D","type":"T","description":"X")";
    for (int i = 0; i < 17; ++i) {
        json += std::string(",\"") + names[i] + "\":" + std::to_string(100 + i);
    }
    json += "}]";
    const LampStatusInfo l = lamps(json).at(0);
    EXPECT_EQ(l.lampIdx, 3);
    EXPECT_EQ(l.status, 2);
    // Concatenating the four texts checks them all in one comparison: S, D, T and X in that order.
    EXPECT_EQ(l.sn + l.installDate + l.type + l.description, "SDTX");
    // Listed in the same order as names, so counters[i] pairs with names[i] in the message on
    // failure.
    const std::vector<int> counters = {l.hoursTotal,    l.hoursLowPwr,      l.hoursMedPwr,    l.hoursHighPwr,
                                       l.hoursBulbUp,   l.hoursBulbDown,    l.hoursLevel0,    l.hoursLevel90,
                                       l.hoursLevel180, l.hoursLevel270,    l.hoursPreInstalled,
                                       l.strikesTotal,  l.strikesFailed,    l.strikesHot,     l.strikesFailedHot,
                                       l.unexpectedOffs, l.voltage};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(counters[i], 100 + i) << names[i];
    }
}

TEST(LampStatus, WrongTypesFailAndEmptyInputsGiveNoLamps)
{
    // A number where a string is expected throws std::runtime_error; the exact message is checked,
    // so try/catch is used rather than EXPECT_THROW.
    try {
        lamps(R"([{"sn":12}])");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type is not convertible to string");
    }
    EXPECT_THROW(lamps(R"([{"hoursTotal":"12"}])"), std::runtime_error);
    EXPECT_TRUE(lamps("[]").empty());
    // A JSON null and an object, as opposed to an array, both give an empty list instead of an
    // error.
    EXPECT_TRUE(lamps("null").empty());
    EXPECT_TRUE(lamps(R"({"a":{"lampIdx":1}})").empty());
}

TEST(LampStatus, NullMemberWritesOneTraceLine)
{
    // Trace level is needed because the null-member messages are written at trace level and would
    // otherwise be filtered out.
    LogCapture log(QsLogging::TraceLevel);
    lamps(R"([{"status":null,"sn":null}])");
    EXPECT_EQ(log.containing("handleLampStatusIntField(): status is null.").size(), 1u);
    EXPECT_EQ(log.containing("handleLampStatusStringField(): sn is null.").size(), 1u);
}

// ---------------------------------------------------------------------------
// Lamp selection

TEST(LampSelection, MaskBothWays)
{
    struct Row {
        std::map<int, bool> lamps;
        int mask;
    };
    // From these rows and the decoding checks below: lamp 0 is bit value 4, lamp 1 is 2, lamp 2 is
    // 1 and lamp 3 is 32. So {0,3} gives 4 + 32 = 36, and lamps 4 and 5 take the remaining 8 and
    // 16 for a total of 63. A lamp set to false, or an index outside 0..5, adds nothing.
    const Row toMask[] = {
        {{{0, true}, {3, true}}, 36},
        {{{1, true}, {2, false}}, 2},
        {{}, 0},
        {{{6, true}, {-1, true}, {2, true}}, 1}, // no lamp 6 or -1
        {{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}}, 63},
    };
    for (const Row& row : toMask) {
        EXPECT_EQ(DravoUtilities::convertLumarekLampInfoToBitmask(row.lamps), row.mask);
    }

    const std::map<int, bool> all{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}};
    const std::map<int, bool> none{{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}};
    EXPECT_EQ(DravoUtilities::convertResponseToLumarekLampInfo(63), all);
    // 64 sets only a bit above the six lamp bits, so every lamp decodes as false.
    EXPECT_EQ(DravoUtilities::convertResponseToLumarekLampInfo(64), none);
    const std::map<int, bool> lamp0{{0, true}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}};
    EXPECT_EQ(DravoUtilities::convertResponseToLumarekLampInfo(4), lamp0);
    const std::map<int, bool> lamps03{{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {5, false}};
    EXPECT_EQ(DravoUtilities::convertResponseToLumarekLampInfo(36), lamps03);
    // Every mask of six bits comes back unchanged.
    for (int mask = 0; mask < 64; ++mask) {
        // Decoding to the six-entry map and encoding again gives back every mask from 0 to 63, so
        // the two conversions agree bit for bit.
        EXPECT_EQ(DravoUtilities::convertLumarekLampInfoToBitmask(DravoUtilities::convertResponseToLumarekLampInfo(mask)),
                  mask);
    }
}

// ---------------------------------------------------------------------------
// The laser-drive record: merged by every laser notification of the process.

class LaserDrive : public ::testing::Test {
protected:
    // The cached record lives for the whole process, so it is reset on both sides of each test to
    // keep merges from other tests from leaking in.
    void SetUp() override { DravoUtilities::resetCachedLaserDriveInfoForTesting(); }
    void TearDown() override { DravoUtilities::resetCachedLaserDriveInfoForTesting(); }
};

LaserDriveInfo merge(const std::string& params)
{
    return DravoUtilities::convertResponseToLaserDriveInfo(parse(params));
}

TEST_F(LaserDrive, FirstConversionHasNaNForLevelsNotYetSeenAndLogsBadData)
{
    LogCapture log(QsLogging::ErrorLevel);
    // Raw levels are stored as tenths: value 500 becomes 50.0, just as 200 becomes 20, 1000
    // becomes 100 and 555 becomes 55.5 below.
    const LaserDriveInfo info = merge(R"({"value":500,"enabled":true})");
    EXPECT_TRUE(info.enabled);
    EXPECT_FLOAT_EQ(info.value, 50.0f);
    EXPECT_TRUE(std::isnan(info.max) && std::isnan(info.min) && std::isnan(info.softmax) && std::isnan(info.softmin));
    const auto bad = log.containing("convertResponseToLaserDriveInfo detected bad data ");
    // Exactly one error line is expected, and its record text shows the four levels that have not
    // arrived yet as nan.
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_NE(bad[0].find("convertResponseToLaserDriveInfo detected bad data "
                          "(enabled 1, drive50, maxnan, minnan, softmaxnan, softminnan)"),
              std::string::npos)
        << bad[0];

    // Once all five levels have arrived, no line is written.
    merge(R"({"max":1000,"min":10,"softmax":900,"softmin":20.5})");
    // The second merge supplies the four missing levels; the count stays at 1, so a complete
    // record logs nothing more.
    EXPECT_EQ(log.containing("detected bad data").size(), 1u);
}

TEST_F(LaserDrive, TextFormWritesEachLevelRightAfterItsLabel)
{
    // An empty first merge shows the default record: enabled 0 and all five levels NaN. Each
    // number follows its label with no space.
    EXPECT_EQ(merge("{}").toString(), "(enabled 0, drivenan, maxnan, minnan, softmaxnan, softminnan)");
    // Members run in the order enabled, drive value, max, min, softmax, softmin. 1234567 prints
    // with six significant digits, as 1.23457e+06.
    const LaserDriveInfo info{true, 50.0f, 1234567.0f, -0.5f, 90.25f, 0.0001f};
    EXPECT_EQ(info.toString(), "(enabled 1, drive50, max1.23457e+06, min-0.5, softmax90.25, softmin0.0001)");
}

TEST_F(LaserDrive, LaterNotificationsKeepWhatTheyDoNotCarry)
{
    merge(R"({"enabled":true,"value":500,"max":1000,"min":10,"softmax":900,"softmin":20})");
    // Only value arrives, so it is rescaled to 20 while enabled and the four limits keep what the
    // first merge stored.
    const LaserDriveInfo info = merge(R"({"value":200})");
    EXPECT_TRUE(info.enabled);
    EXPECT_FLOAT_EQ(info.value, 20.0f);
    EXPECT_FLOAT_EQ(info.max, 100.0f);
    EXPECT_FLOAT_EQ(info.min, 1.0f);
    EXPECT_FLOAT_EQ(info.softmax, 90.0f);
    EXPECT_FLOAT_EQ(info.softmin, 2.0f);
    // A "params" without any member hands the record unchanged.
    const LaserDriveInfo same = merge("{}");
    EXPECT_FLOAT_EQ(same.value, 20.0f);
    EXPECT_FLOAT_EQ(same.max, 100.0f);
}

TEST_F(LaserDrive, FailingReadKeepsTheLevelsMergedBeforeIt)
{
    // The read of max throws on "x". value, already merged, stays at 10.0, and min stays NaN even
    // though the notification carried 30.
    EXPECT_THROW(merge(R"({"value":100,"max":"x","min":30})"), std::runtime_error);
    const LaserDriveInfo info = merge("{}");
    EXPECT_FLOAT_EQ(info.value, 10.0f);
    EXPECT_TRUE(std::isnan(info.max));
    EXPECT_TRUE(std::isnan(info.min));
}

TEST_F(LaserDrive, FourKeysShareOneRecordThroughTheirNotifications)
{
    // The record after the first two notifications: red's value 555 gives 55.5, and green's max
    // 1000 gives 100.
    const std::string merged = "-> laser{off,55.5,100,nan,nan,nan}";
    EXPECT_EQ(runExpected("LAS+REDP", Kind::Laser, notification(R"({"code":"LAS+REDP","value":555})")),
              "-> laser{off,55.5,nan,nan,nan,nan}");
    EXPECT_EQ(runExpected("LAS+GRNP", Kind::Laser, notification(R"({"code":"LAS+GRNP","max":1000})")), merged);
    // LAS+POWR carries only enabled, so the record turns on while keeping the levels set through
    // the other keys.
    EXPECT_EQ(runExpected("LAS+POWR", Kind::Laser, notification(R"({"enabled":1})")), "-> laser{on,55.5,100,nan,nan,nan}");
    // A notification carrying no level members returns the shared record unchanged.
    EXPECT_EQ(runExpected("LAS+BLUP", Kind::Laser, notification(R"({"code":"LAS+BLUP"})")), "-> laser{on,55.5,100,nan,nan,nan}");
}

TEST_F(LaserDrive, FailureTextNamesTheWatchsKey)
{
    // A laser key watched as Int fails with the key named in the text. Its value 1 has still been
    // merged as 0.1, which is what the last check in this test sees.
    EXPECT_EQ(runExpected("LAS+BLUP", Kind::Int, notification(R"({"value":1})")),
              "fail: Failed to extract updated laser drive values from JSON notification for LAS+BLUP.");
    EXPECT_EQ(runExpected("LAS+GRNP", Kind::Laser, R"({"method":"control:notify"})"),
              "fail: Failed to extract updated laser drive values from JSON notification for LAS+GRNP.");
    EXPECT_EQ(runExpected("LAS+POWR", Kind::Laser, R"([1])"),
              "fail: Failed to extract updated laser drive values from JSON notification for LAS+POWR.");
    // The record is merged before the watch is checked, so the failed
    // notification's value stays; a "params" that is not an object carries
    // no members and hands the record as it is.
    EXPECT_EQ(runExpected("LAS+REDP", Kind::Laser, notification("[500]")), "-> laser{off,0.1,nan,nan,nan,nan}");
}

// Merges from several threads: every returned copy is a record that some
// sequence of whole merges produced, never a mix of two.
TEST_F(LaserDrive, ConcurrentMergesStayWhole)
{
    // Four threads with 2000 merges each give enough overlap to expose a copy taken while another
    // thread is midway through writing.
    constexpr int threads = 4;
    constexpr int rounds = 2000;
    std::atomic<int> torn{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &torn]() {
            // Thread t sends raw (t + 1) * 10 for every level, so after division by ten each level
            // should read t + 1.
            const float level = static_cast<float>(t + 1);
            Json::Value params(Json::objectValue);
            for (const char* name : {"value", "max", "min", "softmax", "softmin"}) {
                params[name] = (t + 1) * 10;
            }
            for (int i = 0; i < rounds; ++i) {
                // Each call writes all five levels and then returns a copy, so the copy should
                // hold this thread's levels throughout.
                const LaserDriveInfo info = DravoUtilities::convertResponseToLaserDriveInfo(params);
                // Each merge writes all five levels; its own copy must show
                // them all, not another thread's levels in between.
                if (info.value != level || info.max != level || info.min != level || info.softmax != level ||
                    info.softmin != level) {
                    // Atomic because all workers may increment it at once.
                    ++torn;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Any mixed copy from any thread fails the test.
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
