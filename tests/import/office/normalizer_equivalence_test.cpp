// The one-pass normaliser against the step-by-step one it replaced, kept here as the reference:
// every input must give exactly the same text.
#include "office_fixture.h"
#include "services/import/import_text.h"
#include "support/qstring_print.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace zelvora::test {
namespace {

QString referenceNormalizeExtractedText(const QString& input) {
    QString t = input;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar(0), QLatin1Char(' '));
    static const QRegularExpression controls(QStringLiteral("[\t\u000B\u000C]+"));
    t.replace(controls, QStringLiteral(" "));
    QString out;
    out.reserve(t.size());
    for (const QChar c : std::as_const(t)) {
        const char16_t u = c.unicode();
        switch (u) {
        case 0xF0B7: case 0xF0A7: case 0x2219: case 0x00B7: case 0x2027: case 0x25E6: case 0x2043:
            out.append(QChar(0x2022));
            continue;
        case 0x2018: case 0x2019: case 0x201A: case 0x02BC: case 0x02B9: case 0x2032: case 0x00B4: case 0x0060:
            out.append(QLatin1Char('\''));
            continue;
        case 0x201C: case 0x201D: case 0x201E: case 0x2033:
            out.append(QLatin1Char('"'));
            continue;
        default:
            break;
        }
        if (u >= 0xE000 && u <= 0xF8FF) continue;
        out.append(c);
    }
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    out.replace(blankRuns, QStringLiteral("\n\n"));
    static const QRegularExpression spaceRuns(QStringLiteral(" {2,}"));
    out.replace(spaceRuns, QStringLiteral(" "));
    return importTrimmed(out);
}

void expectSameAsReference(const QString& input, const std::string& label) {
    EXPECT_EQ(TextImportService::_normalizeExtractedText(input), referenceNormalizeExtractedText(input)) << label;
}

TEST(NormalizerEquivalence, HandPickedCases) {
    const QString cases[] = {
        QString(),
        QStringLiteral("plain words"),
        QStringLiteral("a\r\n\r\n\r\n\r\nb"),
        QStringLiteral("a\r\r\nb\r\rc\n\r\n\rd"),
        QStringLiteral("a\r\uE000\nb"),
        QStringLiteral("a\n\uE001\n\uF8FF\nb"),
        QStringLiteral("a \uE000 \t\u000B\u000C b"),
        QStringLiteral("a\t\t\tb\u0000\u0000c"),
        QStringLiteral("x \n \n \n y"),
        QStringLiteral("x\n\n\n \n\n\ny"),
        QStringLiteral("\uF0B7 item\n\uF0A7 sub\n\u2219\u00B7\u2027\u25E6\u2043"),
        QStringLiteral("\u2018it\u2019s\u201A \u02BC\u02B9\u2032\u00B4`"),
        QStringLiteral("\u201Cquoted\u201D \u201E\u2033"),
        QStringLiteral("\uE000 \uF8FF  "),
        QStringLiteral("\uE000\uF8FF\uF900\U00100000\U000F0000"),
        QStringLiteral("\uFEFF\u00A0 text \u0085\u2028\u3000\uFEFF"),
        QStringLiteral("\u00A0\u00A0mid\u00A0\u00A0dle\u00A0"),
        QStringLiteral("\n\n\n"),
        QStringLiteral("   "),
        QStringLiteral("\r"),
        QStringLiteral("end\r"),
        QStringLiteral("end\t"),
        QStringLiteral("\uE000lead"),
        QStringLiteral("한국어\u3000문장\r\n\r\n\r\n다음"),
    };
    for (const QString& c : cases) expectSameAsReference(c, c.toStdString());
}

// The reference's regular expressions match nothing in a text with a lone surrogate, so it left
// such a text's runs as they were; the scan folds them like anywhere else. The readers repair lone
// surrogates before they normalise, so no extracted text ever met the difference.
TEST(NormalizerEquivalence, LoneSurrogateDoesNotStopFolding) {
    const QString input = QChar(0xDFFF) + QStringLiteral("a\t\tb  c\n\n\n\nd") + QChar(0xD800);
    EXPECT_EQ(TextImportService::_normalizeExtractedText(input),
              QChar(0xDFFF) + QStringLiteral("a b c\n\nd") + QChar(0xD800));
}

// Random texts over the characters each step treats specially, mixed with ordinary ones, so runs
// of every kind meet and interleave.
TEST(NormalizerEquivalence, RandomTextsOverTrickyCharacters) {
    const char16_t alphabet[] = {u'a', u'Z', u' ', u' ', u'\t', 0x000B, 0x000C, 0x0000, u'\r', u'\n', u'\n',
                                 0xF0B7, 0xF0A7, 0x2219, 0x00B7, 0x2027, 0x25E6, 0x2043, 0x2018, 0x2019,
                                 0x201A, 0x02BC, 0x02B9, 0x2032, 0x00B4, 0x0060, 0x201C, 0x201D, 0x201E,
                                 0x2033, 0xE000, 0xE123, 0xF8FF, 0xF900, 0xFEFF, 0x00A0, 0x0085,
                                 0x2028, 0x3000, 0xAC00, u'"', u'\''};
    QRandomGenerator rng(1010);
    for (int round = 0; round < 4000; ++round) {
        const int length = int(rng.bounded(1, 40));
        QString s;
        for (int i = 0; i < length; ++i) s += QChar(alphabet[rng.bounded(int(std::size(alphabet)))]);
        expectSameAsReference(s, "round " + std::to_string(round));
    }
}

// What the extractors really hand the normaliser: the raw parts of the committed documents.
TEST(NormalizerEquivalence, FixtureTexts) {
    int compared = 0;
    for (const char* name : {"footnote.docx", "slides.pptx"}) {
        const QList<ZipFileEntry> entries = readZipFileEntries(fixturePath(QStringLiteral("office/") + QLatin1String(name)));
        for (const ZipFileEntry& e : entries) {
            const QString raw = QString::fromUtf8(e.bytes);
            expectSameAsReference(raw, e.name.toStdString());
            expectSameAsReference(TextImportService::_htmlToText(raw), e.name.toStdString() + " as html");
            ++compared;
        }
    }
    for (const char* name : {"sample.rtf", "letter.doc", "README.md"}) {
        QFile f(fixturePath(QStringLiteral("office/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        expectSameAsReference(QString::fromLatin1(f.readAll()), name);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

} // namespace
} // namespace zelvora::test
