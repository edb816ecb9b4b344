#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zelvora {

// One book of a scripture research database, or a user research book ("user" as `dbUuid`).
struct SrBook {
    QString bookUid;
    QString code;
    QString titleEn;
    QString titleKo;
    // db_info "uuid" of the database that listed it, else the file's path; "user" for a user book.
    QString dbUuid;

    bool operator==(const SrBook&) const = default;
};

struct SrTerm {
    QString en, ko, noteEn, noteKo;
    bool operator==(const SrTerm&) const = default;
};

struct SrPerson {
    QString en, ko, roleEn, roleKo;
    bool operator==(const SrPerson&) const = default;
};

struct SrEvent {
    QString id, titleEn, titleKo, year;
    bool operator==(const SrEvent&) const = default;
};

struct SrRef {
    QString workEn, workKo, ref, kind, noteEn, noteKo, quoteEn;
    // The target paragraph as the data names it: always a JSON object, empty when it names none.
    nlohmann::ordered_json target = nlohmann::ordered_json::object();
    bool isAuto = false;

    QString status() const;
    bool operator==(const SrRef&) const = default;
};

// One research card: one paragraph of a scripture book, joined to its library paragraph.
struct SrCell {
    QString paraUid;
    QString bookUid;
    QString ch;
    QString num;
    qint64 pos = 0;
    QStringList keywordsEn, keywordsKo;
    QString meaningEn, meaningKo;
    QList<SrPerson> people;
    QList<SrEvent> events;
    QString en;
    // The user's own translation when it is not blank, else the stored Korean text.
    QString ko;
    QList<SrTerm> terms;
    QStringList themesEn, themesKo;
    QList<SrRef> crossrefs;
    QString termMap;
    // paragraphs.id of the joined paragraph; 0 when the card found none.
    qint64 pid = 0;
    // The research database's version in decimal; empty for a user book's cards.
    QString version;
    QString model;
    QString at;

    bool operator==(const SrCell&) const = default;
};

// The card parts as the research data and the overlay write them.
SrTerm srTermOf(const nlohmann::ordered_json& o);
SrPerson srPersonOf(const nlohmann::ordered_json& o);
SrEvent srEventOf(const nlohmann::ordered_json& o);
SrRef srRefOf(const nlohmann::ordered_json& o);

// The same parts back as the overlay's fields write them.
nlohmann::ordered_json srTermsJson(const QList<SrTerm>& terms);
nlohmann::ordered_json srPeopleJson(const QList<SrPerson>& people);

// The elements of a JSON array as texts, non-texts by their text form; none for anything else.
QStringList srTextsOf(const nlohmann::ordered_json& value);
// The object elements of a JSON array; none for anything else.
QList<nlohmann::ordered_json> srObjectsOf(const nlohmann::ordered_json& value);

} // namespace zelvora
