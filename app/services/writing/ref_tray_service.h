#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One reference card of the tray: a passage, quotation or image with its citation.
struct RefCard {
    QString text;
    QString source;
    QString fullSource;
    QString kind = QStringLiteral("collect");
    QStringList imagePaths;
    QDateTime at;
    QString textEn;

    // Nothing when a member has the wrong type; missing members take their defaults.
    static std::optional<RefCard> fromJson(const nlohmann::ordered_json& obj);
    nlohmann::ordered_json toJson() const;
};

// Told of every card the reference tray appends; the prayer collections keep a gem of each.
class RefCardListener {
  public:
    virtual ~RefCardListener() = default;
    virtual void cardAdded(const RefCard& card) = 0;
};

// The application-wide tray of reference cards, kept in the preference and in the synced list store
// under "ref_tray_cards_v1"; the active workspace's copy wins whenever it holds one.
class RefTrayService : public QObject {
    Q_OBJECT
  public:
    static RefTrayService& instance();

    // Once per process: takes the cards from the synced store or else the preference, and from then
    // on follows the synced store's changes. Never throws.
    void load();

    const QList<RefCard>& cards() const { return _cards; }

    // Appends the card as a text card: text, source and full source trimmed, kind "collect", no
    // images, the full source falling back to the source, an English text equal to the text
    // dropped. A blank text adds nothing. Tells the card listener, notifies, then saves.
    void add(const RefCard& card);
    // Removes the card at `index`, notifies and saves; nothing when out of range.
    void removeAt(int index);
    QString lastSharedText() const { return _lastSharedText; }
    // None until the prayer collections set theirs; a listener that throws is logged and passed.
    RefCardListener* cardListener() const { return _listener; }
    void setCardListener(RefCardListener* listener) { _listener = listener; }

  Q_SIGNALS:
    void changed();

  private:
    RefTrayService() = default;
    void _reloadShared();
    void _save();

    QList<RefCard> _cards;
    bool _loaded = false;
    bool _listening = false;
    QString _lastSharedText;
    RefCardListener* _listener = nullptr;
};

} // namespace zelvora
