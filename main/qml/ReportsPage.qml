// Support: the zipped log report, the application's folders, the user guide
// and a try-out of the crash reporting.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0
import com.tavrenna.Toasts 1.0
import "FileUrl.js" as FileUrl
import "."

Pane {
    id: support
    objectName: "supportPage"

    property var listModel: UIController.getDeviceListModel()
    property var listController: UIController.getDeviceListController()

    // Opens a folder with the desktop; says so when the desktop could not.
    function openFolder(url, shownPath) {
        if (!support.listController.openFolder(url))
            support.listModel.showToast(qsTr("Could not open the folder %1").arg(shownPath), ToastType.Error, false)
    }

    Dialog {
        id: crashConfirmation
        objectName: "crashConfirmation"
        anchors.centerIn: Overlay.overlay
        modal: true
        implicitWidth: 520
        title: qsTr("Try out crash reporting")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Belvane will crash on purpose and write a crash report. "
                       + "Unsaved work is lost and the connections to the projectors end.")
        }
        onAccepted: UIController.crashApplication()
    }

    ColumnLayout {
        width: Math.min(parent.width, 700)
        spacing: 12

        Label { text: qsTr("Log report"); font.pixelSize: 18 }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: reportFolder
                objectName: "reportFolderField"
                text: UIController.belvaneDir
                placeholderText: qsTr("Folder to save the report in")
                placeholderTextColor: Scheme.quietText
                Layout.fillWidth: true
            }
            Button {
                objectName: "generateReportButton"
                text: qsTr("Generate report")
                enabled: reportFolder.text !== ""
                onClicked: UIController.generateLogReport(reportFolder.text)
            }
        }

        Label { text: qsTr("Folders"); font.pixelSize: 18 }
        RowLayout {
            Button {
                objectName: "openApplicationFolderButton"
                text: qsTr("Open application folder")
                onClicked: support.openFolder(FileUrl.fromPath(UIController.belvaneDir, UIController.getCurrentDir()),
                                              UIController.belvaneDir)
            }
            Button {
                objectName: "openLogFolderButton"
                text: qsTr("Open log folder")
                onClicked: support.openFolder(UIController.logDir, UIController.logDir)
            }
            Button {
                objectName: "openCrashFolderButton"
                text: qsTr("Open crash reports folder")
                onClicked: support.openFolder(UIController.crashDir, UIController.crashDir)
            }
        }

        Label { text: qsTr("Help"); font.pixelSize: 18 }
        RowLayout {
            Button {
                objectName: "openUserGuideButton"
                text: qsTr("Open user guide")
                onClicked: UIController.openUserGuide()
            }
            Button {
                objectName: "crashTryOutButton"
                text: qsTr("Try out crash reporting…")
                onClicked: crashConfirmation.open()
            }
        }
    }
}
