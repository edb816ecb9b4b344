#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zelvora {

class SrSyncedMap;

// The user's own research note per card (by paraUid), kept in the synced list store.
class SrUserResearch {
  public:
    static inline const QString storeKey = QStringLiteral("sr_user_research_v1");

    static QCoro::Task<> load();
    // "" when the card has no note (or before the first load).
    static QString of(const QString& paraUid);
    // A blank text removes the card's note; any other is kept exactly as typed.
    static QCoro::Task<> set(const QString& paraUid, const QString& text);
    static SrSyncedMap& store();
};

} // namespace zelvora
