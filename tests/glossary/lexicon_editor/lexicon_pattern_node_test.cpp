// The explanation texts were written for a JavaScript reader; node runs the same three patterns over
// a corpus and our answers must equal its, white space of every kind included.
#include "services/glossary/lexicon/lexicon_editor_data.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// Each entry is one line and goes through all three patterns. JavaScript's \s takes U+FEFF but not
// U+0085, so the (bom) line is a table row and the (nel) line is not. Its \d takes ASCII digits
// only, so the mark with the full-width 3 stays in the text.
const QStringList kCorpus = {
    QStringLiteral("· ab  (규칙 1)"),
    QStringLiteral(" · ab  (규칙 1)  "),
    QStringLiteral("\u00A0·\u00A0ab\u00A0\u00A0(규칙)"),
    QStringLiteral("·ab\u3000\u3000(x)"),
    QStringLiteral("· ab (one blank)"),
    QStringLiteral("·   (empty)"),
    QStringLiteral("· a b c   ((nested))"),
    QStringLiteral("\t·\tab\t\t(tab)\t"),
    QStringLiteral("· ab\u2003\u2003(em)"),
    QStringLiteral("· ab\uFEFF\uFEFF(bom)"),
    QStringLiteral("· ab\u0085\u0085(nel)"),
    QStringLiteral("x · ab  (no)"),
    QStringLiteral("끝 줄  (Vesk 3-14 확정)"),
    QStringLiteral("끝\u00A0(Vesk 12-1 확정) 뒤 (Vesk 1-2 확정)"),
    QStringLiteral("룰(r개정) 값과 같습니다"),
    QStringLiteral("(Vesk ３-1 확정)"),
    QStringLiteral("(받침)"),
    QStringLiteral(" (받침 ㄹ) "),
    QStringLiteral("(받침\u3000ㅎ)"),
    QStringLiteral("(받침ㄱ)"),
    QStringLiteral("(받침 ㅏ)"),
    QStringLiteral("(받침\uFEFF)"),
    QStringLiteral("\u00A0(받침)\u00A0"),
    QStringLiteral("받침"),
};

// Answers one triple per line: the table row or null, the cleaned line, the batchim text. The row
// puts the bracketed part first: "· ab  (규칙 1)" gives ["규칙 1", "ab"]. "·   (empty)" matches too,
// by backtracking: the label takes one blank, the other two fill \s{2,}, and trimming leaves an
// empty label.
const char* kScript = R"JS(
const lines = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const line = /^\s*·\s*(.+?)\s{2,}\((.*)\)\s*$/;
const out = lines.map(l => {
  const m = l.trimEnd().match(line);
  const clean = l.split('\n').filter(x => !x.includes('룰(r개정) 값과 같습니다'))
                 .map(x => x.replace(/\s*\(Vesk \d+-\d+ 확정\)/g, '')).join('\n');
  const b = l.trim().match(/^\(받침\s*([ㄱ-ㅎ])?\)$/);
  return [m ? [m[2].trim(), m[1].trim()] : null, clean, !b ? l : (b[1] ? b[1] : 'ㅂ')];
});
process.stdout.write(JSON.stringify(out));
)JS";

TEST(LexPatternsAgainstNode, SameMatches) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) GTEST_SKIP() << "node is not installed";
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kScript)});
    ASSERT_TRUE(node.waitForStarted());
    node.write(QJsonDocument(QJsonArray::fromStringList(kCorpus)).toJson());
    // The script reads stdin to its end, so without this close it would go on waiting for input.
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(30000));
    const QJsonArray answers = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    // Output that is not a JSON array parses to an empty one; stopping here keeps the loop from
    // indexing past its end.
    ASSERT_EQ(answers.size(), kCorpus.size()) << node.readAllStandardError().toStdString();
    for (int i = 0; i < kCorpus.size(); ++i) {
        const QString& l = kCorpus[i];
        const QJsonArray a = answers[i].toArray();
        const ExplainModel m = lexed::explainModel(QStringLiteral("소리별 근거:\n") + l);
        if (a[0].isNull()) {
            EXPECT_TRUE(m.table.isEmpty()) << i;
        } else {
            ASSERT_EQ(m.table.size(), 1) << i;
            EXPECT_EQ(m.table[0].first, a[0].toArray()[0].toString()) << i;
            EXPECT_EQ(m.table[0].second, a[0].toArray()[1].toString()) << i;
        }
        EXPECT_EQ(lexed::cleanExplain(l), a[1].toString()) << i;
        // A line that is not of the batchim form must come back unchanged, while a bare (받침) gives
        // ㅂ.
        EXPECT_EQ(lexed::batchimText(QStringLiteral("ab"), l), a[2].toString()) << i;
    }
}

} // namespace
