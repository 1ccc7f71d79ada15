import QtQuick
import FileManager

// Every shortcut of the screen, in one place: the bindings, the texts of the
// "Klavye kısayolları" sheet, and the hints read out with each control.
// A modal dialog or an open menu blocks them all.
Item {
    id: shortcuts

    required property FileManagerScreenState screenState
    required property EntryListControl listControl
    required property Item sheet // the sheet's loader: open() makes it and shows it

    // What the sheet lists, in order; `id` ties a line to its control's hint.
    readonly property var table: [
        { "id": "rows", "keys": "Yukarı ve Aşağı ok, Home, End, Page Up, Page Down", "action": "Satırlar arasında gezin" },
        { "id": "typeAhead", "keys": "Harfler", "action": "Adı o harflerle başlayan satıra git" },
        { "id": "enter", "keys": "Enter", "action": "Klasöre gir; dosyada satır menüsünü aç" },
        { "id": "rowMenu", "keys": "Menü tuşu, Shift+F10", "action": "Satır menüsünü aç" },
        { "id": "refresh", "keys": "F5, Ctrl+R", "action": "Yenile" },
        { "id": "back", "keys": "Backspace, Alt+Sol ok, Alt+Yukarı ok", "action": "Geri Git" },
        { "id": "newFolder", "keys": "Ctrl+Shift+N", "action": "Yeni Klasör" },
        { "id": "upload", "keys": "Ctrl+U", "action": "Dosya Yükle" },
        { "id": "rename", "keys": "F2", "action": "Yeniden Adlandır" },
        { "id": "delete", "keys": "Delete", "action": "Sil" },
        { "id": "download", "keys": "Ctrl+D", "action": "İndir" },
        { "id": "focus", "keys": "Tab, Shift+Tab", "action": "Denetimler arasında geç" },
        { "id": "close", "keys": "Escape", "action": "Pencereyi veya menüyü kapat" },
        { "id": "help", "keys": "F1", "action": "Klavye kısayolları" }
    ]

    // The accessible description of a control: "Kısayol: " and its keys.
    function hint(id) {
        const line = table.find(entry => entry.id === id)
        return line ? "Kısayol: " + line.keys : ""
    }

    // For the row menu's entries, by their values.
    readonly property var menuHints: ({
        "download": hint("download"),
        "rename": hint("rename"),
        "delete": hint("delete")
    })

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: shortcuts.screenState.reload()
    }
    Shortcut {
        sequences: ["Backspace", "Alt+Left", "Alt+Up"]
        onActivated: shortcuts.screenState.goBack()
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: shortcuts.screenState.createFolder()
    }
    Shortcut {
        sequence: "Ctrl+U"
        onActivated: shortcuts.screenState.uploadFile()
    }
    Shortcut {
        sequence: "F2"
        onActivated: shortcuts.listControl.renameCurrent()
    }
    Shortcut {
        sequence: "Delete"
        onActivated: shortcuts.listControl.deleteCurrent()
    }
    Shortcut {
        sequence: "Ctrl+D"
        onActivated: shortcuts.listControl.downloadCurrent()
    }
    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        onActivated: shortcuts.listControl.openMenuForCurrent()
    }
    Shortcut {
        sequence: "F1"
        onActivated: shortcuts.sheet.open()
    }
}
