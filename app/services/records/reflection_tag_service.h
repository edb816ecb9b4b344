#pragma once

#include "util/insertion_ordered_map.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One reflection topic: a named colour that ties items of any kind together.
struct ReflectTag {
    using Json = nlohmann::ordered_json;

    ReflectTag(QString id, QString name, qint64 c, QString note = {}, QString docId = {},
               std::optional<QDateTime> at = std::nullopt);

    // None when the element is not an object.
    static std::optional<ReflectTag> from(const Json& json);
    Json toJson() const;

    QString id;
    QString name;
    qint64 c;
    QString note;
    QString doc;
    QDateTime at;
};

// The one store of reflection topics, the topics of each item (keys such as "cell:CODE|12") and
// the records of topic pairs, kept as one JSON text under "reflect_tags_v1" both in the
// preferences and in the synced list store. Nothing it does reports a failure: unreadable
// copies count as none and failed writes are skipped; the next save writes the whole state.
class ReflectionTagService : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kDefaultColour = 0xFF55705F;
    static ReflectionTagService& instance();

    // Reads the stored text afresh; follows the synced store from the first call on.
    void load();

    const QList<ReflectTag>& tags() const { return _tags; }
    const InsertionOrderedMap<QStringList>& links() const { return _links; }
    const InsertionOrderedMap<Json>& pairs() const { return _pairs; }

    QStringList tagsOf(const QString& itemKey) const;
    // Repeated ids count once; no ids removes the item's entry.
    void setTags(const QString& itemKey, const QStringList& ids);
    const ReflectTag* byId(const QString& id) const;
    QStringList itemsOf(const QString& id) const;
    // itemsOf(id).size(), counted once for all topics until the links change: chips show it at
    // every refill.
    qsizetype countOf(const QString& id) const;
    int shared(const QString& a, const QString& b) const;

    ReflectTag add(const QString& name);
    void remove(const QString& id);
    void rename(const QString& id, const QString& name);
    void setDoc(const QString& id, const QString& docId);

    static QString pairKey(const QString& a, const QString& b);
    void setPair(const QString& a, const QString& b, std::optional<QString> note = std::nullopt,
                 std::optional<QString> doc = std::nullopt, std::optional<bool> manual = std::nullopt);
    void removePair(const QString& a, const QString& b);

    // The stored form of the state in memory.
    QString encoded() const;

  Q_SIGNALS:
    void changed();

  private:
    ReflectionTagService() = default;
    void _apply(const std::optional<QString>& text);
    void _reloadShared();
    void _save();

    QList<ReflectTag> _tags;
    InsertionOrderedMap<QStringList> _links;
    InsertionOrderedMap<Json> _pairs;
    mutable std::optional<QHash<QString, qsizetype>> _counts;
    bool _hooked = false;
    std::optional<QString> _last;
};

ReflectionTagService& reflectTags();

} // namespace zelvora
