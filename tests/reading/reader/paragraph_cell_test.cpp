/*
 * Drives paragraph cells of the reader against a real per-test database and checks both what they
 * draw and what they write back. A test stores a paragraph, builds a cell from it and a shared
 * view state, acts through the cell's methods, buttons or mouse events, and then reads the result
 * from the services or from a second cell. Those services are process-wide instances, so tests set
 * a known value first or compare with a count taken earlier. The last two tests exercise the
 * column split by itself, without the fixture or any cell.
 */
#include "reader_fixture.h"
#include "platform/standard_folders.h"
#include "services/reading/daily_reading_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/writing/ref_tray_service.h"
#include "services/reading/scripture_ui_tr.h"
#include "services/glossary/translit_ruby_dict.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/reader_place.h"
#include "ui/reader/daily_reading_chip.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

class CellTest : public ReaderFixture {
  protected:
    // The base set-up has to run first, because addBook inserts through the database that it
    // opens.
    void SetUp() override {
        ReaderFixture::SetUp();
        book = addBook(QStringLiteral("hp"));
    }

    // Inserts a row and returns a struct with the same id, number and texts, so services that look
    // up by id and cells that read the struct see the same paragraph. Unless a test passes a
    // number, its paragraphs all carry "12", so they can be told apart by id and not by number.
    Paragraph para(const QString& en, const QString& ko, std::optional<QString> number = QStringLiteral("12")) {
        const qint64 id = addParagraph(book.id, int(++_order), en, ko, std::nullopt, number);
        Paragraph p;
        p.id = id;
        p.bookId = book.id;
        p.number = number;
        p.bodyEn = en;
        p.bodyKo = ko;
        return p;
    }

    // Each call returns a separate state object, while all of them point to the fixture's one ruby
    // cache. The cache is a plain member held by raw pointer, so a cell built from this state must
    // not outlive the test object.
    std::shared_ptr<ParagraphCellShared> shared(bool sideBySide = false) {
        auto s = std::make_shared<ParagraphCellShared>();
        s->book = book;
        s->sideBySide = sideBySide;
        s->primary = Qt::black;
        s->secondary = Qt::darkGray;
        s->rubyCache = &cache;
        return s;
    }

    Book book;
    RubySpanCache cache;

  private:
    // Incremented before use, so the first paragraph of a test gets order 1 and later ones keep
    // the order in which they were created.
    qint64 _order = 0;
};

// The user translation wins and is trimmed. A translation of spaces counts as none, so the second
// paragraph falls back to the stored Korean, which is trimmed as well: "  빛  " becomes "빛".
TEST_F(CellTest, FinalTextIsTheUserTranslationElseTheStoredKorean) {
    const Paragraph own = para(QStringLiteral("Light"), QStringLiteral("  빛  "));
    ParagraphExtrasService::instance().setUserNote(own.id, QStringLiteral("  나의 번역  "));
    EXPECT_EQ(paragraphFinalText(own), QStringLiteral("나의 번역"));

    const Paragraph blank = para(QStringLiteral("Light"), QStringLiteral("  빛  "));
    ParagraphExtrasService::instance().setUserNote(blank.id, QStringLiteral("   "));
    EXPECT_EQ(paragraphFinalText(blank), QStringLiteral("빛"));
    EXPECT_EQ(finalTextLanguage(), QStringLiteral("ko"));
}

TEST_F(CellTest, DisplayTranslationHasNoFallbackAndShowsPendingThenBadge) {
    const Paragraph cached = para(QStringLiteral("The sun rises."), QStringLiteral("해가 뜬다."));
    const Paragraph waiting = para(QStringLiteral("The moon sets."), QStringLiteral("달이 진다."));
    ParagraphExtrasService::instance().setUserNote(waiting.id, QStringLiteral("사용자 번역"));
    // The book's cache file of the Japanese display translation holds only the first paragraph.
    const QString file = StandardFolders::applicationSupport() + QStringLiteral("/scripture_ui_tr/ja/") +
                         QString::number(book.id) + QStringLiteral(".json");
    // The folder for the Japanese cache does not have to exist yet, and QFile does not create
    // missing folders when it opens a file for writing.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{QString::number(cached.id), QStringLiteral("日が昇る。")}}).toJson());
    // Closing flushes the buffered JSON, so whoever reads the file next finds it complete.
    f.close();
    // Switching to Japanese makes the display translation the final text. From here on the
    // language is "ja", and the Korean body no longer counts as final text.
    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    ASSERT_TRUE(ScriptureUiTr::active());
    EXPECT_EQ(finalTextLanguage(), QStringLiteral("ja"));

    auto s = shared();
    {
        // This cell lives only inside the block. It shows the waiting state: English is there, the
        // final text is empty, a label says that translation is under way, and there is no badge
        // yet.
        ParagraphCell before(cached, s);
        EXPECT_TRUE(before.pending()) << "the cache is not read yet";
        EXPECT_TRUE(before.finalText().isEmpty());
        ASSERT_NE(before.pendingLabel(), nullptr);
        EXPECT_EQ(before.pendingLabel()->text(), L10nService::instance().tr(QStringLiteral("readerAiTranslating")));
        EXPECT_EQ(before.englishText(), QStringLiteral("The sun rises."));
        EXPECT_EQ(before.badge(), nullptr);
    }
    // The cache arrives asynchronously, so the event loop has to run until the text can be looked
    // up. Checking straight away would still find nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ScriptureUiTr::instance().cachedTextOf(QStringLiteral("ja"), book.id,
                                                                                     cached.id)
                                             .has_value(); }));
    // A new cell built with the same shared state now finds the cached text, so the pending state
    // is gone and the badge appears.
    ParagraphCell after(cached, s);
    EXPECT_FALSE(after.pending());
    EXPECT_EQ(after.finalText(), QStringLiteral("日が昇る。"));
    ASSERT_NE(after.badge(), nullptr);
    EXPECT_EQ(after.badge()->text(), QStringLiteral("EI"));

    // Neither the user translation nor body_ko stands in while the translation is missing.
    EXPECT_EQ(paragraphFinalText(waiting), QString());
    // The locale lives in a process-wide service and would otherwise stay Japanese after this
    // test.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(CellTest, BlankInThisViewDrawsNothing) {
    const Paragraph p = para(QStringLiteral("  "), QStringLiteral("빛"));
    auto s = shared();
    // With the final text hidden, the English alone decides whether the cell is blank. It is just
    // two spaces here, so the cell takes no height and has no bookmark button, although the Korean
    // has text.
    s->showFinal = false;
    ParagraphCell cell(p, s);
    EXPECT_TRUE(cell.isBlank());
    EXPECT_EQ(cell.heightForWidth(400), 0);
    EXPECT_EQ(cell.bookmarkButton(), nullptr);
}

TEST_F(CellTest, HighlightLanguageFollowsWhereTheSelectionIs) {
    // "Word" appears in both texts on purpose, while "light" is only in the English and "말씀" only
    // in the Korean.
    const Paragraph p = para(QStringLiteral("The Word of God is light."), QStringLiteral("하나님의 말씀 Word 빛이라"));
    ParagraphCell cell(p, shared());
    struct Case {
        QString selection;
        QString colour;
        QString item;
        WqmHighlight want;
    };
    // The stored quote is trimmed, so " light " is saved as "light". The language comes from the
    // text that contains the quote, and English takes precedence when both do, which is why "Word"
    // is saved as "en".
    const Case cases[] = {
        {QStringLiteral(" light "), QStringLiteral("g"), QStringLiteral("wqmHlGreen"),
         WqmHighlight::make(QStringLiteral("light"), QStringLiteral("g"), QStringLiteral("en"))},
        {QStringLiteral("말씀"), QStringLiteral("p"), QStringLiteral("wqmHlPink"),
         WqmHighlight::make(QStringLiteral("말씀"), QStringLiteral("p"), QStringLiteral("ko"))},
        // Selected in the final text, but the English text holds it too.
        {QStringLiteral("Word"), QStringLiteral("b"), QStringLiteral("wqmHlBlue"),
         WqmHighlight::make(QStringLiteral("Word"), QStringLiteral("b"), QStringLiteral("en"))},
    };
    QList<WqmHighlight> want;
    for (const Case& c : cases) {
        cell.highlightSelection(c.selection, c.colour, c.item);
        want << c.want;
    }
    // Compares the whole list, so the order in which the highlights were added matters too.
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(p.id), want);

    cell.highlightSelection(QStringLiteral("   "), QStringLiteral("y"), QStringLiteral("wqmHlYellow"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(p.id).size(), 3) << "a blank selection adds nothing";

    // Erasing works by containment, not equality: "ligh" is part of the stored quote "light", so
    // that highlight goes, and the other two stay.
    cell.eraseSelection(QStringLiteral("ligh"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(p.id).size(), 2) << "a quote holding it goes";
}

TEST_F(CellTest, HighlightChangesGoToTheSyncedHistory) {
    const Paragraph p = para(QStringLiteral("The Word of God"), QStringLiteral("하나님의 말씀"));
    // The user translation is set before any highlight, because the history rows are expected to
    // carry it as their text.
    ParagraphExtrasService::instance().setUserNote(p.id, QStringLiteral("나의 말씀"));
    KqzBridge::install(*db);
    // The book and the paragraph both get a sync uid before the cell makes any change that should
    // be recorded.
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(book.id));
    KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(p.id));
    ParagraphCell cell(p, shared());
    cell.highlightSelection(QStringLiteral("Word"), QStringLiteral("b"), QStringLiteral("wqmHlBlue"));
    cell.eraseSelection(QStringLiteral("Word"));
    // Sorting by rowid returns the rows in the order they were inserted: the added highlight
    // first, the erased one second.
    const auto rows = db->sql().query(
        QStringLiteral("SELECT status, note, base, text FROM kqz_suggestions ORDER BY rowid"), {});
    ASSERT_EQ(rows.size(), 2);
    auto& l10n = L10nService::instance();
    const QString hl = l10n.tr(QStringLiteral("wqmHighlights"));
    EXPECT_EQ(rows[0].value(QStringLiteral("status")).toString(), QStringLiteral("accepted"));
    EXPECT_EQ(rows[0].value(QStringLiteral("note")).toString(),
              hl + QStringLiteral(" + [") + l10n.tr(QStringLiteral("wqmHlBlue")) + QStringLiteral("] Word"));
    // The removal note uses the minus sign U+2212, not an ASCII hyphen, so a comparison with "-"
    // would fail.
    EXPECT_EQ(rows[1].value(QStringLiteral("note")).toString(), hl + QStringLiteral(" \u2212 Word"));
    // A highlight leaves the wording alone, so base and text of the row are the same user
    // translation.
    EXPECT_EQ(rows[0].value(QStringLiteral("base")).toString(), QStringLiteral("나의 말씀"));
    EXPECT_EQ(rows[0].value(QStringLiteral("text")).toString(), QStringLiteral("나의 말씀"));
}

TEST_F(CellTest, SelectionMenuItemsInOrderAndBookmarkTakesTheSelection) {
    const Paragraph p = para(QStringLiteral("The Word"), QStringLiteral("말씀"));
    ParagraphCell cell(p, shared());
    // The spaces around the selection are deliberate: the bookmark label and the highlight below
    // must both come out as "Word".
    QList<WqmButtonItem> items = cell.selectionExtras(QStringLiteral(" Word "));
    QStringList labels;
    for (const WqmButtonItem& item : items)
        labels << item.label.value_or(QString());
    auto& l10n = L10nService::instance();
    QStringList want;
    // The expected labels go through the same translation lookup as the menu, so the check depends
    // on the keys and their order, not on the Korean wording.
    for (const char* key : {"wqmBookmark", "wqmHlYellow", "wqmHlGreen", "wqmHlBlue", "wqmHlPink", "wqmHlErase"})
        want << l10n.tr(QString::fromLatin1(key));
    EXPECT_EQ(labels, want);

    // The items are addressed by position, which the label check above has just confirmed: 0 is
    // the bookmark and 2 is green, stored as "g".
    items[0].onPressed();
    EXPECT_EQ(ParagraphExtrasService::instance().bookmarkLabel(p.id), std::optional<QString>(QStringLiteral("Word")));
    items[2].onPressed();
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(p.id),
              QList<WqmHighlight>{WqmHighlight::make(QStringLiteral("Word"), QStringLiteral("g"), QStringLiteral("en"))});
}

TEST_F(CellTest, HighlightsShowOnlyInTheirLanguageAndOpenSuggestionShowsTheDiff) {
    const Paragraph p = para(QStringLiteral("light upon light"), QStringLiteral("빛 위의 빛"));
    // No language is passed for this highlight, and it still has to show in the Korean text only.
    ParagraphExtrasService::instance().addHighlight(p.id, WqmHighlight::make(QStringLiteral("빛"), QStringLiteral("y")));
    auto s = shared();
    {
        ParagraphCell cell(p, s);
        ASSERT_NE(cell.finalView(), nullptr);
        ASSERT_NE(cell.englishView(), nullptr);
        // The quote "빛" occurs twice in "빛 위의 빛", yet a single range of one character is expected:
        // one highlight marks one occurrence.
        EXPECT_EQ(cell.finalView()->content().formats.size(), 1);
        EXPECT_EQ(cell.finalView()->content().formats[0].length, 1);
        EXPECT_TRUE(cell.englishView()->content().formats.isEmpty()) << "a Korean highlight stays out of English";
    }
    // The suggestion is keyed by paragraph id in the shared state. A new cell is built afterwards
    // so that its text is composed with the suggestion present.
    s->sugLatest.insert(p.id, QStringLiteral("빛 위에 빛"));
    ParagraphCell diffed(p, s);
    const RubyTextContent& c = diffed.finalView()->content();
    // The diff puts both versions into one string: "빛 " is kept, "위의" is removed, "위에" is added
    // and " 빛" is kept, which gives "빛 위의위에 빛".
    EXPECT_EQ(c.text, QStringLiteral("빛 위의위에 빛"));
    bool struck = false, bold = false;
    // The ranges index into the merged text. The flags are accumulated with |=, so further ranges
    // in the list or a different order do not affect the result.
    for (const auto& r : c.formats) {
        struck |= r.format.fontStrikeOut() && c.text.mid(r.start, r.length) == QStringLiteral("위의");
        bold |= r.format.fontWeight() == 600 && c.text.mid(r.start, r.length) == QStringLiteral("위에");
    }
    EXPECT_TRUE(struck);
    EXPECT_TRUE(bold);
}

TEST_F(CellTest, RubyOnTheFinalTextFromTheDictionary) {
    // The dictionary's sources are static, so it is reset before the test installs its own and
    // again at the end, to keep these lambdas from serving later tests.
    TranslitRubyDict::reset();
    TranslitRubyDict::setLanguageSource([] { return QStringLiteral("ko"); });
    TranslitRubyDict::setGlossarySource([] {
        return QList<TranslitGlossary>{{QStringLiteral("translit names"), QStringLiteral("ko"),
                                        QStringLiteral("Koral=코랄라")}};
    });
    // The glossary maps Koral to 코랄라. In the Korean text the name is followed directly by the
    // particle 는, as 코랄라는, and the match must still be found.
    const Paragraph p = para(QStringLiteral("Then Koral spoke."), QStringLiteral("그때 코랄라는 말했다."));
    auto s = shared();
    s->ruby = true;
    ParagraphCell cell(p, s);
    const QList<RubyMatch>& ruby = cell.finalView()->content().ruby;
    ASSERT_EQ(ruby.size(), 1);
    EXPECT_EQ(ruby[0].term, QStringLiteral("Koral"));
    // Building the cell stored its ruby result in the fixture's cache through the pointer in the
    // shared state.
    EXPECT_EQ(cache.size(), 1);
    TranslitRubyDict::reset();
}

TEST_F(CellTest, ShareTextFormat) {
    struct Case {
        QString ko, en, number, viewMode;
        QString text, subject;
    };
    // The heading joins the Korean and English titles with " / " and adds the number after two
    // spaces. Equal titles appear once, an empty title is left out along with its separator, and
    // an empty number adds nothing. The view mode picks the bodies: "both" puts English before
    // Korean, "ko" and "en" keep one. The body "  Light " is trimmed, and the subject is the
    // heading alone.
    const Case cases[] = {
        {QStringLiteral("숨은 진주"), QStringLiteral("Hidden Pearls"), QStringLiteral("12"), QStringLiteral("both"),
         QStringLiteral("숨은 진주 / Hidden Pearls  12\n\nLight\n\n빛"), QStringLiteral("숨은 진주 / Hidden Pearls  12")},
        {QStringLiteral("Same"), QStringLiteral("Same"), QString(), QStringLiteral("ko"),
         QStringLiteral("Same\n\n빛"), QStringLiteral("Same")},
        {QString(), QStringLiteral("Only"), QStringLiteral("3"), QStringLiteral("en"),
         QStringLiteral("Only  3\n\nLight"), QStringLiteral("Only  3")},
    };
    for (const Case& c : cases) {
        Book b;
        b.titleKo = c.ko;
        b.titleEn = c.en;
        const ParagraphShareText got =
            paragraphShareText(b, c.number, QStringLiteral("  Light "), QStringLiteral("빛"), c.viewMode);
        EXPECT_EQ(got.text, c.text) << c.viewMode.toStdString();
        EXPECT_EQ(got.subject, c.subject);
    }
}

TEST_F(CellTest, RefTrayButtonAddsAndRemovesItsCard) {
    // A Korean title of spaces counts as missing, so the trimmed English title is used. Without a
    // number there is no "§" part.
    Book bare;
    bare.titleKo = QStringLiteral("  ");
    bare.titleEn = QStringLiteral(" Pearls ");
    EXPECT_EQ(refTraySource(bare, QString()), QStringLiteral("Pearls"));
    EXPECT_EQ(refTraySource(book, QStringLiteral("7")), QStringLiteral("숨은 진주 §7"));

    const Paragraph p = para(QStringLiteral("Light"), QStringLiteral("빛"), QStringLiteral("7"));
    ParagraphCell cell(p, shared());
    auto& tray = RefTrayService::instance();
    // The tray is shared by the whole process and may already hold cards, so the checks are
    // relative to this count.
    const qsizetype before = tray.cards().size();
    cell.trayButton()->click();
    ASSERT_EQ(tray.cards().size(), before + 1);
    const RefCard& card = tray.cards().last();
    EXPECT_EQ(card.text, QStringLiteral("빛"));
    EXPECT_EQ(card.textEn, QStringLiteral("Light"));
    EXPECT_EQ(card.source, QStringLiteral("숨은 진주 §7"));
    // The button's inTray property must follow each click, because the same button adds the card
    // and then takes it out again.
    EXPECT_TRUE(cell.trayButton()->property("inTray").toBool());
    cell.trayButton()->click();
    EXPECT_EQ(tray.cards().size(), before);
    EXPECT_FALSE(cell.trayButton()->property("inTray").toBool());

    // English only: the card carries the English text and no separate English.
    const Paragraph en = para(QStringLiteral("Only English"), QString(), QStringLiteral("8"));
    ParagraphCell enCell(en, shared());
    enCell.trayButton()->click();
    EXPECT_EQ(tray.cards().last().text, QStringLiteral("Only English"));
    EXPECT_TRUE(tray.cards().last().textEn.isEmpty());
}

TEST_F(CellTest, BookmarkButtonToggles) {
    const Paragraph p = para(QStringLiteral("Light"), QStringLiteral("빛"));
    ParagraphCell cell(p, shared());
    EXPECT_FALSE(cell.bookmarkButton()->property("bookmarked").toBool());
    cell.bookmarkButton()->click();
    EXPECT_TRUE(ParagraphExtrasService::instance().isBookmarked(p.id));
    // A second cell for the same paragraph proves that the bookmark was stored: it starts out
    // marked, and clicking its button removes the bookmark.
    ParagraphCell again(p, shared());
    EXPECT_TRUE(again.bookmarkButton()->property("bookmarked").toBool());
    again.bookmarkButton()->click();
    EXPECT_FALSE(ParagraphExtrasService::instance().isBookmarked(p.id));
}

// An entry is the book code, "|", and either "#" with the paragraph number or the bare paragraph
// id. For number 7 in book "hp" that is "hp|#7". The chip must react to each new schedule while
// the cell stays alive, and the id of another paragraph must not match.
TEST_F(CellTest, DailyReadingChipFollowsTheScheduleByIdOrNumber) {
    const Paragraph p = para(QStringLiteral("Light"), QStringLiteral("빛"), QStringLiteral("7"));
    ParagraphCell cell(p, shared());
    auto* chip = cell.findChild<DailyReadingChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->scheduled());
    DailyReadingService::instance().setDrScheduled({book.code + QStringLiteral("|#7")});
    EXPECT_TRUE(chip->scheduled());
    DailyReadingService::instance().setDrScheduled({book.code + QStringLiteral("|") + QString::number(p.id + 1)});
    EXPECT_FALSE(chip->scheduled());
    DailyReadingService::instance().setDrScheduled({book.code + QStringLiteral("|") + QString::number(p.id)});
    EXPECT_TRUE(chip->scheduled());
}

TEST_F(CellTest, SplitterDragClampsAndDoubleClickCentresEveryCell) {
    // The split is a process-wide value that other tests change, so it is centred before the
    // widths are measured.
    WqmColSplit::instance().setValue(0.5);
    const Paragraph a = para(QStringLiteral("The Word was light."), QStringLiteral("말씀은 빛이었다."));
    const Paragraph b = para(QStringLiteral("Another light."), QStringLiteral("또 다른 빛."));
    QWidget host;
    host.resize(833, 400);
    // The two cells get separate shared states, so a split that reaches both can only have come
    // through the common split object. The host owns the cells and deletes them when it goes out
    // of scope.
    auto* first = new ParagraphCell(a, shared(true), &host);
    auto* second = new ParagraphCell(b, shared(true), &host);
    first->setGeometry(0, 0, 833, 150);
    second->setGeometry(0, 200, 833, 150);
    host.show();
    // The mouse events below are sent to the native window, so it must exist and be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(first->isSideBySide());
    // Of the 833 pixels, 800 are left for the two columns, so a split of 0.5 gives 400 each.
    EXPECT_EQ(first->columnWidths(), std::make_pair(400, 400));

    QWindow* w = host.windowHandle();
    // The handle's centre is mapped to host coordinates, because the events go to the host window
    // and not to the handle.
    const QPoint grip = first->splitHandle()->mapTo(&host, first->splitHandle()->rect().center());
    QTest::mousePress(w, Qt::LeftButton, {}, grip);
    QTest::mouseMove(w, grip + QPoint(200, 0));
    // A move of 200 pixels over 800 adds 0.25, so the value should be close to 0.75. The tolerance
    // allows for pixel rounding.
    EXPECT_NEAR(WqmColSplit::instance().value(), 0.5 + 200.0 / 800, 0.01);
    // This move goes far past the window edge, so the split stops at its upper limit of 0.8. On
    // 800 pixels that makes the columns 640 and 160.
    QTest::mouseMove(w, grip + QPoint(5000, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, grip + QPoint(5000, 0));
    EXPECT_DOUBLE_EQ(WqmColSplit::instance().value(), 0.8);
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("wqm_col_split")), std::optional<double>(0.8));
    EXPECT_EQ(second->columnWidths(), std::make_pair(640, 160)) << "every cell follows the shared split";

    // The handle has moved with the split, so its position is worked out again. The old grip point
    // would miss it.
    const QPoint moved = first->splitHandle()->mapTo(&host, first->splitHandle()->rect().center());
    QTest::mouseDClick(w, Qt::LeftButton, {}, moved);
    EXPECT_DOUBLE_EQ(WqmColSplit::instance().value(), 0.5);
    EXPECT_EQ(second->columnWidths(), std::make_pair(400, 400));
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("wqm_col_split")), std::optional<double>(0.5));
}

// Values are limited to 0.2 through 0.8, and the signal is emitted only when the stored value
// really changes.
TEST(ColSplit, ClampsAndNotifiesOnlyOnChange) {
    WqmColSplit& split = WqmColSplit::instance();
    split.setValue(0.5);
    // The spy is attached after the value is set to 0.5, so that first change is not counted.
    QSignalSpy spy(&split, &WqmColSplit::changed);
    struct Case {
        double in, want;
    };
    // The steps build on each other: 0.95 becomes 0.8, 0.1 becomes 0.2, 0.33 is kept, and NaN is
    // ignored, leaving 0.33. That makes three changes and three signals.
    for (const Case c : {Case{0.95, 0.8}, Case{0.1, 0.2}, Case{0.33, 0.33}, Case{std::nan(""), 0.33}}) {
        split.setValue(c.in);
        EXPECT_DOUBLE_EQ(split.value(), c.want) << c.in;
    }
    EXPECT_EQ(spy.count(), 3);
    split.setValue(0.33);
    EXPECT_EQ(spy.count(), 3);
}

TEST(ColSplit, LoadsOnceFromThePreferenceClamped) {
    wqmForgetColSplitLoadForTests(); // any reader opened earlier in this process has loaded it
    // This test does not use the fixture, so it installs its own in-memory preferences before
    // writing to them.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    Preferences::instance().setDouble(QStringLiteral("wqm_col_split"), 0.93);
    wqmLoadColSplit();
    EXPECT_DOUBLE_EQ(WqmColSplit::instance().value(), 0.8);
    // The second load must not pick up 0.3, although that value is within the limits. The split
    // stays at 0.8, which the first load got by clamping 0.93.
    Preferences::instance().setDouble(QStringLiteral("wqm_col_split"), 0.3);
    wqmLoadColSplit();
    EXPECT_DOUBLE_EQ(WqmColSplit::instance().value(), 0.8) << "read once per process";
}

} // namespace
} // namespace zelvora::test
