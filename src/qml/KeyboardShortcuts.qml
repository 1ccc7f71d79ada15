import QtQuick
import FileManager

// Every shortcut of the screen, in one place: the bindings, the texts of the
// "Klavye kısayolları" sheet, and the hints read out with each control.
// A modal dialog or an open menu blocks them all.
Item {
    id: shortcuts

    required property FileManagerScreenState screenState
    required property EntryListKeys listKeys
    required property Item sheet // the sheet's loader: open() makes it and shows it

    // Keys for what the screen shows itself: the current row's properties,
    // and the list area's menu (the menu keys with no current row).
    signal propertiesRequested()
    signal areaMenuRequested()

    // Every line of the sheet, in order; `id` ties a line to its control's
    // hint. A line with `sequences` is a shortcut: those keys run `run`, and
    // the sheet writes them out (see keysText). The others are keys the list
    // and the dialogs handle themselves, written as they are read.
    readonly property var table: [
        { "id": "rows", "keys": "Yukarı ve Aşağı ok, Home, End, Page Up, Page Down", "action": "Satırlar arasında gezin" },
        { "id": "typeAhead", "keys": "Harfler", "action": "Adı o harflerle başlayan satıra git" },
        { "id": "enter", "keys": "Enter", "action": "Klasöre gir; dosyada satır menüsünü aç" },
        { "id": "preview", "keys": "Boşluk", "action": "Dosyayı önizle; önizlemede Sol ve Sağ ok önceki ve sonraki dosyaya geçer, Boşluk veya Escape kapatır" },
        { "id": "rowMenu", "sequences": ["Menu", "Shift+F10"], "action": "Satır menüsünü aç",
          "run": () => shortcuts.listKeys.currentRow ? shortcuts.listKeys.openMenuForCurrent() : shortcuts.areaMenuRequested() },
        { "id": "refresh", "sequences": ["F5", "Ctrl+R"], "action": "Yenile",
          "run": () => shortcuts.screenState.reload() },
        { "id": "back", "sequences": ["Backspace", "Alt+Left", "Alt+Up"], "action": "Geri Git",
          "run": () => shortcuts.screenState.goBack() },
        { "id": "newFolder", "sequences": ["Ctrl+Shift+N"], "action": "Yeni Klasör",
          "run": () => shortcuts.screenState.createFolder() },
        { "id": "upload", "sequences": ["Ctrl+U"], "action": "Dosya Yükle",
          "run": () => shortcuts.screenState.uploadFile() },
        { "id": "uploadFolder", "sequences": ["Ctrl+Shift+U"], "action": "Klasör Yükle",
          "run": () => shortcuts.screenState.uploadFolder() },
        { "id": "paste", "sequences": ["Ctrl+V"], "action": "Yapıştır: kopyalanan dosyaları veya görüntüyü yükle",
          "run": () => shortcuts.screenState.pasteFromClipboard() },
        { "id": "rename", "sequences": ["F2"], "action": "Yeniden Adlandır",
          "run": () => shortcuts.screenState.actOnCurrentRow(RowActions.Rename) },
        { "id": "delete", "sequences": ["Delete"], "action": "Sil (seçim varsa seçilenleri)",
          "run": () => shortcuts.screenState.actOnSelection(RowActions.Delete) },
        { "id": "open", "sequences": ["Ctrl+O"], "action": "Dosyayı sistemin programıyla aç",
          "run": () => shortcuts.screenState.openChosenFile() },
        { "id": "download", "sequences": ["Ctrl+D"], "action": "İndir (seçim varsa seçilenleri)",
          "run": () => shortcuts.screenState.actOnSelection(RowActions.Download) },
        { "id": "extend", "keys": "Shift+Yukarı ok, Shift+Aşağı ok, Shift+Home, Shift+End",
          "action": "Seçimi geçerli satırdan genişlet" },
        { "id": "toggleRow", "sequences": ["Ctrl+Space"], "action": "Geçerli satırı seç veya seçimini kaldır",
          "run": () => shortcuts.listKeys.toggleCurrent() },
        { "id": "selectAll", "sequences": ["Ctrl+A"], "action": "Tümünü seç",
          "run": () => shortcuts.listKeys.selectAll() },
        { "id": "clearSelection", "sequences": ["Esc"], "action": "Seçimi temizle",
          "run": () => shortcuts.listKeys.clearSelection(),
          "enabled": () => shortcuts.screenState.entries.selectedCount > 0 },
        { "id": "clickSelect", "keys": "Ctrl+tıklama, Shift+tıklama", "action": "Satırı seç; aralık seç" },
        { "id": "copyPath", "sequences": ["Ctrl+Shift+C"], "action": "Satırın yolunu kopyala",
          "run": () => shortcuts.screenState.copyCurrentPath() },
        { "id": "properties", "sequences": ["Alt+Return"], "action": "Özellikler",
          "run": () => shortcuts.propertiesRequested() },
        { "id": "focus", "keys": "Tab, Shift+Tab", "action": "Denetimler arasında geç" },
        { "id": "close", "keys": "Escape", "action": "Pencereyi veya menüyü kapat" },
        { "id": "help", "sequences": ["F1"], "action": "Klavye kısayolları",
          "run": () => shortcuts.sheet.open() }
    ]

    // "Backspace, Alt+Sol ok, Alt+Yukarı ok" for ["Backspace", "Alt+Left", "Alt+Up"].
    function keysText(line) {
        if (!line.sequences)
            return line.keys
        // Keys with a Turkish name; the others are written as Qt names them.
        const keyNames = { "Left": "Sol ok", "Up": "Yukarı ok", "Menu": "Menü tuşu", "Space": "Boşluk", "Esc": "Escape", "Return": "Enter" }
        return line.sequences.map(sequence => sequence.split("+").map(key => keyNames[key] || key).join("+")).join(", ")
    }

    // What the sheet shows: keys and what they do, line by line.
    readonly property var lines: table.map(line => ({ "id": line.id, "keys": keysText(line), "action": line.action }))

    // The accessible description of a control: "Kısayol: " and its keys.
    function hint(id) {
        const line = lines.find(entry => entry.id === id)
        return line ? "Kısayol: " + line.keys : ""
    }

    // For the row menu's entries, by their values.
    readonly property var menuHints: ({
        "download": hint("download"),
        "rename": hint("rename"),
        "delete": hint("delete")
    })

    Repeater {
        model: shortcuts.table.filter(line => line.sequences !== undefined)

        Item {
            required property var modelData

            Shortcut {
                sequences: modelData.sequences
                // Keys that mean something only at times leave the key alone otherwise.
                enabled: modelData.enabled ? modelData.enabled() : true
                onActivated: modelData.run()
            }
        }
    }
}
