#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// One question the screen asks the user in a modal dialog: a name to type
/// (with a text field) or a yes/no confirmation. The state's flow creates
/// it, the view shows it and reports the answer through finish(); the flow
/// awaits finished() and reads on from there.
class PromptRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Prompts are created by the screen's state")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(bool hasField MEMBER hasField CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString placeholder MEMBER placeholder CONSTANT)
    Q_PROPERTY(QString acceptLabel MEMBER acceptLabel CONSTANT)
    Q_PROPERTY(bool destructive MEMBER destructive CONSTANT)
    Q_PROPERTY(QString alternativeLabel MEMBER alternativeLabel CONSTANT)
    Q_PROPERTY(QString rejectLabel MEMBER rejectLabel CONSTANT)
    Q_PROPERTY(QString keepBothLabel MEMBER keepBothLabel CONSTANT)
public:
    using QObject::QObject;

    QString title;
    QString message; ///< body text of a confirmation
    bool hasField = false;
    QString text; ///< the field's initial text
    QString placeholder;
    QString acceptLabel;
    bool destructive = false; ///< the yes button is shown in red
    /// A third answer's button, between no and yes ("Atla"); none when empty.
    QString alternativeLabel;
    /// The no button's text; "İptal" when empty.
    QString rejectLabel;
    /// One more answer for a name already taken ("İkisini de sakla"),
    /// shown before the yes button; none when empty.
    QString keepBothLabel;

    /// The user's answer; only the first call counts. Any way of closing
    /// other than the yes button is a no.
    Q_INVOKABLE void finish(bool yes, const QString &fieldText = {});
    /// The third answer: finished() then says no, and isAlternative() is true.
    Q_INVOKABLE void finishAlternative();
    /// The keep-both answer: finished() then says no, and isKeepBoth() is true.
    Q_INVOKABLE void finishKeepBoth();
    bool isAnswered() const { return m_answered; }
    bool isAlternative() const { return m_alternative; }
    bool isKeepBoth() const { return m_keepBoth; }

Q_SIGNALS:
    void finished(bool yes, const QString &fieldText);

private:
    bool m_answered = false;
    bool m_alternative = false;
    bool m_keepBoth = false;
};
