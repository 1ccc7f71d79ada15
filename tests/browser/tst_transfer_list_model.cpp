#include "transfer_control.h"
#include "transfer_list_model.h"
#include "transfer_rate.h"
#include "transfer_texts.h"

#include "url_catcher.h"
#include <QAbstractItemModelTester>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QtTest>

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
};

void TestTransferListModel::byteTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << qint64(0) << u"0 B"_qs;
    QTest::addRow("under a KB") << qint64(1023) << u"1023 B"_qs;
    QTest::addRow("one KB") << qint64(1024) << u"1.00 KB"_qs;
    QTest::addRow("12.4 MB") << qint64(13002342) << u"12.4 MB"_qs;
    QTest::addRow("three digits") << qint64(500 * 1024 * 1024) << u"500 MB"_qs;
    QTest::addRow("rounds up into the next unit") << qint64(1023 * 1024) << u"1.00 MB"_qs;
    QTest::addRow("1.02 GB") << qint64(1095216660) << u"1.02 GB"_qs;
    QTest::addRow("4 GiB") << qint64(4) * 1024 * 1024 * 1024 << u"4.00 GB"_qs;
}

void TestTransferListModel::byteTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferTexts::bytes(bytes), text);
}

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

void TestTransferListModel::runningTexts_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("text");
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
    rate.addSample(0, 0);
    QCOMPARE(rate.bytesPerSecond(), -1.0);
    QCOMPARE(rate.secondsLeft(0, 100), qint64(-1));
    rate.addSample(1000, 10'000'000); // 10 MB in the first second
    QCOMPARE(rate.bytesPerSecond(), 10'000'000.0);
    for (qint64 t = 1100; t <= 10000; t += 100)
        rate.addSample(t, 10'000'000 + (t - 1000) * 1000); // then 1 MB/s
    QVERIFY(qAbs(rate.bytesPerSecond() - 1'000'000.0) < 1.0);
    QCOMPARE(rate.secondsLeft(19'000'000, 29'000'000), qint64(10));
    QCOMPARE(TransferTexts::speed(rate.bytesPerSecond()), u"977 KB/sn"_qs);
}

void TestTransferListModel::rowsFollowTheirPhases()
{
    TransferListModel model;
    QAbstractItemModelTester tester(&model);
    QSignalSpy busy(&model, &TransferListModel::busyChanged);
    TransferControl *up = model.add(true, u"a.txt"_qs, u"/yerel/a.txt"_qs);
    TransferControl *down = model.add(false, u"b.txt"_qs, u"/indir/b.txt"_qs);
    QCOMPARE(model.count(), 2);
    QVERIFY(model.busy());
    QCOMPARE(busy.count(), 1);
    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(TransferListModel::NameRole).toString(), u"a.txt"_qs);
    QCOMPARE(first.data(TransferListModel::IsUploadRole).toBool(), true);
    QCOMPARE(first.data(TransferListModel::StatusTextRole).toString(), u"Sırada bekliyor"_qs);

    model.setPhase(up, TransferListModel::Phase::Running);
    model.setPhase(down, TransferListModel::Phase::Running);
    model.setPhase(up, TransferListModel::Phase::Failed);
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
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    control->setBytes(250, 1000);
    QVERIFY(changed.wait(1000));
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(TransferListModel::FractionRole).toDouble(), 0.25);
    QCOMPARE(row.data(TransferListModel::ProgressTextRole).toString(), u"250 B / 1000 B"_qs);
    QCOMPARE(row.data(TransferListModel::PercentTextRole).toString(), u"%25"_qs);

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
    model.cancel(1);
    QVERIFY(!finished->isCancelled());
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
    model.setLingerMs(50);
    TransferControl *a = model.add(true, u"a"_qs, u"/a"_qs);
    TransferControl *b = model.add(true, u"b"_qs, u"/b"_qs);
    model.setPhase(a, TransferListModel::Phase::Running);
    model.setPhase(a, TransferListModel::Phase::Cancelled);
    QCOMPARE(model.index(0).data(TransferListModel::StatusTextRole).toString(), u"İptal edildi"_qs);
    QTRY_COMPARE(model.count(), 1);
    QCOMPARE(model.index(0).data(TransferListModel::NameRole).toString(), u"b"_qs);
    // Another row finishing later lingers and leaves; the running one stays.
    TransferControl *c = model.add(true, u"c"_qs, u"/c"_qs);
    model.setPhase(c, TransferListModel::Phase::Running);
    model.setPhase(c, TransferListModel::Phase::Cancelled);
    QCOMPARE(model.count(), 2);
    QTRY_COMPARE(model.count(), 1);
    QCOMPARE(model.index(0).data(TransferListModel::NameRole).toString(), u"b"_qs);
    model.setPhase(b, TransferListModel::Phase::Done);
    QTRY_COMPARE(model.count(), 0);
}

void TestTransferListModel::showInFolderOpensTheFolder()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_qs, &catcher, "open");
    TransferListModel model;
    TransferControl *upload = model.add(true, u"a.txt"_qs, u"/yerel/a.txt"_qs);
    // From the root of the current drive: on Windows "/indir" is "C:/indir".
    const QString folder = QDir::rootPath() + u"indir/alt"_qs;
    TransferControl *download = model.add(false, u"b.txt"_qs, folder + u"/b.txt"_qs);
    model.setPhase(upload, TransferListModel::Phase::Done);
    model.showInFolder(0);
    model.showInFolder(1); // still running
    QCOMPARE(catcher.opened, QList<QUrl>());
    model.setPhase(download, TransferListModel::Phase::Done);
    model.showInFolder(1);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QDesktopServices::unsetUrlHandler(u"file"_qs);
}

QTEST_MAIN(TestTransferListModel)
#include "tst_transfer_list_model.moc"
