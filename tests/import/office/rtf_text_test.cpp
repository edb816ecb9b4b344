#include "import/office/office_fixture.h"

#include "support/qstring_print.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using RtfText = OfficeFiles;

const char* const kHangulFonts = R"({\rtf1{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fnil\fcharset129 Gulim;}})";

TEST(RtfToText, FollowsGroupsCharsetsAndUnicodeFallbacks) {
    struct Case {
        const char* name;
        QByteArray rtf; // as Latin-1, like the file's bytes
        QString expected;
    };
    const Case cases[] = {
        {"a Hangul font decodes its bytes as CP949", QByteArray(kHangulFonts) + R"(\f1\'c7\'d1\f0  A\'e9})", QStringLiteral("한 A\u00e9")},
        {"the same bytes under a Latin font", QByteArray(kHangulFonts) + R"(\f0\'c7\'d1})", QStringLiteral("\u00c7\u00d1")},
        {"an unknown font reads as Latin-1", QByteArray(kHangulFonts) + R"(\f7\'c7\'d1})", QStringLiteral("\u00c7\u00d1")},
        {"a group restores the charset", QByteArray(kHangulFonts) + R"({\f1\'b0\'a1}\'b0})", QStringLiteral("가\u00b0")},
        {"a Unicode escape drops one fallback character", R"({\rtf1 \u50900?x})", QStringLiteral("\uC6D4x")},
        {"after uc2 it drops two", R"({\rtf1\uc2 \u50900??x})", QStringLiteral("\uC6D4x")},
        {"a hex byte counts as a fallback character", R"({\rtf1 \u50900\'3fx})", QStringLiteral("\uC6D4x")},
        {"negative codes are 16-bit halves of a pair", R"({\rtf1 \u-10179?\u-8704?!})", QStringLiteral("\U0001F600!")},
        {"a lone half and a code beyond Unicode are no characters", R"({\rtf1 \u55357?a\u9999999?b})", QStringLiteral("\uFFFDa\uFFFDb")},
        {"skipped destinations add nothing, a field's result does",
         R"({\rtf1{\stylesheet{\s1 Heading;}}{\info{\title T}}{\pict 0a0b}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt Shown}}{\*\custom gone} end})",
         QStringLiteral("Shown end")},
        {"paragraphs, lines, tabs and escaped characters",
         R"({\rtf1 one\par two\line three\tab four\\ \{five\}\~six\-seven\
eight})",
         QStringLiteral("one\ntwo\nthree\tfour\\ {five}sixseven\neight")},
        {"a control word takes one space and a negative parameter", R"({\rtf1\fi-360 \li0  two spaces\b- x})",
         QStringLiteral(" two spacesx")},
        {"unbalanced braces are passed over", R"(}}}abc{{{\*skip} def)", QStringLiteral("abc def")},
        {"broken hex escapes are consumed", R"({\rtf1 a\'zzb\'4)", QStringLiteral("ab4")},
        {"an escape cut short at the end", "x\\'", QStringLiteral("x")},
        {"a backslash at the end", "y\\", QStringLiteral("y")},
        {"line ends outside escapes are not text", "a\r\nb\nc", QStringLiteral("abc")},
        {"font numbers need a word boundary", R"({\fonttbl{\f12x\fcharset129 A;}}\f12\'c7\'d1)", QStringLiteral("\u00c7\u00d1")},
        {"a font entry whose charset was taken by the one before is passed over",
         R"({\fonttbl{\f1\f2\fcharset129 A;}}\f1\'c7\'d1\f2\'c7\'d1)", QStringLiteral("한\u00c7\u00d1")},
    };
    for (const Case& c : cases) EXPECT_EQ(TextImportService::_rtfToText(QString::fromLatin1(c.rtf)), c.expected) << c.name;
}

TEST(RtfToText, DeepNestingAndLongEscapesStayCheap) {
    const QString deep = QString(2'000'000, QLatin1Char('{')) + QStringLiteral("deep") + QString(2'000'000, QLatin1Char('}'));
    EXPECT_EQ(TextImportService::_rtfToText(deep), QStringLiteral("deep"));
    // Font entries without a delimiter: the table is still built in one pass.
    const QString fonts = QStringLiteral("{\\fonttbl ") + QStringLiteral("\\f1 ").repeated(500'000) +
                          QStringLiteral("\\fcharset129;}\\f1\\'c7\\'d1");
    EXPECT_EQ(TextImportService::_rtfToText(fonts), QStringLiteral("한"));
    const QString hugeNumber = QStringLiteral("\\uc99999999999999999999999 \\u65?abc");
    EXPECT_EQ(TextImportService::_rtfToText(hugeNumber), QStringLiteral("A"));
}

// unrtf's text mode writes "?" for every character outside ASCII; the rest must be the same words.
QStringList wordsAsUnrtfWrites(const QString& text) {
    QString ascii;
    for (const QChar c : text) ascii += c.unicode() < 128 ? c : QLatin1Char('?');
    return ascii.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TEST_F(RtfText, TheFixtureReadsAsUnrtfReadsIt) {
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed (scripts/install-deps.sh installs it)";
    QProcess proc;
    proc.start(unrtf, {QStringLiteral("--text"), fixture("sample.rtf")});
    ASSERT_TRUE(proc.waitForFinished(20000));
    QStringList body;
    bool pastHeader = false;
    for (const QString& line : QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (pastHeader)
            body << line;
        else if (line.startsWith(QLatin1String("-----")))
            pastHeader = true;
    }
    const QString ours = svc().extractRtfText(fixture("sample.rtf"));
    ASSERT_TRUE(ours.contains(QStringLiteral("한국어 문장도 있습니다. Café au lait."))) << ours.toStdString();
    EXPECT_EQ(wordsAsUnrtfWrites(ours), body.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

TEST_F(RtfText, FilesAreReadAsLatin1AndFailOnlyWhenUnreadable) {
    // Bytes that are no UTF-8 are no error for RTF.
    EXPECT_EQ(svc().extractRtfText(write(QStringLiteral("a.rtf"), "{\\rtf1 caf\xe9\t\t\\par\\par\\par\\par end}")),
              QStringLiteral("caf\u00e9 \n\nend"));
    EXPECT_ANY_THROW(svc().extractRtfText(path(QStringLiteral("missing.rtf"))));
    const QString huge = path(QStringLiteral("huge.rtf"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(64LL * 1024 * 1024 + 1));
    f.close();
    expectStateError([&] { svc().extractRtfText(huge); }, "textImportDocumentTooLarge");
}

} // namespace
} // namespace zelvora::test
