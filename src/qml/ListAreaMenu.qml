import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The menu of the list's empty area: what the folder on show can take.
Menu {
    id: menu

    property var hints: ({}) // each entry's shortcut, read out with it

    signal newFolder()
    signal uploadFile()
    signal uploadFolder()
    signal paste()
    signal reload()

    objectName: "listAreaMenu"

    component Entry: MenuItem {
        id: item

        required property string value
        required property string iconName

        objectName: "areaMenu_" + value
        Accessible.description: menu.hints[value] || ""
        Accessible.onPressAction: if (enabled) triggered()
        font.capitalization: Font.MixedCase
        contentItem: RowLayout {
            spacing: 16

            MaterialIcon {
                objectName: "areaMenuIcon"
                name: item.iconName
                color: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            }
            Label {
                text: item.text
                font: item.font
                Layout.fillWidth: true
                Accessible.ignored: true // the entry itself is read
            }
        }
    }

    Entry {
        value: "newFolder"
        iconName: "create_new_folder"
        text: "Yeni Klasör"
        onTriggered: menu.newFolder()
    }
    Entry {
        value: "upload"
        iconName: "upload_file"
        text: "Dosya Yükle"
        onTriggered: menu.uploadFile()
    }
    Entry {
        value: "uploadFolder"
        iconName: "upload"
        text: "Klasör Yükle"
        onTriggered: menu.uploadFolder()
    }
    Entry {
        value: "paste"
        iconName: "content_paste"
        text: "Yapıştır"
        onTriggered: menu.paste()
    }
    Entry {
        value: "refresh"
        iconName: "refresh"
        text: "Yenile"
        onTriggered: menu.reload()
    }
}
