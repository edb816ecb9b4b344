#pragma once

#include "services/research/cards/sr_gloss.h"
#include "services/research/grid/scripture_research_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

struct RevPlan;

struct SrGlossTriple {
    QString en, before, after;
    bool operator==(const SrGlossTriple&) const = default;
};

// What one glossary fix pass changed and what it could not settle.
struct SrGlossFix {
    int fixedCount = 0;
    QStringList oldTextTerms;   // insertion order, no repeats
    QStringList mismatchTerms;  // insertion order, no repeats
    QList<SrGlossTriple> changes;
    QList<SrGlossTriple> oldTextItems;
    QList<SrGlossTriple> mismatchItems;
    bool operator==(const SrGlossFix&) const = default;
};

// The text of a JSON value as the card checks compare it: texts as they are, null as empty,
// anything else by its JSON form.
QString srJsonText(const nlohmann::ordered_json& value);

// Errors of a refresh answer, in check order; empty when it may be stored.
QStringList _check(const nlohmann::ordered_json& answer, const SrCell& card, const QString& finalKo,
                   const RevPlan& plan, const nlohmann::ordered_json& validate);
// Errors of a build answer.
QStringList _checkBuild(const nlohmann::ordered_json& answer, const SrCell& card, const QString& finalKo,
                        const RevPlan& plan, const nlohmann::ordered_json& validate);
// A key of the answer whose JSON type the overlay cannot hold, with the reason; none when every
// key present has its shape. Runs before the named checks: a wrong type is never stored.
std::optional<QString> srAnswerShapeError(const nlohmann::ordered_json& answer, bool build);

// Corrects the Korean renderings of the fields' terms against the fixed terms of the language
// pack and the rule glossaries, in place.
SrGlossFix _glossFix(nlohmann::ordered_json& fields, const QStringList& keywordsEn, const QString& finalKo,
                     const nlohmann::ordered_json& langPack);

bool srNeedsBuild(const SrCell& card);
bool srCardStale(const SrCell& card);
bool srGlossSingle(const SrGlossHit& hit);

} // namespace zelvora
