// The UI controller: login against the accounts in the settings file, the
// screen size, the crash folder URL and the network check at start-up.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/storage/AppGlobals.h"
#include "app/ui/LoginAccounts.h"
#include "app/ui/NetworkInterfaceCheck.h"
#include "app/ui/UIController.h"
#include "platform/system/DefaultRoute.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One table row: name labels the test and its printout, and correct says whether the login must be
// accepted.
struct LoginCase {
    const char* name;
    const char* user;
    const char* password;
    bool correct;
};

// Lets gtest print only the case's name for a parameter, keeping passwords out of the printout.
void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTest, onlyTheDefaultAccountsWithTheirOwnPasswords)
{
    UIController* controller = UIController::getInstance();
    // A known name set beforehand shows whether a refused login leaves the user name alone.
    controller->setUserName(QStringLiteral("before"));
    QSignalSpy correct(controller, &UIController::correctLogin);
    QSignalSpy incorrect(controller, &UIController::incorrectLogin);
    LogCapture capture;

    controller->login(QString::fromUtf8(GetParam().user), QString::fromUtf8(GetParam().password));

    EXPECT_EQ(correct.count(), GetParam().correct ? 1 : 0);
    EXPECT_EQ(incorrect.count(), GetParam().correct ? 0 : 1);
    // The user name changes only on an accepted login; a refused one leaves "before".
    EXPECT_EQ(controller->getUserName(), GetParam().correct ? QString::fromUtf8(GetParam().user) : "before");
    for (const auto& line : capture.lines()) {
        // An empty password is skipped because every log line contains the empty string; for the
        // others, a refused password must not appear in any captured line.
        if (*GetParam().password)
            EXPECT_FALSE(line.text.contains(QString::fromUtf8(GetParam().password)) && !GetParam().correct)
                << line.text.toStdString();
    }
}

// Accounts match only with their own password, user names and passwords are compared
// case-sensitively, a trailing blank is not trimmed, and empty input is refused.
INSTANTIATE_TEST_SUITE_P(Table, LoginTest,
                         ::testing::Values(LoginCase{"First", "zorp", "zorp", true},
                                           LoginCase{"Second", "plomtur", "plomtur", true},
                                           LoginCase{"OtherAccountsPassword", "zorp", "plomtur", false},
                                           LoginCase{"SecondWithFirstsPassword", "plomtur", "zorp", false},
                                           LoginCase{"CapitalUser", "Zorp", "zorp", false},
                                           LoginCase{"CapitalPassword", "plomtur", "Plomtur", false},
                                           LoginCase{"BothEmpty", "", "", false},
                                           LoginCase{"WrongPassword", "zorp", "guess", false},
                                           LoginCase{"PasswordWithTrailingBlank", "zorp", "zorp ", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list model and controller are made once, at the first accepted login; later accepted logins
// emit correctLogin but not loginSuccess and keep the same objects.
TEST(Login, firstCorrectLoginMakesTheListOnceLaterOnesOnlyReport)
{
    UIController* controller = UIController::getInstance();
    QSignalSpy success(controller, &UIController::loginSuccess);
    QSignalSpy correct(controller, &UIController::correctLogin);
    // Nothing of the list before the first correct login; a refused one
    // makes nothing either.
    controller->login("zorp", "wrong");
    // A refused login makes no list.
    EXPECT_EQ(controller->getDeviceListModel(), nullptr);
    EXPECT_EQ(controller->getDeviceListController(), nullptr);

    controller->login("zorp", "zorp");
    DeviceListModel* model = controller->getDeviceListModel();
    DeviceListController* listController = controller->getDeviceListController();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(listController, nullptr);
    EXPECT_EQ(success.count(), 1);

    controller->login("plomtur", "plomtur");
    controller->login("zorp", "zorp");
    // Three accepted logins (zorp, plomtur, zorp) give 3; the refused one adds nothing.
    EXPECT_EQ(correct.count(), 3);
    EXPECT_EQ(success.count(), 1);
    EXPECT_EQ(controller->getDeviceListModel(), model);
    EXPECT_EQ(controller->getDeviceListController(), listController);
    // The user name follows the latest accepted login.
    EXPECT_EQ(controller->getUserName(), "zorp");
}

TEST(Login, listMadeAtLoginShowsTheStoredListAndIsSavedWhenTheControllerGoes)
{
    UIController* controller = UIController::getInstance();
    controller->login("zorp", "zorp");
    DeviceListModel* model = controller->getDeviceListModel();
    ASSERT_NE(model, nullptr);
    model->addFakes();
    ASSERT_EQ(model->rowCount(), 256);
    // Adding does not save by itself; destroying the controller does.
    UIController::destroyInstance();
    {
        // The array is read under the settings lock, which is held until the end of the block.
        AppSettings::Lock guard = settings.lock();
        EXPECT_EQ(settings.beginReadArray("projectors"), 256);
        settings.setArrayIndex(255);
        EXPECT_EQ(settings.value("ipAddress").toString(), "255.255.255.255");
        settings.endArray();
    }

    // A new controller (as at the next start) loads the stored list at login.
    controller = UIController::getInstance();
    // Logging in with the other account still shows the same stored 256 rows.
    controller->login("plomtur", "plomtur");
    ASSERT_NE(controller->getDeviceListModel(), nullptr);
    EXPECT_EQ(controller->getDeviceListModel()->rowCount(), 256);
    UIController::destroyInstance();
}

TEST(LoginAccounts, settingsHoldSaltedHashesNeverThePasswords)
{
    // Constructing LoginAccounts is what writes the missing default accounts into the settings.
    LoginAccounts accounts; // writes the defaults where missing
    QString salts[2];
    for (int i = 0; i < 2; ++i) {
        // Accounts are numbered from 1 in the keys, so i = 0 reads Account1.
        const QString prefix = QStringLiteral("Login/Account%1/").arg(i + 1);
        AppSettings::Lock guard = settings.lock();
        const QString user = settings.value(prefix + "userName").toString();
        const QByteArray salt = QByteArray::fromBase64(settings.value(prefix + "salt").toByteArray());
        const QByteArray hash = QByteArray::fromBase64(settings.value(prefix + "passwordHash").toByteArray());
        const int iterations = settings.value(prefix + "iterations").toInt();
        EXPECT_EQ(user, i == 0 ? "zorp" : "plomtur");
        EXPECT_EQ(salt.size(), 16);
        EXPECT_GE(iterations, 10000);
        // Each default password is the user name itself, so hashing the user name with the stored
        // salt and iterations must give the stored hash.
        EXPECT_EQ(hash, LoginAccounts::hashPassword(user, salt, iterations));
        // Only one key per account contains "password" (case ignored): passwordHash, so no plain
        // password is stored under any such key.
        EXPECT_EQ(settings.allKeys().filter("password", Qt::CaseInsensitive).filter(prefix).size(), 1);
        salts[i] = settings.value(prefix + "salt").toString();
    }
    // Each account gets its own salt, so the two stored salts must differ.
    EXPECT_NE(salts[0], salts[1]);
}

TEST(LoginAccounts, accountsComeFromTheSettings)
{
    // Index 0 overwrites Account1 with a new name and password hashed with 1000 iterations, so
    // zorp stops working while Account2 keeps working.
    LoginAccounts::store(0, "operator", "s3cret password", 1000);
    const LoginAccounts changed;
    EXPECT_TRUE(changed.check("operator", "s3cret password"));
    EXPECT_FALSE(changed.check("zorp", "zorp"));
    EXPECT_FALSE(changed.check("operator", "s3cret passwore"));
    EXPECT_TRUE(changed.check("plomtur", "plomtur"));

    {
        // A damaged account is refused and reported; the other still works.
        AppSettings::Lock guard = settings.lock();
        // A hash that cannot be used makes only that account fail, with one error line naming it.
        settings.setValue("Login/Account1/passwordHash", "not a hash");
    }
    LogCapture capture;
    const LoginAccounts damaged;
    EXPECT_EQ(capture.containing("Login account 1", QsLogging::ErrorLevel).size(), 1u);
    EXPECT_FALSE(damaged.check("operator", "s3cret password"));
    EXPECT_TRUE(damaged.check("plomtur", "plomtur"));

    {
        AppSettings::Lock guard = settings.lock();
        // With the account's group removed, the default account is written again and zorp works.
        settings.remove("Login/Account1");
    }
    const LoginAccounts restored;
    EXPECT_TRUE(restored.check("zorp", "zorp"));
}

// A new operator finds the accounts in the README: each user name and
// password its first sign-in table names logs in with a new settings file,
// and the README says where they are kept.
TEST(LoginAccounts, theReadmeNamesTheAccountsANewSettingsFileStartsWith)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    const int section = text.indexOf(QStringLiteral("### The first sign-in"));
    ASSERT_GE(section, 0);
    // Cuts from the heading to the next level-two heading; if there is none, indexOf gives -1, the
    // length is negative and mid returns the rest of the text.
    const QString firstSignIn = text.mid(section, text.indexOf(QStringLiteral("\n## "), section) - section);
    // The table's rows: | `name` | `password` |
    static const QRegularExpression row(QStringLiteral("^\\|\\s*`([^`]+)`\\s*\\|\\s*`([^`]+)`\\s*\\|"),
                                        QRegularExpression::MultilineOption);
    std::vector<std::pair<QString, QString>> named;
    for (auto match = row.globalMatch(firstSignIn); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        named.emplace_back(found.captured(1), found.captured(2));
    }
    // The README must name exactly as many accounts as LoginAccounts has.
    ASSERT_EQ(named.size(), size_t(LoginAccounts::ACCOUNT_COUNT)) << firstSignIn.toStdString();
    for (const char* where : {"Belvane.ini", "[Login]", "PBKDF2", "Tavrenna Group/Belvane"})
        EXPECT_TRUE(firstSignIn.contains(QLatin1String(where))) << where;

    {
        // A new settings file.
        AppSettings::Lock guard = settings.lock();
        // With the whole Login group removed, a new controller starts from the default accounts
        // only.
        settings.remove(QStringLiteral("Login"));
    }
    UIController::destroyInstance();
    UIController* controller = UIController::getInstance();
    QSignalSpy correct(controller, &UIController::correctLogin);
    for (const auto& [user, password] : named) {
        SCOPED_TRACE(user.toStdString());
        // Cleared for each account so every login must add exactly one correctLogin.
        correct.clear();
        controller->login(user, password);
        EXPECT_EQ(correct.count(), 1);
    }
    UIController::destroyInstance();
}

TEST(UIController, screenSizeDefaultsAndSavedText)
{
    UIController* controller = UIController::getInstance();
    // Defaults when nothing is stored: 90.5 by 72.
    EXPECT_FLOAT_EQ(controller->getScreenWidth(), 90.5f);
    EXPECT_FLOAT_EQ(controller->getScreenHeight(), 72.0f);
    // Emitting the change signal writes both sizes, stored as text with no trailing ".0" for whole
    // numbers.
    emit controller->screenWidthChanged();
    AppSettings::Lock guard = settings.lock();
    EXPECT_EQ(settings.value("screenWidthCMeters").toString(), "90.5");
    EXPECT_EQ(settings.value("screenHeightCMeters").toString(), "72");
}

TEST(UIController, foldersAndMemberProperties)
{
    UIController* controller = UIController::getInstance();
    const QUrl crash = controller->property("crashDir").toUrl();
    // The crash folder URL is a local file URL for the absolute crash folder path: three slashes,
    // not four.
    EXPECT_TRUE(crash.isLocalFile());
    EXPECT_EQ(crash.toLocalFile(), package.getCrashDir().absolutePath());
    EXPECT_TRUE(crash.toString().startsWith("file:///")) << crash.toString().toStdString();
    EXPECT_FALSE(crash.toString().startsWith("file:////"));
    EXPECT_EQ(controller->property("belvaneDir").toString(), package.getBelvaneDir());
    EXPECT_TRUE(controller->getIsReleaseBuild());
    EXPECT_TRUE(controller->verifyPath(package.getBelvaneDir()));
    EXPECT_FALSE(controller->verifyPath(package.getBelvaneDir() + "/none"));

    // The second identical setProperty emits nothing, so the three writes give two signals.
    QSignalSpy changed(controller, &UIController::dummySignal);
    controller->setProperty("userName", "someone");
    controller->setProperty("userName", "someone");
    controller->setProperty("wifiDetectedOnStartup", !controller->getWifiDetectedOnStartup());
    EXPECT_EQ(changed.count(), 2);
}

using Iface = NetworkInterfaceCheck::Interface;

struct WifiCase {
    const char* name;
    QList<Iface> interfaces;
    int defaultIndex;
    bool wifi;
};

void PrintTo(const WifiCase& c, std::ostream* out)
{
    *out << c.name;
}

class WifiCheckTest : public ::testing::TestWithParam<WifiCase> {};

TEST_P(WifiCheckTest, wifiWithoutAWiredDefaultRoute)
{
    // The result is the one the table gives for those interfaces and that default route index.
    EXPECT_EQ(NetworkInterfaceCheck::wifiDetected(GetParam().interfaces, GetParam().defaultIndex), GetParam().wifi);
}

// The second number is the index that defaultIndex is matched against; the two copies of wlan0
// differ only in the last flag.
const Iface WIFI_UP{"wlan0", 3, true, false, true};
const Iface WIFI_DOWN{"wlan0", 3, true, false, false};
const Iface WIRED_UP{"eth0", 2, false, true, true};
const Iface LOOPBACK{"lo", 1, false, false, true};

// Wifi is reported when an up wlan0 exists and the default index is not the wired interface's 2; a
// down wlan0 or no interfaces gives false, and an index matching no interface (9) still gives
// true.
INSTANTIATE_TEST_SUITE_P(
    Table, WifiCheckTest,
    ::testing::Values(WifiCase{"WifiUpDefaultOnWired", {LOOPBACK, WIFI_UP, WIRED_UP}, 2, false},
                      WifiCase{"WiredDefaultBeforeWifi", {WIRED_UP, WIFI_UP}, 2, false},
                      WifiCase{"WifiUpDefaultOnWifi", {WIRED_UP, WIFI_UP}, 3, true},
                      WifiCase{"WifiUpDefaultElsewhere", {LOOPBACK, WIFI_UP, WIRED_UP}, 9, true},
                      WifiCase{"WifiDown", {WIFI_DOWN, WIRED_UP}, 3, false},
                      WifiCase{"NoInterfaces", {}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the default route on eth0, both the Wifi interface and the wired default are logged once at
// info level.
TEST(WifiCheck, logLines)
{
    LogCapture capture;
    NetworkInterfaceCheck::wifiDetected({WIFI_UP, WIRED_UP}, 2);
    EXPECT_EQ(capture.containing("Active Wifi network interface \"wlan0\" detected", QsLogging::InfoLevel).size(), 1u);
    EXPECT_EQ(capture.containing("Wired network interface \"eth0\" is the default connection", QsLogging::InfoLevel)
                  .size(),
              1u);
}

TEST(DefaultRoute, lowestMetricDefaultRouteThatIsUp)
{
    QTemporaryDir temp;
    // Writes a route table with the header row and the given rows into a temporary file and asks
    // which interface carries the default route.
    const auto table = [&](const QByteArray& rows) {
        QFile file(temp.filePath("route"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + rows);
        file.close();
        return PlatformSystem::defaultRouteInterface(temp.filePath("route"));
    };
    // eth0's destination is not all zeros, so it is no default route; of the two default routes,
    // eth1 wins with metric 100 over wlan0's 600.
    EXPECT_EQ(table("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                    "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                    "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"),
              QString("eth1"));
    // Flags 0002 lacks the up bit, so this default route is not used.
    EXPECT_EQ(table("eth1\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"), std::nullopt);
    // A header with no rows and a missing file both give no interface.
    EXPECT_EQ(table(""), std::nullopt);
    EXPECT_EQ(PlatformSystem::defaultRouteInterface(temp.filePath("missing")), std::nullopt);
}

} // namespace
