// A busy indicator that keeps its place in a row while idle, and is not
// shown at all then. The style only fades a stopped indicator out, and its
// spinner turns for as long as it is shown: a stop that comes before the
// fade-in has begun leaves it shown at no opacity, turning unseen, and the
// window drawing frame after frame for nothing.
import QtQuick 2.15
import QtQuick.Controls 2.15

Item {
    property alias running: indicator.running
    implicitWidth: 32
    implicitHeight: 32

    BusyIndicator {
        id: indicator
        anchors.fill: parent
        visible: running
    }
}
