import QtQuick
import QtQuick.Controls

// One glyph of the embedded Material Design icon font, by its name.
Label {
    id: icon

    property string name
    property int size: 24

    readonly property var codepoints: ({
        "arrow_back": 0xe5c4,
        "create_new_folder": 0xe2cc,
        "upload_file": 0xe9fc,
        "refresh": 0xe5d5,
        "folder": 0xe2c7,
        "insert_drive_file": 0xe24d,
        "more_vert": 0xe5d4,
        "edit": 0xe3c9,
        "delete": 0xe872,
        "download": 0xf090,
        "upload": 0xf09b,
        "close": 0xe5cd,
        "expand_more": 0xe5cf,
        "expand_less": 0xe5ce,
        "arrow_upward": 0xe5d8,
        "chevron_left": 0xe5cb,
        "chevron_right": 0xe5cc,
        "error_outline": 0xe001,
        "content_paste": 0xe14f
    })

    text: codepoints[name] !== undefined ? String.fromCodePoint(codepoints[name]) : ""
    font.family: "Material Icons"
    font.pixelSize: size
    font.capitalization: Font.MixedCase
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
