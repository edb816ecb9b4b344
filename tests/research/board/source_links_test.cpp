/*
 * Pins how a card's source lines are tied to links: the tokens both are cut into, the matcher that
 * puts a link beside a line, the names shown for links and journeys, and the index that leads from
 * a link to a local copy. Two caches shape the tests. The match memo is cleared before each test,
 * and the document index has to be forgotten, or the workspace switched, before a rewritten
 * index.json is seen. The second fixture adds workspaces on the disk for the index tests.
 */
#include "board_fixture.h"
#include "board_workspaces.h"

#include "platform/preferences.h"
#include "services/journeys/journey_source.h"
#include "services/research/board/source_links.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

QSet<QString> toksOf(std::initializer_list<const char*> words) {
    QSet<QString> s;
    for (const char* w : words) s.insert(QString::fromUtf8(w));
    return s;
}

QStringList u8List(std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* i : items) l.append(QString::fromUtf8(i));
    return l;
}

class SourceLinks : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _rsClearLinkMatchMemo();
    }
};

// Numbers become tokens with a # and without leading zeros: 0045 gives #45, and 0 and 000 both
// give #0. The four-digit 1844 is kept, while 12345 is dropped. Words such as page, vol or library
// give nothing, and neither do the Hangul words, so the Korean line leaves just #12.
TEST_F(SourceLinks, TokensFoldAccentsKeepShortNumbersAndDropCommonWords) {
    struct Case {
        const char* text;
        // Selects the reading for links. There fa, en and ar turn into persian, english and
        // arabic, and gpb into tavir and century; as plain text the same four words leave just
        // gpb.
        bool url;
        QSet<QString> want;
    } cases[] = {
        {"Journal of 1844, page 0045", false, toksOf({"journal", "#1844", "#45"})},
        {"12345 and 0 and 000", false, toksOf({"#0"})},
        {"Solvard’s Ṭihrán Ḥaẓíra", false, toksOf({"solvards", "tihran", "hazira"})},
        {"The Library of Others, vol 2 ch 3 pp 4", false, toksOf({"#2", "#3", "#4"})},
        {"솔바르의 계시 12쪽", false, toksOf({"#12"})},
        {"fa en ar gpb", false, toksOf({"gpb"})},
        {"https://example.org/fa/en/ar/gpb", true, toksOf({"example", "persian", "english", "arabic", "tavir", "century"})},
        {"https://www.tavirocean.org/x", true, toksOf({"tavir", "ocean"})},
        {"Émile naïve", false, toksOf({"emile"})},
    };
    for (const Case& c : cases) EXPECT_EQ(_rsLinkToks(u8(c.text), c.url), c.want) << c.text;
}

TEST_F(SourceLinks, EachWebLinkGoesBesideTheLineItsRarestTokensPointTo) {
    struct Case {
        const char* name;
        QStringList sources;
        // A link already written out in a line, a local path and a map page are not placed, even
        // where a line shares the word journal with them.
        QStringList links;
        // Maps the zero-based index of a source line to its links; a line without links has no
        // entry.
        RsLinkMatch want;
    } cases[] = {
        {"the year is in the second line only",
         u8List({"Dawn-breakers, page 12", "Journal of 1844"}),
         u8List({"https://example.org/a/1844"}),
         {{1, u8List({"https://example.org/a/1844"})}}},
        {"a token two lines share goes to the first",
         u8List({"Exiles chronicle", "The chronicle again"}),
         u8List({"https://x.org/chronicle"}),
         {{0, u8List({"https://x.org/chronicle"})}}},
        {"a token three lines share is too weak",
         u8List({"tablet one", "tablet two", "tablet three"}),
         u8List({"https://x.org/tablet"}),
         {}},
        {"aliases count in links only",
         u8List({"persian text of the tablet", "english text"}),
         u8List({"https://lib.org/fa/77"}),
         {{0, u8List({"https://lib.org/fa/77"})}}},
        {"an address written in a line, a local path and a map page stay unmatched",
         u8List({"see https://x.org/journal 1844", "journal"}),
         u8List({"https://x.org/journal", "/home/u/journal.pdf", "https://www.google.com/maps/place/journal"}),
         {}},
        {"a later line wins only with a greater score",
         u8List({"alpha beta", "alpha gamma"}),
         u8List({"https://x.org/alpha", "https://x.org/alpha/gamma"}),
         {{0, u8List({"https://x.org/alpha"})}, {1, u8List({"https://x.org/alpha/gamma"})}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*rsMatchSourceLinks(c.sources, c.links), c.want) << c.name;
    }
    const QStringList sources = u8List({"Journal of 1844"});
    const QStringList links = u8List({"ftp://x/1844", "https://y.org/1844", "ftp://x/1844", "https://maps.google.com/?q=1844"});
    // Only the y.org link is placed beside the line. The rest come back in their first order, with
    // the repeated ftp address kept twice.
    EXPECT_EQ(rsUnmatchedLinks(sources, links), u8List({"ftp://x/1844", "ftp://x/1844", "https://maps.google.com/?q=1844"}));
}

TEST_F(SourceLinks, MatchesAreMemoisedOnTheExactTextsAndTheMemoStaysBounded) {
    const QStringList sources = u8List({"Journal of 1844"});
    const QStringList links = u8List({"https://example.org/1844"});
    const auto first = rsMatchSourceLinks(sources, links);
    EXPECT_EQ(rsMatchSourceLinks(sources, links).get(), first.get());
    // A line that differs only in a trailing blank is another key.
    EXPECT_NE(rsMatchSourceLinks(u8List({"Journal of 1844 "}), links).get(), first.get());
    // 205 other keys are enough to push the first entry out. The variable first still holds the
    // old result, so its address cannot be reused and the pointer comparison below stays
    // meaningful.
    for (int i = 0; i < 205; ++i) rsMatchSourceLinks({QString::number(i)}, links);
    const auto again = rsMatchSourceLinks(sources, links);
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(*again, *first);
}

TEST_F(SourceLinks, VideoIdsAndLabels) {
    struct Case {
        const char* link;
        // An empty id differs from no id: v= with nothing after it gives an empty string, while a
        // bare /live gives nullopt.
        std::optional<const char*> id;
        // The start time joins the name: 90 gives 1:30, and 3725s is 3600 + 120 + 5, so 1:02:05. A
        // time of 0 is left out. A channel address is named as a channel even when it carries an
        // id, as /c/name?v=q does. Other hosts and malformed addresses have no name.
        std::optional<const char*> labelKo;
        std::optional<const char*> labelEn;
    } cases[] = {
        {"https://youtu.be/abc123?t=90", "abc123", "YouTube 1:30", "YouTube 1:30"},
        {"https://youtu.be/", std::nullopt, "YouTube", "YouTube"},
        {"https://www.youtube.com/watch?v=XyZ&t=3725s", "XyZ", "YouTube 1:02:05", "YouTube 1:02:05"},
        {"https://m.youtube.com/watch?v=&t=1m30s", "", "YouTube", "YouTube"},
        {"https://youtube.com/embed/E1", "E1", "YouTube", "YouTube"},
        {"https://youtube.com/shorts/S1?t=0", "S1", "YouTube", "YouTube"},
        {"https://youtube.com/live", std::nullopt, "YouTube", "YouTube"},
        {"https://www.youtube.com/@tavir", std::nullopt, "YouTube 채널", "YouTube channel"},
        {"https://www.youtube.com/channel/UC1", std::nullopt, "YouTube 채널", "YouTube channel"},
        {"https://www.youtube.com/c/name?v=q", "q", "YouTube 채널", "YouTube channel"},
        {"https://notyoutube.com/watch?v=1", std::nullopt, std::nullopt, std::nullopt},
        {"https://example.org/watch?v=1", std::nullopt, std::nullopt, std::nullopt},
        {"http://exa mple.com/x", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> id = rsYoutubeId(u8(c.link));
        EXPECT_EQ(id, c.id ? std::optional<QString>(u8(*c.id)) : std::nullopt) << c.link;
        ui("ko");
        EXPECT_EQ(rsLinkName(u8(c.link)), c.labelKo ? std::optional<QString>(u8(*c.labelKo)) : std::nullopt) << c.link;
        ui("en");
        EXPECT_EQ(rsLinkName(u8(c.link)), c.labelEn ? std::optional<QString>(u8(*c.labelEn)) : std::nullopt) << c.link;
    }
}

TEST_F(SourceLinks, ChipLabelsShowHostAndLastPartCutAfterFortyTwo) {
    // The prefix has 9 characters, so 33 letters make a label of exactly 42, which stays whole.
    const QString path42 = QString(42 - QStringLiteral("ex.org · ").size(), QLatin1Char('a'));
    // 41 letters make 50 characters. Such a label is cut to its first 40, here the prefix and 31
    // letters, and gets an ellipsis.
    const QString path50 = QString(50 - QStringLiteral("ex.org · ").size(), QLatin1Char('b'));
    struct Case {
        QString link;
        QString want;
    } cases[] = {
        {QStringLiteral("https://www.ex.org/docs/") + path42 + QStringLiteral("/"), QStringLiteral("ex.org · ") + path42},
        {QStringLiteral("https://ex.org/") + path50,
         (QStringLiteral("ex.org · ") + path50).left(40) + QStringLiteral("…")},
        {QStringLiteral("https://ex.org/a%20b"), QStringLiteral("ex.org · a b")},
        {QStringLiteral("https://www.ex.org/"), QStringLiteral("ex.org")},
        {QStringLiteral("https://youtu.be/x?t=61"), QStringLiteral("YouTube 1:01")},
        {QStringLiteral("http://exa mple.com"), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(rsLinkChipLabel(c.link), c.want) << c.link.toStdString();
}

TEST_F(SourceLinks, JourneyLabelsAreFoundAsJavaScriptReadsThePattern) {
    struct Case {
        const char* text;
        // The number stays text. The last # divides title from number, so "2 #3 #4" gives the
        // title "2 #3" and the number 4. Words may stand before the label, but not after the
        // number.
        std::optional<JourneySourceRef> want;
    } cases[] = {
        {"Follow · Meronel in London #3", JourneySourceRef{u8("Meronel in London"), u8("3")}},
        {"  따라가기 · 메로넬의 런던 12 번  ", JourneySourceRef{u8("메로넬의 런던"), u8("12")}},
        {"see: Follow·A # 7", JourneySourceRef{u8("A"), u8("7")}},
        // Ideographic space is \s in JavaScript.
        {"Follow\u3000·\u3000Exiles\u3000#\u30002", JourneySourceRef{u8("Exiles"), u8("2")}},
        {"Follow · 2 #3 #4", JourneySourceRef{u8("2 #3"), u8("4")}},
        {"Follow · Exiles", std::nullopt},
        {"follow · Exiles #2", std::nullopt},
        {"Follow · Exiles #2 more", std::nullopt},
        // Arabic-Indic digits are not \d in JavaScript.
        {"Follow · Exiles #\u0663", std::nullopt},
        // A line break inside the title: "." stops there.
        {"Follow · Ex\niles #2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(journeySourceRef(u8(c.text)), c.want) << c.text;
        EXPECT_EQ(isJourneySource(u8(c.text)), c.want.has_value()) << c.text;
    }
}

TEST_F(SourceLinks, SourceLinesShowInTheUiLanguage) {
    const QString label = u8("따라가기 · 메로넬의 런던 4번");
    EXPECT_EQ(rsSourceShown(label), label);
    ui("en");
    EXPECT_EQ(rsSourceShown(label), u8("Follow · Meronel in London #4"));
    // A Korean title inside an English frame is translated too.
    EXPECT_EQ(rsSourceShown(u8("Follow · 수호자의 10년 성전 #2")),
              u8("Follow · The Guardian's Ten Year Crusade (1953–1963) #2"));
    // A title the table does not hold keeps the frame around the translated title.
    const QString shown = rsSourceShown(u8("따라가기 · 모르는 여정 #9"));
    EXPECT_TRUE(shown.startsWith(u8("Follow · "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u8(" #9"))) << shown.toStdString();
}

TEST_F(SourceLinks, SourceRefsBelongToTheLineWithTheSameLabel) {
    // The array mixes an entry that is no object, a numeric label and a repeated label. The 5 is
    // passed over, the number 12 matches the text "12", and the first of the two A entries wins.
    auto card = ResearchEvent::fromJson(js(R"({"id":"e1","sources":["A","12"],
        "srcRefs":[5,{"label":"B","code":"x"},{"label":12,"code":"n"},{"label":"A","code":"first"},{"label":"A","code":"second"}]})"));
    EXPECT_EQ(rsSrcRefOf(*card, u8("A")).value().at("code"), "first");
    EXPECT_EQ(rsSrcRefOf(*card, u8("12")).value().at("code"), "n");
    EXPECT_FALSE(rsSrcRefOf(*card, u8("C")));
    auto bad = ResearchEvent::fromJson(js(R"({"id":"e2","srcRefs":{"label":"A"}})"));
    EXPECT_FALSE(rsSrcRefOf(*bad, u8("A")));
}

// Two workspaces under the temporary home; the first is active.
class SourceLinkDocs : public SourceLinks {
  protected:
    void SetUp() override {
        SourceLinks::SetUp();
        _ws = BoardWorkspaces::make(2, {"media/research_docs"});
        _base = _ws.base;
    }
    void TearDown() override {
        _rsForgetDocIndex();
        BoardWorkspaces::leave(_ws.base);
        SourceLinks::TearDown();
    }
    void use(int i) const { _ws.use(i); }
    // Asks for the active workspace on each call, so root() and docs() move to the other folder
    // after use(i).
    static QString root() { return DatabaseWorkspaceService::instance().activeWorkspace()->rootPath(); }
    static QString docs() { return root() + QStringLiteral("/media/research_docs"); }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Forgetting makes the next lookup read the new file. TheIndexIsReadOncePerWorkspace also
    // writes index.json through write directly, to leave the cache as it is.
    static void index(const QByteArray& json) {
        write(docs() + QStringLiteral("/index.json"), json);
        _rsForgetDocIndex();
    }

    QString _base;
    BoardWorkspaces _ws;
};

TEST_F(SourceLinkDocs, TheIndexGivesTheLocalCopyPreferringTheAlternativePdf) {
    write(docs() + QStringLiteral("/a.html"), "<p>");
    write(docs() + QStringLiteral("/a.pdf"), "%PDF-1.4");
    write(docs() + QStringLiteral("/b.pdf"), "%PDF-1.4");
    // pdf_alt comes before file, and an empty pdf_alt falls back to file. Without a title the file
    // name serves. Blanks around the link and a final slash do not matter: the key ending in b/ is
    // found without its slash, and the key ending in a is found with one.
    index(R"({"https://x.org/a":{"title":"Tablet A","file":"a.html","pdf_alt":"a.pdf"},
              "https://x.org/b/":{"file":"b.pdf","pdf_alt":""},
              "https://x.org/c":{"file":"gone.pdf"},
              "https://x.org/d":"not an object"})");
    EXPECT_EQ(rsLocalDoc(u8("https://x.org/a")), (RsLocalDoc{docs() + u8("/a.pdf"), u8("Tablet A")}));
    EXPECT_EQ(rsLocalDoc(u8(" https://x.org/a/ ")), (RsLocalDoc{docs() + u8("/a.pdf"), u8("Tablet A")}));
    EXPECT_EQ(rsLocalDoc(u8("https://x.org/b")), (RsLocalDoc{docs() + u8("/b.pdf"), u8("b.pdf")}));
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/c")));
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/d")));
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/none")));
}

TEST_F(SourceLinkDocs, IndexNamesThatLeadOutOfTheDocumentFolderCountForNothing) {
    // The files outside really exist and start like a PDF, so a refusal comes from where they lie,
    // not from a missing file.
    write(root() + QStringLiteral("/secret.pdf"), "%PDF-1.4");
    const QString outside = _base + QStringLiteral("/outside.pdf");
    write(outside, "%PDF-1.4");
    ASSERT_TRUE(QFile::link(outside, docs() + QStringLiteral("/link.pdf")));
    ASSERT_EQ(::mkfifo((docs() + QStringLiteral("/pipe.pdf")).toLocal8Bit().constData(), 0600), 0);
    // From media/research_docs, ../../secret.pdf leads to the workspace root. link.pdf has its
    // name inside the folder and its target outside; the pipe and "." are inside but are no
    // regular files.
    index(R"({"https://x.org/up":{"pdf_alt":"../../secret.pdf"},
              "https://x.org/abs":{"file":"/etc/passwd"},
              "https://x.org/link":{"file":"link.pdf"},
              "https://x.org/pipe":{"file":"pipe.pdf"},
              "https://x.org/dir":{"file":"."}})");
    for (const char* link : {"https://x.org/up", "https://x.org/abs", "https://x.org/link", "https://x.org/pipe", "https://x.org/dir"})
        EXPECT_FALSE(rsLocalDoc(u8(link))) << link;
}

TEST_F(SourceLinkDocs, AHostileIndexCountsAsEmpty) {
    write(docs() + QStringLiteral("/a.pdf"), "%PDF-1.4");
    const QByteArray good = R"({"https://x.org/a":{"file":"a.pdf"}})";
    QByteArray deep = R"({"https://x.org/a":{"file":"a.pdf","n":)";
    for (int i = 0; i < 5000; ++i) deep += '[';
    QByteArray big = R"({"https://x.org/a":{"file":"a.pdf","pad":")";
    // The 8 MiB of padding sit in well-formed JSON with a usable entry, so size is what rules this
    // text out.
    big += QByteArray(8 * 1024 * 1024, 'x') + "\"}}";
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("\"text\""), deep, big}) {
        index(bad);
        EXPECT_FALSE(rsLocalDoc(u8("https://x.org/a"))) << bad.left(40).toStdString();
        EXPECT_TRUE(_rsDocIndex().empty());
    }
    // The same entry works once the JSON around it is sound, so the failures above came from the
    // index text and not from a.pdf.
    index(good);
    EXPECT_TRUE(rsLocalDoc(u8("https://x.org/a")));
    // mkfifo fails on a name that exists, so the regular file goes first.
    QFile::remove(docs() + QStringLiteral("/index.json"));
    ASSERT_EQ(::mkfifo((docs() + QStringLiteral("/index.json")).toLocal8Bit().constData(), 0600), 0);
    _rsForgetDocIndex();
    // A FIFO would block the read; it is not opened.
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/a")));
}

TEST_F(SourceLinkDocs, TheIndexIsReadOncePerWorkspace) {
    write(docs() + QStringLiteral("/a.pdf"), "%PDF-1.4");
    index(R"({"https://x.org/a":{"file":"a.pdf"}})");
    ASSERT_TRUE(rsLocalDoc(u8("https://x.org/a")));
    // Changed on the disk while the workspace stays: the cached index still answers.
    write(docs() + QStringLiteral("/index.json"), "{}");
    EXPECT_TRUE(rsLocalDoc(u8("https://x.org/a")));
    use(1);
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/a")));
    write(docs() + QStringLiteral("/b.pdf"), "%PDF-1.4");
    write(docs() + QStringLiteral("/index.json"), R"({"https://x.org/a":{"file":"b.pdf"}})");
    // Coming back to a workspace reads its index again, so the {} written above now counts. The
    // detour also lets the second workspace see the index that was written after its first lookup.
    use(0);
    EXPECT_FALSE(rsLocalDoc(u8("https://x.org/a")));
    use(1);
    EXPECT_EQ(rsLocalDoc(u8("https://x.org/a")).value().path, docs() + u8("/b.pdf"));
}

} // namespace
} // namespace zelvora::test
