#include "file_manager_app.h"

#include "console.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

FileManagerApp::FileManagerApp()
{
    QGuiApplication::setApplicationName(QStringLiteral("file-manager"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dosya Yöneticisi"));
    // The toolkit's own texts stay English; the program's texts are its own Turkish literals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")) < 0)
        writeConsoleLine(QStringLiteral("Simge yazı tipi yüklenemedi."));
}

bool FileManagerApp::show(QQmlApplicationEngine &engine) const
{
    // Where the module's own QML lives; Qt 6.4 does not look there by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/FileManager/Main.qml")));
    return !engine.rootObjects().isEmpty();
}
