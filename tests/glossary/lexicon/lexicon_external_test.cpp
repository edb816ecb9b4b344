/*
 * Checks how the lexicon hub keeps a backup copy of an in-app database outside its own folder:
 * naming, linking and refreshing it, and refusing bad targets. The fixture builds one in-app file
 * and starts the shared hub on it; calling initHub again with the same base plays the part of the
 * next start. Results are judged from the returned message, the ext, extSync and extState maps,
 * and the files themselves. The sqlite3 and sqldiff command-line tools do the database checks, so
 * both must be on the path.
 */
#include "lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/settings/l10n_service.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

// Standard output and standard error come back as one trimmed string, so a tool's error message
// shows up in the comparison instead of passing for an empty result. A program that cannot be
// started also ends as "<timeout>", because waitForFinished returns false for that too.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The copy is a sound database holding exactly what the in-app file holds.
void expectSameDatabase(const QString& a, const QString& b) {
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {b, QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok"));
    // sqldiff prints the SQL that would turn the first database into the second, so no output
    // means equal content even where the two files differ in bytes.
    EXPECT_EQ(run(QStringLiteral("sqldiff"), {a, b}), QString());
}

class LexExternalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The running test's name goes into the path, so the tests do not find files or a hub
        // record left by one another.
        _base = home() + QStringLiteral("/ext/") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        _out = _base + QStringLiteral("/outside");
        QDir().mkpath(_out);
        // The database has to exist before initHub, whose folder scan is what brings it into
        // files(). Its one entry counts as live because Entry::deleted defaults to 0.
        makeLex(hubDir(_base) + QStringLiteral("/G.qrvl"),
                ident(QStringLiteral("gl"), QStringLiteral("20240101120000"), QStringLiteral("glossary"), QStringLiteral("en")),
                {{QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("벨")}});
        initHub(_base);
        ASSERT_EQ(hub().files().size(), 1);
    }
    static LexiconDb& hub() { return LexiconDb::instance(); }
    LexFile file() const { return hub().files().value(0); }
    static QString await(QCoro::Task<QString>&& t) { return test::awaitTask(std::move(t), 20000); }

    QString _base;
    QString _out;
    // Built with the fixture object, so it is in place before SetUp starts the hub: the manifest
    // names no templates and nothing is seeded beside G.qrvl.
    LexAssets _none{QByteArray("{}")};
};

} // namespace

TEST(LexExternalNames, ExternalFileNames) {
    struct Case {
        const char* role;
        const char* lang;
        const char* name;
    };
    // The language is upper-cased and its hyphen becomes an underscore, so zh-HK gives ZH_HK.
    // Korean is the exception: ko in either case gives KR.
    for (const Case c : {Case{"glossary", "en", "QRV_Tavir_Glossary_EN.qrvl"}, Case{"glossary", "zh-HK", "QRV_Tavir_Glossary_ZH_HK.qrvl"},
                         Case{"translit", "ko", "QRV_Tavir_Translit_KR.qrvl"}, Case{"translit", "KO", "QRV_Tavir_Translit_KR.qrvl"}}) {
        LexFile f;
        f.role = QString::fromLatin1(c.role);
        f.lang = QString::fromLatin1(c.lang);
        EXPECT_EQ(LexiconDb::extNameFor(f), QString::fromLatin1(c.name)) << c.lang;
    }
}

TEST(LexExternalNames, CanonicalPaths) {
    struct Case {
        QString path;
        bool canonical;
    };
    const QString h = home();
    // Both separators count, and the match is on whole folder names, so Research_DB2 fails
    // although it begins with Research_DB. The ".." is resolved first:
    // Databases/other/../Research_DB becomes Databases/Research_DB.
    const Case cases[] = {
        {QStringLiteral("/x/Databases/Research_DB/a.qrvl"), true},
        {QStringLiteral("C:\\x\\Databases\\Research_DB\\a.qrvl"), true},
        {QStringLiteral("/x/10_타비르 DB/a.qrvl"), true},
        {QStringLiteral("/x/Databases/Research_DB2/a.qrvl"), false},
        {QStringLiteral("/x/Databases/a.qrvl"), false},
        {QStringLiteral("/x/Databases/other/../Research_DB/a.qrvl"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(LexiconDb::isCanonicalPath(c.path), c.canonical) << c.path.toStdString();
    // A link that leads into the canonical folder is caught through its target.
    const QString real = h + QStringLiteral("/canon/Databases/Research_DB");
    QDir().mkpath(real);
    QFile::link(real, h + QStringLiteral("/innocent"));
    EXPECT_TRUE(LexiconDb::isCanonicalPath(h + QStringLiteral("/innocent/a.qrvl")));
    EXPECT_FALSE(LexiconDb::isCanonicalPath(h + QStringLiteral("/canon/a.qrvl")));
}

TEST_F(LexExternalTest, BackupCopiesALiveDatabaseExactly) {
    // Another connection holds the in-app file in WAL mode with committed pages not yet checkpointed.
    sqlite3* live = nullptr;
    ASSERT_EQ(sqlite3_open(file().path.toUtf8().constData(), &live), SQLITE_OK);
    // With automatic checkpoints off, the new row stays in the -wal file and is not yet in the
    // main file. A plain byte copy of G.qrvl would lose it, which is what the later query for Wal
    // would show.
    sqlite3_exec(live, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                       "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('Lw', 'G', 'Wal', '월', 0);",
                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(QFileInfo(file().path + QStringLiteral("-wal")).size() > 0);

    const QString msg = await(hub().backupToExternal(QStringLiteral("gl"), _out));
    const QString target = QDir::toNativeSeparators(_out + QStringLiteral("/QRV_Tavir_Glossary_EN.qrvl"));
    EXPECT_EQ(msg, QStringLiteral("Backed up to: ") + target);
    expectSameDatabase(file().path, target);
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {target, QStringLiteral("SELECT value FROM lx_entry WHERE term = 'Wal'")}), QStringLiteral("월"));
    EXPECT_EQ(hub().ext().value(QStringLiteral("gl")), target);
    EXPECT_EQ(hub().extSync().value(QStringLiteral("gl")), QStringLiteral("20240101120000"));
    EXPECT_EQ(hub().extState().value(QStringLiteral("gl")), QStringLiteral("same"));
    EXPECT_EQ(await(hub().syncExternal(QStringLiteral("gl"))), QStringLiteral("External backup is up to date"));
    sqlite3_close(live);

    // A write makes the copy stale; the next start refreshes it and keeps the old one as ".bak".
    ASSERT_FALSE(LexWriter::importRows(file().path, {{QStringLiteral("G"), QStringLiteral("New"), QStringLiteral("뉴"), {}}}, QStringLiteral("me")).error);
    initHub(_base);
    expectSameDatabase(file().path, target);
    EXPECT_EQ(hub().extState().value(QStringLiteral("gl")), QStringLiteral("same"));
    // The ".bak" has Vell and Wal, the state before the import; the refreshed copy has New as a
    // third row.
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {target + QStringLiteral(".bak"), QStringLiteral("SELECT COUNT(*) FROM lx_entry")}),
              QStringLiteral("2"));
}

TEST_F(LexExternalTest, MissingFolderIsAStateAndWritesNothing) {
    const QString gone = _base + QStringLiteral("/unplugged/QRV.qrvl");
    // The link is saved although its folder does not exist, as with a drive that is not plugged
    // in. Success here says nothing about a copy having been written, which is why the state is
    // checked next.
    EXPECT_TRUE(await(hub().exportTo(QStringLiteral("gl"), gone, true)).startsWith(QStringLiteral("Saved the external DB: ")));
    EXPECT_EQ(hub().extState().value(QStringLiteral("gl")), QStringLiteral("missing"));
    EXPECT_EQ(await(hub().syncExternal(QStringLiteral("gl"))),
              QStringLiteral("ERR:External folder not found (check disk/permission): ") + QDir::toNativeSeparators(gone));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(gone).absolutePath()));
    initHub(_base);
    EXPECT_EQ(hub().extState().value(QStringLiteral("gl")), QStringLiteral("missing"));
}

TEST_F(LexExternalTest, CanonicalTargetsAreRefusedAndNotRecorded) {
    const QString canon = _base + QStringLiteral("/Databases/Research_DB");
    QDir().mkpath(canon);
    const QString refusal = QStringLiteral("ERR:Not writing to the canonical Research DB folder — choose another folder");
    EXPECT_EQ(await(hub().backupToExternal(QStringLiteral("gl"), canon)), refusal);
    EXPECT_EQ(await(hub().exportTo(QStringLiteral("gl"), canon + QStringLiteral("/x.qrvl"))), refusal);
    EXPECT_TRUE(QDir(canon).isEmpty());
    EXPECT_TRUE(hub().ext().isEmpty());
}

TEST_F(LexExternalTest, AttachOutcomes) {
    // A real SQLite database whose kind is wrong. It gets the same answer as a path with no file
    // and as 4096 bytes that are no database at all.
    const QString foreign = _out + QStringLiteral("/foreign.qrvl");
    test::createSqliteFile(foreign, QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT);"), {{QStringLiteral("kind"), QStringLiteral("notes")}})->close();
    EXPECT_EQ(await(hub().attach(foreign)), QStringLiteral("ERR:Not a lexicon DB (.qrvl)"));
    EXPECT_EQ(await(hub().attach(_out + QStringLiteral("/none.qrvl"))), QStringLiteral("ERR:Not a lexicon DB (.qrvl)"));
    writeBytes(_out + QStringLiteral("/junk.qrvl"), QByteArray(4096, 'x'));
    EXPECT_EQ(await(hub().attach(_out + QStringLiteral("/junk.qrvl"))), QStringLiteral("ERR:Not a lexicon DB (.qrvl)"));

    // A proper lexicon, but its uuid matches no in-app file. The hash taken before the call proves
    // that a refused file is left as it was.
    const QString other = makeLex(_out + QStringLiteral("/other.qrvl"), ident(QStringLiteral("someone-else"), QStringLiteral("1")));
    const QByteArray otherBytes = sha(other);
    EXPECT_EQ(await(hub().attach(other)), QStringLiteral("ERR:This DB is not in the app — external files are backup only"));
    EXPECT_EQ(sha(other), otherBytes);
    EXPECT_TRUE(hub().ext().isEmpty());

    // An older copy is replaced by the in-app file, after a ".bak".
    const QString older = makeLex(_out + QStringLiteral("/older.qrvl"), ident(QStringLiteral("gl"), QStringLiteral("20230101000000")));
    EXPECT_EQ(await(hub().attach(older)), QStringLiteral("INFO:Linked as the external backup — Backed up the in-app DB (20240101120000)"));
    EXPECT_EQ(LexiconDb::_read(older + QStringLiteral(".bak")).value_or(LexFile{}).version, QStringLiteral("20230101000000"));
    expectSameDatabase(file().path, older);

    // A newer copy is kept aside under its version before it is replaced; later refreshes leave it.
    const QString newer = makeLex(_out + QStringLiteral("/newer.qrvl"), ident(QStringLiteral("gl"), QStringLiteral("20991231000000")),
                                  {{QStringLiteral("G"), QStringLiteral("Only there"), QStringLiteral("거기만")}});
    // The version is part of the name: newer.qrvl with 20991231000000 becomes
    // newer.qrvl.20991231000000.bak. A later refresh that writes the plain ".bak" therefore cannot
    // overwrite it.
    const QString kept = QDir::toNativeSeparators(newer + QStringLiteral(".20991231000000.bak"));
    EXPECT_EQ(await(hub().attach(newer)), QStringLiteral("INFO:Linked as the external backup — Backed up the in-app DB (20240101120000)"
                                                         " — the newer external copy was kept as ") + kept);
    const auto keptCopy = [&kept] { return LexiconDb::_read(kept).value_or(LexFile{}); };
    EXPECT_EQ(keptCopy().version, QStringLiteral("20991231000000"));
    EXPECT_EQ(keptCopy().glossaries.value(QStringLiteral("G")), 1);
    expectSameDatabase(file().path, newer);
    const QByteArray keptBytes = bytes(kept);
    // The import makes the linked copy stale, so the next start has a refresh to do and the kept
    // file is really put to the test.
    ASSERT_FALSE(LexWriter::importRows(file().path, {{QStringLiteral("G"), QStringLiteral("x"), QStringLiteral("y"), {}}}, QStringLiteral("me")).error);
    initHub(_base);
    EXPECT_EQ(bytes(kept), keptBytes);
    expectSameDatabase(file().path, newer);
}

TEST_F(LexExternalTest, CreateForALanguageWithoutATemplate) {
    // Takes over the asset root from _none. The only template is Korean, so the Japanese database
    // has to be derived from it.
    LexAssets ko({{QStringLiteral("QRV_Tavir_Glossary_KR.qrvl"), QStringLiteral("202401011200"), QStringLiteral("qrv-tavir-glossary"),
                   QStringLiteral("glossary"), QStringLiteral("ko"), {{QStringLiteral("타비르 용어 교정"), QStringLiteral("Vell"), QStringLiteral("벨")}}}});
    const QString path = await(hub().createExternal(QStringLiteral("ja"), QStringLiteral("glossary")));
    const QString expected = QDir::toNativeSeparators(hubDir(_base) + QStringLiteral("/QRV_Tavir_Glossary_ja.qrvl"));
    ASSERT_EQ(path, expected);
    std::optional<LexFile> ja = hub().fileFor(QStringLiteral("glossary"), QStringLiteral("ja"));
    ASSERT_TRUE(ja);
    // The new file gets an identity of its own: the template's uuid plus the language. Sharing the
    // uuid would not work, as the hub lists one file per uuid.
    EXPECT_EQ(ja->uuid, QStringLiteral("qrv-tavir-glossary-ja"));
    EXPECT_EQ(ja->version.size(), 14);
    EXPECT_TRUE(ja->glossaries.isEmpty());
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT v FROM db_info WHERE k = 'default_glossary'")}),
              QStringLiteral("Tavir Glossary@ja"));
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT COUNT(*) FROM lx_history")}), QStringLiteral("0"));
    const int files = int(hub().files().size());
    EXPECT_EQ(await(hub().createExternal(QStringLiteral("ja"), QStringLiteral("glossary"))), expected);
    EXPECT_EQ(hub().files().size(), files);

    // Into a folder: the in-app database and its external copy.
    const QString ext = await(hub().createExternal(QStringLiteral("ja"), QStringLiteral("glossary"), _out));
    EXPECT_EQ(ext, QDir::toNativeSeparators(_out + QStringLiteral("/QRV_Tavir_Glossary_JA.qrvl")));
    expectSameDatabase(path, ext);
}

TEST_F(LexExternalTest, CreateWithoutAnyTemplateCopiesAnInAppFileOrFails) {
    // There is no template, and the one in-app file is a glossary, so nothing can serve as a model
    // for a translit database.
    EXPECT_EQ(await(hub().createExternal(QStringLiteral("fr"), QStringLiteral("translit"))), QStringLiteral("ERR:No template DB"));
    // A full-text index is emptied through its virtual table; its shadow tables are its own.
    run(QStringLiteral("sqlite3"), {hubDir(_base) + QStringLiteral("/G.qrvl"),
                                    QStringLiteral("CREATE VIRTUAL TABLE \"lx fts\" USING fts5(term); INSERT INTO \"lx fts\" VALUES ('Vell');")});
    // Here G.qrvl has the right role and is copied although its language is en. The copy must come
    // out with no entries, and emptying the index must not leave it damaged.
    const QString fr = await(hub().createExternal(QStringLiteral("fr"), QStringLiteral("glossary")));
    ASSERT_FALSE(fr.startsWith(QStringLiteral("ERR:"))) << fr.toStdString();
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {fr, QStringLiteral("SELECT COUNT(*) FROM lx_entry")}), QStringLiteral("0"));
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {fr, QStringLiteral("SELECT COUNT(*) FROM \"lx fts\"")}), QStringLiteral("0"));
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {fr, QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok"));
    // The source keeps its entries.
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {hubDir(_base) + QStringLiteral("/G.qrvl"), QStringLiteral("SELECT COUNT(*) FROM lx_entry")}),
              QStringLiteral("1"));
}
