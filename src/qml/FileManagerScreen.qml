import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import FileManager

// The browser screen: a binding over its C++ state.
Page {
    id: screen

    objectName: "fileManagerScreen"
    property alias screenState: screenState

    FileManagerScreenState {
        id: screenState
    }

    // The first showing loads the root.
    Component.onCompleted: screenState.reload()

    header: ToolBar {
        objectName: "topBar"
        Material.foreground: "white"

        RowLayout {
            anchors.fill: parent
            spacing: 0

            IconButton {
                objectName: "backButton"
                visible: screenState.currentPath !== ""
                iconName: "arrow_back"
                toolTip: "Geri Git"
                onClicked: screenState.goBack()
            }
            Label {
                objectName: "titleLabel"
                text: screenState.title
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Label.ElideMiddle
                leftPadding: screenState.currentPath === "" ? 16 : 8
                verticalAlignment: Qt.AlignVCenter
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "newFolderButton"
                iconName: "create_new_folder"
                toolTip: "Yeni Klasör"
                onClicked: screenState.createFolder()
            }
            IconButton {
                objectName: "uploadButton"
                iconName: "upload_file"
                toolTip: "Dosya Yükle"
                onClicked: screenState.uploadFile()
            }
            IconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                toolTip: "Yenile"
                onClicked: screenState.reload()
            }
        }
    }

    BusyIndicator {
        objectName: "busyIndicator"
        anchors.centerIn: parent
        running: screenState.isLoading
        visible: running
    }

    Label {
        objectName: "emptyLabel"
        anchors.centerIn: parent
        visible: !screenState.isLoading && screenState.isEmpty
        text: "Bu klasör boş."
        font.pixelSize: 16
        color: Material.secondaryTextColor
    }

    ListView {
        id: entryList

        objectName: "entryList"
        anchors.fill: parent
        anchors.bottomMargin: transfersPanel.visible ? transfersPanel.height : 0
        visible: !screenState.isLoading && !screenState.isEmpty
        model: screenState.entries
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}

        delegate: EntryRow {
            width: entryList.width
            onEnterRequested: name => screenState.enterFolder(name)
            onMenuRequested: (button, entry) => rowMenu.openFor(button, entry)
        }
    }

    RowMenu {
        id: rowMenu

        onChosen: (value, entry) => {
            if (value === "download" && !entry.isFolder)
                screenState.downloadFile(entry.path, entry.name)
            else if (value === "rename")
                screenState.renameItem(entry.path, entry.name)
            else if (value === "delete")
                screenState.deleteItem(entry.path, entry.isFolder)
        }
    }

    PromptDialog {
        id: promptDialog
    }

    TransfersPanel {
        id: transfersPanel

        transfers: screenState.transfers
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    SnackBar {
        id: snackBar

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8 + (transfersPanel.visible ? transfersPanel.height : 0)
    }

    UploadDropArea {
        anchors.fill: parent
        onFilesDropped: urls => screenState.uploadDropped(urls)
    }

    Connections {
        target: screenState

        function onPromptRequested(request) {
            promptDialog.ask(request)
        }
        function onStatusMessage(text) {
            snackBar.show(text)
        }
    }
}
