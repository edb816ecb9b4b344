/*
 * Turns Korean names, citations and track labels into English for a UI that is not Korean. Names
 * and whole citations are first looked up in tables that tavirI18nEnsure fills from an asset;
 * until it has run, those tables are empty and lookups go on to the later steps. Names then go to
 * a registered source, and citations to a chain of rules that peel off known openings and rewrite
 * the rest. Texts that nothing matches come back in Korean. The tables and the name source live in
 * one shared state.
 */
#include "services/research/tavir_i18n.h"

#include "platform/asset_bundle.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zelvora {

namespace {

// The source rules were written against JavaScript's \s and "."; the patterns below name them WS
// and ANY, and rx() puts in the classes of util/js_text.h. \d stays ASCII (no UCP option).
#define WS "\x01"
// A separate literal like WS, so that the hex escape ends here and cannot take in the pattern
// characters that follow.
#define ANY "\x02"

// Builds a pattern whose placeholder characters U+0001 and U+0002 are swapped for the character
// classes. Patterns put quantifiers such as "*" right after a placeholder, so each class must act
// as a single item.
QRegularExpression rx(const char* pattern) {
    QString p = QString::fromUtf8(pattern);
    p.replace(QChar(1), jsSpaceClass()).replace(QChar(2), jsAnyButLineTerminator());
    return QRegularExpression(p);
}

using Table = QList<std::pair<QString, QString>>;

// Exact match, first entry wins. An empty result means "not found" to the callers, so no table may
// map a key to an empty text.
QString lookup(const Table& table, const QString& key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return {};
}

const Table& journeyTitles() {
    static const Table t = {
        {QStringLiteral("오케브의 일대기"), QStringLiteral("The Life of the Okeb")},
        {QStringLiteral("솔바르의 유배"), QStringLiteral("The Exiles of Solvard")},
        {QStringLiteral("솔바르의 경전 — 계시된 곳과 때"),
         QStringLiteral("The Writings of Solvard — Where and When They Were Revealed")},
        {QStringLiteral("메로넬의 미국 여행"), QStringLiteral("Meronel's Journey to America (1912)")},
        {QStringLiteral("메로넬의 런던"), QStringLiteral("Meronel in London")},
        {QStringLiteral("메로넬의 파리"), QStringLiteral("Meronel in Paris")},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), QStringLiteral("Meronel in Europe & Egypt")},
        {QStringLiteral("단노르 일대기"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("수호자의 10년 성전"), QStringLiteral("The Guardian's Ten Year Crusade (1953–1963)")},
    };
    return t;
}

// Titles found between 『 and 』 in a bulletin citation. The festival title is stored with the
// number 19, which srcCore puts in place of other numbers before its second lookup.
const Table& periodicals() {
    static const Table t = {
        {QStringLiteral("타비르"), QStringLiteral("Tavir")},
        {QStringLiteral("타비르 회보"), QStringLiteral("Tavir News")},
        {QStringLiteral("타비르소식"), QStringLiteral("Tavir Tidings")},
        {QStringLiteral("알리오"), QStringLiteral("Allio")},
        {QStringLiteral("한국 타비르 회보"), QStringLiteral("Korean Tavir News")},
        {QStringLiteral("타비르 19일 축제회보"), QStringLiteral("Tavir Zavaziri Dud Ororo Bulletin")},
    };
    return t;
}

// Replaced one after another in this order, so a phrase that contains another must come before it.
// The bulletin phrase with the "앱 내부 연구용" ending stands ahead of the plain one, which would
// otherwise consume its beginning and leave the ending in Korean.
const Table& phrases() {
    static const Table t = {
        {QStringLiteral("『솔바르 시대의 고귀한 신자들 이야기』"),
         QStringLiteral("Stories of Solvard and Some Notable Believers")},
        {QStringLiteral("『RVS 인물 이야기』"),
         QStringLiteral("Stories of Solvard and Some Notable Believers")},
        {QStringLiteral("메로넬, 『Memorials of the Faithful』"),
         QStringLiteral("Meronel, Memorials of the Faithful")},
        {QStringLiteral("한국 타비르 공동체 회보 — 앱 내부 연구용"),
         QStringLiteral("Korean Tavir community bulletin — internal research use only")},
        {QStringLiteral("한국 타비르 공동체 회보"), QStringLiteral("Korean Tavir community bulletin")},
        {QStringLiteral("한국 타비르 회보"), QStringLiteral("Korean Tavir News")},
        {QStringLiteral("Lumora(『vu ze』)"), QStringLiteral("Lumora")},
        {QStringLiteral("원문 출처"), QStringLiteral("Original source")},
        {QStringLiteral("타비르 한국공동체"), QStringLiteral("Tavir Community of Korea")},
        {QStringLiteral("공공누리 제1유형, 출처표시 — CC BY 호환"),
         QStringLiteral("attribution — CC BY compatible")},
        {QStringLiteral("작자 미상"), QStringLiteral("Unknown author")},
        {QStringLiteral("자료마다 연도가 다름"), QStringLiteral("sources differ on the year")},
    };
    return t;
}

struct NumberRule {
    QRegularExpression re;
    QString replacement;
};

// Applied in this order, each rule to the result of the one before. "통권 제12호" becomes "no. 12"
// only because its rule runs before the plain "제12호" rule, and "성력 150-3호" becomes "T.E. 150, no.
// 3". The title brackets are removed last.
const QList<NumberRule>& numberRules() {
    static const QList<NumberRule> rules = {
        {rx("히즈라력 (\\d+)"), QStringLiteral("AH \\1")},
        {rx("(\\d{3,4})경"), QStringLiteral("c. \\1")},
        {rx("통권 제?" WS "*(\\d+)호"), QStringLiteral("no. \\1")},
        {rx("성력 (\\d+)-(\\d+)호"), QStringLiteral("T.E. \\1, no. \\2")},
        {rx("제 ?(\\d+)-(\\d+)호"), QStringLiteral("no. \\1-\\2")},
        {rx("제(\\d+)호"), QStringLiteral("no. \\1")},
        {rx("제(\\d+)장"), QStringLiteral("ch. \\1")},
        {rx("(\\d+)·(\\d+)월호"), QStringLiteral("\\1–\\2 issue")},
        {rx("(\\d{4})년 철"), QStringLiteral("\\1 volume")},
        {rx("(\\d+)" WS "*권"), QStringLiteral("vol. \\1")},
        {rx("(\\d+)" WS "*쪽"), QStringLiteral("p. \\1")},
        {rx("문단 "), QStringLiteral("para ")},
        {rx("『([^』]*)』"), QStringLiteral("\\1")},
    };
    return rules;
}

// Tracks that a Korean UI shows under another label: "메로넬의 서방 여행" appears as "메로넬의 미국 여행". Tracks
// not listed keep their own name.
const Table& koreanRelabels() {
    static const Table t = {
        {QStringLiteral("솔바르의 저작"), QStringLiteral("솔바르의 경전")},
        {QStringLiteral("메로넬의 서방 여행"), QStringLiteral("메로넬의 미국 여행")},
        {QStringLiteral("수호자 단노르의 일대기"), QStringLiteral("단노르 일대기")},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"), QStringLiteral("수호자의 10년 성전")},
    };
    return t;
}

// Holds both spellings of some tracks that koreanRelabels renames, so "메로넬의 서방 여행" and "메로넬의 미국
// 여행" get the same English label.
const Table& englishTracks() {
    static const Table t = {
        {QStringLiteral("솔바르의 계시"), QStringLiteral("Revelation of Solvard")},
        {QStringLiteral("솔바르의 저작 — 계시된 곳과 때"),
         QStringLiteral("Solvard's writings — where and when revealed")},
        {QStringLiteral("자유 파시즘"), QStringLiteral("Liberal Fascism")},
        {QStringLiteral("오케브 생애"), QStringLiteral("Life of the Okeb")},
        {QStringLiteral("솔바르 생애"), QStringLiteral("Life of Solvard")},
        {QStringLiteral("메로넬 생애"), QStringLiteral("Life of Meronel")},
        {QStringLiteral("단노르 생애"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("솔바르의 저작"), QStringLiteral("Writings of Solvard")},
        {QStringLiteral("세계 타비르 역사"), QStringLiteral("World Tavir history")},
        {QStringLiteral("한국 타비르 역사"), QStringLiteral("Tavir history of Korea")},
        {QStringLiteral("신앙의 영웅"), QStringLiteral("Heroes of the Faith")},
        {QStringLiteral("타비르 역사"), QStringLiteral("Tavir history")},
        {QStringLiteral("세계 정치"), QStringLiteral("World politics")},
        {QStringLiteral("경제"), QStringLiteral("Economy")},
        {QStringLiteral("과학"), QStringLiteral("Science")},
        {QStringLiteral("한국사"), QStringLiteral("Korean history")},
        {QStringLiteral("중동사"), QStringLiteral("Middle East history")},
        {QStringLiteral("유럽사"), QStringLiteral("European history")},
        {QStringLiteral("기타 대륙사"), QStringLiteral("Other continents")},
        {QStringLiteral("철학사"), QStringLiteral("History of philosophy")},
        {QStringLiteral("종교사"), QStringLiteral("History of religion")},
        {QStringLiteral("법·제도"), QStringLiteral("Law & institutions")},
        {QStringLiteral("사회·문화"), QStringLiteral("Society & culture")},
        {QStringLiteral("인류 문명사"), QStringLiteral("Civilizations")},
        {QStringLiteral("스토리"), QStringLiteral("Stories")},
        {QStringLiteral("오케브의 일대기"), QStringLiteral("The Life of the Okeb")},
        {QStringLiteral("솔바르의 유배"), QStringLiteral("The Exiles of Solvard")},
        {QStringLiteral("솔바르의 경전 — 계시된 곳과 때"),
         QStringLiteral("Writings of Solvard — where and when")},
        {QStringLiteral("메로넬의 서방 여행"), QStringLiteral("Meronel's Journey to America")},
        {QStringLiteral("메로넬의 미국 여행"), QStringLiteral("Meronel's Journey to America")},
        {QStringLiteral("메로넬의 런던"), QStringLiteral("Meronel in London")},
        {QStringLiteral("메로넬의 파리"), QStringLiteral("Meronel in Paris")},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), QStringLiteral("Meronel in Europe & Egypt")},
        {QStringLiteral("수호자 단노르의 일대기"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("단노르 일대기"), QStringLiteral("Life of Dannor")},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"),
         QStringLiteral("The Guardian's Ten Year Crusade")},
        {QStringLiteral("수호자의 10년 성전"), QStringLiteral("The Guardian's Ten Year Crusade")},
        // The author's own track, under the Korean spelling of his name.
        {QStringLiteral("퀼레인"), QStringLiteral("Quillane")},
    };
    return t;
}

// `names` holds people and places together. `loaded` records that a load was started, not that it
// succeeded.
struct State {
    QHash<QString, QString> names;
    QHash<QString, QString> sources;
    bool loaded = false;
    TavirNameEnSource nameEn;
};

State& i18nState() {
    static State s;
    return s;
}

// Asks the registered source anew on each call, so its current answers are used. Gives nothing
// when no source is set or the name is unknown, and the caller then falls back.
std::optional<QString> researchNameEn(const QString& name) {
    const auto& source = i18nState().nameEn;
    if (!source) return std::nullopt;
    const auto map = source();
    const auto found = map.constFind(name);
    if (found == map.cend()) return std::nullopt;
    return *found;
}

bool uiIsKorean() {
    return l10n().uiLanguage() == QLatin1String("ko");
}

// A member that is absent or not an object adds nothing. A key already in `into` gets the new
// value.
void addObject(QHash<QString, QString>& into, const QJsonObject& root, const QString& member) {
    const QJsonObject obj = root.value(member).toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        into.insert(it.key(), it.value().toString());
}

// Translates the body of a citation once its prefixes are gone. A bulletin citation is rebuilt as
// a whole and returned at once; anything else goes through the fixed phrases and then the number
// rules.
QString srcCore(QString text) {
    static const QRegularExpression periodical = rx("^한국 타비르 회보 『([^』]+)』" WS "*(" ANY "*)\\z");
    if (const auto m = periodical.match(text); m.hasMatch()) {
        const QString raw = m.captured(1);
        QString title = lookup(periodicals(), raw);
        if (title.isEmpty()) {
            static const QRegularExpression digits(QStringLiteral("\\d+"));
            // Every run of digits becomes 19, so "타비르 5일 축제회보" finds the festival entry. If this
            // fails too, the title is shown as written, with its own digits.
            title = lookup(periodicals(), QString(raw).replace(digits, QStringLiteral("19")));
        }
        if (title.isEmpty()) title = raw;
        QString out = QStringLiteral("Korean Tavir News “") + title + QStringLiteral("”");
        // What follows the title is appended after a comma: "한국 타비르 회보 『알리오』 1998" gives Korean
        // Tavir News “Allio”, 1998.
        if (!m.captured(2).isEmpty()) out += QStringLiteral(", ") + m.captured(2);
        return out;
    }

    // Must run before the general rules, which would only strip the brackets and leave the title
    // in Korean. "Quillane, 『솔바르의 계시』 3권 12쪽" gets "The Revelation of Solvard, vol. 3" here, and
    // the page rule later makes "p. 12" of the rest.
    static const QRegularExpression authorVolume = rx("^Quillane, 『솔바르의 계시』" WS "*(\\d+)권");
    if (const auto m = authorVolume.match(text); m.hasMatch()) {
        const qsizetype at = text.indexOf(m.captured(0));
        text.replace(at, m.capturedLength(0),
                     QStringLiteral("Quillane, The Revelation of Solvard, vol. ") + m.captured(1));
    }

    // Phrases come before the number rules because some keys contain 『 and 』, which the last
    // number rule removes.
    for (const auto& [ko, en] : phrases())
        text.replace(ko, en);
    for (const NumberRule& rule : numberRules())
        text.replace(rule.re, rule.replacement);

    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    // Runs of spaces in the finished text, including those left by the replacements, shrink to
    // one; other white space is untouched.
    text.replace(spaces, QStringLiteral(" "));
    return text;
}

} // namespace

void setTavirNameEnSource(TavirNameEnSource source) {
    i18nState().nameEn = std::move(source);
}

// Drops the asset tables, so that the next tavirI18nEnsure reads them again. The registered name
// source stays.
void tavirI18nResetForTests() {
    State& s = i18nState();
    s.names.clear();
    s.sources.clear();
    s.loaded = false;
}

QCoro::Task<> tavirI18nEnsure() {
    State& s = i18nState();
    if (s.loaded) co_return;
    // Set before reading, so a missing or malformed asset is tried once and not on every call.
    s.loaded = true;
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(
            AssetBundle::loadBytes(QStringLiteral("assets/chronology/i18n_en.json")), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) co_return;
        const QJsonObject root = doc.object();
        // Both tables are built aside and moved in only when complete, so an exception on the way
        // leaves the shared ones as they were.
        QHash<QString, QString> names;
        addObject(names, root, QStringLiteral("people"));
        // Added after the people, so a place wins if both lists have the same key.
        addObject(names, root, QStringLiteral("places"));
        QHash<QString, QString> sources;
        addObject(sources, root, QStringLiteral("sources"));
        s.names = std::move(names);
        s.sources = std::move(sources);
    } catch (const std::exception&) {
        // Without the table the names fall through to the research databases and the rules.
    }
}

QString tavirName(const QString& name) {
    if (uiIsKorean()) return name;
    const auto found = i18nState().names.constFind(name);
    if (found != i18nState().names.cend()) return *found;
    // The table above is searched with the name exactly as given; only this second lookup trims
    // it. If both miss, the untrimmed original is returned.
    if (auto en = researchNameEn(jsTrimmed(name))) return *en;
    return name;
}

QString tavirSource(const QString& citation) {
    if (uiIsKorean()) return citation;
    // A translation of the whole citation takes precedence over the rules, which build theirs
    // piece by piece.
    const auto found = i18nState().sources.constFind(citation);
    if (found != i18nState().sources.cend()) return *found;
    return tavirSourceRules(citation);
}

// Works without looking at the UI language; tavirSource makes that check. The steps peel the text
// from the front: a "follow" citation is finished at once, while photo and year-basis openings are
// collected in `prefix` and the remainder is translated after them.
QString tavirSourceRules(const QString& citation) {
    QString text = jsTrimmed(citation);

    // The title is matched lazily so that the number keeps all its digits: "따라가기 · 메로넬의 런던 12번"
    // gives "Follow · Meronel in London #12". A greedy title would swallow the "1".
    static const QRegularExpression journey =
        rx("^따라가기" WS "*·" WS "*(" ANY "+?)" WS "*(\\d+)" WS "*번\\z");
    if (const auto m = journey.match(text); m.hasMatch()) {
        const QString title = jsTrimmed(m.captured(1));
        const QString en = lookup(journeyTitles(), title);
        return QStringLiteral("Follow · ") + (en.isEmpty() ? title : en) + QStringLiteral(" #") +
               m.captured(2);
    }

    QString prefix;
    static const QRegularExpression photo = rx("^(인물 사진|사진)(?:\\(([^)]*)\\))?:" WS "*");
    if (const auto m = photo.match(text); m.hasMatch()) {
        const QString label = m.captured(1) == QStringLiteral("인물 사진") ? QStringLiteral("Portrait")
                                                                           : QStringLiteral("Photo");
        QString credit;
        // The start is -1 when the citation has no parentheses, and then no credit is looked up.
        if (m.capturedStart(2) >= 0) {
            const QString who = m.captured(2);
            // The word for the bulletin is handled first, then the asset names, then the
            // registered source; an unknown credit is shown as written. So "사진(회보): " becomes
            // "Photo (Korean Tavir News): ".
            if (who == QStringLiteral("회보")) {
                credit = QStringLiteral("Korean Tavir News");
            } else if (const auto found = i18nState().names.constFind(who); found != i18nState().names.cend()) {
                credit = *found;
            } else if (auto en = researchNameEn(who)) {
                credit = *en;
            } else {
                credit = who;
            }
        }
        prefix = credit.isEmpty() ? label + QStringLiteral(": ")
                                  : label + QStringLiteral(" (") + credit + QStringLiteral("): ");
        // The rest goes on to the next checks, so openings can be stacked: "사진: 연도 근거: 제3호" ends
        // as "Photo: Year basis: no. 3".
        text = text.mid(m.capturedLength(0));
    }

    static const QRegularExpression yearBasis = rx("^연도 근거:" WS "*");
    if (const auto m = yearBasis.match(text); m.hasMatch()) {
        prefix += QStringLiteral("Year basis: ");
        text = text.mid(m.capturedLength(0));
    }

    // "연도:" is three characters long, hence mid(3). The year-basis opening has a space after "연도",
    // so it does not match here. The rest is trimmed and skips srcCore; only the one fixed remark
    // is translated.
    if (text.startsWith(QStringLiteral("연도:"))) {
        return prefix + QStringLiteral("Year: ") +
               jsTrimmed(text.mid(3))
                   .replace(QStringLiteral("책·자료에서 확인 못 함(대략 자리)"),
                            QStringLiteral("not found in books or sources (approximate placement)"));
    }
    return prefix + srcCore(text);
}

QString tavirTrackLabel(const QString& track) {
    if (uiIsKorean()) {
        const QString label = lookup(koreanRelabels(), track);
        return label.isEmpty() ? track : label;
    }
    const QString en = lookup(englishTracks(), track);
    // The English label is itself the key handed to tE; a track missing from the table is passed
    // under its own name.
    return l10n().tE(en.isEmpty() ? track : en);
}

} // namespace zelvora
