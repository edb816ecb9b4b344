#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora {

// The first built-in column; an event read without a track lands there.
inline constexpr const char16_t* kRsFirstTrack = u"솔바르 생애";

// A dated fact in one column of the research board. Plain and mutable: views and editors assign
// the fields directly, and "the same card" is the same object, never an equal one.
class ResearchEvent {
  public:
    using Json = nlohmann::ordered_json;

    ResearchEvent(QString id, QString phase, QString track);

    QString id;
    QString phase;
    QString track;
    QString year;
    QString mon;
    QString day;
    QString title;
    QString note;
    QStringList sources;
    QStringList images;
    QStringList videos;
    QStringList links;
    QList<qint64> bookIds;
    QStringList people;
    QStringList places;
    // Every other key of the card's JSON, in its stored order, written back unchanged.
    Json extra = Json::object();

    // The unknown keys first, then the known ones in their fixed order, every one always.
    Json toJson() const;
    // Throws StateError when a list key holds something other than a list, or `json` is no object.
    static std::shared_ptr<ResearchEvent> fromJson(const Json& json);

    QString titleEn() const;
    QString noteEn() const;
    QString insight() const;
    QString insightEn() const;
    QString insightLoc(const QString& lang) const;
    // The field's text in the present UI language ("title_ja" for "title" in Japanese).
    QString _loc(const QString& field) const;
    // Trimmed; blank removes the key.
    void setTitleEn(const QString& text);
    void setNoteEn(const QString& text);
    void setInsight(const QString& ko, const QString& en);

    QString titleShown() const;
    QString noteShown() const;
    QString insightShown() const;

    // The period last computed for this event and the date it was computed from; it dies with
    // the event, and a changed date or phase makes it compute again.
    struct EraMemo {
        QString key;
        QString period;
        bool set = false;
    };
    mutable EraMemo _rsEraMemo;
};

// A dated narrative of the research board.
class ResearchStory {
  public:
    using Json = nlohmann::ordered_json;

    explicit ResearchStory(QString id);

    QString id;
    QString title;
    QString year;
    QString mon;
    QString day;
    QString period;
    QString body;
    QStringList images;
    QStringList videos;
    QList<qint64> bookIds;
    QStringList people;
    QStringList places;
    Json extra = Json::object();

    Json toJson() const;
    static std::shared_ptr<ResearchStory> fromJson(const Json& json);

    QString titleEn() const;
    QString titleShown() const;
    QString bodyShown() const;
    QStringList tags() const;
};

// The text form of a value of `extra`: empty for absent or null, strings as they are, 12 as "12".
QString rsExtraText(const nlohmann::ordered_json& extra, const char* key);

// The trimmed text as a whole number (optional sign), else `fallback`; also for a number no
// 64-bit integer holds.
qint64 rsNum(const QString& text, qint64 fallback);

inline constexpr qint64 kRsNoYear = qint64(1) << 30;

struct RsYmd {
    qint64 y;
    qint64 m;
    qint64 d;
    friend bool operator==(const RsYmd&, const RsYmd&) = default;
};
// kRsNoYear for no year, -1 for no month or day.
RsYmd rsYmd(const QString& year, const QString& mon, const QString& day);
// 1863, 1863.4 or 1863.4.21; a day without a month is not shown.
QString rsLabel(const QString& year, const QString& mon, const QString& day);

// The Korean text in a Korean UI, else the English one in the UI language.
QString rsKE(const QString& ko, const QString& en);

} // namespace zelvora
