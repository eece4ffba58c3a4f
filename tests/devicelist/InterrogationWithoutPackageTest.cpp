// An interrogation that ends on the projector but whose package cannot be
// fetched (the path refused, never answered, empty, or without a file name)
// fails through the list: the row's status, its texts, the log line that
// names the address and the reason, and the operator's toast; the failed
// rows are then cleared and removed as any ended one. A package that comes
// empty is no package either, and fails the same way. The fake projectors
// are on 127.57.21.N (3003, and 80 that only the empty package's test asks).

#include "app/controller/DeviceListController.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/ToastType.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

class InterrogationWithoutPackageTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~InterrogationWithoutPackageTest() override { controller.reset(); }

    // A projector on 127.57.21.<n> whose interrogation ends at once and whose
    // package path is answered as path says; its row is connected and
    // checked.
    FakeProjector& addProjector(int n, Reply path)
    {
        auto projector =
            std::make_unique<FakeProjector>(QStringLiteral("127.57.21.%1").arg(n), DravoCommandWrapper::JSON_RPC_PORT);
        EXPECT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        EXPECT_TRUE(projector->startHttp(80));
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->on("removeAllListeners", Reply::result(true));
        projector->on("interrogator:start", Reply::result(0));
        projector->on("interrogator:getStatus", Reply::result(interrogatorDone()));
        projector->on("interrogator:getDownloadPath", std::move(path));
        const QString address = projector->address();
        EXPECT_TRUE(model->addEntry(address, false, 256));
        EXPECT_TRUE(waitUntil([&] { return row(address) && model->sharedCommandWrapper(row(address))->isConnected(); },
                              10000))
            << address.toStdString();
        if (QStandardItem* entry = row(address))
            model->setData(entry->index(), Qt::Checked, Qt::CheckStateRole);
        projectors.push_back(std::move(projector));
        return *projectors.back();
    }

    QTemporaryDir folder;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::unique_ptr<DeviceListController> controller;
};

} // namespace

// The four fates of the path question, asked of four projectors in one
// interrogation.
TEST_F(InterrogationWithoutPackageTest, NoDownloadBeginsAndTheInterrogationFails)
{
    const struct Fate {
        const char* name;
        Reply path;
        QString reason;
    } fates[] = {
        {"refused", Reply::error(-32000, "No package gathered"),
         "no download path: the projector refused it: No package gathered"},
        {"never answered", Reply::silent(), "no download path: the projector did not answer"},
        {"empty", Reply::result(""), "no download path: the projector gave an empty one"},
        {"without a file name", Reply::result("/download/"), "the download path /download/ names no file"},
    };
    const int count = int(std::size(fates));
    for (int i = 0; i < count; ++i)
        addProjector(i + 1, fates[i].path);
    ASSERT_FALSE(HasFatalFailure());

    controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(fates[i].name);
        const QString address = projectors[size_t(i)]->address();
        EXPECT_TRUE(waitForRole(address, Role::role_InterrogatorStatus, InterrogatorStatus::Failed,
                                DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000))
            << role(address, Role::role_InterrogatorStatus).toInt();
    }
    // The toasts of the last failures.
    spin(300);

    // The walk's own toast comes once every projector has answered its
    // start; a failure may come before it.
    const Toast sent{"Interrogate Command Sent To 4 Projectors", ToastType::Success};
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), sent), 1);
    for (int i = 0; i < count; ++i) {
        const Fate& fate = fates[i];
        SCOPED_TRACE(fate.name);
        const FakeProjector& projector = *projectors[size_t(i)];
        const QString address = projector.address();
        EXPECT_EQ(role(address, Role::role_InterrogatorString).toString(), "Interrogation failed");
        EXPECT_EQ(role(address, Role::role_Software).toString(), "Interrogation Error (See Log)");
        EXPECT_EQ(logged
                      .containing("Interrogation of  \"" + address + "\"  failed:  \"" + fate.reason + "\"",
                                  QsLogging::ErrorLevel)
                      .size(),
                  1u);
        const Toast told{QStringLiteral("Interrogate: failed on 1 Projector: ") + fate.reason, ToastType::Warning};
        EXPECT_EQ(std::count(toasts.begin(), toasts.end(), told), 1) << told.text.toStdString();
        EXPECT_EQ(projector.requests("interrogator:getDownloadPath").size(), 1u);
        EXPECT_TRUE(projector.httpRequests().empty());
    }
    EXPECT_EQ(toasts.size(), size_t(1 + count));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // Ended, the rows stay until they are cleared, and then go, as any ended
    // row.
    toasts.clear();
    model->removeCheckedEntries();
    EXPECT_EQ(model->rowCount(), count);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"4 Projectors not removed: clear their interrogation status first",
                                           ToastType::Warning}}));
    toasts.clear();
    controller->clearInterrogatorStatii();
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Clear interrogator status Command Sent To 4 Projectors",
                                           ToastType::Success}}));
    for (const auto& projector : projectors)
        EXPECT_TRUE(waitForRole(projector->address(), Role::role_InterrogatorStatus, InterrogatorStatus::NotApplicable))
            << projector->addressStd();
    toasts.clear();
    model->removeCheckedEntries();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"4 Projectors Removed", ToastType::Success}}));
}

// Two projectors answer their package's download with 200 and no byte: the
// rows fail as those without a package do, nothing is left in the folder,
// and a file of the package's name that was there stays as it was.
TEST_F(InterrogationWithoutPackageTest, AnEmptyPackageIsNoPackage)
{
    const QString reason = QStringLiteral("the projector's package was empty");
    for (int n : {5, 6}) {
        FakeProjector& projector = addProjector(n, Reply::result("/download/pkg.tgz"));
        projector.onHttp("GET", "/download/pkg.tgz", HttpResponse::ok(""));
    }
    ASSERT_FALSE(HasFatalFailure());
    const QString kept = folder.filePath(projectors[1]->address() + QStringLiteral("_pkg.tgz"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("old package"), 11);
    }

    controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());
    const Toast sent{"Interrogate Command Sent To 2 Projectors", ToastType::Success};
    const Toast told{QStringLiteral("Interrogate: failed on 1 Projector: ") + reason, ToastType::Warning};
    EXPECT_TRUE(waitUntil([&] { return std::count(toasts.begin(), toasts.end(), told) == 2; },
                          DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000))
        << toasts.size() << " toasts";
    EXPECT_TRUE(waitUntil([&] { return std::count(toasts.begin(), toasts.end(), sent) == 1; }, 20000));
    EXPECT_EQ(toasts.size(), 3u);
    for (const auto& projector : projectors) {
        SCOPED_TRACE(projector->addressStd());
        const QString address = projector->address();
        EXPECT_EQ(role(address, Role::role_InterrogatorStatus).toInt(), int(InterrogatorStatus::Failed));
        EXPECT_EQ(role(address, Role::role_InterrogatorString).toString(), "Interrogation failed");
        EXPECT_EQ(role(address, Role::role_Software).toString(), "Interrogation Error (See Log)");
        EXPECT_EQ(logged
                      .containing("Interrogation of  \"" + address + "\"  failed:  \"" + reason + "\"",
                                  QsLogging::ErrorLevel)
                      .size(),
                  1u);
        EXPECT_EQ(projector->httpRequests().size(), 1u);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(kept).fileName()});
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old package"));
}

} // namespace DeviceListTest
