#include "doc_location_fixture.h"

#include "support/animations_settled.h"
#include "support/fake_openers.h"
#include "support/desk_frame.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/feedback/snack_bar_host.h"
#include <QPointer>
#include "ui/library/doc_location_ui.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/common/plain_screen_page.h"

#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zelvora::test {
namespace {

// The ids hold characters with a meaning in URLs, such as / ? & = # % and +, which would cut or
// split an id if written as they are. Each of the eight ids is paired with each as folder and
// placement, 64 document links in all. The last one ends in a combining accent that must come back
// as the same code points.
TEST(GuideLinks, IdsSurviveTheRoundTrip) {
    const QStringList ids = {QStringLiteral("node-1766-3"), QStringLiteral("with space"), QStringLiteral("폴더/하나"),
                             QStringLiteral("a?b&f=c#d"), QStringLiteral("100%"), QStringLiteral("(x)!*'~"),
                             QStringLiteral("+plus+"), QStringLiteral("é\u0301")};
    for (const QString& folder : ids) {
        const QString folderLink = DocLocationService::guideFolderUri(folder);
        EXPECT_TRUE(folderLink.startsWith(QStringLiteral("qrv://folder/")));
        EXPECT_EQ(DocLocationService::guideFolderIdFromUri(QUrl(folderLink)), folder) << folderLink.toStdString();
        for (const QString& placement : ids) {
            const QString docLink = DocLocationService::guideDocUri(folder, placement);
            EXPECT_EQ(DocLocationService::guideDocFromUri(QUrl(docLink)), (GuideDocRef{folder, placement}))
                << docLink.toStdString();
        }
    }
    // Fixes the written form too: a space becomes %20 while parentheses stay. In a document link
    // the placement is the path and the folder is the f item, so folder "f/1" with placement "l 1"
    // gives l%201?f=f%2F1.
    EXPECT_EQ(DocLocationService::guideFolderUri(QStringLiteral("a b(c)")), QStringLiteral("qrv://folder/a%20b(c)"));
    EXPECT_EQ(DocLocationService::guideDocUri(QStringLiteral("f/1"), QStringLiteral("l 1")),
              QStringLiteral("qrv://doc/l%201?f=f%2F1"));
}

TEST(GuideLinks, ParsersRefuseOtherLinks) {
    // An id is taken only with the right scheme and host and a non-empty segment. "qrv:folder/x"
    // has no host at all, since without the two slashes "folder" is part of the path.
    const QStringList notFolders = {"qrv://folder/", "qrv://folder", "qrv://doc/x?f=y", "https://folder/x",
                                    "qrv://folders/x", "file:///folder/x", "qrv:folder/x"};
    for (const QString& link : notFolders)
        EXPECT_EQ(DocLocationService::guideFolderIdFromUri(QUrl(link)), std::nullopt) << link.toStdString();
    // A document link needs both halves: a non-empty placement in the path and a non-empty f item.
    const QStringList notDocs = {"qrv://doc/x", "qrv://doc/x?f=", "qrv://doc/?f=y", "qrv://doc//?f=y", "qrv://folder/x?f=y",
                                 "https://doc/x?f=y", "qrv://doc/x?g=y"};
    for (const QString& link : notDocs)
        EXPECT_EQ(DocLocationService::guideDocFromUri(QUrl(link)), std::nullopt) << link.toStdString();
    // The first non-empty segment counts.
    EXPECT_EQ(DocLocationService::guideFolderIdFromUri(QUrl(QStringLiteral("qrv://folder//a/b"))), QStringLiteral("a"));
    // Other query items are passed over, and %26 is decoded after the query is split, so a%26b
    // yields "a&b" and does not start a new item.
    EXPECT_EQ(DocLocationService::guideDocFromUri(QUrl(QStringLiteral("qrv://doc/p?x=1&f=a%26b"))),
              (GuideDocRef{QStringLiteral("a&b"), QStringLiteral("p")}));
}

TEST(TitleNormaliser, ComposesJamoAndAccents) {
    // Pairs of input and expected result. Three jamo become one syllable, and e with an accent
    // becomes é. An x with an acute accent has no composed character, and é cannot take a second
    // acute, so both stay as they are. The emoji takes two UTF-16 units and must not upset the
    // composing of the letter after it.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString::fromUcs4(U"\u1112\u1161\u11AB"), QStringLiteral("한")},
        {QString::fromUcs4(U"\u1100\u1161"), QStringLiteral("가")},
        {QStringLiteral("e\u0301"), QStringLiteral("é")},
        {QStringLiteral("é\u0301"), QStringLiteral("é\u0301")},
        {QStringLiteral("x\u0301"), QStringLiteral("x\u0301")},
        {QStringLiteral("C\u0327a"), QStringLiteral("Ça")},
        {QStringLiteral("s\u0323"), QStringLiteral("ṣ")},
        // A final consonant after a syllable that already has one stays apart.
        {QString::fromUcs4(U"\uD55C\u11AB"), QString::fromUcs4(U"\uD55C\u11AB")},
        {QString::fromUcs4(U"\U0001F600e\u0301"), QString::fromUcs4(U"\U0001F600é")},
        {QStringLiteral("plain 글"), QStringLiteral("plain 글")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DocLocationService::_nfc(in), out) << in.toStdString();
}

// What a tapped guide link does in the running application.
class GuideLinkFollow : public DocLocationFixture {
  protected:
    void SetUp() override {
        // The base comes first: addBook, folder and place below need its open workspace.
        DocLocationFixture::SetUp();
        home = new QWidget;
        nav = new DeskNavigator(home);
        window = showWindowed(nav, QSize(800, 600), true);
        vqDeskNavKey().attach(nav);
        home_.emplace(std::initializer_list<ShellReach>{ShellReach::book});
        // An opened book ends up as an id in this list, so the tests need no real book page.
        home_->onBookById = [this](qint64 id) { opened.append(id); };
        book = addBook(QStringLiteral("책"), QStringLiteral("Book"));
        shelf = folder(Repo::rootId, QStringLiteral("책장"));
        link = place(book, shelf);
        // Pushed as the one page on the navigator: depth 1 means the guide is still there, depth 0
        // that it has left.
        page = new QWidget;
        (void)nav->push(page);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the fake navigator, the window, then the service
        // settings.
        home_.reset();
        window.reset();
        DocLocationFixture::TearDown();
    }
    QString snackText() const {
        // With no host or no bar the text is empty, so a wait for a given message simply goes on.
        SnackBarHost* host = SnackBarHost::of(nav);
        return host && host->current() ? host->current()->message() : QString();
    }

    QWidget* home = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    QList<qint64> opened;
    std::optional<FakeNavigator> home_;
    qint64 book = 0;
    QString shelf, link;
};

TEST_F(GuideLinkFollow, DocumentLinkOpensItsBookAndLeavesTheGuide) {
    DocLocationUi::followGuideLink(page, QUrl(DocLocationService::guideDocUri(shelf, link)));
    // Waits for both effects, as the book may be opened before the page has gone. The exact list
    // below also catches a book opened twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() && nav->depth() == 0; }, 15000));
    EXPECT_EQ(opened, QList<qint64>{book});
}

TEST_F(GuideLinkFollow, UnknownOrForeignLinksOpenNothing) {
    // All three are well-formed guide links that lead nowhere: a placement id that does not exist,
    // a real placement named with a folder it is not in, and an unknown folder id.
    const QStringList links = {
        DocLocationService::guideDocUri(shelf, QStringLiteral("link' OR 1=1 --")),
        DocLocationService::guideDocUri(QStringLiteral("library-inbox"), link), // the placement is elsewhere
        DocLocationService::guideFolderUri(QStringLiteral("../../etc")),
    };
    for (const QString& l : links) {
        SnackBarHost* host = SnackBarHost::of(nav);
        ASSERT_NE(host, nullptr);
        // Each link shows a bar of its own, in place of the one before.
        QPointer<QWidget> before = host->current();
        DocLocationUi::followGuideLink(page, QUrl(l));
        // A bar counts as new when it differs from the one before. The QPointer reads null once
        // the old bar is deleted, so a new bar that happens to get the same address is not taken
        // for the old one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return host->current() && static_cast<QWidget*>(host->current()) != before.data(); }, 15000)) << l.toStdString();
        EXPECT_EQ(snackText(), L10nService::instance().tr(QStringLiteral("locLinkGone"))) << l.toStdString();
    }
    // Links of another scheme or host do nothing to the desk. The short wait lets the event loop
    // run, so that a page or book opened late would show in the checks after the loop.
    for (const QString& l : {QStringLiteral("https://example.com/x"), QStringLiteral("file:///etc/passwd"),
                             QStringLiteral("mailto:a@b.c"), QStringLiteral("qrv://other/x")}) {
        DocLocationUi::followGuideLink(page, QUrl(l));
        QTest::qWait(10);
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->top(), page);
}

TEST_F(GuideLinkFollow, FolderLinkOpensTheFolderPage) {
    DocLocationUi::followGuideLink(page, QUrl(DocLocationService::guideFolderUri(shelf)));
    // The folder page is recognised by its type and title key; which folder it shows is not
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<PlainScreenPage*>(nav->top()) != nullptr; }, 15000));
    auto* plain = qobject_cast<PlainScreenPage*>(nav->top());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->titleKey(), QStringLiteral("locFolderScreen"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GuideLinkFollow, TheViewerHandsItsLinksToTheLibrary) {
    const QString guide = runUpdate().path;
    DocLocationUi::openViewer(page, guide);
    auto* viewer = qobject_cast<MobilePdfPage*>(nav->top());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->path(), guide);
    PdfLinkTarget target;
    target.url = QUrl(DocLocationService::guideDocUri(shelf, link));
    viewer->followLink(target);
    // The page that held the link is the one that leaves. Here that is the viewer, so the page
    // below it is on top again, whereas in the first test the pushed page itself went.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() && nav->top() == page; }, 15000));
    EXPECT_EQ(opened, QList<qint64>{book});
    EXPECT_EQ(nav->top(), page);
}

TEST_F(GuideLinkFollow, ViewWritesAGuideWhenThereIsNoneAndThenShowsIt) {
    // The request is shared state. A path left from an earlier test would satisfy the wait below
    // before anything was written.
    docGuideViewRequest().set(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(QFileInfo::exists(service().guidePath()));
    // The task is kept and awaited after the click; awaiting it here would wait for a confirmation
    // that nobody gives.
    auto view = DocLocationUi::viewWithUi(page);
    // The confirmation names the number of documents; accept it.
    QPushButton* go = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (go = window->findChild<QPushButton*>(QStringLiteral("docGuideGo"))) != nullptr; }, 15000));
    auto* text = window->findChild<QLabel*>(QStringLiteral("docGuideConfirmText"));
    ASSERT_NE(text, nullptr);
    // n is 1: the fixture placed one book in one folder.
    EXPECT_EQ(text->text(), L10nService::instance().t(QStringLiteral("locUpdateWarn"), {{QStringLiteral("n"), 1}}));
    QDir().mkpath(screenshotFolder());
    window->grab().save(screenshotFolder() + QStringLiteral("/doc_location_confirm.png"));
    go->click();
    // The written guide is published for whichever screen shows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return docGuideViewRequest().value().has_value(); }, kUpdateMs));
    EXPECT_EQ(docGuideViewRequest().value(), service().guidePath());
    EXPECT_TRUE(service().isCurrent(service().guidePath()));
    awaitTask(std::move(view), kUpdateMs);
    DocLocationUi::openViewer(page, *docGuideViewRequest().value());
    EXPECT_EQ(qobject_cast<MobilePdfPage*>(nav->top())->path(), service().guidePath());
    // Lets the transition end, so that the picture shows the viewer at rest.
    ASSERT_TRUE(waitAnimationsSettled(window.get()));
    window->grab().save(screenshotFolder() + QStringLiteral("/doc_location_viewer.png"));
}

TEST_F(GuideLinkFollow, ACancelledUpdateWritesNothing) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto update = DocLocationUi::updateWithUi(page);
    QPushButton* cancel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cancel = window->findChild<QPushButton*>(QStringLiteral("docGuideCancel"))) != nullptr; }, 15000));
    cancel->click();
    // Cancelling ends the task with false, not with an exception.
    EXPECT_FALSE(awaitTask(std::move(update)));
    EXPECT_FALSE(QFileInfo::exists(service().guidePath()));
    EXPECT_EQ(nav->top(), page);
}

TEST_F(GuideLinkFollow, AFailedUpdateClosesItsProgressAndSaysWhy) {
    // The source throws when a font is asked for, so the update fails after it was confirmed.
    // TearDown removes the source again.
    DocLocationService::setFontSourceForTests([](const QString&) -> QByteArray { throw StateError(QStringLiteral("no fonts here")); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto update = DocLocationUi::updateWithUi(page);
    QPushButton* go = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (go = window->findChild<QPushButton*>(QStringLiteral("docGuideGo"))) != nullptr; }, 15000));
    go->click();
    // The bar joins the localised text, a space and the message of the exception.
    const QString expected = L10nService::instance().tr(QStringLiteral("locUpdateFailed")) + QStringLiteral(" no fonts here");
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == expected; }, 15000)) << snackText().toStdString();
    // Widgets handed to deleteLater stay in the tree until their deferred delete event is handled.
    // Sending those events now leaves only widgets that still live; the check then passes if none
    // are left or those left are hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto progress = window->findChildren<QWidget*>(QStringLiteral("docGuideProgress"));
    EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](QWidget* w) { return !w->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(service().guidePath()));
    // A service still marked busy would turn the next update away.
    EXPECT_FALSE(service().busy());
    EXPECT_FALSE(awaitTask(std::move(update)));
}

TEST_F(GuideLinkFollow, UpdateWhileOneRunsOnlySaysSo) {
    // Started but not awaited, so the call from the interface finds the service busy. It must
    // return false with a message and without asking for confirmation.
    auto running = service().update();
    const bool written = awaitTask(DocLocationUi::updateWithUi(page));
    EXPECT_FALSE(written);
    EXPECT_EQ(snackText(), L10nService::instance().tr(QStringLiteral("locBusy")));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("docGuideGo")), nullptr);
    // Ends the running update before TearDown changes the settings and the workspace goes out of
    // use.
    awaitTask(std::move(running), kUpdateMs);
}

} // namespace
} // namespace zelvora::test
