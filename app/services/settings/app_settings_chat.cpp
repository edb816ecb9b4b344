/*
 * Reads the per-book translation log and the AI chat snippets from JSON texts in the preferences
 * store and keeps them in memory. The log passes through `dedupLog`, which folds entries with the
 * same key into one, and can afterwards only be emptied as a whole. Snippets and favorites are two
 * maps from language to texts; an edit changes the map in memory, writes that whole map back and
 * then emits `changed()`.
 */
#include "services/settings/app_settings.h"

#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

namespace zelvora {

using namespace settings_detail;

namespace {

const QString kTransBookLogKey = QStringLiteral("transBookLog");
const QString kSnippetsKey = QStringLiteral("aiChatSnippets");
const QString kFavoritesKey = QStringLiteral("aiChatSnippetFavorites");
const QString kOlderFormLang = QStringLiteral("ko");

const char* const kLogCounters[] = {"ch", "w", "st", "pa", "it", "ot", "ms", "fl"};

// Missing and null both read as absent.
bool hasValue(const QJsonObject& e, const QString& field) {
    const QJsonValue v = e.value(field);
    return !v.isUndefined() && !v.isNull();
}

// Gives null rather than an undefined value, because inserting undefined into a QJsonObject would
// remove the key.
QJsonValue fieldOrNull(const QJsonObject& e, const QString& field) {
    return hasValue(e, field) ? e.value(field) : QJsonValue(QJsonValue::Null);
}

QString textOrEmpty(const QJsonObject& e, const QString& field) {
    return hasValue(e, field) ? textForm(e.value(field)) : QString();
}

// The prefixes keep an `id` of 5 and a `t` of "5" apart, as "id:5" and "t:5". Entries with neither
// field share the key "t:" and so are merged into one.
QString logKeyOf(const QJsonObject& e) {
    if (hasValue(e, QStringLiteral("id")))
        return QStringLiteral("id:") + textForm(e.value(QStringLiteral("id")));
    return QStringLiteral("t:") + textOrEmpty(e, QStringLiteral("t"));
}

// A counter's whole part; what is not a number counts as 0.
qint64 counterOf(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    // A whole number held as an integer keeps all its 64 bits this way; other numbers go through
    // double, where 3.9 becomes 3 and -3.9 becomes -3.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong) return var.toLongLong();
    const double d = std::trunc(v.toDouble());
    // Beyond 2^53 a double no longer counts whole units anyway.
    constexpr double kLimit = 9007199254740992.0;
    if (!std::isfinite(d)) return d > 0 ? qint64(kLimit) : -qint64(kLimit);
    return qint64(std::clamp(d, -kLimit, kLimit));
}

// Builds a new entry from a fixed set of fields, so any other field is dropped, while an entry
// that never meets a duplicate keeps its fields untouched. `a` is the one already in the list and
// wins where both have an `id` or `t`.
QJsonObject mergeLogEntries(const QJsonObject& a, const QJsonObject& b) {
    const QString id = QStringLiteral("id");
    const QString t = QStringLiteral("t");
    const QString d = QStringLiteral("d");
    const QString s = QStringLiteral("s");
    const QString cx = QStringLiteral("cx");

    QJsonObject out;
    out.insert(id, hasValue(a, id) ? a.value(id) : fieldOrNull(b, id));
    out.insert(t, hasValue(a, t)   ? a.value(t)
                  : hasValue(b, t) ? b.value(t)
                                   : QJsonValue(QStringLiteral("?")));
    // Takes the greater `d` by text order, a missing one reading as empty and a tie going to `a`.
    // The order is not numeric: "9" beats "10".
    out.insert(d, textOrEmpty(a, d) >= textOrEmpty(b, d) ? fieldOrNull(a, d) : fieldOrNull(b, d));
    for (const char* counter : kLogCounters) {
        const QString key = QString::fromLatin1(counter);
        out.insert(key, qint64(counterOf(a.value(key)) + counterOf(b.value(key))));
    }
    // The smaller nonempty `s` wins. Emptiness is tested first, since an empty text sorts before
    // any other and would erase the known value.
    const QString sa = textOrEmpty(a, s);
    const QString sb = textOrEmpty(b, s);
    if (sa.isEmpty()) {
        out.insert(s, fieldOrNull(b, s));
    } else if (sb.isEmpty()) {
        out.insert(s, fieldOrNull(a, s));
    } else {
        out.insert(s, sa <= sb ? a.value(s) : b.value(s));
    }
    const auto isTrue = [&](const QJsonObject& e) { return e.value(cx).isBool() && e.value(cx).toBool(); };
    out.insert(cx, isTrue(a) || isTrue(b));
    return out;
}

// One entry per book, in the order each book first appears.
QList<QJsonObject> dedupLog(const QList<QJsonObject>& entries) {
    QList<QJsonObject> out;
    // Maps a key to its index in `out`, so a duplicate is merged in place: keys A, B, A give two
    // entries, the joined A first. Entries are only appended, which keeps the indexes valid.
    QHash<QString, qsizetype> placeOf;
    for (const QJsonObject& e : entries) {
        const QString key = logKeyOf(e);
        const auto it = placeOf.constFind(key);
        if (it == placeOf.cend()) {
            placeOf.insert(key, out.size());
            out.append(e);
        } else {
            out[*it] = mergeLogEntries(out[*it], e);
        }
    }
    return out;
}

QStringList textsOf(const OrderedJson& arr, bool unique) {
    QStringList out;
    for (const auto& e : arr) {
        const QString text = textForm(e);
        if (!unique || !out.contains(text)) out.append(text);
    }
    return out;
}

// Reads a language → texts map; the older single-language array becomes the Korean entry.
// Returns true when the stored text was in the older form.
bool readLanguageLists(const QString& text, InsertionOrderedMap<QStringList>& map, bool unique) {
    // Cleared before parsing, so bad text leaves an empty map rather than the former lists.
    map.clear();
    const auto j = parseJson(text);
    if (!j) return false;
    if (j->is_array()) {
        map.insert(kOlderFormLang, textsOf(*j, unique));
        return true;
    }
    if (!j->is_object()) return false;
    for (auto it = j->begin(); it != j->end(); ++it) {
        // One value that is not an array rejects the whole object, including languages already
        // read.
        if (!it.value().is_array()) {
            map.clear();
            return false;
        }
        map.insert(fromJson(it.key()), textsOf(it.value(), unique));
    }
    return false;
}

QString languageListsJson(const InsertionOrderedMap<QStringList>& map) {
    OrderedJson obj = OrderedJson::object();
    for (const QString& lang : map.keys()) {
        OrderedJson arr = OrderedJson::array();
        for (const QString& s : map.value(lang))
            arr.push_back(toJson(s));
        obj[lang.toStdString()] = std::move(arr);
    }
    return toJsonText(obj);
}

} // namespace

// --- legacy translation log -------------------------------------------------------------------------

void AppSettings::_loadLegacyTransLog() {
    _legacyTransLog.clear();
    const auto text = Preferences::instance().getString(kTransBookLogKey);
    if (!text || text->isEmpty()) return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return;
    QList<QJsonObject> entries;
    for (const QJsonValue& v : doc.array()) {
        if (v.isObject()) entries.append(v.toObject());
    }
    _legacyTransLog = dedupLog(entries);
}

// Stores an empty text, which `_loadLegacyTransLog` treats as no log, so the entries do not return
// at the next load. No `changed()` is emitted.
void AppSettings::clearLegacyTransLog() {
    _legacyTransLog.clear();
    _saveString(kTransBookLogKey, QString());
}

// --- AI chat snippets -------------------------------------------------------------------------------

void AppSettings::_loadAiChatSnippets() {
    const Preferences& p = Preferences::instance();
    if (const auto text = p.getString(kSnippetsKey); text && !text->isEmpty()) {
        // Text in the older form is written back at once as a language map, so the next load takes
        // the object path. Repeated snippets are kept; repeated favorites are not.
        if (readLanguageLists(*text, _aiChatSnippets, false)) _persistSnippets();
    }
    if (const auto text = p.getString(kFavoritesKey); text && !text->isEmpty()) {
        if (readLanguageLists(*text, _aiChatSnippetFavs, true)) _persistFavs();
    }
}

void AppSettings::_persistSnippets() {
    _saveString(kSnippetsKey, languageListsJson(_aiChatSnippets));
}

void AppSettings::_persistFavs() {
    _saveString(kFavoritesKey, languageListsJson(_aiChatSnippetFavs));
}

void AppSettings::addAiChatSnippetFor(const QString& lang, const QString& text) {
    const QString snippet = jsTrim(text);
    if (snippet.isEmpty()) return;
    QStringList list = _aiChatSnippets.value(lang);
    // A blank text or a repeat returns before anything is written or signalled.
    if (list.contains(snippet)) return;
    list.append(snippet);
    _aiChatSnippets.insert(lang, list);
    _persistSnippets();
    emit changed();
}

void AppSettings::removeAiChatSnippetAtFor(const QString& lang, int index) {
    QStringList list = _aiChatSnippets.value(lang);
    if (index < 0 || index >= list.size()) return;
    const QString removed = list.takeAt(index);
    _aiChatSnippets.insert(lang, list);
    _persistSnippets();
    QStringList favs = _aiChatSnippetFavs.value(lang);
    // A removed snippet must not stay a favorite; favorites are written only when they held it.
    // `changed()` waits until both maps are updated.
    if (favs.removeAll(removed) > 0) {
        _aiChatSnippetFavs.insert(lang, favs);
        _persistFavs();
    }
    emit changed();
}

// The removal count decides the direction: with favorites a, b, toggling a leaves b, and toggling
// it again gives b, a. The text is not trimmed here, so it has to match the stored one exactly.
void AppSettings::toggleAiChatSnippetFavoriteFor(const QString& lang, const QString& text) {
    QStringList favs = _aiChatSnippetFavs.value(lang);
    if (favs.removeAll(text) == 0) favs.append(text);
    _aiChatSnippetFavs.insert(lang, favs);
    _persistFavs();
    emit changed();
}

} // namespace zelvora
