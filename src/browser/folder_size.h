#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "store_walk.h"

/// "Boyutu hesapla" in the properties dialog: walks one store folder and
/// tells how much is in it, as it goes. Cancelled when asked and when it goes.
class FolderSizeCounter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    /// What was found so far, or in all once done; the failure's text when
    /// the walk failed; empty before a start and after a cancel.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
public:
    explicit FolderSizeCounter(QObject *parent = nullptr);
    ~FolderSizeCounter() override;

    bool running() const { return m_walk != nullptr; }
    QString text() const { return m_text; }
    bool done() const { return m_done; }

    /// Walks store folder `path` (a walk still running is cancelled first).
    Q_INVOKABLE void start(const QString &path);
    /// Stops a walk and forgets what was found.
    Q_INVOKABLE void cancel();

    /// "3 klasör, 12 dosya, 1.234.567 bayt (1205.63 KB)".
    static QString summary(int folders, int files, qint64 bytes);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> count(QString path);
    void showProgress();

    QPointer<StoreWalk> m_walk;
    QString m_text;
    bool m_done = false;
};
