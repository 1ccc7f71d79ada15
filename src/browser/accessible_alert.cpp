#include "accessible_alert.h"

#include <QAccessible>

void AccessibleAlert::announce(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged(); // the bound Accessible.name follows before the event below
    }
    if (m_text.isEmpty())
        return;
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}
