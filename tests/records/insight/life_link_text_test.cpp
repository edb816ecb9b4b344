/*
 * Checks the text functions beneath the report, without a database: linkNorm, _probesOf, linkTerms
 * and deltaPlain. The first case runs a JavaScript version of the rules in node and compares the
 * results, so node must be on the path. The others use tables of texts with fixed answers at the
 * length limits, for Delta input, and for whole quotations. A quotation is recognised in two
 * steps: probes are cut from the normalised find, then looked for in the normalised writing.
 */
#include "services/records/life_link_analysis.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The normalisation, the probes and the term split written in JavaScript from their description,
// run by node over the same texts: ours agree code unit for code unit.
TEST(LifeLinkText, NodeAgreesOnNormsProbesAndTerms) {
    // The texts are picked for places where two implementations easily part: the final sigma and
    // the dotted İ when lowering case, combining accents, rare spaces, full-width marks that must
    // stay, and surrogate pairs, which count as two units. The empty text at the end must give no
    // probes and no terms.
    const QStringList corpus{
        QStringLiteral("“Be Thou, O Lord!”"),
        QStringLiteral("하나님의 사랑은 「끝이 없다」 — 그 빛 속에서…"),
        QStringLiteral("ＡＢＣ，ｄｅｆ。 full-width stays"),
        QStringLiteral("e\u0301t\u00E9 cafe\u0301 [note] (a) <b> {c}"),
        QStringLiteral("ΟΔΟΣ ΣΑΣ Σ. ΑΣ\u0301 İstanbul ẞ ǅ"),
        QStringLiteral("tab\there\u00A0nbsp\u2003em\u3000ideo\uFEFFbom\u1680og\u205Fmm\u2028ls"),
        QStringLiteral("a/b\\c*d_e#f`g~h·i…j–k—l;m:n?o'p\"q‘r’s〔t〕u『v』"),
        QStringLiteral("grace, 은혜 / a，사랑、빛/ x"),
        QStringLiteral("𝐀𝐁𝐂 surrogate 😀 pairs ΑΣ😀"),
        QStringLiteral("짧은"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"),
        QString(),
    };
    QJsonArray input;
    for (const QString& t : corpus) input.append(t);
    const QString script = QStringLiteral(R"JS(
const strip = new Set([0x09,0x0A,0x0B,0x0C,0x0D,0x20,0xA0,0x1680,0x2000,0x2001,0x2002,0x2003,0x2004,0x2005,0x2006,0x2007,
  0x2008,0x2009,0x200A,0x2028,0x2029,0x202F,0x205F,0x3000,0xFEFF,0x22,0x201C,0x201D,0x2018,0x2019,0x27,0x2E,0x2C,0x3B,0x3A,
  0x21,0x3F,0x2D,0x2014,0x2013,0xB7,0x2026,0x28,0x29,0x5B,0x5D,0x3014,0x3015,0x300C,0x300D,0x300E,0x300F,0x3C,0x3E,0x2F,0x5C,
  0x2A,0x5F,0x23,0x60,0x7E]);
function norm(t) { const s = t.toLowerCase(); let o = ''; for (let i = 0; i < s.length; i++) if (!strip.has(s.charCodeAt(i))) o += s[i]; return o; }
function probes(t) { const n = norm(t); if (n.length < 8) return []; if (n.length < 24) return [n];
  return [n.substring(0, 18), n.substring(Math.floor((n.length - 18) / 2), Math.floor((n.length - 18) / 2) + 18)]; }
function terms(q) { return q.split(/[,\uFF0C\u3001\/]/).map(norm).filter(t => t.length >= 2); }
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
console.log(JSON.stringify(input.map((t, i) => ({norm: norm(t), probes: probes(t).concat(probes(input[(i + 1) % input.length])), terms: terms(t)}))));
)JS");
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), script});
    ASSERT_TRUE(node.waitForStarted(20000));
    node.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // The script reads its input to the end of the stream, so without closing the channel node
    // would wait for more and never finish.
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(30000));
    const QJsonArray want = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    // A script that fails prints nothing to its output, which gives an empty array here; the error
    // stream then tells why.
    ASSERT_EQ(want.size(), corpus.size()) << node.readAllStandardError().toStdString();
    for (qsizetype i = 0; i < corpus.size(); ++i) {
        const QString& t = corpus[i];
        const QJsonObject w = want[i].toObject();
        EXPECT_EQ(linkNorm(t), w[QStringLiteral("norm")].toString()) << t.toStdString();
        // _probesOf takes two texts and lists the probes of the first before those of the second.
        // Pairing each text with the next, and the last with the first, checks that order over the
        // whole corpus.
        const QString& next = corpus[(i + 1) % corpus.size()];
        QStringList probes;
        for (const QJsonValue& p : w[QStringLiteral("probes")].toArray()) probes << p.toString();
        EXPECT_EQ(_probesOf(t, next), probes) << t.toStdString();
        QStringList terms;
        for (const QJsonValue& p : w[QStringLiteral("terms")].toArray()) terms << p.toString();
        EXPECT_EQ(linkTerms(t), terms) << t.toStdString();
    }
}

// Lengths are counted after normalisation. Under 8 there is no probe, from 8 to 23 the whole text
// is one, and from 24 on there are two of 18: the start and the middle. For 30 characters the
// middle begins at (30 - 18) / 2 = 6. Each language is measured by itself, so a short English text
// adds nothing to a Korean one.
TEST(LifeLinkText, ProbeLengthsAtTheirBounds) {
    struct Case {
        QString ko;
        QString en;
        QStringList probes;
    };
    const QString alpha = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    const Case cases[] = {
        {QStringLiteral("가나다라마바사"), {}, {}},
        {QStringLiteral("가나다 라마바사아"), {}, {QStringLiteral("가나다라마바사아")}},
        {alpha.left(23), {}, {alpha.left(23)}},
        // 24 code units: characters 1 to 18 and 4 to 21.
        {alpha.left(24), {}, {alpha.left(18), alpha.mid(3, 18)}},
        {alpha.left(30), {}, {alpha.left(18), alpha.mid(6, 18)}},
        {QStringLiteral("가나다라마바사아"), QStringLiteral("“Be Thou, O Lord!”"), {QStringLiteral("가나다라마바사아"), QStringLiteral("bethouolord")}},
        {QStringLiteral("- - -   . . ."), QStringLiteral("short"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(_probesOf(c.ko, c.en), c.probes) << c.ko.toStdString();
}

TEST(LifeLinkText, DeltaPlainTakesTextInsertsOnly) {
    struct Case {
        QString in;
        QString out;
    };
    // Ten thousand open brackets that are never closed: the text must come back unchanged, however
    // deep the nesting goes.
    QString deep;
    for (int i = 0; i < 10000; ++i) deep += QLatin1Char('[');
    // Valid JSON that is a list or has "ops" gives its string inserts joined together, which may
    // be nothing, as for [1, 2, 3]. Text that does not parse, or an object without "ops", comes
    // back whole with its outer spaces. Blank input gives an empty text.
    const Case cases[] = {
        {QStringLiteral(R"([{"insert":"하나"},{"insert":{"image":"x.png"}},{"insert":" 둘\n"}])"), QStringLiteral("하나 둘\n")},
        {QStringLiteral(R"( {"ops":[{"insert":"a"},{"insert":""},{"insert":7},"b",{"x":"c"}]} )"), QStringLiteral("a")},
        {QStringLiteral(R"([{"insert":{"image":"only.png"}}])"), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("  plain text  "), QStringLiteral("  plain text  ")},
        {QStringLiteral("[not json"), QStringLiteral("[not json")},
        {QStringLiteral("[1, 2, 3]"), QString()},
        {QStringLiteral(R"({"other":1})"), QStringLiteral(R"({"other":1})")},
        {deep, deep},
    };
    for (const Case& c : cases) EXPECT_EQ(deltaPlain(c.in), c.out) << c.in.left(60).toStdString();
}

TEST(LifeLinkText, QuotationsMatchThroughSpacingMarksAndCaseOnly) {
    const QString collected = QStringLiteral("Be Thou, O Lord, my light in the darkness!");
    // The 31 normalised characters give two probes, "bethouolordmylight" and "olordmylightinthed".
    const QStringList probes = _probesOf(collected, {});
    struct Case {
        QString written;
        bool cites;
    };
    // The full-width commas of the third text are not stripped, and one of them stands between
    // "lord" and "my", which both probes span, so neither is found. In the fourth, "lamp" breaks
    // both in the same way.
    const Case cases[] = {
        {QStringLiteral("he wrote: “be thou — o lord (my light) in the DARKNESS”."), true},
        {QStringLiteral("Be  Thou O-Lord my-light in the dark…ness"), true},
        {QStringLiteral("Be Thou， O Lord， my light in the darkness"), false},
        {QStringLiteral("Be Thou O Lord my lamp in the night"), false},
    };
    for (const Case& c : cases) {
        const QString norm = linkNorm(c.written);
        // One probe is enough for a citation, so a writing that quotes just the beginning or the
        // middle of a long find still cites it.
        const bool hit = std::any_of(probes.begin(), probes.end(), [&](const QString& p) { return norm.contains(p); });
        EXPECT_EQ(hit, c.cites) << c.written.toStdString();
    }
}

} // namespace
} // namespace zelvora::test
