import QtQuick
import QtQuick.Controls

// A dialog's button: its text exactly as written, pressed by Space or Enter
// when it has the focus, and reached with Tab.
Button {
    id: button

    font.capitalization: Font.MixedCase
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
}
