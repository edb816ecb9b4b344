/*
 * Builds a holy place from one JSON object and turns a user's own place back into JSON. The
 * constructor reads the members through small helpers, which give an empty value or a fallback for
 * a member not found and throw StateError for the wrong type, so a caller gets a whole place or an
 * exception. The display getters choose between the Korean and English fields at each call and
 * fall back to English when the Korean text is empty.
 */
#include "services/records/holy_place.h"

#include <QHash>

#include "services/library/bilingual_text.h"
#include "util/json_text.h"
#include "util/state_error.h"

namespace zelvora {

namespace {

[[noreturn]] void badValue(const char* key) {
    throw StateError(L10nService::instance().tr(QStringLiteral("pilPlaceBadValue")) + QStringLiteral(": ") +
                     QString::fromLatin1(key));
}

QString textOr(const nlohmann::ordered_json& j, const char* key, const QString& fallback = {}) {
    const nlohmann::ordered_json* v = JsonText::member(j, key);
    if (!v) return fallback;
    if (!v->is_string()) badValue(key);
    return JsonText::qstr(v->get_ref<const std::string&>());
}

// Only the list itself is type checked; its items become text through JsonText::of. ["A", "B"]
// reads as "A · B", and an empty list gives an empty string, which read() takes as no text.
QString joinedList(const nlohmann::ordered_json& j, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(j, key);
    if (!v) return {};
    if (!v->is_array()) badValue(key);
    QStringList parts;
    for (const auto& item : *v)
        parts << JsonText::of(item);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<double> numberOr(const nlohmann::ordered_json& j, const char* key) {
    const nlohmann::ordered_json* v = JsonText::member(j, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) badValue(key);
    return v->get<double>();
}

} // namespace

HolyPlace::HolyPlace(const nlohmann::ordered_json& j) {
    if (!j.is_object()) badValue("place");
    // The id goes through JsonText::of and not textOr, so badValue does not refuse an id that is a
    // number.
    id = JsonText::of(j.value("id", nlohmann::ordered_json()));
    nameEn = textOr(j, "name_en");
    // The English name has to be read first, as it is the fallback here. A "name_ko" that is
    // present but empty stays empty.
    nameKo = textOr(j, "name_ko", nameEn);
    category = textOr(j, "category");
    city = textOr(j, "city");
    cityKo = textOr(j, "city_ko");
    descriptionEn = textOr(j, "description_en");
    descriptionKo = textOr(j, "description_ko");
    visitingNote = textOr(j, "visiting_note");
    visitingNoteKo = textOr(j, "visiting_note_ko");
    reading = joinedList(j, "reading");
    readingKo = joinedList(j, "reading_ko");
    region = textOr(j, "region");
    lat = numberOr(j, "lat");
    lng = numberOr(j, "lng");
    // Only the JSON value true counts: a missing member, 1 or the text "true" compares unequal and
    // leaves the place not custom.
    isCustom = j.value("custom", nlohmann::ordered_json()) == true;
    photoAssetPath = textOr(j, "photo_asset");
    if (const nlohmann::ordered_json* c = JsonText::member(j, "credit")) {
        if (!c->is_object()) badValue("credit");
        credit = *c;
    }
    cover = textOr(j, "cover");
}

QString HolyPlace::photoAsset() const {
    if (!photoAssetPath.isEmpty()) return photoAssetPath;
    return QStringLiteral("assets/pilgrimage/photos/") + id + QStringLiteral(".jpg");
}

QString HolyPlace::desc() const {
    return koreanUi() && !descriptionKo.isEmpty() ? descriptionKo : descriptionEn;
}

QString HolyPlace::visit() const {
    return koreanUi() && !visitingNoteKo.isEmpty() ? visitingNoteKo : visitingNote;
}

QString HolyPlace::read() const {
    return koreanUi() && !readingKo.isEmpty() ? readingKo : reading;
}

QString HolyPlace::cityShown() const {
    return koreanUi() && !cityKo.isEmpty() ? cityKo : city;
}

QString HolyPlace::icon() const {
    // Built once, at the first call. Categories match exactly, case included.
    static const QHash<QString, QString> byCategory = {
        {QStringLiteral("shrine"), QStringLiteral("star")},
        {QStringLiteral("garden"), QStringLiteral("park")},
        {QStringLiteral("prison"), QStringLiteral("fort")},
        {QStringLiteral("mansion"), QStringLiteral("house")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("resting_place"), QStringLiteral("spa")},
        {QStringLiteral("administrative"), QStringLiteral("account_balance")},
    };
    return byCategory.value(category, QStringLiteral("place"));
}

// Uses the keys the constructor reads, so the object can be read back. Visiting notes, reading
// lists, "city_ko", "photo_asset" and "credit" are not written.
nlohmann::ordered_json HolyPlace::toCustomJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = id.toStdString();
    j["name_en"] = nameEn.toStdString();
    j["name_ko"] = nameKo.toStdString();
    j["category"] = category.toStdString();
    j["city"] = city.toStdString();
    j["region"] = region.toStdString();
    j["description_en"] = descriptionEn.toStdString();
    j["description_ko"] = descriptionKo.toStdString();
    // The test is for presence, not value: a latitude of 0.0 is written as a number, and a missing
    // one as null.
    j["lat"] = lat ? nlohmann::ordered_json(*lat) : nlohmann::ordered_json();
    j["lng"] = lng ? nlohmann::ordered_json(*lng) : nlohmann::ordered_json();
    j["custom"] = true;
    if (!cover.isEmpty()) j["cover"] = cover.toStdString();
    return j;
}

} // namespace zelvora
