/*
 * Replaces terms in text by their fixed forms, using dictionaries kept in the preferences and a
 * built-in Korean seed. applyTermGuardToText asks tgMergedFor for the rules of a language; that
 * reads the stored texts at each call but merges them again only when something read has changed.
 * The rules run in dictionary order, each on the result of the one before, so A to B followed by B
 * to C turns A into C. Pure Hangul terms match by a pattern with word boundaries, other terms by
 * plain substring.
 */
#include "services/glossary/term_guard.h"

#include "platform/preferences.h"
#include "util/js_text.h"
#include "util/json_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSet>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// These ids come before the user's own in every id list, so their entries are merged and applied
// first.
const QStringList tgKBuiltinIds = {QStringLiteral("base"), QStringLiteral("tavir"), QStringLiteral("userban")};

// The English (or variant) term, its Korean form, category, note.
const char tgKSeed[] =
    "영문,한글,분류,비고\n"
    "Solvard,솔바르,캐논,강제 캐논\n"
    "Meronel,메로넬,캐논,강제 캐논\n"
    "Dannor,단노르,캐논,강제 캐논\n"
    "World Council of Justice,세계정의원,캐논,강제 캐논\n"
    "National Spiritual Assembly,전국 정신회,캐논,강제 캐논\n"
    "Local Spiritual Assembly,지방 정신회,캐논,강제 캐논\n"
    "Continental Board of Counsellors,대륙고문단,캐논,강제 캐논\n"
    "Holy Land,성지,캐논,강제 캐논\n"
    "Mount Carmel,카멜산,캐논,강제 캐논\n"
    "Shrine of Solvard,솔바르 성묘,캐논,강제 캐논\n"
    "Ridvar,리드바르,캐논,강제 캐논\n"
    "Nawruz,나우루즈,캐논,강제 캐논\n"
    "Most Holy Book,지성서,캐논,강제 캐논\n"
    "House of Worship,예배당,캐논,강제 캐논\n"
    "Mashriqu'l-Adhkár,마쉬리꼴 아드카르,캐논,강제 캐논\n"
    "Five Year Plan,5개년 계획,캐논,강제 캐논\n"
    "Nine Year Plan,9개년 계획,캐논,강제 캐논\n"
    "training institute,연수원,캐논,강제 캐논\n"
    "Lesser Peace,소평화,캐논,강제 캐논\n"
    "Tavir International Community,타비르 국제공동체,캐논,강제 캐논\n"
    "Garden of Ridvar,리드바르 정원,캐논,강제 캐논\n"
    "the Okeb,오케브,캐논,강제 캐논\n"
    "Akká,악카,캐논,강제 캐논\n"
    "Right of God,하나님의 권리,캐논,강제 캐논\n"
    "Adrianople,아드리아노플,캐논,강제 캐논\n"
    "Baghdád,바그다드,캐논,강제 캐논\n"
    "Qájár,카자르,캐논,강제 캐논\n"
    "Qur'án,꼬란,캐논,강제 캐논\n"
    "Tihrán,테헤란,캐논,강제 캐논\n"
    "Islám,이슬람,캐논,강제 캐논\n"
    "Auxiliary Board,보조위원단,캐논,강제 캐논\n"
    "Hands of the Cause,대의의 손,캐논,강제 캐논\n"
    "노루즈,나우루즈,금지어,자동 차단\n"
    "리드반,리드바르,금지어,자동 차단\n"
    "리드봐르,리드바르,금지어,자동 차단\n"
    "만국정의원,세계정의원,금지어,자동 차단\n"
    "솔바르님,솔바르,금지어,자동 차단\n"
    "솔바드,솔바르,금지어,자동 차단\n"
    "보조위원회,보조위원단,금지어,자동 차단\n"
    "세계정의회,세계정의원,금지어,자동 차단\n"
    "메로낼,메로넬,금지어,자동 차단\n"
    "카르멜산,카멜산,금지어,자동 차단\n"
    "카르멜,카멜산,금지어,자동 차단\n"
    "캐멀,카멜산,금지어,자동 차단\n"
    "아카,악카,금지어,자동 차단\n";

bool tgIsBuiltin(const QString& id) { return tgKBuiltinIds.contains(id); }

// A read that throws is reported like a key that holds nothing.
std::optional<QString> tgReadKey(const QString& key) {
    try {
        return _dictGet(Preferences::instance(), key);
    } catch (...) {
        return std::nullopt;
    }
}

bool tgIsHangulSyllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

// The boundary a Korean word keeps in the rewriters: no syllable, Latin letter or hyphen before it;
// after it the end, a character that is neither a syllable nor a hyphen, or a particle.
const QString tgKBefore = QStringLiteral("(?<![가-힣A-Za-z\\-])");
// A lookahead, so the particle is tested but stays in the text: "노루즈는" becomes "나우루즈는", while
// "노루즈날" is left alone because "날" is not on the list.
const QString tgKAfter =
    QStringLiteral("(?=\\z|[^가-힣\\-]|(?:으로|로|은|는|이|가|을|를|과|와)|[의에께도만까부처보며고라여야요서들인])");

// Compiled once per `from`: the guard runs passage by passage over whole books.
const QRegularExpression* tgHangulPattern(const QString& from) {
    // Callers keep pointers into this map beyond the lock. That holds because std::map does not
    // move its nodes and nothing is erased; a container that relocates its elements would leave
    // those pointers dangling.
    static std::map<QString, std::optional<QRegularExpression>> cache;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    auto it = cache.find(from);
    if (it == cache.end()) {
        const QString pattern = termGuardHangulPattern(from);
        // An empty optional is cached too, so a term that is not pure Hangul is examined once and
        // afterwards gives null straight away.
        std::optional<QRegularExpression> re;
        if (!pattern.isEmpty()) re.emplace(pattern);
        it = cache.emplace(from, std::move(re)).first;
    }
    return it->second ? &*it->second : nullptr;
}
} // namespace

// Korean carries no language part and "base" no dictionary part: "ko" with "base" gives
// "termguard_user_entries_v1", and "en" with "tavir" gives "termguard_user_entries_v1_en__tavir".
QString _termGuardKeyFor(const QString& lang, const QString& dictId) {
    const QString base = lang == QLatin1String("ko") ? QStringLiteral("termguard_user_entries_v1")
                                                      : QStringLiteral("termguard_user_entries_v1_") + lang;
    if (dictId == QLatin1String("base")) return base;
    return base + QStringLiteral("__") + dictId;
}

QString termGuardSeedText() { return QString::fromUtf8(tgKSeed); }

QList<RewriteEntry> termGuardSeedEntries() {
    static const QList<RewriteEntry> seed = parseRewriteDict(termGuardSeedText());
    return seed;
}

namespace {
QStringList tgIdsFrom(const std::optional<QString>& text) {
    // Starts with the built-in ids, so an absent, empty or broken registry still yields them.
    QStringList ids = tgKBuiltinIds;
    try {
        if (!text || text->isEmpty()) return ids;
        const Json root = JsonText::parse(*text);
        if (!root.is_array()) return ids;
        for (const Json& item : root) {
            if (!item.is_object()) continue;
            const QString id = jsTrimmed(JsonText::field(item, "id"));
            // A stored entry cannot repeat a built-in id, which would put that dictionary into the
            // list twice.
            if (id.isEmpty() || tgIsBuiltin(id)) continue;
            ids << id;
        }
    } catch (...) {
    }
    return ids;
}

QHash<QString, bool> tgOnFrom(const QStringList& ids, const std::optional<QString>& text) {
    // Every dictionary is on unless the stored object holds the JSON value false under its id;
    // values of other types are ignored.
    QHash<QString, bool> on;
    for (const QString& id : ids)
        on.insert(id, true);
    try {
        if (!text || text->isEmpty()) return on;
        const Json root = JsonText::parse(*text);
        if (!root.is_object()) return on;
        for (const QString& id : ids) {
            const auto it = root.find(id.toStdString());
            if (it != root.end() && it->is_boolean()) on.insert(id, it->get<bool>());
        }
    } catch (...) {
    }
    return on;
}

} // namespace

QList<TgDict> loadTgDicts() {
    QList<TgDict> out;
    for (const QString& id : tgIdsFrom(tgReadKey(QStringLiteral("termguard_dicts_v1"))))
        out << TgDict{id};
    return out;
}

QStringList tgDictIds() { return tgIdsFrom(tgReadKey(QStringLiteral("termguard_dicts_v1"))); }

QHash<QString, bool> loadTermGuardDictOn() {
    return tgOnFrom(tgDictIds(), tgReadKey(QStringLiteral("termguard_dict_on_v1")));
}

namespace {
// The entries of one stored list, or none when the text is no JSON list.
std::optional<QList<RewriteEntry>> tgParseList(const QString& text) {
    const Json root = JsonText::parse(text);
    // No list is told apart from an empty list: the first may fall back to the seed in
    // tgEntriesOf, the second means no entries.
    if (!root.is_array()) return std::nullopt;
    QList<RewriteEntry> out;
    for (const Json& item : root) {
        if (!item.is_object()) continue;
        RewriteEntry e{jsTrimmed(JsonText::field(item, "from")), jsTrimmed(JsonText::field(item, "to")),
                       jsTrimmed(JsonText::field(item, "category", QStringLiteral("캐논"))),
                       jsTrimmed(JsonText::field(item, "note"))};
        // A header row that was stored as data.
        if (e.from.isEmpty() || e.category == QStringLiteral("분류")) continue;
        out << e;
    }
    return out;
}

// The store is read at every call, since other devices change it; a text read before is not
// parsed again.
std::optional<QList<RewriteEntry>> tgParsedList(const QString& text) {
    // Keyed by the text itself, so a changed text misses the cache without any invalidation, and
    // dictionaries with equal texts share one result.
    static QHash<QString, std::optional<QList<RewriteEntry>>> parsed;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    const auto it = parsed.constFind(text);
    if (it != parsed.constEnd()) return *it;
    // Caps the cache at 65 texts by emptying it whole, as edited dictionaries keep leaving old
    // texts behind.
    if (parsed.size() > 64) parsed.clear();
    const auto list = tgParseList(text);
    parsed.insert(text, list);
    return list;
}
} // namespace

namespace {
// One dictionary's entries from its stored text; `seedAllowed` when the Korean "base" key holds
// nothing at all.
QList<RewriteEntry> tgEntriesOf(const std::optional<QString>& text, bool seedAllowed) {
    // An absent text may give the seed, but a stored empty text gives no entries at all.
    if (!text) return seedAllowed ? termGuardSeedEntries() : QList<RewriteEntry>();
    if (text->isEmpty()) return {};
    const auto list = tgParsedList(*text);
    if (!list) return seedAllowed ? termGuardSeedEntries() : QList<RewriteEntry>();
    return *list;
}

// Only the Korean "tavir" dictionary can fall back to the seed. Its callers also require the
// Korean "base" key to be absent, so even an empty text stored there turns the seed off.
bool tgSeedFor(const QString& dictId, const QString& lang) {
    return lang == QLatin1String("ko") && dictId == QLatin1String("tavir");
}
} // namespace

// Gives one dictionary's entries without looking at its on/off switch; the switches count in the
// merged list.
QList<RewriteEntry> loadUserTermGuard(const QString& dictId, const QString& lang) {
    try {
        const bool seedAllowed =
            tgSeedFor(dictId, lang) && !tgReadKey(_termGuardKeyFor(QStringLiteral("ko"), QStringLiteral("base")));
        return tgEntriesOf(tgReadKey(_termGuardKeyFor(lang, dictId)), seedAllowed);
    } catch (...) {
        return {};
    }
}

namespace {
// What one call read from the store: the texts decide the merged list alone.
struct TgReads {
    QString lang;
    std::optional<QString> registry;
    std::optional<QString> switches;
    QList<std::pair<QString, std::optional<QString>>> lists;
    // Runs parallel to `lists`: the same position belongs to the same dictionary.
    QList<bool> seedAllowed;

    // Decides whether the last merge may be reused, so anything new that influences the merge must
    // become a field here, or changes to it would go unnoticed.
    bool operator==(const TgReads&) const = default;
};

// One merged entry with its pattern found beforehand, so that applying it needs no lookup.
struct TgRule {
    RewriteEntry entry;
    // Borrowed from the cache in tgHangulPattern, which never drops it; null means plain substring
    // replacement.
    const QRegularExpression* re = nullptr;
    QChar first;
};

struct TgMerged {
    QList<RewriteEntry> entries;
    std::vector<TgRule> rules;
};

// The registry and the switches change rarely: their last texts are not parsed again.
struct TgSwitchboard {
    std::optional<QString> registry, switches;
    QStringList ids;
    QHash<QString, bool> on;
    // Needed because a store with neither key equals the initial empty optionals, and the ids
    // would then never be filled in.
    bool filled = false;
};

// The store is read in full at every call; only the work done on the texts read is kept, and
// done again as soon as one of them differs.
TgReads tgRead(const QString& lang, TgSwitchboard& board) {
    TgReads r;
    r.lang = lang;
    r.registry = tgReadKey(QStringLiteral("termguard_dicts_v1"));
    r.switches = tgReadKey(QStringLiteral("termguard_dict_on_v1"));
    if (!board.filled || board.registry != r.registry || board.switches != r.switches) {
        board.ids = tgIdsFrom(r.registry);
        board.on = tgOnFrom(board.ids, r.switches);
        board.registry = r.registry;
        board.switches = r.switches;
        board.filled = true;
    }
    // The outer optional says whether the key was read in this call, the inner one whether it held
    // anything.
    std::optional<std::optional<QString>> koreanBase;
    for (const QString& id : std::as_const(board.ids)) {
        if (!board.on.value(id, true)) continue;
        std::optional<QString> text;
        bool seedAllowed = false;
        try {
            text = tgReadKey(_termGuardKeyFor(lang, id));
            // "base" precedes "tavir" in the ids, so its text can be reused below. When "base" is
            // switched off it was skipped, and the seed test reads the key itself.
            if (lang == QLatin1String("ko") && id == QLatin1String("base")) koreanBase = text;
            if (tgSeedFor(id, lang)) {
                if (!koreanBase) koreanBase = tgReadKey(_termGuardKeyFor(QStringLiteral("ko"), QStringLiteral("base")));
                seedAllowed = !koreanBase->has_value();
            }
        } catch (...) {
        }
        // Appended even after a failed read, which keeps the two lists at equal length.
        r.lists.append({id, text});
        r.seedAllowed.append(seedAllowed);
    }
    return r;
}

std::shared_ptr<const TgMerged> tgMerge(const TgReads& reads) {
    auto merged = std::make_shared<TgMerged>();
    QSet<QString> seen;
    for (qsizetype i = 0; i < reads.lists.size(); ++i) {
        QList<RewriteEntry> entries;
        try {
            entries = tgEntriesOf(reads.lists.at(i).second, reads.seedAllowed.at(i));
        } catch (...) {
        }
        for (const RewriteEntry& e : std::as_const(entries)) {
            // The separator keeps "ab" to "c" apart from "a" to "bc". The first dictionary holding
            // a pair supplies its category and note; the same `from` with another `to` stays as an
            // entry of its own.
            const QString pair = e.from + QChar(0x0001) + e.to;
            if (seen.contains(pair)) continue;
            seen.insert(pair);
            merged->entries << e;
        }
    }
    for (const RewriteEntry& e : std::as_const(merged->entries)) {
        // An entry without a replacement stays in the merged list but gets no rule, so it never
        // deletes text.
        if (e.from.isEmpty() || e.to.isEmpty()) continue;
        TgRule rule{e, tgHangulPattern(e.from), QChar()};
        if (rule.re) {
            const auto first = std::find_if(e.from.cbegin(), e.from.cend(), [](QChar c) { return !isJsSpace(c); });
            // A pattern exists only for terms with at least one syllable, so the search above
            // always finds a character.
            rule.first = *first;
        }
        merged->rules.push_back(std::move(rule));
    }
    return merged;
}

std::shared_ptr<const TgMerged> tgMergedFor(const QString& lang) {
    static std::mutex lock;
    static TgSwitchboard board;
    static std::optional<TgReads> lastReads;
    // Shared ownership lets a caller go on using its rules while another call puts a new merge in
    // this place. There is one place for all languages, so alternating between two merges again
    // each time.
    static std::shared_ptr<const TgMerged> last;
    const std::lock_guard guard(lock);
    TgReads reads = tgRead(lang, board);
    if (last && lastReads == reads) return last;
    last = tgMerge(reads);
    // Stored after the merge, so an exception in tgMerge leaves the old reads paired with the old
    // result.
    lastReads = std::move(reads);
    return last;
}

// One rule over the text; false when it changed nothing.
bool tgApplyRule(QString& cur, const RewriteEntry& e, const QRegularExpression* re, QChar first) {
    // The plain path is case-sensitive and knows no word boundary, so it also replaces inside
    // longer words.
    if (!re) {
        if (!cur.contains(e.from)) return false;
        cur.replace(e.from, e.to);
        return true;
    }
    // Every match begins with the term's first syllable: without it the pattern need not run.
    if (!cur.contains(first)) return false;
    // Replacements are literal: no group references in `to`.
    QString next;
    // Marks the end of the text already copied. For "노루즈와 노루즈" the first match ends at 3, the
    // second begins at 5, and the "와 " between them is carried over.
    qsizetype last = 0;
    bool any = false;
    auto it = re->globalMatch(cur);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!any) next.reserve(cur.size() + e.to.size());
        next += QStringView(cur).mid(last, m.capturedStart() - last);
        next += e.to;
        last = m.capturedEnd();
        any = true;
    }
    if (!any) return false;
    next += QStringView(cur).mid(last);
    cur = std::move(next);
    return true;
}
} // namespace

QList<RewriteEntry> loadTermGuardMerged(const QString& lang) {
    // One read for the registry, one for the switches and one a dictionary, at every call.
    return tgMergedFor(lang)->entries;
}

// Spaces in the term are dropped and allowed between any two syllables of the text, so "전국 정신회"
// also finds "전국정신회". A single character that is no syllable gives the empty pattern, which sends
// the term to the plain path.
QString termGuardHangulPattern(const QString& from) {
    QString compact;
    for (QChar c : from)
        if (!isJsSpace(c)) compact += c;
    if (compact.isEmpty()) return {};
    for (QChar c : compact)
        if (!tgIsHangulSyllable(c)) return {};
    QStringList parts;
    for (QChar c : compact)
        parts << QRegularExpression::escape(QString(c));
    return tgKBefore + parts.join(jsSpaceClass() + QLatin1Char('*')) + tgKAfter;
}

// Works on the given entries without touching the store, sharing the compiled patterns with
// applyTermGuardToText.
QString applyTermGuardEntries(const QString& text, const QList<RewriteEntry>& entries) {
    if (isJsBlank(text)) return text;
    QString cur = text;
    for (const RewriteEntry& e : entries) {
        if (e.from.isEmpty() || e.to.isEmpty()) continue;
        const QRegularExpression* re = tgHangulPattern(e.from);
        const auto first = std::find_if(e.from.cbegin(), e.from.cend(), [](QChar c) { return !isJsSpace(c); });
        tgApplyRule(cur, e, re, re ? *first : QChar());
    }
    return cur;
}

QString applyTermGuardToText(const QString& text, const QString& lang) {
    if (isJsBlank(text)) return text;
    // Holding the pointer keeps the rules alive through the loop, which runs outside the lock of
    // tgMergedFor.
    const std::shared_ptr<const TgMerged> merged = tgMergedFor(lang);
    QString cur = text;
    for (const TgRule& rule : merged->rules)
        tgApplyRule(cur, rule.entry, rule.re, rule.first);
    return cur;
}

} // namespace zelvora
