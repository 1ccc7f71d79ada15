// Modules the program loads that no QML file of its own imports: the file
// and folder dialogs are created from C++ strings (platform_file_dialogs.cpp).
import QtQuick
import QtQuick.Dialogs
Item {}
