import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A dialog's button: its text exactly as written, pressed by Space or Enter
// when it has the focus, and reached with Tab.
Button {
    id: button

    font.capitalization: Font.MixedCase
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    // The style's own focus shade is hard to see on a raised button: a ring
    // shows which button Enter and Space will press.
    Rectangle {
        objectName: "focusRing"
        // Around the drawn button with a hair of space, dark on a raised
        // (coloured) button where a ring of the accent colour would vanish.
        // From the insets, not the background's geometry: reading that back
        // made a binding loop.
        x: button.leftInset - 3
        y: button.topInset - 3
        width: button.width - button.leftInset - button.rightInset + 6
        height: button.height - button.topInset - button.bottomInset + 6
        radius: 5
        color: "transparent"
        border.width: 2
        border.color: button.highlighted ? button.Material.primaryTextColor : button.Material.accentColor
        visible: button.visualFocus
    }
}
