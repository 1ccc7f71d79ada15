#pragma once

#include "preview_content.h"
#include "store_entry.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class EntryListModel;
class TransferControl;

/// A quick look at one stored file of the folder on show, over the window:
/// its bytes fetched into memory only (never onto the disk), up to a limit,
/// and read off the UI thread as an image, a text or just its type. Moves to
/// the folder's previous or next file without closing. Owned by the screen
/// state; the view shows it while `isOpen`.
class FilePreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's state owns its preview")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int row READ row NOTIFY fileChanged)
    Q_PROPERTY(QString name READ name NOTIFY fileChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY fileChanged)
    Q_PROPERTY(QString path READ path NOTIFY fileChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY fileChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY contentChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    /// 0 to 1; -1 while the total is not known.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QImage image READ image NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    /// Notes under a text: not UTF-8, only its start shown.
    Q_PROPERTY(QString note READ note NOTIFY contentChanged)
    /// Why there is nothing to show (a failure, the size limit).
    Q_PROPERTY(QString message READ message NOTIFY contentChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY contentChanged)
    /// What a screen reader hears of the content: an image's name and size.
    Q_PROPERTY(QString description READ description NOTIFY contentChanged)
    /// The row of the one selected file; -1 unless exactly one file is selected.
    Q_PROPERTY(int selectedFileRow READ selectedFileRow NOTIFY selectedFileRowChanged)
public:
    enum Phase {
        Fetching,
        Image,
        Text,
        Other, ///< neither image nor text: name, size and type
        TooLarge, ///< past the limit: not fetched, or cut off
        Failed,
    };
    Q_ENUM(Phase)

    /// Files past this are not fetched; an answer growing past it is cut off.
    static constexpr qint64 sizeLimit = qint64(64) * 1024 * 1024;

    explicit FilePreview(EntryListModel *entries, QObject *parent = nullptr);
    ~FilePreview() override;

    bool isOpen() const { return m_open; }
    int row() const { return m_row; }
    QString name() const { return m_entry.name; }
    QString shownName() const;
    QString path() const { return m_entry.path; }
    QString sizeText() const;
    Phase phase() const { return m_phase; }
    QString progressText() const;
    double progress() const;
    QImage image() const { return m_content.image; }
    QString text() const { return m_content.text; }
    QString note() const;
    QString message() const { return m_message; }
    QString typeText() const { return m_typeText; }
    QString description() const;
    int selectedFileRow() const { return m_selectedFileRow; }

    /// Opens on the file of `row`; nothing for a folder or no row.
    Q_INVOKABLE void show(int row);
    /// The previous (-1) or next (+1) file of the folder, folders skipped;
    /// stays where it is at either end.
    Q_INVOKABLE void step(int direction);
    /// Closes, stopping a fetch on its way.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void openChanged();
    void fileChanged();
    void contentChanged();
    void progressChanged();
    void selectedFileRowChanged();

private:
    QCoro::Task<> fetch(quint64 generation, StoreEntry entry);
    void stopFetch();
    void setPhase(Phase phase, const QString &message = {});
    void onRowsReplaced();
    void updateSelectedFileRow();

    EntryListModel *m_entries;
    bool m_open = false;
    int m_row = -1;
    StoreEntry m_entry;
    Phase m_phase = Fetching;
    PreviewContent m_content;
    QString m_message;
    QString m_typeText;
    std::unique_ptr<TransferControl> m_control; // the fetch on its way
    quint64 m_generation = 0; // only the newest fetch shows what it got
    QTimer m_progressTick; // the fetch's counters are read at this pace
    int m_selectedFileRow = -1;
};
