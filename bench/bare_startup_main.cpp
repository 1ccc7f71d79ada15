// bench-startup-bare ROWS: the toolkit alone, a Material ApplicationWindow
// with one ListView of ROWS rows, until they are drawn; see startup_probe.h.

#include "startup_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-startup-bare ROWS\n");
        return 2;
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("rows"), QString::fromLocal8Bit(argv[1]).toInt()}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/BareStartup/BareWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    StartupProbe probe(qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)));
    return QGuiApplication::exec();
}
