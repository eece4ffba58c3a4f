// Serial commands to the selected projectors: connecting their serial
// links, sending a command, the replies, and the list of favourite commands.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0
import com.tavrenna.SerialCommandFavoritesModel 1.0
import com.tavrenna.Toasts 1.0
import Qt.labs.platform 1.1 as Platform
import "FileUrl.js" as FileUrl
import "."

Pane {
    id: serialPage
    objectName: "serialConsole"

    property var listModel: UIController.getDeviceListModel()
    property var listController: UIController.getDeviceListController()
    readonly property int maximumReplies: 2000
    // The most reply text the console keeps, in characters, whatever the
    // number of replies; the oldest replies go first.
    readonly property int maximumReplyText: 1024 * 1024
    // The characters of the replies kept.
    property int replyText: 0

    SerialCommandFavoritesModel {
        id: favourites
        onItemRefused: function(reason) {
            if (serialPage.listModel)
                serialPage.listModel.showToast(reason, ToastType.Warning, false)
        }
    }

    // Where the clipboard's text is saved as a CSV file.
    Platform.FileDialog {
        id: csvDialog
        objectName: "csvFileDialog"
        title: qsTr("Export the clipboard as CSV")
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: [qsTr("CSV files (*.csv)"), qsTr("All files (*)")]
        defaultSuffix: "csv"
        onAccepted: serialPage.listController.saveCSVFileFromClipboard(FileUrl.toPath(file))
    }
    ListModel { id: replies }

    function send() {
        if (commandField.text !== "" && serialPage.listController)
            serialPage.listController.sendSerialCommand(commandField.text)
    }

    Connections {
        target: serialPage.listModel
        ignoreUnknownSignals: true
        function onSerialResponse(header, response, error) {
            // A reply longer than all the console keeps keeps its beginning.
            var text = response.length > serialPage.maximumReplyText
                    ? response.substring(0, serialPage.maximumReplyText) : response
            replies.append({ "header": header, "response": text, "error": error })
            serialPage.replyText += text.length
            var dropped = 0
            var freed = 0
            while (replies.count - dropped > serialPage.maximumReplies
                   || serialPage.replyText - freed > serialPage.maximumReplyText) {
                freed += replies.get(dropped).response.length
                ++dropped
            }
            if (dropped > 0) {
                replies.remove(0, dropped)
                serialPage.replyText -= freed
            }
            // Replies that come together are laid out once, as the view
            // shows them, not one by one as each arrives.
            Qt.callLater(serialPage.showLatest)
        }
    }

    function showLatest() {
        replyList.positionViewAtEnd()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "serialConnectButton"
                    text: qsTr("Connect selected")
                    enabled: serialPage.listController !== null
                    onClicked: serialPage.listController.connectSerialCommunicators()
                }
                Button {
                    objectName: "serialDisconnectButton"
                    text: qsTr("Disconnect")
                    enabled: serialPage.listController !== null
                    onClicked: serialPage.listController.disconnectSerialCommunicators()
                }
                Label {
                    text: serialPage.listModel
                          ? qsTr("%1 connected").arg(serialPage.listModel.serialConnectionSuccessCount) : ""
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "exportCsvButton"
                    text: qsTr("Export clipboard as CSV…")
                    enabled: serialPage.listController !== null
                    onClicked: csvDialog.open()
                }
                Button {
                    text: qsTr("Clear")
                    onClicked: {
                        replies.clear()
                        serialPage.replyText = 0
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: commandField
                    objectName: "serialCommandField"
                    placeholderText: qsTr("Serial command")
                    placeholderTextColor: Scheme.quietText
                    selectByMouse: true
                    Layout.fillWidth: true
                    onAccepted: serialPage.send()
                }
                Button {
                    objectName: "sendSerialButton"
                    text: qsTr("Send")
                    enabled: commandField.text !== "" && serialPage.listController !== null
                    onClicked: serialPage.send()
                }
                Button {
                    objectName: "addFavouriteButton"
                    text: qsTr("Add to favourites")
                    enabled: commandField.text !== ""
                    onClicked: favourites.addItem(commandField.text)
                }
            }

            ListView {
                id: replyList
                objectName: "serialReplies"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: replies
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    width: replyList.width
                    // The header holds the projector's name.
                    PlainLabel {
                        width: parent.width
                        text: model.header
                        color: model.error ? Scheme.errorText : Scheme.text
                        font.family: "monospace"
                        wrapMode: Text.WrapAnywhere
                    }
                    // The library escapes the reply and marks only its line
                    // breaks: the reply's own line ends (but a last one) and
                    // the break between parenthesised answers.
                    Text {
                        width: parent.width
                        text: model.response
                        color: model.error ? Scheme.errorText : Scheme.text
                        font.family: "monospace"
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.StyledText
                    }
                }
            }
        }

        ColumnLayout {
            Layout.preferredWidth: 360
            Layout.fillHeight: true

            Label { text: qsTr("Favourites") }

            ListView {
                objectName: "favouritesList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: favourites
                delegate: ItemDelegate {
                    id: favourite
                    width: ListView.view.width
                    text: model.label
                    contentItem: PlainLabel {
                        text: favourite.text
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: commandField.text = model.label
                }
            }
        }
    }
}
