/*
 * Checks how a year, or at least a hint at a period, is drawn from Korean card texts. A table of
 * fixed answers covers the limits, a second test covers the Korean and English wording of a guess,
 * and the last one runs a JavaScript form of the inference in node and compares it with
 * rsInferYear text by text. A change to the patterns or the hint phrases has to be made in the
 * script here too.
 */
#include "board_fixture.h"
#include "services/research/board/year_infer.h"
#include "support/temp_home.h"
#include "support/node_oracle.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zelvora::test {
namespace {

class YearInfer : public BoardTest {};

// One row of the table. A null year means that no guess at all is expected, while an empty string
// means a guess whose field is empty, as in the hint rows, where found is false and count is 0.
struct YearInferCase {
    std::vector<const char*> texts;
    bool found;
    const char* year;
    const char* month;
    const char* day;
    int count;
    const char* hint;
};

TEST_F(YearInfer, MentionsAndHints) {
    // Limits worth knowing: a letter or digit right before the year refuses it, so "서기1844년" fails
    // and "서기 1844년" passes. Years run from 500 to 2049. Month 13 is dropped and takes the day
    // with it, while day 32 is dropped alone. Days are checked against 1 to 31 and not the
    // calendar, so 30 February stays. A grade label is cut only at the start of a text, together
    // with any year inside it.
    const YearInferCase cases[] = {
        {{"1844년 5월 23일에 선언했고 1863년에 떠났다"}, true, "1844", "5", "23", 2, ""},
        {{"1844년 5월 23일", "같은 1844년 여름"}, true, "1844", "5", "23", 1, ""},
        {{"서기1844년"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"서기 1844년"}, true, "1844", "", "", 1, ""},
        {{"AD1844년"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"12844년"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"2050년"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"499년"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"500년"}, true, "500", "", "", 1, ""},
        {{"2049년"}, true, "2049", "", "", 1, ""},
        {{"1844년 13월 5일"}, true, "1844", "", "", 1, ""},
        {{"1844년 2월 30일"}, true, "1844", "2", "30", 1, ""},
        {{"1844년 0월 3일"}, true, "1844", "", "", 1, ""},
        {{"1844년 3월 32일"}, true, "1844", "3", "", 1, ""},
        {{"1844년 32일"}, true, "1844", "", "", 1, ""},
        {{"1844 년 5 월"}, true, "1844", "5", "", 1, ""},
        {{"1844\u3000년\t05월"}, true, "1844", "5", "", 1, ""},
        {{"〔등급 2〕 1921년 11월 28일"}, true, "1921", "11", "28", 1, ""},
        {{"[Grade 2] 1921년 11월 28일"}, true, "1921", "11", "28", 1, ""},
        {{"본문 〔2·국가〕 1921년"}, true, "1921", "", "", 1, ""},
        {{"〔2 · 1863년 검토〕 연도 없음"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{"〔2 · 1863년 검토〕", "두 번째 글 1870년"}, true, "1870", "", "", 1, ""},
        {{"제목", "〔1·세계〕 1844년 그리고 1852년, 1844년"}, true, "1844", "", "", 2, ""},
        {{"별세 후 일이다"}, false, "", "", "", 0, "수호자 서거 이후(1957-11 이후)"},
        {{"가람회의 제3차 모임", "7년 계획"}, false, "", "", "", 0, "1963 이후"},
        {{"십년 성업을 마치고"}, false, "", "", "", 0, "형성 2기 전후"},
        // A year mention wins over every phrase.
        {{"별세 후 1958년"}, true, "1958", "", "", 1, ""},
        {{"연도가 없는 글"}, false, nullptr, nullptr, nullptr, 0, nullptr},
        {{}, false, nullptr, nullptr, nullptr, 0, nullptr},
    };
    for (const YearInferCase& c : cases) {
        QStringList texts;
        for (const char* t : c.texts)
            texts << u8(t);
        SCOPED_TRACE(texts.join(u'|').toStdString());
        const std::optional<RsYearGuess> g = rsInferYear(texts);
        if (!c.year) {
            EXPECT_FALSE(g);
            continue;
        }
        // Must stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(g);
        EXPECT_EQ(g->hasYear(), c.found);
        EXPECT_EQ(g->year, u8(c.year));
        EXPECT_EQ(g->month, u8(c.month));
        EXPECT_EQ(g->day, u8(c.day));
        EXPECT_EQ(g->yearCount, c.count);
        // Unique means one distinct year, not one mention: 1844 named twice is unique, while a
        // hint with count 0 is not.
        EXPECT_EQ(g->unique, c.count == 1);
        EXPECT_EQ(g->hint, u8(c.hint));
    }
}

TEST_F(YearInfer, LabelsShownAndHintsByLanguage) {
    const RsYearGuess full{u8("1921"), u8("11"), u8("28"), true, 1, {}};
    const RsYearGuess ym{u8("1863"), u8("4"), {}, true, 1, {}};
    const RsYearGuess y{u8("1844"), {}, {}, true, 1, {}};
    const RsYearGuess feb30{u8("1844"), u8("2"), u8("30"), true, 1, {}};
    const RsYearGuess hint{{}, {}, {}, false, 0, u8("1963 이후")};
    const RsYearGuess odd{{}, {}, {}, false, 0, u8("다른 힌트")};
    EXPECT_EQ(full.label(), u8("1921년 11월 28일"));
    EXPECT_EQ(ym.label(), u8("1863년 4월"));
    EXPECT_EQ(y.label(), u8("1844년"));
    EXPECT_EQ(hint.label(), QString());

    EXPECT_EQ(full.shown(), u8("1921년 11월 28일"));
    EXPECT_EQ(hint.hintShown(), u8("1963 이후"));

    ui("en");
    EXPECT_EQ(full.shown(), l10n().fullDate(QDate(1921, 11, 28)));
    // Looks for the words themselves, because the comparison above takes its expected text from
    // the same l10n() that the guess may use.
    EXPECT_TRUE(full.shown().contains(u8("November")) && full.shown().contains(u8("28"))) << full.shown().toStdString();
    EXPECT_EQ(ym.shown(), l10n().yearMonth(1863, 4));
    EXPECT_TRUE(ym.shown().contains(u8("April"))) << ym.shown().toStdString();
    EXPECT_EQ(y.shown(), u8("1844"));
    // 30 February is no valid date, so the English text falls back to month and year.
    EXPECT_EQ(feb30.shown(), l10n().yearMonth(1844, 2));
    EXPECT_EQ(hint.shown(), QString());
    EXPECT_EQ(hint.hintShown(), u8("After 1963"));
    // A hint without a translation is shown as it stands.
    EXPECT_EQ(odd.hintShown(), u8("다른 힌트"));
    const RsYearGuess passing{{}, {}, {}, false, 0, u8("수호자 서거 이후(1957-11 이후)")};
    EXPECT_EQ(passing.hintShown(), u8("After the Guardian's passing (after 1957-11)"));
}

// node runs the whole inference with the patterns as written in ECMAScript; our answers are its.
TEST_F(YearInfer, AnswersEqualNodeRunningTheSamePatterns) {
    // ECMAScript's \s takes in U+FEFF and U+3000 but not U+0085, U+180E or U+200B, and other regex
    // engines may draw that line elsewhere. The empty string at the end tests parts that touch.
    const QStringList spaces = {u8(" "), u8("\t"), u8("\n"), u8("\u00a0"), u8("\u3000"), u8("\ufeff"), u8("\u2028"),
                                u8("\u0085"), u8("\u180e"), u8("\u200b"), u8("\u1680"), u8("\v"), QString()};
    // Near misses sit beside matches: "_1844년" is a year because the underscore is not among the
    // refused characters, "x1844년" is not. "[Grade 33]" has two digits and is no label. In "1844년
    // 123월" the month group cannot match, which leaves the year alone.
    QList<QStringList> corpus = {
        {u8("1844년 5월 23일")}, {u8("x1844년")}, {u8("_1844년")}, {u8("١٨٤٤년")}, {u8("1844년5월23일")},
        {u8("〔등급 1·세계〕1844년")}, {u8("  [Grade 3]  1900년 1월")}, {u8("[Grade 33] 1900년")}, {u8("〔1\n줄〕\n1901년")},
        {u8("1999년 12월 31일, 2000년 1월 1일"), u8("2000년")}, {u8("서거이후")}, {u8("수호자 서거 이후")},
        {u8("가람회의제12차")}, {u8("가람회의 첫 모임")}, {u8("10년 성업")}, {u8("십년계획")}, {u8("17년 계획")},
        {u8("199년")}, {u8("0999년")}, {u8("1000년")}, {u8("2100년")}, {u8("1844년 123월")}, {u8("1844년 1월 123일")},
    };
    for (const QString& s : spaces) {
        // Each separator goes into every gap of six entries. With the empty one, "서기1850년" has a
        // letter right before the digits and gives no guess.
        corpus << QStringList{u8("1844") + s + u8("년") + s + u8("5") + s + u8("월") + s + u8("23") + s + u8("일")}
               << QStringList{s + u8("〔2·국가〕") + s + u8("1921년"), s + u8("[Grade 1]") + s + u8("1922년")}
               << QStringList{u8("별세") + s + u8("뒤")} << QStringList{u8("7년") + s + u8("계획")}
               << QStringList{u8("가람회의") + s + u8("구성")} << QStringList{u8("서기") + s + u8("1850년")};
    }
    QJsonArray input;
    for (const QStringList& texts : corpus)
        input.append(QJsonArray::fromStringList(texts));
    const QString path = QDir(TempHome::current()->path()).filePath(QStringLiteral("year_infer.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(input).toJson());
    // Closing flushes the buffer, so node reads the whole file.
    f.close();
    // Labels are cut from each text before the texts are joined, so a second text loses its own
    // label too. The first hit gives the date and the Set counts distinct years. Phrases are tried
    // only when no year was found, and the first pattern that matches wins.
    const QString script = QStringLiteral(R"JS(
const fs=require('fs');const all=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));
const head=/^\s*(〔(?:등급 )?\d[^〕]*〕|\[Grade \d\])\s*/;
const rx=/(?<![\d가-힣A-Za-z])(1[0-9]{3}|20[0-4][0-9]|[5-9][0-9]{2})\s*년(?:\s*(\d{1,2})\s*월)?(?:\s*(\d{1,2})\s*일)?/g;
const ctx=[[/서거\s*(이후|뒤|후)|별세\s*(뒤|후)|수호자\s*서거\s*이후/,'수호자 서거 이후(1957-11 이후)'],
 [/가람회의\s*(선출|구성|첫|제\d+차)/,'1963 이후'],[/7년\s*계획|십년\s*(성업|계획)|10년\s*성업/,'형성 2기 전후']];
const infer=(texts)=>{const j=texts.map(t=>t.replace(head,'')).join('\n');const hits=[];
 for(const m of j.matchAll(rx)){const y=parseInt(m[1],10);if(y<500||y>2100)continue;
  let mo=m[2]?parseInt(m[2],10):0;if(mo<1||mo>12)mo=0;let d=m[3]?parseInt(m[3],10):0;if(mo===0||d<1||d>31)d=0;hits.push([y,mo,d]);}
 if(hits.length){const f=hits[0];return {year:String(f[0]),month:f[1]?String(f[1]):'',day:f[2]?String(f[2]):'',
  count:new Set(hits.map(h=>h[0])).size,hint:''};}
 for(const [re,h] of ctx) if(re.test(j)) return {year:'',month:'',day:'',count:0,hint:h};
 return null;};
process.stdout.write(JSON.stringify(all.map(infer)));)JS");
    const QJsonArray expected = nodeJsonArray(script, {path});
    // Answers are paired with the corpus by index, so the sizes must agree before the loop.
    ASSERT_EQ(expected.size(), corpus.size());
    int years = 0, hints = 0, none = 0;
    for (qsizetype i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i].join(u'|').toStdString());
        const std::optional<RsYearGuess> g = rsInferYear(corpus[i]);
        const QJsonValue want = expected.at(i);
        if (want.isNull()) {
            EXPECT_FALSE(g);
            ++none;
            continue;
        }
        ASSERT_TRUE(g);
        const QJsonObject o = want.toObject();
        EXPECT_EQ(g->year, o.value(u"year").toString());
        EXPECT_EQ(g->month, o.value(u"month").toString());
        EXPECT_EQ(g->day, o.value(u"day").toString());
        EXPECT_EQ(g->yearCount, o.value(u"count").toInt());
        EXPECT_EQ(g->hint, o.value(u"hint").toString());
        (g->hasYear() ? years : hints) += 1;
    }
    // The corpus must reach every kind of answer.
    EXPECT_GT(years, 10);
    EXPECT_GT(hints, 10);
    EXPECT_GT(none, 3);
}

} // namespace
} // namespace zelvora::test
