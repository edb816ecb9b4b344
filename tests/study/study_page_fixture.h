#pragma once

#include "study_fixture.h"

#include "services/workspace/tavir_scripture_store.h"
#include "support/fake_file_dialogs.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/study/study_open_hooks.h"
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

// A PDF of `pages` pages with an outline entry per title (title i leads to page i), written by
// hand because QPdfWriter writes no outline.
inline QByteArray outlinedPdf(int pages, const QStringList& titles) {
    QList<QByteArray> objects; // object i + 1
    const int outlineFirst = 3 + 2 * pages + 1;
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R" + (titles.isEmpty() ? QByteArray() : " /Outlines " + QByteArray::number(outlineFirst) + " 0 R") + " >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(4 + 2 * i) +
                       " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>";
        const QByteArray text = "BT /F1 36 Tf 72 700 Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    if (!titles.isEmpty()) {
        const int first = outlineFirst + 1, last = outlineFirst + int(titles.size());
        objects << "<< /Type /Outlines /First " + QByteArray::number(first) + " 0 R /Last " + QByteArray::number(last) +
                       " 0 R /Count " + QByteArray::number(titles.size()) + " >>";
        for (int i = 0; i < titles.size(); ++i) {
            const int self = first + i;
            QByteArray o = "<< /Title (" + titles[i].toLatin1() + ") /Parent " + QByteArray::number(outlineFirst) + " 0 R /Dest [" +
                           QByteArray::number(3 + 2 * std::min(i, pages - 1)) + " 0 R /XYZ 0 792 0]";
            if (i > 0) o += " /Prev " + QByteArray::number(self - 1) + " 0 R";
            if (self < last) o += " /Next " + QByteArray::number(self + 1) + " 0 R";
            objects << o + " >>";
        }
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline void drawPdfPages(const QString& path, int pages) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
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
        studyRememberedView() = {};
        studyOpenTextScripture() = {};
    }
    void TearDown() override {
        page.reset();
        settle();
        studyOpenTextScripture() = {};
        StudyFixture::TearDown();
    }
    static TavirScriptureStore& store() { return TavirScriptureStore::instance(); }
    QString at(const QString& relative) const { return QDir(root).filePath(relative); }

    void writeScripture(const QString& category, const QString& name, const QJsonObject& content) {
        writeFile(at(category + QLatin1Char('/') + name + QStringLiteral(".json")), QJsonDocument(content).toJson());
    }
    void addCategoryFolder(const QString& category) { QDir().mkpath(at(category)); }

    TavirStudyPage* open(std::optional<int> initialTab = std::nullopt, QSize size = QSize(1100, 700)) {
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
        EXPECT_TRUE(QTest::qWaitFor([this] { return page->state()._scripCats.has_value() && !anyOverlay(); }, 15000));
        settle();
    }
    bool waitListed() {
        const bool ok = QTest::qWaitFor([this] { return page->state()._scripCats.has_value(); }, 15000);
        settle();
        return ok;
    }
    static void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static ModalOverlay* anyOverlay() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* o = qobject_cast<ModalOverlay*>(w); o && o->isVisible() && !o->isFinished()) return o;
        return nullptr;
    }
    ModalOverlay* waitOverlay() {
        ModalOverlay* found = nullptr;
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
        return host && host->current() ? host->current()->message() : QString();
    }
    template <class W> W* visible(const QString& name) const {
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
    int closes = 0;
    FakeFileDialogs* dialogs = nullptr;
    QString root;
};

} // namespace zelvora::test
