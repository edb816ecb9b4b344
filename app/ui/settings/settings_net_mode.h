#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora {

// The sync network mode as the settings sheet and the about page see it: the sync subsystem's
// network policy, or what a test connects instead. Without a backend no mode can be chosen and
// every reading answers "local".
class SettingsNetMode {
  public:
    struct Backend {
        std::function<QCoro::Task<QString>()> mode;
        std::function<QCoro::Task<>(QString mode)> setMode;
    };

    // "local", "wifi", "cell_text", "cell_all", in the order shown.
    static const QStringList& modes();
    // Whether the mode goes through the cloud relay (every mode but "local").
    static bool relays(const QString& mode);

    static void connectBackend(Backend backend);
    static bool connected();
    // The stored mode; "local" without a backend, on an unknown answer or on any error.
    static QCoro::Task<QString> mode();
    // Stores one of the four modes through the backend; anything else, or no backend, does nothing.
    static QCoro::Task<> setMode(QString mode);

  private:
    static Backend& _backend();
};

} // namespace zelvora
