#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

class SrSyncedMap;

// The user's explanation of one term of one card, over the research database's own.
struct SrTermNote {
    QString en;
    QString ko;
};

// The user's term notes by card and English term, kept in the synced list store.
class SrTermNotes {
  public:
    static inline const QString storeKey = QStringLiteral("sr_term_notes_v1");

    static QCoro::Task<> load();
    static std::optional<SrTermNote> of(const QString& paraUid, const QString& en);
    // Two blank notes remove the entry; otherwise both are kept as given.
    static QCoro::Task<> set(const QString& paraUid, const QString& en, const QString& noteEn,
                             const QString& noteKo);
    static QString _k(const QString& a, const QString& b) { return a + QLatin1Char('|') + b; }
    static SrSyncedMap& store();
};

} // namespace zelvora
