/*
 * Copies the sync service's partner and share state into one plain value, so that a screen looks
 * up and counts against a fixed picture instead of asking the service again.
 */
#include "ui/sync/xid_view.h"

#include "services/sync/sync_service.h"

namespace zelvora {

XidView XidView::fromService() {
    const SyncService& s = syncService();
    XidView v;
    v.partners = s.xidPartners();
    v.shares = s.xidShares();
    for (const XidPartner& p : v.partners) {
        if (s.xidOnline(p.pid)) v.online.insert(p.pid);
        if (s.xidViaBluetooth(p.pid)) v.viaBt.insert(p.pid);
    }
    return v;
}

// Empty until assigned through the returned reference; meanwhile current() falls back to
// fromService().
XidView::Source& XidView::source() {
    static Source fn;
    return fn;
}

// The pointer goes into `partners`, so it holds only while that list is unchanged; null when no
// pid matches.
const XidPartner* XidView::partner(const QString& pid) const {
    for (const XidPartner& p : partners)
        if (p.pid == pid) return &p;
    return nullptr;
}

int XidView::activeShares(const QString& pid) const {
    int n = 0;
    for (const XidShare& s : shares)
        n += s.partner == pid && Xid::isActive(s) ? 1 : 0;
    return n;
}

int XidView::waitingOffers(const QString& pid) const {
    int n = 0;
    for (const XidShare& s : shares)
        n += s.partner == pid && !s.mine && s.ownerState == u"offered" && s.recvState == u"pending" ? 1 : 0;
    return n;
}

} // namespace zelvora
