#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// Names a drawn dialog for assistive technology by more than its title:
/// a question without a title is read by its text. Qt Quick names a dialog by
/// its title alone, and `Accessible` cannot be attached to a popup.
/// Declare it inside the dialog, with `dialog` and `name` bound.
class AccessibleDialogName : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *dialog READ dialog WRITE setDialog NOTIFY dialogChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    using QObject::QObject;

    QObject *dialog() const { return m_dialog; }
    void setDialog(QObject *dialog);
    QString name() const { return m_name; }
    void setName(const QString &name);

Q_SIGNALS:
    void dialogChanged();
    void nameChanged();

private Q_SLOTS:
    void apply();

private:
    QPointer<QObject> m_dialog;
    QString m_name;
};
