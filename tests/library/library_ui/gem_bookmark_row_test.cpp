/*
 * Tests the row of gems and bookmarks in the book browser, and the line of linked items that cards
 * can carry. Each test fills the two JSON lists and the topics first, then calls show(), unfolds
 * the row with a click and looks widgets up by object name. Opening a book is replaced by a hook
 * that notes its arguments in opened, so a click can be checked without a reader. The folded flag
 * and the last opened key are static and outlive a browser, which is why the fixture resets them
 * around each test.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "services/library/book_icon_service.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/linked_items_row.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/library/book_browser.h"
#include "ui/library/gem_bookmark_row.h"
#include "ui/library/library_card.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include "services/workspace/paragraph_extras_service.h"
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// An empty time leaves the "at" key out altogether, which is a different record from one whose
// "at" is null.
Json gem(const QString& id, const QString& source, const QString& at = {}) {
    Json g = Json::object();
    g["id"] = id.toStdString();
    g["text"] = ("text of " + id).toStdString();
    g["source"] = source.toStdString();
    if (!at.isEmpty()) g["at"] = at.toStdString();
    return g;
}

// The book field is the same for every bookmark made here, so a test that tells books apart does
// it by code.
Json bookmark(const QString& id, const QString& code, const QString& num, qint64 pid, const QString& at = {}) {
    Json b = Json::object();
    b["id"] = id.toStdString();
    b["code"] = code.toStdString();
    b["book"] = "Some_Book";
    b["num"] = num.toStdString();
    b["pid"] = pid;
    b["text"] = ("paragraph " + id).toStdString();
    if (!at.isEmpty()) b["at"] = at.toStdString();
    return b;
}

// Replaces the whole list and saves it; a second call drops what the first one put in.
void fill(JsonListStore& list, std::vector<Json> items) {
    list.items() = std::move(items);
    list.save();
}

// The browser at the top level over a library with two books, with the gem and bookmark
// libraries and the topics filled by each test.
class GemRow : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        // These three are static, so values from an earlier test in the same process would still
        // be there.
        GemBookmarkState::unfolded() = false;
        GemBookmarkState::lastOpenedKey().reset();
        ShellOpener::pendingSrcFocus().reset();
        gemLibrary().load();
        bookmarkLibrary().load();
        reflectTags().load();
        // Iterates over a copy, because remove() changes the list that tags() gives.
        for (const ReflectTag& t : QList<ReflectTag>(reflectTags().tags()))
            reflectTags().remove(t.id);
        // Emptying comes after load(), so that the saved lists are empty too and no records of an
        // earlier test show up.
        fill(gemLibrary(), {});
        fill(bookmarkLibrary(), {});
        // The row id is kept because tests select this book and give it a paragraph; Kitab is
        // found by its code or title alone.
        hidden = addTitled(QStringLiteral("hp"), QStringLiteral("Hidden Pearls"), QStringLiteral("숨은 진주"));
        addTitled(QStringLiteral("ka"), QStringLiteral("Kitab"), QStringLiteral("키탑"));
    }
    void TearDown() override {
        // The browser goes before the static state is reset and before the base fixture is taken
        // down, and the drained events let its pending work finish first.
        browser.reset();
        drainEvents();
        GemBookmarkState::unfolded() = false;
        GemBookmarkState::lastOpenedKey().reset();
        LibraryOps::TearDown();
    }

    qint64 addTitled(const QString& code, const QString& en, const QString& ko) {
        return sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, en, ko});
    }

    void show(QSize size = QSize(700, 900)) {
        BookBrowserOps ops;
        // Notes each call as code/pid/num, so a bookmark in "ka" at paragraph id 345 with number
        // 12 gives "ka/345/12".
        ops.openBookAtPara = [this](const QString& code, qint64 pid, const QString& num) -> QCoro::Task<> {
            opened << QStringLiteral("%1/%2/%3").arg(code).arg(pid).arg(num);
            co_return;
        };
        browser = std::make_unique<BookBrowser>(ops);
        // Messages need a host in the browser; snack() reads them from there.
        SnackBarHost::install(browser.get());
        browser->resize(size);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        drainEvents();
    }
    void unfold() {
        // A click on the head toggles, so on an open row this helper would fold it. The assertion
        // guards against that.
        ASSERT_FALSE(GemBookmarkState::unfolded());
        click(head());
        ASSERT_TRUE(GemBookmarkState::unfolded());
    }

    // Drains events first so that changes still queued have reached the widgets. Hidden widgets of
    // the same name are passed over, and null means that nothing by that name is on screen.
    template <class T = QWidget> T* visible(const QString& name) const {
        drainEvents();
        for (T* w : browser->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Keeps the order of findChildren(), which cardKeys() and chipTexts() rely on when tests
    // compare sequences.
    template <class T = QWidget> QList<T*> allVisible(const QString& name) const {
        drainEvents();
        QList<T*> out;
        for (T* w : browser->findChildren<T*>(name))
            if (w->isVisible()) out << w;
        return out;
    }
    LibraryCard* head() const { return visible<LibraryCard>(QStringLiteral("libRow-gems")); }
    QString headCounts() const { return visible<QLabel>(QStringLiteral("gbHeadCounts"))->text(); }
    // An empty result means that the holder is not on screen; a holder that is must contain a
    // heading label.
    QString textIn(const QString& holder) const {
        QWidget* w = visible(holder);
        return w ? w->findChild<QLabel*>(QStringLiteral("gbHeadingText"))->text() : QString();
    }
    // Item keys of the cards shown, top to bottom.
    QStringList cardKeys() const {
        QStringList out;
        for (QWidget* card : allVisible(QStringLiteral("gbCard")))
            out << card->property("itemKey").toString();
        return out;
    }
    // Keys are "gem:" or "bm:" followed by the record's id. A card that is folded away, filtered
    // out or beyond the cut gives null.
    QWidget* card(const QString& key) const {
        for (QWidget* c : allVisible(QStringLiteral("gbCard")))
            if (c->property("itemKey").toString() == key) return c;
        return nullptr;
    }
    // Finds chips in the topic line above the cards. The chips on the cards have another object
    // name and are not matched.
    QToolButton* chip(const QString& tagId) const {
        for (auto* c : allVisible<QToolButton>(QStringLiteral("gbTopicChip")))
            if (c->property("tagId").toString() == tagId) return c;
        return nullptr;
    }
    QStringList chipTexts() const {
        QStringList out;
        for (auto* c : allVisible<QToolButton>(QStringLiteral("gbTopicChip")))
            out << c->text();
        return out;
    }
    static void click(QWidget* w) {
        ASSERT_TRUE(w);
        // Clicks at the middle of the width but at most 8 pixels down: a card 100 high is hit at y
        // 8, a chip 10 high at y 5.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, std::min(8, w->height() / 2)));
        drainEvents();
    }
    QString snack() const { return snackText(browser.get()); }
    // The filter belongs to an object under the browser, so this needs show() first and its answer
    // ends with that browser, unlike the static flags.
    GemBookmarkState* state() const { return browser->findChild<GemBookmarkState*>(); }

    qint64 hidden = 0;
    std::unique_ptr<BookBrowser> browser;
    QStringList opened;
};

TEST_F(GemRow, ThirtyOneGemsShowThirtyCardsUntilMoreIsPressed) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    std::vector<Json> gems;
    // The days run from 01 for g0 to 31 for g30, so newest first puts g30 on top and leaves g0 as
    // the one card past the cut of 30.
    for (int i = 0; i < 31; ++i)
        gems.push_back(gem(QStringLiteral("g%1").arg(i), QStringLiteral("Kitab §%1").arg(i),
                           QStringLiteral("2024-01-%1T10:00:00").arg(i + 1, 2, 10, QLatin1Char('0'))));
    fill(gemLibrary(), gems);
    show();
    EXPECT_EQ(visible<QLabel>(QStringLiteral("gbHeadTitle"))->text(), QStringLiteral("보석글 · 책갈피"));
    EXPECT_EQ(headCounts(), QStringLiteral("\U0001F48E 31 · \U0001F516 0"));
    EXPECT_TRUE(cardKeys().isEmpty()) << "folded at first";
    ASSERT_TRUE(visible(QStringLiteral("gbArrowDown")));
    unfold();
    EXPECT_TRUE(visible(QStringLiteral("gbArrowUp")));
    const QStringList first = cardKeys();
    ASSERT_EQ(first.size(), 30);
    EXPECT_EQ(first.first(), QStringLiteral("gem:g30")) << "newest first";
    EXPECT_EQ(first.last(), QStringLiteral("gem:g1"));
    EXPECT_EQ(textIn(QStringLiteral("gbGemsHeading")), QStringLiteral("보석글 31")) << "the count before the cut";
    EXPECT_EQ(textIn(QStringLiteral("gbBookmarksHeading")), QStringLiteral("책갈피 0"));
    EXPECT_FALSE(visible(QStringLiteral("gbMoreBookmarks")));
    auto* more = visible<QToolButton>(QStringLiteral("gbMoreGems"));
    ASSERT_TRUE(more);
    // The number on the button is what the cut holds back: 31 gems less the 30 shown.
    EXPECT_EQ(more->text(), QStringLiteral("더 보기 (+1)"));
    QTest::mouseClick(more, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(cardKeys().size(), 31);
    EXPECT_EQ(cardKeys().last(), QStringLiteral("gem:g0"));
    EXPECT_FALSE(visible(QStringLiteral("gbMoreGems")));

    // Folding hides the cards; a new screen starts with the cut again, still unfolded.
    click(head());
    EXPECT_TRUE(cardKeys().isEmpty());
    click(head());
    EXPECT_EQ(cardKeys().size(), 31) << "the flag lasts while the screen does";
    // The unfolded flag is static and survives the browser, while the pressed "more" is forgotten
    // with it.
    browser.reset();
    drainEvents();
    show();
    EXPECT_EQ(cardKeys().size(), 30);
}

TEST_F(GemRow, RecordsWithoutATimeComeFirstThenNewestFirst) {
    Json odd = gem(QStringLiteral("null"), QStringLiteral("x"));
    // Present but null, so that it differs from the record "none", which has no such key. Both
    // count as having no time and keep their stored order between them.
    odd["at"] = nullptr;
    fill(gemLibrary(), {gem(QStringLiteral("old"), QStringLiteral("x"), QStringLiteral("2023-12-31T00:00:00")),
                         gem(QStringLiteral("none"), QStringLiteral("x")),
                         gem(QStringLiteral("new"), QStringLiteral("x"), QStringLiteral("2024-03-01T00:00:00")),
                         odd,
                         gem(QStringLiteral("mid"), QStringLiteral("x"), QStringLiteral("2024-01-02T00:00:00"))});
    // Both bookmarks are older than most of the gems, and they still come last: the sections are
    // sorted one by one, with the gems first.
    fill(bookmarkLibrary(),
          {bookmark(QStringLiteral("b1"), QStringLiteral("hp"), QStringLiteral("1"), 1, QStringLiteral("2020-01-01")),
           bookmark(QStringLiteral("b2"), QStringLiteral("hp"), QStringLiteral("2"), 2, QStringLiteral("2021-01-01"))});
    show();
    unfold();
    EXPECT_EQ(cardKeys(), (QStringList{QStringLiteral("gem:none"), QStringLiteral("gem:null"), QStringLiteral("gem:new"),
                                       QStringLiteral("gem:mid"), QStringLiteral("gem:old"), QStringLiteral("bm:b2"),
                                       QStringLiteral("bm:b1")}));
}

TEST_F(GemRow, ATopicChipFiltersBothSectionsAndKeepsItsOwnCount) {
    fill(gemLibrary(), {gem(QStringLiteral("g1"), QStringLiteral("Kitab §1"), QStringLiteral("2024-01-03")),
                         gem(QStringLiteral("g2"), QStringLiteral("Kitab §2"), QStringLiteral("2024-01-02")),
                         gem(QStringLiteral("g3"), QStringLiteral("Kitab §3"), QStringLiteral("2024-01-01"))});
    fill(bookmarkLibrary(), {bookmark(QStringLiteral("b1"), QStringLiteral("hp"), QStringLiteral("4"), 4),
                              bookmark(QStringLiteral("b2"), QStringLiteral("hp"), QStringLiteral("5"), 5)});
    show();
    unfold();
    EXPECT_FALSE(visible(QStringLiteral("gbTopicChips"))) << "no topics linked, no chip line";

    // Met first in g1, but counted less: the busier topic comes first.
    const QString calm = reflectTags().add(QStringLiteral("calm")).id;
    const QString hope = reflectTags().add(QStringLiteral("hope")).id;
    const QString gone = reflectTags().add(QStringLiteral("gone")).id;
    // Hope ends up on g1, g2 and b1, which makes 3, and calm on g1 alone, which makes 1. The line
    // is ordered by these counts, although calm is the first topic of the first gem.
    reflectTags().setTags(QStringLiteral("gem:g1"), {calm, hope});
    reflectTags().setTags(QStringLiteral("gem:g2"), {hope});
    reflectTags().setTags(QStringLiteral("bm:b1"), {hope, gone});
    // Removed after it was linked, so that the topic had been in use on b1 before it disappeared.
    reflectTags().remove(gone);
    drainEvents();
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("# hope 3"), QStringLiteral("# calm 1")}))
        << "a deleted topic is not counted";

    click(chip(hope));
    // The records without the topic, g3 and b2, are gone from both sections.
    EXPECT_EQ(cardKeys(), (QStringList{QStringLiteral("gem:g1"), QStringLiteral("gem:g2"), QStringLiteral("bm:b1")}));
    EXPECT_EQ(headCounts(), QStringLiteral("\U0001F48E 2 · \U0001F516 1"));
    EXPECT_EQ(textIn(QStringLiteral("gbGemsHeading")), QStringLiteral("Gems 2"));
    EXPECT_EQ(textIn(QStringLiteral("gbBookmarksHeading")), QStringLiteral("Bookmarks 1"));
    // The chips keep counting over all records. Were they counted after the filter, calm would
    // still say 1, but choosing calm would bring hope down from 3.
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("# hope 3"), QStringLiteral("# calm 1")}));
    EXPECT_TRUE(chip(hope)->isChecked());
    EXPECT_FALSE(chip(calm)->isChecked());
    ASSERT_TRUE(visible<QLabel>(QStringLiteral("gbFilterText")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("gbFilterText"))->text(), QStringLiteral("Tag: hope"));

    // Another chip takes over; the selected one again clears; the close button clears too.
    click(chip(calm));
    EXPECT_EQ(cardKeys(), (QStringList{QStringLiteral("gem:g1")}));
    // Clicking the chip that is already selected takes the filter away, so all five records are
    // back.
    click(chip(calm));
    EXPECT_EQ(cardKeys().size(), 5);
    EXPECT_FALSE(visible(QStringLiteral("gbFilterLine")));
    click(chip(hope));
    click(visible(QStringLiteral("gbFilterClear")));
    EXPECT_EQ(cardKeys().size(), 5);

    // A topic chip on a card filters as well.
    QWidget* onCard = card(QStringLiteral("gem:g2"))->findChild<QWidget*>(QStringLiteral("reflectTagChip"));
    click(onCard);
    EXPECT_EQ(state()->topicFilter(), std::optional<QString>(hope));
    EXPECT_EQ(cardKeys().size(), 3);

    // The topic is deleted elsewhere: everything shows, the stored filter stays.
    reflectTags().remove(hope);
    drainEvents();
    EXPECT_EQ(cardKeys().size(), 5);
    // A filter whose topic no longer exists must not hide anything, or the cards would stay away
    // with no filter line to clear it.
    EXPECT_EQ(headCounts(), QStringLiteral("\U0001F48E 3 · \U0001F516 2"));
    EXPECT_FALSE(visible(QStringLiteral("gbFilterLine")));
    EXPECT_EQ(state()->topicFilter(), std::optional<QString>(hope));
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("# calm 1")}));
}

TEST_F(GemRow, GemsOpenTheirBookOrSayTheBookIsMissing) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The source text is all that ties a gem to a book. "Hidden_Pearls §7 (p. 2)" has to match the
    // title "Hidden Pearls" despite the underscore, and give 7 as the number without the page.
    fill(gemLibrary(), {gem(QStringLiteral("found"), QStringLiteral("Hidden_Pearls §7 (p. 2)"), QStringLiteral("2024-02-01")),
                         gem(QStringLiteral("lost"), QStringLiteral("Nowhere §3"), QStringLiteral("2024-01-01"))});
    show();
    unfold();
    QWidget* found = card(QStringLiteral("gem:found"));
    QWidget* lost = card(QStringLiteral("gem:lost"));
    ASSERT_TRUE(found && lost);
    // Joins the glyph's name and its ARGB colour in upper case hex, so one comparison covers both.
    auto glyphOf = [](QWidget* c) {
        QLabel* g = c->findChild<QLabel*>(QStringLiteral("gbCardGlyph"));
        return g->property("glyph").toString() + QLatin1Char('/') +
               QString::number(g->property("glyphColour").toUInt(), 16).toUpper();
    };
    EXPECT_EQ(glyphOf(found), QStringLiteral("link/FF2E7D32"));
    EXPECT_EQ(glyphOf(lost), QStringLiteral("diamond/FF9AA5AB"));

    // The gem without a book is clicked first, while nothing has been opened yet, so the checks
    // below can show that a failed click leaves no trace.
    click(lost);
    EXPECT_EQ(snack(), QStringLiteral("이 글의 책을 서재에서 찾지 못했습니다"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(ShellOpener::pendingSrcFocus().has_value());
    EXPECT_FALSE(GemBookmarkState::lastOpenedKey().has_value());

    click(found);
    // A gem knows the paragraph's number but not its id, so the id passed on is 0 and the number
    // has to find the place.
    EXPECT_EQ(opened, QStringList{QStringLiteral("hp/0/7")});
    EXPECT_EQ(GemBookmarkState::lastOpenedKey(), std::optional<QString>(QStringLiteral("gem:found")));
    ASSERT_TRUE(ShellOpener::pendingSrcFocus().has_value());
    // The pending focus carries the card's key along with the number, which ties the place being
    // opened to the card it was opened from.
    EXPECT_EQ(ShellOpener::pendingSrcFocus()->anchorKey, QStringLiteral("gem:found"));
    EXPECT_EQ(ShellOpener::pendingSrcFocus()->num, QStringLiteral("7"));
}

TEST_F(GemRow, BookmarksOutsideTheLibraryAreMarkedAndDoNotOpen) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    Json here = bookmark(QStringLiteral("here"), QStringLiteral("ka"), QStringLiteral("12"), 345, QStringLiteral("2024-02-01"));
    here["label"] = "my note";
    // "ka" is the code of a book in the library and "zz" is not. That difference alone decides the
    // glyph, the warning and whether the card opens.
    fill(bookmarkLibrary(),
          {here, bookmark(QStringLiteral("away"), QStringLiteral("zz"), QStringLiteral("3"), 9, QStringLiteral("2024-01-01"))});
    show();
    unfold();
    QWidget* in = card(QStringLiteral("bm:here"));
    QWidget* out = card(QStringLiteral("bm:away"));
    ASSERT_TRUE(in && out);
    QLabel* glyph = out->findChild<QLabel*>(QStringLiteral("gbCardGlyph"));
    EXPECT_EQ(glyph->property("glyph").toString(), QStringLiteral("link_off"));
    EXPECT_EQ(glyph->property("glyphColour").toUInt(), 0xFFB0413Eu);
    ASSERT_TRUE(out->findChild<QLabel*>(QStringLiteral("gbCardWarning")));
    EXPECT_EQ(out->findChild<QLabel*>(QStringLiteral("gbCardWarning"))->text(), QStringLiteral("서재에 없음"));
    // The card in the library has a label and no warning, the other one a warning and no label, so
    // each part is checked both present and absent.
    EXPECT_FALSE(in->findChild<QLabel*>(QStringLiteral("gbCardWarning")));
    EXPECT_EQ(in->findChild<QLabel*>(QStringLiteral("gbCardGlyph"))->property("glyph").toString(), QStringLiteral("bookmark"));
    EXPECT_EQ(in->findChild<QLabel*>(QStringLiteral("gbCardLabel"))->text(), QStringLiteral("my note"));
    EXPECT_FALSE(out->findChild<QLabel*>(QStringLiteral("gbCardLabel")));

    click(out);
    EXPECT_EQ(snack(), QStringLiteral("이 책이 지금 서재에 없습니다"));
    EXPECT_TRUE(opened.isEmpty());

    click(in);
    // Unlike a gem, a bookmark passes its paragraph id on together with the number.
    EXPECT_EQ(opened, QStringList{QStringLiteral("ka/345/12")});
    EXPECT_EQ(GemBookmarkState::lastOpenedKey(), std::optional<QString>(QStringLiteral("bm:here")));
    ASSERT_TRUE(ShellOpener::pendingSrcFocus().has_value());
    // The bookmark's own label becomes the text of the focus, with the bookmark sign before it.
    EXPECT_EQ(ShellOpener::pendingSrcFocus()->focusLabel, QStringLiteral("\U0001F516 my note"));
}

TEST_F(GemRow, RecordsWithMissingOrOddFieldsStillShowAndOpen) {
    // The code is made of digits so that the record below can hold it as a number.
    addTitled(QStringLiteral("77"), QStringLiteral("Numbers"), QStringLiteral("숫자"));
    // The types are swapped on purpose: id and code are numbers, pid is a string, and num is
    // absent. The values still have to come out as "5", "77" and 12, with an empty number at the
    // end of "77/12/".
    Json odd = Json::object();
    odd["id"] = 5;
    odd["code"] = 77;
    odd["pid"] = "12";
    // A gem with no fields has an empty id, hence the key "gem:", and no source to find a book by.
    fill(gemLibrary(), {Json::object()});
    fill(bookmarkLibrary(), {odd});
    show();
    unfold();
    EXPECT_EQ(cardKeys(), (QStringList{QStringLiteral("gem:"), QStringLiteral("bm:5")}));
    click(card(QStringLiteral("bm:5")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("77/12/")});
    click(card(QStringLiteral("gem:")));
    EXPECT_EQ(snack(), QStringLiteral("Could not find this passage\u2019s book in the library"));
}

// A paragraph bookmarked in the reader reaches the row's list through the bookmark copy: a start makes
// that copy with the row folded, so its head counts the bookmark before anything is unfolded.
TEST_F(GemRow, TheFoldedHeadCountsBookmarksMadeInTheReader) {
    const qint64 para = sql().insert(
        QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) VALUES (?, '1', 'E', '한', 0)"),
        {hidden});
    // The service has to have its table in this test's database before a bookmark can be toggled
    // in it.
    ParagraphExtrasService::instance().ensureTableAndReload(*sessionDatabase());
    ASSERT_TRUE(ParagraphExtrasService::instance().toggleBookmark(para, QStringLiteral("mine")));
    show();
    ASSERT_FALSE(GemBookmarkState::unfolded());
    // The copy is made some time after the start, so the test waits for the count instead of
    // reading it once. The bookmark list was emptied in SetUp, so the 1 can come from nowhere but
    // the reader's bookmark.
    EXPECT_TRUE(QTest::qWaitFor([&] { return headCounts() == QStringLiteral("\U0001F48E 0 · \U0001F516 1"); }, 15000))
        << headCounts().toStdString();
    EXPECT_FALSE(GemBookmarkState::unfolded()) << "counting does not unfold";
}

TEST_F(GemRow, TheBooksAreReadWhenTheRowUnfoldsNotBefore) {
    // No book has the code "new" yet, so the first unfolding marks the card as missing.
    fill(bookmarkLibrary(), {bookmark(QStringLiteral("late"), QStringLiteral("new"), QStringLiteral("1"), 1)});
    show();
    unfold();
    EXPECT_TRUE(card(QStringLiteral("bm:late"))->findChild<QLabel*>(QStringLiteral("gbCardWarning")));
    // Imported while the row stays open: still missing until the next unfolding.
    addTitled(QStringLiteral("new"), QStringLiteral("New"), QStringLiteral("새"));
    // The same bookmark is saved again to make the row take in a changed list. The warning staying
    // shows that a change of the list does not read the books again.
    fill(bookmarkLibrary(), {bookmark(QStringLiteral("late"), QStringLiteral("new"), QStringLiteral("1"), 1)});
    drainEvents();
    EXPECT_TRUE(card(QStringLiteral("bm:late"))->findChild<QLabel*>(QStringLiteral("gbCardWarning")));
    // Two clicks fold the row and unfold it, and the second one reads the books anew.
    click(head());
    click(head());
    EXPECT_FALSE(card(QStringLiteral("bm:late"))->findChild<QLabel*>(QStringLiteral("gbCardWarning")));
}

TEST_F(GemRow, InSelectionModeOnlyTheTopicButtonsWork) {
    fill(gemLibrary(), {gem(QStringLiteral("g1"), QStringLiteral("Kitab §1"))});
    const QString calm = reflectTags().add(QStringLiteral("calm")).id;
    reflectTags().setTags(QStringLiteral("gem:g1"), {calm});
    show();
    unfold();
    // Selecting one book is enough to put the browser into selection mode.
    browser->setSelection({hidden}, {}, {});
    drainEvents();
    ASSERT_TRUE(browser->selecting());
    click(head());
    EXPECT_TRUE(GemBookmarkState::unfolded()) << "the head does not fold";
    click(card(QStringLiteral("gem:g1")));
    EXPECT_TRUE(opened.isEmpty());
    // A click that only selects must not mark the card as last opened, or the next screen would
    // scroll to it.
    EXPECT_EQ(GemBookmarkState::lastOpenedKey(), std::nullopt);
    click(chip(calm));
    EXPECT_EQ(state()->topicFilter(), std::optional<QString>(calm)) << "topic chips stay active";
    // Checked just before the button is pressed, so that the picker found afterwards must come
    // from that click.
    EXPECT_FALSE(browser->findChild<ReflectTagPicker*>());
    QTest::mouseClick(card(QStringLiteral("gem:g1"))->findChild<QToolButton*>(QStringLiteral("gbTagButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->findChild<ReflectTagPicker*>() != nullptr; }, 15000));

    browser->exitSelection();
    drainEvents();
    // The same click that did nothing in selection mode folds the row again once the mode has
    // ended.
    click(head());
    EXPECT_FALSE(GemBookmarkState::unfolded());
}

TEST_F(GemRow, ANewScreenBringsTheLastOpenedCardIntoView) {
    std::vector<Json> gems;
    // The days count down from 30, so g0 is the newest and the cards stand in the order of their
    // numbers. That puts g15 sixteenth, well below the first screen but within the cut of 30.
    for (int i = 0; i < 20; ++i)
        gems.push_back(gem(QStringLiteral("g%1").arg(i), QStringLiteral("Kitab §%1").arg(i),
                           QStringLiteral("2024-01-%1").arg(30 - i, 2, 10, QLatin1Char('0'))));
    fill(gemLibrary(), gems);
    // Set before show(), because this test is about what a new screen does with state that an
    // earlier one left behind.
    GemBookmarkState::unfolded() = true;
    GemBookmarkState::lastOpenedKey() = QStringLiteral("gem:g15");
    show(QSize(700, 600));
    auto* area = qobject_cast<QScrollArea*>(browser->body());
    ASSERT_TRUE(area);
    QWidget* target = card(QStringLiteral("gem:g15"));
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->property("gbScrollTarget").toBool());
    EXPECT_FALSE(card(QStringLiteral("gem:g14"))->property("gbScrollTarget").toBool());
    // The card's top should rest a fifth of the way down the viewport: with a viewport 500 high
    // and the card at 1600, the bar belongs at 1500.
    const int wanted = target->mapTo(area->widget(), QPoint()).y() - int(area->viewport()->height() * 0.2);
    ASSERT_GT(wanted, 0);
    // The scrolling may come after the first layout, so the value is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->value() == wanted; }, 15000))
        << area->verticalScrollBar()->value() << " vs " << wanted;
}

TEST_F(GemRow, AmongTilesTheRowScrollsInAnAreaOfAtMostNearlyHalfTheWindow) {
    std::vector<Json> gems;
    for (int i = 0; i < 12; ++i)
        gems.push_back(gem(QStringLiteral("g%1").arg(i), QStringLiteral("Kitab §%1").arg(i)));
    fill(gemLibrary(), gems);
    // Must be set before show(), so that the browser is built with the grid of tiles from the
    // start.
    BookBrowser::tiles() = true;
    show(QSize(900, 700));
    auto* area = visible<QScrollArea>(QStringLiteral("gbArea"));
    ASSERT_TRUE(area);
    EXPECT_LT(area->height(), 120) << "folded, the area is as small as the head";
    unfold();
    // Looked up again after unfolding instead of trusting the earlier pointer, since the row may
    // have been built anew.
    area = visible<QScrollArea>(QStringLiteral("gbArea"));
    ASSERT_TRUE(area);
    // For a window 700 high the limit is 315 pixels. The lower bound of 200 below makes sure that
    // the area really grew and did not merely stay under the limit.
    EXPECT_LE(area->height(), int(700 * 0.45));
    EXPECT_GT(area->height(), 200);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the cards scroll inside the area";
    EXPECT_TRUE(visible(QStringLiteral("libTiles"))) << "the grid keeps the rest";
    EXPECT_TRUE(browser->grab().toImage().save(screenshotFolder() + QStringLiteral("/gem_bookmark_tiles.png")));
}

TEST_F(GemRow, UnfoldedRowPicture) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    Json g1 = gem(QStringLiteral("g1"), QStringLiteral("Hidden_Pearls §7"), QStringLiteral("2024-02-01"));
    // Long enough to need more than four lines at this width, so the saved picture shows where the
    // card cuts the text.
    g1["text"] = "영혼의 벗이여, 마음속 정원에 사랑과 기쁨의 장미 말고는 아무것도 심지 말라. 이 말씀은 길고 길어서 "
                 "네 줄을 넘어 잘려야 하며, 그 끝에 줄임표가 붙는지 보려고 더 길게 써 둔 글이다. 한 번 더 이어 "
                 "쓰고 또 이어 써서 확실히 네 줄을 넘긴다. 그래도 모자랄까 하여 한 문장을 더 붙이고, 또 한 문장을 더 "
                 "붙여서 다섯째 줄까지 가도록 한다. 마지막으로 이 문장이 보이면 자르기가 틀린 것이다.";
    fill(gemLibrary(), {g1, gem(QStringLiteral("g2"), QStringLiteral("Nowhere §3"), QStringLiteral("2024-01-01"))});
    Json b1 = bookmark(QStringLiteral("b1"), QStringLiteral("ka"), QStringLiteral("12"), 3, QStringLiteral("2024-01-05"));
    b1["label"] = "아침 묵상";
    fill(bookmarkLibrary(), {b1, bookmark(QStringLiteral("b2"), QStringLiteral("zz"), QStringLiteral("4"), 5)});
    const QString calm = reflectTags().add(QStringLiteral("평온")).id;
    // The gem and the bookmark share one topic, which is what makes the line of linked items
    // appear on the gem's card.
    reflectTags().setTags(QStringLiteral("gem:g1"), {calm});
    reflectTags().setTags(QStringLiteral("bm:b1"), {calm});
    show(QSize(560, 1000));
    unfold();
    QWidget* row = visible(QStringLiteral("gbRow"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(card(QStringLiteral("gem:g1"))->findChild<QWidget*>(QStringLiteral("linkedItemsRow")));
    const QString path = screenshotFolder() + QStringLiteral("/gem_bookmark_row.png");
    EXPECT_TRUE(row->grab().toImage().save(path)) << path.toStdString();
}

// The line of items that share a topic, on its own.
class LinkedItems : public GemRow {};

TEST_F(LinkedItems, CountsAllShowsEightAndOpensTheChipsItem) {
    std::vector<Json> gems;
    // Only g1 names a book that exists, so the first two linked items of g0 are one that opens and
    // one that does not.
    for (int i = 0; i < 10; ++i)
        gems.push_back(gem(QStringLiteral("g%1").arg(i), i == 1 ? QStringLiteral("Kitab §4") : QStringLiteral("Nowhere §1")));
    fill(gemLibrary(), gems);
    fill(bookmarkLibrary(), {bookmark(QStringLiteral("b1"), QStringLiteral("hp"), QStringLiteral("2"), 2)});
    const QString calm = reflectTags().add(QStringLiteral("calm")).id;
    const QString other = reflectTags().add(QStringLiteral("other")).id;
    for (int i = 0; i < 10; ++i)
        reflectTags().setTags(QStringLiteral("gem:g%1").arg(i), {calm});
    // The bookmark is the sole holder of its topic, so it has nothing to be linked with.
    reflectTags().setTags(QStringLiteral("bm:b1"), {other});

    QWidget screen;
    SnackBarHost::install(&screen);
    screen.resize(400, 300);
    screen.show();
    // With nothing to show the function gives no widget at all, so callers have to check for null
    // before they place the row.
    EXPECT_EQ(linkedItemsRow(&screen, QStringLiteral("bm:b1"), Qt::red, &screen), nullptr) << "nothing shares its topic";
    EXPECT_EQ(linkedItemsRow(&screen, QStringLiteral("gem:none"), Qt::red, &screen), nullptr);

    QWidget* row = linkedItemsRow(&screen, QStringLiteral("gem:g0"), Qt::red, &screen);
    ASSERT_TRUE(row);
    // Ten gems have the topic, and g0 itself is left out, which makes 9. Eight of them get a chip
    // and the ninth is told by "+1".
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("linkedItemsHead"))->text(), QStringLiteral("Linked items 9"));
    const QList<QToolButton*> chips = row->findChildren<QToolButton*>(QStringLiteral("linkedItem"));
    ASSERT_EQ(chips.size(), 8);
    EXPECT_EQ(chips.first()->property("itemKey").toString(), QStringLiteral("gem:g1")) << "itself left out";
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("linkedItemsRest"))->text(), QStringLiteral("+1"));

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The texts are taken when the row is made, so a second row is built after the change of
    // language.
    QWidget* ko = linkedItemsRow(&screen, QStringLiteral("gem:g0"), Qt::red, &screen);
    EXPECT_EQ(ko->findChild<QLabel*>(QStringLiteral("linkedItemsHead"))->text(), QStringLiteral("함께 걸린 글 9"));

    // With the home page's hook: a matched item opens, an unmatched one says so.
    QStringList calls;
    FakeShellOpener shell{ShellReach::para};
    shell.onPara = [&calls](const QString& code, qint64 pid, const QString& num) -> QCoro::Task<> {
        calls << QStringLiteral("%1/%2/%3").arg(code).arg(pid).arg(num);
        co_return;
    };
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    ko->show();
    const QList<QToolButton*> koChips = ko->findChildren<QToolButton*>(QStringLiteral("linkedItem"));
    QTest::mouseClick(koChips[0], Qt::LeftButton);
    drainEvents();
    // The gem has no paragraph id, so the hook gets 0 for it and the 4 from its source.
    EXPECT_EQ(calls, QStringList{QStringLiteral("ka/0/4")});
    QTest::mouseClick(koChips[1], Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(SnackBarHost::of(&screen)->current());
    EXPECT_EQ(SnackBarHost::of(&screen)->current()->message(), QStringLiteral("이 글의 책을 서재에서 찾지 못했습니다"));
    // Still the one call from the first chip: the unmatched item led to a message and did not
    // reach the hook.
    EXPECT_EQ(calls.size(), 1);
}

} // namespace
} // namespace zelvora::test
