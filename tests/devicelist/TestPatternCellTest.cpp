// The test-pattern cell of a row: a projector may report its pattern before
// the list that names it. The row keeps the pattern it was told, fills in as
// soon as any list brings it, and the pattern is logged as missing only when
// the projector's own list has come without it, once per row and pattern.
// Fake projectors on 127.0.47.1-4 (port 3003).

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/testpatterns/TestPatternModel.h"
#include "tests/support/FakeProjector.h"

#include <set>

using namespace DeviceListTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

namespace {

const char* const NOT_FOUND = "Test pattern not found for ID";

// A pattern table that knows what the lists it was given named: pattern N
// is described as "PN".
class LearningPatterns : public ITestPatternModel {
public:
    TestPatternDetails getDetails(int patternID) override
    {
        if (!known.count(patternID))
            return {};
        return {QStringLiteral("P%1").arg(patternID), QUrl(QStringLiteral("file:///thumbs/p%1.png").arg(patternID))};
    }
    bool hasPattern(int patternID) override { return known.count(patternID) != 0; }
    void updateTestPatternList(QString, std::vector<PropertiesItem> list) override
    {
        for (const PropertiesItem& item : list)
            known.insert(item.idx);
    }

    std::set<int> known;
};

std::vector<PropertiesItem> listOf(const std::vector<int>& ids)
{
    std::vector<PropertiesItem> list;
    for (int id : ids)
        list.push_back({id, "Pattern " + std::to_string(id), "p" + std::to_string(id), ""});
    return list;
}

class TestPatternCellTest : public ::testing::Test {
protected:
    TestPatternCellTest()
    {
        model = std::make_unique<DeviceListModel>(&preferences, &patterns);
    }
    ~TestPatternCellTest() override
    {
        model.reset();
        settle();
    }

    // A row that is not connecting; its wrapper's reports are sent by hand.
    std::shared_ptr<DravoCommandWrapper> addRow(const QString& address)
    {
        QStandardItem* entry = model->createItem(address, QString(), 0, false);
        model->appendRow(entry);
        return model->sharedCommandWrapper(entry);
    }
    QString cell(const QString& address) const
    {
        const auto hits = model->findItems(address, Qt::MatchExactly, 0);
        return hits.size() == 1 ? hits.first()->data(Role::role_TestPatternDescription).toString() : QString("?");
    }

    LogCapture logged;
    FixedPreferences preferences;
    LearningPatterns patterns;
    std::unique_ptr<DeviceListModel> model;
};

// What reaches the model, in order: the pattern ID of the row's projector,
// its pattern list, or the list of another projector.
struct Event {
    enum Kind { Pattern, OwnList, OtherList } kind;
    std::vector<int> ids; // one for Pattern
};

struct CellCase {
    const char* name;
    std::vector<Event> events;
    const char* cell;   // the description shown at the end, "" for none
    size_t notFoundLines;
};

} // namespace

TEST_F(TestPatternCellTest, TheCellFollowsTheReportedPatternWhicheverArrivesFirst)
{
    using E = Event;
    const CellCase cases[] = {
        {"the pattern before its list", {{E::Pattern, {1}}, {E::OwnList, {0, 1, 2}}}, "P1", 0},
        {"the list before the pattern", {{E::OwnList, {0, 1, 2}}, {E::Pattern, {1}}}, "P1", 0},
        {"nothing logged while no list has come", {{E::Pattern, {9}}}, "", 0},
        {"the projector's own list lacks it", {{E::Pattern, {9}}, {E::OwnList, {1, 2}}}, "", 1},
        {"logged once per pattern however often it comes",
         {{E::Pattern, {9}}, {E::OwnList, {1}}, {E::Pattern, {9}}, {E::OwnList, {1, 2}}, {E::Pattern, {9}}},
         "",
         1},
        {"each missing pattern is logged",
         {{E::OwnList, {1}}, {E::Pattern, {8}}, {E::Pattern, {9}}, {E::Pattern, {8}}},
         "",
         2},
        {"another projector's list brings it later",
         {{E::Pattern, {9}}, {E::OwnList, {1}}, {E::OtherList, {9}}},
         "P9",
         1},
        {"another projector's list alone logs nothing", {{E::Pattern, {9}}, {E::OtherList, {1}}}, "", 0},
        {"an unknown pattern leaves no stale one behind",
         {{E::OwnList, {1}}, {E::Pattern, {1}}, {E::Pattern, {9}}},
         "",
         1},
        {"pattern 0 clears the cell", {{E::OwnList, {0, 1}}, {E::Pattern, {1}}, {E::Pattern, {0}}}, "", 0},
    };
    int n = 0;
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows and a fresh table for each case.
        ++n;
        const QString own = QStringLiteral("127.0.46.%1").arg(2 * n);
        const QString other = QStringLiteral("127.0.46.%1").arg(2 * n + 1);
        auto ownWrapper = addRow(own);
        auto otherWrapper = addRow(other);
        patterns.known.clear();
        logged.clear();
        for (const Event& event : c.events) {
            switch (event.kind) {
            case Event::Pattern: emit ownWrapper->testPatternChanged(own, event.ids.front()); break;
            case Event::OwnList: emit ownWrapper->testPatternListChanged(own, listOf(event.ids)); break;
            case Event::OtherList: emit otherWrapper->testPatternListChanged(other, listOf(event.ids)); break;
            }
            // The reports of this thread are applied at the next turn of the loop.
            settle();
        }
        EXPECT_EQ(cell(own), QString::fromLatin1(c.cell));
        EXPECT_EQ(logged.containing(NOT_FOUND, QsLogging::ErrorLevel).size(), c.notFoundLines);
        EXPECT_EQ(logged.containing(NOT_FOUND).size(), c.notFoundLines);
        if (c.notFoundLines > 0) {
            EXPECT_TRUE(logged.containing(NOT_FOUND).front().contains(own));
        }
    }
}

// A lost link forgets the list: after the next connection the pattern is
// only missing once the new list has come without it.
TEST_F(TestPatternCellTest, ANewLinkWaitsForItsOwnList)
{
    const QString address = QStringLiteral("127.0.46.100");
    auto wrapper = addRow(address);
    emit wrapper->testPatternListChanged(address, listOf({1}));
    emit wrapper->testPatternChanged(address, 1);
    settle();
    ASSERT_EQ(cell(address), "P1");

    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    EXPECT_EQ(cell(address), "");
    model->updateConnectionState(address, ConnectionStatus::Connected);
    emit wrapper->testPatternChanged(address, 7);
    settle();
    EXPECT_TRUE(logged.containing(NOT_FOUND).empty());
    emit wrapper->testPatternListChanged(address, listOf({1, 7}));
    settle();
    EXPECT_EQ(cell(address), "P7");
    EXPECT_TRUE(logged.containing(NOT_FOUND).empty());
}

// The way real projectors do it: each reports its pattern as it connects,
// then its list; every row shows its pattern and nothing is logged missing.
// The table is the program's own.
TEST(TestPatternCellFleet, ProjectorsThatReportThePatternBeforeTheListShowIt)
{
    LogCapture logged;
    FixedPreferences preferences;
    TestPatternModel* table = TestPatternModel::getInstance();
    auto model = std::make_unique<DeviceListModel>(&preferences, table);
    // IDs that no other test puts into the shared table.
    const int first = 4701;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int octet = 1; octet <= 4; ++octet) {
        auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.0.47.%1").arg(octet), 3003);
        ASSERT_TRUE(projector->isListening()) << octet;
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
        ASSERT_TRUE(model->addEntry(projector->address(), true, 256));
        projectors.push_back(std::move(projector));
    }
    auto row = [&](const FakeProjector& projector) {
        return model->findItems(projector.address(), Qt::MatchExactly, 0).value(0);
    };
    // Both pattern watches stand once their listener requests have come.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& projector : projectors) {
                size_t patternWatches = 0;
                for (const auto& request : projector->requests("control:addListener"))
                    patternWatches += request.code == "ITP" ? 1 : 0;
                if (patternWatches < 2
                    || row(*projector)->data(Role::role_ReconnectionState).toInt() != DeviceListModel::Connected)
                    return false;
            }
            return true;
        },
        20000));

    for (size_t i = 0; i < projectors.size(); ++i) {
        const int shown = first + int(i % 2); // two patterns among four projectors
        Json::Value value(Json::objectValue);
        value["code"] = "ITP";
        value["value"] = shown;
        Json::Value list(Json::objectValue);
        list["code"] = "ITP";
        list["list"] = Json::Value(Json::arrayValue);
        for (int id : {first, first + 1}) {
            Json::Value item(Json::objectValue);
            item["idx"] = id;
            item["text"] = "Pattern " + std::to_string(id);
            item["icon"] = "pattern" + std::to_string(id);
            list["list"].append(item);
        }
        projectors[i]->notify("control:notify", value);
        projectors[i]->notify("control:notify", list);
    }
    auto described = [&](size_t i) {
        return row(*projectors[i])->data(Role::role_TestPatternDescription).toString();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            for (size_t i = 0; i < projectors.size(); ++i) {
                if (described(i).isEmpty())
                    return false;
            }
            return true;
        },
        10000));
    for (size_t i = 0; i < projectors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(described(i).endsWith(QStringLiteral("Pattern %1").arg(first + int(i % 2)))) << described(i).toStdString();
        EXPECT_TRUE(row(*projectors[i])->data(Role::role_TestPatternFileName).toString().endsWith(
            QStringLiteral("/pattern%1.png").arg(first + int(i % 2))));
    }
    EXPECT_TRUE(logged.containing(NOT_FOUND).empty());
    model.reset();
    settle();
}
