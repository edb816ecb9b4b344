/*
 * Drives the folder section, the template list pane and the dialogs they open with simulated
 * clicks and keys, then checks the store, the preferences, the recorded callbacks and the snack
 * bar. Before each test the fixture writes a small asset of two folders and three templates, and
 * the expected ids and counts come from it. The helpers build the widgets under one root and log
 * what their callbacks report in members that the tests read afterwards. Rows, dialogs and results
 * may arrive through the event loop, so tests wait for them or for a ready store before they look.
 * Failing writes are made with SQL triggers that abort the statement.
 */
#include "mail_template_store_fixture.h"

#include "services/mail/mail_template_fill.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// f_quote gets t_a (ko) and t_b (en), f_ship gets only t_c (ko). The tests count on this split:
// f_quote shows 2, and the English filter leaves t_b there and nothing in f_ship. A template added
// or given another language here changes those numbers.
QByteArray mtplUiAsset() {
    auto folder = [](const char* id, const char* ko, const char* en, const char* icon) {
        return QJsonObject{{"id", id}, {"name_ko", QString::fromUtf8(ko)}, {"name_en", en}, {"icon", icon}};
    };
    // The body is the same word for each template, so it cannot tell two of them apart. A search
    // for "quote" has to find t_b through its name or subject.
    auto tpl = [](const char* id, const char* f, const char* lang, const char* name, const char* subject) {
        return QJsonObject{{"id", id}, {"folder", f}, {"lang", lang}, {"name", QString::fromUtf8(name)},
                           {"subject", QString::fromUtf8(subject)}, {"body", "body"}};
    };
    return QJsonDocument(QJsonObject{{"version", 1},
                                     {"folders", QJsonArray{folder("f_quote", "견적", "Quotes", "request_quote"),
                                                            folder("f_ship", "배송", "Shipping", "local_shipping")}},
                                     {"templates", QJsonArray{tpl("t_a", "f_quote", "ko", "견적 요청", "{recipient_name}님께"),
                                                              tpl("t_b", "f_quote", "en", "Quote", "Quote for {company}"),
                                                              tpl("t_c", "f_ship", "ko", "발송", "발송")}}})
        .toJson();
}

// The shown tile of a folder: a rebuild leaves the old rows hidden until they are deleted.
QToolButton* shownTile(QWidget* section, const char* id) {
    // Old and new rows share one object name, so a plain findChild could return a stale row.
    // isVisible also needs the ancestors shown, which is why section() calls show().
    for (QToolButton* b : section->findChildren<QToolButton*>(QStringLiteral("mtpl-folder-") + QLatin1String(id)))
        if (b->isVisible()) return b;
    // Null means that no row of this id is on screen. Tests wait until the rows are built before
    // they ask for one.
    return nullptr;
}

// Polls for up to five seconds until no visible top-level window has this object name. It returns
// false on a timeout, so the caller has to assert the result.
bool noDialog(const char* name) {
    return QTest::qWaitFor(
        [&] {
            // A dialog that is hidden but not yet deleted counts as gone, because only visible
            // windows are looked at.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String(name)) return false;
            return true;
        },
        5000);
}

// Holds the widget builders and the callback logs for the tests below. A test sets the selected
// folder first, builds a section or a pane, acts on it, and then reads the logs.
class MailTemplateScreens : public MailTemplateWidgetFixture {
  protected:
    // The asset is written before a test builds a widget or loads the store. The last two calls
    // clear state that outlives a widget: without them the collapsed state or the language chip
    // chosen in one test would carry over into the next.
    void SetUp() override {
        MailTemplateWidgetFixture::SetUp();
        writeAsset(mtplUiAsset());
        MailTemplateFolderSection::forgetCollapsedMemoForTests();
        MailTemplateListPane::setLangFilterForTests(std::nullopt);
    }
    // Set the selected folder before calling this, since it is handed over in the constructor. The
    // root is the parent and deletes the section with itself, unless a test deletes it earlier.
    MailTemplateFolderSection* section() {
        auto* s = new MailTemplateFolderSection(
            selected, [this](const QString& id) { picked << id; }, [this] { ++removed; }, root.get());
        root->layout()->addWidget(s);
        s->show();
        return s;
    }
    // Leaving out onInsert gives the pane as it is with no compose open: no hint and no working
    // insert button. The compose test passes a callback to get both.
    MailTemplateListPane* pane(const QString& folder, MailTemplateListPane::InsertCallback onInsert = {}) {
        auto* p = new MailTemplateListPane(
            folder, std::nullopt, [this](const MailTemplate& t) { chosen << t.id; }, std::move(onInsert), root.get());
        root->layout()->addWidget(p);
        // tapRow needs row rectangles, so the pane gets a size with room for the few rows of the
        // asset.
        p->resize(480, 500);
        p->show();
        return p;
    }
    // Gives an empty string when there is no host or no current bar, so a waiting macro can poll
    // it before the message appears.
    QString snack() const {
        SnackBarHost* host = SnackBarHost::of(root.get());
        return host && host->current() ? host->current()->message() : QString();
    }
    // Reads the ids from the model in row order, so one comparison checks both the filter and the
    // order, without depending on what is painted.
    static QStringList rowsOf(MailTemplateListPane* p) {
        QStringList out;
        for (int i = 0; i < p->model()->rowCount(); ++i) out << p->model()->at(i).id;
        return out;
    }
    // The insert button is painted by the row delegate and is no widget of its own. The click
    // therefore goes to the viewport, whose coordinates visualRect uses, at the centre of either
    // the button's rectangle or the whole row.
    static void tapRow(MailTemplateListPane* p, int row, bool onInsertButton = false) {
        const QRect r = p->listView()->visualRect(p->model()->index(row, 0));
        const QPoint at = onInsertButton ? MtplRowDelegate::insertButtonRect(r).center() : r.center();
        QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, at);
    }
    // Opens the folder's menu and chooses the entry.
    static void chooseInMenu(MailTemplateFolderSection* s, const QString& folderId, const char* entry) {
        s->_folderMenu(folderId);
        auto* menu = openDialog("mtpl-choice-dialog");
        // An ASSERT macro returns only from the function it stands in, which also has to return
        // void. A failure here does not end the calling test, so callers check the next dialog
        // themselves.
        ASSERT_NE(menu, nullptr);
        auto* button = menu->findChild<QPushButton*>(QStringLiteral("mtpl-choice-") + QLatin1String(entry));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Input for section(): the folder to show as selected, or nullopt for none.
    std::optional<QString> selected;
    // Folder ids reported by the section, in order and with repeats, so comparing the whole list
    // also shows that nothing was reported twice.
    QStringList picked;
    // Template ids reported by a pane. Tapping a row adds one, and so does saving a new template
    // from the pane's button.
    QStringList chosen;
    // Counts the section's removal callback, which is expected when the selected folder is hidden
    // or deleted and not for another folder.
    int removed = 0;
};

// The preference has to be set before the first section exists, because SetUp has cleared the memo
// and this section is the one that reads the stored value. The toggle must then write false back
// at once.
TEST_F(MailTemplateScreens, TheCollapsedStateIsReadOnceAndWrittenAtEachToggle) {
    Preferences::instance().setBool(QStringLiteral("mtpl_sidebar_collapsed"), true);
    MailTemplateFolderSection* first = section();
    EXPECT_TRUE(first->collapsed());
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    // Waiting for the store first gives this check its meaning: the rows are missing because the
    // section is collapsed, not because nothing is loaded yet.
    EXPECT_TRUE(first->findChildren<QToolButton*>(QStringLiteral("mtpl-folder-f_quote")).isEmpty());
    QTest::mouseClick(first->findChild<QToolButton*>(QStringLiteral("mtpl-section-toggle")), Qt::LeftButton);
    EXPECT_FALSE(first->collapsed());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("mtpl_sidebar_collapsed")), std::optional<bool>(false));
    // The collapsed flag flips within the click, but the rows may come later, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(first->findChild<QToolButton*>(QStringLiteral("mtpl-folder-f_quote")) != nullptr, 5000);

    // A second section of this run takes the memo, not the preference.
    Preferences::instance().setBool(QStringLiteral("mtpl_sidebar_collapsed"), true);
    // The toggle above left the memo at false, so this section opens expanded although the
    // preference now says true.
    EXPECT_FALSE(section()->collapsed());
}

// Goes through one full round: nothing hidden and the entry disabled, one built-in hidden and the
// entry enabled, then restored and disabled again.
TEST_F(MailTemplateScreens, TheRestoreEntryFollowsHiddenBuiltins) {
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    // The entry is found by position, as the first action of the menu. The same pointer is used
    // after the store changes, so the section has to update this action in place and not replace
    // it.
    QAction* restore = s->findChild<QToolButton*>(QStringLiteral("mtpl-more"))->menu()->actions().first();
    EXPECT_FALSE(restore->isEnabled());
    // Deleting a built-in template only marks it hidden. That is why templateById still finds t_a
    // at the end and only the flag is checked.
    store().deleteTemplate(QStringLiteral("t_a"));
    EXPECT_TRUE(restore->isEnabled());
    restore->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(snack(), l10n().tr(QStringLiteral("mtpl_restoreAllDone")), 5000);
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(store().templateById(QStringLiteral("t_a"))->hidden);
}

TEST_F(MailTemplateScreens, RowsShowEveryVisibleFolderWithItsCount) {
    selected = QStringLiteral("f_ship");
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(s->findChild<QToolButton*>(QStringLiteral("mtpl-folder-f_quote")) != nullptr, 5000);
    // The tile is looked up again on each call, since a store change rebuilds the rows and a
    // pointer kept from before could belong to a hidden old one.
    auto countOf = [&](const char* id) { return shownTile(s, id)->findChild<QLabel*>(QStringLiteral("mtpl-folder-count"))->text(); };
    EXPECT_EQ(countOf("f_quote"), QStringLiteral("2")) << "both languages";
    store().deleteTemplate(QStringLiteral("t_b"));
    EXPECT_EQ(countOf("f_quote"), QStringLiteral("1")) << "hidden ones are not counted";
    EXPECT_TRUE(shownTile(s, "f_ship")->property("selected").toBool());
    EXPECT_FALSE(shownTile(s, "f_quote")->property("selected").toBool());
    // The asset carries a Korean and an English name for the folder, and the English one is
    // expected here.
    EXPECT_EQ(shownTile(s, "f_quote")->findChild<QLabel*>(QStringLiteral("mtpl-folder-name"))->text(), QStringLiteral("Quotes"));
    QTest::mouseClick(shownTile(s, "f_quote"), Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{QStringLiteral("f_quote")});
}

// Runs the same menu entry for a built-in folder, for an own folder that is selected, and for an
// own folder that is not. A built-in one stays in the store with its hidden flag set, while an own
// one is gone from it.
TEST_F(MailTemplateScreens, TheFolderMenuHidesBuiltinsAndDeletesOwnFolders) {
    struct Case {
        bool builtin;
        bool isSelected;
        const char* label;
        // Expected value of the removed counter. In the third case f_ship is selected while "Mine"
        // is deleted, so the selection still exists and the counter stays 0.
        int removedAfter;
    };
    const Case cases[] = {{true, true, "mtpl_hide", 1}, {false, true, "commonDelete", 1}, {false, false, "commonDelete", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        removed = 0;
        // The store is needed before any section exists here, because the own folder has to be
        // added to it and its id handed to the section.
        store().ensureLoaded();
        const QString id = c.builtin ? QStringLiteral("f_quote") : store().addFolder(QStringLiteral("Mine")).id;
        selected = c.isSelected ? std::optional<QString>(id) : std::optional<QString>(QStringLiteral("f_ship"));
        MailTemplateFolderSection* s = section();
        s->_folderMenu(id);
        auto* menu = openDialog("mtpl-choice-dialog");
        ASSERT_NE(menu, nullptr);
        auto* entry = menu->findChild<QPushButton*>(QStringLiteral("mtpl-choice-delete"));
        // For an own folder the menu entry and the confirm button carry different texts,
        // mtpl_deleteFolder and commonDelete. For a built-in folder both say mtpl_hide.
        EXPECT_EQ(entry->text(), l10n().tr(QLatin1String(c.builtin ? "mtpl_hide" : "mtpl_deleteFolder")));
        entry->click();
        auto* ask = openDialog<KeyboardActionsDialog>("mtpl-confirm");
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->confirmButton()->text(), l10n().tr(QLatin1String(c.label)));
        QTest::keyClick(ask, Qt::Key_Return);
        if (c.builtin) {
            QTRY_VERIFY_WITH_TIMEOUT(store().folderById(id)->hidden, 5000);
            // Brings f_quote back, so the next case starts with both built-in folders visible.
            store().restoreAllBuiltins();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!store().folderById(id), 5000);
        }
        // Read only after the store shows the result, because the removal may finish after the key
        // press has returned.
        EXPECT_EQ(removed, c.removedAfter);
        // With the old section gone, only the section of the current case can raise the counter.
        delete s;
    }
}

TEST_F(MailTemplateScreens, EscapeInTheConfirmationKeepsTheFolder) {
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    chooseInMenu(s, QStringLiteral("f_ship"), "delete");
    auto* ask = openDialog<KeyboardActionsDialog>("mtpl-confirm");
    ASSERT_NE(ask, nullptr);
    QTest::keyClick(ask, Qt::Key_Escape);
    // The dialog has to be gone before the store is read. Otherwise the folder could look kept
    // only because the answer had not been handled yet.
    ASSERT_TRUE(noDialog("mtpl-confirm"));
    EXPECT_FALSE(store().folderById(QStringLiteral("f_ship"))->hidden);
}

TEST_F(MailTemplateScreens, RenameStartsFromTheShownNameAndRefusesBlanks) {
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    chooseInMenu(s, QStringLiteral("f_quote"), "rename");
    auto* prompt = openDialog("mtpl-name-dialog");
    ASSERT_NE(prompt, nullptr);
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("mtpl-name-field"));
    // The field starts with the name on screen. The built-in folder has no custom name yet, so
    // "Quotes" has to come from the asset.
    EXPECT_EQ(field->text(), QStringLiteral("Quotes"));
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(prompt->isVisible()) << "a blank name keeps the prompt open";
    // The blanks around the name are trimmed before it is stored, so "  Offers " becomes "Offers".
    // The same trimming leaves nothing of the three spaces tried before.
    field->setText(QStringLiteral("  Offers "));
    prompt->findChild<QPushButton*>(QStringLiteral("mtpl-name-save"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(store().folderById(QStringLiteral("f_quote"))->customName, QStringLiteral("Offers"), 5000);
}

TEST_F(MailTemplateScreens, ANewFolderIsSelectedAtOnceAndShowsTheEmptyText) {
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("mtpl-add-folder")), Qt::LeftButton);
    auto* prompt = openDialog("mtpl-name-dialog");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->findChild<QLineEdit*>(QStringLiteral("mtpl-name-field"))->text(), QString());
    QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("mtpl-name-field")), QStringLiteral("Letters"));
    QTest::keyClick(prompt->findChild<QLineEdit*>(QStringLiteral("mtpl-name-field")), Qt::Key_Return);
    // The id of the new folder is not known beforehand. The pick callback delivers it, and the
    // rest of the test uses it.
    QTRY_COMPARE_WITH_TIMEOUT(picked.size(), 1, 5000);
    EXPECT_EQ(store().folderById(picked.first())->customName, QStringLiteral("Letters"));
    MailTemplateListPane* p = pane(picked.first());
    EXPECT_TRUE(p->findChild<QLabel*>(QStringLiteral("mtpl-list-empty"))->isVisible());
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-empty"))->text(), l10n().tr(QStringLiteral("mtpl_empty")));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-title"))->text(), QStringLiteral("Letters"));
}

TEST_F(MailTemplateScreens, TheMenusNewTemplateSelectsTheFolderEvenWhenCancelled) {
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    chooseInMenu(s, QStringLiteral("f_ship"), "new");
    auto* editor = openDialog("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-cancel"))->click();
    // Cancelling creates no template, yet the folder whose menu was used is still reported as
    // picked.
    QTRY_COMPARE_WITH_TIMEOUT(picked, QStringList{QStringLiteral("f_ship")}, 5000);
}

TEST_F(MailTemplateScreens, TheListFiltersBySearchAndLanguageAndKeepsTheFilter) {
    MailTemplateListPane* p = pane(QStringLiteral("f_quote"));
    // The parentheses around the list keep the macro from taking its commas as argument
    // separators.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(p), (QStringList{QStringLiteral("t_a"), QStringLiteral("t_b")}), 5000);
    const QString count = l10n().t(QStringLiteral("mtpl_count"), {{QStringLiteral("n"), 2}});
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-count"))->text(), count);
    auto* search = p->findChild<QLineEdit*>(QStringLiteral("mtpl-list-search"));
    // The match ignores case: "quote" finds t_b by its "Quote", while the Korean texts of t_a do
    // not contain it.
    QTest::keyClicks(search, QStringLiteral("quote"));
    EXPECT_EQ(rowsOf(p), QStringList{QStringLiteral("t_b")});
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-count"))->text(), count) << "the count ignores the search";
    search->setText(QStringLiteral("zzz"));
    // A search without hits has its own text, different from the one for a folder with nothing to
    // show.
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-empty"))->text(), l10n().tr(QStringLiteral("mtpl_noResults")));
    search->clear();
    QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("mtpl-lang-en")), Qt::LeftButton);
    EXPECT_EQ(rowsOf(p), QStringList{QStringLiteral("t_b")});
    // The second click on the same chip must not switch the filter off.
    QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("mtpl-lang-en")), Qt::LeftButton);
    EXPECT_TRUE(p->findChild<QPushButton*>(QStringLiteral("mtpl-lang-en"))->isChecked()) << "the chosen chip stays chosen";

    // The language filter is shared between panes, so this new one starts with English chosen. Its
    // folder holds only the Korean t_c, which leaves the list empty.
    MailTemplateListPane* other = pane(QStringLiteral("f_ship"));
    EXPECT_TRUE(other->findChild<QPushButton*>(QStringLiteral("mtpl-lang-en"))->isChecked());
    EXPECT_EQ(other->findChild<QLabel*>(QStringLiteral("mtpl-list-empty"))->text(), l10n().tr(QStringLiteral("mtpl_empty")))
        << "a filter that leaves nothing, with no search, is the empty text";

    // The new-template button opens the editor in the filter's language.
    QTest::mouseClick(other->findChild<QToolButton*>(QStringLiteral("mtpl-list-new")), Qt::LeftButton);
    auto* editor = openDialog("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("mtpl-editor-lang"))->findChild<QComboBox*>()->currentData().toString(),
              QStringLiteral("en"));
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-name")), QStringLiteral("New one"));
    editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-save"))->click();
    // Saving reports the new template as chosen. Its id then leads to the stored copy, which must
    // have the language of the filter and the folder of the pane.
    QTRY_COMPARE_WITH_TIMEOUT(chosen.size(), 1, 5000);
    const MailTemplate made = *store().templateById(chosen.first());
    EXPECT_EQ(made.lang, QStringLiteral("en"));
    EXPECT_EQ(made.folderId, QStringLiteral("f_ship"));
}

TEST_F(MailTemplateScreens, AnUnknownFolderGivesAnEmptyPaneWithoutNewButton) {
    MailTemplateListPane* p = pane(QStringLiteral("gone"));
    // Once the store is ready, the empty title and the count of 0 are due to the unknown id and
    // not to a load still running.
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-title"))->text(), QString());
    EXPECT_FALSE(p->findChild<QToolButton*>(QStringLiteral("mtpl-list-new"))->isEnabled());
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-empty"))->text(), l10n().tr(QStringLiteral("mtpl_empty")));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("mtpl-list-count"))->text(),
              l10n().t(QStringLiteral("mtpl_count"), {{QStringLiteral("n"), 0}}));
}

TEST_F(MailTemplateScreens, InsertButtonsAndTheHintOnlyWhileAComposeIsOpen) {
    QStringList inserted;
    MailTemplateListPane* plain = pane(QStringLiteral("f_quote"));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(plain).size(), 2, 5000);
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("mtpl-compose-hint")), nullptr);
    // Clicks where the insert button would be. This pane has no insert callback, so the click
    // counts as one on the row, and row 1 is t_b.
    tapRow(plain, 1, true);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("t_b")}) << "without a compose the whole row selects";

    // The template is taken by value, so the coroutine keeps its own copy. The log is captured by
    // reference and is declared before the pane that holds the callback.
    MailTemplateListPane* withCompose = pane(QStringLiteral("f_quote"), [&inserted](MailTemplate t) -> QCoro::Task<> {
        inserted << t.id;
        co_return;
    });
    ASSERT_NE(withCompose->findChild<QLabel*>(QStringLiteral("mtpl-compose-hint")), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(withCompose).size(), 2, 5000);
    // The painted insert button has its tooltip; the rest of the row keeps the row's own.
    const QRect first = withCompose->listView()->visualRect(withCompose->model()->index(0, 0));
    for (const bool onButton : {true, false}) {
        const QPoint at = onButton ? MtplRowDelegate::insertButtonRect(first).center() : first.center();
        // The help event is sent straight to the viewport with its local and global position, so
        // no hovering or tooltip delay is involved.
        QHelpEvent help(QEvent::ToolTip, at, withCompose->listView()->viewport()->mapToGlobal(at));
        // The tooltip belongs to the whole application. Without this, the button's text from the
        // first round could still be there in the second.
        QToolTip::hideText();
        QCoreApplication::sendEvent(withCompose->listView()->viewport(), &help);
        EXPECT_EQ(QToolTip::text() == l10n().tr(QStringLiteral("mtpl_insertIntoCompose")), onButton) << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
    tapRow(withCompose, 0, true);
    EXPECT_EQ(inserted, QStringList{QStringLiteral("t_a")});
    // The same row without the button selects as usual. The log ends as t_b, t_a, which also shows
    // that the insert click before did not select.
    tapRow(withCompose, 0);
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("t_b"), QStringLiteral("t_a")}));
}

TEST_F(MailTemplateScreens, BadgesAndLanguageLabels) {
    MailTemplate t;
    t.builtin = true;
    // An untouched built-in template has no badge. An edited one gets the edited badge, and an own
    // one gets the mine badge even though its modified flag is still set.
    EXPECT_TRUE(_badgesFor(t).isEmpty());
    t.modified = true;
    ASSERT_EQ(_badgesFor(t).size(), 1);
    EXPECT_EQ(_badgesFor(t).first().text, l10n().tr(QStringLiteral("mtpl_badgeEdited")));
    t.builtin = false;
    EXPECT_EQ(_badgesFor(t).first().text, l10n().tr(QStringLiteral("mtpl_badgeMine")));
    struct Case {
        const char* lang;
        const char* shown;
    };
    // Only "ko" shows KO here. Another code such as "ja", and the empty one, show EN.
    for (const Case& c : {Case{"ko", "KO"}, Case{"en", "EN"}, Case{"ja", "EN"}, Case{"", "EN"}}) {
        // The label is made without a parent, so the unique_ptr has to delete it.
        std::unique_ptr<QLabel> badge(_langBadge(QString::fromLatin1(c.lang)));
        EXPECT_EQ(badge->text(), QString::fromLatin1(c.shown)) << c.lang;
    }
}

TEST_F(MailTemplateScreens, AFailedSaveIsSaidAndTheEditorKeepsWhatWasTyped) {
    store().ensureLoaded();
    // The store is loaded before the trigger exists, so loading is done when inserts begin to
    // fail. The text after ABORT is the database's error message, which the snack bar must pass
    // on.
    sql().exec(QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON mail_templates BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    MailTemplateListPane* p = pane(QStringLiteral("f_quote"));
    QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("mtpl-list-new")), Qt::LeftButton);
    auto* editor = openDialog("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-name")), QStringLiteral("Kept"));
    QTest::keyClicks(editor->findChild<QPlainTextEdit*>(QStringLiteral("mtpl-editor-body")), QStringLiteral("my words"));
    auto* save = editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-save"));
    save->click();
    // There is no wait here, so the failure has to be shown before click() returns. The message is
    // the translated text, a colon and a blank, then the database error.
    EXPECT_TRUE(snack().startsWith(l10n().tr(QStringLiteral("mtpl_saveFailed")) + QStringLiteral(": "))) << snack().toStdString();
    EXPECT_TRUE(snack().contains(QStringLiteral("disk says no")));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-cancel"))->isEnabled());
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>(QStringLiteral("mtpl-editor-body"))->toPlainText(), QStringLiteral("my words"));
    // With the trigger gone, a second click in the same editor must succeed with the text typed
    // before the failure.
    sql().exec(QStringLiteral("DROP TRIGGER refuse_all"));
    save->click();
    QTRY_COMPARE_WITH_TIMEOUT(chosen.size(), 1, 5000);
    EXPECT_EQ(store().templateById(chosen.first())->body, QStringLiteral("my words"));
}

TEST_F(MailTemplateScreens, AFailedFolderWriteIsSaid) {
    store().ensureLoaded();
    store().deleteTemplate(QStringLiteral("t_a")); // a hidden built-in, so restoring is offered
    MailTemplateFolderSection* s = section();
    QTRY_VERIFY_WITH_TIMEOUT(store().isReady(), 5000);
    // Fills in the name prompt that the rename and add cases both open, and confirms it with
    // Return.
    const auto name = [](const QString& text) {
        auto* prompt = openDialog("mtpl-name-dialog");
        ASSERT_NE(prompt, nullptr);
        auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("mtpl-name-field"));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // Pairs a user action with the statement it runs and the message expected when that statement
    // is refused. Hiding a built-in folder and renaming are updates, adding is an insert, and
    // restoring updates the templates table.
    const struct {
        const char* name;
        const char* refused; // the statement the database refuses
        const char* failureKey;
        std::function<void()> act;
    } cases[] = {
        {"delete", "BEFORE UPDATE ON mail_template_folders", "mtpl_deleteFailed",
         [&] {
             chooseInMenu(s, QStringLiteral("f_ship"), "delete");
             auto* ask = openDialog<KeyboardActionsDialog>("mtpl-confirm");
             ASSERT_NE(ask, nullptr);
             // This is the Enter key of the number pad, which has to confirm just as Return does
             // in the other tests.
             QTest::keyClick(ask, Qt::Key_Enter);
         }},
        {"rename", "BEFORE UPDATE ON mail_template_folders", "mtpl_saveFailed",
         [&] {
             chooseInMenu(s, QStringLiteral("f_quote"), "rename");
             name(QStringLiteral("Offers"));
         }},
        {"add", "BEFORE INSERT ON mail_template_folders", "mtpl_saveFailed",
         [&] {
             QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("mtpl-add-folder")), Qt::LeftButton);
             name(QStringLiteral("Letters"));
         }},
        {"restore", "BEFORE UPDATE ON mail_templates", "mtpl_restoreFailed",
         [&] { s->findChild<QToolButton*>(QStringLiteral("mtpl-more"))->menu()->actions().first()->trigger(); }},
    };
    // Taken before the loop, so the check at the end can show that the refused add left no row
    // behind.
    const qint64 folders = rows(QStringLiteral("mail_template_folders"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql().exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'locked'); END").arg(QLatin1String(c.refused)));
        c.act();
        QTRY_VERIFY_WITH_TIMEOUT(snack().startsWith(l10n().tr(QLatin1String(c.failureKey)) + QStringLiteral(": ")), 5000);
        EXPECT_TRUE(snack().contains(QStringLiteral("locked"))) << snack().toStdString();
        // The next round creates a trigger of the same name, which SQLite refuses while this one
        // exists.
        sql().exec(QStringLiteral("DROP TRIGGER refuse"));
        // The rename and add cases expect the same prefix, so a bar left from one would satisfy
        // the wait of the next.
        SnackBarHost::of(root.get())->current()->deleteLater();
        // deleteLater alone would wait for the event loop. This delivers the pending deletions
        // now, before the next case acts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // None of the refused actions may have had an effect: no callback, no changed folder, no new
    // row, and t_a still hidden.
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_FALSE(store().folderById(QStringLiteral("f_ship"))->hidden);
    EXPECT_TRUE(store().folderById(QStringLiteral("f_quote"))->customName.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("mail_template_folders")), folders);
    EXPECT_TRUE(store().templateById(QStringLiteral("t_a"))->hidden);
}

} // namespace
} // namespace zelvora::test
