#include "system_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

SystemTheme::SystemTheme(QObject *parent)
    : QObject(parent)
    , m_dark(systemIsDark())
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemTheme::systemIsDark()
{
#ifdef Q_OS_WIN
    // Qt 6.4 gives Quick apps a light palette unless started with
    // darkmode=2, so the app mode is read where Windows keeps it.
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid())
        return light.toInt() == 0;
#endif
    // A dark window colour is what a dark desktop theme gives Qt.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool SystemTheme::eventFilter(QObject *watched, QEvent *event)
{
    // The palette's change comes to the application, the system's theme
    // change (Windows' app mode among it) to each window.
    if ((watched == qApp && event->type() == QEvent::ApplicationPaletteChange) || event->type() == QEvent::ThemeChange)
        update();
    return QObject::eventFilter(watched, event);
}

void SystemTheme::update()
{
    const bool dark = systemIsDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}
