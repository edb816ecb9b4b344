/*
 * Checks the plain text that PilgrimageStore::exportText makes of a journal, and the icon name
 * that HolyPlace gives for a category. The text cases fill the process-wide store directly, choose
 * a language and compare the complete string, so trailing blanks and empty lines count as well.
 * The language has to be set before the export, because the title, the place names and the words
 * for the entry kinds follow it.
 */
#include "pil_fixture.h"
#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

HolyPlace exportPlace(const char* id, const char* en, const char* ko, bool custom = false) {
    Json j = {{"id", id}, {"name_en", en}, {"name_ko", ko}};
    if (custom) j["custom"] = true;
    return HolyPlace(j);
}

JEntry exportEntry(const char* place, const char* kind, const char* text, const char* when, qint64 time,
                   const char* period = "") {
    JEntry e;
    // The id is the time in base 36, so 40 becomes "14"; entries with different times get
    // different ids.
    e.id = QString::number(time, 36);
    e.placeId = QString::fromUtf8(place);
    e.kind = QString::fromUtf8(kind);
    e.text = QString::fromUtf8(text);
    e.when = QString::fromUtf8(when);
    e.period = QString::fromUtf8(period);
    e.time = time;
    return e;
}

// The store of this process, emptied for each case and put back after it.
class PilgrimageExportTest : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        // The locale belongs to the process, so a case that switched it would otherwise pass its
        // language on to the next one.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    }
    static void clear() { clearPilStore(); }
    static PilgrimageStore& store() { return PilgrimageStore::instance(); }
};

TEST_F(PilgrimageExportTest, WholeJournalInEnglish) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    store().builtIn = {exportPlace("a", "First shrine", "첫 성소"), exportPlace("b", "Unseen", "안 감")};
    store().custom = {exportPlace("my_1", "My place", "내 곳", true)};
    // The start date ends up in the title without leading zeros, as 2024-5-17, while entry dates
    // are printed just as they were stored.
    store().start = QDateTime(QDate(2024, 5, 17), QTime(9, 0));
    store().visited.insert(QStringLiteral("a"), 1);
    store().visited.insert(QStringLiteral("j:trip:1"), 1); // a journey stop is not a place
    // The list is out of date order on purpose: the note of 18 May stands before the photo of 17
    // May, and the export turns them round. The entry of "gone" matches no place and is left out.
    // Place "b" has neither a visit nor an entry and gets no heading.
    store().entries = {
        exportEntry("a", "note", "We prayed at dawn.", "2024-05-18", 30, "morning"),
        exportEntry("my_1", "note", "A quiet garden.", "2024-05-20", 40),
        exportEntry("a", "photo", "", "2024-05-17", 50),
        exportEntry("gone", "note", "of a removed place", "2024-05-01", 60),
    };
    EXPECT_EQ(store().exportText().toStdString(),
              "My pilgrimage / travel \u00B7 2024-5-17\n\n"
              "\u25A0 First shrine \u2713\n"
              "  2024-05-17  [photo] \n"
              "  2024-05-18 \u00B7 morning  We prayed at dawn.\n\n"
              "\u25A0 My place\n"
              "  2024-05-20  A quiet garden.\n\n");
}

TEST_F(PilgrimageExportTest, Cases) {
    struct Case {
        const char* name;
        const char* lang;
        bool visited;
        QList<JEntry> entries;
        std::string want;
    };
    const std::string koTitle = "나의 순례 및 방문\n\n";
    const std::string enTitle = "My pilgrimage / travel\n\n";
    // Rows with more than one entry also pin the sorting. "2020-3" and "2020.3" count as the same
    // date, so the creation time decides and 4 comes before 9, although the list holds them the
    // other way round. "Spring" cannot be read as a date and goes ahead of 2020-1-1.
    const QList<Case> cases = {
        {"empty journal", "ko", false, {}, koTitle},
        {"visit without entries", "ko", true, {}, koTitle + "\u25A0 성소 \u2713\n\n"},
        {"entries without visit", "ko", false, {exportEntry("p", "note", "메모", "2020-1-2", 1)},
         koTitle + "\u25A0 성소\n  2020-1-2  메모\n\n"},
        {"empty note ends with the two blanks", "ko", false, {exportEntry("p", "note", "", "2020", 1)},
         koTitle + "\u25A0 성소\n  2020  \n\n"},
        {"kind words in Korean", "ko", false,
         {exportEntry("p", "video", "v", "2020-1-1", 1), exportEntry("p", "audio", "a", "2020-1-2", 2),
          exportEntry("p", "photo", "f", "2020-1-3", 3)},
         koTitle + "\u25A0 성소\n  2020-1-1  [비디오] v\n  2020-1-2  [녹음] a\n  2020-1-3  [사진] f\n\n"},
        {"a worded date comes first", "en", false,
         {exportEntry("p", "note", "dated", "2020-1-1", 1), exportEntry("p", "audio", "", "Spring", 2)},
         enTitle + "\u25A0 Shrine\n  Spring  [audio] \n  2020-1-1  dated\n\n"},
        {"another language writes English names and labels", "ja", true,
         {exportEntry("p", "photo", "x", "2020-1-1", 1)},
         enTitle + "\u25A0 Shrine \u2713\n  2020-1-1  [photo] x\n\n"},
        {"equal dates keep their creation order", "en", false,
         {exportEntry("p", "note", "second", "2020-3", 9), exportEntry("p", "note", "first", "2020.3", 4)},
         enTitle + "\u25A0 Shrine\n  2020.3  first\n  2020-3  second\n\n"},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole table, so each row has to drop the visit and entries of
        // the row before it.
        clear();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        store().builtIn = {exportPlace("p", "Shrine", "성소")};
        if (c.visited) store().visited.insert(QStringLiteral("p"), 5);
        store().entries = c.entries;
        EXPECT_EQ(store().exportText().toStdString(), c.want) << c.name;
    }
}

TEST_F(PilgrimageExportTest, ExportingChangesNothing) {
    store().builtIn = {exportPlace("p", "Shrine", "성소")};
    // The newer entry stands first, with id "2". An export that sorted the store's own list would
    // bring id "1" to the front.
    store().entries = {exportEntry("p", "note", "b", "2021", 2), exportEntry("p", "note", "a", "2020", 1)};
    const QString before = store().entries.first().id;
    (void)store().exportText();
    EXPECT_EQ(store().entries.first().id, before) << "entries keep their list order";
}

TEST(HolyPlaceIcon, ByCategory) {
    // The match is exact and case-sensitive: "Shrine" with a capital and an empty category both
    // end at "place", the icon that "related_site" has too.
    const std::pair<const char*, const char*> cases[] = {
        {"shrine", "star"},       {"garden", "park"},         {"prison", "fort"},
        {"mansion", "house"},     {"house", "house"},         {"resting_place", "spa"},
        {"administrative", "account_balance"}, {"related_site", "place"}, {"", "place"},
        {"Shrine", "place"},
    };
    for (const auto& [category, icon] : cases) {
        const HolyPlace p(Json{{"id", "x"}, {"category", category}});
        EXPECT_EQ(p.icon().toStdString(), icon) << category;
    }
}

} // namespace
} // namespace zelvora::test
