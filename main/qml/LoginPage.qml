// Login with one of the application's accounts; a refused login is shown
// under the fields.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0
import "."

FocusScope {
    id: page
    objectName: "loginPage"

    Component.onCompleted: userNameField.forceActiveFocus()

    function submit() {
        errorLabel.text = ""
        statusLabel.text = ""
        UIController.login(userNameField.text, passwordField.text)
    }

    Connections {
        target: UIController
        // The first login loads the stored projector list before the list
        // shows.
        function onCorrectLogin() {
            statusLabel.text = qsTr("Opening the projector list…")
        }
        function onIncorrectLogin() {
            errorLabel.text = qsTr("Incorrect user name or password.")
            console.warn("Login refused")
            passwordField.text = ""
            passwordField.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 380
        spacing: 12

        Label {
            text: qsTr("Tavrenna Belvane")
            font.pixelSize: 32
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: qsTr("Version %1").arg(ContextProperty_ApplicationVersion)
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
        }
        TextField {
            id: userNameField
            objectName: "userNameField"
            placeholderText: qsTr("User name")
            placeholderTextColor: Scheme.quietText
            focus: true
            Layout.fillWidth: true
            onAccepted: passwordField.forceActiveFocus()
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            placeholderText: qsTr("Password")
            placeholderTextColor: Scheme.quietText
            echoMode: TextInput.Password
            Layout.fillWidth: true
            onAccepted: page.submit()
        }
        Button {
            objectName: "loginButton"
            text: qsTr("Log in")
            highlighted: true
            // White on the accent colour needs its darker shade.
            Material.accent: Scheme.strongAccent
            Layout.fillWidth: true
            onClicked: page.submit()
        }
        Label {
            id: statusLabel
            objectName: "loginStatus"
            visible: text !== ""
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            id: errorLabel
            objectName: "loginError"
            color: Scheme.errorText
            visible: text !== ""
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
