/*
 * Drives a preview of one file from an EntryListModel: it fetches the bytes, has them decoded on a
 * worker and exposes the result through properties. show() stops what ran before, then either
 * refuses a file by its listed size or starts the fetch() coroutine, which ends by storing the
 * content and calling setPhase(). m_generation ties the two together: stopFetch() raises it, so a
 * coroutine resuming with an older number returns without touching the state. Model resets find
 * the shown file again by its path, or close the preview.
 */
#include "file_preview.h"

#include "entry_list_model.h"
#include "stored_file_fetch.h"
#include "transfer_control.h"
#include "transfer_texts.h"
#include "visible_name.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

// setAllocationLimit() counts in megabytes and takes 0 as no limit, so maxImageBytes must stay at
// 1024 * 1024 or more for the division to leave a limit in force.
FilePreview::FilePreview(EntryListModel *entries, QObject *parent)
    : QObject(parent)
    , m_entries(entries)
{
    // Qt's own limit on an image's memory too, for whatever the checks on
    // its claimed size do not foresee. Process-wide: set here, on the UI thread.
    QImageReader::setAllocationLimit(int(PreviewLimits::maxImageBytes / (1024 * 1024)));
    m_progressTick.setInterval(100);
    connect(&m_progressTick, &QTimer::timeout, this, &FilePreview::progressChanged);
    connect(entries, &QAbstractItemModel::modelReset, this, &FilePreview::onRowsReplaced);
    connect(entries, &EntryListModel::selectionChanged, this, &FilePreview::updateSelectedFileRow);
    connect(entries, &QAbstractItemModel::modelReset, this, &FilePreview::updateSelectedFileRow);
}

FilePreview::~FilePreview()
{
    stopFetch();
}

QString FilePreview::shownName() const
{
    return visibleName(m_entry.name);
}

QString FilePreview::sizeText() const
{
    // m_row is -1 until the first show(), when m_entry holds no file yet.
    return m_row < 0 ? QString() : TransferTexts::bytes(m_entry.size);
}

QString FilePreview::progressText() const
{
    if (!m_control)
        return {};
    return TransferTexts::progress(m_control->bytesDone(), m_control->bytesTotal());
}

double FilePreview::progress() const
{
    if (!m_control || m_control->bytesTotal() <= 0)
        return -1;
    // Both sides are converted first, as whole-number division would give 0 until the end: 16 of
    // 64 bytes gives 0.25.
    return double(m_control->bytesDone()) / double(m_control->bytesTotal());
}

QString FilePreview::note() const
{
    if (m_phase != Text)
        return {};
    QStringList notes;
    if (m_content.notUtf8)
        notes << QStringLiteral("Bu dosya geçerli UTF-8 değil: okunamayan baytlar � olarak gösteriliyor.");
    if (m_content.textCut)
        notes << QStringLiteral("Dosyanın yalnızca ilk %1 kısmı gösteriliyor.")
                     .arg(TransferTexts::bytes(PreviewLimits::maxShownTextBytes));
    return notes.join(u'\n');
}

QString FilePreview::description() const
{
    switch (m_phase) {
    case Image:
        return QStringLiteral("%1, %2 × %3 piksel")
            .arg(shownName())
            .arg(m_content.pixelSize.width())
            .arg(m_content.pixelSize.height());
    case Fetching:
        return QStringLiteral("Yükleniyor");
    case Text:
        return m_content.text;
    case Other:
        return QStringLiteral("%1, %2, %3").arg(shownName(), sizeText(), m_typeText);
    case TooLarge:
    case Failed:
        return m_message;
    }
    return {};
}

void FilePreview::show(int row)
{
    if (row < 0 || row >= m_entries->rowCount())
        return;
    // Row and folder are checked before stopFetch(), so a refused call leaves the present preview
    // and its fetch as they were.
    const StoreEntry entry = m_entries->entry(row);
    if (entry.isFolder)
        return;
    stopFetch();
    m_row = row;
    m_entry = entry;
    m_content = {};
    m_typeText = previewTypeText(entry.name);
    Q_EMIT fileChanged();
    // A file of exactly 67108864 bytes (64 * 1024 * 1024) is still fetched; one byte more is not.
    if (entry.size > sizeLimit) {
        // The listing says so: nothing is fetched.
        setPhase(TooLarge, QStringLiteral("Dosya önizleme sınırından (%1) büyük.").arg(TransferTexts::bytes(sizeLimit)));
    } else {
        setPhase(Fetching);
        // Must exist before fetch() is called, which hands this pointer on before it first
        // suspends.
        m_control = std::make_unique<TransferControl>();
        m_progressTick.start();
        Q_EMIT progressChanged();
        fetch(++m_generation, entry);
    }
    if (!m_open) {
        m_open = true;
        Q_EMIT openChanged();
    }
}

void FilePreview::step(int direction)
{
    if (!m_open || direction == 0)
        return;
    const int count = m_entries->rowCount();
    // Any size of direction moves one row at a time: from row 3 with -5, delta is -1, a folder at
    // row 2 is passed over and a file at row 1 is shown.
    const int delta = direction < 0 ? -1 : 1;
    for (int row = m_row + delta; row >= 0 && row < count; row += delta) {
        if (!m_entries->entry(row).isFolder) {
            show(row);
            return;
        }
    }
}

void FilePreview::close()
{
    if (!m_open)
        return;
    stopFetch();
    m_content = {}; // nothing of the file is kept once it is not on show
    m_open = false;
    Q_EMIT contentChanged();
    Q_EMIT openChanged();
}

void FilePreview::stopFetch()
{
    // Raised even with no m_control, so that a coroutine waiting on either co_await finds its
    // number out of date.
    ++m_generation;
    m_progressTick.stop();
    if (m_control) {
        m_control->cancel();
        m_control.reset();
    }
}

void FilePreview::setPhase(Phase phase, const QString &message)
{
    // Phase and message change together before the one signal; the default empty message clears
    // that of an earlier failure.
    m_phase = phase;
    m_message = message;
    Q_EMIT contentChanged();
}

QCoro::Task<> FilePreview::fetch(quint64 generation, StoreEntry entry)
{
    // The preview may be destroyed while this waits, so self is tested before any member is read,
    // m_generation included.
    const QPointer<FilePreview> self(this);
    FetchedFile fetched = co_await fetchStoredFile(entry.path, sizeLimit, m_control.get());
    if (!self || generation != m_generation)
        co_return;
    m_progressTick.stop();
    // The timer may have missed the last bytes; this has the view read the final counters.
    Q_EMIT progressChanged();
    switch (fetched.outcome) {
    case FetchedFile::Outcome::Fetched:
        break;
    case FetchedFile::Outcome::Unreachable:
        setPhase(Failed, QStringLiteral("Depoya ulaşılamadı."));
        co_return;
    case FetchedFile::Outcome::Cut:
        setPhase(Failed, QStringLiteral("Bağlantı kesildi."));
        co_return;
    case FetchedFile::Outcome::Status:
        setPhase(Failed, QStringLiteral("Depo %1 durum koduyla yanıt verdi.").arg(fetched.status));
        co_return;
    case FetchedFile::Outcome::TooLarge:
        setPhase(TooLarge, QStringLiteral("Dosya önizleme sınırından (%1) büyük.").arg(TransferTexts::bytes(sizeLimit)));
        co_return;
    case FetchedFile::Outcome::Cancelled:
        co_return;
    }
    // A big image takes a while to decode: the window keeps drawing meanwhile.
    PreviewContent content = co_await QtConcurrent::run(readPreviewContent, entry.name, std::move(fetched.bytes));
    // Checked again because the user can step on or close during decoding; the worker is not
    // stopped, its result is just dropped.
    if (!self || generation != m_generation)
        co_return;
    m_control.reset();
    m_content = std::move(content);
    switch (m_content.kind) {
    case PreviewContent::Kind::Image:
        setPhase(Image);
        break;
    case PreviewContent::Kind::Text:
        setPhase(Text);
        break;
    case PreviewContent::Kind::Other:
        // Replaces the type show() took from the name alone, and before setPhase(), whose
        // contentChanged also announces typeText.
        m_typeText = m_content.typeText;
        setPhase(Other);
        break;
    case PreviewContent::Kind::Refused:
        setPhase(Failed, m_content.error);
        break;
    }
}

void FilePreview::onRowsReplaced()
{
    if (!m_open)
        return;
    // A reload moves rows: the file stays on show where it is now, if it is still there.
    for (int row = 0; row < m_entries->rowCount(); ++row) {
        const StoreEntry entry = m_entries->entry(row);
        if (!entry.isFolder && entry.path == m_entry.path) {
            // Only the row is updated: m_generation stays, so a fetch on its way carries on.
            m_row = row;
            Q_EMIT fileChanged();
            return;
        }
    }
    close();
}

void FilePreview::updateSelectedFileRow()
{
    int found = -1;
    // With exactly one row selected the scan can end at the first hit; a lone folder still gives
    // -1.
    if (m_entries->selectedCount() == 1) {
        for (int row = 0; row < m_entries->rowCount(); ++row) {
            if (m_entries->isSelected(row)) {
                found = m_entries->entry(row).isFolder ? -1 : row;
                break;
            }
        }
    }
    if (found != m_selectedFileRow) {
        m_selectedFileRow = found;
        Q_EMIT selectedFileRowChanged();
    }
}
