// A label for text that comes from outside the scene (a projector, a file,
// the operator): always shown as the characters it holds, never read as
// markup, so it can neither style itself nor make the scene load anything.
import QtQuick 2.15
import QtQuick.Controls 2.15

Label {
    textFormat: Text.PlainText
}
