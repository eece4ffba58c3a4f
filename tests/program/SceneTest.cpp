// The scene in process, on the test's X server: after a correct login the
// projector list page works on the library's list model and controller (the
// demonstration projectors, the check boxes with select-all, the filter,
// removing, the toasts) and the serial console on the selected projectors,
// without a QML error.

#include "app/devicelist/DeviceListModel.h"
#include "app/ui/UIController.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

} // namespace
