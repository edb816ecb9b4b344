#pragma once

#include "platform/native_plugin.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zelvora {

struct DnsSdError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One DNS-SD service as a browser reports it. Before resolution only the name, type and (when the
// platform had it) the TXT record are known.
struct DnsSdService {
    QString name;
    QString type;
    QString hostName;
    QStringList addresses;
    int port = 0;
    QMap<QString, QByteArray> txt;
};

// A running browse for one service type. Events arrive on the UI thread.
class DnsSdBrowser {
  public:
    virtual ~DnsSdBrowser() = default;
    std::function<void(const DnsSdService&)> onFound;
    std::function<void(const DnsSdService&)> onResolved;
    std::function<void(const DnsSdService&)> onUpdated;
    std::function<void(const DnsSdService&)> onResolveFailed;
    std::function<void(const DnsSdService&)> onLost;
    // False when the request could not be made; the answer comes as onResolved or onResolveFailed.
    virtual bool resolve(const DnsSdService& service) = 0;
};

// A published service; stops publishing when destroyed.
class DnsSdAdvertisement {
  public:
    virtual ~DnsSdAdvertisement() = default;
};

// The platform's DNS-SD: publish one service, browse for a type.
class DnsSdPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::DnsSd; }
    QString registrarName() const override { return QStringLiteral("DnsSdPlugin"); }

    // Throws DnsSdError when the service cannot be published.
    virtual std::unique_ptr<DnsSdAdvertisement> advertise(const QString& name, const QString& type, int port,
                                                          const QMap<QString, QByteArray>& txt) = 0;
    // Throws DnsSdError when browsing cannot start.
    virtual std::unique_ptr<DnsSdBrowser> browse(const QString& type) = 0;
};

} // namespace zelvora
