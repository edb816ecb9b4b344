/*
 * Exercises the template preview pane and the template editor against a real store, plus the span
 * splitter that marks placeholders. The fixture writes a small asset, loads the store from it and
 * builds panes whose callbacks append ids to two lists. A test then clicks a named button,
 * confirms the dialog where one opens, waits for the callback and compares the pane with the
 * stored rows. Stored texts hold placeholder keys such as {date}, while a Korean template is shown
 * with aliases such as {날짜}, so many expectations depend on which side of that conversion they
 * look at.
 */
#include "mail_template_store_fixture.h"

#include "services/mail/mail_template_fill.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// The smallest asset the pane tests need: one folder and one Korean template. Its texts are
// written with keys, so an alias seen on screen can come only from the display conversion.
QByteArray mtplPreviewAsset() {
    return QJsonDocument(
               QJsonObject{{"version", 1},
                           {"folders", QJsonArray{QJsonObject{{"id", "f_quote"}, {"name_ko", QString::fromUtf8("견적")}, {"name_en", "Quotes"}}}},
                           {"templates", QJsonArray{QJsonObject{{"id", "t_ko"}, {"folder", "f_quote"}, {"lang", "ko"},
                                                                {"name", QString::fromUtf8("견적")},
                                                                {"subject", QString::fromUtf8("{recipient_name}님께")},
                                                                {"body", QString::fromUtf8("{recipient_name}님, {date}")}}}}})
        .toJson();
}

// Keeps the placeholder runs and drops the plain ones, so a test can compare the highlighted
// tokens by themselves, in text order.
QStringList placeholderRuns(const QString& text) {
    QStringList out;
    for (const MtplSpan& s : mtplSpans(text))
        if (s.placeholder) out << s.text;
    return out;
}

TEST(MailTemplateSpans, PlaceholdersAreHighlightedAndTheRestStaysPlain) {
    struct Case {
        const char* text;
        QStringList highlighted;
        // Counts plain and placeholder runs together, so it also catches plain text that was split
        // more than needed.
        int runs;
    };
    // The first text splits into "Dear ", "{recipient_name}", ", {nokey} on {", "{date}" and "}",
    // which makes five runs: an unknown key stays in the plain text around it, and of doubled
    // braces the inner pair forms the token. Spaces inside the braces are accepted and kept in the
    // run. The long name has 33 characters and is no known key. An empty text gives no run at all,
    // not one empty run.
    const Case cases[] = {
        {"Dear {recipient_name}, {nokey} on {{date}}", {"{recipient_name}", "{date}"}, 5},
        {"{ my_name } x", {"{ my_name }"}, 2},
        {"{수신자}님", {"{수신자}"}, 2},
        {"{abcdefghijklmnopqrstuvwxyz1234567}", {}, 1},
        {"{my_\nname}", {}, 1},
        {"{My_Name}", {}, 1},
        {"", {}, 0},
        {"no tokens", {}, 1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<MtplSpan> spans = mtplSpans(text);
        EXPECT_EQ(placeholderRuns(text), c.highlighted) << c.text;
        EXPECT_EQ(spans.size(), c.runs) << c.text;
        // Joining the runs must give the input back, so a splitter that trims or rewrites a token
        // fails here even when the highlighted list is right.
        QString joined;
        for (const MtplSpan& s : spans) joined += s.text;
        EXPECT_EQ(joined, text) << "the runs are the whole text";
    }
    // The passed style reaches the placeholder run alone. "a {date}" splits into "a " at index 0
    // and "{date}" at index 1, so index 1 has both the size 11 and the bold weight, and index 0
    // has no size property.
    QTextCharFormat style;
    style.setFontPointSize(11);
    const QList<MtplSpan> styled = mtplSpans(QStringLiteral("a {date}"), style);
    EXPECT_EQ(styled[1].format.fontPointSize(), 11);
    EXPECT_EQ(styled[1].format.fontWeight(), int(QFont::DemiBold));
    EXPECT_FALSE(styled[0].format.hasProperty(QTextFormat::FontPointSize));
    // Nine characters are compared because "&lt;b&gt;" is nine long. Markup typed into a template
    // has to arrive escaped, or the label showing the HTML would read it as formatting.
    EXPECT_EQ(mtplSpansHtml(mtplSpans(QStringLiteral("<b>{date}"))).left(9), QStringLiteral("&lt;b&gt;"));
    EXPECT_EQ(mtplPlaceholderLabel(QStringLiteral("po_no")), l10n().tr(QStringLiteral("mtpl_ph_po_no")));
}

// The labels are looked up by a built key, which the key check cannot see: both tables hold one
// for every placeholder key.
TEST(MailPlaceholderLabels, EveryKeyHasAnEnglishAndAKoreanLabel) {
    for (const char* code : {"en", "ko"}) {
        // Read straight from the source tree and not through the localization service, so a
        // fallback between languages cannot hide a missing entry.
        QFile f(QDir(sourceDir()).filePath(QStringLiteral("assets/i18n/%1.json").arg(QLatin1String(code))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << code;
        const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
        // A key that is absent, is not a string or holds blanks alone ends as an empty string
        // here, so one check covers the three cases.
        for (const QString& key : mtplKeys())
            EXPECT_FALSE(table.value(QStringLiteral("mtpl_ph_") + key).toString().trimmed().isEmpty())
                << code << " " << key.toStdString();
    }
}

// Loads the one-template asset before each test and records what the panes report. The recorded
// lists belong to the test object, and the base TearDown destroys the root window with its panes
// while those lists still exist, so the callbacks do not outlive them.
class MailTemplatePreview : public MailTemplateWidgetFixture {
  protected:
    // The base SetUp comes first because it opens the workspace and points the asset root at the
    // temporary folder. The asset has to be on disk before ensureLoaded, which seeds the tables
    // from it.
    void SetUp() override {
        MailTemplateWidgetFixture::SetUp();
        writeAsset(mtplPreviewAsset());
        store().ensureLoaded();
    }
    // Builds a pane under the root window, which owns it from then on. Calling it twice in a test
    // leaves both panes alive, and both append to the same two lists.
    MailTemplatePreviewPane* preview(const std::optional<MailTemplate>& t) {
        // A cleared selection is recorded as "none", which keeps it apart from a callback that did
        // not run and left the list empty.
        auto* p = new MailTemplatePreviewPane(
            t, [this](const MailTemplate& u) { used << u.id; },
            [this](const std::optional<MailTemplate>& next) { changes << (next ? next->id : QStringLiteral("none")); }, {}, root.get());
        root->layout()->addWidget(p);
        p->show();
        return p;
    }
    // Returns the first visible child of that type and name, or null. A button that exists but is
    // hidden counts as not offered. Visibility in Qt needs visible parents too, so this works
    // because the fixture shows the root window.
    template <class T> static T* shown(QWidget* in, const char* name) {
        for (T* w : in->findChildren<T*>(QLatin1String(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Accepts the question by pressing Return, after openDialog has waited up to five seconds for
    // it. A failed ASSERT leaves this helper only; the calling test goes on and fails at its next
    // wait.
    static void confirmOpenDialog() {
        auto* ask = qobject_cast<KeyboardActionsDialog*>(openDialog<QWidget>("mtpl-confirm"));
        ASSERT_NE(ask, nullptr);
        QTest::keyClick(ask, Qt::Key_Return);
    }
    // Ids handed to the pane's first callback, in click order.
    QStringList used;
    // Ids handed to the pane's second callback, with "none" for an empty selection.
    QStringList changes;
};

TEST_F(MailTemplatePreview, AKoreanTemplateShowsItsAliasesHighlighted) {
    MailTemplatePreviewPane* p = preview(store().templateById(QStringLiteral("t_ko")));
    EXPECT_EQ(p->bodyView()->toPlainText(), QStringLiteral("{수신자}님, {날짜}"));
    // A cursor reports the format of the character before it. Position 2 therefore reads the first
    // letter after the opening brace, which lies inside the highlighted token.
    QTextCursor at(p->bodyView()->document());
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().fontWeight(), int(QFont::DemiBold));
    EXPECT_TRUE(shown<QLabel>(p, "mtpl-preview-subject")->text().contains(QStringLiteral("{수신자}")));
    QTest::mouseClick(shown<QPushButton>(p, "mtpl-preview-use"), Qt::LeftButton);
    EXPECT_EQ(used, QStringList{QStringLiteral("t_ko")});
    // A second pane without a template shows the hint text in place of a preview.
    EXPECT_EQ(preview(std::nullopt)->findChild<QLabel*>(QStringLiteral("mtpl-preview-hint"))->text(), l10n().tr(QStringLiteral("mtpl_selectHint")));
}

// Follows one pane through the edited state and back. The pane is not built again after the save
// or the reset, so its button, badge and text have to follow the store.
TEST_F(MailTemplatePreview, ResetIsOfferedForAnEditedBuiltinAndBringsTheShippedTextBack) {
    MailTemplatePreviewPane* p = preview(store().templateById(QStringLiteral("t_ko")));
    EXPECT_EQ(shown<QPushButton>(p, "mtpl-preview-reset"), nullptr);
    // Works on a copy of the stored template; nothing changes in the store until saveTemplate
    // receives it.
    MailTemplate t = *store().templateById(QStringLiteral("t_ko"));
    t.body = QStringLiteral("changed");
    store().saveTemplate(t);
    // Checked without a wait, so the open pane must have taken the change in by the time
    // saveTemplate returns.
    ASSERT_NE(shown<QPushButton>(p, "mtpl-preview-reset"), nullptr);
    EXPECT_NE(shown<QLabel>(p, "mtpl-preview-badge"), nullptr);
    EXPECT_EQ(p->bodyView()->toPlainText(), QStringLiteral("changed"));
    shown<QPushButton>(p, "mtpl-preview-reset")->click();
    confirmOpenDialog();
    // The reset finishes after the dialog is answered, so the test waits for the reported id
    // before it reads the body.
    QTRY_COMPARE_WITH_TIMEOUT(changes, QStringList{QStringLiteral("t_ko")}, 5000);
    EXPECT_EQ(p->bodyView()->toPlainText(), QStringLiteral("{수신자}님, {날짜}"));
    EXPECT_EQ(shown<QLabel>(p, "mtpl-preview-badge"), nullptr) << "the edited badge is gone";
    EXPECT_EQ(shown<QPushButton>(p, "mtpl-preview-reset"), nullptr);
}

TEST_F(MailTemplatePreview, HidingABuiltinAndDeletingOwnClearTheSelection) {
    MailTemplatePreviewPane* p = preview(store().templateById(QStringLiteral("t_ko")));
    // The same button serves both kinds of template, and its label tells them apart: a built-in is
    // hidden, the user's own is deleted.
    EXPECT_EQ(shown<QPushButton>(p, "mtpl-preview-delete")->text(), l10n().tr(QStringLiteral("mtpl_hide")));
    shown<QPushButton>(p, "mtpl-preview-delete")->click();
    confirmOpenDialog();
    QTRY_COMPARE_WITH_TIMEOUT(changes, QStringList{QStringLiteral("none")}, 5000);
    // The row of a hidden built-in stays and can still be found by id, which is what makes
    // restoring it possible.
    EXPECT_TRUE(store().templateById(QStringLiteral("t_ko"))->hidden);
    EXPECT_TRUE(store().hasHiddenBuiltins());

    // Without an id, and not marked as built-in, the template is stored as a new row of the user.
    MailTemplate mine;
    mine.folderId = QStringLiteral("f_quote");
    mine.name = QStringLiteral("mine");
    const MailTemplate own = store().saveTemplate(mine);
    MailTemplatePreviewPane* q = preview(own);
    EXPECT_EQ(shown<QPushButton>(q, "mtpl-preview-delete")->text(), l10n().tr(QStringLiteral("commonDelete")));
    shown<QPushButton>(q, "mtpl-preview-delete")->click();
    confirmOpenDialog();
    // The first pane already reported "none", so the deletion is the second entry in the shared
    // list.
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 5000);
    EXPECT_FALSE(store().templateById(own.id));
    // The gone template is still shown from the copy the screen passed.
    EXPECT_NE(shown<QLabel>(q, "mtpl-preview-name"), nullptr);
}

TEST_F(MailTemplatePreview, DuplicatingABuiltinMakesAnOwnCopyAndSelectsIt) {
    MailTemplatePreviewPane* p = preview(store().templateById(QStringLiteral("t_ko")));
    shown<QPushButton>(p, "mtpl-preview-duplicate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 5000);
    // The pane reports the id of the copy, not of the source, and the store can already find the
    // row under that id.
    const MailTemplate copy = *store().templateById(changes.first());
    EXPECT_FALSE(copy.builtin);
    EXPECT_EQ(copy.folderId, QStringLiteral("f_quote"));
    EXPECT_EQ(copy.name, QStringLiteral("견적") + l10n().tr(QStringLiteral("mtpl_copySuffix")));
    // The copy holds the stored form with keys, although the pane it was made from displayed
    // aliases.
    EXPECT_EQ(copy.body, QStringLiteral("{recipient_name}님, {date}"));
}

TEST_F(MailTemplatePreview, AnActionTheDatabaseRefusesIsSaidAndChangesNothing) {
    // The edit has two uses: it makes the reset button appear for the last case, and a reset that
    // went through in spite of the refusal would show as the shipped body. It has to be saved
    // before a trigger exists, because the update triggers would refuse it.
    MailTemplate t = *store().templateById(QStringLiteral("t_ko"));
    t.body = QStringLiteral("edited");
    store().saveTemplate(t);
    // Each row pairs a button with the statement it ends in. Deleting a built-in is an UPDATE,
    // since the row is merely marked hidden, and duplicating is an INSERT that runs without a
    // question first.
    const struct {
        const char* button;
        const char* trigger; // the statement the database refuses
        const char* failureKey;
        bool asks;
    } cases[] = {
        {"mtpl-preview-duplicate", "BEFORE INSERT ON mail_templates", "mtpl_saveFailed", false},
        {"mtpl-preview-delete", "BEFORE UPDATE ON mail_templates", "mtpl_deleteFailed", true},
        {"mtpl-preview-reset", "BEFORE UPDATE ON mail_templates", "mtpl_saveFailed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // RAISE(ABORT) undoes the statement and hands its text back as the error, so the same
        // words can be looked for in the message bar.
        sql().exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'disk says no'); END").arg(QLatin1String(c.trigger)));
        MailTemplatePreviewPane* p = preview(store().templateById(QStringLiteral("t_ko")));
        ASSERT_NE(shown<QPushButton>(p, c.button), nullptr);
        shown<QPushButton>(p, c.button)->click();
        if (c.asks) confirmOpenDialog();
        SnackBarHost* host = SnackBarHost::of(root.get());
        // Read again on every pass of the wait. It gives an empty string while no host or no
        // message is there, so the wait does not dereference a null pointer.
        const auto said = [&] { return host && host->current() ? host->current()->message() : QString(); };
        // The message is the translated failure text, a colon and a space, then the database
        // error. Neighbouring cases expect different failure keys.
        QTRY_VERIFY_WITH_TIMEOUT(said().startsWith(l10n().tr(QLatin1String(c.failureKey)) + QStringLiteral(": ")), 5000);
        EXPECT_TRUE(said().contains(QStringLiteral("disk says no"))) << said().toStdString();
        EXPECT_TRUE(changes.isEmpty()) << changes.join(u' ').toStdString();
        const MailTemplate now = *store().templateById(QStringLiteral("t_ko"));
        EXPECT_EQ(now.body, QStringLiteral("edited"));
        EXPECT_FALSE(now.hidden);
        // One listed template means that no copy slipped in and that the original was not hidden.
        EXPECT_EQ(store().templatesIn(QStringLiteral("f_quote"), std::nullopt).size(), 1);
        // The next case creates a trigger of the same name, which SQLite refuses while this one
        // exists.
        sql().exec(QStringLiteral("DROP TRIGGER refuse"));
        delete p;
    }
}

TEST_F(MailTemplatePreview, TheEditorConvertsTokensWithTheLanguageAndInsertsWhereTheUserWas) {
    // Set before the editor opens, because the editor takes its starting language from it. The
    // fixture's SetUp puts English back for the next test.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const std::optional<MailTemplate> none;
    const std::optional<QString> noText;
    // With no template given the editor starts a new one. The returned value becomes ready once
    // the editor closes, so it is awaited after the save and not here.
    auto editing = showMailTemplateEditor(root.get(), none, noText, noText);
    QWidget* editor = openDialog<QWidget>("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    auto* lang = editor->findChild<QWidget*>(QStringLiteral("mtpl-editor-lang"))->findChild<QComboBox*>();
    EXPECT_EQ(lang->currentData().toString(), QStringLiteral("ko")) << "the Korean UI starts in Korean";
    auto* subject = editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-subject"));
    auto* body = editor->findChild<QPlainTextEdit*>(QStringLiteral("mtpl-editor-body"));
    body->setPlainText(QStringLiteral("hello "));
    QMenu* menu = editor->findChild<QToolButton*>(QStringLiteral("mtpl-editor-placeholders"))->menu();
    // Triggers the menu entry that carries the key as its data. The visible text is not used, so
    // the choice works in either language.
    auto choose = [&](const char* key) {
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String(key)) a->trigger();
    };
    choose("date");
    EXPECT_EQ(body->toPlainText(), QStringLiteral("hello {날짜}")) << "no field had the focus: the end of the body";
    subject->setText(QStringLiteral("ab"));
    subject->setFocus();
    // The insertion goes to the field with the focus, and focus arrives through the event loop, so
    // choosing before this wait could put the token into the body.
    QTRY_VERIFY_WITH_TIMEOUT(subject->hasFocus(), 5000);
    subject->setCursorPosition(1);
    choose("company");
    EXPECT_EQ(subject->text(), QStringLiteral("a{회사}b"));
    // The token went in at position 1 and "{회사}" is four characters long, so the cursor stands
    // behind it at 5.
    EXPECT_EQ(subject->cursorPosition(), 5);

    lang->setCurrentIndex(lang->findData(QStringLiteral("en")));
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it by hand.
    emit lang->activated(lang->currentIndex());
    EXPECT_EQ(subject->text(), QStringLiteral("a{company}b"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("hello {date}"));
    // Looked up again in place of the old pointer, so the test does not depend on the combo box
    // surviving the language switch.
    lang = editor->findChild<QWidget*>(QStringLiteral("mtpl-editor-lang"))->findChild<QComboBox*>();
    lang->setCurrentIndex(lang->findData(QStringLiteral("ko")));
    emit lang->activated(lang->currentIndex());
    EXPECT_EQ(subject->text(), QStringLiteral("a{회사}b"));

    // A blank name is refused; a padded one is saved trimmed, and trailing blank lines go.
    auto* name = editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-name"));
    name->setText(QStringLiteral("   "));
    editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-save"))->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("mtpl-editor-name-error"))->text(), l10n().tr(QStringLiteral("mtpl_nameRequired")));
    // The shipped template is still the single row, so the refused save wrote nothing.
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 1);
    name->setText(QStringLiteral("  Named  "));
    // Leading spaces in the body are kept while the three line breaks at the end go, and the alias
    // is stored as its key: the row holds "  body {my_name}".
    body->setPlainText(QStringLiteral("  body {내이름}\n\n\n"));
    editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-save"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(editing.isReady(), 5000);
    ASSERT_EQ(rows(QStringLiteral("mail_templates")), 2);
    // The shipped template has builtin = 1, so this query can match the new row alone.
    const QString id = sql().scalar(QStringLiteral("SELECT id FROM mail_templates WHERE builtin = 0")).toString();
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("name"), id), QStringLiteral("Named"));
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("body"), id), QStringLiteral("  body {my_name}"));
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("subject"), id), QStringLiteral("a{company}b"));
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("folder_id"), id), QStringLiteral("f_quote"))
        << "the first visible folder";
}

TEST_F(MailTemplatePreview, EmptyAndMegabyteBodiesAreStoredWholeAndShownFromTheStart) {
    struct Case {
        const char* label;
        QString body;
    };
    // The large body has 512 * 1024 letters on both sides of the tokens, more than a million
    // characters, so it crosses the preview limit many times over while its tokens lie beyond the
    // shown part.
    const Case cases[] = {
        {"empty", QString()},
        {"1 MB with tokens", QString(512 * 1024, QChar(u'가')) + QStringLiteral("{date}{{}}{내이름}") + QString(512 * 1024, QChar(u'a'))},
        {"only odd braces", QStringLiteral("{{{}}} {} {abcdefghijklmnopqrstuvwxyz1234567}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MailTemplate t;
        t.folderId = QStringLiteral("f_quote");
        t.body = c.body;
        t.name = QStringLiteral("odd");
        const MailTemplate saved = store().saveTemplate(t);
        MailTemplatePreviewPane* p = preview(saved);
        // Repeats the two conversions the text goes through: aliases to keys for storing, then
        // keys to Korean aliases for showing. A template made without a language counts as Korean.
        const QString shown = mtplDisplay(mtplCanonical(c.body), QStringLiteral("ko"));
        // A text of exactly 100000 characters is still shown whole. Beyond that the pane shows the
        // first 100000 and an ellipsis, and the store keeps the full text.
        if (shown.size() <= 100000) EXPECT_EQ(p->bodyView()->toPlainText(), shown);
        else EXPECT_EQ(p->bodyView()->toPlainText(), shown.left(100000) + QStringLiteral(" …")) << "the preview shows the start";
        EXPECT_EQ(store().templateById(saved.id)->body.size(), mtplCanonical(c.body).size()) << "stored whole";
    }
}

TEST_F(MailTemplatePreview, CancelClosesTheEditorWithoutAResult) {
    const std::optional<QString> noText;
    auto editing = showMailTemplateEditor(root.get(), store().templateById(QStringLiteral("t_ko")), noText, noText);
    QWidget* editor = openDialog<QWidget>("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    // The interface is English here, but the template is Korean, so its own language decides that
    // the alias is shown.
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-subject"))->text(), QStringLiteral("{수신자}님께"));
    editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-name"))->setText(QStringLiteral("changed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // The pending result has to finish on Escape too, or code awaiting the editor would hang.
    QTRY_VERIFY_WITH_TIMEOUT(editing.isReady(), 5000);
    EXPECT_EQ(store().templateById(QStringLiteral("t_ko"))->name, QStringLiteral("견적"));
}

} // namespace
} // namespace zelvora::test
