/*
 * Drives the research database panel through real mouse clicks on widgets found by object name,
 * then checks the panel, the hub's stored JSON and the files on disk. Each fixture test shows the
 * panel over a host window with open(), acts on it, and ends with done(), which closes it and
 * returns whether the manager reported a change. The panel runs as a coroutine, so steps wait on
 * conditions instead of assuming a click has finished its work. Hub, preferences, locale and index
 * database are singletons shared by the tests, so a test that switches the locale sets it back to
 * English.
 */
#include "panel_fixture.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "research/research_hub/research_fixture.h"
#include "services/workspace/index_db.h"
#include "support/await_task.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/research_db_panel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;
using namespace zelvora::test::rdbpanel;

namespace {

// Searches all descendants but keeps those on screen, since isVisible() is false for a widget that
// is hidden or has a hidden ancestor. Root itself is not considered.
template <typename T = QWidget> QList<T*> shownNamed(QWidget* root, const QString& name) {
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible()) out << w;
    return out;
}

// Waits up to 30 seconds until exactly one visible widget has the name; two matches count as not
// found, as none does. On timeout it records a failure but still returns, with null, so a caller
// that goes on to use the pointer in several steps asserts it first.
template <typename T = QWidget> T* one(QWidget* root, const QString& name) {
    T* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<T*> all = shownNamed<T>(root, name);
        found = all.size() == 1 ? all.first() : nullptr;
        return found != nullptr;
    }, 30000))
        << name.toStdString();
    return found;
}

// Gives an empty string when the label never shows, so the caller's text comparison fails instead
// of dereferencing null.
QString textOf(QWidget* root, const QString& name) {
    auto* l = one<QLabel>(root, name);
    return l ? l->text() : QString();
}

class PanelTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 800);
        host->show();
    }
    // Destroying the host takes the widgets below it along. The drain then runs deletions still
    // queued, so they happen before the base fixture is taken down.
    void TearDown() override {
        host.reset();
        drain();
        PanelFixture::TearDown();
    }
    // Deferred deletes are sent by name because a plain processEvents() outside a running event
    // loop does not carry them out. Three rounds are made since handling one batch can post more
    // events or deletions.
    static void drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Opens the manager over the host; the panel once it shows.
    ResearchDbPanel* open(int width = 1000, int height = 800) {
        host->resize(width, height);
        // A new holder for each opening, so done() cannot read the answer of an earlier one. It is
        // shared because the coroutine writes to it after this function has returned.
        result = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and takes both arguments by value: they are kept in the
        // coroutine frame, while captures would die with the closure when open() returns.
        auto run = [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> { *into = co_await t; };
        runner.emplace(run(showResearchDbManager(host.get()), result));
        ResearchDbPanel* p = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Looked up afresh on each pass because the panel may not exist yet on the first one.
            p = host->findChild<ResearchDbPanel*>();
            return p && p->isVisible();
        }, 30000));
        return p;
    }
    // Closes it with "Done"; whether it reported a change.
    bool done(ResearchDbPanel* p) {
        QTest::mouseClick(one<QPushButton>(p, "rdbDone"), Qt::LeftButton);
        // The value appears when the manager's coroutine finishes, which is later than the click.
        // After a timeout value_or below yields false.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 30000));
        // Removes the closed panel's widgets now, so that the findChild in the next open() does
        // not come upon the old panel.
        drain();
        return result->value_or(false);
    }
    QStringList rowUuids(ResearchDbPanel* p) {
        QStringList out;
        for (QWidget* row : shownNamed(p, "rdbRow")) out << row->property("uuid").toString();
        return out;
    }
    // Waits for the row with this uuid. Tests call it again after each click instead of keeping
    // the pointer, so a rebuilt row does no harm.
    QWidget* row(ResearchDbPanel* p, const QString& uuid) {
        QWidget* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* r : shownNamed(p, "rdbRow"))
                if (r->property("uuid").toString() == uuid) found = r;
            return found != nullptr;
        }, 30000))
            << uuid.toStdString();
        return found;
    }
    // Picks the entry by its action data, not its caption, so it does not depend on the locale. A
    // value no entry carries triggers nothing, and the caller notices when the expected dialog
    // stays away. ASSERT_TRUE needs a void function and ends just this helper, not the calling
    // test.
    void menu(ResearchDbPanel* p, const QString& uuid, const QString& value) {
        auto* more = row(p, uuid)->findChild<QToolButton*>("rdbRowMenu");
        ASSERT_TRUE(more);
        QTest::mouseClick(more, Qt::LeftButton);
        QMenu* options = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            options = more->findChild<QMenu*>();
            return options && options->isVisible();
        }, 30000));
        ASSERT_TRUE(options);
        for (QAction* a : options->actions())
            if (a->data().toString() == value) a->trigger();
    }
    // An attached copy in the hub folder, made from a research file of this uuid and kind.
    RdbFile attach(const QString& uuid, const QString& kind, const QString& more = {}) {
        // The uuid also names the source file, so each attached file needs its own. A failed
        // import is recorded and an empty RdbFile returned, letting the test run on.
        const QString source = researchFile(outside(uuid + ".qrvr"), uuid, kind, more);
        std::optional<RdbFile> f = awaitTask(hub().importFile(source), 60000);
        EXPECT_TRUE(f) << uuid.toStdString();
        return f.value_or(RdbFile{});
    }
    // The hub started afresh on the documents folder with these files attached.
    void restartHubWith(const QStringList& paths) {
        const QString elsewhere = outside("elsewhere");
        QDir().mkpath(elsewhere);
        // The hub is first moved to another folder, so the start below comes from somewhere other
        // than docs. Unlike attach(), this leaves the given files at their own paths.
        hub().init(elsewhere);
        test::rdb::startHubWith(docs, paths);
    }
    void shot(const QString& name) {
        // Lets pending layout and paint events run first, so the picture shows the current state.
        // The pictures are for people to look at; no check depends on them.
        QCoreApplication::processEvents();
        host->window()->grab().toImage().save(screenshotFolder() + "/research_db_" + name + ".png");
    }
    // Needs both conditions: a panel that has not begun is also not busy, and the message is what
    // shows that the work ended. That holds for the first action after open(), because a fresh
    // panel has no message.
    void waitIdle(ResearchDbPanel* p) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->busy() && p->message().has_value(); }, 60000));
    }

    std::unique_ptr<QWidget> host;
    // Empty while the manager is open; afterwards true or false for whether something changed.
    std::shared_ptr<std::optional<bool>> result;
    // Holds the running task past the end of open(); the next open() replaces it.
    std::optional<QCoro::Task<>> runner;
};

TEST(RdbPanelTexts, SizesKindsAndLabels) {
    // Units are decimal and chosen from the byte count before rounding, which is why 999999 gives
    // "1000 KB" and not "1.0 MB". KB has no decimals, MB one and GB two. Halves go up: 2500
    // becomes 3 KB and 1250000 becomes 1.3 MB. A negative size shows as 0 KB.
    const QList<QPair<qint64, QString>> sizes{{0, "0 KB"},          {-5, "0 KB"},           {499, "0 KB"},
                                              {999, "1 KB"},        {1500, "2 KB"},         {2500, "3 KB"},
                                              {999999, "1000 KB"},  {1000000, "1.0 MB"},    {1250000, "1.3 MB"},
                                              {999949999, "999.9 MB"}, {1000000000, "1.00 GB"}, {1234567890, "1.23 GB"},
                                              {12345000000, "12.35 GB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(ResearchDbPanel::_size(bytes), text) << bytes;
    L10nService::instance().setLocaleByCode("en");
    EXPECT_EQ(ResearchDbPanel::_kindLabel("world"), "World History");
    EXPECT_EQ(ResearchDbPanel::_kindLabel("scripture"), "Scripture Research");
    // A kind without a label of its own falls back to the general word.
    EXPECT_EQ(ResearchDbPanel::_kindLabel("anything"), "Research");
    L10nService::instance().setLocaleByCode("ko");
    EXPECT_EQ(ResearchDbPanel::_kindLabel("docs"), "근거 문서");
    EXPECT_EQ(ResearchDbPanel::_kindLabel("scripture"), "Scripture Research");
    // The locale belongs to a singleton and would otherwise stay Korean for the tests that follow.
    L10nService::instance().setLocaleByCode("en");
}

TEST_F(PanelTest, LabelsUseTheEditionFormAndTheUsersName) {
    struct Case {
        QString nameKo;
        QString nameEn;
        QString en;
        QString ko;
    };
    // A leading "Research", "Tavir Research" or "리서치" followed by a dash is rewritten to one form,
    // whether the dash is a hyphen, en dash or em dash and whatever the spacing. The last two rows
    // keep their names: "Researcher" is a longer word, and "Research notes" has no dash. Other
    // names are just trimmed.
    const QList<Case> cases{
        {"리서치 - 세계사", "Research - World", "Tavir Research — World", "Tavir Research — 세계사"},
        {"리서치—한국", "Tavir Research – Korea", "Tavir Research — Korea", "Tavir Research — 한국"},
        {"리서치 – 벨마르", "Tavir  Research—Velmar", "Tavir Research — Velmar", "Tavir Research — 벨마르"},
        {" 연표 ", "  Chronicle ", "Chronicle", "연표"},
        {"Researcher - x", "Research notes", "Research notes", "Researcher - x"},
    };
    for (const Case& c : cases) {
        RdbFile f;
        f.path = outside("x.qrvr");
        // Built by hand and never attached. The uuid differs per case, so no user-given name,
        // which the hub keeps by uuid, can take the place of these.
        f.info = {{"uuid", "u-" + c.nameEn}, {"name_ko", c.nameKo}, {"name_en", c.nameEn}};
        L10nService::instance().setLocaleByCode("en");
        EXPECT_EQ(rdbLabel(f), c.en) << c.nameEn.toStdString();
        L10nService::instance().setLocaleByCode("ko");
        EXPECT_EQ(rdbLabel(f), c.ko) << c.nameKo.toStdString();
    }
    L10nService::instance().setLocaleByCode("en");
    const RdbFile named = attach("qrv-named", "world");
    // A name given by the user wins over the names inside the file, in each language.
    hub().setCustomName(named, "내 이름", "My name");
    EXPECT_EQ(rdbLabel(named), "My name");
    L10nService::instance().setLocaleByCode("ko");
    EXPECT_EQ(rdbLabel(named), "내 이름");
    L10nService::instance().setLocaleByCode("en");
}

TEST_F(PanelTest, ADialogFrom700WideAndASheetBelow) {
    struct Case {
        int width;
        bool dialog;
        int panelWidth; // for dialogs
    };
    // A dialog takes 80% of the width up to 860: 700 gives 560, 900 gives 720, 1075 gives exactly
    // 860, and 1400 would give 1120 but stays at 860. At 699 the sheet takes over.
    const QList<Case> cases{{699, false, 0}, {700, true, 560}, {900, true, 720}, {1075, true, 860}, {1400, true, 860}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ResearchDbPanel* p = open(c.width, 900);
        ASSERT_TRUE(p);
        ModalOverlay* overlay = ModalOverlay::of(p);
        ASSERT_TRUE(overlay);
        // A bottom sheet is also a modal overlay, so the failed cast is what tells a dialog apart.
        EXPECT_EQ(qobject_cast<BottomSheet*>(overlay) == nullptr, c.dialog);
        EXPECT_EQ(p->findChild<QWidget*>("rdbHandle")->isVisible(), !c.dialog);
        if (c.dialog) {
            EXPECT_EQ(p->width(), c.panelWidth);
            // For a host 900 high this is 792, against 765 for the sheet below.
            EXPECT_EQ(p->height(), int(0.88 * 900));
        } else {
            EXPECT_EQ(p->height(), int(0.85 * 900));
        }
        EXPECT_FALSE(shownNamed(p, "rdbEmpty").isEmpty());
        // Opening and closing without touching anything must not report a change, or callers would
        // reload for nothing.
        EXPECT_FALSE(done(p));
    }
}

TEST_F(PanelTest, RowsForOnOffAndMissingFilesAndTheirSwitches) {
    const RdbFile korea = attach("qrv-korea", "korea");
    const RdbFile scripture = attach("qrv-scripture", "scripture");
    hub().setOn(scripture.uuid(), false);
    // A path the hub can no longer find.
    const QString gone = researchFile(outside("gone.qrvr"), "qrv-gone", "world");
    QStringList attached = hub().attached();
    // The import puts a copy in the hub folder. Deleting that copy and rescanning turns an
    // attached path into a missing one, while the source outside still exists.
    ASSERT_TRUE(awaitTask(hub().importFile(gone), 60000));
    const QString goneCopy = hubFolder() + "/gone.qrvr";
    ASSERT_TRUE(QFile::remove(goneCopy));
    hub().rescan();
    ASSERT_EQ(hub().missing(), QStringList{goneCopy});
    // An empty file is enough for a chip: its text "Lost" can come from nothing but the file name,
    // with prefix and extension removed. The upper-case extension shows that the scan ignores
    // case.
    QFile found(docs + "/QRV_Tavir_Lost.QRVR");
    ASSERT_TRUE(found.open(QIODevice::WriteOnly));
    found.close();

    ResearchDbPanel* p = open(1000, 800);
    // The missing file gets no row here; it has an entry of its own, checked below by path.
    EXPECT_EQ(rowUuids(p), (QStringList{"qrv-korea", "qrv-scripture"}));
    EXPECT_TRUE(row(p, "qrv-korea")->findChild<QAbstractButton*>("rdbRowSwitch")->isChecked());
    EXPECT_FALSE(row(p, "qrv-scripture")->findChild<QAbstractButton*>("rdbRowSwitch")->isChecked());
    EXPECT_EQ(row(p, "qrv-korea")->findChild<QLabel*>("rdbRowDetails")->text(),
              "Korea · v 4 · " + ResearchDbPanel::_size(QFileInfo(korea.path).size()) + "\n" + korea.path);
    // Takes the part before the first separator, which is the kind; version and size follow it.
    EXPECT_EQ(row(p, "qrv-scripture")->findChild<QLabel*>("rdbRowDetails")->text().section(" · ", 0, 0), "Scripture Research");
    EXPECT_EQ(shownNamed(p, "rdbMissing").size(), 1);
    EXPECT_EQ(one(p, "rdbMissing")->property("path").toString(), goneCopy);
    auto* chip = one<QToolButton>(p, "rdbFoundChip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "Lost");
    shot("panel_dialog");

    QTest::mouseClick(row(p, "qrv-korea")->findChild<QAbstractButton*>("rdbRowSwitch"), Qt::LeftButton);
    EXPECT_FALSE(row(p, "qrv-korea")->findChild<QAbstractButton*>("rdbRowSwitch")->isChecked());
    // Sorted because the order of the list is not part of what is tested.
    EXPECT_EQ(hubJson(".off | sort"), R"(["qrv-korea","qrv-scripture"])");
    QTest::mouseClick(row(p, "qrv-korea")->findChild<QAbstractButton*>("rdbRowSwitch"), Qt::LeftButton);
    EXPECT_TRUE(row(p, "qrv-korea")->findChild<QAbstractButton*>("rdbRowSwitch")->isChecked());
    EXPECT_EQ(hubJson(".off"), R"(["qrv-scripture"])");
    // Switched back as it was: the counter moved, so the callers reload.
    EXPECT_TRUE(done(p));

    p = open(600, 800);
    shot("panel_sheet");
    QTest::mouseClick(one<QAbstractButton>(p, "rdbMasterSwitch"), Qt::LeftButton);
    EXPECT_FALSE(hub().enabled());
    EXPECT_FALSE(one<QAbstractButton>(p, "rdbMasterSwitch")->isChecked());
    EXPECT_EQ(hubJson(".enabled"), "false");
    QTest::mouseClick(one<QToolButton>(p, "rdbForget"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNamed(p, "rdbMissing").isEmpty(); }, 30000));
    EXPECT_TRUE(hub().missing().isEmpty());
    // The fallback to an empty list makes an absent key count as zero entries too.
    EXPECT_EQ(hubJson(".missing // [] | length"), "0");
    EXPECT_TRUE(done(p));
    Q_UNUSED(attached);
}

TEST_F(PanelTest, RenameKeepsNamesOnOneLineAndResets) {
    const RdbFile f = attach("qrv-rename", "world");
    ResearchDbPanel* p = open();
    struct Case {
        const char* button;
        QString ko;
        QString en;
        RdbNames stored;
    };
    // The cases build on each other and must keep this order: saving stores names, cancelling
    // leaves those same names, and resetting removes them. In the first, each line break, be it
    // \n, \r\n or U+2028, turns into a single space and the ends are trimmed.
    const QList<Case> cases{
        {"rdbRenameSave", " 새\n이름 ", "New\r\nName\u2028two ", {"새 이름", "New Name two"}},
        {"rdbRenameCancel", "버림", "Dropped", {"새 이름", "New Name two"}},
        {"rdbRenameReset", "x", "y", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        menu(p, f.uuid(), "rename");
        QWidget* dialog = one(host.get(), "rdbRenameDialog");
        ASSERT_TRUE(dialog);
        // The cancel case expects the same stored names, so the button is compared as well. Before
        // the first save the field still holds the name from the file.
        if (c.stored == RdbNames{"새 이름", "New Name two"} && QString(c.button) == "rdbRenameSave") {
            EXPECT_EQ(one<QLineEdit>(dialog, "rdbRenameKo")->text(), "qrv-rename 한글");
            EXPECT_EQ(textOf(dialog, "rdbRenameNote"), "Original (in the DB): qrv-rename 한글 / qrv-rename English");
            shot("rename_dialog");
        }
        one<QLineEdit>(dialog, "rdbRenameKo")->setText(c.ko);
        one<QLineEdit>(dialog, "rdbRenameEn")->setText(c.en);
        QTest::mouseClick(one<QPushButton>(dialog, c.button), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownNamed(host.get(), "rdbRenameDialog").isEmpty(); }, 30000));
        // value() gives empty names for an unknown uuid, which is what the reset case expects. The
        // count after the loop then proves the entry is gone, not stored blank.
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub().names().value(f.uuid()) == c.stored; }, 30000))
            << hub().names().value(f.uuid()).ko.toStdString();
    }
    EXPECT_EQ(hubJson(".names // {} | length"), "0");
    EXPECT_TRUE(done(p));
}

TEST_F(PanelTest, DisconnectOffersDeletingOnlyTheUsersOwnFilesOutsideTheHub) {
    // Carries a user uuid but lies in the hub folder, so deleting is not offered. The shipped file
    // below fails the other condition: it lies outside but has no user uuid.
    const RdbFile copy = attach("user-1700000000000", "custom");
    // Files left attached where the user had them: the hub reads them in place.
    const QString mine = researchFile(outside("mine/QRV_Mine.qrvr"), "user-1700000000001", "custom");
    const QString shipped = researchFile(outside("mine/QRV_Shipped.qrvr"), "qrv-shipped", "world");
    restartHubWith({copy.path, mine, shipped});
    ASSERT_EQ(hub().openFiles().size(), 3);
    ResearchDbPanel* p = open();
    struct Case {
        QString uuid;
        bool offered;
        QString textHas;
    };
    const QList<Case> cases{{copy.uuid(), false, "Reconnect it from “Found on this device”."},
                            {"qrv-shipped", false, "the file stays where it is (edits kept)."},
                            {"user-1700000000001", true, "You made this DB, so you can also delete the file (moved to the Trash)."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid.toStdString());
        menu(p, c.uuid, "delete");
        QWidget* dialog = one(host.get(), "rdbDisconnectDialog");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(textOf(dialog, "rdbDisconnectText").contains(c.textHas)) << textOf(dialog, "rdbDisconnectText").toStdString();
        EXPECT_EQ(shownNamed(dialog, "rdbDeleteToo").size(), c.offered ? 1 : 0);
        shot(c.offered ? "disconnect_own" : "disconnect_copy");
        QTest::mouseClick(one<QPushButton>(dialog, "rdbDisconnectCancel"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownNamed(host.get(), "rdbDisconnectDialog").isEmpty(); }, 30000));
    }
    // Three cancelled dialogs have detached nothing.
    EXPECT_EQ(hub().openFiles().size(), 3);

    // Disconnecting a copy leaves it on the disk and offers it again among the found files.
    menu(p, copy.uuid(), "delete");
    QTest::mouseClick(one<QPushButton>(one(host.get(), "rdbDisconnectDialog"), "rdbDisconnect"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowUuids(p).contains(copy.uuid()); }, 30000));
    EXPECT_TRUE(QFileInfo::exists(copy.path));
    auto* chip = one<QToolButton>(p, "rdbFoundChip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("path").toString(), copy.path);

    // The user's own file goes to the Trash after the hub let it go.
    const QByteArray mineSha = shaOf(mine);
    menu(p, "user-1700000000001", "delete");
    QTest::mouseClick(one<QPushButton>(one(host.get(), "rdbDisconnectDialog"), "rdbDeleteToo"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowUuids(p).contains("user-1700000000001"); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(mine));
    // The desktop trash layout keeps the moved files in a "files" folder.
    const QString trashed = trash + "/files/QRV_Mine.qrvr";

    EXPECT_EQ(shaOf(trashed), mineSha);
    EXPECT_EQ(scalarOf(trashed, "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(hub().attached().contains(mine));
    EXPECT_EQ(hubJson("[.attached[] | select(endswith(\"QRV_Mine.qrvr\"))] | length"), "0");
    EXPECT_TRUE(done(p));
}

TEST_F(PanelTest, AFailedMoveToTheTrashLeavesTheFileAndSaysSo) {
    const QString mine = researchFile(outside("QRV_Mine.qrvr"), "user-1700000000002", "custom");
    restartHubWith({mine});
    ASSERT_EQ(hub().openFiles().size(), 1);
    // No trash can be made where a file holds its place.
    QDir().mkpath(QFileInfo(trash).absolutePath());
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray before = shaOf(mine);
    ResearchDbPanel* p = open();
    menu(p, "user-1700000000002", "delete");
    QTest::mouseClick(one<QPushButton>(one(host.get(), "rdbDisconnectDialog"), "rdbDeleteToo"), Qt::LeftButton);
    EXPECT_EQ(textOf(p, "rdbMessage"), L10nService::instance().tr(QStringLiteral("rdbTrashFailed")));
    EXPECT_EQ(shaOf(mine), before);
    // The hub lets go of the file before the move is tried, so it stays detached although the move
    // failed. That alone counts as a change for done().
    EXPECT_TRUE(hub().openFiles().isEmpty());
    EXPECT_TRUE(done(p));
}

TEST_F(PanelTest, ImportsSortEachFileByKindAndSumUp) {
    const QString lexBase = outside("lexhome");
    // The lexicon hub holds the identifier "gl". The linked file carries it too and gets attached,
    // while the foreign one has another identifier and is refused.
    lextest::makeLex(lextest::hubDir(lexBase) + "/G.qrvl", lextest::ident("gl", "20240101120000", "glossary", "en"));
    lextest::initHub(lexBase);
    const QString linked = lextest::makeLex(outside("linked.qrvl"), lextest::ident("gl", "20230101000000"));
    const QString foreign = lextest::makeLex(outside("foreign.qrvl"), lextest::ident("someone-else", "1"));
    const QString research = researchFile(outside("picked/World.qrvr"), "qrv-picked", "world");
    const QString looksLike = sqliteFile(outside("plain.db"), "looks_like.sql");
    const QString infoOnly = sqliteFile(outside("info.db"), "info_only.sql");
    const QString index = sqliteFile(outside("inv.QRVI"), "index.sql");
    QFile text(outside("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words");
    text.close();
    QFile fake(outside("fake.qrvr"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // A real SQLite header has a zero byte after "SQLite format 3"; here a space follows, so
    // neither this text nor the .qrvr ending gets the file in.
    fake.write("SQLite format 3 but not really");
    fake.close();

    struct Case {
        const char* name;
        QStringList paths;
        QString en;
        QString ko;
        QStringList uuids; // attached afterwards
        // Whether the case changes the hub and done() should therefore report it; not used for the
        // index case.
        bool attaches = true;
        bool index = false;
    };
    // Three files are picked: the research file counts as imported, the lexicon gets its own part,
    // and the text file is the one failure.
    const QString both = "Imported 1 · 1 lexicon DB attached — Settings › Glossary › Lexicon DB › Update · failed 1 "
                         "(.qrvr/.qrvi · lexicon .qrvl)";
    // Run in order within a language, so the uuids add up: the second case still lists the file
    // attached by the first. An inventory counts as imported but goes to the index database and
    // adds no uuid.
    const QList<Case> cases{
        {"research, text and lexicon", {research, text.fileName(), linked}, both,
         "가져옴 1 · 외장 용어집 DB 1개 붙임 — 설정 › 용어집 › 「외장 용어집 DB」에서 [업데이트] · 못 가져옴 1(.qrvr·.qrvi · 용어집 .qrvl)",
         {"qrv-picked"}},
        {"a research-looking .db", {looksLike}, "Imported 1", "가져옴 1", {"qrv-picked", "qrv-plain-db"}},
        {"db_info alone, a fake .qrvr, a refused lexicon, a missing path",
         {infoOnly, fake.fileName(), foreign, outside("missing.qrvr")}, "Imported 0 · failed 4 (.qrvr/.qrvi · lexicon .qrvl)",
         "가져옴 0 · 못 가져옴 4(.qrvr·.qrvi · 용어집 .qrvl)", {"qrv-picked", "qrv-plain-db"}, false},
        {"an inventory", {index}, "Imported 1", "가져옴 1", {"qrv-picked", "qrv-plain-db"}, false, true},
    };
    // A remembered folder that is gone is not used; a cancelled pick changes nothing.
    Preferences::instance().setString("rdb_last_dir", outside("gone-folder"));
    {
        ResearchDbPanel* p = open();
        // An empty answer stands for a cancelled file dialog.
        dialogs->openAnswer = {};
        QTest::mouseClick(one<QPushButton>(p, "rdbOpen"), Qt::LeftButton);
        EXPECT_EQ(dialogs->openStartFolder, QString());
        EXPECT_FALSE(p->message());
        EXPECT_FALSE(done(p));
    }
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(lang);
        // Each language starts with nothing attached.
        for (const RdbFile& f : QList<RdbFile>(hub().openFiles())) hub().detach(f.uuid());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lang) + ": " + c.name);
            ResearchDbPanel* p = open();
            const qint64 before = hub().generation();
            dialogs->openAnswer = c.paths;
            QTest::mouseClick(one<QPushButton>(p, "rdbOpen"), Qt::LeftButton);
            waitIdle(p);
            EXPECT_EQ(textOf(p, "rdbMessage"), QString(lang) == "en" ? c.en : c.ko);
            QStringList uuids;
            for (const RdbFile& f : hub().openFiles()) uuids << f.uuid();
            EXPECT_EQ(uuids, c.uuids);
            if (c.index) {
                EXPECT_EQ(IndexDb::instance().dbInfo().value("uuid"), "qrv-index");
                // An inventory must leave the hub's counter alone; its change shows in the index
                // database instead.
                EXPECT_EQ(hub().generation(), before);
            }
            if (QString(lang) == "en" && QString(c.name).startsWith("research")) shot("import_summary");
            // The flag follows the hub's and the index database's counters; the inventory is taken
            // once, the second time it is the same edition.
            EXPECT_EQ(done(p), !c.uuids.isEmpty() && (c.index ? QString(lang) == "en" : c.attaches));
        }
    }
    L10nService::instance().setLocaleByCode("en");
    EXPECT_TRUE(dialogs->openMultiple);
    // The dialog gets no extension filter, so files such as plain.db and notes.txt can be picked
    // and are sorted afterwards.
    EXPECT_TRUE(dialogs->openExtensions.isEmpty());
    // The next dialog starts where the last pick's first file was.
    EXPECT_EQ(dialogs->openStartFolder, QFileInfo(index).absolutePath());
    EXPECT_EQ(Preferences::instance().getString("rdb_last_dir"), QFileInfo(index).absolutePath());
    EXPECT_EQ(hubJson(".attached | length"), "2");
}

TEST_F(PanelTest, AFoundFileIsImportedWithATap) {
    researchFile(docs + "/QRV_Tavir_Atlas.qrvr", "qrv-atlas", "world");
    researchFile(docs + "/QRV_Notes.qrvr", "qrv-notes", "world");
    sqliteFile(docs + "/inv.qrvi", "index.sql");
    ResearchDbPanel* p = open();
    // The inventory is not offered, and the order goes by name: Notes comes first although Atlas
    // was written first.
    EXPECT_EQ(p->found(), (QStringList{docs + "/QRV_Notes.qrvr", docs + "/QRV_Tavir_Atlas.qrvr"}));
    QStringList chips;
    for (QToolButton* c : shownNamed<QToolButton>(p, "rdbFoundChip")) chips << c->text();
    EXPECT_EQ(chips, (QStringList{"Notes", "Atlas"}));
    for (QToolButton* c : shownNamed<QToolButton>(p, "rdbFoundChip"))
        if (c->text() == "Atlas") QTest::mouseClick(c, Qt::LeftButton);
    // The import has begun and waits for its first file: the panel says so and takes no second one.
    EXPECT_TRUE(p->busy());
    // The click was handled synchronously up to the import's first wait. These lookups match at
    // once, and qWaitFor tests its condition before it handles events, so the import does not move
    // on while the busy state is checked. A lookup that had to wait would let it finish.
    EXPECT_EQ(one<QPushButton>(p, "rdbOpen")->text(), "Opening…");
    for (const char* name : {"rdbOpen", "rdbNew", "rdbDone"}) EXPECT_FALSE(one<QPushButton>(p, name)->isEnabled()) << name;
    for (QToolButton* c : shownNamed<QToolButton>(p, "rdbFoundChip")) EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(one<QAbstractButton>(p, "rdbMasterSwitch")->isEnabled());
    waitIdle(p);
    EXPECT_TRUE(one<QPushButton>(p, "rdbOpen")->isEnabled());
    EXPECT_EQ(one<QPushButton>(p, "rdbOpen")->text(), "Open DB");
    EXPECT_EQ(textOf(p, "rdbMessage"), "Imported 1");
    ASSERT_EQ(hub().openFiles().size(), 1);
    EXPECT_EQ(hub().openFiles().first().uuid(), "qrv-atlas");
    EXPECT_TRUE(done(p));
}

TEST_F(PanelTest, NewDatabaseFromTheDefaultTemplate) {
    // None of these three kinds serves as a template, so the New button answers with a message and
    // opens no dialog.
    attach("qrv-docs", "docs");
    attach("qrv-chronology", "chronology");
    attach("qrv-scripture", "scripture");
    ResearchDbPanel* p = open();
    QTest::mouseClick(one<QPushButton>(p, "rdbNew"), Qt::LeftButton);
    EXPECT_EQ(textOf(p, "rdbMessage"), "Open a research DB (World History) first to use as the template");
    EXPECT_TRUE(shownNamed(host.get(), "rdbNewDialog").isEmpty());
    done(p);

    attach("qrv-korea", "korea");
    const QString world = sqliteFile(outside("world.qrvr"), "template.sql");
    const std::optional<RdbFile> templ = awaitTask(hub().importFile(world), 60000);
    ASSERT_TRUE(templ);
    const QByteArray templSha = shaOf(templ->path);
    p = open();
    QTest::mouseClick(one<QPushButton>(p, "rdbNew"), Qt::LeftButton);
    QWidget* dialog = one(host.get(), "rdbNewDialog");
    ASSERT_TRUE(dialog);
    auto* combo = one<QComboBox>(dialog, "rdbNewTemplate");
    // Five files are attached but just the Korea and world ones are offered. World is preselected
    // although it was attached last.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Tavir Research — World History");
    EXPECT_EQ(one<QLineEdit>(dialog, "rdbNewLicense")->text(), "CC BY 4.0");
    one<QLineEdit>(dialog, "rdbNewKo")->setText("세계 연표");
    // A hyphen, 13 letters and blanks break the length or character rule; QRVI is well formed but
    // reserved, whatever its case. The dialog stays open each time for another try.
    const QList<QPair<QString, QString>> refused{{"a-b", "1–12 letters or digits"},
                                                 {"abcdefghijklm", "1–12 letters or digits"},
                                                 {"  ", "1–12 letters or digits"},
                                                 {"QRVI", ".qrvi is reserved for Inventory"}};
    for (const auto& [ext, error] : refused) {
        one<QLineEdit>(dialog, "rdbNewExt")->setText(ext);
        QTest::mouseClick(one<QPushButton>(dialog, "rdbNewCreate"), Qt::LeftButton);
        EXPECT_EQ(textOf(dialog, "rdbNewExtError"), error) << ext.toStdString();
        EXPECT_TRUE(dialog->isVisible());
    }
    shot("new_dialog_error");
    // A leading dot and capitals are accepted and normalised, giving the ".qrvr" seen in the
    // suggested name and the saved file.
    one<QLineEdit>(dialog, "rdbNewExt")->setText(".QRVR");
    // A cleared licence keeps the template's.
    one<QLineEdit>(dialog, "rdbNewLicense")->setText(" ");
    const QString chosen = outside("saved/my_chronicle");
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    // Chosen without an extension; the panel adds the one from the dialog.
    dialogs->saveAnswer = chosen;
    QTest::mouseClick(one<QPushButton>(dialog, "rdbNewCreate"), Qt::LeftButton);
    waitIdle(p);
    // The space in the name becomes an underscore.
    EXPECT_EQ(dialogs->saveSuggested, "QRV_세계_연표.qrvr");
    EXPECT_EQ(dialogs->saveTitle, "Save new DB");
    EXPECT_EQ(dialogs->saveStartFolder, hubFolder());
    EXPECT_EQ(textOf(p, "rdbMessage"), "Created and attached \"세계 연표\"");
    const QString made = chosen + ".qrvr";
    ASSERT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(schemaOf(made), schemaOf(world));
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'license'"), "CC BY 4.0");
    // No English name was typed, so the Korean one fills both.
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'name_en'"), "세계 연표");
    EXPECT_EQ(scalarOf(made, "SELECT v FROM db_info WHERE k = 'template'"), "qrv-world-history");
    const QString uuid = scalarOf(made, "SELECT v FROM db_info WHERE k = 'uuid'");
    // The same prefix decides in the disconnect dialog whether a file counts as the user's own.
    EXPECT_TRUE(uuid.startsWith("user-"));
    QStringList uuids;
    for (const RdbFile& f : hub().openFiles()) uuids << f.uuid();
    EXPECT_TRUE(uuids.contains(uuid));
    EXPECT_EQ(shaOf(templ->path), templSha);
    // The four plain attachments, the template and the new database.
    EXPECT_EQ(hubJson(".attached | length"), "6");

    // The same path again: nothing is overwritten.
    const QByteArray madeSha = shaOf(made);
    QTest::mouseClick(one<QPushButton>(p, "rdbNew"), Qt::LeftButton);
    dialog = one(host.get(), "rdbNewDialog");
    ASSERT_TRUE(dialog);
    one<QLineEdit>(dialog, "rdbNewKo")->setText("다시");
    dialogs->saveAnswer = made;
    QTest::mouseClick(one<QPushButton>(dialog, "rdbNewCreate"), Qt::LeftButton);
    // Waits for the exact text, since waitIdle() could be satisfied by the message of the first
    // creation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->message() == QString("A file with that name already exists"); }, 30000));
    EXPECT_EQ(shaOf(made), madeSha);
    EXPECT_TRUE(done(p));
}

} // namespace
