/*
 * Pins down how minutes get their proposed title and their running document number. Both count
 * stored entries whose time falls in the same faith year and add one, padded to two digits. The
 * title counts across institutions, while compose counts one institution's strictly earlier
 * meetings. Dates are fixed around 20 March 2026, where year 183 begins, so the results do not
 * depend on the day the tests run.
 */
#include "minutes_kit_fixture.h"

#include "services/agenda/minutes_numbering.h"

namespace zelvora::test {
namespace {

using Json = MinutesStore::Json;

QDateTime numberingAt(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

Json numberingMeta(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
    // Starting from an explicit object keeps the result an object even when there are no rows.
    Json meta = Json::object();
    for (const auto& [id, inst, at] : rows) meta[id] = Json{{"inst", inst}, {"at", at}};
    return meta;
}

TEST(MinutesNumberingTitle, CountsEntriesOfTodaysFaithYearAmongTheListedDocuments) {
    const Json meta = numberingMeta({{"a", "b1", "2026-04-01T10:00:00"},
                                     {"gone", "b1", "2026-05-01T10:00:00"},
                                     {"old", "b1", "2026-03-19T10:00:00"},
                                     {"bad", "b1", "not a date"}});
    const QDate today(2026, 12, 20);
    EXPECT_EQ(MinutesNumbering::proposeTitle(Json::object(), std::nullopt, today, true), u8("성력-183-01"));
    // Without a list of documents, "a" and "gone" count and give 03. "old" falls in year 182 and
    // "bad" has no readable time.
    EXPECT_EQ(MinutesNumbering::proposeTitle(meta, std::nullopt, today, false), u8("T.E.-183-03"));
    const QSet<QString> listed{u8("a"), u8("old"), u8("bad")};
    EXPECT_EQ(MinutesNumbering::proposeTitle(meta, listed, today, false), u8("T.E.-183-02"))
        << "the deleted document's entry does not count; 19 March is the year before";
    // Two digits are a minimum width, not a limit: 99 entries make the next title 100. These
    // entries carry no institution, which the title does not need.
    Json many = Json::object();
    for (int i = 0; i < 99; ++i) many["d" + std::to_string(i)] = Json{{"at", "2026-06-01T09:00:00"}};
    EXPECT_EQ(MinutesNumbering::proposeTitle(many, std::nullopt, today, false), u8("T.E.-183-100"));
}

// One call of compose against the shared bodies and entries; skip is the id of a document whose
// own entry must not count.
struct ComposeCase {
    const char* what;
    const char* inst;
    const char* at;
    const char* skip;
    const char* expected; // nullptr: no number
};

TEST(MinutesNumberingCompose, RunningNumberCountsStrictlyEarlierMeetingsOfTheInstitutionAndYear) {
    // The names test trimming: " LSA " appears as "LSA", and the blank one leaves an empty part
    // before the underscore. The numeric id 7 must be found by the text "7".
    const QList<Json> bodies{Json{{"id", "b1"}, {"name", " LSA "}}, Json{{"id", "b2"}, {"name", "  "}},
                             Json{{"id", 7}, {"name", "Seven"}}};
    const Json meta = numberingMeta({{"m1", "b1", "2026-04-01T10:00:00"},
                                     {"m2", "b1", "2026-05-01T10:00:00"},
                                     {"m3", "b2", "2026-05-01T10:00:00"},
                                     {"m4", "b1", "2026-03-19T10:00:00"},
                                     {"m5", "b1", "garbage"}});
    // At m2's own time only m1 is earlier, so the number is 02; an hour on 1 June has both before
    // it and gives 03. Skipping m1 there brings it back to 02. On 19 March at noon m4 is earlier
    // the same day, in year 182, hence 02 of that year.
    const ComposeCase cases[] = {
        {"first of the year", "b1", "2026-03-20T09:00:00", "", "T.E._183-LSA_01-2026-03-20"},
        {"same minute as m2", "b1", "2026-05-01T10:00:00", "", "T.E._183-LSA_02-2026-05-01"},
        {"after both", "b1", "2026-06-01T08:00:00", "", "T.E._183-LSA_03-2026-06-01"},
        {"own entry left out", "b1", "2026-06-01T08:00:00", "m1", "T.E._183-LSA_02-2026-06-01"},
        {"19 March is the year before", "b1", "2026-03-19T12:00:00", "", "T.E._182-LSA_02-2026-03-19"},
        {"blank name", "b2", "2026-06-01T08:00:00", "", "T.E._183-_02-2026-06-01"},
        {"id that is a number", "7", "2026-06-01T08:00:00", "", "T.E._183-Seven_01-2026-06-01"},
        {"unknown institution", "b9", "2026-06-01T08:00:00", "", nullptr},
        {"no institution", "", "2026-06-01T08:00:00", "", nullptr},
    };
    for (const ComposeCase& c : cases) {
        const std::optional<QString> got = MinutesNumbering::compose(bodies, meta, u8(c.inst), numberingAt(c.at), u8(c.skip), false);
        if (c.expected) EXPECT_EQ(got.value_or(u8("<none>")), u8(c.expected)) << c.what;
        else EXPECT_FALSE(got.has_value()) << c.what;
    }
    EXPECT_FALSE(MinutesNumbering::compose(bodies, meta, u8("b1"), std::nullopt, {}, false)) << "no time set";
    EXPECT_EQ(MinutesNumbering::compose(bodies, meta, u8("b1"), numberingAt("2026-03-20T09:00:00"), {}, true).value_or(QString()),
              u8("성력_183-LSA_01-2026-03-20"));
}

TEST(MinutesNumberingCompose, EntriesOfWrongTypesCountAsTheirTextOrNotAtAll) {
    // Bodies without an id, or that are no object at all, must be passed over on the way to b1.
    // Its numeric name 5 is written as text.
    const QList<Json> bodies{Json{{"name", "no id"}}, Json("not an object"), Json{{"id", "b1"}, {"name", 5}}};
    const Json meta = Json::parse(R"({
        "n1": {"inst": "b1", "at": 20260401},
        "n2": {"inst": ["b1"], "at": "2026-04-01T10:00:00"},
        "n3": "not an entry",
        "n4": {"at": "2026-04-01T10:00:00"},
        "n5": {"inst": "b1", "at": "2026-04-01T10:00:00+09:00"}
    })");
    EXPECT_EQ(MinutesNumbering::compose(bodies, meta, u8("b1"), numberingAt("2026-06-01T10:00:00"), {}, false).value_or(QString()),
              u8("T.E._183-5_02-2026-06-01"))
        << "only n5 has a parsing time and the institution's id as text";
    // The title ignores institutions, so n2, n4 and n5 count and give 04. n1 has a number for a
    // time and n3 is no object, so neither counts.
    EXPECT_EQ(MinutesNumbering::proposeTitle(meta, std::nullopt, QDate(2026, 6, 1), false), u8("T.E.-183-04"));
}

TEST(MinutesNumberingCompose, AHundredEarlierMeetingsGiveThreeDigits) {
    const QList<Json> bodies{Json{{"id", "b1"}, {"name", "LSA"}}};
    Json meta = Json::object();
    // The hundred entries share one time, and equal times among them do not merge: 100 earlier
    // meetings give 101.
    for (int i = 0; i < 100; ++i) meta["d" + std::to_string(i)] = Json{{"inst", "b1"}, {"at", "2026-04-01T10:00:00"}};
    EXPECT_EQ(MinutesNumbering::compose(bodies, meta, u8("b1"), numberingAt("2026-12-01T10:00:00"), {}, false).value_or(QString()),
              u8("T.E._183-LSA_101-2026-12-01"));
}

} // namespace
} // namespace zelvora::test
