#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class SrSyncedMap;

// One of the user's links on a card: a research-board card, a web address or a piece of text.
struct SrUserLink {
    QString id;
    QString type;
    QString value;
    QString label;

    bool operator==(const SrUserLink&) const = default;
    // "card", "url" or "text" for what the user typed.
    static QString guess(const QString& text);
    nlohmann::ordered_json toJson() const;
    // The event id of a card link; none unless it is one line of at most 200 characters.
    std::optional<QString> eventId() const;
    // The address of a web link, only http or https.
    std::optional<QString> webAddress() const;
    // A new link's id: "l" and the microseconds since the epoch, never twice the same.
    static QString newId();
};

// The user's links by card (paraUid), kept in the synced list store.
class SrUserLinks {
  public:
    static inline const QString storeKey = QStringLiteral("sr_user_links_v1");

    static QCoro::Task<> load();
    static QList<SrUserLink> of(const QString& paraUid);
    // Replaces the card's link of the same id in place, or appends it.
    static QCoro::Task<> upsert(const QString& paraUid, const SrUserLink& link);
    static QCoro::Task<> remove(const QString& paraUid, const QString& id);
    static QCoro::Task<> _save();
    static SrSyncedMap& store();
};

} // namespace zelvora
