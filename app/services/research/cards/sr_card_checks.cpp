/*
 * Tests JSON answers for a research card against the card and the final Korean text, corrects
 * their term renderings, and tells when a stored card no longer fits its paragraph. The shape test
 * stops at the first field of a wrong type, while the content checks gather their errors in one
 * list, with most rules switched through the validate object. The glossary fix edits the answer in
 * place and reports what it changed or could not settle. The last two functions look at stored
 * cards instead of answers, and the staleness test shares its idea of a binding term with the
 * glossary fix.
 */
#include "services/research/cards/sr_card_checks.h"

#include "services/analysis/rev_plan.h"

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Gives a reference to the value, or to a shared null when the key is missing or the parent is no
// object, so calls can be nested without tests between them. The reference points into the object
// passed in and must not outlive it.
const Json& member(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

bool on(const Json& validate, const char* name) {
    const Json& v = member(validate, name);
    // Only an explicit false switches a rule off; a missing name, a null or a text such as "false"
    // leaves it on.
    return !(v.is_boolean() && !v.get<bool>());
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QList<Json> mapsOf(const Json& value) { return srObjectsOf(value); }

// Anything but an array counts as 0, so a missing list fails a count check instead of being passed
// over.
int countOf(const Json& value) { return value.is_array() ? int(value.size()) : 0; }

QString joinSpace(const Json& item, const char* a, const char* b) {
    return srJsonText(member(item, a)) + QLatin1Char(' ') + srJsonText(member(item, b));
}

// Lists of texts, lists of maps whose known keys hold texts, or texts, as the overlay loader
// applies them.
enum class Shape { texts, maps, text, textsMap, textMap };

std::optional<QString> shapeError(const Json& answer, const char* key, Shape shape) {
    const Json& v = member(answer, key);
    // A missing or null field passes, so this tests the type of what is there and not whether the
    // answer is complete.
    if (v.is_null()) return std::nullopt;
    const QString name = QString::fromUtf8(key);
    auto textsOk = [](const Json& list) {
        return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_string(); });
    };
    switch (shape) {
    case Shape::text:
        if (v.is_string()) return std::nullopt;
        return name + QStringLiteral(" 의 형식이 맞지 않음(글이어야 함)");
    case Shape::texts:
        if (textsOk(v)) return std::nullopt;
        return name + QStringLiteral(" 의 형식이 맞지 않음(글 목록이어야 함)");
    case Shape::maps: {
        // Values inside a map may be texts, nulls, booleans or objects. A number or an array makes
        // the whole field fail, as in {"ko": "x", "n": 3}; an empty list passes.
        const bool ok = v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) {
            return e.is_object() && std::all_of(e.begin(), e.end(), [](const Json& f) {
                       return f.is_string() || f.is_null() || f.is_boolean() || f.is_object();
                   });
        });
        if (ok) return std::nullopt;
        return name + QStringLiteral(" 의 형식이 맞지 않음(맵 목록이어야 함)");
    }
    case Shape::textsMap: {
        // Either side may be null: {"en": ["a"], "ko": null} passes. The names of the sides are
        // not tested.
        const bool ok = v.is_object() && std::all_of(v.begin(), v.end(), [&](const Json& side) {
            return side.is_null() || textsOk(side);
        });
        if (ok) return std::nullopt;
        return name + QStringLiteral(" 의 형식이 맞지 않음(en·ko 글 목록의 맵이어야 함)");
    }
    case Shape::textMap: {
        const bool ok = v.is_object() && std::all_of(v.begin(), v.end(), [](const Json& side) {
            return side.is_null() || side.is_string();
        });
        if (ok) return std::nullopt;
        return name + QStringLiteral(" 의 형식이 맞지 않음(en·ko 글의 맵이어야 함)");
    }
    }
    return std::nullopt;
}

} // namespace

// A text comes back without JSON quotes and null as an empty string; other values come back as
// their JSON, so the number 3 gives "3".
QString srJsonText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

std::optional<QString> srAnswerShapeError(const Json& answer, bool build) {
    if (!answer.is_object()) return QStringLiteral("답이 JSON 객체가 아님");
    // A refresh answer carries flat Korean fields, while a build answer nests English and Korean
    // under one key. Keys outside the chosen table are not looked at, so extra fields do no harm.
    const std::pair<const char*, Shape> refresh[] = {
        {"keywords_ko", Shape::texts}, {"keywords_detail", Shape::maps}, {"meaning_ko", Shape::text},
        {"people", Shape::maps},       {"note", Shape::text},
    };
    const std::pair<const char*, Shape> whole[] = {
        {"keywords", Shape::textsMap}, {"keywords_detail", Shape::maps}, {"meaning", Shape::textMap},
        {"people", Shape::maps},       {"themes", Shape::textsMap},      {"crossrefs", Shape::maps},
        {"note", Shape::text},
    };
    if (build) {
        for (const auto& [key, shape] : whole)
            if (auto e = shapeError(answer, key, shape)) return e;
    } else {
        for (const auto& [key, shape] : refresh)
            if (auto e = shapeError(answer, key, shape)) return e;
    }
    return std::nullopt;
}

QStringList _check(const Json& answer, const SrCell& card, const QString& finalKo, const RevPlan& plan,
                   const Json& validate) {
    QStringList errors;
    const QStringList ko = srTextsOf(member(answer, "keywords_ko"));
    // A card without stored English keywords has nothing to compare with, so the count is then not
    // tested.
    if (on(validate, "keywords_same_length") && !card.keywordsEn.isEmpty() && ko.size() != card.keywordsEn.size())
        errors << QStringLiteral("keywords_ko 개수 %1 ≠ keywords_en %2").arg(ko.size()).arg(card.keywordsEn.size());
    // Each keyword must stand in the final text exactly as written, apart from outer spaces. Blank
    // entries are passed over, and every one not found adds its own error.
    if (on(validate, "keywords_ko_in_final"))
        for (const QString& k : ko)
            if (!k.trimmed().isEmpty() && !finalKo.contains(k.trimmed()))
                errors << QStringLiteral("keywords_ko ") + quoted(k) + QStringLiteral(" 가 새 최종본에 없음");
    const Json& people = member(answer, "people");
    // If the card has two people and the answer leaves the field out, this reports 0 against 2.
    if (on(validate, "people_same_count") && !card.people.isEmpty() && countOf(people) != card.people.size())
        errors << QStringLiteral("people 수 %1 ≠ %2").arg(countOf(people)).arg(card.people.size());
    if (on(validate, "banned_from_lang_pack")) {
        // The Korean texts are joined and tested in one call, so several forbidden words still
        // give a single error.
        QStringList lines = ko;
        lines << srJsonText(member(answer, "meaning_ko"));
        for (const Json& d : mapsOf(member(answer, "keywords_detail"))) lines << joinSpace(d, "ko", "note_ko");
        for (const Json& p : mapsOf(people)) lines << joinSpace(p, "ko", "role_ko");
        if (_hasBanned(plan, lines.join(QLatin1Char('\n')))) errors << QStringLiteral("금지어가 들어 있음");
    }
    return errors;
}

QStringList _checkBuild(const Json& answer, const SrCell& card, const QString& finalKo, const RevPlan& plan,
                        const Json& validate) {
    QStringList errors;
    const Json& keywords = member(answer, "keywords");
    const QStringList en = srTextsOf(member(keywords, "en"));
    const QStringList ko = srTextsOf(member(keywords, "ko"));
    // This rule has no switch: a build without English keywords is an error whatever validate
    // says.
    if (en.isEmpty()) errors << QStringLiteral("keywords.en 비어 있음");
    if (on(validate, "keywords_same_length") && en.size() != ko.size())
        errors << QStringLiteral("keywords en %1 ≠ ko %2").arg(en.size()).arg(ko.size());
    // The comparison is case-sensitive, so "Covenant" is not found in a text that has only
    // "covenant".
    if (on(validate, "keywords_en_in_source"))
        for (const QString& k : en)
            if (!k.trimmed().isEmpty() && !card.en.contains(k.trimmed()))
                errors << QStringLiteral("keywords.en ") + quoted(k) + QStringLiteral(" 가 영어 본문에 없음");
    if (on(validate, "keywords_ko_in_final"))
        for (const QString& k : ko)
            if (!k.trimmed().isEmpty() && !finalKo.contains(k.trimmed()))
                errors << QStringLiteral("keywords.ko ") + quoted(k) + QStringLiteral(" 가 최종본에 없음");
    const QList<Json> details = mapsOf(member(answer, "keywords_detail"));
    if (on(validate, "detail_matches_keywords") && details.size() != en.size())
        errors << QStringLiteral("keywords_detail %1 ≠ keywords %2").arg(details.size()).arg(en.size());
    const Json& themes = member(answer, "themes");
    if (on(validate, "themes_same_length") &&
        srTextsOf(member(themes, "en")).size() != srTextsOf(member(themes, "ko")).size())
        errors << QStringLiteral("themes en/ko 개수 다름");
    if (on(validate, "crossref_work_en_in_source"))
        for (const Json& ref : mapsOf(member(answer, "crossrefs"))) {
            // A reference with a blank work name is accepted; only a name that is given must
            // appear in the English text.
            const QString work = srJsonText(member(ref, "work_en"));
            if (!work.trimmed().isEmpty() && !card.en.contains(work.trimmed()))
                errors << QStringLiteral("crossrefs.work_en ") + quoted(work) + QStringLiteral(" 가 본문에 없음");
        }
    if (on(validate, "banned_from_lang_pack")) {
        QStringList lines = ko;
        lines << srJsonText(member(member(answer, "meaning"), "ko"));
        for (const Json& d : details) lines << joinSpace(d, "ko", "note_ko");
        if (_hasBanned(plan, lines.join(QLatin1Char('\n')))) errors << QStringLiteral("금지어가 들어 있음");
    }
    return errors;
}

// Blank values do not count: "a" with an empty second value is single, "a" with "b" is not, and
// neither is a hit with no usable value.
bool srGlossSingle(const SrGlossHit& hit) {
    int n = 0;
    for (const QString& v : hit.values)
        if (!v.trimmed().isEmpty()) ++n;
    return n == 1;
}

// Each Korean rendering first has its banned words replaced and is then held against the glossary.
// The caller's JSON is changed in place, and the returned record lists the changes and the terms
// left open.
SrGlossFix _glossFix(Json& fields, const QStringList& keywordsEn, const QString& finalKo, const Json& langPack) {
    QList<std::pair<QString, QString>> pairs;
    for (const Json& entry : mapsOf(member(langPack, "fixed_terms"))) {
        const QString target = srJsonText(member(entry, "target")).trimmed();
        // An entry with target T and banned words A and B gives the pairs (A, T) and (B, T). They
        // are applied in this order, so a later pair also sees the text that an earlier one put
        // in.
        for (const QString& banned : srTextsOf(member(entry, "banned"))) {
            const QString b = banned.trimmed();
            if (!b.isEmpty() && !target.isEmpty()) pairs.append({b, target});
        }
    }
    SrGlossFix fix;
    auto fixOne = [&](const QString& en, const QString& given) {
        if (en.trimmed().isEmpty() || given.trimmed().isEmpty()) return given;
        QString cur = given;
        for (const auto& [banned, target] : std::as_const(pairs))
            if (cur.contains(banned)) cur.replace(banned, target);
        const SrGlossResult r = SrGloss::check(en, cur);
        if (r.state == SrGlossState::mismatch && r.hit && !r.hit->first().trimmed().isEmpty()) {
            const SrGlossHit& hit = *r.hit;
            // A proper name or a term with one rendering is binding: it replaces the given text
            // even when the final Korean does not contain it. In that case the term is noted,
            // once, as one where the paragraph still has other wording.
            if (hit.kind == QLatin1String("proper") || srGlossSingle(hit)) {
                cur = hit.first().trimmed();
                if (!finalKo.contains(cur) && !fix.oldTextTerms.contains(en)) {
                    fix.oldTextTerms << en;
                    fix.oldTextItems.append({en, given, cur});
                }
            } else {
                // With several renderings allowed, the first in glossary order that the final
                // Korean contains is taken. For values A and B and a text with only B, the result
                // is B. If none occurs, the rendering stays as it is and the term is reported as a
                // mismatch.
                bool found = false;
                for (const QString& v : hit.values) {
                    const QString t = v.trimmed();
                    if (!t.isEmpty() && finalKo.contains(t)) {
                        cur = t;
                        found = true;
                        break;
                    }
                }
                if (!found && !fix.mismatchTerms.contains(en)) {
                    fix.mismatchTerms << en;
                    fix.mismatchItems.append({en, given, hit.first().trimmed()});
                }
            }
        }
        if (cur == given) return given;
        // The same term can be corrected in the details and again in the keyword list; it is
        // counted once, so the count means terms and not edits. The first correction is the one
        // kept in the record.
        if (!std::any_of(fix.changes.begin(), fix.changes.end(), [&](const SrGlossTriple& c) { return c.en == en; })) {
            ++fix.fixedCount;
            fix.changes.append({en, given, cur});
        }
        return cur;
    };
    auto fixMaps = [&](const char* key) {
        const auto it = fields.find(key);
        if (it == fields.end() || !it->is_array()) return;
        for (Json& item : *it) {
            if (!item.is_object()) continue;
            const QString fixed = fixOne(srJsonText(member(item, "en")), srJsonText(member(item, "ko")));
            // Written back even when nothing changed, so afterwards each map in the list has a
            // text under "ko", an empty one if it had none.
            item["ko"] = fixed.toStdString();
        }
    };
    if (!fields.is_object()) return fix;
    // Keywords in the answer itself take precedence over the caller's, because the Korean list
    // below is paired with them by position.
    const QStringList en = member(fields, "keywords_en").is_array() ? srTextsOf(fields["keywords_en"]) : keywordsEn;
    fixMaps("keywords_detail");
    if (const auto it = fields.find("keywords_ko"); it != fields.end() && it->is_array()) {
        Json rebuilt = Json::array();
        for (qsizetype i = 0; i < qsizetype(it->size()); ++i) {
            const QString item = srJsonText((*it)[size_t(i)]);
            // Korean keywords beyond the end of the English list have no term to check and keep
            // their text.
            rebuilt.push_back((i < en.size() ? fixOne(en.at(i), item) : item).toStdString());
        }
        *it = std::move(rebuilt);
    }
    fixMaps("people");
    return fix;
}

// Decides between a full build and a refresh. One non-blank English keyword that the English text
// no longer contains is enough for a build, since a refresh answer carries only Korean keywords
// and cannot replace it.
bool srNeedsBuild(const SrCell& card) {
    if (card.keywordsEn.isEmpty()) return true;
    return std::any_of(card.keywordsEn.begin(), card.keywordsEn.end(), [&](const QString& k) {
        return !k.trimmed().isEmpty() && !card.en.contains(k.trimmed());
    });
}

bool srCardStale(const SrCell& card) {
    // A card without a valid paragraph id does not count as stale.
    if (card.pid < 1) return false;
    for (const QString& k : card.keywordsEn)
        if (!k.trimmed().isEmpty() && !card.en.contains(k.trimmed())) return true;
    for (qsizetype i = 0; i < card.keywordsKo.size(); ++i) {
        const QString ko = card.keywordsKo.at(i).trimmed();
        if (ko.isEmpty() || card.ko.contains(ko)) continue;
        // A binding rendering may be absent from the Korean text, because the glossary fix puts it
        // in regardless. Without this exception, which uses the same condition as that fix, such a
        // card would be stale as soon as it was stored. Terms with several renderings are not
        // excused, and neither is a Korean keyword without an English partner.
        bool excused = false;
        if (i < card.keywordsEn.size()) {
            const SrGlossResult r = SrGloss::check(card.keywordsEn.at(i), ko);
            excused = r.state == SrGlossState::ok && r.hit &&
                      (r.hit->kind == QLatin1String("proper") || srGlossSingle(*r.hit));
        }
        if (!excused) return true;
    }
    return false;
}

} // namespace zelvora
