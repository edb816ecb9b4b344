/*
 * Turns the JSON objects of research cards and overlay rows into the parts of a card, and turns
 * terms and people back into JSON. The two array helpers sift a whole JSON value first, so callers
 * chain them: srObjectsOf drops what is no object, then a reader such as srTermOf takes each one
 * left. Readers and writers of a part share its key names, so a renamed key has to change on both
 * sides.
 */
#include "services/research/grid/scripture_research_types.h"

#include "util/json_text.h"

namespace zelvora {

namespace {

QString field(const nlohmann::ordered_json& o, const char* key) { return JsonText::field(o, key); }

} // namespace

QString SrRef::status() const { return field(target, "status"); }

SrTerm srTermOf(const nlohmann::ordered_json& o) {
    return {field(o, "en"), field(o, "ko"), field(o, "note_en"), field(o, "note_ko")};
}

SrPerson srPersonOf(const nlohmann::ordered_json& o) {
    return {field(o, "en"), field(o, "ko"), field(o, "role_en"), field(o, "role_ko")};
}

// Event titles sit under camel case keys, unlike the snake case keys of the other parts.
SrEvent srEventOf(const nlohmann::ordered_json& o) {
    return {field(o, "id"), field(o, "titleEn"), field(o, "titleKo"), field(o, "year")};
}

SrRef srRefOf(const nlohmann::ordered_json& o) {
    SrRef r;
    r.workEn = field(o, "work_en");
    r.workKo = field(o, "work_ko");
    r.ref = field(o, "ref");
    r.kind = field(o, "kind");
    r.noteEn = field(o, "note_en");
    r.noteKo = field(o, "note_ko");
    r.quoteEn = field(o, "quote_en");
    // Anything but an object leaves the default empty object in place, so status() has an object
    // to look in.
    if (const auto* t = JsonText::member(o, "target"); t && t->is_object()) r.target = *t;
    const auto* a = JsonText::member(o, "auto");
    // Only a JSON true counts; the text "true" or the number 1 gives false. The type test comes
    // first because get<bool> throws on other types.
    r.isAuto = a && a->is_boolean() && a->get<bool>();
    return r;
}

QStringList srTextsOf(const nlohmann::ordered_json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto& e : value) out << JsonText::of(e);
    return out;
}

QList<nlohmann::ordered_json> srObjectsOf(const nlohmann::ordered_json& value) {
    QList<nlohmann::ordered_json> out;
    if (!value.is_array()) return out;
    // Dropped elements move the later ones forward: in [null, {a}, {b}] the object {a} ends up at
    // index 0, which matters to callers that pair by position.
    for (const auto& e : value)
        if (e.is_object()) out << e;
    return out;
}

nlohmann::ordered_json srTermsJson(const QList<SrTerm>& terms) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SrTerm& t : terms)
        out.push_back({{"en", t.en.toStdString()},
                       {"ko", t.ko.toStdString()},
                       {"note_en", t.noteEn.toStdString()},
                       {"note_ko", t.noteKo.toStdString()}});
    return out;
}

nlohmann::ordered_json srPeopleJson(const QList<SrPerson>& people) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SrPerson& p : people)
        out.push_back({{"en", p.en.toStdString()},
                       {"ko", p.ko.toStdString()},
                       {"role_en", p.roleEn.toStdString()},
                       {"role_ko", p.roleKo.toStdString()}});
    return out;
}

} // namespace zelvora
