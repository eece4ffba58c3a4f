// The colours of the scheme the operator chose (dark or light; a preference
// that may change while a page is shown), for every page. Each comes from
// the Material palette of that scheme, chosen so that a text in it stays
// readable (at least 4.5:1) on the scheme's backgrounds; no page holds a
// colour of its own. The singleton "Scheme" of the scene's folder.
pragma Singleton
import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import com.tavrenna.UIController 1.0
import com.tavrenna.Toasts 1.0

QtObject {
    id: scheme

    readonly property bool dark: UIController.getPreferencesModel().useDarkScheme
    readonly property int theme: dark ? Material.Dark : Material.Light
    Material.theme: theme

    // Texts on a coloured ground: light on a dark one, dark on a light one.
    readonly property color lightText: Material.color(Material.Grey, Material.Shade50)
    readonly property color darkText: Material.color(Material.Grey, Material.Shade900)

    // The page's background and its texts.
    readonly property color background: Material.backgroundColor
    readonly property color text: Material.foreground
    // Texts of less weight (hints in empty fields, the log's details).
    readonly property color quietText: Material.color(Material.Grey, dark ? Material.Shade400 : Material.Shade700)
    // Texts that warn or tell of a failure.
    readonly property color warningText: dark ? Material.color(Material.Orange, Material.Shade200)
                                              : Material.color(Material.DeepOrange, Material.Shade900)
    readonly property color errorText: Material.color(Material.Red, dark ? Material.Shade200 : Material.Shade900)
    // Orange reads well on the dark scheme's greys; on the light scheme's
    // white, texts in the accent colour need a darker shade.
    readonly property color accent: dark ? Material.color(Material.Orange, Material.Shade200)
                                         : Material.color(Material.DeepOrange, Material.Shade900)
    // The accent as the ground of a white text (a highlighted button).
    readonly property color strongAccent: Material.color(Material.DeepOrange, Material.Shade900)

    // The title bars (over the pages, over a web page): the same in either
    // scheme.
    readonly property color toolBar: Material.color(Material.Indigo, Material.Shade500)
    readonly property color toolBarText: lightText

    // The toasts keep their colours in either scheme: a coloured ground by
    // their kind, with light or dark text as it needs.
    function toastColour(type) {
        switch (type) {
        case ToastType.Error: return Material.color(Material.Red, Material.Shade800)
        case ToastType.Warning: return Material.color(Material.Orange, Material.Shade800)
        case ToastType.Success: return Material.color(Material.Green, Material.Shade800)
        }
        return Material.color(Material.BlueGrey, Material.Shade700)
    }
    function toastTextColour(type) {
        return type === ToastType.Warning ? darkText : lightText
    }
}
