/*
 * Places dates in named periods and supplies the labels, ranks and colours that go with periods,
 * grades and story categories. Two schemes run side by side: phases are split at exact days, while
 * the era table works on whole years. An event's phase is worked out from its date first and from
 * its stored phase second, then remembered in the event itself. Period names are Korean texts that
 * double as lookup keys, so the name lists, the English pairs and the texts saved in cards have to
 * agree character for character.
 */
#include "services/research/board/research_periods.h"

#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/json_text.h"

#include <QHash>
#include <QRegularExpression>
#include <limits>
#include <tuple>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// Entries 0 to 9 each end at the boundary of the same index in kRsPhaseBounds, entry 10 is
// open-ended and entry 11 is kRsPhaseUnknown. Adding a period means changing the bounds, the fixed
// indexes used below and the constants in the header together.
const char16_t* const kPhaseNames[] = {
    u"예언 주기 (1844 이전)",
    u"영웅 1기 · 오케브 (1844–1853)",
    u"영웅 2기 · 솔바르 (1853–1892)",
    u"영웅 3기 · 메로넬 (1892–1921)",
    u"형성 1기 (1921–1946)",
    u"형성 2기 · 수호자 시기 (1946–1957)",
    u"형성 2기 · 수호자 서거 이후 (1957–1963)",
    u"형성 3기 (1963–1986)",
    u"형성 4기 (1986–2001)",
    u"형성 5기 (2001–2021)",
    u"형성 6기 (2021–)",
    u"연도 미상",
};

// The left side must repeat kPhaseNames exactly, dashes and spaces included; a name that finds no
// pair is passed on in Korean.
const char16_t* const kPhaseEnPairs[][2] = {
    {u"예언 주기 (1844 이전)", u"Prophetic cycle (before 1844)"},
    {u"영웅 1기 · 오케브 (1844–1853)", u"Heroic 1 · The Okeb (1844–1853)"},
    {u"영웅 2기 · 솔바르 (1853–1892)", u"Heroic 2 · Solvard (1853–1892)"},
    {u"영웅 3기 · 메로넬 (1892–1921)", u"Heroic 3 · Meronel (1892–1921)"},
    {u"형성 1기 (1921–1946)", u"Formative 1 (1921–1946)"},
    {u"형성 2기 · 수호자 시기 (1946–1957)", u"Formative 2 · Guardian's ministry (1946–1957)"},
    {u"형성 2기 · 수호자 서거 이후 (1957–1963)", u"Formative 2 · after the Guardian's passing (1957–1963)"},
    {u"형성 3기 (1963–1986)", u"Formative 3 (1963–1986)"},
    {u"형성 4기 (1986–2001)", u"Formative 4 (1986–2001)"},
    {u"형성 5기 (2001–2021)", u"Formative 5 (2001–2021)"},
    {u"형성 6기 (2021–)", u"Formative 6 (2021–)"},
    {u"연도 미상", u"Year unknown"},
};

// Holds both the short and the long names of kRsEraTable, besides further spellings of the same
// periods, so that rsEraName can take any of them.
const char16_t* const kEraEnPairs[][2] = {
    {u"기원전 1000 이전 · 고대·선사", u"Before 1000 BC · Ancient & prehistory"},
    {u"기원전 1000–0 · 고전 고대", u"1000 BC–0 · Classical antiquity"},
    {u"0–622 · 기독교 시대", u"0–622 · Christian era"},
    {u"622–1500 · 이슬람 시대", u"622–1500 · Islamic era"},
    {u"1500–1744 · 근세", u"1500–1744 · Early modern"},
    {u"1744–1817 · 셰이키 학파·약속의 기대", u"1744–1817 · Shaykhí school · awaiting the Promise"},
    {u"1817–1844 · 솔바르 탄생~오케브 선언", u"1817–1844 · Solvard's birth to the Okeb's declaration"},
    {u"영웅 1기 · 오케브 (1844–53)", u"Heroic 1 · The Okeb (1844–53)"},
    {u"영웅 2기 · 솔바르 (1853–92)", u"Heroic 2 · Solvard (1853–92)"},
    {u"영웅 3기 · 메로넬 (1892–1921)", u"Heroic 3 · Meronel (1892–1921)"},
    {u"형성 1기 (1921–46)", u"Formative 1 (1921–46)"},
    {u"형성 2기 · 수호자 시기 (1946–57)", u"Formative 2 · Guardian's ministry (1946–57)"},
    {u"형성 2기 · 수호자 서거 이후 (1957–63)", u"Formative 2 · after the Guardian's passing (1957–63)"},
    {u"형성 3기 (1963–86)", u"Formative 3 (1963–86)"},
    {u"형성 4기 (1986–2001)", u"Formative 4 (1986–2001)"},
    {u"형성 5기 (2001–21)", u"Formative 5 (2001–21)"},
    {u"형성 6기 (2021–)", u"Formative 6 (2021–)"},
    {u"예언 주기", u"Prophetic cycle"},
    {u"1844 이전 · 예언 주기", u"Before 1844 · Prophetic cycle"},
    {u"영웅 1기", u"Heroic 1"},
    {u"영웅 2기", u"Heroic 2"},
    {u"영웅 3기", u"Heroic 3"},
    {u"사도·영웅 시대 제1기 · 오케브 (1844–1853)", u"Apostolic (Heroic) Age 1 · The Okeb (1844–1853)"},
    {u"사도·영웅 시대 제2기 · 솔바르 (1853–1892)", u"Apostolic (Heroic) Age 2 · Solvard (1853–1892)"},
    {u"사도·영웅 시대 제3기 · 메로넬 (1892–1921)", u"Apostolic (Heroic) Age 3 · Meronel (1892–1921)"},
    {u"형성 1기", u"Formative 1"},
    {u"형성 2기", u"Formative 2"},
    {u"형성 3기", u"Formative 3"},
    {u"형성 4기", u"Formative 4"},
    {u"형성 5기", u"Formative 5"},
    {u"형성 6기", u"Formative 6"},
    {u"형성 시대 제1기 (1921–1946)", u"Formative Age 1 (1921–1946)"},
    {u"형성 시대 제2기 (1946–1963)", u"Formative Age 2 (1946–1963)"},
    {u"형성 시대 제3기 (1963–1986)", u"Formative Age 3 (1963–1986)"},
    {u"형성 시대 제4기 (1986–2001)", u"Formative Age 4 (1986–2001)"},
    {u"형성 시대 제5기 (2001–2021)", u"Formative Age 5 (2001–2021)"},
    {u"형성 시대 제6기 (2021–)", u"Formative Age 6 (2021–)"},
};

// The position in this list is the sort rank that rsPhaseRank gives, so the entries must stay in
// order of time.
const char16_t* const kLifePhaseNames[] = {
    u"1817 이전",
    u"테헤란 시기 (1817–1852)",
    u"바그다드 시기 (1853–1863)",
    u"콘스탄티노플·아드리아노플 시기 (1863–1868)",
    u"악카 시기 (1868–1892)",
    u"메로넬 시기 (1892–1921)",
    u"1921 이후",
};

// Two events whose dates the records give wrongly for their place in the story.
constexpr const char* kAfterPassingIds[] = {"par_3c936969ee", "par_d6577a6757"};

template <std::size_t N>
QStringList rsPeriodList(const char16_t* const (&names)[N]) {
    QStringList out;
    for (const char16_t* n : names) out.append(QString::fromUtf16(n));
    return out;
}

template <std::size_t N>
QHash<QString, QString> rsPeriodPairs(const char16_t* const (&pairs)[N][2]) {
    QHash<QString, QString> out;
    for (const auto& p : pairs) out.insert(QString::fromUtf16(p[0]), QString::fromUtf16(p[1]));
    return out;
}

bool koreanUi() {
    return l10n().uiLanguage() == u"ko";
}

// A name missing from the table stands in for its own English text, so an unlisted period is still
// shown.
QString rsShownFrom(const QHash<QString, QString>& table, const QString& name) {
    if (koreanUi()) return name;
    return l10n().tE(table.value(name, name));
}

// The first run of an optional minus sign and digits; a run too long for 64 bits is held at the
// bound of its sign, which lies past every boundary either way.
std::optional<qint64> rsFirstYear(const QString& text) {
    // Only ASCII digits count, and a minus sign counts only directly before them: "1844-50" gives
    // 1844 and "-500" gives -500.
    static const QRegularExpression re(QStringLiteral("-?[0-9]+"));
    const QRegularExpressionMatch m = re.match(jsTrimmed(text));
    if (!m.hasMatch()) return std::nullopt;
    const QString run = m.captured(0);
    bool ok = false;
    const qint64 n = run.toLongLong(&ok);
    if (ok) return n;
    return run.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// Accepts a digit right after the bracket or after "등급 ", as in "〔2·국가〕 " and "〔등급 2〕". The white
// space behind the bracket belongs to the match, so cutting the match off leaves the note's own
// first character in front.
const QRegularExpression& rsKoHead() {
    static const QRegularExpression re(QStringLiteral("^") + jsSpaceClass() + QStringLiteral("*〔(?:등급 )?[0-9][^〕]*〕") +
                                       jsSpaceClass() + QStringLiteral("*"));
    return re;
}

// Stricter than the Korean head: exactly one digit and nothing else before the closing bracket, as
// in "[Grade 2] ".
const QRegularExpression& rsEnHead() {
    static const QRegularExpression re(QStringLiteral("^") + jsSpaceClass() + QStringLiteral("*\\[Grade [0-9]\\]") +
                                       jsSpaceClass() + QStringLiteral("*"));
    return re;
}

} // namespace

// Must stay in ascending order, because rsPhaseForYmd stops at the first boundary that lies after
// the date.
const std::array<RsDate, 10> kRsPhaseBounds = {{
    {1844, 5, 23},
    {1853, 1, 1},
    {1892, 5, 29},
    {1921, 11, 28},
    {1946, 4, 21},
    {1957, 11, 5},
    {1963, 4, 21},
    {1986, 1, 2},
    {2001, 1, 16},
    {2021, 4, 21},
}};

// The rows join without gaps, each end being the next start, so a boundary year belongs wholly to
// the later row: any day of 1892 is in the row that starts in 1892, though the phase changes only
// on 29 May.
const std::array<RsEraRow, 10> kRsEraTable = {{
    {-1073741824, 1844, "예언 주기", "1844 이전 · 예언 주기", 0xFF5C6BC0},
    {1844, 1853, "영웅 1기", "사도·영웅 시대 제1기 · 오케브 (1844–1853)", 0xFF6D4C41},
    {1853, 1892, "영웅 2기", "사도·영웅 시대 제2기 · 솔바르 (1853–1892)", 0xFF4A148C},
    {1892, 1921, "영웅 3기", "사도·영웅 시대 제3기 · 메로넬 (1892–1921)", 0xFF00838F},
    {1921, 1946, "형성 1기", "형성 시대 제1기 (1921–1946)", 0xFF1565C0},
    {1946, 1963, "형성 2기", "형성 시대 제2기 (1946–1963)", 0xFF2E7D32},
    {1963, 1986, "형성 3기", "형성 시대 제3기 (1963–1986)", 0xFFEF6C00},
    {1986, 2001, "형성 4기", "형성 시대 제4기 (1986–2001)", 0xFFAD1457},
    {2001, 2021, "형성 5기", "형성 시대 제5기 (2001–2021)", 0xFF6A1B9A},
    {2021, 536870912, "형성 6기", "형성 시대 제6기 (2021–)", 0xFF00695C},
}};

// rsCatColor picks by remainder, so changing the number or order of the colours recolours existing
// categories.
const std::array<quint32, 10> kRsCatPalette = {0xFF8E44AD, 0xFF2E86C1, 0xFF16A085, 0xFFD35400, 0xFFC0392B,
                                               0xFF7D6608, 0xFF1F618D, 0xFF6C3483, 0xFF117A65, 0xFF616A73};

const QStringList& kRsPhases() {
    static const QStringList names = rsPeriodList(kPhaseNames);
    return names;
}

const QStringList& kRsLifePhases() {
    static const QStringList names = rsPeriodList(kLifePhaseNames);
    return names;
}

const QStringList& kRsLifeTracks() {
    static const QStringList tracks = {QString::fromUtf16(kRsFirstTrack), QStringLiteral("오케브 생애"),
                                       QStringLiteral("메로넬 생애"), QStringLiteral("솔바르의 저작")};
    return tracks;
}

// Dates compare as year, month, day, and a month or day of 0 sorts before the real ones. 1 January
// 1853 is not before the boundary of that day, so the search moves on to 1892 and returns entry 2;
// a bare 1921 compares as 1921-0-0, before 28 November, and returns entry 3.
QString rsPhaseForYmd(const QString& year, const QString& mon, const QString& day) {
    const std::optional<qint64> y = rsFirstYear(year);
    if (!y) return {};
    const qint64 m = rsNum(mon, 0);
    const qint64 d = rsNum(day, 0);
    // November 1957 without a day counts as after the boundary of the 5th.
    if (*y == 1957 && m == 11 && d == 0) return kRsPhases()[6];
    for (std::size_t i = 0; i < kRsPhaseBounds.size(); ++i) {
        const RsDate& b = kRsPhaseBounds[i];
        if (std::tie(*y, m, d) < std::tuple<qint64, qint64, qint64>(b.y, b.m, b.d)) return kRsPhases()[int(i)];
    }
    // The date is on or after the last boundary, so it belongs to the open-ended period.
    return kRsPhases()[10];
}

// The order of the steps decides: the listed ids override their dates, a readable date overrides
// the stored phase, and the stored phase counts only when the year holds some text without a
// number and the phase is one of kRsPhases(). A blank year gives the unknown period even if a
// phase is stored.
QString _rsEraOf0(const ResearchEvent& event) {
    for (const char* id : kAfterPassingIds)
        if (event.id == QLatin1String(id)) return kRsPhases()[6];
    const QString byDate = rsPhaseForYmd(event.year, event.mon, event.day);
    if (!byDate.isEmpty()) return byDate;
    if (!isJsBlank(event.year) && kRsPhases().contains(event.phase)) return event.phase;
    return kRsPhases()[kRsPhaseUnknown];
}

QString rsEraOf(const ResearchEvent& event) {
    // The key joins the fields the result is computed from, so an edit to the date or phase is
    // noticed on the next call without anyone clearing the memo. The id is not part of it; the
    // memo relies on an event keeping its id.
    const QString key = event.year + u'|' + event.mon + u'|' + event.day + u'|' + event.phase;
    ResearchEvent::EraMemo& memo = event._rsEraMemo;
    if (memo.set && memo.key == key) return memo.period;
    memo.period = _rsEraOf0(event);
    memo.key = key;
    memo.set = true;
    return memo.period;
}

// Unlike an event, a story has no stored phase to fall back on here: without a number in the year
// it is unknown.
QString rsStoryEra(const ResearchStory& story) {
    const QString p = rsPhaseForYmd(story.year, story.mon, story.day);
    return p.isEmpty() ? kRsPhases()[kRsPhaseUnknown] : p;
}

QString rsPhaseShown(const QString& phase) {
    static const QHash<QString, QString> en = rsPeriodPairs(kPhaseEnPairs);
    return rsShownFrom(en, phase);
}

QString rsEraName(const QString& era) {
    static const QHash<QString, QString> en = rsPeriodPairs(kEraEnPairs);
    return rsShownFrom(en, era);
}

// Ranks fall into three bands. Life phases come first at their index times 10000, so "바그다드 시기
// (1853–1863)" is 20000; other names with four digits in a row follow at 9000000 plus the first
// such number, so "형성 3기 (1963–1986)" is 9001963; the rest come last at 9999999.
int rsPhaseRank(const QString& phase) {
    QString name = phase;
    // A second spelling of the same life phase; without this it would miss the list and be ranked
    // by its year 1868, behind the life phases.
    if (name == u"아카 시기 (1868–1892)") name = QStringLiteral("악카 시기 (1868–1892)");
    if (const qsizetype i = kRsLifePhases().indexOf(name); i >= 0) return int(i) * 10000;
    static const QRegularExpression four(QStringLiteral("[0-9]{4}"));
    const QRegularExpressionMatch m = four.match(name);
    if (m.hasMatch()) return 9000000 + m.captured(0).toInt();
    return 9999999;
}

int rsEraIdx(qint64 year) {
    if (year == kRsNoYear) return -1;
    // The end year is excluded: 1962 is in row 5 and 1963 in row 6.
    for (std::size_t i = 0; i < kRsEraTable.size(); ++i)
        if (kRsEraTable[i].start <= year && year < kRsEraTable[i].end) return int(i);
    return -1;
}

quint32 rsEraColor(qint64 year) {
    const int i = rsEraIdx(year);
    return i < 0 ? 0 : kRsEraTable[std::size_t(i)].color;
}

QString rsGradeName(int grade) {
    switch (grade) {
    case 1: return QStringLiteral("세계");
    case 2: return QStringLiteral("국가");
    case 3: return QStringLiteral("지역·개인");
    default: return {};
    }
}

// The grade sits among the event's extra values as a number or as text. An absent value or one
// outside 1 to 3 reads as 0, no grade.
int rsGradeOf(const ResearchEvent& event) {
    const Json* v = JsonText::member(event.extra, "importance");
    if (!v) return 0;
    qint64 g = 0;
    if (v->is_number())
        g = JsonText::saturatedInt(*v).value_or(0);
    else
        g = rsNum(JsonText::of(*v), 0);
    return g >= 1 && g <= 3 ? int(g) : 0;
}

qsizetype rsKoGradeHeadLen(const QString& note) {
    const QRegularExpressionMatch m = rsKoHead().match(note);
    return m.hasMatch() ? m.capturedLength(0) : -1;
}

qsizetype rsEnGradeHeadLen(const QString& noteEn) {
    const QRegularExpressionMatch m = rsEnHead().match(noteEn);
    return m.hasMatch() ? m.capturedLength(0) : -1;
}

// Keeps the stored number and the grade heads written into the notes in step. A head is replaced
// or removed but not added to a note that has none. With grade 1 "〔3·지역·개인〕 text" becomes "〔1·세계〕
// text"; with 0, or a grade out of range, the head goes and "text" is left.
void rsSetGrade(ResearchEvent& event, int grade) {
    if (grade < 0 || grade > 3) grade = 0;
    if (grade)
        event.extra["importance"] = grade;
    else
        event.extra.erase("importance");
    if (const qsizetype head = rsKoGradeHeadLen(event.note); head >= 0) {
        const QString rest = event.note.mid(head);
        event.note = grade ? u'〔' + QString::number(grade) + u'·' + rsGradeName(grade) + QStringLiteral("〕 ") + rest : rest;
    }
    const QString en = event.noteEn();
    if (const qsizetype head = rsEnGradeHeadLen(en); head >= 0) {
        const QString rest = en.mid(head);
        event.setNoteEn(grade ? QStringLiteral("[Grade ") + QString::number(grade) + QStringLiteral("] ") + rest : rest);
    }
}

// Grade 1 is the weightiest, so ranks rise as importance falls, and 4 puts ungraded events behind
// grade 3.
int rsGradeRank(const ResearchEvent& event) {
    const int g = rsGradeOf(event);
    return g ? g : 4;
}

quint32 rsGradeColor(int grade) {
    switch (grade) {
    case 0: return 0;
    case 1: return 0xFFC0392B;
    case 2: return 0xFF2E6DB4;
    case 3: return 0xFF7F8C8D;
    default: return 0xFFB0B0B0;
    }
}

// The first source that gives text wins: the first tag, then the video series, then the book.
// Later tags are not looked at, so a blank first tag passes the choice on to the series.
QString rsStoryCat(const ResearchStory& story) {
    const QStringList tags = story.tags();
    if (!tags.isEmpty() && !isJsBlank(tags.first())) return jsTrimmed(tags.first());
    if (const QString series = jsTrimmed(rsExtraText(story.extra, "videoSeries")); !series.isEmpty())
        return QStringLiteral("영상 · ") + series;
    if (const QString book = jsTrimmed(rsExtraText(story.extra, "book")); !book.isEmpty()) return book;
    return QStringLiteral("기타");
}

QString rsStoryCatLabel(const QString& cat) {
    if (koreanUi()) return cat;
    if (cat == u"기타") return l10n().tE(QStringLiteral("Other"));
    // Must match the prefix rsStoryCat puts before a series name. Only the prefix is translated;
    // the series name itself is kept as it is.
    static const QString video = QStringLiteral("영상 · ");
    if (cat.startsWith(video)) return l10n().tE(QStringLiteral("Video")) + QStringLiteral(" · ") + cat.mid(video.size());
    return cat;
}

quint32 rsCatColor(const QString& cat) {
    if (cat == u"기타") return 0xFF7F8C8D;
    quint64 h = 0;
    // The mask holds h below 2^31, so h * 31 plus one UTF-16 unit cannot overflow 64 bits. "A"
    // gives 65 and palette entry 5; "AB" gives 65 * 31 + 66 = 2081 and entry 1. Unlike qHash,
    // whose seed can differ between runs, this gives a category the same colour each time.
    for (const QChar c : cat) h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
    return kRsCatPalette[std::size_t(h % kRsCatPalette.size())];
}

quint32 rsCardBg(bool darkTheme, quint32 themeCardColor, const QString& track) {
    // The raw track text is compared, without mapping it to its column group first.
    if (!kRsLifeTracks().contains(track)) return themeCardColor;
    return darkTheme ? 0xFF3A3122 : 0xFFFFF6E0;
}

QString kRsInsightLabel() {
    return rsKE(QStringLiteral("저자의 주요 사실에 대한 통찰"), QStringLiteral("Author's insight on the key facts"));
}

QString rsInsightWord() {
    return rsKE(QStringLiteral("통찰"), QStringLiteral("Insight"));
}

} // namespace zelvora
