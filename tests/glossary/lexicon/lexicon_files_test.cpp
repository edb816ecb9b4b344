/*
 * Checks which files the lexicon reader accepts and what it makes of them, first through
 * LexiconDb::_read on single files and then through a hub started on a folder. Accepted files show
 * the defaults for absent keys and the count of live entries. Refused ones must stay as they were,
 * byte for byte, with nothing new beside them. The hub tests add two listing rules: one file per
 * uuid, and no symbolic links.
 */
#include "lexicon_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

QString dirOf(const QString& name) {
    return hubDir(home() + QStringLiteral("/") + name);
}

} // namespace

TEST(LexiconFiles, ReadFillsDefaultsAndCountsLiveEntries) {
    const QString path = makeLex(
        dirOf(QStringLiteral("read")) + QStringLiteral("/Plain.qrvl"),
        {{QStringLiteral("kind"), QStringLiteral("lexicon")}, {QStringLiteral("uuid"), QStringLiteral("qrv-translit-x")}},
        {{QStringLiteral("A"), QStringLiteral("t1"), QStringLiteral("v"), 0},
         {QStringLiteral("A"), QStringLiteral("t2"), QStringLiteral("v"), QVariant()},
         {QStringLiteral("A"), QStringLiteral("t3"), QStringLiteral("v"), 1},
         {QStringLiteral("A"), QStringLiteral("t4"), QStringLiteral("v"), QStringLiteral("0")},
         {QStringLiteral("B"), QStringLiteral("t5"), QStringLiteral("v"), 1}});
    // Only kind and uuid are given, so the rest must be filled in: both names from the file name,
    // ko as the language, and the role from the uuid, where qrv-translit-x gives translit and
    // qrv-g further down gives glossary.
    const std::optional<LexFile> f = LexiconDb::_read(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->uuid, QStringLiteral("qrv-translit-x"));
    EXPECT_EQ(f->version, QString());
    EXPECT_EQ(f->nameKo, QStringLiteral("Plain.qrvl"));
    EXPECT_EQ(f->nameEn, QStringLiteral("Plain.qrvl"));
    EXPECT_EQ(f->lang, QStringLiteral("ko"));
    EXPECT_EQ(f->role, QStringLiteral("translit"));
    // Only glossaries with live entries appear.
    EXPECT_EQ(f->glossaries, (QMap<QString, int>{{QStringLiteral("A"), 3}}));

    const std::optional<LexFile> named = LexiconDb::_read(
        makeLex(dirOf(QStringLiteral("read")) + QStringLiteral("/Named.qrvl"),
                {{QStringLiteral("kind"), QStringLiteral("lexicon")},
                 {QStringLiteral("uuid"), QStringLiteral("qrv-g")},
                 {QStringLiteral("name_ko"), QStringLiteral("타비르 용어집")},
                 {QStringLiteral("name_en"), QStringLiteral("Tavir Glossary")},
                 {QStringLiteral("lang"), QStringLiteral("en-US")}}));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->nameKo, QStringLiteral("타비르 용어집"));
    EXPECT_EQ(named->nameEn, QStringLiteral("Tavir Glossary"));
    EXPECT_EQ(named->role, QStringLiteral("glossary"));
    EXPECT_EQ(named->lang, QStringLiteral("en-US"));
}

TEST(LexiconFiles, ForeignAndDamagedFilesAreRefusedUnchanged) {
    const QString dir = dirOf(QStringLiteral("bad"));
    QStringList bad;
    bad << makeLex(dir + QStringLiteral("/other-kind.qrvl"),
                   {{QStringLiteral("kind"), QStringLiteral("index")}, {QStringLiteral("uuid"), QStringLiteral("u1")}});
    bad << makeLex(dir + QStringLiteral("/no-uuid.qrvl"), {{QStringLiteral("kind"), QStringLiteral("lexicon")}});
    {
        const QString p = dir + QStringLiteral("/no-entries.qrvl");
        OpenOptions o;
        // WAL mode is recorded in the file and would have later readers create files beside it,
        // which would upset the folder listing compared at the end.
        o.wal = false;
        auto db = Database::openFile(p, o);
        db->execScript(QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT);"
                                      "INSERT INTO db_info VALUES ('kind', 'lexicon'), ('uuid', 'u3');"));
        db->close();
        bad << p;
    }
    {
        const QString p = dir + QStringLiteral("/no-info.qrvl");
        OpenOptions o;
        o.wal = false;
        auto db = Database::openFile(p, o);
        db->execScript(QStringLiteral("CREATE TABLE lx_entry (glossary TEXT, deleted INTEGER)"));
        db->close();
        bad << p;
    }
    // A view posing as db_info is not read: views are off for files from outside.
    {
        const QString p = makeLex(dir + QStringLiteral("/trap.qrvl"), {});
        OpenOptions o;
        o.wal = false;
        auto db = Database::openFile(p, o);
        // The view would supply a fitting kind and uuid, and lx_entry is still there from makeLex,
        // so refusing the view is the one thing that keeps this file out.
        db->execScript(QStringLiteral(
            "DROP TABLE db_info; CREATE VIEW db_info AS SELECT 'kind' AS k, 'lexicon' AS v "
            "UNION ALL SELECT 'uuid', 'u-view';"));
        db->close();
        bad << p;
    }
    writeBytes(dir + QStringLiteral("/text.qrvl"), QByteArray("plain text, not SQLite\n").repeated(200));
    bad << dir + QStringLiteral("/text.qrvl");
    {
        const QString p = makeLex(dir + QStringLiteral("/torn.qrvl"), ident(QStringLiteral("u-torn"), QStringLiteral("1")),
                                  {{QStringLiteral("A"), QStringLiteral("t"), QStringLiteral("v")}});
        QByteArray b = bytes(p);
        // The first 100 bytes are SQLite's file header. Left whole, they make the file pass for a
        // database until its pages are read.
        for (qsizetype i = 100; i < b.size(); ++i) b[i] = char(0xA5);
        writeBytes(p, b);
        bad << p;
    }
    // SQLite opens a zero-length file as an empty database without an error, so it is the lack of
    // tables that rules it out.
    writeBytes(dir + QStringLiteral("/empty.qrvl"), QByteArray());
    bad << dir + QStringLiteral("/empty.qrvl");

    QMap<QString, QByteArray> before;
    for (const QString& p : std::as_const(bad)) before.insert(p, sha(p));
    const QStringList entriesBefore = QDir(dir).entryList(QDir::Files, QDir::Name);

    for (const QString& p : std::as_const(bad)) EXPECT_FALSE(LexiconDb::_read(p)) << p.toStdString();
    EXPECT_FALSE(LexiconDb::_read(dir + QStringLiteral("/does-not-exist.qrvl")));
    EXPECT_FALSE(LexiconDb::_read(dir));  // a folder

    LexAssets none(QByteArray("{}"));
    // dir already ends in lexicon_db, and initHub adds that name itself, so it is given the parent
    // folder.
    initHub(QFileInfo(dir).absolutePath());
    EXPECT_TRUE(LexiconDb::instance().files().isEmpty());
    for (const QString& p : std::as_const(bad)) EXPECT_EQ(sha(p), before.value(p)) << p.toStdString();
    // No journal or WAL file was created beside any of them.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), entriesBefore);
}

TEST(LexiconFiles, FirstFileOfAUuidWins) {
    LexAssets none(QByteArray("{}"));
    const QString base = home() + QStringLiteral("/dupes");
    const QString dir = hubDir(base);
    const QString a = makeLex(dir + QStringLiteral("/a.qrvl"), ident(QStringLiteral("same"), QStringLiteral("1")));
    const QString b = makeLex(dir + QStringLiteral("/b.qrvl"), ident(QStringLiteral("same"), QStringLiteral("2")));
    initHub(base);
    // Version 2 in b.qrvl does not win: versions play no part in choosing between files with the
    // same uuid.
    EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{a});  // folder order
    writeHub(base, {{"files", {b.toStdString()}}});
    initHub(base);
    EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{b});  // hub order first
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST(LexiconFiles, LinkedFilesInTheFolderAreNotDatabases) {
    LexAssets none(QByteArray("{}"));
    const QString base = home() + QStringLiteral("/links");
    // A proper lexicon, so a hub that followed the link would list it.
    const QString outside = makeLex(home() + QStringLiteral("/linked-target.qrvl"),
                                    ident(QStringLiteral("u-link"), QStringLiteral("1")));
    QDir().mkpath(hubDir(base));
    ASSERT_TRUE(QFile::link(outside, hubDir(base) + QStringLiteral("/link.qrvl")));
    initHub(base);
    EXPECT_TRUE(LexiconDb::instance().files().isEmpty());
}
