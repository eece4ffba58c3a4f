// Adding rows (the checks and their toasts), a new row's roles, the check
// count and the command progress.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/demo/FakeDravoCommandWrapper.h"
#include "app/proxymodels/SortFilterProxyModel.h"
#include "app/serial/FakeSerialCommunicator.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/UpgradeStatus.h"

#include <QSignalSpy>

using namespace DeviceListTest;

namespace {

// One address handed to addEntry, whether the model should accept it, and the single toast text
// expected when it refuses.
struct AddCase {
    const char* address;
    bool added;
    const char* toast; // empty: none
};

class AddEntryTest : public ModelTest {};

TEST_F(AddEntryTest, ChecksEachAddressAndShowsItsToast)
{
    const AddCase cases[] = {
        {"", false, "No IP Address Specified"},
        {"127.0.60.1", true, ""},
        {"127.0.60.1", false, "The Address 127.0.60.1 Already Exists"},
        {"500.500.500.500", false, "500.500.500.500 is not a valid IP address"},
        {"255.256.255.255", false, "255.256.255.255 is not a valid IP address"},
        {"0.255.255.255", false, "0.255.255.255 is not a valid IP address"},
        {"255.255..255", false, "255.255..255 is not a valid IP address"},
        {"255.255.-10.255", false, "255.255.-10.255 is not a valid IP address"},
        {"abcd", false, "abcd is not a valid IP address"},
        {"01.2.3.4", false, "01.2.3.4 is not a valid IP address"},
        {"1.2.3.4.5", false, "1.2.3.4.5 is not a valid IP address"},
        // Forms a socket or ping would read as another address.
        {"1.02.3.4", false, "1.02.3.4 is not a valid IP address"},
        {" 1.2.3.4", false, " 1.2.3.4 is not a valid IP address"},
        {"1.2.3.+4", false, "1.2.3.+4 is not a valid IP address"},
        {"7", false, "7 is not a valid IP address"},
        {"1.2", false, "1.2 is not a valid IP address"},
        {"127.0.60.2 ", false, "127.0.60.2  is not a valid IP address"},
        {"127.0.60.2", true, ""},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.address);
        // Toasts are cleared per case so each case is checked on its own.
        toasts.clear();
        const int before = model->rowCount();
        EXPECT_EQ(model->addEntry(QString::fromLatin1(c.address)), c.added);
        EXPECT_EQ(model->rowCount(), before + (c.added ? 1 : 0));
        // A non-empty toast text means a refusal is expected. Otherwise no toast at all may
        // appear.
        if (*c.toast) {
            EXPECT_EQ(toasts, (std::vector<Toast>{{QString::fromLatin1(c.toast), 1}}));
            EXPECT_EQ(logged.containing(QStringLiteral("USER TOAST: ") + QString::fromLatin1(c.toast),
                                        QsLogging::ErrorLevel)
                          .size(),
                      1u);
        } else {
            EXPECT_TRUE(toasts.empty());
        }
    }
    // Only the two accepted addresses remain, in the order they were added.
    EXPECT_EQ(addresses(), (QStringList{"127.0.60.1", "127.0.60.2"}));
}

// The ten filling adds pass true, which the next test shows keeps refusals silent. The two later
// adds pass false, so they toast. Both give the maximum message, not "not a valid IP address" or
// "Already Exists", which shows the row-count limit is checked first.
TEST_F(AddEntryTest, TheMaximumComesBeforeTheOtherChecks)
{
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(model->addEntry(QStringLiteral("255.255.255.%1").arg(i), true, 10));
    EXPECT_FALSE(model->addEntry(QStringLiteral("abcd"), false, 10));
    EXPECT_FALSE(model->addEntry(QStringLiteral("255.255.255.1"), false, 10));
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Cannot Add: 10 Projectors Maximum", 1},
                                          {"Cannot Add: 10 Projectors Maximum", 1}}));
    EXPECT_EQ(model->rowCount(), 10);
}

// Passing true makes a refusal silent to the user. It is logged at error level without the "USER
// TOAST: " prefix, and no toast is recorded.
TEST_F(AddEntryTest, ProgrammaticRefusalsAreOnlyLogged)
{
    EXPECT_FALSE(model->addEntry(QString(), true));
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(logged.containing(QStringLiteral("No IP Address Specified"), QsLogging::ErrorLevel).size(), 1u);
    EXPECT_TRUE(logged.containing(QStringLiteral("USER TOAST: ")).empty());
}

// Three parts expand to the 256 addresses .0 to .255 in order. Each row gets fake command and
// serial objects, and countChanged fires once per row, 256 times.
TEST_F(AddEntryTest, ThreePartsAddTheWholeDemonstrationRange)
{
    QSignalSpy count(model.get(), &DeviceListModel::countChanged);
    EXPECT_TRUE(model->addEntry(QStringLiteral("255.255.255"))) << "rows were added";
    ASSERT_EQ(model->rowCount(), 256);
    EXPECT_EQ(count.count(), 256);
    for (int i = 0; i < 256; ++i) {
        QStandardItem* entry = model->item(i, 0);
        ASSERT_EQ(entry->text(), QStringLiteral("255.255.255.%1").arg(i));
        EXPECT_TRUE(qobject_cast<FakeDravoCommandWrapper*>(entry->data(Role::role_CommandWrapper).value<QObject*>()));
        EXPECT_TRUE(qobject_cast<FakeSerialCommunicator*>(entry->data(Role::role_SerialCommunicator).value<QObject*>()));
    }
    EXPECT_TRUE(toasts.empty());
}

// A network that does not fit: what fits is added, and the rest is told in
// one toast and one log line, not one line per address.
TEST_F(AddEntryTest, ThreePartsStopAtTheMaximumAndSayHowManyWereNotAdded)
{
    // Two real rows take 2 of the 256 places before the range is added.
    ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.60.1")));
    ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.60.2")));
    // True because some rows were added: 256 − 2 = 254 fit, so .0 to .253 fill indexes 2 to 255,
    // and the last row holds 255.255.255.253.
    EXPECT_TRUE(model->addEntry(QStringLiteral("255.255.255")));
    EXPECT_EQ(model->rowCount(), 256);
    EXPECT_EQ(model->item(255, 0)->text(), QStringLiteral("255.255.255.253"));
    const QString notAdded = QStringLiteral("Cannot Add 2 Addresses Of 255.255.255: 256 Projectors Maximum");
    EXPECT_EQ(toasts, (std::vector<Toast>{{notAdded, 1}}));
    // The two addresses left out give a single summary log line, not one line per address.
    EXPECT_EQ(logged.containing(QStringLiteral("Projectors Maximum")).size(), 1u);
    EXPECT_EQ(logged.containing(QStringLiteral("USER TOAST: ") + notAdded, QsLogging::ErrorLevel).size(), 1u);

    // A full list adds nothing.
    toasts.clear();
    // A full list refuses the whole range. All 256 are counted as not added, and false is
    // returned.
    EXPECT_FALSE(model->addEntry(QStringLiteral("127.0.7")));
    EXPECT_EQ(toasts,
              (std::vector<Toast>{{"Cannot Add 256 Addresses Of 127.0.7: 256 Projectors Maximum", 1}}));
    toasts.clear();
    EXPECT_FALSE(model->addEntry(QStringLiteral("127.0.60.3")));
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Cannot Add: 256 Projectors Maximum", 1}}));
}

// The filter of the list matches the texts its rows show, never a colour,
// a file name or a check state.
TEST_F(AddEntryTest, TheFilterMatchesOnlyTheTextsARowShows)
{
    // The proxy filters only on the roles the model names as shown texts, by fixed substring and
    // ignoring case.
    SortFilterProxyModel shown;
    shown.setSourceModel(model.get());
    shown.setFilterRoles(DeviceListModel::shownTextRoles());
    shown.setFilterSyntax(SortFilterProxyModel::FixedString);
    shown.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (const char* address : {"255.255.255.21", "255.255.255.22"}) {
        ASSERT_TRUE(model->addEntry(QString::fromLatin1(address), true));
        QStandardItem* entry = row(QString::fromLatin1(address));
        // These roles hold values a filter could hit ("#", "5555", "icon", "thumbs", "7"). The
        // cases below expect none of them to match.
        entry->setData(QStringLiteral("#555555"), Role::role_HealthColour);
        entry->setData(QStringLiteral("#4caf50"), Role::role_PowerColour);
        entry->setData(QStringLiteral("file:///thumbs/icon.png"), Role::role_TestPatternFileName);
        entry->setData(7, Role::role_ColourEnable);
        entry->setData(2, Role::role_Checked);
    }
    QStandardItem* lobby = row(QStringLiteral("255.255.255.21"));
    QStandardItem* broken = row(QStringLiteral("255.255.255.22"));
    lobby->setData(QStringLiteral("Lobby"), Role::role_Name);
    broken->setData(QStringLiteral("Connection Error"), Role::role_HealthString);
    // Texts the cells make of numbers and of marked texts.
    lobby->setData(static_cast<int>(UpgradeStatus::Completed), Role::role_UpgradeStatus);
    lobby->setData(1, Role::role_ColourEnable);
    broken->setData(static_cast<int>(UpgradeStatus::UploadInProgress), Role::role_UpgradeStatus);
    broken->setData(42, Role::role_UploadProgress);
    broken->setData(static_cast<int>(InterrogatorStatus::Failed), Role::role_InterrogatorStatus);
    // The markup in this text is not matched: "cancel command" finds the row but "<b>" finds none.
    broken->setData(QStringLiteral("<b>CANCEL</b> Command Sent..."), Role::role_Software);

    struct Case {
        const char* filter;
        int shown;
    };
    const Case cases[] = {
        {"", 2},          {"#", 0},          {"5555", 0},       {"icon", 0},       {"thumbs", 0},
        {"7", 0},         {"lobby", 1},      {"error", 1},      {"255.255.255.2", 2}, {".22", 1},
        {"upgraded", 1},  {"uploading 42%", 1}, {"upgrade", 1}, {"interrogation failed", 1},
        {"red", 1},       {"black", 1},      {"cancel command", 1}, {"<b>", 0},    {"100", 0},
    };
    for (const Case& c : cases) {
        shown.setFilterString(QString::fromLatin1(c.filter));
        EXPECT_EQ(shown.rowCount(), c.shown) << '"' << c.filter << '"';
    }
}

// The upgrade and interrogation cells follow their status and progress as
// they change, and empty when the status is cleared.
TEST_F(AddEntryTest, TheTransferTextsFollowTheirValues)
{
    // Each step sets one role on the same row and reads the string role built from it. Later steps
    // build on the status set by earlier ones.
    ASSERT_TRUE(model->addEntry(QStringLiteral("255.255.255.23"), true));
    QStandardItem* entry = row(QStringLiteral("255.255.255.23"));
    struct Step {
        int role;
        int value;
        int shownRole;
        const char* shown; // empty: no text
    };
    // A progress value only changes the text of the status in force: 37 shows as "Uploading 37%"
    // only after UploadInProgress. A NotApplicable status leaves no text. A colour number of 8
    // gives none either, while 6 gives Magenta.
    const Step steps[] = {
        {Role::role_UpgradeStatus, UpgradeStatus::UploadQueued, Role::role_UpgradeString, "Queued"},
        {Role::role_UpgradeStatus, UpgradeStatus::UploadInProgress, Role::role_UpgradeString, "Uploading 0%"},
        {Role::role_UploadProgress, 37, Role::role_UpgradeString, "Uploading 37%"},
        {Role::role_UpgradeStatus, UpgradeStatus::UpgradeInProgress, Role::role_UpgradeString, "Upgrading 0%"},
        {Role::role_UpgradeProgress, 80, Role::role_UpgradeString, "Upgrading 80%"},
        {Role::role_UpgradeStatus, UpgradeStatus::Failed, Role::role_UpgradeString, "Upgrade failed"},
        {Role::role_UpgradeStatus, UpgradeStatus::Canceled, Role::role_UpgradeString, "Upgrade canceled"},
        {Role::role_UpgradeStatus, UpgradeStatus::NotApplicable, Role::role_UpgradeString, ""},
        {Role::role_InterrogatorStatus, InterrogatorStatus::InterrogationInProgress, Role::role_InterrogatorString,
         "Interrogating 0%"},
        {Role::role_InterrogatorProgress, 12, Role::role_InterrogatorString, "Interrogating 12%"},
        {Role::role_InterrogatorStatus, InterrogatorStatus::DownloadInProgress, Role::role_InterrogatorString,
         "Downloading 0%"},
        {Role::role_DownloadProgress, 99, Role::role_InterrogatorString, "Downloading 99%"},
        {Role::role_InterrogatorStatus, InterrogatorStatus::Completed, Role::role_InterrogatorString, "Interrogated"},
        {Role::role_InterrogatorStatus, InterrogatorStatus::NotApplicable, Role::role_InterrogatorString, ""},
        {Role::role_ColourEnable, 6, Role::role_ColourEnableString, "Magenta"},
        {Role::role_ColourEnable, 8, Role::role_ColourEnableString, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        entry->setData(step.value, step.role);
        const QVariant shown = entry->data(step.shownRole);
        if (*step.shown) {
            EXPECT_EQ(shown, QVariant(QString::fromLatin1(step.shown)));
        } else {
            // No text means an invalid QVariant, not an empty string.
            EXPECT_FALSE(shown.isValid()) << shown.toString().toStdString();
        }
    }
    // A row cleared as a whole (a lost link) shows no colour any more.
    entry->setData(2, Role::role_ColourEnable);
    ASSERT_EQ(entry->data(Role::role_ColourEnableString), QVariant(QStringLiteral("Green")));
    // A connection error clears the row, so the colour text set just before is gone.
    model->updateConnectionState(QStringLiteral("255.255.255.23"), ConnectionStatus::ConnectionError);
    EXPECT_FALSE(entry->data(Role::role_ColourEnableString).isValid());
}

class RowTest : public ModelTest {};

// A fresh row holds its address, is unchecked, shows the grey health colour and is in reconnection
// state 0.
TEST_F(RowTest, ANewRowHoldsItsAddressAndObjectsAndNoStatus)
{
    ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.60.1")));
    QStandardItem* entry = row(QStringLiteral("127.0.60.1"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data(Role::role_IPAddress), QVariant(QStringLiteral("127.0.60.1")));
    EXPECT_EQ(entry->data(Role::role_Checked), QVariant(0));
    EXPECT_EQ(entry->data(Role::role_Name), QVariant(QString()));
    // No projector has told its ID yet: the cell shows none.
    EXPECT_FALSE(entry->data(Role::role_ID).isValid());
    EXPECT_EQ(entry->data(Role::role_HealthColour), QVariant(QStringLiteral("#555555")));
    EXPECT_EQ(entry->data(Role::role_ReconnectionState), QVariant(0));
    // This loop relies on the role values from PowerString to InterrogatorStatus being contiguous.
    // Apart from the health colour and health string, all of them start invalid.
    for (int r = Role::role_PowerString; r <= Role::role_InterrogatorStatus; ++r) {
        if (r != Role::role_HealthColour && r != Role::role_HealthString) {
            EXPECT_FALSE(entry->data(r).isValid()) << r;
        }
    }
    auto* wrapper = qobject_cast<DravoCommandWrapper*>(entry->data(Role::role_CommandWrapper).value<QObject*>());
    ASSERT_TRUE(wrapper);
    // An address outside 255.255.255 gets a real command wrapper, not the fake one the
    // demonstration range gets.
    EXPECT_FALSE(qobject_cast<FakeDravoCommandWrapper*>(wrapper));
    EXPECT_EQ(wrapper->getURL(), QStringLiteral("127.0.60.1"));
    // The shared pointer the model hands out refers to the same wrapper the row stores.
    EXPECT_EQ(model->sharedCommandWrapper(entry).get(), wrapper);
    EXPECT_TRUE(entry->data(Role::role_SerialCommunicator).value<QObject*>());
    // InterrogatorStatus is exposed under its own name, while ReconnectionState is kept out of the
    // role names.
    EXPECT_EQ(model->roleNames().value(Role::role_InterrogatorStatus), QByteArray("role_InterrogatorStatus"));
    EXPECT_FALSE(model->roleNames().contains(Role::role_ReconnectionState));
}

TEST_F(RowTest, CheckedCountFollowsCreationAndCheckChanges)
{
    QSignalSpy changed(model.get(), &DeviceListModel::checkedCountChanged);
    // createItem with checked true counts the row as checked, and signals once, even before the
    // row is appended.
    QStandardItem* loose = model->createItem(QStringLiteral("255.255.255.7"), QStringLiteral("n"), 7, true);
    EXPECT_EQ(model->getCheckedCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    model->appendRow(loose);

    ASSERT_TRUE(model->addEntry(QStringLiteral("255.255.255.8")));
    const QModelIndex index = row(QStringLiteral("255.255.255.8"))->index();
    // The value 2 is Qt::Checked. Setting it again keeps the count at 2 and adds no signal, so
    // there are 2 signals so far.
    EXPECT_TRUE(model->setData(index, 2, Qt::CheckStateRole));
    EXPECT_EQ(model->getCheckedCount(), 2);
    EXPECT_TRUE(model->setData(index, 2, Qt::CheckStateRole));
    EXPECT_EQ(model->getCheckedCount(), 2);
    EXPECT_EQ(changed.count(), 2);
    // An invalid index is refused.
    EXPECT_FALSE(model->setData(QModelIndex(), 0, Qt::CheckStateRole));
    // Unchecking brings the count back to 1 and emits the third signal.
    EXPECT_TRUE(model->setData(index, 0, Qt::CheckStateRole));
    EXPECT_EQ(model->getCheckedCount(), 1);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(RowTest, CommandProgressSignals)
{
    QSignalSpy maxChanged(model.get(), &DeviceListModel::progressMaxChanged);
    QSignalSpy progressChanged(model.get(), &DeviceListModel::progressChanged);
    // The maximum signals on every call, even with an unchanged value, giving 2. Progress signals
    // only when it changes, giving 1.
    model->setCommandProgressMax(5);
    model->setCommandProgressMax(5);
    model->setCommandProgress(3);
    model->setCommandProgress(3);
    EXPECT_EQ(maxChanged.count(), 2);
    EXPECT_EQ(progressChanged.count(), 1);
    EXPECT_FALSE(model->progressMaxReached());
    // Two increments from 3 reach the maximum of 5, so progressMaxReached turns true.
    model->incrementProgress();
    model->incrementProgress();
    EXPECT_EQ(model->getCommandProgress(), 5);
    EXPECT_TRUE(model->progressMaxReached());
    EXPECT_FALSE(model->isLantrelInstalled());
}

} // namespace
