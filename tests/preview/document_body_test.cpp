/*
 * Each test opens books whose attachment names a file in the workspace and checks what the home
 * page shows for them: a preview of the file, or a reader over the paragraphs in the database. The
 * fixture writes the files, finds the preview now on show, sends Esc to the focused widget and
 * hides the bars without waiting out their delay. Files go into the workspace before their book is
 * opened, since the attachment is looked up there. The tests share one home page across several
 * books, so a body found for one book must be looked up again for the next.
 */
#include "platform/plugin_registry.h"
#include "services/backup/device_backup_zip.h"
#include "ui/preview/document_book_body.h"
#include "ui/preview/epub_chapter_view.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "../import/epub/epub_fixture.h"
#include "../shell/home/home_fixture.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

using namespace zelvora;
using zelvora::test::drainEvents;
using zelvora::test::waitAnimationsSettled;

namespace {

// The scripture face of a book whose attachment is a file in the workspace.
class DocumentBody : public zelvora::test::HomeFixture {
  protected:
    // The file inside the workspace, where the face looks for attachments.
    QString inWorkspace(const QString& name) const { return QDir(workspace.rootPath()).filePath(name); }
    // The parent folder is made first because opening a QFile for writing does not create folders.
    // An existing file of that name is overwritten. The file is closed as the function returns, so
    // the caller finds all the bytes on disk.
    QString place(const QString& name, const QByteArray& bytes) {
        const QString file = inWorkspace(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
    // Searched for on each call, so it follows the body as books change. Null means that no
    // preview is on show, which the tests use to tell the reader's books from the preview's.
    MobileDocumentPreview* preview() const { return face()->findChild<MobileDocumentPreview*>(); }
    // The text goes into the XML as it is, so it must hold no markup characters such as < or &.
    QString placeDocx(const QString& name, const QString& text) {
        const QString docx = inWorkspace(name);
        QDir().mkpath(QFileInfo(docx).path());
        ZipWriter w(docx);
        w.addBytes(QStringLiteral("word/document.xml"),
                   "<w:document><w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p></w:document>", 6,
                   QDateTime::currentDateTime());
        // A zip keeps its directory at the end, so the archive is closed before the path is handed
        // out.
        w.close();
        return docx;
    }
    // An EPUB of three chapters, placed in the workspace.
    void placeEpub(const QString& name) {
        using namespace zelvora::test;
        // This folder and the archive made in it are deleted when the helper returns, hence the
        // copy into the workspace below.
        QTemporaryDir dir;
        QList<QPair<QString, QByteArray>> files{{"META-INF/container.xml", epubContainer("OEBPS/content.opf")}};
        QList<QStringList> items;
        QStringList spine;
        // For i = 2 the item is c2 with Text/c2.xhtml, while the archive entry is
        // OEBPS/Text/c2.xhtml: the item's path is relative to the folder of content.opf.
        for (int i = 1; i <= 3; ++i) {
            items << QStringList{QStringLiteral("c%1").arg(i), QStringLiteral("Text/c%1.xhtml").arg(i)};
            spine << QStringLiteral("c%1").arg(i);
            files << QPair<QString, QByteArray>{QStringLiteral("OEBPS/Text/c%1.xhtml").arg(i),
                                                epubPage(QStringLiteral("<h1>Chapter %1</h1><p>Its text.</p>").arg(i))};
        }
        // Added after the loop, because the package needs the full lists of items and spine.
        files << QPair<QString, QByteArray>{"OEBPS/content.opf", epubPackage(items, spine)};
        QFile made(zipEpubFiles(dir, files));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        place(name, made.readAll());
    }
    // Esc as the user gives it: to the widget that has the keyboard.
    void pressEscape() {
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // window is activated first.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "nothing takes the keyboard";
        // isAncestorOf is false for the widget itself, so the root having the focus needs its own
        // test.
        ASSERT_TRUE(root->isAncestorOf(target) || target == root.get()) << target->metaObject()->className();
        QTest::keyClick(target, Qt::Key_Escape);
        drainEvents();
    }
    // The bars hide when the page's hide delay ends. The delay's length and the fades are the home
    // page's and reader's tests' matter: here the timer, once running, ends at once, and so do the
    // fades it starts.
    void waitChromeHidden() {
        QTimer* hide = chromeTimer();
        ASSERT_NE(hide, nullptr);
        // The bars may already be hidden, and then the timer need not be running. Either state
        // lets the helper go on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hide->isActive() || !home->state().chromeVisible; }, 15000));
        // start(0) also replaces the timer's interval, which is why it is set back below.
        if (hide->isActive()) hide->start(0);
        // The result is kept and asserted only after the interval is restored, so that a timeout
        // here does not leave the timer with a zero delay.
        const bool hidden = QTest::qWaitFor([&] { return !home->state().chromeVisible; }, 15000);
        hide->setInterval(MobileHomePage::kChromeHideMs);
        ASSERT_TRUE(hidden);
        // The fades are brought to their end so that a screenshot or a click that follows does not
        // meet half-faded bars.
        zelvora::test::finishAnimations(root.get());
        ASSERT_TRUE(waitAnimationsSettled(root.get()));
    }
    // The way back shows: the face's own bar with its arrow, and no other title bar over the body.
    void expectWayBack(const char* kind) {
        auto* arrow = face()->findChild<QAbstractButton*>(QStringLiteral("wqm-leading"));
        ASSERT_NE(arrow, nullptr) << kind;
        EXPECT_TRUE(arrow->isVisible()) << kind;
        EXPECT_TRUE(face()->topAreaShown()) << kind;
        EXPECT_EQ(face()->findChild<QWidget*>(QStringLiteral("wqmImmersiveTitleBar")), nullptr) << kind;
    }
    void shoot(const QString& name) {
        // Saving an image does not create its folder.
        QDir().mkpath(zelvora::test::screenshotFolder());
        EXPECT_TRUE(root->grab().save(zelvora::test::screenshotFolder() + QLatin1Char('/') + name)) << name.toStdString();
    }
};

TEST_F(DocumentBody, AnAttachmentOnDiskShowsByItsType) {
    const QString docx = inWorkspace(QStringLiteral("sources/notes.docx"));
    QDir().mkpath(QFileInfo(docx).path());
    {
        ZipWriter w(docx);
        w.addBytes(QStringLiteral("word/document.xml"), "<w:document><w:p><w:r><w:t>From the file</w:t></w:r></w:p></w:document>",
                   6, QDateTime::currentDateTime());
        w.close();
    }
    place(QStringLiteral("sources/notes.md"), "# Heading\n\nBody");
    struct Case {
        const char* attachment;
        MobileDocumentPreview::View view;
        const char* bar;
    };
    // The last field is the app name on the preview's own bar. A null pointer becomes an empty
    // string, the same value the check below uses for a preview with no bar.
    const Case cases[] = {
        {"sources/notes.docx", MobileDocumentPreview::View::text, "Word"},
        {"sources/notes.md", MobileDocumentPreview::View::text, nullptr},
    };
    qint64 order = 0;
    std::optional<qint64> wordBook;
    for (const Case& c : cases) {
        const qint64 book = addBook(QStringLiteral("b%1").arg(++order), QStringLiteral("Book"), QStringLiteral("책"),
                                    QString::fromLatin1(c.attachment));
        // This text differs from the file's, so the check at the end can tell which of the two is
        // shown.
        addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("From the database"), 0);
        if (!wordBook) wordBook = book;
        // The home page is made once, after the first book is in the database. The second book is
        // added while it is up.
        if (!home) showHome(QSize(900, 700));
        openBook(book);
        EXPECT_EQ(face()->reader(), nullptr) << c.attachment;
        ASSERT_NE(preview(), nullptr) << c.attachment;
        // Canonical paths are compared because the workspace may be reached through a symbolic
        // link.
        EXPECT_EQ(QFileInfo(preview()->path()).canonicalFilePath(),
                  QFileInfo(inWorkspace(QString::fromLatin1(c.attachment))).canonicalFilePath());
        EXPECT_EQ(preview()->view(), c.view) << c.attachment;
        EXPECT_EQ(preview()->bar() ? preview()->bar()->appName() : QString(), QString::fromLatin1(c.bar)) << c.attachment;
        EXPECT_EQ(face()->bodyIdentity(), QStringLiteral("doc:%1").arg(book));
    }
    // The Markdown book was opened last, so this also checks going back to the Word one.
    openBook(*wordBook);
    ASSERT_NE(preview(), nullptr);
    // The text arrives after the body does, so both the view and its state are polled.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return preview()->textView() && preview()->textView()->state() == TextFuture::State::showing;
    }, 15000));
    // The single paragraph comes out with a line end after it.
    EXPECT_EQ(preview()->textView()->shownText(), QStringLiteral("From the file\n"));
}

TEST_F(DocumentBody, EveryKindLeavesByEscAndItsArrowWithTheBarShownHiddenAndShownAgain) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    placeDocx(QStringLiteral("sources/notes.docx"), QStringLiteral("From the file"));
    placeEpub(QStringLiteral("sources/book.epub"));
    place(QStringLiteral("sources/plain.txt"), "A plain text");
    place(QStringLiteral("sources/page.html"), "<html><body><p>Markup</p></body></html>");
    place(QStringLiteral("sources/letter.rtf"), "{\\rtf1\\ansi Letter}");
    place(QStringLiteral("sources/old.doc"), "binary");
    const struct {
        const char* attachment;
        bool preview; // else its paragraphs in the reader
    } cases[] = {
        {"sources/notes.docx", true}, {"sources/book.epub", true},  {"sources/plain.txt", false},
        {"sources/page.html", false}, {"sources/letter.rtf", false}, {"sources/old.doc", false},
    };
    showHome(QSize(900, 700));
    qint64 order = 0;
    for (const auto& c : cases) {
        const qint64 book = addBook(QStringLiteral("k%1").arg(++order), QStringLiteral("Book"), QStringLiteral("책"),
                                    QString::fromLatin1(c.attachment));
        // Every book gets a paragraph, including those with a preview, so having one does not by
        // itself bring up the reader.
        addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("From the database"), 0);
        // The suffix names the screenshots: sources/notes.docx gives document_book_docx_shown.png.
        // Suffixes must stay distinct among the cases, or one would overwrite another's pictures.
        const QString kind = QFileInfo(QString::fromLatin1(c.attachment)).suffix();
        // Shown: Esc leaves.
        openBook(book);
        if (c.preview) {
            ASSERT_NE(face()->findChild<DocumentBookBody*>(), nullptr) << c.attachment;
            EXPECT_EQ(face()->reader(), nullptr) << c.attachment;
        } else {
            EXPECT_EQ(preview(), nullptr) << c.attachment;
            ASSERT_NE(face()->reader(), nullptr) << c.attachment;
            waitReaderSettled(root.get());
        }
        expectWayBack(c.attachment);
        shoot(QStringLiteral("document_book_%1_shown.png").arg(kind));
        pressEscape();
        EXPECT_FALSE(home->state().openBook) << c.attachment << ": Esc with the bar shown";
        // Hidden: Esc leaves.
        openBook(book);
        waitChromeHidden();
        shoot(QStringLiteral("document_book_%1_hidden.png").arg(kind));
        pressEscape();
        EXPECT_FALSE(home->state().openBook) << c.attachment << ": Esc with the bar hidden";
        // Shown again by a tap on the body: the same bar, whose arrow leaves.
        openBook(book);
        // The bars must be hidden first, or the wait after the tap would pass without the tap
        // doing anything.
        waitChromeHidden();
        QWidget* body = face()->body();
        ASSERT_NE(body, nullptr);
        // A click as the window gets it from the desktop, in the middle of the body.
        const QPoint centre = body->mapTo(root.get(), QPoint(body->width() / 2, body->height() / 2));
        // Sent to the window and not to the body, so Qt picks the widget under the point and
        // anything lying over the body would take the click.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        drainEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->state().chromeVisible; }, 15000)) << c.attachment << ": a tap wakes the bar";
        zelvora::test::finishAnimations(root.get());
        ASSERT_TRUE(waitAnimationsSettled(root.get()));
        expectWayBack(c.attachment);
        shoot(QStringLiteral("document_book_%1_shown_again.png").arg(kind));
        clickBar("wqm-leading");
        EXPECT_FALSE(home->state().openBook) << c.attachment << ": the arrow after the bar came back";
    }
}

TEST_F(DocumentBody, AnEpubBookTurnsItsChaptersFromTheBottomBar) {
    placeEpub(QStringLiteral("sources/book.epub"));
    const qint64 book = addBook(QStringLiteral("e"), QStringLiteral("Epub"), QStringLiteral("이펍"), QStringLiteral("sources/book.epub"));
    showHome(QSize(900, 700));
    openBook(book);
    auto* body = face()->findChild<DocumentBookBody*>();
    ASSERT_NE(body, nullptr);
    MobileEpubView* epub = preview() ? preview()->epubView() : nullptr;
    ASSERT_NE(epub, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return epub->state() == MobileEpubView::State::showing; }, 15000));
    // Chapter indexes start at 0, so index 1 is the page headed "Chapter 2".
    EXPECT_EQ(epub->chapterIndex(), 0);
    auto* next = body->progressBar()->findChild<QToolButton*>(QStringLiteral("epubNext"));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isVisible());
    next->click();
    drainEvents();
    EXPECT_EQ(epub->chapterIndex(), 1);
    // The index moves before the chapter's text is ready, so the text is read only after this
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return epub->chapterReady(); }, 15000));
    EXPECT_TRUE(epub->chapterView()->toPlainText().contains(QStringLiteral("Chapter 2")));
    shoot(QStringLiteral("document_book_epub_chapter2.png"));
    // The slider goes over the whole book.
    body->progressBar()->chrome()->onSeek()(1.0);
    drainEvents();
    EXPECT_EQ(epub->chapterIndex(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return epub->chapterReady(); }, 15000));
    // The keys reach the reader wherever the keyboard is: arrows turn chapters, Page Up at a
    // chapter's top and Page Down at its end do too, and the book's ends stop them.
    const auto press = [&](Qt::Key key) {
        // The focus is looked up for each key, since turning a chapter may move it.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
        drainEvents();
        // Waiting here lets the next key act on a loaded chapter.
        ASSERT_TRUE(QTest::qWaitFor([&] { return epub->chapterReady(); }, 15000));
    };
    // From index 2 the keys give 1, 0, 0, 1, 2, 2: the third and the last press run into the
    // book's ends and change nothing.
    press(Qt::Key_Left);
    EXPECT_EQ(epub->chapterIndex(), 1);
    press(Qt::Key_PageUp);
    EXPECT_EQ(epub->chapterIndex(), 0);
    press(Qt::Key_Left);
    EXPECT_EQ(epub->chapterIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(epub->chapterIndex(), 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(epub->chapterIndex(), 2);
    press(Qt::Key_Right);
    EXPECT_EQ(epub->chapterIndex(), 2);
    // ☰ lists the chapters, and a chapter picked there is shown.
    auto* contents = body->progressBar()->findChild<QToolButton*>(QStringLiteral("epubContents"));
    ASSERT_NE(contents, nullptr);
    contents->click();
    drainEvents();
    // Searched from the window, as the list need not be a child of the book's body.
    auto* toc = epub->window()->findChild<QListWidget*>(QStringLiteral("epubTocList"));
    ASSERT_NE(toc, nullptr);
    ASSERT_EQ(toc->count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->isVisible(); }, 10000));
    // An item view takes its mouse events on the viewport, and visualItemRect is in the viewport's
    // coordinates.
    QTest::mouseClick(toc->viewport(), Qt::LeftButton, {}, toc->visualItemRect(toc->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return epub->chapterIndex() == 0; }, 10000));
    // A key after the pick shows that the keyboard still reaches the book once the list has been
    // used.
    press(Qt::Key_Right);
    EXPECT_EQ(epub->chapterIndex(), 1);
    // Esc still leaves the book from the reader; the reader is gone after it, so nothing waits on it.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(face()->findChild<DocumentBookBody*>(), nullptr);
}

TEST_F(DocumentBody, ADocumentWhoseFileIsGoneReadsItsParagraphs) {
    // No file is placed at this path. The same type with its file present gets a preview in the
    // tests above, so the missing file is what decides here.
    const qint64 book = addBook(QStringLiteral("gone"), QStringLiteral("Gone"), QStringLiteral("없음"),
                                QStringLiteral("sources/gone.docx"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("Still in the database"), 0);
    showHome();
    openBook(book);
    EXPECT_EQ(preview(), nullptr);
    ASSERT_NE(face()->reader(), nullptr);
}

} // namespace
