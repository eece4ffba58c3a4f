// The scene: the login page until a correct login has made the projector
// list, then the home page.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Window 2.15
import com.tavrenna.UIController 1.0
import "."

Page {
    id: root
    objectName: "root"

    property var preferences: UIController.getPreferencesModel()
    property bool loggedIn: false

    readonly property int scheme: Scheme.theme
    readonly property color accent: Scheme.accent
    Material.theme: scheme
    Material.accent: accent

    // Popups (the pickers' lists, menus, dialogs, tool tips) take their
    // colours from the window they open in, not from the item that opens
    // them: the window carries the scheme too.
    Window.onWindowChanged: {
        if (!Window.window)
            return
        Window.window.Material.theme = Qt.binding(function() { return root.scheme })
        Window.window.Material.accent = Qt.binding(function() { return root.accent })
    }

    Connections {
        target: UIController
        function onCorrectLogin() {
            // The log goes into reports: it names no account.
            console.info("Signed in")
            // Later logins find the list made by the first one (a login
            // while the first one still loads the stored list waits for it).
            if (UIController.getDeviceListModel() !== null && UIController.getDeviceListController() !== null)
                root.loggedIn = true
        }
        // The first correct login makes the projector list. The home page
        // is built on the next turn of the event loop: the window answers in
        // between, so the login's check and the page's build never hold it
        // as one.
        function onLoginSuccess() {
            Qt.callLater(function() { root.loggedIn = true })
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
