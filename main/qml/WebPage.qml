// A projector's web page inside the program, over the whole window: the
// address it shows, a reload, and the way back to the list. The page stays
// on the projector: a link, a script or a new window that leads to any other
// address is not followed (the library's ProjectorPageCheck decides), the
// page stays as it was, and the toolbar says what was not opened. Nor does
// anything the page asks for reach another host (images, scripts, frames,
// styles, XHR, redirects, WebSockets...): the web engine sends all of it
// through the program's proxy, which forwards only to this projector while
// the ProjectorRequestGuard has the view, and the toolbar says how many
// requests the proxy refused. WebRTC sends nothing past the proxy either.
// The proxy serves the view's engine alone, which answers its challenge
// through the guard. The web engine is only made while a page is open, and
// each opening starts with a profile of its own, kept in memory: nothing an
// earlier visit left (cache, cookies, storage, service workers, permanent
// redirects) decides what this one shows or where it goes.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import QtWebEngine 1.10
import com.tavrenna.ProjectorPageCheck 1.0
import com.tavrenna.ProjectorRequestGuard 1.0
import "."

Popup {
    id: webPage
    objectName: "webPage"

    // The projector whose page is shown.
    property string address: ""
    // The projector list, which tells the demonstration projectors.
    property var listModel: null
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

    // What the page last asked for and did not get, until it opens one of
    // the projector's own pages.
    property string refusal: ""
    readonly property string homeUrl: "http://" + address

    function show(projectorAddress) {
        // Demonstration projectors have no web server to ask; without the
        // list to ask, no address counts as a real projector's.
        if (!listModel || listModel.isDemonstration(String(projectorAddress)))
            return
        address = projectorAddress
        refusal = ""
        open()
    }

    // True when the view may open url: a page of this projector.
    function allows(url) {
        return pageCheck.isProjectorPage(url, webPage.address)
    }

    // The page chooses the URL: only its start is shown.
    readonly property int mostShownUrl: 500

    function refuse(url) {
        var shown = String(url)
        if (shown.length > mostShownUrl)
            shown = shown.substring(0, mostShownUrl) + "…"
        refusal = qsTr("Not opened: %1 is not this projector's page").arg(shown)
        console.warn("Web page of", address, "did not open", shown)
    }

    ProjectorPageCheck { id: pageCheck }

    // Has the view while one is made, from before its first page.
    ProjectorRequestGuard {
        id: requestGuard
        address: webPage.address
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            Material.primary: Scheme.toolBar
            Material.foreground: Scheme.toolBarText
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Button {
                    objectName: "webPageBack"
                    // The page's colours, not the bar's.
                    Material.background: Scheme.background
                    Material.foreground: Scheme.text
                    text: qsTr("Back to the list")
                    onClicked: webPage.close()
                }
                Button {
                    objectName: "webPageReload"
                    // The page's colours, not the bar's.
                    Material.background: Scheme.background
                    Material.foreground: Scheme.text
                    text: qsTr("Reload")
                    enabled: webPage.view !== null && requestGuard.guarding
                    // Back to the projector's first page should the view
                    // ever be anywhere else.
                    onClicked: {
                        webPage.refusal = ""
                        if (webPage.allows(webPage.view.url))
                            webPage.view.reload()
                        else
                            webPage.view.url = webPage.homeUrl
                    }
                }
                Label {
                    objectName: "webPageAddress"
                    text: webPage.view !== null && String(webPage.view.url) !== ""
                          ? String(webPage.view.url) : webPage.homeUrl
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.preferredWidth: Math.min(implicitWidth, webPage.width * 0.4)
                }
                // Takes the rest of the bar, empty or not, so that nothing
                // after it moves.
                PlainLabel {
                    objectName: "webPageRefusal"
                    text: webPage.refusal
                    elide: Text.ElideMiddle
                    font.bold: true
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "webPageBlocked"
                    text: requestGuard.blockedCount === 0 ? ""
                          : requestGuard.blockedCount === 1 ? qsTr("1 request to another host blocked")
                          : qsTr("%1 requests to other hosts blocked").arg(requestGuard.blockedCount)
                }
                PlaceKeepingBusyIndicator {
                    objectName: "webPageBusy"
                    running: webPage.view !== null && webPage.view.loading
                }
            }
        }

        Loader {
            id: viewLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: webPage.visible && webPage.address !== ""
            // The guard first: the page is asked for only then, and only
            // while the guard holds it to the projector.
            onLoaded: {
                requestGuard.view = item
                if (requestGuard.guarding)
                    item.url = webPage.homeUrl
                else
                    webPage.refusal = qsTr("Not opened: the program cannot keep the page to the projector")
            }
            onItemChanged: {
                if (item === null)
                    requestGuard.view = null
            }
            sourceComponent: Component {
                WebEngineView {
                    id: webView
                    objectName: "webPageView"
                    // Made and gone with the view, never on disk.
                    profile: WebEngineProfile {
                        offTheRecord: true
                    }
                    // No WebRTC traffic past the proxy: neither UDP of its
                    // own nor the addresses of other interfaces.
                    settings.webRTCPublicInterfacesOnly: true
                    // Only the projector's own pages open here; what a
                    // frame inside the page loads is the proxy's to judge.
                    onNavigationRequested: function(request) {
                        if (!request.isMainFrame)
                            return
                        if (webPage.allows(request.url)) {
                            webPage.refusal = ""
                            return
                        }
                        request.action = WebEngineNavigationRequest.IgnoreRequest
                        webPage.refuse(request.url)
                    }
                    // The proxy's challenge is the guard's to answer; a
                    // projector's own login is left to the view.
                    onAuthenticationDialogRequested: function(request) {
                        requestGuard.answerProxyChallenge(request)
                    }
                    // A page's new windows open in place, under the same
                    // rule; a refused one is never made.
                    onNewViewRequested: function(request) {
                        if (webPage.allows(request.requestedUrl))
                            request.openIn(webView)
                        else
                            webPage.refuse(request.requestedUrl)
                    }
                }
            }
        }
    }
}
