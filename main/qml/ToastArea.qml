// The toasts of the projector list: each message the list shows the user,
// coloured by its kind, for a few seconds at the bottom right of the window.
import QtQuick 2.15
import QtQuick.Controls 2.15
import com.tavrenna.Toasts 1.0
import "."

Item {
    id: area
    property var listModel: null
    readonly property int shownMs: 5000
    readonly property int mostShown: 6

    ListModel { id: toasts }

    Connections {
        target: area.listModel
        ignoreUnknownSignals: true
        function onShowMessageToUser(messageString, messageType) {
            toasts.append({ "message": messageString, "type": messageType })
            if (toasts.count > area.mostShown)
                toasts.remove(0, toasts.count - area.mostShown)
        }
    }

    Column {
        objectName: "toasts"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8

        Repeater {
            model: toasts
            delegate: Rectangle {
                width: 380
                height: toastText.implicitHeight + 20
                radius: 4
                color: Scheme.toastColour(model.type)
                PlainLabel {
                    id: toastText
                    anchors.fill: parent
                    anchors.margins: 10
                    text: model.message
                    color: Scheme.toastTextColour(model.type)
                    wrapMode: Text.Wrap
                }
                Timer {
                    running: true
                    interval: area.shownMs
                    onTriggered: toasts.remove(index)
                }
            }
        }
    }
}
