/*
 * Checks how a text is cut into plain and link pieces, and how the widget built on such text shows
 * its links and opens them. The cutting is tested first against a hand-written table, then against
 * the same walk run by node. The widget tests fire linkActivated with "rs:" and a number and look
 * at what came out at the other end. One fixture passes its own recording actions to the body; the
 * last passes none, so presses travel through the application's shared openers, which
 * LinkRecorders replaces while a test runs. Fixtures that override SetUp and TearDown run the
 * base's SetUp first and its TearDown last.
 */
#include "board_fixture.h"
#include "board_workspaces.h"
#include "link_recorders.h"

#include "platform/preferences.h"
#include "services/library/library_file_opener.h"
#include "services/research/board/source_links.h"
#include "services/workspace/database_workspace_service.h"
#include "support/qtry.h"
#include "ui/pdf/external_link_opener.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/rs_link_body.h"
#include "support/node_oracle.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUuid>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test;

namespace {

using Pieces = QList<RsLinkPiece>;

// QString::fromUtf8 drops a byte-order mark at the start; a piece may begin with one.
QString keepBom(const char* text) {
    const QString s = QString::fromUtf8(text);
    return qstrncmp(text, "\xEF\xBB\xBF", 3) == 0 ? QChar(0xFEFF) + s : s;
}
RsLinkPiece lp(const char* text) {
    return {keepBom(text), false};
}
RsLinkPiece ln(const char* text) {
    return {keepBom(text), true};
}

std::string showPieces(const Pieces& pieces) {
    std::string out;
    for (const RsLinkPiece& p : pieces) out += (p.link ? "[link:" : "[") + p.text.toStdString() + "]";
    return out;
}

class LinkBodyTest : public BoardTest {};

TEST_F(LinkBodyTest, AddressesAreCutOutOfTheTextWithTheirTrailingPunctuationLeftPlain) {
    struct Case {
        const char* text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"no address here", {lp("no address here")}},
        {"", {}},
        {"See https://a.org/x.", {lp("See "), ln("https://a.org/x"), lp(".")}},
        {"http://a.org, then", {ln("http://a.org"), lp(", then")}},
        {"end https://a.org/p.;", {lp("end "), ln("https://a.org/p"), lp(".;")}},
        {"https://a.org:8080/x:.,;: tail", {ln("https://a.org:8080/x"), lp(":.,;: tail")}},
        {"(https://a.org/b) ok", {lp("("), ln("https://a.org/b"), lp(") ok")}},
        {"（https://a.org/전）입니다", {lp("（"), ln("https://a.org/전"), lp("）입니다")}},
        {"<https://a.org/q?x=1>", {lp("<"), ln("https://a.org/q?x=1"), lp(">")}},
        {"[https://a.org]", {lp("["), ln("https://a.org"), lp("]")}},
        {"\"https://a.org\"", {lp("\""), ln("https://a.org"), lp("\"")}},
        {"https://a.org/길을 따라", {ln("https://a.org/길을"), lp(" 따라")}},
        {"https://a.org/x참조", {ln("https://a.org/x참조")}},
        {"only https:// here", {lp("only https:// here")}},
        {"HTTPS://a.org upper", {lp("HTTPS://a.org upper")}},
        {"ftp://a.org no", {lp("ftp://a.org no")}},
        {"two https://a.org and http://b.org/c.", {lp("two "), ln("https://a.org"), lp(" and "), ln("http://b.org/c"), lp(".")}},
        {"glued https://a.org.https://b.org", {lp("glued "), ln("https://a.org.https://b.org")}},
        {"https://a.org/x\u3000ideographic", {ln("https://a.org/x"), lp("\u3000ideographic")}},
        {"https://a.org/x\u00a0nbsp", {ln("https://a.org/x"), lp("\u00a0nbsp")}},
        {"https://a.org/x\u2028line", {ln("https://a.org/x"), lp("\u2028line")}},
        {"https://a.org/x\ufeffbom", {ln("https://a.org/x"), lp("\ufeffbom")}},
        // Not white space in ECMAScript: U+0085 and U+200B run on.
        {"https://a.org/x\u0085y", {ln("https://a.org/x\u0085y")}},
        {"https://a.org/x\u200by", {ln("https://a.org/x\u200by")}},
        {"https://...", {ln("https://"), lp("...")}},
        {"line\nhttps://a.org\nnext", {lp("line\n"), ln("https://a.org"), lp("\nnext")}},
    };
    for (const Case& c : cases) {
        const Pieces got = rsLinkPieces(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.pieces) << c.text << " → " << showPieces(got);
        // Nothing of the text is lost or doubled.
        QString joined;
        for (const RsLinkPiece& p : got) joined += p.text;
        EXPECT_EQ(joined, QString::fromUtf8(c.text));
    }
}

// node runs the same pattern and walk as ECMAScript reads them; our pieces are its.
TEST_F(LinkBodyTest, ThePiecesAgreeWithNodeOverACorpus) {
    // The texts gather characters on which two regex engines may disagree: the Unicode spaces, the
    // line and paragraph separators, the byte-order mark, and U+0085 and U+200B, which do not end
    // an address. The emoji take two UTF-16 units each, so a walk that counted code points would
    // cut in the wrong place.
    QStringList corpus = {
        "See https://a.org/x. and http://b.org/y, (https://c.org/z) [https://d.org]",
        "（https://e.org/한글）와 <https://f.org/q?a=1&b=2> 그리고 \"https://g.org\"",
        "tab\thttps://h.org/a\tnext https://i.org/b;: end https://",
        "nbsp\u00a0https://j.org/a\u00a0x ideographic\u3000https://k.org\u3000y",
        "ls\u2028https://l.org/a\u2029z bom\ufeffhttps://m.org\ufeff nel https://n.org/a\u0085b zwsp https://o.org/\u200bc",
        "https://p.org/a.b.c... https://q.org/))) https://r.org/]x https://s.org/）x",
        "ogham\u1680https://t.org\u1680 en\u2000https://u.org\u200a thin\u202fhttps://v.org\u205f",
        "https://w.org/😀/path, emoji 😀https://x.org/😀.",
        "HTTP://upper.org https:/one-slash.org http://",
    };
    // A long body with many addresses.
    QString big;
    for (int i = 0; i < 300; ++i) big += QStringLiteral("para %1 https://site%1.org/p/%1.%2 ").arg(i).arg(i % 4 ? "," : ";");
    corpus << big;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("corpus.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonArray::fromStringList(corpus)).toJson(QJsonDocument::Compact));
    // Closing flushes the buffered bytes. The QFile is still in scope when node starts, so without
    // this node could read an empty or cut-off file.
    f.close();

    const QString script = QStringLiteral(R"JS(
const fs = require('fs');
const texts = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const url = /https?:\/\/[^\s<>"）)\]]+/g;
const out = texts.map(text => {
  const pieces = [];
  let pos = 0;
  for (const m of text.matchAll(url)) {
    const s = m.index;
    let a = m[0];
    while (a.length && '.,;:'.includes(a[a.length - 1])) a = a.slice(0, -1);
    if (pos < s) pieces.push({t: text.slice(pos, s), l: false});
    pieces.push({t: a, l: true});
    pos = s + a.length;
  }
  if (pos < text.length) pieces.push({t: text.slice(pos), l: false});
  return pieces;
});
// Plain ASCII on the way back, so no reader drops a byte-order mark.
process.stdout.write(JSON.stringify(out).replace(/[\u007f-\uffff]/g, c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')));
)JS");
    const QJsonArray expected = nodeJsonArray(script, {path});
    // Stops the test here on a count mismatch, because the loop below pairs expected[i] with
    // corpus[i] by position.
    ASSERT_EQ(expected.size(), corpus.size());
    for (int i = 0; i < corpus.size(); ++i) {
        Pieces want;
        for (const QJsonValue& v : expected[i].toArray())
            want.append({v.toObject().value("t").toString(), v.toObject().value("l").toBool()});
        const Pieces got = rsLinkPieces(corpus[i]);
        EXPECT_EQ(got, want) << "text " << i << ": " << showPieces(got) << "\n node: " << showPieces(want);
    }
}

// Hosts a body in a real window and records the addresses it opens, so that these tests need
// neither a workspace nor the shared openers.
class LinkBodyWidgetTest : public LinkBodyTest {
  protected:
    void SetUp() override {
        LinkBodyTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(520, 320);
        new QVBoxLayout(window.get());
    }
    void TearDown() override {
        // The window goes first and takes the bodies with it, since their actions capture this
        // fixture. Deletions still queued by deleteLater are then carried out by hand, before the
        // base fixture is torn down.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LinkBodyTest::TearDown();
    }
    // The window owns the returned body through its layout, so the pointer is good until TearDown.
    // Here an address counts as a document by its path alone; no file or index is looked up.
    RsLinkBody* body(const QString& text) {
        RsLinkBody::Actions actions;
        actions.open = [this](QWidget*, const QString& address) { opened << address; };
        actions.isLocalDoc = [](const QString& address) { return address.contains("/research_docs/"); };
        auto* b = new RsLinkBody(text, actions);
        window->layout()->addWidget(b);
        window->show();
        return b;
    }
    std::unique_ptr<QWidget> window;
    QStringList opened;
};

TEST_F(LinkBodyWidgetTest, LinksOpenTheirShortenedAddressAndDocumentsAreMarked) {
    const QString text = u8("1863년 기록은 https://tavir.org/history/1863. 원문: "
                            "https://tavir.org/research_docs/letter-12.pdf; 참고 (https://example.org/a).\n"
                            "See also https://example.org/b, and nothing else.");
    RsLinkBody* b = body(text);
    EXPECT_EQ(b->links(), (QStringList{"https://tavir.org/history/1863", "https://tavir.org/research_docs/letter-12.pdf",
                                       "https://example.org/a", "https://example.org/b"}));
    // What shows: the text itself with the sign before the document.
    const QString shown = QTextDocumentFragment::fromHtml(b->text()).toPlainText();
    // The expected text is the input itself with the sign added at its one research_docs address,
    // so a lost line break or a changed character elsewhere also fails.
    EXPECT_EQ(shown, QString(text).replace("https://tavir.org/research_docs", u8("\U0001F4C4 https://tavir.org/research_docs")));
    EXPECT_TRUE(b->text().contains("#2e7d32", Qt::CaseInsensitive));
    EXPECT_TRUE(b->text().contains("#1565c0", Qt::CaseInsensitive));

    // A press on a link hands exactly its address to the opener.
    Q_EMIT b->linkActivated("rs:1");
    Q_EMIT b->linkActivated("rs:3");
    EXPECT_EQ(opened, (QStringList{"https://tavir.org/research_docs/letter-12.pdf", "https://example.org/b"}));
    // Anything else a link could carry opens nothing.
    Q_EMIT b->linkActivated("rs:9");
    // With four links the valid numbers are 0 to 3, so 9 and -1 fall on either side of the range.
    // The two strings after them carry no "rs:" number at all.
    Q_EMIT b->linkActivated("rs:-1");
    Q_EMIT b->linkActivated("https://evil.example/");
    Q_EMIT b->linkActivated("javascript:alert(1)");
    EXPECT_EQ(opened.size(), 2);

    QCoreApplication::processEvents();
    window->grab().toImage().save(screenshotFolder() + "/link_body_ko.png");
}

TEST_F(LinkBodyWidgetTest, AClickOnALinkOpensItAndTheSelectionCopiesTheSign) {
    ui("en");
    RsLinkBody* b = body("Read https://tavir.org/research_docs/a.pdf now.");
    window->resize(700, 120);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Click inside the link text: somewhere after "Read " and the sign.
    bool clicked = false;
    // Where the link starts depends on the font, so the clicks move right in steps of 12 pixels
    // from x = 40 and stop at the first one that opens something.
    for (int x = 40; x < b->width() && !clicked; x += 12) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(x, 12));
        clicked = !opened.isEmpty();
    }
    // Must be fatal, because opened.first() below may not be called on an empty list.
    ASSERT_TRUE(clicked);
    EXPECT_EQ(opened.first(), "https://tavir.org/research_docs/a.pdf");

    // The length is taken from the plain text, as the markup in text() is longer than what shows.
    // size() counts UTF-16 units, so the sign counts as two.
    b->setSelection(0, int(QTextDocumentFragment::fromHtml(b->text()).toPlainText().size()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(b->selectedText().contains(u8("\U0001F4C4 https://tavir.org/research_docs/a.pdf")))
        << b->selectedText().toStdString();
    window->grab().toImage().save(screenshotFolder() + "/link_body_en.png");
}

TEST_F(LinkBodyWidgetTest, RebuildingKeepsOnlyTheLastBuildsLinks) {
    RsLinkBody* b = body("a https://x.org b https://y.org");
    // A rebuild that added to the list instead of starting it afresh would leave hundreds of
    // entries here, not two.
    for (int i = 0; i < 200; ++i) b->rebuild();
    EXPECT_EQ(b->links(), (QStringList{"https://x.org", "https://y.org"}));
    b->setBodyText("no links");
    EXPECT_TRUE(b->links().isEmpty());
    // This number was valid for the earlier text; once the body has no links it must find nothing.
    Q_EMIT b->linkActivated("rs:0");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LinkBodyWidgetTest, MarkupInTheBodyShowsAsText) {
    RsLinkBody* b = body("<b>bold</b> &amp; https://a.org/?q=<script>");
    // Parsing the markup back must return the input letter for letter. Unescaped, the b tags would
    // turn into formatting and "&amp;" would shrink to "&".
    EXPECT_EQ(QTextDocumentFragment::fromHtml(b->text()).toPlainText(), "<b>bold</b> &amp; https://a.org/?q=<script>");
    // The address ends at the opening angle bracket, so the rest of the body stays plain.
    EXPECT_EQ(b->links(), QStringList{"https://a.org/?q="});
}

// The body's own openers: the workspace's document index marks documents, and every road out of
// the link opener is recorded.
class LinkBodyOpen : public LinkBodyTest, public LinkRecorders {
  protected:
    void SetUp() override {
        LinkBodyTest::SetUp();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        _base = QDir(TempHome::current()->path()).filePath(QStringLiteral("rlb-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        const QString docs = _base + QStringLiteral("/ws/media/research_docs");
        ASSERT_TRUE(QDir().mkpath(docs));
        ws.activateWorkspace(ws.createWorkspace(QStringLiteral("W"), _base + QStringLiteral("/ws"), false).id());
        writeBodyFile(docs + "/tablet.pdf", "%PDF-1.4\n");
        // The address has no file ending and no research_docs in it, so a mark on it has to come
        // from this index entry.
        writeBodyFile(docs + "/index.json", R"({"https://x.org/docs/tablet":{"title":"Tablet","file":"tablet.pdf"}})");
        // Comes after the files are written because it also calls _rsForgetDocIndex().
        install();
    }
    void TearDown() override {
        // The recorders capture this fixture, so they are taken out of the shared openers before
        // it goes away.
        uninstall();
        BoardWorkspaces::leave(_base);
        LinkBodyTest::TearDown();
    }
    static void writeBodyFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A failed open returns from this helper alone; SetUp carries on, but the fatal failure
        // keeps the test body from running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString _base;
};

TEST_F(LinkBodyOpen, TheIndexedDocumentIsMarkedAndEachLinkOpensThroughTheLinkOpener) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* b = new RsLinkBody(u8("원문 https://x.org/docs/tablet, 해설 https://x.org/notes."));
    layout->addWidget(b);
    window.resize(520, 160);
    window.show();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(b->text()).toPlainText(),
              u8("원문 \U0001F4C4 https://x.org/docs/tablet, 해설 https://x.org/notes."));
    Q_EMIT b->linkActivated("rs:1");
    EXPECT_EQ(web, QStringList{"https://x.org/notes"});
    Q_EMIT b->linkActivated("rs:0");
    EXPECT_TRUE(asked.isEmpty()) << asked.join(" | ").toStdString();
    // The document may leave as a launched file or as a web address. What is fixed is one opening
    // for each press, two in all, with no question asked.
    EXPECT_EQ(web.size() + launched.size(), 2) << launched.join(" | ").toStdString();
    QCoreApplication::processEvents();
    window.grab().toImage().save(screenshotFolder() + "/link_body_documents_ko.png");
}

} // namespace
