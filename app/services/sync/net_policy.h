#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora {

// How far sync may reach beyond the local network, kept in the preferences: "local" (nearby
// devices only, the default), "wifi" (also the relay while on Wi-Fi), "cell_text" (also the relay
// on mobile data, files only on Wi-Fi) and "cell_all" (everything everywhere). None of it fails.
class NetPolicy {
  public:
    static const QStringList& modes();

    // "opt_sync_net" when it holds a mode; else "cell_all" when "opt_cloud_relay" is true, else
    // "local"; "local" on any error.
    static QString mode();
    // Stores a known mode and "opt_cloud_relay" = (mode is not "local"); anything else is ignored.
    static void setMode(const QString& mode);
    // Whether the relay may be used now.
    static bool cloudAllowed();
    // Whether files may travel over the relay now.
    static bool filesAllowedOnCloud();

    // Whether the connection is Wi-Fi rather than metered mobile data: always so on the desktop.
    static bool isOnWifiConnection();
    // Tests replace the connection probe; an empty function restores the desktop answer.
    static void setWifiProbeForTests(std::function<bool()> probe);
};

} // namespace zelvora
