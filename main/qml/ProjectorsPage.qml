// The projector list: adding, removing, the network search and the
// demonstration projectors; the commands to the checked projectors, firmware
// upgrades and interrogations with their progress; one row per projector
// with its check box and status columns.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import com.tavrenna.UIController 1.0
import com.tavrenna.ProxyModels 1.0
import com.tavrenna.ItemMultiSelector 1.0
import com.tavrenna.UpgradeStatus 1.0
import com.tavrenna.InterrogatorStatus 1.0
import com.tavrenna.ColourEnableColours 1.0
import com.tavrenna.TestPatternModel 1.0
import com.tavrenna.Toasts 1.0
import "."

Pane {
    id: page
    objectName: "projectorsPage"
    padding: 8

    property var listModel: UIController.getDeviceListModel()
    property var listController: UIController.getDeviceListController()

    // The controller's delayed-command states.
    readonly property int delayedRunning: 1
    readonly property int delayedCanceled: 2

    readonly property var columns: [
        { title: "", width: 44 },
        { title: qsTr("IP address"), width: 130 },
        { title: qsTr("Name"), width: 220 },
        { title: qsTr("ID"), width: 44 },
        { title: qsTr("Power"), width: 150 },
        { title: qsTr("Health"), width: 160 },
        { title: qsTr("Shutter"), width: 110 },
        { title: qsTr("Software"), width: 280 },
        { title: qsTr("Test pattern"), width: 180 },
        { title: qsTr("Colour"), width: 90 },
        { title: qsTr("Upgrade"), width: 160 },
        { title: qsTr("Interrogation"), width: 160 }
    ]

    ColourEnableColours { id: colourNames }
    // Select-all and the header box act on the rows the filter shows; hidden
    // rows keep their check state.
    ItemMultiSelector { id: selector; sourceModel: rows }
    Connections {
        target: selector
        function onBusyRowsLeftAsTheyWere(count, text) {
            page.listModel.showToast(text, ToastType.Info, false)
        }
    }

    SortFilterProxyModel {
        id: rows
        objectName: "projectorRows"
        source: page.listModel
        filterString: filterField.text
        // Only what the rows show is matched.
        filterRoles: page.listModel.shownTextRoles()
        filterSyntax: SortFilterProxyModel.FixedString
        filterCaseSensitivity: Qt.CaseInsensitive
    }

    TestPatternFilterProxyModel {
        id: testPatterns
        sourceModel: TestPatternModel
    }

    // "256 projectors, 13 shown, 13 selected": the rows shown only while a
    // filter is set; the selected ones are all checked rows, shown or not,
    // since every command reaches them all.
    function summaryText(total, shown, selected, filtered) {
        var text = total === 1 ? qsTr("1 projector") : qsTr("%1 projectors").arg(total)
        if (filtered)
            text += qsTr(", %1 shown").arg(shown)
        return text + qsTr(", %1 selected").arg(selected)
    }

    function isColourIndex(value) {
        return value !== undefined && value !== null && value >= ColourEnableColours.White
               && value <= ColourEnableColours.Black
    }

    // The actions of one row, and the web page they may open in the scene.
    RowMenu {
        id: rowMenu
        listModel: page.listModel
        listController: page.listController
        interrogationFolder: interrogationFolderField.text
        onWebPageRequested: webPage.show(address)
        // The keyboard goes back to the list.
        onClosed: if (!webPage.visible) list.forceActiveFocus()
    }
    WebPage {
        id: webPage
        listModel: page.listModel
    }

    // Opens the row menu of shown row `row` at x, y of item.
    function openRowMenu(row, item, x, y) {
        if (row < 0 || row >= rows.count)
            return
        list.currentIndex = row
        var shown = rows.get(row)
        // The menu belongs to the page, not to the row's delegate, which the
        // list may make anew while the menu is open.
        var at = item.mapToItem(page, x, y)
        rowMenu.openFor(shown.role_IPAddress, page, at.x, at.y)
    }

    Dialog {
        id: demoConfirmation
        objectName: "demoConfirmation"
        anchors.centerIn: Overlay.overlay
        modal: true
        implicitWidth: 480
        title: qsTr("Demonstration mode")
        standardButtons: Dialog.Ok | Dialog.Cancel
        // Asked of the list as the dialog opens.
        property string question: ""
        Label {
            objectName: "demoQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            text: demoConfirmation.question
        }
        onAccepted: page.listModel.addFakes()
    }

    Dialog {
        id: rebootConfirmation
        objectName: "rebootConfirmation"
        anchors.centerIn: Overlay.overlay
        modal: true
        implicitWidth: 480
        title: qsTr("Reboot")
        standardButtons: Dialog.Ok | Dialog.Cancel
        // Asked of the controller as the dialog opens.
        property string question: ""
        Label {
            objectName: "rebootQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            text: rebootConfirmation.question
        }
        onAccepted: page.listController.reboot()
    }

    Dialog {
        id: removeConfirmation
        objectName: "removeConfirmation"
        anchors.centerIn: Overlay.overlay
        modal: true
        implicitWidth: 480
        title: qsTr("Remove selected")
        standardButtons: Dialog.Ok | Dialog.Cancel
        // Asked of the list as the dialog opens.
        property string question: ""
        Label {
            objectName: "removeQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            text: removeConfirmation.question
        }
        onAccepted: page.listModel.removeCheckedEntries()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        // The list itself.
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: addressField
                objectName: "addressField"
                placeholderText: qsTr("IP address (three parts add all 256)")
                placeholderTextColor: Scheme.quietText
                selectByMouse: true
                // Wide enough for the whole hint.
                Layout.preferredWidth: 330
                onAccepted: addButton.clicked()
            }
            Button {
                id: addButton
                objectName: "addButton"
                text: qsTr("&Add")
                onClicked: {
                    if (page.listModel.addEntry(addressField.text.trim()))
                        addressField.text = ""
                }
            }
            Button {
                objectName: "removeButton"
                text: qsTr("&Remove selected")
                enabled: page.listModel.checkedCount > 0
                onClicked: {
                    // Nothing goes before the operator has said yes; when no
                    // row would go, the list says why at once.
                    var question = page.listModel.removalQuestion(rows)
                    if (question === "") {
                        page.listModel.removeCheckedEntries()
                    } else {
                        removeConfirmation.question = question
                        removeConfirmation.open()
                    }
                }
            }
            Button {
                objectName: "searchButton"
                text: qsTr("&Search network")
                onClicked: {
                    // Without the DNS-SD responder a search would find nothing.
                    if (page.listController.isBonjourProcessRunning())
                        page.listController.broadcastSearch()
                    else
                        page.listModel.showToast(qsTr("Network search not started: the DNS-SD responder service is not running"),
                                                 ToastType.Error, false)
                }
            }
            Button {
                objectName: "demoButton"
                text: qsTr("&Demonstration mode")
                onClicked: {
                    if (page.listModel.count > 0) {
                        demoConfirmation.question = page.listModel.demonstrationQuestion()
                        demoConfirmation.open()
                    }
                    else
                        page.listModel.addFakes()
                }
            }
            Item { Layout.fillWidth: true }
            TextField {
                id: filterField
                objectName: "filterField"
                placeholderText: qsTr("Filter")
                placeholderTextColor: Scheme.quietText
                selectByMouse: true
                Layout.preferredWidth: 220
            }
        }

        // Commands to the selected projectors.
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "powerOnButton"
                text: qsTr("Power on")
                onClicked: page.listController.setPower(true)
            }
            Button {
                objectName: "powerOffButton"
                text: qsTr("Power off")
                onClicked: page.listController.setPower(false)
            }
            Button {
                objectName: "cancelPowerButton"
                text: qsTr("Cancel power")
                // Always in its place, so that no button moves while a walk runs.
                enabled: page.listController.delayedCommandState === page.delayedRunning
                onClicked: page.listController.delayedCommandState = page.delayedCanceled
            }
            Button {
                objectName: "openShutterButton"
                text: qsTr("Open shutter")
                onClicked: page.listController.setShutter(false)
            }
            Button {
                objectName: "closeShutterButton"
                text: qsTr("Close shutter")
                onClicked: page.listController.setShutter(true)
            }
            Button {
                objectName: "showIdButton"
                text: qsTr("Show ID")
                onClicked: page.listController.showID()
            }
            Button {
                objectName: "setTimeButton"
                text: qsTr("Set time")
                onClicked: page.listController.setTime()
            }
            ComboBox {
                id: testPatternBox
                objectName: "testPatternBox"
                model: testPatterns
                textRole: "role_Description"
                displayText: count > 0 ? currentText : qsTr("No test patterns")
                Layout.preferredWidth: 220
                // The patterns arrive as the projectors connect.
                onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0
                delegate: ItemDelegate {
                    id: patternChoice
                    width: testPatternBox.width
                    text: model.role_Description
                    highlighted: testPatternBox.highlightedIndex === index
                    contentItem: PlainLabel {
                        text: patternChoice.text
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Button {
                objectName: "testPatternButton"
                text: qsTr("Test pattern")
                enabled: testPatternBox.currentIndex >= 0 && testPatternBox.count > 0
                onClicked: page.listController.setTestPattern(
                               testPatterns.data(testPatterns.index(testPatternBox.currentIndex, 0), Qt.UserRole))
            }
            ComboBox {
                id: colourBox
                objectName: "colourBox"
                model: 8
                displayText: colourNames.indexToString(currentIndex)
                delegate: ItemDelegate {
                    width: colourBox.width
                    text: colourNames.indexToString(index)
                }
                Layout.preferredWidth: 130
            }
            Button {
                objectName: "colourEnableButton"
                text: qsTr("Colour enable")
                onClicked: page.listController.setColourEnable(colourBox.currentIndex)
            }
            Button {
                objectName: "rebootButton"
                text: qsTr("Reboot")
                enabled: page.listModel.checkedCount > 0
                onClicked: {
                    rebootConfirmation.question = page.listController.rebootQuestion()
                    rebootConfirmation.open()
                }
            }
        }

        // Firmware upgrades and interrogations.
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: upgradeFileField
                objectName: "upgradeFileField"
                placeholderText: qsTr("Upgrade file (.zip)")
                placeholderTextColor: Scheme.quietText
                selectByMouse: true
                Layout.preferredWidth: 300
            }
            Button {
                objectName: "upgradeButton"
                text: qsTr("Upgrade")
                // The file is checked off the GUI thread; the upgrade waits for the outcome.
                enabled: upgradeFileField.text !== "" && !UIController.upgradeFileCheckRunning
                onClicked: {
                    upgradeFileError.shown = false
                    UIController.checkUpgradeFile(upgradeFileField.text)
                }
            }
            Connections {
                target: UIController
                function onUpgradeFileChecked(filePath, accepted) {
                    upgradeFileError.shown = !accepted
                    if (accepted)
                        page.listController.upgrade(filePath)
                }
            }
            // Keeps its place while idle, like the error after it.
            PlaceKeepingBusyIndicator {
                objectName: "upgradeFileCheckBusy"
                running: UIController.upgradeFileCheckRunning
            }
            Label {
                id: upgradeFileError
                objectName: "upgradeFileError"
                text: qsTr("Not an upgrade file")
                color: Scheme.errorText
                // Keeps its place while hidden, so that the buttons after it
                // stay where they are.
                property bool shown: false
                opacity: shown ? 1 : 0
            }
            Button {
                objectName: "cancelUpgradeButton"
                text: qsTr("Cancel upgrade")
                enabled: page.listModel.uploadsInProgress || page.listModel.upgradesInProgress
                onClicked: page.listController.cancelUpgrade()
            }
            Button {
                objectName: "clearUpgradeButton"
                text: qsTr("Clear upgrade status")
                onClicked: page.listController.clearUpgradeStatii()
            }
            ToolSeparator {}
            TextField {
                id: interrogationFolderField
                objectName: "interrogationFolderField"
                text: UIController.belvaneDir
                placeholderText: qsTr("Folder for interrogation packages")
                placeholderTextColor: Scheme.quietText
                selectByMouse: true
                Layout.preferredWidth: 300
            }
            Button {
                objectName: "interrogateButton"
                text: qsTr("Interrogate")
                enabled: interrogationFolderField.text !== ""
                onClicked: {
                    if (UIController.verifyPath(interrogationFolderField.text))
                        page.listController.interrogate(interrogationFolderField.text)
                    else
                        page.listModel.showToast(qsTr("Interrogation folder does not exist: %1")
                                                 .arg(interrogationFolderField.text), ToastType.Error, false)
                }
            }
            Button {
                objectName: "clearInterrogationButton"
                text: qsTr("Clear interrogation status")
                onClicked: page.listController.clearInterrogatorStatii()
            }
        }

        // What the list and its commands are doing.
        RowLayout {
            Layout.fillWidth: true
            spacing: 24
            Label {
                objectName: "listSummary"
                text: page.summaryText(page.listModel.count, rows.count, page.listModel.checkedCount,
                                       filterField.text !== "")
            }
            Label {
                text: qsTr("Found on the network: %1").arg(page.listController.searchCount)
                visible: page.listController.searchCount > 0
            }
            Label {
                visible: page.listModel.uploadsInProgress || page.listModel.upgradesInProgress
                text: qsTr("Upgrades in progress")
            }
            Label {
                visible: page.listModel.downloadsInProgress || page.listModel.interrogatorsInProgress
                text: qsTr("Interrogations in progress")
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "powerWalkProgress"
                visible: page.listController.powerWalkTotal > 0
                text: (page.listController.powerWalkOn ? qsTr("Powering on %1 of %2") : qsTr("Powering off %1 of %2"))
                      .arg(page.listController.powerWalkDone).arg(page.listController.powerWalkTotal)
            }
            ProgressBar {
                objectName: "commandProgress"
                // Keeps its place while hidden: the walk's count beside it stays still.
                opacity: page.listModel.progressMax > 0 && page.listModel.progress > 0 ? 1 : 0
                from: 0
                to: Math.max(1, page.listModel.progressMax)
                value: page.listModel.progress
                Layout.preferredWidth: 300
            }
        }

        // The header of the list, with the check box that selects all.
        Row {
            Layout.fillWidth: true
            CheckBox {
                objectName: "selectAllBox"
                width: page.columns[0].width
                anchors.verticalCenter: parent.verticalCenter
                tristate: true
                checkState: selector.selectAllState
                nextCheckState: function() {
                    selector.toggleSelectAll()
                    return selector.selectAllState
                }
            }
            Repeater {
                model: page.columns.slice(1)
                delegate: Label {
                    width: modelData.width
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.title
                    font.bold: true
                }
            }
        }

        ListView {
            id: list
            objectName: "projectorList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: rows
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            // The menu key, or Shift+F10, opens the current row's menu.
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Menu
                        || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    if (list.currentItem)
                        page.openRowMenu(list.currentIndex, list.currentItem, 0, list.currentItem.height)
                    event.accepted = true
                }
            }
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            delegate: ItemDelegate {
                id: rowItem
                width: list.width
                height: 36
                padding: 0
                highlighted: !!model.role_Checked
                onClicked: {
                    list.currentIndex = index
                    list.forceActiveFocus()
                    selector.toggleRow(index)
                }

                // The right mouse button opens the row's menu.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: function(mouse) { page.openRowMenu(index, rowItem, mouse.x, mouse.y) }
                }
                // The current row, while the list has the keyboard.
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: rowItem.Material.accent
                    visible: rowItem.ListView.isCurrentItem && list.activeFocus
                }

                Row {
                    anchors.fill: parent
                    CheckBox {
                        width: page.columns[0].width
                        anchors.verticalCenter: parent.verticalCenter
                        checked: !!model.role_Checked
                        onToggled: selector.toggleRow(index)
                    }
                    StatusCell { width: page.columns[1].width; text: model.role_IPAddress }
                    StatusCell { width: page.columns[2].width; text: model.role_Name || "" }
                    StatusCell { width: page.columns[3].width; text: model.role_ID !== undefined ? model.role_ID : "" }
                    StatusCell {
                        width: page.columns[4].width
                        text: model.role_PowerString || ""
                        dotColour: model.role_PowerColour || ""
                    }
                    StatusCell {
                        objectName: "healthCell"
                        width: page.columns[5].width
                        text: model.role_HealthString || ""
                        dotColour: model.role_HealthColour || ""
                    }
                    StatusCell {
                        width: page.columns[6].width
                        text: model.role_ShutterString || ""
                        dotColour: model.role_ShutterColour || ""
                    }
                    StatusCell { objectName: "softwareCell"; width: page.columns[7].width; text: model.role_SoftwareString || "" }
                    StatusCell { width: page.columns[8].width; text: model.role_TestPatternDescription || "" }
                    StatusCell {
                        objectName: "colourCell"
                        width: page.columns[9].width
                        text: model.role_ColourEnableString || ""
                        dotColour: page.isColourIndex(model.role_ColourEnable)
                                   ? colourNames.indexToColour(model.role_ColourEnable) : ""
                    }
                    StatusCell {
                        objectName: "upgradeCell"
                        width: page.columns[10].width
                        text: model.role_UpgradeString || ""
                        progress: model.role_UpgradeStatus === UpgradeStatus.UploadInProgress
                                  ? (model.role_UploadProgress || 0)
                                  : model.role_UpgradeStatus === UpgradeStatus.UpgradeInProgress
                                    ? (model.role_UpgradeProgress || 0) : -1
                    }
                    StatusCell {
                        objectName: "interrogationCell"
                        width: page.columns[11].width
                        text: model.role_InterrogatorString || ""
                        progress: model.role_InterrogatorStatus === InterrogatorStatus.InterrogationInProgress
                                  ? (model.role_InterrogatorProgress || 0)
                                  : model.role_InterrogatorStatus === InterrogatorStatus.DownloadInProgress
                                    ? (model.role_DownloadProgress || 0) : -1
                    }
                }
            }
        }
    }
}
