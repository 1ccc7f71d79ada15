import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// A row's properties: name, store path, size. A folder's size is worked out
// on request by listing everything in it; closing the dialog stops that.
Dialog {
    id: dialog

    property var entry: ({}) // FileManagerScreenState.currentRowDetails()

    function show(details) {
        if (details.path === undefined)
            return // no current row
        counter.cancel()
        entry = details
        open()
    }

    objectName: "propertiesDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 440, 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Özellikler"

    AccessibleDialogName {
        dialog: dialog
        name: "Özellikler: " + (dialog.entry.shownName || "")
    }

    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: counter.cancel()

    FolderSizeCounter {
        id: counter

        // Focus stays in the dialog when the button that has it goes away.
        onChanged: if (!running && cancelCountButton.activeFocus) computeButton.forceActiveFocus(Qt.TabFocusReason)
    }

    component Field: ColumnLayout {
        required property string label
        required property string value
        property string name

        spacing: 0
        Layout.fillWidth: true

        Label {
            text: parent.label
            font.pixelSize: 12
            color: Material.secondaryTextColor
            Accessible.ignored: true
        }
        Label {
            objectName: parent.name
            text: parent.value
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.pixelSize: 15
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: parent.label + ": " + text
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Field {
            name: "propertiesName"
            label: "Ad"
            value: dialog.entry.shownName || ""
        }
        Field {
            name: "propertiesPath"
            label: "Yol"
            value: dialog.entry.shownPath || ""
        }
        Field {
            name: "propertiesType"
            label: "Tür"
            value: dialog.entry.isFolder ? "Klasör" : "Dosya"
        }
        Field {
            name: "propertiesSize"
            visible: !dialog.entry.isFolder
            label: "Boyut"
            value: dialog.entry.isFolder ? "" : dialog.entry.sizeBytes + (dialog.entry.sizeText ? " (" + dialog.entry.sizeText + ")" : "")
        }
        Field {
            name: "propertiesContents"
            visible: dialog.entry.isFolder === true && counter.text !== ""
            label: "Boyut"
            value: counter.text
        }
        RowLayout {
            visible: dialog.entry.isFolder === true
            spacing: 8

            DialogButton {
                id: computeButton

                objectName: "computeSizeButton"
                visible: !counter.running
                text: "Boyutu hesapla"
                Accessible.name: text
                onClicked: {
                    counter.start(dialog.entry.path)
                    cancelCountButton.forceActiveFocus(Qt.TabFocusReason) // the pressed button goes away
                }
            }
            DialogButton {
                id: cancelCountButton

                objectName: "cancelSizeButton"
                visible: counter.running
                text: "İptal"
                flat: true
                Accessible.name: "Hesaplamayı iptal et"
                onClicked: counter.cancel()
            }
            BusyIndicator {
                visible: counter.running
                running: visible
                implicitWidth: 32
                implicitHeight: 32
                Accessible.ignored: true
            }
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: closeButton

            objectName: "propertiesClose"
            text: "Kapat"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: dialog.close()
        }
    }
}
