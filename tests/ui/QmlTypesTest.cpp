// Every QML type and singleton the library registers loads in a QML engine.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/ui/UIController.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

TEST(QmlTypes, everyRegisteredTypeAndSingletonLoads)
{
    UIController::getInstance(); // registers everything
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick 2.15
import com.tavrenna.ProxyModels 1.0
import com.tavrenna.LicensesAgreementModel 1.0
import com.tavrenna.ItemMultiSelector 1.0
import com.tavrenna.SerialCommandFavoritesModel 1.0
import com.tavrenna.Toasts 1.0
import com.tavrenna.UpgradeStatus 1.0
import com.tavrenna.InterrogatorStatus 1.0
import com.tavrenna.StatusColour 1.0
import com.tavrenna.ColourEnableColours 1.0
import com.tavrenna.UIController 1.0
import com.tavrenna.LogViewerController 1.0
import com.tavrenna.TestPatternModel 1.0

Item {
    property var made: [
        Qt.createQmlObject('import com.tavrenna.ProxyModels 1.0; SortFilterProxyModel {}', this),
        Qt.createQmlObject('import com.tavrenna.ProxyModels 1.0; TestPatternFilterProxyModel {}', this),
        Qt.createQmlObject('import com.tavrenna.LicensesAgreementModel 1.0; LicensesAgreementModel {}', this),
        Qt.createQmlObject('import com.tavrenna.ItemMultiSelector 1.0; ItemMultiSelector {}', this),
        Qt.createQmlObject('import com.tavrenna.SerialCommandFavoritesModel 1.0; SerialCommandFavoritesModel {}', this),
        Qt.createQmlObject('import com.tavrenna.Toasts 1.0; ToastType {}', this),
        Qt.createQmlObject('import com.tavrenna.UpgradeStatus 1.0; UpgradeStatus {}', this),
        Qt.createQmlObject('import com.tavrenna.InterrogatorStatus 1.0; InterrogatorStatus {}', this),
        Qt.createQmlObject('import com.tavrenna.StatusColour 1.0; StatusColour {}', this),
        Qt.createQmlObject('import com.tavrenna.ColourEnableColours 1.0; ColourEnableColours {}', this)
    ]
    property int madeCount: made.filter(function(o) { return o !== null }).length
    property int success: ToastType.Success
    property int uploading: UpgradeStatus.UploadInProgress
    property int downloading: InterrogatorStatus.DownloadInProgress
    property int magenta: ColourEnableColours.Magenta
    property bool controllerReady: UIController.isReleaseBuild
    property string belvaneDir: UIController.belvaneDir
    property bool logViewer: LogViewerController !== null
    property bool preferences: UIController.getPreferencesModel() !== null
    property bool testPatterns: TestPatternModel !== null && TestPatternModel.rowCount() >= 0
    property bool noListBeforeLogin: UIController.getDeviceListModel() === null
                                     && UIController.getDeviceListController() === null
}
)",
                      QUrl("qrc:/types-test.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("madeCount").toInt(), 10);
    EXPECT_EQ(root->property("success").toInt(), 3);
    EXPECT_EQ(root->property("uploading").toInt(), 100);
    EXPECT_EQ(root->property("downloading").toInt(), 101);
    EXPECT_EQ(root->property("magenta").toInt(), 6);
    EXPECT_TRUE(root->property("controllerReady").toBool());
    EXPECT_FALSE(root->property("belvaneDir").toString().isEmpty());
    EXPECT_TRUE(root->property("logViewer").toBool());
    EXPECT_TRUE(root->property("preferences").toBool());
    EXPECT_TRUE(root->property("testPatterns").toBool());
    EXPECT_TRUE(root->property("noListBeforeLogin").toBool());

    // The engine hands the singleton back, it does not own it.
    EXPECT_EQ(UIController::singletonProvider(&engine, &engine), UIController::getInstance());
}

TEST(QmlTypes, projectorListAndItsControllerReachTheSceneAfterLogin)
{
    UIController::getInstance()->login("zorp", "zorp");
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick 2.15
import com.tavrenna.UIController 1.0

Item {
    property var list: UIController.getDeviceListModel()
    property var controller: UIController.getDeviceListController()
    property int count: list.count
    property int checked: list.checkedCount
    property int progressMax: list.progressMax
    property int searchCount: controller.searchCount
    property int delayed: controller.delayedCommandState
    function demo() { list.addFakes() }
}
)",
                          QUrl("qrc:/list-test.qml"));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(root->property("count").toInt(), 0);
        EXPECT_EQ(root->property("checked").toInt(), 0);
        EXPECT_EQ(root->property("progressMax").toInt(), 0);
        EXPECT_EQ(root->property("searchCount").toInt(), 0);
        EXPECT_EQ(root->property("delayed").toInt(), int(DeviceListController::finished));
        QMetaObject::invokeMethod(root.get(), "demo");
        EXPECT_EQ(root->property("count").toInt(), 256);
    }
    // The engine did not take them: they go with the UI controller.
    ASSERT_NE(UIController::getInstance()->getDeviceListModel(), nullptr);
    EXPECT_EQ(UIController::getInstance()->getDeviceListModel()->rowCount(), 256);
    UIController::destroyInstance();
}

} // namespace
