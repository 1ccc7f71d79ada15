import QtQuick
import QtQuick.Controls

// A tool-bar button showing one icon, with its tooltip.
ToolButton {
    id: button

    property string iconName
    property string toolTip

    contentItem: MaterialIcon {
        name: button.iconName
        color: button.Material.foreground
    }
    focusPolicy: Qt.TabFocus
    Accessible.name: toolTip
    ToolTip.text: toolTip
    ToolTip.visible: toolTip !== "" && (hovered || visualFocus)
    ToolTip.delay: 500
}
