#include "api_service.h"
#include "bounded_answer.h"
#include "endpoint.h"
#include "recording_http_server.h"
#include "stdout_capture.h"
#include "wine.h"

#include <QCoroTask>
#include <QtTest>

namespace {

const QString refusal = QStringLiteral("the answer is larger than 268435456 bytes");
}

// A command's answer is held in memory to be decoded: past 256 MiB it is
// refused, the connection closed, and the call fails like any broken answer.
class TestAnswerLimit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void collectsUpToTheLimit_data();
    void collectsUpToTheLimit();
    void oversizedAnswersRefused_data();
    void oversizedAnswersRefused();

private:
    std::unique_ptr<RecordingHttpServer> m_server;
};

void TestAnswerLimit::init()
{
    m_server = std::make_unique<RecordingHttpServer>();
    EndpointTesting::overrideEndpointUrl(m_server->endpoint());
}

void TestAnswerLimit::cleanup()
{
    EndpointTesting::overrideEndpointUrl({});
    m_server.reset();
}

void TestAnswerLimit::collectsUpToTheLimit_data()
{
    QTest::addColumn<QByteArray>("announced"); // Content-Length, if any
    QTest::addColumn<QList<int>>("pieces"); // sizes, as they arrive
    QTest::addColumn<int>("taken"); // pieces taken before the refusal; all when none
    QTest::addRow("under the limit") << QByteArray() << QList<int>{4, 5} << 2;
    QTest::addRow("exactly the limit") << QByteArray() << QList<int>{4, 6} << 2;
    QTest::addRow("one byte past") << QByteArray() << QList<int>{4, 6, 1} << 2;
    QTest::addRow("one piece past") << QByteArray() << QList<int>{11} << 0;
    QTest::addRow("nothing after a refusal") << QByteArray() << QList<int>{11, 1} << 0;
    QTest::addRow("announced exactly") << QByteArray("10") << QList<int>{10} << 1;
    QTest::addRow("announced past, first piece refused") << QByteArray("11") << QList<int>{1} << 0;
}

void TestAnswerLimit::collectsUpToTheLimit()
{
    QFETCH(QByteArray, announced);
    QFETCH(QList<int>, pieces);
    QFETCH(int, taken);
    HttpResponseHead head;
    head.status = 200;
    if (!announced.isEmpty())
        head.headers.append({"Content-Length", announced});
    BoundedAnswer answer(10);
    QByteArray expected;
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray piece(pieces[i], char('a' + i));
        QCOMPARE(answer.take(head, piece), i < taken);
        if (i < taken)
            expected += piece;
    }
    const bool refusedOne = taken < pieces.size();
    QCOMPARE(answer.refused(), refusedOne);
    QCOMPARE(answer.error(), refusedOne ? u"the answer is larger than 10 bytes"_qs : QString());
    QCOMPARE(answer.takeBody(), refusedOne ? QByteArray() : expected);
}

void TestAnswerLimit::oversizedAnswersRefused_data()
{
    QTest::addColumn<bool>("listing"); // else a create_folder
    QTest::addColumn<bool>("announce"); // Content-Length given, else the body runs to the close
    QTest::addColumn<qint64>("length");
    // Far enough past that what the kernel buffers can't make up the difference.
    const qint64 past = maxCommandAnswerSize + 32 * 1024 * 1024;
    QTest::addRow("listing, length announced") << true << true << past;
    QTest::addRow("listing, runs to the close") << true << false << past;
    QTest::addRow("create_folder, length announced") << false << true << past;
}

void TestAnswerLimit::oversizedAnswersRefused()
{
    QFETCH(bool, listing);
    QFETCH(bool, announce);
    QFETCH(qint64, length);
    ScriptedAnswer answer;
    answer.mode = ScriptedAnswer::Mode::Stream;
    answer.headers = {{"Content-Type", "application/json"}};
    if (announce)
        answer.headers.append({"Content-Length", QByteArray::number(length)});
    answer.streamLength = length;
    m_server->enqueue(answer);

    StdoutCapture console;
    bool failed = false;
    if (listing)
        failed = !QCoro::waitFor(ApiService::listFiles(u"Belgeler"_qs)).has_value();
    else
        failed = !QCoro::waitFor(ApiService::createFolder({}, u"Yeni"_qs));
    const QStringList lines = console.lines();
    QVERIFY(failed);
    // Only listings write a console line for a failed request.
    QCOMPARE(lines, listing ? QStringList{u"Listeleme hatası: "_qs + refusal} : QStringList());
    // Under wine the store's socket is not told when the client hangs up on
    // the announced length (it is after a read to the close, the case
    // without one); the bytes bound below still shows the client stopped reading.
    if (announce && runsUnderWine())
        QEXPECT_FAIL("", "wine reports no reset to a peer that is not sending", Continue);
    QTRY_COMPARE(m_server->closedConnectionCount(), 1);
    // The client hung up: the store never got to send it all.
    QVERIFY2(m_server->streamedBytes() < length, qPrintable(QString::number(m_server->streamedBytes())));
    if (announce) // refused on the announcement, not after reading 256 MiB
        QVERIFY2(m_server->streamedBytes() < 64 * 1024 * 1024, qPrintable(QString::number(m_server->streamedBytes())));
    QCOMPARE(m_server->requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestAnswerLimit)
#include "tst_answer_limit.moc"
