import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import FileManager

// Status messages in a Material snack bar: a dark bar along the bottom, one
// message at a time for about four seconds, later ones waiting their turn in
// the order posted. A message with others waiting behind it stays for a
// shorter while, so a quick result does not sit behind its progress message.
// It never takes input away from the screen.
Rectangle {
    id: bar

    property var queue: []
    property int duration: 4000
    property int durationWhenOthersWait: 1500
    property double shownAt: 0
    readonly property string currentText: message.text

    function show(text) {
        queue.push(text)
        if (!shown) {
            showNext()
        } else {
            const left = durationWhenOthersWait - (Date.now() - shownAt)
            if (left < timer.interval - (Date.now() - shownAt)) {
                timer.interval = Math.max(left, 0)
                timer.restart()
            }
        }
    }

    function showNext() {
        if (queue.length === 0) {
            shown = false
            return
        }
        message.text = queue.shift()
        alert.announce(message.text)
        shown = true
        shownAt = Date.now()
        timer.interval = queue.length > 0 ? Math.min(durationWhenOthersWait, duration) : duration
        timer.restart()
    }

    property bool shown: false

    objectName: "snackBar"
    width: Math.min(Math.max(message.implicitWidth + 32, 344), parent ? parent.width - 16 : 672, 672)
    height: Math.max(48, message.implicitHeight + 28)
    radius: 4
    color: "#323232"
    opacity: shown ? 1 : 0
    visible: shown || opacity > 0
    z: 10

    Behavior on opacity {
        NumberAnimation {
            duration: 150
        }
    }

    Label {
        id: message

        objectName: "snackBarText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.87)
        font.pixelSize: 14
        Accessible.ignored: true // read out through the alert below
    }

    // Screen readers announce each message as it appears.
    AccessibleAlert {
        id: alert

        objectName: "snackBarAlert"
        anchors.fill: parent
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Timer {
        id: timer

        onTriggered: bar.showNext()
    }
}
