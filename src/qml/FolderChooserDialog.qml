import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import FileManager

// The folder chooser used where the platform has no dialog of its own. The
// folder on show is the one chosen: a tap on a sub-folder opens it, the up
// button goes to the parent, and the yes button takes the folder on show.
Dialog {
    id: chooser

    property url currentFolder

    objectName: "folderChooser"
    title: "İndirme Klasörünü Seçin"
    modal: true
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 560) : 560
    height: parent ? Math.min(parent.height - 48, 520) : 520
    closePolicy: Popup.CloseOnEscape

    FolderListModel {
        id: folders

        folder: chooser.currentFolder
        showFiles: false
        showDirsFirst: true
        showHidden: false
        sortCaseSensitive: false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            spacing: 4
            Layout.fillWidth: true

            ToolButton {
                id: upButton

                objectName: "folderUp"
                // From the folder on show, not from the model's own parent:
                // that one is not known yet for the folder the chooser opens in.
                enabled: FolderPaths.parentFolder(chooser.currentFolder).toString() !== ""
                contentItem: MaterialIcon {
                    name: "arrow_upward"
                    color: upButton.enabled ? Material.foreground : Material.hintTextColor
                }
                onClicked: chooser.currentFolder = FolderPaths.parentFolder(chooser.currentFolder)
                Accessible.name: "Üst Klasör"
                ToolTip.text: "Üst Klasör"
                ToolTip.visible: hovered || visualFocus
            }
            Label {
                objectName: "folderPath"
                text: decodeURIComponent(chooser.currentFolder.toString().replace(/^file:\/\//, ""))
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                font.pixelSize: 14
                Layout.fillWidth: true
            }
        }

        ListView {
            id: list

            objectName: "folderList"
            readonly property bool listed: folders.status === FolderListModel.Ready
            clip: true
            model: folders
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: ItemDelegate {
                required property string fileName
                required property url fileUrl

                objectName: "folderEntry"
                width: list.width
                Accessible.name: fileName
                contentItem: RowLayout {
                    spacing: 16

                    MaterialIcon {
                        name: "folder"
                        color: Material.color(Material.Amber)
                    }
                    Label {
                        text: fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Accessible.ignored: true // the row itself is read by it
                    }
                }
                // Changing folder replaces this delegate: do it once the click is over.
                onClicked: {
                    const url = fileUrl
                    Qt.callLater(() => chooser.currentFolder = url)
                }
            }

            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Bu klasörde alt klasör yok."
                color: Material.secondaryTextColor
            }
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "folderCancel"
            text: "İptal"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            font.capitalization: Font.MixedCase
            Layout.bottomMargin: 8
            onClicked: chooser.reject()
        }
        Button {
            objectName: "folderAccept"
            text: "Bu Klasörü Seç"
            highlighted: true
            font.capitalization: Font.MixedCase
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: chooser.accept()
        }
    }
}
