/*
 * Gives typed reads of one shared JSON rules document, and holds the check that decides whether a
 * document may become a pack at all. The getters don't report errors: a missing or wrongly typed
 * member turns into an empty object, list or text, or a stated default. Per-language reads go
 * through `packKey`, which picks the language's own entry or the default one. The version
 * comparison at the end is what the store uses to rank packs.
 */
#include "services/ai/revision_rules/rev_rules.h"

#include "util/json_text.h"

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Returns a copy, so the result stays usable after the document is gone. For big entries
// `packEntry` avoids that copy.
Json objectMember(const Json& doc, const char* name) {
    const Json* v = JsonText::member(doc, name);
    return v && v->is_object() ? *v : Json::object();
}

// Elements that are not objects are dropped, so positions in the result can differ from those in
// the pack.
QList<Json> objectsOf(const Json& doc, const char* name) {
    QList<Json> out;
    const Json* v = JsonText::member(doc, name);
    if (!v || !v->is_array()) return out;
    for (const Json& e : *v)
        if (e.is_object()) out.append(e);
    return out;
}

// Takes a null pointer as an empty list, so the result of `JsonText::member` can be passed
// straight in.
QStringList textsOf(const Json* list) {
    QStringList out;
    if (list && list->is_array())
        for (const Json& e : *list)
            out << JsonText::of(e);
    return out;
}

} // namespace

QString RevRules::version() const {
    return JsonText::field(data(), "version");
}

QString RevRules::engine() const {
    return JsonText::field(data(), "engine", QStringLiteral("any")).toLower();
}

Json RevRules::call() const {
    return objectMember(data(), "call");
}

QList<Json> RevRules::requestRules() const {
    return objectsOf(data(), "request_rules");
}

// On unless the pack holds a literal false; a missing member or a text such as "false" keeps the
// retry.
bool RevRules::retryOnParamError() const {
    const Json* v = JsonText::member(data(), "retry_on_param_error");
    return !(v && v->is_boolean() && !v->get<bool>());
}

QList<Json> RevRules::types() const {
    return objectsOf(data(), "types");
}

// The id comes as text and is compared as a number: " 3 " finds an entry whose "id" is 3 or 3.0,
// but not one whose "id" is the text "3". With duplicate ids the first entry wins.
std::optional<Json> RevRules::typeOf(const QString& id) const {
    bool ok = false;
    const qint64 want = id.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    for (const Json& t : types()) {
        const Json* v = JsonText::member(t, "id");
        if (v && v->is_number() && v->get<double>() == double(want)) return t;
    }
    return std::nullopt;
}

QString RevRules::typeName(const QString& id, const QString& lang) const {
    const std::optional<Json> t = typeOf(id);
    if (t) {
        const Json name = objectMember(*t, "name");
        // The wanted language comes first, then English, then Korean; an empty name counts as
        // missing.
        for (const QString& code : {lang, QStringLiteral("en"), QStringLiteral("ko")}) {
            const QString text = JsonText::field(name, code.toStdString().c_str());
            if (!text.isEmpty()) return text;
        }
    }
    // An unknown type or one without a name still gets a label, "#7" for id 7.
    return u'#' + id;
}

QColor RevRules::typeColor(const QString& id) const {
    const std::optional<Json> t = typeOf(id);
    QString hex = t ? JsonText::field(*t, "color") : QString();
    hex.remove(u'#');
    bool ok = false;
    // `ok` stays false when the length is not six, so "#FFF" takes the fallback colour without
    // being parsed.
    const uint rgb = hex.size() == 6 ? hex.toUInt(&ok, 16) : 0;
    return ok ? QColor::fromRgb(QRgb(0xff000000u | rgb)) : QColor::fromRgb(0xff6a1b9au);
}

Json RevRules::glossaryMatch() const {
    return objectMember(data(), "glossary_match");
}

QString RevRules::outputJson() const {
    return JsonText::field(objectMember(data(), "output_contract"), "json");
}

Json RevRules::langs() const {
    return objectMember(data(), "langs");
}

bool RevRules::hasLang(const QString& code) const {
    const Json* langs = JsonText::member(data(), "langs");
    return langs && langs->is_object() && langs->contains(code.toStdString());
}

// "_default" is returned without a look at whether the pack has it; `pack` and `packEntry` handle
// its absence.
QString RevRules::packKey(const QString& code) const {
    return hasLang(code) ? code : QStringLiteral("_default");
}

Json RevRules::pack(const QString& code) const {
    return objectMember(langs(), packKey(code).toStdString().c_str());
}

// The pointer leads into the shared document and stays valid as long as some copy of this pack is
// alive.
const Json* RevRules::packEntry(const QString& code) const {
    const Json* langs = JsonText::member(data(), "langs");
    if (!langs || !langs->is_object()) return nullptr;
    const Json* entry = JsonText::member(*langs, packKey(code).toStdString().c_str());
    return entry && entry->is_object() ? entry : nullptr;
}

// Replaces every "{lang}" in the text; one without the placeholder comes back unchanged.
QString RevRules::sub(const QString& text, const QString& code) {
    QString out = text;
    return out.replace(QLatin1String("{lang}"), code);
}

Json RevRules::userOptions() const {
    return objectMember(data(), "user_options");
}

QList<Json> RevRules::engineProfiles() const {
    return objectsOf(data(), "engine_profiles");
}

QString RevRules::engineProfileDefault() const {
    return JsonText::field(data(), "engine_profile_default");
}

// The checks run in order and the first failure is the one reported. They cover the members
// without which a pack is refused; the remaining ones are left to the getters' defaults.
std::optional<QString> revRulesProblem(const nlohmann::ordered_json& doc) {
    if (!doc.is_object()) return QStringLiteral("JSON 객체가 아님");
    // The text comparison has to come first: `operator[]` on a const object needs an existing key,
    // and a document without "format" has already failed by then.
    if (JsonText::field(doc, "format") != QLatin1String("qrv_revision_rules") || !doc["format"].is_string())
        return QStringLiteral("format 이 'qrv_revision_rules' 가 아님");
    const Json* schema = JsonText::member(doc, "schema");
    if (!schema || !schema->is_number() || schema->get<double>() != 1.0) return QStringLiteral("schema 1 이 아님");
    if (JsonText::field(doc, "version").isEmpty()) return QStringLiteral("version 없음");
    const Json* contract = JsonText::member(doc, "output_contract");
    if (!contract || !contract->is_object() || !JsonText::member(*contract, "json"))
        return QStringLiteral("output_contract.json 없음");
    // A missing "keys" list reads as empty, so the message names "text", the first key looked for.
    const QStringList keys = textsOf(JsonText::member(*contract, "keys"));
    for (const char* k : {"text", "note", "rationale"})
        if (!keys.contains(QLatin1String(k)))
            return QStringLiteral("output_contract.keys 에 ") + QLatin1String(k) + QStringLiteral(" 없음");
    const QStringList rationale = textsOf(JsonText::member(*contract, "rationale_keys"));
    for (const char* k : {"type", "old", "new", "reason"})
        if (!rationale.contains(QLatin1String(k)))
            return QStringLiteral("output_contract.rationale_keys 에 ") + QLatin1String(k) + QStringLiteral(" 없음");
    const Json* langs = JsonText::member(doc, "langs");
    // At least one of the two must be there. With "ko" alone, every other language resolves to a
    // missing "_default" and reads as an empty entry.
    if (!langs || !langs->is_object() || (!langs->contains("ko") && !langs->contains("_default")))
        return QStringLiteral("langs 에 ko 또는 _default 없음");
    // One incomplete language entry refuses the whole pack, even if that language is not in use.
    for (const auto& [code, entry] : langs->items()) {
        if (!entry.is_object() || JsonText::field(entry, "system_template").isEmpty() ||
            JsonText::field(entry, "user_template").isEmpty())
            return QStringLiteral("langs.") + JsonText::qstr(code) + QStringLiteral(" 에 system_template/user_template 없음");
    }
    return std::nullopt;
}

// Characters count by position, not by numeric value: "2" becomes a 2 with thirteen zeros and
// ranks above "1999", while "1.2" and "1.20" compare as equal. A text longer than 14 characters is
// kept whole.
int revCmpVer(const QString& a, const QString& b) {
    const QString pa = a.leftJustified(14, u'0');
    const QString pb = b.leftJustified(14, u'0');
    return pa.compare(pb);
}

} // namespace zelvora
