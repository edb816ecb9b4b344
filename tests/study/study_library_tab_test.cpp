/*
 * Drives the study page's library tab through its widgets, its state object and the files on disk,
 * and checks that the three agree. Tests that need content write category folders, scripture JSON
 * and PDFs before openLoaded, so the page's first listing already holds them. Opening, renaming,
 * moving, deleting and importing finish later on the event loop, so the tests wait on a visible
 * effect, a file or a signal before they check the rest. The helpers find widgets by object names
 * that carry the category and scripture name, so a change to those names in the page breaks the
 * lookups here.
 */
#include "study_page_fixture.h"
#include "ui/study/study_four_col_view.h"

#include "ui/pdf/pdf_tab_viewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPromise>
#include <QSignalSpy>
#include <QToolButton>
#include <QCoro/QCoroFuture>
#include <gtest/gtest.h>
#include "support/animations_settled.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include <QDir>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Builds the smallest text scripture used here: a title and one numbered English paragraph, with
// the number stored as a string. An empty savedAt leaves the key out altogether instead of writing
// an empty date, so the file has no date field at all.
QJsonObject studyTextScripture(const QString& title, const QString& savedAt = {}) {
    QJsonObject o{{QStringLiteral("title"), title},
                  {QStringLiteral("paragraphs"), QJsonArray{QJsonObject{{QStringLiteral("n"), QStringLiteral("1")},
                                                                        {QStringLiteral("en"), QStringLiteral("In the beginning")}}}}};
    if (!savedAt.isEmpty()) o.insert(QStringLiteral("savedAt"), savedAt);
    return o;
}

// Adds lookups for the sidebar's headers and rows to the shared fixture, plus two probes that
// bypass the page's state: a synthetic drag and a look at the library folder itself.
class StudyLibraryTab : public StudyPageFixture {
  protected:
    // Reads the shown categories back out of the object names. The prefix "studyCat:" is nine
    // characters long, so mid(9) turns "studyCat:Alpha" into "Alpha". The list follows the order
    // of the widget tree, and the comparison with Alpha, Beta depends on that order.
    QStringList headers() const {
        QStringList out;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().startsWith(QLatin1String("studyCat:"))) out << w->objectName().mid(9);
        return out;
    }
    QWidget* header(const QString& category) const { return visible<QWidget>(QStringLiteral("studyCat:") + category); }
    QWidget* row(const QString& category, const QString& name) const {
        return visible<QWidget>(QStringLiteral("studyRow:%1/%2").arg(category, name));
    }
    // An empty result means that no hint is visible or that it has no text. Tests that expect the
    // hint therefore compare it with the translated words, and only the check for its absence uses
    // isEmpty.
    QString contentHint() const {
        auto* l = visible<QLabel>(QStringLiteral("studySelectHint"));
        return l ? l->text() : QString();
    }
    // A drag event of `data` over `target`, as Qt delivers it.
    static bool dropAccepted(QWidget* target, QMimeData* data, bool drop) {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // With drop false the sequence ends after the enter, with no leave event sent, so a header
        // that took the drag still shows its hover state when the caller looks at it.
        if (!drop) return enter.isAccepted();
        // The drop has to follow an enter on the same target, because QApplication passes a drop
        // on to the widget that accepted the drag before it.
        QDropEvent dropEv(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEv);
        return dropEv.isAccepted();
    }
    // Looks at the disk and not at the page's listing, so it can turn true or false before the
    // sidebar has caught up. Tests that need both wait for the row separately.
    bool scriptureFile(const QString& category, const QString& name) const {
        return QFileInfo::exists(at(category + QLatin1Char('/') + name + QStringLiteral(".json")));
    }
};

TEST_F(StudyLibraryTab, AnEmptyLibraryShowsTheSidebarHeaderAndTheHint) {
    openLoaded();
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("studySidebar")));
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("studyAddCategory")));
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("studyImportPdf")));
    EXPECT_TRUE(visible<QToolButton>(QStringLiteral("studyRefresh")));
    EXPECT_TRUE(headers().isEmpty());
    EXPECT_EQ(contentHint(), tr("tsSelectBook"));
}

TEST_F(StudyLibraryTab, CategoriesListTheirRowsWithDatesAndAnEmptyOneSaysSo) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One"), QStringLiteral("2024-03-05T07:08:09.123")));
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Two"), studyTextScripture(QStringLiteral("Two"), QStringLiteral("not a date")));
    // Beta is a folder without a scripture. It must still get a header, and the one studyCatEmpty
    // label looked up further down belongs to it, since Alpha has two rows.
    addCategoryFolder(QStringLiteral("Beta"));
    openLoaded();
    EXPECT_EQ(headers(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    ASSERT_TRUE(row(QStringLiteral("Alpha"), QStringLiteral("One")));
    const auto dates = row(QStringLiteral("Alpha"), QStringLiteral("One"))->findChildren<QLabel*>(QStringLiteral("studyRowDate"));
    ASSERT_EQ(dates.size(), 1);
    // The stored 2024-03-05T07:08:09.123 is shown to the minute: the T becomes a space, and the
    // seconds and milliseconds go.
    EXPECT_EQ(dates[0]->text(), tr("tsImportedAt") + QStringLiteral(": 2024-03-05 07:08"));
    const auto odd = row(QStringLiteral("Alpha"), QStringLiteral("Two"))->findChildren<QLabel*>(QStringLiteral("studyRowDate"));
    ASSERT_EQ(odd.size(), 1);
    // A savedAt that cannot be read as a date is shown as it stands, so the row keeps its label
    // instead of losing it or showing an invented date.
    EXPECT_EQ(odd[0]->text(), tr("tsImportedAt") + QStringLiteral(": not a date"));
    auto* empty = visible<QLabel>(QStringLiteral("studyCatEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), tr("tsScriptureEmpty"));
}

TEST_F(StudyLibraryTab, DraggingTheHandleSizesTheSidebarWithin120And640AndTheButtonFoldsIt) {
    addCategoryFolder(QStringLiteral("Alpha"));
    openLoaded();
    // Each dx is added to a start of 280 and the sum is held within 120 to 640. So -500 would give
    // -220 and stops at 120, -160 lands exactly on 120, 100 gives 380, 360 lands exactly on 640,
    // and 900 would give 1180 and stops at 640.
    const struct {
        int dx;
        int width;
    } cases[] = {{-500, 120}, {-160, 120}, {0, 280}, {100, 380}, {360, 640}, {900, 640}};
    for (const auto& c : cases) {
        // Puts the width back before every case. Without this the drags would add up and the
        // expected widths, all counted from 280, would not hold.
        page->_setSideWidth(280);
        QWidget* handle = visible<QWidget>(QStringLiteral("studySideHandle"));
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
        const QPoint from = handle->rect().center() + QPoint(0, 60);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        const QPoint to = from + QPoint(c.dx, 0);
        // A move event names no button of its own and reports the held one in its buttons
        // argument. The release below is the reverse: it names the left button and reports none as
        // still held.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(from) + QPoint(c.dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(from) + QPoint(c.dx, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        // The state must hold the new width as soon as the events have been handled, while the
        // widget's own width is checked only after settle has let the layout run.
        EXPECT_EQ(page->state()._scripSideW, c.width) << c.dx;
        settle();
        EXPECT_EQ(visible<QWidget>(QStringLiteral("studySidebar"))->width(), c.width) << c.dx;
    }
    auto* fold = visible<QToolButton>(QStringLiteral("studySideFold"));
    ASSERT_TRUE(fold);
    EXPECT_EQ(fold->toolTip(), tr("tsCollapseSidebar"));
    fold->click();
    settle();
    EXPECT_TRUE(page->state()._scripSideCollapsed);
    EXPECT_FALSE(visible<QWidget>(QStringLiteral("studySidebar")));
    // The button is looked up again after the fold instead of reusing the earlier pointer, so the
    // check is about the button that is visible now, with its new tooltip.
    fold = visible<QToolButton>(QStringLiteral("studySideFold"));
    ASSERT_TRUE(fold);
    EXPECT_EQ(fold->toolTip(), tr("tsExpandSidebar"));
    // While folded, the handle shows the pointing hand and no longer the resize cursor that the
    // drag cases saw.
    EXPECT_EQ(visible<QWidget>(QStringLiteral("studySideHandle"))->cursor().shape(), Qt::PointingHandCursor);
    fold->click();
    settle();
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("studySidebar")));
}

TEST_F(StudyLibraryTab, RowAndCategoryMenusOfferTheirEntriesInOrder) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    openLoaded();
    // The menu comes back to the caller while it is open, without blocking, so its actions can be
    // read directly. The position is optional: none is given here, and a point is passed further
    // down.
    QMenu* menu = page->_showScriptureItemMenu(QStringLiteral("Alpha"), QStringLiteral("One"), std::nullopt);
    ASSERT_TRUE(menu);
    QStringList values, texts;
    for (QAction* a : menu->actions()) {
        // The data value is the fixed key of an entry, and "rename" is the same word that other
        // tests pass to _onScriptureMenuAction. The text is translated. Both are compared because
        // either could change without the other.
        values << a->data().toString();
        texts << a->text();
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("open"), QStringLiteral("rename"), QStringLiteral("delete")}));
    EXPECT_EQ(texts, (QStringList{tr("commonOpen"), tr("tsRename"), tr("commonDelete")}));
    menu->close();
    auto* catMenu = header(QStringLiteral("Alpha"))->findChild<QMenu*>(QStringLiteral("studyCatMenuList"));
    ASSERT_TRUE(catMenu);
    values.clear();
    for (QAction* a : catMenu->actions()) values << a->data().toString();
    EXPECT_EQ(values, (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
    // The menu's open entry opens the row.
    menu = page->_showScriptureItemMenu(QStringLiteral("Alpha"), QStringLiteral("One"), QPoint(10, 10));
    // Index 0 is the open entry, as the order check above has established. Triggering the action
    // stands in for a click on it.
    menu->actions().at(0)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._openName == QStringLiteral("One"), 15000);
}

TEST_F(StudyLibraryTab, RenamingTheOpenScriptureFollowsItAndABadNameIsRefusedWithAMessage) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    openLoaded();
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("One"));
    // The open's returned task is dropped, so the loaded data is the sign that it has ended. The
    // rename has to start after that, or there would be no open scripture for the page to follow.
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._scripData.has_value(), 15000);
    (void)page->_onScriptureMenuAction(QStringLiteral("rename"), QStringLiteral("Alpha"), QStringLiteral("One"));
    // The spaces must not hide what the name is: two dots stand for the parent folder and cannot
    // name a scripture. The refusal shows as a message, with the file and the open name left as
    // they were.
    answerText(QStringLiteral("  ..  "));
    QTRY_VERIFY_WITH_TIMEOUT(!snack().isEmpty(), 15000);
    EXPECT_TRUE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("One"))) << "a refused name changes nothing";
    EXPECT_EQ(page->state()._openName, QStringLiteral("One"));

    (void)page->_onScriptureMenuAction(QStringLiteral("rename"), QStringLiteral("Alpha"), QStringLiteral("One"));
    // Spaces around a good name are dropped, so "  First  " ends up as First.json and as the open
    // name First.
    answerText(QStringLiteral("  First  "));
    ASSERT_TRUE(waitListed());
    // The page follows the name only once the store's rename has ended, the old file gone.
    QTRY_COMPARE_WITH_TIMEOUT(page->state()._openName, QStringLiteral("First"), 15000);
    EXPECT_TRUE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("First")));
    EXPECT_FALSE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("One")));
    QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Alpha"), QStringLiteral("First")), 15000);
    // The new row must carry the open mark as well. Otherwise the sidebar would show no open
    // scripture after a rename although the page still has one.
    EXPECT_TRUE(row(QStringLiteral("Alpha"), QStringLiteral("First"))->property("open").toBool());
}

TEST_F(StudyLibraryTab, DeletingTheOpenScripturesCategoryBringsBackTheHint) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    addCategoryFolder(QStringLiteral("Beta"));
    openLoaded();
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("One"));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._scripData.has_value(), 15000);
    EXPECT_TRUE(contentHint().isEmpty());
    (void)page->_onCategoryMenuAction(QStringLiteral("delete"), QStringLiteral("Alpha"));
    auto* body = inOverlay<QLabel>(QStringLiteral("studyDialogBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), tr("tsDeleteCategoryConfirm"));
    clickInOverlay(QStringLiteral("studyDialogConfirm"));
    // The header disappearing is the sign that the delete has run and the list has been rebuilt.
    // Only then are the cleared open category, the cleared data and the returned hint checked.
    QTRY_VERIFY_WITH_TIMEOUT(headers() == QStringList{QStringLiteral("Beta")}, 15000);
    EXPECT_FALSE(page->state()._openCat.has_value());
    EXPECT_FALSE(page->state()._scripData.has_value());
    EXPECT_EQ(contentHint(), tr("tsSelectBook"));
}

TEST_F(StudyLibraryTab, AHeaderTakesOnlyARowOfThisPageFromAnotherCategory) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    addCategoryFolder(QStringLiteral("Beta"));
    openLoaded();
    const auto ownPayload = [this](const QString& cat, const QString& name) { return page->_rowDragData(cat, name); };
    const auto foreign = [](const QByteArray& format, const QByteArray& bytes) {
        // The bare pointer goes to the caller. In the loop below, and for the payloads after it, a
        // unique_ptr takes it over.
        auto* d = new QMimeData;
        d->setData(QString::fromLatin1(format), bytes);
        return d;
    };
    const QByteArray mime(TavirStudyPage::kRowMime);
    // Each case holds a function and not finished data, because _rowDragData also begins a drag on
    // the page and the payload must match the drag under way when its case runs. The cases that
    // offer foreign data first begin a real drag and throw its payload away, so they are refused
    // for what they carry and not merely because no drag is running.
    const struct {
        const char* what;
        std::function<QMimeData*()> make;
        QString onto;
    } refused[] = {
        {"onto its own category", [&] { return ownPayload(QStringLiteral("Alpha"), QStringLiteral("One")); }, QStringLiteral("Alpha")},
        {"a file list from another program", [&] { delete page->_rowDragData(QStringLiteral("Alpha"), QStringLiteral("One"));
             auto* d = new QMimeData; d->setUrls({QUrl::fromLocalFile(at(QStringLiteral("Alpha/One.json")))}); return d; }, QStringLiteral("Beta")},
        {"our type without this drag's token", [&] { delete page->_rowDragData(QStringLiteral("Alpha"), QStringLiteral("One"));
             return foreign(mime, R"({"cat":"Alpha","name":"One"})"); }, QStringLiteral("Beta")},
        {"our type with an old token", [&] { QMimeData* old = ownPayload(QStringLiteral("Alpha"), QStringLiteral("One"));
             // The first drag's bytes are kept while that drag ends and a second one begins. The
             // offered payload is therefore well formed and names a listed row, but its token
             // belongs to a drag that is over.
             page->_rowDragEnded(); delete page->_rowDragData(QStringLiteral("Alpha"), QStringLiteral("One")); QMimeData* d = foreign(mime, old->data(QString::fromLatin1(mime))); delete old; return d; }, QStringLiteral("Beta")},
        {"a name that leaves its folder", [&] { return ownPayload(QStringLiteral("Alpha"), QStringLiteral("../One")); }, QStringLiteral("Beta")},
        {"a name with a separator", [&] { return ownPayload(QStringLiteral("Alpha"), QStringLiteral("a/b")); }, QStringLiteral("Beta")},
        {"a name not listed", [&] { return ownPayload(QStringLiteral("Alpha"), QStringLiteral("Ghost")); }, QStringLiteral("Beta")},
        {"a category not listed", [&] { return ownPayload(QStringLiteral("Gamma"), QStringLiteral("One")); }, QStringLiteral("Beta")},
        {"not JSON", [&] { delete page->_rowDragData(QStringLiteral("Alpha"), QStringLiteral("One")); return foreign(mime, "{{{"); }, QStringLiteral("Beta")},
    };
    for (const auto& c : refused) {
        std::unique_ptr<QMimeData> data(c.make());
        // The enter is tried alone and then again followed by a drop, so a refused payload must
        // fail at both stages. The file check below shows that nothing was moved.
        EXPECT_FALSE(dropAccepted(header(c.onto), data.get(), false)) << c.what;
        EXPECT_FALSE(dropAccepted(header(c.onto), data.get(), true)) << c.what;
        // Ends the drag that make() began, so its token cannot carry over into the next case.
        page->_rowDragEnded();
        settle();
        EXPECT_TRUE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("One"))) << c.what;
    }
    std::unique_ptr<QMimeData> data(ownPayload(QStringLiteral("Alpha"), QStringLiteral("One")));
    EXPECT_TRUE(dropAccepted(header(QStringLiteral("Beta")), data.get(), false));
    // The hover mark comes from the enter sent just above. It is read before the next call, which
    // sends the drop.
    EXPECT_TRUE(header(QStringLiteral("Beta"))->property("dropHover").toBool());
    EXPECT_TRUE(dropAccepted(header(QStringLiteral("Beta")), data.get(), true));
    QTRY_VERIFY_WITH_TIMEOUT(scriptureFile(QStringLiteral("Beta"), QStringLiteral("One")), 15000);
    EXPECT_FALSE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("One")));
    ASSERT_TRUE(waitListed());
    QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Beta"), QStringLiteral("One")), 15000);
    std::unique_ptr<QMimeData> again(foreign(mime, data->data(QString::fromLatin1(mime))));
    EXPECT_FALSE(dropAccepted(header(QStringLiteral("Alpha")), again.get(), false)) << "the token ended with its drop";
}

TEST_F(StudyLibraryTab, TheListPanelSelectsMovesAndDeletes) {
    for (const char* n : {"One", "Two", "Three"})
        writeScripture(QStringLiteral("Alpha"), QString::fromLatin1(n), studyTextScripture(QString::fromLatin1(n)));
    addCategoryFolder(QStringLiteral("Beta"));
    openLoaded();
    auto* name = header(QStringLiteral("Beta"))->findChild<QPushButton*>(QStringLiteral("studyCatName"));
    ASSERT_TRUE(name);
    name->click();
    settle();
    ASSERT_TRUE(visible<QWidget>(QStringLiteral("studyListPanel")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("studyPanelEmpty"))->text(), tr("tsPanelEmpty"));
    // With nothing listed there is nothing to select, so the button is disabled as well as the
    // empty text being shown.
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("studySelectAll"))->isEnabled());

    header(QStringLiteral("Alpha"))->findChild<QPushButton*>(QStringLiteral("studyCatName"))->click();
    settle();
    EXPECT_EQ(visible<QLabel>(QStringLiteral("studyPanelTitle"))->text(),
              L10nService::instance().t(QStringLiteral("tsListPanelTitle"), {{QStringLiteral("cat"), QStringLiteral("Alpha")}}));
    // The button is read before each tick, with 0, 1 and then 2 of the 3 lines selected, and must
    // still offer to select all. Only after the third tick does it offer to deselect. The
    // comparison takes just the end of the label, so something in front of the words does not
    // matter.
    for (const char* n : {"One", "Two", "Three"}) {
        EXPECT_TRUE(visible<QPushButton>(QStringLiteral("studySelectAll"))->text().endsWith(tr("tsSelectAll")));
        QWidget* line = visible<QWidget>(QStringLiteral("studyPanelLine:") + QString::fromLatin1(n));
        ASSERT_TRUE(line) << n;
        line->findChild<QCheckBox*>(QStringLiteral("studyPanelTick"))->click();
        settle();
    }
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("studySelectAll"))->text().endsWith(tr("tsDeselectAll")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("studySelCount"))->text(),
              L10nService::instance().t(QStringLiteral("tsSelCount"), {{QStringLiteral("n"), 3}}));
    // The rest of a line flips its tick.
    QWidget* two = visible<QWidget>(QStringLiteral("studyPanelLine:Two"));
    // The click lands four pixels from the right edge at half height, away from the tick box, so
    // it tests the line itself. Two was ticked and becomes unticked, which leaves One and Three
    // for the move.
    QTest::mouseClick(two, Qt::LeftButton, Qt::NoModifier, QPoint(two->width() - 4, two->height() / 2));
    settle();
    EXPECT_EQ(page->state()._scripSel, (QSet<QString>{QStringLiteral("One"), QStringLiteral("Three")}));

    visible<QPushButton>(QStringLiteral("studyMoveSel"))->click();
    auto* choice = inOverlay<QPushButton>(QStringLiteral("studyChoice"));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->property("choice").toString(), QStringLiteral("Beta")) << "only the other categories";
    choice->click();
    QTRY_VERIFY_WITH_TIMEOUT(scriptureFile(QStringLiteral("Beta"), QStringLiteral("One")) && scriptureFile(QStringLiteral("Beta"), QStringLiteral("Three")), 15000);
    // The files arrive in Beta before the page has finished with the move. This waits for the
    // selection to be emptied and for Alpha's listing to drop from three entries to one, since the
    // next steps use both.
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._scripSel.isEmpty() && page->state()._scripMeta.value(QStringLiteral("Alpha")).size() == 1, 15000);
    settle();
    EXPECT_EQ(page->state()._listPanelCat, QStringLiteral("Alpha")) << "the panel stays on its category";

    // Only Two is left in Alpha, so selecting all picks one entry and the confirmation text must
    // be built with n = 1.
    visible<QPushButton>(QStringLiteral("studySelectAll"))->click();
    settle();
    visible<QPushButton>(QStringLiteral("studyDeleteSel"))->click();
    auto* body = inOverlay<QLabel>(QStringLiteral("studyDialogBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), L10nService::instance().t(QStringLiteral("tsDeleteConfirm"), {{QStringLiteral("n"), 1}}));
    clickInOverlay(QStringLiteral("studyDialogCancel"));
    EXPECT_TRUE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("Two"))) << "cancelled";
    // The delete button is pressed again without selecting anything anew, so a cancelled dialog
    // has to leave the selection as it was.
    visible<QPushButton>(QStringLiteral("studyDeleteSel"))->click();
    clickInOverlay(QStringLiteral("studyDialogConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(!scriptureFile(QStringLiteral("Alpha"), QStringLiteral("Two")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(visible<QLabel>(QStringLiteral("studyPanelEmpty")), 15000);
}

TEST_F(StudyLibraryTab, WithOneCategoryMovingASelectionOpensNoDialog) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    openLoaded();
    page->_openListPanel(QStringLiteral("Alpha"));
    page->_selectAll(QStringLiteral("Alpha"));
    settle();
    visible<QPushButton>(QStringLiteral("studyMoveSel"))->click();
    // Gives a dialog the time to appear. Without it the check for no overlay could pass merely
    // because it came too early.
    settle();
    EXPECT_FALSE(anyOverlay());
    EXPECT_TRUE(scriptureFile(QStringLiteral("Alpha"), QStringLiteral("One")));
}

TEST_F(StudyLibraryTab, ASidebarTapWhileThePanelIsOpenOpensTheRowBehindThePanel) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("One"), studyTextScripture(QStringLiteral("One")));
    openLoaded();
    page->_openListPanel(QStringLiteral("Alpha"));
    settle();
    QWidget* r = row(QStringLiteral("Alpha"), QStringLiteral("One"));
    ASSERT_TRUE(r);
    QTest::mouseClick(r, Qt::LeftButton, Qt::NoModifier, QPoint(30, r->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._openName == QStringLiteral("One"), 15000);
    settle();
    // Opening the row must not close the panel. The scripture becomes the open one and its row is
    // marked, while the panel stays in front.
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("studyListPanel")));
    EXPECT_TRUE(row(QStringLiteral("Alpha"), QStringLiteral("One"))->property("open").toBool());
}

TEST_F(StudyLibraryTab, TheLastOpenedScriptureWinsOverASlowerEarlierLoad) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Slow"), studyTextScripture(QStringLiteral("Slow")));
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Fast"), studyTextScripture(QStringLiteral("Fast")));
    openLoaded();
    // The gate holds the load of Slow until the test finishes the promise, so the order of the two
    // loads is fixed and does not depend on how fast the disk is.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    QFuture<void> opened = gate->future();
    // Category and name are taken by value, so they live in the coroutine's own frame and are
    // still valid when Slow resumes after the wait. References could be left pointing at strings
    // that are gone by then.
    page->setScriptureLoader([opened](QString category, QString name) -> QCoro::Task<std::optional<QJsonObject>> {
        if (name == QLatin1String("Slow")) {
            // The captured future belongs to the lambda object and is const inside it. The local
            // copy is not const and lives in the coroutine's frame, so it lasts through the
            // suspension.
            QFuture<void> wait = opened;
            co_await wait;
        }
        auto load = tavirScriptureStore().loadScriptureAsync(category, name);
        co_return co_await std::move(load);
    });
    // Created before both opens, so the count covers every signal that either of them sends.
    QSignalSpy spy(page.get(), &TavirStudyPage::scriptureOpened);
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Slow"));
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Fast"));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._openName == QStringLiteral("Fast"), 15000);
    // Fast is already open here. Finishing the promise lets the load of Slow go on, and its late
    // result must be dropped instead of replacing Fast.
    gate->finish();
    // The slow load ends now; a later open of the same name shows its end has come and gone.
    for (int i = 0; i < 20; ++i) settle();
    EXPECT_EQ(page->state()._openName, QStringLiteral("Fast"));
    EXPECT_EQ(page->state()._scripData->value(QStringLiteral("title")).toString(), QStringLiteral("Fast"));
    EXPECT_EQ(spy.count(), 1) << "the dropped load reports nothing";
}

TEST_F(StudyLibraryTab, BadScriptureFilesLeaveTheTabAsItWas) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Good"), studyTextScripture(QStringLiteral("Good")));
    // Three ways to fail: valid JSON with an array at the top, an object cut off in the middle,
    // and a bare number. A scripture has to be a JSON object, so none of them may open.
    writeFile(at(QStringLiteral("Alpha/Array.json")), "[1, 2, 3]");
    writeFile(at(QStringLiteral("Alpha/Cut.json")), "{\"title\": \"Cu");
    writeFile(at(QStringLiteral("Alpha/Number.json")), "42");
    openLoaded();
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Good"));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._openName == QStringLiteral("Good"), 15000);
    for (const char* bad : {"Array", "Cut", "Number"}) {
        const QByteArray before = [&] { QFile f(at(QStringLiteral("Alpha/%1.json").arg(QLatin1String(bad)))); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QSignalSpy spy(page.get(), &TavirStudyPage::scriptureOpened);
        (void)page->_openScripture(QStringLiteral("Alpha"), QString::fromLatin1(bad));
        // The signal is sent for a failed open too, and that makes it the sign that the attempt is
        // over. Waiting on _openName would not work, because it is expected to stay Good.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; }, 15000)) << bad;
        EXPECT_EQ(page->state()._openName, QStringLiteral("Good")) << bad;
        QFile f(at(QStringLiteral("Alpha/%1.json").arg(QLatin1String(bad))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << bad << ": the file stays as it was";
    }
}

TEST_F(StudyLibraryTab, APdfScriptureOpensOnlyWhenItsPdfIsAPdf) {
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Text"), studyTextScripture(QStringLiteral("Text")));
    // Book.pdf is a real two-page PDF shared by Book and Paged, which differ only in that Paged
    // also has paragraphs. Words.pdf has the right name but holds plain text, and Gone.pdf is
    // never written.
    drawPdfPages(at(QStringLiteral("Alpha/Book.pdf")), 2);
    writeFile(at(QStringLiteral("Alpha/Words.pdf")), "plain words");
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Book"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfFile"), QStringLiteral("Book.pdf")}});
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Paged"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfFile"), QStringLiteral("Book.pdf")},
                                                                     {QStringLiteral("paragraphs"), QJsonArray{QJsonObject{{QStringLiteral("n"), QStringLiteral("1")}}}}});
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Words"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfFile"), QStringLiteral("Words.pdf")}});
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Gone"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfFile"), QStringLiteral("Gone.pdf")}});
    // This one gives a path outside the library through pdfPath. /dev/zero exists and can be read
    // but never ends, so a check that read the whole file would not return and the wait below
    // would run out.
    writeScripture(QStringLiteral("Alpha"), QStringLiteral("Dev"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfPath"), QStringLiteral("/dev/zero")}});
    openLoaded();
    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Text"));
    QTRY_VERIFY_WITH_TIMEOUT(visible<StudyFourColView>(QStringLiteral("studyFourColView")), 15000);
    // Kept only for comparing addresses: the same pointer means that the view was neither rebuilt
    // nor replaced. It is never dereferenced.
    StudyFourColView* shownView = visible<StudyFourColView>(QStringLiteral("studyFourColView"));

    for (const char* bad : {"Words", "Gone", "Dev"}) {
        QSignalSpy spy(page.get(), &TavirStudyPage::scriptureOpened);
        (void)page->_openScripture(QStringLiteral("Alpha"), QString::fromLatin1(bad));
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; }, 15000)) << bad;
        EXPECT_EQ(snack(), tr("studyPdfMissing")) << bad;
        EXPECT_EQ(page->state()._openName, QStringLiteral("Text")) << bad << ": the open scripture stays";
        EXPECT_EQ(visible<StudyFourColView>(QStringLiteral("studyFourColView")), shownView) << bad;
    }
    // Folds the sidebar and unfolds it again, which ends in the starting state but makes the page
    // lay itself out twice.
    page->_toggleSidebar();
    page->_toggleSidebar();
    settle();
    EXPECT_EQ(visible<StudyFourColView>(QStringLiteral("studyFourColView")), shownView) << "a rebuild keeps the open's view";

    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Book"));
    QTRY_VERIFY_WITH_TIMEOUT(page->pdfViewer() && page->pdfViewer()->isVisible(), 15000);
    // The viewer opens the document on its worker after the file's safety check.
    QTRY_VERIFY_WITH_TIMEOUT(page->pdfViewer()->loaded(), 15000);
    EXPECT_FALSE(page->pdfViewer()->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail"))) << "no paragraphs, no text view";

    (void)page->_openScripture(QStringLiteral("Alpha"), QStringLiteral("Paged"));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()._openName == QStringLiteral("Paged"), 15000);
    settle();
    ASSERT_TRUE(page->pdfViewer());
    // The button to the text view exists only for a PDF scripture with paragraphs. Book had none,
    // so its appearance also shows that the viewer now serves Paged.
    QTRY_VERIFY_WITH_TIMEOUT(page->pdfViewer()->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail")), 15000);
    auto* toText = page->pdfViewer()->findChild<QPushButton*>(QStringLiteral("pdfTranslateDetail"));
    ASSERT_TRUE(toText);
    toText->click();
    settle();
    EXPECT_TRUE(page->state()._scripTextMode);
    StudyFourColView* paged = visible<StudyFourColView>(QStringLiteral("studyFourColView"));
    ASSERT_TRUE(paged);
    EXPECT_NE(paged, shownView);
    // Its PDF button goes back to the PDF.
    paged->onShowPdf();
    settle();
    EXPECT_FALSE(page->state()._scripTextMode);
}

TEST_F(StudyLibraryTab, ImportingAPdfAsksForACategoryAndCopiesItIn) {
    // The upper-case extension and the space are deliberate: the suggested title must lose ".PDF"
    // and keep "Outside Book" whole.
    const QString source = file(QStringLiteral("Outside Book.PDF"));
    drawPdfPages(source, 1);
    dialogs->openAnswer = {source};
    openLoaded();
    (void)page->_importPdfAsScripture();
    ASSERT_TRUE(waitOverlay());
    EXPECT_EQ(dialogs->openExtensions, QStringList{QStringLiteral("pdf")});
    auto* title = inOverlay<QLineEdit>(QStringLiteral("studyImportTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Outside Book")) << "a final .pdf of any case goes";
    EXPECT_TRUE(inOverlay<QWidget>(QStringLiteral("studyImportNewRow"))->isVisible()) << "no category: the new row shows";
    clickInOverlay(QStringLiteral("studyDialogConfirm"));
    // Read straight after the click without a wait, so the dialog has to refuse a missing category
    // within the click itself.
    EXPECT_EQ(snack(), tr("scriptureCategoryRequired"));
    EXPECT_TRUE(anyOverlay()) << "the dialog stays";
    // The dialog itself says what is missing, where the user is looking.
    auto* missing = inOverlay<QLabel>(QStringLiteral("studyImportMissing"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), tr("scriptureCategoryRequired"));
    // The picture is taken only once the animations have come to rest, so it does not catch the
    // dialog halfway through a fade or a slide.
    ASSERT_TRUE(waitAnimationsSettled(page->window()));
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(page->window()->grab().save(screenshotFolder() + QStringLiteral("/study_import_no_category.png")));
    // The spaces around the name are dropped: the category that gets added and chosen is "Books".
    inOverlay<QLineEdit>(QStringLiteral("studyImportNewName"))->setText(QStringLiteral(" Books "));
    clickInOverlay(QStringLiteral("studyImportAdd"));
    auto* cats = inOverlay<QComboBox>(QStringLiteral("studyImportCategory"));
    QTRY_VERIFY_WITH_TIMEOUT(cats->isVisible() && cats->currentText() == QStringLiteral("Books"), 15000);
    // The label and the title field were looked up before the category was added and are used
    // again here, so adding one must update the open dialog in place and not build a new one.
    EXPECT_FALSE(missing->isVisible()) << "a category chosen, nothing is missing";
    EXPECT_FALSE(inOverlay<QWidget>(QStringLiteral("studyImportNewRow"))->isVisible());
    // An emptied title does not block the import. The name falls back to that of the source file,
    // so the scripture is stored as Outside Book.
    title->clear();
    clickInOverlay(QStringLiteral("studyDialogConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(scriptureFile(QStringLiteral("Books"), QStringLiteral("Outside Book")), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(snack(), QStringLiteral("Outside Book ✓"), 15000);
    ASSERT_TRUE(waitListed());
    QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Books"), QStringLiteral("Outside Book")), 15000);
}

TEST_F(StudyLibraryTab, AFileNamedPdfThatIsNotOneIsRefusedBeforeTheDialog) {
    const QString source = file(QStringLiteral("fake.pdf"));
    writeFile(source, "<html>not a pdf</html>");
    addCategoryFolder(QStringLiteral("Books"));
    dialogs->openAnswer = {source};
    openLoaded();
    (void)page->_importPdfAsScripture();
    // The message shows that the file's content has been examined. Only then does it mean
    // something that no dialog is open and that the Books folder is still empty, with nothing
    // copied into it.
    QTRY_VERIFY_WITH_TIMEOUT(!snack().isEmpty(), 15000);
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("tsImportNotPdf"), {{QStringLiteral("name"), QStringLiteral("fake.pdf")}}));
    EXPECT_FALSE(anyOverlay());
    EXPECT_EQ(QDir(at(QStringLiteral("Books"))).entryList(QDir::Files), QStringList());
}

TEST_F(StudyLibraryTab, CategoryNamesWithSeparatorsAreRefusedOrKeptInsideTheLibrary) {
    openLoaded();
    // The first name is the parent folder itself. The second, joined to the library's root, steps
    // into a, back out, up once more and ends at escape beside the library. The third is x\y with
    // a single backslash, written doubled for C++.
    for (const char* name : {"..", "a/../../escape", "x\\y"}) {
        (void)page->_addScriptureCategory();
        answerText(QString::fromLatin1(name));
        for (int i = 0; i < 10; ++i) settle();
        QTRY_VERIFY_WITH_TIMEOUT(!anyOverlay(), 15000);
    }
    ASSERT_TRUE(waitListed());
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("../escape"))));
    // On Unix a backslash is an ordinary character in a file name, so a folder called x\y could
    // really be created. The listing makes sure that none was.
    for (const QString& entry : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_FALSE(entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'))) << entry.toStdString();
}

TEST_F(StudyLibraryTab, TheSidebarAndAListPanelForALook) {
    // The language is switched before the page is opened, so the labels are built in Korean from
    // the start.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    writeScripture(QStringLiteral("Writings"), QStringLiteral("The Hidden Words"), studyTextScripture(QStringLiteral("The Hidden Words"), QStringLiteral("2024-03-05T07:08:09.123")));
    writeScripture(QStringLiteral("Writings"), QStringLiteral("Kitab-i-Iqan"), studyTextScripture(QStringLiteral("Kitab-i-Iqan"), QStringLiteral("2024-04-01T10:00:00")));
    drawPdfPages(at(QStringLiteral("Writings/Talks.pdf")), 1);
    writeScripture(QStringLiteral("Writings"), QStringLiteral("Talks"), {{QStringLiteral("type"), QStringLiteral("pdf")}, {QStringLiteral("pdfFile"), QStringLiteral("Talks.pdf")}});
    writeScripture(QStringLiteral("Notes"), QStringLiteral("My notes"), studyTextScripture(QStringLiteral("My notes")));
    addCategoryFolder(QStringLiteral("Empty"));
    openLoaded();
    page->_openListPanel(QStringLiteral("Writings"));
    page->_toggleSelection(QStringLiteral("Talks"));
    settle();
    // The only check is that the picture could be saved. What it shows is for a person to judge:
    // dated and undated rows, a PDF among the texts, an empty category, and the panel with one
    // line selected.
    EXPECT_TRUE(page->grab().toImage().save(screenshotFolder() + QStringLiteral("/study_library_sidebar_panel.png")));
}

} // namespace
