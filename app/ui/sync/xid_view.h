#pragma once

#include "services/sync/xid/xid.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace zelvora {

// What the cross-ID screens show of the sync service at one moment: its partner and share
// lists of the last refresh and which partners can be reached.
struct XidView {
    QList<XidPartner> partners;
    QList<XidShare> shares;
    QSet<QString> online;
    QSet<QString> viaBt;

    static XidView fromService();
    // Where every cross-ID screen reads its view; tests and benchmarks show states the service
    // cannot reach (a partner seen over Bluetooth, many partners without their devices).
    using Source = std::function<XidView()>;
    static Source& source();
    static XidView current() { return source() ? source()() : fromService(); }

    // The first partner row with this pid.
    const XidPartner* partner(const QString& pid) const;
    bool reachable(const QString& pid) const { return online.contains(pid) || viaBt.contains(pid); }
    // Shares of one partner offered and accepted, whichever side offered.
    int activeShares(const QString& pid) const;
    // Offers of the partner that this user has not answered.
    int waitingOffers(const QString& pid) const;
};

} // namespace zelvora
