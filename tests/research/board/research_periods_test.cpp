/*
 * Checks how the board sorts cards into periods, grades and categories, and the names and colours
 * these are shown with. rsPhaseForYmd places a date text in a period; rsEraOf builds on the date,
 * the event's own phase and a few fixed rules, and keeps its answer in a memo on the event. A
 * grade is held in the importance entry of extra and, where a note begins with a grade head, in
 * that head as well; rsSetGrade changes both. The last test compares head lengths with the same
 * patterns run in node.
 */
#include "board_fixture.h"

#include "services/research/board/research_periods.h"
#include "support/temp_home.h"
#include "support/node_oracle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace zelvora::test {
namespace {

class ResearchPeriods : public BoardTest {};

TEST_F(ResearchPeriods, DatesFallInTheirPeriodsByDay) {
    struct Case {
        const char* y;
        const char* m;
        const char* d;
        int period; // -1: none
    };
    // A year without a month falls before its January: "1853" alone is period 1, while 1853-1-1 is
    // period 2. A month without a day, or with day 0, falls on the later side of a change in that
    // month, so 1957-11 is period 6 although 1957-11-4 is still 5. The year may stand inside other
    // text, as in "c. 1850", which rsYmd would refuse. Years too long for a number go to the first
    // or last period by their sign.
    const Case cases[] = {
        {"1844", "5", "22", 0},  {"1844", "5", "23", 1},  {"1844", "", "", 0},     {"1853", "", "", 1},
        {"1853", "1", "1", 2},   {"1957", "11", "", 6},   {"1957", "11", "4", 5},  {"1957", "11", "5", 6},
        {"1957", "x", "", 5},    {"1957", "11", "0", 6},  {"2021", "4", "21", 10}, {"2021", "4", "20", 9},
        {"3000", "", "", 10},    {"-500", "", "", 0},     {"c. 1850", "", "", 1},  {"-500 BC", "", "", 0},
        {"1921-11-28", "", "", 3}, {"about 1892", "6", "", 3},
        {"123456789012345678901234567890", "", "", 10}, {"-123456789012345678901234567890", "", "", 0},
        {"미상", "", "", -1},    {"", "5", "", -1},       {"  ", "", "", -1},     {"١٩٠٠", "", "", -1},
    };
    for (const Case& c : cases) {
        const QString got = rsPhaseForYmd(u8(c.y), u8(c.m), u8(c.d));
        EXPECT_EQ(got, c.period < 0 ? QString() : kRsPhases()[c.period]) << c.y << "|" << c.m << "|" << c.d;
    }
}

TEST_F(ResearchPeriods, AnEventKeepsItsPhaseOnlyWhenTheYearIsTextWithoutDigits) {
    ResearchEvent e(u8("e"), kRsPhases()[4], u8("t"));
    e.year = u8("미상");
    // Text without digits says nothing about the date, so the event's own phase stands. An empty
    // year does not get this treatment and gives the unknown period.
    EXPECT_EQ(rsEraOf(e), kRsPhases()[4]);
    e.year.clear();
    EXPECT_EQ(rsEraOf(e), u8("연도 미상"));
    e.year = u8("알 수 없음");
    e.phase = u8("자유 시기");
    // The phase is used only when it is one of the known periods; free text gives the unknown
    // period.
    EXPECT_EQ(rsEraOf(e), u8("연도 미상"));
    e.year = u8("1860");
    // Digits in the year win over the phase.
    EXPECT_EQ(rsEraOf(e), kRsPhases()[2]);

    // This id has a period of its own that wins over the date: it stays in period 6 with the year
    // 1900 and without a year. By date, 1900 lies between 1892 and 1921, both period 3 in the
    // table above.
    ResearchEvent fixed(u8("par_3c936969ee"), {}, u8("t"));
    fixed.year = u8("1900");
    EXPECT_EQ(rsEraOf(fixed), kRsPhases()[6]);
    fixed.year.clear();
    EXPECT_EQ(rsEraOf(fixed), kRsPhases()[6]);

    ResearchStory s(u8("s"));
    s.year = u8("1863");
    EXPECT_EQ(rsStoryEra(s), kRsPhases()[2]);
    s.year = u8("?");
    // A year without digits leaves a story in the unknown period, as no phase is consulted for it.
    EXPECT_EQ(rsStoryEra(s), u8("연도 미상"));
}

TEST_F(ResearchPeriods, TheMemoFollowsAChangedDateOrPhase) {
    ResearchEvent e(u8("e"), kRsPhases()[0], u8("t"));
    e.year = u8("1957");
    e.mon = u8("11");
    e.day = u8("4");
    EXPECT_EQ(rsEraOf(e), kRsPhases()[5]);
    e.day = u8("5");
    EXPECT_EQ(rsEraOf(e), kRsPhases()[6]);
    e.year = u8("x");
    // The year no longer has digits, so the answer moves from the date to the phase; the next
    // change is then to the phase alone.
    EXPECT_EQ(rsEraOf(e), kRsPhases()[0]);
    e.phase = kRsPhases()[3];
    EXPECT_EQ(rsEraOf(e), kRsPhases()[3]);
    // The memo answers while nothing it was keyed on changed.
    e._rsEraMemo.period = u8("memo");
    EXPECT_EQ(rsEraOf(e), u8("memo"));
    EXPECT_EQ(_rsEraOf0(e), kRsPhases()[3]);
}

TEST_F(ResearchPeriods, EraRowsCountWholeYears) {
    // Bands start with a whole year, so 1844 is already in row 1 although the year alone falls in
    // period 0 by rsPhaseForYmd. Years from -2^30 up to but not including 2^29 have a row; others,
    // and kRsNoYear, give -1.
    const std::pair<qint64, int> cases[] = {{1843, 0}, {1844, 1}, {1852, 1}, {1853, 2}, {2020, 8}, {2021, 9},
                                            {kRsNoYear, -1}, {-(qint64(1) << 30), 0}, {-(qint64(1) << 30) - 1, -1},
                                            {(qint64(1) << 29) - 1, 9}, {qint64(1) << 29, -1}};
    for (const auto& [year, row] : cases) {
        EXPECT_EQ(rsEraIdx(year), row) << year;
        // Colour 0 stands for no band.
        EXPECT_EQ(rsEraColor(year), row < 0 ? 0u : kRsEraTable[std::size_t(row)].color) << year;
    }
    EXPECT_EQ(rsEraColor(1860), 0xFF4A148Cu);
}

TEST_F(ResearchPeriods, NamesShowInEnglishOutsideKorean) {
    EXPECT_EQ(rsPhaseShown(kRsPhases()[5]), kRsPhases()[5]);
    ui("en");
    EXPECT_EQ(rsPhaseShown(kRsPhases()[5]), u8("Formative 2 · Guardian's ministry (1946–1957)"));
    EXPECT_EQ(rsPhaseShown(u8("연도 미상")), u8("Year unknown"));
    // A name without an English form is shown as it is.
    EXPECT_EQ(rsPhaseShown(u8("자유")), u8("자유"));
    // Every era band's short and long names have an English form.
    for (const RsEraRow& r : kRsEraTable) {
        EXPECT_NE(rsEraName(u8(r.shortName)), u8(r.shortName)) << r.shortName;
        EXPECT_NE(rsEraName(u8(r.longName)), u8(r.longName)) << r.longName;
    }
    EXPECT_EQ(rsEraName(u8("사도·영웅 시대 제2기 · 솔바르 (1853–1892)")), u8("Apostolic (Heroic) Age 2 · Solvard (1853–1892)"));
    EXPECT_EQ(kRsInsightLabel(), u8("Author's insight on the key facts"));
    ui("ko");
    EXPECT_EQ(rsEraName(u8("형성 6기")), u8("형성 6기"));
    EXPECT_EQ(kRsInsightLabel(), u8("저자의 주요 사실에 대한 통찰"));
}

TEST_F(ResearchPeriods, PeriodsSortByTheirFirstYear) {
    // Two spellings of the same period must rank alike, or its cards would split into two places.
    EXPECT_EQ(rsPhaseRank(u8("아카 시기 (1868–1892)")), 40000);
    EXPECT_EQ(rsPhaseRank(u8("악카 시기 (1868–1892)")), 40000);
    EXPECT_EQ(rsPhaseRank(u8("1817 이전")), 0);
    // The rank is 9000000 plus the first year, 1844, so the first two periods tie.
    EXPECT_EQ(rsPhaseRank(kRsPhases()[0]), 9001844);
    EXPECT_EQ(rsPhaseRank(kRsPhases()[1]), 9001844);
    EXPECT_EQ(rsPhaseRank(u8("연도 미상")), 9999999);
    // "12 345" holds no year of four digits, so it ranks last with the unknown period.
    EXPECT_EQ(rsPhaseRank(u8("12 345")), 9999999);
    // Neighbours may tie but not go backwards. The loop stops before kRsPhaseUnknown.
    for (int i = 1; i + 1 < kRsPhaseUnknown; ++i) EXPECT_LE(rsPhaseRank(kRsPhases()[i]), rsPhaseRank(kRsPhases()[i + 1]));
}

TEST_F(ResearchPeriods, GradesReadFromImportance) {
    // The first part is JSON text, so "\" 3 \"" is a string with spaces around the digit.
    // Fractions are cut, 2.7 to 2, and what lies outside 1 to 3 is no grade, as are true and
    // lists.
    const std::pair<const char*, int> cases[] = {{"2.7", 2}, {"\" 3 \"", 3}, {"5", 0}, {"-1", 0}, {"\"x\"", 0},
                                                 {"null", 0}, {"1e300", 0}, {"true", 0}, {"[1]", 0}, {"1", 1}};
    for (const auto& [value, grade] : cases) {
        ResearchEvent e(u8("e"), {}, u8("t"));
        e.extra["importance"] = js(value);
        EXPECT_EQ(rsGradeOf(e), grade) << value;
        // Cards without a grade rank as 4, after grade 3.
        EXPECT_EQ(rsGradeRank(e), grade ? grade : 4) << value;
    }
}

TEST_F(ResearchPeriods, SettingAGradeRewritesOnlyExistingHeads) {
    struct Case {
        const char* note;
        const char* noteEn;
        int grade;
        const char* wantNote;
        const char* wantEn; // null: the key is gone
    };
    // A head is replaced together with the space around it, and one space is written after the new
    // one; a second head later in the note stays. Grade 0 removes the heads, and an English note
    // that becomes empty loses its key. Neither "x" in place of the digit nor a small "grade"
    // makes a head, so those notes stay as they are.
    const Case cases[] = {
        {"〔등급 1·세계〕 본문", "[Grade 1] Text", 2, "〔2·국가〕 본문", "[Grade 2] Text"},
        {" 〔1·세계〕\u3000본문 〔3·지역·개인〕", "  [Grade 3]  Text", 3, "〔3·지역·개인〕 본문 〔3·지역·개인〕", "[Grade 3] Text"},
        {"본문", "Text", 2, "본문", "Text"},
        {"〔2·국가〕 본문", "[Grade 2] Text", 0, "본문", "Text"},
        {"〔2·국가〕 ", "[Grade 2] ", 0, "", nullptr},
        {"〔x·국가〕 본문", "[Grade x] Text", 1, "〔x·국가〕 본문", "[Grade x] Text"},
        {"〔1\n여러 줄〕본문", "[grade 1] t", 1, "〔1·세계〕 본문", "[grade 1] t"},
    };
    for (const Case& c : cases) {
        ResearchEvent e(u8("e"), {}, u8("t"));
        e.note = u8(c.note);
        e.setNoteEn(u8(c.noteEn));
        // Starts with a grade, so that grade 0 has an entry to remove.
        e.extra["importance"] = 1;
        rsSetGrade(e, c.grade);
        EXPECT_EQ(e.note, u8(c.wantNote)) << c.note;
        if (c.wantEn)
            EXPECT_EQ(e.noteEn(), u8(c.wantEn)) << c.noteEn;
        else
            EXPECT_FALSE(e.extra.contains("noteEn")) << c.noteEn;
        if (c.grade)
            EXPECT_EQ(e.extra["importance"], c.grade);
        else
            EXPECT_FALSE(e.extra.contains("importance"));
        EXPECT_EQ(rsGradeOf(e), c.grade);
    }
    EXPECT_EQ(rsGradeColor(1), 0xFFC0392Bu);
    // A grade beyond 3 gets grey, while 0 gets no colour at all.
    EXPECT_EQ(rsGradeColor(7), 0xFFB0B0B0u);
    EXPECT_EQ(rsGradeColor(0), 0u);
}

TEST_F(ResearchPeriods, StoryCategoriesAndTheirColours) {
    struct Case {
        const char* extra;
        const char* cat;
    };
    // The first tag comes first, then the video series, then the book, then "기타". Blank texts are
    // passed over at each step, and tags that are no list are ignored.
    const Case cases[] = {
        {R"({"tags":["  역사 ","b"],"videoSeries":"v"})", "역사"},
        {R"({"tags":[" "],"videoSeries":" 강의 ","book":"책"})", "영상 · 강의"},
        {R"({"tags":"역사","book":" 책 "})", "책"},
        {R"({"tags":[],"videoSeries":" ","book":null})", "기타"},
        {R"({"tags":[7]})", "7"},
        {R"({})", "기타"},
    };
    for (const Case& c : cases) {
        ResearchStory s(u8("s"));
        s.extra = js(c.extra);
        EXPECT_EQ(rsStoryCat(s), u8(c.cat)) << c.extra;
    }
    EXPECT_EQ(rsStoryCatLabel(u8("영상 · 강의")), u8("영상 · 강의"));
    ui("en");
    // Only the video prefix is translated; the name of the series stays as written.
    EXPECT_EQ(rsStoryCatLabel(u8("영상 · 강의")), u8("Video · 강의"));
    EXPECT_EQ(rsStoryCatLabel(u8("기타")), u8("Other"));
    EXPECT_EQ(rsStoryCatLabel(u8("역사")), u8("역사"));

    EXPECT_EQ(rsCatColor(u8("기타")), 0xFF7F8C8Du);
    // A single letter hashes to its code: 65 % 10 gives palette entry 5.
    EXPECT_EQ(rsCatColor(u8("A")), 0xFF7D6608u);
    EXPECT_EQ(rsCatColor(QString()), kRsCatPalette[0]);
    // "AB": 65 * 31 + 66 = 2081; a long text wraps within 31 bits.
    EXPECT_EQ(rsCatColor(u8("AB")), kRsCatPalette[1]);
    quint64 h = 0;
    const QString longCat = QString(200, QChar(0xD55C));
    // Reduced at each step, the product stays far below 64 bits, and the remainder is the same as
    // for a single reduction at the end.
    for (QChar c : longCat) h = (h * 31 + c.unicode()) % 0x80000000ULL;
    EXPECT_EQ(rsCatColor(longCat), kRsCatPalette[h % 10]);
}

TEST_F(ResearchPeriods, LifeTracksGetAWarmBackground) {
    // The first argument chooses the dark variant. The colour passed in comes back only for a
    // track that is none of the life or work tracks.
    EXPECT_EQ(rsCardBg(false, 0xFF123456, u8("솔바르의 저작")), 0xFFFFF6E0u);
    EXPECT_EQ(rsCardBg(true, 0xFF123456, u8("오케브 생애")), 0xFF3A3122u);
    EXPECT_EQ(rsCardBg(true, 0xFF123456, u8("사건")), 0xFF123456u);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// node runs the two head patterns as written in ECMAScript; our head lengths are its.
TEST_F(ResearchPeriods, GradeHeadsMatchAsNodeMatchesThem) {
    // Some of these are space for ECMAScript and not for QChar::isSpace, or the other way round:
    // U+FEFF counts only in the first, U+0085 only in the second.
    const QStringList spaces = {u8(" "), u8("\t"), u8("\n"), u8("\u00a0"), u8("\u3000"), u8("\ufeff"),
                                u8("\u2028"), u8("\u0085"), u8("\u180e"), u8("\u200b"), u8("\u1680"), u8("\v")};
    QStringList notes = {u8("〔2·국가〕 본문"), u8("〔등급 2·국가〕본문"), u8("〔등급2·국가〕 본문"), u8("〔2〕"),
                         u8("〔22·x〕 y"), u8("〔٢·국가〕 본문"), u8("〔2·국가 본문"), u8("x〔2·국가〕"),
                         u8("[Grade 2] Text"), u8("[Grade 2]Text"), u8("[grade 2] t"), u8("[Grade  2] t"),
                         u8("[Grade 23] t"), u8("[Grade ٣] t"), u8("〔1\n줄〕\n\n본문"), QString()};
    for (const QString& s : spaces) {
        // Each character stands before, between and after the heads, and also in place of the
        // plain space after 등급, where only a real space may match.
        notes << s + u8("〔3·지역·개인〕") + s + u8("본문") << s + u8("[Grade 1]") + s + s + u8("Text")
              << u8("〔등급") + s + u8("1·세계〕 본문");
    }
    QJsonArray input;
    for (const QString& n : notes) input.append(n);
    const QString path = QDir(TempHome::current()->path()).filePath(QStringLiteral("grade_heads.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(input).toJson());
    // Closed before node starts, so that no buffered text is missing from what it reads.
    f.close();
    // A miss gives -1, which differs from a head of length 0. JavaScript lengths count UTF-16
    // units, as QString does, so the numbers compare directly. In ECMAScript \d takes ASCII digits
    // only.
    const QString script = QStringLiteral(
        "const fs=require('fs');const notes=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
        "const len=(re,t)=>{const m=re.exec(t);return m?m[0].length:-1;};"
        "process.stdout.write(JSON.stringify(notes.map(t=>[len(/^\\s*〔(?:등급 )?\\d[^〕]*〕\\s*/,t),"
        "len(/^\\s*\\[Grade \\d\\]\\s*/,t)])));");
    const QJsonArray expected = nodeJsonArray(script, {path});
    // Stops here on a short answer, since the loop pairs the two lists by index.
    ASSERT_EQ(expected.size(), notes.size());
    int heads = 0;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QJsonArray want = expected.at(i).toArray();
        EXPECT_EQ(rsKoGradeHeadLen(notes[i]), want.at(0).toInteger()) << notes[i].toStdString();
        EXPECT_EQ(rsEnGradeHeadLen(notes[i]), want.at(1).toInteger()) << notes[i].toStdString();
        heads += want.at(0).toInteger() >= 0 || want.at(1).toInteger() >= 0;
    }
    // The corpus must hold heads, not only misses.
    EXPECT_GT(heads, 20);
}

} // namespace
} // namespace zelvora::test
