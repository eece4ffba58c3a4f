// The licence texts: one row per file of "licenses" in the working directory,
// the maker's agreement first, the others by label without regard to case.

#include "app/licences/LicensesAgreementModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the test in a working directory of its own.
class LicensesFolder : public ::testing::Test {
protected:
    // The model reads the relative folder "licenses", so each test switches into its own temporary
    // folder; TearDown switches back before that folder is removed.
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_temp.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    void addFile(const QString& name, const QByteArray& text)
    {
        // mkpath also succeeds when the folder already exists, so every call may make it.
        QDir().mkpath(QStringLiteral("licenses"));
        QFile file(QStringLiteral("licenses/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    static QStringList labels(const LicensesAgreementModel& model)
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.index(row, 0).data(Qt::DisplayRole).toString();
        return result;
    }

    QTemporaryDir m_temp;
    QString m_previous;
};

} // namespace

TEST_F(LicensesFolder, MakersAgreementFirstThenLabelsWithoutRegardToCase)
{
    addFile(QStringLiteral("zlib.txt"), "zlib licence");
    addFile(QStringLiteral("Qt.txt"), "Qt licence");
    addFile(QStringLiteral("abc.txt"), "lower");
    addFile(QStringLiteral("ABC.txt"), "upper");
    // A file whose name holds the maker's name, in any mix of case, becomes the first row under a
    // fixed label instead of its file name.
    addFile(QStringLiteral("end user tavRENNA agreement.txt"), "the maker's terms\nsecond line");
    // Labels drop only the last suffix, so json.cpp.LICENSE gives json.cpp.
    addFile(QStringLiteral("json.cpp.LICENSE"), "json");
    // A sub-folder gives no row, even one with a suffix.
    QDir().mkpath(QStringLiteral("licenses/folder.d"));

    LicensesAgreementModel model;

    // ABC and abc compare equal without regard to case, and the expected order puts ABC first.
    EXPECT_EQ((QStringList{QString::fromUtf8("Tavrenna\xe2\x84\xa2 EULA"), "ABC", "abc", "json.cpp", "Qt", "zlib"}),
              labels(model));
    // The decoration role carries the file's whole text, line break included.
    EXPECT_EQ(QStringLiteral("the maker's terms\nsecond line"), model.index(0, 0).data(Qt::DecorationRole).toString());
    EXPECT_EQ(QStringLiteral("upper"), model.index(1, 0).data(Qt::DecorationRole).toString());
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(QByteArray("role_label"), roles.value(Qt::DisplayRole));
    EXPECT_EQ(QByteArray("role_value"), roles.value(Qt::DecorationRole));
}

TEST_F(LicensesFolder, SeveralFilesNamingTheMakerKeepTheirListingOrder)
{
    addFile(QStringLiteral("a-tavrenna.txt"), "first");
    addFile(QStringLiteral("b.txt"), "other");
    addFile(QStringLiteral("c-Tavrenna.txt"), "second");

    LicensesAgreementModel model;

    // Both maker files come first, in listing order with a- before c-, and the remaining files
    // follow.
    ASSERT_EQ(3, model.rowCount());
    EXPECT_EQ(QStringLiteral("first"), model.index(0, 0).data(Qt::DecorationRole).toString());
    EXPECT_EQ(QStringLiteral("second"), model.index(1, 0).data(Qt::DecorationRole).toString());
    EXPECT_EQ(QStringLiteral("b"), model.index(2, 0).data(Qt::DisplayRole).toString());
}

TEST_F(LicensesFolder, MissingFolderGivesAnEmptyModel)
{
    // Without a licenses folder there are no rows and no failure.
    LicensesAgreementModel model;
    EXPECT_EQ(0, model.rowCount());
}
