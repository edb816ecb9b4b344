/*
 * Drives a memo strip panel with clicks, keys and direct calls, and checks the result in the
 * panel, in the shared MemoStripService list and in the JSON that is stored or exported. The
 * fixture puts in-memory preferences, an empty list and fake file dialogs in place before each
 * test. A test then fills the list, builds a panel, acts on it and reads the list back. Both the
 * list and the remembered collapse states outlive a panel, so without that reset the memos of one
 * test would show up in the next one run in the same process.
 */
#include "support/fake_file_dialogs.h"
#include "support/temp_home.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/memo_strip_service.h"
#include "ui/common/text/find_replace_highlight_bus.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/writing/memo_strip_list_model.h"
#include "ui/writing/memo_strip_list_view.h"
#include "ui/writing/memo_strip_panel.h"
#include "ui/writing/memo_strip_row_delegate.h"
#include "util/json_text.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelvora;
using Part = MemoStripRowDelegate::Part;

namespace {
class MemoPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The preferences go in first, because load() below reads from whichever instance is set.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        MemoStripPanel::forgetStickyStates();
        // Loading first and emptying afterwards leaves the list both loaded and empty. A loaded
        // list does not read its preference again, so nothing stored can come back later in the
        // test.
        list().load();
        list().replaceAllFromJson(QStringLiteral("[]"));
        dialogs = &test::FakeFileDialogs::install();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes into a
        // folder that was never created.
        ASSERT_TRUE(dir.isValid());
    }
    static MemoStripService& list() { return MemoStripService::instance(); }
    // Builds a shown panel 500 pixels high. Showing it matters, because isVisible() is false for
    // the children of a hidden window. The callback captures the fixture, so the panel must not
    // outlive it; tests keep the returned pointer local.
    std::unique_ptr<MemoStripPanel> panel(int maxWidth = 360, QString key = {}) {
        MemoStripPanel::Options o;
        o.onPick = [this](const QString& t) { picked << t; };
        o.maxWidth = maxWidth;
        o.stickyKey = std::move(key);
        auto p = std::make_unique<MemoStripPanel>(o);
        p->resize(p->width(), 500);
        p->show();
        return p;
    }
    static QStringList texts() {
        QStringList out;
        for (const MemoStrip& m : list().items())
            out << m.text;
        return out;
    }
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Searches from the top-level window, since the bar need not be a child of w itself. With
    // several bars the last one found counts, and with none the result is empty, so a missing
    // message fails a comparison instead of crashing.
    static QString snackText(QWidget* w) {
        const auto bars = w->window()->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }
    // Clicks a part of a row as the user would.
    static void click(MemoStripPanel& p, int row, Part part) {
        auto* view = p.listView();
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the view.
        const QRect r = view->visualRect(view->model()->index(row, 0));
        // A row the model does not have gives an invalid rectangle. The assertion leaves only this
        // helper; the calling test carries on.
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, MemoStripRowDelegate::partRect(r, part).center());
    }

    // Tests set openAnswer or saveAnswer here before they call the panel, and afterwards read what
    // the panel asked for.
    test::FakeFileDialogs* dialogs = nullptr;
    QTemporaryDir dir;
    // Texts received through onPick, in the order of the taps.
    QStringList picked;
};
} // namespace

// Lack of room and the user's own collapsing are kept apart: at 149 the panel shows the collapsed
// form while collapsedFlag() stays false, so 150 is enough to bring the column back. The column
// fills the room up to the panel's own width, giving 150 of 150 but only 220 of 600.
TEST_F(MemoPanelTest, NarrowRoomShowsTheCollapsedFormUntilItWidens) {
    auto p = panel(149);
    EXPECT_TRUE(p->showsCollapsed());
    EXPECT_FALSE(p->collapsedFlag());
    EXPECT_EQ(p->width(), MemoStripPanel::kCollapsedWidth);
    EXPECT_TRUE(p->expandButton()->isVisible());
    p->setMaxWidth(150);
    EXPECT_FALSE(p->showsCollapsed());
    EXPECT_EQ(p->columnWidth(), 150);
    p->setMaxWidth(600);
    EXPECT_EQ(p->columnWidth(), 220);
    EXPECT_TRUE(p->input()->isVisible());
}

// The state belongs to the key and not to the panel object, so each block lets its panel go before
// the next one is built. The default empty key is a key like any other, and "other" does not share
// its state.
TEST_F(MemoPanelTest, CollapsingIsRememberedForLaterPanelsOfTheSameKey) {
    {
        auto first = panel();
        QTest::mouseClick(first->collapseButton(), Qt::LeftButton);
        EXPECT_TRUE(first->showsCollapsed());
    }
    EXPECT_TRUE(panel()->showsCollapsed());
    EXPECT_FALSE(panel(360, QStringLiteral("other"))->showsCollapsed());
    {
        auto again = panel();
        QTest::mouseClick(again->expandButton(), Qt::LeftButton);
        EXPECT_FALSE(again->showsCollapsed());
    }
    EXPECT_FALSE(panel()->showsCollapsed());
    // A new run begins expanded.
    {
        auto c = panel();
        c->setCollapsed(true);
    }
    // The states last as long as the process, so clearing them by hand stands in for a restart.
    MemoStripPanel::forgetStickyStates();
    EXPECT_FALSE(panel()->showsCollapsed());
}

TEST_F(MemoPanelTest, TheHandleDragsTheWidthWithinItsBounds) {
    auto p = panel(360);
    struct Case {
        int dx;
        int width;
    };
    // The cases build on each other and must keep their order. From 220, +40 gives 260; -1000
    // stops at 170; +1000 stops at 360; -15 then gives 345.
    for (const Case& c : {Case{40, 260}, Case{-1000, 170}, Case{1000, 360}, Case{-15, 345}}) {
        p->dragHandleBy(c.dx);
        EXPECT_EQ(p->panelWidth(), c.width) << c.dx;
    }
    // Less room narrows the column that is shown to 200 but leaves the chosen width at 345, so the
    // choice survives a temporarily small window.
    p->setMaxWidth(200);
    EXPECT_EQ(p->panelWidth(), 345);
    EXPECT_EQ(p->columnWidth(), 200);

    // With the pointer on the handle itself.
    p->setMaxWidth(400);
    QWidget* h = p->handle();
    const QPoint start = h->rect().center();
    QTest::mousePress(h, Qt::LeftButton, {}, start);
    // The event is built by hand so that it names the left button as held and carries the global
    // position along with the local one.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(60, 0)), h->mapToGlobal(QPointF(start - QPoint(60, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &move);
    QTest::mouseRelease(h, Qt::LeftButton, {}, start - QPoint(60, 0));
    // The drag starts from the chosen 345 and not from the 200 shown a moment ago: 345 - 60 = 285.
    EXPECT_EQ(p->panelWidth(), 285);
    EXPECT_EQ(h->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(MemoPanelTest, SubmitAddsTrimmedTextsOnTopAndKeepsBlankInput) {
    auto p = panel();
    EXPECT_TRUE(p->emptyLabel()->isVisible());
    // Three spaces trim to nothing, so no memo is added and the field is not cleared either.
    p->input()->setText(QStringLiteral("   "));
    QTest::keyClick(p->input(), Qt::Key_Return);
    EXPECT_TRUE(list().items().isEmpty());
    EXPECT_EQ(p->input()->text(), QStringLiteral("   "));

    // Hangul comes through the input method, so it is set; the rest is typed.
    p->input()->setText(QStringLiteral(" 첫 메모 "));
    QTest::keyClick(p->input(), Qt::Key_Return);
    // Focus can be checked only where some window has it. On a platform that gives none, the
    // second half lets the test go on.
    EXPECT_TRUE(p->input()->hasFocus() || !QApplication::focusWindow());
    QTest::keyClicks(p->input(), QStringLiteral("second"));
    // The action is looked up by its object name; a rename would leave a null pointer here.
    p->input()->findChild<QAction*>(QStringLiteral("memoAdd"))->trigger();
    EXPECT_EQ(texts(), (QStringList{"second", "첫 메모"}));
    EXPECT_TRUE(p->input()->text().isEmpty());
    EXPECT_FALSE(p->emptyLabel()->isVisible());
    EXPECT_EQ(p->listView()->model()->rowCount(), 2);
}

TEST_F(MemoPanelTest, SelectionBoxesSelectAllAndDeleteSelected) {
    auto p = panel();
    // With no rows there is nothing to select, so the tick must not stay after the click.
    p->selectAllBox()->click();
    EXPECT_FALSE(p->selectAllBox()->isChecked());
    EXPECT_TRUE(p->selection().isEmpty());
    EXPECT_FALSE(p->deleteButton()->isEnabled());

    list().importText(QStringLiteral("a\nb\nc\nd"));
    click(*p, 1, Part::select);
    click(*p, 3, Part::select);
    EXPECT_EQ(p->selection(), (QSet<int>{1, 3}));
    EXPECT_TRUE(p->deleteButton()->isEnabled());
    EXPECT_FALSE(p->selectAllBox()->isChecked());

    // The close mark removes one memo and leaves the positions as they were.
    click(*p, 0, Part::remove);
    EXPECT_EQ(texts(), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(p->selection(), (QSet<int>{1, 3}));

    // The kept positions now mean other memos: 1 is "c", and 3 lies past the end of the three
    // remaining rows. Only "c" goes, and the deletion has to cope with a position beyond the list.
    QTest::mouseClick(p->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(texts(), (QStringList{"b", "d"}));
    EXPECT_TRUE(p->selection().isEmpty());

    p->selectAllBox()->click();
    EXPECT_TRUE(p->selectAllBox()->isChecked());
    EXPECT_EQ(p->selection(), (QSet<int>{0, 1}));
    p->selectAllBox()->click();
    EXPECT_TRUE(p->selection().isEmpty());
}

TEST_F(MemoPanelTest, TapsPickTextOrHighlightTheParagraphAndTickDone) {
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"plain"},{"t":"linked","p":42}])"));
    auto p = panel();
    // The bus is shared by the whole process, so a value left from earlier could satisfy the
    // assertion below.
    findReplaceHighlightBus().setValue(std::nullopt);
    click(*p, 0, Part::content);
    EXPECT_EQ(picked, QStringList{"plain"});
    click(*p, 1, Part::content);
    // A memo with a paragraph goes to the highlight bus instead of onPick, so the count stays at
    // one.
    EXPECT_EQ(picked.size(), 1);
    ASSERT_TRUE(findReplaceHighlightBus().value());
    EXPECT_EQ(findReplaceHighlightBus().value()->ids, QSet<qint64>{42});
    EXPECT_EQ(findReplaceHighlightBus().value()->text, QStringLiteral("linked"));

    click(*p, 1, Part::done);
    EXPECT_TRUE(list().items()[1].done);
    // The tick has to be in the preference already, without the waiting that a replacement of the
    // whole list needs.
    EXPECT_EQ(JsonText::parse(*Preferences::instance().getString(list().storageName()))[1]["d"], true);
}

TEST_F(MemoPanelTest, EveryChangeReachesTheSharedCopy) {
    AppDatabase db(Database::openInMemory());
    ListDbSyncService::instance().ensureTableAndReload(db);
    auto p = panel();
    list().add(QStringLiteral("shared"));
    // The shared copy is kept under the list's storage name with "memo_" in front.
    const auto copy = ListDbSyncService::instance().get(QStringLiteral("memo_wv405_memo_strip_v1"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, list().exportJson());
    list().removeAt(0);
    // The optional itself is compared, so a missing entry would fail: an emptied list is shared as
    // an empty list and does not vanish.
    EXPECT_EQ(ListDbSyncService::instance().get(QStringLiteral("memo_wv405_memo_strip_v1")), QStringLiteral("[]"));
}

TEST_F(MemoPanelTest, ImportCountsNewMemosAndRefusesWhatIsNoFile) {
    auto p = panel();
    // The newline at the end of the file must not produce a fourth, blank memo.
    dialogs->openAnswer = {file("memos.txt", "one\ntwo\nthree\n")};
    p->import();
    EXPECT_EQ(dialogs->openExtensions, (QStringList{"json", "txt"}));
    EXPECT_EQ(texts(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(snackText(p.get()), l10n().t(QStringLiteral("hcImportedN"), {{QStringLiteral("n"), 3}}));
    EXPECT_TRUE(snackText(p.get()).contains(QLatin1Char('3')));
    // The same file again brings nothing new, since its three texts are in the list already, and
    // the message counts 0.
    p->import();
    EXPECT_EQ(snackText(p.get()), l10n().t(QStringLiteral("hcImportedN"), {{QStringLiteral("n"), 0}}));

    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    // Opening a pipe for reading blocks until somebody writes to it. The import has to notice that
    // this is no regular file beforehand, or the test would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray huge(9 * 1024 * 1024, 'x');
    // The huge file stays last, because the message checked after the loop belongs to it.
    for (const QString& bad : {fifo, dir.filePath(QStringLiteral("missing.txt")), dir.path(),
                               file("huge.txt", huge)}) {
        dialogs->openAnswer = {bad};
        EXPECT_NO_THROW(p->import()) << bad.toStdString();
        EXPECT_EQ(texts().size(), 3) << bad.toStdString();
    }
    EXPECT_EQ(snackText(p.get()), l10n().tr(QStringLiteral("memoStripFileTooLarge")));

    // Valid JSON that is not a list is not refused; its text becomes one plain memo, the fourth.
    dialogs->openAnswer = {file("object.json", R"({"t":"not a list"})")};
    p->import();
    EXPECT_EQ(texts().last(), QStringLiteral(R"({"t":"not a list"})"));
    // An empty answer, as from a dialog closed without a choice, leaves the four memos alone.
    dialogs->openAnswer = {};
    p->import();
    EXPECT_EQ(texts().size(), 4);
}

TEST_F(MemoPanelTest, ExportWritesTheListAsJson) {
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"a","d":true,"sr":""},{"t":"b","x":"둘째"}])"));
    auto p = panel();
    const QString target = dir.filePath(QStringLiteral("out.json"));
    dialogs->saveAnswer = target;
    p->exportList();
    EXPECT_TRUE(dialogs->saveSuggested.startsWith(QStringLiteral("memo_strip_") +
                                                   QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_TRUE(dialogs->saveSuggested.endsWith(QStringLiteral(".json")));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), list().exportJson());
    EXPECT_EQ(snackText(p.get()), l10n().t(QStringLiteral("hcExportedN"), {{QStringLiteral("n"), 2}}));
    // jq reads the file independently of the program's own JSON code. With -e a false result gives
    // a non-zero exit status, so 0 means valid JSON with two elements. jq has to be installed,
    // since execute() returns a negative number when it cannot start a program.
    EXPECT_EQ(QProcess::execute(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("length == 2"), target}), 0);

    // A folder that cannot be written leaves nothing behind and says nothing.
    dialogs->saveAnswer = dir.filePath(QStringLiteral("no/such/folder/x.json"));
    EXPECT_NO_THROW(p->exportList());
    EXPECT_FALSE(QFile::exists(dialogs->saveAnswer));
}

TEST_F(MemoPanelTest, ARowDragsItsTextUnderANoteHeldWhereItWasGrabbed) {
    list().add(QStringLiteral("끌어 넣기"));
    auto p = panel();
    auto* view = p->listView();
    const QModelIndex first = view->model()->index(0, 0);
    // mimeData() hands a new object to its caller, who has to delete it.
    std::unique_ptr<QMimeData> mime(view->model()->mimeData({first}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("끌어 넣기"));
    QPoint hot;
    const QPixmap pix = view->dragPicture(first, QPoint(12, 9), &hot);
    EXPECT_FALSE(pix.isNull());
    EXPECT_EQ(hot, QPoint(12, 9));
    // A point outside the picture is pulled to its edge: x = 5000 ends below the width and y = -3
    // becomes 0.
    view->dragPicture(first, QPoint(5000, -3), &hot);
    EXPECT_LT(hot.x(), pix.width());
    EXPECT_EQ(hot.y(), 0);
}

TEST_F(MemoPanelTest, PictureOfThePanelExpandedAndCollapsed) {
    // The four memos differ on purpose: plain, done, linked with a source, and with an extra line.
    list().replaceAllFromJson(QStringLiteral(
        R"([{"t":"첫 메모: 빛과 소금의 구절을 서론에 넣기"},{"t":"done memo","d":true},)"
        R"({"t":"linked paragraph","p":7,"sr":"책 3:4"},{"t":"with an extra line","x":"둘째 줄"}])"));
    auto p = panel();
    p->resize(p->width(), 420);
    click(*p, 0, Part::select);
    const QString out = QDir(test::screenshotFolder()).filePath(QStringLiteral("memo_panel_expanded.png"));
    // Only the saving is checked; how the picture looks is left to a person.
    EXPECT_TRUE(p->grab().save(out));
    p->setCollapsed(true);
    EXPECT_TRUE(p->grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("memo_panel_collapsed.png"))));
}
