/*
 * Tests the data side of the book words without opening a page: decoding of the index, word and
 * origin files, the stored edits, and the static functions that list, label and export words. The
 * fixture points the asset root at an empty folder and resets the shared stores, so each test
 * writes just the files it needs before the first load. The stores differ in how they treat
 * failure, and the tests pin that down: a bad index stays empty, a bad word file is read again on
 * the next call, and bad origins wait for the pack to change. Edits live in Preferences as JSON
 * text keyed by book path and then by word.
 */
#include "study_fixture.h"

#include "platform/asset_bundle.h"
#include "services/study/study_book_words.h"
#include "services/study/study_pack.h"
#include "ui/study/tavir_study_book_words_tab.h"

#include <QProcess>
#include <QSignalSpy>

namespace zelvora::test {

inline StudyBookWord bwW(const QString& word, const QString& example = {}, const QString& para = {}) {
    return {word, example, para};
}

// Asset fixtures under a folder of the test's own; every store starts unloaded.
class BwWordsTest : public StudyFixture {
  protected:
    // The new root is in place before the stores are reset, so their next load can't reach the
    // files of an earlier test.
    void SetUp() override {
        StudyFixture::SetUp();
        assets = file("assets-root");
        QDir().mkpath(assets + "/assets/study");
        AssetBundle::setRootFolderForTests(assets);
        QDir(StudyPack::_dir()).removeRecursively();
        studyBookWords().reset();
        studyBookWordEdits().reset();
        _WordEty::resetForTests();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests({});
        studyBookWords().reset();
        studyBookWordEdits().reset();
        _WordEty::resetForTests();
        StudyFixture::TearDown();
    }
    // The key carries its own "assets/" prefix, so "assets/study/word_ety.json" ends up in
    // assets-root/assets/study.
    void asset(const QString& key, const QByteArray& bytes) { writeFile(assets + "/" + key, bytes); }
    // Loads the word origins and waits for them.
    void loadEty(const QByteArray& bytes) {
        asset("assets/study/word_ety.json", bytes);
        // The spy is connected before the load starts so that no signal is missed. A signal that
        // has already come must be checked for first, because wait() would only return true for a
        // further one.
        QSignalSpy spy(&_WordEty::notifier(), &WordEtyNotifier::versionChanged);
        _WordEty::ensure();
        ASSERT_TRUE(!spy.isEmpty() || spy.wait(15000));
    }
    QString assets;
};

// The decoder tells an empty index from a broken one: it returns a value without books for "{}"
// and no value for malformed input. A null title or count falls back to "" or 0 like a missing
// one.
TEST_F(BwWordsTest, TheIndexKeepsFileOrderAndDefaultsAndAnyBadEntryEmptiesIt) {
    const auto index = StudyBookWords::_decodeIndex(
        R"({"books":[{"p":"assets/study/bw/a.json","t":"Tablets","n":1200,"c":"sv"},{"p":"b","t":"Okeb letters","c":"OK"},{"p":"c","t":null,"n":null}]})");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), 3);
    EXPECT_EQ(index->at(0), (StudyBookEntry{"assets/study/bw/a.json", "Tablets", 1200, "sv"}));
    EXPECT_EQ(index->at(1), (StudyBookEntry{"b", "Okeb letters", 0, "OK"}));
    EXPECT_EQ(index->at(2), (StudyBookEntry{"c", "", 0, "ETC"})) << "no group code lists the book under ETC";

    EXPECT_TRUE(StudyBookWords::_decodeIndex("{}")->isEmpty()) << "no books key: an empty index";
    // One wrong entry rejects the whole text, even after good ones. The path must be text, the
    // group code text, and the count a whole number, so both "12" and 1.5 fail.
    const QByteArray bad[] = {"", "not json", "[]", R"({"books":{}})", R"({"books":[1]})",
                              R"({"books":[{"p":"a"},{"p":7}]})", R"({"books":[{"p":"a","n":"12"}]})",
                              R"({"books":[{"p":"a","c":["sv"]}]})", R"({"books":[{"p":"a","n":1.5}]})"};
    for (const QByteArray& text : bad) EXPECT_FALSE(StudyBookWords::_decodeIndex(text)) << text.constData();
}

TEST_F(BwWordsTest, AFailedIndexStaysEmptyForTheRunEvenWhenTheFileAppearsLater) {
    asset("assets/study/bookwords_index.json", R"({"books":[{"p":"x"},"oops"]})");
    awaitTask(studyBookWords().ensureIndex());
    EXPECT_TRUE(studyBookWords().loaded());
    EXPECT_TRUE(studyBookWords().index().isEmpty());
    // The file is sound now, but the failed load already counts as loaded, so ensureIndex()
    // doesn't read it again.
    asset("assets/study/bookwords_index.json", R"({"books":[{"p":"x"}]})");
    awaitTask(studyBookWords().ensureIndex());
    EXPECT_TRUE(studyBookWords().index().isEmpty());
}

TEST_F(BwWordsTest, WordFilesGiveShortEntriesEmptyFieldsAndFailuresAreRetried) {
    const auto words = StudyBookWords::_decodeWords(R"({"w":[["justice","Be just.","12"],["mercy"],["Light","Lo"]]})");
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, (QList<StudyBookWord>{{"justice", "Be just.", "12"}, {"mercy", "", ""}, {"Light", "Lo", ""}}));
    // An entry needs at least its word, and each field must be text: [] and ["a",2] both spoil the
    // file, while a lone ["mercy"] is fine.
    const QByteArray bad[] = {"{", R"({"w":{}})", R"({"w":[[]]})", R"({"w":[["a",2]]})", R"({"w":["a"]})", "[1]"};
    for (const QByteArray& text : bad) EXPECT_FALSE(StudyBookWords::_decodeWords(text)) << text.constData();

    const QString path = "assets/study/bw/one.json";
    // The calls run through one path in order: a failure is not remembered, so the third call
    // reads the repaired file. A success is, so the later empty file is never seen and the size
    // stays 1.
    EXPECT_TRUE(awaitTask(studyBookWords().wordsOf(path)).isEmpty()) << "missing file";
    asset(path, R"({"w":[["a"],)");
    EXPECT_TRUE(awaitTask(studyBookWords().wordsOf(path)).isEmpty()) << "malformed file";
    asset(path, R"({"w":[["a","b","1"]]})");
    EXPECT_EQ(awaitTask(studyBookWords().wordsOf(path)), (QList<StudyBookWord>{{"a", "b", "1"}})) << "the next try reads it";
    asset(path, R"({"w":[]})");
    EXPECT_EQ(awaitTask(studyBookWords().wordsOf(path)).size(), 1) << "a read book is kept";
    EXPECT_TRUE(awaitTask(studyBookWords().wordsOf("../outside.json")).isEmpty());
}

TEST_F(BwWordsTest, OriginsAreLookedUpByTrimmedLowerCaseWordWithTheirPositions) {
    // Odd entries cost only themselves here, unlike in the index: "sea" is no list and counts as
    // absent, while the words around it load. Fractions are cut off, so 1200.9 gives 1200 and an
    // index of 0.7 gives 0, which is Arabic.
    loadEty(R"({"cats":["Arabic","Persian"],"w":{"justice":[0,"from ʿadl",1200.9,"Lane"],"mercy":[1,"raḥma"],
             "lamp":[-1,"x",3,"s"],"star":[2,"y"],"moon":[0.7],"sun":["0","z",4],"sea":"not a list"}})");
    const auto cases = std::vector<std::tuple<QString, bool, QString, QString, qint64, QString>>{
        {"  Justice ", true, "Arabic", "from ʿadl", 1200, "Lane"},
        {"MERCY", true, "Persian", "raḥma", 0, ""},
        {"lamp", true, "", "x", 3, "s"},   // a negative index names no category
        {"star", true, "", "y", 0, ""},    // an index beyond the list names none
        {"moon", true, "Arabic", "", 0, ""},
        {"sun", true, "", "z", 4, ""},     // a text index is no number
        {"sea", false, "", "", 0, ""},
        {"river", false, "", "", 0, ""},
    };
    // The accessors take the optional itself and give "" or 0 when it is empty, so callers needn't
    // check whether the word was found.
    for (const auto& [word, found, cat, ety, cnt, src] : cases) {
        const auto e = _WordEty::of(word);
        EXPECT_EQ(e.has_value(), found) << word.toStdString();
        EXPECT_EQ(_WordEty::cat(e), cat) << word.toStdString();
        EXPECT_EQ(_WordEty::ety(e), ety) << word.toStdString();
        EXPECT_EQ(_WordEty::cnt(e), cnt) << word.toStdString();
        EXPECT_EQ(_WordEty::src(e), src) << word.toStdString();
    }
}

TEST_F(BwWordsTest, AMalformedOriginsFileGivesNoneUntilThePackChangesAndThenLoadsAgain) {
    // The categories must be a list; a plain text makes the whole file fail.
    asset("assets/study/word_ety.json", R"({"cats":"Arabic","w":{}})");
    const int before = _WordEty::version();
    _WordEty::ensure();
    EXPECT_TRUE(QTest::qWaitFor([] { return _WordEty::of("anything") == std::nullopt; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(_WordEty::version(), before) << "a failed load is no new version";
    asset("assets/study/word_ety.json", R"({"cats":["Arabic"],"w":{"justice":[0,"ʿadl",5,"L"]}})");
    // Asking again after a failure does nothing, even with a good file in place. Only the pack's
    // signal below starts a new load, and that raises the version by exactly one.
    _WordEty::ensure();
    QCoreApplication::processEvents();
    EXPECT_FALSE(_WordEty::of("justice")) << "no reload before the pack changes";
    QSignalSpy spy(&_WordEty::notifier(), &WordEtyNotifier::versionChanged);
    Q_EMIT StudyPack::instance().changed();
    ASSERT_TRUE(!spy.isEmpty() || spy.wait(15000));
    EXPECT_EQ(_WordEty::version(), before + 1);
    EXPECT_EQ(_WordEty::cat(_WordEty::of("Justice")), "Arabic");
}

TEST_F(BwWordsTest, EditsAreStoredTrimmedWholeAndAnEmptyBookObjectRemains) {
    StudyBookWordEdits& edits = studyBookWordEdits();
    awaitTask(edits.set("assets/b1", "Justice", "  정의: 공정함  "));
    awaitTask(edits.setTerm("assets/b1", "Justice", " 정의 "));
    awaitTask(edits.set("assets/b2", "mercy", "자비"));
    EXPECT_EQ(edits.of("assets/b1", "Justice"), "정의: 공정함");
    // Origins are looked up without regard to case, but edits are not: "Justice" and "justice"
    // would be two separate entries.
    EXPECT_EQ(edits.of("assets/b1", "justice"), "") << "words keep their case";
    EXPECT_EQ(edits.ofTerm("assets/b1", "Justice"), "정의");
    // Blank text deletes the word's entry after trimming. The book's object stays behind as {},
    // which the stored JSON below shows for both contexts and terms.
    awaitTask(edits.set("assets/b1", "Justice", "   "));
    awaitTask(edits.setTerm("assets/b1", "Justice", ""));
    EXPECT_EQ(edits.of("assets/b1", "Justice"), "");

    const QString stored = Preferences::instance().getString(StudyBookWordEdits::kPref).value_or("");
    const QString terms = Preferences::instance().getString(StudyBookWordEdits::kTermPref).value_or("");
    const QString path = file("edits.json");
    writeFile(path, stored.toUtf8());
    QProcess jq;
    // An outside parser reads the stored text, which proves that it is valid JSON and not merely
    // readable by the code that wrote it. The jq program must be on the path, or this test fails.
    jq.start("jq", {"-c", ".", path});
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(), R"({"assets/b1":{},"assets/b2":{"mercy":"자비"}})");
    writeFile(path, terms.toUtf8());
    jq.start("jq", {"-c", ".", path});
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(), R"({"assets/b1":{}})");

    // Drops the copy in memory, so the value read next can only come from Preferences.
    edits.reset();
    awaitTask(edits.ensureLoaded());
    EXPECT_EQ(edits.of("assets/b2", "mercy"), "자비") << "read back after a restart";
}

TEST_F(BwWordsTest, AWriteBeforeTheFirstReadKeepsEveryStoredEdit) {
    Preferences::instance().setString(StudyBookWordEdits::kPref, R"({"b":{"old":"옛것"}})");
    Preferences::instance().setString(StudyBookWordEdits::kTermPref, R"({"b":{"old":"옛"}})");
    // No load was requested beforehand, so set() has to read the stored edits first. If it wrote
    // only what it had in memory, "old" would be lost. The keys come back sorted, with "new"
    // before "old".
    awaitTask(studyBookWordEdits().set("b", "new", "새것"));
    EXPECT_EQ(studyBookWordEdits().of("b", "old"), "옛것");
    EXPECT_EQ(studyBookWordEdits().ofTerm("b", "old"), "옛");
    EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kPref), R"({"b":{"new":"새것","old":"옛것"}})");
}

// Damaged text is copied to a second key ending in ".bad", but only when the first write is about
// to replace it. Until then the store stays exactly as it was.
TEST_F(BwWordsTest, ADamagedEditStoreIsSetAsideBeforeTheFirstWriteAndWrongMembersAreSkipped) {
    struct Case {
        QString stored;
        QString kept; // what survives the read, as stored after one more edit
    };
    const Case cases[] = {
        {"{not json", R"({"b":{"w":"x"}})"},
        {"[1,2]", R"({"b":{"w":"x"}})"},
        {R"({"b":{"a":"가","n":3},"c":"flat","d":{"e":"마"}})", R"({"b":{"a":"가","w":"x"},"d":{"e":"마"}})"},
    };
    for (const Case& c : cases) {
        // The previous round leaves its ".bad" copy behind, which would make the first check below
        // fail.
        Preferences::instance().remove(StudyBookWordEdits::kPref + ".bad");
        Preferences::instance().setString(StudyBookWordEdits::kPref, c.stored);
        studyBookWordEdits().reset();
        awaitTask(studyBookWordEdits().ensureLoaded());
        EXPECT_FALSE(Preferences::instance().contains(StudyBookWordEdits::kPref + ".bad")) << "reading alone changes nothing";
        EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kPref), c.stored);
        awaitTask(studyBookWordEdits().set("b", "w", "x"));
        EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kPref + ".bad"), c.stored) << c.stored.toStdString();
        EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kPref), c.kept) << c.stored.toStdString();
    }
    // A sound store is never set aside.
    Preferences::instance().remove(StudyBookWordEdits::kTermPref + ".bad");
    Preferences::instance().setString(StudyBookWordEdits::kTermPref, R"({"b":{"a":"가"}})");
    studyBookWordEdits().reset();
    awaitTask(studyBookWordEdits().setTerm("b", "w", "x"));
    EXPECT_FALSE(Preferences::instance().contains(StudyBookWordEdits::kTermPref + ".bad"));
    // A value of another type than text is kept too.
    Preferences::instance().setInt(StudyBookWordEdits::kTermPref, 42);
    studyBookWordEdits().reset();
    awaitTask(studyBookWordEdits().setTerm("b", "w", "x"));
    EXPECT_EQ(Preferences::instance().getString(StudyBookWordEdits::kTermPref + ".bad"), "42");
}

// A stored term wins over the context. Without one, the trimmed text before the first colon is
// used, provided it isn't empty, has no line break and is at most 16 characters long: 16 pass and
// 17 give nothing.
TEST_F(BwWordsTest, TermShownFromTheStoredTermOrTheContextsLeadingLabel) {
    awaitTask(studyBookWordEdits().setTerm("b", "stored", "저장"));
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"stored", "다른: 문맥", "저장"},
        {"w", "  정의 : 공정하게 다룸", "정의"},
        {"w", "가나다라마바사아자차카타파하가나: 길다", "가나다라마바사아자차카타파하가나"}, // 16 characters
        {"w", "가나다라마바사아자차카타파하가나다: 너무 길다", ""},                       // 17 characters
        {"w", ": 비어 있음", ""},
        {"w", "줄\n바꿈: 있음", ""},
        {"w", "콜론 없음", ""},
        {"w", "", ""},
    };
    for (const auto& [word, context, shown] : cases)
        EXPECT_EQ(StudyBookWordsTab::_bwTermKoOf("b", word, context), shown) << context.toStdString();
}

TEST_F(BwWordsTest, ListingSearchesWordsWithoutCaseAndContextsAsTypedThenFiltersAndSorts) {
    loadEty(R"({"cats":["Arabic","Persian"],"w":{"justice":[0],"mercy":[1],"light":[0],"lamp":[-1]}})");
    awaitTask(studyBookWordEdits().set("b", "mercy", "자비 Grace"));
    const QList<StudyBookWord> words = {bwW("Light"), bwW("justice"), bwW("mercy"), bwW("lamp"), bwW("Zeal")};
    const auto names = [](const QList<StudyBookWord>& ws) {
        QStringList out;
        for (const auto& w : ws) out << w.word;
        return out.join(',');
    };
    // Sort 0 keeps file order, 1 is A→Z and 2 is Z→A, both ignoring case. The query is trimmed and
    // matches words in either case, but contexts only as typed: "Grace" finds mercy and "grace"
    // finds nothing. In the row with Arabic and sort 2, descending order happens to equal file
    // order.
    const std::vector<std::tuple<QString, QString, int, QString>> cases = {
        {"", "", 0, "Light,justice,mercy,lamp,Zeal"},
        {"  LIG ", "", 0, "Light"},
        {"Grace", "", 0, "mercy"},
        {"grace", "", 0, ""},                 // the context translation keeps its case
        {"", "Arabic", 0, "Light,justice"},
        {"", "Arabic", 2, "Light,justice"},
        {"", "", 1, "justice,lamp,Light,mercy,Zeal"},
        {"", "", 2, "Zeal,mercy,Light,lamp,justice"},
        {"", "Nowhere", 0, ""},
    };
    for (const auto& [query, cat, sort, expected] : cases)
        EXPECT_EQ(names(StudyBookWordsTab::listed(words, "b", query, cat, sort)), expected)
            << query.toStdString() << "|" << cat.toStdString() << "|" << sort;

    // Light and justice make 2 and mercy makes 1. Lamp, whose index is -1, and Zeal, which has no
    // entry, count nowhere, so a list of just those two has no categories.
    const QList<StudyCategory> cats = StudyBookWordsTab::categories(words);
    EXPECT_EQ(cats, (QList<StudyCategory>{{"Arabic", "Arabic", 2}, {"Persian", "Persian", 1}}));
    EXPECT_TRUE(StudyBookWordsTab::categories({bwW("lamp"), bwW("Zeal")}).isEmpty());
}

TEST_F(BwWordsTest, ExportLinesHoldEveryWordInFileOrderAndTheNameIsSafe) {
    awaitTask(studyBookWordEdits().setTerm("b", "justice", "정의"));
    awaitTask(studyBookWordEdits().set("b", "mercy", "자비로움"));
    EXPECT_EQ(StudyBookWordsTab::exportText("b", {bwW("justice", "Be just.", "12"), bwW("mercy"), bwW("light", "Lo")}),
              "justice\t정의\tBe just.\t12\t\nmercy\t\t\t\t자비로움\nlight\t\tLo\t\t");
    EXPECT_EQ(StudyBookWordsTab::exportText("b", {}), "");
    // Path p1 appears twice on purpose: the titles of both entries are joined without a separator.
    // Slash, colon, quotes and question mark each become "_", while spaces stay, which gives
    // "Tab_lets_ _One_ ii_".
    const QList<StudyBookEntry> index = {{"p1", "Tab/lets: \"One\"", 1, "sv"}, {"p2", "Other", 1, "sv"}, {"p1", " ii?", 1, "OK"}};
    EXPECT_EQ(StudyBookWordsTab::exportName(index, "p1"), "bookwords_Tab_lets_ _One_ ii_.txt");
    EXPECT_EQ(StudyBookWordsTab::exportName(index, "p2"), "bookwords_Other.txt");
}

TEST_F(BwWordsTest, NumbersGetThousandsSeparators) {
    // 999 and 1000 lie on either side of the first separator. 123456 must not begin with a comma,
    // and the minus sign of -1000 must not be counted as a digit.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(StudyBookWordsTab::fmtNum(n), text) << n;
}

TEST_F(BwWordsTest, ColumnsHaveTheirTonesAndLabelsInEitherLanguage) {
    // The Korean column names serve as keys whatever the language. The word column has no colour
    // of its own, which shows as an invalid QColor.
    EXPECT_FALSE(StudyBookWordsTab::_bwTone("단어").isValid());
    EXPECT_EQ(StudyBookWordsTab::_bwTone("한국어").name(), "#166534");
    EXPECT_EQ(StudyBookWordsTab::_bwTone("문단").name(), "#0d47a1");
    EXPECT_EQ(StudyBookWordsTab::_bwColLabel("어원 분류"), "Etymology category");
    // A name without a translation comes back unchanged instead of empty.
    EXPECT_EQ(StudyBookWordsTab::_bwColLabel("없는 칸"), "없는 칸");
    L10nService::instance().setLocaleByCode("ko");
    EXPECT_EQ(StudyBookWordsTab::_bwColLabel("어원 분류"), "어원 분류");
}

} // namespace zelvora::test
