#include "services/research/cards/sr_particle_swap.h"
#include "broadcast_print.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpressionMatchIterator>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {


struct SwapCase {
    const char* text;
    const char* old;
    const char* replacement;
    const char* expected;
    const char* guarded = "";
};

const SwapCase kCases[] = {
    // Particles re-formed after a word that loses its final consonant.
    {"성전은", "성전", "예배소", "예배소는"},
    {"성전이", "성전", "예배소", "예배소가"},
    {"성전을", "성전", "예배소", "예배소를"},
    {"성전과", "성전", "예배소", "예배소와"},
    {"성전으로", "성전", "예배소", "예배소로"},
    {"성전으로서", "성전", "예배소", "예배소로서"},
    {"성전과의 약속", "성전", "예배소", "예배소와의 약속"},
    {"성전으로부터", "성전", "예배소", "예배소로부터"},
    // A final ㄹ takes 로, every other final consonant its own form.
    {"예배소로", "예배소", "마을", "마을로"},
    {"예배소는", "예배소", "마을", "마을은"},
    {"예배소와", "예배소", "마을", "마을과"},
    {"예배소로 간다", "예배소", "성전", "성전으로 간다"},
    {"마을으로", "마을", "예배소", "마을으로"},
    // The other way round.
    {"예배소이며", "예배소", "성전", "성전이며"},
    {"예배소인 곳", "예배소", "성전", "성전인 곳"},
    {"예배소가", "예배소", "성전", "성전이"},
    {"예배소를 보라", "예배소", "성전", "성전을 보라"},
    // Whole words only.
    {"대성전은", "성전", "예배소", "대성전은"},
    {"성전-터", "성전", "예배소", "성전-터"},
    {"-성전", "성전", "예배소", "-성전"},
    {"a성전", "성전", "예배소", "a성전"},
    {"성전가", "성전", "예배소", "성전가"},
    {"성전만큼", "성전", "예배소", "성전만큼"},
    {"성전은혜", "성전", "예배소", "성전은혜"},
    {"성전에서", "성전", "예배소", "예배소에서"},
    {"성전에", "성전", "예배소", "예배소에"},
    {"성전에게", "성전", "예배소", "예배소에게"},
    {"성전에로", "성전", "예배소", "성전에로"},
    {"성전께서", "성전", "예배소", "예배소께서"},
    {"성전께로", "성전", "예배소", "성전께로"},
    {"성전까지", "성전", "예배소", "예배소까지"},
    {"성전부터", "성전", "예배소", "예배소부터"},
    {"성전처럼", "성전", "예배소", "예배소처럼"},
    {"성전보다", "성전", "예배소", "예배소보다"},
    {"성전까닭", "성전", "예배소", "성전까닭"},
    {"성전들", "성전", "예배소", "예배소들"},
    {"성전의 뜰", "성전", "예배소", "예배소의 뜰"},
    {"성전의로", "성전", "예배소", "성전의로"},
    {"성전도", "성전", "예배소", "예배소도"},
    {"성전, 그리고", "성전", "예배소", "예배소, 그리고"},
    {"이것이 성전", "성전", "예배소", "이것이 예배소"},
    {"성전인 곳", "성전", "예배소", "성전인 곳"},
    {"성전인가", "성전", "예배소", "성전인가"},
    {"성전성전", "성전", "예배소", "성전성전"},
    {"성전 성전은 성전을", "성전", "예배소", "예배소 예배소는 예배소를"},
    // A longer protected rendering beginning at the match keeps it.
    {"성전 터에", "성전", "예배소", "성전 터에", "성전 터"},
    {"성전에 성전 터에", "성전", "예배소", "예배소에 성전 터에", "성전 터"},
    // Nothing to do.
    {"성", "성", "예배소", "성"},
    {"하늘 아래", "성전", "예배소", "하늘 아래"},
    {"", "성전", "예배소", ""},
    {"성전은", "성전", "성전", "성전은"},
    // Metacharacters in the rendering are literal.
    {"(주)는 좋다", "(주)", "주식회사", "주식회사는 좋다"},
    {"x a+b를 보라 aab를", "a+b", "ab합", "x ab합을 보라 aab를"},
    {"경로 a\\b가 있다", "a\\b", "c", "경로 c가 있다"},
    {"값 $$는", "$$", "달러", "값 달러는"},
    {"[주]를", "[주]", "주님", "주님을"},
    {"\\", "\\", "역", "\\"},
    // Code points beside a match, never half of one.
    {"😀성전은😀", "성전", "예배소", "😀예배소는😀"},
    {"성전😀", "성전", "예배소", "예배소😀"},
    {"성전이😀", "성전", "예배소", "예배소가😀"},
    {"성전\u1100", "성전", "예배소", "예배소\u1100"},
    {"\u1109\u1165\u11BC\u110C\u1165\u11AB은", "성전", "예배소", "\u1109\u1165\u11BC\u110C\u1165\u11AB은"},
    {"성전\u110B\u1173\u11AB", "성전", "예배소", "예배소\u110B\u1173\u11AB"},
    // Spaces-only renderings are only text to the swap; callers drop them.
    {"가,  ,나", "  ", "공백", "가,공백,나"},
};

class SwapCases : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapCases, GivesItsText) {
    const SwapCase& c = GetParam();
    QSet<QString> guarded;
    if (*c.guarded) guarded.insert(u8(c.guarded));
    guarded.insert(u8(c.replacement));
    EXPECT_EQ(_swap(u8(c.text), u8(c.old), u8(c.replacement), guarded), u8(c.expected)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(ParticleSwap, SwapCases, ::testing::ValuesIn(kCases));

// The 이 slot before a copula or connective ending: after a word with a final consonant it stays 이
// whatever the new word ends in; after one without, the copula stays before the endings the rule
// lists and the slot is no particle of the old word before 란 and 든.
TEST(ParticleSwapCopula, TheIiSlotBeforeEachEndingInBothDirections) {
    const QString endings = u8("나며고다라여시요었니므란든");
    ASSERT_EQ(endings.size(), 13);
    for (const QChar s : endings) {
        const QString tail = QStringLiteral("이") + s + QStringLiteral(" 끝");
        EXPECT_EQ(_swap(u8("성전") + tail, u8("성전"), u8("예배소"), {}), u8("예배소") + tail) << s;
        EXPECT_EQ(_swap(u8("성전") + tail, u8("성전"), u8("교회당"), {}), u8("교회당") + tail) << s;
        const bool listed = s != u'란' && s != u'든';
        EXPECT_EQ(_swap(u8("예배소") + tail, u8("예배소"), u8("성전"), {}),
                  (listed ? u8("성전") : u8("예배소")) + tail)
            << s;
    }
    // 자 continues a copula only after a word without a final consonant.
    EXPECT_EQ(_swap(u8("예배소이자 집"), u8("예배소"), u8("성전"), {}), u8("성전이자 집"));
    EXPECT_EQ(_swap(u8("성전이자 집"), u8("성전"), u8("예배소"), {}), u8("성전이자 집"));
}

TEST(ParticleSwapLong, AHundredThousandCharactersAreAllReplaced) {
    const QString unit = u8("성전은 ");
    const QString done = u8("예배소는 ");
    QString text;
    QString expected;
    for (int i = 0; i < 25000; ++i) {
        text += unit;
        expected += done;
    }
    ASSERT_EQ(text.size(), 100000);
    EXPECT_EQ(_swap(text, u8("성전"), u8("예배소"), {u8("성전 터")}), expected);
}

// python3's unicodedata gives the final consonant of every syllable.
TEST(ParticleSwapFinals, BatchimAndRieulOfEverySyllableAsPythonDecomposesThem) {
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import unicodedata,sys\n"
                             "out=[]\n"
                             "for c in range(0xAC00,0xD7A4):\n"
                             "  d=unicodedata.normalize('NFD',chr(c))\n"
                             "  out.append('r' if len(d)==3 and d[2]=='\\u11af' else ('b' if len(d)==3 else '-'))\n"
                             "sys.stdout.write(''.join(out))\n")});
    ASSERT_TRUE(py.waitForFinished(120000)) << "python3 is needed";
    const QByteArray flags = py.readAllStandardOutput();
    ASSERT_EQ(flags.size(), 11172);
    int finals = 0;
    for (int i = 0; i < flags.size(); ++i) {
        const QString word = u8("가") + QChar(char16_t(0xAC00 + i));
        ASSERT_EQ(_batchim(word), flags.at(i) != '-') << i;
        ASSERT_EQ(_rieul(word), flags.at(i) == 'r') << i;
        finals += flags.at(i) != '-';
    }
    EXPECT_EQ(finals, 11172 - 399);
    for (const QString& other : {QString(), u8("a"), u8("성전1"), u8("성전)"), u8("😀"), u8("\u11AF"), u8("ᄀ")}) {
        EXPECT_FALSE(_batchim(other)) << other;
        EXPECT_FALSE(_rieul(other)) << other;
    }
}

// node runs the pattern as written, with ECMAScript's "$"; our matches and captures are its.
TEST(ParticleSwapPattern, MatchesAndCapturesAreThoseOfNode) {
    QJsonArray cases;
    QList<std::pair<QString, QString>> inputs;
    for (const SwapCase& c : kCases) inputs.push_back({u8(c.text), u8(c.old)});
    inputs.push_back({u8("성전\n성전은\n"), u8("성전")});
    inputs.push_back({u8("성전으로도 성전로 성전와 성전과는 성전이란"), u8("성전")});
    inputs.push_back({u8("주의 (주)의 (주) (주)-"), u8("(주)")});
    inputs.push_back({u8("Temple temple 성전Temple"), u8("Temple")});
    for (const auto& [text, old] : inputs) cases.append(QJsonArray{text, old});

    const QString dir = TempHome::current()->path();
    const QString casesPath = QDir(dir).filePath(QStringLiteral("swap_cases.json"));
    QFile f(casesPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(cases).toJson());
    f.close();
    const QString script = QStringLiteral(
        "const fs=require('fs');const cases=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
        "const esc=s=>s.replace(/[.*+?^${}()|[\\]\\\\\\/-]/g,'\\\\$&');"
        "const out=cases.map(([t,o])=>{const re=new RegExp('(?<![가-힣A-Za-z\\\\-])'+esc(o)+"
        "'(?:(으로|로|은|는|이|가|을|를|과|와)|(?=$|[^가-힣\\\\-]|[의에께도만까부처보며고라여야요서들인]))','g');"
        "const ms=[];let m;while((m=re.exec(t))!==null){ms.push([m.index,m[0].length,m[1]===undefined?null:m[1]]);}"
        "return ms;});process.stdout.write(JSON.stringify(out));");
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), script, casesPath});
    ASSERT_TRUE(node.waitForFinished(60000)) << "node is needed";
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    ASSERT_EQ(expected.size(), inputs.size());
    int total = 0;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const auto& [text, old] = inputs.at(i);
        QJsonArray ours;
        QRegularExpressionMatchIterator it = srSwapPattern(old).globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            ours.append(QJsonArray{m.capturedStart(0), m.capturedLength(0),
                                   m.hasCaptured(1) ? QJsonValue(m.captured(1)) : QJsonValue(QJsonValue::Null)});
        }
        EXPECT_EQ(ours, expected.at(i).toArray()) << text << " / " << old;
        total += ours.size();
    }
    EXPECT_GT(total, 60);
}

// The matches found without the engine are the pattern's own, on random texts of the renderings,
// the particles and the characters its classes and lookahead tell apart, the syllable block's
// edges among them.
TEST(ParticleSwapPattern, MatchesWithoutTheEngineAreThePatterns) {
    const QString alphabet = u8("성전은는이가을를과와으로의에께도만까부처보며고라여야요서들인대aZz- \n1(주)ㄱ\u1100가힣\uD7A4\uABFF");
    const QStringList olds{u8("성전"), u8("전성"), u8("성성"), u8("은은"), u8("로로"), u8("(주)"), u8("a-"), u8("a a"), u8("가힣")};
    const QStringList words = olds + QStringList{u8("으로"), u8("이며"), u8("과의"), u8("인가")};
    // A refused place and one that overlaps it and is taken.
    const QStringList fixed{u8("za a a"), u8("성성성 성성"), u8("성전성전")};
    QRandomGenerator rng(11);
    int total = 0;
    for (int round = 0; round < 2000 + fixed.size(); ++round) {
        QString text = round < fixed.size() ? fixed.at(round) : QString();
        const int length = round < fixed.size() ? 0 : int(rng.bounded(12));
        for (int i = 0; i < length; ++i)
            text += rng.bounded(2) ? words.at(int(rng.bounded(int(words.size()))))
                                   : QString(alphabet.at(int(rng.bounded(int(alphabet.size())))));
        for (const QString& old : olds) {
            QStringList ours;
            for (const SrSwapMatch& m : srSwapMatches(text, old))
                ours << QStringLiteral("%1+%2:%3").arg(m.start).arg(m.end - m.start).arg(m.particle.toString());
            QStringList pattern;
            QRegularExpressionMatchIterator it = srSwapPattern(old).globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                pattern << QStringLiteral("%1+%2:%3").arg(m.capturedStart(0)).arg(m.capturedLength(0)).arg(m.captured(1));
            }
            ASSERT_EQ(ours, pattern) << text << " / " << old;
            total += int(ours.size());
        }
    }
    EXPECT_GT(total, 500);
}

} // namespace
} // namespace zelvora::test
