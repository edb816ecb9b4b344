/*
 * Checks the marks on research cards: analysis pill, card marks, revision dots, chapter counts and
 * done marks, with the way done marks are stored and decide where a book opens. The store tests
 * need only preferences and the shared srDoneMarks. The others write a ten-card file and a
 * matching library book, joined by the uids u0 to u9, and open the page on them. Single marks are
 * built straight from a copy of a card and read without being shown, while the tests of dots,
 * badges and done marks also look at the grid or the contents list. Suggestions must be stored and
 * the overlay reloaded before the page opens.
 */
#include "sr_fixture.h"

#include "platform/preferences.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_refresh.h"
#include "support/qtry.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_card_widgets.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/research/scripture/sr_toc.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// An upper limit in milliseconds; the waits end as soon as their condition holds.
constexpr int kMarksWait = 20000;

// Ten cards of book "bkM" in two chapters (u0..u4, u5..u9), each joined to a library paragraph
// whose text holds the card's keyword "light"; u2, u6 and u7 name "darkness" instead (stale).
const char* kMarksSchema =
    "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);\n"
    "INSERT INTO db_info VALUES ('kind', 'scripture'), ('uuid', 'smarks'), ('version', '3');\n"
    "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);\n"
    "INSERT INTO sr_book VALUES ('bkM', 'mk', 'Marks Book', '표시 책');\n"
    "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER,\n"
    "  keywords_en TEXT, keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,\n"
    "  keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);\n"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9)\n"
    "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en) SELECT 'u' || i, 'bkM', 'ch_' || (i / 5 + 1),\n"
    "  CAST(i + 1 AS TEXT), i, CASE WHEN i IN (2, 6, 7) THEN '[\"darkness\"]' ELSE '[\"light\"]' END FROM n;\n";

// SetUp only resets shared state. A test then calls marksBook(), adds suggestions and reloads the
// overlay where it needs them, chooses the remembered book and opens the page, in that order.
class SrCardsMarks : public ScriptureFixture {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The remembered place and the done marks live as long as the process. Assigning a fresh
        // value also clears the loaded flag of the done marks, so the next load reads this test's
        // preferences.
        srRememberedPlace() = {};
        srDoneMarks() = {};
        srCardState().set({});
        srCardGlossFixed().set({});
    }
    void TearDown() override {
        // The page goes while the states and preferences it uses still exist.
        window.reset();
        srCardState().set({});
        ScriptureFixture::TearDown();
        Preferences::setInstance(nullptr);
    }

    // Builds both sides of the join, the cards file and the library book, and attaches the file
    // last, when the uids and chapter codes it refers to are in place.
    void marksBook() {
        const QString path = scratch(QStringLiteral("marks.qrvr"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        sqliteCli(path, QString::fromLatin1(kMarksSchema));
        const qint64 book = addBook(QStringLiteral("mk"), QStringLiteral("Marks Book"), QStringLiteral("표시 책"));
        mapUid(QStringLiteral("book"), book, QStringLiteral("bkM"));
        // These codes must equal the ones the schema works out with integer division: card 4 gives
        // 4 / 5 + 1 = 1 and so ch_1, card 5 gives 2 and so ch_2.
        for (int c = 1; c <= 2; ++c)
            db->sql().insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES "
                                            "(?, ?, ?, ?, ?)"),
                             {book, QStringLiteral("ch_%1").arg(c), c, QStringLiteral("Chapter %1").arg(c),
                              QStringLiteral("제%1장").arg(c)});
        for (int i = 0; i < 10; ++i) {
            // Numbers shown start at 1, while uid and position start at 0, so u0 is the paragraph
            // with the number 1.
            const qint64 pid = addPara(book, QVariant(), QString::number(i + 1),
                                       QStringLiteral("Paragraph %1 of light").arg(i + 1),
                                       QStringLiteral("문단 %1 빛").arg(i + 1), i);
            mapUid(QStringLiteral("para"), pid, QStringLiteral("u%1").arg(i));
            pids << pid;
        }
        attach(path);
    }
    // Writes straight to the table, so a running overlay does not know of the row until
    // reloadOverlay() is called.
    void suggestion(int card, const QString& status) {
        // Static, so the sids stay distinct over all calls, including several for one card.
        static int n = 0;
        db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, status, note) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("sm%1").arg(n++), QStringLiteral("u%1").arg(card), QStringLiteral("bkM"), status,
                        QStringLiteral("x ⟦R⟧ items")});
    }
    // Waits for the reload to finish; a page opened earlier could still draw the old overlay.
    void reloadOverlay() { test::awaitTask(RevisionOverlay::instance().reload(), kMarksWait); }

    ScriptureResearchPage* open() {
        page = openResearchPage(window, {1500, 900}, {}, kMarksWait);
        return page;
    }
    // A reference into the page's own list. It is valid only until the cells are loaded again or
    // the page is closed, so tests that alter a card copy it first.
    const SrCell& cell(int i) const { return page->_cells.at(i); }
    QWidget* rowOf(const QString& uid) const { return page->findChild<QWidget*>(QStringLiteral("srRow:") + uid); }
    // Reads what was really written to the preferences and not the marks in memory. A missing or
    // unreadable value gives an empty object.
    QJsonObject storedDone() const {
        return QJsonDocument::fromJson(Preferences::instance().getString(kSrDonePref).value_or(QString()).toUtf8()).object();
    }
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(test::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    QList<qint64> pids;
};

// A mark may be a chip itself or a holder with chips inside. findChildren does not return the
// widget it is called on, so that one is looked at separately.
QStringList chipTexts(QWidget* w) {
    QStringList out;
    if (auto* self = qobject_cast<SrTapChip*>(w)) out << self->text();
    for (SrTapChip* c : w->findChildren<SrTapChip*>()) out << c->text();
    return out;
}

} // namespace

// Each case stores one value, loads it, tries a second load, then saves twice. This shows in turn
// what is understood, that the value is read once, and that neither save loses an unreadable
// original.
TEST(SrDoneStore, StoredMarksLoadMemberByMemberAndAnUnreadableValueIsKeptAside) {
    struct Case {
        const char* name;
        std::function<void(Preferences&)> store;
        QHash<QString, QStringList> books;
        std::optional<QString> keptAside;
    };
    // The last member is what must be kept aside: nothing for an object or an absent value, and
    // the stored text itself for anything else. A Boolean is kept as the text "true".
    const QList<Case> cases = {
        {"two books", [](Preferences& p) { p.setString(kSrDonePref, QStringLiteral(R"({"b1":["a","b"],"b2":["c"]})")); },
         {{"b1", {"a", "b"}}, {"b2", {"c"}}}, std::nullopt},
        {"members that are no arrays are skipped",
         [](Preferences& p) { p.setString(kSrDonePref, QStringLiteral(R"({"b1":["a"],"b2":"oops","b3":{"x":1},"b4":7})")); },
         {{"b1", {"a"}}}, std::nullopt},
        {"elements become texts, repeats once",
         [](Preferences& p) { p.setString(kSrDonePref, QStringLiteral(R"({"b1":[1,true,null,"a","a",{"k":2}]})")); },
         {{"b1", {"1", "true", "null", "a", R"({"k":2})"}}}, std::nullopt},
        {"not JSON", [](Preferences& p) { p.setString(kSrDonePref, QStringLiteral("{\"b1\":[\"a\"")); }, {},
         QStringLiteral("{\"b1\":[\"a\"")},
        {"an array, not an object", [](Preferences& p) { p.setString(kSrDonePref, QStringLiteral(R"(["a"])")); }, {},
         QStringLiteral(R"(["a"])")},
        {"another type", [](Preferences& p) { p.setBool(kSrDonePref, true); }, {}, QStringLiteral("true")},
        {"absent", [](Preferences&) {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Resets the loaded flag with the marks; otherwise the load below would return without
        // reading this case's value.
        srDoneMarks() = {};
        c.store(Preferences::instance());
        srDoneLoad();
        // Set also when the value was absent or unreadable, so a bad value does not lead to
        // repeated reading.
        EXPECT_TRUE(srDoneMarks().loaded);
        // In the case with mixed elements six array members give five marks, because the repeated
        // "a" is taken once.
        EXPECT_EQ(srDoneMarks().books, c.books);
        // Read once per process: a second load reads nothing again.
        Preferences::instance().setString(kSrDonePref, QStringLiteral(R"({"late":["z"]})"));
        srDoneLoad();
        EXPECT_FALSE(srDoneMarks().books.contains(QStringLiteral("late")));
        srDoneMarks().books[QStringLiteral("new")] << QStringLiteral("n1");
        srDoneSave();
        // The main preference has been overwritten twice by now, by the test and by the save, so
        // the unreadable text can only come from the first load.
        EXPECT_EQ(Preferences::instance().getString(kSrDoneBadPref), c.keptAside);
        const QJsonObject written =
            QJsonDocument::fromJson(Preferences::instance().getString(kSrDonePref).value_or(QString()).toUtf8()).object();
        EXPECT_EQ(written.value(QStringLiteral("new")).toArray().first().toString(), QStringLiteral("n1"));
        // Saving writes the whole map from memory: the loaded books plus "new". Two books give 3
        // and a value that is not JSON gives 1, and the "late" entry is gone.
        EXPECT_EQ(written.size(), c.books.size() + 1);
        // A later write does not replace what was kept aside with the good value.
        srDoneSave();
        EXPECT_EQ(Preferences::instance().getString(kSrDoneBadPref), c.keptAside);
    }
    // These tests have no fixture, so they put the shared preferences and marks back themselves.
    Preferences::setInstance(nullptr);
    srDoneMarks() = {};
}

TEST(SrDoneStore, MarkTimesReadInLocalTime) {
    // Starts from a local time and converts it to UTC, so the expected text does not depend on the
    // time zone of the machine.
    const QString at = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toUTC().toString(Qt::ISODate);
    // Month and day have no leading zero, hour and minute do.
    EXPECT_EQ(srMarkTime(at), QStringLiteral(" · 3-7 09:05"));
    // Milliseconds are accepted in the input, and seconds are left out of the result: 17:40:01.250
    // reads 17:40.
    const QString ms = QDateTime(QDate(2026, 11, 23), QTime(17, 40, 1, 250)).toUTC().toString(Qt::ISODateWithMs);
    EXPECT_EQ(srMarkTime(ms), QStringLiteral(" · 11-23 17:40"));
    // A text that is no valid time gives an empty string, separator included, so a mark can append
    // the result unconditionally.
    for (const char* bad : {"", "yesterday", "2026-13-45T99:00:00Z"}) EXPECT_EQ(srMarkTime(QString::fromLatin1(bad)), QString()) << bad;
}

// Builds the marks of one card for each state and compares words, colours and parts. Afterwards it
// covers a card without a paragraph, the glossary chips and the Korean words.
TEST_F(SrCardsMarks, AnalysisAndCardMarksFollowEachCardState) {
    marksBook();
    srRememberedPlace().bookUid = QStringLiteral("bkM");
    open();
    ASSERT_EQ(page->_cells.size(), 10);
    const QString at = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toUTC().toString(Qt::ISODate);
    struct Case {
        const char* state;
        bool withAt;
        int card;
        QString ana;
        unsigned fill, ink;
        QStringList cardParts;
    };
    // Without a state the stored time decides: none means no update, a time means updated. Card 2
    // is a stale one, so its warning stands beside "ok" and a failure, but gives way to the busy
    // mark.
    const QList<Case> cases = {
        {"", false, 0, "No analysis update", 0xFFF1F3F4, 0xFF78909C, {"srCardRebuild"}},
        {"", true, 0, "Analysis updated · 3-7 09:05", 0xFFE8F5E9, 0xFF2E7D32, {"srCardUpdated", "srCardRebuild"}},
        {"ok", true, 2, "Analysis updated · 3-7 09:05", 0xFFE8F5E9, 0xFF2E7D32,
         {"srCardUpdated", "srCardStale", "srCardRebuild"}},
        {"busy", true, 2, "Analyzing…", 0xFFF3E5F5, 0xFF6A1B9A, {"srCardBusy"}},
        {"same", false, 0, "Final text unchanged — nothing to update", 0xFFECEFF1, 0xFF546E7A, {"srCardRebuild"}},
        {"fail:<b>no</b> key", true, 2, "Analysis failed ⓘ", 0xFFFFEBEE, 0xFFC62828,
         {"srCardFail", "srCardStale", "srCardRebuild"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.withAt ? " with time" : ""));
        // A copy, so the time can be changed without touching the page's own card.
        SrCell card = cell(c.card);
        card.at = c.withAt ? at : QString();
        QHash<QString, QString> states;
        // The empty state is tested as a missing entry and not as an entry with an empty text.
        if (*c.state) states.insert(card.paraUid, QString::fromUtf8(c.state));
        srCardState().set(states);
        // Made without a parent, so the unique_ptr is its sole owner and deletes it at the end of
        // the round.
        std::unique_ptr<QWidget> ana(page->_cards->_anaMark(card, nullptr));
        // With no glossary fixes set, the analysis mark is the pill itself, so the cast has to
        // succeed.
        auto* pill = qobject_cast<SrTapChip*>(ana.get());
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->text(), c.ana);
        EXPECT_EQ(pill->fill().rgba(), c.fill);
        EXPECT_EQ(pill->ink().rgba(), c.ink);
        std::unique_ptr<QWidget> mark(page->_cards->_cardMark(card, nullptr));
        QStringList parts;
        // Only direct children, so named widgets inside a part are not counted. The comparison of
        // the lists fixes the order of the parts as well.
        for (QWidget* w : mark->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->objectName().isEmpty()) parts << w->objectName();
        EXPECT_EQ(parts, c.cardParts);
        if (auto* fail = mark->findChild<SrTapChip*>(QStringLiteral("srCardFail"))) {
            // The reason without its fail: prefix, with the tags still in it.
            EXPECT_EQ(fail->toolTip(), QStringLiteral("<b>no</b> key"));
            EXPECT_TRUE(fail->font().underline());
        }
        if (auto* updated = mark->findChild<SrTapChip*>(QStringLiteral("srCardUpdated"))) {
            EXPECT_EQ(updated->text(), QStringLiteral("Updated · 3-7 09:05"));
        }
    }
    // An unjoined card has no card mark.
    SrCell loose = cell(0);
    // Zero stands for a card that is not joined to a library paragraph.
    loose.pid = 0;
    std::unique_ptr<QWidget> none(page->_cards->_cardMark(loose, nullptr));
    EXPECT_TRUE(none->findChildren<QWidget*>().isEmpty());

    // Glossary fixes show as flash chips after the pill, one per list that holds entries; none
    // while the card is busy or failed.
    srCardState().set({});
    SrGlossFix fix;
    fix.changes = {{QStringLiteral("covenant"), QStringLiteral("계약"), QStringLiteral("언약")}};
    // Two entries give the number 2 on the chip. In the second the old and new renderings are
    // equal, so its tooltip line shows the word once and no arrow.
    fix.mismatchItems = {{QStringLiteral("Moses"), QStringLiteral("모쉐"), QStringLiteral("모세")},
                         {QStringLiteral("Aaron"), QStringLiteral("아론"), QStringLiteral("아론")}};
    srCardGlossFixed().set({{cell(0).paraUid, fix}});
    std::unique_ptr<QWidget> marks(page->_cards->_anaMark(cell(0), nullptr));
    EXPECT_EQ(chipTexts(marks.get()),
              (QStringList{QStringLiteral("No analysis update"), QStringLiteral("🖍 glossary fixed 1"), QStringLiteral("🖍 needs review 2")}));
    auto* judge = marks->findChild<SrTapChip*>(QStringLiteral("srFlash:judge"));
    ASSERT_TRUE(judge);
    EXPECT_EQ(judge->toolTip(), QStringLiteral("Moses  모쉐 → 모세\nAaron  아론"));
    EXPECT_EQ(judge->ink().rgba(), 0xFFAD1457u);
    // The fixes are still set here, so it is the failed state alone that hides their chips.
    srCardState().set({{cell(0).paraUid, QStringLiteral("fail:x")}});
    std::unique_ptr<QWidget> failed(page->_cards->_anaMark(cell(0), nullptr));
    EXPECT_EQ(chipTexts(failed.get()), QStringList{QStringLiteral("Analysis failed ⓘ")});

    // The Korean interface's words.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    SrCell stale = cell(2);
    stale.at = at;
    // Each row holds a state, the text of the analysis pill and all chips of the card mark. The
    // marks are built after the locale has changed, so they take their words from the Korean
    // interface.
    for (const auto& [state, ana, card] :
         QList<std::tuple<QString, QString, QStringList>>{
             {QStringLiteral("busy"), QString::fromUtf8("분석 중…"), {QString::fromUtf8("카드 갱신 중")}},
             {QStringLiteral("fail:x"), QString::fromUtf8("분석 실패 ⓘ"),
              {QString::fromUtf8("연구 카드 갱신 실패 ⓘ"), QString::fromUtf8("⚠ 카드 어긋남"), QStringLiteral("⟳")}},
             {QStringLiteral("ok"), QString::fromUtf8("분석 업데이트 · 3-7 09:05"),
              {QString::fromUtf8("갱신됨 · 3-7 09:05"), QString::fromUtf8("⚠ 카드 어긋남"), QStringLiteral("⟳")}}}) {
        srCardState().set({{stale.paraUid, state}});
        std::unique_ptr<QWidget> a(page->_cards->_anaMark(stale, nullptr));
        EXPECT_EQ(chipTexts(a.get()).first(), ana);
        std::unique_ptr<QWidget> m(page->_cards->_cardMark(stale, nullptr));
        EXPECT_EQ(chipTexts(m.get()), card);
    }
    std::unique_ptr<QWidget> done(page->_cards->_doneMark(stale, nullptr));
    EXPECT_EQ(done->toolTip(), QString::fromUtf8("최종 완료 표시 — 다음에 이 책을 열면 마지막 완료 다음 셀부터 보입니다"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    srCardState().set({});
    // TearDown does not clear the glossary fixes, so the test does.
    srCardGlossFixed().set({});
}

// Covers a card with both an open and an accepted suggestion, one only accepted, one only rejected
// and one with none.
TEST_F(SrCardsMarks, RevisionDotsTellOpenBeforeAcceptedAndRejectedNotAtAll) {
    marksBook();
    suggestion(1, QStringLiteral("open"));
    suggestion(1, QStringLiteral("accepted"));
    suggestion(3, QStringLiteral("accepted"));
    suggestion(4, QStringLiteral("rejected"));
    // Loaded before the page opens, so the first rows already have their dots.
    reloadOverlay();
    srRememberedPlace().bookUid = QStringLiteral("bkM");
    open();
    struct Case {
        int card;
        std::optional<unsigned> colour;
        QString tip;
    };
    for (const Case& c : QList<Case>{{1, 0xFF6A1B9A, QStringLiteral("Revision pending")},
                                     {3, 0xFF2E7D32, QStringLiteral("Revision accepted")},
                                     {4, std::nullopt, {}},
                                     {0, std::nullopt, {}}}) {
        SCOPED_TRACE(c.card);
        std::unique_ptr<QWidget> dot(page->_cards->_revDot(cell(c.card), nullptr));
        // No dot means a null pointer, not a hidden widget. The assertion also makes it certain
        // that the colour read below is there.
        ASSERT_EQ(bool(dot), bool(c.colour));
        if (!dot) continue;
        EXPECT_EQ(static_cast<SrDot*>(dot.get())->colour().rgba(), *c.colour);
        EXPECT_EQ(dot->toolTip(), c.tip);
    }
    // In the grid the dot stands in the first column of its row, beside the number.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(cell(1).paraUid), kMarksWait);
    // The dot looked at above was made on its own; this one shows that the grid places it as well,
    // and only in the row that has a suggestion.
    EXPECT_TRUE(rowOf(cell(1).paraUid)->findChild<SrDot*>(QStringLiteral("srRevDot")));
    EXPECT_FALSE(rowOf(cell(0).paraUid)->findChild<SrDot*>(QStringLiteral("srRevDot")));
}

// Sets up three stale cards and two with an open revision, spread over both chapters, and follows
// the counts from SrCards into the badges of the contents list.
TEST_F(SrCardsMarks, CountsPerChapterComeOncePerRebuildAndFeedTheContentsBadges) {
    marksBook();
    suggestion(1, QStringLiteral("open"));
    suggestion(6, QStringLiteral("open"));
    suggestion(6, QStringLiteral("accepted"));
    suggestion(7, QStringLiteral("accepted"));
    reloadOverlay();
    srRememberedPlace().bookUid = QStringLiteral("bkM");
    open();
    SrCards& cards = *page->_cards;
    // No chapter means the whole book. Stale are u2 in ch_1 and u6 and u7 in ch_2, so 3 = 1 + 2,
    // and an unknown chapter counts 0.
    EXPECT_EQ(cards._staleIn(std::nullopt), 3);
    EXPECT_EQ(cards._staleIn(QStringLiteral("ch_1")), 1);
    EXPECT_EQ(cards._staleIn(QStringLiteral("ch_2")), 2);
    EXPECT_EQ(cards._staleIn(QStringLiteral("ch_9")), 0);
    // Cards 1 and 6 have an open suggestion. The accepted one beside it does not take card 6 out
    // of the count, and card 7, which has only an accepted one, is not in it.
    EXPECT_EQ(cards._revOpenIn(std::nullopt), 2);
    EXPECT_EQ(cards._revOpenIn(QStringLiteral("ch_1")), 1);
    EXPECT_EQ(cards._revOpenIn(QStringLiteral("ch_2")), 1);

    QListWidget* list = page->toc()->list();
    auto badgesOf = [&](int row) -> QStringList {
        QWidget* w = list->itemWidget(list->item(row));
        // An entry without a widget of its own reads as having no badges.
        return w ? chipTexts(w) : QStringList{};
    };
    // The entry for the whole book, then one for each of the two chapters.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(badgesOf(0), (QStringList{QStringLiteral("⚠3"), QStringLiteral("2")}));
    EXPECT_EQ(badgesOf(1), (QStringList{QStringLiteral("⚠1"), QStringLiteral("1")}));
    EXPECT_EQ(badgesOf(2), (QStringList{QStringLiteral("⚠2"), QStringLiteral("1")}));
    // The badges let the pointer through to the entry, which shows their tooltip.
    EXPECT_EQ(list->item(1)->toolTip(), QStringLiteral("Card mismatch"));

    // The counts are kept until the next rebuild, then counted anew.
    page->_cells[0].keywordsEn = {QStringLiteral("darkness")};
    // Card 0 no longer matches its text, yet the old count stands because it was worked out at the
    // last rebuild. After the next one the book has 4 stale cards and ch_1 has 2.
    EXPECT_EQ(cards._staleIn(std::nullopt), 3);
    page->rebuild();
    EXPECT_EQ(cards._staleIn(std::nullopt), 4);
    EXPECT_EQ(cards._staleIn(QStringLiteral("ch_1")), 2);
    EXPECT_EQ(badgesOf(1), (QStringList{QStringLiteral("⚠2"), QStringLiteral("1")}));
    // A tap on an entry still chooses its chapter through the badges.
    const QRect entry = list->visualItemRect(list->item(2));
    // visualItemRect is in viewport coordinates, so the click is sent to the viewport and not to
    // the list. The point lies 12 pixels inside the right end of the entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(entry.right() - 12, entry.center().y()));
    EXPECT_EQ(page->_chFilter, std::optional<QString>(QStringLiteral("ch_2")));
    shot(QStringLiteral("sr_cards_toc_badges"));
}

TEST_F(SrCardsMarks, DoneMarksToggleStoreAndPlaceTheGridAfterTheLastDoneCard) {
    marksBook();
    // Marks of another book are stored before the page opens, so that the first save would show it
    // if they were dropped.
    Preferences::instance().setString(kSrDonePref, QStringLiteral(R"({"bkOther":["x1","x2"]})"));
    open();
    QSignalSpy jumped(page->_cards, &SrCards::doneJumped);
    ASSERT_EQ(page->_book->bookUid, QStringLiteral("bkM"));
    // Opened on a book other than the remembered one, without done marks: no jump.
    QApplication::processEvents();
    // An empty target uid means that no scroll to a card is pending.
    EXPECT_TRUE(page->_targetUid.isEmpty());

    // A tap marks the first card, a second tap clears it: an empty array stays for the book, and
    // the other book's marks are kept.
    auto doneMarkOf = [&](int card) -> SrTapChip* {
        // Looks up the row and its mark anew each time, because they may be replaced after a
        // toggle.
        QWidget* row = rowOf(cell(card).paraUid);
        return row ? row->findChild<SrTapChip*>(QStringLiteral("srDoneMark")) : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(doneMarkOf(0), kMarksWait);
    EXPECT_FALSE(doneMarkOf(0)->property("srDone").toBool());
    EXPECT_EQ(doneMarkOf(0)->toolTip(), QStringLiteral("Mark final done — next time the book opens after the last done cell"));
    QTest::mouseClick(doneMarkOf(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(doneMarkOf(0) && doneMarkOf(0)->property("srDone").toBool(), kMarksWait);
    EXPECT_EQ(doneMarkOf(0)->text(), QStringLiteral("✔ Done"));
    EXPECT_EQ(doneMarkOf(0)->toolTip(), QStringLiteral("Final done — tap again to clear"));
    // The preference holds the uids of the done cards, not their positions.
    EXPECT_EQ(storedDone().value(QStringLiteral("bkM")).toArray(), QJsonArray{cell(0).paraUid});
    // The picture with the marks' columns at their own widths.
    for (int i = 3; i < kSrCols; ++i) page->_cols.vis[i] = false;
    page->rebuild();
    QTRY_VERIFY_WITH_TIMEOUT(doneMarkOf(0), kMarksWait);
    shot(QStringLiteral("sr_cards_row_marks"));
    QTest::mouseClick(doneMarkOf(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(doneMarkOf(0) && !doneMarkOf(0)->property("srDone").toBool(), kMarksWait);
    EXPECT_EQ(storedDone().value(QStringLiteral("bkM")).toArray(), QJsonArray{});
    EXPECT_EQ(storedDone().value(QStringLiteral("bkOther")).toArray(), (QJsonArray{"x1", "x2"}));

    // Cards 3 and 7 of 10 done (index 2 and 6): the book chosen again lands on card 8.
    struct Case {
        QList<int> done;
        std::optional<int> target;
    };
    // The target is the card after the last done one in book order, whatever the order of marking:
    // {2, 6} and {6, 2} both lead to 7. Card 9 has none after it, so the grid stays at 9, and
    // without marks there is no jump.
    for (const Case& c : QList<Case>{{{2, 6}, 7}, {{6, 2}, 7}, {{9}, 9}, {{}, std::nullopt}}) {
        SCOPED_TRACE(testing::PrintToString(c.done));
        // Emptied first, because the calls below toggle: a card still marked from the case before
        // would be cleared instead of set.
        srDoneMarks().books[QStringLiteral("bkM")].clear();
        for (int i : c.done) page->_cards->_doneToggle(cell(i));
        jumped.clear();
        // Set up before the book is chosen, so the end of the loading cannot be missed.
        QSignalSpy loaded(page, &ScriptureResearchPage::cellsLoaded);
        page->_selectBook(QStringLiteral("bkM"));
        ASSERT_TRUE(loaded.wait(kMarksWait));
        if (!c.target) {
            // Gives a jump the chance to be announced before its absence is checked.
            QApplication::processEvents();
            EXPECT_EQ(jumped.count(), 0);
            continue;
        }
        ASSERT_TRUE(jumped.count() > 0 || jumped.wait(kMarksWait));
        EXPECT_EQ(jumped.first().first().toString(), cell(*c.target).paraUid);
        // The jump is announced before the scroll to the card has ended, so a spy created here
        // still catches the end.
        QSignalSpy reached(page, &ScriptureResearchPage::scrollToEnded);
        ASSERT_TRUE(reached.wait(kMarksWait));
        EXPECT_EQ(reached.first().first().toString(), cell(*c.target).paraUid);
        EXPECT_TRUE(reached.first().at(1).toBool());
    }
    // Opening the remembered book puts the grid back where it was, not at the done position.
    srDoneMarks().books[QStringLiteral("bkM")] = {cell(2).paraUid};
    // The mark above is set before this, since cell() reads through the page that is closed here.
    // The remembered book is named only after the old page is gone, so closing it cannot change
    // the choice.
    window.reset();
    srRememberedPlace().bookUid = QStringLiteral("bkM");
    open();
    QApplication::processEvents();
    // With card 2 done, a jump would aim at card 3. The remembered place takes precedence, so no
    // target is set.
    EXPECT_TRUE(page->_targetUid.isEmpty());
}
