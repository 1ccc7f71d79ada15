#pragma once

#include "transfer_list_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// Many files moved as one job: a folder with its tree, or a selection.
/// It is planned first (Preparing), then its files run as rows of its own
/// list (Running), until every one has ended (Ended). The transfers panel
/// shows it as one row that opens to its files.
class TransferJob final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Jobs are made by the screen's flows")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isUpload READ isUpload CONSTANT)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(TransferListModel *files READ files CONSTANT)
public:
    enum class Stage { Preparing, Running, Ended };
    Q_ENUM(Stage)

    TransferJob(bool isUpload, const QString &name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    bool isUpload() const { return m_isUpload; }
    Stage stage() const { return m_stage; }
    void setStage(Stage stage);
    /// The job's files, one row each; rows stay until the job goes.
    TransferListModel *files() { return &m_files; }

    /// What the plan found: the counts the job's row measures against.
    void setTotals(int files, qint64 bytes);
    int filesTotal() const { return m_filesTotal; }
    qint64 bytesTotal() const { return m_bytesTotal; }

    bool isCancelled() const { return m_cancelled; }
    /// Stops the planning, and every file that waits or runs; what has
    /// finished stays. Only the first call counts.
    Q_INVOKABLE void cancel();
    /// Asks the flow that runs the job to start its failed files again, once
    /// the job has ended with some; each runs again on its own row.
    Q_INVOKABLE void retryFailed();
    /// For that flow: the job runs again (a cancel before counts no more).
    void restart();

Q_SIGNALS:
    void stageChanged();
    void totalsChanged();
    void cancelRequested();
    void retryRequested();

private:
    TransferListModel m_files;
    QString m_name;
    bool m_isUpload = false;
    Stage m_stage = Stage::Preparing;
    int m_filesTotal = 0;
    qint64 m_bytesTotal = 0;
    bool m_cancelled = false;
};
