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

    // One record of `addMany`: a text card when the text is not blank, then one image card per
    // image path that is not blank.
    struct Record {
        QString text;
        QString source;
        QString fullSource;
        QStringList imagePaths;
    };
    // Appends the records' cards in order; one notification and one save when any was appended.
    // The card listener hears of the text cards only.
    void addMany(const QList<Record>& records);
    // Empties the tray, notifies and saves, also when it was empty.
    void clear();

    // Position of the first collected card whose trimmed text equals the trimmed `text`; -1 for
    // none or a blank text.
    int gemIndexOf(const QString& text) const;
    bool hasGem(const QString& text) const { return gemIndexOf(text) >= 0; }
    // Adds the card when its text is not in the tray, else removes the first card holding it.
    void toggleGem(const RefCard& card);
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
    void _tellListener(const RefCard& card);

    QList<RefCard> _cards;
    // The compact JSON of the first cards, in order; cards past its end have none yet.
    QStringList _cardTexts;
    bool _putting = false;
    bool _loaded = false;
    bool _listening = false;
    QString _lastSharedText;
    RefCardListener* _listener = nullptr;
};

// A change-notifying holder of one value, for the few application-wide requests around the tray.
class ChangeNotifier : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void changed();
};

template <class T> class ValueNotifier : public ChangeNotifier {
  public:
    explicit ValueNotifier(T initial = T()) : _value(std::move(initial)) {}
    const T& value() const { return _value; }
    // Listeners hear of every set, also of a value equal to the last one: a second request for the
    // same document is still a request.
    void set(T value) {
        _value = std::move(value);
        emit changed();
    }

  private:
    T _value;
};

// A writing document somebody asks to open: its path and whether it is rich text.
struct DocumentRequest {
    QString path;
    bool rich = false;
    bool operator==(const DocumentRequest&) const = default;
};

// The tray everything reaches.
inline RefTrayService& refTray() { return RefTrayService::instance(); }
// A second tray that is to receive cards instead; nothing sets one yet.
ValueNotifier<RefTrayService*>& activeTrayTarget();
// The tray that receives cards now: the target when one is set, else the application's tray.
RefTrayService& activeTray();
// "reader" until something switches the application to "researcher".
ValueNotifier<QString>& appModeNotifier();
// Text for the open writing editor, which takes it and empties the holder.
ValueNotifier<std::optional<QString>>& insertIntoEditorRequest();
// The writing chosen to receive the tray.
ValueNotifier<std::optional<DocumentRequest>>& refTrayOpenRequest();
// A writing just made from an imported file.
ValueNotifier<std::optional<DocumentRequest>>& openEditorFileRequest();

} // namespace zelvora
