// The scene in process, on the test's X server: after a correct login the
// projector list page works on the library's list model and controller (the
// demonstration projectors, the check boxes with select-all, the filter,
// removing, the toasts), a row's own menu (reconnecting a fake projector, its
// web page inside the program), the checks before a search and an
// interrogation, and the serial console on the selected projectors, without
// a QML error; every page, picker and dialog readable in either colour
// scheme and after a live switch, a toolbar that holds still while a power
// walk runs and counts its projectors, and the list's cut texts shown in
// full in a tool tip. A projector's web page stays on the projector, its
// proxy serves it alone, each opening starts anew, the browser the desktop
// starts knows nothing of the page's proxy, and what cannot be done says why
// in a toast. Each test leaves a screenshot
// below the build folder. Texts a projector or the operator supplies show as
// the characters they hold, and the upgrade waits for the file's check,
// whose indicator shows while it runs. At rest (after the check, with a web
// page open and after it) the window draws nothing.

#include "ProgramDriver.h"

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/logviewer/LogViewerController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/ToastType.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskPool.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/ui/UIController.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "main/ProjectorPageProxy.h"
#include "platform/system/ChildEnvironment.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UrlOpenerInPlace.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QSemaphore>
#include <QStandardItem>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The relative luminance of a colour and the contrast of a text colour (its
// alpha seen over the background) against a background, as the web's
// accessibility guidelines define them: 1 for equal colours, 21 for black
// on white; 4.5 is their least for body text.
double luminance(const QColor& colour)
{
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& text, const QColor& background)
{
    const double a = text.alphaF();
    const QColor seen = QColor::fromRgbF(text.redF() * a + background.redF() * (1 - a),
                                         text.greenF() * a + background.greenF() * (1 - a),
                                         text.blueF() * a + background.blueF() * (1 - a));
    const double lighter = std::max(luminance(seen), luminance(background));
    const double darker = std::min(luminance(seen), luminance(background));
    return (lighter + 0.05) / (darker + 0.05);
}

constexpr double LEAST_CONTRAST = 4.5;

// The texts item shows (itself and the items in it), with their colours.
void shownTexts(QQuickItem* item, std::vector<std::pair<QString, QColor>>& texts)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        texts.emplace_back(item->property("text").toString(), item->property("color").value<QColor>());
    for (QQuickItem* child : item->childItems())
        shownTexts(child, texts);
}

// The items named name in the item tree below item (delegates of views are
// in the tree of items only, not among the QObject children).
void itemsNamed(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found)
{
    if (item->objectName() == name)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, found);
}

// Whether the busy indicator at or in item can be seen: it, and the items
// in it down to one that draws, are visible and not wholly transparent (an
// indicator's style may fade the part that draws while the rest stays).
bool busyIndicatorShown(QQuickItem* item)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return false;
    if (item->flags() & QQuickItem::ItemHasContents)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), busyIndicatorShown);
}

// The popup named name whose item is in the window, open; null when none is.
QObject* openPopup(QQuickItem* item, const QString& name)
{
    QObject* owner = item->parent();
    if (owner && owner->objectName() == name && owner->property("opened").toBool())
        return owner;
    for (QQuickItem* child : item->childItems()) {
        if (QObject* found = openPopup(child, name))
            return found;
    }
    return nullptr;
}

// A popup's background item; the popup's own item holds it and the texts.
QQuickItem* backgroundOf(QObject* popup)
{
    return popup ? popup->property("background").value<QQuickItem*>() : nullptr;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What the process keeps from an earlier test: the test patterns its
        // projectors named and the favourite commands it kept.
        TestPatternModel* patterns = TestPatternModel::getInstance();
        patterns->removeRows(0, patterns->rowCount());
        QFile::remove(QDir(package.getBelvaneDir()).absoluteFilePath(SERIAL_COMMANDS_FILE_NAME));
        UIController::getInstance();
        ASSERT_TRUE(makeView());
    }

    // A new window with the scene, on its login page; the library's objects
    // stay as they are.
    bool makeView()
    {
        view.reset();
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
        if (view->status() != QQuickView::Ready)
            return false;
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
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

    QPointF centreOf(QQuickItem* target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    }

    // The pointer moves onto point of the window, without a button.
    void hover(const QPointF& point)
    {
        QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point.toPoint()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        QCoreApplication::processEvents();
    }

    void clickItem(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), button, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    // The delegate of shown row `row` of the projector list.
    QQuickItem* shownRow(int row)
    {
        QQuickItem* result = nullptr;
        QMetaObject::invokeMethod(item("projectorList"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, result),
                                  Q_ARG(int, row));
        return result;
    }

    // The texts of the toasts on screen.
    QStringList toastTexts()
    {
        QStringList texts;
        QQuickItem* toasts = item("toasts");
        if (!toasts)
            return texts;
        for (QQuickItem* toast : toasts->childItems()) {
            for (QQuickItem* part : toast->childItems()) {
                const QVariant text = part->property("text");
                if (text.isValid())
                    texts << text.toString();
            }
        }
        return texts;
    }

    bool waitForToast(const QString& text, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return toastTexts().contains(text); }, timeoutMs);
    }

    QString health(const QString& address)
    {
        DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->item(r)->data(IDeviceListModel::role_IPAddress).toString() == address)
                return model->item(r)->data(IDeviceListModel::role_HealthString).toString();
        }
        return QString();
    }

    // The window as the operator sees it, kept as a test artefact.
    void screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(300);
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        EXPECT_TRUE(view->grabWindow().save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name))) << name.toStdString();
    }

    // Opens the web page of the first row inside the program, through the
    // row menu; its view, null when none came.
    QQuickItem* openWebPageOfFirstRow()
    {
        QObject* menu = popup("rowMenu");
        QObject* webPage = popup("webPage");
        // A menu still closing does not open again.
        if (!QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000))
            return nullptr;
        clickItem(shownRow(0), Qt::RightButton);
        if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000))
            return nullptr;
        clickItem(item("rowMenuWebPage"));
        QQuickItem* web = nullptr;
        if (!QTest::qWaitFor(
                [&] { return webPage->property("opened").toBool() && (web = item("webPageView")) != nullptr; }, 5000))
            return nullptr;
        return web;
    }

    // Closes the web page with its "Back to the list"; true once it has gone.
    bool closeWebPage()
    {
        clickItem(item("webPageBack"));
        return QTest::qWaitFor([&] { return !popup("webPage")->property("visible").toBool(); }, 2000);
    }

    // Logs in as the default account; true once the home page is there (it
    // is built on the event loop's next turn, after the window has answered).
    bool logIn()
    {
        UIController::getInstance()->login("zorp", "zorp");
        return QTest::qWaitFor([&] { return item("projectorList") != nullptr; }, 10000);
    }

    // Logs in and adds the projector at address to the list: the list once
    // the projector's row shows, null when it does not.
    DeviceListModel* logInWithRow(const QString& address)
    {
        if (!logIn())
            return nullptr;
        DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
        if (!model->addEntry(address) || !QTest::qWaitFor([&] { return shownRow(0) != nullptr; }, 2000))
            return nullptr;
        return model;
    }

    // Logs in and fills the list with the demonstration projectors; true
    // once their test patterns have reached the picker (the projectors are
    // connected then).
    bool demonstrationList()
    {
        if (!logIn())
            return false;
        click("demoButton");
        if (!QTest::qWaitFor([&] { return item("testPatternBox")->property("count").toInt() > 0; }, 20000))
            return false;
        // The rows' connections start in turn: every attempt has come to an
        // end.
        DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
        return QTest::qWaitFor(
            [&] {
                for (int row = 0; row < model->rowCount(); ++row) {
                    const auto* wrapper = qobject_cast<DravoCommandWrapper*>(
                        model->item(row)->data(IDeviceListModel::role_CommandWrapper).value<QObject*>());
                    const ConnectionStatus::StatusEnum state =
                        wrapper ? wrapper->getConnectionState() : ConnectionStatus::NotConnected;
                    if (state == ConnectionStatus::Connecting || state == ConnectionStatus::NotConnected)
                        return false;
                }
                return true;
            },
            20000);
    }

    // Every text of an open popup (leastTexts of them at least) against its
    // background.
    void expectReadable(QObject* popup, const char* what, size_t leastTexts)
    {
        SCOPED_TRACE(what);
        QQuickItem* background = backgroundOf(popup);
        ASSERT_NE(background, nullptr);
        const QColor backgroundColour = background->property("color").value<QColor>();
        std::vector<std::pair<QString, QColor>> texts;
        shownTexts(background->parentItem(), texts);
        EXPECT_GE(texts.size(), leastTexts);
        for (const auto& [shown, colour] : texts) {
            EXPECT_GE(contrast(colour, backgroundColour), LEAST_CONTRAST)
                << shown.toStdString() << ": " << colour.name(QColor::HexArgb).toStdString() << " on "
                << backgroundColour.name().toStdString();
        }
    }

    // An open popup's background is dark in the dark scheme, light in the
    // light one.
    void expectScheme(QObject* popup, bool dark, const char* what)
    {
        SCOPED_TRACE(what);
        QQuickItem* background = backgroundOf(popup);
        ASSERT_NE(background, nullptr);
        const QColor colour = background->property("color").value<QColor>();
        if (dark)
            EXPECT_LT(luminance(colour), 0.1) << colour.name().toStdString();
        else
            EXPECT_GT(luminance(colour), 0.8) << colour.name().toStdString();
    }

    // Every text shown in the window (popups included) against what lies
    // behind it; leastTexts of them at least. Texts of disabled controls
    // are left out: the scheme greys them on purpose, and they say nothing
    // the operator must read.
    void expectEveryTextReadable(size_t leastTexts)
    {
        QCoreApplication::processEvents();
        std::vector<ShownText> texts;
        readableTexts(view->contentItem(), 1.0, QRectF(QPointF(0, 0), view->size()), texts);
        EXPECT_GE(texts.size(), leastTexts);
        int unreadable = 0;
        for (const ShownText& shown : texts) {
            const QColor behind = colourBehind(shown.item);
            const double ratio = contrast(shown.colour, behind);
            if (ratio < LEAST_CONTRAST && ++unreadable <= 20) {
                ADD_FAILURE() << "\"" << shown.text.left(60).toStdString() << "\" ("
                              << shown.item->metaObject()->className() << "): "
                              << shown.colour.name(QColor::HexArgb).toStdString() << " on "
                              << behind.name().toStdString() << " is " << ratio << ":1";
            }
        }
        EXPECT_EQ(unreadable, 0) << "texts below " << LEAST_CONTRAST << ":1";
    }

    struct ShownText {
        QQuickItem* item;
        QString text;
        QColor colour; // with the opacity it is shown at
    };

    // The texts in item that can be seen: shown, not disabled, and in the
    // part of the window that the items they are in (a list that scrolls)
    // do not clip away.
    static void readableTexts(QQuickItem* item, double opacity, QRectF shown, std::vector<ShownText>& texts)
    {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01 || !item->isEnabled())
            return;
        const QRectF place(item->mapToScene(QPointF(0, 0)), item->size());
        if (item->clip())
            shown &= place;
        const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput")
                            || item->inherits("QQuickTextEdit");
        if (isText && shown.contains(place.center()) && !item->property("text").toString().trimmed().isEmpty()) {
            QColor colour = item->property("color").value<QColor>();
            colour.setAlphaF(colour.alphaF() * opacity);
            texts.push_back({item, item->property("text").toString(), colour});
        }
        for (QQuickItem* child : item->childItems())
            readableTexts(child, opacity, shown, texts);
    }

    // The colour behind item: the nearest opaque rectangle under it (an
    // item it is in, or the background of a control it is in) with each
    // translucent one in between laid over it; the window's colour below
    // everything.
    QColor colourBehind(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        auto covers = [&](QQuickItem* under) {
            return under && under->isVisible() && under->inherits("QQuickRectangle")
                   && QRectF(under->mapToScene(QPointF(0, 0)), under->size()).contains(centre);
        };
        std::vector<QColor> layers;
        for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
            QQuickItem* background = at->property("background").value<QQuickItem*>();
            QQuickItem* under = covers(at) ? at : covers(background) ? background : nullptr;
            if (!under)
                continue;
            QColor colour = under->property("color").value<QColor>();
            colour.setAlphaF(colour.alphaF() * under->opacity());
            if (colour.alpha() == 0)
                continue;
            layers.push_back(colour);
            if (colour.alpha() == 255)
                break;
        }
        QColor seen = view->color();
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            const double a = layer->alphaF();
            seen = QColor::fromRgbF(layer->redF() * a + seen.redF() * (1 - a), layer->greenF() * a + seen.greenF() * (1 - a),
                                    layer->blueF() * a + seen.blueF() * (1 - a));
        }
        return seen;
    }

    // Counts in framesSwapped the frames the window puts on the screen
    // from now on, from whichever thread renders them.
    void countFrames()
    {
        QObject::connect(
            view.get(), &QQuickWindow::frameSwapped, view.get(), [this] { ++framesSwapped; }, Qt::DirectConnection);
    }

    // The frames the window draws over three seconds while nothing changes,
    // once what it shows has had a second to be drawn.
    int framesAtRest()
    {
        QTest::qWait(1000);
        framesSwapped = 0;
        QTest::qWait(3000);
        return framesSwapped;
    }

    // The frames counted (see countFrames); the view goes before it.
    std::atomic<int> framesSwapped{0};
    // Over the three seconds framesAtRest counts: the window's own little
    // changes (a toast going) fit well within it, an animation running on
    // unseen does not.
    static constexpr int MOST_FRAMES_AT_REST = 3;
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
    logIn();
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
    EXPECT_EQ(text("demoQuestion"), "The demonstration projectors replace the projectors of the list.");
    QMetaObject::invokeMethod(confirmation, "reject");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !confirmation->property("visible").toBool(); }, 2000));
    EXPECT_EQ(model->rowCount(), 256);

    // Removing asks first; yes removes them all.
    click("selectAllBox");
    click("removeButton");
    QObject* removal = popup("removeConfirmation");
    ASSERT_TRUE(QTest::qWaitFor([&] { return removal->property("opened").toBool(); }, 2000));
    EXPECT_EQ(text("removeQuestion"), "Remove the 256 selected projectors from the list?");
    EXPECT_EQ(model->rowCount(), 256);
    QMetaObject::invokeMethod(removal, "accept");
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
    logIn();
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

// The console keeps at most a mebibyte of reply text, the oldest replies
// going first; a reply longer than that alone keeps its beginning.
TEST_F(SceneTest, serialConsoleKeepsAMebibyteOfRepliesAtMost)
{
    logIn();
    item("homeTabs")->setProperty("currentIndex", 1);
    QQuickItem* console = item("serialConsole");
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->isVisible(); }, 2000));
    QQuickItem* replies = item("serialReplies");
    ASSERT_NE(replies, nullptr);
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    const int kib = 1024;
    struct Step {
        int length; // of the reply that arrives
        int count;  // replies kept after it
        int text;   // characters kept after it
    } steps[] = {
        {300 * kib, 1, 300 * kib},
        {400 * kib, 2, 700 * kib},
        {500 * kib, 2, 900 * kib}, // the first goes
        {10, 3, 900 * kib + 10},
        {2048 * kib, 1, 1024 * kib}, // all others go; it keeps its first mebibyte
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.length);
        emit model->serialResponse(QStringLiteral("header"), QString(step.length, QLatin1Char('x')), false);
        EXPECT_EQ(replies->property("count").toInt(), step.count);
        EXPECT_EQ(console->property("replyText").toInt(), step.text);
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// Select-all and the header box act on the rows the filter shows; hidden rows
// keep their check state, and the count line says how many are shown.
TEST_F(SceneTest, selectAllUnderAFilterLeavesHiddenRowsAsTheyWere)
{
    logIn();
    ASSERT_NE(item("projectorList"), nullptr);
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();

    // One row: the count line speaks of one projector.
    ASSERT_TRUE(model->addEntry("255.255.255.7"));
    EXPECT_EQ(text("listSummary"), "1 projector, 0 selected");
    model->setData(model->item(0)->index(), 2, Qt::CheckStateRole);
    model->removeCheckedEntries();
    click("demoButton");
    ASSERT_EQ(model->rowCount(), 256);

    const auto row = [&](int lastOctet) {
        const QList<QStandardItem*> found =
            model->findItems(QStringLiteral("255.255.255.%1").arg(lastOctet), Qt::MatchExactly);
        return found.size() == 1 ? found.first() : nullptr;
    };
    const auto check = [&](int lastOctet, int state) { model->setData(row(lastOctet)->index(), state, Qt::CheckStateRole); };
    const auto checked = [&](int lastOctet) { return row(lastOctet)->data(Qt::CheckStateRole).toInt() == Qt::Checked; };
    struct Case {
        const char* filter;
        int hiddenChecked; // last part of a hidden row checked by hand first
        int shown;
        std::vector<int> shownRows; // some of the rows the filter shows
    };
    const Case cases[] = {
        {"255.255.255.25", 1, 7, {25, 250, 255}},
        {"255.255.255.19", 200, 11, {19, 190, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        item("filterField")->setProperty("text", "");
        ASSERT_EQ(model->getCheckedCount(), 0);
        check(c.hiddenChecked, Qt::Checked);

        item("filterField")->setProperty("text", c.filter);
        ASSERT_EQ(item("projectorList")->property("count").toInt(), c.shown);
        click("selectAllBox");
        EXPECT_EQ(model->getCheckedCount(), c.shown + 1);
        EXPECT_TRUE(checked(c.hiddenChecked));
        for (int shown : c.shownRows)
            EXPECT_TRUE(checked(shown)) << shown;
        EXPECT_FALSE(checked(2));
        EXPECT_EQ(item("selectAllBox")->property("checkState").toInt(), Qt::Checked);
        EXPECT_EQ(text("listSummary"),
                  QStringLiteral("256 projectors, %1 shown, %2 selected").arg(c.shown).arg(c.shown + 1).toStdString());
        screenshot(QStringLiteral("select-all-filter-%1.png").arg(c.filter));

        // Clearing them leaves the hidden row checked too.
        click("selectAllBox");
        EXPECT_EQ(model->getCheckedCount(), 1);
        EXPECT_TRUE(checked(c.hiddenChecked));
        EXPECT_EQ(text("listSummary"), QStringLiteral("256 projectors, %1 shown, 1 selected").arg(c.shown).toStdString());
        check(c.hiddenChecked, Qt::Unchecked);
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The log page shows the run from its first line: what was written before
// the page was made (before the login), then each new line, once.
TEST_F(SceneTest, logPageShowsTheLinesWrittenBeforeItWasMade)
{
    // The log keeps the lines of the whole process: each run of the test
    // writes lines of its own.
    static int run = 0;
    ++run;
    const QString before = QStringLiteral("A line from before the log page (%1)").arg(run);
    const QString after = QStringLiteral("A line from after the log page (%1)").arg(run);
    LogViewerController::logMessageReceiver(before, QsLogging::InfoLevel);
    UIController::getInstance()->login("zorp", "zorp");
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = item("logLines")) != nullptr; }, 5000));
    auto* lines = qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>());
    ASSERT_NE(lines, nullptr);
    const auto shown = [&] {
        QStringList texts;
        const int message = lines->roleNames().key("message", -1);
        for (int i = 0; i < lines->rowCount(); ++i)
            texts << lines->index(i, 0).data(message).toString();
        return texts;
    };
    LogViewerController::logMessageReceiver(after, QsLogging::WarnLevel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains(after); }, 5000));
    EXPECT_EQ(shown().count(before), 1);
    EXPECT_EQ(shown().count(after), 1);
    EXPECT_LT(shown().indexOf(before), shown().indexOf(after));
}

// The header box leaves busy rows as they were and says so in a toast.
TEST_F(SceneTest, selectAllTellsHowManyBusyRowsStayAsTheyWere)
{
    ASSERT_TRUE(demonstrationList());
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_EQ(model->rowCount(), 256);
    for (int i : {3, 4})
        model->item(i)->setData(2 /* upgraded */, IDeviceListModel::role_UpgradeStatus);
    model->setData(model->item(3)->index(), Qt::Checked, Qt::CheckStateRole);

    const QString leftOut = QStringLiteral(
        "1 busy projector stays as it was: select all leaves out projectors whose upgrade or interrogation status is "
        "still set.");
    // Checking all leaves the busy unchecked row out.
    click("selectAllBox");
    EXPECT_EQ(model->getCheckedCount(), 255);
    EXPECT_TRUE(waitForToast(leftOut)) << toastTexts().join('|').toStdString();
    // Clearing all leaves the busy checked one out.
    model->item(4)->setData(QVariant(), IDeviceListModel::role_UpgradeStatus);
    model->setData(model->item(4)->index(), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(item("selectAllBox")->property("checkState").toInt(), Qt::Checked);
    click("selectAllBox");
    EXPECT_EQ(model->getCheckedCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toastTexts().count(leftOut) == 2; }, 5000))
        << toastTexts().join('|').toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The upgrade, interrogation, colour and software cells show the list's own
// texts, and the filter finds a row by what those cells show, never by the
// status numbers, marks or colours behind them.
TEST_F(SceneTest, transferAndColourCellsShowTheListsTextsAndTheFilterFindsThem)
{
    logIn();
    ASSERT_NE(item("projectorList"), nullptr);
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_TRUE(model->addEntry("255.255.255.21"));
    ASSERT_TRUE(model->addEntry("255.255.255.22"));
    const auto row = [&](const char* address) {
        const QList<QStandardItem*> found = model->findItems(QString::fromLatin1(address), Qt::MatchExactly);
        return found.size() == 1 ? found.first() : nullptr;
    };
    QStandardItem* done = row("255.255.255.21");
    QStandardItem* busy = row("255.255.255.22");
    ASSERT_TRUE(done && busy);
    // The units have connected and reported what they report.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return done->data(IDeviceListModel::role_PowerString).isValid()
                && busy->data(IDeviceListModel::role_PowerString).isValid();
        },
        20000));
    done->setData(2 /* Completed */, IDeviceListModel::role_UpgradeStatus);
    done->setData(1 /* Red */, IDeviceListModel::role_ColourEnable);
    busy->setData(100 /* UploadInProgress */, IDeviceListModel::role_UpgradeStatus);
    busy->setData(42, IDeviceListModel::role_UploadProgress);
    busy->setData(2 /* Failed */, IDeviceListModel::role_InterrogatorStatus);
    busy->setData(QStringLiteral("<b>CANCEL</b> Command Sent..."), IDeviceListModel::role_Software);

    // The texts of the one row the filter shows.
    const auto shownCell = [&](const char* name) {
        std::vector<QQuickItem*> cells;
        itemsNamed(view->contentItem(), QString::fromLatin1(name), cells);
        QString shown;
        int visible = 0;
        for (QQuickItem* cell : cells) {
            if (cell->isVisible()) {
                shown = cell->property("text").toString();
                ++visible;
            }
        }
        return visible == 1 ? shown.toStdString() : std::to_string(visible) + " cells";
    };
    struct Case {
        const char* filter;
        int shown;
        const char* upgrade;
        const char* interrogation;
        const char* colour;
        const char* software; // null: not looked at
    };
    const Case cases[] = {
        {"upgraded", 1, "Upgraded", "", "Red", nullptr},
        {"uploading 42%", 1, "Uploading 42%", "Interrogation failed", "", "CANCEL Command Sent..."},
        {"interrogation failed", 1, "Uploading 42%", "Interrogation failed", "", nullptr},
        {"red", 1, "Upgraded", "", "Red", nullptr},
        {"cancel command", 1, "Uploading 42%", "Interrogation failed", "", nullptr},
        {"#ff0000", 0, nullptr, nullptr, nullptr, nullptr},
        {"<b>", 0, nullptr, nullptr, nullptr, nullptr},
        {"100", 0, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        item("filterField")->setProperty("text", c.filter);
        QCoreApplication::processEvents();
        ASSERT_EQ(item("projectorList")->property("count").toInt(), c.shown);
        if (c.shown == 0)
            continue;
        // The list lays its rows out anew at its next polish.
        QTest::qWaitFor([&] { return shownCell("upgradeCell") == c.upgrade; }, 3000);
        EXPECT_EQ(shownCell("upgradeCell"), c.upgrade);
        EXPECT_EQ(shownCell("interrogationCell"), c.interrogation);
        EXPECT_EQ(shownCell("colourCell"), c.colour);
        if (c.software) {
            EXPECT_EQ(shownCell("softwareCell"), c.software);
        }
    }
    item("filterField")->setProperty("text", "");
    screenshot(QStringLiteral("transfer-and-colour-cells.png"));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// What a projector's web server answers for a page of its own.
Belvane::Testing::HttpResponse served(const char* contentType, const QString& body)
{
    Belvane::Testing::HttpResponse response = Belvane::Testing::HttpResponse::ok(body.toUtf8());
    response.contentType = contentType;
    return response;
}

// A fake projector that answers what a connecting row asks.
std::unique_ptr<Belvane::Testing::FakeProjector> fakeProjector(const QString& address)
{
    using Belvane::Testing::Reply;
    auto projector = std::make_unique<Belvane::Testing::FakeProjector>(address, 3003);
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->on("removeAllListeners", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    return projector;
}

// A row in "Connection Error" comes back through its menu's Reconnect; the
// menu opens with the right mouse button and with the menu key, and offers
// Reconnect only while the link is down.
TEST_F(SceneTest, rowMenuReconnectBringsAConnectionErrorRowBack)
{
    const QString address = QStringLiteral("127.0.35.1");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    projector->stopListening();

    logIn();
    // The shortest time-out the preferences allow.
    UIController::getInstance()->getPreferencesModel()->setConnectionTimeout(2);
    ASSERT_EQ(UIController::getInstance()->getPreferencesModel()->getConnectionTimeout(), 25);
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_TRUE(model->addEntry(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return health(address) == "Connection Error"; }, 40000))
        << health(address).toStdString();

    ASSERT_TRUE(projector->startListening());
    QObject* menu = popup("rowMenu");
    ASSERT_NE(menu, nullptr);
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    QQuickItem* reconnect = item("rowMenuReconnect");
    ASSERT_NE(reconnect, nullptr);
    EXPECT_TRUE(reconnect->isEnabled());
    // A projector's web page can be opened; the separate tool is not installed here.
    EXPECT_TRUE(item("rowMenuWebPage")->isEnabled());
    EXPECT_FALSE(item("rowMenuTool")->isEnabled());
    screenshot("row-menu-connection-error.png");

    clickItem(reconnect);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(projector->waitForAcceptedConnections(1, 10000));
    const QStringList down = {"", "Connecting...", "Connection Error", "Not Connected"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !down.contains(health(address)); }, 10000))
        << health(address).toStdString();

    // The keyboard opens the menu of the current row; a connected row
    // offers no Reconnect. (Escape closes a menu of the active window only.)
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QQuickItem* list = item("projectorList");
    list->forceActiveFocus();
    list->setProperty("currentIndex", 0);
    QTest::keyClick(view.get(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    EXPECT_FALSE(reconnect->isEnabled());
    screenshot("row-menu-reconnected.png");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
    QTest::keyClick(view.get(), Qt::Key_Menu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    QTest::keyClick(view.get(), Qt::Key_Escape);

    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// A demonstration row, as the list tells it, has no web page and no
// separate tool: the menu offers neither, and the web page refuses it.
TEST_F(SceneTest, rowMenuOfADemonstrationRowOffersNoWebPage)
{
    logIn();
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    const QString demonstration = QStringLiteral("255.255.255.3");
    ASSERT_TRUE(model->addEntry(demonstration));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRow(0) != nullptr; }, 2000));

    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(webPage, nullptr);
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    EXPECT_TRUE(menu->property("demonstration").toBool());
    EXPECT_FALSE(item("rowMenuWebPage")->isEnabled());
    EXPECT_FALSE(item("rowMenuTool")->isEnabled());
    QMetaObject::invokeMethod(menu, "close");

    QMetaObject::invokeMethod(webPage, "show", Q_ARG(QVariant, demonstration));
    QTest::qWait(200);
    EXPECT_FALSE(webPage->property("visible").toBool());

    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// Without the list to ask, neither the menu nor the web page takes an address
// for a real projector's.
TEST_F(SceneTest, rowMenuAndWebPageWithoutTheListTakeNoAddressForARealOne)
{
    ASSERT_TRUE(logIn());
    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(webPage, nullptr);
    const QString address = QStringLiteral("127.0.35.9");
    menu->setProperty("listModel", QVariant::fromValue<QObject*>(nullptr));
    menu->setProperty("address", address);
    EXPECT_TRUE(menu->property("demonstration").toBool());

    webPage->setProperty("listModel", QVariant::fromValue<QObject*>(nullptr));
    QMetaObject::invokeMethod(webPage, "show", Q_ARG(QVariant, address));
    QTest::qWait(200);
    EXPECT_FALSE(webPage->property("visible").toBool());
}

// The row menu's web page: inside the program by default, the projector's
// page from its web server with the address shown and a way back; with the
// external browser preferred, nothing opens inside.
TEST_F(SceneTest, rowMenuShowsTheProjectorsWebPageInsideTheProgram)
{
    const QString address = QStringLiteral("127.0.35.2");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    Belvane::Testing::HttpResponse page = Belvane::Testing::HttpResponse::ok(
        "<html><head><title>Projector 35</title></head>"
        "<body style='font-size:32px'><h1>Projector 35 web page</h1>"
        "<a id='away' href='http://127.0.35.99/'>elsewhere</a></body></html>");
    page.contentType = "text/html; charset=utf-8";
    projector->onHttp("GET", "/", page);

    logIn();
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    ASSERT_FALSE(preferences->property("useExternalBrowser").toBool());
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_TRUE(model->addEntry(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRow(0) != nullptr; }, 2000));

    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(webPage, nullptr);
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    clickItem(item("rowMenuWebPage"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webPage->property("opened").toBool(); }, 5000));

    QQuickItem* web = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (web = item("webPageView")) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return web->property("title").toString() == "Projector 35" && !web->property("loading").toBool(); },
        20000))
        << web->property("title").toString().toStdString();
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.2/");
    ASSERT_GE(projector->httpRequests().size(), 1u);
    EXPECT_EQ(projector->httpRequests().front().path, "/");
    screenshot("web-page-inside.png");

    // A link away from the projector is not followed.
    QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, "document.getElementById('away').click()"));
    QTest::qWait(1000);
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.2/");

    clickItem(item("webPageBack"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !webPage->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(item("projectorList")->isVisible());

    // The external browser instead: the scene hands the page to the desktop
    // (here a stand-in that takes what it is given).
    QList<QUrl> opened;
    const Belvane::Testing::UrlOpenerInPlace opener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    preferences->setUseExternalBrowser(true);
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    clickItem(item("rowMenuWebPage"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://127.0.35.2")});
    EXPECT_FALSE(webPage->property("visible").toBool());
    preferences->setUseExternalBrowser(false);

    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The projector's web page stays on the projector: a link, a script or a
// new window that leads anywhere else is not opened, the page stays as it
// was and its toolbar says why; the projector's own pages open, a new
// window of its own in place. No other host is ever asked for anything.
TEST_F(SceneTest, theWebPageStaysOnTheProjector)
{
    using Belvane::Testing::HttpResponse;
    const QString address = QStringLiteral("127.0.35.3");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    // Another host, where the refused links lead.
    Belvane::Testing::FakeProjector other(QStringLiteral("127.0.35.98"), 0);
    ASSERT_TRUE(other.startHttp(80));
    const auto html = [](const char* title, const char* body) {
        HttpResponse page = HttpResponse::ok(QStringLiteral("<html><head><title>%1</title></head>"
                                                            "<body style='font-size:32px'><h1>%1</h1>%2</body></html>")
                                                 .arg(QLatin1String(title), QLatin1String(body))
                                                 .toUtf8());
        page.contentType = "text/html; charset=utf-8";
        return page;
    };
    projector->onHttp("GET", "/", html("Projector 35-3", "<a id='own' href='/second'>second page</a>"));
    projector->onHttp("GET", "/second", html("Second page", ""));
    projector->onHttp("GET", "/third", html("Third page", ""));
    other.onHttp("GET", "/", html("Somewhere else", ""));

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    clickItem(item("rowMenuWebPage"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webPage->property("opened").toBool(); }, 5000));
    QQuickItem* web = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (web = item("webPageView")) != nullptr; }, 5000));
    const auto showing = [&](const QString& title) {
        return QTest::qWaitFor(
            [&] { return web->property("title").toString() == title && !web->property("loading").toBool(); }, 20000);
    };
    ASSERT_TRUE(showing("Projector 35-3")) << web->property("title").toString().toStdString();
    const QString home = QStringLiteral("http://127.0.35.3/");
    const auto script = [&](const QString& code) {
        QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, code));
    };
    // Clicks a link the page is given, as the operator would.
    const auto follow = [&](const QString& href, const QString& target) {
        script(QStringLiteral("var a = document.createElement('a'); a.href = '%1'; a.target = '%2';"
                              "a.textContent = 'link'; document.body.appendChild(a); a.click();")
                   .arg(href, target));
    };

    struct Refused {
        const char* name;
        std::function<void()> act;
        QString shownUrl;
    };
    // An address the page makes up, of any length: the message shows its start.
    const QString longUrl = QStringLiteral("http://127.0.35.98/") + QString(20000, QLatin1Char('a'));
    const Refused refused[] = {
        {"the projector's address as user information", [&] { follow("http://127.0.35.3@127.0.35.98/", ""); },
         "http://127.0.35.3@127.0.35.98/"},
        {"another host", [&] { follow("http://127.0.35.98/", ""); }, "http://127.0.35.98/"},
        {"the projector's host behind user information", [&] { follow("http://admin@127.0.35.3/second", ""); },
         "http://admin@127.0.35.3/second"},
        {"a script's navigation", [&] { script("location.href = 'http://127.0.35.98/'"); }, "http://127.0.35.98/"},
        {"a new window elsewhere", [&] { follow("http://127.0.35.98/", "_blank"); }, "http://127.0.35.98/"},
        {"a script's new window with user information",
         [&] { script("window.open('http://127.0.35.3@127.0.35.98/')"); }, "http://127.0.35.3@127.0.35.98/"},
        {"a very long address", [&] { follow(longUrl, ""); }, longUrl.left(500) + QStringLiteral("…")},
    };
    // The page's own requests (the web engine asks for an icon too).
    const auto homeRequests = [&] {
        const auto requests = projector->httpRequests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/"; });
    };
    const auto homeRequestsBefore = homeRequests();
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        c.act();
        const QString expected = QStringLiteral("Not opened: %1 is not this projector's page").arg(c.shownUrl);
        EXPECT_TRUE(QTest::qWaitFor([&] { return text("webPageRefusal") == expected.toStdString(); }, 10000))
            << text("webPageRefusal");
        QQuickItem* refusal = item("webPageRefusal");
        EXPECT_TRUE(refusal && refusal->property("textFormat").toInt() == int(Qt::PlainText));
        // The page as it was.
        EXPECT_EQ(web->property("url").toUrl().toString(), home);
        EXPECT_EQ(text("webPageAddress"), home.toStdString());
        EXPECT_TRUE(showing("Projector 35-3")) << web->property("title").toString().toStdString();
    }
    // The toolbar, with the message, readable in either scheme.
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    const bool scheme = preferences->getUseDarkScheme();
    for (bool dark : {scheme, !scheme}) {
        preferences->setUseDarkScheme(dark);
        expectEveryTextReadable(4);
        screenshot(QStringLiteral("web-page-refused-%1.png").arg(dark ? "dark" : "light"));
    }
    preferences->setUseDarkScheme(scheme);
    EXPECT_EQ(homeRequests(), homeRequestsBefore);

    // Reload shows the projector's page again, fetched anew.
    clickItem(item("webPageReload"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return homeRequests() > homeRequestsBefore; }, 10000));
    EXPECT_TRUE(showing("Projector 35-3"));

    // The projector's own pages open, and the message goes.
    script("document.getElementById('own').click()");
    EXPECT_TRUE(showing("Second page")) << web->property("title").toString().toStdString();
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.3/second");
    EXPECT_EQ(text("webPageRefusal"), "");
    follow("http://127.0.35.3/third", "_blank");
    EXPECT_TRUE(showing("Third page")) << web->property("title").toString().toStdString();
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.3/third");

    EXPECT_TRUE(other.httpRequests().empty()) << other.httpRequests().front().path.toStdString();
    clickItem(item("webPageBack"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !webPage->property("visible").toBool(); }, 2000));
    // The row goes before its projector does.
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The projector's page fetches nothing from another host: whatever kind of
// request the page makes there is refused before it leaves the program and
// counted in the toolbar, while the projector's own resources load. A frame
// the page holds is not a page the operator tried to open: it is counted,
// not reported as refused. Each time the page is opened the count starts anew.
// The toolbar counts requests: the engine may ask twice for one thing (its
// look-ahead, then the parser), and then both count, each logged.
TEST_F(SceneTest, theWebPageFetchesNothingFromOtherHosts)
{
    using Belvane::Testing::HttpResponse;
    const QString address = QStringLiteral("127.0.35.5");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    // Another host, which the page refers to for one thing of each kind.
    Belvane::Testing::FakeProjector other(QStringLiteral("127.0.35.97"), 0);
    ASSERT_TRUE(other.startHttp(80));
    struct Elsewhere {
        const char* kind;
        const char* element;
    };
    const Elsewhere elsewhere[] = {
        {"stylesheet", "<link rel='stylesheet' href='http://127.0.35.97/style.css'>"},
        {"script", "<script src='http://127.0.35.97/script.js'></script>"},
        {"image", "<img src='http://127.0.35.97/image.png'>"},
        {"frame", "<iframe src='http://127.0.35.97/frame'></iframe>"},
        {"font", "<style>@font-face { font-family: far; src: url('http://127.0.35.97/font.woff'); }"
                 "p { font-family: far; }</style><p>text</p>"},
    };
    QString body;
    for (const Elsewhere& e : elsewhere)
        body += QLatin1String(e.element);
    // The projector's own image and script; the script asks the other host
    // too (XHR), and names the page when that is over.
    body += QStringLiteral("<img src='/own.png'><script src='/own.js'></script>");
    projector->onHttp("GET", "/",
                      served("text/html; charset=utf-8",
                             QStringLiteral("<html><head><title>Projector 35-5</title></head><body>%1</body></html>")
                                 .arg(body)));
    projector->onHttp("GET", "/own.png", served("image/png", QString()));
    projector->onHttp("GET", "/own.js",
                      served("text/javascript",
                             QStringLiteral("fetch('http://127.0.35.97/data').then(function() {}, function() {})"
                                            ".then(function() { document.title = 'Fetched'; });")));
    for (const char* path : {"/style.css", "/script.js", "/image.png", "/frame", "/font.woff", "/data"})
        other.onHttp("GET", QString::fromLatin1(path), served("text/plain", QStringLiteral("elsewhere")));
    std::set<QString> refusedTargets;
    for (const char* path : {"/style.css", "/script.js", "/image.png", "/frame", "/font.woff", "/data"})
        refusedTargets.insert(QStringLiteral("\"http://127.0.35.97%1\"").arg(QLatin1String(path)));
    ASSERT_EQ(refusedTargets.size(), std::size(elsewhere) + 1);

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    const auto paths = [](const Belvane::Testing::FakeProjector& host) {
        std::set<QString> asked;
        for (const auto& request : host.httpRequests())
            asked.insert(request.path);
        return asked;
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        LogCapture log;
        const QString logged = QStringLiteral("Web page of \"127.0.35.5\" did not fetch ");
        // What the log says this opening's page was refused, and the
        // toolbar's count of it.
        const auto refusals = [&] { return log.containing(logged); };
        const auto countOf = [](size_t refused) {
            return std::to_string(refused) + " requests to other hosts blocked";
        };
        clickItem(shownRow(0), Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
        clickItem(item("rowMenuWebPage"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return webPage->property("opened").toBool(); }, 5000));
        QQuickItem* web = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (web = item("webPageView")) != nullptr; }, 5000));
        // The fetch is the page's last request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return web->property("title").toString() == "Fetched"; }, 20000))
            << web->property("title").toString().toStdString();
        // Each thing elsewhere was refused, and each refusal counted once.
        const auto targetsRefused = [&] {
            std::set<QString> targets;
            for (const QString& line : refusals())
                targets.insert(line.mid(line.indexOf(logged) + logged.size()));
            return targets;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return targetsRefused() == refusedTargets; }, 10000))
            << refusals().size() << " refusals logged";
        EXPECT_TRUE(QTest::qWaitFor([&] { return text("webPageBlocked") == countOf(refusals().size()); }, 10000))
            << text("webPageBlocked") << " for " << refusals().size() << " refused";
        QQuickItem* blocked = item("webPageBlocked");
        EXPECT_TRUE(blocked && blocked->property("textFormat").toInt() == int(Qt::PlainText));
        EXPECT_EQ(text("webPageRefusal"), "");
        EXPECT_EQ(text("webPageAddress"), "http://127.0.35.5/");
        const std::set<QString> own = paths(*projector);
        EXPECT_TRUE(own.count("/") && own.count("/own.png") && own.count("/own.js"));
        for (const QString& path : paths(other))
            ADD_FAILURE() << "the other host was asked for " << path.toStdString();
        clickItem(item("webPageBack"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !webPage->property("visible").toBool(); }, 2000));
    }
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The projector's own resources that redirect to another host, and a
// WebSocket to that host: nothing the page does reaches it, neither a hop of
// a redirect nor a handshake nor a connection made ahead. Each hop and the
// handshake is refused, counted in the toolbar and logged, and only what was
// refused is counted and logged.
TEST_F(SceneTest, theWebPageReachesNoOtherHostByRedirectOrWebSocket)
{
    using Belvane::Testing::HttpResponse;
    const QString address = QStringLiteral("127.0.35.6");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    Belvane::Testing::FakeProjector other(QStringLiteral("127.0.35.98"), 0);
    ASSERT_TRUE(other.startHttp(8099));
    const QString elsewhere = QStringLiteral("http://127.0.35.98:8099");
    // One resource of each kind, each asked of the projector, which sends
    // the page on to the other host.
    const char* const redirected[] = {"style.css", "script.js", "font.woff", "image.png", "frame",
                                      "poster.png", "video.webm", "audio.ogg", "data"};
    for (const char* name : redirected) {
        projector->onHttp("GET", QStringLiteral("/redir/") + QLatin1String(name),
                          HttpResponse::redirect((elsewhere + QStringLiteral("/redirected/") + name).toUtf8()));
        other.onHttp("GET", QStringLiteral("/redirected/") + QLatin1String(name),
                     served("text/plain", QStringLiteral("elsewhere")));
    }
    projector->onHttp(
        "GET", "/",
        served("text/html; charset=utf-8",
               QStringLiteral(
                   "<html><head><title>Projector 35-6</title>"
                   "<link rel='preconnect' href='%1/'>"
                   "<link rel='stylesheet' href='/redir/style.css'>"
                   "<script src='/redir/script.js'></script>"
                   "<style>@font-face { font-family: far; src: url('/redir/font.woff'); } p { font-family: far; }"
                   "</style></head><body><p>text</p>"
                   "<img src='/redir/image.png'><iframe src='/redir/frame'></iframe>"
                   "<video poster='/redir/poster.png' src='/redir/video.webm' preload='auto'></video>"
                   "<audio src='/redir/audio.ogg' preload='auto'></audio>"
                   "<script src='/own.js'></script></body></html>")
                   .arg(elsewhere)));
    // The fetch and the WebSocket elsewhere; the page is named once both
    // are over. A WebSocket to the projector, which it holds open.
    projector->onHttp("GET", "/own.js",
                      served("text/javascript",
                             QStringLiteral("var pending = 2;"
                                            "function over() { if (--pending === 0) document.title = 'Over'; }"
                                            "fetch('/redir/data').then(over, over);"
                                            "var socket = new WebSocket('ws://127.0.35.98:8099/ws');"
                                            "socket.onclose = over;"
                                            "var own = new WebSocket('ws://127.0.35.6/ws');")));
    projector->onHttp("GET", "/ws", HttpResponse::never());
    const auto hopsAsked = [&] {
        std::set<QString> paths;
        int hops = 0;
        for (const auto& request : projector->httpRequests()) {
            if (request.path.startsWith(QStringLiteral("/redir/"))) {
                paths.insert(request.path);
                ++hops;
            }
        }
        return std::make_pair(paths.size(), hops);
    };

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    QObject* menu = popup("rowMenu");
    QObject* webPage = popup("webPage");
    LogCapture log;
    clickItem(shownRow(0), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    clickItem(item("rowMenuWebPage"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return webPage->property("opened").toBool(); }, 5000));
    QQuickItem* web = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (web = item("webPageView")) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return web->property("title").toString() == "Over"; }, 20000))
        << web->property("title").toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hopsAsked().first == std::size(redirected); }, 20000))
        << hopsAsked().first;
    // Every redirect the projector sent, and the WebSocket, refused once.
    const auto refusedText = [&] {
        return std::to_string(hopsAsked().second + 1) + " requests to other hosts blocked";
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("webPageBlocked") == refusedText(); }, 10000))
        << text("webPageBlocked") << " for " << refusedText();
    // Whatever is still under way ends before the count is read once more.
    QTest::qWait(1000);
    EXPECT_EQ(text("webPageBlocked"), refusedText());
    const auto refusals = log.containing(QStringLiteral("Web page of \"127.0.35.6\" did not"));
    EXPECT_EQ(refusals.size(), size_t(hopsAsked().second + 1)) << log.containing("Web page of").size();
    for (const QString& line : refusals)
        EXPECT_TRUE(line.contains(QStringLiteral("127.0.35.98:8099"))) << line.toStdString();
    for (const auto& request : other.httpRequests())
        ADD_FAILURE() << "the other host was asked for " << request.path.toStdString();
    EXPECT_EQ(other.acceptedHttpConnections(), 0);
    EXPECT_EQ(text("webPageRefusal"), "");
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.6/");
    // The projector's own WebSocket went through, and is still open.
    const auto requests = projector->httpRequests();
    const auto handshake = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/ws"; });
    ASSERT_NE(handshake, requests.end());
    EXPECT_EQ(handshake->headers.count("upgrade") ? handshake->headers.at("upgrade") : QByteArray(), "websocket");
    EXPECT_GE(projector->busyHttpConnections(), 1);

    // As the page goes, so does what it held open.
    clickItem(item("webPageBack"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !webPage->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return projector->busyHttpConnections() == 0; }, 10000));
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// While a projector's page is open, another program on this computer that
// uses the page's proxy gets nowhere, whatever it asks for: the proxy asks
// for the page's credential, forwards nothing, and neither counts nor logs
// anything as the page's. The page's own requests still go through it: the
// one it makes afterwards is the only one counted and logged.
TEST_F(SceneTest, anotherProgramUsingTheWebPagesProxyGetsNowhere)
{
    const QString address = QStringLiteral("127.0.35.11");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    Belvane::Testing::FakeProjector other(QStringLiteral("127.0.35.96"), 0);
    ASSERT_TRUE(other.startHttp(80));
    projector->onHttp("GET", "/",
                      served("text/html; charset=utf-8",
                             QStringLiteral("<html><head><title>Projector 35-11</title></head><body></body></html>")));
    projector->onHttp("GET", "/other-program", served("text/plain", QStringLiteral("projector")));
    other.onHttp("GET", "*", served("text/plain", QStringLiteral("elsewhere")));

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    QQuickItem* web = openWebPageOfFirstRow();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return web->property("title").toString() == "Projector 35-11" && !web->property("loading").toBool(); },
        20000))
        << web->property("title").toString().toStdString();

    LogCapture log;
    const char* const requests[] = {
        "GET http://127.0.35.11/other-program HTTP/1.1\r\nHost: 127.0.35.11\r\n\r\n",
        "GET http://127.0.35.96/other-program HTTP/1.1\r\nHost: 127.0.35.96\r\n\r\n",
        "CONNECT 127.0.35.11:80 HTTP/1.1\r\nHost: 127.0.35.11:80\r\n\r\nGET /other-program HTTP/1.1\r\n\r\n",
        "CONNECT 127.0.35.96:80 HTTP/1.1\r\nHost: 127.0.35.96:80\r\n\r\nGET /other-program HTTP/1.1\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), ProjectorPageProxy::instance()->port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(request);
        QByteArray answer;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 407 ")) << answer.left(200).toStdString();
    }

    // The page asks the other host for something: refused, counted and
    // logged, and after what came before it.
    QMetaObject::invokeMethod(web, "runJavaScript",
                              Q_ARG(QString, "fetch('http://127.0.35.96/page').then(function() {}, function() {})"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("webPageBlocked") == "1 request to another host blocked"; }, 10000))
        << text("webPageBlocked");
    const auto pageLines = log.containing(QStringLiteral("Web page of"));
    ASSERT_EQ(pageLines.size(), 1u) << log.containing("Web page").size();
    EXPECT_TRUE(pageLines[0].contains("did not fetch \"http://127.0.35.96/page\"")) << pageLines[0].toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("other-program")).empty());
    for (const auto& request : projector->httpRequests())
        EXPECT_NE(request.path, "/other-program");
    EXPECT_EQ(other.acceptedHttpConnections(), 0);

    EXPECT_TRUE(closeWebPage());
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// A projector whose first page once sent the view elsewhere for good (a
// permanent redirect to another host, not followed) is asked again the next
// time its page is opened, and its plain page shows: nothing an opening
// leaves decides where the next one goes.
TEST_F(SceneTest, aPermanentRedirectDoesNotOutliveItsOpening)
{
    using Belvane::Testing::HttpResponse;
    const QString address = QStringLiteral("127.0.35.12");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    Belvane::Testing::FakeProjector other(QStringLiteral("127.0.35.95"), 0);
    ASSERT_TRUE(other.startHttp(80));
    other.onHttp("GET", "*", served("text/html; charset=utf-8", QStringLiteral("<title>Elsewhere</title>")));
    HttpResponse moved;
    moved.status = 301;
    moved.reason = "Moved Permanently";
    moved.headers = {{"Location", "http://127.0.35.95/"}};
    projector->onHttp("GET", "/", moved);
    const auto rootRequests = [&] {
        const auto requests = projector->httpRequests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/"; });
    };

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    QQuickItem* web = openWebPageOfFirstRow();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rootRequests() == 1 && !web->property("loading").toBool(); }, 20000));
    EXPECT_NE(web->property("title").toString(), "Elsewhere");
    ASSERT_TRUE(closeWebPage());

    // The projector has its plain pages now.
    projector->onHttp("GET", "/",
                      served("text/html; charset=utf-8",
                             QStringLiteral("<html><head><title>Projector 35-12</title></head><body></body></html>")));
    web = openWebPageOfFirstRow();
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return web->property("title").toString() == "Projector 35-12" && !web->property("loading").toBool(); },
        20000))
        << web->property("title").toString().toStdString();
    EXPECT_EQ(rootRequests(), 2);
    EXPECT_EQ(text("webPageAddress"), "http://127.0.35.12/");
    EXPECT_EQ(other.acceptedHttpConnections(), 0);

    EXPECT_TRUE(closeWebPage());
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The browser the desktop starts for a projector's web page sees nothing of
// the web engine's switches (where the page's proxy is): neither before the
// engine has started nor after a page was shown inside the program. The
// desktop's opener is a stand-in of the test's own that writes down its
// environment.
TEST_F(SceneTest, theExternalBrowserSeesNoneOfTheWebEnginesSwitches)
{
    const QString address = QStringLiteral("127.0.35.10");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    projector->onHttp("GET", "/",
                      served("text/html; charset=utf-8",
                             QStringLiteral("<html><head><title>Projector 35-10</title></head><body></body></html>")));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("opened"));
    const QString standIn = folder.filePath(QStringLiteral("xdg-open"));
    {
        // Each start ends with a line of its own, so that one still being
        // written is not read.
        QFile script(standIn);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ printf '\\036%s\\n' \"$*\"; env; printf '\\037\\n'; } >> '" + QFile::encodeName(record)
                     + "'\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const Belvane::Testing::UrlOpenerInPlace opener(
        [&](const QUrl& url) { return PlatformSystem::openThroughDesktop(url, standIn); });
    const auto opened = [&] {
        QFile file(record);
        QList<QByteArray> starts = file.open(QIODevice::ReadOnly) ? file.readAll().split('\x1e') : QList<QByteArray>();
        starts.removeAll(QByteArray());
        QList<QByteArray> written;
        for (const QByteArray& start : starts) {
            if (start.endsWith("\n\x1f\n"))
                written.append(start.chopped(2));
        }
        return written;
    };

    DeviceListModel* model = logInWithRow(address);
    ASSERT_NE(model, nullptr);
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    QObject* menu = popup("rowMenu");
    const auto openOutside = [&] {
        preferences->setUseExternalBrowser(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
        clickItem(shownRow(0), Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
        clickItem(item("rowMenuWebPage"));
        preferences->setUseExternalBrowser(false);
    };
    openOutside();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened().size() == 1; }, 10000));
    // The page inside the program: the web engine starts.
    QQuickItem* web = openWebPageOfFirstRow();
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return web->property("title").toString() == "Projector 35-10"; }, 20000));
    EXPECT_TRUE(closeWebPage());
    openOutside();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened().size() == 2; }, 10000));

    const QList<QByteArray> starts = opened();
    for (int i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "before the engine started" : "after a page was shown");
        const QList<QByteArray> lines = starts[i].split('\n');
        EXPECT_EQ(lines.first(), "http://127.0.35.10");
        // Its environment was written, and holds nothing of the engine's.
        EXPECT_TRUE(lines.contains("HOME=" + qgetenv("HOME"))) << starts[i].constData();
        for (const QByteArray& line : lines) {
            for (const char* sign : {"--proxy-server", "--proxy-bypass-list", "--force-webrtc-ip-handling-policy"})
                EXPECT_FALSE(line.contains(sign)) << line.constData();
        }
    }
    // Nor does the test's own environment keep them, once the engine has them.
    EXPECT_FALSE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--proxy-server"));

    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// What the scene checks before it starts an operation that cannot work: a
// network search without the DNS-SD responder, an interrogation into a
// folder that does not exist. Each is refused with a toast.
TEST_F(SceneTest, operationsThatCannotWorkAreRefusedWithAToast)
{
    logIn();
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    ASSERT_TRUE(model->addEntry("255.255.255.3"));
    model->setData(model->item(0)->index(), 2, Qt::CheckStateRole);
    {
        // No process of this name runs: the responder check finds none.
        const AppSettings::Lock lock = settings.lock();
        settings.setValue("Discovery/ResponderProcess", "belvane-test-no-responder");
    }
    struct Case {
        const char* name;
        std::function<void()> act;
        QString toast;
        QString notLogged; // what the operation would have logged had it started
    };
    const QString missing = QDir::temp().filePath("belvane-test-missing-folder");
    const Case cases[] = {
        {"search without the responder", [&] { click("searchButton"); },
         "Network search not started: the DNS-SD responder service is not running", "Network search initiated"},
        {"interrogation into a missing folder",
         [&] {
             item("interrogationFolderField")->setProperty("text", missing);
             click("interrogateButton");
         },
         "Interrogation folder does not exist: " + missing, "Interrogate Command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.act();
        EXPECT_TRUE(waitForToast(c.toast)) << toastTexts().join('|').toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(log.containing(c.notLogged).empty()) << c.notLogged.toStdString();
        screenshot(QStringLiteral("refused-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-')));
    }
    {
        const AppSettings::Lock lock = settings.lock();
        settings.remove("Discovery/ResponderProcess");
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// What the operator asks for and the program cannot do says so in a toast,
// beside its line in the log: a web page for the external browser where no
// browser can be started, the user guide where there is none, a favourite
// serial command that the favourites file cannot keep.
TEST_F(SceneTest, anActionThatCannotBeDoneSaysWhyInAToast)
{
    logIn();
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    const QString address = QStringLiteral("127.0.35.4");
    // A projector that answers, so that its row is no link that keeps
    // reconnecting while the test ends.
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(model->addEntry(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRow(0) != nullptr; }, 2000));
    // A desktop without a browser: nothing on the search path to start one,
    // and the desktop's way of opening in place.
    const Belvane::Testing::UrlOpenerInPlace opener(
        [](const QUrl& url) { return PlatformSystem::openThroughDesktop(url); });
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");

    struct Case {
        const char* name;
        std::function<void()> act;
        QString toast;
    };
    const Case cases[] = {
        {"web page without a browser",
         [&] {
             preferences->setUseExternalBrowser(true);
             clickItem(shownRow(0), Qt::RightButton);
             QObject* menu = popup("rowMenu");
             ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
             clickItem(item("rowMenuWebPage"));
         },
         "Could not open http://127.0.35.4 in the external browser: no browser could be started"},
        {"user guide missing",
         [&] {
             item("homeTabs")->setProperty("currentIndex", 3);
             ASSERT_TRUE(QTest::qWaitFor([&] { return item("supportPage")->isVisible(); }, 2000));
             click("openUserGuideButton");
         },
         "User guide not found: " + QDir::current().absoluteFilePath("Documentation/Belvane_User_Guide.pdf")},
        {"favourite with a comma",
         [&] {
             item("homeTabs")->setProperty("currentIndex", 1);
             ASSERT_TRUE(QTest::qWaitFor([&] { return item("serialConsole")->isVisible(); }, 2000));
             item("serialCommandField")->setProperty("text", "pwr?,shutter?");
             click("addFavouriteButton");
         },
         "Not added to the favourites: \"pwr?,shutter?\" holds a comma, a line break or a NUL, "
         "which the favourites file cannot keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.act();
        EXPECT_TRUE(waitForToast(c.toast)) << toastTexts().join('|').toStdString();
        EXPECT_FALSE(log.containing(c.toast).empty());
        screenshot(QStringLiteral("says-why-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-')));
    }
    EXPECT_EQ(item("favouritesList")->property("count").toInt(), 0);

    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    preferences->setUseExternalBrowser(false);
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The crash-report try-out asks first; cancelling leaves the program running.
TEST_F(SceneTest, crashTryOutAsksFirst)
{
    logIn();
    item("homeTabs")->setProperty("currentIndex", 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("supportPage")->isVisible(); }, 2000));
    click("crashTryOutButton");
    QObject* confirmation = popup("crashConfirmation");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return confirmation->property("opened").toBool(); }, 2000));
    screenshot("crash-try-out-confirmation.png");
    QMetaObject::invokeMethod(confirmation, "reject");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !confirmation->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The clipboard's CSV export: the file chosen in the dialog is written, also
// in a folder whose name holds a blank, "#" and "%".
TEST_F(SceneTest, clipboardExportWritesTheFileChosenInTheDialog)
{
    logIn();
    item("homeTabs")->setProperty("currentIndex", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("serialConsole")->isVisible(); }, 2000));
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.filePath("replies #35 100%");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/replies.csv";
    QGuiApplication::clipboard()->setText("(a):\n(b) --- c");

    click("exportCsvButton");
    QObject* dialog = popup("csvFileDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 5000));
    QTest::qWait(500);
    // The dialog is a window of its own: the whole screen.
    EXPECT_TRUE(ProgramDriver::screenshot("csv-export-dialog.png"));
    // The operator types the file's path and saves.
    QFileDialog* fileDialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<QFileDialog*>(window); shown && shown->isVisible())
            fileDialog = shown;
    }
    ASSERT_NE(fileDialog, nullptr);
    auto* fileName = fileDialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(fileName, nullptr);
    fileName->setText(path);
    QTest::keyClick(fileName, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000))
        << dialog->property("file").toString().toStdString() << " " << toastTexts().join('|').toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("(a),(b),c"));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

} // namespace

namespace {

TEST_F(SceneTest, pickersAndDialogsAreReadableInEitherScheme)
{
    ASSERT_TRUE(demonstrationList());
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    struct Scheme {
        bool dark;
        const char* name;
    } schemes[] = {{true, "dark"}, {false, "light"}};
    const char* pickers[] = {"testPatternBox", "colourBox"};
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        preferences->setUseDarkScheme(scheme.dark);
        for (const char* picker : pickers) {
            click(picker);
            QObject* list = item(picker)->property("popup").value<QObject*>();
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("opened").toBool(); }, 2000)) << picker;
            expectScheme(list, scheme.dark, picker);
            expectReadable(list, picker, 8);
            screenshot(QStringLiteral("%1-%2.png").arg(QLatin1String(picker), QLatin1String(scheme.name)));
            QTest::keyClick(view.get(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !list->property("visible").toBool(); }, 2000)) << picker;
        }
        click("demoButton");
        QObject* confirmation = popup("demoConfirmation");
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation->property("opened").toBool(); }, 2000));
        expectScheme(confirmation, scheme.dark, "demoConfirmation");
        expectReadable(confirmation, "demoConfirmation", 4);
        screenshot(QStringLiteral("dialog-%1.png").arg(QLatin1String(scheme.name)));
        QMetaObject::invokeMethod(confirmation, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !confirmation->property("visible").toBool(); }, 2000));
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// Every page after the login, and the login page, with texts of every kind
// on them (a selected row, serial replies and a failed link's error, log
// lines of every level, toasts of every kind, a refused login): each text is
// readable against what lies behind it, in the scheme the scene starts with
// and after the operator switches the scheme while the page is shown, each
// way.
TEST_F(SceneTest, everyPageIsReadableInEitherSchemeAndAfterALiveSwitch)
{
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    const char* schemeName[] = {"light", "dark"};
    // The scheme the scene starts in, then a live switch each way.
    auto checkEachScheme = [&](const QString& page, size_t leastTexts, const std::function<void()>& fill) {
        const bool start = preferences->getUseDarkScheme();
        const struct {
            bool dark;
            const char* when;
        } states[] = {{start, "start"}, {!start, "switched"}, {start, "switched-back"}};
        for (const auto& state : states) {
            const QString name = QStringLiteral("readable-%1-%2-%3")
                                     .arg(page, QLatin1String(schemeName[state.dark]), QLatin1String(state.when));
            SCOPED_TRACE(name.toStdString());
            preferences->setUseDarkScheme(state.dark);
            fill();
            expectEveryTextReadable(leastTexts);
            screenshot(name + QStringLiteral(".png"));
        }
    };
    const auto nothing = [] {};

    // The login page, with a refused login's message.
    preferences->setUseDarkScheme(true);
    UIController::getInstance()->login("zorp", "not the password");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("loginError")->isVisible(); }, 2000));
    checkEachScheme(QStringLiteral("login"), 6, nothing);

    ASSERT_TRUE(demonstrationList());
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    // The upgrade file's refusal and a toast of every kind.
    item("upgradeFileError")->setProperty("shown", true);
    const auto toasts = [&] {
        if (toastTexts().size() >= 4)
            return;
        model->showToast(QStringLiteral("An error toast"), ToastType::Error, false);
        model->showToast(QStringLiteral("A warning toast"), ToastType::Warning, false);
        model->showToast(QStringLiteral("A success toast"), ToastType::Success, false);
        model->showToast(QStringLiteral("An information toast"), ToastType::Info, false);
    };

    // The serial console with replies, an error among them, and a favourite.
    item("homeTabs")->setProperty("currentIndex", 1);
    const auto checkAll = [&](Qt::CheckState state) {
        for (int row = 0; row < model->rowCount(); ++row)
            model->setData(model->item(row)->index(), state, Qt::CheckStateRole);
    };
    checkAll(Qt::Checked);
    ASSERT_EQ(model->getCheckedCount(), 256);
    click("serialConnectButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->getSerialConnectionSuccessCount() == 255; }, 5000));
    item("serialCommandField")->setProperty("text", "pwr?");
    click("sendSerialButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("serialReplies")->property("count").toInt() == 256; }, 5000));
    click("addFavouriteButton");
    // The failed link's error at the top.
    QMetaObject::invokeMethod(item("serialReplies"), "positionViewAtBeginning");
    // Two rows selected (highlighted) of the list.
    checkAll(Qt::Unchecked);
    model->setData(model->item(0)->index(), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->item(1)->index(), Qt::Checked, Qt::CheckStateRole);

    // The log with a line of every level.
    const auto logLines = [] {
        const char* levels[] = {"trace", "debug", "info", "warning", "error", "fatal"};
        for (int level = 0; level < 6; ++level) {
            LogViewerController::logMessageReceiver(QStringLiteral("A %1 line").arg(QLatin1String(levels[level])),
                                                    static_cast<QsLogging::Level>(level));
        }
    };
    logLines();

    const struct {
        const char* page;
        size_t leastTexts;
    } pages[] = {{"projectors", 150}, {"serial-console", 30}, {"log", 6}, {"support", 10}, {"preferences", 10}};
    for (int tab = 0; tab < 5; ++tab) {
        item("homeTabs")->setProperty("currentIndex", tab);
        checkEachScheme(QString::fromLatin1(pages[tab].page), pages[tab].leastTexts, toasts);
    }

    // Again from a scene made in the other scheme.
    preferences->setUseDarkScheme(!preferences->getUseDarkScheme());
    ASSERT_TRUE(makeView());
    logIn();
    ASSERT_NE(item("homeTabs"), nullptr);
    logLines();
    for (int tab = 0; tab < 5; ++tab) {
        item("homeTabs")->setProperty("currentIndex", tab);
        checkEachScheme(QStringLiteral("%1-second-scene").arg(QLatin1String(pages[tab].page)), 6, toasts);
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

TEST_F(SceneTest, toolbarHoldsStillWhileAPowerWalkRunsAndTheWalkCountsItsProjectors)
{
    ASSERT_TRUE(demonstrationList());
    DeviceListController* controller = UIController::getInstance()->getDeviceListController();
    const char* buttons[] = {"powerOnButton", "powerOffButton", "cancelPowerButton", "openShutterButton",
                             "closeShutterButton", "showIdButton", "setTimeButton", "testPatternBox",
                             "testPatternButton", "colourBox", "colourEnableButton", "rebootButton",
                             "upgradeButton", "cancelUpgradeButton", "clearUpgradeButton", "interrogationFolderField",
                             "interrogateButton", "clearInterrogationButton", "commandProgress"};
    auto places = [&] {
        std::vector<QRectF> found;
        for (const char* name : buttons) {
            QQuickItem* button = item(name);
            found.push_back(button && button->isVisible()
                                ? QRectF(button->mapToScene(QPointF(0, 0)), button->size()) : QRectF());
        }
        return found;
    };
    const std::vector<QRectF> before = places();
    EXPECT_FALSE(item("cancelPowerButton")->isEnabled());
    EXPECT_FALSE(item("powerWalkProgress")->isVisible());

    click("selectAllBox");
    click("powerOnButton");
    // The walk pauses a second after each projector it switches on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->getPowerWalkDone() >= 2; }, 10000));
    EXPECT_TRUE(item("cancelPowerButton")->isEnabled());
    EXPECT_EQ(places(), before);
    QQuickItem* progress = item("powerWalkProgress");
    EXPECT_TRUE(progress->isVisible());
    // The walk counts the units it sends to: the one with a power fault is
    // passed over.
    const int total = controller->getPowerWalkTotal();
    EXPECT_GT(total, 2);
    EXPECT_LT(total, 256);
    EXPECT_TRUE(controller->getPowerWalkOn());
    const std::string shown = progress->property("text").toString().toStdString();
    EXPECT_EQ(shown,
              QStringLiteral("Powering on %1 of %2").arg(controller->getPowerWalkDone()).arg(total).toStdString());
    screenshot(QStringLiteral("power-walk.png"));

    click("cancelPowerButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->getPowerWalkTotal() == 0; }, 5000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(item("cancelPowerButton")->isEnabled());
    EXPECT_EQ(places(), before);

    // The refused upgrade file's message shows in a place of its own too.
    item("upgradeFileField")->setProperty("text", "/nonexistent/upgrade.zip");
    click("upgradeButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("upgradeFileError")->opacity() == 1.0; }, 10000));
    EXPECT_EQ(places(), before);
    screenshot(QStringLiteral("not-an-upgrade-file.png"));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

TEST_F(SceneTest, theUsualTextsFitTheirColumnsAndACutTextShowsInFullInAToolTip)
{
    ASSERT_TRUE(demonstrationList());
    // The cells of the first row.
    auto cell = [&](const char* name) {
        QQuickItem* first = nullptr;
        std::vector<QQuickItem*> cells;
        itemsNamed(view->contentItem(), QString::fromLatin1(name), cells);
        for (QQuickItem* found : cells) {
            if (found->isVisible() && (!first || found->mapToScene(QPointF()).y() < first->mapToScene(QPointF()).y()))
                first = found;
        }
        return first;
    };
    auto cut = [&](QQuickItem* target) {
        for (QQuickItem* child : target->childItems()) {
            if (child->inherits("QQuickText"))
                return child->property("truncated").toBool();
        }
        ADD_FAILURE() << "no text in the cell";
        return false;
    };
    const QString longText = QStringLiteral("VORTANE V11.8 ENGINEERING BUILD <b>2026-12-13</b> with a very long suffix");
    struct Case {
        const char* cell;
        QString text;
        bool cut;
    } cases[] = {
        {"healthCell", QStringLiteral("Status Pending..."), false},
        {"healthCell", QStringLiteral("Connection Error"), false},
        {"healthCell", QStringLiteral("Warnings: 12"), false},
        {"softwareCell", QStringLiteral("VORTANE V11.8 ENGINEERING BUILD"), false},
        {"softwareCell", QStringLiteral("Upgrade failed (See Log)"), false},
        {"softwareCell", longText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QQuickItem* target = cell(c.cell);
        ASSERT_NE(target, nullptr);
        target->setProperty("text", c.text);
        QCoreApplication::processEvents();
        EXPECT_EQ(cut(target), c.cut);
    }

    // The pointer rests on the cut text: the tool tip shows all of it, as
    // plain text, readable.
    QQuickItem* software = cell("softwareCell");
    hover(centreOf(software));
    QPointer<QObject> tip;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tip = openPopup(view->contentItem(), QStringLiteral("cellToolTip"));
            return tip != nullptr;
        },
        3000));
    QQuickItem* content = tip->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->property("text").toString(), longText);
    EXPECT_EQ(content->property("textFormat").toInt(), Qt::PlainText);
    expectReadable(tip, "cellToolTip", 1);
    screenshot(QStringLiteral("cut-text-tooltip.png"));

    // A text that fits has no tool tip.
    software->setProperty("text", QStringLiteral("VORTANE V11.8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip || !tip->property("visible").toBool(); }, 2000));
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

    logIn();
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
    logIn();
    QQuickItem* field = item("upgradeFileField");
    ASSERT_NE(field, nullptr);
    field->setProperty("text", pipe);
    click("upgradeButton");
    // The named pipe is refused without being opened: the scene says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("upgradeFileError")->opacity() == 1.0; }, 10000));
    EXPECT_FALSE(UIController::getInstance()->isUpgradeFileCheckRunning());
    EXPECT_FALSE(busyIndicatorShown(item("upgradeFileCheckBusy")));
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

// Holds the application's task pool while it lives: one task takes the only
// thread the pool may run, so that every task started meanwhile waits. The
// pool is as it was once the holder has gone.
class TaskPoolHold {
public:
    TaskPoolHold() : m_pool(TaskPool::instance()), m_maxThreads(m_pool->maxThreadCount())
    {
        m_pool->setMaxThreadCount(1);
        m_pool->start([this] {
            m_holding.release();
            m_released.acquire();
        });
        m_holding.acquire();
    }
    ~TaskPoolHold()
    {
        release();
        m_pool->setMaxThreadCount(m_maxThreads);
    }
    void release()
    {
        if (!m_done) {
            m_done = true;
            m_released.release();
        }
    }

private:
    QThreadPool* m_pool;
    const int m_maxThreads;
    QSemaphore m_holding;
    QSemaphore m_released;
    bool m_done = false;
};

// Once an upgrade file's check has ended, and the window has drawn what
// followed it (the refusal, its toast, the button's press), the window draws
// nothing more while nothing changes: the indicator of the check does not
// turn unseen. A check that ends at once (the file is one byte) and one that
// waits its turn on the task pool, during which the indicator shows and
// turns.
TEST_F(SceneTest, afterAnUpgradeFileCheckTheWindowDrawsNothingWhileNothingChanges)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("upgrade.zip"));
    {
        QFile oneByte(file);
        ASSERT_TRUE(oneByte.open(QIODevice::WriteOnly) && oneByte.write("x", 1) == 1);
    }
    ASSERT_TRUE(logIn());
    countFrames();
    UIController* controller = UIController::getInstance();
    QQuickItem* busy = item("upgradeFileCheckBusy");
    ASSERT_NE(busy, nullptr);
    item("upgradeFileField")->setProperty("text", file);

    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a check that waits its turn" : "a check that ends at once");
        item("upgradeFileError")->setProperty("shown", false);
        std::optional<TaskPoolHold> hold;
        if (held)
            hold.emplace();
        click("upgradeButton");
        if (held) {
            ASSERT_TRUE(controller->isUpgradeFileCheckRunning());
            EXPECT_TRUE(QTest::qWaitFor([&] { return busyIndicatorShown(busy); }, 10000));
            EXPECT_TRUE(busy->property("running").toBool());
            // It turns: the window draws frame after frame.
            framesSwapped = 0;
            EXPECT_TRUE(QTest::qWaitFor([&] { return framesSwapped >= 2 * MOST_FRAMES_AT_REST; }, 20000))
                << framesSwapped;
            screenshot(QStringLiteral("upgrade-file-check-running.png"));
            hold->release();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !controller->isUpgradeFileCheckRunning() && item("upgradeFileError")->opacity() == 1.0; },
            10000));
        EXPECT_FALSE(busyIndicatorShown(busy));
        EXPECT_FALSE(busy->property("running").toBool());
        EXPECT_LE(framesAtRest(), MOST_FRAMES_AT_REST);
    }
    screenshot(QStringLiteral("upgrade-file-check-at-rest.png"));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

// The projector's web page at rest: once the page has loaded, and again
// once the operator has gone back to the list, the window draws nothing
// while nothing changes; the page's indicator does not turn unseen.
TEST_F(SceneTest, aWebPageAtRestAndClosedDrawsNothingWhileNothingChanges)
{
    const QString address = QStringLiteral("127.0.35.7");
    auto projector = fakeProjector(address);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    Belvane::Testing::HttpResponse page =
        Belvane::Testing::HttpResponse::ok("<html><head><title>Still</title></head><body>Still</body></html>");
    page.contentType = "text/html; charset=utf-8";
    projector->onHttp("GET", "/", page);
    ASSERT_NE(logInWithRow(address), nullptr);
    countFrames();

    QQuickItem* web = openWebPageOfFirstRow();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return web->property("title").toString() == "Still" && !web->property("loading").toBool(); }, 20000));
    QQuickItem* busy = item("webPageBusy");
    ASSERT_NE(busy, nullptr);
    // The view tells the scene that it has loaded after it says so when asked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !busyIndicatorShown(busy); }, 5000));
    EXPECT_LE(framesAtRest(), MOST_FRAMES_AT_REST) << "the page shown";
    ASSERT_TRUE(closeWebPage());
    EXPECT_LE(framesAtRest(), MOST_FRAMES_AT_REST) << "back at the list";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

} // namespace

namespace {

// Removing and rebooting ask first with the counts the library gives; the
// filter finds rows only by what they show; the clipboard's file dialog
// wears the scheme of the pages. Screenshots in either scheme.
TEST_F(SceneTest, removeAndRebootAskFirstInEitherScheme)
{
    ASSERT_TRUE(demonstrationList());
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    PreferencesModel* preferences = UIController::getInstance()->getPreferencesModel();
    ASSERT_EQ(model->rowCount(), 256);

    // Hidden texts find nothing: colours, thumbnail names.
    for (const char* hidden : {"#01FF67", "555555", "png"}) {
        item("filterField")->setProperty("text", hidden);
        EXPECT_EQ(item("projectorList")->property("count").toInt(), 0) << hidden;
    }
    item("filterField")->setProperty("text", "255.255.255.1");
    ASSERT_GT(item("projectorList")->property("count").toInt(), 0);

    for (int i = 0; i < 8; ++i)
        model->setData(model->item(i)->index(), 2, Qt::CheckStateRole);
    model->item(0)->setData(2 /* upgraded */, IDeviceListModel::role_UpgradeStatus);
    // The reboot question counts the rows that are not connected apart.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 8; ++i) {
                if (model->item(i)->data(IDeviceListModel::role_ReconnectionState).toInt() != DeviceListModel::Connected)
                    return false;
            }
            return true;
        },
        20000));
    item("filterField")->setProperty("text", "255.255.255.1");

    struct Scheme {
        bool dark;
        const char* name;
    } schemes[] = {{true, "dark"}, {false, "light"}};
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        preferences->setUseDarkScheme(scheme.dark);

        click("removeButton");
        QObject* remove = popup("removeConfirmation");
        ASSERT_TRUE(QTest::qWaitFor([&] { return remove->property("opened").toBool(); }, 2000));
        EXPECT_EQ(text("removeQuestion"),
                  "Remove the 7 selected projectors from the list? 6 of them are hidden by the filter. 1 selected "
                  "projector stays until its upgrade or interrogation status is cleared.");
        expectScheme(remove, scheme.dark, "removeConfirmation");
        expectReadable(remove, "removeConfirmation", 3);
        screenshot(QStringLiteral("remove-confirmation-%1.png").arg(QLatin1String(scheme.name)));
        QMetaObject::invokeMethod(remove, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !remove->property("visible").toBool(); }, 2000));
        EXPECT_EQ(model->rowCount(), 256) << "nothing goes before the operator says yes";

        click("rebootButton");
        QObject* reboot = popup("rebootConfirmation");
        ASSERT_TRUE(QTest::qWaitFor([&] { return reboot->property("opened").toBool(); }, 2000));
        EXPECT_EQ(text("rebootQuestion"),
                  "Reboot 7 of the 8 selected projectors? 1 busy Projector will be skipped: its upgrade or "
                  "interrogation status is still set.");
        expectReadable(reboot, "rebootConfirmation", 3);
        screenshot(QStringLiteral("reboot-confirmation-%1.png").arg(QLatin1String(scheme.name)));
        QMetaObject::invokeMethod(reboot, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reboot->property("visible").toBool(); }, 2000));

        // The widget windows follow the scheme.
        const QColor window = QApplication::palette().color(QPalette::Window);
        if (scheme.dark)
            EXPECT_LT(luminance(window), 0.1) << window.name().toStdString();
        else
            EXPECT_GT(luminance(window), 0.5) << window.name().toStdString();
    }

    // Yes removes the rows that go, shown or hidden.
    click("removeButton");
    QObject* remove = popup("removeConfirmation");
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->property("opened").toBool(); }, 2000));
    QMetaObject::invokeMethod(remove, "accept");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 249; }, 2000))
        << model->rowCount() << " " << toastTexts().join('|').toStdString();

    // The address field: its hint whole, and empty after a network add.
    item("filterField")->setProperty("text", "");
    QQuickItem* address = item("addressField");
    EXPECT_LE(address->property("implicitWidth").toReal(), address->width() + 0.5);
    screenshot("address-field-hint.png");
    address->setProperty("text", "127.0.7");
    click("addButton");
    EXPECT_TRUE(waitForToast("Cannot Add 249 Addresses Of 127.0.7: 256 Projectors Maximum"))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(model->rowCount(), 256);
    EXPECT_EQ(address->property("text").toString(), QString());
    screenshot("network-add-past-the-maximum.png");
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
}

} // namespace
