// bench-startup STORE_URL: the program's own start (main.cpp's steps), with
// the store at STORE_URL, until the root's rows are drawn; see startup_probe.h.

#include "endpoint.h"
#include "file_dialog_service.h"
#include "file_manager_app.h"
#include "startup_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FileManagerPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-startup STORE_URL\n");
        return 2;
    }
    EndpointTesting::overrideEndpointUrl(QUrl(QString::fromLocal8Bit(argv[1])));

    QString error;
    FileDialogService::registerPlatformService(&error);
    const FileManagerApp fileManager;
    QQmlApplicationEngine engine;
    if (!fileManager.show(engine))
        return 1;
    StartupProbe probe(qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)));
    return QGuiApplication::exec();
}
