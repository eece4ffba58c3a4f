// The user's preferences, within the ranges the preferences model gives.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0

Pane {
    objectName: "preferencesPage"
    property var preferences: UIController.getPreferencesModel()

    GridLayout {
        columns: 2
        columnSpacing: 24
        rowSpacing: 8

        Label { text: qsTr("Dark colour scheme") }
        Switch {
            checked: preferences.useDarkScheme
            onToggled: preferences.useDarkScheme = checked
        }
        Label { text: qsTr("Open web pages in the external browser") }
        Switch {
            checked: preferences.useExternalBrowser
            onToggled: preferences.useExternalBrowser = checked
        }
        Label { text: qsTr("Connection time-out (s)") }
        SpinBox {
            from: preferences.connectionTimeoutMin
            to: preferences.connectionTimeoutMax
            value: preferences.connectionTimeout
            editable: true
            onValueModified: preferences.connectionTimeout = value
        }
        Label { text: qsTr("Delay between projectors at power on (s)") }
        SpinBox {
            from: preferences.powerOnDelayMin
            to: preferences.powerOnDelayMax
            value: preferences.powerOnDelay
            editable: true
            onValueModified: preferences.powerOnDelay = value
        }
        Label { text: qsTr("Simultaneous file transfers") }
        SpinBox {
            from: preferences.simultaneousFileTransfersMin
            to: preferences.simultaneousFileTransfersMax
            value: preferences.simultaneousFileTransfers
            editable: true
            onValueModified: preferences.simultaneousFileTransfers = value
        }
        Label { text: qsTr("Detailed command logging") }
        Switch {
            checked: preferences.detailedLogging
            onToggled: preferences.detailedLogging = checked
        }
        Item { width: 1; height: 1 }
        Button {
            text: qsTr("Restore defaults")
            onClicked: preferences.restoreDefaults()
        }
    }
}
