#pragma once

#include <QPointer>
#include <functional>

class QNetworkAccessManager;

namespace zelvora {

// A network manager that a kind of request shares across the process, made on first use and owned
// by the application object. When that object goes, the manager's unfinished replies are aborted
// and the manager is deleted: a network thread still starting a connection once main has returned
// reaches Qt's socket tables and OpenSSL as exit() takes them down. A request asked for after that
// is refused at once, without a thread or a socket.
class AppNetwork {
  public:
    using Setup = std::function<void(QNetworkAccessManager&)>;

    // `setup` gives each manager made its settings (redirect policy, proxy, ...).
    explicit AppNetwork(Setup setup = {});
    ~AppNetwork();
    AppNetwork(const AppNetwork&) = delete;
    AppNetwork& operator=(const AppNetwork&) = delete;

    QNetworkAccessManager& manager();

    // Runs `end` each time the application object goes, before the shared managers end: for a
    // service whose own network objects must end with the application as well.
    static void atApplicationEnd(std::function<void()> end);

  private:
    static void _endAll();
    static void _queueEnd();

    Setup _setup;
    QPointer<QNetworkAccessManager> _manager;
};

} // namespace zelvora
