/*
 * Turns stored rows into contacts and contact groups, and the lists of e-mails, phones, addresses
 * and links to and from the JSON text of their columns. `fromSqlMap` hands its map to `fromRow`,
 * which fetches each column by name and sends the JSON ones through `listFrom`. That tries a
 * strict scanner first and builds a JSON document only for text the scanner refuses. `listTo` goes
 * the other way, through `toJson`. The member order in `toJson` and in the scanner's key arrays
 * has to stay the same, or stored columns lose the quick path.
 */
#include "models/contact.h"

#include "util/iso_time.h"
#include "util/json_text.h"

#include <array>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A member that must be text when present: a value of another kind fails the whole column.
QString strictText(const Json& o, const char* key) {
    const Json* v = JsonText::member(o, key);
    // Absence is not an error: the field reads as an empty text, and only a wrong kind throws.
    if (!v) return {};
    if (!v->is_string()) throw std::invalid_argument(key);
    return JsonText::qstr(v->get<std::string>());
}

// A column as this program writes it: an array of objects whose members are exactly `keys`, in
// that order, each a text without escapes, nothing between the tokens. Each object's texts go to
// `take`. False, wherever anything else stands, for the full reader to read the column; the texts
// taken are then to be dropped. The texts accepted read the same through either.
template <std::size_t N, class Take>
bool readPlainObjects(QStringView s, const std::array<QLatin1String, N>& keys, Take&& take) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto expect = [&](char16_t c) {
        // The end test comes first, so a text cut short is refused instead of being read past its
        // end.
        if (i == n || s[i].unicode() != c) return false;
        ++i;
        return true;
    };
    const auto text = [&](QStringView& out) {
        if (!expect(u'"')) return false;
        const qsizetype from = i;
        for (; i < n; ++i) {
            const char16_t u = s[i].unicode();
            if (u == u'"') break;
            // Escapes, control characters, surrogates and the two non-characters: the full reader's.
            if (u == u'\\' || u < 0x20 || (u >= 0xD800 && u < 0xE000) || u >= 0xFFFE) return false;
        }
        // The loop also stops at the end of the text, which means the closing quote never came.
        if (i == n) return false;
        // A view into `s`, not a copy: `take` must copy whatever it keeps beyond the life of the
        // column text.
        out = s.mid(from, i - from);
        ++i;
        return true;
    };
    if (!expect(u'[')) return false;
    std::array<QStringView, N> values;
    // At least one object is required, so an empty array is refused here; `listFrom` answers "[]"
    // before it gets this far.
    do {
        if (!expect(u'{')) return false;
        for (std::size_t k = 0; k < N; ++k) {
            QStringView key;
            // The order of the tests is the grammar, since each one moves `i` on: comma (except
            // before the first member), key, colon, value. A missing, extra or reordered member
            // ends the scan.
            if ((k > 0 && !expect(u',')) || !text(key) || key != keys[k] || !expect(u':') || !text(values[k])) return false;
        }
        if (!expect(u'}')) return false;
        take(values);
    } while (expect(u','));
    // Anything after the closing bracket, even a space, leaves the column to the full reader.
    return expect(u']') && i == n;
}

// The list read by `readPlainObjects`, or none.
std::optional<QList<ContactField>> plainList(const QString& text, const ContactField*) {
    static const std::array<QLatin1String, 2> keys = {QLatin1String("type"), QLatin1String("value")};
    QList<ContactField> out;
    if (!readPlainObjects(text, keys, [&out](const std::array<QStringView, 2>& v) { out.append({v[0].toString(), v[1].toString()}); }))
        return std::nullopt;
    return out;
}

// The address form of the same reader. The values are placed by position, so the keys must follow
// both `ContactAddress::toJson` and the order of the struct's members.
std::optional<QList<ContactAddress>> plainList(const QString& text, const ContactAddress*) {
    static const std::array<QLatin1String, 6> keys = {QLatin1String("type"),   QLatin1String("street"),     QLatin1String("city"),
                                                      QLatin1String("region"), QLatin1String("postalCode"), QLatin1String("country")};
    QList<ContactAddress> out;
    if (!readPlainObjects(text, keys, [&out](const std::array<QStringView, 6>& v) {
            out.append({v[0].toString(), v[1].toString(), v[2].toString(), v[3].toString(), v[4].toString(), v[5].toString()});
        }))
        return std::nullopt;
    return out;
}

// Tries the cheapest reading first. The null pointer passed to `plainList` carries no data: its
// type alone picks the overload for `T`.
template <typename T>
QList<T> listFrom(const QString& text) {
    // Most columns hold the empty list the table defaults to: no parse for those.
    if (text.size() == 2 && text == QLatin1String("[]")) return {};
    // Most others as this program wrote them: read without building a document.
    if (std::optional<QList<T>> plain = plainList(text, static_cast<const T*>(nullptr))) return std::move(*plain);
    if (text.trimmed().isEmpty()) return {};
    const Json j = JsonText::parse(text); // null, never a throw, for text that does not parse
    if (!j.is_array()) return {};
    QList<T> out;
    try {
        // Elements that are not objects are skipped and the rest kept, so
        // [1,{"type":"work","value":"x"}] gives one entry.
        for (const Json& e : j)
            if (e.is_object()) out << T::fromJson(e);
    } catch (const std::exception&) {
        // One member of the wrong kind throws in `strictText` and empties the whole list,
        // including the entries already read.
        return {};
    }
    return out;
}

template <typename T>
QString listTo(const QList<T>& list) {
    Json a = Json::array();
    for (const T& e : list) a.push_back(e.toJson());
    return JsonText::dump(a);
}

// A column's time as an optional: null, and text that does not parse, give none. A value that
// already is a date-time passes through unparsed.
std::optional<QDateTime> storeTime(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    QString text = v.toString().trimmed();
    // "YYYY-MM-DD hh:mm:ss" has its space at index 10, where the ISO form has a T. The size test
    // keeps a bare date of ten characters from being indexed past its end.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    const QDateTime t = parseIsoTime(text);
    if (!t.isValid()) return std::nullopt;
    return t;
}

} // namespace

ContactField ContactField::fromJson(const Json& o) {
    return {strictText(o, "type"), strictText(o, "value")};
}

Json ContactField::toJson() const {
    Json o = Json::object();
    o["type"] = JsonText::str(type);
    o["value"] = JsonText::str(value);
    return o;
}

QList<ContactField> ContactField::listFromJsonString(const QString& text) { return listFrom<ContactField>(text); }
QString ContactField::listToJsonString(const QList<ContactField>& list) { return listTo(list); }

ContactAddress ContactAddress::fromJson(const Json& o) {
    ContactAddress a;
    // Tested first because `strictText` gives an empty text for a missing member, which would
    // overwrite the struct's default type.
    if (JsonText::member(o, "type")) a.type = strictText(o, "type");
    a.street = strictText(o, "street");
    a.city = strictText(o, "city");
    a.region = strictText(o, "region");
    a.postalCode = strictText(o, "postalCode");
    a.country = strictText(o, "country");
    return a;
}

Json ContactAddress::toJson() const {
    Json o = Json::object();
    o["type"] = JsonText::str(type);
    o["street"] = JsonText::str(street);
    o["city"] = JsonText::str(city);
    o["region"] = JsonText::str(region);
    o["postalCode"] = JsonText::str(postalCode);
    o["country"] = JsonText::str(country);
    return o;
}

QList<ContactAddress> ContactAddress::listFromJsonString(const QString& text) { return listFrom<ContactAddress>(text); }
QString ContactAddress::listToJsonString(const QList<ContactAddress>& list) { return listTo(list); }

// A column missing from the map comes back as an invalid value, which `fromRow` reads as an empty
// text, an empty list or no time.
Contact Contact::fromSqlMap(const QVariantMap& row) {
    return fromRow([&row](const char* column) { return row.value(QString::fromLatin1(column)); });
}

Contact Contact::fromRow(const std::function<QVariant(const char*)>& column, QHash<QString, std::optional<QDateTime>>* times) {
    const auto text = [&column](const char* name) { return column(name).toString(); };
    const auto list = [&column](const char* name) {
        const QVariant v = column(name);
        // A null column becomes the empty list's text, which `listFrom` answers without parsing.
        return v.isNull() ? QStringLiteral("[]") : v.toString();
    };
    const auto time = [&column, times](const char* name) -> std::optional<QDateTime> {
        const QVariant v = column(name);
        if (!times || v.typeId() != QMetaType::QString) return storeTime(v);
        const QString key = v.toString();
        const auto it = times->constFind(key);
        if (it != times->cend()) return *it;
        // Keyed by the raw text, and failures are stored too: a text that gave no time is found as
        // none the next time instead of being parsed again.
        return *times->insert(key, storeTime(v));
    };
    Contact c;
    c.id = text("id");
    c.displayName = text("display_name");
    c.englishName = text("english_name");
    c.firstName = text("first_name");
    c.lastName = text("last_name");
    c.photoPath = text("photo_path");
    c.cardPath = text("card_path");
    c.kakaoId = text("kakao_id");
    c.organization = text("organization");
    c.jobTitle = text("job_title");
    c.emails = ContactField::listFromJsonString(list("emails_json"));
    c.phones = ContactField::listFromJsonString(list("phones_json"));
    c.addresses = ContactAddress::listFromJsonString(list("addresses_json"));
    c.urls = ContactField::listFromJsonString(list("urls_json"));
    c.country = text("birthday");
    c.note = text("note");
    c.createdAt = time("created_at");
    c.updatedAt = time("updated_at");
    return c;
}

QString Contact::effectiveName() const {
    if (const QString d = displayName.trimmed(); !d.isEmpty()) return d;
    if (const QString e = englishName.trimmed(); !e.isEmpty()) return e;
    // Trimming after the join covers a missing half: "Ana" with no last name gives "Ana " and then
    // "Ana", and two empty names give a single space that trims to nothing and falls through.
    if (const QString n = (firstName + QLatin1Char(' ') + lastName).trimmed(); !n.isEmpty()) return n;
    if (!emails.isEmpty()) return emails.first().value;
    return noNameLabel();
}

Contact Contact::copyWith(const Changes& ch) const {
    Contact c = *this;
    // A given but empty value still counts as given, so it clears the field; only an absent one
    // leaves the field alone.
    const auto take = [](auto& field, const auto& given) {
        if (given) field = *given;
    };
    take(c.displayName, ch.displayName);
    take(c.englishName, ch.englishName);
    take(c.firstName, ch.firstName);
    take(c.lastName, ch.lastName);
    take(c.photoPath, ch.photoPath);
    take(c.cardPath, ch.cardPath);
    take(c.kakaoId, ch.kakaoId);
    take(c.organization, ch.organization);
    take(c.jobTitle, ch.jobTitle);
    take(c.note, ch.note);
    take(c.emails, ch.emails);
    take(c.phones, ch.phones);
    take(c.urls, ch.urls);
    take(c.addresses, ch.addresses);
    if (ch.country) c.country = *ch.country;
    else if (ch.birthday) c.country = *ch.birthday;
    return c;
}

// Missing columns give empty texts and a sort order of 0.
ContactGroup ContactGroup::fromSqlMap(const QVariantMap& row) {
    ContactGroup g;
    g.id = row.value(QStringLiteral("id")).toString();
    g.name = row.value(QStringLiteral("name")).toString();
    g.sortOrder = row.value(QStringLiteral("sort_order")).toInt();
    g.folder = row.value(QStringLiteral("folder")).toString();
    return g;
}

} // namespace zelvora
