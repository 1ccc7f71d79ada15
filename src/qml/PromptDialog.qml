import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// The modal yes/no dialog the screen's flows ask through: a name to type or
// a confirmation. Only the yes button answers yes; every other way of
// closing (the flat button, Escape, a click outside) is a no.
Dialog {
    id: dialog

    property var request: null // shown until the dialog has closed
    property var waiting: []
    property bool yesChosen: false
    property bool alternativeChosen: false
    property bool keepBothChosen: false

    function ask(newRequest) {
        if (request) {
            waiting.push(newRequest) // one question at a time, in the order asked
            return
        }
        request = newRequest
        yesChosen = false
        alternativeChosen = false
        keepBothChosen = false
        nameField.text = request.text
        nameField.cursorPosition = nameField.text.length
        open()
    }

    // The answer goes out once the dialog has closed, however it closed.
    function answerAndMoveOn() {
        const current = request
        request = null
        if (current && alternativeChosen)
            current.finishAlternative()
        else if (current && keepBothChosen)
            current.finishKeepBoth()
        else if (current)
            current.finish(yesChosen, nameField.text)
        yesChosen = false
        alternativeChosen = false
        keepBothChosen = false
        if (waiting.length > 0)
            Qt.callLater(() => ask(waiting.shift()))
    }

    objectName: "promptDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: request ? request.title : ""

    AccessibleDialogName {
        dialog: dialog
        name: dialog.request ? dialog.request.title || dialog.request.message : ""
    }

    // A name dialog starts in its field; a confirmation on "İptal", so a
    // stray Enter answers no.
    onOpened: {
        if (nameField.visible)
            nameField.forceActiveFocus(Qt.TabFocusReason)
        else
            cancelButton.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: answerAndMoveOn()

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: "promptMessage"
            visible: dialog.request !== null && !dialog.request.hasField
            text: dialog.request ? dialog.request.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap // a long name without spaces breaks too
            font.pixelSize: 16
            color: Material.secondaryTextColor
            Layout.fillWidth: true
        }
        TextField {
            id: nameField

            objectName: "promptField"
            visible: dialog.request !== null && dialog.request.hasField
            placeholderText: dialog.request ? dialog.request.placeholder : ""
            selectByMouse: true
            Layout.fillWidth: true
            Accessible.name: placeholderText
            // The field gives its placeholder as its description too: read once.
            Accessible.onDescriptionChanged: if (Accessible.description !== "") Accessible.description = ""
            // Enter does not confirm: only the yes button does.
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: cancelButton

            objectName: "promptCancel"
            text: dialog.request && dialog.request.rejectLabel !== "" ? dialog.request.rejectLabel : "İptal"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.bottomMargin: 8
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "promptAlternative"
            visible: dialog.request !== null && dialog.request.alternativeLabel !== ""
            text: dialog.request ? dialog.request.alternativeLabel : ""
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.bottomMargin: 8
            onClicked: {
                dialog.alternativeChosen = true
                dialog.close()
            }
        }
        DialogButton {
            objectName: "promptKeepBoth"
            visible: dialog.request !== null && dialog.request.keepBothLabel !== ""
            text: dialog.request ? dialog.request.keepBothLabel : ""
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.bottomMargin: 8
            onClicked: {
                dialog.keepBothChosen = true
                dialog.close()
            }
        }
        DialogButton {
            objectName: "promptAccept"
            text: dialog.request ? dialog.request.acceptLabel : ""
            highlighted: true
            Material.accent: dialog.request && dialog.request.destructive ? Material.Red : Material.Blue
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: {
                dialog.yesChosen = true
                dialog.close()
            }
        }
    }
}
