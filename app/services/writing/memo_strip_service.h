#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QSet>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One memo of a memo-strip list.
struct MemoStrip {
    QString text;
    QDateTime addedAt;
    bool done = false;
    std::optional<qint64> paragraph;
    std::optional<QString> source;
    std::optional<QString> extra;

    // Nothing when the object cannot be read ("t" not text; "a", "sr" or "x" present but not text).
    static std::optional<MemoStrip> fromJson(const nlohmann::ordered_json& obj);
    nlohmann::ordered_json toJson() const;
};

// One named memo-strip list, kept in the preference under its storage name.
class MemoStripService : public QObject {
    Q_OBJECT
  public:
    // The default list "wv405_memo_strip_v1", mirrored into each workspace's memo_strip table.
    static MemoStripService& instance();
    static MemoStripService& findReplace();
    static MemoStripService& josaVariants();

    QString storageName() const { return _key; }
    const QList<MemoStrip>& items() const { return _items; }

    // Reads the preference the first time; a list replaced before that keeps its replacement.
    void load();
    bool isLoaded() const { return _loaded; }

    // A memo at the top: the trimmed text, not done, with its source and the present time.
    // Blank texts add nothing; a text already listed is added again.
    void add(const QString& text, const std::optional<QString>& src = std::nullopt);

    // Removes the memo at `index`; nothing when out of range.
    void removeAt(int index);
    // Removes the positions that lie within the list; notifies and saves even when none did.
    void removeMany(const QList<int>& indexes);
    // Flips the done flag and writes both stores at once; nothing when out of range.
    void toggleDone(int index);
    // Adds at the end the memos of a JSON list, or else one memo per line, skipping blank texts
    // and texts already listed. Gives the number added.
    int importText(const QString& text);

    QString exportJson() const;
    // A JSON list replaces every memo by its readable objects; anything else changes nothing.
    void replaceAllFromJson(const QString& json);

    // Writes the preference now (the delayed save does it 600 ms after a change).
    void _save();
    // Whether the delayed save is waiting to write.
    bool savePending() const { return _saveTimer.isActive(); }

  Q_SIGNALS:
    void changed();
    // After every done toggle of a memo; the table mirror writes at once.
    void doneToggled();

  private:
    explicit MemoStripService(QString key);
    static MemoStripService& named(const QString& key);
    void _scheduleSave();

    QString _key;
    QList<MemoStrip> _items;
    bool _loaded = false;
    QTimer _saveTimer;
    // The list's JSON until the next change.
    mutable std::optional<QString> _exported;
    // Each memo's compact JSON, while it matches `_items`.
    mutable QStringList _itemTexts;
};

} // namespace zelvora
