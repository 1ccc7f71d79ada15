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
            }
        }
        onTriggered: menu.chosen(rowAction, menu.entry)
    }

    // Only where it applies (file rows), ahead of the others.
    Entry {
        value: "download"
        rowAction: RowActions.Download
        iconName: "download"
        iconColor: Material.color(Material.Green)
        text: "İndir"
        visible: RowActions.applies(rowAction, menu.entry.isFolder)
        enabled: visible
        height: visible ? implicitHeight : 0
    }
    Entry {
        value: "rename"
        rowAction: RowActions.Rename
        iconName: "edit"
        iconColor: Material.color(Material.Blue)
        text: "Yeniden Adlandır"
    }
    Entry {
        value: "delete"
        rowAction: RowActions.Delete
        iconName: "delete"
        iconColor: Material.color(Material.Red)
        text: "Sil"
    }
}
