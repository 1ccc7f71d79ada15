import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// Asked when the window is closed while transfers run: only "Çık" quits.
Dialog {
    id: dialog

    signal quitChosen

    objectName: "quitDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    AccessibleDialogName {
        dialog: dialog
        name: question.text
    }

    Label {
        id: question

        objectName: "quitMessage"
        width: parent.width
        text: "Aktarımlar sürüyor. Çıkılsın mı?"
        wrapMode: Text.WordWrap
        font.pixelSize: 16
        color: Material.secondaryTextColor
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "quitCancel"
            text: "İptal"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            font.capitalization: Font.MixedCase
            Layout.bottomMargin: 8
            onClicked: dialog.close()
        }
        Button {
            objectName: "quitAccept"
            text: "Çık"
            highlighted: true
            font.capitalization: Font.MixedCase
            Material.accent: Material.Red
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: {
                dialog.close()
                dialog.quitChosen()
            }
        }
    }
}
