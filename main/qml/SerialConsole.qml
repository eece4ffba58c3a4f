// Serial commands: the list of favourite commands.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.SerialCommandFavoritesModel 1.0

Pane {
    objectName: "serialConsole"

    SerialCommandFavoritesModel { id: favourites }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: commandField
                objectName: "serialCommandField"
                placeholderText: qsTr("Serial command")
                Layout.fillWidth: true
            }
            Button {
                objectName: "addFavouriteButton"
                text: qsTr("Add to favourites")
                enabled: commandField.text !== ""
                onClicked: favourites.addItem(commandField.text)
            }
        }

        Label { text: qsTr("Favourites") }

        ListView {
            objectName: "favouritesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: favourites
            delegate: ItemDelegate {
                width: ListView.view.width
                text: model.label
                onClicked: commandField.text = model.label
            }
        }
    }
}
