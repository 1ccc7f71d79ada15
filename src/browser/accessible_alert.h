#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// A status message for assistive technology. Each announce() sets the text,
/// shows the item afresh and raises the accessibility layer's alert event:
/// UI Automation (Windows) reads the alert event, AT-SPI (Orca) drops it and
/// reads an alert as it becomes showing, so a second message while the first
/// is on show is read too, not only renamed. Give it
/// `Accessible.role: Accessible.AlertMessage` and `Accessible.name: text`.
class AccessibleAlert : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    explicit AccessibleAlert(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    /// Announces `text`, the same text again included.
    Q_INVOKABLE void announce(const QString &text);
    /// Hides the last message, so that it is not read again when the item
    /// comes back into view with its parent.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
};
