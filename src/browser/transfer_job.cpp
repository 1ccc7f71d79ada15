#include "transfer_job.h"

TransferJob::TransferJob(bool isUpload, const QString &name, QObject *parent)
    : QObject(parent)
    , m_files(this)
    , m_name(name)
    , m_isUpload(isUpload)
{
    m_files.setLingerMs(-1); // a job's rows stay: they are its record
}

void TransferJob::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
}

void TransferJob::setTotals(int files, qint64 bytes)
{
    m_filesTotal = files;
    m_bytesTotal = bytes;
    Q_EMIT totalsChanged();
}

void TransferJob::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_files.cancelAll();
    Q_EMIT cancelRequested();
}

void TransferJob::retryFailed()
{
    if (m_stage != Stage::Ended || m_files.failedCount() == 0)
        return;
    // The flow starts the failed files again, each on its own row.
    Q_EMIT retryRequested();
}

void TransferJob::restart()
{
    m_cancelled = false;
    setStage(Stage::Running);
}
