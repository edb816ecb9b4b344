/*
 * Checks the rules behind the domain glossary dialog: list order and folders, display and file
 * names, match counting, CSV import, built-in templates and the tree picker. Many tests run a
 * table of inputs through one static function, and the others fill the store with add() and read
 * the result through rowNames() or _folderEntries(). The template service is a singleton with a
 * cache, so tests that change the asset folder or need a fresh load clear that cache first.
 */
#include "domain_glossary_fixture.h"
#include "platform/asset_bundle.h"
#include "services/glossary/domain_template_service.h"
#include "ui/glossary/domain_tree_picker_dialog.h"
#include "util/locale_table.h"

#include <QTemporaryDir>
#include <QTreeWidget>

namespace zelvora::test {
namespace {

using Dialog = DomainGlossaryDialog;

TEST_F(DomainGlossaryTest, FolderOrderIsRankThenCreationForOwnGlossaries) {
    // Created in this order on purpose: the own glossaries keep it, the ranked ones sort by name.
    for (const char* n : {"윤문_b", "zeta", "스타일_설득", "번역_가", "타비르 용어", "번역_타비르", "alpha", "채팅_a"})
        add(u8(n));
    // Stored with another target language, so it must be missing from the Korean list and from its
    // count of 8.
    add(QStringLiteral("other-lang"), QString(), QStringLiteral("ja"));
    open();
    const QStringList expected = {u8("타비르 용어"), u8("번역_타비르"), u8("번역_가"), u8("스타일_설득"),
                                  u8("윤문_b"),       u8("zeta"),       u8("alpha"),   u8("채팅_a")};
    // "타비르 용어" and "번역_타비르" are both rank 0 and compare by code units.
    EXPECT_LT(u8("번역_타비르"), u8("타비르 용어"));
    // The first two names are swapped before comparing: 번 (U+BC88) comes before 타 (U+D0C0) in code
    // units, so 번역_타비르 leads. Among the own glossaries zeta stays before alpha, as created.
    QStringList want = expected;
    std::swap(want[0], want[1]);
    EXPECT_EQ(rowNames(), want);
    const auto entries = dialog->_folderEntries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries[0].header);
    EXPECT_EQ(entries[0].lang, QStringLiteral("ko"));
    EXPECT_EQ(entries[0].count, 8) << "the glossary for Japanese is not in the Korean folder";
}

TEST_F(DomainGlossaryTest, RenamedOwnGlossaryMovesToTheEnd) {
    for (const char* n : {"first", "second", "third"})
        add(QString::fromLatin1(n));
    open();
    // Renamed while the dialog is open and without a _refresh(), so the entries must come from the
    // store as it is now. The new name takes the last place, not the one "first" had.
    appSettings().renameDomainGlossary(QStringLiteral("first"), QStringLiteral("renamed"));
    EXPECT_EQ(rowNames(), (QStringList{"second", "third", "renamed"}));
}

TEST_F(DomainGlossaryTest, ClosedFolderStaysClosedAcrossRedraws) {
    add(QStringLiteral("a"));
    open();
    EXPECT_TRUE(dialog->isFolderOpen(QStringLiteral("ko")));
    dialog->_toggleFolder(QStringLiteral("ko"));
    // The redraw rebuilds the list and must not open the folder again. The header still counts the
    // glossary whose line is hidden.
    dialog->_refresh();
    EXPECT_FALSE(dialog->isFolderOpen(QStringLiteral("ko")));
    ASSERT_EQ(dialog->_folderEntries().size(), 1) << "only the header of a closed folder";
    EXPECT_EQ(dialog->_folderEntries()[0].count, 1);
}

TEST_F(DomainGlossaryTest, StyleEntryDisplayNames) {
    struct Case {
        const char* name;
        const char* tgt; // empty: none stored
        const char* shown;
    } cases[] = {
        {"스타일_설득@ja", "", "説得  ·  Persuasive"},
        {"스타일_간결명료", "", "간결명료  ·  Concise & clear"},
        {"스타일_소셜포스트", "en", "Social post"},
        {"스타일_나만의", "", "나만의"},
        {"스타일_격식비즈니스@zh_TW", "", "正式商務  ·  Formal business"},
    };
    // A suffix such as @ja or a stored target picks the language of the name. With neither, the
    // Korean name shows, followed by the English one; for target en the English name stands alone.
    // A style that isn't built in, such as 나만의, has no second name to add.
    for (const Case& c : cases) {
        appSettings().setDomainGlossary(u8(c.name), QStringLiteral("x"));
        if (*c.tgt) appSettings().setDomainGlossaryLangs(u8(c.name), QStringLiteral("ko"), QString::fromLatin1(c.tgt));
        EXPECT_EQ(Dialog::_glossDisplay(u8(c.name)), u8(c.shown)) << c.name;
    }
}

TEST_F(DomainGlossaryTest, FolderTitles) {
    EXPECT_EQ(Dialog::_langFolderName(QStringLiteral("ko")), u8("한국어(Korean)"));
    EXPECT_EQ(Dialog::_langFolderName(QStringLiteral("ja")), u8("日本語(Japanese)"));
    // English would read the same on both sides, so the name isn't repeated in brackets.
    EXPECT_EQ(Dialog::_langFolderName(QStringLiteral("en")), QStringLiteral("English"));
    const QString fr = Dialog::_langFolderName(QStringLiteral("fr"));
    EXPECT_TRUE(fr.startsWith(localeNativeName(QStringLiteral("fr")))) << fr.toStdString();
}

// Asking for a name doesn't reserve it: the result moves on only after add() has stored the
// earlier one.
TEST_F(DomainGlossaryTest, FreeNamesCountUpFromTwo) {
    EXPECT_EQ(Dialog::_freeName(QStringLiteral("Med")), QStringLiteral("Med"));
    add(QStringLiteral("Med"));
    EXPECT_EQ(Dialog::_freeName(QStringLiteral("Med")), QStringLiteral("Med 2"));
    add(QStringLiteral("Med 2"));
    EXPECT_EQ(Dialog::_freeName(QStringLiteral("Med")), QStringLiteral("Med 3"));
}

// After a hit the search goes on behind it, so "aa" is found in "aaaa" at 0 and 2 and counts as 2,
// not 3. An empty search text counts as 0.
TEST_F(DomainGlossaryTest, MatchCountIsCaseBlindAndNonOverlapping) {
    struct Case {
        const char* text;
        const char* find;
        int n;
    } cases[] = {{"aaaa", "aa", 2}, {"AbC abc aBc", "abc", 3}, {"abc", "", 0}, {"abc", "x", 0}, {"한글 한글", "한글", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Dialog::_countMatches(u8(c.text), u8(c.find)), c.n) << c.text << " / " << c.find;
}

// The result must stay inside the chosen folder. In "../../etc/passwd" the slashes turn into
// underscores and the leading dots go, which leaves "_.._etc_passwd". A name made of dots alone
// has nothing left and becomes "glossary".
TEST_F(DomainGlossaryTest, ExportNameIsOneSafeComponent) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"Medicine", "Medicine.txt"},
                 {"../../etc/passwd", "_.._etc_passwd.txt"},
                 {"a/b", "a_b.txt"},
                 {"..", "glossary.txt"},
                 {"윤문_글", "윤문_글.txt"}};
    for (const Case& c : cases) {
        const QString f = Dialog::_exportFileName(u8(c.name));
        EXPECT_EQ(f, u8(c.file)) << c.name;
        EXPECT_FALSE(f.contains(QLatin1Char('/')));
    }
}

// A heading is dropped from the first record only, in English or Korean, so "term,용어" on the
// second line stays an entry. The first two fields form the entry and further ones are ignored. A
// record with one field is kept as plain text, and one whose fields are all blank disappears.
TEST(DomainCsv, HeaderOnlyOnTheFirstRecordAndQuotedFields) {
    struct Case {
        const char* csv;
        const char* content;
    } cases[] = {
        {"Source,Target\nfever,발열\n", "fever = 발열"},
        {"원어,번역어\r\n기침,cough", "기침 = cough"},
        {"fever,발열\nterm,용어\n", "fever = 발열\nterm = 용어"},
        {"\"a, b\",\"say \"\"hi\"\"\"\nlonely\n,\n", "a, b = say \"hi\"\nlonely"},
        {"x,y,z,w", "x = y"},
        {"", ""},
        {"just text\nmore text", "just text\nmore text"},
        // A quoted field may hold line breaks; each record must stay one entry line.
        {"\"a\n\x0b\nb\",c", "a b = c"},
        {"\"\n\x0b\n\",\"\r\n\"\nfever,\"hot\r\nskin\"", "fever = hot skin"},
        {"\"two\n\nlines\"", "two lines"},
    };
    // For quoted fields, a run of line breaks and other white space shrinks to one space:
    // "a\n\x0b\nb" gives "a b". Otherwise one record would spill into several glossary lines.
    for (const Case& c : cases)
        EXPECT_EQ(DomainTemplateService::csvToContent(u8(c.csv)), u8(c.content)) << c.csv;
    EXPECT_EQ(DomainTemplateService::_parseCsv(u8("a\n\nb\n")),
              (QList<QStringList>{{"a"}, {""}, {"b"}}))
        << "an empty line inside gives one empty field; the last line break adds nothing";
}

TEST(DomainTemplates, EveryBuiltInTemplateLoadsWithBothLabels) {
    auto& svc = DomainTemplateService::instance();
    for (const QString& key : DomainTemplateService::availableKeys()) {
        const auto tpl = svc.loadNow(key);
        ASSERT_TRUE(tpl) << key.toStdString();
        EXPECT_FALSE(tpl->nameFor(QStringLiteral("ko")).isEmpty());
        // Different names show that neither language merely repeats the other's label.
        EXPECT_NE(tpl->nameFor(QStringLiteral("en")), tpl->nameFor(QStringLiteral("ko"))) << key.toStdString();
        ASSERT_FALSE(tpl->branches.isEmpty());
        for (const auto& b : tpl->branches) {
            EXPECT_FALSE(b.ko.isEmpty());
            EXPECT_FALSE(b.en.isEmpty());
            for (const auto& l : b.leaves) EXPECT_FALSE(l.terms.isEmpty());
        }
    }
    // A stored glossary named after a template's name shows that name in the asked language.
    const auto med = svc.loadNow(QStringLiteral("medical"));
    // The part before @ is matched with the template names. An unknown name just loses its suffix,
    // while a style name comes back whole, suffix included.
    EXPECT_EQ(svc.displayName(u8("의학@en"), QStringLiteral("en")), med->nameFor(QStringLiteral("en")));
    EXPECT_EQ(svc.displayName(u8("아무거나@en"), QStringLiteral("en")), u8("아무거나"));
    EXPECT_EQ(svc.displayName(u8("스타일_x@en"), QStringLiteral("en")), u8("스타일_x@en"));
}

TEST(DomainTemplates, MissingOrMalformedTemplatesGiveNothingAndAreRetried) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("assets/domain_glossaries"));
    const auto put = [&](const char* key, const QByteArray& text) {
        QFile f(QDir(root.path()).filePath(QStringLiteral("assets/domain_glossaries/%1.json").arg(QLatin1String(key))));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    };
    // Three ways to be malformed: broken syntax, an array at the top level, and branches given as
    // an object instead of an array. The key "other" in the loop below has no file at all.
    put("medical", "{not json");
    put("it", "[1,2]");
    put("biz", R"({"domain":{"ko":"x"},"branches":{}})");
    put("sci", R"({"domain":{"ko":"과학","en":"Sci"},"branches":[{"ko":1,"leaves":[{"en":"L","terms":[["a",2],["solo"],["b","c","d"]]}]}]})");
    const QString before = AssetBundle::rootFolder();
    AssetBundle::setRootFolderForTests(root.path());
    auto& svc = DomainTemplateService::instance();
    // Templates cached from the real asset folder would otherwise be returned and the files
    // written above never read.
    svc._clearCacheForTests();
    for (const char* bad : {"medical", "it", "biz", "other"})
        EXPECT_FALSE(svc.loadNow(QString::fromLatin1(bad))) << bad;
    const auto sci = svc.loadNow(QStringLiteral("sci"));
    ASSERT_TRUE(sci);
    EXPECT_EQ(sci->branches[0].ko, QStringLiteral("1")) << "a number becomes its text";
    EXPECT_EQ(sci->branches[0].leaves[0].terms,
              (QList<QPair<QString, QString>>{{"a", "2"}, {"b", "c"}}))
        << "a term with one element is skipped, further elements ignored";
    // The same key failed a moment ago and now has a good file. An empty branches array is
    // accepted, unlike the empty object in "biz".
    put("medical", R"({"domain":{"ko":"의학"},"branches":[]})");
    EXPECT_TRUE(svc.loadNow(QStringLiteral("medical"))) << "a failed load is not cached";
    // The asset folder and the cache are shared by the whole process, so both are reset for the
    // tests that follow.
    AssetBundle::setRootFolderForTests(before);
    svc._clearCacheForTests();
}

TEST_F(DomainGlossaryTest, TreePickerSelectionAndIndeterminateBranch) {
    DomainTemplateService::instance()._clearCacheForTests();
    DomainTreePickerDialog picker(QStringLiteral("medical"));
    (void)picker._load();
    settle();
    ASSERT_TRUE(picker.hasTemplate());
    const auto tpl = *DomainTemplateService::instance().loadNow(QStringLiteral("medical"));
    // The total is counted from the template itself, so the test holds when terms are added to the
    // asset.
    int all = 0;
    for (const auto& b : tpl.branches)
        for (const auto& l : b.leaves) all += int(l.terms.size());
    EXPECT_EQ(picker.selectedTermCount(), all) << "everything starts selected";
    EXPECT_EQ(picker.branchState(0), Qt::Checked);

    // Turning one leaf off makes its branch partial and lowers the count by just that leaf's
    // terms.
    picker.toggleLeaf(0, 1);
    EXPECT_EQ(picker.branchState(0), Qt::PartiallyChecked);
    EXPECT_EQ(picker.tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked) << "the box shows it too";
    EXPECT_EQ(picker.selectedTermCount(), all - int(tpl.branches[0].leaves[1].terms.size()));
    picker.toggleBranch(0);
    EXPECT_EQ(picker.branchState(0), Qt::Checked) << "a partly ticked branch ticks all";
    picker.toggleBranch(0);
    EXPECT_EQ(picker.branchState(0), Qt::Unchecked);
    // Branches 0 and 1 are now both off and nothing may remain selected, so the test relies on the
    // medical template having no further branch with terms.
    picker.toggleBranch(1);
    EXPECT_FALSE(picker.createButton()->isEnabled()) << "nothing selected";
    picker.toggleLeaf(1, 0);
    EXPECT_TRUE(picker.createButton()->isEnabled());
    const auto r = picker.result();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, tpl.name);
    QStringList lines;
    for (const auto& [s, d] : tpl.branches[1].leaves[0].terms) lines << s + QStringLiteral(" = ") + d;
    // Just the one ticked leaf is written, one "source = target" line per term and no line break
    // at the end.
    EXPECT_EQ(r->content, lines.join(QLatin1Char('\n')));
    // Shown for the screenshot; the checks above work on a picker that was never on screen.
    picker.resize(480, 560);
    picker.show();
    settle();
    picker.grab().save(shotPath(QStringLiteral("domain_tree_picker")));
}

} // namespace
} // namespace zelvora::test
