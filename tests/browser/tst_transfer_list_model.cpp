/*
 * Checks the transfer panel's data from the bottom up: first the functions that turn bytes,
 * percentages, speeds and times into Turkish text, then the rate meter, then the list model with
 * single transfers and with whole jobs. The tests play the part of the transfer flow: they add
 * rows, move them through phases, feed byte counters and set a job's stage, then read the model's
 * roles and signals. A job holds a list model of its own for its files, and its single row in the
 * outer model sums them up. The job counts as ended only when its stage says so, whatever its
 * files have reached.
 */
#include "transfer_control.h"
#include "transfer_job.h"
#include "transfer_list_model.h"
#include "transfer_rate.h"
#include "transfer_texts.h"

#include "url_catcher.h"
#include <QAbstractItemModelTester>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QtTest>

// Qt Test calls each slot named with _data first and then runs its partner once per row. Each
// model test builds its own model, so no rows pass from one test to the next.
class TestTransferListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void byteTexts_data();
    void byteTexts();
    void progressTexts_data();
    void progressTexts();
    void timeLeftTexts_data();
    void timeLeftTexts();
    void runningTexts_data();
    void runningTexts();
    void rateOverTheLastSeconds();

    void rowsFollowTheirPhases();
    void progressIsRead();
    void cancelOnlyWhileActive();
    void finishedRowsLeave();
    void showInFolderOpensTheFolder();
    void failedRowKeepsItsReason();

    void jobTexts_data();
    void jobTexts();
    void jobRowThroughItsStages();
    void jobEndings_data();
    void jobEndings();
    void jobCancelReachesEveryFile();
    void cancelAllReachesJobs();
    void retryRunsTheFailedRowsAgain();
};

namespace {

using Phase = TransferListModel::Phase;

// A job as its flow would make it: planned, its files added as rows.
struct JobFixture {
    // Belongs to the model once addJob() has made it a child, so the fixture has nothing to
    // delete.
    TransferJob *job;
    // In the order they were added, so files[i] is also row i of job->files().
    QList<TransferControl *> files;

    // Adds the job while it is still planning, gives it totals and files, and only then sets it
    // running. With count 4 and fileSize 100 the job expects 400 bytes; the files' own counters
    // stay untouched until a test sets them.
    JobFixture(TransferListModel &model, int count, qint64 fileSize, bool isUpload = true)
        : job(new TransferJob(isUpload, u"Fotoğraflar"_qs))
    {
        model.addJob(job);
        job->setTotals(count, count * fileSize);
        for (int i = 0; i < count; ++i)
            files << job->files()->add(isUpload, u"f%1.jpg"_qs.arg(i), u"/yerel/f%1.jpg"_qs.arg(i));
        job->setStage(TransferJob::Stage::Running);
    }
    // Takes one file through Running to its end phase. The byte count is passed as both done and
    // total, so a file failed at 40 bytes reports 40 of 40, whatever size the job was planned
    // with.
    void finish(int i, Phase phase, qint64 bytes, const QString &reason = {})
    {
        job->files()->setPhase(files[i], Phase::Running);
        files[i]->setBytes(bytes, bytes);
        job->files()->setPhase(files[i], phase, reason);
    }
};

QVariant role(const TransferListModel &model, int row, int role)
{
    return model.index(row).data(role);
}

} // namespace

// Units step at 1024 and values above plain bytes show three significant digits: 13002342 /
// 1048576 is 12.4, while 500 MB needs no decimals. Plain bytes stay whole, which is why 1023 B may
// have four digits.
void TestTransferListModel::byteTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << qint64(0) << u"0 B"_qs;
    QTest::addRow("under a KB") << qint64(1023) << u"1023 B"_qs;
    QTest::addRow("one KB") << qint64(1024) << u"1.00 KB"_qs;
    QTest::addRow("12.4 MB") << qint64(13002342) << u"12.4 MB"_qs;
    QTest::addRow("three digits") << qint64(500 * 1024 * 1024) << u"500 MB"_qs;
    // 1023 KB would need four digits, so it moves up a unit: 1023 / 1024 is 0.999 MB, which rounds
    // to 1.00 MB.
    QTest::addRow("rounds up into the next unit") << qint64(1023 * 1024) << u"1.00 MB"_qs;
    QTest::addRow("1.02 GB") << qint64(1095216660) << u"1.02 GB"_qs;
    // The first factor is 64-bit because 4 GiB does not fit in an int; the 500 MB product above
    // still does.
    QTest::addRow("4 GiB") << qint64(4) * 1024 * 1024 * 1024 << u"4.00 GB"_qs;
}

void TestTransferListModel::byteTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferTexts::bytes(bytes), text);
}

// The percentage is rounded down, so 999 of 1000 reads %99 and a full %100 means that all bytes
// are there. A total of -1 means unknown: only the bytes done are shown, and the percentage is
// empty.
void TestTransferListModel::progressTexts_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("percent");
    QTest::addRow("known") << qint64(13002342) << qint64(1095216660) << u"12.4 MB / 1.02 GB"_qs << u"%1"_qs;
    QTest::addRow("unknown total") << qint64(2048) << qint64(-1) << u"2.00 KB"_qs << QString();
    QTest::addRow("not yet 100") << qint64(999) << qint64(1000) << u"999 B / 1000 B"_qs << u"%99"_qs;
    QTest::addRow("all") << qint64(1000) << qint64(1000) << u"1000 B / 1000 B"_qs << u"%100"_qs;
    // Nothing to move counts as complete, so a zero total must not lead to a division.
    QTest::addRow("empty file") << qint64(0) << qint64(0) << u"0 B / 0 B"_qs << u"%100"_qs;
}

void TestTransferListModel::progressTexts()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, progress);
    QFETCH(QString, percent);
    QCOMPARE(TransferTexts::progress(done, total), progress);
    QCOMPARE(TransferTexts::percent(done, total), percent);
}

// A time of -1 is unknown and gives an empty text. Otherwise the two leading units are shown: 185
// s is 3 × 60 + 5, and 3720 s is one hour and two minutes.
void TestTransferListModel::timeLeftTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("unknown") << qint64(-1) << QString();
    QTest::addRow("seconds") << qint64(12) << u"12 sn kaldı"_qs;
    QTest::addRow("minutes") << qint64(185) << u"3 dk 5 sn kaldı"_qs;
    QTest::addRow("hours") << qint64(3720) << u"1 sa 2 dk kaldı"_qs;
}

void TestTransferListModel::timeLeftTexts()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TransferTexts::timeLeft(seconds), text);
}

// Parts come as bytes, percentage, speed and time left, and an unknown part drops out with its
// separator. A negative speed or time means unknown, so a transfer that has just started shows its
// bytes and %0 alone.
void TestTransferListModel::runningTexts_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("text");
    // 512 KB of 1 MB gives %50. The 12 seconds are handed in as they are, not worked out from the
    // speed here.
    QTest::addRow("all known") << qint64(512 * 1024) << qint64(1024 * 1024) << 3.0 * 1024 * 1024 << qint64(12)
                               << u"512 KB / 1.00 MB  ·  %50  ·  3.00 MB/sn  ·  12 sn kaldı"_qs;
    QTest::addRow("just started: no speed yet")
        << qint64(0) << qint64(1000) << -1.0 << qint64(-1) << u"0 B / 1000 B  ·  %0"_qs;
    QTest::addRow("no total: bytes and speed")
        << qint64(2048) << qint64(-1) << 1024.0 << qint64(-1) << u"2.00 KB  ·  1.00 KB/sn"_qs;
    QTest::addRow("no total, no speed") << qint64(2048) << qint64(-1) << -1.0 << qint64(-1) << u"2.00 KB"_qs;
}

// A running row's line: what is known, in a fixed order, nothing for the unknown.
void TestTransferListModel::runningTexts()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(qint64, secondsLeft);
    QFETCH(QString, text);
    QCOMPARE(TransferTexts::running(done, total, speed, secondsLeft), text);
}

// The speed is that of the last three seconds: an early burst is forgotten.
void TestTransferListModel::rateOverTheLastSeconds()
{
    TransferRate rate;
    // One sample spans no time, so there is no speed yet and hence no time left; both answer -1.
    rate.addSample(0, 0);
    QCOMPARE(rate.bytesPerSecond(), -1.0);
    QCOMPARE(rate.secondsLeft(0, 100), qint64(-1));
    rate.addSample(1000, 10'000'000); // 10 MB in the first second
    QCOMPARE(rate.bytesPerSecond(), 10'000'000.0);
    // A sample every 100 ms, each 100,000 bytes further, which ends at 19,000,000 bytes after ten
    // seconds. An average since the start would give 1.9 MB/s, so the check below passes only if
    // the burst has dropped out of the window.
    for (qint64 t = 1100; t <= 10000; t += 100)
        rate.addSample(t, 10'000'000 + (t - 1000) * 1000); // then 1 MB/s
    QVERIFY(qAbs(rate.bytesPerSecond() - 1'000'000.0) < 1.0);
    // 10,000,000 bytes remain at 1,000,000 a second, hence ten seconds.
    QCOMPARE(rate.secondsLeft(19'000'000, 29'000'000), qint64(10));
    // The speed text uses the 1024-based units too: 1,000,000 / 1024 is 976.6, shown as 977 KB.
    QCOMPARE(TransferTexts::speed(rate.bytesPerSecond()), u"977 KB/sn"_qs);
}

void TestTransferListModel::rowsFollowTheirPhases()
{
    TransferListModel model;
    // Checks after each change that the model's signals and indexes keep Qt's item model rules.
    QAbstractItemModelTester tester(&model);
    QSignalSpy busy(&model, &TransferListModel::busyChanged);
    TransferControl *up = model.add(true, u"a.txt"_qs, u"/yerel/a.txt"_qs);
    TransferControl *down = model.add(false, u"b.txt"_qs, u"/indir/b.txt"_qs);
    QCOMPARE(model.count(), 2);
    QVERIFY(model.busy());
    // Two rows were added but busyChanged came once: it reports the switch between idle and busy,
    // not each row. A row that only waits already makes the model busy.
    QCOMPARE(busy.count(), 1);
    // A plain QModelIndex does not follow its row. It can be kept here because no row is inserted
    // or removed after this point.
    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(TransferListModel::NameRole).toString(), u"a.txt"_qs);
    QCOMPARE(first.data(TransferListModel::IsUploadRole).toBool(), true);
    QCOMPARE(first.data(TransferListModel::StatusTextRole).toString(), u"Sırada bekliyor"_qs);

    model.setPhase(up, TransferListModel::Phase::Running);
    model.setPhase(down, TransferListModel::Phase::Running);
    model.setPhase(up, TransferListModel::Phase::Failed);
    // One failure does not make the model idle while the other row still runs; only the last row
    // to end does, which gives the second busyChanged.
    QVERIFY(model.busy());
    QCOMPARE(first.data(TransferListModel::StatusTextRole).toString(), u"Başarısız"_qs);
    model.setPhase(down, TransferListModel::Phase::Done);
    QVERIFY(!model.busy());
    QCOMPARE(busy.count(), 2);
    QCOMPARE(model.index(1).data(TransferListModel::StatusTextRole).toString(), u"Tamamlandı"_qs);
    QCOMPARE(model.index(1).data(TransferListModel::CanShowInFolderRole).toBool(), true);
    QCOMPARE(
        first.data(TransferListModel::CanShowInFolderRole).toBool(), false); // an upload has no local folder to show
}

// While running, the row reads its control's counters on its own clock.
void TestTransferListModel::progressIsRead()
{
    TransferListModel model;
    TransferControl *control = model.add(false, u"b.bin"_qs, u"/indir/b.bin"_qs);
    model.setPhase(control, TransferListModel::Phase::Running);
    // Created after the phase change, so the spy does not record that one and what arrives below
    // is the row's refresh.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    control->setBytes(250, 1000);
    // Waiting runs the event loop, which the model needs to notice the new counters.
    QVERIFY(changed.wait(1000));
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(TransferListModel::FractionRole).toDouble(), 0.25);
    QCOMPARE(row.data(TransferListModel::ProgressTextRole).toString(), u"250 B / 1000 B"_qs);
    QCOMPARE(row.data(TransferListModel::PercentTextRole).toString(), u"%25"_qs);

    // The total may become unknown in mid-transfer. The fraction then turns from 0.25 to -1, and
    // the percentage text goes empty.
    control->setBytes(4096, -1); // no length announced
    QVERIFY(changed.wait(1000));
    QCOMPARE(row.data(TransferListModel::FractionRole).toDouble(), -1.0);
    QCOMPARE(row.data(TransferListModel::ProgressTextRole).toString(), u"4.00 KB"_qs);
    QCOMPARE(row.data(TransferListModel::PercentTextRole).toString(), QString());
}

void TestTransferListModel::cancelOnlyWhileActive()
{
    TransferListModel model;
    TransferControl *waiting = model.add(true, u"a"_qs, u"/a"_qs);
    TransferControl *finished = model.add(true, u"b"_qs, u"/b"_qs);
    model.setPhase(finished, TransferListModel::Phase::Done);
    QSignalSpy cancelled(waiting, &TransferControl::cancelRequested);
    // Row 1 is Done, so the call must leave its control alone.
    model.cancel(1);
    QVERIFY(!finished->isCancelled());
    // A waiting row can be cancelled as well as a running one. The repeated call must not emit
    // cancelRequested a second time.
    model.cancel(0);
    model.cancel(0); // only the first counts
    QVERIFY(waiting->isCancelled());
    QCOMPARE(cancelled.count(), 1);
    model.cancel(7); // out of range: nothing
}

void TestTransferListModel::finishedRowsLeave()
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model);
    // Short, so that the polls below see the rows go without a long wait.
    model.setLingerMs(50);
    TransferControl *a = model.add(true, u"a"_qs, u"/a"_qs);
    TransferControl *b = model.add(true, u"b"_qs, u"/b"_qs);
    model.setPhase(a, TransferListModel::Phase::Running);
    model.setPhase(a, TransferListModel::Phase::Cancelled);
    QCOMPARE(model.index(0).data(TransferListModel::StatusTextRole).toString(), u"İptal edildi"_qs);
    // Only the ended row is removed. Row b has not left Waiting, so it stays, and moves up to
    // index 0.
    QTRY_COMPARE(model.count(), 1);
    QCOMPARE(model.index(0).data(TransferListModel::NameRole).toString(), u"b"_qs);
    // Another row finishing later lingers and leaves; the running one stays.
    TransferControl *c = model.add(true, u"c"_qs, u"/c"_qs);
    model.setPhase(c, TransferListModel::Phase::Running);
    model.setPhase(c, TransferListModel::Phase::Cancelled);
    // Read before the event loop runs again: an ended row stays visible for its linger time and
    // does not vanish at once.
    QCOMPARE(model.count(), 2);
    QTRY_COMPARE(model.count(), 1);
    QCOMPARE(model.index(0).data(TransferListModel::NameRole).toString(), u"b"_qs);
    model.setPhase(b, TransferListModel::Phase::Done);
    QTRY_COMPARE(model.count(), 0);
}

void TestTransferListModel::showInFolderOpensTheFolder()
{
    UrlCatcher catcher;
    // Sends file URLs to the catcher's open slot, so the test records them and no real file
    // manager starts.
    QDesktopServices::setUrlHandler(u"file"_qs, &catcher, "open");
    TransferListModel model;
    TransferControl *upload = model.add(true, u"a.txt"_qs, u"/yerel/a.txt"_qs);
    // From the root of the current drive: on Windows "/indir" is "C:/indir".
    const QString folder = QDir::rootPath() + u"indir/alt"_qs;
    TransferControl *download = model.add(false, u"b.txt"_qs, folder + u"/b.txt"_qs);
    model.setPhase(upload, TransferListModel::Phase::Done);
    // The upload is Done, yet its row opens nothing: its file went to the server, so there is no
    // download folder to show.
    model.showInFolder(0);
    model.showInFolder(1); // still running
    QCOMPARE(catcher.opened, QList<QUrl>());
    model.setPhase(download, TransferListModel::Phase::Done);
    model.showInFolder(1);
    // The folder that holds the file is opened, not the file itself.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // The handler is registered for the whole application, while the catcher lives only in this
    // function.
    QDesktopServices::unsetUrlHandler(u"file"_qs);
}

// A failed transfer says why in its line; one without a reason reads as before.
void TestTransferListModel::failedRowKeepsItsReason()
{
    TransferListModel model;
    TransferControl *a = model.add(true, u"a"_qs, u"/a"_qs);
    TransferControl *b = model.add(true, u"b"_qs, u"/b"_qs);
    model.setPhase(a, Phase::Failed, u"Bağlantı kesildi"_qs);
    model.setPhase(b, Phase::Failed);
    QCOMPARE(role(model, 0, TransferListModel::ReasonRole).toString(), u"Bağlantı kesildi"_qs);
    // The details line joins status and reason with a colon; the status text stays short, and
    // without a reason both read the same.
    QCOMPARE(role(model, 0, TransferListModel::DetailsTextRole).toString(), u"Başarısız: Bağlantı kesildi"_qs);
    QCOMPARE(role(model, 0, TransferListModel::StatusTextRole).toString(), u"Başarısız"_qs);
    QCOMPARE(role(model, 1, TransferListModel::DetailsTextRole).toString(), u"Başarısız"_qs);
    QCOMPARE(role(model, 1, TransferListModel::IsJobRole).toBool(), false);
}

// Both amounts share the total's unit, so a part of 1.20 GB reads 0.41 and not a number of MB. The
// done part is rounded down, the total to the nearest.
void TestTransferListModel::jobTexts_data()
{
    const qint64 gb = qint64(1) << 30;
    QTest::addColumn<int>("ended");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // 0.415 GB is cut to 0.41, not rounded up to 0.42.
    QTest::addRow("the issue's own") << 37 << 340 << qint64(0.415 * double(gb)) << qint64(1.2 * double(gb))
                                     << u"37 / 340 dosya, 0.41 / 1.20 GB"_qs;
    QTest::addRow("rounded down, never the total early")
        << 339 << 340 << qint64(1.1999 * double(gb)) << qint64(1.2 * double(gb)) << u"339 / 340 dosya, 1.19 / 1.20 GB"_qs;
    // 1.2 × 2^30 is cut to whole bytes and so falls just under 1.2 GB. Rounding down would give
    // 1.19, but a done part equal to the total must read as the total does.
    QTest::addRow("all") << 340 << 340 << qint64(1.2 * double(gb)) << qint64(1.2 * double(gb))
                         << u"340 / 340 dosya, 1.20 / 1.20 GB"_qs;
    // A total of three digits is shown without decimals, and the done part follows it, hence 12
    // and not 12.0.
    QTest::addRow("three digits, no decimals") << 1 << 2 << qint64(12 << 20) << qint64(340 << 20)
                                               << u"1 / 2 dosya, 12 / 340 MB"_qs;
    QTest::addRow("bytes") << 0 << 2 << qint64(512) << qint64(1000) << u"0 / 2 dosya, 512 / 1000 B"_qs;
    QTest::addRow("empty files") << 0 << 5 << qint64(0) << qint64(0) << u"0 / 5 dosya, 0 / 0 B"_qs;
}

void TestTransferListModel::jobTexts()
{
    QFETCH(int, ended);
    QFETCH(int, total);
    QFETCH(qint64, done);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferTexts::jobProgress(ended, total, done, bytes), text);
}

// Preparing, running, ended: the row's texts as the panel shows them, read
// from the job's own file rows.
void TestTransferListModel::jobRowThroughItsStages()
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model);
    TransferControl *single = model.add(false, u"tek.bin"_qs, u"/indir/tek.bin"_qs);
    // Ended before the spies are made, so the model is idle and the job alone accounts for the
    // busy signals counted below.
    model.setPhase(single, Phase::Done);
    QSignalSpy busy(&model, &TransferListModel::busyChanged);
    QSignalSpy ended(&model, &TransferListModel::ended);
    auto *job = new TransferJob(true, u"Fotoğraflar"_qs);
    // Turns null when the job is deleted, which the last check uses to see that the model really
    // frees it.
    QPointer<TransferJob> alive(job);
    model.addJob(job);
    QCOMPARE(job->parent(), &model);
    QCOMPARE(model.count(), 2); // after the single transfer, in start order
    QVERIFY(model.busy());
    QCOMPARE(busy.count(), 1);
    QCOMPARE(role(model, 1, TransferListModel::IsJobRole).toBool(), true);
    QCOMPARE(role(model, 1, TransferListModel::JobRole).value<TransferJob *>(), job);
    QCOMPARE(role(model, 1, TransferListModel::NameRole).toString(), u"Fotoğraflar"_qs);
    // Planning has no phase of its own: the row says Running, with a fraction of -1 and a status
    // text that tells the two apart.
    QCOMPARE(role(model, 1, TransferListModel::PhaseRole).toInt(), int(Phase::Running));
    QCOMPARE(role(model, 1, TransferListModel::FractionRole).toDouble(), -1.0); // a bar without a measure
    QCOMPARE(role(model, 1, TransferListModel::StatusTextRole).toString(), u"Hazırlanıyor…"_qs);
    QCOMPARE(role(model, 1, TransferListModel::DetailsTextRole).toString(), u"Fotoğraflar — Hazırlanıyor…"_qs);

    const qint64 size = 1000;
    job->setTotals(4, 4 * size);
    QList<TransferControl *> files;
    for (int i = 0; i < 4; ++i)
        files << job->files()->add(true, u"f%1"_qs.arg(i), u"/f%1"_qs.arg(i));
    job->setStage(TransferJob::Stage::Running);
    // 4000 / 1024 is 3.906, shown as 3.91 KB; nothing done yet is a bare 0.
    QCOMPARE(role(model, 1, TransferListModel::DetailsTextRole).toString(), u"Fotoğraflar — 0 / 4 dosya, 0 / 3.91 KB"_qs);
    QCOMPARE(role(model, 1, TransferListModel::StatusTextRole).toString(), QString());

    job->files()->setPhase(files[0], Phase::Running);
    files[0]->setBytes(size, size);
    job->files()->setPhase(files[0], Phase::Done);
    job->files()->setPhase(files[1], Phase::Running);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The speed needs samples a few tenths of a second apart.
    for (qint64 moved = 100; role(model, 1, TransferListModel::SpeedTextRole).toString().isEmpty(); moved += 50) {
        files[1]->setBytes(moved, size);
        QVERIFY(changed.wait(1000));
    }
    QVERIFY(role(model, 1, TransferListModel::SpeedTextRole).toString().endsWith(u"/sn"_qs));
    QVERIFY(role(model, 1, TransferListModel::TimeLeftTextRole).toString().endsWith(u" kaldı"_qs));
    // Taken from the control, as the loop's own counter is gone. With 300 bytes moved, say, the
    // job's fraction is (1000 + 300) / 4000, or 0.325.
    const qint64 moved = files[1]->bytesDone();
    QCOMPARE(role(model, 1, TransferListModel::FractionRole).toDouble(), double(size + moved) / double(4 * size));
    QCOMPARE(role(model, 1, TransferListModel::ProgressTextRole).toString(), TransferTexts::amount(size + moved, 4 * size));
    // Only ended files are counted, so the one in progress adds bytes but not a file.
    QVERIFY(role(model, 1, TransferListModel::DetailsTextRole).toString().startsWith(u"Fotoğraflar — 1 / 4 dosya, "_qs));

    // Fails with 400 bytes moved. They must drop out of the job's sum, which ends at 3000 and not
    // 3400.
    files[1]->setBytes(400, size);
    job->files()->setPhase(files[1], Phase::Failed, u"Bağlantı kesildi"_qs);
    job->files()->setPhase(files[2], Phase::Running);
    files[2]->setBytes(size, size);
    job->files()->setPhase(files[2], Phase::Done);
    job->files()->setPhase(files[3], Phase::Running);
    files[3]->setBytes(size, size);
    job->files()->setPhase(files[3], Phase::Done);
    // All four files have ended, but the job has not: the announcement waits for the stage set
    // next.
    QVERIFY(ended.isEmpty());
    job->setStage(TransferJob::Stage::Ended);
    QVERIFY(!model.busy());
    QCOMPARE(busy.count(), 2);
    QCOMPARE(role(model, 1, TransferListModel::PhaseRole).toInt(), int(Phase::Failed));
    QCOMPARE(role(model, 1, TransferListModel::FailedCountRole).toInt(), 1);
    QCOMPARE(role(model, 1, TransferListModel::CanRetryRole).toBool(), true);
    QCOMPARE(role(model, 1, TransferListModel::CanDismissRole).toBool(), true);
    // The failed file's bytes are not counted as moved.
    QCOMPARE(role(model, 1, TransferListModel::DetailsTextRole).toString(), u"Fotoğraflar — 4 / 4 dosya, 2.92 / 3.91 KB"_qs);
    QCOMPARE(role(model, 1, TransferListModel::StatusTextRole).toString(), u"1 dosya yüklenemedi"_qs);
    QCOMPARE(role(model, 1, TransferListModel::SpeedTextRole).toString(), QString());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toString(), u"Fotoğraflar: 1 dosya yüklenemedi"_qs);
    // The files' own rows stay, the failed one with its reason.
    QCOMPARE(job->files()->count(), 4);
    QCOMPARE(job->files()->index(1).data(TransferListModel::DetailsTextRole).toString(),
        u"Başarısız: Bağlantı kesildi"_qs);

    // With a failure the row stays past the usual linger, until dismissed.
    model.setLingerMs(0);
    // Row 0 is the finished single transfer. Removing it moves the job up to row 0, which is why
    // the second dismiss() uses the same index.
    model.dismiss(0);
    QCOMPARE(model.count(), 1);
    QTest::qWait(50); // any linger timer would have fired
    QCOMPARE(model.count(), 1);
    model.dismiss(0);
    QCOMPARE(model.count(), 0);
    // Polled, so that the deletion may come on a later turn of the event loop.
    QTRY_VERIFY(!alive);
}

// A cancelled job ends as Cancelled even if files failed. Otherwise one failure makes it Failed,
// and failing that one cancelled file makes it Cancelled. The row stays exactly when some file
// failed, whatever the phase.
void TestTransferListModel::jobEndings_data()
{
    QTest::addColumn<bool>("isUpload");
    QTest::addColumn<QList<int>>("phases"); // each file's end, as Phase
    QTest::addColumn<bool>("jobCancelled");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("stays");
    const int done = int(Phase::Done);
    const int failed = int(Phase::Failed);
    const int cancelled = int(Phase::Cancelled);
    QTest::addRow("all done") << true << QList<int>{done, done, done} << false << done << u"Tamamlandı"_qs << false;
    // The verb follows the direction: downloads read indirilemedi, uploads yüklenemedi.
    QTest::addRow("two downloads failed") << false << QList<int>{failed, done, failed} << false << failed
                                          << u"2 dosya indirilemedi"_qs << true;
    QTest::addRow("cancelled") << true << QList<int>{done, cancelled, cancelled} << true << cancelled
                               << u"İptal edildi"_qs << false;
    // The phase is Cancelled, but the failure is still named and keeps the row, so that the file
    // can be retried.
    QTest::addRow("cancelled after a failure") << true << QList<int>{failed, done, cancelled} << true << cancelled
                                               << u"İptal edildi, 1 dosya yüklenemedi"_qs << true;
    // The job itself was not cancelled, so the text counts the file and does not say that the
    // whole job was.
    QTest::addRow("one file cancelled on its own")
        << true << QList<int>{done, cancelled, done} << false << cancelled << u"1 dosya iptal edildi"_qs << false;
    QTest::addRow("failed and cancelled files") << true << QList<int>{failed, cancelled, done} << false << failed
                                                << u"1 dosya yüklenemedi, 1 dosya iptal edildi"_qs << true;
}

// How a job ended, in its row and its announcement; a row with failures
// does not linger away.
void TestTransferListModel::jobEndings()
{
    QFETCH(bool, isUpload);
    QFETCH(QList<int>, phases);
    QFETCH(bool, jobCancelled);
    QFETCH(int, phase);
    QFETCH(QString, status);
    QFETCH(bool, stays);
    TransferListModel model;
    model.setLingerMs(20);
    QSignalSpy ended(&model, &TransferListModel::ended);
    JobFixture fixture(model, int(phases.size()), 100, isUpload);
    // Cancelled before the files end, the order a real cancel would have. The files still take the
    // phases given to them afterwards, Done included.
    if (jobCancelled)
        fixture.job->cancel();
    for (int i = 0; i < phases.size(); ++i)
        fixture.finish(i, Phase(phases[i]), 100);
    fixture.job->setStage(TransferJob::Stage::Ended);
    QCOMPARE(role(model, 0, TransferListModel::PhaseRole).toInt(), phase);
    QCOMPARE(role(model, 0, TransferListModel::StatusTextRole).toString(), status);
    QCOMPARE(role(model, 0, TransferListModel::CanRetryRole).toBool(), phases.contains(int(Phase::Failed)));
    QCOMPARE(ended.count(), 1);
    // The announcement is the job's name and the same status text as in the row, sent once.
    QCOMPARE(ended.first().first().toString(), u"Fotoğraflar: "_qs + status);
    if (stays) {
        // Five times the linger set above, enough for a removal to have happened.
        QTest::qWait(100);
        QCOMPARE(model.count(), 1);
    } else {
        QTRY_COMPARE(model.count(), 0);
    }
}

// Cancelling the job's row stops its planning and every file that waits or
// runs; what has finished stays finished.
void TestTransferListModel::jobCancelReachesEveryFile()
{
    TransferListModel model;
    JobFixture fixture(model, 4, 100);
    // Leaves the files in three states: 0 done, 1 running once the next line is through, 2 and 3
    // waiting.
    fixture.finish(0, Phase::Done, 100);
    fixture.job->files()->setPhase(fixture.files[1], Phase::Running);
    QSignalSpy planning(fixture.job, &TransferJob::cancelRequested);
    model.cancel(0);
    model.cancel(0); // only the first counts
    // The job's own signal is what stops the planning; the files are reached through their
    // controls, checked below.
    QCOMPARE(planning.count(), 1);
    QVERIFY(fixture.job->isCancelled());
    QVERIFY(!fixture.files[0]->isCancelled());
    QVERIFY(fixture.files[1]->isCancelled());
    QVERIFY(fixture.files[2]->isCancelled());
    QVERIFY(fixture.files[3]->isCancelled());
    QVERIFY(model.busy()); // until the flow says the job has ended
    fixture.job->setStage(TransferJob::Stage::Ended);
    QVERIFY(!model.busy());
    model.cancel(0); // ended: nothing more
    QCOMPARE(planning.count(), 1);
}

// What the quit dialog relies on: one call stops the single transfers and the
// jobs, a job still planning too.
void TestTransferListModel::cancelAllReachesJobs()
{
    TransferListModel model;
    TransferControl *single = model.add(true, u"a"_qs, u"/a"_qs);
    auto *planning = new TransferJob(true, u"Büyük"_qs);
    model.addJob(planning);
    // Makes a third row, with two waiting files, between the planning job and the one that has
    // ended.
    JobFixture running(model, 2, 100);
    auto *ended = new TransferJob(false, u"Eski"_qs);
    model.addJob(ended);
    ended->setStage(TransferJob::Stage::Ended);
    QSignalSpy endedCancel(ended, &TransferJob::cancelRequested);
    // Created while the model is busy, so the one signal expected at the end is the switch to
    // idle.
    QSignalSpy busy(&model, &TransferListModel::busyChanged);
    model.cancelAll();
    QVERIFY(single->isCancelled());
    QVERIFY(planning->isCancelled());
    QVERIFY(running.job->isCancelled());
    QVERIFY(running.files[0]->isCancelled() && running.files[1]->isCancelled());
    QVERIFY(endedCancel.isEmpty());
    // Cancelling is only a request. The phases and stages still have to be set, here in place of
    // the flow.
    model.setPhase(single, Phase::Cancelled);
    planning->setStage(TransferJob::Stage::Ended);
    QVERIFY(model.busy());
    // The two files are still Waiting in their own list. The outer model goes idle all the same,
    // since it looks at the job's stage.
    running.job->setStage(TransferJob::Stage::Ended);
    QVERIFY(!model.busy());
    QCOMPARE(busy.count(), 1);
}

// A retry asks the flow once; each failed file runs again on its own row,
// and the job can be cancelled again.
void TestTransferListModel::retryRunsTheFailedRowsAgain()
{
    TransferListModel model;
    // Made before the job is added, so it also counts the first switch to busy.
    QSignalSpy busy(&model, &TransferListModel::busyChanged);
    JobFixture fixture(model, 3, 100);
    fixture.finish(0, Phase::Failed, 40, u"Sunucu hatası"_qs);
    fixture.finish(1, Phase::Done, 100);
    fixture.job->cancel(); // the third is cancelled, as its flow would then say
    fixture.job->files()->setPhase(fixture.files[2], Phase::Cancelled);
    QSignalSpy retry(fixture.job, &TransferJob::retryRequested);
    fixture.job->retryFailed(); // still running: nothing
    QCOMPARE(retry.count(), 0);
    fixture.job->setStage(TransferJob::Stage::Ended);
    QCOMPARE(role(model, 0, TransferListModel::CanRetryRole).toBool(), true);

    QStringList failedSeen;
    // Plays the flow's part and runs inside retryFailed(). The failed rows must still be marked
    // Failed at this point, or the flow could not tell which to run again. restart() comes before
    // the file is set waiting, so the job is active when its file is.
    connect(fixture.job, &TransferJob::retryRequested, fixture.job, [&] {
        for (int i = 0; i < fixture.job->files()->count(); ++i) {
            const QModelIndex index = fixture.job->files()->index(i);
            if (index.data(TransferListModel::PhaseRole).toInt() == int(Phase::Failed))
                failedSeen << index.data(TransferListModel::NameRole).toString();
        }
        fixture.job->restart();
        fixture.job->files()->setPhase(fixture.files[0], Phase::Waiting);
    });
    fixture.job->retryFailed();
    fixture.job->retryFailed(); // running again: nothing
    QCOMPARE(retry.count(), 1);
    // The cancelled third file is not taken up: a retry covers failures alone.
    QCOMPARE(failedSeen, QStringList{u"f0.jpg"_qs});
    QCOMPARE(fixture.job->files()->count(), 3); // the same rows
    QCOMPARE(fixture.job->files()->index(0).data(TransferListModel::PhaseRole).toInt(), int(Phase::Waiting));
    // Going back to Waiting drops the old reason, so the row does not show it during the new run.
    QCOMPARE(fixture.job->files()->index(0).data(TransferListModel::ReasonRole).toString(), QString());
    fixture.job->files()->setPhase(fixture.files[0], Phase::Failed, u"Hemen"_qs);
    QCOMPARE(fixture.job->files()->index(0).data(TransferListModel::ReasonRole).toString(), u"Hemen"_qs);
    // restart() has cleared the earlier cancel. Without that, the cancel below would be taken for
    // a repeat and emit nothing.
    QVERIFY(!fixture.job->isCancelled());
    QVERIFY(model.busy());
    QCOMPARE(busy.count(), 3); // busy, idle, busy again
    QCOMPARE(role(model, 0, TransferListModel::PhaseRole).toInt(), int(Phase::Running));
    QSignalSpy cancelled(fixture.job, &TransferJob::cancelRequested);
    model.cancel(0);
    QCOMPARE(cancelled.count(), 1);
}

QTEST_MAIN(TestTransferListModel)
#include "tst_transfer_list_model.moc"
