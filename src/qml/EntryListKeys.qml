import QtQuick
import QtQuick.Controls
import FileManager

// The list's keys and pointer paths besides the main button: moving the
// current row, type-ahead, Enter, the row menu from the keyboard or a
// right-click, taps that must not go two folders deep, and focus that always
// comes back to the list, and selecting rows. Which row is current is the
// screen state's: a move is told to it, and after a load the list shows the
// row it placed.
Item {
    id: keys

    required property ListView list
    required property FileManagerScreenState screenState
    required property RowMenu rowMenu

    // Space on a file row, unless it goes on a name being typed.
    signal previewRequested()

    // Type-ahead: letters typed within this long of each other form one prefix.
    property int typeAheadPause: 1000
    property string typed: ""

    property double lastEnteredAt: -1e9 // when a tap last entered a folder
    property bool menuFromKeyboard: false

    readonly property Item currentRow: list.visible && list.currentIndex >= 0 ? list.currentItem : null

    // Where a range starts: the current row as it was before Shift took over.
    property int anchorRow: -1
    property bool extending: false // a Shift gesture moves the current row
    readonly property var entries: screenState.entries

    function moveTo(index) {
        if (list.count === 0)
            return
        list.currentIndex = Math.max(0, Math.min(index, list.count - 1))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    Connections {
        target: keys.list

        function onCurrentItemChanged() {
            // A load replaces the rows under the list: only the user's moves count.
            if (keys.screenState.isLoading || !keys.list.currentItem)
                return
            keys.screenState.currentRow = keys.list.currentIndex
            if (!keys.extending)
                keys.anchorRow = keys.list.currentIndex
        }
    }

    function rowsPerPage() {
        const rowHeight = list.currentItem ? list.currentItem.height : 64
        return Math.max(1, Math.floor(list.height / rowHeight) - 1)
    }

    function handleKey(event) {
        if (event.modifiers === Qt.ShiftModifier && extendByKey(event.key)) {
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Home:
            moveTo(0)
            break
        case Qt.Key_End:
            moveTo(list.count - 1)
            break
        case Qt.Key_PageUp:
            moveTo(list.currentIndex - rowsPerPage())
            break
        case Qt.Key_PageDown:
            moveTo(list.currentIndex + rowsPerPage())
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            activateCurrent()
            break
        default:
            if (event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier && !typingName()
                    && currentRow && !currentRow.isFolder) {
                previewRequested()
                break
            }
            event.accepted = typeAhead(event)
            return
        }
        event.accepted = true
    }

    // Shift with a moving key: the rows from the anchor to where it lands.
    function extendByKey(key) {
        const targets = {
            [Qt.Key_Up]: list.currentIndex - 1,
            [Qt.Key_Down]: list.currentIndex + 1,
            [Qt.Key_Home]: 0,
            [Qt.Key_End]: list.count - 1,
            [Qt.Key_PageUp]: list.currentIndex - rowsPerPage(),
            [Qt.Key_PageDown]: list.currentIndex + rowsPerPage()
        }
        if (targets[key] === undefined)
            return false
        extendTo(targets[key], true)
        return true
    }

    function extendTo(index, byKeyboard) {
        if (list.count === 0 || list.currentIndex < 0)
            return
        if (anchorRow < 0 || anchorRow >= list.count)
            anchorRow = list.currentIndex
        extending = true
        moveTo(index)
        extending = false
        changeSelection(() => entries.selectRange(anchorRow, list.currentIndex, false), byKeyboard)
    }

    // A tap with Ctrl toggles the row, with Shift selects up to it from the
    // anchor, with both adds that range; the row becomes current either way.
    function selectTap(index, control, shift) {
        list.forceActiveFocus(Qt.MouseFocusReason)
        if (shift) {
            if (anchorRow < 0 || anchorRow >= list.count)
                anchorRow = Math.max(list.currentIndex, 0)
            extending = true
            moveTo(index)
            extending = false
            entries.selectRange(anchorRow, index, control)
        } else {
            moveTo(index)
            entries.toggle(index)
        }
    }

    function toggleCurrent() {
        if (currentRow)
            changeSelection(() => entries.toggle(list.currentIndex), true)
    }

    function selectAll() {
        if (list.visible)
            changeSelection(() => entries.selectAll(), true)
    }

    function clearSelection() {
        changeSelection(() => entries.clearSelection(), true)
    }

    // A screen reader hears the count whenever a key changed it.
    function changeSelection(change, byKeyboard) {
        const before = entries.selectedCount
        change()
        if (!byKeyboard || entries.selectedCount === before)
            return
        selectionAlert.announce(entries.selectedCount > 0 ? entries.selectedCount + " öğe seçili" : "Seçim temizlendi")
    }

    AccessibleAlert {
        id: selectionAlert

        objectName: "selectionAlert"
        // Over the list: an item of no size is not "showing" to AT-SPI.
        x: keys.list.x - keys.x
        y: keys.list.y - keys.y
        width: keys.list.width
        height: keys.list.height
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    function typingName() {
        return typed !== "" && typingPause.running
    }

    function typeAhead(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return false
        const text = event.text
        if (text === "" || text.charCodeAt(0) < 0x20 || text.charCodeAt(0) === 0x7f)
            return false
        const goingOn = typed !== "" && typingPause.running
        if (text === " " && !goingOn)
            return false
        typed = goingOn ? typed + text : text
        typingPause.restart()
        // One letter pressed again and again steps through the rows with it.
        const oneLetter = typed.split("").every(c => c === typed[0])
        const prefix = oneLetter ? typed[0] : typed
        const from = oneLetter ? list.currentIndex + 1 : Math.max(list.currentIndex, 0)
        const row = RowSearch.startingWith(screenState.entries, prefix, from)
        if (row >= 0)
            moveTo(row)
        return true
    }

    function activateCurrent() {
        if (!currentRow)
            return
        if (currentRow.isFolder)
            screenState.enterFolder(currentRow.name)
        else
            openMenuForCurrent()
    }

    function entryOf(row) {
        return { "name": row.name, "path": row.path, "isFolder": row.isFolder }
    }

    function openMenuForCurrent() {
        if (!currentRow || rowMenu.visible)
            return
        menuFromKeyboard = true
        rowMenu.openFor(currentRow.menuButton, entryOf(currentRow))
    }

    // A right-click: the row's menu where the pointer is, and that row current.
    function openMenuAt(row, x, y) {
        if (rowMenu.visible)
            return
        moveTo(row.index)
        rowMenu.entry = entryOf(row)
        rowMenu.popup(row, x, y)
    }

    // A tap on a folder row. The second click of a double-click must not enter
    // the first row of the folder the first click has just loaded.
    function tapFolder(name) {
        if (screenState.isLoading)
            return
        const now = Date.now()
        if (now - lastEnteredAt < Qt.styleHints.mouseDoubleClickInterval)
            return
        lastEnteredAt = now
        screenState.enterFolder(name)
    }

    // Focus left on nothing, or on something around the list (a dialog or
    // menu has closed, the list has come back after a load), goes to the list.
    function refocus() {
        const window = list.Window.window
        if (!window || !list.visible || list.activeFocus)
            return
        const focused = window.activeFocusItem
        let around = focused === null || !focused.visible
        for (let item = list.parent; item && !around; item = item.parent)
            around = item === focused
        if (around)
            list.forceActiveFocus(Qt.OtherFocusReason)
    }

    Timer {
        id: typingPause

        interval: keys.typeAheadPause
        onTriggered: keys.typed = ""
    }

    Connections {
        target: keys.screenState

        function onListingChanged() {
            keys.moveTo(keys.screenState.currentRow)
            keys.anchorRow = keys.screenState.currentRow
            selectionAlert.clear()
        }
    }

    // The selection bar goes with the last selected row, maybe with the focus in it.
    Connections {
        target: keys.entries

        function onSelectionChanged() {
            if (keys.entries.selectedCount === 0)
                Qt.callLater(keys.refocus)
        }
    }

    Connections {
        target: keys.list

        function onVisibleChanged() {
            Qt.callLater(keys.refocus)
        }
    }

    Connections {
        target: keys.list.Window.window

        function onActiveFocusItemChanged() {
            Qt.callLater(keys.refocus)
        }
    }

    Connections {
        target: keys.rowMenu

        // Opened from the keyboard, the menu starts on its first entry.
        function onOpened() {
            if (!keys.menuFromKeyboard)
                return
            keys.menuFromKeyboard = false
            for (let i = 0; i < keys.rowMenu.count; ++i) {
                if (keys.rowMenu.itemAt(i).enabled) {
                    keys.rowMenu.currentIndex = i
                    break
                }
            }
        }
    }
}
