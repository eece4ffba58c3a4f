// The scene: the login page until a correct login, then the home page.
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
            root.loggedIn = true
            console.info("Signed in as", UIController.userName)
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
