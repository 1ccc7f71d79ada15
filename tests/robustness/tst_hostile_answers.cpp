// Answers a broken or hostile store may send: the parser's limits hold
// however the bytes are split, and a flood of interim answers costs neither
// the stack nor memory.

#include "http_response_parser.h"

#include <QtTest>

namespace {

struct Outcome {
    bool done = false;
    int status = 0;
    QByteArray body;
};

Outcome parseInPieces(const QByteArray &wire, const QList<qsizetype> &cuts)
{
    Outcome outcome;
    HttpResponseParser parser([&](QByteArrayView piece) {
        outcome.body.append(piece);
        return true;
    });
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        parser.feed(QByteArrayView(wire).sliced(from, cut - from));
        from = cut;
    }
    parser.feed(QByteArrayView(wire).sliced(from));
    outcome.done = parser.isDone();
    outcome.status = parser.head().status;
    return outcome;
}

} // namespace

class TestHostileAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headLimitDoesNotDependOnTheSplit_data();
    void headLimitDoesNotDependOnTheSplit();
    void floodOfInterimAnswersInOneRead();
};

void TestHostileAnswers::headLimitDoesNotDependOnTheSplit_data()
{
    QTest::addColumn<qsizetype>("headSize"); // bytes before the terminator
    QTest::addColumn<QByteArray>("terminator");
    QTest::addColumn<bool>("accepted");

    const qsizetype limit = HttpResponseParser::maxHeadSize;
    QTest::addRow("at the limit, CR LF") << limit << QByteArray("\n\r\n") << true;
    QTest::addRow("at the limit, bare LF") << limit << QByteArray("\n\n") << true;
    QTest::addRow("one over, CR LF") << limit + 1 << QByteArray("\n\r\n") << false;
    QTest::addRow("one over, bare LF") << limit + 1 << QByteArray("\n\n") << false;
}

// The same answer, cut anywhere in or around its terminator, is taken or
// refused as a whole: the limit is the head's, not the socket's.
void TestHostileAnswers::headLimitDoesNotDependOnTheSplit()
{
    QFETCH(qsizetype, headSize);
    QFETCH(QByteArray, terminator);
    QFETCH(bool, accepted);

    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Padding: ";
    head += QByteArray(headSize - head.size() - 1, 'p') + '\r'; // "\r" + terminator ends the last line
    const QByteArray wire = head + terminator + "ok";
    QCOMPARE(head.size(), headSize);

    for (qsizetype cut = headSize - 1; cut <= headSize + terminator.size(); ++cut) {
        const Outcome outcome = parseInPieces(wire, {cut});
        QVERIFY2(outcome.done == accepted, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        if (accepted) {
            QCOMPARE(outcome.status, 200);
            QCOMPARE(outcome.body, QByteArray("ok"));
        }
    }
}

// Thousands of "100 Continue" heads arriving in one read, as a socket may
// deliver them, before the real answer.
void TestHostileAnswers::floodOfInterimAnswersInOneRead()
{
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray wire = interim.repeated(100000) + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";

    const Outcome whole = parseInPieces(wire, {});
    QVERIFY(whole.done);
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, QByteArray("body"));

    // Cut inside an interim head and inside the final one.
    const Outcome split = parseInPieces(wire, {interim.size() * 500 + 7, wire.size() - 10});
    QVERIFY(split.done);
    QCOMPARE(split.body, QByteArray("body"));
}

QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "tst_hostile_answers.moc"
