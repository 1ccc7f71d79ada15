/*
 * Runs SleepInhibitor against a private dbus-daemon and checks which service it asks, in what
 * order, and how the hold is given back. initTestCase starts the daemon, points both bus address
 * variables at it and exports three fake services; a test then claims the bus names it needs
 * through offer(). The fakes log their calls in the shared list, which the tests compare with the
 * expected one. A logind hold is a pipe end instead of a cookie, so its release shows as a hang-up
 * on lockReadEnd. init and cleanup reset this shared state around each test row.
 */
#include "sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

// The Linux sleep lock against a D-Bus daemon of the test's own, standing in
// for both the system and the session bus, with the services a desktop
// offers registered by the test on a connection of its own.

namespace {
QStringList calls; // what the services were asked, in order
bool logindRefuses = false;
bool logindHoldsAnswer = false;
QDBusMessage heldAnswer;
int lockReadEnd = -1; // the test's end of the pipe whose other end logind handed out

// True once every copy of the handed-out end is closed.
bool lockClosed()
{
    // POLLHUP is reported without being asked for, once no write end is left open. The zero
    // timeout makes this a snapshot, so callers retry it. With lockReadEnd at -1 poll skips the
    // entry and returns 0, giving false.
    pollfd p{lockReadEnd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

QDBusUnixFileDescriptor newLock()
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    if (lockReadEnd >= 0)
        close(lockReadEnd);
    lockReadEnd = ends[0];
    QDBusUnixFileDescriptor handed(ends[1]); // keeps a copy of its own
    // If this end stayed open, the test process itself would keep the pipe alive and lockClosed()
    // could never turn true.
    close(ends[1]);
    return handed;
}
} // namespace

// Answers in one of three ways, chosen by the global flags: an error, no answer yet, or a fresh
// pipe end. The QDBusContext base gives the slot access to the call it is serving.
class Logind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls << u"logind Inhibit %1|%2|%3|%4"_qs.arg(what, who, why, mode);
        if (logindRefuses) {
            sendErrorReply(QDBusError::AccessDenied, u"hayır"_qs);
            return {};
        }
        if (logindHoldsAnswer) {
            // Stops QtDBus from sending the empty return value as the answer. The stored message
            // is what a later createReply() needs to reach the waiting caller.
            setDelayedReply(true);
            heldAnswer = message();
            return {};
        }
        return newLock();
    }
};

class PowerManagement : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls << u"pm Inhibit %1|%2"_qs.arg(application, reason);
        // The cookie has to come back in UnInhibit; it differs from the 7 of GnomeSession, so the
        // log shows which hold was released.
        return 41;
    }
    void UnInhibit(uint cookie) { calls << u"pm UnInhibit %1"_qs.arg(cookie); }
};

class GnomeSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public Q_SLOTS:
    uint Inhibit(const QString &application, uint window, const QString &reason, uint flags)
    {
        calls << u"gnome Inhibit %1|%2|%3|%4"_qs.arg(application).arg(window).arg(reason).arg(flags);
        return 7;
    }
    void Uninhibit(uint cookie) { calls << u"gnome Uninhibit %1"_qs.arg(cookie); }
};

class TestSleepInhibitorDbus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void asksTheFirstServiceOnOffer_data();
    void asksTheFirstServiceOnOffer();
    void releasedBeforeTheAnswer();
    void inhibitTwiceAsksOnce();
    void withoutABusNothingHappens();

private:
    void offer(const QStringList &services);

    QProcess m_daemon;
    // Empty until the daemon's address is known, and for the whole run when there is no bus or no
    // daemon; the cleanup functions test for that.
    std::optional<QDBusConnection> m_peer;
    Logind m_logind;
    PowerManagement m_powerManagement;
    GnomeSession m_gnome;
    QStringList m_offered;
};

namespace {
// The run without any bus (tests/desktop/CMakeLists.txt).
bool withoutBus()
{
    return qEnvironmentVariableIsSet("SLEEP_LOCK_WITHOUT_BUS");
}
} // namespace

void TestSleepInhibitorDbus::initTestCase()
{
    if (withoutBus())
        return;
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_qs);
    if (daemon.isEmpty())
        QSKIP("no dbus-daemon on this system");
    // Without forking, the daemon stays the child that kill() reaches, and its address arrives as
    // a line on standard output.
    m_daemon.start(daemon, {u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--print-address=1"_qs});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    const QByteArray address = m_daemon.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything in this process has touched a bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    m_peer = QDBusConnection::connectToBus(QString::fromUtf8(address), u"services"_qs);
    QVERIFY(m_peer->isConnected());
    // Exporting the objects claims no bus name. A service has no owner on the bus until offer()
    // registers its name.
    QVERIFY(m_peer->registerObject(u"/org/freedesktop/login1"_qs, &m_logind, QDBusConnection::ExportAllSlots));
    QVERIFY(m_peer->registerObject(
        u"/org/freedesktop/PowerManagement/Inhibit"_qs, &m_powerManagement, QDBusConnection::ExportAllSlots));
    QVERIFY(m_peer->registerObject(u"/org/gnome/SessionManager"_qs, &m_gnome, QDBusConnection::ExportAllSlots));
}

void TestSleepInhibitorDbus::cleanupTestCase()
{
    if (m_peer)
        QDBusConnection::disconnectFromBus(u"services"_qs);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void TestSleepInhibitorDbus::init()
{
    const bool noBusTest = QByteArray(QTest::currentTestFunction()) == "withoutABusNothingHappens";
    // With a bus the bus-less test is skipped, and without one all the others are, so the same
    // binary serves both runs.
    if (withoutBus() != noBusTest)
        QSKIP(withoutBus() ? "this run has no bus" : "needs a run without a bus");
    calls.clear();
    logindRefuses = false;
    logindHoldsAnswer = false;
}

void TestSleepInhibitorDbus::cleanup()
{
    if (!m_peer)
        return;
    // A name left registered would leak into the next row: "power management" expects logind to be
    // absent, yet the row before it offers logind.
    for (const QString &name : std::as_const(m_offered))
        m_peer->unregisterService(name);
    m_offered.clear();
    if (lockReadEnd >= 0)
        close(lockReadEnd);
    lockReadEnd = -1;
}

void TestSleepInhibitorDbus::offer(const QStringList &services)
{
    for (const QString &name : services) {
        QVERIFY(m_peer->registerService(name));
        m_offered << name;
    }
}

void TestSleepInhibitorDbus::asksTheFirstServiceOnOffer_data()
{
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("released");
    const QString logind = u"org.freedesktop.login1"_qs;
    const QString pm = u"org.freedesktop.PowerManagement"_qs;
    const QString gnome = u"org.gnome.SessionManager"_qs;
    const QString logindCall = u"logind Inhibit sleep|Dosya Yöneticisi|Aktarım sürüyor|block"_qs;
    const QString pmCall = u"pm Inhibit Dosya Yöneticisi|Aktarım sürüyor"_qs;
    QTest::newRow("logind") << QStringList{logind, pm, gnome} << false << QStringList{logindCall} << QStringList{};
    // Both names are owned but logind answers with an error, so the log grows to the logind line,
    // then the pm line, and after the release "pm UnInhibit 41".
    QTest::newRow("logind refuses")
        << QStringList{logind, pm} << true << QStringList{logindCall, pmCall} << QStringList{u"pm UnInhibit 41"_qs};
    QTest::newRow("power management") << QStringList{pm, gnome} << false << QStringList{pmCall}
                                      << QStringList{u"pm UnInhibit 41"_qs};
    QTest::newRow("gnome session") << QStringList{gnome} << false
                                   << QStringList{u"gnome Inhibit Dosya Yöneticisi|0|Aktarım sürüyor|4"_qs}
                                   << QStringList{u"gnome Uninhibit 7"_qs};
}

void TestSleepInhibitorDbus::asksTheFirstServiceOnOffer()
{
    QFETCH(QStringList, services);
    QFETCH(bool, refuse);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, released);
    offer(services);
    logindRefuses = refuse;

    SleepInhibitor inhibitor;
    inhibitor.inhibit();
    QTRY_COMPARE(calls, asked);
    // An empty released list marks the row where logind grants the lock: giving that back closes a
    // descriptor and makes no call.
    const bool logindHolds = released.isEmpty();
    // The call is logged before its answer travels back, so a matching log does not yet mean the
    // hold has arrived.
    QTRY_VERIFY(inhibitor.isHeld());
    if (logindHolds) {
        // The answer has been read and dropped: only the inhibitor's copy keeps it open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(lockReadEnd >= 0);
        QVERIFY(!lockClosed());
    }
    inhibitor.release();
    QVERIFY(!inhibitor.isHeld());
    if (logindHolds)
        QTRY_VERIFY(lockClosed()); // closing it is the release
    else
        QTRY_COMPARE(calls, asked + released);
}

void TestSleepInhibitorDbus::releasedBeforeTheAnswer()
{
    offer({u"org.freedesktop.login1"_qs});
    logindHoldsAnswer = true;
    {
        SleepInhibitor inhibitor;
        inhibitor.inhibit();
        // Waits until the question has reached the service, so that the release falls between
        // question and answer.
        QTRY_COMPARE(calls.size(), 1);
        inhibitor.release();
        // The lock granted now is handed back at once.
        m_peer->send(heldAnswer.createReply(QVariant::fromValue(newLock())));
        QTRY_VERIFY(lockClosed());
        QVERIFY(!inhibitor.isHeld());
    }
}

void TestSleepInhibitorDbus::inhibitTwiceAsksOnce()
{
    offer({u"org.freedesktop.PowerManagement"_qs});
    SleepInhibitor inhibitor;
    inhibitor.inhibit();
    inhibitor.inhibit();
    QTRY_COMPARE(calls, QStringList{u"pm Inhibit Dosya Yöneticisi|Aktarım sürüyor"_qs});
    inhibitor.release();
    inhibitor.release();
    // One Inhibit and one UnInhibit. A second question or a second release would push the count
    // past 2.
    QTRY_COMPARE(calls.size(), 2);
    // A new hold after the release asks again; the destructor gives it back.
    {
        SleepInhibitor second;
        second.inhibit();
        // The third entry is logged before its answer is read, so the destructor may run with the
        // answer still on its way; the UnInhibit must follow in that case too.
        QTRY_COMPARE(calls.size(), 3);
    }
    QTRY_COMPARE(calls.last(), u"pm UnInhibit 41"_qs);
    QCOMPARE(calls.size(), 4);
}

// Both buses' addresses lead nowhere: nothing is held, nothing is said.
void TestSleepInhibitorDbus::withoutABusNothingHappens()
{
    // The pattern matches any text, so a single warning logged during the test fails it.
    QTest::failOnWarning(QRegularExpression(u".*"_qs));
    SleepInhibitor inhibitor;
    inhibitor.inhibit();
    // The wish is recorded even though nothing could grant it, which is why isWanted() and
    // isHeld() differ here.
    QVERIFY(inhibitor.isWanted());
    QVERIFY(!inhibitor.isHeld());
    inhibitor.release();
    QVERIFY(!inhibitor.isWanted());
}

QTEST_GUILESS_MAIN(TestSleepInhibitorDbus)
#include "tst_sleep_inhibitor_dbus.moc"
