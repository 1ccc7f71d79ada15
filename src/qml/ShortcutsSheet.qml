import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The "Klavye kısayolları" sheet (F1): every shortcut and what it does.
Dialog {
    id: sheet

    property var lines: []

    objectName: "shortcutsSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 560, 560)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Klavye kısayolları"

    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 24
            rowSpacing: 8

            Repeater {
                // Keys in the first column, what they do in the second.
                model: {
                    const cells = []
                    for (const line of sheet.lines)
                        cells.push({ "text": line.keys, "isKeys": true }, { "text": line.action, "isKeys": false })
                    return cells
                }

                Label {
                    required property var modelData

                    objectName: modelData.isKeys ? "shortcutKeys" : "shortcutAction"
                    text: modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: modelData.isKeys ? Font.Medium : Font.Normal
                    wrapMode: Text.Wrap
                    Layout.fillWidth: !modelData.isKeys
                    Layout.maximumWidth: modelData.isKeys ? 300 : -1
                }
            }
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: closeButton

            objectName: "shortcutsClose"
            text: "Kapat"
            flat: true
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: sheet.close()
        }
    }
}
