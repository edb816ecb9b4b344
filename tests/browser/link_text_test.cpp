/*
 * Checks how links are found in running text, shown in a widget and opened when tapped. The
 * hand-written matcher _linkMatches is held against the regular expression _linkRe, on fixed and
 * on random texts, with the expression as the reference wherever PCRE can finish. Matches become
 * plain, web and book spans, which LinkText shows as numbered anchors. A tapped web link goes to
 * the desk tab opener, and a book link to a handler or to openQrvBookLink, which finds the book in
 * the session database and calls the shell opener. The tests that open books therefore need a
 * database and an opener in place first.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "ui/browser/link_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace zelvora;

namespace {

using Kind = LinkSpan::Kind;

} // namespace

namespace zelvora {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// LinkMatch. Failed comparisons then print as (start,length).
void PrintTo(const LinkMatch& m, std::ostream* os) { *os << '(' << m.start << ',' << m.length << ')'; }
} // namespace zelvora

namespace {

// The matches as the pattern itself finds them; empty when PCRE gives up.
QList<LinkMatch> lkPatternMatches(const QString& text) {
    QList<LinkMatch> found;
    auto it = _linkRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.capturedStart(0), m.capturedLength(0)});
    }
    return found;
}

// Writes spans in a short form that can be compared as one string: P for plain, W for web, B for
// book. A book span prints its link, because its text is a label that changes with the interface
// language. Brackets inside a text are not escaped, so "P[) and [] " in a case below is the plain
// text ") and [".
QString lkSpansText(const QList<LinkSpan>& spans) {
    QStringList out;
    for (const LinkSpan& s : spans) {
        const char* kind = s.kind == Kind::plain ? "P" : s.kind == Kind::web ? "W" : "B";
        out << QStringLiteral("%1[%2]").arg(QLatin1String(kind), s.kind == Kind::book ? s.link : s.text);
    }
    return out.join(QLatin1Char(' '));
}

class LinkTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
};

} // namespace

TEST_F(LinkTextTest, SpansFollowThePatternAndDropClosingPunctuation) {
    struct Case {
        const char* text;
        const char* spans;
    };
    // A domain reaches to the last known top-level name in its run, so a.b.c.org.d links a.b.c.org
    // and leaves ".d" plain. That name need not end a word: example.community links example.com
    // and leaves "munity". Closing punctuation goes to the plain span that follows. A no-break
    // space and U+FEFF end an address, while U+0085 does not.
    const Case cases[] = {
        {"", ""},
        {"no links here", "P[no links here]"},
        {"See https://tavir.org/a?b=1.", "P[See ] W[https://tavir.org/a?b=1] P[.]"},
        {"Go to example.com, then stop!", "P[Go to ] W[example.com] P[, then stop!]"},
        {"(see www.tavir.org) and [http://x.kr/p]", "P[(see ] W[www.tavir.org] P[) and [] W[http://x.kr/p] P[]]"},
        {"example.community", "W[example.com] P[munity]"},
        {"mail me at ana@mail.tavir.net;", "P[mail me at ana@] W[mail.tavir.net] P[;]"},
        {"HTTP://EXAMPLE.COM/x", "P[HTTP://EXAMPLE.COM/x]"},
        {"HTTPS://tavir.org/x", "P[HTTPS://] W[tavir.org/x]"},
        {"a.b.c.org.d", "W[a.b.c.org] P[.d]"},
        {"x.com.y.io.z end", "W[x.com.y.io] P[.z end]"},
        {"sub..tavir.org", "P[sub..] W[tavir.org]"},
        {"read qrvbook://GEM/12, then", "P[read ] B[qrvbook://GEM/12] P[, then]"},
        {"qrvbook:// alone", "P[qrvbook:// alone]"},
        {"https://a\u00A0b", "W[https://a] P[\u00A0b]"},
        {"https://a\u0085b", "W[https://a\u0085b]"},
        {"https://a\uFEFFb", "W[https://a] P[\uFEFFb]"},
        {"x.org/path<y", "W[x.org/path] P[<y]"},
        {"x.org/", "W[x.org/]"},
        {"?!.", "P[?!.]"},
        {"www.com", "W[www.com]"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(lkSpansText(linkTextSpans(text)), QString::fromUtf8(c.spans)) << c.text;
        // The spans alone could hide a difference in the raw matches, so each text is also
        // compared with the pattern at that level.
        EXPECT_EQ(_linkMatches(text), lkPatternMatches(text)) << c.text;
    }
}

TEST_F(LinkTextTest, LinearMatcherAgreesWithThePatternOnRandomTexts) {
    // The letters are enough to spell names such as org, com, net and kr by chance. The rest are
    // separators, punctuation, one capital and the unusual spaces, where the two matchers could
    // most easily differ.
    const QString alphabet = QStringLiteral("aorgcmnetkrifduvsilbwhpq-.:/ ,()<[A\u00A0\uFEFF\u0085\u3000");
    // The seed is fixed, so a failing text comes up again on the next run with the same standard
    // library.
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(0, 48);
    const QStringList pieces{"http://", "https://", "qrvbook://", "www.", ".org", ".com", ".io", ".il"};
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            if (rng() % 6 == 0)
                text += pieces[piece(rng)];
            else
                text += alphabet[pick(rng)];
        }
        ASSERT_EQ(_linkMatches(text), lkPatternMatches(text)) << text.toStdString();
    }
}

TEST_F(LinkTextTest, LongRunsOfDottedLabelsAreMatchedWhereThePatternGivesUp) {
    QString run;
    // This gives 100,000 characters, and 99,999 once the last dot is cut, so the run ends in a
    // label and not in a dot.
    for (int i = 0; i < 50000; ++i) run += QStringLiteral("a.");
    run.chop(1);
    // No top-level name anywhere: nothing to link.
    EXPECT_TRUE(_linkMatches(run).isEmpty());
    // A name after the run is found, and the run is not taken for part of it.
    const QString tail = run + QStringLiteral(" see tavir.org");
    // The space, "see" and another space are five characters, so the link starts at 99,999 + 5 =
    // 100,004 and covers the nine characters of tavir.org.
    EXPECT_EQ(_linkMatches(tail), (QList<LinkMatch>{{run.size() + 5, 9}}));
    // A name at the end makes the whole run one domain.
    const QString whole = run + QStringLiteral(".kr");
    EXPECT_EQ(_linkMatches(whole), (QList<LinkMatch>{{0, whole.size()}}));
    // Where PCRE can still finish, both agree.
    const QString shorter = run.left(2001) + QStringLiteral(".kr x");
    EXPECT_EQ(_linkMatches(shorter), lkPatternMatches(shorter));
}

TEST_F(LinkTextTest, BookLinksShowTheirLabelInTheUiLanguage) {
    // The label is chosen when the spans are built, so the spans are asked for again after the
    // language changes.
    EXPECT_EQ(linkTextSpans(QStringLiteral("qrvbook://A")).first().text, QStringLiteral("📖 Open in book"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(linkTextSpans(QStringLiteral("qrvbook://A")).first().text, QStringLiteral("📖 책에서 열기"));
    LinkText widget(QStringLiteral("x qrvbook://A/3"), {QFont(), Qt::black});
    EXPECT_TRUE(widget.shownHtml().contains(QStringLiteral("📖 책에서 열기")));
    // The address stays out of the markup altogether; the anchors carry only a number, which
    // tapAnchor turns back into the link.
    EXPECT_FALSE(widget.shownHtml().contains(QStringLiteral("qrvbook")));
}

TEST_F(LinkTextTest, QrvBookLinkEncodesAndReadsBack) {
    struct Case {
        QString code;
        std::optional<QString> number;
        QString link;
        QString number_back;
    };
    // A number is trimmed first, and one that is blank counts as none. A slash inside the code or
    // the number is written as %2F, so the first bare slash is always the border between the two:
    // "1/2" becomes 1%2F2 and reads back whole.
    const Case cases[] = {
        {"GEM", std::nullopt, "qrvbook://GEM", ""},
        {"GEM", QStringLiteral("  "), "qrvbook://GEM", ""},
        {"GEM", QStringLiteral(" 12 "), "qrvbook://GEM/12", "12"},
        {"my book", QStringLiteral("1/2"), "qrvbook://my%20book/1%2F2", "1/2"},
        {"a/b", QStringLiteral("3:4"), "qrvbook://a%2Fb/3%3A4", "3:4"},
        {"경전", std::nullopt, "qrvbook://%EA%B2%BD%EC%A0%84", ""},
        {"(x)!*'~", std::nullopt, "qrvbook://(x)!*'~", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrvBookLink(c.code, c.number), c.link) << c.code.toStdString();
        const auto back = parseQrvBookLink(c.link);
        ASSERT_TRUE(back) << c.link.toStdString();
        EXPECT_EQ(back->code, c.code);
        EXPECT_EQ(back->number, c.number_back);
    }
    EXPECT_EQ(parseQrvBookLink(QStringLiteral("qrvbook://A/b/c/d"))->number, QStringLiteral("b/c/d"));
    // The first two have a broken escape, one cut short and one without hex digits. The others
    // decode to bytes that are not valid UTF-8: %C3 lacks its second byte and %FF never occurs.
    // Each gives no value instead of a damaged code.
    for (const char* bad : {"qrvbook://A%2", "qrvbook://A%zz", "qrvbook://A/%C3", "qrvbook://%FF"})
        EXPECT_FALSE(parseQrvBookLink(QString::fromLatin1(bad))) << bad;
}

namespace {

// Adds a fresh session database with two books to the base fixture. Book 9 can be reached by two
// codes, its own LOCAL and the origin code ORIGIN.
class LinkTextOpenTest : public LinkTextTest {
  protected:
    void SetUp() override {
        LinkTextTest::SetUp();
        db = test::openFreshSessionDatabase();
        db->sql().exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko) VALUES (5, 'my book', 'B', 'B')"));
        db->sql().exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko) VALUES (9, 'LOCAL', 'C', 'C')"));
        // The extras table must exist and be loaded from this database before an origin code can
        // be stored for book 9.
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        ParagraphExtrasService::instance().setBookOriginCode(9, QStringLiteral("ORIGIN"));
        ShellOpener::pendingReturnPlaceId() = QStringLiteral("stale");
    }
    // The session database is shared by the process, so it is released here and the next test does
    // not find this one.
    void TearDown() override { setSessionDatabase(nullptr); }

    std::shared_ptr<AppDatabase> db;
};

} // namespace

TEST_F(LinkTextOpenTest, OpensTheBookAtTheParagraphOrTheBookAlone) {
    struct Opened {
        // Minus one means that no book was opened, here as well as in the rows below.
        qint64 book = -1;
        QString number;
        bool atPara = false;
        std::optional<QString> returnPlace;
    };
    struct Case {
        const char* link;
        bool paraHook;
        std::optional<QString> returnPlace;
        qint64 book;
        const char* number;
        bool atPara;
    };
    // Without the paragraph hook the book opens alone and its number is dropped; with it, even a
    // link without a number goes through that hook, with an empty number. ORIGIN finds book 9 by
    // its origin code and keeps 3/4/5 as one number. my%2book is a valid escape, %2b being a plus
    // sign, but no book has the code my+ook.
    const Case cases[] = {
        {"qrvbook://my%20book/12", true, QStringLiteral("place-1"), 5, "12", true},
        {"qrvbook://my%20book/12", false, std::nullopt, 5, "", false},
        {"qrvbook://ORIGIN/3/4/5", true, std::nullopt, 9, "3/4/5", true},
        {"qrvbook://LOCAL", true, std::nullopt, 9, "", true},
        {"qrvbook://NOBOOK/1", true, QStringLiteral("place-2"), -1, "", false},
        {"qrvbook://my%2book/1", true, std::nullopt, -1, "", false},
    };
    for (const Case& c : cases) {
        Opened opened;
        test::FakeShellOpener shell(c.paraHook ? std::initializer_list<ShellReach>{ShellReach::book, ShellReach::bookPara}
                                               : std::initializer_list<ShellReach>{ShellReach::book});
        shell.onBook = [&](qint64 id) -> QCoro::Task<> {
            // The place is read inside the hook, which shows that it was set before the shell was
            // called and not after.
            opened = {id, {}, false, ShellOpener::pendingReturnPlaceId()};
            co_return;
        };
        shell.onBookPara = [&](qint64 id, QString number) -> QCoro::Task<> {
            opened = {id, number, true, ShellOpener::pendingReturnPlaceId()};
            co_return;
        };
        // Set anew for each row. A row that opens a book without a return place expects this value
        // to be cleared, so a leftover place would be noticed.
        ShellOpener::pendingReturnPlaceId() = QStringLiteral("stale");
        test::awaitTask(openQrvBookLink(QString::fromLatin1(c.link), c.returnPlace));
        EXPECT_EQ(opened.book, c.book) << c.link;
        if (c.book < 0) {
            // Nothing opened, and the pending place of someone else is left alone.
            EXPECT_EQ(ShellOpener::pendingReturnPlaceId(), QStringLiteral("stale")) << c.link;
            continue;
        }
        EXPECT_EQ(opened.number, QString::fromLatin1(c.number)) << c.link;
        EXPECT_EQ(opened.atPara, c.atPara) << c.link;
        EXPECT_EQ(opened.returnPlace, c.returnPlace) << c.link;
    }
}

TEST_F(LinkTextOpenTest, NoHookOrNoDatabaseOpensNothing) {
    // Here the database is ready but no shell opener exists; the call has to finish quietly. The
    // second call below has an opener but no database.
    test::awaitTask(openQrvBookLink(QStringLiteral("qrvbook://LOCAL")));
    setSessionDatabase(nullptr);
    bool opened = false;
    test::FakeShellOpener shell({ShellReach::book});
    shell.onBook = [&](qint64) -> QCoro::Task<> {
        opened = true;
        co_return;
    };
    test::awaitTask(openQrvBookLink(QStringLiteral("qrvbook://LOCAL")));
    EXPECT_FALSE(opened);
}

TEST_F(LinkTextOpenTest, TappingLinksOpensTheBrowserOrTheBook) {
    test::FakeDeskTabOpener desk;
    QStringList webTabs;
    desk.onWebTab = [&](const QString& address, const QString& title) { webTabs << address + QStringLiteral(" | ") + title; };
    QStringList handled;
    LinkText withHandler(QStringLiteral("a tavir.org. b https://x.io/p c qrvbook://LOCAL/2!"), {QFont(), Qt::black},
                         false, std::nullopt, [&](const QString& link) { handled << link; });
    ASSERT_EQ(lkSpansText(withHandler.spans()),
              QStringLiteral("P[a ] W[tavir.org] P[. b ] W[https://x.io/p] P[ c ] B[qrvbook://LOCAL/2] P[!]"));
    // Anchors count links, not spans: #0 to #2 are the spans at positions 1, 3 and 5. An index
    // past the last link, and an anchor that is not of this form, are ignored, so the lists below
    // hold two web tabs and one book link.
    for (int i = 0; i < 3; ++i) withHandler.tapAnchor(QStringLiteral("#%1").arg(i));
    withHandler.tapAnchor(QStringLiteral("#7"));
    withHandler.tapAnchor(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(webTabs, (QStringList{"https://tavir.org | tavir.org", "https://x.io/p | x.io"}));
    EXPECT_EQ(handled, QStringList{"qrvbook://LOCAL/2"});

    // Without a handler the book opens through the shell.
    std::optional<qint64> opened;
    test::FakeShellOpener shell({ShellReach::book});
    shell.onBook = [&](qint64 id) -> QCoro::Task<> {
        opened = id;
        co_return;
    };
    LinkText plain(QStringLiteral("qrvbook://LOCAL"), {QFont(), Qt::black});
    plain.tapAnchor(QStringLiteral("#0"));
    // tapAnchor gives back nothing to await, so the test runs the event loop until the hook has
    // been called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
    EXPECT_EQ(*opened, 9);
}

TEST_F(LinkTextTest, MaximumLinesCutsWithAnEllipsis) {
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("word tavir.org ");
    LinkText cut(text, {QFont(), Qt::black}, false, 2);
    // Where the text is cut depends on the width, so the size is set before the markup is read.
    cut.resize(200, 400);
    cut.show();
    const QString shown = cut.shownHtml();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    // How many links fit on two lines depends on the font, so only the bounds are checked: some
    // are cut off and at least one is left.
    EXPECT_LT(shown.count(QStringLiteral("<a ")), 40);
    EXPECT_GE(shown.count(QStringLiteral("<a ")), 1);
    // With the third argument true the limit of two lines does not apply, and all 40 links stay
    // without an ellipsis.
    LinkText whole(text, {QFont(), Qt::black}, true, 2);
    whole.resize(200, 400);
    EXPECT_EQ(whole.shownHtml().count(QStringLiteral("<a ")), 40);
    EXPECT_FALSE(whole.shownHtml().contains(QStringLiteral("…")));
    LinkText empty(QString(), {QFont(), Qt::black});
    EXPECT_TRUE(empty.shownHtml().isEmpty());
    EXPECT_TRUE(empty.spans().isEmpty());
}

TEST_F(LinkTextTest, ShowsEachKindOfLinkInBothLanguages) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(dir);
    const QString text = QStringLiteral("Read qrvbook://GEM/12, see https://tavir.org/news. or www.tavir.kr (bare), "
                                        "mail ana@mail.tavir.net; HTTP://LOUD.COM stays plain.");
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        QFont font;
        font.setPointSize(12);
        LinkText widget(text, {font, QColor(0x22, 0x22, 0x22)});
        widget.resize(360, 140);
        widget.show();
        // Upper-case names link nothing: four links.
        EXPECT_EQ(widget.shownHtml().count(QStringLiteral("<a ")), 4);
        EXPECT_TRUE(widget.grab().save(dir + QStringLiteral("/link_text_%1.png").arg(lang)));
    }
}
