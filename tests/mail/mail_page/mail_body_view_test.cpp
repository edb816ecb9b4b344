/*
 * Drives the mail body view directly with plain and HTML bodies, and through a whole mail page fed
 * by the fixture's fake source. The cases cover switching between HTML and text, link handling,
 * images, the limits on size and nesting, and the look of the laid-out text. Two singletons and
 * one static outlive a view: the link opener, the preferences and the remembered text mode. Tests
 * that depend on the mode therefore set or reset it before building a view, since a view picks its
 * mode when it is made.
 */
#include "mail/mail_page/mail_page_fixture.h"

#include "services/mail/mail_body_text.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "ui/pdf/external_link_opener.h"

#include <malloc.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Encodes a solid red image as real PNG bytes in memory. Callers vary the width and height to
// stand on either side of the decoder's size limit, or compare the decoded size with what they
// asked for.
QByteArray mbvPng(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Replaces the application-wide link opener with recorders, so a click in a test starts no
// browser. A test reads what would have been opened from one list and what the user would have
// been asked about from the other.
class MailBodyViewTest : public MailPageFixture {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        // The lambda captures this test object, while the singleton lives on after it. TearDown
        // has to clear both callbacks, or the next link opened would write into a destroyed
        // fixture.
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& link) { asked << link; });
    }
    void TearDown() override {
        // Cleared before the base TearDown, so that nothing the page does while closing reaches
        // the recorders.
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        MailPageFixture::TearDown();
    }
    QStringList opened, asked;
};

TEST_F(MailBodyViewTest, HtmlWithASwitchToCleanedText) {
    // There is no plain part here, so the text shown after the switch has to be derived from the
    // HTML.
    MailBodyView view(std::nullopt, QStringLiteral("<table><tr><td>Hello&nbsp;<b>World</b></td></tr></table>"));
    ASSERT_NE(view.modeSwitch(), nullptr);
    EXPECT_TRUE(view.showsHtml());
    EXPECT_EQ(view.modeSwitch()->text(), L10nService::instance().tr(QStringLiteral("mailViewAsText")));
    EXPECT_TRUE(view.body()->toHtml().contains(QStringLiteral("World")));
    EXPECT_FALSE(view.body()->toHtml().contains(QStringLiteral("<table"))) << "tables are laid out as divisions";
    view.modeSwitch()->click();
    EXPECT_FALSE(view.showsHtml());
    // The source has a non-breaking space between the words. toPlainText turns U+00A0 into an
    // ordinary space, so this comparison cannot tell which of the two the view holds.
    EXPECT_EQ(view.body()->toPlainText(), QStringLiteral("Hello World"));
    EXPECT_EQ(view.modeSwitch()->text(), L10nService::instance().tr(QStringLiteral("mailViewAsHtml")));
    // The click stores the choice as well as changing this view; the restart case below relies on
    // that stored value.
    EXPECT_EQ(Preferences::instance().getBool(MailBodyView::kPlainKey), true);
}

// The mode is kept in two places: a static that serves the running process, and a preference that
// outlives it. Resetting the static makes the next view fall back to the preference, which is how
// a restart is imitated without starting a process.
TEST_F(MailBodyViewTest, TextModeCarriesToTheNextMessageAndAcrossARestart) {
    {
        MailBodyView first(QStringLiteral("one"), QStringLiteral("<p>one</p>"));
        first._toggle();
    }
    MailBodyView next(QStringLiteral("two"), QStringLiteral("<p>two</p>"));
    EXPECT_TRUE(next.plain());
    // A new process knows only the preference.
    MailBodyView::_rememberedPlain.reset();
    MailBodyView restarted(QStringLiteral("three"), QStringLiteral("<p>three</p>"));
    EXPECT_TRUE(restarted.plain());
    EXPECT_FALSE(restarted.showsHtml());
    // Toggling back must store HTML as the preference too. With the static reset again, the last
    // view can learn of the change from the preference alone.
    restarted._toggle();
    MailBodyView::_rememberedPlain.reset();
    MailBodyView back(QStringLiteral("four"), QStringLiteral("<p>four</p>"));
    EXPECT_TRUE(back.showsHtml());
}

TEST_F(MailBodyViewTest, WithoutHtmlThereIsNoSwitchAndThePlainViewShows) {
    MailBodyView view(QStringLiteral("just text"), std::nullopt);
    EXPECT_EQ(view.modeSwitch(), nullptr);
    EXPECT_FALSE(view.showsHtml());
    EXPECT_EQ(view.body()->toPlainText(), QStringLiteral("just text"));
}

TEST_F(MailBodyViewTest, PlainLinksShowTheirHostAndOpenTheirText) {
    const QString longUrl = QStringLiteral("https://Long.Example.org/") + QString(90, u'a');
    // Three addresses go in and two links come out: the one with the upper-case HTTP scheme stays
    // ordinary text. The full stop after "page" counts as part of the first link, because the link
    // runs up to the white space.
    MailBodyView view(QStringLiteral("See https://example.org/page. Or HTTP://upper.example.org and ") + longUrl, std::nullopt);
    EXPECT_EQ(view.links(), (QStringList{QStringLiteral("https://example.org/page."), QStringLiteral("https://long.example.org/\u2026")}));
    const QString shown = view.body()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("\U0001F517 example.org"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("HTTP://upper.example.org")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\U0001F517 long.example.org")));
    // The anchor in the document carries a position, not an address: "#mlink-0" stands for entry 0
    // of links(). Emitting the signal takes the path of a click without having to find the link on
    // the screen.
    emit view.body()->anchorClicked(QUrl(QStringLiteral("#mlink-0")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/page.")});
}

TEST_F(MailBodyViewTest, OnlyWebAndMailLinksOpenAndNothingIsAsked) {
    const struct {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://example.org/x", true}, {"http://example.org", true},   {"mailto:ann@example.org", true},
        {" HTTPS://Example.org ", true}, {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"data:text/html,hi", false},    {"ftp://example.org", false},   {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the size below counts this link alone.
        opened.clear();
        openMailLink(nullptr, QString::fromLatin1(c.link));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
    }
    openMailLink(nullptr, std::nullopt);
    EXPECT_TRUE(asked.isEmpty());
    // An HTML link goes the same way.
    MailBodyView view(std::nullopt, QStringLiteral("<a href=\"javascript:evil()\">x</a>"));
    opened.clear();
    // The signal is emitted with the address itself, as an HTML body's anchors carry it, in
    // contrast to the numbered anchors of the plain view.
    emit view.body()->anchorClicked(QUrl(QStringLiteral("javascript:evil()")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MailBodyViewTest, ABodyWithRemoteImagesSendsNoRequest) {
    QTcpServer listener;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number is then
    // written into the HTML.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    QTemporaryDir dir;
    const QString localImage = dir.filePath(QStringLiteral("local.png"));
    {
        // The image must exist and be valid: otherwise the empty results below could come from a
        // missing file instead of a refusal. The inner scope closes the file, which flushes it,
        // before the view is built.
        QFile f(localImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mbvPng(4, 4));
    }
    // Names the server and the local file in several ways a renderer might follow: style sheet,
    // body and table backgrounds, images, a file URL and a bare path.
    const QString html = QStringLiteral(
                             "<html><head><link rel=\"stylesheet\" href=\"%1/style.css\"></head><body background=\"%1/bg.png\">"
                             "<img src=\"%1/pixel.png\"><img src=\"%1/track?id=1\" width=1><table background=\"%1/t.png\"><tr>"
                             "<td><img src=\"file://%2\"></td></tr></table><img src=\"%2\"></body></html>")
                             .arg(base, localImage);
    MailBodyView view(std::nullopt, html);
    view.resize(600, 400);
    // Showing the view and running the event loop brings about the layout, and with it the
    // requests for images.
    view.show();
    QCoreApplication::processEvents();
    const QUrl fileUrl = QUrl::fromLocalFile(localImage);
    // Asks the document for the resources outright, in case the layout skipped one. A resource may
    // come back as an image or as raw bytes, so both forms must be empty.
    for (const QUrl& url : {fileUrl, QUrl::fromUserInput(localImage), QUrl(base + QStringLiteral("/pixel.png"))}) {
        const QVariant loaded = view.body()->document()->resource(QTextDocument::ImageResource, url);
        EXPECT_TRUE(loaded.value<QImage>().isNull()) << url.toString().toStdString();
        EXPECT_TRUE(loaded.value<QByteArray>().isEmpty()) << url.toString().toStdString();
    }
    // Whatever the render asked for went out before this probe: the probe must be the first caller.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(listener.waitForNewConnection(10000));
    QTcpSocket* first = listener.nextPendingConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(probe.waitForConnected(5000));
    // The listener hands out connections in the order they arrived, so one made by the body would
    // come before the probe. The probe's own port number tells the two apart, and it is known only
    // once the probe has connected.
    EXPECT_EQ(first->peerPort(), probe.localPort()) << "the body reached the listener";
    EXPECT_FALSE(listener.hasPendingConnections());
}

TEST_F(MailBodyViewTest, DataImagesWithinTheirCapsOnly) {
    const auto dataUrl = [](const QByteArray& bytes) {
        return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
    };
    // The longest accepted side is 4096 pixels: a width of 4096 decodes and 4097 gives a null
    // image. Very flat images keep the byte count small, so the side length alone decides.
    EXPECT_EQ(MailTextBrowser::dataImage(dataUrl(mbvPng(3, 2))).size(), QSize(3, 2));
    EXPECT_TRUE(MailTextBrowser::dataImage(dataUrl(mbvPng(4097, 1))).isNull());
    EXPECT_FALSE(MailTextBrowser::dataImage(dataUrl(mbvPng(4096, 1))).isNull());
    // More than 12 MiB decoded is refused before it is read.
    QByteArray big = mbvPng(2, 2);
    // Bytes after the end of a PNG do not stop it from decoding, so this would still be a good 2
    // by 2 image. The padding alone equals the limit, and the PNG in front of it puts the total
    // just over.
    big.append(QByteArray(MailTextBrowser::kMaxImageBytes, 'x'));
    EXPECT_TRUE(MailTextBrowser::dataImage(dataUrl(big)).isNull());
    EXPECT_TRUE(MailTextBrowser::dataImage(QUrl(QStringLiteral("data:image/png;base64,!!!"))).isNull());
    EXPECT_TRUE(MailTextBrowser::dataImage(QUrl(QStringLiteral("http://127.0.0.1/x.png"))).isNull());
    MailBodyView view(std::nullopt, QStringLiteral("<p>pic</p><img src=\"%1\">").arg(dataUrl(mbvPng(5, 5)).toString()));
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    // The same pixels encode to the same bytes, so building the URL again gives the key under
    // which the body refers to its image.
    EXPECT_EQ(view.body()->document()->resource(QTextDocument::ImageResource, dataUrl(mbvPng(5, 5))).value<QImage>().size(),
              QSize(5, 5));
}

TEST_F(MailBodyViewTest, TheReaderShowsTheHintThenTheHeaderAndBody) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailHeaderItem h = ms1Header(1, QStringLiteral("Greetings"), QStringLiteral("Al Kim"), ms1Day(3, 14));
    // The fake source lists headers by account and bodies by message number, so the 1 in the
    // header has to match the 1 in the next line for the tap to find its body.
    source.inbox[QStringLiteral("a1")].rows = {h};
    source.bodies[1] = MailBody{std::nullopt, QStringLiteral("plain body"), std::nullopt, {{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 2048}}};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("mail-select-hint"))->isVisible());
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    // The body arrives after the tap has returned, so the view is polled for instead of read at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(p.bodyView() != nullptr, 5000);
    QLabel* from = nullptr;
    // More than one label may bear this name, so the visible one is taken.
    for (QLabel* l : p.findChildren<QLabel*>(QStringLiteral("mail-reader-from")))
        if (l->isVisible()) from = l;
    ASSERT_NE(from, nullptr);
    // The expected time is converted to local time like the one shown, which lets the test pass in
    // any time zone.
    EXPECT_EQ(from->text(), L10nService::instance().tr(QStringLiteral("mailFrom")) + QStringLiteral(": Al Kim <alkim@example.org>   ") +
                                ms1Day(3, 14).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(p.bodyView()->body()->toPlainText(), QStringLiteral("plain body"));
    EXPECT_EQ(p.bodyView()->property("mailKey").toString(), QStringLiteral("mhtml-uid:1"));
    // A plain attachment's row saves it.
    auto* row = p.bodyView()->findChild<QPushButton*>(QStringLiteral("mail-attachment-row"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text().contains(QStringLiteral("a.pdf")));
    // Sizes are counted in units of 1024 bytes with one decimal: 2048 / 1024 gives "2.0 KB".
    EXPECT_TRUE(row->text().contains(QStringLiteral("2.0 KB")));
}

TEST_F(MailBodyViewTest, AnAttachmentOfUnknownSizeShowsNoSize) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(1, QStringLiteral("Greetings"), QStringLiteral("Al Kim"), ms1Day(3, 14))};
    // A size of 0 means the size is not known. The row must then read exactly as the file name,
    // not as a file of zero bytes.
    source.bodies[1] = MailBody{std::nullopt, QStringLiteral("plain body"), std::nullopt,
                                {{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 0}}};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(p.bodyView() && p.bodyView()->findChild<QPushButton*>(QStringLiteral("mail-attachment-row")), 5000);
    EXPECT_EQ(p.bodyView()->findChild<QPushButton*>(QStringLiteral("mail-attachment-row"))->text(), QStringLiteral("a.pdf"));
}

// The header hides and returns at different offsets, so it does not flicker near one threshold.
// The steps build on each other: 10 keeps it hidden after 30, 3 brings it back, 24 leaves it
// shown, 25 hides it and 4 is not yet low enough to show it again.
TEST_F(MailBodyViewTest, ScrollingHidesTheHeaderAtThirtyAndShowsItAtThree) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const struct {
        double offset;
        bool scrolled;
    } steps[] = {{30, true}, {10, true}, {3, false}, {24, false}, {25, true}, {4, false}};
    for (const auto& s : steps) {
        p._onReadScroll(s.offset);
        EXPECT_EQ(p.readScrolled(), s.scrolled) << s.offset;
    }
}

TEST_F(MailBodyViewTest, HostileBodiesRenderAndTheScreenStaysResponsive) {
    QString unclosed;
    while (unclosed.size() < 2 * 1024 * 1024) unclosed += QStringLiteral("<script ");
    // 5000 rounds of two tags leave 10,000 elements open, none of them ever closed.
    QString nested;
    for (int i = 0; i < 5000; ++i) nested += QStringLiteral("<div><b>");
    nested += QStringLiteral("deep");
    const QString mixed = QStringLiteral("<p>은혜 grace Ελληνικά עברית &#xD800; &bogus; &#99999999;</p>");
    // No time is measured here: a parser that rescans the rest of the text for every unclosed tag
    // would show as a run that does not finish.
    for (const QString& html : {unclosed, nested, mixed}) {
        MailBodyView view(std::nullopt, html);
        view._toggle();
        EXPECT_FALSE(view.showsHtml());
        // Undoes the first toggle, so that the next body starts from the same mode.
        view._toggle();
    }
    MailBodyView m(std::nullopt, mixed);
    m._toggle();
    // The reference to a lone surrogate becomes U+FFFD, and the unknown name stays as written. The
    // number beyond the last Unicode code point leaves nothing, and the space before it is trimmed
    // off the end.
    EXPECT_EQ(m.body()->toPlainText(), QStringLiteral("은혜 grace Ελληνικά עברית \uFFFD &bogus;"));
}

// A body too large to lay out shows its beginning under a line that says so, and its save button
// writes the whole text; a body within the limits shows whole, without that line.
TEST_F(MailBodyViewTest, ABodyTooLargeToLayOutShowsItsBeginningAndSavesWhole) {
    QString dashes;
    for (int i = 0; i < 1000000; ++i) dashes += QStringLiteral("--\n");
    // This ending appears once, after a million short lines, so it tells whether the tail was
    // shown or saved. Its Korean letters also check the encoding of the written file.
    dashes += QStringLiteral("the end 은혜");
    const QString ordinary = QStringLiteral("Dear friends,\n\nthe reading for this week.");
    QStringList lines;
    for (const char* language : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(language));
        MailBody body;
        body.plain = dashes;
        body.readable = dashes;
        MailBodyView view(body, {}, {}, nullptr);
        ASSERT_NE(view.limitNotice(), nullptr) << language;
        auto* line = view.limitNotice()->findChild<QLabel*>(QStringLiteral("mail-body-limit-text"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), L10nService::instance().tr(QStringLiteral("mailBodyTooLarge")));
        EXPECT_NE(line->text(), QStringLiteral("mailBodyTooLarge")) << "the key has a text in " << language;
        lines << line->text();
        // The extra one allows for the empty block that a final line break leaves in the document.
        EXPECT_LE(view.body()->document()->blockCount(), MailBodyView::kMaxShownLines + 1);
        EXPECT_TRUE(view.body()->toPlainText().startsWith(QStringLiteral("--\n--\n")));
        EXPECT_FALSE(view.body()->toPlainText().contains(QStringLiteral("the end")));
    }
    EXPECT_NE(lines.value(0), lines.value(1)) << "English and Korean each have their own line";
    // The locale belongs to a singleton, so it is put back before the rest of the test goes on.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));

    QTemporaryDir dir;
    // The fake dialog answers with the path set below and counts how often it was asked, so the
    // click opens no real window.
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    dialogs.saveAnswer = dir.filePath(QStringLiteral("message.txt"));
    MailBody body;
    body.plain = dashes;
    MailBodyView view(body, {}, {}, nullptr);
    ASSERT_NE(view.limitNotice(), nullptr) << "a body made without its readable text is cut the same way";
    auto* save = view.limitNotice()->findChild<QPushButton*>(QStringLiteral("mail-body-save"));
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(dialogs.saveAsked, 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dialogs.saveAnswer).size() > 0, 30000);
    QFile written(dialogs.saveAnswer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), mailBodyAsText(dashes, std::nullopt)) << "the whole text, not the piece shown";

    MailBody small;
    small.plain = ordinary;
    MailBodyView whole(small, {}, {}, nullptr);
    EXPECT_EQ(whole.limitNotice(), nullptr);
    EXPECT_EQ(whole.body()->toPlainText(), ordinary);

    // One line of prose: the beginning is shown in lines of about the line limit; a long paragraph
    // of a body within the limits stays one line.
    QString prose;
    while (prose.size() < 200000) prose += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    MailBody oneLine;
    oneLine.plain = prose;
    MailBodyView pieces(oneLine, {}, {}, nullptr);
    ASSERT_NE(pieces.limitNotice(), nullptr);
    EXPECT_GT(pieces.body()->document()->blockCount(), 2);
    // A line past the limit runs on to its next space, for at most kMaxShownRun more characters.
    // The final one is the block separator, which QTextBlock counts in its length.
    for (QTextBlock b = pieces.body()->document()->begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.length(), MailBodyView::kMaxShownLine + MailBodyView::kMaxShownRun + 1) << "ended at the first space past the limit";
    MailBody paragraph;
    // Twice the line limit, yet kept as one line: a long line alone does not cause a cut. It is
    // trimmed so that the comparison does not hinge on a space at the end.
    paragraph.plain = prose.left(MailBodyView::kMaxShownLine * 2).trimmed();
    MailBodyView kept(paragraph, {}, {}, nullptr);
    EXPECT_EQ(kept.limitNotice(), nullptr);
    EXPECT_EQ(kept.body()->toPlainText(), *paragraph.plain);
}

// HTML that nests its blocks deeper than the layout bears, or is larger than it lays out at once,
// is shown as its text, with no switch to an HTML view that would hold the screen.
TEST_F(MailBodyViewTest, HtmlTooDeepOrTooLargeIsShownAsText) {
    QString deep;
    for (int i = 0; i < 500000; ++i) deep += QStringLiteral("<div>");
    deep += QStringLiteral("deep words");
    QString shallowButLong;
    while (shallowButLong.size() <= MailBodyView::kMaxHtmlChars) shallowButLong += QStringLiteral("<p>A paragraph of the letter.</p>");
    QString atTheLimit;
    // Exactly the greatest depth, which must still count as allowed; this pins the limit as
    // inclusive.
    for (int i = 0; i < MailBodyView::kMaxHtmlDepth; ++i) atTheLimit += QStringLiteral("<div>");
    atTheLimit += QStringLiteral("fits");
    // With HTML as the remembered mode, a view that shows text does so because of the limits and
    // not because the user chose it.
    MailBodyView::_rememberedPlain = false;
    for (const QString& html : {deep, shallowButLong}) {
        MailBodyView view(std::nullopt, html);
        EXPECT_FALSE(view.showsHtml());
        EXPECT_EQ(view.modeSwitch(), nullptr);
        ASSERT_NE(view.limitNotice(), nullptr);
    }
    MailBodyView deepView(std::nullopt, deep);
    EXPECT_EQ(deepView.body()->toPlainText(), QStringLiteral("deep words"));
    MailBodyView fits(std::nullopt, atTheLimit);
    EXPECT_TRUE(fits.showsHtml());
    EXPECT_EQ(fits.limitNotice(), nullptr);
}

// HTML with white space around it is trimmed standing on the body's own bytes: a large body is
// held once, not beside a trimmed copy.
TEST_F(MailBodyViewTest, HtmlIsTrimmedWithoutACopy) {
    MailBodyView::_rememberedPlain = false;
    MailBodyView small(std::nullopt, QStringLiteral("\r\n  <p>Hello <b>World</b></p>\r\n"));
    EXPECT_TRUE(small.showsHtml());
    EXPECT_TRUE(small.body()->toPlainText().contains(QStringLiteral("Hello World")));
    ASSERT_NE(small.modeSwitch(), nullptr);
    small.modeSwitch()->click();
    EXPECT_EQ(small.body()->toPlainText(), QStringLiteral("Hello World"));
    // The click above made text the remembered mode. It is set back so that the large body below
    // falls to text through its size.
    MailBodyView::_rememberedPlain = false;
#ifndef __GLIBC__
    GTEST_SKIP() << "counts the bytes the allocator holds in use";
#else
    MailBody body;
    QString html = QStringLiteral("\r\n<html><body>");
    while (html.size() < 4 * 1024 * 1024) html += QStringLiteral("<div>a</div>");
    html += QStringLiteral("</body></html>\r\n");
    // QString shares its data on assignment, so this adds no second buffer and the measurement
    // starts with one copy of the HTML.
    body.html = html;
    // The readable text is supplied, so the figure below is not swollen by working it out from the
    // HTML.
    body.readable = QStringLiteral("a");
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        // Large blocks are mapped on their own and are not part of the first count, so a copy of
        // several megabytes would be missed without the second.
        return qint64(m.uordblks + m.hblkhd);
    };
    const qint64 before = inUse();
    MailBodyView view(body, {}, {}, nullptr);
    // Taken while the view is alive, so it counts what the view keeps and not what it used for a
    // moment while being built.
    const qint64 held = inUse() - before;
    EXPECT_FALSE(view.showsHtml());
    EXPECT_EQ(view.body()->toPlainText(), QStringLiteral("a"));
    // A copy would be the whole text's bytes; the view's widgets are a small part of that.
    EXPECT_LT(held, html.size() * qint64(sizeof(QChar)) / 2) << "the view holds a copy of the HTML";
#endif
}

// A body whose parts went past the parser's limits says that only its outer parts are shown.
TEST_F(MailBodyViewTest, ABodyWithItsPartsCutSaysSo) {
    MailBody body;
    body.plain = QStringLiteral("outer text");
    // The text is short and shown whole, so the flag alone must bring up the notice, with its own
    // wording instead of the one for size.
    body.partsCut = true;
    MailBodyView view(body, {}, {}, nullptr);
    ASSERT_NE(view.limitNotice(), nullptr);
    auto* line = view.limitNotice()->findChild<QLabel*>(QStringLiteral("mail-body-limit-text"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), L10nService::instance().tr(QStringLiteral("mailBodyPartsCut")));
    EXPECT_EQ(view.body()->toPlainText(), QStringLiteral("outer text"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailBodyLook : public MailPageFixture {};

TEST_F(MailBodyLook, BodiesTakeTheirSizeLineHeightAndNoMargin) {
    MailBodyView::_rememberedPlain = false;
    // A paragraph inside a division and a link inside a paragraph check that the line height
    // reaches nested blocks and not just the outermost ones.
    MailBodyView html(std::nullopt, QStringLiteral("<p>one</p><div><p>two <a href=\"https://example.org\">link</a></p></div>"));
    MailBodyView plain(QStringLiteral("first line\nsecond https://example.org/x"), std::nullopt);
    for (MailBodyView* view : {&html, &plain}) {
        QTextDocument* doc = view->body()->document();
        // QTextDocument has a margin of its own by default, so zero shows that the view removed
        // it.
        EXPECT_EQ(doc->documentMargin(), 0);
        int texts = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            // Blocks without text are passed over, as their line height does not show.
            if (b.text().trimmed().isEmpty()) continue;
            ++texts;
            EXPECT_EQ(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight)) << b.text().toStdString();
            // With the proportional type the value is a percentage, so 150 means one and a half
            // times the font's own line height.
            EXPECT_EQ(b.blockFormat().lineHeight(), 150) << b.text().toStdString();
        }
        // Without this count, a document with no text blocks would pass the loop with nothing
        // checked.
        EXPECT_GE(texts, 2);
    }
    EXPECT_EQ(html.body()->document()->defaultFont().pixelSize(), 14);
    EXPECT_EQ(plain.body()->document()->defaultFont().pixelSize(), 14) << "13.5 rounds to the nearest pixel";
}

} // namespace
} // namespace zelvora::test
