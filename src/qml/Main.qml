import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import FileManager

// The one window of the program; its content is the browser screen.
ApplicationWindow {
    id: window

    title: "Dosya Yöneticisi"
    width: 960
    height: 640
    minimumWidth: 420
    minimumHeight: 360
    visible: true

    // Light or dark as the system is; the same blue either way.
    Material.theme: SystemTheme.dark ? Material.Dark : Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    FileManagerScreen {
        id: screen

        anchors.fill: parent
    }

    // Closing with transfers running asks first; on yes they are cancelled
    // (no half file stays behind) and the window closes once they have stopped.
    property bool quitConfirmed: false
    readonly property var transfers: screen.screenState.transfers
    // Opened files with changes not uploaded are asked about too; "Yükle ve
    // çık" closes again once their uploads have ended (and asks again if one failed).
    readonly property var openedCopies: screen.screenState.openedCopies
    property bool uploadingBeforeQuit: false

    onClosing: close => {
        if (quitConfirmed || (!transfers.busy && !openedCopies.hasChanges))
            return
        close.accepted = false
        if (uploadingBeforeQuit)
            return
        quitDialog.changedCopies = openedCopies.hasChanges
        quitDialog.open()
    }

    QuitDialog {
        id: quitDialog

        onQuitChosen: {
            window.quitConfirmed = true
            window.transfers.cancelAll()
            if (!window.transfers.busy)
                window.close()
        }
        onUploadAndQuitChosen: {
            window.uploadingBeforeQuit = true
            window.openedCopies.uploadChanges()
        }
    }

    Connections {
        target: window.openedCopies

        function onUploadsDone() {
            window.uploadingBeforeQuit = false
            window.close()
        }
    }

    Connections {
        target: window.transfers
        enabled: window.quitConfirmed

        function onBusyChanged() {
            if (!window.transfers.busy)
                window.close()
        }
    }
}
