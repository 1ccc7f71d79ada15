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
    // An unnamed page around everything, reported as focused whenever the
    // list is: screen readers meet its parts directly.
    Accessible.ignored: true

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
                Accessible.description: keyboardShortcuts.hint("back")
                onClicked: screenState.goBack()
            }
            // The title's text is the path; below the root it is drawn as
            // folder names to click (the text itself stays for readers).
            Label {
                id: titleLabel

                objectName: "titleLabel"
                text: screenState.title
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Label.ElideMiddle
                leftPadding: screenState.currentPath === "" ? 16 : 8
                verticalAlignment: Qt.AlignVCenter
                color: screenState.currentPath === "" ? Material.foreground : "transparent"
                Layout.fillWidth: true

                Breadcrumbs {
                    objectName: "breadcrumbs"
                    visible: screenState.currentPath !== ""
                    pieces: screenState.crumbs
                    font: titleLabel.font
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    onAncestorChosen: depth => {
                        screenState.openAncestor(depth)
                        entryList.forceActiveFocus(Qt.OtherFocusReason) // the chosen button is gone
                    }
                }
            }
            IconButton {
                objectName: "newFolderButton"
                iconName: "create_new_folder"
                toolTip: "Yeni Klasör"
                Accessible.description: keyboardShortcuts.hint("newFolder")
                onClicked: screenState.createFolder()
            }
            IconButton {
                objectName: "uploadButton"
                iconName: "upload_file"
                toolTip: "Dosya Yükle"
                Accessible.description: keyboardShortcuts.hint("upload")
                onClicked: screenState.uploadFile()
            }
            IconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                toolTip: "Yenile"
                Accessible.description: keyboardShortcuts.hint("refresh")
                onClicked: screenState.reload()
            }
        }
    }

    BusyIndicator {
        objectName: "busyIndicator"
        anchors.centerIn: parent
        running: screenState.isLoading
        visible: running
        Accessible.ignored: true // read through the progress bar below

        // A control keeps its own role, and the indicator's reads as
        // "unknown" under Linux: a progress bar stands in for it.
        Item {
            anchors.fill: parent
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "Yükleniyor"
        }
    }

    Label {
        objectName: "emptyLabel"
        anchors.centerIn: parent
        visible: !screenState.isLoading && screenState.isEmpty
        text: "Bu klasör boş."
        font.pixelSize: 16
        color: Material.secondaryTextColor
    }

    // The list's empty area (all of it when the folder is empty): its menu
    // on a right-click.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            const point = eventPoint.position
            if (point.y < entryList.y || point.y > entryList.y + entryList.height)
                return
            if (entryList.visible && entryList.indexAt(point.x + entryList.contentX, point.y - entryList.y + entryList.contentY) >= 0)
                return // a row's own menu
            areaMenu.popup(screen, point.x, point.y)
        }
    }

    ListView {
        id: entryList

        objectName: "entryList"
        anchors.fill: parent
        anchors.bottomMargin: (transfersPanel.visible ? transfersPanel.height : 0)
                              + (selectionBar.visible ? selectionBar.height : 0)
        visible: !screenState.isLoading && !screenState.isEmpty
        model: screenState.entries
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: screenState.title
        Keys.onPressed: event => listKeys.handleKey(event)
        highlightMoveDuration: 0
        highlightResizeDuration: 0
        highlight: Rectangle {
            objectName: "rowHighlight"
            visible: entryList.activeFocus
            color: Material.listHighlightColor
            Rectangle {
                width: 4
                height: parent.height
                color: Material.accentColor
            }
        }

        delegate: EntryRow {
            id: entryRow

            width: entryList.width
            menuButtonHint: keyboardShortcuts.hint("rowMenu")
            onEnterRequested: name => listKeys.tapFolder(name)
            onMenuRequested: (button, entry) => rowMenu.openFor(button, entry)
            onContextMenuRequested: (x, y) => listKeys.openMenuAt(entryRow, x, y)
            onSelectTapped: (control, shift) => listKeys.selectTap(index, control, shift)
        }
    }

    EntryListKeys {
        id: listKeys

        list: entryList
        screenState: screenState
        rowMenu: rowMenu
        onPreviewRequested: screenState.preview.show(entryList.currentIndex)
    }

    KeyboardShortcuts {
        id: keyboardShortcuts

        screenState: screenState
        listKeys: listKeys
        sheet: shortcutsSheet
        onPropertiesRequested: propertiesDialog.show(screenState.currentRowDetails())
        onAreaMenuRequested: {
            areaMenu.popup(screen, 16, entryList.y + 8)
            areaMenu.currentIndex = 0
        }
    }

    // Made on the first F1: the first frame does not need it.
    Loader {
        id: shortcutsSheet

        function open() {
            active = true
            item.open()
        }

        active: false
        sourceComponent: ShortcutsSheet {
            lines: keyboardShortcuts.lines
        }
    }

    // The mouse's back button goes back, wherever it is pressed.
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: screenState.goBack()
    }

    RowMenu {
        id: rowMenu

        hints: keyboardShortcuts.menuHints

        onChosen: (action, entry) => screenState.act(action, entry.path, entry.name, entry.isFolder)
    }

    ListAreaMenu {
        id: areaMenu

        hints: ({
            "newFolder": keyboardShortcuts.hint("newFolder"),
            "upload": keyboardShortcuts.hint("upload"),
            "uploadFolder": keyboardShortcuts.hint("uploadFolder"),
            "paste": keyboardShortcuts.hint("paste"),
            "refresh": keyboardShortcuts.hint("refresh")
        })
        onNewFolder: screenState.createFolder()
        onUploadFile: screenState.uploadFile()
        onUploadFolder: screenState.uploadFolder()
        onPaste: screenState.pasteFromClipboard()
        onReload: screenState.reload()
    }

    PropertiesDialog {
        id: propertiesDialog
    }

    PromptDialog {
        id: promptDialog
    }

    FilePreviewDialog {
        id: filePreview

        preview: screenState.preview
        listKeys: listKeys
        onDownloadRequested: (path, name) => screenState.act(RowActions.Download, path, name, false)
        onOpenRequested: path => screenState.openStoredFile(path)
    }

    TransfersPanel {
        id: transfersPanel

        transfers: screenState.transfers
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    // Right over the list it acts on, the transfers below it.
    SelectionBar {
        id: selectionBar

        entries: screenState.entries
        downloadHint: keyboardShortcuts.hint("download")
        canPreview: screenState.preview.selectedFileRow >= 0
        previewHint: keyboardShortcuts.hint("preview")
        deleteHint: keyboardShortcuts.hint("delete")
        clearHint: keyboardShortcuts.hint("clearSelection")
        openHint: keyboardShortcuts.hint("open")
        canOpen: screenState.entries.selectedCount === 1 && screenState.oneFileSelected()
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: transfersPanel.visible ? transfersPanel.height : 0
        onDownloadRequested: screenState.actOnSelection(RowActions.Download)
        onPreviewRequested: screenState.preview.show(screenState.preview.selectedFileRow)
        onDeleteRequested: screenState.actOnSelection(RowActions.Delete)
        onClearRequested: listKeys.clearSelection()
        onOpenRequested: screenState.openChosenFile()
    }

    SnackBar {
        id: snackBar

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8 + (transfersPanel.visible ? transfersPanel.height : 0)
                              + (selectionBar.visible ? selectionBar.height : 0)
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
