import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// One transfer: direction, name, a progress bar and what is known of its
// progress, with a cancel button while it waits or runs and, for a finished
// download, a way to its folder.
Item {
    id: row

    required property int index
    required property string name
    required property bool isUpload
    required property int phase // TransferListModel.Phase
    required property real fraction
    required property string detailsText
    required property bool canShowInFolder
    property int indent: 0 // a job's file, under the job's row

    readonly property bool active: phase === TransferListModel.Waiting || phase === TransferListModel.Running

    signal cancelRequested
    signal showInFolderRequested

    objectName: "transferRow"
    implicitHeight: Math.max(64, column.implicitHeight + 16)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16 + row.indent
        anchors.rightMargin: 4
        spacing: 16

        MaterialIcon {
            objectName: "transferIcon"
            name: row.isUpload ? "upload" : "download"
            color: row.phase === TransferListModel.Failed ? Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
                 : row.phase === TransferListModel.Cancelled ? Material.hintTextColor
                 : Material.color(row.isUpload ? Material.Blue : Material.Green, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.preferredWidth: 24
        }

        ColumnLayout {
            id: column

            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Label {
                objectName: "transferName"
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 14
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            ProgressBar {
                objectName: "transferProgress"
                visible: row.active
                from: 0
                to: 1
                value: row.fraction < 0 ? 0 : row.fraction
                // No length announced: the bar moves without a measure.
                indeterminate: row.phase === TransferListModel.Running && row.fraction < 0
                Accessible.name: row.name
                Layout.fillWidth: true
            }
            Label {
                objectName: "transferDetails"
                text: row.detailsText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: row.phase === TransferListModel.Failed ? Material.color(Material.Red, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500) : Material.secondaryTextColor
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }

        Button {
            objectName: "showInFolderButton"
            visible: row.canShowInFolder
            text: "Klasörde göster"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Material.color(Material.Blue, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Accessible.name: text + ": " + row.name
            onClicked: row.showInFolderRequested()
        }

        ToolButton {
            objectName: "transferCancelButton"
            visible: row.active
            focusPolicy: Qt.StrongFocus
            contentItem: MaterialIcon {
                name: "close"
                color: Material.secondaryTextColor
            }
            Accessible.name: "İptal et: " + row.name
            ToolTip.text: "İptal et"
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 500
            onClicked: row.cancelRequested()
        }
    }
}
