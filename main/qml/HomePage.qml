// After login: the projector list, the serial console, the log, support
// and the preferences, with the list's toasts over them.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0
import "."

Page {
    id: home
    objectName: "homePage"

    header: ToolBar {
        Material.primary: Scheme.toolBar
        Material.foreground: Scheme.toolBarText
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            Label {
                text: qsTr("Tavrenna Belvane")
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: "signedInAs"
                text: qsTr("Signed in as %1").arg(UIController.userName)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "homeTabs"
            Layout.fillWidth: true
            TabButton { text: qsTr("Projectors") }
            TabButton { text: qsTr("Serial Console") }
            TabButton { text: qsTr("Log") }
            TabButton { text: qsTr("Support") }
            TabButton { text: qsTr("Preferences") }
        }

        StackLayout {
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true
            ProjectorsPage {}
            SerialConsole {}
            LogView {}
            ReportsPage {}
            PreferencesPage {}
        }
    }

    ToastArea {
        anchors.fill: parent
        listModel: UIController.getDeviceListModel()
    }
}
