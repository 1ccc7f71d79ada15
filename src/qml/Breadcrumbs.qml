import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The title's path drawn as folder names: each folder above the one on show
// is a button that goes straight to it, the one on show is plain text. Too
// long for the bar, the path keeps its end in view and shows "…" where its
// start is cut.
Item {
    id: crumbs

    property var pieces: [] // the names as shown, from the root's child down
    property font font

    // `depth` names of the path: 1 for the first folder below the root.
    signal ancestorChosen(int depth)

    clip: true
    implicitHeight: row.implicitHeight

    Row {
        id: row

        x: Math.min(0, crumbs.width - implicitWidth)
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            model: crumbs.pieces

            Row {
                id: piece

                required property string modelData
                required property int index
                readonly property bool isCurrent: index === crumbs.pieces.length - 1

                Label {
                    visible: piece.index > 0
                    text: "/"
                    font: crumbs.font
                    opacity: 0.7
                    leftPadding: 2
                    rightPadding: 2
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                AbstractButton {
                    id: button

                    objectName: "crumb"
                    visible: !piece.isCurrent
                    text: piece.modelData
                    focusPolicy: Qt.TabFocus // a click leaves the focus on the list
                    padding: 4
                    // A long ancestor is cut in its middle; the folder on show is not.
                    implicitWidth: Math.min(implicitContentWidth, 160) + leftPadding + rightPadding
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.Button
                    Accessible.name: piece.modelData + " klasörüne git"
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: crumbs.ancestorChosen(piece.index + 1)

                    contentItem: Label {
                        text: button.text
                        textFormat: Text.PlainText
                        font: crumbs.font
                        elide: Text.ElideMiddle
                        Accessible.ignored: true
                    }
                    background: Rectangle {
                        radius: 4
                        color: button.down ? Qt.rgba(1, 1, 1, 0.3) : button.hovered ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
                        border.width: button.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                }
                Label {
                    objectName: "currentCrumb"
                    visible: piece.isCurrent
                    text: piece.modelData
                    textFormat: Text.PlainText
                    font: crumbs.font
                    elide: Text.ElideMiddle
                    // Room left for "…" and "/" before it when the name alone is too long.
                    width: Math.min(implicitWidth, Math.max(40, crumbs.width - 40))
                    padding: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true // the title reads the whole path
                }
            }
        }
    }

    // Over the cut start.
    Label {
        visible: row.x < 0
        text: "…"
        font: crumbs.font
        leftPadding: 2
        rightPadding: 6
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
        background: Rectangle {
            color: crumbs.Material.toolBarColor
        }
    }
}
