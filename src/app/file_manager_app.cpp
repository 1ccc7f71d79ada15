#include "file_manager_app.h"

#include "console.h"
#include "desktop_transfer_watch.h"
#include "first_window.h"
#include "transfer_list_model.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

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
    // Shown once it has its size for this screen and scale, not before.
    engine.setInitialProperties({{QStringLiteral("visible"), false}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/FileManager/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return false;
    placeFirstWindow(window);
    if (auto *transfers = qobject_cast<TransferListModel *>(window->property("transfers").value<QObject *>()))
        new DesktopTransferWatch(transfers, systemDesktopProgress(window), window);
    window->setVisible(true);
    return true;
}
