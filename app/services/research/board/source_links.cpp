/*
 * Places web links beside source lines, names them and decides where opening one leads. Matching
 * cuts lines and links into tokens and weighs the rare ones higher; routing looks for a local copy
 * first, then the web, then a local file that passes the folder and kind checks. Link parsing is
 * shared by the label, video, map and routing functions. The match memo and the document index
 * live in function statics without a lock, so calls must stay on one thread.
 */
#include "services/research/board/source_links.h"

#include "services/library/library_file_opener.h"
#include "services/library/media_file_kinds.h"
#include "services/journeys/journey_source.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/shell/desk_tab_opener.h"
#include "services/workspace/database_workspace_service.h"
#include "util/capped_read.h"
#include "util/js_text.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/path_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kVideoDomain = "youtube.com";
constexpr const char* kVideoShortHost = "youtu.be";
// An index one byte over this is ignored as a whole.
constexpr qint64 kDocIndexCap = 8 * 1024 * 1024;
constexpr int kDocIndexDepth = 16;
constexpr int kMatchMemoMax = 200;
constexpr int kChipLabelMax = 42;
constexpr int kChipLabelCut = 40;

// Swaps one precomposed letter for one plain letter. It knows lower case only, so the text must be
// lower-cased first, as _rsLinkToks does.
QChar foldedLetter(QChar c) {
    switch (c.unicode()) {
    case 0x00E1: case 0x00E0: case 0x00E2: case 0x00E4: case 0x0101: return QLatin1Char('a');
    case 0x00E9: case 0x00E8: case 0x00EA: case 0x0113: return QLatin1Char('e');
    case 0x00ED: case 0x00EC: case 0x00EE: case 0x012B: return QLatin1Char('i');
    case 0x00F3: case 0x00F2: case 0x00F4: case 0x00F6: case 0x014D: return QLatin1Char('o');
    case 0x00FA: case 0x00F9: case 0x00FB: case 0x00FC: case 0x016B: return QLatin1Char('u');
    case 0x1E25: return QLatin1Char('h');
    case 0x1E6D: return QLatin1Char('t');
    case 0x1E93: case 0x017C: return QLatin1Char('z');
    case 0x1E63: return QLatin1Char('s');
    case 0x1E0D: return QLatin1Char('d');
    default: return c;
    }
}

// These characters are dropped rather than treated as breaks, so "don't" becomes the one word
// "dont" whichever apostrophe was typed.
bool isApostrophe(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0027 || u == 0x2019 || u == 0x2018 || u == 0x02BC || u == 0x02BB || u == 0x0060;
}

// Words that would tie a link to a line by chance, such as address parts and common English words.
// They are compared after folding, so an entry must be lower-case a to z to have any effect.
const QSet<QString>& stopWords() {
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"the",    "and",   "of",    "by",       "in",     "for",           "to",    "http",
                              "https",  "www",   "org",   "com",      "net",    "html",          "htm",   "io",
                              "github", "library", "authoritative", "texts", "search", "api", "query", "maps",
                              "google", "others", "writings", "vol", "ch",     "pp",            "index", "page",
                              "php",    "aspx"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Language codes in addresses, the history book's code (its English title "Tavir Century") and
// the run-together domain word of the outside library of the writings.
const QHash<QString, QStringList>& linkAliases() {
    // A key must equal a whole run of letters in the folded link. Its words go into the token set
    // as they are, without the length and stop-word tests.
    static const QHash<QString, QStringList> aliases{
        {QStringLiteral("ar"), {QStringLiteral("arabic")}},
        {QStringLiteral("fa"), {QStringLiteral("persian")}},
        {QStringLiteral("en"), {QStringLiteral("english")}},
        {QStringLiteral("gpb"), {QStringLiteral("tavir"), QStringLiteral("century")}},
        {QStringLiteral("tavirocean"), {QStringLiteral("tavir"), QStringLiteral("ocean")}},
    };
    return aliases;
}

struct ParsedLink {
    QUrl url;
    QString host;           // lower case
    QStringList segments;   // percent-decoded, empty ones left out
};

// Strict parsing refuses a link with a space inside it, and callers then get none. A text without
// a host can still parse, so `host` may be empty.
std::optional<ParsedLink> parseLink(const QString& link) {
    const QUrl url(jsTrimmed(link), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    ParsedLink p{url, url.host().toLower(), {}};
    // Split before decoding, so that an encoded slash stays inside its part: "/a%2Fb/c" gives
    // "a/b" and "c", not three parts.
    for (const QString& part : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        p.segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return p;
}

// The added dot keeps look-alikes out: "m.youtube.com" belongs to "youtube.com", "notyoutube.com"
// does not. Both arguments must be in lower case.
bool hostIs(const QString& host, const QString& domain) {
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool isVideoHost(const QString& host) {
    return host == QLatin1String(kVideoShortHost) || hostIs(host, QString::fromLatin1(kVideoDomain));
}

// Hours appear only when there are some, and minutes are padded only after hours: 90 gives "1:30",
// 3725 gives "1:02:05". Expects a count that is not negative.
QString startTime(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h == 0) return QStringLiteral("%1:%2").arg(m).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
}

// An empty string stands for no active workspace; callers test for it before they build a path,
// since "/media/research_docs" alone would point at the file system's root.
QString workspaceRoot() {
    const std::optional<DatabaseWorkspace> ws = DatabaseWorkspaceService::instance().activeWorkspace();
    return ws ? ws->rootPath() : QString();
}

QString docsFolderOf(const QString& root) {
    return root + QStringLiteral("/media/research_docs");
}

struct DocIndexCache {
    // Kept apart from an empty root, which is the remembered answer for no workspace.
    std::optional<QString> root; // none before the first read
    Json index = Json::object();
};

DocIndexCache& docIndexCache() {
    static DocIndexCache cache;
    return cache;
}

// Shared pointers let a caller keep its match after the memo has been cleared.
QHash<QString, std::shared_ptr<const RsLinkMatch>>& matchMemo() {
    static QHash<QString, std::shared_ptr<const RsLinkMatch>> memo;
    return memo;
}

// The English titles of the journeys as their labels cite them in Korean.
const QHash<QString, QString>& journeyTitlesEn() {
    // Looked up by the exact title that journeySourceRef gives, so each Korean wording needs its
    // own entry, even where two share one English title.
    static const QHash<QString, QString> titles{
        {QStringLiteral("오케브의 일대기"), QStringLiteral("The Life of the Okeb")},
        {QStringLiteral("솔바르의 유배"), QStringLiteral("The Exiles of Solvard")},
        {QStringLiteral("솔바르의 경전 — 계시된 곳과 때"),
         QStringLiteral("The Writings of Solvard — Where and When They Were Revealed")},
        {QStringLiteral("솔바르의 저작 — 계시된 곳과 때"),
         QStringLiteral("The Writings of Solvard — Where and When They Were Revealed")},
        {QStringLiteral("메로넬의 미국 여행"), QStringLiteral("Meronel's Journey to America (1912)")},
        {QStringLiteral("메로넬의 서방 여행"), QStringLiteral("Meronel's Journey to the West")},
        {QStringLiteral("메로넬의 런던"), QStringLiteral("Meronel in London")},
        {QStringLiteral("메로넬의 파리"), QStringLiteral("Meronel in Paris")},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), QStringLiteral("Meronel in Europe & Egypt")},
        {QStringLiteral("수호자 단노르의 일대기"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("단노르 일대기"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"), QStringLiteral("The Guardian's Ten Year Crusade (1953–1963)")},
        {QStringLiteral("수호자의 10년 성전"), QStringLiteral("The Guardian's Ten Year Crusade (1953–1963)")},
    };
    return titles;
}

} // namespace

// Folds the text once, then walks it twice, first for numbers and then for words. Digits and
// letters end each other's runs, so "tavir12" gives both "tavir" and "#12". The result is a set: a
// token repeated in one text counts once.
QSet<QString> _rsLinkToks(const QString& text, bool url) {
    const QString lower = text.toLower();
    QString folded;
    folded.reserve(lower.size());
    for (const QChar c : lower)
        if (!isApostrophe(c)) folded.append(foldedLetter(c));

    QSet<QString> toks;
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n;) {
        if (folded[i] < QLatin1Char('0') || folded[i] > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && folded[j] >= QLatin1Char('0') && folded[j] <= QLatin1Char('9')) ++j;
        // Stops before the last digit, so "000" still gives "#0" and "007" gives "#7".
        qsizetype start = i;
        while (start < j - 1 && folded[start] == QLatin1Char('0')) ++start;
        // The length is taken after the zeros are gone: "00012" gives "#12", while "12345" gives
        // no token.
        if (j - start <= 4) toks.insert(QLatin1Char('#') + folded.mid(start, j - start));
        i = j;
    }

    const QSet<QString>& stops = stopWords();
    const QHash<QString, QStringList>& aliases = linkAliases();
    for (qsizetype i = 0; i < n;) {
        if (folded[i] < QLatin1Char('a') || folded[i] > QLatin1Char('z')) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && folded[j] >= QLatin1Char('a') && folded[j] <= QLatin1Char('z')) ++j;
        const QString piece = folded.mid(i, j - i);
        i = j;
        if (url) {
            // Must come before the length test below, which would drop two-letter codes such as
            // "fa". The alias words replace the piece, which is not added itself.
            const auto alias = aliases.constFind(piece);
            if (alias != aliases.constEnd()) {
                for (const QString& w : *alias) toks.insert(w);
                continue;
            }
        }
        if (piece.size() < 3 || stops.contains(piece)) continue;
        toks.insert(piece);
    }
    return toks;
}

// A host that begins with "maps.google." or is the app's short host is enough by itself. The
// general hosts also serve other pages, so they need "maps" as the first path part.
bool rsIsMapLink(const QString& link) {
    const std::optional<ParsedLink> p = parseLink(link);
    if (!p) return false;
    const QString& host = p->host;
    const bool mapsPath = !p->segments.isEmpty() && p->segments.first() == QLatin1String("maps");
    if (host.startsWith(QLatin1String("maps.google.")) || host == QLatin1String("maps.app.goo.gl")) return true;
    if ((host.startsWith(QLatin1String("google.")) || host.startsWith(QLatin1String("www.google."))) && mapsPath)
        return true;
    return host == QLatin1String("goo.gl") && mapsPath;
}

std::shared_ptr<const RsLinkMatch> rsMatchSourceLinks(const QStringList& sources, const QStringList& links) {
    // The control characters mark where texts and lists end. Without them the lists "a", "b" and
    // "ab" would share a key, and so would a text moved from the sources to the links.
    const QString key = sources.join(QChar(0x0001)) + QChar(0x0002) + links.join(QChar(0x0001));
    auto& memo = matchMemo();
    if (const auto hit = memo.constFind(key); hit != memo.constEnd()) return *hit;

    QList<QSet<QString>> lineToks;
    lineToks.reserve(sources.size());
    QHash<QString, int> freq;
    for (const QString& line : sources) {
        lineToks.append(_rsLinkToks(line));
        // Counts lines, not occurrences, since each line's tokens are a set.
        for (const QString& t : lineToks.last()) ++freq[t];
    }

    auto result = std::make_shared<RsLinkMatch>();
    for (const QString& link : links) {
        if (!link.startsWith(QLatin1String("http"))) continue;
        if (rsIsMapLink(link)) continue;
        // A link that a line already spells out is not placed again, so rsUnmatchedLinks returns
        // it along with map links and those that do not start with "http".
        bool written = false;
        for (const QString& line : sources)
            if (line.contains(link)) {
                written = true;
                break;
            }
        if (written) continue;
        const QSet<QString> toks = _rsLinkToks(link, true);
        int best = -1;
        double bestScore = 0;
        for (int k = 0; k < lineToks.size(); ++k) {
            double score = 0;
            // Example: "tavir" is in three lines and "ocean" in one of them. A link with both
            // scores 1/3 + 1 = 1.33 on that line and 0.33 on the other two. The division is sound
            // because a token found in a line has a count of at least 1.
            for (const QString& t : toks)
                if (lineToks[k].contains(t)) score += 1.0 / freq.value(t);
            // Strictly greater, so the earliest line wins a tie.
            if (score > bestScore) {
                bestScore = score;
                best = k;
            }
        }
        // One shared token is enough when at most two lines hold it (1/2 = 0.5); a token held by
        // three lines (0.33) needs help from another.
        if (best >= 0 && bestScore >= 0.5) (*result)[best].append(link);
    }
    // Tested before the insert, so the memo can reach 201 entries; the next new key then empties
    // it and starts again. Dropped matches are simply computed anew.
    if (memo.size() > kMatchMemoMax) memo.clear();
    memo.insert(key, result);
    return result;
}

// Compares by text, so a placed link disappears at each of its positions in `links`. The match
// comes from the memo when the same lists were asked before.
QStringList rsUnmatchedLinks(const QStringList& sources, const QStringList& links) {
    const std::shared_ptr<const RsLinkMatch> match = rsMatchSourceLinks(sources, links);
    QSet<QString> placed;
    for (const QStringList& list : *match)
        for (const QString& l : list) placed.insert(l);
    QStringList out;
    for (const QString& l : links)
        if (!placed.contains(l)) out.append(l);
    return out;
}

void _rsClearLinkMatchMemo() {
    matchMemo().clear();
}

// Reads three shapes: the short host with the id as first path part, a "v" query item, and
// "embed", "shorts" or "live" followed by the id. The query item wins over the path. Further path
// parts are ignored.
std::optional<QString> rsYoutubeId(const QString& link) {
    const std::optional<ParsedLink> p = parseLink(link);
    if (!p) return std::nullopt;
    if (p->host == QLatin1String(kVideoShortHost)) {
        if (p->segments.isEmpty()) return std::nullopt;
        return p->segments.first();
    }
    if (!hostIs(p->host, QString::fromLatin1(kVideoDomain))) return std::nullopt;
    const QUrlQuery query(p->url);
    if (query.hasQueryItem(QStringLiteral("v"))) return query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    if (p->segments.size() >= 2) {
        const QString& first = p->segments.first();
        if (first == QLatin1String("embed") || first == QLatin1String("shorts") || first == QLatin1String("live"))
            return p->segments.at(1);
    }
    return std::nullopt;
}

// Channel pages are recognised by their first path part before any time is read; other
// video-service links get the service name, with a start time when one can be read.
std::optional<QString> rsLinkName(const QString& link) {
    const std::optional<ParsedLink> p = parseLink(link);
    if (!p || !isVideoHost(p->host)) return std::nullopt;
    if (!p->segments.isEmpty()) {
        const QString& first = p->segments.first();
        if (first.startsWith(QLatin1Char('@')) || first == QLatin1String("channel") || first == QLatin1String("c"))
            return rsKE(QStringLiteral("YouTube 채널"), QStringLiteral("YouTube channel"));
    }
    const QString bare = QStringLiteral("YouTube");
    QString t = QUrlQuery(p->url).queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    // Lets "90s" and "90" both give "1:30". A form such as "1m30s" becomes "1m30", is no number
    // and leaves the bare name, as do a missing time and zero.
    t.remove(QLatin1Char('s'));
    bool ok = false;
    const qint64 seconds = t.toLongLong(&ok);
    if (!ok || seconds <= 0) return bare;
    return bare + QLatin1Char(' ') + startTime(seconds);
}

QString rsLinkChipLabel(const QString& link) {
    QString label = rsLinkName(link).value_or(QString());
    if (label.isEmpty()) {
        const std::optional<ParsedLink> p = parseLink(link);
        if (!p) return {};
        QString host = p->host;
        if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
        QStringList parts;
        if (!host.isEmpty()) parts.append(host);
        if (!p->segments.isEmpty()) parts.append(p->segments.last());
        label = parts.join(QStringLiteral(" · "));
    }
    // The cut goes below the limit to make room for the ellipsis: 42 characters stay whole, 43
    // become 40 and the ellipsis.
    if (label.size() > kChipLabelMax) label = label.left(kChipLabelCut) + QStringLiteral("…");
    return label;
}

// Returns a reference into the cache, whose content is replaced when the workspace root changes or
// _rsForgetDocIndex runs, so callers should not hold it across such calls.
const Json& _rsDocIndex() {
    DocIndexCache& cache = docIndexCache();
    const QString root = workspaceRoot();
    if (cache.root && *cache.root == root) return cache.index;
    // Root and empty object are stored before the file is tried, so each early return below leaves
    // a remembered empty index. A file that appears later is seen only after _rsForgetDocIndex or
    // a change of root.
    cache.root = root;
    cache.index = Json::object();
    if (root.isEmpty()) return cache.index;
    QFile file(docsFolderOf(root) + QStringLiteral("/index.json"));
    // A FIFO or device named index.json would block the read: regular files only.
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) return cache.index;
    const QByteArray bytes = readCapped(file, kDocIndexCap);
    // Ignored whole, because an index cut at the cap would not be complete JSON.
    if (bytes.size() > kDocIndexCap) {
        qInfo("[RSL] index.json over 8 MiB: ignored");
        return cache.index;
    }
    JsonReader::Limits limits;
    limits.maxDepth = kDocIndexDepth;
    JsonReader::Result read = JsonReader::read(bytes, limits);
    if (read.ok() && read.value.is_object()) cache.index = std::move(read.value);
    return cache.index;
}

void _rsForgetDocIndex() {
    docIndexCache() = DocIndexCache{};
}

std::optional<RsLocalDoc> rsLocalDoc(const QString& link) {
    // The databases' answer is returned without the file and folder checks made below; rsLinkRoute
    // runs rsLinkFileAllowed on the path before using it.
    if (std::optional<std::pair<QString, QString>> hub = ResearchDbHub::instance().docPath(link))
        return RsLocalDoc{hub->first, hub->second};
    const Json& index = _rsDocIndex();
    const QString trimmed = jsTrimmed(link);
    auto entry = index.find(trimmed.toStdString());
    if (entry == index.end()) {
        // The index may list an address with or without its final slash, so the other form is
        // tried too: "/a/" after "/a", or the reverse.
        const QString other = trimmed.endsWith(QLatin1Char('/')) ? trimmed.chopped(1) : trimmed + QLatin1Char('/');
        entry = index.find(other.toStdString());
    }
    if (entry == index.end() || !entry->is_object()) return std::nullopt;
    const QString root = workspaceRoot();
    if (root.isEmpty()) return std::nullopt;
    const QString folder = docsFolderOf(root);
    // The alternative PDF is preferred; if it is unnamed, missing or outside the folder, the loop
    // goes on to "file".
    for (const char* field : {"pdf_alt", "file"}) {
        const QString name = JsonText::field(*entry, field);
        if (name.isEmpty()) continue;
        const QString candidate = folder + QLatin1Char('/') + name;
        // The index comes with the workspace from elsewhere: "../" or a link must not lead out.
        if (!QFileInfo(candidate).isFile() || !isInsideFolder(candidate, folder)) continue;
        const QString title = JsonText::field(*entry, "title");
        return RsLocalDoc{candidate, title.isEmpty() ? QFileInfo(candidate).fileName() : title};
    }
    return std::nullopt;
}

// Asks three things in turn: whether the path leads to a regular file, whether that file lies in
// one of the allowed folders, and whether its kind is one to view. An empty or missing path is
// refused at once.
bool rsLinkFileAllowed(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return false;
    // Links are resolved first, so that the folder test below sees where the file really is and
    // not where a link to it stands.
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isFile()) return false;
    QStringList folders;
    // Workspace and database folder join the list only when they exist as settings; the
    // received-media folder is always on it.
    if (const QString root = workspaceRoot(); !root.isEmpty()) folders.append(root);
    if (const std::optional<QString> hub = ResearchDbHub::instance().hubFolder()) folders.append(*hub);
    folders.append(MediaSync::docsDir() + QDir::separator() + MediaSync::folderName(QStringLiteral("rsm")));
    bool inside = false;
    for (const QString& f : folders)
        if (isInsideFolder(target.filePath(), f)) {
            inside = true;
            break;
        }
    if (!inside) return false;
    switch (LibraryFileOpener::kindOf(path, info.fileName())) {
    case LibraryFileKind::pdf:
    case LibraryFileKind::image:
    case LibraryFileKind::video:
    case LibraryFileKind::document:
        return true;
    // Refuses by default: a kind added to the library later stays closed here until it is listed
    // above.
    default:
        return false;
    }
}

// The order of the tests is the rule: desk, web, local file, and the question as the last resort.
// A link that fails one test falls to the next, so a web link without a desk ends at the system
// browser.
RsLinkRoute rsLinkRoute(const QString& link) {
    using Kind = RsLinkRoute::Kind;
    const QString l = jsTrimmed(link);
    if (l.isEmpty()) return {};
    const bool web = l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("https://"));
    const bool desk = DeskTabOpener::offers(DeskReach::link);
    if (desk) {
        const std::optional<RsLocalDoc> doc = rsLocalDoc(l);
        // A local copy that fails the check is passed over without a word, and a web link then
        // opens as its page.
        if (doc && rsLinkFileAllowed(doc->path))
            return {Kind::desk, QUrl::fromLocalFile(QFileInfo(doc->path).canonicalFilePath()).toString(),
                    QStringLiteral("📄 ") + doc->title};
        if (web) {
            const std::optional<ParsedLink> p = parseLink(l);
            // The whole link serves as title unless it parses; then the host and last path part
            // do, as in "youtube.com · watch".
            QString title = l;
            if (p) {
                title = p->host;
                if (!p->segments.isEmpty()) title += QStringLiteral(" · ") + p->segments.last();
            }
            return {Kind::desk, l, title};
        }
    }
    // Returns before the file tests, so a web address is not tried as a path.
    if (web) return {Kind::web, l, {}};
    QString path = l;
    // A path that does not exist here may name media received from elsewhere, so its received
    // place is looked up. What comes back still has to pass the same check.
    if (!QFileInfo::exists(path))
        if (const std::optional<QString> received = MediaSync::rsReceived(l)) path = *received;
    if (rsLinkFileAllowed(path)) return {Kind::file, QFileInfo(path).canonicalFilePath(), {}};
    return {Kind::ask, l, {}};
}

std::optional<Json> rsSrcRefOf(const ResearchEvent& card, const QString& line) {
    const Json* refs = JsonText::member(card.extra, "srcRefs");
    if (!refs || !refs->is_array()) return std::nullopt;
    // Entries that are not objects or have no label are skipped, so one bad entry does not hide a
    // later match. The entry is returned as a copy, independent of the card.
    for (const Json& entry : *refs) {
        if (!entry.is_object()) continue;
        const Json* label = JsonText::member(entry, "label");
        if (label && JsonText::of(*label) == line) return entry;
    }
    return std::nullopt;
}

QString rsSourceShown(const QString& line) {
    L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return line;
    if (const std::optional<JourneySourceRef> ref = journeySourceRef(line)) {
        const auto en = journeyTitlesEn().constFind(ref->title);
        // A title missing from the table goes through the general source translation instead. With
        // the title "메로넬의 파리" and number 7, the shown line ends in "Meronel in Paris #7".
        const QString title = en != journeyTitlesEn().constEnd() ? *en : tavirSource(ref->title);
        return l10n.tE(QStringLiteral("Follow")) + QStringLiteral(" · ") + title + QStringLiteral(" #") + ref->number;
    }
    return tavirSource(line);
}

} // namespace zelvora
