#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The holy places and the user's pilgrimage journal. The journal lives in
// "<documents>/pilgrimage/journal.json" and travels to the user's other devices item by item as
// the item map "syncmap:pil". Screens change the fields in memory, then call save().
class PilgrimageStore : public QObject {
    Q_OBJECT
  public:
    static inline const QString placesAsset = QStringLiteral("assets/data/holy_places.json");
    static inline const QString creditsAsset = QStringLiteral("assets/pilgrimage/photos/credits.json");
    static inline const QString syncKey = QStringLiteral("syncmap:pil");

    static PilgrimageStore& instance();

    QList<HolyPlace> builtIn;
    QList<HolyPlace> custom;
    QList<JEntry> entries;
    QHash<QString, qint64> visited; // place id -> visit time, ms since 1970
    QHash<QString, QString> reads;  // place id -> the user's reading text
    QStringList cats;
    QHash<QString, QString> pub;     // item key -> JSON text last published or applied
    QHash<QString, qint64> applied;  // item key -> item time last published or applied
    bool seeded = false;
    QHash<QString, nlohmann::ordered_json> credits;
    QSet<QString> photoIds;
    std::optional<QDateTime> start;
    std::optional<QString> dir;
    bool loaded = false;

    // Raised after remote items were applied and whenever a media file arrives.
    int revision() const { return _revision; }

    // Once per process: the places, the photo credits and the journal; then the item sync and
    // the media arrivals are followed. Throws StateError when the journal folder cannot be made.
    QCoro::Task<> load();
    // Tests that give a case a documents folder of its own: the next load() reads everything again.
    void forgetForTests();
    // Writes the journal and publishes the items that changed.
    QCoro::Task<> save();
    // Takes over what other devices published; run by the item sync.
    QCoro::Task<> applyRemote();

    QList<HolyPlace> all() const;
    // The entries of a place by their date, then their creation time.
    QList<JEntry> of(const QString& placeId) const;
    // Day 1 to 60 of the pilgrimage that began on `start`; none outside it or without a start.
    std::optional<int> dayOf(const QDate& date) const;
    // Microseconds since 1970 in base 36.
    static QString newId();
    // The whole journal as plain text: a title line, then each place of all() that has entries
    // or a visit, with its entries as of() orders them.
    QString exportText() const;

    // What a reading's pick lists read of the session database, on a worker: every book (code,
    // titles, author) and every bookmarked paragraph with its texts, each row its columns as
    // text. A failure ends the list after the rows read before it; no database gives none.
    static QCoro::Task<QList<QStringList>> readingBooks();
    static QCoro::Task<QList<QStringList>> readingBookmarks();

    // The journal folder's path of a plain file name; none for any other name.
    std::optional<QString> fileIn(const QString& name) const;
    // The journal file could not be read whole: it is set aside before anything replaces it.
    bool journalDamaged() const { return _damaged; }
    // Where a damaged journal was set aside, once it was.
    std::optional<QString> setAsidePath() const { return _setAside; }

  Q_SIGNALS:
    void changed();

  private:
    PilgrimageStore() = default;
    void _loadPlaces();
    void _loadCredits();
    void _readJournal();
    void _bump();
    QList<std::pair<QString, nlohmann::ordered_json>> _items() const;
    nlohmann::ordered_json _fileJson() const;
    void _writeFile();
    void _applyItem(const QString& key, const nlohmann::ordered_json& item, qint64 ts, QSet<QString>& wanted);
    void _seedLocal(const nlohmann::ordered_json& remote);
    void _want(const QString& name);

    int _revision = 0;
    bool _damaged = false;
    std::optional<QString> _setAside;
};

} // namespace zelvora
