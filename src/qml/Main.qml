import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The one window of the program; its content is the browser screen.
ApplicationWindow {
    id: window

    title: "Dosya Yöneticisi"
    width: 960
    height: 640
    minimumWidth: 420
    minimumHeight: 360
    visible: true

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    FileManagerScreen {
        anchors.fill: parent
    }
}
