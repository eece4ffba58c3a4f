// A projector's web page inside the program, over the whole window: the
// address it shows, a reload, and the way back to the list. The page stays
// on the projector: links to other addresses are not followed. The web
// engine is only made while a page is open.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtWebEngine 1.10

Popup {
    id: webPage
    objectName: "webPage"

    // The projector whose page is shown.
    property string address: ""
    readonly property var view: viewLoader.item

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true

    function show(projectorAddress) {
        // Demonstration projectors have no web server to ask.
        if (String(projectorAddress).startsWith("255.255.255."))
            return
        address = projectorAddress
        open()
    }

    // The host of a URL text, or "" where it has none.
    function hostOf(url) {
        var match = /^[a-z][a-z0-9+.-]*:\/\/([^\/?#:@]+)/i.exec(String(url))
        return match ? match[1].toLowerCase() : ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Button {
                    objectName: "webPageBack"
                    text: qsTr("Back to the list")
                    onClicked: webPage.close()
                }
                Button {
                    text: qsTr("Reload")
                    enabled: webPage.view !== null
                    onClicked: webPage.view.reload()
                }
                Label {
                    objectName: "webPageAddress"
                    text: webPage.view !== null && String(webPage.view.url) !== ""
                          ? String(webPage.view.url) : "http://" + webPage.address
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                BusyIndicator {
                    running: webPage.view !== null && webPage.view.loading
                    Layout.preferredHeight: 32
                    Layout.preferredWidth: 32
                }
            }
        }

        Loader {
            id: viewLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: webPage.visible && webPage.address !== ""
            sourceComponent: Component {
                WebEngineView {
                    id: webView
                    objectName: "webPageView"
                    url: "http://" + webPage.address
                    // Only the projector's own pages open here.
                    onNavigationRequested: function(request) {
                        if (webPage.hostOf(request.url) !== webPage.address.toLowerCase())
                            request.action = WebEngineNavigationRequest.IgnoreRequest
                    }
                    // A page's new windows open in place, under the same rule.
                    onNewViewRequested: function(request) { request.openIn(webView) }
                }
            }
        }
    }
}
