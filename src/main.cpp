#include "console.h"
#include "file_dialog_service.h"
#include "file_manager_app.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#ifdef Q_OS_WIN
#include <cstdio>
#include <windows.h>
#endif

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // A windowed program has no standard output of its own: write the
    // console lines to the console it was started from, if any, as UTF-8.
    if (!GetStdHandle(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS))
        freopen("CONOUT$", "w", stdout);
    SetConsoleOutputCP(CP_UTF8);
#endif
    QGuiApplication application(argc, argv);

    // The file dialogs are ready before any screen exists; without them the
    // program still runs and the transfer actions say so.
    QString error;
    if (!FileDialogService::registerPlatformService(&error))
        writeConsoleLine(QStringLiteral("Dosya penceresi hizmeti kaydedilemedi: ") + error);

    const FileManagerApp fileManager;
    QQmlApplicationEngine engine;
    if (!fileManager.show(engine))
        return 1;
    return QGuiApplication::exec();
}
