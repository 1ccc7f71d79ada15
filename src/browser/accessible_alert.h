#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// A status message for assistive technology: each announce() sets the text
/// and raises the accessibility layer's alert event, which screen readers
/// (through UI Automation on Windows) read out at once. Give it
/// `Accessible.role: Accessible.AlertMessage` and `Accessible.name: text`.
class AccessibleAlert : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    using QQuickItem::QQuickItem;

    QString text() const { return m_text; }
    /// Announces `text`, the same text again included.
    Q_INVOKABLE void announce(const QString &text);

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
};
