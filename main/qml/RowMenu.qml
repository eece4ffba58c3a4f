// The actions of one projector of the list, opened on its row with the
// right mouse button or the menu key: reconnecting it, its web page (inside
// the program or in the desktop's browser, as the preferences say), the
// folder of its interrogation packages and the maker's separate tool. Each
// is enabled only where it can work.
import QtQuick 2.15
import QtQuick.Controls 2.15
import com.tavrenna.UIController 1.0
import com.tavrenna.Toasts 1.0
import "FileUrl.js" as FileUrl

Menu {
    id: menu
    objectName: "rowMenu"
    width: 340
    // The keyboard moves into the menu, whichever way it was opened.
    focus: true
    onOpened: forceActiveFocus()

    property var listModel: null
    property var listController: null
    property var preferences: UIController.getPreferencesModel()
    property string interrogationFolder: ""

    // The row the menu was opened for.
    property string address: ""
    // Read from the file system as the menu opens.
    property bool folderExists: false
    property bool toolInstalled: false

    // The web page is to be shown inside the program.
    signal webPageRequested(string address)

    // Demonstration projectors have no web server and no separate tool;
    // without the list to ask, no address counts as a real projector's.
    readonly property bool demonstration: !listModel || listModel.isDemonstration(address)
    // The list says whether the row's link is down, as the menu opens.
    property bool linkDown: false

    function openFor(rowAddress, item, x, y) {
        address = rowAddress || ""
        linkDown = listModel !== null && listModel.canReconnect(address)
        folderExists = interrogationFolder !== "" && UIController.verifyPath(interrogationFolder)
        toolInstalled = listModel !== null && listModel.isLantrelInstalled()
        popup(item, x, y)
    }

    function openWebPage() {
        if (preferences.useExternalBrowser)
            listController.openWebUI(address)
        else
            webPageRequested(address)
    }

    function openInterrogationFolder() {
        if (!listController.openFolder(FileUrl.fromPath(interrogationFolder, UIController.getCurrentDir())))
            listModel.showToast(qsTr("Could not open the folder %1").arg(interrogationFolder), ToastType.Error, false)
    }

    MenuItem {
        objectName: "rowMenuReconnect"
        text: qsTr("Reconnect")
        enabled: menu.linkDown
        onTriggered: menu.listController.reconnect(menu.address)
    }
    MenuItem {
        objectName: "rowMenuWebPage"
        text: qsTr("Open web page")
        enabled: !menu.demonstration && menu.address !== ""
        onTriggered: menu.openWebPage()
    }
    MenuItem {
        objectName: "rowMenuFolder"
        text: qsTr("Open interrogation folder")
        enabled: menu.folderExists
        onTriggered: menu.openInterrogationFolder()
    }
    MenuItem {
        objectName: "rowMenuTool"
        text: menu.toolInstalled ? qsTr("Open in Lantrel") : qsTr("Open in Lantrel (not installed)")
        enabled: menu.toolInstalled && !menu.demonstration && menu.address !== ""
        onTriggered: menu.listController.launchLantrel(menu.address)
    }
}
