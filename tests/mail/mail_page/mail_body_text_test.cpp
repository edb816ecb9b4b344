/*
 * Checks the conversion of mail bodies to plain text and to HTML for display. Tables of inputs pin
 * single rules, a JavaScript version of the same rules has to agree on a random corpus, and very
 * large or unclosed input has to come through. In the node test the corpus goes to the script as
 * one JSON array on standard input, and the answers come back in the same order, so they are
 * matched by index. That test needs node on the search path. Several rules turn on a URL's length,
 * and bodyUrl builds URLs to an exact length for them.
 */
#include "services/mail/mail_body_text.h"
#include "support/node_oracle.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <random>

namespace zelvora::test {
namespace {

const QString kEll = QStringLiteral("\u2026");

// afterScheme counts what follows the eight characters of the scheme, host and slash included:
// bodyUrl(79) is 87 characters long, 12 of them host and slash and 67 the letter a. A count
// smaller than host and slash leaves the URL unpadded.
QString bodyUrl(int afterScheme, const QString& host = QStringLiteral("example.com")) {
    QString u = QStringLiteral("https://") + host + u'/';
    while (u.size() < 8 + afterScheme) u += u'a';
    return u;
}

TEST(MailBodyText, BodyAsTextPicksThePart) {
    struct Case {
        const char* what;
        std::optional<QString> text;
        std::optional<QString> html;
        QString want;
    };
    // The plain part is used when it has text and shows no sign of being badly made; else the HTML
    // part, if that has text. Signs are a named reference, a numeric one in decimal or with a
    // small x, an invisible character, or a URL with 80 or more characters after its scheme. A
    // capital X is no such sign, so that row keeps the plain part and still decodes hex 41 to A. A
    // plain part with such signs but no HTML beside it is cleaned and used.
    const Case cases[] = {
        {"empty plain, html paragraph", QString(), QStringLiteral("<p>Hello&nbsp;<b>World</b></p>"),
         QStringLiteral("Hello World")},
        {"clean plain wins", QStringLiteral("  plain  text \n"), QStringLiteral("<p>other</p>"), QStringLiteral("plain text")},
        {"both empty", std::nullopt, std::nullopt, QString()},
        {"both blank", QStringLiteral(" \n"), QStringLiteral("\t"), QString()},
        {"named reference makes it dirty", QStringLiteral("caf&eacute;"), QStringLiteral("<p>html</p>"), QStringLiteral("html")},
        {"long url makes it dirty", QStringLiteral("see ") + bodyUrl(90), QStringLiteral("<b>html</b>"), QStringLiteral("html")},
        {"zero width space makes it dirty", QStringLiteral("a\u200Bb"), QStringLiteral("<i>html</i>"), QStringLiteral("html")},
        {"upper-case X reference is clean", QStringLiteral("&#X41; stays"), QStringLiteral("<p>html</p>"), QStringLiteral("A stays")},
        {"lower-case x reference is dirty", QStringLiteral("&#x41;"), QStringLiteral("<p>html</p>"), QStringLiteral("html")},
        {"dirty plain without html is cleaned", QStringLiteral("caf&eacute; &amp; tea"), std::nullopt,
         QStringLiteral("caf&eacute; & tea")},
        {"79 characters after the scheme are clean", QStringLiteral("x ") + bodyUrl(79), QStringLiteral("<p>h</p>"),
         QStringLiteral("x ") + bodyUrl(79)},
        {"Korean plain", QStringLiteral("안녕하세요\n\n\n\n감사합니다"), QStringLiteral("<p>x</p>"),
         QStringLiteral("안녕하세요\n\n감사합니다")},
    };
    for (const Case& c : cases) EXPECT_EQ(mailBodyAsText(c.text, c.html), c.want) << c.what;
}

TEST(MailBodyText, DecodesReferencesAndDropsInvisibles) {
    struct Case {
        QString in;
        QString want;
    };
    // Numbers are decoded first, then names, then invisible characters are dropped. That order is
    // why reference 38 followed by "amp;" ends as a single ampersand. 1114112 is one past the last
    // code point, 0x10FFFF, and vanishes like 0; 57343 is 0xDFFF, a lone surrogate, and becomes
    // the replacement character. Names have two to nine characters, and a known one also matches
    // in capitals, so a one-letter name, a ten-letter name and an unknown one stay as written.
    const Case cases[] = {
        {QStringLiteral("&#65;&#x42;&#X43;"), QStringLiteral("ABC")},
        {QStringLiteral("a&#0;b&#1114112;c"), QStringLiteral("abc")},
        {QStringLiteral("&#99999999999999999999999;x"), QStringLiteral("x")},
        {QStringLiteral("&#0065;"), QStringLiteral("A")},
        {QStringLiteral("&#x1F600;"), QStringLiteral("\U0001F600")},
        {QStringLiteral("&#xD800;&#57343;"), QStringLiteral("\uFFFD\uFFFD")},
        {QStringLiteral("&eacute; &AMP; &Amp; &amp;"), QStringLiteral("&eacute; & & &")},
        {QStringLiteral("&nbsp;&hellip;&rarr;&euro;&shy;&zwj;"), QStringLiteral(" \u2026\u2192\u20AC")},
        {QStringLiteral("a\u00A0b\u200Bc\u00ADd\u034Fe\u2028f\u2029g\uFEFFh\u2060i"), QStringLiteral("a bcdefghi")},
        {QStringLiteral("&#38;amp; is decoded twice"), QStringLiteral("& is decoded twice")},
        {QStringLiteral("&amp no semicolon, &#x; &#; &a; &abcdefghij;"), QStringLiteral("&amp no semicolon, &#x; &#; &a; &abcdefghij;")},
        {QStringLiteral("&lt;b&gt; &quot;q&quot; &apos;"), QStringLiteral("<b> \"q\" '")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(mailDecodeEntities(c.in), c.want) << c.in.toStdString();
}

TEST(MailBodyText, CleansBlanksAndUrls) {
    const QString url70 = bodyUrl(70);
    struct Case {
        const char* what;
        QString in;
        QString want;
    };
    // Two URL limits meet here. Between brackets, a URL with 60 or more characters after its
    // scheme is removed together with the brackets and the blanks before them; the blank after
    // them stays, which gives "see now". Elsewhere a URL is shortened from 80 on, so 79 stays
    // whole. Spaces and tabs collapse inside a line, other white space such as U+3000 goes only at
    // the line's end, and three or more line feeds become two.
    const Case cases[] = {
        {"runs of blanks", QStringLiteral("a  \t b\t\tc"), QStringLiteral("a b c")},
        {"leading run shrinks", QStringLiteral("x\n   \t  indented"), QStringLiteral("x\n indented")},
        {"trailing blanks and carriage return", QStringLiteral("one  \r\ntwo\t"), QStringLiteral("one\ntwo")},
        {"four line feeds", QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\nb")},
        {"two line feeds stay", QStringLiteral("a\n\nb"), QStringLiteral("a\n\nb")},
        {"lines of blanks are empty lines", QStringLiteral("a\n \t\n\n \nb\n  \nc"), QStringLiteral("a\n\nb\n\nc")},
        {"any trailing white space of a line goes", QStringLiteral("a\u0085\u3000\nb \u3000c"), QStringLiteral("a\nb \u3000c")},
        {"trimmed whole", QStringLiteral("\n\n  a  \n\n"), QStringLiteral("a")},
        {"bracketed long url goes", QStringLiteral("see  (") + url70 + QStringLiteral(") now"), QStringLiteral("see now")},
        {"square and angle brackets", QStringLiteral("x\t[ ") + url70 + QStringLiteral(" ]y <") + url70 + u'>',
         QStringLiteral("xy")},
        {"short bracketed url stays", QStringLiteral("(https://example.com/a)"), QStringLiteral("(https://example.com/a)")},
        {"unclosed bracket keeps the url and shortens it", QStringLiteral("(") + bodyUrl(90),
         QStringLiteral("(https://example.com/") + kEll},
        {"bare long url", QStringLiteral("go ") + bodyUrl(80, QStringLiteral("Example.COM")) + QStringLiteral(" now"),
         QStringLiteral("go https://example.com/") + kEll + QStringLiteral(" now")},
        {"79 is not long", QStringLiteral("go ") + bodyUrl(79), QStringLiteral("go ") + bodyUrl(79)},
        {"references decoded first", QStringLiteral("a&nbsp;&nbsp;b"), QStringLiteral("a b")},
    };
    for (const Case& c : cases) EXPECT_EQ(mailCleanText(c.in), c.want) << c.what;
}

TEST(MailBodyText, ShortUrl) {
    // Without a host, a text longer than 60 is cut to its first 40 characters and the ellipsis,
    // and a shorter one stays as it is. With a host, what remains is scheme and host in lower
    // case, without user, port or path.
    const QString hostless = QString(70, u'z');
    EXPECT_EQ(_mailShortUrl(hostless), hostless.left(40) + kEll);
    EXPECT_EQ(_mailShortUrl(QStringLiteral("no host here")), QStringLiteral("no host here"));
    EXPECT_EQ(_mailShortUrl(QStringLiteral("HTTPS://WWW.Example.org/path?q=1")), QStringLiteral("https://www.example.org/") + kEll);
    EXPECT_EQ(_mailShortUrl(QStringLiteral("http://user@host.kr:8080/x")), QStringLiteral("http://host.kr/") + kEll);
}

TEST(MailBodyText, HtmlToText) {
    const QString long90 = bodyUrl(90);
    struct Case {
        const char* what;
        QString in;
        QString want;
    };
    // Block tags turn into line feeds before the rest is cleaned. In the list, the end of the
    // first item gives one line feed and the start of the second another with the bullet, hence
    // the empty line between them. A link's URL follows a differing label when it has at most 60
    // characters, scheme included; bodyUrl(61) has 69, so the label stands alone. An unclosed
    // comment is taken as a tag up to the next closing angle bracket, which leaves "ab".
    const Case cases[] = {
        {"list", QStringLiteral("<ul><li>one</li><li>two</li></ul>"), QStringLiteral("\u2022 one\n\n\u2022 two")},
        {"table", QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"),
         QStringLiteral("a b\n\nc d")},
        {"hidden parts", QStringLiteral("<head><title>T</title></head><SCRIPT type=x>var a=1<2;</script ><style>p{}</Style>"
                                        "<!-- note -->shown"),
         QStringLiteral("shown")},
        {"breaks", QStringLiteral("a<br>b<BR/>c<br />d<Br  >e<hr class=\"x\">f"), QStringLiteral("a\nb\nc\nd\ne\nf")},
        {"header is no head, link no li", QStringLiteral("<header>H</header><link rel=x>L"), QStringLiteral("H\nL")},
        {"label and short url", QStringLiteral("<a href=\"https://ex.com/a\">Site</a>"), QStringLiteral("Site (https://ex.com/a)")},
        {"label and long url", QStringLiteral("<a href='") + bodyUrl(61) + QStringLiteral("'>Site</a>"), QStringLiteral("Site")},
        {"label equals url", QStringLiteral("<a href=\"https://ex.com/a\">https://ex.com/a</a>"), QStringLiteral("https://ex.com/a")},
        {"empty label, long url", QStringLiteral("<a href=\"") + long90 + QStringLiteral("\"><img src=x></a>"),
         QStringLiteral("https://example.com/") + kEll},
        {"mailto", QStringLiteral("<a href=\"mailto:a@b.kr\">Write</a>"), QStringLiteral("Write")},
        {"unquoted href", QStringLiteral("<a href=https://ex.com>Only</a>"), QStringLiteral("Only")},
        {"label references", QStringLiteral("<A HREF = \"http://x.kr/?a=1&amp;b=2\"><b>Tom &amp; Jerry</b></A>"),
         QStringLiteral("Tom & Jerry (http://x.kr/?a=1&b=2)")},
        {"last href of the tag", QStringLiteral("<a data-href=\"http://one.kr\" href=\"http://two.kr\">t</a>"),
         QStringLiteral("t (http://two.kr)")},
        {"unclosed script stays as text", QStringLiteral("<script>x = 1; <p>after"), QStringLiteral("x = 1;\nafter")},
        {"unclosed comment", QStringLiteral("a<!-- open <b>b</b>"), QStringLiteral("ab")},
        {"entities", QStringLiteral("<p>5 &lt; 6 &amp;&amp; caf&eacute;</p>"), QStringLiteral("5 < 6 && caf&eacute;")},
        {"blank", QStringLiteral(" \n "), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(mailHtmlToText(c.in), c.want) << c.what;
}

TEST(MailBodyText, HtmlForView) {
    // Table tags become div and keep their attributes. Names are matched whole: track is not tr.
    // Nothing is balanced, so the tbody left open comes out as an open div.
    EXPECT_EQ(mailHtmlForView(QStringLiteral("<TABLE border=1><Tr><tD class=a>x</Td></tR></table><track src=t>")),
              QStringLiteral("<div border=1><div><div class=a>x</div></div></div><track src=t>"));
    EXPECT_EQ(mailHtmlForView(QStringLiteral("<thead><tfoot><th>h</th></tfoot></thead><tbody>")),
              QStringLiteral("<div><div><div>h</div></div></div><div>"));
    EXPECT_EQ(mailHtmlForView(QStringLiteral("<head><style>b{}</style></head><!--c--><p>kept</p><script>x</script>")),
              QStringLiteral("<p>kept</p>"));
}

// Bodies that make the backtracking patterns rescan the rest of the text from every open tag.
TEST(MailBodyText, HostileBodiesConvert) {
    // Counted in characters. With an eight-character unit this gives 262144 openings, and a
    // pattern that searched to the end from each would do work that grows with the square of the
    // length.
    const int n = 2 * 1024 * 1024;
    struct Case {
        const char* what;
        QString unit;
    };
    // Each unit opens an element, tag, comment or bracket that its repetition does not close.
    const Case cases[] = {
        {"unclosed scripts", QStringLiteral("<script ")},
        {"unclosed script tags", QStringLiteral("<script>")},
        {"unclosed links", QStringLiteral("<a href=\"http://x.kr\">")},
        {"hrefs in one tag", QStringLiteral("<a href='h' ")},
        {"open comments", QStringLiteral("<!--")},
        {"lone brackets", QStringLiteral("<")},
        {"bracketed urls", QStringLiteral("(http://aaaaaaaaa")},
        {"deep nesting", QStringLiteral("<div><span>")},
    };
    for (const Case& c : cases) {
        QString body;
        body.reserve(n + c.unit.size());
        while (body.size() < n) body += c.unit;
        // The closed paragraph at the end shows whether the converters got through the whole body
        // or gave up on the rest.
        body += QStringLiteral(" <p>end</p>");
        const QString text = mailHtmlToText(body);
        EXPECT_TRUE(text.endsWith(QStringLiteral("end"))) << c.what;
        EXPECT_LE(text.size(), body.size()) << c.what;
        const QString view = mailHtmlForView(body);
        EXPECT_TRUE(view.endsWith(QStringLiteral("<p>end</p>"))) << c.what;
        EXPECT_FALSE(mailCleanText(body).isEmpty()) << c.what;
    }
}

// The patterns as the design wrote them, run by node's JavaScript engine.
const char* kMailBodyOracle = R"JS(
const ENT = {nbsp:' ', amp:'&', lt:'<', gt:'>', quot:'"', apos:"'", zwnj:'', zwj:'', shy:'', lrm:'', rlm:'',
  hellip:'\u2026', ndash:'\u2013', mdash:'\u2014', lsquo:'\u2018', rsquo:'\u2019', ldquo:'\u201C', rdquo:'\u201D',
  copy:'\u00A9', reg:'\u00AE', trade:'\u2122', bull:'\u2022', middot:'\u00B7', laquo:'\u00AB', raquo:'\u00BB',
  euro:'\u20AC', rarr:'\u2192', larr:'\u2190', ensp:' ', emsp:' ', thinsp:' '};
const has = (n) => Object.prototype.hasOwnProperty.call(ENT, n);
const trim = (s) => s.replace(/^[\s\u0085]+/, '').replace(/[\s\u0085]+$/, '');
const trimRight = (s) => s.replace(/[\s\u0085]+$/, '');
function decode(t) {
  t = t.replace(/&#(?:([0-9]+)|[xX]([0-9a-fA-F]+));/g, (m, d, h) => {
    const v = d !== undefined ? parseInt(d, 10) : parseInt(h, 16);
    if (!(v >= 1 && v <= 0x10FFFF)) return '';
    if (v >= 0xD800 && v <= 0xDFFF) return '\uFFFD';
    return String.fromCodePoint(v);
  });
  t = t.replace(/&([a-zA-Z][a-zA-Z0-9]{1,8});/g, (m, n) => has(n) ? ENT[n] : has(n.toLowerCase()) ? ENT[n.toLowerCase()] : m);
  t = t.replace(/[\u200B-\u200F\u2060\uFEFF\u00AD\u034F\u2028\u2029]/g, '');
  return t.replace(/\u00A0/g, ' ');
}
function shortUrl(u) {
  try { const p = new URL(u); if (p.hostname) return p.protocol.slice(0, -1) + '://' + p.hostname + '/\u2026'; } catch (e) {}
  return u.length <= 60 ? u : u.substring(0, 40) + '\u2026';
}
function clean(t) {
  t = decode(t);
  t = t.replace(/[ \t]*[\(\[<]\s*https?:\/\/[^\s\)\]>]{60,}\s*[\)\]>]/g, '');
  t = t.replace(/https?:\/\/[^\s\)\]>]{80,}/g, (m) => shortUrl(m));
  t = t.split('\n').map((l) => trimRight(l.replace(/[ \t]+/g, ' '))).join('\n');
  t = t.replace(/\n{3,}/g, '\n\n');
  return trim(t);
}
const hidden = (h) => h.replace(/<(script|style|head|title)\b[^>]*>[\s\S]*?<\/\1\s*>/gi, '').replace(/<!--[\s\S]*?-->/g, '');
function htmlToText(h) {
  if (trim(h) === '') return '';
  h = hidden(h);
  h = h.replace(/<br\s*\/?>/gi, '\n');
  h = h.replace(/<hr\b[^>]*>/gi, '\n');
  h = h.replace(/<li\b[^>]*>/gi, '\n\u2022 ');
  h = h.replace(/<\/?(p|div|tr|li|ul|ol|h[1-6]|table|tbody|thead|blockquote|section|article|header|footer|center)\b[^>]*>/gi, '\n');
  h = h.replace(/<\/(td|th)\s*>/gi, ' ');
  h = h.replace(/<a\b[^>]*href\s*=\s*["']([^"']+)["'][^>]*>([\s\S]*?)<\/a>/gi, (m, u, l) => {
    const url = decode(trim(u));
    const label = trim(decode(l.replace(/<[^>]*>/g, '')));
    if (!url.startsWith('http')) return label;
    if (label !== '' && label !== url) return url.length <= 60 ? label + ' (' + url + ')' : label;
    return url.length <= 80 ? url : shortUrl(url);
  });
  h = h.replace(/<[^>]*>/g, '');
  return clean(h);
}
const forView = (h) => hidden(h).replace(/<(\/?)(table|tbody|thead|tfoot|tr|td|th)\b/gi, '<$1div');
function asText(t, h) {
  t = trim(t); h = trim(h);
  const dirty = /&[a-zA-Z]{2,8};|&#x?[0-9a-fA-F]+;|https?:\/\/\S{80,}|[\u200B-\u200F\u2060\uFEFF]/.test(t);
  return (t !== '' && !dirty) || h === '' ? clean(t) : htmlToText(h);
}
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
console.log(JSON.stringify(input.map((s, i) => ({decode: decode(s), clean: clean(s), html: htmlToText(s), view: forView(s),
  asText: asText(s, input[(i + 1) % input.length]), shortUrl: shortUrl(s)}))).replace(/[\u007f-\uffff]/g,
  (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')));
)JS";

// Pieces of mail bodies, glued at random: tags open and closed, links with every kind of href,
// references, URLs near their lengths, blanks and scripts.
QStringList mailBodyCorpus() {
    // 60 is where a bracketed URL is removed and 80 where a bare one is shortened; 79 lies just
    // below. The mixed-case host shows whether a shortened URL puts it in lower case.
    const QString u60 = bodyUrl(60), u79 = bodyUrl(79), u80 = bodyUrl(80, QStringLiteral("Mail.Example.KR"));
    // Halves of tags are pieces of their own, so gluing can make links without an end, quotes that
    // do not match and stray closing tags.
    const QStringList pieces{
        QStringLiteral("<p>"), QStringLiteral("</p>"), QStringLiteral("<div class=\"a\">"), QStringLiteral("</DIV>"),
        QStringLiteral("<br>"), QStringLiteral("<br/>"), QStringLiteral("<BR />"), QStringLiteral("<hr size=1>"),
        QStringLiteral("<ul>"), QStringLiteral("<li>"), QStringLiteral("</li>"), QStringLiteral("<table>"),
        QStringLiteral("<tr>"), QStringLiteral("<td>"), QStringLiteral("</td>"), QStringLiteral("</th >"),
        QStringLiteral("</tr>"), QStringLiteral("<thead>"), QStringLiteral("<tfoot>"), QStringLiteral("<script>"),
        QStringLiteral("</script>"), QStringLiteral("<SCRIPT src=x>"), QStringLiteral("</Script >"),
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("<head>"), QStringLiteral("</head>"),
        QStringLiteral("<title>"), QStringLiteral("</title>"), QStringLiteral("<header>"), QStringLiteral("<!--"),
        QStringLiteral("-->"), QStringLiteral("<a href=\""), QStringLiteral("<a href='"), QStringLiteral("<A HREF = \""),
        QStringLiteral("<a name=x href=\"mailto:q@r.kr\">"), QStringLiteral("<a href=https://x.kr>"),
        QStringLiteral("\">"), QStringLiteral("'>"), QStringLiteral("</a>"), QStringLiteral("</A>"), QStringLiteral("\""),
        QStringLiteral("'"), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("http://x.kr/p"), u60, u79, u80,
        QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral(" "),
        QStringLiteral("  \t"), QStringLiteral("\n"), QStringLiteral("\n\n\n"), QStringLiteral("\r\n"),
        QStringLiteral("&nbsp;"), QStringLiteral("&amp;"), QStringLiteral("&AMP;"), QStringLiteral("&eacute;"),
        QStringLiteral("&#65;"), QStringLiteral("&#x3b1;"), QStringLiteral("&#X1F600;"), QStringLiteral("&#0;"),
        QStringLiteral("&#38;lt;"), QStringLiteral("&"), QStringLiteral("#"), QStringLiteral(";"), QStringLiteral("Hello"),
        QStringLiteral("은혜"), QStringLiteral("Tavir"), QStringLiteral("\u00A0"), QStringLiteral("\u200B"),
        QStringLiteral("\u00AD"), QStringLiteral("\u3000"), QStringLiteral("\u0085"), QStringLiteral("\uFEFF"),
        QStringLiteral("x"), QStringLiteral("href"), QStringLiteral("="),
    };
    // The fixed seed makes the generator give the same numbers on each run. How the distributions
    // turn them into picks is left to the standard library, so another library may build another
    // corpus.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    // Three bodies by hand come before the 600 random ones. The empty one also serves as the HTML
    // part of the string before it in the asText comparison.
    QStringList corpus{
        QStringLiteral("<html><head><title>T</title></head><body><p>Dear&nbsp;friend,</p><ul><li>one<li>two</ul>"
                       "<table><tr><td>a<td>b</table><a href=\"https://example.com/x\">Example</a></body></html>"),
        QStringLiteral("plain with a (") + u60 + QStringLiteral(") and ") + u80 + QStringLiteral(" end"),
        QString(),
    };
    for (int i = 0; i < 600; ++i) {
        QString s;
        const int parts = length(random);
        for (int k = 0; k < parts; ++k) s += pieces[pick(random)];
        corpus << s;
    }
    return corpus;
}

TEST(MailBodyText, NodeRunningThePatternsAgrees) {
    const QStringList corpus = mailBodyCorpus();
    QJsonArray input;
    for (const QString& s : corpus) input.append(s);
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kMailBodyOracle)});
    ASSERT_TRUE(node.waitForStarted(20000)) << "node is needed";
    node.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // The script reads to the end of its input, so without this it would go on waiting and the
    // call below would time out.
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(60000));
    // Characters from U+007F up leave the script as escapes, so the answer is plain ASCII. If node
    // fails without output, the array is empty and the size check prints what node wrote to
    // standard error.
    const QJsonArray want = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    ASSERT_EQ(want.size(), corpus.size()) << node.readAllStandardError().toStdString();
    // The limit of 10 is looked at between strings. One string can add up to six failures, so at
    // most 15 are reported.
    int failures = 0;
    for (qsizetype i = 0; i < corpus.size() && failures < 10; ++i) {
        const QString& s = corpus[i];
        const QJsonObject w = want[i].toObject();
        const auto check = [&](const char* what, const QString& ours) {
            const QString theirs = w[QLatin1String(what)].toString();
            if (ours == theirs) return;
            ++failures;
            ADD_FAILURE() << what << " of " << s.toStdString() << "\n ours:   " << ours.toStdString()
                          << "\n theirs: " << theirs.toStdString();
        };
        check("decode", mailDecodeEntities(s));
        check("clean", mailCleanText(s));
        check("html", mailHtmlToText(s));
        check("view", mailHtmlForView(s));
        // The next string, wrapping round at the end, serves as the HTML part; the script pairs
        // them in the same way, and the two have to stay alike.
        check("asText", mailBodyAsText(s, corpus[(i + 1) % corpus.size()]));
        // The script's converters shorten only text that begins with http, while a JavaScript URL
        // also accepts other schemes, so other strings are not compared.
        if (s.startsWith(QLatin1String("http"))) check("shortUrl", _mailShortUrl(s));
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST(MailBodyText, TenMegabyteBodiesConvert) {
    QString plain, html;
    // In each line the bracketed URL has 82 characters after its scheme and goes with the blanks
    // before it, the zero width space is dropped, hex 41 becomes A and the carriage return is
    // trimmed. The references and the zero width space would send the choice to the HTML part, but
    // there is none.
    const QString line = QStringLiteral("Grace 은혜 &amp; peace  \t (https://example.org/") + QString(70, u'x') +
                         QStringLiteral(") \u200B&#x41;\r\n");
    while (plain.size() < 10 * 1024 * 1024) plain += line;
    // The div and the table stay open, so the nesting grows by two with each copy.
    const QString block = QStringLiteral("<div><p>Para&nbsp;<b>bold</b> <a href=\"https://example.org/a\">link</a></p><table><tr><td>c</td></tr>");
    while (html.size() < 10 * 1024 * 1024) html += block;
    const QString fromPlain = mailBodyAsText(plain, std::nullopt);
    EXPECT_TRUE(fromPlain.startsWith(QStringLiteral("Grace 은혜 & peace A\nGrace"))) << fromPlain.left(60).toStdString();
    EXPECT_LT(fromPlain.size(), plain.size());
    const QString fromHtml = mailBodyAsText(QString(), html);
    EXPECT_TRUE(fromHtml.startsWith(QStringLiteral("Para bold link (https://example.org/a)\n\nc"))) << fromHtml.left(60).toStdString();
}

// The beginning the reader lays out: its limits, where it ends, what it drops and breaks.
TEST(MailBodyText, PieceOfATextThatCanBeLaidOut) {
    // chars, lines, run and line are the limits handed to mailTextPiece: the length of the piece,
    // its lines, the longest unbroken run, and the length from which a line is ended at a space;
    // rows with 0 for the last are not broken by length. cut is true in the rows where the piece
    // differs from the text, so also when a control was dropped or a run was broken and nothing
    // was left off at the end.
    struct Case {
        const char* what;
        QString text;
        qsizetype chars;
        int lines;
        qsizetype run;
        qsizetype line;
        QString piece;
        bool cut;
    };
    QString hundredLines;
    for (int i = 0; i < 100; ++i) hundredLines += QStringLiteral("line %1\n").arg(i);
    QString tenLines;
    for (int i = 0; i < 10; ++i) tenLines += QStringLiteral("line %1\n").arg(i);
    tenLines.chop(1);
    // 19 letters and two characters of two units each make 23. A cut at 22 would split the second
    // pair, so the piece ends at 21.
    const QString surrogates = QString(19, u'a') + QStringLiteral("\U0001F517\U0001F517");
    // With a line length of 8, the blank at index 4 comes too early and the one at index 9 becomes
    // the line end; with 4, the blank at index 4 serves. In the controls row the literal is split
    // before the c, which would otherwise be read as a further digit of the hex escape.
    const QList<Case> cases = {
        {"within every limit", QStringLiteral("short\ntext"), 30, 10, 8, 0, QStringLiteral("short\ntext"), false},
        {"past the lines, ended at a line's end", hundredLines, 1000, 10, 100, 0, tenLines, true},
        {"past the characters, at the nearest line's end", QStringLiteral("first line\n") + QString(40, u'x'), 30, 10, 100, 0,
         QStringLiteral("first line"), true},
        {"an unbroken run broken", QString(24, u'r'), 100, 10, 8, 0,
         QString(8, u'r') + u'\n' + QString(8, u'r') + u'\n' + QString(8, u'r'), true},
        {"controls dropped, tab and line end kept", QStringLiteral("a\0b\x01" "c\td\ne\x7F"), 30, 10, 8, 0, QStringLiteral("abc\td\ne"), true},
        {"no half of a character at the cut", surrogates, 22, 10, 100, 0, QString(19, u'a') + QStringLiteral("\U0001F517"), true},
        {"a long line ended at the first space past its length", QStringLiteral("aaaa bbbb cccc dddd\nee ff"), 100, 10, 100, 8,
         QStringLiteral("aaaa bbbb\ncccc dddd\nee ff"), true},
        {"a long line counts among the lines", QStringLiteral("aaaa bbbb cccc dddd"), 100, 1, 100, 4, QStringLiteral("aaaa"), true},
        {"lines within the length stay", QStringLiteral("aaaa bbbb\ncccc"), 100, 10, 100, 10, QStringLiteral("aaaa bbbb\ncccc"), false},
    };
    for (const Case& c : cases) {
        const MailTextPiece piece = mailTextPiece(c.text, c.chars, c.lines, c.run, c.line);
        EXPECT_EQ(piece.text, c.piece) << c.what;
        EXPECT_EQ(piece.cut, c.cut) << c.what;
    }
    // The piece has to come back empty, without the tail: looking must stop before the end of more
    // than 20 million zeros, even though nothing has been gathered yet.
    QString nuls(20 * 1024 * 1024, QChar(0));
    nuls += QStringLiteral("tail");
    const MailTextPiece empty = mailTextPiece(nuls, 1024, 10, 100);
    EXPECT_TRUE(empty.text.isEmpty()) << "a text of controls is looked at only so far";
    EXPECT_TRUE(empty.cut);
}

TEST(MailBodyText, HtmlBlockDepth) {
    EXPECT_EQ(mailHtmlBlockDepth(QStringLiteral("<p>text <b>bold</b></p>"), 100), 0) << "inline and paragraph tags do not count";
    // div, table, tr and td are open at once, which gives 4; the div after them reaches only 1,
    // and the greatest depth is what counts.
    EXPECT_EQ(mailHtmlBlockDepth(QStringLiteral("<DIV><table><TR><td>x</td></tr></table></div><div>y</div>"), 100), 4);
    EXPECT_EQ(mailHtmlBlockDepth(QStringLiteral("<div/><div /><div>a</div>"), 100), 1) << "self-closed blocks open nothing";
    EXPECT_EQ(mailHtmlBlockDepth(QStringLiteral("<division><divx>"), 100), 0) << "names are whole";
    // Half a million open blocks against a limit of 257: a result equal to the limit means that
    // the depth is at least that, not that it is exact.
    QString deep;
    for (int i = 0; i < 500000; ++i) deep += QStringLiteral("<div class=\"a\">");
    EXPECT_EQ(mailHtmlBlockDepth(deep, 257), 257) << "counted no further than asked";
    EXPECT_EQ(mailHtmlBlockDepth(QStringLiteral("<div><div"), 100), 2) << "an unclosed tag at the end";
}

} // namespace
} // namespace zelvora::test
