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
    property int openJobs: 0 // job rows opened to their files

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
            // A few rows, then it scrolls; a job opened to its files may
            // take more of the screen.
            readonly property real closedHeight: 72 * panel.rowsShownAtMost + 36
            readonly property real openHeight: Math.max(closedHeight, panel.parent ? panel.parent.height * 0.6 : 0)
            height: visible ? Math.min(contentHeight, panel.openJobs > 0 ? openHeight : closedHeight) : 0
            model: panel.transfers
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // A job's row or a single transfer's.
            delegate: Loader {
                id: entry

                required property int index
                required property bool isJob
                required property var model

                width: list.width
                sourceComponent: isJob ? jobRow : transferRow

                Component {
                    id: transferRow

                    TransferRow {
                        index: entry.index
                        name: entry.model.name
                        isUpload: entry.model.isUpload
                        phase: entry.model.phase
                        fraction: entry.model.fraction
                        detailsText: entry.model.detailsText
                        canShowInFolder: entry.model.canShowInFolder
                        onCancelRequested: panel.transfers.cancel(index)
                        onShowInFolderRequested: panel.transfers.showInFolder(index)
                    }
                }
                Component {
                    id: jobRow

                    JobRow {
                        index: entry.index
                        name: entry.model.name
                        isUpload: entry.model.isUpload
                        phase: entry.model.phase
                        fraction: entry.model.fraction
                        summaryText: entry.model.summaryText
                        detailsText: entry.model.detailsText
                        statusText: entry.model.statusText
                        percentText: entry.model.percentText
                        speedText: entry.model.speedText
                        timeLeftText: entry.model.timeLeftText
                        canRetry: entry.model.canRetry
                        canDismiss: entry.model.canDismiss
                        job: entry.model.job
                        onOpenChanged: panel.openJobs += open ? 1 : -1
                        Component.onDestruction: if (open) panel.openJobs -= 1
                        onCancelRequested: panel.transfers.cancel(index)
                        onDismissRequested: panel.transfers.dismiss(index)
                    }
                }
            }
        }
    }
}
