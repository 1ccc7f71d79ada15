import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Files dragged from the system's file manager: while they are over the
// window a drop target covers the list; dropped, they are handed on.
DropArea {
    id: area

    signal filesDropped(var urls)

    objectName: "uploadDropArea"
    keys: ["text/uri-list"]
    z: 30 // over the list, the transfers panel and the snack bar

    onEntered: drag => drag.accepted = drag.hasUrls
    onDropped: drop => {
        if (!drop.hasUrls)
            return
        drop.acceptProposedAction()
        area.filesDropped(drop.urls)
    }

    Rectangle {
        objectName: "dropTarget"
        anchors.fill: parent
        anchors.margins: 8
        visible: area.containsDrag
        radius: 8
        color: Material.theme === Material.Dark ? Qt.rgba(0.08, 0.15, 0.23, 0.94) : Qt.rgba(0.89, 0.95, 1.0, 0.94)
        border.color: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
        border.width: 2

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 8

            MaterialIcon {
                name: "upload_file"
                size: 56
                color: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "dropTargetText"
                text: "Yüklemek için dosyaları buraya bırakın"
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Layout.maximumWidth: area.width - 48
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
