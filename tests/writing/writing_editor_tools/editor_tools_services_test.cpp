/*
 * Checks the services behind the writing editor's tools: the built-in Korean rewrite table, the
 * interface texts, literal search, the find history, the correction scan, the stored user lists
 * and file import. Each test starts on fresh in-memory preferences with the locale set to en, so
 * what one test stores is not there for the next. The table tests pin row order and row counts,
 * and the scan tests build on those numbers. Expected scan counts are compared with the plain text
 * search, which ties the two services to the same rule for overlaps. Import goes through real
 * files in a temporary directory that belongs to the running test.
 */
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/glossary/user_term_dict.h"
#include "services/settings/l10n_service.h"
#include "services/writing/find_history_service.h"
#include "services/writing/korean_correction_service.h"
#include "services/writing/my_writings_service.h"
#include "services/writing/writing_text_search.h"
#include "services/writing/writing_transfer_service.h"
#include "support/temp_home.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The source texts of the rows in use, in table order.
const QString kSourcesInUse = QStringLiteral(R"(에서의|가거라|가끔식|가끔씩|가치치기된|갈구하는|감촉|감춰진|개별로|개인 소장|거대한|격량|경악을 금치 못하다|계속되는|계절|곤란한데요|과시|교체|구입해서|귀가|규칙|규칙있는|그날 이후|그럼에도|극히|근엄한|기다릴께|기쁨의 환성을 올렸다|기억에 없다|기차의 의자에|긴 휴식|끈질기게|낙엽|난처해졌군|노부부|농락|뇌성|능선|다녀올께|다소|단어|단호하게|단호한|당도|당도하다|당황하고 말았다|댓가|도달하기|도심|독서|독후감|돌발적인|동의하는|되어져서|두 아이를 향해서|두세명|만들어진|만류|매연|매일|매일매일|매일밤|매표소|먹거라|며칠 후|모아지면|목격한|무고한|무려|무력함|무료하다|무명화가|문명사회에서의|물음을 던졌기|미래|미세한|미소를|미소짓다|박수치며|발생하다|발생하다|발신인|방황하다|변화하고|별도|부근|부방 입구|부상을 입었다|부엌 어귀|부지|부착하도록|분담해서|불가사의한|불과|불신의 양상|불확실하게|비명|비애|비하면|비해|상상력을 발휘해|색색가지|생의 의지로|서서히|서점|석양빛|석양이|성장하기|성장한|세속의|소개하는|소박한|소유하고|쇼핑하고|수영|수용되고|수평으로|수호해 주는|순간식에|순간적으로|순서|순식간에|스릴 있는|스케치를 하기|습관|시선|식구끼리|식탁|신경질|실(實)로|실로|쓰레기용|쓰여진|아침식사|아침식사부터|악취|악화 되어 갔습니다|안고 있어 주지|안도감|안도의|안식처|암담한|애매한|어쨌든|언어를 사용하지|엄습하는|엄습하다|에서의|에컨데|여념이 없다|여백|여하튼|역활|연유|연일|영구보존|오거라|오염된|완쾌|왜곡하면서|외에도|요절한|용모를|우기|우왕좌왕|원래|위대한|위축되다|위축되다|유리가 끼워진|유혹하는|응시|응시한|응시했다|의미심장|의미심장한|의아한|의아해하는|의아했는데|의외|의외라는|의외로|이구동성|이목이 집중되는|이쯤에 이르면|이탈|이해되지 않는|이해시키면|인간의 생명|인간적인|인원수|일렬|일시에|일제히|입력시키다|자녀|작업 도중에 곤란한 일|잡목림|장소|잦게|재밌어요|재음미하면서|적절한|적중하여|전방|전율했습니다|전해져 오고|절호|점차|정면|정색|정원|조립|졸지에|종자|죄책감에|주방|주변|주위|중앙|즉시|지금으로부터|지상|지상은|지칭하는|지칭하여|진척되다|질르다|질적 향상에|집요하게|집의 내부|차원에 있어서|착각을 하고|착각했지|찬사|창백하고|천연의|첨가 되어|청소작업을 실시합니다|체념하고|초원|촉감|최대 한도로|최대한도로|최선을 다해서|충혈|침묵을 지켰다|침묵을 지키다|쾌히|타올|통과해|파악하는|표출시키고|피곤해요|피곤해지는 것 같다|하나하나로부터|하늘을 향해|하늘향해|함성|항상|해당되는|해변|해변가|해풍|해학적|허사|허탈감|형형색색|호수면 위에는|화제|확인해 보고|환희에 차서|황혼|회상|회색|후에|휴게실|휴식을 취해야|흡족한|흥미있어요|희구하는|희생적인 노력|~~적(的)|간(間)|감(感)|경|등|라고 하면|보다|에 의한|으로 인한|을 통해|의|하여금|후|가능할지|가족|가족간에|간(間)|감(感)|감각적|감각적이고|감동적이고|감상|감탄|것의|격리|결정적|경쟁적으로|계속|고대의|곤혹스럽군|과거의|관통|광채|구성|구실|구입|구조적|군림하게|규칙적인|기법|기억에 남는다|기원하는|긴|긴|나무의|나의|난(나는)|난폭|노골적|단란|당할 자가|대사|대여료|대지|대화를|도전|도전적이고 희생적인|도전하는|도착|도착했다|동시에|동안에|동요|만드셨습니다|만반의|말이란|매번|목조 건물|목초|무렴|미(美)|미행을|및|반려자|배제되었고|베일|본격적인|본질적 가치를 망각해 버린|부정적인|불가능|불구|비교|비교적|비교해|비하여|사망하고|사용해서|상(像)|상호 배반적|상호 배반적일 수도|상황|생명|생명체들이 공유하는|섬광|세 개의 점|세계적인|세워지고|소수|소음|소장|수평적 관계|스타일|시각으로|시도|식(式)|식으로|신경|실린|심장|아빠|애매하게|액자|어머니로서의|어제의 계속이지|에게서|연발|오염으로 감염된|완고|완만하게|외|외부적 차이로|우아하다|우애|우울하고 고독한|원시적인|위치|음성|음악적 발생과 원시적인|의기양양|의기양양|의미|의식치|의지|의태어|의향|이국땅|이물질이 전혀 없는|이미|이외|이용해서|이율 배반적|이해하다|일반적으로|일본의 국가적|입구|있는 바에 의하면|자가(者)|자세를|자학하지 말게|작업|잡초|장식|적응|적중|전혀|전형적인|정계로 진출할|정치적 통제|정확한 통찰력|제대로 설득|조립|조명되는|조직적이고|주인공 외엔|중경상자|지양되어야|지위|직관적인|진척|집중하여|차이와|차임벨|차질|체류|초라한 나목|초래|초래|초록|총애|최선|최선을 다하면|추억|충돌|취해|침묵|타개|타개|투하된|특히|파열|폐허의|포기|폭소|폭풍의 계절|표정|표정으로|표정을|하아|해소|해체|향하는|향한|향해|향했다|향했습니다|현관문|현기증|형제간의 의가|황폐해진|회고사|후|후, 이후|힘을 합해서)");

// Gives each test new preferences, an en locale and a directory of its own. The directory and its
// files go when the fixture object is destroyed after the test.
class EditorToolsServices : public ::testing::Test {
  protected:
    // The preferences are replaced before the localisation service is touched, so whatever that
    // service stores or reads here goes to the new in-memory instance. ASSERT_TRUE in SetUp keeps
    // the test body from running when there is no directory to write to.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ASSERT_TRUE(dir.isValid());
    }
    // Writes bytes under name and returns the full path. The file is closed when f goes out of
    // scope, so the content is on disk before the caller opens it. A second call with the same
    // name replaces the content. The check is an EXPECT because gtest's ASSERT macros work only in
    // functions that return void.
    QString put(const QString& name, const QByteArray& bytes) const {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    QTemporaryDir dir;
};

// Pins the table by position as well as by content: a row that is inserted, removed or moved
// shifts the ones after it and fails here. Changing the table means changing the row numbers and
// counts in this test too.
TEST_F(EditorToolsServices, BuiltinTableHoldsItsBlocksInOrder) {
    const QList<RewriteEntry>& rows = KoreanCorrectionService::builtinRewriteDict();
    ASSERT_EQ(rows.size(), 516);
    EXPECT_TRUE(KoreanCorrectionService::builtinRewriteText().startsWith(QStringLiteral("출발어,도착어,분류,비고\n")));
    // The blocks are contiguous: indices 0 to 281 are 안전자동 (282 rows), 282 to 494 are 문맥한정 (213
    // rows) and 495 to 515 are 제외 (21 rows). Messages print i + 1, so a reported row 283 is index
    // 282, the first of the second block.
    for (int i = 0; i < 516; ++i) {
        const QString expected = i < 282 ? QStringLiteral("안전자동") : i < 495 ? QStringLiteral("문맥한정") : QStringLiteral("제외");
        EXPECT_EQ(rows[i].category, expected) << "row " << i + 1;
        EXPECT_FALSE(rows[i].to.isEmpty()) << "row " << i + 1;
    }
    // The list is joined with a bar because a source may itself hold a comma, as its last one, "후,
    // 이후", does. It covers the first two blocks, 282 + 213 = 495 sources. Repeated sources are
    // kept as separate items, since the comparison goes index by index.
    const QStringList sources = kSourcesInUse.split(QLatin1Char('|'));
    ASSERT_EQ(sources.size(), 495);
    for (int i = 0; i < 495; ++i) EXPECT_EQ(rows[i].from, sources[i]) << "row " << i + 1;
    // The first two excluded rows share one source, so equal sources must not be merged in this
    // block either.
    const QStringList excluded{QStringLiteral("관상가"), QStringLiteral("관상가"), QStringLiteral("관상의 대상")};
    for (int i = 0; i < excluded.size(); ++i) EXPECT_EQ(rows[495 + i].from, excluded[i]);
    EXPECT_EQ(rows[515].from, QStringLiteral("후자"));

    // One row checked in full. The row number counts from 1, so the loop below subtracts 1 before
    // indexing.
    struct Telling {
        int row;
        const char* from;
        const char* to;
        const char* note;
    };
    // The picks cover the cases a bulk edit would most easily disturb: the same source with
    // different renderings (rows 1 and 148), the same pair listed twice (295 and 493),
    // alternatives joined by a slash (104 and 287), and rows whose rendering equals their source
    // (such as 21 and 32), which must stay in the table although a scan does not report them.
    const std::vector<Telling> telling = {
        {1, "에서의", "에서", "구조 군더더기 제거"},
        {148, "에서의", "의", "중복(위 항목과 동일)"},
        {104, "서서히", "조금씩 / 천천히", "안전"},
        {287, "등", "들 / 따위", "등 처리 통일안(들/따위 중 문맥 선택). 원본 3종(들·따위·,따위) 병합"},
        {283, "~~적(的)", "적 빼기", "위험: 전부 빼면 오역. ⑦·⑩과 중복, 문맥 한정"},
        {293, "의", "의 생략", "위험: '의' 일괄삭제 금지. 남발 시만"},
        {295, "후", "뒤", "단음절(후보·이후 등 주의)"},
        {493, "후", "뒤", "단음절(중복)"},
        {494, "후, 이후", "뒤", "단음절 주의"},
        {21, "규칙", "규칙", "유지"},
        {32, "끈질기게", "끈질기게", "유지"},
        {89, "부엌 어귀", "부엌 어귀", "[교정] 원본 '부방 입구→부엌 어귀'"},
        {127, "식구끼리", "식구끼리", "유지"},
        {158, "오염된", "오염된", "유지"},
        {211, "정색", "정색", "유지"},
    };
    for (const Telling& t : telling) {
        const RewriteEntry& e = rows[t.row - 1];
        EXPECT_EQ(e.from, QString::fromUtf8(t.from)) << t.row;
        EXPECT_EQ(e.to, QString::fromUtf8(t.to)) << t.row;
        EXPECT_EQ(e.note, QString::fromUtf8(t.note)) << t.row;
    }
    // The rows with commas are written quoted, as the table's readers expect.
    const QString text = KoreanCorrectionService::builtinRewriteText();
    // Only the field with a comma is quoted. Unquoted, "후, 이후" would split into two fields and
    // push the rendering, category and note one column to the right.
    EXPECT_TRUE(text.contains(QStringLiteral("\n\"후, 이후\",뒤,문맥한정,단음절 주의\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(",\"위험: 전부 빼면 오역. ⑦·⑩과 중복, 문맥 한정\"\n")));
}

// Guards against a key that was added to one language table and forgotten in the other. A new text
// of the tools has to be added to this list to be covered.
TEST_F(EditorToolsServices, EveryTextOfTheToolsIsInBothTables) {
    // Adjacent literals are joined before the split, so each piece but the last ends in a space.
    // Without it, the last key of one line and the first of the next would become one unknown key.
    const QStringList keys = QStringLiteral(
        "commonCut commonCopy commonPaste commonSelectAll ctxSearchGoogle ctxSearchNaver ctxSearchTavirLib ctxSearchTavirOrg "
        "ctxSearchOcean ctxGoogleTranslate ctxSendToDoc1 ctxSendToDoc2 frFind frReplace frHistory frCase frNext frReplaceOne "
        "frReplaceAll frToDict commonClose frNoMatch frReplacedN frToDictEmpty frRegistered correctionListTitle rdDictSourceLabel "
        "wtRewriteDict rdSourceUserTerm rdNewTermDict rdDeleteTermDictConfirm wepNoCorrections wepDetecting commonDelete "
        "wpCountPlaces wepConvert wepKeep rdTermDictName commonCancel commonAdd editorImportFile editorImportEmpty "
        "editorImportToCurrent editorImportAsNew commonExport aiChatPdfPrint readerEmptyExport aiChatPdfPrintFailed "
        "readerExportDone commonOk").split(QLatin1Char(' '));
    // Read from the tables themselves: a lookup would fall back to the other language.
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("ko")}) {
        const auto table = JsonText::parse(AssetBundle::loadText(QStringLiteral("assets/i18n/%1.json").arg(code)));
        ASSERT_TRUE(table.is_object());
        for (const QString& key : keys) {
            // The pointer is null when the key is absent, so it is tested before the type and the
            // content. An empty string counts as missing, since it would show as a blank label.
            const auto* value = JsonText::member(table, key.toStdString().c_str());
            EXPECT_TRUE(value && value->is_string() && !value->get<std::string>().empty()) << code.toStdString() << " " << key.toStdString();
        }
    }
    // The locale is en at this point, so a Korean result shows that the code passed in decides the
    // language. The named parameter fills its placeholder: n = 2 gives a text that starts with 2.
    EXPECT_EQ(L10nService::instance().tFor(QStringLiteral("ko"), QStringLiteral("frReplacedN"), {{QStringLiteral("n"), 2}}), QStringLiteral("2곳을 바꿨습니다"));
    EXPECT_EQ(L10nService::instance().tFor(QStringLiteral("en"), QStringLiteral("wpCountPlaces"), {{QStringLiteral("a0"), 3}}), QStringLiteral("3 places"));
}

TEST_F(EditorToolsServices, MatchesAreLiteralAndNeverOverlap) {
    // One search: the offsets in found are where each match starts, in QString's UTF-16 units and
    // in ascending order.
    struct Case {
        QString text, query;
        bool caseSensitive;
        QList<int> found;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("aaaa"), QStringLiteral("aa"), false, {0, 2}},
        {QStringLiteral("word Word WORD"), QStringLiteral("Word"), false, {0, 5, 10}},
        {QStringLiteral("word Word WORD"), QStringLiteral("Word"), true, {5}},
        {QStringLiteral("a.b a*b a.b"), QStringLiteral("a.b"), false, {0, 8}},
        {QStringLiteral("(x)+[y]"), QStringLiteral("+["), false, {3}},
        {QStringLiteral("a word, words"), QStringLiteral(" word "), false, {}},
        {QStringLiteral("a word here"), QStringLiteral(" word "), false, {1}},
        {QStringLiteral("anything"), QString(), false, {}},
        {QStringLiteral("에서의 에서의"), QStringLiteral("에서의"), true, {0, 4}},
        // A letter whose lower case is longer keeps the document's offsets.
        {QStringLiteral("\u0130x \u0130x"), QStringLiteral("x"), false, {1, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WritingTextSearch::matches(c.text, c.query, c.caseSensitive), c.found) << c.text.toStdString() << " / " << c.query.toStdString();
}

// pushed takes a list and returns the new one, so it can be checked without preferences. Only
// store and load, at the end, go through them.
TEST_F(EditorToolsServices, HistoryKeepsFifteenNewestFirst) {
    QStringList h;
    // Sixteen entries go into a list that holds fifteen: q16 ends up first and q1 drops out, which
    // leaves q2 last.
    for (int i = 1; i <= 16; ++i) h = FindHistoryService::pushed(h, QStringLiteral("q%1").arg(i));
    ASSERT_EQ(h.size(), 15);
    EXPECT_EQ(h.first(), QStringLiteral("q16"));
    EXPECT_EQ(h.last(), QStringLiteral("q2")) << "the oldest went";
    // A query already in the list moves to the front instead of appearing twice, so the list stays
    // at fifteen and nothing else is lost.
    h = FindHistoryService::pushed(h, QStringLiteral("q9"));
    EXPECT_EQ(h.first(), QStringLiteral("q9"));
    EXPECT_EQ(h.count(QStringLiteral("q9")), 1);
    // A blank query leaves the list as it was. Other queries are trimmed before they are stored
    // and compared.
    EXPECT_EQ(FindHistoryService::pushed(h, QStringLiteral("  ")), h);
    EXPECT_EQ(FindHistoryService::pushed({}, QStringLiteral(" word ")), QStringList{QStringLiteral("word")});
    EXPECT_EQ(FindHistoryService::pushed({QStringLiteral("Word")}, QStringLiteral("word")),
              (QStringList{QStringLiteral("word"), QStringLiteral("Word")}))
        << "equal means exactly equal";
    FindHistoryService::store(h);
    EXPECT_EQ(FindHistoryService::load(), h);
    // A stored value that cannot be read as a list gives an empty history, so a damaged preference
    // costs the old queries but does not stop the find bar's service from loading.
    Preferences::instance().setString(FindHistoryService::key(), QStringLiteral("not a list"));
    EXPECT_TRUE(FindHistoryService::load().isEmpty());
}

// Entries do not consume text from one another: a stretch matched by a long source still counts
// for a shorter source inside it.
TEST_F(EditorToolsServices, ScanCountsEachEntryOnItsOwn) {
    // The 21 rows of the 제외 block are left out, which takes the 516 table rows down to 495. No
    // user entries are stored at this point, so these are the built-in rows alone.
    const QList<RewriteEntry> entries = KoreanCorrectionService::loadEntries(QStringLiteral("rewrite"), QStringLiteral("ko"), {});
    ASSERT_EQ(entries.size(), 495);
    // 에서의 stands twice, once inside 문명사회에서의 and once in 도시에서의. Both rows with that source
    // therefore report 2, while the longer 문명사회에서의 reports its own 1. 후 stands once, and 규칙 is
    // there to show that its row, which maps the word to itself, gives no hit.
    const QString text = QStringLiteral("문명사회에서의 삶과 도시에서의 밤, 며칠 후 규칙을 지켰다.\n");
    const QList<CorrectionHit> hits = KoreanCorrectionService::scan(entries, text, {});
    QStringList seen;
    // Each hit is flattened to source→rendering:count, so that order, pairs and counts can be
    // checked as plain strings.
    for (const CorrectionHit& h : hits) seen << h.from + QStringLiteral("→") + h.to + QStringLiteral(":") + QString::number(h.count);
    EXPECT_EQ(seen.first(), QStringLiteral("에서의→에서:2"));
    EXPECT_TRUE(seen.contains(QStringLiteral("에서의→의:2")));
    EXPECT_TRUE(seen.contains(QStringLiteral("문명사회에서의→문명사회의:1")));
    EXPECT_TRUE(seen.contains(QStringLiteral("후→뒤:1")));
    EXPECT_EQ(seen.count(QStringLiteral("후→뒤:1")), 2) << "the two equal rows both hit";
    // Hits keep the order of the entries, so row 1 comes before row 148 although both have the
    // same source and count.
    EXPECT_TRUE(seen.indexOf(QStringLiteral("에서의→에서:2")) < seen.indexOf(QStringLiteral("에서의→의:2")));
    for (const CorrectionHit& h : hits) EXPECT_NE(h.from, QStringLiteral("규칙")) << "a rendering equal to its source";
    // The third argument holds keys of pairs to leave out. The key is built from source and
    // rendering, so one key removes both equal 후→뒤 rows, whereas another rendering of the same
    // source would have a different key.
    const QList<CorrectionHit> kept = KoreanCorrectionService::scan(entries, text, {KoreanCorrectionService::hitKey(QStringLiteral("후"), QStringLiteral("뒤"))});
    for (const CorrectionHit& h : kept) EXPECT_FALSE(h.from == QStringLiteral("후") && h.to == QStringLiteral("뒤"));
    // A rendering that ends in 생략 is an instruction to drop the word, so the replacement is empty,
    // even with a trailing space. Alternatives joined by a slash come back whole, and no choice is
    // made between them.
    EXPECT_EQ(KoreanCorrectionService::replacementFor(QStringLiteral("의 생략 ")), QString());
    EXPECT_EQ(KoreanCorrectionService::replacementFor(QStringLiteral("들 / 따위")), QStringLiteral("들 / 따위"));
}

// Holds the scan to the results of WritingTextSearch::count, source by source. A change to the
// overlap rule in one of the two has to be made in the other.
TEST_F(EditorToolsServices, ScanCountsAsAPlainSearchDoes) {
    // Overlapping and repeated sources, surrogate pairs and sources at the very end.
    const QString text = QStringLiteral("aaaaa abab aba \U0001F600\U0001F600x 의의의 끝의");
    QList<RewriteEntry> entries;
    // The sources include prefixes of one another, ones that end where the text ends, one made of
    // a surrogate pair and two that do not occur: "zzz", and "aaaaaa", which is one letter longer
    // than the run of five. Each source is listed once, because the hash below is keyed by source
    // and a repeat would overwrite its count.
    for (const char* from : {"a", "aa", "aaa", "aba", "ab", "b", "\U0001F600", "\U0001F600x", "의", "의의", "끝의", "의 ", "zzz", "aaaaaa"})
        entries << RewriteEntry{QString::fromUtf8(from), QStringLiteral("~"), QStringLiteral("안전자동"), QString()};
    const QList<CorrectionHit> hits = KoreanCorrectionService::scan(entries, text, {});
    QHash<QString, int> counted;
    for (const CorrectionHit& h : hits) counted[h.from] = h.count;
    // A source without a hit is not in the hash, and value then gives 0, which matches a plain
    // search that finds nothing.
    for (const RewriteEntry& e : entries) EXPECT_EQ(counted.value(e.from), WritingTextSearch::count(text, e.from)) << e.from.toStdString();
    // In "aaaaa" the first match covers 0 to 2 and the search resumes at 3, where only two letters
    // remain, so the count is 1 and not 3.
    EXPECT_EQ(counted.value(QStringLiteral("aaa")), 1);
    EXPECT_EQ(counted.value(QStringLiteral("aba")), 2) << "abab aba: the second starts inside the first's end";
    EXPECT_EQ(counted.value(QStringLiteral("의의")), 1);
}

// The built-in rows are Korean, so under en the result must equal the user's own list. The loop
// then looks for the category of the table's first block, which would show that built-in rows had
// leaked in.
TEST_F(EditorToolsServices, OtherLanguagesGetOnlyTheUsersEntries) {
    const QList<RewriteEntry> en = KoreanCorrectionService::loadEntries(QStringLiteral("rewrite"), QStringLiteral("en"), {});
    EXPECT_EQ(en, loadUserRewriteEntries(QStringLiteral("en")));
    for (const RewriteEntry& e : en) EXPECT_NE(e.category, QStringLiteral("안전자동"));
}

// Stored lists are read back as text that may be anything, so damage must cost only the user's
// entries: the built-in rows and dictionaries have to stay usable.
TEST_F(EditorToolsServices, BadStoredListsCountAsNone) {
    const QString key = _userRewriteKeyFor(QStringLiteral("ko"));
    const QString termKey = _userTermKeyForId(QStringLiteral("ko"), QStringLiteral("default"));
    // Four kinds of damage: text that is not JSON, an object where a list belongs, items that are
    // not objects, and an object without a source. In each case the term dictionary loads as
    // empty.
    for (const char* stored : {"not json", "{\"from\":\"a\"}", "[1, null]", "[{\"to\":\"b\"}]"}) {
        _dictPut(Preferences::instance(), termKey, QString::fromUtf8(stored));
        EXPECT_TRUE(KoreanCorrectionService::loadEntries(QStringLiteral("userterm"), QStringLiteral("ko"), QStringLiteral("default")).isEmpty()) << stored;
    }
    _dictPut(Preferences::instance(), _userTermRegKey(QStringLiteral("ko")), QStringLiteral("{broken"));
    EXPECT_EQ(listUserTermDicts(QStringLiteral("ko")).first().id, QStringLiteral("default")) << "the built-ins stay listed";
    // The damaged value now sits under the rewrite key, and 495 means that exactly the built-in
    // rows in use are left. The term dictionary still holds the last bad value of the loop above,
    // so it is read again beside a damaged rewrite list.
    for (const char* stored : {"not json", "{\"from\":\"a\"}", "[1, \"x\", null]", "[{\"to\":\"b\"}]", "[{\"from\":\"\",\"to\":\"b\"}]"}) {
        _dictPut(Preferences::instance(), key, QString::fromUtf8(stored));
        const QList<RewriteEntry> list = KoreanCorrectionService::loadEntries(QStringLiteral("rewrite"), QStringLiteral("ko"), {});
        EXPECT_EQ(list.size(), 495) << stored;
        const QList<RewriteEntry> term = KoreanCorrectionService::loadEntries(QStringLiteral("userterm"), QStringLiteral("ko"), QStringLiteral("default"));
        for (const RewriteEntry& e : term) EXPECT_FALSE(e.from.isEmpty());
    }
    // Wrong types never give an entry without a source.
    _dictPut(Preferences::instance(), key, QStringLiteral(R"([{"from":7,"to":[1]},{"from":{},"to":null}])"));
    // Only the source is checked. Whether a number such as 7 is dropped or turned into text is
    // left open, but an entry with an empty source must not come out, because there would be
    // nothing to search for.
    for (const RewriteEntry& e : KoreanCorrectionService::loadEntries(QStringLiteral("rewrite"), QStringLiteral("ko"), {}))
        EXPECT_FALSE(e.from.isEmpty());
}

// Registering a known source updates it in place, and an unknown one is added at the end. The
// result is read back under ko, although the save and register calls name no language and the
// locale is en.
TEST_F(EditorToolsServices, RegisteringKeepsAnEntrysPlaceAndNote) {
    saveUserRewriteEntries({RewriteEntry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("안전자동"), QStringLiteral("keep me")},
                            RewriteEntry{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("문맥한정"), QString()}});
    KoreanCorrectionService::registerRewritePair(QStringLiteral("a"), QStringLiteral("z"));
    // An empty rendering is accepted and stored as it is, so a pair can stand for removing the
    // word.
    KoreanCorrectionService::registerRewritePair(QStringLiteral("e"), QString());
    const QList<RewriteEntry> list = loadUserRewriteEntries(QStringLiteral("ko"));
    ASSERT_EQ(list.size(), 3);
    // The rendering changes from b to z and the category becomes 사용자추가, but the place in the list
    // and the note remain. Losing the note would throw away text the user wrote.
    EXPECT_EQ(list[0], (RewriteEntry{QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("사용자추가"), QStringLiteral("keep me")}));
    EXPECT_EQ(list[1].from, QStringLiteral("c"));
    EXPECT_EQ(list[2], (RewriteEntry{QStringLiteral("e"), QString(), QStringLiteral("사용자추가"), QString()}));
}

// Text that cannot be decoded comes back empty instead of with replacement characters, so an
// import does not bring garbled text into a document.
TEST_F(EditorToolsServices, ImportReadsOnlyText) {
    // A file to write and the text expected from it. An empty text on an .rtf name does not mean
    // that nothing is expected: it selects the looser check in the loop.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // 2 MiB of a one-byte letter, so the number of characters read must equal the number of bytes,
    // 2,097,152, and a shortened read would show.
    QByteArray big(2 * 1024 * 1024, 'a');
    // A leading byte order mark is dropped. A lone \xE9, or \xC3 followed by a bracket, is not
    // valid UTF-8 and gives nothing. The binary case passes its length of 7, since a plain C
    // string would end at the first zero byte. In the good RTF the font table's name stays out of
    // the text and \par becomes a line break. The deep case opens 20,000 groups and closes three,
    // so the reader has to get through heavy nesting without running out of stack.
    const std::vector<Case> cases = {
        {"plain.txt", "hello\n한글", QStringLiteral("hello\n한글")},
        {"bom.md", "\xEF\xBB\xBF# Title", QStringLiteral("# Title")},
        {"latin1.txt", "caf\xE9", QString()},
        {"broken.text", "ok \xC3(", QString()},
        {"binary.txt", QByteArray("\x00\x01\x02PNG\x00", 7), QString()},
        {"note.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold}\\par World}", QStringLiteral("Hello bold\nWorld")},
        {"open.rtf", "{\\rtf1 unbalanced {\\b text", QString()},
        {"deep.rtf", QByteArray("{\\rtf1 ") + QByteArray(20000, '{') + "deep" + QByteArray(3, '}'), QString()},
        {"unknown.rtf", "{\\rtf1 \\zzunknown12 plain \\qqq text}", QString()},
        {"empty.txt", "", QString()},
    };
    for (const Case& c : cases) {
        const QString got = WritingTransferService::readImportText(put(QString::fromLatin1(c.name), c.bytes));
        if (QString::fromLatin1(c.name).endsWith(QLatin1String(".rtf")) && c.text.isEmpty()) {
            // Broken RTF gives what text it can, never a failure or a control word.
            EXPECT_FALSE(got.contains(QLatin1Char('\\'))) << c.name;
            continue;
        }
        EXPECT_EQ(got, c.text) << c.name;
    }
    EXPECT_EQ(WritingTransferService::readImportText(put(QStringLiteral("big.txt"), big)).size(), big.size());
    // A path that cannot be read as a file gives empty text and no exception. Null and empty
    // QStrings compare equal, so a caller cannot tell these cases from an empty file by the text
    // alone.
    EXPECT_EQ(WritingTransferService::readImportText(dir.path()), QString()) << "a folder";
    EXPECT_EQ(WritingTransferService::readImportText(dir.filePath(QStringLiteral("missing.txt"))), QString());
}

// Runs the naming, the stored content and the failure path in one folder, so the file count at the
// end covers all three.
TEST_F(EditorToolsServices, ImportAsNewMakesOneInsertAndLeavesNothingWhenWritingFails) {
    const QString folder = dir.filePath(QStringLiteral("writings"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(WritingTransferService::importTitle(QStringLiteral("Notes.md")), QStringLiteral("Notes"));
    // A name with only spaces before the extension has no usable title, so a fixed one takes its
    // place.
    EXPECT_EQ(WritingTransferService::importTitle(QStringLiteral("  .md")), QStringLiteral("Imported"));
    const QString first = WritingTransferService::createImported(folder, QStringLiteral("Notes"), QStringLiteral("line one"));
    // The title is already taken, so a number is added and the first file stays untouched.
    const QString second = WritingTransferService::createImported(folder, QStringLiteral("Notes"), QStringLiteral("two\n"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Notes.qdelta"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Notes (1).qdelta"));
    // The text is stored as a single insert that ends in a line break: one is added to "line one",
    // while "two\n" does not get a second. Both sides are parsed, so spacing in the stored JSON
    // does not matter.
    EXPECT_EQ(JsonText::parse(MyWritingsService::read(first)), JsonText::parse(QStringLiteral(R"([{"insert":"line one\n"}])")));
    EXPECT_EQ(JsonText::parse(MyWritingsService::read(second)), JsonText::parse(QStringLiteral(R"([{"insert":"two\n"}])")));
    // The replacement writer is shared state outside the fixture. It has to be reset with nullptr
    // below, or later tests in the same process would fail to write. EXPECT_THROW lets the test go
    // on after a failure, so the reset is still reached.
    WritingTransferService::setWriterForTests([](const QString&, const QString&) { throw StateError(QStringLiteral("disk full")); });
    EXPECT_THROW(WritingTransferService::createImported(folder, QStringLiteral("Lost"), QStringLiteral("x")), StateError);
    WritingTransferService::setWriterForTests(nullptr);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Lost.qdelta"))));
    // Two files are the two good imports, so the failed one left nothing behind under another name
    // either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

} // namespace
} // namespace zelvora::test
