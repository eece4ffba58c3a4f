// Support: the zipped log report, the crash reports folder and the user guide.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0

Pane {
    objectName: "supportPage"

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
                Layout.fillWidth: true
            }
            Button {
                objectName: "generateReportButton"
                text: qsTr("Generate report")
                enabled: reportFolder.text !== ""
                onClicked: UIController.generateLogReport(reportFolder.text)
            }
        }
        Button {
            text: qsTr("Open crash reports folder")
            onClicked: Qt.openUrlExternally(UIController.crashDir)
        }
        Button {
            text: qsTr("Open user guide")
            onClicked: UIController.openUserGuide()
        }
    }
}
