/*
 * Exercises the cascading folder menu in four forms: its entries as plain data, the panels it
 * opens level by level, an anchor that toggles it, and a popup entry that opens it on hover. A
 * spec carries the callbacks that hide folders, decide which can be picked and receive the pick,
 * and the entry functions and the menu work from that same spec. The fixture builds a small tree,
 * then a window whose button anchors the menu, and keeps picks in members that the tests compare.
 * Panels close and are deleted as the pointer moves, so tests look them up by depth instead of
 * holding on to them.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "shell/ui_common/await_helpers.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A tree with a folder that has a visible branch (A > A1 > A1x), one whose only child the cascade
// hides (B > Bh) and a plain folder; an anchor button in a window opens the cascade.
class FolderCascade : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        // The base folders come first, because A1x and Bh are created under `a1` and `b`.
        addFolders();
        a1x = folder(a1, QStringLiteral("A1x"));
        bh = folder(b, QStringLiteral("Bh"));
        plain = folder(Repo::rootId, QStringLiteral("Files"));
        // The kind is written straight to the table, past the repository, so the reload has to
        // follow before the repository can treat this folder as plain.
        sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {plain});
        repo().reload();

        window = new QWidget;
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window);
        anchor = new QPushButton(QStringLiteral("Move"), window);
        layout->addWidget(anchor, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window->show();
        // A fatal failure in SetUp makes googletest skip the test body, so no test sends mouse
        // events to a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // Takes the pointer to the far corner. Left where the last hover put it, it could rest on
        // a tile of the next test's menu.
        QTest::mouseMove(window, QPoint(890, 690));
        // Takes its child widgets along, the anchor button and popup entries included. The menu
        // controller is a member of the fixture and is destroyed after them.
        delete window;
        drainEvents();
        // The language is shared by the whole process, and tests compare English labels without
        // setting it.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        LibraryOps::TearDown();
    }

    // A1 is the current folder, Bh is left out altogether, and A and the plain folders are listed
    // but cannot be picked. The callbacks hold `this`, so a spec must not be used after the
    // fixture is gone.
    FolderCascadeSpec spec() {
        FolderCascadeSpec s;
        s.currentFolderId = a1;
        s.isHiddenFolder = [this](const LibraryNode& n) { return n.id == bh; };
        s.canPickFolder = [this](const LibraryNode& n) { return n.id != a && !Repo::instance().isPlainFolder(n.id); };
        s.onPickFolder = [this](const QString& id) { picked.append(id); };
        s.onMoreWindow = [this] { ++moreWindows; };
        return s;
    }
    void open(const FolderCascadeSpec& s) {
        menu.open(anchor, s, folderCascadeMenuStyle(anchor), folderCascadeMenuChildren(s));
    }
    // Depth 0 is the top panel and each submenu adds one. Null means that no panel is open that
    // deep, which is what the waits poll for.
    FolderCascadeLevel* panel(int depth) const {
        const auto panels = menu.panels();
        return depth < panels.size() ? panels[depth] : nullptr;
    }
    // Follows the order of the tiles, so comparing the result checks order as well as content.
    static QStringList keys(FolderCascadeLevel* panel) {
        QStringList out;
        for (FolderCascadeTile* t : panel->tiles())
            out.append(t->objectName());
        return out;
    }
    // A null point means the middle of the widget. QPoint(0, 0) counts as null too, so a click on
    // the very corner cannot be asked for.
    static void click(QWidget* w, QPoint p = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, p.isNull() ? w->rect().center() : p); }
    // A click on the chevron end of a tile, away from its label.
    static void clickChevron(FolderCascadeTile* t) { click(t, QPoint(t->width() - 14, t->height() / 2)); }
    void hover(QWidget* w) { QTest::mouseMove(w, w->rect().center()); }

    QString a1x, bh, plain;
    QWidget* window = nullptr;
    QPushButton* anchor = nullptr;
    // Lives in the fixture, not in the window, so it can outlast a test's local variables;
    // callbacks that refer to locals must not be reached after the test body.
    FolderCascadeMenuController menu;
    QStringList picked;
    int moreWindows = 0;
};

TEST_F(FolderCascade, TheTopPanelOffersTheMoveWindowThenTheTopLevelWithoutTheMindMaps) {
    const FolderCascadeSpec s = spec();
    const QList<FolderCascadeEntry> entries = folderCascadeMenuChildren(s);
    // As data the root is a single level entry; the panel turns it into one tile for each visible
    // folder.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].label, QStringLiteral("More… (open window)"));
    EXPECT_EQ(entries[1].kind, FolderCascadeEntry::Kind::divider);
    EXPECT_EQ(entries[2].kind, FolderCascadeEntry::Kind::level);
    EXPECT_EQ(entries[2].folderId, Repo::rootId);

    FolderCascadeSpec showAll = s;
    // With nothing hidden, the tiles have to match the root's children in the repository's order.
    // The mind maps folder is missing even so, which shows that leaving it out does not depend on
    // this callback.
    showAll.isHiddenFolder = [](const LibraryNode&) { return false; };
    open(showAll);
    ASSERT_TRUE(menu.isOpen());
    QStringList expected{QStringLiteral("folderCascadeMore")};
    for (const LibraryNode& n : repo().childrenOf(Repo::rootId))
        if (n.id != Repo::mindmapsId) expected.append(QStringLiteral("fsub-") + n.id);
    EXPECT_EQ(keys(panel(0)), expected);
    EXPECT_EQ(panel(0)->tile(QStringLiteral("fsub-") + Repo::inboxId)->entry().label, text("folderInbox"));
    EXPECT_EQ(panel(0)->tile(QStringLiteral("fsub-") + Repo::trashId)->entry().icon, QStringLiteral("trash"));
    EXPECT_EQ(panel(0)->tile(QStringLiteral("fsub-") + plain)->entry().icon, QStringLiteral("file_folder"));

    click(panel(0)->tile(QStringLiteral("folderCascadeMore")));
    EXPECT_EQ(moreWindows, 1);
}

TEST_F(FolderCascade, FoldersWithVisibleSubfoldersOpenASubmenuOthersArePlainItems) {
    open(spec());
    // Both tiles belong to the top panel, which stays while deeper ones open, so the pointers
    // remain good through the clicks below.
    FolderCascadeTile* tileA = panel(0)->tile(QStringLiteral("fsub-") + a);
    FolderCascadeTile* tileB = panel(0)->tile(QStringLiteral("fsub-") + b);
    ASSERT_TRUE(tileA && tileB);
    EXPECT_TRUE(tileA->hasSubmenu());
    EXPECT_FALSE(tileB->hasSubmenu()) << "its only child is hidden";
    EXPECT_TRUE(tileB->entry().enabled);

    // A cannot take the selection but still opens its submenu; its label does not pick.
    EXPECT_FALSE(tileA->entry().enabled);
    // The hint says that a click picks the folder, so a tile that cannot be picked carries none.
    EXPECT_TRUE(tileA->entry().tooltip.isEmpty());
    click(tileA, tileA->labelRect().center());
    EXPECT_TRUE(picked.isEmpty());
    ASSERT_TRUE(panel(1));
    EXPECT_EQ(panel(1)->parentId(), a);
    FolderCascadeTile* tileA1 = panel(1)->tile(QStringLiteral("fsub-") + a1);
    ASSERT_TRUE(tileA1);
    EXPECT_EQ(tileA1->entry().tag, text("moveCurrent")) << "the current folder carries its tag";
    EXPECT_TRUE(tileA1->hasSubmenu());
    EXPECT_EQ(tileA1->entry().tooltip, QStringLiteral("Click to put it in this folder"));

    // The chevron end opens the next level; the label of an enabled folder picks it.
    clickChevron(tileA1);
    ASSERT_TRUE(panel(2));
    EXPECT_EQ(keys(panel(2)), QStringList{QStringLiteral("fsub-") + a1x});
    EXPECT_TRUE(picked.isEmpty());
    click(tileA1, tileA1->labelRect().center());
    EXPECT_EQ(picked, QStringList{a1});

    // The top panel is still there after a pick: the controller reports it and stays open. Closing
    // first is left to the anchor and the popup entry, which have tests of their own.
    click(panel(0)->tile(QStringLiteral("fsub-") + b));
    EXPECT_EQ(picked, (QStringList{a1, b}));
    // The plain folder is shown, disabled: a press does nothing.
    click(panel(0)->tile(QStringLiteral("fsub-") + plain));
    EXPECT_EQ(picked, (QStringList{a1, b}));
}

TEST_F(FolderCascade, AFolderWithoutVisibleChildrenListsNoFolders) {
    // B does have a child, but a hidden one. The list is then not left empty: a single disabled
    // entry takes its place.
    const QList<FolderCascadeEntry> none = FolderCascadeLevel::entriesFor(spec(), b);
    ASSERT_EQ(none.size(), 1);
    EXPECT_FALSE(none[0].enabled);
    EXPECT_EQ(none[0].label, QStringLiteral("(no folders)"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // A1x has no children at all and gets the same entry, in the language set just before the
    // call.
    EXPECT_EQ(FolderCascadeLevel::entriesFor(spec(), a1x)[0].label, QStringLiteral("(폴더 없음)"));
}

TEST_F(FolderCascade, RestingOnAFolderOpensItsPanelAndRestingElsewhereClosesIt) {
    open(spec());
    hover(panel(0)->tile(QStringLiteral("fsub-") + a));
    // The panel need not be there right after the move. The wait ends as soon as it appears, and
    // 15 seconds is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(1) != nullptr; }, 15000));
    EXPECT_EQ(panel(1)->parentId(), a);
    // Into the submenu and on to its folder: the next level opens beside it.
    hover(panel(1)->tile(QStringLiteral("fsub-") + a1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(2) != nullptr; }, 15000));
    EXPECT_GT(panel(2)->x(), panel(1)->x());
    // Back on a plain item of the top panel: the deeper panels close.
    hover(panel(0)->tile(QStringLiteral("fsub-") + b));
    // B has no submenu to show, so both deeper levels go and three panels become one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.panels().size() == 1; }, 15000));
}

TEST_F(FolderCascade, APressOutsideOrEscClosesTheWholeCascade) {
    open(spec());
    clickChevron(panel(0)->tile(QStringLiteral("fsub-") + a));
    // With two levels open, the press outside has to close both and not just the deepest.
    ASSERT_EQ(menu.panels().size(), 2);
    // This point is near the lower right corner of the 900 by 700 window, far from the panels that
    // open by the button at the top left.
    click(window, QPoint(850, 650));
    EXPECT_FALSE(menu.isOpen());
    // `isOpen` turns false at once, but the panel widgets may live on until events are processed,
    // so they are counted only afterwards.
    drainEvents();
    EXPECT_TRUE(window->findChildren<FolderCascadeLevel*>().isEmpty());

    open(spec());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(menu.isOpen());
}

TEST_F(FolderCascade, PanelsReportThePointerAndAGoneHoveredPanelReportsItLeft) {
    QList<bool> reports;
    FolderCascadeSpec s = spec();
    // The callback refers to a local list while the controller outlives the test body, so the menu
    // is closed below while that list still exists.
    s.onHoverPanel = [&](bool h) { reports.append(h); };
    open(s);
    hover(panel(0)->tile(QStringLiteral("fsub-") + b));
    // The second tile is in the same panel, so the pointer has not left it and nothing new is
    // reported.
    hover(panel(0)->tile(QStringLiteral("fsub-") + Repo::inboxId));
    EXPECT_EQ(reports, QList<bool>{true}) << "only changes are told";
    // The panel disappears under a pointer that did not move. Without a report of its own, a
    // listener would go on believing that the pointer is inside.
    menu.close();
    EXPECT_EQ(reports, (QList<bool>{true, false}));
}

TEST_F(FolderCascade, TitlesFollowTheUiLanguage) {
    struct Case {
        const char* lang;
        const char* ko;
        const char* en;
        const char* shown;
    };
    // Korean prefers the Korean title, other languages the English one, and a blank preferred
    // title gives way to the other. Spaces alone count as blank, yet a title in use is not
    // trimmed: " 한국" keeps its leading space.
    const Case cases[] = {
        {"ko", "한국 제목", "English", "한국 제목"},
        {"ko", "  ", "English", "English"},
        {"en", "한국 제목", "English", "English"},
        {"ja", "한국 제목", "English", "English"},
        {"ja", "한국 제목", " ", "한국 제목"},
        {"en", " 한국", "", " 한국"},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        LibraryNode n;
        n.id = QStringLiteral("node-x");
        n.titleKo = QString::fromUtf8(c.ko);
        n.titleEn = QString::fromUtf8(c.en);
        EXPECT_EQ(folderCascadeTitle(n), QString::fromUtf8(c.shown)) << c.lang << " " << c.ko << "/" << c.en;
    }
    // Japanese gets the English label for the larger window, in line with the titles above, where
    // it also prefers English.
    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    EXPECT_EQ(folderCascadeMenuChildren(spec())[0].label, QStringLiteral("More… (open window)"));
    EXPECT_EQ(folderCascadeTitle(*repo().nodeById(Repo::trashId)), text("folderTrash"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(folderCascadeMenuChildren(spec())[0].label, QStringLiteral("…더 보기(창 열기)"));
}

TEST_F(FolderCascade, ALongTitleIsCutAndThePanelKeepsItsWidth) {
    // W is among the widest letters, and both titles get 200 of them, so the label is too long
    // whichever one is shown.
    repo().createFolder(Repo::rootId, QString(200, QLatin1Char('W')), QString(200, QLatin1Char('W')));
    open(spec());
    EXPECT_LE(panel(0)->width(), 380);
    EXPECT_LE(panel(0)->height(), folderCascadeMenuStyle(anchor).maximumSize.height());
    for (FolderCascadeTile* t : panel(0)->tiles()) {
        EXPECT_LE(t->labelRect().width(), FolderCascadeTile::kLabelMaxWidth) << t->objectName().toStdString();
        // The limit of 30 characters parts the long title from ordinary labels: those must be
        // shown unchanged, so cutting must not touch a label that fits.
        if (t->entry().label.size() < 30) EXPECT_EQ(t->shownLabel(), t->entry().label) << "short titles are whole";
        else EXPECT_TRUE(t->shownLabel().endsWith(QChar(0x2026))) << "long titles end in an ellipsis";
    }
}

// --- the selection header's anchor ---

TEST_F(FolderCascade, TheAnchorTogglesItsMenuAndClosesItBeforeThePick) {
    // Starts as true so that the check after the pick fails if the callback is never called.
    bool openDuringPick = true;
    // Filled in once the anchor exists. The callback needs the anchor, but the anchor is built
    // from the finished spec, so a reference to this pointer closes the circle.
    FolderCascadeAnchor* holder = nullptr;
    FolderCascadeSpec s = spec();
    s.onPickFolder = [&](const QString& id) {
        openDuringPick = holder->menu()->isOpen();
        picked.append(id);
    };
    // The anchor has its control built by this function and hands over what a press should do. An
    // empty function means disabled, so the button then gets no connection and is switched off.
    auto* host = new FolderCascadeAnchor(s, true, [](QWidget* ctx, std::function<void()> pressed) -> QWidget* {
        auto* button = new QPushButton(QStringLiteral("Move to"), ctx);
        button->setObjectName(QStringLiteral("anchorButton"));
        if (pressed) QObject::connect(button, &QPushButton::clicked, button, pressed);
        button->setEnabled(bool(pressed));
        return button;
    }, window);
    holder = host;
    // Leaves room below within the window, since the menu is expected to open under the control.
    host->move(200, 300);
    host->show();
    auto* button = host->findChild<QPushButton*>(QStringLiteral("anchorButton"));
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(host->menu()->isOpen());
    EXPECT_GE(host->menu()->panels()[0]->y(), host->geometry().bottom()) << "it opens under the control";
    // The button lies outside the panels, so one press could close the menu as a press outside and
    // then open it again through the button. It has to end closed.
    click(button);
    EXPECT_FALSE(host->menu()->isOpen()) << "a second press closes it";

    click(button);
    click(host->menu()->panels()[0]->tile(QStringLiteral("fsub-") + b));
    EXPECT_EQ(picked, QStringList{b});
    EXPECT_FALSE(openDuringPick);

    host->setAnchorEnabled(false);
    // Fetched again because a change of state may build a new control, which would leave the
    // earlier pointer dangling.
    button = host->findChild<QPushButton*>(QStringLiteral("anchorButton"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    // Goes past the disabled button: the anchor itself has to refuse as well.
    host->toggle();
    EXPECT_FALSE(host->menu()->isOpen());
}

// --- popup entries ---

class CascadePopupEntries : public FolderCascade {
  protected:
    // The entries are 48 high and touch, at 200 and 248, so the pointer can pass from one straight
    // to the other. It starts outside both, which makes the first hover a real entry.
    void SetUp() override {
        FolderCascade::SetUp();
        first = new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                            QStringLiteral("Move to folder"), spec(), true, 48, window);
        second = new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                             QStringLiteral("Copy to folder"), spec(), true, 48, window);
        first->setGeometry(20, 200, 220, 48);
        second->setGeometry(20, 248, 220, 48);
        first->show();
        second->show();
        QTest::mouseMove(window, QPoint(600, 650));
    }
    // Null while the entry's cascade is closed, so callers check that it is open first.
    FolderCascadeLevel* top(FolderCascadePopupEntry* e) const {
        const auto panels = e->menu()->panels();
        return panels.isEmpty() ? nullptr : panels.first();
    }
    // Both entries are children of `window`, which deletes them at the end unless a test has done
    // so earlier.
    FolderCascadePopupEntry* first = nullptr;
    FolderCascadePopupEntry* second = nullptr;
};

TEST_F(CascadePopupEntries, HoverOpensBesideTheEntryAndAShortTripAwayKeepsItOpen) {
    EXPECT_FALSE(first->representsValue(QVariant(1)));
    hover(first);
    // Checked without a wait: an entry opens on the move itself, while a folder tile inside the
    // cascade may take a moment.
    ASSERT_TRUE(first->menu()->isOpen());
    EXPECT_EQ(folderCascadeOpenOwner().value(), first);
    EXPECT_GE(top(first)->x(), first->geometry().right()) << "beside the entry";
    // The panel starts 8 pixels above the entry, so at 192 for an entry at 200.
    EXPECT_EQ(top(first)->y(), first->y() - 8);

    // Into the cascade and back within half a second.
    hover(top(first)->tile(QStringLiteral("fsub-") + b));
    // A count above zero says that the pointer is in a panel, which keeps the cascade open
    // although the pointer has left the entry.
    EXPECT_EQ(first->hoveredPanels(), 1);
    hover(first);
    EXPECT_EQ(first->hoveredPanels(), 0);
    EXPECT_FALSE(first->closeScheduled()) << "back on the entry: no close waits";
    EXPECT_TRUE(first->menu()->isOpen());

    // Leaving both closes it after the delay, not before.
    QTest::mouseMove(window, QPoint(600, 650));
    EXPECT_TRUE(first->closeScheduled());
    EXPECT_TRUE(first->menu()->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->menu()->isOpen(); }, 15000));
}

TEST_F(CascadePopupEntries, HoveringAnotherEntryClosesTheFirstCascadeAtOnce) {
    hover(first);
    ASSERT_TRUE(first->menu()->isOpen());
    // One owner is shared by the entries, so the second takes over and the first closes without
    // the delay that follows a move to empty space.
    hover(second);
    EXPECT_TRUE(second->menu()->isOpen());
    EXPECT_FALSE(first->menu()->isOpen());
    EXPECT_EQ(folderCascadeOpenOwner().value(), second);
    // Deleted while its own cascade is open, when the shared owner still points at it. Qt also
    // takes it off the window's children, so TearDown does not delete it twice.
    delete second;
    second = nullptr;
    EXPECT_EQ(folderCascadeOpenOwner().value(), nullptr) << "a removed entry lets go of the open cascade";
}

TEST_F(CascadePopupEntries, ATapTogglesTheCascadeAndADisabledEntryNeverOpens) {
    hover(first);
    ASSERT_TRUE(first->menu()->isOpen());
    // The hover has opened the cascade already, so this click closes it and the next one opens it
    // again, with the pointer on the entry throughout.
    click(first);
    EXPECT_FALSE(first->menu()->isOpen());
    click(first);
    EXPECT_TRUE(first->menu()->isOpen());

    auto* off = new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                            QStringLiteral("Off"), spec(), false, 48, window);
    off->setGeometry(20, 400, 220, 48);
    off->show();
    // Hover and click are the two ways to open a cascade, and a disabled entry has to ignore both.
    hover(off);
    click(off);
    EXPECT_FALSE(off->menu()->isOpen());
}

TEST_F(CascadePopupEntries, APickClosesTheCascadeAndThePopupMenuBeforeTheMoveStarts) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The callback overwrites both with the state at the moment of the pick. Looking only
    // afterwards could not tell whether the closing came before or after it.
    bool cascadeOpen = true, popupOpen = true;
    // The callback reaches both objects through references, because the spec must be complete
    // before the entry is built, and the entry before the popup that shows it.
    ModalOverlay* popup = nullptr;
    FolderCascadePopupEntry* entry = nullptr;
    FolderCascadeSpec s = spec();
    s.onPickFolder = [&](const QString& id) {
        cascadeOpen = entry->menu()->isOpen();
        popupOpen = !popup->isFinished();
        picked.append(id);
    };
    entry = new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                        QStringLiteral("Move"), s, true, 48, content);
    column->addWidget(entry);
    popup = new ModalOverlay(window, content);
    drainEvents();
    ASSERT_TRUE(entry->isVisible());
    // The popup deletes itself after closing, so `popup` may dangle by the end; the guarded
    // pointer turns null instead and can still be read.
    QPointer<ModalOverlay> alive(popup);
    hover(entry);
    ASSERT_TRUE(entry->menu()->isOpen());
    click(top(entry)->tile(QStringLiteral("fsub-") + b));
    EXPECT_EQ(picked, QStringList{b});
    EXPECT_FALSE(cascadeOpen);
    // Finished already means that the popup has closed by the time of the pick, although the
    // object itself is only gone once events have run.
    EXPECT_FALSE(popupOpen);
    drainEvents();
    EXPECT_FALSE(alive);
}

} // namespace
} // namespace zelvora::test
