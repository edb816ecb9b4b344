/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * the bus is not connected or the call returns an error. The call is asynchronous, so a watcher
 * carries the outcome to `done`. Both the bus and the folder opener can be replaced through one
 * mutex-guarded set of overrides, read afresh at each use.
 */
#include "platform/reveal_in_folder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace zelvora {

namespace {

constexpr int kRevealCallTimeoutMs = 5000;

struct RevealOverrides {
    QMutex mutex;
    QString busAddress;
    std::function<bool(const QUrl&)> opener;
};

RevealOverrides& revealOverrides() {
    static RevealOverrides o;
    return o;
}

QDBusConnection revealBus() {
    QString address;
    {
        const QMutexLocker lock(&revealOverrides().mutex);
        address = revealOverrides().busAddress;
    }
    if (address.isEmpty()) return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("zelvora-reveal-test"));
}

bool revealOpenFolder(const QString& filePath) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
    std::function<bool(const QUrl&)> opener;
    {
        const QMutexLocker lock(&revealOverrides().mutex);
        // Copied out so that it runs unlocked: the mutex is not recursive, and an opener that
        // called a setter here would deadlock.
        opener = revealOverrides().opener;
    }
    return opener ? opener(folder) : QDesktopServices::openUrl(folder);
}

} // namespace

void setRevealBusForTests(const QString& busAddress) {
    const QMutexLocker lock(&revealOverrides().mutex);
    // connectToBus hands back an existing connection of the same name whatever the address, so the
    // old one must go before a new address can take effect.
    if (revealOverrides().busAddress != busAddress && !revealOverrides().busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(QStringLiteral("zelvora-reveal-test"));
    revealOverrides().busAddress = busAddress;
}

void setRevealFolderOpenerForTests(std::function<bool(const QUrl&)> opener) {
    const QMutexLocker lock(&revealOverrides().mutex);
    revealOverrides().opener = std::move(opener);
}

void revealInFolder(const QString& filePath, std::function<void(bool)> done) {
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    // Captures by value because the reply can arrive after revealInFolder has returned. The
    // opener's result is ignored: `done(false)` follows either way.
    const auto fallback = [absolute, done] {
        revealOpenFolder(absolute);
        if (done) done(false);
    };
    QDBusConnection bus = revealBus();
    if (!bus.isConnected()) {
        // Here `done` runs before revealInFolder returns.
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRevealCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallback, done](QDBusPendingCallWatcher* w) {
        // Deferred, since the watcher is still emitting this signal.
        w->deleteLater();
        if (w->isError()) fallback();
        else if (done) done(true);
    });
}

} // namespace zelvora
