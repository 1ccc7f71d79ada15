import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// A folder job: one row with its counts, one bar, its speed and time left,
// that opens to its files. Once ended with failed files, it offers to try
// them again and stays until dismissed.
Item {
    id: row

    required property int index
    required property string name
    required property bool isUpload
    required property int phase // TransferListModel.Phase
    required property real fraction
    required property string summaryText
    required property string detailsText
    required property string statusText
    required property string percentText
    required property string speedText
    required property string timeLeftText
    required property bool canRetry
    required property bool canDismiss
    required property TransferJob job

    property bool open: false
    readonly property bool active: phase === TransferListModel.Waiting || phase === TransferListModel.Running
    // The job goes with its row; a delegate may outlive both for a moment.
    readonly property bool preparing: job !== null && job.stage === TransferJob.Preparing
    // Under the bar: how fast while it runs, how it went once ended.
    readonly property string lineText: preparing ? ""
        : active ? [percentText, speedText, timeLeftText].filter(part => part !== "").join("  ·  ")
        : statusText
    // Name and counts on one line while they fit, else one under the other.
    readonly property bool narrow: summaryText !== ""
        && nameMetrics.advanceWidth + summaryMetrics.advanceWidth > column.width

    signal cancelRequested
    signal dismissRequested

    objectName: "jobRow"
    implicitHeight: header.height + (files.active ? files.height : 0)
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: detailsText + (lineText !== "" ? ", " + lineText : "")
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            row.open = !row.open
            event.accepted = true
        }
    }

    TextMetrics {
        id: nameMetrics

        font: heading.font
        text: row.name
    }
    TextMetrics {
        id: summaryMetrics

        font: heading.font
        text: " — " + row.summaryText
    }

    Rectangle {
        anchors.fill: header
        visible: row.activeFocus
        color: Material.listHighlightColor
    }

    Item {
        id: header

        width: parent.width
        height: Math.max(64, column.implicitHeight + 16)

        TapHandler {
            onTapped: row.open = !row.open
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 16

            MaterialIcon {
                name: row.isUpload ? "upload" : "download"
                color: row.phase === TransferListModel.Failed ? Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                     : row.phase === TransferListModel.Cancelled ? Material.hintTextColor
                     : Material.color(row.isUpload ? Material.Blue : Material.Green, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                Layout.preferredWidth: 24
            }

            // A positioner, not a layout: its height follows the lines shown.
            Column {
                id: column

                spacing: 4
                Layout.fillWidth: true
                Layout.preferredWidth: 0 // all the room left, whatever the texts
                Layout.alignment: Qt.AlignVCenter

                Label {
                    id: heading

                    objectName: "jobHeading"
                    width: parent.width
                    text: row.narrow ? row.name : row.detailsText
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    elide: Label.ElideMiddle
                }
                Label {
                    objectName: "jobSummary"
                    visible: row.narrow
                    width: parent.width
                    text: row.summaryText
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    elide: Label.ElideRight
                }
                ProgressBar {
                    objectName: "jobProgress"
                    visible: row.active
                    width: parent.width
                    from: 0
                    to: 1
                    value: row.fraction < 0 ? 0 : row.fraction
                    indeterminate: row.fraction < 0
                    Accessible.name: row.name
                }
                Label {
                    objectName: "jobLine"
                    visible: text !== ""
                    width: parent.width
                    text: row.lineText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: row.phase === TransferListModel.Failed ? Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                                                                  : Material.secondaryTextColor
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Label.ElideRight
                }
                Button {
                    objectName: "jobRetryButton"
                    visible: row.canRetry
                    x: -8 // the text lines up with the lines above
                    text: "Başarısızları yeniden dene"
                    flat: true
                    font.capitalization: Font.MixedCase
                    leftPadding: 8
                    rightPadding: 8
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 32
                    Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                    Accessible.name: text + ": " + row.name
                    onClicked: row.job.retryFailed()
                }
            }

            ToolButton {
                objectName: "jobOpenButton"
                focusPolicy: Qt.StrongFocus
                contentItem: MaterialIcon {
                    name: row.open ? "expand_less" : "expand_more"
                    color: Material.secondaryTextColor
                }
                Accessible.name: (row.open ? "Dosyaları gizle" : "Dosyaları göster") + ": " + row.name
                ToolTip.text: row.open ? "Dosyaları gizle" : "Dosyaları göster"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 500
                onClicked: row.open = !row.open
            }

            ToolButton {
                objectName: row.active ? "jobCancelButton" : "jobDismissButton"
                visible: row.active || row.canDismiss
                focusPolicy: Qt.StrongFocus
                contentItem: MaterialIcon {
                    name: "close"
                    color: Material.secondaryTextColor
                }
                Accessible.name: (row.active ? "İptal et" : "Listeden kaldır") + ": " + row.name
                ToolTip.text: row.active ? "İptal et" : "Listeden kaldır"
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 500
                onClicked: row.active ? row.cancelRequested() : row.dismissRequested()
            }
        }
    }

    Rectangle {
        visible: files.active
        y: files.y
        width: parent.width
        height: files.height
        color: Material.theme === Material.Dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.03)
    }

    // The job's files, made only while open: a job may have thousands.
    Loader {
        id: files

        active: row.open
        y: header.height
        width: parent.width
        height: active && item ? Math.min(item.contentHeight, 64 * 4 + 32) : 0
        sourceComponent: ListView {
            id: fileList

            objectName: "jobFiles"
            model: row.job ? row.job.files : null
            // Opened on what moves, or on what failed.
            Component.onCompleted: {
                const first = model ? model.firstToShow() : -1
                if (first > 0)
                    positionViewAtIndex(first, ListView.Beginning)
            }
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Dosyalar: " + row.name

            delegate: TransferRow {
                width: fileList.width
                indent: 24
                onCancelRequested: row.job.files.cancel(index)
                onShowInFolderRequested: row.job.files.showInFolder(index)
            }
        }
    }
}
