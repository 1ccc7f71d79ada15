import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// One row of the list: a folder (tap enters it) or a file (tap does nothing).
// A tap with Ctrl or Shift selects instead, on either kind of row.
Item {
    id: row

    required property string name
    required property string shownName // what the user sees; `name` is what is sent
    required property string path
    required property bool isFolder
    required property string sizeText
    required property int index
    required property bool selected
    property alias menuButton: menuButton
    property string menuButtonHint

    signal enterRequested(string name)
    signal menuRequested(Item button, var entry)
    signal contextMenuRequested(real x, real y)
    signal selectTapped(bool control, bool shift)

    objectName: "entryRow"
    implicitHeight: sizeText !== "" ? 72 : 64

    // Read out as one item: "Belgeler, klasör" or "rapor.pdf, dosya, 1.00 KB".
    Accessible.role: Accessible.ListItem
    Accessible.name: isFolder ? shownName + ", klasör" : [shownName, "dosya", sizeText].filter(part => part !== "").join(", ")
    Accessible.focusable: true
    Accessible.focused: ListView.isCurrentItem && ListView.view.activeFocus
    Accessible.selectable: true
    Accessible.selected: selected
    // As Enter: a folder opens, a file's menu opens.
    Accessible.onPressAction: isFolder ? enterRequested(name) : openMenu()

    function openMenu() {
        menuRequested(menuButton, { "name": name, "path": path, "isFolder": isFolder })
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint, button) => row.contextMenuRequested(eventPoint.position.x, eventPoint.position.y)
    }

    // Material's selected state: the accent as a light tint, under the
    // current row's highlight bar and distinct from its grey.
    Rectangle {
        objectName: "rowSelection"
        anchors.fill: parent
        visible: row.selected
        color: Qt.rgba(row.Material.accentColor.r, row.Material.accentColor.g, row.Material.accentColor.b, 0.14)
    }

    // Only folder rows react to a tap; file rows draw no ripple at all.
    ItemDelegate {
        id: tapArea

        objectName: "rowTapArea"
        anchors.fill: parent
        visible: row.isFolder
        focusPolicy: Qt.NoFocus
        Accessible.ignored: true // the row itself is the accessible item
        onClicked: row.enterRequested(row.name)
        onHoveredChanged: ripple.active = true
        onPressedChanged: ripple.active = true

        // The style's ripple, made on first hover or press: built for every
        // folder row on show it costs ~10 ms a row under the software renderer.
        background: Loader {
            id: ripple

            active: false
            sourceComponent: Ripple {
                clip: visible
                pressed: tapArea.pressed
                anchor: tapArea
                active: tapArea.enabled && (tapArea.down || tapArea.visualFocus || tapArea.hovered)
                color: tapArea.Material.rippleColor
            }
        }
    }

    // Over the tap area, so that a tap with Ctrl or Shift never reaches it
    // (a folder is not entered); a plain tap passes through.
    Item {
        anchors.fill: parent

        // Each takes a tap with exactly its modifiers, and the press with it.
        TapHandler {
            acceptedModifiers: Qt.ControlModifier
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: row.selectTapped(true, false)
        }
        TapHandler {
            acceptedModifiers: Qt.ShiftModifier
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: row.selectTapped(false, true)
        }
        TapHandler {
            acceptedModifiers: Qt.ControlModifier | Qt.ShiftModifier
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: row.selectTapped(true, true)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        spacing: 16

        MaterialIcon {
            objectName: "rowIcon"
            name: row.isFolder ? "folder" : "insert_drive_file"
            size: 40
            color: row.isFolder ? Material.color(Material.Amber) : Material.color(Material.BlueGrey, Material.theme === Material.Dark ? Material.Shade200 : Material.Shade500)
            Layout.preferredWidth: 40
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Label {
                objectName: "rowTitle"
                text: row.shownName
                font.pixelSize: 16
                // The middle goes: a name's end (its type, or what follows a
                // run of spaces) stays in view.
                elide: Label.ElideMiddle
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            Label {
                objectName: "rowSubtitle"
                visible: row.sizeText !== ""
                text: row.sizeText
                font.pixelSize: 14
                color: Material.secondaryTextColor
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }

        ToolButton {
            id: menuButton

            objectName: "rowMenuButton"
            contentItem: MaterialIcon {
                name: "more_vert"
                color: Material.secondaryTextColor
            }
            focusPolicy: Qt.NoFocus // the keyboard opens the menu from the row
            Accessible.name: row.shownName + " için işlemler"
            Accessible.description: row.menuButtonHint
            onClicked: row.openMenu()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 72
        height: 1
        color: Material.dividerColor
    }
}
