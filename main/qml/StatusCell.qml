// One cell of the projector list: a text, with a coloured dot before it
// when the status has a colour, or a progress bar under it while a transfer
// runs (progress from 0 to 100; -1 shows none). A text that the column cuts
// shows in full in a tool tip while the pointer rests on the cell.
import QtQuick 2.15
import QtQuick.Controls 2.15
import "."

Item {
    id: cell
    property string text: ""
    property string dotColour: ""
    property int progress: -1
    height: parent ? parent.height : 36

    Rectangle {
        id: dot
        visible: cell.dotColour !== ""
        width: 10
        height: 10
        radius: 5
        color: cell.dotColour !== "" ? cell.dotColour : "transparent"
        border.color: Scheme.quietText
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainLabel {
        id: label
        anchors.left: dot.visible ? dot.right : parent.left
        anchors.leftMargin: dot.visible ? 6 : 0
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: bar.visible ? -6 : 0
        text: cell.text
        elide: Text.ElideRight
    }
    // Takes the pointer's hover only while the text is cut (the row keeps
    // its own hover otherwise) and never a button.
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: label.truncated
        acceptedButtons: Qt.NoButton
    }
    Loader {
        anchors.fill: parent
        active: hover.containsMouse && label.truncated
        sourceComponent: ToolTip {
            objectName: "cellToolTip"
            visible: true
            delay: 400
            width: Math.min(implicitWidth, 640)
            contentItem: Label {
                text: cell.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }
    ProgressBar {
        id: bar
        visible: cell.progress >= 0
        from: 0
        to: 100
        value: Math.max(0, cell.progress)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
    }
}
