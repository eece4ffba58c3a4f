// The application's log of the whole run, newest line at the bottom: the
// lines written before the page was made, then each line as it is written.
import QtQuick 2.15
import QtQuick.Controls 2.15
import com.tavrenna.LogViewerController 1.0
import "."

Pane {
    id: logView
    objectName: "logView"

    readonly property int maximumLines: LogViewerController.maximumLines
    // Trace and debug lines quieter, warnings and failures marked; fatal
    // lines bold besides.
    readonly property var levelColours: [Scheme.quietText, Scheme.quietText, Scheme.text, Scheme.warningText,
                                         Scheme.errorText, Scheme.errorText]

    ListModel { id: lines }

    // Follows the log once the earlier lines are in.
    Connections {
        id: feed
        target: LogViewerController
        enabled: false
        function onMessageAppended(message, level) {
            lines.append({ "message": message, "level": level })
            if (lines.count > logView.maximumLines)
                lines.remove(0, lines.count - logView.maximumLines)
            if (follow.checked)
                list.positionViewAtEnd()
        }
    }

    Component.onCompleted: {
        var earlier = LogViewerController.earlierLines()
        if (earlier.length > 0)
            lines.append(earlier)
        feed.enabled = true
        list.positionViewAtEnd()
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
            font.bold: model.level >= 5
            font.family: "monospace"
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
        }
    }
}
