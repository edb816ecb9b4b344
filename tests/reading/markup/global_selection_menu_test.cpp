/*
 * Exercises the selection menu at two levels: it asks for the row list as plain data, and it opens
 * real menus whose rows are clicked. Each test gets a parent widget and a text log, into which
 * replaced callbacks write when the menu hides or an address is opened, so both effects and their
 * order can be compared. A second fixture adds an in-memory database for the rows that store
 * highlights and record them as suggestions. The services are process-wide singletons, so setup
 * replaces their state and teardown clears the callbacks that point into a finished test.
 */
#include "markup_support.h"
#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/selection/global_selection_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

L10nService& l10nSvc() {
    return L10nService::instance();
}

class GlobalMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new in-memory store replaces the previous one for each test, so a string that one test
        // writes there is not read back by the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Several tests compare literal English text, and some switch to Korean midway. Setting
        // the locale here undoes that switch for the test that follows.
        l10nSvc().setLocaleByCode(QStringLiteral("en"));
        // The opener captures this fixture but lives in a singleton that outlasts it, so TearDown
        // must replace it. Returning true reports that a browser took the page, which keeps the
        // failure notice away.
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            log << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
            return true;
        });
        ExternalLinkOpener::instance().setAsker(
            [this](QWidget*, const QString& link) { log << QStringLiteral("ask ") + link; });
        context = std::make_unique<QWidget>();
        context->resize(600, 400);
        context->show();
    }
    // Callbacks go first because they refer to the fixture or to locals of the test body. The
    // deferred deletions are then flushed by hand, as no event loop runs between tests; closed
    // menus are thus destroyed while their parent widget still exists.
    void TearDown() override {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        revTalkOpener() = {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives the least a menu needs: the selection, a fixed anchor point and a hide callback that
    // logs. Paragraph ids stay unset, so a test that wants the analysis or highlight rows must add
    // them itself.
    GlobalSelectionMenuOptions opts(std::optional<QString> sel) {
        GlobalSelectionMenuOptions o;
        o.selText = std::move(sel);
        o.anchors = WqmMenuAnchors{QPoint(300, 300), std::nullopt};
        o.onHide = [this] { log << QStringLiteral("hide"); };
        return o;
    }

    // Without a state argument the menu is built as if no text field were involved. Each menu is
    // also remembered in a guarded pointer, which lets a test see later whether it was deleted.
    GlobalSelectionMenu* open(const GlobalSelectionMenuOptions& o, std::optional<EditableTextState> state = {}) {
        GlobalSelectionMenu* menu = buildGlobalSelectionMenu(context.get(), std::move(state), o);
        menus.append(menu);
        return menu;
    }

    // Scrolls the row into view and clicks it the way a user would.
    static void click(GlobalSelectionMenu* menu, const QString& id) {
        QAbstractButton* button = menu->rowButton(id);
        // A failed ASSERT returns from this helper only, not from the calling test, and it needs a
        // function that returns void.
        ASSERT_NE(button, nullptr) << id.toStdString();
        if (auto* scroll = menu->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(button);
        // Qt ignores a mouse click on a disabled button. Tests use this to show that a disabled
        // row neither acts nor closes the menu.
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QStringList ids(const QList<GlobalMenuRow>& rows) {
        QStringList out;
        for (const GlobalMenuRow& r : rows)
            out << r.id;
        return out;
    }
    // The result points into the list passed in, so that list must outlive it. Callers therefore
    // keep the rows in a named variable. An id that is not in the list gives nullptr.
    static const GlobalMenuRow* row(const QList<GlobalMenuRow>& rows, const QString& id) {
        for (const GlobalMenuRow& r : rows)
            if (r.id == id) return &r;
        return nullptr;
    }

    std::unique_ptr<QWidget> context;
    QStringList log;
    // QPointer turns null when its widget is destroyed, so isNull() tells a deleted menu from one
    // that is still open.
    QList<QPointer<GlobalSelectionMenu>> menus;
};

// The three lists split the rows by what enables them: text in the selection, nothing at all, or
// neither of these. Together they name 18 rows, the full menu when no paragraph id is set.
const QStringList kNeedText{"rp", "copy", "google", "naver", "translate", "memo", "memoFix", "memoFixAuto"};
const QStringList kAlways{"tavirLib", "tavirOrg", "ocean", "uncolor"};
const QStringList kNever{"similar", "names", "multiDb", "searchSelection", "termGuard", "rewrite"};

TEST_F(GlobalMenuTest, WithoutSelectionOnlyTheSelectionFreeRowsWork) {
    // A missing selection and one made only of white space must give the same result, so both run
    // through the same checks.
    for (const std::optional<QString>& sel : {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \n\t "))}) {
        const auto rows = globalSelectionRows(context.get(), std::nullopt, opts(sel), {});
        EXPECT_EQ(ids(rows), (QStringList{"similar", "names", "multiDb", "rp", "searchSelection", "copy", "google",
                                          "naver", "tavirLib", "tavirOrg", "ocean", "translate", "termGuard",
                                          "rewrite", "memo", "memoFix", "memoFixAuto", "uncolor"}));
        for (const QString& id : kNeedText)
            EXPECT_FALSE(row(rows, id)->enabled) << id.toStdString();
        for (const QString& id : kAlways)
            EXPECT_TRUE(row(rows, id)->enabled) << id.toStdString();
        for (const QString& id : kNever)
            EXPECT_FALSE(row(rows, id)->enabled) << id.toStdString();
        EXPECT_EQ(row(rows, QStringLiteral("searchSelection"))->label,
                  l10nSvc().t(QStringLiteral("readerSearchSelectedText"), {{QStringLiteral("text"), QStringLiteral("\u2026")}}));
        QStringList dividers;
        for (const GlobalMenuRow& r : rows)
            if (r.dividerAfter) dividers << r.id;
        // A divider belongs to the row above it. These four cut the 18 rows into groups of 3, 1,
        // 2, 6 and 6.
        EXPECT_EQ(dividers, (QStringList{"multiDb", "rp", "copy", "translate"}));
    }
}

// With no browser to take the page, the lookup rows say so in the UI language instead of
// closing in silence; a browser that takes it leaves nothing to say.
TEST_F(GlobalMenuTest, ALookupNoBrowserTakesSaysSoInTheUiLanguage) {
    struct Case {
        const char* locale;
        const char* row;
        bool browserTakes;
        const char* shown; // nullptr: no bar
    };
    const Case cases[] = {
        {"ko", "translate", false, "웹 브라우저가 페이지를 열지 못했습니다."},
        {"en", "translate", false, "No web browser opened the page."},
        {"ko", "google", false, "웹 브라우저가 페이지를 열지 못했습니다."},
        {"ko", "translate", true, nullptr},
    };
    for (const Case& c : cases) {
        l10nSvc().setLocaleByCode(QString::fromLatin1(c.locale));
        // The lambda refers to the current case, so it is installed again on each pass. Its return
        // value decides whether the lookup counts as opened.
        ExternalLinkOpener::instance().setOpener([&](const QUrl&) { return c.browserTakes; });
        // Bars from earlier passes are removed at once, so the count below covers this pass alone.
        // Otherwise a bar left by the failing google case could be counted in the last case, which
        // expects none.
        for (TimedSnackBar* old : context->window()->findChildren<TimedSnackBar*>()) delete old;
        GlobalSelectionMenu* menu = open(opts(QStringLiteral("말씀")));
        click(menu, QString::fromLatin1(c.row));
        QCoreApplication::processEvents();
        const QList<TimedSnackBar*> bars = context->window()->findChildren<TimedSnackBar*>();
        if (!c.shown) {
            EXPECT_TRUE(bars.isEmpty()) << c.row << " " << c.locale;
            continue;
        }
        ASSERT_EQ(bars.size(), 1) << c.row << " " << c.locale;
        EXPECT_EQ(bars.first()->message(), QString::fromUtf8(c.shown)) << c.row << " " << c.locale;
    }
}

TEST_F(GlobalMenuTest, SelectionEnablesTheTextRowsAndIsPreviewedUpTo16Characters) {
    // The selection has 17 letters between spaces. It is trimmed before it is shortened, so the
    // label holds the first 16 letters and an ellipsis, with no leading blanks counted.
    const auto rows = globalSelectionRows(context.get(), std::nullopt, opts(QStringLiteral("  abcdefghijklmnopq  ")), {});
    for (const QString& id : kNeedText)
        EXPECT_TRUE(row(rows, id)->enabled) << id.toStdString();
    for (const QString& id : kNever)
        EXPECT_FALSE(row(rows, id)->enabled) << id.toStdString();
    // These three lines fix the limit: 17 characters are cut to 16 plus an ellipsis, exactly 16
    // stay whole, and empty text gives the ellipsis alone.
    EXPECT_EQ(selectionPreview(QStringLiteral("abcdefghijklmnopq")), QStringLiteral("abcdefghijklmnop\u2026"));
    EXPECT_EQ(selectionPreview(QStringLiteral("abcdefghijklmnop")), QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(selectionPreview(QString()), QStringLiteral("\u2026"));
    EXPECT_TRUE(row(rows, QStringLiteral("searchSelection"))->label.contains(QStringLiteral("abcdefghijklmnop\u2026")));
}

TEST_F(GlobalMenuTest, AnalysisAndHighlightRowsFollowTheParagraphIds) {
    revTalkOpener() = [](QWidget*, qint64, std::optional<QString>) {};
    struct Case {
        std::optional<qint64> talk, hl;
        bool analysis, highlights;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {0, 12, false, true},          // 0 is not absent, and not 1 or more
        {std::nullopt, 12, true, true}, // the cell's paragraph takes the talk's place
        {std::nullopt, 0, false, true},  // 0 still shows the highlight rows
        {7, std::nullopt, true, false},
    };
    // The talk id wins whenever it is set, and the highlight id only fills in when it is absent.
    // With talk 0 and highlight 12 the analysis row is therefore missing, although 12 alone would
    // show it. The highlight rows need only a set id, whatever its value.
    for (const Case& c : cases) {
        GlobalSelectionMenuOptions o = opts(QStringLiteral("x"));
        o.talkPid = c.talk;
        o.hlPid = c.hl;
        const QStringList got = ids(globalSelectionRows(context.get(), std::nullopt, o, {}));
        EXPECT_EQ(got.contains(QStringLiteral("analysis")), c.analysis);
        // When present, the analysis row must also be the first one, so position and presence are
        // checked against the same flag.
        EXPECT_EQ(got.first() == QStringLiteral("analysis"), c.analysis);
        if (c.highlights)
            EXPECT_EQ(got.mid(got.size() - 6), (QStringList{"uncolor", "hl-y", "hl-g", "hl-b", "hl-p", "erase"}));
        else
            EXPECT_EQ(got.last(), QStringLiteral("uncolor"));
        if (c.highlights) {
            const auto rows = globalSelectionRows(context.get(), std::nullopt, o, {});
            // This row ends the menu when no highlight rows follow, and then has no divider. It
            // gains one only when the highlight group comes after it.
            EXPECT_TRUE(row(rows, QStringLiteral("uncolor"))->dividerAfter);
            EXPECT_EQ(row(rows, QStringLiteral("hl-b"))->label,
                      l10nSvc().tr(QStringLiteral("readerHighlight")) + QStringLiteral(" · ") +
                          l10nSvc().tr(QStringLiteral("wqmHlBlue")));
            EXPECT_EQ(row(rows, QStringLiteral("hl-b"))->color, QColor(0x02, 0x77, 0xBD));
            EXPECT_EQ(row(rows, QStringLiteral("hl-p"))->color, QColor(0xC2, 0x18, 0x5B));
        }
    }
}

TEST_F(GlobalMenuTest, AnalysisRowOpensTheTalkWithTheFirstMessage) {
    QList<std::tuple<QWidget*, qint64, std::optional<QString>>> calls;
    revTalkOpener() = [&calls](QWidget* ctx, qint64 pid, std::optional<QString> first) {
        calls.append({ctx, pid, first});
    };
    GlobalSelectionMenuOptions o = opts(QStringLiteral(" the passage "));
    o.hlPid = 12;
    click(open(o), QStringLiteral("analysis"));
    // The second call changes two things: the flag selects the wording about a source passage, and
    // talk id 30 takes precedence over highlight id 12, which is still set.
    o.talkEn = true;
    o.talkPid = 30;
    click(open(o), QStringLiteral("analysis"));
    // This is a selection that is present but empty. The talk still opens for paragraph 30, but
    // with no first message instead of one quoting nothing.
    o.selText = QString();
    click(open(o), QStringLiteral("analysis"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(std::get<0>(calls[0]), context.get());
    EXPECT_EQ(std::get<1>(calls[0]), 12);
    EXPECT_EQ(std::get<2>(calls[0]), QStringLiteral("Please verify this part: \"the passage\""));
    EXPECT_EQ(std::get<1>(calls[1]), 30);
    EXPECT_EQ(std::get<2>(calls[1]),
              QStringLiteral("Please verify the translation of this source passage: \"the passage\""));
    EXPECT_FALSE(std::get<2>(calls[2]).has_value());
    EXPECT_EQ(log, (QStringList{"hide", "hide", "hide"}));

    l10nSvc().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(analysisFirstMessage(QStringLiteral("구절"), false), QStringLiteral("이 부분을 검증해 줘: \"구절\""));
    EXPECT_EQ(analysisFirstMessage(QStringLiteral("구절"), true),
              QStringLiteral("이 원문 구절의 번역을 검증해 줘: \"구절\""));
}

TEST_F(GlobalMenuTest, AnalysisRowWorksWithoutASelection) {
    GlobalSelectionMenuOptions o = opts(std::nullopt);
    o.talkPid = 5;
    GlobalSelectionMenu* menu = open(o);
    QAbstractButton* analysis = menu->rowButton(QStringLiteral("analysis"));
    ASSERT_NE(analysis, nullptr);
    EXPECT_TRUE(analysis->isEnabled());
}

TEST_F(GlobalMenuTest, WebRowsCloseFirstThenOpenPercentEncodedAddresses) {
    // The outer blanks are trimmed away and the inner ones become %20. The ampersand must be
    // escaped or it would start a new query parameter, the Korean syllable becomes its three UTF-8
    // bytes, and !()*'~ stay as they are.
    const QString sel = QStringLiteral(" a b&c!(d)*'~ 한 ");
    const struct {
        const char* id;
        const char* address;
    } rows[] = {
        {"google", "https://www.google.com/search?q=a%20b%26c!(d)*'~%20%ED%95%9C"},
        {"naver", "https://search.naver.com/search.naver?query=a%20b%26c!(d)*'~%20%ED%95%9C"},
        {"tavirLib", "https://library.tavir-texts.org/search"},
        {"tavirOrg", "https://www.tavir.org/library/"},
        {"ocean", "https://www.tavir-ocean.org/catalog/"},
        {"translate",
         "https://translate.google.com/?sl=auto&tl=ko&op=translate&text=a%20b%26c!(d)*'~%20%ED%95%9C"},
    };
    for (const auto& r : rows) {
        log.clear();
        GlobalSelectionMenu* menu = open(opts(sel));
        click(menu, QString::fromLatin1(r.id));
        // The order matters as well as the content: the menu must report that it is hidden before
        // the address is opened.
        EXPECT_EQ(log, (QStringList{"hide", QStringLiteral("open ") + QString::fromLatin1(r.address)})) << r.id;
        // The closed menu is only scheduled for deletion, so the event has to be delivered before
        // the guarded pointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(menus.last().isNull()) << r.id << ": the menu closes on a tap";
    }
    // The three site rows work without a selection; the searches do not.
    log.clear();
    GlobalSelectionMenu* menu = open(opts(std::nullopt));
    click(menu, QStringLiteral("google"));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(menus.last().isNull()) << "a disabled row leaves the menu open";
    click(menu, QStringLiteral("ocean"));
    EXPECT_EQ(log, (QStringList{"hide", "open https://www.tavir-ocean.org/catalog/"}));
}

TEST_F(GlobalMenuTest, EncodingFollowsEncodeUriComponent) {
    // A plus sign must become %2B and a space %20, since query parsers commonly read a bare plus
    // as a space.
    EXPECT_EQ(uriComponentEncode(QStringLiteral("a b+c/d?e=f#g")), QStringLiteral("a%20b%2Bc%2Fd%3Fe%3Df%23g"));
    EXPECT_EQ(uriComponentEncode(QStringLiteral("-_.!~*'()")), QStringLiteral("-_.!~*'()"));
}

TEST_F(GlobalMenuTest, CopyPutsTheTrimmedSelectionOnTheClipboard) {
    QLineEdit field(QStringLiteral("one  two three "));
    field.show();
    field.setSelection(3, 6); // "  two "
    // The clipboard is shared by the whole process. Known text is put there first, so a row that
    // copied nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // No selection text is passed in the options, so the copied word can only come from the
    // field's own state.
    GlobalSelectionMenuOptions o = opts(std::nullopt);
    click(open(o, EditableTextState::of(&field)), QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
    EXPECT_EQ(log, QStringList{"hide"});
}

TEST_F(GlobalMenuTest, EditableTextStateReadsTheSelectionOfEachKind) {
    QLineEdit line(QStringLiteral("abc def"));
    line.setSelection(4, 3);
    QPlainTextEdit plain(QStringLiteral("first\nsecond"));
    QTextCursor c = plain.textCursor();
    // Anchor 3 and position 8 span the line break and select "st", the break and "se". Qt's own
    // cursor returns a paragraph separator there, so the state has to turn it into a newline.
    c.setPosition(3);
    c.setPosition(8, QTextCursor::KeepAnchor);
    plain.setTextCursor(c);
    QTextBrowser browser;
    browser.setPlainText(QStringLiteral("read only"));

    EXPECT_EQ(EditableTextState::of(&line)->selectedText(), QStringLiteral("def"));
    EXPECT_FALSE(EditableTextState::of(&line)->readOnly());
    EXPECT_EQ(EditableTextState::of(&plain)->selectedText(), QStringLiteral("st\nse"));
    EXPECT_EQ(EditableTextState::of(&browser)->selectedText(), QString());
    EXPECT_EQ(EditableTextState::of(&browser)->selectionStart(), -1);
    EXPECT_TRUE(EditableTextState::of(&browser)->readOnly());
    QWidget other;
    EXPECT_FALSE(EditableTextState::of(&other).has_value());
}

TEST_F(GlobalMenuTest, RemoveColoursStripsTheWholeFieldAsAUserEdit) {
    QLineEdit field(QStringLiteral("{red:x} and {color:#abc}y{/color} **z**"));
    field.show();
    // Only the first three characters are selected, yet the whole field must lose its colour
    // marks. The bold marks stay.
    field.setSelection(0, 3);
    // QLineEdit emits textEdited for user edits but not for setText, so one signal shows that the
    // change went through the editing path. That path also lets a single undo bring back the full
    // original text.
    QSignalSpy edited(&field, &QLineEdit::textEdited);
    click(open(opts(std::nullopt), EditableTextState::of(&field)), QStringLiteral("uncolor"));
    EXPECT_EQ(field.text(), QStringLiteral("x and y **z**"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(field.cursorPosition(), field.text().size());
    field.undo();
    EXPECT_EQ(field.text(), QStringLiteral("{red:x} and {color:#abc}y{/color} **z**"));

    QPlainTextEdit plain(QStringLiteral("{blue:a}\n{green:b}"));
    plain.show();
    click(open(opts(std::nullopt), EditableTextState::of(&plain)), QStringLiteral("uncolor"));
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(plain.textCursor().position(), 3);
}

TEST_F(GlobalMenuTest, RemoveColoursLeavesAFieldWithoutColoursUntouched) {
    QLineEdit field(QStringLiteral("**only bold**"));
    field.show();
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    click(open(opts(std::nullopt), EditableTextState::of(&field)), QStringLiteral("uncolor"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log, QStringList{"hide"});
}

TEST_F(GlobalMenuTest, RemoveColoursOnReadOnlyTextShowsTheBriefNotice) {
    SnackBarHost* host = SnackBarHost::install(context.get());
    // The browser has a parent but lives on the stack. It is destroyed when the test ends, before
    // the parent, and takes itself off the parent's list of children.
    QTextBrowser browser(context.get());
    browser.setPlainText(QStringLiteral("{red:x}"));
    browser.show();
    click(open(opts(std::nullopt), EditableTextState::of(&browser)), QStringLiteral("uncolor"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), l10nSvc().tr(QStringLiteral("ctxUncolorNoCell")));
    EXPECT_EQ(host->current()->duration(), std::chrono::milliseconds(1800));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("{red:x}"));

    // No state at all is the same case.
    host->current()->close();
    click(open(opts(QStringLiteral("sel"))), QStringLiteral("uncolor"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), l10nSvc().tr(QStringLiteral("ctxUncolorNoCell")));
}

TEST_F(GlobalMenuTest, RpRowShowsItsNoticeWithTheDefaultDuration) {
    SnackBarHost* host = SnackBarHost::install(context.get());
    click(open(opts(QStringLiteral("x"))), QStringLiteral("rp"));
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), l10nSvc().tr(QStringLiteral("rpNoCell")));
    EXPECT_EQ(host->current()->duration(), TimedSnackBar::kDefaultDuration);
}

TEST_F(GlobalMenuTest, MemoRowsPutTheSelectionFirstAndKeepSavedMemos) {
    // The older memo is stored before the first click, so the list must take it in rather than
    // overwrite it. Its "t" value comes back as the text of the second item.
    Preferences::instance().setString(QStringLiteral("sv546_memo_strip_findreplace_v1"),
                                      QStringLiteral("[{\"t\":\"older\",\"a\":\"2026-01-01T00:00:00.000Z\",\"d\":false}]"));
    click(open(opts(QStringLiteral("  fix me  "))), QStringLiteral("memoFix"));
    MemoStripService& fr = MemoStripService::findReplace();
    ASSERT_EQ(fr.items().size(), 2);
    EXPECT_EQ(fr.items()[0].text, QStringLiteral("fix me"));
    EXPECT_FALSE(fr.items()[0].source.has_value());
    EXPECT_EQ(fr.items()[1].text, QStringLiteral("older"));
    // Both fix rows feed the same list, newest first. The plain memo row writes to a separate one,
    // so this list ends with three items: again, fix me, older.
    click(open(opts(QStringLiteral("again"))), QStringLiteral("memoFixAuto"));
    EXPECT_EQ(fr.items()[0].text, QStringLiteral("again"));

    click(open(opts(QStringLiteral("strip memo"))), QStringLiteral("memo"));
    ASSERT_EQ(MemoStripService::instance().items().size(), 1);
    EXPECT_EQ(MemoStripService::instance().items()[0].text, QStringLiteral("strip memo"));
    EXPECT_EQ(fr.items().size(), 3);
}

// A workspace database with one synced paragraph (12) and one without a sync id (13).
class HighlightRowsTest : public GlobalMenuTest {
  protected:
    void SetUp() override {
        GlobalMenuTest::SetUp();
        db = std::make_shared<AppDatabase>(Database::openInMemory());
        // The in-memory database carries the workspace schema.
        db->sql().exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko, order_index) "
                                      "VALUES (1, 'b1', 'Book', '책', 0)"));
        db->sql().exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko, order_index) "
                                      "VALUES (12, 1, '1', 'Words of light', '빛의 말씀', 0), "
                                      "(13, 1, '2', 'Other words', '다른 말씀', 1)"));
        // The menu is given only a paragraph id, so the database is made available through the
        // session. TearDown takes it back after the base class has flushed the closed menus.
        setSessionDatabase(db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        KqzBridge::install(*db);
        KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("1"));
        // Paragraph 12 gets a sync id and 13 does not. That difference alone decides whether a
        // highlight leaves a suggestion behind.
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QStringLiteral("12"));
        ParagraphExtrasService::instance().setUserNote(12, QStringLiteral("내 번역"));
    }
    void TearDown() override {
        GlobalMenuTest::TearDown();
        setSessionDatabase(nullptr);
    }
    QList<QVariantMap> suggestions() {
        QList<QVariantMap> out;
        // Two clicks may carry the same creation time, so rowid breaks the tie and keeps the rows
        // in the order they were inserted.
        for (const auto& r : db->sql().query(
                 QStringLiteral("SELECT status, note, text, base FROM kqz_suggestions ORDER BY created_at, rowid")))
            out << r;
        return out;
    }
    std::shared_ptr<AppDatabase> db;
};

TEST_F(HighlightRowsTest, HighlightStoresAndRecordsAnAcceptedChange) {
    GlobalSelectionMenuOptions o = opts(QStringLiteral("  빛의  "));
    o.hlPid = 12;
    click(open(o), QStringLiteral("hl-g"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(12),
              (QList<WqmHighlight>{WqmHighlight::make(QStringLiteral("빛의"), QStringLiteral("g"), QStringLiteral("ko"))}));
    // The same quote in another colour replaces it.
    click(open(o), QStringLiteral("hl-p"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(12),
              (QList<WqmHighlight>{WqmHighlight::make(QStringLiteral("빛의"), QStringLiteral("p"))}));

    const auto rows = suggestions();
    // One highlight remains but both clicks are recorded. Text and base both hold the user's note,
    // because a highlight leaves the wording alone and is described only in the record's note.
    ASSERT_EQ(rows.size(), 2);
    const QString hl = l10nSvc().tr(QStringLiteral("wqmHighlights"));
    EXPECT_EQ(rows[0].value("status").toString(), QStringLiteral("accepted"));
    EXPECT_EQ(rows[0].value("note").toString(), hl + QStringLiteral(" + [Green] 빛의"));
    EXPECT_EQ(rows[0].value("text").toString(), QStringLiteral("내 번역"));
    EXPECT_EQ(rows[0].value("base").toString(), QStringLiteral("내 번역"));
    EXPECT_EQ(rows[1].value("note").toString(), hl + QStringLiteral(" + [Pink] 빛의"));
}

TEST_F(HighlightRowsTest, EraseRemovesOverlappingHighlightsAndRecordsIt) {
    // Highlights added directly through the service leave no suggestion, so the single record
    // found later comes from the erase row.
    ParagraphExtrasService::instance().addHighlight(12, WqmHighlight::make(QStringLiteral("빛의 말씀"), QStringLiteral("y")));
    ParagraphExtrasService::instance().addHighlight(12, WqmHighlight::make(QStringLiteral("다른"), QStringLiteral("b")));
    // The selection covers only part of the first highlight, yet that highlight is removed whole.
    // The second shares no text with it and stays.
    GlobalSelectionMenuOptions o = opts(QStringLiteral("말씀"));
    o.hlPid = 12;
    click(open(o), QStringLiteral("erase"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(12),
              (QList<WqmHighlight>{WqmHighlight::make(QStringLiteral("다른"), QStringLiteral("b"))}));
    const auto rows = suggestions();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("note").toString(),
              l10nSvc().tr(QStringLiteral("wqmHighlights")) + QStringLiteral(" \u2212 말씀"));
}

TEST_F(HighlightRowsTest, UnsyncedParagraphIsHighlightedWithoutARecord) {
    GlobalSelectionMenuOptions o = opts(QStringLiteral("다른"));
    o.hlPid = 13;
    click(open(o), QStringLiteral("hl-y"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(13).size(), 1);
    EXPECT_TRUE(suggestions().isEmpty());
}

TEST_F(HighlightRowsTest, HighlightRowsNeedASelection) {
    // The paragraph id makes the five rows appear, while the blank selection keeps them disabled.
    // Clicking them leaves the menu open, so the loop can go on using the same one.
    GlobalSelectionMenuOptions o = opts(QStringLiteral("   "));
    o.hlPid = 12;
    GlobalSelectionMenu* menu = open(o);
    for (const char* id : {"hl-y", "hl-g", "hl-b", "hl-p", "erase"}) {
        EXPECT_FALSE(menu->rowButton(QString::fromLatin1(id))->isEnabled()) << id;
        click(menu, QString::fromLatin1(id));
    }
    EXPECT_TRUE(ParagraphExtrasService::instance().highlightsOf(12).isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GlobalMenuTest, ContextMenuOfATextFieldOpensTheMenuForItsSelection) {
    QLineEdit field(QStringLiteral("pick this word"), context.get());
    useGlobalSelectionMenu(&field);
    field.show();
    // Start 5 and length 4 select "this", the word expected on the clipboard at the end.
    field.setSelection(5, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers the event before it returns, so the menu can be looked up right away. It
    // is searched for below the context widget, the parent of the field.
    QApplication::sendEvent(&field, &event);
    auto* menu = context->findChild<GlobalSelectionMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->rowButton(QStringLiteral("copy"))->isEnabled());
    EXPECT_GE(menu->width(), GlobalSelectionMenu::kMinWidth);
    EXPECT_LE(menu->width(), GlobalSelectionMenu::kMaxWidth);
    click(menu, QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("this"));
}

} // namespace
} // namespace zelvora::test
