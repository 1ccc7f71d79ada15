import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// The transfers in flight and those just finished, in a card along the
// bottom of the screen. Hidden when there is none; its rows can be folded
// away under the header.
Pane {
    id: panel

    required property var transfers // TransferListModel
    property bool expanded: true
    readonly property int rowsShownAtMost: 3

    objectName: "transfersPanel"
    visible: transfers.count > 0
    padding: 0
    Material.elevation: 8
    contentWidth: width
    contentHeight: column.implicitHeight
    // Shown again for a new transfer, it must not read out how an old one ended.
    onVisibleChanged: if (!visible) endAlert.clear()

    // Screen readers hear how each transfer of a batch ended (the snack bar
    // tells the batch's outcome as counts, and that of a single transfer);
    // from the model, since a row may end before its delegate exists.
    AccessibleAlert {
        id: endAlert

        objectName: "transferAlert"
        anchors.fill: parent
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Connections {
        target: panel.transfers
        function onEnded(announcement) { endAlert.announce(announcement) }
    }

    Column {
        id: column

        width: panel.width

        RowLayout {
            id: header

            width: parent.width
            height: 48
            spacing: 0

            Label {
                objectName: "transfersTitle"
                text: "Aktarımlar (" + panel.transfers.count + ")"
                font.pixelSize: 14
                font.weight: Font.Medium
                leftPadding: 16
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "transfersToggle"
                focusPolicy: Qt.StrongFocus
                contentItem: MaterialIcon {
                    name: panel.expanded ? "expand_more" : "expand_less"
                    color: Material.secondaryTextColor
                }
                Accessible.name: panel.expanded ? "Aktarımları gizle" : "Aktarımları göster"
                onClicked: panel.expanded = !panel.expanded
            }
        }

        Rectangle {
            visible: panel.expanded
            width: parent.width
            height: 1
            color: Material.dividerColor
        }

        ListView {
            id: list

            objectName: "transferList"
            visible: panel.expanded
            width: parent.width
            // A few rows, then it scrolls.
            height: visible ? Math.min(contentHeight, 72 * panel.rowsShownAtMost + 36) : 0
            model: panel.transfers
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: TransferRow {
                width: list.width
                onCancelRequested: panel.transfers.cancel(index)
                onShowInFolderRequested: panel.transfers.showInFolder(index)
            }
        }
    }
}
