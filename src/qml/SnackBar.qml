import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import FileManager

// Status messages in a Material snack bar: a dark bar along the bottom, one
// message at a time for about four seconds, later ones waiting their turn in
// the order posted. A message with others waiting behind it stays for a
// shorter while, so a quick result does not sit behind its progress message.
// It never takes input away from the screen. A message too long for three
// lines loses its middle, not its end: a path keeps its file name in view.
Rectangle {
    id: bar

    property var queue: []
    property int duration: 4000
    property int durationWhenOthersWait: 1500
    property double shownAt: 0
    readonly property string currentText: message.text
    property string fullText // the message on show, before any eliding
    readonly property int maxLines: 3
    readonly property bool fitsWrapped: probe.lineCount <= maxLines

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
        fullText = queue.shift()
        alert.announce(fullText)
        shown = true
        shownAt = Date.now()
        timer.interval = queue.length > 0 ? Math.min(durationWhenOthersWait, duration) : duration
        timer.restart()
    }

    property bool shown: false

    objectName: "snackBar"
    width: Math.min(Math.max(fullMetrics.advanceWidth + 32, 344), parent ? parent.width - 16 : 672, 672)
    height: Math.max(48, message.implicitHeight + 28)
    radius: 4
    // Dark on a light theme, light on a dark one, as Material's snack bars are.
    color: Material.theme === Material.Dark ? "#e0e0e0" : "#323232"
    opacity: shown ? 1 : 0
    visible: shown || opacity > 0
    z: 10

    Behavior on opacity {
        NumberAnimation {
            duration: 150
        }
    }

    TextMetrics {
        id: fullMetrics

        font: message.font
        text: bar.fullText
    }
    TextMetrics {
        id: middleElided

        font: message.font
        text: bar.fitsWrapped ? "" : bar.fullText
        elide: Text.ElideMiddle
        // Wrapped anywhere, each line ends at most one glyph short of the width.
        elideWidth: Math.max(0, message.width * bar.maxLines - bar.maxLines * message.font.pixelSize)
    }
    Text {
        id: probe

        visible: false
        width: message.width
        font: message.font
        text: bar.fullText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    Label {
        id: message

        objectName: "snackBarText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.fitsWrapped ? bar.fullText : middleElided.elidedText
        wrapMode: bar.fitsWrapped ? Text.Wrap : Text.WrapAnywhere
        maximumLineCount: bar.maxLines
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: bar.Material.theme === Material.Dark ? Qt.rgba(0, 0, 0, 0.87) : Qt.rgba(1, 1, 1, 0.87)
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
