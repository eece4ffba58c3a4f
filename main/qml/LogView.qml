// The application's log as it is written, newest line at the bottom.
import QtQuick 2.15
import QtQuick.Controls 2.15
import com.tavrenna.LogViewerController 1.0

Pane {
    id: logView
    objectName: "logView"

    readonly property int maximumLines: 5000
    readonly property var levelColours: ["#9e9e9e", "#9e9e9e", "#e0e0e0", "#ffb74d", "#ff5252", "#ff1744"]

    ListModel { id: lines }

    Connections {
        target: LogViewerController
        function onMessageAppended(message, level) {
            lines.append({ "message": message, "level": level })
            if (lines.count > logView.maximumLines)
                lines.remove(0, lines.count - logView.maximumLines)
            if (follow.checked)
                list.positionViewAtEnd()
        }
    }

    CheckBox {
        id: follow
        text: qsTr("Follow new lines")
        checked: true
        anchors.top: parent.top
        anchors.right: parent.right
    }

    ListView {
        id: list
        objectName: "logLines"
        anchors.top: follow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: lines
        ScrollBar.vertical: ScrollBar {}
        delegate: Text {
            width: list.width
            text: model.message
            color: logView.levelColours[Math.max(0, Math.min(5, model.level))]
            font.family: "monospace"
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
        }
    }
}
