#include "services/sync/net_policy.h"

#include "platform/preferences.h"
#include "util/debug_log.h"

#include <exception>

namespace zelvora {

namespace {

const QString kModeKey = QStringLiteral("opt_sync_net");
const QString kRelayKey = QStringLiteral("opt_cloud_relay");

std::function<bool()>& wifiProbe() {
    static std::function<bool()> probe;
    return probe;
}

} // namespace

const QStringList& NetPolicy::modes() {
    static const QStringList list{QStringLiteral("local"), QStringLiteral("wifi"), QStringLiteral("cell_text"),
                                  QStringLiteral("cell_all")};
    return list;
}

QString NetPolicy::mode() {
    try {
        Preferences& prefs = Preferences::instance();
        if (const auto stored = prefs.getString(kModeKey); stored && modes().contains(*stored)) return *stored;
        return prefs.getBool(kRelayKey).value_or(false) ? QStringLiteral("cell_all") : QStringLiteral("local");
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("net mode not read: ") + QString::fromUtf8(e.what()));
        return QStringLiteral("local");
    }
}

void NetPolicy::setMode(const QString& mode) {
    if (!modes().contains(mode)) return;
    try {
        Preferences& prefs = Preferences::instance();
        prefs.setString(kModeKey, mode);
        prefs.setBool(kRelayKey, mode != u"local");
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("net mode not stored: ") + QString::fromUtf8(e.what()));
    }
}

bool NetPolicy::cloudAllowed() {
    const QString m = mode();
    if (m == u"local") return false;
    if (m == u"wifi") return isOnWifiConnection();
    return true;
}

bool NetPolicy::filesAllowedOnCloud() {
    return mode() == u"cell_all" || isOnWifiConnection();
}

bool NetPolicy::isOnWifiConnection() {
    return wifiProbe() ? wifiProbe()() : true;
}

void NetPolicy::setWifiProbeForTests(std::function<bool()> probe) {
    wifiProbe() = std::move(probe);
}

} // namespace zelvora
