import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// A quick look at the current file over the whole window: an image fitted
// in, a text to read, or the file's name, size and type. Left and Right go
// to the folder's previous and next file; Escape and Space close it.
Dialog {
    id: dialog

    required property FilePreview preview
    required property EntryListKeys listKeys

    // "Aç": the system's program for the stored file.
    signal openRequested(string path)
    // "İndir": the file's ordinary download.
    signal downloadRequested(string path, string name)

    objectName: "filePreview"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    modal: true
    focus: true
    padding: 0
    // Its own keys close it, so a fetch is always stopped on the way out.
    closePolicy: Popup.NoAutoClose

    AccessibleDialogName {
        dialog: dialog
        name: "Önizleme: " + dialog.preview.shownName
    }

    Connections {
        target: dialog.preview

        function onOpenChanged() {
            if (dialog.preview.isOpen) {
                dialog.listKeys.moveTo(dialog.preview.row)
                dialog.open()
            }
            else {
                dialog.close()
            }
        }
        // The file on show is the list's current row, and stays so after.
        function onFileChanged() {
            if (dialog.preview.isOpen && dialog.preview.row >= 0)
                dialog.listKeys.moveTo(dialog.preview.row)
        }
    }

    onOpened: keyScope.forceActiveFocus(Qt.OtherFocusReason)
    onClosed: {
        dialog.preview.close()
        dialog.listKeys.list.forceActiveFocus(Qt.OtherFocusReason)
    }

    header: ToolBar {
        Material.foreground: "white"

        RowLayout {
            anchors.fill: parent
            spacing: 0

            IconButton {
                objectName: "previewPrevious"
                iconName: "chevron_left"
                toolTip: "Önceki dosya"
                onClicked: dialog.preview.step(-1)
            }
            Label {
                objectName: "previewTitle"
                text: dialog.preview.shownName
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Label.ElideMiddle
                verticalAlignment: Qt.AlignVCenter
                Layout.fillWidth: true
                Accessible.ignored: true // the dialog's name says it
            }
            IconButton {
                objectName: "previewNext"
                iconName: "chevron_right"
                toolTip: "Sonraki dosya"
                onClicked: dialog.preview.step(1)
            }
            IconButton {
                objectName: "previewClose"
                iconName: "close"
                toolTip: "Kapat"
                onClicked: dialog.preview.close()
            }
        }
    }

    FocusScope {
        id: keyScope

        anchors.fill: parent
        focus: true

        Keys.onPressed: event => {
            if (event.modifiers !== Qt.NoModifier)
                return
            switch (event.key) {
            case Qt.Key_Escape:
            case Qt.Key_Space:
                dialog.preview.close()
                break
            case Qt.Key_Left:
                dialog.preview.step(-1)
                break
            case Qt.Key_Right:
                dialog.preview.step(1)
                break
            default:
                return
            }
            event.accepted = true
        }

        // Fetching: how far it is, and a way to stop.
        ColumnLayout {
            objectName: "previewFetching"
            visible: dialog.preview.phase === FilePreview.Fetching
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 12

            Label {
                text: "Önizleme yükleniyor…"
                font.pixelSize: 16
                Layout.alignment: Qt.AlignHCenter
            }
            ProgressBar {
                objectName: "previewProgress"
                from: 0
                to: 1
                value: Math.max(0, dialog.preview.progress)
                indeterminate: dialog.preview.progress < 0
                Layout.fillWidth: true
                Accessible.name: "Önizleme yükleniyor"
            }
            Label {
                objectName: "previewProgressText"
                text: dialog.preview.progressText
                color: Material.secondaryTextColor
                Layout.alignment: Qt.AlignHCenter
            }
            DialogButton {
                objectName: "previewCancel"
                text: "İptal"
                flat: true
                Accessible.description: "Kısayol: Escape"
                onClicked: dialog.preview.close()
                Layout.alignment: Qt.AlignHCenter
            }
        }

        PreviewImage {
            id: picture

            objectName: "previewImage"
            visible: dialog.preview.phase === FilePreview.Image
            image: dialog.preview.image
            anchors.fill: parent
            anchors.margins: 16

            // Read out as the file's name and pixel size.
            Item {
                x: picture.paintedRect.x
                y: picture.paintedRect.y
                width: picture.paintedRect.width
                height: picture.paintedRect.height
                Accessible.role: Accessible.Graphic
                Accessible.name: dialog.preview.description
            }
        }

        ColumnLayout {
            visible: dialog.preview.phase === FilePreview.Text
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4

            Label {
                objectName: "previewNote"
                visible: text !== ""
                text: dialog.preview.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Material.color(Material.Orange, Material.Shade800)
                Layout.fillWidth: true
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true

                TextArea {
                    objectName: "previewText"
                    text: dialog.preview.phase === FilePreview.Text ? dialog.preview.text : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    font.family: "monospace"
                    font.pixelSize: 14
                    activeFocusOnTab: true
                    Accessible.name: "İçerik: " + dialog.preview.shownName
                }
            }
        }

        // Anything else, a file past the limit, a failure: what is known, and
        // the file's other ways out.
        ColumnLayout {
            objectName: "previewInfo"
            visible: dialog.preview.phase === FilePreview.Other || dialog.preview.phase === FilePreview.TooLarge
                     || dialog.preview.phase === FilePreview.Failed
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 8

            MaterialIcon {
                name: dialog.preview.phase === FilePreview.Failed ? "error_outline" : "insert_drive_file"
                size: 64
                color: Material.secondaryTextColor
                Layout.alignment: Qt.AlignHCenter
                Accessible.ignored: true
            }
            Label {
                objectName: "previewMessage"
                visible: text !== ""
                text: dialog.preview.phase === FilePreview.Other ? "" : dialog.preview.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 16
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "previewName"
                text: "Ad: " + dialog.preview.shownName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "previewSize"
                text: "Boyut: " + dialog.preview.sizeText
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
            Label {
                objectName: "previewType"
                text: "Tür: " + dialog.preview.typeText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignHCenter

                DialogButton {
                    objectName: "previewOpen"
                    text: "Aç"
                    flat: true
                    onClicked: {
                        const path = dialog.preview.path
                        dialog.preview.close()
                        dialog.openRequested(path)
                    }
                }
                DialogButton {
                    objectName: "previewDownload"
                    text: "İndir"
                    highlighted: true
                    onClicked: {
                        const path = dialog.preview.path
                        const name = dialog.preview.name
                        dialog.preview.close()
                        dialog.downloadRequested(path, name)
                    }
                }
            }
        }
    }
}
