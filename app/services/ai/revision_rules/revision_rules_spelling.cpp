/*
 * Gathers the term material that a revision uses: lexicon rows from database files, and spelling
 * lines from the domain glossaries in the app settings. The pack's language entry decides which
 * files and glossary names qualify. Lexicon rows pass through two caches, one per file version and
 * one per joined set of files. For spelling, `spellingAll` starts from the user's selection or the
 * pack's default groups, adds or removes the free groups, and flattens what is left into lines.
 */
#include "services/ai/revision_rules/revision_rules_store.h"

#include "services/ai/revision_rules/revision_rules_prefs.h"
#include "db/outside_database.h"
#include "db/sql_rows.h"
#include "platform/preferences.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;


// A language without an entry, or an entry without this object, gives an empty object, so callers
// can read its members without a check.
Json entryMember(const RevRules& rules, const QString& lang, const char* name) {
    const Json* entry = rules.packEntry(lang);
    const Json* v = entry ? JsonText::member(*entry, name) : nullptr;
    return v && v->is_object() ? *v : Json::object();
}

// Case-sensitive, anywhere; an expression that does not compile fails the caller with its error.
QRegularExpression groupExpression(const QString& pattern) {
    QRegularExpression re(pattern);
    if (!re.isValid()) throw std::runtime_error(("bad expression: " + re.errorString()).toStdString());
    return re;
}

// A glossary without a target language, or a pack without a group language, sets no limit and
// fits.
bool targetFits(const QString& name, const QString& groupLang) {
    const AppSettings& s = appSettings();
    const QString target = s.domainGlossaryTgt(name).trimmed();
    return target.isEmpty() || groupLang.isEmpty() || LexiconDb::_sameLang(target, groupLang);
}

// Does not pass a database error on: a file that cannot be opened gives an empty list.
// `lexiconRows` caches whatever comes back under the file's version.
QList<LexRow> readLexiconFile(const QString& path) {
    QList<LexRow> rows;
    // Declared outside the try block so that the database is also closed after a failed read.
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        // The count includes deleted rows, so it is an upper bound that spares the list from
        // growing step by step.
        rows.reserve(qsizetype(db->scalar(QStringLiteral("SELECT count(*) FROM lx_entry")).toLongLong()));
        // A NULL in "deleted" counts as not deleted.
        SqlRows cells(*db, "SELECT glossary, term, value FROM lx_entry WHERE COALESCE(deleted,0)=0");
        SqlRows::Shared glossaries;
        while (cells.next()) {
            QString term = cells.text(1).trimmed();
            if (term.isEmpty()) continue;
            QString value = cells.text(2).trimmed();
            if (value.isEmpty()) continue;
            rows.append(LexRow{cells.shared(0, glossaries), std::move(term), std::move(value)});
        }
    } catch (const std::exception& e) {
        // What was read before the failure still counts.
        debugLog("RRS", QStringLiteral("lexicon not read: ") + QString::fromUtf8(e.what()));
    }
    if (db) closeOutsideQuietly(db);
    return rows;
}

} // namespace

// `rules` and `lang` are taken by value because the coroutine can suspend at `co_await`, when a
// caller's references might no longer be valid.
QCoro::Task<QList<LexRow>> RevisionRulesStore::lexiconRows(RevRules rules, QString lang) {
    const Json sources = entryMember(rules, lang, "glossary_sources");
    // Without "lexicon_lang" the placeholder resolves to `lang` itself; a pack can name a fixed
    // language instead.
    const QString lexLang = RevRules::sub(JsonText::field(sources, "lexicon_lang", QStringLiteral("{lang}")), lang);
    QStringList kinds{QStringLiteral("glossary"), QStringLiteral("translit")};
    // The pack's list replaces the two default kinds instead of adding to them, so an empty array
    // matches no file.
    if (const Json* k = JsonText::member(sources, "kinds"); k && k->is_array()) {
        kinds.clear();
        for (const Json& e : *k)
            kinds << JsonText::of(e);
    }
    LexiconDb& hub = LexiconDb::instance();
    // The hub is opened on first need. If that fails, the search goes on with whatever files it
    // lists.
    if (!hub.dirPath()) {
        try {
            co_await hub.init();
        } catch (const std::exception& e) {
            debugLog("RRS", QStringLiteral("lexicon hub: ") + QString::fromUtf8(e.what()));
        }
    }
    QList<LexRow> out;
    QStringList keys, paths;
    const QList<LexFile> files = hub.files();
    for (const LexFile& f : files) {
        if (!LexiconDb::_sameLang(f.lang, lexLang) || !kinds.contains(f.role)) continue;
        // The version is part of the key, so an updated file at the same path misses the cache and
        // is read again.
        keys << f.path + u'@' + f.version;
        paths << f.path;
    }
    // Several files (the bundled ones beside the user's) are joined once per set of versions.
    const QString joinedKey = keys.join(QChar(0));
    if (keys.size() > 1) {
        if (const auto joined = _lexJoined.constFind(joinedKey); joined != _lexJoined.cend()) {
            out = *joined;
            co_return out;
        }
    }
    QList<QList<LexRow>> parts;
    qsizetype total = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto it = _lexCache.find(keys[i]);
        if (it == _lexCache.end()) {
            _lexJoined.clear(); // a new version: the joined lists hold the older one
            it = _lexCache.insert(keys[i], readLexiconFile(paths[i]));
        }
        parts << *it;
        total += it->size();
    }
    // The one matching file's rows are shared, not copied: a cached call costs nothing.
    if (parts.size() == 1) {
        out = parts.front();
    } else {
        // Rows keep the order of the files and are not deduplicated: files of 100 and 50 rows give
        // 150.
        out.reserve(total);
        for (const QList<LexRow>& part : std::as_const(parts))
            out.append(part);
    }
    // A single file is not stored here, as `_lexCache` already holds its rows.
    if (keys.size() > 1) _lexJoined.insert(joinedKey, out);
    co_return out;
}

// Without "title_regex" every glossary name is a candidate, subject to the language.
// `defaultSpellingGroups` treats the same gap the other way round and selects none.
QStringList RevisionRulesStore::spellingCandidates(const RevRules& rules, const QString& lang) const {
    const Json groups = entryMember(rules, lang, "spelling_groups");
    const QString title = JsonText::field(groups, "title_regex");
    const QString groupLang = RevRules::sub(JsonText::field(groups, "lang"), lang);
    const std::optional<QRegularExpression> titleRe = title.isEmpty() ? std::nullopt : std::optional(groupExpression(title));
    QStringList out;
    for (const QString& name : appSettings().domainGlossaryNames()) {
        if (titleRe && !titleRe->match(name).hasMatch()) continue;
        if (targetFits(name, groupLang)) out << name;
    }
    return out;
}

// The free groups are the candidates that "exclude_regex" matches, the same ones the default
// selection leaves out. Without that pattern there are none.
QStringList RevisionRulesStore::freeGroups(const RevRules& rules, const QString& lang) const {
    const QString exclude = JsonText::field(entryMember(rules, lang, "spelling_groups"), "exclude_regex");
    if (exclude.isEmpty()) return {};
    const QRegularExpression re = groupExpression(exclude);
    QStringList out;
    for (const QString& name : spellingCandidates(rules, lang))
        if (re.match(name).hasMatch()) out << name;
    return out;
}

// Selects names that match the title pattern and not the exclude pattern. With title "^S" and
// exclude "free", "S one" is taken and "S free" is not.
QStringList RevisionRulesStore::defaultSpellingGroups(const RevRules& rules, const QString& lang) const {
    const Json groups = entryMember(rules, lang, "spelling_groups");
    const QString title = JsonText::field(groups, "title_regex");
    if (title.isEmpty()) return {};
    const QString exclude = JsonText::field(groups, "exclude_regex");
    const QString groupLang = RevRules::sub(JsonText::field(groups, "lang"), lang);
    const QRegularExpression titleRe = groupExpression(title);
    const std::optional<QRegularExpression> excludeRe =
        exclude.isEmpty() ? std::nullopt : std::optional(groupExpression(exclude));
    QStringList out;
    for (const QString& name : appSettings().domainGlossaryNames()) {
        if (!titleRe.match(name).hasMatch() || (excludeRe && excludeRe->match(name).hasMatch())) continue;
        if (targetFits(name, groupLang)) out << name;
    }
    return out;
}

// The stored choice is an object of name lists by language, so one language can have a choice
// while another still follows the defaults.
QStringList RevisionRulesStore::selectedSpellingGroups(const RevRules& rules, const QString& lang) const {
    try {
        const std::optional<QString> text = Preferences::instance().getString(revrules::kSpellingSelPref);
        if (text) {
            const Json sel = JsonText::parse(*text);
            const Json* list = sel.is_object() ? JsonText::member(sel, lang.toStdString().c_str()) : nullptr;
            // An empty array is a choice too: a user who cleared every group gets none, not the
            // defaults.
            if (list && list->is_array()) {
                const QStringList existing = appSettings().domainGlossaryNames();
                QStringList out;
                // Names of glossaries that no longer exist are dropped: a stored ["A","B"] gives
                // ["B"] once A is gone.
                for (const Json& e : *list)
                    if (existing.contains(JsonText::of(e))) out << JsonText::of(e);
                return out;
            }
        }
    } catch (const std::exception&) {
        // An unreadable choice falls back to the defaults.
    }
    // Outside the try block, so a pattern in the pack that does not compile still reaches the
    // caller as an exception.
    return defaultSpellingGroups(rules, lang);
}

// The user's stored switch comes before the pack's "free_polish_groups"; with neither, the free
// groups stay out.
bool RevisionRulesStore::includeFree() const {
    if (const std::optional<bool> stored = Preferences::instance().getBool(revrules::kSpellingFreePref)) return *stored;
    const Json opts = packOpts();
    const Json* v = JsonText::member(opts, "free_polish_groups");
    return v && v->is_boolean() && v->get<bool>();
}

// Works on the Korean entry whatever the target language is. Each result line reads "group |
// line".
QString RevisionRulesStore::spellingAll(const RevRules& rules, bool withFree) const {
    const QString ko = QStringLiteral("ko");
    const Json groupsEntry = entryMember(rules, ko, "spelling_groups");
    const Json* dedupeValue = JsonText::member(groupsEntry, "dedupe");
    // Deduplication is on unless the pack holds a literal false.
    const bool dedupe = !(dedupeValue && dedupeValue->is_boolean() && !dedupeValue->get<bool>());
    QStringList groups = selectedSpellingGroups(rules, ko);
    const QStringList free = freeGroups(rules, ko);
    if (withFree) {
        // The flag outranks the selection: with it, free groups are added after the selected ones;
        // without it, they are removed even if the user picked them.
        for (const QString& g : free)
            if (!groups.contains(g)) groups << g;
    } else {
        for (const QString& g : free)
            groups.removeAll(g);
    }
    QStringList lines;
    QSet<QString> seen;
    const AppSettings& s = appSettings();
    for (const QString& group : groups) {
        for (const QString& raw : s.domainGlossaryContent(group).split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            if (dedupe) {
                // The comparison leaves the group out, so a line found in groups A and B is listed
                // under A alone. The order of `groups` therefore decides which name it carries.
                if (seen.contains(line)) continue;
                seen.insert(line);
            }
            lines << group + QStringLiteral(" | ") + line;
        }
    }
    return lines.join(u'\n');
}

} // namespace zelvora
