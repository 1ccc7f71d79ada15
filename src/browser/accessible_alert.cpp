#include "accessible_alert.h"

#include <QAccessible>

AccessibleAlert::AccessibleAlert(QQuickItem *parent)
    : QQuickItem(parent)
{
    setVisible(false); // nothing said yet
}

void AccessibleAlert::announce(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged(); // the bound Accessible.name follows before the events below
    }
    setVisible(false);
    if (m_text.isEmpty())
        return;
    setVisible(true); // "showing" again: what AT-SPI reads an alert by
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void AccessibleAlert::clear()
{
    setVisible(false);
    if (m_text.isEmpty())
        return;
    m_text.clear();
    Q_EMIT textChanged();
}
