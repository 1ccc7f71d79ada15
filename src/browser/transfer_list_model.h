#pragma once

#include "transfer_rate.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class TransferControl;

/// Every upload and download of this run that is waiting, running or
/// finished a short while ago, in the order started: what the transfers
/// panel shows. A model rather than a QVariantList so a progress refresh
/// touches only the rows that move and the delegates keep their focus.
///
/// Progress is read from each row's TransferControl on a timer, about ten
/// times a second: the transfer itself reports nothing and pays nothing.
class TransferListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's state owns its transfers")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Phase { Waiting, Running, Done, Failed, Cancelled };
    Q_ENUM(Phase)

    enum Role {
        NameRole = Qt::UserRole + 1, ///< the file's name
        IsUploadRole, ///< true for uploads, false for downloads
        PhaseRole, ///< Phase, as an int
        FractionRole, ///< 0..1; -1 while the total is unknown
        ProgressTextRole, ///< "12.4 MB / 1.02 GB", or the bytes so far
        PercentTextRole, ///< "%42", or empty
        SpeedTextRole, ///< "3.21 MB/sn" while running, or empty
        TimeLeftTextRole, ///< "12 sn kaldı" while running, or empty
        StatusTextRole, ///< the phase in words when not running
        CanShowInFolderRole, ///< a finished download: its folder can be opened
        DetailsTextRole, ///< the row's line: its progress while running, else the phase in words
        ReasonRole, ///< why a failed row failed, when its flow knows; else empty
    };
    Q_ENUM(Role)

    explicit TransferListModel(QObject *parent = nullptr);
    ~TransferListModel() override;

    /// A new row, waiting; its control belongs to the model. `announceEnd`:
    /// its end is announced through ended(), for a row whose flow does not
    /// say how this one transfer ended.
    TransferControl *add(bool isUpload, const QString &name, const QString &localPath, bool announceEnd = false);
    /// A finished row may be set waiting again (a retry); `reason` says why
    /// a row failed, when its flow knows.
    void setPhase(TransferControl *control, Phase phase, const QString &reason = {});

    bool busy() const { return m_active > 0; }
    int count() const { return int(m_rows.size()); }

    /// How long a finished row stays on show; negative: for good.
    void setLingerMs(int ms) { m_lingerMs = ms; }

    Q_INVOKABLE void cancel(int row);
    /// Cancels every transfer that is waiting or running.
    Q_INVOKABLE void cancelAll();
    /// Opens a finished download's folder in the system's file manager.
    Q_INVOKABLE void showInFolder(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void busyChanged();
    void countChanged();
    /// A transfer added with `announceEnd` has ended: "<name>: <how it
    /// ended>", for screen readers.
    void ended(const QString &announcement);

private:
    struct Row {
        QPointer<TransferControl> control;
        QString name;
        QString localPath;
        QString reason;
        bool isUpload = false;
        bool announceEnd = false;
        Phase phase = Phase::Waiting;
        qint64 done = 0;
        qint64 total = -1;
        TransferRate rate;
    };

    int rowOf(const TransferControl *control) const;
    void refresh(); ///< reads the running rows' counters
    void removeLater(TransferControl *control);
    static bool isActive(Phase phase) { return phase == Phase::Waiting || phase == Phase::Running; }

    QList<Row> m_rows;
    QTimer m_refresh;
    QElapsedTimer m_clock;
    int m_active = 0;
    int m_lingerMs = 10000;
};
