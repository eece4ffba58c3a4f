// The stored list: saved after every change, loaded back in order, an empty
// save clears an older list, and bad entries written by hand are logged and
// left out.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/status/ToastType.h"
#include "app/storage/AppGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <optional>

using namespace DeviceListTest;

namespace {

struct StoredRow {
    QString address;
    QString name;
    int id;
    bool checked;
    bool operator==(const StoredRow& other) const
    {
        return address == other.address && name == other.name && id == other.id && checked == other.checked;
    }
};
void PrintTo(const StoredRow& row, std::ostream* out)
{
    *out << "{" << row.address.toStdString() << ", " << row.name.toStdString() << ", " << row.id << ", "
         << row.checked << "}";
}

// The list as the file on disk holds it, read by a settings object of its own.
std::vector<StoredRow> storedOnDisk()
{
    QSettings file(settings.fileName(), QSettings::IniFormat);
    std::vector<StoredRow> rows;
    const int size = file.beginReadArray(QStringLiteral("projectors"));
    for (int i = 0; i < size; ++i) {
        file.setArrayIndex(i);
        rows.push_back({file.value("ipAddress").toString(), file.value("name").toString(), file.value("id").toInt(),
                        file.value("checked").toBool()});
    }
    file.endArray();
    return rows;
}

void writeStored(const std::vector<StoredRow>& rows)
{
    const AppSettings::Lock lock = settings.lock();
    settings.remove(QStringLiteral("projectors"));
    settings.beginWriteArray(QStringLiteral("projectors"), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue("ipAddress", rows[i].address);
        settings.setValue("name", rows[i].name);
        settings.setValue("id", rows[i].id);
        settings.setValue("checked", rows[i].checked);
    }
    settings.endArray();
    settings.sync();
}

class StoredListTest : public ModelTest {
protected:
    // The one copy kept beside the settings file before a save could drop
    // entries, and the text of the one warning that names it; the copy is
    // removed again.
    QString takeKeptCopyNotice()
    {
        QDir dir = QFileInfo(settings.fileName()).dir();
        const QStringList kept = dir.entryList({QStringLiteral("Belvane.ini.projectors-not-loaded-*")}, QDir::Files);
        const auto notices = model->takeStoredListNotices();
        EXPECT_EQ(kept.size(), 1);
        EXPECT_EQ(notices.size(), 1);
        if (kept.size() != 1 || notices.size() != 1)
            return QString();
        EXPECT_EQ(notices.front().type, int(ToastType::Warning));
        EXPECT_TRUE(notices.front().text.contains(kept.first()));
        dir.remove(kept.first());
        return notices.front().text;
    }
};

TEST_F(StoredListTest, EveryChangeReachesTheFile)
{
    ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.60.1")));
    EXPECT_EQ(storedOnDisk(), (std::vector<StoredRow>{{"127.0.60.1", "", 0, false}}));

    model->addEntry(QStringLiteral("255.255.255"));
    EXPECT_EQ(storedOnDisk().size(), 256u);

    // Names and ids reported by the projectors, and check changes.
    model->updateName(QStringLiteral("127.0.60.1"), QStringLiteral("Hall A"));
    model->updateID(QStringLiteral("127.0.60.1"), 17);
    model->setData(row(QStringLiteral("127.0.60.1"))->index(), 2, Qt::CheckStateRole);
    spin(20);
    EXPECT_EQ(storedOnDisk().front(), (StoredRow{"127.0.60.1", "Hall A", 17, true}));

    model->removeCheckedEntries();
    EXPECT_EQ(storedOnDisk().size(), 255u);
    EXPECT_EQ(storedOnDisk().front().address, QStringLiteral("255.255.255.0"));
}

// Projectors report their names one by one when each report takes its time on
// the wire (long texts from a fleet): the file is written once for a run of
// reports, not once per report, and the last names still reach it.
TEST_F(StoredListTest, NamesReportedOneByOneAreSavedTogether)
{
    constexpr int ROWS = 16;
    QStringList rows;
    for (int i = 0; i < ROWS; ++i) {
        rows << QStringLiteral("127.0.60.%1").arg(10 + i);
        ASSERT_TRUE(model->addEntry(rows.back()));
    }
    spin(20);
    const QString savedAll = QStringLiteral("Saved %1 projectors").arg(ROWS);
    const auto saves = [&] { return logged.containing(savedAll, QsLogging::DebugLevel).size(); };
    const size_t before = saves();

    for (int i = 0; i < ROWS; ++i) {
        model->updateName(rows[i], QStringLiteral("Hall %1").arg(i));
        spin(20);
    }
    EXPECT_LE(saves() - before, 2u);

    EXPECT_TRUE(waitUntil(
        [&] {
            const auto stored = storedOnDisk();
            return stored.size() == size_t(ROWS) && stored.back().name == QStringLiteral("Hall %1").arg(ROWS - 1);
        },
        30000));
    const auto stored = storedOnDisk();
    for (int i = 0; i < ROWS && i < int(stored.size()); ++i)
        EXPECT_EQ(stored[size_t(i)].name, QStringLiteral("Hall %1").arg(i));
}

TEST_F(StoredListTest, ALoadedListMatchesTheSavedOne)
{
    const std::vector<StoredRow> rows{{"127.0.60.3", "Left", 3, true},
                                      {"255.255.255.42", "Centre", 42, false},
                                      {"127.0.60.1", "Right", 1, true}};
    writeStored(rows);
    model->loadDeviceList();
    EXPECT_EQ(addresses(), (QStringList{"127.0.60.3", "255.255.255.42", "127.0.60.1"}));
    EXPECT_EQ(model->getCheckedCount(), 2);
    EXPECT_EQ(role(QStringLiteral("127.0.60.3"), Role::role_Name), QVariant(QStringLiteral("Left")));
    EXPECT_EQ(role(QStringLiteral("127.0.60.1"), Role::role_ID), QVariant(1));
    EXPECT_EQ(logged.containing(QStringLiteral("Loaded 3 projectors"), QsLogging::DebugLevel).size(), 1u);
    // Every row is asked to connect: the demonstration row comes up.
    EXPECT_TRUE(waitForRole(QStringLiteral("255.255.255.42"), Role::role_ReconnectionState,
                            QVariant(int(DeviceListModel::Connected))));
    // The unit reports its name once it is connected, not with the connection.
    EXPECT_TRUE(waitForRole(QStringLiteral("255.255.255.42"), Role::role_Name,
                            QVariant(QStringLiteral("KORVA T7R5 #42 (fake)"))));
    // Saved again, the same list comes back (the name the unit reported included).
    model->saveDeviceList();
    const auto again = storedOnDisk();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0], rows[0]);
    EXPECT_EQ(again[2], rows[2]);
    EXPECT_EQ(again[1].name, QStringLiteral("KORVA T7R5 #42 (fake)"));
}

TEST_F(StoredListTest, AnEmptySaveRemovesALongerList)
{
    writeStored({{"127.0.60.1", "a", 1, true}, {"127.0.60.2", "b", 2, false}, {"127.0.60.3", "c", 3, true}});
    model->saveDeviceList();
    EXPECT_TRUE(storedOnDisk().empty());
    QSettings file(settings.fileName(), QSettings::IniFormat);
    EXPECT_FALSE(file.contains(QStringLiteral("projectors/1/ipAddress")));
    EXPECT_FALSE(file.contains(QStringLiteral("projectors/3/ipAddress")));
}

TEST_F(StoredListTest, BadEntriesWrittenByHandAreLoggedAndLeftOut)
{
    writeStored({{"127.0.60.1", "good", 1, false},
                 {"1.2", "short", 2, false},
                 {"", "empty", 3, false},
                 {"127.0.60.1", "twice", 4, false},
                 {"host.example", "name", 5, false},
                 {"255.255.255.3", "demo", 6, true}});
    model->loadDeviceList();
    EXPECT_EQ(addresses(), (QStringList{"127.0.60.1", "255.255.255.3"}));
    EXPECT_EQ(model->getCheckedCount(), 1);
    // One line for each kind, with the number of entries it left out.
    EXPECT_EQ(logged.containing(QStringLiteral("not loaded"), QsLogging::WarnLevel).size(), 2u);
    EXPECT_EQ(logged.containing(QStringLiteral("3 stored projector(s) without a valid IP address (the first: \"1.2\")"),
                                QsLogging::WarnLevel)
                  .size(),
              1u);
    EXPECT_EQ(logged.containing(QStringLiteral("1 stored projector(s) listed more than once")).size(), 1u);
    EXPECT_EQ(logged.containing(QStringLiteral("Loaded 2 projectors"), QsLogging::DebugLevel).size(), 1u);

    // What the next save would drop is kept in a copy first, and the
    // operator is to be told where.
    EXPECT_TRUE(takeKeptCopyNotice().startsWith(QStringLiteral("4 stored projectors were not loaded")));
    EXPECT_TRUE(model->takeStoredListNotices().isEmpty());
}

TEST_F(StoredListTest, ASizeFarBeyondTheEntriesReadsOnlyTheEntries)
{
    writeStored({{"255.255.255.7", "only", 7, true}});
    {
        const AppSettings::Lock lock = settings.lock();
        settings.setValue(QStringLiteral("projectors/size"), 10000000);
        settings.sync();
    }
    model->loadDeviceList();
    EXPECT_EQ(addresses(), (QStringList{"255.255.255.7"}));
    EXPECT_EQ(logged.containing(QStringLiteral("gives its size as 10000000 but holds 1 entries"),
                                QsLogging::WarnLevel)
                  .size(),
              1u);
    EXPECT_TRUE(logged.containing(QStringLiteral("not loaded")).empty());
    // Every entry was loaded, but the save rewrites the size: the file as it
    // was is kept, and the operator is to be told.
    EXPECT_FALSE(takeKeptCopyNotice().isEmpty());
}

TEST_F(StoredListTest, MoreThanTheMaximumLoadsTheFirst256)
{
    std::vector<StoredRow> rows;
    for (int i = 0; i < 256; ++i)
        rows.push_back({QStringLiteral("255.255.255.%1").arg(i), QString(), i, false});
    rows.push_back({"127.0.60.1", "extra", 1, false});
    writeStored(rows);
    model->loadDeviceList();
    EXPECT_EQ(model->rowCount(), 256);
    EXPECT_FALSE(row(QStringLiteral("127.0.60.1")));
    EXPECT_EQ(logged.containing(QStringLiteral("beyond the maximum")).size(), 1u);
}

} // namespace

// A projector that has not told its ID shows none, however its row came:
// added, or loaded from the stored list, which keeps 0 for it. An ID the
// projector tells shows and is stored. (No projector listens on
// 127.58.3.1-5: the rows' attempts fail and change no ID.)
TEST_F(StoredListTest, AnIdNoProjectorToldShowsNoneAndIsStoredAsZero)
{
    writeStored({{"127.58.3.1", "", 0, false}, {"127.58.3.2", "Hall", 7, false}, {"127.58.3.4", "", 0, false},
                 {"127.58.3.5", "", 3, false}});
    model->loadDeviceList();
    ASSERT_TRUE(model->addEntry(QStringLiteral("127.58.3.3")));
    struct Case {
        const char* address;
        std::optional<int> told; // by the projector
        QVariant shown;
        int stored;
    };
    const Case cases[] = {
        {"127.58.3.1", std::nullopt, QVariant(), 0}, {"127.58.3.2", std::nullopt, QVariant(7), 7},
        {"127.58.3.3", std::nullopt, QVariant(), 0}, {"127.58.3.4", 12, QVariant(12), 12},
        {"127.58.3.5", 0, QVariant(0), 0},
    };
    for (const Case& c : cases) {
        if (c.told)
            model->updateID(QString::fromLatin1(c.address), *c.told);
    }
    model->saveDeviceList();
    const std::vector<StoredRow> stored = storedOnDisk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(role(QString::fromLatin1(c.address), Role::role_ID), c.shown);
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const StoredRow& row) { return row.address == QLatin1String(c.address); });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->id, c.stored);
    }
}
