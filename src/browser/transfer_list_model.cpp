#include "transfer_list_model.h"

#include "visible_name.h"

#include "transfer_control.h"
#include "transfer_texts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
// About ten refreshes a second: smooth to the eye, nothing to the transfer.
constexpr int refreshMs = 100;
} // namespace

TransferListModel::TransferListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TransferListModel::refresh);
    m_clock.start();
}

TransferListModel::~TransferListModel() = default;

TransferControl *TransferListModel::add(bool isUpload, const QString &name, const QString &localPath, bool announceEnd)
{
    auto *control = new TransferControl(this);
    Row row;
    row.control = control;
    row.name = name;
    row.localPath = localPath;
    row.isUpload = isUpload;
    row.announceEnd = announceEnd;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(std::move(row));
    endInsertRows();
    ++m_active;
    if (m_active == 1)
        Q_EMIT busyChanged();
    Q_EMIT countChanged();
    return control;
}

int TransferListModel::rowOf(const TransferControl *control) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].control == control)
            return i;
    }
    return -1;
}

void TransferListModel::setPhase(TransferControl *control, Phase phase, const QString &reason)
{
    const int i = rowOf(control);
    if (i < 0 || (m_rows[i].phase == phase && m_rows[i].reason == reason))
        return;
    Row &row = m_rows[i];
    const bool wasActive = isActive(row.phase);
    row.phase = phase;
    row.reason = reason;
    if (!wasActive && isActive(phase)) {
        ++m_active;
        if (m_active == 1)
            Q_EMIT busyChanged();
    }
    row.done = control->bytesDone();
    row.total = control->bytesTotal();
    if (phase == Phase::Running) {
        row.rate.addSample(m_clock.elapsed(), row.done);
        if (!m_refresh.isActive())
            m_refresh.start();
    }
    Q_EMIT dataChanged(index(i), index(i));
    if (wasActive && !isActive(phase)) {
        if (row.announceEnd)
            Q_EMIT ended(data(index(i), NameRole).toString() + QStringLiteral(": ")
                + data(index(i), StatusTextRole).toString());
        --m_active;
        if (m_active == 0) {
            m_refresh.stop();
            Q_EMIT busyChanged();
        }
        removeLater(control);
    }
}

void TransferListModel::removeLater(TransferControl *control)
{
    if (m_lingerMs < 0)
        return; // kept until the model goes
    QTimer::singleShot(m_lingerMs, control, [this, control] {
        const int i = rowOf(control);
        if (i < 0)
            return;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
        control->deleteLater();
        Q_EMIT countChanged();
    });
}

void TransferListModel::refresh()
{
    const qint64 now = m_clock.elapsed();
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        if (row.phase != Phase::Running || !row.control)
            continue;
        row.done = row.control->bytesDone();
        row.total = row.control->bytesTotal();
        row.rate.addSample(now, row.done);
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last));
}

void TransferListModel::cancel(int row)
{
    if (row < 0 || row >= m_rows.size() || !isActive(m_rows[row].phase) || !m_rows[row].control)
        return;
    m_rows[row].control->cancel();
}

void TransferListModel::cancelAll()
{
    // Cancelling may finish a row at once; walk a copy of the controls.
    QList<QPointer<TransferControl>> controls;
    for (const Row &row : std::as_const(m_rows)) {
        if (isActive(row.phase))
            controls.append(row.control);
    }
    for (const QPointer<TransferControl> &control : controls) {
        if (control)
            control->cancel();
    }
}

void TransferListModel::showInFolder(int row)
{
    if (row < 0 || row >= m_rows.size() || !data(index(row), CanShowInFolderRole).toBool())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_rows[row].localPath).absolutePath()));
}

int TransferListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TransferListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    const bool running = row.phase == Phase::Running;
    switch (role) {
    case NameRole:
        return visibleName(row.name); // a local file's name may hide characters too
    case IsUploadRole:
        return row.isUpload;
    case PhaseRole:
        return int(row.phase);
    case FractionRole:
        if (row.total < 0)
            return -1.0;
        return row.total == 0 ? 1.0 : std::min(1.0, double(row.done) / double(row.total));
    case ProgressTextRole:
        return row.phase == Phase::Waiting ? QString() : TransferTexts::progress(row.done, row.total);
    case PercentTextRole:
        return row.phase == Phase::Waiting ? QString() : TransferTexts::percent(row.done, row.total);
    case SpeedTextRole:
        return running ? TransferTexts::speed(row.rate.bytesPerSecond()) : QString();
    case TimeLeftTextRole:
        return running ? TransferTexts::timeLeft(row.rate.secondsLeft(row.done, row.total)) : QString();
    case StatusTextRole:
        switch (row.phase) {
        case Phase::Waiting:
            return QStringLiteral("Sırada bekliyor");
        case Phase::Running:
            return QString();
        case Phase::Done:
            return QStringLiteral("Tamamlandı");
        case Phase::Failed:
            return QStringLiteral("Başarısız");
        case Phase::Cancelled:
            return QStringLiteral("İptal edildi");
        }
        return QString();
    case CanShowInFolderRole:
        return !row.isUpload && row.phase == Phase::Done;
    case ReasonRole:
        return row.reason;
    case DetailsTextRole:
        return running ? TransferTexts::running(
                   row.done, row.total, row.rate.bytesPerSecond(), row.rate.secondsLeft(row.done, row.total))
                       : data(index, StatusTextRole);
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {IsUploadRole, "isUpload"},
        {PhaseRole, "phase"},
        {FractionRole, "fraction"},
        {ProgressTextRole, "progressText"},
        {PercentTextRole, "percentText"},
        {SpeedTextRole, "speedText"},
        {TimeLeftTextRole, "timeLeftText"},
        {StatusTextRole, "statusText"},
        {CanShowInFolderRole, "canShowInFolder"},
        {DetailsTextRole, "detailsText"},
        {ReasonRole, "reason"},
    };
}
