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
    if (m_stage != Stage::Ended)
        return;
    // The flow may read the failed rows while it answers; the rows it adds
    // for the new tries are not among these.
    const QList<TransferControl *> failed = m_files.failedControls();
    if (failed.isEmpty())
        return;
    m_cancelled = false;
    Q_EMIT retryRequested();
    m_files.removeFailed(failed);
}

void TransferJob::restart()
{
    m_cancelled = false;
    setStage(Stage::Running);
}
