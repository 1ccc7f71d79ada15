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

void AccessibleDialogName::setDialog(QObject *dialog)
{
    if (m_dialog == dialog)
        return;
    if (m_dialog)
        disconnect(m_dialog, nullptr, this, nullptr);
    m_dialog = dialog;
    // The dialog names its item by its title when the title changes and when
    // accessibility comes on: named again each time it is about to show.
    if (m_dialog)
        connect(m_dialog, SIGNAL(aboutToShow()), this, SLOT(apply()));
    apply();
    Q_EMIT dialogChanged();
}

void AccessibleDialogName::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    apply();
    Q_EMIT nameChanged();
}

void AccessibleDialogName::apply()
{
    if (!m_dialog)
        return;
    // The dialog's drawn item is its child; the accessible name lives on that
    // item's Accessible attachment, there once accessibility is active.
    for (QObject *child : m_dialog->children()) {
        if (!child->inherits("QQuickPopupItem"))
            continue;
        for (QObject *attached : child->children()) {
            if (attached->inherits("QQuickAccessibleAttached"))
                attached->setProperty("name", m_name);
        }
    }
}
