// The scene: the login page until a correct login has made the projector
// list, then the home page.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import com.tavrenna.UIController 1.0

Page {
    id: root
    objectName: "root"

    property var preferences: UIController.getPreferencesModel()
    property bool loggedIn: false

    Material.theme: preferences.useDarkScheme ? Material.Dark : Material.Light
    Material.accent: Material.Orange

    Connections {
        target: UIController
        function onCorrectLogin() {
            console.info("Signed in as", UIController.userName)
            // Later logins find the list made by the first one (a login
            // while the first one still loads the stored list waits for it).
            if (UIController.getDeviceListModel() !== null && UIController.getDeviceListController() !== null)
                root.loggedIn = true
        }
        // The first correct login makes the projector list.
        function onLoginSuccess() {
            root.loggedIn = true
        }
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.fill: parent
        focus: true
        source: root.loggedIn ? "HomePage.qml" : "LoginPage.qml"
    }
}
