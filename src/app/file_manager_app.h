#pragma once

class QQmlApplicationEngine;

/// The application: its title, its look, and the one window whose content
/// is the browser screen. It holds no state of its own.
class FileManagerApp
{
public:
    /// Fixes the title, the Material style (its theme and blue colours are
    /// set in Main.qml), the en-US locale and the embedded icon font. Call
    /// once, after the QGuiApplication exists and before any QML is loaded.
    FileManagerApp();

    /// Opens the main window in `engine`, sized for its screen, its transfers
    /// shown on the taskbar button and keeping the computer awake. False when
    /// the window could not be created.
    bool show(QQmlApplicationEngine &engine) const;
};
