/*
 * Reads and stores the sync network mode through a replaceable pair of functions, which lead to
 * NetPolicy until connectBackend swaps them. Both directions check the value against one fixed
 * list, so an unknown string is neither returned nor passed on for storing. Reading turns a
 * std::exception into "local", while storing lets it reach the awaiting caller.
 */
#include "ui/settings/settings_net_mode.h"

#include "services/sync/net_policy.h"
#include "util/debug_log.h"

namespace zelvora {

const QStringList& SettingsNetMode::modes() {
    static const QStringList list = {QStringLiteral("local"), QStringLiteral("wifi"), QStringLiteral("cell_text"),
                                     QStringLiteral("cell_all")};
    return list;
}

bool SettingsNetMode::relays(const QString& mode) {
    return modes().contains(mode) && mode != QLatin1String("local");
}

SettingsNetMode::Backend& SettingsNetMode::_backend() {
    // The sync subsystem's network policy, unless a test puts another in its place.
    static Backend backend{[]() -> QCoro::Task<QString> { co_return NetPolicy::mode(); },
                           [](QString mode) -> QCoro::Task<> {
                               NetPolicy::setMode(mode);
                               co_return;
                           }};
    return backend;
}

void SettingsNetMode::connectBackend(Backend backend) {
    _backend() = std::move(backend);
}

bool SettingsNetMode::connected() {
    // Both functions must be set; a backend with just one of them counts as not connected.
    return bool(_backend().mode) && bool(_backend().setMode);
}

QCoro::Task<QString> SettingsNetMode::mode() {
    if (!connected()) co_return QStringLiteral("local");
    try {
        // A copy: the backend may be replaced while its answer is awaited.
        const auto read = _backend().mode;
        QCoro::Task<QString> answer = read();
        const QString m = co_await std::move(answer);
        co_return modes().contains(m) ? m : QStringLiteral("local");
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("sync network mode"), e);
    }
    co_return QStringLiteral("local");
}

QCoro::Task<> SettingsNetMode::setMode(QString mode) {
    if (!connected() || !modes().contains(mode)) co_return;
    // Copied like the reader in mode(): a lambda coroutine reaches its captures through the
    // function object, which must therefore outlive the wait.
    const auto write = _backend().setMode;
    QCoro::Task<> done = write(mode);
    co_await std::move(done);
}

} // namespace zelvora
