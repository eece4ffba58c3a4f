// The test-pattern table: rows and roles from the projectors' lists (the
// first list to name a pattern describes it), lookups by ID, and thumbnails
// fetched from the projector into the thumbnail folder unless already there
// (never from a demonstration projector).

#include "TransferTestSupport.h"

#include "app/storage/AppGlobals.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using namespace TransferTesting;

namespace {

// Builds one list entry the way a projector's list gives it. As the tests below show, idx becomes
// the row's ID, text becomes the description after a position prefix, and icon becomes the
// thumbnail name: for example, "grid" gives grid.png and the request /images/grid.png.
PropertiesItem pattern(int idx, const char* text, const char* icon)
{
    PropertiesItem item;
    item.idx = idx;
    item.text = text;
    item.icon = icon;
    return item;
}

// The model is the process's one instance: each test leaves it empty, and
// the thumbnail folder as it found it.
class TestPatternModelTest : public ::testing::Test {
protected:
    // The model is the process's one instance, so rows left by an earlier test are removed here
    // first. The folder's files are recorded so that TearDown deletes only what this test
    // downloads.
    void SetUp() override
    {
        ASSERT_TRUE(projector.isListening());
        ASSERT_TRUE(projector.startHttp(0));
        model->removeRows(0, model->rowCount());
        thumbnails = package.getTestPatternThumbnailsDir();
        ASSERT_TRUE(thumbnails.exists());
        before = thumbnails.entryList(QDir::Files);
    }
    // Thumbnail fetches may still be in flight when a test's checks end. Clearing rows or files
    // before they finish could let a late download write into the next test's folder.
    void TearDown() override
    {
        // Let the thumbnail queue finish what this test started.
        waitUntil([this] { return projector.busyHttpConnections() == 0; }, 5000);
        // The condition never holds, so this always runs its full 50 ms and lets work still queued
        // after the last connection closes complete.
        waitUntil([] { return false; }, 50);
        model->removeRows(0, model->rowCount());
        for (const QString& name : thumbnails.entryList(QDir::Files))
            if (!before.contains(name))
                thumbnails.remove(name);
    }

    // Gives "address:port", the projector key the model receives in updateTestPatternList, so
    // fetches reach this fake projector's HTTP server.
    QString host() const { return projector.address() + ':' + QString::number(projector.httpPort()); }
    // Role 1 and TestPatternDetails::filePath both hold this file-URL form of a path in the
    // thumbnail folder, not a bare path.
    QString thumbnailUrl(const QString& name) const { return QUrl::fromLocalFile(thumbnails.filePath(name)).toString(); }
    // Lists the request paths in the order the projector saw them. Callers sort the list because
    // several downloads may arrive in any order.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const auto& r : projector.httpRequests())
            paths << r.path;
        return paths;
    }
    // A linear scan on ROLE_ID that returns -1 when no row carries the ID.
    int rowOf(int id) const
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->item(row)->data(TestPatternModel::ROLE_ID).toInt() == id)
                return row;
        return -1;
    }

    FakeProjector projector{24};
    // Not owned by the fixture; the same object serves every test.
    TestPatternModel* model = TestPatternModel::getInstance();
    QDir thumbnails;
    QStringList before;
};

} // namespace

TEST_F(TestPatternModelTest, OneInstanceForTheSceneAndTheList)
{
    // The provider's arguments are unused here; with null ones it still hands back the singleton
    // the fixture holds.
    EXPECT_EQ(model, TestPatternModel::singletonProvider(nullptr, nullptr));
    // The projector list connects each wrapper's list to the model by signature.
    DravoCommandWrapper wrapper;
    // A connection by signature string succeeds only if both signatures match exactly. Queued
    // delivery also needs the vector type to pass through the event loop, which the row count
    // below confirms.
    EXPECT_TRUE(QObject::connect(&wrapper, SIGNAL(testPatternListChanged(QString, std::vector<PropertiesItem>)), model,
                                 SLOT(updateTestPatternList(QString, std::vector<PropertiesItem>)),
                                 Qt::QueuedConnection));
    emit wrapper.testPatternListChanged(host(), {pattern(3, "Grey", "grey")});
    EXPECT_TRUE(waitUntil([&] { return model->rowCount() == 1; }, 10000)) << "the list passes a queued connection";
    const QHash<int, QByteArray> roles = model->roleNames();
    // 256 is Qt::UserRole, 0 is Qt::DisplayRole and 1 is Qt::DecorationRole, so the description
    // and file path sit in the standard display and decoration roles.
    EXPECT_EQ("role_ID", roles.value(256));
    EXPECT_EQ("role_Description", roles.value(0));
    EXPECT_EQ("role_FilePath", roles.value(1));
}

TEST_F(TestPatternModelTest, RowsAreTheUnionOfTheListsByID)
{
    // Whether the views were told to reload once every thumbnail had been
    // asked for. A reload for an earlier test's download, which may still
    // end during this one, does not count.
    bool reloadedAfterAll = false;
    QObject guard;
    // The guard object ends this connection when the test returns, so the lambda never touches
    // these locals afterwards.
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &guard,
                     [&] { reloadedAfterAll = requestedPaths().size() == 4; });
    model->updateTestPatternList(host(), {pattern(4, "Grid", "grid"), pattern(7, "White", "white"), pattern(9, "Red", "red")});
    // ID 7 is already known, so "Blanc" neither renames it nor adds a fetch, while ID 12 is new.
    // The prefix counts from each list's own start, so Bars, second in its list, becomes "2.
    // Bars".
    model->updateTestPatternList(host(), {pattern(7, "Blanc", "blanc"), pattern(12, "Bars", "bars")});

    struct Row {
        int id;
        QString description;
        QString file;
    } expected[] = {{4, "1. Grid", "grid.png"}, {7, "2. White", "white.png"}, {9, "3. Red", "red.png"}, {12, "2. Bars", "bars.png"}};
    ASSERT_EQ(4, model->rowCount());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const QStandardItem* item = model->item(row);
        EXPECT_EQ(expected[row].id, item->data(256).toInt());
        EXPECT_EQ(expected[row].description, item->data(0).toString());
        EXPECT_EQ(thumbnailUrl(expected[row].file), item->data(1).toString());
        const ITestPatternModel::TestPatternDetails details = model->getDetails(expected[row].id);
        EXPECT_EQ(expected[row].description, details.description);
        EXPECT_EQ(QUrl(thumbnailUrl(expected[row].file)), details.filePath);
    }

    ASSERT_TRUE(waitUntil([&] { return reloadedAfterAll; }, 10000)) << "views reload once the thumbnails are in";
    // Waiting for idle connections makes sure no further request can still arrive and change the
    // list compared next.
    waitUntil([this] { return projector.busyHttpConnections() == 0; }, 5000);
    EXPECT_EQ((QStringList{"/images/bars.png", "/images/grid.png", "/images/red.png", "/images/white.png"}),
              [&] { QStringList p = requestedPaths(); p.sort(); return p; }());
}

TEST_F(TestPatternModelTest, IdsAreComparedAsNumbers)
{
    // ID 10 must not be found when 1 is looked up, or the reverse. Each pattern is first in its
    // own list, so both get the prefix "1.".
    model->updateTestPatternList(host(), {pattern(10, "Ten", "ten")});
    model->updateTestPatternList(host(), {pattern(1, "One", "one")});
    ASSERT_EQ(2, model->rowCount());
    EXPECT_EQ("1. One", model->getDetails(1).description);
    EXPECT_EQ("1. Ten", model->getDetails(10).description);
}

TEST_F(TestPatternModelTest, UnknownIdLogsAndGivesTheEmptyValue)
{
    LogCapture log;
    const ITestPatternModel::TestPatternDetails details = model->getDetails(42);
    EXPECT_TRUE(details.description.isEmpty());
    EXPECT_TRUE(details.filePath.isEmpty());
    // The expected text has two spaces before the ID; the match is on this exact substring, logged
    // once at error level.
    EXPECT_EQ(1u, log.containing("Test pattern not found for ID  42", QsLogging::ErrorLevel).size());
}

TEST_F(TestPatternModelTest, ThumbnailsLandInTheThumbnailFolder)
{
    projector.onHttp("GET", "/images/checker.png", HttpResponse::ok("PNG checker"));
    projector.onHttp("GET", "/images/present.png", HttpResponse::ok("PNG new"));
    // This file already exists, so the projector's "PNG new" must never be fetched. The old
    // contents staying put proves the existing file was skipped.
    ASSERT_TRUE(writeTestFile(thumbnails.filePath("present.png"), "PNG old"));
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);

    // No handler is registered for missing.png, so that fetch fails. The test expects no file left
    // behind, while the row still keeps its file URL.
    model->updateTestPatternList(host(), {pattern(1, "Checker", "checker"), pattern(2, "Present", "present"),
                                          pattern(3, "Missing", "missing")});

    ASSERT_TRUE(waitUntil([&] { return !layout.isEmpty(); }, 10000));
    EXPECT_EQ("PNG checker", readTestFile(thumbnails.filePath("checker.png")));
    EXPECT_EQ("PNG old", readTestFile(thumbnails.filePath("present.png"))) << "a thumbnail already there is not fetched";
    EXPECT_FALSE(QFileInfo::exists(thumbnails.filePath("missing.png"))) << "a failed fetch leaves no file";
    EXPECT_EQ((QStringList{"/images/checker.png", "/images/missing.png"}),
              [&] { QStringList p = requestedPaths(); p.sort(); return p; }());
    EXPECT_EQ(thumbnailUrl("missing.png"), model->item(rowOf(3))->data(1).toString()) << "the row keeps its file";
}

TEST_F(TestPatternModelTest, ADemonstrationProjectorsPatternsAreListedWithoutAThumbnailFetch)
{
    LogCapture logged;
    QSignalSpy processing(&model->thumbnailDownloads(), &DownloadManager::queueProcessingChanged);
    // Lists from this address are treated as a demonstration projector's. A path such as "tp/grid"
    // still maps to grid.png, but nothing is requested and no file appears.
    model->updateTestPatternList("255.255.255.0", {pattern(0, "Off", "tp/noPattern"), pattern(1, "Grid", "tp/grid")});
    ASSERT_EQ(2, model->rowCount());
    EXPECT_EQ("2. Grid", model->getDetails(1).description);
    EXPECT_EQ(QUrl(thumbnailUrl("grid.png")), model->getDetails(1).filePath);

    // A projector's list after it: once its thumbnail is in and the queue
    // is idle, whatever came before it has been served too.
    projector.onHttp("GET", "/images/bars.png", HttpResponse::ok("PNG bars"));
    // The queue serves lists in order. Once bars.png is written and the last processing signal
    // says the queue is idle, any fetch from the demonstration list would already have shown up.
    model->updateTestPatternList(host(), {pattern(9, "Bars", "bars")});
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFileInfo::exists(thumbnails.filePath("bars.png")) && !processing.isEmpty() &&
                   !processing.last().at(0).toBool();
        },
        10000));
    EXPECT_EQ(QStringList{"/images/bars.png"}, requestedPaths());
    EXPECT_TRUE(logged.containing("Error Downloading", QsLogging::ErrorLevel).empty());
    EXPECT_TRUE(logged.containing("demonstration address").empty()) << "the model does not ask for them at all";
    EXPECT_FALSE(QFileInfo::exists(thumbnails.filePath("grid.png")));
}

TEST_F(TestPatternModelTest, IconNamesFromTheProjectorStayInsideTheFolder)
{
    // The request goes out with its dot segments resolved.
    projector.onHttp("GET", "/evil.png", HttpResponse::ok("PNG"));
    // "../../evil" must not reach outside the folder. The row and the saved file use just
    // evil.png, and the request is /images/../../evil.png with its dot segments resolved to
    // /evil.png.
    model->updateTestPatternList(host(), {pattern(5, "Evil", "../../evil")});
    ASSERT_EQ(1, model->rowCount());
    EXPECT_EQ(thumbnailUrl("evil.png"), model->item(0)->data(1).toString());
    ASSERT_TRUE(waitUntil([this] { return QFileInfo::exists(thumbnails.filePath("evil.png")); }, 5000));
    EXPECT_EQ(QStringList{"/evil.png"}, requestedPaths());
    EXPECT_FALSE(QFileInfo::exists(thumbnails.filePath("../../evil.png")));
    EXPECT_FALSE(QFileInfo::exists(thumbnails.filePath("../evil.png")));
}

TEST_F(TestPatternModelTest, ALongListIsAddedInOneInsertionAndEachThumbnailIsAskedForOnce)
{
    // 20,000 patterns naming two thumbnails between them; ID 5 comes twice.
    std::vector<PropertiesItem> list;
    for (int i = 0; i < 20000; ++i)
        list.push_back(pattern(i, "Pattern", i % 2 ? "odd" : "even"));
    // Duplicate ID at the end: ID 5 keeps its first description, and "again" is never fetched.
    list.push_back(pattern(5, "Again", "again"));
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);

    model->updateTestPatternList(host(), list);
    // With IDs 0 to 1023 kept and 1024 absent, the bound is 1024 rows. The description prefix is
    // the position in the list plus one, so ID 5 gets "6." and ID 1023 gets "1024.".
    EXPECT_EQ(model->rowCount(), TestPatternModel::MAX_ROWS) << "the table's bound";
    EXPECT_EQ(inserted.count(), 1) << "one insertion, so views and proxies update once";
    EXPECT_EQ(model->getDetails(5).description, "6. Pattern") << "the first naming of an ID describes it";
    EXPECT_EQ(model->getDetails(1023).description, "1024. Pattern");
    EXPECT_TRUE(model->getDetails(1024).description.isEmpty());

    // The same list again adds nothing and asks for nothing more.
    model->updateTestPatternList(host(), list);
    EXPECT_EQ(model->rowCount(), TestPatternModel::MAX_ROWS);
    EXPECT_EQ(inserted.count(), 1);

    ASSERT_TRUE(waitUntil([&] { return !layout.isEmpty(); }, 10000));
    waitUntil([this] { return projector.busyHttpConnections() == 0; }, 5000);
    // 1024 rows name only two icons, and each is requested once, not once per row.
    EXPECT_EQ((QStringList{"/images/even.png", "/images/odd.png"}),
              [&] { QStringList p = requestedPaths(); p.sort(); return p; }());

    // Rows taken out are forgotten: the ID is new again.
    model->removeRows(0, 10);
    EXPECT_TRUE(model->getDetails(5).description.isEmpty());
    model->updateTestPatternList(host(), {pattern(5, "Back", "even")});
    EXPECT_EQ(model->getDetails(5).description, "1. Back");
}

// A projector that keeps sending lists of new IDs fills the table up to its
// bound and no further: the patterns left out are warned of once and fetch
// no thumbnail; lists of known IDs still pass quietly.
TEST_F(TestPatternModelTest, TheTableHoldsAtMostItsBoundOverAWholeRun)
{
    LogCapture log;
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
    for (int n = 0; n < 5; ++n) {
        std::vector<PropertiesItem> list;
        for (int i = 0; i < 300; ++i) {
            const int id = 1000 + n * 300 + i;
            // IDs run from 1000 to 2499 over five lists of 300, and only 1000 to 2023 fit the
            // bound. Icons are named so that any fetch for a dropped pattern would show up as
            // /images/dropped.png.
            list.push_back(pattern(id, "Fresh", id < 1000 + TestPatternModel::MAX_ROWS ? "kept" : "dropped"));
        }
        model->updateTestPatternList(host(), list);
    }
    EXPECT_EQ(model->rowCount(), TestPatternModel::MAX_ROWS);
    // ID 2023 is in the fourth list, which starts at 1900, at index 123, so its description is
    // "124. Fresh".
    EXPECT_EQ(model->getDetails(2023).description, "124. Fresh") << "the last pattern that fits";
    EXPECT_TRUE(model->getDetails(2024).description.isEmpty());
    model->updateTestPatternList(host(), {pattern(1000, "Known", "known"), pattern(2023, "Known", "known")});
    EXPECT_EQ(model->rowCount(), TestPatternModel::MAX_ROWS);
    // The fourth and fifth lists both overflow, yet the warning is logged once, and the list of
    // known IDs adds neither rows nor warnings.
    EXPECT_EQ(log.containing("The test-pattern table holds", QsLogging::WarnLevel).size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return !layout.isEmpty(); }, 10000));
    waitUntil([this] { return projector.busyHttpConnections() == 0; }, 5000);
    EXPECT_EQ(requestedPaths(), QStringList{"/images/kept.png"}) << "no thumbnail for a pattern left out";
}

TEST_F(TestPatternModelTest, TheReloadForNewThumbnailsIsAnnouncedBeforeItIsMade)
{
    QStringList signalsSeen;
    QObject guard;
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, &guard, [&] { signalsSeen << "about"; });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &guard, [&] { signalsSeen << "changed"; });
    model->updateTestPatternList(host(), {pattern(1, "Grid", "grid"), pattern(2, "Ramp", "ramp")});
    ASSERT_TRUE(waitUntil([&] { return signalsSeen.contains("changed"); }, 10000));
    waitUntil([this] { return projector.busyHttpConnections() == 0; }, 5000);
    // The condition never holds, so this waits the full 100 ms to catch a late second reload
    // before the signal sequence is checked.
    waitUntil([] { return false; }, 100);
    // Each layoutChanged must follow its own layoutAboutToBeChanged, so the log is a run of "about
    // changed" pairs, whatever the number of reloads.
    ASSERT_EQ(signalsSeen.size() % 2, 0) << signalsSeen.join(' ').toStdString();
    for (int i = 0; i < signalsSeen.size(); i += 2)
        EXPECT_EQ(signalsSeen.mid(i, 2), (QStringList{"about", "changed"})) << signalsSeen.join(' ').toStdString();
}
