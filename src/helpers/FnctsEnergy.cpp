/*
 * Holds a sleep inhibitor through logind while a long activity runs, and asks the power-profiles
 * service which profile is active. The inhibitor is an open descriptor kept in state shared under
 * one mutex, so a begin must be matched by an end for it to be released. The profile query touches
 * none of that state and takes no lock.
 */
#include "helpers/FnctsEnergy.h"

#include "core/System.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <mutex>
#include <unistd.h>

namespace {

constexpr std::int64_t kMinGap = 6;
// A bus that answers slowly must not hold up a run.
constexpr int kCallTimeoutMs = 1000;

std::mutex energyMutex;
// True from an accepted begin until its end, even when no inhibitor was obtained and inhibitFd is
// -1.
bool TpDrapEtat = false;
std::int64_t TpDerTicks = 0;
int inhibitFd = -1;
std::function<std::int64_t()> ticksHook;
std::function<int()> beginHook;
std::function<void(int)> endHook;

// logind's Inhibit hands back a descriptor; the inhibition lasts until it is closed.
int beginInhibit() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Velutra")
         << QStringLiteral("long process that we don't want delayed") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
    const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    if (!fd.isValid()) return -1;
    return ::dup(fd.fileDescriptor());  // the reply's copy closes with it
}

void endInhibit(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

namespace Fncts {

void AppliHighCpu(bool Actif) {
    std::lock_guard<std::mutex> lock(energyMutex);
    const std::int64_t now = ticksHook ? ticksHook() : System::Ticks();
    if (Actif) {
        if (TpDrapEtat) return;
        // The gap runs from the last accepted begin, not from its end: after a begin at tick 100,
        // one at 106 is ignored and one at 107 passes.
        if (TpDerTicks + kMinGap >= now) return;
        inhibitFd = beginHook ? beginHook() : beginInhibit();
        // Set even if the call failed, so repeated begins don't each wait on the bus again; the
        // next attempt comes after an end.
        TpDrapEtat = true;
        TpDerTicks = now;
    } else {
        if (!TpDrapEtat) return;
        if (endHook) endHook(inhibitFd);
        else endInhibit(inhibitFd);
        inhibitFd = -1;
        TpDrapEtat = false;
    }
}

bool IsOrdiModeEco() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("net.hadess.PowerProfiles") << QStringLiteral("ActiveProfile");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Properties.Get wraps its value in a D-Bus variant, which must be unwrapped before the text
    // can be read.
    const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    return v.toString() == QLatin1String("power-saver");
}

void SetEnergyHooksForTests(std::function<std::int64_t()> ticks, std::function<int()> begin,
                            std::function<void(int)> end) {
    std::lock_guard<std::mutex> lock(energyMutex);
    // An activity in progress is released through the old hook, before the swap, because its
    // descriptor came from the old begin.
    if (TpDrapEtat) {
        if (endHook) endHook(inhibitFd);
        else endInhibit(inhibitFd);
    }
    ticksHook = std::move(ticks);
    beginHook = std::move(begin);
    endHook = std::move(end);
    inhibitFd = -1;
    TpDrapEtat = false;
    // With the last begin at 0, a test clock must reach 7 before a begin is accepted.
    TpDerTicks = 0;
}

}  // namespace Fncts
