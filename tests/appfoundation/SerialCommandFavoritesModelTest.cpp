// The favourite serial commands: the round trip through "SerialCommands.csv",
// the additions that are refused, and files written by hand.

#include "app/serial/SerialCommandFavoritesModel.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QString favouritesFile()
{
    return QDir(package.getBelvaneDir()).filePath(QStringLiteral("SerialCommands.csv"));
}

QByteArray readFavourites()
{
    QFile file(favouritesFile());
    // The marker text keeps a missing file from comparing equal to empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFavourites(const QByteArray& content)
{
    QFile file(favouritesFile());
    // A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList rows(const SerialCommandFavoritesModel& model)
{
    QStringList result;
    // The rows are read as display text in the model's own order.
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(Qt::DisplayRole).toString();
    return result;
}

// Each test starts without a favourites file.
class SerialCommandFavorites : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(favouritesFile()); }
};

} // namespace

TEST_F(SerialCommandFavorites, AdditionsRoundTripThroughTheFileSorted)
{
    {
        SerialCommandFavoritesModel model;
        model.addItem(QStringLiteral("(PWR 1)"));
        model.addItem(QStringLiteral("(SHU 0)"));
        model.addItem(QStringLiteral("(ABC ?)"));
        // The file keeps the insertion order, joined by commas with no trailing line end. The
        // model is destroyed before the file is read.
        EXPECT_EQ((QStringList{"(PWR 1)", "(SHU 0)", "(ABC ?)"}), rows(model)) << "new rows stay at the end";
        EXPECT_EQ(QByteArray("label"), model.roleNames().value(Qt::DisplayRole));
    }
    EXPECT_EQ(QByteArray("(PWR 1),(SHU 0),(ABC ?)"), readFavourites());

    SerialCommandFavoritesModel reloaded;
    // Loading sorts the favourites, so the reloaded rows are alphabetical.
    EXPECT_EQ((QStringList{"(ABC ?)", "(PWR 1)", "(SHU 0)"}), rows(reloaded));
}

TEST_F(SerialCommandFavorites, RefusedAdditionsLeaveModelAndFileAlone)
{
    SerialCommandFavoritesModel model;
    model.addItem(QStringLiteral("(lmp?)"));
    ASSERT_EQ(QByteArray("(lmp?)"), readFavourites());
    LogCapture log;

    QSignalSpy refused(&model, &SerialCommandFavoritesModel::itemRefused);
    // A command the file cannot keep is logged, and the operator is told why.
    struct Case {
        const char* name;
        QString command;
        bool logged;
    };
    // Empty text and duplicates, including duplicates that differ only in letter case, are refused
    // silently. A comma or a line break would break the comma-separated file, so those cases are
    // logged and signalled.
    const Case cases[] = {
        {"empty", QString(), false},
        {"same text", QStringLiteral("(lmp?)"), false},
        {"other letter case", QStringLiteral("(LMP?)"), false},
        {"comma", QStringLiteral("(TST 1,2)"), true},
        {"line break", QStringLiteral("(TST 1)\n(TST 2)"), true},
        {"carriage return", QStringLiteral("(TST 1)\r"), true},
    };
    for (const Case& c : cases) {
        log.clear();
        refused.clear();
        model.addItem(c.command);
        EXPECT_EQ(1, model.rowCount()) << c.name;
        EXPECT_EQ(QByteArray("(lmp?)"), readFavourites()) << c.name;
        EXPECT_EQ(c.logged ? 1u : 0u, log.containing(QStringLiteral("not added"), QsLogging::WarnLevel).size())
            << c.name;
        ASSERT_EQ(c.logged ? 1 : 0, refused.count()) << c.name;
        if (c.logged)
            EXPECT_TRUE(refused.first().first().toString().contains(c.command)) << c.name;
    }
}

TEST_F(SerialCommandFavorites, FilesWrittenByHand)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList favourites;
    };
    // Empty fields are dropped and the rest are sorted. Only commas split the file, so the line
    // end stays on "y".
    const Case cases[] = {
        {"trailing and doubled commas", "b,,a,", {"a", "b"}},
        {"line ends stay with the last field of a line", "x,y\nz", {"x", "y\n", "z"}},
        {"UTF-8", "(NAM Caf\xc3\xa9)", {QString::fromUtf8("(NAM Caf\xc3\xa9)")}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        writeFavourites(c.content);
        SerialCommandFavoritesModel model;
        EXPECT_EQ(c.favourites, rows(model)) << c.name;
    }
}

TEST_F(SerialCommandFavorites, MissingFileIsTheFirstStateAndLogsNoError)
{
    LogCapture log;

    SerialCommandFavoritesModel model;

    EXPECT_EQ(0, model.rowCount());
    // A missing file is the normal first state, so no error is logged for it.
    EXPECT_TRUE(log.atLevel(QsLogging::ErrorLevel).empty());

    model.addItem(QStringLiteral("(PWR 0)"));
    EXPECT_EQ(QByteArray("(PWR 0)"), readFavourites()) << "the first addition creates the file";
}

TEST_F(SerialCommandFavorites, UnreadableFileLogsTwoErrorLines)
{
    // A folder in the file's place cannot be read as the list.
    ASSERT_TRUE(QDir().mkpath(favouritesFile()));
    LogCapture log;

    SerialCommandFavoritesModel model;

    // The folder is removed here because the QFile::remove in SetUp does not remove a folder, and
    // it would stay for the next test.
    QDir(favouritesFile()).removeRecursively();
    EXPECT_EQ(0, model.rowCount());
    const std::vector<QString> errors = log.atLevel(QsLogging::ErrorLevel);
    // The first of the two error lines names the file that could not be read.
    ASSERT_EQ(2u, errors.size());
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Error reading from file")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("SerialCommands.csv")));
}
