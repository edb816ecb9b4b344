/*
 * Builds the list of topics by merging JSON texts from several sources into one insertion-ordered
 * map of groups and topics, then laying the user's topics over it. load() drives this: it compares
 * the language and a stamp of the sources with the cached ones, and on a difference rebuilds,
 * overlays, drops topics without words and translates. Merging works on the Korean names
 * throughout, and translation to English is the last step. User topics are cached separately from
 * the merged list.
 */
#include "services/research/study/topic_map_service.h"

#include "db/database.h"
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/workspace/index_db.h"
#include "util/insertion_ordered_map.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/shell_opener.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Working form of a topic while the sources are merged; its name is the key in the group's map.
struct TmTopic {
    std::optional<QString> en;
    QStringList words;
};

struct TmGroup {
    std::optional<QString> en;
    InsertionOrderedMap<TmTopic> topics;
};

using TmMap = InsertionOrderedMap<TmGroup>;

// A topic map file holding more than this is not one.
constexpr qint64 kMaxFileBytes = 16LL << 20;

// Only the ASCII letters A to Z count, in either case, so a word made up of accented letters alone
// does not.
bool hasLatin(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

// The list under `key`; none (and the source ends) when it is neither a list nor absent.
std::optional<Json> listOf(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    // A missing or null list reads as empty, so the caller carries on with the rest of the source.
    if (it == obj.end() || it->is_null()) return Json::array();
    if (!it->is_array()) return std::nullopt;
    return *it;
}

// Adds one source to the map. Names that are already there are extended, not replaced: English
// names fill gaps and words are united. Because of this, the order in which sources are merged
// decides whose English name is kept and which words come first.
void mergeSource(TmMap& map, const QString& text) {
    const Json root = JsonText::parse(text);
    if (!root.is_object()) return;
    const auto groups = listOf(root, "groups");
    if (!groups) return;
    for (const Json& g : *groups) {
        if (!g.is_object()) continue;
        const QString name = JsonText::field(g, "group").trimmed();
        if (name.isEmpty()) continue;
        // This is a copy, so the group has to be inserted again on every way out, including the
        // early returns below.
        TmGroup group = map.value(name);
        const QString gen = JsonText::field(g, "en").trimmed();
        // The first source with a non-empty English name wins; later ones cannot change it.
        if (!group.en && !gen.isEmpty()) group.en = gen;
        const auto topics = listOf(g, "topics");
        if (!topics) {
            // Keeps what is known of this group, then ends the whole source: the groups after it
            // are not read.
            map.insert(name, group);
            return;
        }
        for (const Json& t : *topics) {
            if (!t.is_object()) continue;
            const QString tname = JsonText::field(t, "name").trimmed();
            if (tname.isEmpty()) continue;
            const auto words = listOf(t, "words");
            if (!words) {
                // Topics merged before this one stay. If the second of three topics has a string
                // under "words", the first is kept, and the second, the third and all later groups
                // of this source are left out.
                map.insert(name, group);
                return;
            }
            QStringList list;
            for (const Json& w : *words)
                list << JsonText::of(w);
            const QString ten = JsonText::field(t, "en").trimmed();
            if (!group.topics.contains(tname)) {
                group.topics.insert(tname, TmTopic{ten.isEmpty() ? std::nullopt : std::optional<QString>(ten), list});
                continue;
            }
            TmTopic topic = group.topics.value(tname);
            if (!topic.en && !ten.isEmpty()) topic.en = ten;
            // Words already listed are skipped: "a, b" merged with "b, c" gives "a, b, c".
            for (const QString& w : list)
                if (!topic.words.contains(w)) topic.words << w;
            group.topics.insert(tname, topic);
        }
        map.insert(name, group);
    }
}


// English names for groups whose sources gave none, used by toEnglish. The keys must equal the
// Korean group name character for character.
const QHash<QString, QString>& groupTable() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("신앙의 핵심"), QStringLiteral("Core Beliefs")},
        {QStringLiteral("영혼과 내세"), QStringLiteral("Soul & Afterlife")},
        {QStringLiteral("개인 생활"), QStringLiteral("Personal Life")},
        {QStringLiteral("공동체"), QStringLiteral("Community")},
        {QStringLiteral("사회 원리"), QStringLiteral("Social Principles")},
        {QStringLiteral("역사와 인물"), QStringLiteral("History & Figures")},
        {QStringLiteral("중심 인물"), QStringLiteral("Central Figures")},
        {QStringLiteral("기관과 행정 질서"), QStringLiteral("Institutions & Administrative Order")},
        {QStringLiteral("주요 저작 (솔바르)"), QStringLiteral("Major Works (Solvard)")},
        {QStringLiteral("주요 저작 (메로넬·단노르·컴필레이션)"),
         QStringLiteral("Major Works (Meronel · Dannor · Compilations)")},
        {QStringLiteral("역사 (오케비·타비르)"), QStringLiteral("History (Okebi & Tavir)")},
        {QStringLiteral("가르침·신학"), QStringLiteral("Teachings & Theology")},
        {QStringLiteral("공동체 생활·전교"), QStringLiteral("Community Life & Teaching")},
        {QStringLiteral("학문·연구 (Tavir Studies)"), QStringLiteral("Tavir Studies")},
        {QStringLiteral("VRD 편지 주제 (Subject 줄에서)"), QStringLiteral("VRD Letter Subjects")},
        {QStringLiteral("세계 경전 (비교 종교)"), QStringLiteral("World Scriptures")},
        {QStringLiteral("출판·기관 이름 (서지 검색용)"), QStringLiteral("Publishers & Institutions")},
        {QStringLiteral("날짜·문서 유형 (VRD·ZLN 서한 검색용)"), QStringLiteral("Dates & Document Types")},
        {QStringLiteral("특수 주제 (라이브러리 논문에서)"), QStringLiteral("Special Topics")},
    };
    return table;
}

bool nonEmpty(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace

// Writes only the group, the name and the words. The user flag and the English names are not
// stored; fromJson sets the flag itself.
Json TopicEntry::toJson() const {
    Json out = Json::object();
    out["g"] = JsonText::str(group);
    out["n"] = JsonText::str(name);
    Json w = Json::array();
    for (const QString& word : words)
        w.push_back(JsonText::str(word));
    out["w"] = std::move(w);
    return out;
}

std::optional<TopicEntry> TopicEntry::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    TopicEntry e;
    e.user = true;
    for (const auto& [key, target] : {std::pair{"n", &e.name}, std::pair{"g", &e.group}}) {
        const auto it = json.find(key);
        // A missing name or group is accepted and stays empty.
        if (it == json.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *target = JsonText::qstr(it->get<std::string>());
    }
    if (const auto it = json.find("w"); it != json.end()) {
        if (!it->is_array()) return std::nullopt;
        for (const Json& w : *it) {
            if (!w.is_string()) return std::nullopt;
            e.words << JsonText::qstr(w.get<std::string>());
        }
    }
    return e;
}

TopicMapService& TopicMapService::instance() {
    // Allocated once and never deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static TopicMapService* service = new TopicMapService;
    return *service;
}

TopicMapService& topicMapService() { return TopicMapService::instance(); }

// The order of the sources matters, since the first English name found is kept: asset, index
// database, research files in the hub's order, then the folder's files. Each source has its own
// try block, so a failure in one does not stop the next.
QList<TopicEntry> TopicMapService::builtinKo() {
    TmMap map;
    try {
        if (const auto bytes = AssetBundle::tryLoadBytes(QStringLiteral("assets/study/topic_map_ko.json")))
            mergeSource(map, QString::fromUtf8(*bytes));
    } catch (const std::exception& e) {
        debugLog("TMS", QStringLiteral("asset failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        if (const auto meta = IndexDb::instance().metaValue(QStringLiteral("topic_map"))) mergeSource(map, *meta);
    } catch (const std::exception& e) {
        debugLog("TMS", QStringLiteral("index failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    if (ResearchDbHub::instance().enabled()) {
        for (const RdbFile& file : ResearchDbHub::instance().onFiles()) {
            try {
                if (!file.handle) continue;
                const auto row = file.handle->queryOne(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'topic_map'"));
                if (row && !row->value(QStringLiteral("v")).isNull())
                    mergeSource(map, row->value(QStringLiteral("v")).toString());
            } catch (const std::exception&) {
                // A research file without the table or the key adds nothing.
            }
        }
    }
    try {
        const QDir dir(QDir(ShellOpener::documentsFolderOrPlatform()).filePath(QStringLiteral("topic_maps")));
        if (dir.exists()) {
            QStringList paths;
            for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
                if (info.fileName().endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
                    paths << info.absoluteFilePath();
            // Sorted by plain string comparison, so that the merge order, and with it the English
            // name that wins, is the same on every run.
            std::sort(paths.begin(), paths.end());
            for (const QString& path : paths) {
                QFile f(path);
                // The size is checked before opening, so a huge file is never read into memory.
                // The limit is 16 × 1,048,576 = 16,777,216 bytes, and a file of exactly that size
                // is still read.
                if (f.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) continue;
                mergeSource(map, QString::fromUtf8(f.readAll()));
            }
        }
    } catch (const std::exception& e) {
        debugLog("TMS", QStringLiteral("folder failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    QList<TopicEntry> out;
    for (const QString& g : map.keys()) {
        const TmGroup group = map.value(g);
        for (const QString& n : group.topics.keys()) {
            const TmTopic topic = group.topics.value(n);
            // Filled by position, so the values must follow the field order of TopicEntry: name,
            // group, words, user, enName, enGroup.
            out.append(TopicEntry{n, g, topic.words, false, topic.en, group.en});
        }
    }
    return out;
}

QList<TopicEntry> TopicMapService::toEnglish(const QList<TopicEntry>& list) {
    QList<TopicEntry> out;
    for (const TopicEntry& e : list) {
        const bool wordLatin = std::any_of(e.words.begin(), e.words.end(), hasLatin);
        // Past this check at least one of the three has a usable text. The last branch below
        // relies on it: it dereferences the result of find_if without comparing it to the end.
        if (!nonEmpty(e.enName) && !hasLatin(e.name) && !wordLatin) continue;
        QString name;
        if (nonEmpty(e.enName))
            name = *e.enName;
        else if (hasLatin(e.name))
            name = e.name;
        else
            name = (*std::find_if(e.words.begin(), e.words.end(), hasLatin)).trimmed();
        QString group;
        // The entry's own English group comes first, then the table, so "공동체" becomes "Community".
        // A group in neither place is kept if it has Latin letters and is otherwise blanked, while
        // the topic itself stays.
        if (nonEmpty(e.enGroup))
            group = *e.enGroup;
        else if (groupTable().contains(e.group))
            group = groupTable().value(e.group);
        else if (!e.group.isEmpty() && !hasLatin(e.group))
            group = QString();
        else
            group = e.group;
        // The words are kept in every language, since they are what a search looks for. The
        // English fields are left empty because their values have moved into the name and the
        // group.
        out.append(TopicEntry{name, group, e.words, e.user, std::nullopt, std::nullopt});
    }
    return out;
}

QList<TopicEntry> TopicMapService::userTopics() {
    if (_user) return *_user;
    QList<TopicEntry> out;
    try {
        const QString text = Preferences::instance().getString(QStringLiteral("topic_map_user_v1")).value_or(QString());
        if (!text.isEmpty()) {
            const Json root = JsonText::parse(text);
            // A stored null counts as an empty list; any other value that is not a list is
            // rejected.
            if (!root.is_array() && !root.is_null()) throw std::runtime_error("not a list");
            if (root.is_array())
                for (const Json& e : root) {
                    auto entry = TopicEntry::fromJson(e);
                    if (!entry) throw std::runtime_error("bad entry");
                    out.append(*entry);
                }
        }
    } catch (const std::exception& e) {
        debugLog("TMS", QStringLiteral("user topics unreadable: error=%1").arg(QString::fromUtf8(e.what())));
        // One bad entry discards the entries read before it too, so the user's topics are taken
        // whole or not at all. The empty result is cached like a good one.
        out.clear();
    }
    _user = out;
    return out;
}

// Joins what tells whether the hub or the index has changed, for example "3|true|a,b|7|true": hub
// generation, hub on, files switched off, index revision, index on.
QString TopicMapService::_srcStamp() const {
    const ResearchDbHub& hub = ResearchDbHub::instance();
    const IndexDb& index = IndexDb::instance();
    return QString::number(hub.generation()) + QLatin1Char('|') +
           (hub.enabled() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
           hub.off().join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(index.revision()) +
           QLatin1Char('|') + (index.enabled() ? QStringLiteral("true") : QStringLiteral("false"));
}

QList<TopicEntry> TopicMapService::load() {
    QString lang = L10nService::instance().uiLanguage();
    // Drops the region, so "ko-KR" and "ko_KR" both become "ko" and share the cached list.
    lang = lang.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    // Taken before the sources are read: if one changes during the build, the stored stamp is
    // already out of date and the next call builds again.
    const QString stamp = _srcStamp();
    if (_cached && _cachedLang == lang && _cachedStamp == stamp) return *_cached;
    const QList<TopicEntry> builtin = builtinKo();
    const QList<TopicEntry> user = userTopics();
    InsertionOrderedMap<TopicEntry> map;
    // The group is part of the key, so topics of the same name in two groups stay apart.
    auto keyOf = [](const TopicEntry& e) { return e.group + QStringLiteral("|||") + e.name; };
    for (const TopicEntry& e : builtin)
        map.insert(keyOf(e), e);
    for (const TopicEntry& u : user) {
        const QString k = keyOf(u);
        if (map.contains(k)) {
            const TopicEntry old = map.value(k);
            if (old.enName || old.enGroup) {
                // The user's words replace the built-in ones and are not united with them. The
                // built-in English names are carried over, because a stored user topic has none
                // and toEnglish might otherwise drop it.
                map.insert(k, TopicEntry{u.name, u.group, u.words, true, old.enName, old.enGroup});
                continue;
            }
        }
        map.insert(k, u);
    }
    QList<TopicEntry> out;
    for (const QString& k : map.keys()) {
        const TopicEntry e = map.value(k);
        // Filtered after the overlay, so a user topic with an empty word list hides the built-in
        // topic of the same group and name.
        if (!e.words.isEmpty()) out.append(e);
    }
    // Done last, because user topics are matched to built-in ones by their untranslated group and
    // name.
    if (lang != QLatin1String("ko")) out = toEnglish(out);
    _cached = out;
    _cachedLang = lang;
    _cachedStamp = stamp;
    return out;
}

} // namespace zelvora
