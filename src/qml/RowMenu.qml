import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// The pop-up menu of a row's trailing button. One menu serves every row:
// a folder of many thousands of rows builds no menu per row.
Menu {
    id: menu

    property var entry: ({ "name": "", "path": "", "isFolder": true })
    property var hints: ({}) // each entry's shortcut, read out with it

    // The action chosen (RowActions.Action) and the row it was opened for;
    // closing without a choice sends nothing.
    signal chosen(int action, var entry)

    objectName: "rowMenu"

    function openFor(button, rowEntry) {
        entry = rowEntry
        popup(button, button.width - width, 0) // over its button, as Material menus open
    }

    component Entry: MenuItem {
        id: item

        required property string value
        required property int rowAction
        required property string iconName
        required property color iconColor

        objectName: "menu_" + value
        Accessible.description: menu.hints[value] || ""
        Accessible.onPressAction: if (enabled) triggered()
        font.capitalization: Font.MixedCase
        contentItem: RowLayout {
            spacing: 16

            MaterialIcon {
                name: item.iconName
                color: item.iconColor
            }
            Label {
                text: item.text
                font: item.font
                Layout.fillWidth: true
                Accessible.ignored: true // the entry itself is read
            }
        }
        onTriggered: menu.chosen(rowAction, menu.entry)
    }

    // The style's own list, its scroll indicator kept out of the accessibility
    // tree: a screen reader met it as an unnamed item among the entries.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window
                        ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height
                        : false
        clip: true
        currentIndex: menu.currentIndex

        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }
    }

    // Only where it applies (file rows), ahead of the others.
    Entry {
        value: "download"
        rowAction: RowActions.Download
        iconName: "download"
        iconColor: Material.color(Material.Green, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
        text: "İndir"
        visible: RowActions.applies(rowAction, menu.entry.isFolder)
        enabled: visible
        height: visible ? implicitHeight : 0
    }
    Entry {
        value: "rename"
        rowAction: RowActions.Rename
        iconName: "edit"
        iconColor: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
        text: "Yeniden Adlandır"
    }
    Entry {
        value: "delete"
        rowAction: RowActions.Delete
        iconName: "delete"
        iconColor: Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
        text: "Sil"
    }
}
