#include "accessible_dialog_name.h"

#include <QVariant>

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
