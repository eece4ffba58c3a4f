// Stored files as the operator may have them, each loaded by a start of its
// own up to the login: the rows loaded, the problem lines logged (one per
// kind), the copy kept of what the next save would lose, and the toast shown
// after the login; every form of the list's size among them. Then a first
// start in an empty home: the new settings file holds the preferences beside
// the login accounts.

#include "StoredListProbe.h"

#include "app/status/ToastType.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using StoredListProbe::appDirBelow;

// A settings file with the given addresses as its projector list, written
// as a hand or another editor might: line ends and a byte-order mark chosen
// by the caller.
QByteArray iniWithRows(const QStringList& addresses, const QByteArray& lineEnd = "\n", bool byteOrderMark = false)
{
    QByteArray ini;
    if (byteOrderMark)
        ini += "\xEF\xBB\xBF";
    ini += "[Preferences]" + lineEnd + "ConnectionTimeout=25" + lineEnd + lineEnd + "[projectors]" + lineEnd;
    for (int i = 0; i < addresses.size(); ++i) {
        const QByteArray index = QByteArray::number(i + 1);
        ini += index + "\\ipAddress=" + addresses[i].toUtf8() + lineEnd;
        ini += index + "\\name=Hall " + index + lineEnd;
        ini += index + "\\id=" + index + lineEnd;
        ini += index + "\\checked=false" + lineEnd;
    }
    ini += "size=" + QByteArray::number(addresses.size()) + lineEnd;
    return ini;
}

QStringList demoAddresses(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("255.255.255.%1").arg(i);
    return addresses;
}

// Entries of the projector list a settings file holds, whatever its size says.
int entriesIn(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("projectors"));
    return file.childGroups().size();
}

struct StoredFileCase {
    const char* name;
    QByteArray content;
    int rows;
    // Each in exactly one problem line; no other problem line about the
    // stored list or the settings file.
    std::vector<const char*> problems;
    // The kept file's name pattern and the entries it holds (-1: the
    // original bytes); none when nothing is kept.
    const char* kept;
    int keptEntries;
    // The one toast after the login; none when nullptr.
    const char* toast;
    int toastType;
};

TEST(StoredFiles, rowsProblemLinesKeptCopyAndToast)
{
    QStringList tenThousand = demoAddresses(256);
    for (int i = 256; i < 10000; ++i)
        tenThousand << QStringLiteral("127.33.%1.%2").arg(i / 250 + 1).arg(i % 250 + 1);
    const QByteArray sound = iniWithRows(demoAddresses(3));

    const std::vector<StoredFileCase> cases = {
        {"byte-order mark", iniWithRows(demoAddresses(3), "\n", true), 3, {}, nullptr, 0, nullptr, 0},
        {"CRLF line ends", iniWithRows(demoAddresses(3), "\r\n"), 3, {}, nullptr, 0, nullptr, 0},
        {"byte-order mark and CRLF", iniWithRows(demoAddresses(3), "\r\n", true), 3, {}, nullptr, 0, nullptr, 0},
        {"10,000 rows",
         iniWithRows(tenThousand),
         256,
         {"9744 stored projector(s) beyond the maximum of 256 projectors - not loaded", "Kept the stored list as"},
         "Belvane.ini.projectors-not-loaded-*",
         10000,
         "9744 stored projectors were not loaded; the full stored list is kept as ",
         ToastType::Warning},
        {"duplicates and invalid addresses",
         iniWithRows({"255.255.255.1", "255.255.255.1", "1.2", "", "host.example", "255.255.255.2", "255.255.255.2"}),
         2,
         {"3 stored projector(s) without a valid IP address (the first: \"1.2\") - not loaded",
          "2 stored projector(s) listed more than once - not loaded", "Kept the stored list as"},
         "Belvane.ini.projectors-not-loaded-*",
         7,
         "5 stored projectors were not loaded; the full stored list is kept as ",
         ToastType::Warning},
        {"torn file",
         sound.left(sound.indexOf("2\\name") + 4),
         0,
         {"could not be parsed; kept it as"},
         "Belvane.ini.unreadable-*",
         -1,
         "could not be parsed; kept it as ",
         ToastType::Error},
    };

    for (const StoredFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString appDir = appDirBelow(home.path());
        const QString iniPath = appDir + QStringLiteral("/Belvane.ini");
        ASSERT_TRUE(writeTestFile(iniPath, c.content));

        const StoredListProbe::Report report = StoredListProbe::start(home.path());
        ASSERT_TRUE(report.finished);
        EXPECT_EQ(c.rows, report.rows);

        // One line per kind of problem, not one per entry.
        const QStringList about =
            report.problemLines.filter(QRegularExpression(QStringLiteral("tored |Settings file")));
        EXPECT_EQ(int(c.problems.size()), about.size()) << about.join(QLatin1Char('\n')).toStdString();
        for (const char* fragment : c.problems)
            EXPECT_EQ(1, about.filter(QString::fromUtf8(fragment)).size()) << fragment;

        const QStringList kept = QDir(appDir).entryList({QStringLiteral("Belvane.ini.*")}, QDir::Files);
        if (!c.kept) {
            EXPECT_TRUE(kept.isEmpty()) << kept.join(QLatin1Char(' ')).toStdString();
        } else {
            ASSERT_EQ(1, kept.size());
            EXPECT_TRUE(QDir::match(QString::fromLatin1(c.kept), kept.first())) << kept.first().toStdString();
            const QString keptPath = appDir + QLatin1Char('/') + kept.first();
            if (c.keptEntries < 0)
                EXPECT_EQ(c.content, readTestFile(keptPath));
            else
                EXPECT_EQ(c.keptEntries, entriesIn(keptPath));
        }

        if (!c.toast) {
            EXPECT_TRUE(report.toasts.empty()) << report.toasts.front().text.toStdString();
        } else {
            ASSERT_EQ(1u, report.toasts.size());
            EXPECT_TRUE(report.toasts.front().text.contains(QString::fromUtf8(c.toast)))
                << report.toasts.front().text.toStdString();
            // The toast names the file that was kept.
            EXPECT_TRUE(report.toasts.front().text.contains(kept.value(0, QStringLiteral("?"))))
                << report.toasts.front().text.toStdString();
            EXPECT_EQ(c.toastType, report.toasts.front().type);
        }

        // The list as loaded was saved when the controller went.
        EXPECT_EQ(c.rows, entriesIn(iniPath));
    }
}

// The addresses of the list a settings file holds, as Qt's reader gives them.
QStringList savedAddresses(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    QStringList addresses;
    const int size = file.beginReadArray(QStringLiteral("projectors"));
    for (int i = 0; i < size; ++i) {
        file.setArrayIndex(i);
        addresses << file.value(QStringLiteral("ipAddress")).toString();
    }
    file.endArray();
    return addresses;
}

// Every key of the projector list a settings file holds, with its text.
QMap<QString, QString> projectorKeys(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("projectors"));
    QMap<QString, QString> keys;
    for (const QString& key : file.allKeys())
        keys.insert(key, file.value(key).toString());
    return keys;
}

struct SizeFormCase {
    const char* name;
    // The [projectors] section: its entries and its size line as written.
    QByteArray projectors;
    // Rows loaded, in order; the same list is in the file after the save.
    QStringList rows;
    // The problem line about the size, and the start of the toast; none
    // (nothing kept either) when nullptr.
    const char* sizeLine;
    const char* toast;
};

QByteArray entry(int index, const char* address)
{
    const QByteArray n = QByteArray::number(index);
    return n + "\\ipAddress=" + address + "\n" + n + "\\name=Hall " + n + "\n";
}

TEST(StoredFiles, everySizeFormLoadsEveryEntryAndKeepsTheFileBeforeTheSave)
{
    const QByteArray three = entry(1, "255.255.255.1") + entry(2, "255.255.255.2") + entry(3, "255.255.255.3");
    const QStringList all = {"255.255.255.1", "255.255.255.2", "255.255.255.3"};
    const char* kept = "; all of them were loaded; the full stored list is kept as ";
    const std::vector<SizeFormCase> cases = {
        {"size matches", three + "size=3\n", all, nullptr, nullptr},
        {"indices with gaps, out of order, size matches",
         entry(10, "255.255.255.10") + entry(2, "255.255.255.2") + entry(7, "255.255.255.7") + "size=3\n",
         {"255.255.255.2", "255.255.255.7", "255.255.255.10"},
         nullptr,
         nullptr},
        {"size missing", three, all, "gives no size but holds 3 entries",
         "The stored projector list gives no size but holds 3 entries"},
        {"not a number", three + "size=abc\n", all, "gives its size as \"abc\" but holds 3 entries",
         "The stored projector list gives its size as \"abc\" but holds 3 entries"},
        {"negative", three + "size=-1\n", all, "gives its size as -1 but holds 3 entries",
         "The stored projector list gives its size as -1 but holds 3 entries"},
        {"beyond an int", three + "size=3000000000\n", all, "gives its size as \"3000000000\" but holds 3 entries",
         "The stored projector list gives its size as \"3000000000\" but holds 3 entries"},
        {"smaller than the entries", three + "size=1\n", all, "gives its size as 1 but holds 3 entries",
         "The stored projector list gives its size as 1 but holds 3 entries"},
        {"far larger than the entries", entry(1, "255.255.255.1") + "size=10000000\n", {"255.255.255.1"},
         "gives its size as 10000000 but holds 1 entries",
         "The stored projector list gives its size as 10000000 but holds 1 entries"},
    };

    for (const SizeFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString appDir = appDirBelow(home.path());
        const QString iniPath = appDir + QStringLiteral("/Belvane.ini");
        const QByteArray content = "[Preferences]\nConnectionTimeout=25\n\n[projectors]\n" + c.projectors;
        ASSERT_TRUE(writeTestFile(iniPath, content));

        const StoredListProbe::Report report = StoredListProbe::start(home.path());
        ASSERT_TRUE(report.finished);
        EXPECT_EQ(c.rows.size(), report.rows);
        EXPECT_EQ(c.rows, savedAddresses(iniPath));

        const QStringList about = report.problemLines.filter(QStringLiteral("tored "));
        const QStringList keptFiles = QDir(appDir).entryList({QStringLiteral("Belvane.ini.*")}, QDir::Files);
        if (!c.sizeLine) {
            EXPECT_TRUE(about.isEmpty()) << about.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(keptFiles.isEmpty()) << keptFiles.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(report.toasts.empty());
            continue;
        }
        EXPECT_EQ(2, about.size()) << about.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(1, about.filter(QStringLiteral("Stored projector list ") + QString::fromUtf8(c.sizeLine)).size());
        EXPECT_EQ(1, about.filter(QStringLiteral("Kept the stored list as ")).size());
        // The list as it was before the save, its size line included.
        ASSERT_EQ(1, keptFiles.size());
        EXPECT_TRUE(QDir::match(QStringLiteral("Belvane.ini.projectors-not-loaded-*"), keptFiles.first()));
        const QString original = home.filePath(QStringLiteral("original.ini"));
        ASSERT_TRUE(writeTestFile(original, content));
        EXPECT_EQ(projectorKeys(original), projectorKeys(appDir + QLatin1Char('/') + keptFiles.first()));
        ASSERT_EQ(1u, report.toasts.size());
        EXPECT_EQ(QString::fromUtf8(c.toast) + QString::fromUtf8(kept) + appDir + QLatin1Char('/') + keptFiles.first(),
                  report.toasts.front().text);
        EXPECT_EQ(int(ToastType::Warning), report.toasts.front().type);
    }
}

TEST(StoredFiles, newSettingsFileHoldsThePreferencesBesideTheLoginAccounts)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const StoredListProbe::Report report = StoredListProbe::start(home.path());
    ASSERT_TRUE(report.finished);
    EXPECT_EQ(0, report.rows);
    EXPECT_TRUE(report.toasts.empty());

    QSettings ini(appDirBelow(home.path()) + QStringLiteral("/Belvane.ini"), QSettings::IniFormat);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Preferences/ConnectionTimeout", "25"},       {"Preferences/SimultaneousFileTransfers", "20"},
        {"Preferences/PowerOnDelay", "1"},             {"Preferences/UseDarkScheme", "true"},
        {"Preferences/UseExternalBrowser", "false"}, {"Preferences/SerialCommandPort", "3002"},
    };
    for (const auto& key : expected)
        EXPECT_EQ(QString::fromLatin1(key.second), ini.value(QLatin1String(key.first)).toString()) << key.first;
    EXPECT_FALSE(ini.value(QStringLiteral("Login/Account1/passwordHash")).toString().isEmpty());
}

} // namespace
