/*
 * Drives the study page in tests over an emptied library folder, much as a user would. SetUp
 * clears the folder and the remembered view; a test then writes scripture files or folders, opens
 * the page and waits until its state holds a listing. Dialogs are found by searching the live
 * widgets for an unfinished overlay, and are answered through their named children. openLoaded(),
 * reload() and clickInOverlay() end in settle(), so posted events and deferred deletes are done
 * before the test reads a result. Two free helpers make PDFs, with and without an outline.
 */
#pragma once

#include "study_fixture.h"

#include "services/workspace/tavir_scripture_store.h"
#include "support/fake_file_dialogs.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/study/study_pack_banner.h"
#include "ui/study/tavir_study_page.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A PDF of `pages` pages with an outline entry per title (title i leads to page i + 1), made by
// Ghostscript because QPdfWriter writes no outline.
inline void writeOutlinedPdf(const QString& path, int pages, const QStringList& titles) {
    // Titles are put into PostScript strings as they are, so they need Latin-1 characters and
    // balanced parentheses. For pages = 3 the loop runs 1, 2, 3; the three-character buffer for
    // the number keeps the count below 1000.
    QByteArray ps = "%!PS\n/Helvetica findfont 36 scalefont setfont\n1 1 " + QByteArray::number(pages) +
                    " { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n";
    for (int i = 0; i < titles.size(); ++i)
        ps += "[/Title (" + titles[i].toLatin1() + ") /Page " + QByteArray::number(i + 1) + " /OUT pdfmark\n";
    const QString source = path + QStringLiteral(".ps");
    writeFile(source, ps);
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-o"), path, source});
    // A failed check returns from this helper only; the calling test goes on, without a usable
    // PDF.
    ASSERT_TRUE(gs.waitForFinished(120000));
    ASSERT_EQ(gs.exitCode(), 0) << gs.readAllStandardError().toStdString();
    QFile::remove(source);
}

inline void drawPdfPages(const QString& path, int pages) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // Declared after the writer so that it is destroyed first and ends its painting while the
    // writer still exists.
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // A new writer already stands on its first page, so three pages take two breaks.
        if (i > 0) writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(i + 1));
    }
}

// The study page in a window of its own over a fresh library, the file picker faked.
class StudyPageFixture : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        QDir(store().libraryFolder()).removeRecursively();
        root = store().libraryFolder();
        // The remembered view outlives a page, so it is reset before each test; lastTab is set
        // after this, or the reset would wipe it.
        studyRememberedView() = {};
        // The library tab is offered only in a Korean UI; tests of other tabs choose theirs.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        studyRememberedView().lastTab = TavirStudyPage::kScriptureTab;
    }
    void TearDown() override {
        // The page goes before the base class tears down, and settle() then runs the deletes it
        // left behind.
        page.reset();
        settle();
        StudyFixture::TearDown();
    }
    static TavirScriptureStore& store() { return TavirScriptureStore::instance(); }
    QString at(const QString& relative) const { return QDir(root).filePath(relative); }

    void writeScripture(const QString& category, const QString& name, const QJsonObject& content) {
        writeFile(at(category + QLatin1Char('/') + name + QStringLiteral(".json")), QJsonDocument(content).toJson());
    }
    void addCategoryFolder(const QString& category) { QDir().mkpath(at(category)); }

    TavirStudyPage* open(std::optional<int> initialTab = std::nullopt, QSize size = QSize(1100, 700)) {
        // On a second call the new page is built before the old one is destroyed; a test that
        // needs the old one gone first resets it itself.
        page = std::make_unique<TavirStudyPage>([this] { ++closes; }, initialTab);
        SnackBarHost::install(page.get());
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page.get();
    }
    // Opens the page and waits for its first listing.
    TavirStudyPage* openLoaded(std::optional<int> initialTab = std::nullopt) {
        open(initialTab);
        EXPECT_TRUE(QTest::qWaitFor([this] { return page->state()._scripCats.has_value(); }, 15000));
        settle();
        return page.get();
    }
    // Marks the list not loaded and waits for the new listing.
    void reload() {
        (void)page->_reloadScriptureList();
        // A listing alone does not end the wait: an overlay still on screen counts as work in
        // progress.
        EXPECT_TRUE(QTest::qWaitFor([this] { return page->state()._scripCats.has_value() && !anyOverlay(); }, 15000));
        settle();
    }
    bool waitListed() {
        const bool ok = QTest::qWaitFor([this] { return page->state()._scripCats.has_value(); }, 15000);
        settle();
        return ok;
    }
    // Handling one event or delete can post another, hence several rounds. Deferred deletes are
    // sent explicitly because processEvents() may leave them pending outside a running event loop.
    static void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static ModalOverlay* anyOverlay() {
        // Searches the whole application rather than the page's children, and returns the first
        // match, so a test should have one overlay open at a time.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* o = qobject_cast<ModalOverlay*>(w); o && o->isVisible() && !o->isFinished()) return o;
        return nullptr;
    }
    ModalOverlay* waitOverlay() {
        ModalOverlay* found = nullptr;
        // On a timeout the failure is recorded but the test goes on, and the null result passes
        // through inOverlay() to its caller.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = anyOverlay()) != nullptr; }, 15000));
        return found;
    }
    template <class W> W* inOverlay(const QString& name) {
        ModalOverlay* o = waitOverlay();
        return o ? o->content()->findChild<W*>(name) : nullptr;
    }
    void clickInOverlay(const QString& name) {
        auto* b = inOverlay<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        settle();
    }
    // Answers a text dialog with `text` and confirms it.
    void answerText(const QString& text) {
        auto* field = inOverlay<QLineEdit>(QStringLiteral("studyDialogField"));
        ASSERT_TRUE(field);
        field->setText(text);
        clickInOverlay(QStringLiteral("studyDialogConfirm"));
    }
    QString snack() const {
        SnackBarHost* host = SnackBarHost::of(page.get());
        // Empty also when there is no host or no current message, so an empty result means nothing
        // is shown.
        return host && host->current() ? host->current()->message() : QString();
    }
    template <class W> W* visible(const QString& name) const {
        // Hidden widgets may carry the same name, so the first visible one is taken instead of the
        // first found.
        for (W* w : page->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QStringList visibleNames(const QString& prefix) const {
        QStringList out;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().startsWith(prefix)) out << w->objectName();
        return out;
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    std::unique_ptr<TavirStudyPage> page;
    // Raised by the page's close callback. Opening another page does not reset it, so a test that
    // opens several sets it to 0 itself.
    int closes = 0;
    FakeFileDialogs* dialogs = nullptr;
    QString root;
};

} // namespace zelvora::test
