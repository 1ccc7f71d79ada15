import QtQuick
import QtQuick.Controls

// A tool-bar button showing one icon, with its tooltip.
ToolButton {
    id: button

    property string iconName
    property string toolTip
    // A dialog or menu opened over the button takes the focus: its tool tip
    // goes, even with the pointer still resting where the button is.
    readonly property bool covered: {
        for (let item = Window.activeFocusItem; item; item = item.parent) {
            if (item === Overlay.overlay)
                return true
        }
        return false
    }

    contentItem: MaterialIcon {
        name: button.iconName
        color: button.Material.foreground
    }
    focusPolicy: Qt.TabFocus
    Accessible.name: toolTip
    ToolTip.text: toolTip
    ToolTip.visible: toolTip !== "" && (hovered || visualFocus) && !covered
    ToolTip.delay: 500
}
