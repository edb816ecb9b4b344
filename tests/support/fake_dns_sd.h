#pragma once

#include "platform/dns_sd_plugin.h"

#include <QList>
#include <QMap>
#include <QString>

namespace zelvora::test {

class FakeDnsSd;

// A browser whose events the test raises; it records the resolutions asked of it.
class FakeDnsSdBrowser : public DnsSdBrowser {
  public:
    explicit FakeDnsSdBrowser(FakeDnsSd* owner) : _owner(owner) {}
    ~FakeDnsSdBrowser() override;
    bool resolve(const DnsSdService& service) override;
    QStringList resolveAsked;
    bool refuseResolve = false;

  private:
    FakeDnsSd* _owner;
};

// DNS-SD without a daemon: what was published, and the one running browser.
class FakeDnsSd : public DnsSdPlugin {
  public:
    struct Published {
        QString name, type;
        int port = 0;
        QMap<QString, QByteArray> txt;
    };
    std::unique_ptr<DnsSdAdvertisement> advertise(const QString& name, const QString& type, int port,
                                                  const QMap<QString, QByteArray>& txt) override;
    std::unique_ptr<DnsSdBrowser> browse(const QString& type) override;

    QList<Published> published; // every advertisement made, in order
    int liveAdvertisements = 0;
    FakeDnsSdBrowser* browser = nullptr;
    bool failAdvertise = false;
    bool failBrowse = false;
};

} // namespace zelvora::test
