import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// Asked when the window is closed while transfers run, or while a file
// opened with the system's program holds changes the store doesn't have:
// only "Çık" (or "Yüklemeden çık") quits at once; "Yükle ve çık" uploads first.
Dialog {
    id: dialog

    property bool changedCopies: false

    signal quitChosen
    signal uploadAndQuitChosen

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
        text: dialog.changedCopies
              ? "Açılan dosyalarda depoya yüklenmemiş değişiklikler var. Çıkmadan önce yüklensin mi?"
              : "Aktarımlar sürüyor. Çıkılsın mı?"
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
            objectName: "quitUpload"
            visible: dialog.changedCopies
            text: "Yükle ve çık"
            flat: true
            Material.foreground: Material.color(Material.Blue)
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Layout.bottomMargin: 8
            onClicked: {
                dialog.close()
                dialog.uploadAndQuitChosen()
            }
        }
        Button {
            objectName: "quitAccept"
            text: dialog.changedCopies ? "Yüklemeden çık" : "Çık"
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
