/*
 * Exercises the start of the lexicon hub: reading hub.json, scanning the folder, seeding templates
 * and deciding whether a newer template may replace a file. A test lays out a folder under its own
 * base name, starts the hub on it and then looks at files(), the folder listing and file hashes.
 * Much of it turns on whose data wins: an untouched seeded file gives way to a newer template
 * after a backup, while one the user may have changed stays. The hub is one shared object, so a
 * new base must replace what an earlier test left in it.
 */
#include "lexicon_fixture.h"

#include "support/fake_openers.h"

#include <QSignalSpy>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

using namespace zelvora;
using namespace zelvora::lextest;
using json = nlohmann::ordered_json;

namespace {

QString base(const QString& name) {
    return home() + QStringLiteral("/") + name;
}

// Hidden entries and folders are included, so a stray temporary file, journal or backup folder
// shows up in an exact comparison. Sorting by name keeps the expected lists stable.
QStringList listing(const QString& dir) {
    QStringList out;
    QDir d(dir);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out << fi.fileName();
    return out;
}

} // namespace

TEST(LexiconHub, InitCreatesTheFolderAndNotifies) {
    LexAssets none(QByteArray("{}"));
    const QString b = base(QStringLiteral("fresh/docs"));
    QSignalSpy spy(&LexiconDb::instance(), &LexiconDb::changed);
    initHub(b);
    EXPECT_TRUE(QFileInfo(hubDir(b)).isDir());
    EXPECT_EQ(LexiconDb::instance().dirPath(), QDir::toNativeSeparators(hubDir(b)));
    EXPECT_TRUE(LexiconDb::instance().files().isEmpty());
    EXPECT_EQ(spy.count(), 1);
    // Reading alone never writes the hub's record.
    EXPECT_FALSE(QFileInfo::exists(hubDir(b) + QStringLiteral("/hub.json")));
}

TEST(LexiconHub, ReadsHubOrderMapsAndFindsUnlistedFiles) {
    LexAssets none(QByteArray("{}"));
    const QString b = base(QStringLiteral("ordered"));
    const QString dir = hubDir(b);
    const QString a = makeLex(dir + QStringLiteral("/a.qrvl"), ident(QStringLiteral("ua"), QStringLiteral("1")));
    const QString bb = makeLex(dir + QStringLiteral("/b.qrvl"), ident(QStringLiteral("ub"), QStringLiteral("2")));
    const QString c = makeLex(dir + QStringLiteral("/c.QRVL"), ident(QStringLiteral("uc"), QStringLiteral("3")));
    makeLex(dir + QStringLiteral("/sub/d.qrvl"), ident(QStringLiteral("ud"), QStringLiteral("4")));
    // The record names b before a, against name order, with a path between them that does not
    // exist. The expected list is b, a, c: the gone file is dropped and c, which is not in the
    // record, follows the listed ones.
    writeHub(b, {{"files", {bb.toStdString(), (dir + QStringLiteral("/gone.qrvl")).toStdString(), a.toStdString()}},
                 {"applied", {{"ua", "1"}, {"ub", 7}}},
                 {"ext", {{"ua", "/nowhere/QRV_A.qrvl"}}},
                 {"extSync", {{"ua", "1"}}}});
    initHub(b);
    const LexiconDb& hub = LexiconDb::instance();
    // Listed files first in their order, then the folder's own, never its sub-folders.
    EXPECT_EQ(paths(hub.files()), (QStringList{bb, a, c}));
    EXPECT_EQ(hub.applied().value(QStringLiteral("ub")), QStringLiteral("7"));
    EXPECT_EQ(hub.ext().value(QStringLiteral("ua")), QStringLiteral("/nowhere/QRV_A.qrvl"));
    EXPECT_EQ(hub.extSync().value(QStringLiteral("ua")), QStringLiteral("1"));
    EXPECT_EQ(hub.extState().value(QStringLiteral("ua")), QStringLiteral("missing"));
}

TEST(LexiconHub, BrokenOrHostileHubFilesAreIgnoredAndNothingOutsideIsTouched) {
    LexAssets none(QByteArray("{}"));
    const QString outside = makeLex(base(QStringLiteral("elsewhere/own.qrvl")),
                                    ident(QStringLiteral("u-outside"), QStringLiteral("5")));
    const QByteArray outsideHash = sha(outside);
    struct Case {
        const char* name;
        std::optional<QByteArray> hub;  // none: no hub.json
        bool mapsRead;
    };
    // Broken records are dropped as a whole: with files set to 5, even a proper applied map is not
    // read. In the hostile one, OUTSIDE and LEXDIR are replaced by real paths below, so that it
    // reaches for a real foreign lexicon by relative, absolute and dotted paths. Its maps are
    // still read, as its form is right.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, false},
        {"empty", QByteArray(), false},
        {"corrupt", QByteArray("{\"files\": [\"x\""), false},
        {"not-an-object", QByteArray("[1, 2]"), false},
        {"files-not-a-list", QByteArray(R"({"files": 5, "applied": {"u-in": "1"}})"), false},
        {"applied-not-a-map", QByteArray(R"({"files": [], "applied": [1]})"), false},
        {"hostile",
         QByteArray(R"({"files": ["../elsewhere/own.qrvl", "OUTSIDE", "LEXDIR/../../elsewhere/own.qrvl",
                    "/etc/passwd", "own.qrvl", "LEXDIR/in.qrvl"], "applied": {"u-in": "1"}})"),
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString b = base(QStringLiteral("case%1").arg(++n));
        const QString dir = hubDir(b);
        // The one file that belongs to the hub. It is found in all cases, by the folder scan when
        // the record gives no usable list.
        const QString in = makeLex(dir + QStringLiteral("/in.qrvl"), ident(QStringLiteral("u-in"), QStringLiteral("1")));
        if (c.hub) {
            QByteArray text = *c.hub;
            text.replace("OUTSIDE", outside.toUtf8()).replace("LEXDIR", dir.toUtf8());
            writeBytes(dir + QStringLiteral("/hub.json"), text);
        }
        initHub(b);
        LexiconDb& hub = LexiconDb::instance();
        EXPECT_EQ(paths(hub.files()), QStringList{in});
        EXPECT_EQ(hub.applied().contains(QStringLiteral("u-in")), c.mapsRead);
        // Even told to, the hub never deletes what is not its own.
        test::awaitTask(hub.detach(QStringLiteral("u-outside")));
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_EQ(sha(outside), outsideHash);
        EXPECT_EQ(listing(QFileInfo(outside).absolutePath()), QStringList{QStringLiteral("own.qrvl")});
        // The next save writes a clean record.
        const json saved = readHub(b);
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(saved["files"], json::array({in.toStdString()}));
    }
}

TEST(LexiconHub, SeedsTemplatesThroughPartFilesOnce) {
    // The second template has no role, so the translit expected below has to come from its uuid.
    LexAssets assets({{QStringLiteral("QRV_Tavir_Glossary_KR.qrvl"), QStringLiteral("202401011200"),
                       QStringLiteral("qrv-tavir-glossary"), QStringLiteral("glossary"), QStringLiteral("ko"),
                       {{QStringLiteral("타비르 용어 교정"), QStringLiteral("Tavir"), QStringLiteral("타비르")}}},
                      {QStringLiteral("QRV_Tavir_Translit_KR.qrvl"), QStringLiteral("20240101120000"),
                       QStringLiteral("qrv-tavir-translit"), QString(), QStringLiteral("ko")}});
    const QString b = base(QStringLiteral("seed"));
    const QString dir = hubDir(b);
    initHub(b);
    LexiconDb& hub = LexiconDb::instance();
    ASSERT_EQ(hub.files().size(), 2);
    // An exact listing: the ".part" files are gone, and seeding has written no hub.json.
    EXPECT_EQ(listing(dir), (QStringList{QStringLiteral("QRV_Tavir_Glossary_KR.qrvl"),
                                         QStringLiteral("QRV_Tavir_Translit_KR.qrvl")}));
    const LexFile g = hub.files().at(0);
    EXPECT_EQ(g.uuid, QStringLiteral("qrv-tavir-glossary"));
    EXPECT_EQ(g.version, QStringLiteral("202401011200"));
    EXPECT_EQ(g.glossaries.value(QStringLiteral("타비르 용어 교정")), 1);
    EXPECT_EQ(hub.files().at(1).role, QStringLiteral("translit"));

    // A local change that does not raise the version must survive the next start.
    {
        OpenOptions o;
        // Closing without WAL leaves the change in the one file, so the hash below covers it.
        o.wal = false;
        auto db = Database::openFile(g.path, o);
        db->exec(QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted) "
                                "VALUES ('Laaaaaaaaaaaa', '타비르 용어 교정', 'Vell', '벨', 0)"));
        db->close();
    }
    const QByteArray before = sha(g.path);
    initHub(b);
    EXPECT_EQ(hub.files().size(), 2);
    // One entry from the template and the one just added; a second seeding would bring the count
    // back to 1.
    EXPECT_EQ(hub.files().at(0).glossaries.value(QStringLiteral("타비르 용어 교정")), 2);
    EXPECT_EQ(sha(g.path), before);
    EXPECT_EQ(listing(dir).size(), 2);  // no backup folder, no ".part" left over
}

TEST(LexiconHub, SameMinuteTemplateDoesNotReplaceTheFile) {
    // Twelve digits stop at the minute. 202401011200 filled up with two zeros is 20240101120000,
    // the version of the file, so the template is not newer.
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("202401011200"), QStringLiteral("g"),
                       QStringLiteral("glossary"), QStringLiteral("ko"),
                       {{QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("template")}}}});
    const QString b = base(QStringLiteral("same"));
    const QString file = makeLex(hubDir(b) + QStringLiteral("/G.qrvl"), ident(QStringLiteral("g"), QStringLiteral("20240101120000")),
                                 {{QStringLiteral("mine"), QStringLiteral("t"), QStringLiteral("v")}});
    const QByteArray before = sha(file);
    initHub(b);
    EXPECT_EQ(sha(file), before);
    EXPECT_FALSE(QFileInfo::exists(hubDir(b) + QStringLiteral("/_bak_bundle")));
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    EXPECT_TRUE(LexiconDb::instance().files().at(0).glossaries.contains(QStringLiteral("mine")));
}

TEST(LexiconHub, NewerTemplateReplacesTheFileAfterABackup) {
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("202401011201"), QStringLiteral("g"),
                       QStringLiteral("glossary"), QStringLiteral("ko"),
                       {{QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("template")}}}});
    const QString b = base(QStringLiteral("newer"));
    const QString dir = hubDir(b);
    // Seeded from the template before and never written since.
    auto seeded = ident(QStringLiteral("g"), QStringLiteral("20240101120000"));
    // bundled holds the template version the file was seeded from. Equal to version, it means no
    // write has come since, so the file may be replaced.
    seeded.insert(QStringLiteral("bundled"), QStringLiteral("20240101120000"));
    const QString file = makeLex(dir + QStringLiteral("/G.qrvl"), seeded,
                                 {{QStringLiteral("mine"), QStringLiteral("t"), QStringLiteral("v")}});
    // A log left by the old file must not meet the new one.
    writeBytes(file + QStringLiteral("-wal"), QByteArray("stale"));
    initHub(b);
    // The kept copy holds what the old file held (a database copy, not its bytes).
    const std::optional<LexFile> kept = LexiconDb::_read(dir + QStringLiteral("/_bak_bundle/G.qrvl.20240101120000"));
    // The backup is named after the file and its old version, G.qrvl.20240101120000, in
    // _bak_bundle.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->glossaries.keys(), QStringList{QStringLiteral("mine")});
    // SQLite could take a leftover log for part of the new database, so it has to go along with
    // the old file.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    const LexFile f = LexiconDb::instance().files().at(0);
    EXPECT_EQ(f.version, QStringLiteral("202401011201"));
    EXPECT_EQ(f.glossaries.keys(), QStringList{QStringLiteral("x")});
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
}

TEST(LexiconHub, NewerTemplateKeepsAFileWrittenSinceSeeding) {
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("202401011201"), QStringLiteral("g")}});
    struct Case {
        const char* name;
        const char* bundled;  // "" leaves the key out
    };
    // Written since seeding, or of unknown origin: the user's entries stay either way.
    for (const Case c : {Case{"edited", "20231231000000"}, Case{"unknown", ""}}) {
        const QString b = base(QStringLiteral("kept-") + QLatin1String(c.name));
        auto info = ident(QStringLiteral("g"), QStringLiteral("20240101120000"));
        // For edited, bundled is 20231231000000 and the version 20240101120000: a write has moved
        // the version on. For unknown, the empty value makes makeLex drop the key, and with no
        // proof that the file is unchanged it is kept.
        info.insert(QStringLiteral("bundled"), QString::fromLatin1(c.bundled));
        const QString file = makeLex(hubDir(b) + QStringLiteral("/G.qrvl"), info,
                                     {{QStringLiteral("mine"), QStringLiteral("t"), QStringLiteral("v")}});
        const QByteArray before = sha(file);
        initHub(b);
        EXPECT_EQ(sha(file), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(hubDir(b) + QStringLiteral("/_bak_bundle"))) << c.name;
    }
}

TEST(LexiconHub, SeededCopyRemembersItsTemplateVersion) {
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("202401011201"), QStringLiteral("g")}});
    const QString b = base(QStringLiteral("bundled"));
    initHub(b);
    auto db = Database::openFile(hubDir(b) + QStringLiteral("/G.qrvl"), OpenOptions{.readOnly = true, .wal = false});
    // The template itself has no bundled key, so the value was added while seeding. It keeps the
    // manifest's 12-digit form.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'bundled'")).toString(), QStringLiteral("202401011201"));
    db->close();
}

TEST(LexiconHub, TargetWithAPendingJournalIsKept) {
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("202401011201"), QStringLiteral("g")}});
    const QString b = base(QStringLiteral("journal"));
    const QString file = makeLex(hubDir(b) + QStringLiteral("/G.qrvl"), ident(QStringLiteral("g"), QStringLiteral("1")),
                                 {{QStringLiteral("mine"), QStringLiteral("t"), QStringLiteral("v")}});
    // What a write cut short leaves behind: the file cannot be read until it is rolled back.
    writeBytes(file + QStringLiteral("-journal"), QByteArray("pending rollback"));
    const QByteArray before = sha(file);
    initHub(b);
    EXPECT_EQ(sha(file), before);
    // The journal is needed to roll the database back, so losing it would be as bad as losing the
    // file.
    EXPECT_EQ(bytes(file + QStringLiteral("-journal")), QByteArray("pending rollback"));
    EXPECT_FALSE(QFileInfo::exists(hubDir(b) + QStringLiteral("/_bak_bundle")));
}

TEST(LexiconHub, NonLexiconTargetIsOverwrittenWithoutBackup) {
    LexAssets assets({{QStringLiteral("G.qrvl"), QStringLiteral("1"), QStringLiteral("g")}});
    const QString b = base(QStringLiteral("junk"));
    // No lexicon can be read from this and no journal hints at a recoverable one, so there is
    // nothing to back up, unlike in the test before.
    writeBytes(hubDir(b) + QStringLiteral("/G.qrvl"), QByteArray("this is no database"));
    initHub(b);
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    EXPECT_EQ(LexiconDb::instance().files().at(0).uuid, QStringLiteral("g"));
    EXPECT_FALSE(QFileInfo::exists(hubDir(b) + QStringLiteral("/_bak_bundle")));
}

TEST(LexiconHub, HostileManifestNamesAndBrokenTemplatesStayInTheFolder) {
    const QString b = base(QStringLiteral("manifest"));
    // Built by hand, because LexAssets names the asset after the file and makes valid gzip, which
    // rules out the entries needed here.
    QTemporaryDir root;
    const QString good = root.path() + QStringLiteral("/raw.qrvl");
    makeLex(good, ident(QStringLiteral("ok"), QStringLiteral("1")));
    writeBytes(root.path() + QStringLiteral("/assets/lexicon/ok.gz"), gzipped(bytes(good)));
    writeBytes(root.path() + QStringLiteral("/assets/lexicon/bad.gz"), QByteArray("not gzip at all"));
    // The order matters. The first two have a good asset, so only their names can rule them out:
    // one leaves the folder, the other would overwrite the hub's record. They are skipped, since
    // OK.qrvl after them is written. Bad.qrvl then stops the seeding, and Late.qrvl shows that by
    // its absence.
    const json manifest = {{"files",
                            {{{"file", "../escape.qrvl"}, {"asset", "assets/lexicon/ok.gz"}, {"version", "1"}},
                             {{"file", "hub.json"}, {"asset", "assets/lexicon/ok.gz"}, {"version", "1"}},
                             {{"file", "OK.qrvl"}, {"asset", "assets/lexicon/ok.gz"}, {"version", "1"}},
                             {{"file", "Bad.qrvl"}, {"asset", "assets/lexicon/bad.gz"}, {"version", "1"}},
                             {{"file", "Late.qrvl"}, {"asset", "assets/lexicon/ok.gz"}, {"version", "1"}}}}};
    writeBytes(root.path() + QStringLiteral("/assets/lexicon/manifest.json"), QByteArray::fromStdString(manifest.dump()));
    AssetBundle::setRootFolderForTests(root.path());
    LexiconDb::instance().forgetManifestForTests();
    initHub(b);
    // Done by hand, since no LexAssets is there to do it, and before root is deleted at the end of
    // the test.
    AssetBundle::setRootFolderForTests(QString());
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/escape.qrvl")));
    // From lexicon_db, "../" leads to the base folder, so this is where the file would land;
    // home() is one level further up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(hubDir(b)).absolutePath() + QStringLiteral("/escape.qrvl")));
    // A broken template ends the seeding: the later entry is not written, nothing half-written stays.
    EXPECT_EQ(listing(hubDir(b)), QStringList{QStringLiteral("OK.qrvl")});
    EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{QDir::toNativeSeparators(hubDir(b) + QStringLiteral("/OK.qrvl"))});
}

TEST(LexiconHub, DocumentsProviderWinsOverTheGivenFolder) {
    LexAssets none(QByteArray("{}"));
    const QString fromHook = base(QStringLiteral("hooked"));
    test::FakeShellOpener shell;
    // The hook stands in for the system's documents folder and is asked at init, so it beats the
    // base passed in.
    shell.onDocumentsFolder = [fromHook]() -> std::optional<QString> { return fromHook; };
    initHub(base(QStringLiteral("given")));
    EXPECT_TRUE(QFileInfo(hubDir(fromHook)).isDir());
    EXPECT_FALSE(QFileInfo::exists(hubDir(base(QStringLiteral("given")))));
    // A failing provider falls back to the folder given last.
    shell.onDocumentsFolder = []() -> std::optional<QString> { throw std::runtime_error("no documents"); };
    // No base is given and the hook throws, so the hub falls back to "given", the base of the call
    // before, even though that call did not use it.
    initHub(QString());
    EXPECT_EQ(LexiconDb::instance().dirPath(), QDir::toNativeSeparators(hubDir(base(QStringLiteral("given")))));
}

TEST(LexiconHub, InitThatCannotMakeItsFolderFailsQuietly) {
    LexAssets none(QByteArray("{}"));
    const QString b = base(QStringLiteral("blocked"));
    writeBytes(b + QStringLiteral("/lexicon_db"), QByteArray("a file in the way"));
    EXPECT_NO_THROW(initHub(b));
    // Earlier tests used the same hub object, so this also shows that their files are no longer
    // listed.
    EXPECT_TRUE(LexiconDb::instance().files().isEmpty());
    EXPECT_EQ(bytes(b + QStringLiteral("/lexicon_db")), QByteArray("a file in the way"));
}
