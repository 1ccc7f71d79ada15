/*
 * Asks the D-Bus services for a sleep lock one after another, without blocking the caller. inhibit
 * and release only set what is wanted and act at once when no request is on its way; otherwise the
 * answer's handler compares the grant with the current wish and keeps it or gives it back. At most
 * one request is pending and at most one grant is held, and the answers need a running event loop.
 */
#include "sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace {
// A locked-up service must not hold a transfer's start: asked without waiting, given up after this.
constexpr int answerMs = 5000;

// Who may hold the lock, asked in this order until one grants it.
enum class Service { Logind, PowerManagement, GnomeSession, None };

QString applicationName()
{
    return QStringLiteral("Dosya Yöneticisi");
}

QString reason()
{
    return QStringLiteral("Aktarım sürüyor");
}
} // namespace

// One lock at a time, asked asynchronously; what it holds (logind's
// descriptor or a session cookie) stays until released. A grant that comes
// after the release is handed back at once.
struct SleepInhibitor::Native {
    // None means that no grant is held; any other value tells giveBack which service to return it
    // to.
    Service holder = Service::None;
    QDBusUnixFileDescriptor lock; // logind: the lock lasts while this is open
    uint cookie = 0; // the session services' ticket
    // True from sending a request until its answer has been dealt with, including the step on to
    // the next service.
    bool asking = false;
    bool wanted = false;
    // Declared last, so it is destroyed first: no handler can run on a Native whose other members
    // are gone.
    QObject context; // the answers' watchers die with it

    // Tries this service and, through itself, the ones after it. If logind refuses and the power
    // manager grants, the chain ends there with a cookie; if all refuse, it reaches None.
    void ask(Service service)
    {
        // Optional because a QDBusConnection cannot be made without naming a bus, and the bus
        // depends on the service.
        std::optional<QDBusConnection> bus;
        QDBusMessage call;
        switch (service) {
        case Service::Logind:
            bus = QDBusConnection::systemBus();
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("Inhibit"));
            call << QStringLiteral("sleep") << applicationName() << reason() << QStringLiteral("block");
            break;
        case Service::PowerManagement:
            bus = QDBusConnection::sessionBus();
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PowerManagement"),
                QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("Inhibit"));
            call << applicationName() << reason();
            break;
        case Service::GnomeSession:
            bus = QDBusConnection::sessionBus();
            call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                QStringLiteral("/org/gnome/SessionManager"), QStringLiteral("org.gnome.SessionManager"),
                QStringLiteral("Inhibit"));
            // No window handle to give; 4: suspending.
            call << applicationName() << uint(0) << reason() << uint(4);
            break;
        case Service::None:
            // Nobody granted the lock. The wish stays set, so a new attempt needs a release
            // followed by another inhibit.
            asking = false;
            return;
        }
        // Counts on the enum's order, with None last: Logind is 0, so its successor is 1,
        // PowerManagement.
        const auto next = Service(int(service) + 1);
        // Without a bus there is no answer to wait for, so the next service is tried within the
        // same call.
        if (!bus->isConnected()) {
            ask(next);
            return;
        }
        asking = true;
        auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, answerMs), &context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context, [this, watcher, service, next] {
            watcher->deleteLater();
            const QDBusMessage answer = watcher->reply();
            const QVariantList values = answer.arguments();
            // A refusal, an absent service and a timeout all arrive as something other than a
            // reply; a reply without values holds no lock either.
            if (answer.type() != QDBusMessage::ReplyMessage || values.isEmpty()) {
                // After a release there is no use in asking further services, so the chain ends
                // here.
                if (wanted)
                    ask(next);
                else
                    asking = false;
                return;
            }
            asking = false;
            holder = service;
            // logind answers with a descriptor, which must be kept open; the session services
            // answer with a number to hand back later.
            if (service == Service::Logind)
                lock = qvariant_cast<QDBusUnixFileDescriptor>(values.first());
            else
                cookie = values.first().toUInt();
            // A release during the wait left the return to this handler, as there was no grant to
            // give back then.
            if (!wanted)
                giveBack();
        });
    }

    void giveBack()
    {
        // Also called when nothing was granted; None then makes it harmless.
        switch (holder) {
        case Service::Logind:
            lock = QDBusUnixFileDescriptor(); // closing our copy ends the lock
            break;
        case Service::PowerManagement:
            // The cookie goes back over the session bus connection that asked for it, and the
            // answer is not awaited.
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.PowerManagement"), QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("UnInhibit"))
                << cookie);
            break;
        case Service::GnomeSession:
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                QStringLiteral("/org/gnome/SessionManager"), QStringLiteral("org.gnome.SessionManager"),
                QStringLiteral("Uninhibit"))
                << cookie);
            break;
        case Service::None:
            break;
        }
        // Cleared so that a second call returns nothing twice and the next inhibit may ask again.
        holder = Service::None;
        cookie = 0;
    }
};

SleepInhibitor::SleepInhibitor()
    : m_native(std::make_unique<Native>())
{ }

SleepInhibitor::~SleepInhibitor()
{
    release();
}

void SleepInhibitor::inhibit()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_native->wanted = true;
    // After inhibit, release and inhibit again before the first answer, that one request serves:
    // its handler finds the lock wanted and keeps it.
    if (!m_native->asking && m_native->holder == Service::None)
        m_native->ask(Service::Logind);
}

void SleepInhibitor::release()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    m_native->wanted = false;
    // With a request pending, the cleared wish is enough; its handler returns a late grant.
    if (!m_native->asking)
        m_native->giveBack();
}

bool SleepInhibitor::isHeld() const
{
    return m_native->holder != Service::None;
}
