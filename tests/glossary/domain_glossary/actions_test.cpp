/*
 * Plays through the actions of the domain glossary dialog: adding by three paths, renaming,
 * deleting, changing the language, exporting, migrating the polish boxes and exchanging snapshots.
 * An action that asks something is started first and then answered through the overlay it opens;
 * the result is read from appSettings(), the dialog's current name and the snack bar. File dialogs
 * take their answer from the files object, which has to be filled before the action starts. Many
 * checks turn on text typed but not yet stored, which a rename must keep and a deletion or an
 * export must leave out.
 */
#include "domain_glossary_fixture.h"
#include "services/glossary/domain_template_service.h"
#include "services/sync/adapters/glossary_db_sync_service.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>

namespace zelvora::test {
namespace {

TEST_F(DomainGlossaryTest, EmptyPathMakesOrSelects) {
    add(QStringLiteral("old"), QStringLiteral("kept"));
    open();
    // The flow is held in a variable and not waited for, because it goes on only when this same
    // thread has answered its boxes.
    auto flow = dialog->_addProfile();
    ASSERT_TRUE(waitShown(QStringLiteral("domainChoice")));
    dialog->grab().save(shotPath(QStringLiteral("domain_add_choice")));
    ASSERT_TRUE(press(QStringLiteral("domainChoiceRow"), "value", QStringLiteral("empty")));
    ASSERT_TRUE(answerName(QStringLiteral("  fresh  ")));
    // The spaces around the name are cut off before the glossary is made.
    EXPECT_EQ(dialog->current(), QStringLiteral("fresh"));
    EXPECT_TRUE(appSettings().hasDomainGlossary(QStringLiteral("fresh")));
    EXPECT_EQ(appSettings().domainGlossarySrc(QStringLiteral("fresh")), QStringLiteral("en"));
    EXPECT_EQ(appSettings().domainGlossaryTgt(QStringLiteral("fresh")), QStringLiteral("ko"));

    auto again = dialog->_addEmptyProfile();
    ASSERT_TRUE(answerName(QStringLiteral("old")));
    EXPECT_EQ(dialog->current(), QStringLiteral("old")) << "an existing name is selected";
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("kept"));
    // "old" and "fresh" make two: answering with a name in use makes no second glossary and leaves
    // the stored text alone.
    EXPECT_EQ(appSettings().domainGlossaryNames().size(), 2);

    // A name of nothing but spaces is empty once trimmed, so no glossary is made.
    auto blank = dialog->_addEmptyProfile();
    ASSERT_TRUE(answerName(QStringLiteral("   ")));
    EXPECT_EQ(appSettings().domainGlossaryNames().size(), 2);
}

TEST_F(DomainGlossaryTest, CsvPathConvertsAndProposesTheFileName) {
    // The ending is cut from the proposed name only in lower case: "Medical.csv" gives "Medical"
    // and "Words.CSV" stays whole, yet the file is converted all the same.
    struct Case {
        const char* file;
        const char* proposed;
    } cases[] = {{"Medical.csv", "Medical"}, {"Words.CSV", "Words.CSV"}, {"notes.txt", "notes"}};
    open();
    for (const Case& c : cases) {
        // The first row is a heading and gives no entry. The bytes FF and FE cannot occur in
        // UTF-8; the escape ends before "ok", as o is not a hex digit.
        files->openAnswer = {writeFile(QString::fromLatin1(c.file), "term,rendering\nfever,\xEB\xB0\x9C\xEC\x97\xB4\nbad,\xFF\xFEok\n")};
        auto flow = dialog->_addFromCsv();
        auto* field = waitShown<QLineEdit>(QStringLiteral("domainNameField"));
        ASSERT_NE(field, nullptr) << c.file;
        EXPECT_EQ(field->text(), QString::fromLatin1(c.proposed));
        ASSERT_TRUE(press(QStringLiteral("domainNameOk")));
        const QString made = QString::fromLatin1(c.proposed);
        ASSERT_TRUE(appSettings().hasDomainGlossary(made)) << c.file;
        const QString text = appSettings().domainGlossaryContent(made);
        // Start and end are compared apart, which leaves open what the malformed bytes turn into
        // between them.
        EXPECT_TRUE(text.startsWith(u8("fever = 발열\nbad = "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("ok"))) << "malformed bytes are decoded leniently";
        EXPECT_EQ(dialog->current(), made);
    }
    EXPECT_EQ(files->openExtensions, (QStringList{"csv", "txt"}));

    // The same name again gets " 2".
    files->openAnswer = {writeFile(QStringLiteral("Medical.csv"), "a,b")};
    auto second = dialog->_addFromCsv();
    // The prompt is confirmed as it stands, which shows that the number is already part of the
    // proposed name.
    ASSERT_TRUE(press(QStringLiteral("domainNameOk")));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("Medical 2")), QStringLiteral("a = b"));

    const int before = appSettings().domainGlossaryNames().size();
    files->openAnswer = {QStringLiteral("/no/such/file.csv")};
    auto missing = dialog->_addFromCsv();
    // Lets pending events run first, as a prompt that opened late would otherwise be missed.
    settle();
    EXPECT_FALSE(anyOverlayOpen()) << "an unreadable file ends the path silently";
    EXPECT_EQ(appSettings().domainGlossaryNames().size(), before);
}

TEST_F(DomainGlossaryTest, CsvLargerThanTheCapEndsThePath) {
    open();
    const QString path = writeFile(QStringLiteral("huge.csv"), QByteArray());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // resize() gives the file its length without writing data. One byte over the cap is the
    // smallest size that must be refused.
    ASSERT_TRUE(f.resize(DomainGlossaryDialog::kMaxPickedBytes + 1));
    f.close();
    files->openAnswer = {path};
    auto flow = dialog->_addFromCsv();
    settle();
    EXPECT_FALSE(anyOverlayOpen());
    EXPECT_TRUE(appSettings().domainGlossaryNames().isEmpty());
}

TEST_F(DomainGlossaryTest, TemplatePathTwiceGivesSuffixedName) {
    // Drops templates cached by earlier tests in the same process, so that this one is loaded
    // anew.
    DomainTemplateService::instance()._clearCacheForTests();
    open();
    const auto tpl = DomainTemplateService::instance().loadNow(QStringLiteral("it"));
    ASSERT_TRUE(tpl);
    // The same template is used three times, and each round has to find the next free name: the
    // plain one, then 2, then 3.
    for (const QString& expected : {tpl->name, tpl->name + QStringLiteral(" 2"), tpl->name + QStringLiteral(" 3")}) {
        auto flow = dialog->_addFromTemplate();
        ASSERT_TRUE(press(QStringLiteral("domainChoiceRow"), "value", QStringLiteral("it")));
        ASSERT_TRUE(waitShown(QStringLiteral("domainTplCreate")));
        if (expected == tpl->name) dialog->grab().save(shotPath(QStringLiteral("domain_tree_picker_in_dialog")));
        ASSERT_TRUE(press(QStringLiteral("domainTplCreate")));
        EXPECT_EQ(dialog->current(), expected);
        // The content holds one line for each term and no line break at the end, so the breaks
        // plus one equal the terms of all leaves. Three terms would give two breaks.
        EXPECT_EQ(appSettings().domainGlossaryContent(expected).count(QLatin1Char('\n')) + 1,
                  [&] {
                      int n = 0;
                      for (const auto& b : tpl->branches)
                          for (const auto& l : b.leaves) n += int(l.terms.size());
                      return n;
                  }());
    }
}

TEST_F(DomainGlossaryTest, RenameMovesTheGlossaryUnlessTheNameIsTaken) {
    add(QStringLiteral("a"), QStringLiteral("A"));
    add(QStringLiteral("b"), QStringLiteral("B"));
    open();
    // The key goes in at the start of the text and is not stored yet. The rename has to write it
    // first, or "+A" would be lost with the old name.
    QTest::keyClicks(dialog->editor(), QStringLiteral("+"));
    // Three answers that must change nothing, namely a name in use, a blank one and the present
    // name, come before the one that is free.
    struct Case {
        const char* answer;
        bool renamed;
    } cases[] = {{"b", false}, {"  ", false}, {"a", false}, {"c", true}};
    for (const Case& c : cases) {
        // Read anew in each round, since a rename changes the current name.
        const QString from = dialog->current().value();
        auto flow = dialog->_renameProfile(from);
        auto* field = waitShown<QLineEdit>(QStringLiteral("domainNameField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), from) << "the prompt starts with the name";
        ASSERT_TRUE(answerName(QString::fromLatin1(c.answer)));
        EXPECT_EQ(appSettings().hasDomainGlossary(QStringLiteral("c")), c.renamed) << c.answer;
    }
    EXPECT_FALSE(appSettings().hasDomainGlossary(QStringLiteral("a")));
    EXPECT_EQ(dialog->current(), QStringLiteral("c"));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("c")), QStringLiteral("+A")) << "pending text stored first";
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("b")), QStringLiteral("B"));
}

TEST_F(DomainGlossaryTest, DeleteCurrentSelectsFirstRemainingByCodeUnits) {
    add(QStringLiteral("m"), QStringLiteral("M"));
    // This one sorts first but belongs to another target language. That sets the first of all
    // names apart from the first in the list, which is why the dialog still opens on "m".
    add(QStringLiteral("a-far"), QStringLiteral("far"), QStringLiteral("ja"));
    add(QStringLiteral("z"), QStringLiteral("Z"));
    open();
    ASSERT_EQ(dialog->current(), QStringLiteral("m"));
    // Leaves the editor with unsaved text. If the deletion stored it on the way out, the glossary
    // would come back.
    QTest::keyClicks(dialog->editor(), QStringLiteral("dropped"));

    auto cancelled = dialog->_deleteProfile(QStringLiteral("m"));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmNo")));
    EXPECT_TRUE(appSettings().hasDomainGlossary(QStringLiteral("m")));

    auto flow = dialog->_deleteProfile(QStringLiteral("m"));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_FALSE(appSettings().hasDomainGlossary(QStringLiteral("m")));
    EXPECT_EQ(dialog->current(), QStringLiteral("a-far")) << "the first of all names, shown or not";
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("far"));
    EXPECT_FALSE(dialog->isDirty());
    EXPECT_FALSE(appSettings().hasDomainGlossary(QStringLiteral("m"))) << "pending edits are not stored back";

    // Deletes a glossary that is not selected, so the selection has no reason to move.
    auto other = dialog->_deleteProfile(QStringLiteral("z"));
    ASSERT_TRUE(press(QStringLiteral("glossaryConfirmYes")));
    EXPECT_EQ(dialog->current(), QStringLiteral("a-far")) << "deleting another keeps the current one";
}

TEST_F(DomainGlossaryTest, MoveLanguageBoxSearchesAndMoves) {
    add(QStringLiteral("a"));
    open();
    auto flow = dialog->_moveLanguage(QStringLiteral("a"));
    auto* search = waitShown<QLineEdit>(QStringLiteral("domainLangSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_NE(shown(QStringLiteral("domainLangRow"), "code", QStringLiteral("ko")), nullptr);
    dialog->grab().save(shotPath(QStringLiteral("domain_lang_move")));
    // The search ignores case and outer spaces and looks at the language's name: "  JAPAN " keeps
    // the row with code ja and hides ko.
    search->setText(QStringLiteral("  JAPAN "));
    settle();
    EXPECT_EQ(shown(QStringLiteral("domainLangRow"), "code", QStringLiteral("ko")), nullptr);
    EXPECT_NE(shown(QStringLiteral("domainLangRow"), "code", QStringLiteral("ja")), nullptr);
    // A search that finds nothing shows a row saying so instead of an empty list.
    search->setText(QStringLiteral("qqqqzz"));
    settle();
    EXPECT_NE(shown(QStringLiteral("domainLangNone")), nullptr);
    search->setText(QStringLiteral("ja"));
    settle();
    ASSERT_TRUE(press(QStringLiteral("domainLangRow"), "code", QStringLiteral("ja")));
    EXPECT_EQ(appSettings().domainGlossaryTgt(QStringLiteral("a")), QStringLiteral("ja"));
    EXPECT_TRUE(rowNames().isEmpty()) << "a glossary for another language leaves the list";
}

TEST_F(DomainGlossaryTest, ExportWritesStoredTextUnderASafeName) {
    add(QStringLiteral("../evil"), QStringLiteral("stored"));
    open(QStringLiteral("../evil"));
    // Typed but not stored; the export below must write what the settings hold.
    QTest::keyClicks(dialog->editor(), QStringLiteral("unsaved "));
    const QString out = QDir(TempHome::current()->path()).filePath(QStringLiteral("out.txt"));
    files->saveAnswer = out;
    dialog->_onRowMenu(QStringLiteral("../evil"), QStringLiteral("export"));
    // The slash and the leading dots do not survive into the suggested file name, so it cannot
    // point outside the folder shown in the dialog.
    EXPECT_EQ(files->saveSuggested, QStringLiteral("_evil.txt"));
    EXPECT_EQ(files->saveTitle, tr("commonExport"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("stored"));
}

TEST_F(DomainGlossaryTest, MigrationCountsOnFirstAndSecondRun) {
    // Box 3 holds only spaces and is switched on, so the migration has no text to take from it but
    // must still switch it off.
    appSettings().setKoBoxText(3, QStringLiteral("   "));
    appSettings().setPolishBox(3, true);
    appSettings().setPolishBox(4, true);
    const QString existing = u8("윤문_글다듬기_어법_맞춤법_표기");
    // A glossary under the very name that box 6 would use. It has to be counted as present and
    // keep its text.
    add(existing, QStringLiteral("mine"));
    open();
    dialog->_migratePolishBoxes();
    // Box 3 is blank (no glossary, still switched off), box 6 already has one, 4 and 7 are made.
    EXPECT_EQ(snack(), t("dgMigrateDone", {{"n", 2}, {"m", 1}, {"k", 2}}));
    const QString made = u8("윤문_글다듬기_외래어_우리말");
    // The glossary gets the box's text without outer white space, is active at once and works for
    // refining.
    EXPECT_EQ(appSettings().domainGlossaryContent(made), appSettings().koBoxText(4).trimmed());
    EXPECT_EQ(appSettings().domainGlossaryTgt(made), QStringLiteral("ko"));
    EXPECT_TRUE(appSettings().isDomainActive(made));
    EXPECT_TRUE(appSettings().domainGlossaryFeatures(made).contains(QStringLiteral("refine")));
    EXPECT_EQ(appSettings().domainGlossaryContent(existing), QStringLiteral("mine"));
    EXPECT_FALSE(appSettings().hasDomainGlossary(u8("윤문_글다듬기_일본어_정정")));
    for (int box : {3, 4, 6, 7}) EXPECT_FALSE(appSettings().polishBoxEnabled(box)) << box;

    dialog->_migratePolishBoxes();
    // On the second run nothing is made, and the glossaries of boxes 4, 6 and 7 are all found,
    // hence m = 3. Box 3 is still blank and counts in neither number.
    EXPECT_EQ(snack(), t("dgMigrateDone", {{"n", 0}, {"m", 3}, {"k", 0}}));
}

TEST_F(DomainGlossaryTest, SaveWithoutDatabaseStillStoresTheStrips) {
    open();
    // No database is open in this test, so the direct sync only reports that.
    dialog->_syncSaveDb();
    EXPECT_EQ(snack(), tr("dgDbClosed"));
    // The ordinary save does not depend on the database and still reports success.
    auto flow = dialog->_save();
    settle();
    EXPECT_EQ(snack(), tr("dgSavedBoth"));
    dialog->_syncImportDb();
    EXPECT_EQ(snack(), tr("wqmNoGlossarySnapshot"));
}

TEST_F(DomainGlossaryTest, SnapshotFileRoundTripAndBadFiles) {
    add(u8("용어"), QStringLiteral("a = b"));
    open();
    // The null string stands for a cancelled dialog. The suggested name is recorded all the same
    // and can be checked.
    files->saveAnswer = QString();
    dialog->_syncExportFile();
    EXPECT_EQ(snack(), QString()) << "a cancelled dialog says nothing";
    EXPECT_TRUE(files->saveSuggested.startsWith(QStringLiteral("Zelvora_Glossaries_")));
    EXPECT_TRUE(files->saveSuggested.endsWith(QStringLiteral(".json")));

    const QString out = QDir(TempHome::current()->path()).filePath(QStringLiteral("snap.json"));
    files->saveAnswer = out;
    dialog->_syncExportFile();
    EXPECT_EQ(snack(), t("wqmExportDone", {{"path", out}}));
    // Needs python3 on the path; without it waitForFinished fails the test. The script loads the
    // export and writes it again with an indent of 2 and plain non-ASCII letters. It exits with 3
    // if the text differs, which tells this apart from the 1 that Python gives for an exception.
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,sys;f=open(sys.argv[1],encoding='utf-8');t=f.read();"
                             "sys.exit(0 if json.dumps(json.loads(t),ensure_ascii=False,indent=2)==t else 3)"),
              out});
    ASSERT_TRUE(py.waitForFinished(20000));
    EXPECT_EQ(py.exitCode(), 0) << "python reproduces the file byte for byte";

    // The file repeats the stored line "a = b", adds "c = d" to the same glossary and brings one
    // that is new. The known line must not be doubled.
    files->openAnswer = {writeFile(QStringLiteral("merge.json"),
                                   u8(R"({"domain": {"용어": {"content": "a = b\nc = d"}, "new": {"content": "x = y"}}})").toUtf8())};
    dialog->_syncImportFile();
    EXPECT_EQ(snack(), t("wqmGlossaryMerged", {{"g", 1}, {"l", 1}, {"d", 1}}));
    EXPECT_EQ(appSettings().domainGlossaryContent(QStringLiteral("new")), QStringLiteral("x = y"));

    // Each file fails at a later step: text that is not JSON, JSON that is not an object, and an
    // object whose "domain" is of the wrong type.
    struct Bad {
        const char* name;
        QByteArray bytes;
    } bads[] = {{"notjson.json", "{oops"}, {"array.json", "[1]"}, {"kinds.json", R"({"domain": []})"}};
    for (const Bad& b : bads) {
        files->openAnswer = {writeFile(QString::fromLatin1(b.name), b.bytes)};
        dialog->_syncImportFile();
        // Built with an empty reason, the message gives its fixed beginning, so any reason after
        // it is accepted.
        EXPECT_TRUE(snack().startsWith(t("wqmImportFail", {{"e", QString()}}))) << b.name << snack().toStdString();
        // Checked after each file: a refused import must leave the merged text as it was.
        EXPECT_EQ(appSettings().domainGlossaryContent(u8("용어")), QStringLiteral("a = b\nc = d"));
    }
    // One byte over the cap again, but here the refusal is reported with the limit in megabytes,
    // whereas the CSV path ends without a word.
    const QString big = writeFile(QStringLiteral("big.json"), QByteArray());
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(DomainGlossaryDialog::kMaxPickedBytes + 1));
    f.close();
    files->openAnswer = {big};
    dialog->_syncImportFile();
    EXPECT_EQ(snack(), t("wqmImportFail", {{"e", t("dgFileTooLarge", {{"mb", 64}})}}));
}

} // namespace
} // namespace zelvora::test
