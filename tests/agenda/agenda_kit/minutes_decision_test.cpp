/*
 * Checks how MinutesDecision proposes the number, the tags and the label of the next decision in a
 * minutes document. The tests build an Inputs value by hand and read back the Suggestion, or call
 * nextSequence() and label() directly, so no widget is involved. A full number is put together
 * from a label, a year, a meeting number and a sequence, and the tables take the meeting number
 * and the sequence apart one source at a time. The clock is part of the inputs, which keeps the
 * results independent of the day the tests run.
 */
#include "agenda/agenda_fixture.h"

#include "services/agenda/minutes_decision.h"
#include "services/agenda/minutes_store.h"

namespace zelvora::test {
namespace {

using Json = MinutesStore::Json;

class Decision : public AgendaFixture {
  protected:
    // Describes one document, "me", that is also listed in its own store metadata, as the counting
    // of meetings sees it. Tests add further documents to in.meta afterwards.
    static MinutesDecision::Inputs inputs(Json entry, bool english = false) {
        MinutesDecision::Inputs in;
        in.docId = u8("me");
        in.entry = std::move(entry);
        // Reads in.entry and not the parameter, which the line before has moved from; the two
        // lines cannot change places.
        in.meta = Json{{"me", in.entry}};
        in.english = english;
        // Stands in for the date of an entry that has none or one that does not parse, and so
        // decides both the year and which other meetings count as earlier.
        in.now = QDateTime(QDate(2025, 6, 1), QTime(9, 0));
        return in;
    }
};

TEST_F(Decision, TheMeetingNumberOfAProposedMinutesNumberAndTheNextSequenceInEitherLabelLanguage) {
    for (const bool english : {false, true}) {
        MinutesDecision::Inputs in = inputs(Json{{"no", u8("성력_182-지방회_03-2025-03-25").toStdString()}, {"at", "2025-03-25T10:00:00"}}, english);
        // The Korean text holds sequence 01 and the English one 02. The expected 03 in both passes
        // shows that both texts are searched, whichever label language is asked for.
        in.koText = u8("회의\n결정사항 성력-182-03-01: #예산\n내용");
        in.enText = u8("Minutes\nDecision T.E.-182-03-02:\nText");
        const MinutesDecision::Suggestion s = MinutesDecision::suggest(in);
        EXPECT_EQ(s.meetingNo, u8("03"));
        EXPECT_FALSE(s.automatic);
        EXPECT_EQ(s.number, english ? u8("T.E.-182-03-03") : u8("성력-182-03-03"));
    }
}

TEST_F(Decision, TheMeetingNumberComesFromTheNumberTheTitleOrTheCount) {
    struct Case {
        const char* why;
        const char* entry;
        const char* title;
        // Other minutes in the store: id to "at".
        std::vector<std::pair<const char*, const char*>> others;
        const char* meetingNo;
        // True where the meeting number was counted from the other minutes, false where it was
        // read from the entry's number or from the title.
        bool automatic;
    };
    // The order of sources is the entry's "no", then the title, then a count. In the counting case
    // with five others, a and b fall earlier in the same year, c is later, d belongs to the year
    // before and e has no date, so two come before this one and the result is "03". A counted
    // number is padded to two digits, while a typed "7" stays "7".
    const Case cases[] = {
        {"a number as typed", R"({"no":" 7 ","at":"2025-04-01T10:00:00"})", "", {}, "7", false},
        {"the title's second number", R"({"at":"2025-04-01T10:00:00"})", "회의록_성력-182-07", {}, "07", false},
        {"the title in English", R"({"at":"2025-04-01T10:00:00"})", "Minutes_T.E. 182 - 5", {}, "5", false},
        {"the first meeting of its year", R"({"at":"2025-04-01T10:00:00"})", "Spring", {}, "01", true},
        {"after two meetings of the year, a later one and one of the year before",
         R"({"at":"2025-05-01T10:00:00"})",
         "Spring",
         {{"a", "2025-04-01T10:00:00"}, {"b", "2025-03-22T10:00:00"}, {"c", "2025-06-01T10:00:00"}, {"d", "2025-03-01T10:00:00"},
          {"e", "no date"}},
         "03",
         true},
        {"no date: counted at the current time", "{}", "", {{"a", "2025-04-01T10:00:00"}, {"b", "2025-07-01T10:00:00"}}, "02", true},
        {"a date that does not parse: the current time too", R"({"at":"25/03/2025","no":12})", "", {{"a", "2025-04-01T10:00:00"}}, "12", false},
        {"a number of another type is read as its text", R"({"at":"2025-04-01T10:00:00","no":[3]})", "", {}, "[3]", false},
    };
    for (const Case& c : cases) {
        MinutesDecision::Inputs in = inputs(Json::parse(c.entry));
        in.title = QString::fromUtf8(c.title);
        // Adds to the metadata beside "me", so the document being numbered is present in the
        // count's data too and must not be counted as its own predecessor.
        for (const auto& [id, at] : c.others) in.meta[id] = Json{{"at", at}};
        const MinutesDecision::Suggestion s = MinutesDecision::suggest(in);
        EXPECT_EQ(s.meetingNo, QString::fromUtf8(c.meetingNo)) << c.why;
        EXPECT_EQ(s.automatic, c.automatic) << c.why;
        EXPECT_EQ(s.year, u8("182")) << c.why;
        // The inputs carry no texts here, so the sequence is 01 throughout, and the meeting number
        // goes into the full number exactly as it was found.
        EXPECT_EQ(s.number, u8("성력-182-") + QString::fromUtf8(c.meetingNo) + u8("-01")) << c.why;
    }
}

TEST_F(Decision, SequenceNumbersAreReadAsTheStoredTextsWereMatched) {
    struct Case {
        const char* why;
        const char* text;
        qint64 next;
    };
    // The result is the highest matching sequence plus one, and 1 without a match. In the second
    // row 04 and 02 match, which gives 5. A number that overflows 64 bits counts as 0, so beside
    // 05 the answer is 6, and the largest 64-bit value is returned unchanged because adding one
    // would overflow.
    const Case cases[] = {
        {"none", "no decisions here", 1},
        {"lower case and a blank in the Korean label", "decision 성력-182-03-04:\n결정 사항 182-03-02:", 5},
        {"a no-break space is white space", "Decision\u00A0T.E.-182-03-06:", 7},
        {"U+0085 is not", "Decision\u0085T.E.-182-03-06:", 1},
        {"another meeting does not count", "Decision T.E.-182-04-09:\nDecision T.E.-183-03-09:", 1},
        {"Arabic-Indic digits are no digits", "Decision T.E.-182-03-\u0669\u0669:", 1},
        {"three digits", "Decision T.E.-182-03-120:", 121},
        {"too long for 64 bits counts as 0", "Decision T.E.-182-03-99999999999999999999:", 1},
        {"beside a real one", "Decision T.E.-182-03-99999999999999999999:\nDecision TE-182-03-05:", 6},
        {"the largest 64-bit number stays", "Decision T.E.-182-03-9223372036854775807:", 9223372036854775807LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinutesDecision::nextSequence(QString::fromUtf8(c.text), u8("182"), u8("03")), c.next) << c.why;
}

TEST_F(Decision, TheTagListIsTheHistoryThenTheBuiltInPairsInTheLabelLanguage) {
    for (const bool english : {false, true}) {
        MinutesDecision::Inputs in = inputs(Json::object(), english);
        in.storedTags = {u8("예산"), u8("Fund")};
        const QStringList tags = MinutesDecision::suggest(in).tags;
        // The stored "Fund" equals a built-in tag in English, so that pass has one entry fewer; in
        // Korean it matches none and the whole built-in list follows. Being an ASSERT, it also
        // guards the index used below.
        ASSERT_EQ(tags.size(), 2 + minutesBuiltInTags().size() - (english ? 1 : 0)) << "Fund is already there";
        EXPECT_EQ(tags.mid(0, 2), (QStringList{u8("예산"), u8("Fund")}));
        EXPECT_EQ(tags[2], english ? u8("Believers") : u8("교도"));
        // The built-in names appear with an underscore in place of a blank, and just in the label
        // language.
        EXPECT_EQ(tags.contains(u8("성찰_모임")), !english) << "normalised";
        EXPECT_EQ(tags.contains(u8("Reflection_Meeting")), english);
    }
}

TEST_F(Decision, TheLabelNamesTheTrimmedNumber) {
    EXPECT_EQ(MinutesDecision::label(u8("  성력-182-03-01 "), false), u8("결정사항 성력-182-03-01:"));
    EXPECT_EQ(MinutesDecision::label(u8("T.E.-182-03-01"), true), u8("Decision T.E.-182-03-01:"));
}

} // namespace
} // namespace zelvora::test
