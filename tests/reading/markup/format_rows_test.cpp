/*
 * Tests how markup gets into an editable field, first as plain text edits and then through the
 * selection menu of a real QLineEdit. A fixture test opens the menu for the field's current text
 * and selection, clicks a row by its id, makes its choice in the dialog or menu that appears among
 * the top-level windows, and reads the field again. Those dialogs do not block: the click returns
 * while they are open, and the test goes on to operate them. SetUp selects "the word" in "say the
 * word now", so most expected texts differ only in that stretch.
 */
#include "markup_support.h"
#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/selection/global_selection_menu_format.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <memory>

namespace zelvora::test {
namespace {

// start and end are positions in the text with end exclusive, and -1 for both stands for no
// selection. wrapped holds the new text and the cursor position after the edit.
struct EditCase {
    const char* name;
    int start, end;
    MarkupEdit wrapped;
};

TEST(FormatEdits, WrapAndInsertActAtTheSelectionElseAtTheEnd) {
    const QString text = QStringLiteral("one two");
    const EditCase cases[] = {
        {"selection", 4, 7, {QStringLiteral("one **two**"), 11}},
        {"middle", 0, 3, {QStringLiteral("**one** two"), 7}},
        {"collapsed", 2, 2, {QStringLiteral("one two****"), 11}},
        {"none", -1, -1, {QStringLiteral("one two****"), 11}},
        {"pastTheEnd", 4, 40, {QStringLiteral("one two****"), 11}},
    };
    // A range counts only if it is not empty and lies inside the seven characters of the text;
    // otherwise the two marks go to the end. Positions 4 to 7 give "one **two**" with the cursor
    // at 11, behind the closing mark. The collapsed range at 2 does not insert at 2 but appends,
    // and its cursor also lands at 11, behind both marks and not between them.
    for (const EditCase& c : cases)
        EXPECT_EQ(wrapSelection(text, c.start, c.end, QStringLiteral("**"), QStringLiteral("**")), c.wrapped) << c.name;
    // The six characters of the link replace "two" from position 4, so the cursor ends at 10.
    // Without a selection the text is appended: 7 and 1 make 8.
    EXPECT_EQ(insertAtSelection(text, 4, 7, QStringLiteral("[x](y)")), (MarkupEdit{QStringLiteral("one [x](y)"), 10}));
    EXPECT_EQ(insertAtSelection(text, -1, -1, QStringLiteral("!")), (MarkupEdit{QStringLiteral("one two!"), 8}));
}

TEST(FormatEdits, LinkMarkup) {
    EXPECT_EQ(markupLinkOf(QStringLiteral(" label "), QStringLiteral(" https://a.org ")),
              QStringLiteral("[label](https://a.org)"));
    // A blank label falls back to the address, so the link always has something to show. A blank
    // address gives no link at all, whatever the label is.
    EXPECT_EQ(markupLinkOf(QStringLiteral("  "), QStringLiteral("https://a.org")),
              QStringLiteral("[https://a.org](https://a.org)"));
    EXPECT_FALSE(markupLinkOf(QStringLiteral("label"), QStringLiteral("   ")).has_value());
    // Nothing is escaped: what the user typed is what the text holds.
    EXPECT_EQ(markupLinkOf(QStringLiteral("a]b"), QStringLiteral("c)d")), QStringLiteral("[a]b](c)d)"));
}

// Gives each test a shown field with a selection, and cleans up the windows that the rows leave
// behind. The field is a child of context, which owns it; the test must not delete it.
class FormatRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preferences are held in memory and replaced for each test, so nothing is carried over
        // from one test to the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        context = std::make_unique<QWidget>();
        context->resize(600, 400);
        field = new QLineEdit(QStringLiteral("say the word now"), context.get());
        context->show();
        // The second argument of setSelection is a length, unlike the end position in EditCase: 4
        // and 8 cover positions 4 to 12.
        field->setSelection(4, 8); // "the word"
    }
    // Runs before context is destroyed, so dialogs and menus are closed while the widget they
    // belong to is still there.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)) w->close();
        // No event loop runs at this point, so objects waiting for deleteLater have to be released
        // explicitly. This comes after the loop because the loop still uses the widget pointers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setSessionDatabase(nullptr);
    }
    // The menu is built from the field as it is at this moment, so text and selection must be set
    // before the call. Each call builds a new menu.
    GlobalSelectionMenu* openMenu(bool includeFormat = true) {
        GlobalSelectionMenuOptions o;
        o.includeFormat = includeFormat;
        o.anchors = WqmMenuAnchors{QPoint(300, 300), std::nullopt};
        return buildGlobalSelectionMenu(context.get(), EditableTextState::of(field), o);
    }
    // The fatal assertion leaves only this helper and not the test, so after a missing row the
    // test carries on and fails again where it looks for the result.
    static void click(GlobalSelectionMenu* menu, const QString& id) {
        QAbstractButton* button = menu->rowButton(id);
        ASSERT_NE(button, nullptr) << id.toStdString();
        // The menu can be longer than its visible part, so the row is scrolled into view before it
        // is clicked.
        if (auto* scroll = menu->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Dialogs are top-level windows and are not searched for below the menu. Hidden ones are
    // passed over, since a dialog used earlier in the same test may still exist under the same
    // name.
    template <class T> static T* topLevel(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->objectName() == QLatin1String(name) && t->isVisible()) return t;
        return nullptr;
    }
    std::unique_ptr<QWidget> context;
    QLineEdit* field = nullptr;
};

TEST_F(FormatRowsTest, FormatRowsOnlyWhenAskedAndAfterADivider) {
    const auto plain = globalSelectionRows(context.get(), EditableTextState::of(field), {}, {});
    // Without includeFormat the list ends at this row, which is also the row that the format rows
    // follow below.
    EXPECT_EQ(plain.last().id, QStringLiteral("uncolor"));
    GlobalSelectionMenuOptions o;
    o.includeFormat = true;
    const auto rows = globalSelectionRows(context.get(), EditableTextState::of(field), o, {});
    QStringList formatIds;
    for (const GlobalMenuRow& r : rows)
        if (r.id.startsWith(QLatin1String("fmt-"))) {
            // Cuts off the four characters of "fmt-", leaving the key of the row.
            formatIds << r.id.mid(4);
            EXPECT_TRUE(r.enabled);
        }
    EXPECT_EQ(formatIds, (QStringList{"readerFormatBold", "readerFormatItalic", "readerFormatUnderline",
                                      "readerFormatStrike", "readerHighlight", "readerColorRed", "readerColorBlue",
                                      "readerColorGreen", "readerColorOrange", "readerColorPurple",
                                      "readerFormatColorLabel", "readerFormatSizeLong", "readerFormatHyperlink",
                                      "readerFormatBmLink"}));
    const qsizetype uncolor = std::find_if(rows.begin(), rows.end(), [](const GlobalMenuRow& r) {
                                  return r.id == QLatin1String("uncolor");
                              }) - rows.begin();
    // The divider is a property of the row above it, so it is checked on uncolor and not on the
    // first format row.
    EXPECT_TRUE(rows[uncolor].dividerAfter);
    EXPECT_EQ(rows[uncolor + 1].id, QStringLiteral("fmt-readerFormatBold"));
}

TEST_F(FormatRowsTest, WrapRowsWrapTheSelectionAsAUserEdit) {
    const struct {
        const char* key;
        const char* result;
    } cases[] = {
        {"readerFormatBold", "say **the word** now"},      {"readerFormatItalic", "say *the word* now"},
        {"readerFormatUnderline", "say __the word__ now"}, {"readerFormatStrike", "say ~~the word~~ now"},
        {"readerHighlight", "say {hi:the word} now"},      {"readerColorPurple", "say {purple:the word} now"},
    };
    for (const auto& c : cases) {
        // The previous round has changed the text, so each round starts again from the same text
        // and selection.
        field->setText(QStringLiteral("say the word now"));
        field->setSelection(4, 8);
        // setText does not emit textEdited. A count of one therefore shows that the change was
        // reported as typing is, and as a single edit and not as a removal followed by an
        // insertion.
        QSignalSpy edited(field, &QLineEdit::textEdited);
        click(openMenu(), QStringLiteral("fmt-") + QString::fromLatin1(c.key));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.result)) << c.key;
        EXPECT_EQ(edited.count(), 1) << c.key;
        // The cursor must stand right behind the closing mark. For bold that is 16: four
        // characters before the selection and twelve for "**the word**".
        EXPECT_EQ(field->cursorPosition(), field->text().indexOf(QStringLiteral(" now"))) << c.key;
    }
}

TEST_F(FormatRowsTest, ColourDialogWrapsInTheChosenColour) {
    click(openMenu(), QStringLiteral("fmt-readerFormatColorLabel"));
    auto* dialog = topLevel<QDialog>("formatColourDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), L10nService::instance().tr(QStringLiteral("readerFormatColorTitle")));
    EXPECT_EQ(dialog->findChildren<QToolButton*>().size(), 16);
    auto* swatch = dialog->findChild<QToolButton*>(QStringLiteral("swatch-00897B"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->size(), QSize(40, 40));
    // A click on a swatch is the whole choice: it writes the markup and closes the dialog, with no
    // button to confirm.
    QTest::mouseClick(swatch, Qt::LeftButton);
    // A free colour uses a pair of markers around the text, unlike the named colours, which hold
    // the text inside one pair of braces.
    EXPECT_EQ(field->text(), QStringLiteral("say {color:#00897B}the word{/color} now"));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(FormatRowsTest, CancelledPickersLeaveTheTextAlone) {
    click(openMenu(), QStringLiteral("fmt-readerFormatColorLabel"));
    auto* dialog = topLevel<QDialog>("formatColourDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    click(openMenu(), QStringLiteral("fmt-readerFormatHyperlink"));
    auto* link = topLevel<QDialog>("formatLinkDialog");
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    // One check covers both pickers: neither may leave marks behind, not even empty ones.
    EXPECT_EQ(field->text(), QStringLiteral("say the word now"));
}

TEST_F(FormatRowsTest, SizeMenuWrapsInTheChosenSize) {
    click(openMenu(), QStringLiteral("fmt-readerFormatSizeLong"));
    auto* menu = topLevel<QMenu>("formatSizeMenu");
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* a : menu->actions())
        labels << a->text();
    EXPECT_EQ(labels, (QStringList{"10 px", "12 px", "14 px", "16 px", "18 px", "20 px", "24 px", "28 px", "32 px",
                                   "40 px", "48 px"}));
    // Each size is shown in its own size; the fourth entry is "16 px".
    EXPECT_EQ(menu->actions()[3]->font().pixelSize(), 16);
    QAction* size24 = menu->actions()[6];
    // The entries of a QMenu are not widgets, so the click goes to the menu itself, at the middle
    // of the rectangle of the seventh entry, "24 px".
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(size24).center());
    EXPECT_EQ(field->text(), QStringLiteral("say {size:24|the word} now"));
}

TEST_F(FormatRowsTest, LinkDialogInsertsTheLinkInPlaceOfTheSelection) {
    click(openMenu(), QStringLiteral("fmt-readerFormatHyperlink"));
    auto* dialog = topLevel<QDialog>("formatLinkDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 420);
    auto* label = dialog->findChild<QLineEdit*>(QStringLiteral("linkLabel"));
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("linkAddress"));
    // The label is already filled with the selected text, which is why the focus starts in the
    // address field.
    EXPECT_EQ(label->text(), QStringLiteral("the word"));
    EXPECT_EQ(dialog->focusWidget(), address);
    // The spaces typed around the address must not reach the link; the expected text below has
    // none.
    QTest::keyClicks(address, QStringLiteral(" https://example.org/w "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("insert")), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("say [the word](https://example.org/w) now"));
    EXPECT_EQ(field->cursorPosition(), field->text().indexOf(QStringLiteral(" now")));
}

TEST_F(FormatRowsTest, BookmarkLinkListsBookmarksOrSaysThereAreNone) {
    SnackBarHost* host = SnackBarHost::install(context.get());
    // The bookmarks need a session database with their table. It is kept in memory, starts empty,
    // and is taken away again in TearDown.
    auto db = std::make_shared<AppDatabase>(Database::openInMemory());
    setSessionDatabase(db);
    ParagraphExtrasService::instance().ensureTableAndReload(*db);

    click(openMenu(), QStringLiteral("fmt-readerFormatBmLink"));
    // With no bookmarks there is nothing to choose from, so a message appears in place of the
    // dialog.
    EXPECT_EQ(topLevel<QDialog>("bookmarkLinkDialog"), nullptr);
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), L10nService::instance().tr(QStringLiteral("readerNoBookmarks")));

    // The bookmark with the higher number is added first, so the list can show 7 on top only if it
    // sorts by number.
    ParagraphExtrasService::instance().toggleBookmark(31, QStringLiteral("Second mark"));
    ParagraphExtrasService::instance().toggleBookmark(7, QStringLiteral("First mark"));
    click(openMenu(), QStringLiteral("fmt-readerFormatBmLink"));
    auto* dialog = topLevel<QDialog>("bookmarkLinkDialog");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("bookmarks"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toLongLong(), 7);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("First mark")));
    // visualItemRect is given in viewport coordinates, so the item is scrolled into view first and
    // the click then goes to the viewport.
    list->scrollToItem(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    // The selected words stay as the link text; the bookmark's own label is used only when nothing
    // is selected.
    EXPECT_EQ(field->text(), QStringLiteral("say [the word](bm:31) now"));

    // Without a selection the bookmark's label is the link text, at the end.
    field->setText(QStringLiteral("end"));
    field->deselect();
    click(openMenu(), QStringLiteral("fmt-readerFormatBmLink"));
    // The earlier dialog has been used up, so both the dialog and its list are looked up anew.
    dialog = topLevel<QDialog>("bookmarkLinkDialog");
    ASSERT_NE(dialog, nullptr);
    list = dialog->findChild<QListWidget*>(QStringLiteral("bookmarks"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(field->text(), QStringLiteral("end[First mark](bm:7)"));
}

} // namespace
} // namespace zelvora::test
