/*
 * Plays DNS-SD in memory: advertising leaves a lasting record and a count of live handles, and
 * browsing leaves a raw pointer through which a test reaches the browser. Handles and browsers
 * point back into the FakeDnsSd, which must outlive them.
 */
#include "support/fake_dns_sd.h"

namespace zelvora::test {

namespace {
class FakeAdvertisement : public DnsSdAdvertisement {
  public:
    explicit FakeAdvertisement(int* live) : _live(live) { ++*_live; }
    ~FakeAdvertisement() override { --*_live; }

  private:
    int* _live;
};
} // namespace

FakeDnsSdBrowser::~FakeDnsSdBrowser() {
    // After a second browse() the owner points at the newer browser, and the older one's end must
    // leave that pointer alone.
    if (_owner->browser == this) _owner->browser = nullptr;
}

bool FakeDnsSdBrowser::resolve(const DnsSdService& service) {
    // Recorded before the answer, so refused requests are listed too.
    resolveAsked.append(service.name);
    return !refuseResolve;
}

std::unique_ptr<DnsSdAdvertisement> FakeDnsSd::advertise(const QString& name, const QString& type, int port,
                                                         const QMap<QString, QByteArray>& txt) {
    // Throws before anything is recorded: `published` and the live count stay as they were.
    if (failAdvertise) throw DnsSdError("daemon not running");
    published.append(Published{name, type, port, txt});
    return std::make_unique<FakeAdvertisement>(&liveAdvertisements);
}

std::unique_ptr<DnsSdBrowser> FakeDnsSd::browse(const QString&) {
    if (failBrowse) throw DnsSdError("no browser");
    auto b = std::make_unique<FakeDnsSdBrowser>(this);
    browser = b.get();
    return b;
}

} // namespace zelvora::test
