/*
 * Follows a gem or bookmark from its JSON to the book it opens. The first tests cover the plain
 * steps, splitting a source at its section sign and finding a book by title. The GemOpening tests
 * then run whole openings against a fake shell whose hook records the target and takes the pending
 * focus, the shared slot through which the opener hands over the passage to mark. The last test
 * covers the list that links gems and bookmarks by topic and opens them by the same route.
 */
#include "support/fake_openers.h"
#include "bookmarks_fixture.h"
#include "services/reading/gem_open.h"
#include "services/records/json_list_store.h"
#include "services/reading/src_focus.h"

#include <QHash>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

using namespace zelvora;
using zelvora::test::BookmarksFixture;
using Json = nlohmann::ordered_json;

namespace {

// A null full or en leaves its key out altogether, which is a different input from a blank string.
// The first three pointers must not be null, since a JSON string is built from each.
Json gem(const char* id, const char* text, const char* source, const char* full = nullptr, const char* en = nullptr) {
    Json g = Json::object();
    g["id"] = id;
    g["text"] = text;
    if (en) g["textEn"] = en;
    g["source"] = source;
    if (full) g["fullSource"] = full;
    return g;
}

Book titled(qint64 id, const QString& ko, const QString& en) {
    Book b;
    b.id = id;
    b.code = QStringLiteral("B%1").arg(id);
    b.titleKo = ko;
    b.titleEn = en;
    return b;
}

} // namespace

TEST(GemSource, SplitsAtTheFirstSectionSign) {
    struct Case {
        Json gem;
        QString book, number;
    };
    // A blank fullSource falls back to source, and the number is the first word after the first
    // section sign. So " A §  3a  §9 " gives "A" and "3a", and the "(p. 4)" after 12 is dropped.
    // Underscores stay in the name here, because treating them as spaces is left to the title
    // lookup.
    const Case cases[] = {
        {gem("1", "t", "Other §1", "Book_Title §7 x"), QStringLiteral("Book_Title"), QStringLiteral("7")},
        {gem("2", "t", "Some Book §12 (p. 4)", "   "), QStringLiteral("Some Book"), QStringLiteral("12")},
        {gem("3", "t", "Some_Book"), QStringLiteral("Some_Book"), QString()},
        {gem("4", "t", " A §  3a  §9 "), QStringLiteral("A"), QStringLiteral("3a")},
        {Json::object(), QString(), QString()},
    };
    for (const Case& c : cases) {
        const GemSource s = gemSourceSplit(c.gem);
        EXPECT_EQ(s.bookName, c.book) << c.gem.dump();
        EXPECT_EQ(s.number, c.number) << c.gem.dump();
    }
}

TEST(GemSource, BooksMatchByKoreanThenEnglishTitleWithUnderscoresAsSpaces) {
    const QList<Book> books{titled(1, QStringLiteral("숨은 진주"), QStringLiteral("Hidden Pearls")),
                            titled(2, QStringLiteral("book title"), QStringLiteral("x")),
                            titled(3, QStringLiteral("y"), QStringLiteral("Book Title"))};
    // Read with a space and without regard to case, the name fits the Korean title of book 2 and
    // the English title of book 3. The earlier book is returned.
    EXPECT_EQ(gemFindBook(books, QStringLiteral("Book_Title"))->id, 2) << "first in order wins";
    EXPECT_EQ(gemFindBook(books, QStringLiteral("HIDDEN_PEARLS"))->id, 1);
    EXPECT_EQ(gemFindBook(books, QStringLiteral("숨은_진주"))->id, 1);
    EXPECT_FALSE(gemFindBook(books, QStringLiteral(" Hidden Pearls")).has_value()) << "names are not trimmed";
    EXPECT_FALSE(gemFindBook(books, QString()).has_value());
}

// Adds two books to look up and keeps what the hook received. The hook is not set in SetUp, so a
// test can first check an opening with no shell to take it.
class GemOpening : public BookmarksFixture {
  protected:
    void SetUp() override {
        BookmarksFixture::SetUp();
        repo().addBook(QStringLiteral("HP"), QStringLiteral("solvard"), QStringLiteral("Hidden Pearls"), QStringLiteral("숨은 진주"));
        repo().addBook(QStringLiteral("KA"), QStringLiteral("solvard"), QStringLiteral("Kitab"), QStringLiteral("키탑"));
    }
    // Each call is written as code/id/number, so "KA/42/5" is paragraph id 42, number 5 in book
    // KA. The exchange empties the pending slot, so a focus seen in one opening cannot be mistaken
    // for that of the next.
    void installHook() {
        shell.emplace(std::initializer_list<ShellReach>{ShellReach::para});
        shell->onPara = [this](const QString& code, qint64 id, const QString& number) -> QCoro::Task<> {
            // What the home page takes first, before anything else.
            focusAtCall = std::exchange(ShellOpener::pendingSrcFocus(), std::nullopt);
            calls << QStringLiteral("%1/%2/%3").arg(code).arg(id).arg(number);
            co_return;
        };
    }
    QStringList calls;
    std::optional<SrcFocus> focusAtCall;
};

TEST_F(GemOpening, AGemOpensItsBookAtItsNumberWithThePassageToMark) {
    EXPECT_FALSE(test::awaitTask(openGemInBook(gem("g1", "t", "Hidden_Pearls §3"))))
        << "no hook: nothing opens";
    EXPECT_FALSE(ShellOpener::pendingSrcFocus().has_value());

    installHook();
    // One hundred characters exceed both limits checked below, 40 for the label and 80 for the
    // text to find.
    const QString longText(100, QChar(u'빛'));
    // The fullSource wins over "Other §1", and its lower-case name with an underscore still finds
    // Hidden Pearls. The padded English text must arrive trimmed.
    Json g = gem("g1", "", "Other §1", "hidden_pearls §7 x", "  English words  ");
    g["text"] = longText.toStdString();
    EXPECT_TRUE(test::awaitTask(openGemInBook(g)));
    // A gem carries no paragraph id, so 0 is passed and the number alone gives the place.
    EXPECT_EQ(calls, QStringList{QStringLiteral("HP/0/7")});
    ASSERT_TRUE(focusAtCall);
    EXPECT_EQ(focusAtCall->bookId, 0);
    EXPECT_EQ(focusAtCall->num, QStringLiteral("7"));
    EXPECT_EQ(focusAtCall->anchorKey, QStringLiteral("gem:g1"));
    EXPECT_EQ(focusAtCall->focusLabel, QStringLiteral("💎 ") + longText.left(40));
    EXPECT_EQ(focusAtCall->findText, longText.left(80));
    EXPECT_EQ(focusAtCall->findTextAlt, QStringLiteral("English words"));

    // A source without a section sign opens the book with no number.
    calls.clear();
    // With an empty main text the label is made from the English one. The source is the Korean
    // title this time.
    EXPECT_TRUE(test::awaitTask(openGemInBook(gem("g2", "", "키탑", nullptr, "only English"))));
    EXPECT_EQ(calls, QStringList{QStringLiteral("KA/0/")});
    EXPECT_EQ(focusAtCall->focusLabel, QStringLiteral("💎 only English"));

    // No book of that title: false, and a focus set before stays as it was.
    calls.clear();
    // A failed opening must not leave its own focus behind or wipe one that another opener has
    // set.
    SrcFocus earlier;
    earlier.anchorKey = QStringLiteral("xref:1");
    ShellOpener::pendingSrcFocus() = earlier;
    EXPECT_FALSE(test::awaitTask(openGemInBook(gem("g3", "t", "Nowhere §1"))));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(ShellOpener::pendingSrcFocus(), earlier);
}

// One bookmark is changed step by step, so each later case keeps the fields set before it. The
// lookup tries the code, then the Korean title, then the English one, and fails only when none of
// them fits.
TEST_F(GemOpening, ABookmarkOpensByCodeThenByTitles) {
    installHook();
    Json bm = Json::object();
    bm["id"] = "KA|5";
    bm["code"] = "KA";
    bm["book"] = "숨은 진주"; // titles of another book: the code wins
    bm["num"] = "5";
    bm["pid"] = 42;
    bm["text"] = "본문";
    bm["label"] = "a label that is longer than forty characters, kept whole";
    EXPECT_TRUE(test::awaitTask(openBookmarkInBook(bm)));
    EXPECT_EQ(calls.last(), QStringLiteral("KA/42/5"));
    EXPECT_EQ(focusAtCall->focusLabel, QStringLiteral("🔖 a label that is longer than forty characters, kept whole"));
    EXPECT_EQ(focusAtCall->anchorKey, QStringLiteral("bm:KA|5"));
    EXPECT_FALSE(focusAtCall->findTextAlt.has_value());

    bm["code"] = "GONE";
    // An empty label counts as missing, and the bookmark's text takes its place.
    bm["label"] = "";
    bm.erase("pid");
    EXPECT_TRUE(test::awaitTask(openBookmarkInBook(bm)));
    EXPECT_EQ(calls.last(), QStringLiteral("HP/0/5")) << "the Korean title, and no pid reads 0";
    EXPECT_EQ(focusAtCall->focusLabel, QStringLiteral("🔖 본문"));

    // The code is still "GONE" and the Korean title now fits no book, so the English title
    // decides.
    bm["book"] = "nothing";
    bm["bookEn"] = "Kitab";
    bm["pid"] = "17"; // a decimal text counts as its number
    EXPECT_TRUE(test::awaitTask(openBookmarkInBook(bm)));
    EXPECT_EQ(calls.last(), QStringLiteral("KA/17/5"));

    bm["bookEn"] = "neither";
    const qsizetype before = calls.size();
    EXPECT_FALSE(test::awaitTask(openBookmarkInBook(bm)));
    EXPECT_EQ(calls.size(), before);
}

TEST_F(GemOpening, LinkedItemsShowShortAndFullTextsAndShareTopics) {
    // The counts and positions below hold only if both libraries start empty.
    gemLibrary().items().clear();
    bookmarkLibrary().items().clear();
    gemLibrary().items().push_back(gem("g1", "빛의 말씀", "Hidden_Pearls §3", nullptr, "Word of light"));
    gemLibrary().items().push_back(gem("g2", "둘째", "A twenty-two char titl"));
    Json bm = Json::object();
    bm["id"] = "HP|9";
    bm["book"] = "숨은_진주";
    bm["bookEn"] = "Hidden_Pearls";
    bm["num"] = "9";
    bm["text"] = "줄\n바꿈";
    bookmarkLibrary().items().push_back(bm);

    const QList<LinkedItem> all = allLinkable();
    // Gems come before bookmarks, each group in its stored order, so index 2 is the bookmark.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].key, QStringLiteral("gem:g1"));
    EXPECT_EQ(all[2].key, QStringLiteral("bm:HP|9"));
    EXPECT_EQ(all[2].kind, QStringLiteral("bm"));

    // The flag picks the language: true gives the Korean text, false the English.
    EXPECT_EQ(all[0].text(false), QStringLiteral("Word of light"));
    EXPECT_EQ(all[0].text(true), QStringLiteral("빛의 말씀"));
    EXPECT_EQ(all[0].shortText(true), QStringLiteral("Hidden Pearls §3"));
    EXPECT_EQ(all[1].shortText(true), QStringLiteral("A twenty-two char titl")) << "22 characters stay whole";
    // This source has 23 characters, one over the limit, so 22 are kept and an ellipsis is added.
    Json longer = gem("g3", "x", "A twenty-three char tit");
    EXPECT_EQ((LinkedItem{QStringLiteral("gem:g3"), QStringLiteral("gem"), longer}.shortText(true)),
              QStringLiteral("A twenty-three char ti") + QChar(0x2026));
    EXPECT_EQ(all[2].shortText(false), QStringLiteral("Hidden Pearls"));
    EXPECT_EQ(all[2].shortText(true), QStringLiteral("숨은 진주"));
    EXPECT_EQ(all[2].full(true), QStringLiteral("숨은 진주 §9\n\n줄\n바꿈"));
    EXPECT_EQ(all[0].full(true), QStringLiteral("Hidden Pearls §3\n\n빛의 말씀"));
    // With no book to name, a bookmark's short text is its own text, trimmed and with the line
    // break turned into a space.
    Json bare = Json::object();
    bare["text"] = " 줄\n바꿈 ";
    EXPECT_EQ((LinkedItem{QStringLiteral("bm:x"), QStringLiteral("bm"), bare}.shortText(true)), QStringLiteral("줄 바꿈"));

    const QHash<QString, QStringList> topics{{QStringLiteral("gem:g1"), {QStringLiteral("t1")}},
                                             {QStringLiteral("bm:HP|9"), {QStringLiteral("t2"), QStringLiteral("t1")}},
                                             {QStringLiteral("gem:g2"), {QStringLiteral("t3")}}};
    const auto tagsOf = [&](const QString& key) { return topics.value(key); };
    // The bookmark shares t1 with g1, while g2 has only t3. The item asked about is left out,
    // though it shares its topics with itself.
    const QList<LinkedItem> linked = linkedItemsOf(QStringLiteral("gem:g1"), tagsOf);
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked[0].key, QStringLiteral("bm:HP|9"));
    EXPECT_TRUE(linkedItemsOf(QStringLiteral("gem:none"), tagsOf).isEmpty()) << "an item with no topics links nothing";

    // Opening goes through the gem or bookmark path by kind.
    installHook();
    EXPECT_TRUE(test::awaitTask(all[0].open()));
    EXPECT_EQ(calls.last(), QStringLiteral("HP/0/3"));
    gemLibrary().items().clear();
    bookmarkLibrary().items().clear();
}
