#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One card sent to My Research, frozen as it was at sending so it stays readable when its
// research database or library book is gone.
struct SrSentItem {
    QString id; // the card's para uid
    QString book;
    QString ch;
    QString num;
    QString en;
    QString ko;
    QString meaningEn;
    QString meaningKo;
    QStringList people;
    QDateTime at; // local time of sending

    static SrSentItem make(const QString& id, const QString& book, const QString& ch, const QString& num,
                           const QString& en, const QString& ko, const QString& meaningEn, const QString& meaningKo,
                           const QStringList& people, const std::optional<QDateTime>& at = std::nullopt);
    QString title() const;
    QString fullText() const;
    // Raises std::invalid_argument when `o` is no object or its "people" is no list.
    static SrSentItem fromJson(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;

    bool operator==(const SrSentItem&) const = default;
};

// The records of a stored box text, each id once; records that are no objects or whose "people"
// is no list are skipped. None when the text is no JSON array.
std::optional<QList<SrSentItem>> srSentItemsOf(const QString& text);

// The send box: the sent cards, newest first, kept in the preferences store and mirrored into
// the synced list store so the user's other devices get them. Notifies after a load that found
// a stored box and at the start of every save.
class SrSendBox : public QObject {
    Q_OBJECT
  public:
    static inline const QString key = QStringLiteral("sr_send_box_v1");
    // Where a stored text that did not decode is kept before a save replaces it.
    static inline const QString badKey = QStringLiteral("sr_send_box_v1.bad");

    static SrSendBox& instance();

    const QList<SrSentItem>& items() const { return _items; }
    // Reads the stored box once per process.
    void load();
    // False when a record of that id is in the box already.
    bool add(const SrSentItem& item);
    bool has(const QString& id) const;
    void remove(const QString& id);
    void clear();

    // Tests start each case from an unread box.
    void resetForTests();

  Q_SIGNALS:
    void changed();

  private:
    SrSendBox() = default;
    struct Read {
        bool found = false; // a non-empty text decoded
        QList<SrSentItem> items;
        // The records among them that a save would write again as they are, by id.
        QHash<QString, nlohmann::ordered_json> asRead;
        QByteArray utf8;
    };
    // None when a store did not answer.
    std::optional<Read> _read();
    void _save();
    // Appends the records of `found` that the box neither holds nor had removed, taking their
    // records as read from `asRead` where given; true when any came.
    bool _keepOthers(const QList<SrSentItem>& found, QHash<QString, nlohmann::ordered_json>* asRead = nullptr);

    QList<SrSentItem> _items;
    bool _loaded = false;
    // A read has answered; until then nothing is written over what is stored.
    bool _readOk = false;
    // Ids taken out since loading: another device's copy of them is not brought back.
    QSet<QString> _removed;
    // The records of items as they were read, by id, for those a save writes again unchanged:
    // rebuilding each one from its texts cost more than the rest of a save.
    QHash<QString, nlohmann::ordered_json> _asRead;
    // The stored text last read or written, as UTF-8.
    QByteArray _knownUtf8;
};

SrSendBox& srSendBox();

} // namespace zelvora
