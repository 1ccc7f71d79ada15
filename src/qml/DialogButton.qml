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
        x: button.background ? button.background.x - 2 : 0
        y: button.background ? button.background.y - 2 : 0
        width: button.background ? button.background.width + 4 : button.width
        height: button.background ? button.background.height + 4 : button.height
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: button.Material.accentColor
        visible: button.visualFocus
    }
}
