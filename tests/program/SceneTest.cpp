// The scene in process, on the test's X server: after a correct login the
// projector list page works on the library's list model and controller (the
// demonstration projectors, the check boxes with select-all, the filter,
// removing, the toasts) and the serial console on the selected projectors,
// without a QML error; texts a projector or the operator supplies show as
// the characters they hold; the upgrade waits for the file's check.

#include "ProgramDriver.h"

#include "app/devicelist/DeviceListModel.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/ui/UIController.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/support/FakeProjector.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIController::getInstance();
        view = std::make_unique<QQuickView>();
        QObject::connect(view->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors)
                qmlWarnings << error.toString();
        });
        view->resize(1771, 950);
        view->rootContext()->setContextProperty("ContextProperty_ApplicationVersion", "1.2.0 (1)");
        view->rootContext()->setContextProperty("ContextProperty_DoubleClickInterval", 400);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl("qrc:/qml/main.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override
    {
        view.reset();
        UIController::destroyInstance();
    }

    QQuickItem* item(const char* name)
    {
        return view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // Popups are objects of the scene, not items.
    QObject* popup(const char* name)
    {
        return view->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    }

    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    std::string text(const char* name)
    {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString().toStdString() : std::string();
    }

    std::unique_ptr<QQuickView> view;
    QStringList qmlWarnings;
};

// Every text item of the scene (popups included) whose text holds fragment.
void collectTexts(QQuickItem* item, const QString& fragment, std::vector<QQuickItem*>& found)
{
    if (item->inherits("QQuickText") && item->property("text").toString().contains(fragment))
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectTexts(child, fragment, found);
}

TEST_F(SceneTest, projectorListCommandsWorkOnTheLibrarysList)
{
    EXPECT_NE(item("loginPage"), nullptr);
    EXPECT_EQ(item("projectorList"), nullptr);
    UIController::getInstance()->login("zorp", "zorp");
    ASSERT_NE(item("projectorList"), nullptr);
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    EXPECT_EQ(text("listSummary"), "0 projectors, 0 selected");

    click("demoButton");
    EXPECT_EQ(model->rowCount(), 256);
    EXPECT_EQ(item("projectorList")->property("count").toInt(), 256);

    click("selectAllBox");
    EXPECT_EQ(model->getCheckedCount(), 256);
    EXPECT_EQ(text("listSummary"), "256 projectors, 256 selected");
    click("selectAllBox");
    EXPECT_EQ(model->getCheckedCount(), 0);

    // The filter narrows the rows shown, not the list.
    item("filterField")->setProperty("text", "255.255.255.25");
    EXPECT_EQ(item("projectorList")->property("count").toInt(), 7); // .25 and .250 to .255
    EXPECT_EQ(model->rowCount(), 256);
    item("filterField")->setProperty("text", "");
    EXPECT_EQ(item("projectorList")->property("count").toInt(), 256);

    // With rows in the list, demonstration mode asks first.
    click("demoButton");
    QObject* confirmation = popup("demoConfirmation");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->property("visible").toBool());
    QMetaObject::invokeMethod(confirmation, "reject");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !confirmation->property("visible").toBool(); }, 2000));
    EXPECT_EQ(model->rowCount(), 256);

    click("selectAllBox");
    click("removeButton");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(text("listSummary"), "0 projectors, 0 selected");
    // The removal's toast is shown.
    QQuickItem* toasts = item("toasts");
    ASSERT_NE(toasts, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts->childItems().size() >= 1; }, 2000));

    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

TEST_F(SceneTest, serialConsoleSendsToTheSelectedProjectorsAndShowsTheirReplies)
{
    UIController::getInstance()->login("zorp", "zorp");
    click("demoButton");
    click("selectAllBox");
    item("homeTabs")->setProperty("currentIndex", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("serialConsole")->isVisible(); }, 2000));

    click("serialConnectButton");
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    // Every demonstration link connects but the one that simulates a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->getSerialConnectionSuccessCount() == 255; }, 5000))
        << model->getSerialConnectionSuccessCount();
    item("serialCommandField")->setProperty("text", "pwr?");
    click("sendSerialButton");
    QQuickItem* replies = item("serialReplies");
    ASSERT_NE(replies, nullptr);
    // The answers of the 255 connected links, and the failed link's error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return replies->property("count").toInt() == 256; }, 5000))
        << replies->property("count").toInt();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

TEST_F(SceneTest, textsFromAProjectorAndTheOperatorShowAsTheCharactersTheyHold)
{
    using Belvane::Testing::FakeProjector;
    using Belvane::Testing::Reply;
    // A host the markup points at: it must never be asked for anything.
    FakeProjector imageHost(QStringLiteral("127.0.0.1"), 0);
    ASSERT_TRUE(imageHost.startHttp(0));
    const std::string img =
        "<img src=\"http://127.0.0.1:" + std::to_string(imageHost.httpPort()) + "/%1.png\" width=\"200\">";
    const auto markup = [&](const char* what) {
        return "<b>" + std::string(what) + "</b>" + QString::fromStdString(img).arg(what).toStdString();
    };

    FakeProjector projector(QStringLiteral("127.0.32.1"), DravoCommandWrapper::JSON_RPC_PORT);
    ASSERT_TRUE(projector.isListening()) << "run the test in a network namespace of its own";
    projector.on("control:addListener", Reply::result(true));
    projector.on("status:addListener", Reply::result(true));
    projector.on("removeAllListeners", Reply::result(true));
    Json::Value version(Json::arrayValue);
    version.append(Json::Value(Json::objectValue))["value"] = markup("software");
    projector.on("status:getItem", Reply::result(version));
    projector.setDefaultReply(Reply::result(Json::Value(Json::objectValue)));

    UIController::getInstance()->login("zorp", "zorp");
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_NE(model, nullptr);
    // The list that an earlier test left goes first.
    if (model->rowCount() > 0) {
        if (model->getCheckedCount() != model->rowCount())
            click("selectAllBox");
        click("removeButton");
    }
    ASSERT_EQ(model->rowCount(), 0);
    ASSERT_TRUE(model->addEntry(projector.address()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return projector.requests("control:addListener").size() >= 9; }, 20000));

    Json::Value name;
    name["code"] = "NET+HOST";
    name["value"] = markup("name");
    projector.notify("control:notify", name);
    Json::Value list;
    list["code"] = "ITP";
    Json::Value& items = list["list"];
    for (int i = 1; i <= 3; ++i) {
        Json::Value pattern;
        pattern["idx"] = i;
        pattern["text"] = markup(("pattern" + std::to_string(i)).c_str());
        pattern["icon"] = "p" + std::to_string(i);
        items.append(pattern);
    }
    projector.notify("control:notify", list);
    ASSERT_TRUE(QTest::qWaitFor([] { return TestPatternModel::getInstance()->rowCount() >= 3; }, 20000));
    Json::Value shown;
    shown["code"] = "ITP";
    shown["value"] = 2;
    projector.notify("control:notify", shown);
    const QString imgTag = QStringLiteral("<img src=");
    std::vector<QQuickItem*> texts;
    const auto allShown = [&] {
        texts.clear();
        collectTexts(view->rootObject(), imgTag, texts);
        return texts.size() >= 3; // name, software, test pattern
    };
    ASSERT_TRUE(QTest::qWaitFor(allShown, 20000)) << [&] {
        QStringList found;
        for (QQuickItem* text : texts)
            found << text->property("text").toString();
        return found.join('\n').toStdString();
    }();
    // The test patterns' choice lists them too.
    QQuickItem* patterns = item("testPatternBox");
    ASSERT_NE(patterns, nullptr);
    QObject* choices = qvariant_cast<QObject*>(patterns->property("popup"));
    ASSERT_NE(choices, nullptr);
    QMetaObject::invokeMethod(choices, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return choices->property("opened").toBool(); }, 5000));
    // The operator's text in a toast.
    model->addEntry(QString::fromStdString(markup("address")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShown() && texts.size() >= 4; }, 5000)) << texts.size();
    ProgramDriver::screenshot(QStringLiteral("plain-texts.png"));

    texts.clear();
    collectTexts(view->rootObject(), imgTag, texts);
    std::vector<QQuickItem*> inPopup;
    collectTexts(qvariant_cast<QQuickItem*>(choices->property("contentItem")), imgTag, inPopup);
    texts.insert(texts.end(), inPopup.begin(), inPopup.end());
    EXPECT_GE(texts.size(), 7u) << "name, software, test pattern, toast and the three choices";
    QStringList shownTexts;
    for (QQuickItem* text : texts) {
        const QString value = text->property("text").toString();
        shownTexts << value;
        EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText)) << value.toStdString();
    }
    for (const char* what : {"name", "software", "pattern2", "address"}) {
        const QString expected = QString::fromStdString(markup(what));
        EXPECT_TRUE(std::any_of(shownTexts.begin(), shownTexts.end(),
                                [&](const QString& t) { return t.contains(expected); }))
            << what << " not shown literally in:\n" << shownTexts.join('\n').toStdString();
    }
    QTest::qWait(500);
    EXPECT_TRUE(imageHost.httpRequests().empty()) << imageHost.httpRequests().front().path.toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

TEST_F(SceneTest, upgradeWaitsForTheFileCheckAndARefusalIsShown)
{
    QTemporaryDir temp;
    const QString pipe = temp.filePath("upgrade.zip");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    UIController::getInstance()->login("zorp", "zorp");
    QQuickItem* field = item("upgradeFileField");
    ASSERT_NE(field, nullptr);
    field->setProperty("text", pipe);
    click("upgradeButton");
    // The named pipe is refused without being opened: the scene says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("upgradeFileError")->isVisible(); }, 10000));
    EXPECT_FALSE(UIController::getInstance()->isUpgradeFileCheckRunning());
    EXPECT_FALSE(item("upgradeFileCheckBusy")->isVisible());
    EXPECT_TRUE(item("upgradeButton")->isEnabled());
    std::vector<QQuickItem*> toasts;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            toasts.clear();
            collectTexts(item("toasts"), QStringLiteral("upgrade.zip is not a regular file"), toasts);
            return !toasts.empty();
        },
        5000));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

} // namespace
