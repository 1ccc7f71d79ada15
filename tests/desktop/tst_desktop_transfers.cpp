#include "desktop_transfer_watch.h"
#include "endpoint.h"
#include "recording_http_server.h"
#include "transfer_control.h"
#include "transfer_job.h"
#include "transfer_queue.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// What the watch asked of the desktop, in order; running values in per mille.
class RecordingDesktop final : public DesktopProgress
{
public:
    explicit RecordingDesktop(QStringList *calls)
        : m_calls(calls)
    { }
    void setRunning(double fraction) override { *m_calls << u"running %1"_qs.arg(qRound(fraction * 1000)); }
    void setFailed() override { *m_calls << u"failed"_qs; }
    void clear() override { *m_calls << u"clear"_qs; }
    void inhibitSleep() override { *m_calls << u"inhibit"_qs; }
    void allowSleep() override { *m_calls << u"allow"_qs; }

private:
    QStringList *m_calls;
};

ScriptedAnswer bytes(const QByteArray &body)
{
    return ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, body, {}};
}

ScriptedAnswer held()
{
    ScriptedAnswer answer;
    answer.mode = ScriptedAnswer::Mode::NeverAnswer;
    return answer;
}

// The calls with each stretch of progress values folded into one "running".
QStringList steps(const QStringList &calls)
{
    QStringList folded;
    for (const QString &call : calls) {
        const QString step = call.startsWith(u"running") ? u"running"_qs : call;
        if (folded.isEmpty() || folded.last() != step || step != u"running")
            folded << step;
    }
    return folded;
}

} // namespace

class TestDesktopTransfers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sleepHeldFromFirstStartToLastEnd();
    void progressIsTheWholeRun();
    void failureShowsUntil_data();
    void failureShowsUntil();
    void jobWithFailedFilesShowsUntilDismissed();

private:
    void download(const QString &name);

    std::unique_ptr<RecordingHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TransferQueue> m_queue;
    std::unique_ptr<DesktopTransferWatch> m_watch;
    std::vector<QCoro::Task<TransferOutcome>> m_flows;
    QStringList m_calls;
};

void TestDesktopTransfers::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_calls.clear();
    m_queue = std::make_unique<TransferQueue>();
    m_queue->model()->setLingerMs(-1); // rows leave when a test says so
    m_watch = std::make_unique<DesktopTransferWatch>(m_queue->model(), std::make_unique<RecordingDesktop>(&m_calls));
}

void TestDesktopTransfers::cleanup()
{
    m_queue->model()->cancelAll();
    QTRY_VERIFY(!m_queue->model()->busy());
    m_flows.clear();
    m_watch.reset();
    m_queue.reset();
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
    m_folder.reset();
}

void TestDesktopTransfers::download(const QString &name)
{
    m_flows.push_back(m_queue->download(name, SaveTarget::open(m_folder->filePath(name)), ReplaceRule::nothing(),
        [] { return []() -> QCoro::Task<std::optional<ReplaceRule>> { co_return std::nullopt; }(); }));
}

void TestDesktopTransfers::sleepHeldFromFirstStartToLastEnd()
{
    m_server->enqueue(held());
    m_server->enqueue(held());
    QVERIFY(m_calls.isEmpty());

    download(u"a.txt"_qs);
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs}));
    // Started once a.txt's request is there: answers go by arrival, and held 0 is a.txt's.
    QTRY_COMPARE(m_server->heldCount(), 1);
    download(u"b.txt"_qs);
    QTRY_COMPARE(m_server->heldCount(), 2);
    m_server->answerHeld(0, bytes("birinci"));
    QTRY_COMPARE(m_queue->model()->index(0).data(TransferListModel::PhaseRole).toInt(),
        int(TransferListModel::Phase::Done));
    // One lock for the whole run: not given back while b.txt still runs.
    QCOMPARE(m_calls.count(u"inhibit"_qs), 1);
    QVERIFY(!m_calls.contains(u"allow"_qs));

    m_server->answerHeld(0, bytes("ikinci"));
    QTRY_VERIFY(!m_queue->model()->busy());
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs, u"allow"_qs, u"clear"_qs}));

    // The next run asks again.
    m_server->enqueue(bytes("üçüncü"));
    download(u"c.txt"_qs);
    QTRY_VERIFY(!m_queue->model()->busy());
    QCOMPARE(steps(m_calls),
        (QStringList{u"inhibit"_qs, u"running"_qs, u"allow"_qs, u"clear"_qs, u"inhibit"_qs, u"running"_qs, u"allow"_qs,
            u"clear"_qs}));
}

void TestDesktopTransfers::progressIsTheWholeRun()
{
    // a.txt: 1000 of 2000 bytes, then silence; b.txt: 2000 bytes whole.
    ScriptedAnswer half = bytes(QByteArray(2000, 'a'));
    half.mode = ScriptedAnswer::Mode::HalfThenSilent;
    m_server->enqueue(half);
    m_server->enqueue(held());
    download(u"a.txt"_qs);
    // Started once a.txt's request is there: answers go by arrival.
    QTRY_COMPARE(m_server->requests().size(), 1);
    download(u"b.txt"_qs);
    QTRY_COMPARE(m_calls.last(), u"running 500"_qs);

    // b.txt done and gone from the list: its bytes still count for the run.
    m_server->answerHeld(0, bytes(QByteArray(2000, 'b')));
    QTRY_COMPARE(m_calls.last(), u"running 750"_qs);
    m_queue->model()->dismiss(1);
    QCOMPARE(m_queue->model()->count(), 1);
    QSignalSpy refreshed(m_queue->model(), &TransferListModel::refreshed);
    QVERIFY(refreshed.wait());
    QCOMPARE(m_calls.last(), u"running 750"_qs);

    // A value is passed on only when it moves, not on every refresh.
    for (qsizetype i = 1; i < m_calls.size(); ++i)
        QVERIFY2(m_calls[i] != m_calls[i - 1], qPrintable(m_calls.join(u", ")));

    m_queue->model()->cancel(0);
    QTRY_VERIFY(!m_queue->model()->busy());
    QCOMPARE(m_calls.mid(m_calls.size() - 2), (QStringList{u"allow"_qs, u"clear"_qs}));
}

void TestDesktopTransfers::failureShowsUntil_data()
{
    QTest::addColumn<bool>("dismiss");
    QTest::addRow("the failed row is dismissed") << true;
    QTest::addRow("the next transfer starts") << false;
}

void TestDesktopTransfers::failureShowsUntil()
{
    QFETCH(bool, dismiss);
    ScriptedAnswer cut;
    cut.mode = ScriptedAnswer::Mode::CloseAtOnce;
    m_server->enqueue(held());
    m_server->enqueue(cut);
    download(u"a.txt"_qs);
    QTRY_COMPARE(m_server->heldCount(), 1);
    download(u"b.txt"_qs);
    QTRY_COMPARE(m_queue->model()->failedCount(), 1);
    // Still running: the failure waits for the run's end.
    QVERIFY(!m_calls.contains(u"failed"_qs));
    m_server->answerHeld(0, bytes("tamam"));
    QTRY_VERIFY(!m_queue->model()->busy());
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs, u"allow"_qs, u"failed"_qs}));

    m_calls.clear();
    if (dismiss) {
        m_queue->model()->dismiss(1);
        QCOMPARE(m_calls, QStringList{u"clear"_qs});
        return;
    }
    m_server->enqueue(held());
    download(u"c.txt"_qs);
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs}));
    QTRY_COMPARE(m_server->heldCount(), 1);
    m_server->answerHeld(0, bytes("yeni"));
    QTRY_VERIFY(!m_queue->model()->busy());
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs, u"allow"_qs, u"clear"_qs}));
    QCOMPARE(m_queue->model()->failedCount(), 1); // still listed, no longer the news
}

void TestDesktopTransfers::jobWithFailedFilesShowsUntilDismissed()
{
    // A job of two downloads as a folder flow runs one: one file arrives, one is cut off.
    auto *job = new TransferJob(false, u"Belgeler"_qs);
    m_queue->model()->addJob(job);
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs}));
    job->setTotals(2, 10);
    ScriptedAnswer cut;
    cut.mode = ScriptedAnswer::Mode::CloseAtOnce;
    m_server->enqueue(bytes("12345"));
    m_server->enqueue(cut);
    job->setStage(TransferJob::Stage::Running);
    for (const QString &name : {u"a.txt"_qs, u"b.txt"_qs}) {
        TransferControl *row = job->files()->add(false, name, m_folder->filePath(name));
        m_flows.push_back(m_queue->download(name, SaveTarget::open(m_folder->filePath(name)), ReplaceRule::nothing(),
            [] { return []() -> QCoro::Task<std::optional<ReplaceRule>> { co_return std::nullopt; }(); },
            job->files(), row));
    }
    QTRY_COMPARE(job->files()->endedCount(), 2);
    QCOMPARE(job->files()->failedCount(), 1);
    QVERIFY(m_queue->model()->busy()); // until its flow ends the job
    job->setStage(TransferJob::Stage::Ended);
    QVERIFY(!m_queue->model()->busy());
    QCOMPARE(steps(m_calls), (QStringList{u"inhibit"_qs, u"running"_qs, u"allow"_qs, u"failed"_qs}));

    // The job's row stays with its failure; the error goes with it.
    QCOMPARE(m_queue->model()->failedCount(), 1);
    m_queue->model()->dismissJob(job);
    QCOMPARE(m_calls.last(), u"clear"_qs);
}

QTEST_GUILESS_MAIN(TestDesktopTransfers)
#include "tst_desktop_transfers.moc"
