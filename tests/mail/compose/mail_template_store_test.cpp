/*
 * Tests how the template store seeds its tables from an asset, keeps the user's changes across
 * newer assets, and searches, resets and deletes rows. Most tests write an asset, load the store,
 * act through its methods and compare both the loaded objects and the SQL tables. Calling restart
 * and ensureLoaded again separates what was stored from what was merely in memory. The later tests
 * feed rows and JSON straight into the readers, and two of them compare results with the jq and
 * sqlite3 programs where those are installed.
 */
#include "mail_template_store_fixture.h"

#include "services/mail/mail_placeholder_suggest.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using MailTemplateStore = MailTemplateStoreFixture;

QJsonObject tplFolder(const char* id, const char* ko, const char* en, const char* icon) {
    return {{"id", id}, {"name_ko", QString::fromUtf8(ko)}, {"name_en", en}, {"icon", icon}};
}
// The name doubles as the subject, so a search for it matches in two fields of the same template.
QJsonObject tplEntry(const char* id, const char* folder, const char* lang, const char* name, const char* body) {
    return {{"id", id}, {"folder", folder}, {"lang", lang}, {"name", QString::fromUtf8(name)}, {"subject", QString::fromUtf8(name)},
            {"body", QString::fromUtf8(body)}};
}
// The order of the arrays matters: an entry's position becomes its sort order in the store.
QByteArray tplAsset(int version, const QJsonArray& folders, const QJsonArray& templates) {
    return QJsonDocument(QJsonObject{{"version", version}, {"folders", folders}, {"templates", templates}}).toJson();
}
// Two folders of two templates each.
QByteArray tplVersionOne() {
    // The positions run through both folders, so t_a to t_d get the sort orders 0 to 3. Several
    // tests below count on the next free order being 4 for a template and 2 for a folder.
    return tplAsset(1, {tplFolder("f_quote", "견적", "Quotes", "request_quote"), tplFolder("f_ship", "배송", "Shipping", "local_shipping")},
                    {tplEntry("t_a", "f_quote", "ko", "견적 요청", "{recipient_name}님, 견적 부탁드립니다."),
                     tplEntry("t_b", "f_quote", "en", "Quote", "Dear {recipient_name},"),
                     tplEntry("t_c", "f_ship", "ko", "발송", "{tracking_no}"),
                     tplEntry("t_d", "f_ship", "en", "Shipped", "Tracking {tracking_no}")});
}
// Keeps the list's order, so comparing the result also checks the sorting.
QStringList idsOf(const QList<MailTemplate>& list) {
    QStringList out;
    for (const MailTemplate& t : list) out << t.id;
    return out;
}

TEST_F(MailTemplateStore, AFreshDatabaseIsSeededOnceFromTheAssetWithTheFourSignatures) {
    writeAsset(tplVersionOne());
    // Created before the load, because a spy records just the signals sent after it exists.
    QSignalSpy changed(&store(), &MailTemplateRepository::changed);
    store().ensureLoaded();
    EXPECT_TRUE(store().isReady());
    EXPECT_TRUE(store().signaturesReady());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(rows(QStringLiteral("mail_template_folders")), 2);
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 4);
    EXPECT_EQ(meta(QStringLiteral("tpl_seed_version")), QStringLiteral("1"));
    EXPECT_EQ(meta(QStringLiteral("sig_seed_version")), QStringLiteral("1"));
    QStringList sigs;
    for (const MailSignature& s : store().signatures()) sigs << s.id;
    // The signatures do not come from the asset written above, which has no such section.
    EXPECT_EQ(sigs, (QStringList{QStringLiteral("sig_ko_formal"), QStringLiteral("sig_en_formal"), QStringLiteral("sig_ko_short"),
                                 QStringLiteral("sig_en_short")}));
    EXPECT_EQ(store().signatureById(QStringLiteral("sig_ko_short"))->body, QStringLiteral("{my_name} 드림\n{my_company}"));
    EXPECT_EQ(idsOf(store().templates()), (QStringList{QStringLiteral("t_a"), QStringLiteral("t_b"), QStringLiteral("t_c"), QStringLiteral("t_d")}));
    const MailTemplate a = *store().templateById(QStringLiteral("t_a"));
    EXPECT_TRUE(a.builtin);
    EXPECT_FALSE(a.modified);
    EXPECT_EQ(a.folderId, QStringLiteral("f_quote"));

    // The same version again reads the tables as they are: a text changed behind the store stays.
    sql().exec(QStringLiteral("UPDATE mail_templates SET name = 'changed in the table' WHERE id = 't_b'"));
    sql().exec(QStringLiteral("DELETE FROM mail_signatures WHERE id = 'sig_en_short'"));
    restart();
    store().ensureLoaded();
    EXPECT_EQ(store().templateById(QStringLiteral("t_b"))->name, QStringLiteral("changed in the table"));
    EXPECT_FALSE(store().signatureById(QStringLiteral("sig_en_short"))) << "the signature seed ran once";
}

// Sets up one case of each kind before the newer asset arrives: an edited template, a hidden one,
// a renamed folder and a hidden folder. Text the user left alone is then replaced, while edits,
// hiding and own names survive.
TEST_F(MailTemplateStore, ANewerAssetUpdatesWhatTheUserLeftAndKeepsWhatTheUserChanged) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    MailTemplate saved = *store().templateById(QStringLiteral("t_a"));
    saved.body = QStringLiteral("my own words");
    store().saveTemplate(saved);
    store().deleteTemplate(QStringLiteral("t_c"));
    store().renameFolder(QStringLiteral("f_ship"), QStringLiteral("  Parcels  "));
    store().deleteFolder(QStringLiteral("f_quote"));

    QJsonObject b = tplEntry("t_b", "f_ship", "en", "Quote 2", "Dear {recipient_name}, new");
    // Compared with version 1, t_new comes first, t_b moves to the other folder at position 1, t_a
    // has a new shipped text and t_d is gone.
    writeAsset(tplAsset(2, {tplFolder("f_quote", "견적서", "Quotations", "payments"), tplFolder("f_ship", "배송", "Shipping", "local_shipping")},
                        {tplEntry("t_new", "f_ship", "en", "New one", "x"), b, tplEntry("t_a", "f_quote", "ko", "견적 요청", "shipped text"),
                         tplEntry("t_c", "f_ship", "ko", "발송 2", "{tracking_no} 2")}));
    restart();
    store().ensureLoaded();
    EXPECT_EQ(meta(QStringLiteral("tpl_seed_version")), QStringLiteral("2"));
    const MailTemplate tb = *store().templateById(QStringLiteral("t_b"));
    EXPECT_EQ(tb.body, QStringLiteral("Dear {recipient_name}, new"));
    EXPECT_EQ(tb.folderId, QStringLiteral("f_ship"));
    EXPECT_EQ(tb.sortOrder, 1) << "the new position in the asset";
    // The template was marked as modified by the save, so the shipped text of version 2 is not
    // written over it.
    EXPECT_EQ(store().templateById(QStringLiteral("t_a"))->body, QStringLiteral("my own words"));
    const MailTemplate tc = *store().templateById(QStringLiteral("t_c"));
    EXPECT_TRUE(tc.hidden) << "a hidden built-in stays hidden";
    // Hiding does not count as an edit, so the hidden template still takes the new name.
    EXPECT_EQ(tc.name, QStringLiteral("발송 2"));
    ASSERT_TRUE(store().templateById(QStringLiteral("t_new")));
    EXPECT_EQ(store().templateById(QStringLiteral("t_new"))->sortOrder, 0);
    // A built-in the newer asset no longer holds stays as it was, and listed.
    const std::optional<MailTemplate> td = store().templateById(QStringLiteral("t_d"));
    ASSERT_TRUE(td);
    EXPECT_EQ(td->body, QStringLiteral("Tracking {tracking_no}"));
    EXPECT_FALSE(td->hidden);
    EXPECT_TRUE(idsOf(store().templatesIn(QStringLiteral("f_ship"), std::nullopt)).contains(QStringLiteral("t_d")));
    const MailTemplateFolder quote = *store().folderById(QStringLiteral("f_quote"));
    // The same holds for a folder: its names and icon are updated while it stays hidden.
    EXPECT_TRUE(quote.hidden);
    EXPECT_EQ(quote.nameEn, QStringLiteral("Quotations"));
    EXPECT_EQ(quote.icon, QStringLiteral("payments"));
    const MailTemplateFolder ship = *store().folderById(QStringLiteral("f_ship"));
    EXPECT_EQ(ship.customName, QStringLiteral("Parcels"));
    // The user's name wins over the shipped name in every language, so the new asset does not
    // change what is displayed.
    EXPECT_EQ(ship.displayName(QStringLiteral("ko")), QStringLiteral("Parcels"));
}

TEST_F(MailTemplateStore, AnEditedBuiltinCanBeResetAndItsFolderComesBack) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    MailTemplate t = *store().templateById(QStringLiteral("t_b"));
    // An unchanged built-in has nothing to reset to, so the offer starts only after the save.
    EXPECT_FALSE(store().canReset(t));
    t.name = QStringLiteral("  Mine  ");
    t.folderId = QStringLiteral("f_ship");
    const MailTemplate saved = store().saveTemplate(t);
    EXPECT_EQ(saved.name, QStringLiteral("Mine")) << "stored trimmed";
    EXPECT_TRUE(saved.modified);
    EXPECT_TRUE(saved.builtin);
    EXPECT_TRUE(store().canReset(saved));
    // Makes the reset undo everything at once: the name and folder were changed, the template is
    // hidden and its original folder is hidden too. Without showing that folder again, the reset
    // template would belong to a folder that is not listed.
    store().deleteTemplate(saved.id);
    store().deleteFolder(QStringLiteral("f_quote"));
    store().resetBuiltin(saved.id);
    const MailTemplate reset = *store().templateById(saved.id);
    EXPECT_EQ(reset.name, QStringLiteral("Quote"));
    EXPECT_EQ(reset.folderId, QStringLiteral("f_quote"));
    EXPECT_FALSE(reset.modified);
    EXPECT_FALSE(reset.hidden);
    EXPECT_FALSE(store().folderById(QStringLiteral("f_quote"))->hidden);
    // Read from the table, so the cleared flag is known to be stored and not just set in memory.
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("modified"), saved.id), QStringLiteral("0"));

    // A user template is never resettable, and an id the asset lacks changes nothing.
    MailTemplate mine;
    mine.folderId = QStringLiteral("f_ship");
    mine.name = QStringLiteral("user");
    const MailTemplate user = store().saveTemplate(mine);
    EXPECT_FALSE(store().canReset(user));
    // The id belongs to the user and has no entry in the asset, so the call leaves the row as it
    // is.
    store().resetBuiltin(user.id);
    EXPECT_EQ(store().templateById(user.id)->name, QStringLiteral("user"));
}

// A built-in moved into a folder of the user cannot go back there once that folder is deleted.
// Clearing the hidden flag alone would leave it in a folder that no longer exists, so restoring
// also moves it to the folder named in the asset.
TEST_F(MailTemplateStore, RestoringAllBringsAHiddenBuiltinBackToItsAssetFolder) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    const MailTemplateFolder mine = store().addFolder(QStringLiteral("Mine"));
    MailTemplate moved = *store().templateById(QStringLiteral("t_a"));
    moved.folderId = mine.id;
    store().saveTemplate(moved);
    EXPECT_FALSE(store().hasHiddenBuiltins());
    // The user's folder is removed for good, while the built-in inside it is hidden and can be
    // brought back.
    store().deleteFolder(mine.id);
    EXPECT_TRUE(store().hasHiddenBuiltins());
    EXPECT_TRUE(store().templateById(QStringLiteral("t_a"))->hidden);
    store().restoreAllBuiltins();
    EXPECT_FALSE(store().hasHiddenBuiltins());
    const MailTemplate back = *store().templateById(QStringLiteral("t_a"));
    EXPECT_FALSE(back.hidden);
    EXPECT_EQ(back.folderId, QStringLiteral("f_quote"));
    EXPECT_TRUE(idsOf(store().templatesIn(QStringLiteral("f_quote"), std::nullopt)).contains(QStringLiteral("t_a")));
}

TEST_F(MailTemplateStore, DeletingFoldersDropsUserTemplatesAndOnlyHidesBuiltins) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    const MailTemplateFolder mine = store().addFolder(QStringLiteral("  Mine "));
    EXPECT_EQ(mine.customName, QStringLiteral("Mine"));
    EXPECT_TRUE(mine.id.startsWith(QStringLiteral("utf-")));
    // The two shipped folders have the orders 0 and 1, so the new one takes 2.
    EXPECT_EQ(mine.sortOrder, 2);
    MailTemplate user;
    user.folderId = mine.id;
    user.name = QStringLiteral("mine");
    const QString userId = store().saveTemplate(user).id;
    MailTemplate builtin = *store().templateById(QStringLiteral("t_d"));
    builtin.folderId = mine.id;
    store().saveTemplate(builtin);
    // The folder holds one template of each kind, so this single call shows both outcomes.
    store().deleteFolder(mine.id);
    EXPECT_FALSE(store().templateById(userId));
    // There were four shipped rows and one of the user. Four remain, because the user's row is
    // deleted and the moved built-in keeps its row.
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 4);
    EXPECT_TRUE(store().templateById(QStringLiteral("t_d"))->hidden);
    EXPECT_FALSE(store().folderById(mine.id));

    store().deleteFolder(QStringLiteral("f_ship"));
    // A built-in folder can still be found by id after deletion; it is merely left out of
    // folders().
    ASSERT_TRUE(store().folderById(QStringLiteral("f_ship")));
    EXPECT_TRUE(store().folderById(QStringLiteral("f_ship"))->hidden);
    EXPECT_EQ(store().folders().size(), 1);
    // Listing respects the hidden folder, while countIn below looks at the templates' own flags
    // and still counts t_c. A caller must not expect the two to agree for a hidden folder.
    EXPECT_TRUE(store().templatesIn(QStringLiteral("f_ship"), std::nullopt).isEmpty());
    EXPECT_EQ(store().countIn(QStringLiteral("f_ship")), 1) << "t_c is still there, t_d is hidden";
    EXPECT_EQ(store().countIn(QStringLiteral("f_quote"), QStringLiteral("en")), 1);

    // Ids that are not loaded change nothing.
    store().deleteFolder(QStringLiteral("no-such-folder"));
    store().deleteTemplate(QStringLiteral("no-such-template"));
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 4);
}

TEST_F(MailTemplateStore, ANewTemplateGetsAFreshIdAndTheNextSortOrder) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    MailTemplate t;
    t.folderId = QStringLiteral("f_quote");
    t.lang = QStringLiteral("en");
    t.name = QStringLiteral("mine");
    const MailTemplate saved = store().saveTemplate(t);
    // The id is a prefix, 13 digits and 8 hexadecimal characters. The prefix keeps rows of the
    // user apart from the ids of the asset.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^utpl-\\d{13}-[0-9a-f]{8}$")).match(saved.id).hasMatch()) << saved.id.toStdString();
    // The shipped templates end at order 3. The copy made below then gets 5, since it goes to the
    // end and does not share its source's order.
    EXPECT_EQ(saved.sortOrder, 4);
    EXPECT_FALSE(saved.builtin);
    const MailTemplate copy = store().duplicate(saved, QStringLiteral(" (copy)"));
    EXPECT_NE(copy.id, saved.id);
    EXPECT_EQ(copy.name, QStringLiteral("mine (copy)"));
    EXPECT_EQ(copy.sortOrder, 5);
    EXPECT_EQ(copy.lang, QStringLiteral("en"));
    MailTemplate again = copy;
    again.name = QStringLiteral("renamed");
    // The modified flag compares a built-in with its shipped text, and a row of the user has no
    // such text.
    EXPECT_FALSE(store().saveTemplate(again).modified) << "user rows never count as modified";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^usig-\\d{13}-[0-9a-f]{8}$"))
                    .match(MailTemplateRepositoryProbe::newId(QStringLiteral("usig")))
                    .hasMatch());
}

TEST_F(MailTemplateStore, DefaultSignaturesFollowTheMetaKeys) {
    writeAsset(tplVersionOne());
    // Loads the signatures alone; this test needs no template rows.
    store().ensureSignatures();
    // Nothing was chosen for this account yet, so the Korean formal signature is the fallback.
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::optional<QString>(QStringLiteral("sig_ko_formal")));
    // Choosing no signature is stored as an empty value under the key. That differs from a key
    // that is not there: with a missing key the next line would return the fallback again.
    store().setDefaultSignature(QStringLiteral("mail-1"), false, std::nullopt);
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::nullopt);
    EXPECT_EQ(meta(QStringLiteral("sig_new:mail-1")), QString());
    // The flag selects the key: true writes sig_reply: and false writes sig_new:, each followed by
    // the account id, so both defaults are kept apart.
    store().setDefaultSignature(QStringLiteral("mail-1"), true, QStringLiteral("sig_en_short"));
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), true), std::optional<QString>(QStringLiteral("sig_en_short")));
    store().setSignatureDelimiter(true);
    // Deleting a signature also blanks the defaults that name it, so the account ends with no
    // signature and not with an id that leads nowhere.
    store().deleteSignature(QStringLiteral("sig_en_short"));
    EXPECT_EQ(meta(QStringLiteral("sig_reply:mail-1")), QString());
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), true), std::nullopt);
    EXPECT_TRUE(store().signatureDelimiter());
    store().deleteSignature(QStringLiteral("sig_ko_formal"));
    // The fallback is checked against the existing signatures, so an account without a choice gets
    // nothing once that signature is deleted.
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-2"), false), std::nullopt) << "the fallback is gone too";
    store().setSignatureDelimiter(false);
    EXPECT_FALSE(store().signatureDelimiter());
    EXPECT_EQ(meta(QStringLiteral("sig_delimiter")), QStringLiteral("0"));
}

// The delimiter flag and the seed version are stored in the same table as the default signatures,
// and both hold "1". Deleting a signature with the id "1" must blank values under the default keys
// alone; matching on the value by itself would switch the delimiter off and make the seed run
// again.
TEST_F(MailTemplateStore, ASignatureIdThatLooksLikeAFlagNeverBlanksTheSeedOrTheDelimiter) {
    store().ensureSignatures();
    store().setSignatureDelimiter(true);
    MailSignature s;
    s.id = QStringLiteral("1");
    s.name = QStringLiteral("one");
    store().saveSignature(s);
    store().deleteSignature(QStringLiteral("1"));
    EXPECT_EQ(meta(QStringLiteral("sig_delimiter")), QStringLiteral("1"));
    EXPECT_EQ(meta(QStringLiteral("sig_seed_version")), QStringLiteral("1"));
}

TEST_F(MailTemplateStore, SignaturesSaveAsModifiedAndResetToTheShippedText) {
    store().ensureSignatures();
    MailSignature s = *store().signatureById(QStringLiteral("sig_en_formal"));
    s.name = QStringLiteral(" Work ");
    s.body = QStringLiteral("{my_name}");
    const MailSignature saved = store().saveSignature(s);
    EXPECT_EQ(saved.name, QStringLiteral("Work"));
    EXPECT_TRUE(saved.modified);
    // Saving keeps the position from the seed, where this signature is the second of four.
    EXPECT_EQ(saved.sortOrder, 1);
    store().resetSignature(QStringLiteral("sig_en_formal"));
    const MailSignature reset = *store().signatureById(QStringLiteral("sig_en_formal"));
    EXPECT_EQ(reset.name, QStringLiteral("English formal"));
    EXPECT_FALSE(reset.modified);
    EXPECT_EQ(reset.sortOrder, 1);
    MailSignature mine;
    mine.name = QStringLiteral("Mine");
    const MailSignature user = store().saveSignature(mine);
    EXPECT_TRUE(user.id.startsWith(QStringLiteral("usig-")));
    // The four seeded signatures use the orders 0 to 3.
    EXPECT_EQ(user.sortOrder, 4);
    // There is no shipped text for a signature of the user, so the reset leaves it unchanged.
    store().resetSignature(user.id);
    EXPECT_EQ(store().signatureById(user.id)->name, QStringLiteral("Mine"));
    EXPECT_FALSE(store().signatureById(QString()));
}

TEST_F(MailTemplateStore, TheStoreFollowsTheWorkspace) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    const MailTemplateFolder mine = store().addFolder(QStringLiteral("only in first"));
    store().setDefaultSignature(QStringLiteral("mail-1"), false, QStringLiteral("sig_en_short"));

    // Opening another workspace empties the store but does not load it. Until something asks for a
    // load, the lookups below answer from an empty state.
    DatabaseWorkspaceService::instance().openWorkspace(second.id());
    EXPECT_FALSE(store().isReady());
    EXPECT_FALSE(store().signaturesReady());
    EXPECT_TRUE(store().templates().isEmpty()) << "the old workspace's rows are forgotten";
    EXPECT_FALSE(store().folderById(mine.id));
    // The fallback is missing as well, because it needs the loaded signatures. A caller that reads
    // the default too early gets no signature, not a wrong one.
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::nullopt);
    // A write by the old id addresses the new database and finds nothing to change.
    store().renameFolder(mine.id, QStringLiteral("stale"));
    EXPECT_TRUE(store().isReady()) << "the write loaded the new workspace first";
    EXPECT_EQ(rows(QStringLiteral("mail_template_folders")), 2) << "seeded in the new database";
    EXPECT_EQ(rows(QStringLiteral("mail_signatures")), 4);
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::optional<QString>(QStringLiteral("sig_ko_formal")));

    DatabaseWorkspaceService::instance().openWorkspace(first.id());
    store().ensureLoaded();
    ASSERT_TRUE(store().folderById(mine.id));
    // The name and the default signature come back from the first database file, so the visit to
    // the second one did not touch them.
    EXPECT_EQ(store().folderById(mine.id)->customName, QStringLiteral("only in first"));
    EXPECT_EQ(store().defaultSignatureId(QStringLiteral("mail-1"), false), std::optional<QString>(QStringLiteral("sig_en_short")));
}

TEST_F(MailTemplateStore, AFailedSeedLeavesNoRowsAndTheNextLoadTriesAgain) {
    writeAsset(tplVersionOne());
    // The trigger needs an existing table, so the tables are created before the store is loaded
    // for the first time.
    MailTemplateRepository::ensureTables(sql());
    // Refuses the third of four templates, so the seed fails after it has started and not at its
    // first row.
    sql().exec(QStringLiteral("CREATE TRIGGER refuse_c BEFORE INSERT ON mail_templates WHEN NEW.id = 't_c' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(store().ensureLoaded(), SqlError);
    EXPECT_FALSE(store().isReady());
    EXPECT_EQ(rows(QStringLiteral("mail_template_folders")), 0);
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 0);
    // The version row must be missing too. If it stayed behind, the next load would take the
    // database as seeded and leave it without templates.
    EXPECT_EQ(rows(QStringLiteral("mail_template_meta")), 0);
    sql().exec(QStringLiteral("DROP TRIGGER refuse_c"));
    // The failed load left the store not ready, so the same call tries the whole seed again.
    store().ensureLoaded();
    EXPECT_EQ(rows(QStringLiteral("mail_templates")), 4);
    EXPECT_EQ(meta(QStringLiteral("tpl_seed_version")), QStringLiteral("1"));
}

struct BadAssetCase {
    const char* label;
    QByteArray bytes;
};

TEST_F(MailTemplateStore, ABadAssetLogsAndLeavesTheTablesAlone) {
    // The cases break the asset at different depths: the JSON itself, the top-level type, the
    // version, the two lists and their entries. The binary case passes its length of 4 because it
    // contains a zero byte, at which a plain C string would end.
    const BadAssetCase cases[] = {
        {"not JSON", "{\"version\": 1, \"folders\": ["},
        {"not an object", "[1, 2, 3]"},
        {"binary", QByteArray("\xff\xfe\x00{", 4)},
        {"version is text", R"({"version": "2", "folders": []})"},
        {"version is null", R"({"version": null})"},
        {"folders is an object", R"({"version": 2, "folders": {"id": "x"}})"},
        {"templates of numbers", R"({"version": 2, "templates": [1, 2]})"},
        {"folders holding a list", R"({"version": 2, "folders": [["f"]]})"},
        {"too deep", QByteArray(200, '[') + QByteArray(200, ']')},
    };
    for (const BadAssetCase& c : cases) {
        SCOPED_TRACE(c.label);
        store().unload();
        // Without this, a case would run with the state the previous case left in the shared
        // store.
        MailTemplateRepositoryProbe::forgetAsset();
        // Dropping and creating the table gives each case an empty one. The folders table is kept,
        // which is why the inserts use OR REPLACE.
        database().sql().exec(QStringLiteral("DROP TABLE IF EXISTS mail_templates"));
        MailTemplateRepository::ensureTables(sql());
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO mail_template_folders (id, custom_name) VALUES ('utf-1', 'mine')"));
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO mail_templates (id, folder_id, name) VALUES ('utpl-1', 'utf-1', 'kept')"));
        writeAsset(c.bytes);
        // The log line goes to standard output, so the capture has to start before the load and be
        // fetched after it.
        testing::internal::CaptureStdout();
        ASSERT_NO_THROW(store().ensureLoaded());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("MTPL01 asset load failed: "), std::string::npos) << out;
        // The user's own row is listed as usual, so a broken asset takes away the shipped
        // templates and nothing else.
        EXPECT_EQ(idsOf(store().templatesIn(std::nullopt, std::nullopt)), QStringList{QStringLiteral("utpl-1")});
        EXPECT_EQ(rows(QStringLiteral("mail_template_meta")), 1) << "only the signature seed wrote";
        MailTemplate edited;
        // Flagged as an edited built-in, but the store has no asset entry for the id. Both are
        // needed before a reset is offered.
        edited.id = QStringLiteral("t_a");
        edited.builtin = edited.modified = true;
        EXPECT_FALSE(store().canReset(edited));
    }
    // A missing asset is the same.
    QFile::remove(assets.filePath(QString::fromLatin1(MailTemplateRepository::kAssetPath)));
    // No asset has been read successfully so far, so unloading is enough to make the store look
    // for the file again.
    store().unload();
    testing::internal::CaptureStdout();
    ASSERT_NO_THROW(store().ensureLoaded());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("MTPL01 asset load failed: "), std::string::npos);
}

TEST_F(MailTemplateStore, AnUnreadableAssetAfterAGoodOneKeepsWhatWasRead) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    MailTemplate t = *store().templateById(QStringLiteral("t_a"));
    t.body = QStringLiteral("changed");
    store().saveTemplate(t);
    // The good asset was parsed earlier in this process, and restart does not forget it. The
    // failed read must leave those entries in place.
    writeAsset("not json");
    restart();
    // Captured just to keep the expected log line out of the test output.
    testing::internal::CaptureStdout();
    store().ensureLoaded();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(store().canReset(*store().templateById(QStringLiteral("t_a"))));
    store().resetBuiltin(QStringLiteral("t_a"));
    // The text comes from the asset read before the file was damaged.
    EXPECT_EQ(store().templateById(QStringLiteral("t_a"))->body, QStringLiteral("{recipient_name}님, 견적 부탁드립니다."));
}

TEST_F(MailTemplateStore, UnknownIconsAndMegabyteTextsAreStoredAsShipped) {
    // More than a million characters, each three bytes long in UTF-8, so the asset file holds
    // about 3 MB for this one body.
    const QString huge(1024 * 1024, QChar(u'가'));
    QJsonObject big = tplEntry("t_big", "f_odd", "ko", "big", "");
    // Set on the object directly, because the helper takes a C string.
    big["body"] = huge;
    writeAsset(tplAsset(1, {tplFolder("f_odd", "", "Odd", "no_such_icon")}, {big}));
    store().ensureLoaded();
    EXPECT_EQ(store().folderById(QStringLiteral("f_odd"))->icon, QStringLiteral("no_such_icon"));
    // The folder has no Korean name, so the English one is shown even when Korean is asked for.
    EXPECT_EQ(store().folderById(QStringLiteral("f_odd"))->displayName(QStringLiteral("ko")), QStringLiteral("Odd"));
    EXPECT_EQ(store().templateById(QStringLiteral("t_big"))->body.size(), huge.size());
    // The query matches nothing but the body, so the search has to look into the large text
    // itself.
    EXPECT_EQ(store().templatesIn(std::nullopt, QStringLiteral("ko"), QStringLiteral("가가가")).size(), 1);
}

TEST_F(MailTemplateStore, StoredRowsOfUnknownFoldersAreNeverListed) {
    MailTemplateRepository::ensureTables(sql());
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    // Written around the store, as no folder with this id exists.
    sql().exec(QStringLiteral("INSERT INTO mail_templates (id, folder_id, name) VALUES ('utpl-lost', 'gone', 'lost')"));
    restart();
    store().ensureLoaded();
    EXPECT_TRUE(store().templateById(QStringLiteral("utpl-lost")));
    // Listing without a folder filter still requires a known, visible folder. The row stays
    // reachable by id, and countIn reports it because it compares the folder id alone.
    EXPECT_FALSE(idsOf(store().templatesIn(std::nullopt, std::nullopt)).contains(QStringLiteral("utpl-lost")));
    EXPECT_EQ(store().countIn(QStringLiteral("gone")), 1);
}

TEST_F(MailTemplateStore, TemplatesInFiltersByFolderLanguageAndQuery) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    struct Case {
        std::optional<QString> folder;
        std::optional<QString> lang;
        const char* query;
        QStringList ids;
    };
    // The query is trimmed and ignores case, so "  QUOTE " finds the English "Quote". It finds t_b
    // but not t_a, although both are in the folder "Quotes", so folder names are not searched.
    // "tracking_no" is found in the bodies, and an empty query does not filter.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", {"t_a", "t_b", "t_c", "t_d"}},
        {QStringLiteral("f_ship"), std::nullopt, "", {"t_c", "t_d"}},
        {std::nullopt, QStringLiteral("en"), "", {"t_b", "t_d"}},
        {QStringLiteral("f_ship"), QStringLiteral("ko"), "", {"t_c"}},
        {std::nullopt, std::nullopt, "  QUOTE ", {"t_b"}},
        {std::nullopt, std::nullopt, "tracking_no", {"t_c", "t_d"}},
        {std::nullopt, std::nullopt, "견적", {"t_a"}},
        {std::nullopt, std::nullopt, "nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(store().templatesIn(c.folder, c.lang, QString::fromUtf8(c.query))), c.ids);
    }
}

TEST_F(MailTemplateStore, KoreanAliasTokensAreStoredAsKeysAndFoundEitherWay) {
    // Checked first, because without the installed conversions the aliases would be stored as
    // typed and every later expectation would fail for that reason.
    ASSERT_TRUE(mtplStoreFormsInstalled());
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    MailTemplate t;
    t.folderId = QStringLiteral("f_quote");
    t.name = QStringLiteral("alias");
    // Three kinds of token in one text: an alias, an alias with spaces inside the braces and an
    // unknown name. The first two become keys and lose the spaces, and {foo} is left untouched.
    t.subject = QStringLiteral("{수신자}님께 { 회사 } {foo}");
    t.body = QStringLiteral("{내이름} 드림");
    const MailTemplate saved = store().saveTemplate(t);
    EXPECT_EQ(saved.subject, QStringLiteral("{recipient_name}님께 {company} {foo}"));
    EXPECT_EQ(column(QStringLiteral("mail_templates"), QStringLiteral("body"), saved.id), QStringLiteral("{my_name} 드림"));
    MailSignature s;
    s.name = QStringLiteral("sig");
    // Signatures go through the same conversion on saving as templates.
    s.body = QStringLiteral("{내이메일}");
    EXPECT_EQ(store().saveSignature(s).body, QStringLiteral("{my_email}"));

    // A Korean template is found by the alias of its display form and by the key of its stored body.
    EXPECT_EQ(idsOf(store().templatesIn(QStringLiteral("f_quote"), std::nullopt, QStringLiteral("{수신자}님, 견적"))),
              QStringList{QStringLiteral("t_a")});
    EXPECT_EQ(idsOf(store().templatesIn(std::nullopt, QStringLiteral("ko"), QStringLiteral("{recipient_name}님,"))),
              QStringList{QStringLiteral("t_a")});
    // The saved template was given no language and counts as Korean, which is why its alias is
    // searched.
    EXPECT_TRUE(idsOf(store().templatesIn(std::nullopt, std::nullopt, QStringLiteral("내이름"))).contains(saved.id));
    // An English template is never searched by the aliases.
    EXPECT_TRUE(store().templatesIn(std::nullopt, QStringLiteral("en"), QStringLiteral("수신자")).isEmpty());
}

TEST_F(MailTemplateStore, StoredAliasTokensAreFoundByBothForms) {
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    // Puts the alias itself into the table, which saving through the store would have turned into
    // a key.
    sql().exec(QStringLiteral("INSERT INTO mail_templates (id, folder_id, lang, name, body) VALUES ('utpl-raw', 'f_ship', 'ko', 'raw', '{운송장}')"));
    restart();
    store().ensureLoaded();
    EXPECT_TRUE(idsOf(store().templatesIn(std::nullopt, std::nullopt, QStringLiteral("{운송장}"))).contains(QStringLiteral("utpl-raw")));
    // Conversion happens when a template is saved, not when it is read, so loading does not
    // rewrite old rows.
    EXPECT_EQ(store().templateById(QStringLiteral("utpl-raw"))->body, QStringLiteral("{운송장}")) << "read as stored";
}

TEST(MailTemplateRecords, RowsReadWithTheirDefaults) {
    // Each column stands for a case the reader has to survive: absent, null, a number out of
    // range, a number stored as text and a text that is no number. Flags are true for the integer
    // 1 alone, so 2 and the text "1" both read as false, and "nine" becomes 0.
    const MailTemplate t = MailTemplate::fromRow({{QStringLiteral("id"), QStringLiteral("x")},
                                                  {QStringLiteral("name"), QVariant()},
                                                  {QStringLiteral("hidden"), 2},
                                                  {QStringLiteral("modified"), QStringLiteral("1")},
                                                  {QStringLiteral("builtin"), 1},
                                                  {QStringLiteral("sort_order"), QStringLiteral("nine")}});
    EXPECT_EQ(t.lang, QStringLiteral("ko"));
    EXPECT_EQ(t.name, QString());
    EXPECT_FALSE(t.hidden);
    EXPECT_FALSE(t.modified);
    EXPECT_TRUE(t.builtin);
    EXPECT_EQ(t.sortOrder, 0);
    const MailSignature s = MailSignature::fromRow({{QStringLiteral("id"), QStringLiteral("s")}, {QStringLiteral("sort_order"), 7}});
    // A signature without a language stays without one, unlike a template, which falls back to
    // Korean.
    EXPECT_EQ(s.lang, QString());
    EXPECT_EQ(s.sortOrder, 7);
    const MailTemplateFolder f = MailTemplateFolder::fromRow({{QStringLiteral("id"), 12}, {QStringLiteral("icon"), QVariant()}});
    // A numeric id is turned into text, so lookups by string still find it.
    EXPECT_EQ(f.id, QStringLiteral("12"));
    EXPECT_EQ(f.icon, QString());
}

TEST(MailTemplateRecords, FolderDisplayNames) {
    struct Case {
        const char* custom;
        const char* ko;
        const char* en;
        const char* lang;
        const char* shown;
    };
    // The order of choice is the user's own name unless it is blank, then the name in the language
    // asked for, then the other shipped name. Japanese has no name of its own: with the English
    // one empty, the Korean one is shown. With nothing set the result is empty.
    const Case cases[] = {
        {"  Mine ", "한", "En", "ko", "Mine"}, {"   ", "한", "En", "ko", "한"}, {"", "", "En", "ko", "En"},
        {"", "한", "En", "en", "En"},          {"", "한", "", "ja", "한"},    {"", "", "", "en", ""},
    };
    for (const Case& c : cases) {
        MailTemplateFolder f;
        f.customName = QString::fromUtf8(c.custom);
        f.nameKo = QString::fromUtf8(c.ko);
        f.nameEn = QString::fromUtf8(c.en);
        EXPECT_EQ(f.displayName(QString::fromLatin1(c.lang)), QString::fromUtf8(c.shown)) << c.custom << "/" << c.lang;
    }
}

TEST(MailTemplateAsset, EntriesAreReadAsTextByIdWithTheirOrder) {
    // The version 2.9 is cut to 2, not rounded. The "order" field has no effect, since the
    // position in the array decides. Ids that are numbers become text, an empty id is dropped, and
    // a repeated id replaces the earlier entry.
    const auto asset = MailTemplateRepositoryProbe::parse(R"({"version": 2.9,
        "folders": [{"id": "a", "order": 5}, {"id": "b"}, {"id": 7, "name_en": 3}, {"id": ""}, {"id": "a", "name_ko": "later"}],
        "templates": [{"id": "t1"}, {"id": "t2", "lang": "en", "body": true}, {"id": "t1", "name": "again"}]})");
    EXPECT_EQ(asset.version, 2);
    // Five entries go in and three come out: one has an empty id and "a" occurs twice.
    ASSERT_EQ(asset.folders.size(), 3);
    // The repeated entry keeps its first place in the list but takes its content from the later
    // one.
    EXPECT_EQ(asset.folders[0].nameKo, QStringLiteral("later"));
    EXPECT_EQ(asset.folders[0].sortOrder, 4) << "the later entry replaces the earlier one, order and all";
    EXPECT_EQ(asset.folders[1].sortOrder, 1);
    EXPECT_EQ(asset.folders[2].id, QStringLiteral("7"));
    EXPECT_EQ(asset.folders[2].nameEn, QStringLiteral("3"));
    ASSERT_EQ(asset.templates.size(), 2);
    EXPECT_EQ(asset.templates[0].name, QStringLiteral("again"));
    EXPECT_EQ(asset.templates[0].lang, QStringLiteral("ko"));
    // The repeated t1 is at index 2 of the array, and that index is its order although the result
    // has just two templates.
    EXPECT_EQ(asset.templates[0].sortOrder, 2);
    // A value of another type is read as its text and not rejected.
    EXPECT_EQ(asset.templates[1].body, QStringLiteral("true"));
    // An asset without a version counts as version 1, and missing lists are no error.
    EXPECT_EQ(MailTemplateRepositoryProbe::parse("{}").version, 1);
}

// The shipped asset: what jq counts is what the store reads, every folder icon is one the folder
// section draws, and every placeholder is one of the keys.
TEST(MailTemplateAsset, TheShippedAssetIsWhole) {
    QFile file(sourceDir() + QStringLiteral("/assets/mail_templates/templates.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto asset = MailTemplateRepositoryProbe::parse(bytes);
    EXPECT_EQ(asset.version, 1);
    // Written out here, so an icon added to the asset fails the test until it is added to this
    // list as well.
    const QStringList icons = QStringLiteral("shopping_cart fact_check favorite request_quote reply_all event handshake payments "
                                             "local_shipping report description gavel support_agent celebration campaign")
                                  .split(u' ');
    // The same goes for the keys: a misspelled placeholder in a shipped text would otherwise reach
    // the user as plain text in braces.
    const QStringList keys = QStringLiteral("recipient_name company my_name my_title my_company my_phone my_email website date "
                                            "product quantity po_no quote_no amount delivery_date invoice_no tracking_no due_date "
                                            "meeting_time document project")
                                 .split(u' ');
    QSet<QString> folderIds;
    for (const MailTemplateFolder& f : asset.folders) {
        EXPECT_TRUE(icons.contains(f.icon)) << f.icon.toStdString();
        EXPECT_FALSE(f.nameKo.isEmpty());
        EXPECT_FALSE(f.nameEn.isEmpty());
        folderIds.insert(f.id);
    }
    QSet<QString> langs;
    for (const MailTemplate& t : asset.templates) {
        // A template in an unknown folder would be stored but not listed, as an earlier test
        // shows.
        EXPECT_TRUE(folderIds.contains(t.folderId)) << t.id.toStdString();
        langs.insert(t.lang);
        for (const QString& text : {t.subject, t.body}) {
            // Captures a name of 1 to 32 characters without braces or line breaks, so every token
            // of that length is checked, known or not.
            auto it = QRegularExpression(QStringLiteral("\\{([^{}\\n]{1,32})\\}")).globalMatch(text);
            while (it.hasNext()) EXPECT_TRUE(keys.contains(it.next().captured(1))) << t.id.toStdString();
        }
    }
    EXPECT_EQ(langs, (QSet<QString>{QStringLiteral("ko"), QStringLiteral("en")}));

    // Skipping returns from the test here, after the checks above have run. The test is then
    // reported as skipped even though those passed.
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "no jq";
    QProcess jq;
    // Prints the two array lengths separated by a tab, counted by a program that shares no code
    // with the store.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral("[(.folders|length), (.templates|length)] | @tsv"), file.fileName()});
    ASSERT_TRUE(jq.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(),
              QStringLiteral("%1\t%2").arg(asset.folders.size()).arg(asset.templates.size()));
}

// Reads the file from a separate process, which sees committed data alone. A seed or a new folder
// left in an open transaction would be missing from its answer.
TEST_F(MailTemplateStore, TheTablesReadBackWithTheSqliteCli) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) GTEST_SKIP() << "no sqlite3 CLI";
    writeAsset(tplVersionOne());
    store().ensureLoaded();
    store().addFolder(QStringLiteral("Mine"));
    QProcess cli;
    // One query with three subselects gives a single line, and the program separates its columns
    // with a bar. The expected line means one folder of the user, the four built-in ids and seed
    // version 1.
    cli.start(QStringLiteral("sqlite3"),
              {database().path(), QStringLiteral("SELECT (SELECT COUNT(*) FROM mail_template_folders WHERE builtin = 0), "
                                                 "(SELECT group_concat(id) FROM mail_templates WHERE builtin = 1), "
                                                 "(SELECT value FROM mail_template_meta WHERE key = 'tpl_seed_version');")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("1|t_a,t_b,t_c,t_d|1"));
}

} // namespace
} // namespace zelvora::test
