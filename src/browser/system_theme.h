#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// Whether the system asks apps to be dark: Windows' app mode ("Uygulama
/// modu"), elsewhere the desktop's palette as Qt reads it. Qt 6.4 has no
/// colour scheme of its own to ask. Read again when the system's theme or
/// the application's palette changes.
class SystemTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
public:
    explicit SystemTheme(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    /// What the system says now.
    static bool systemIsDark();

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    bool m_dark = false;
};
