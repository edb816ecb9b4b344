#pragma once

#include "platform/dns_sd_plugin.h"

struct AvahiClient;

namespace zelvora::host {

// DNS-SD through the Avahi daemon (libavahi-client) on the Qt event loop. One client serves every
// advertisement and browser; it is made on first use and again after the daemon went away.
class AvahiDnsSdPlugin : public DnsSdPlugin {
  public:
    ~AvahiDnsSdPlugin() override;
    std::unique_ptr<DnsSdAdvertisement> advertise(const QString& name, const QString& type, int port,
                                                  const QMap<QString, QByteArray>& txt) override;
    std::unique_ptr<DnsSdBrowser> browse(const QString& type) override;

  private:
    AvahiClient* _client();
    AvahiClient* _avahi = nullptr;
};

} // namespace zelvora::host
