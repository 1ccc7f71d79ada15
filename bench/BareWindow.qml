import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The reference for start-up: what the toolkit costs for a Material window
// with a tool bar and one list of plain rows.
ApplicationWindow {
    property int rows: 0

    width: 960
    height: 640
    visible: true
    Material.theme: Material.Light
    Material.primary: Material.Blue

    header: ToolBar {
        Label {
            anchors.fill: parent
            text: "Ana Dizin"
            leftPadding: 16
            verticalAlignment: Qt.AlignVCenter
        }
    }

    ListView {
        objectName: "entryList"
        anchors.fill: parent
        model: rows
        delegate: ItemDelegate {
            required property int index

            width: ListView.view.width
            text: "satır " + index
        }
    }
}
