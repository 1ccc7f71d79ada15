import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// What is selected and what can be done to it, along the bottom of the
// list while any row is selected: "3 öğe seçili · 12.4 MB", "İndir", "Sil"
// and a button that clears the selection.
Pane {
    id: bar

    required property EntryListModel entries
    property string downloadHint
    property bool canPreview: false // exactly one file selected
    property string previewHint
    property string deleteHint
    property string clearHint
    property string openHint
    property bool canOpen: false // exactly one file is selected

    signal openRequested
    signal downloadRequested
    signal previewRequested
    signal deleteRequested
    signal clearRequested

    objectName: "selectionBar"
    visible: entries.selectedCount > 0
    height: 56
    padding: 0
    leftPadding: 16
    rightPadding: 4
    Material.elevation: 8
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Seçim"

    // A line along the top: the shadow alone is faint on a light page.
    Rectangle {
        x: -bar.leftPadding
        width: bar.width
        height: 1
        color: Material.dividerColor
    }

    RowLayout {
        anchors.fill: parent
        spacing: 4

        Label {
            objectName: "selectionText"
            text: bar.entries.selectionText
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        DialogButton {
            objectName: "selectionPreview"
            visible: bar.canPreview
            text: "Önizle"
            flat: true
            Material.foreground: Material.color(Material.Blue)
            Accessible.description: bar.previewHint
            onClicked: bar.previewRequested()
        }
        DialogButton {
            objectName: "selectionOpen"
            text: "Aç"
            visible: bar.canOpen
            flat: true
            Material.foreground: Material.color(Material.Blue)
            Accessible.name: "Aç"
            Accessible.description: bar.openHint
            onClicked: bar.openRequested()
        }
        DialogButton {
            objectName: "selectionDownload"
            text: "İndir"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Accessible.description: bar.downloadHint
            onClicked: bar.downloadRequested()
        }
        DialogButton {
            objectName: "selectionDelete"
            text: "Sil"
            flat: true
            Material.foreground: Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Accessible.description: bar.deleteHint
            onClicked: bar.deleteRequested()
        }
        ToolButton {
            objectName: "selectionClear"
            focusPolicy: Qt.StrongFocus
            contentItem: MaterialIcon {
                name: "close"
                color: Material.secondaryTextColor
            }
            Accessible.name: "Seçimi temizle"
            Accessible.description: bar.clearHint
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 500
            onClicked: bar.clearRequested()
        }
    }
}
