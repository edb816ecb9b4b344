#include "services/sync/bridge/mw_bridge.h"

#include "adapter_fixture.h"
#include "models/agenda_doc.h"
#include "util/json_text.h"

#include <QDirIterator>
#include <QFileInfo>

namespace zelvora::test {
namespace {

// One device's writings folder beside its workspace, and a folder next to it that nothing may touch.
class Writings : public ::testing::Test {
  protected:
    TempHome home;
    StoreSide a = side(QStringLiteral("dev-a"));
    StoreSide b = side(QStringLiteral("dev-b"));
    QString outside = home.path() + QStringLiteral("/outside");

    static StoreSide side(const QString& device) {
        StoreSide s = makeStoreSide(device, false);
        ensureAgendaDocTables(s.sql());
        MwBridge::install(*s.db);
        s.store->install(device);
        return s;
    }
    static QString root(StoreSide& s) { return s.folder + QStringLiteral("/MyWritings"); }
    static std::pair<int, int> pass(StoreSide& s) { return awaitTask(MwBridge::syncFiles(s.db, root(s))); }
    static void put(StoreSide& s, const QString& rel, const QByteArray& bytes) { writeFile(root(s) + QLatin1Char('/') + rel, bytes); }
    static QByteArray read(StoreSide& s, const QString& rel) {
        QFile f(root(s) + QLatin1Char('/') + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void addDoc(StoreSide& s, const QString& id, const QString& title, const QString& delta, const char* kind = "writing") {
        s.sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, ?, "
                                    "'[{\"insert\":\"en\\n\"}]', '2024-01-01T00:00:00')"),
                     {id, QString::fromLatin1(kind), title, delta});
    }
    static QString delta(StoreSide& s, const QString& id, const char* column = "delta_ko") {
        return s.text(QStringLiteral("SELECT %1 FROM agenda_docs WHERE id = ?").arg(QLatin1String(column)), {id});
    }
    static bool hasDoc(StoreSide& s, const QString& id) {
        return s.count(QStringLiteral("SELECT count(*) FROM agenda_docs WHERE id = ?"), {id}) == 1;
    }
    // Relative paths of everything under a folder, links included.
    static QStringList tree(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};

TEST(WritingsNames, TitlesPathsAndConversions) {
    const struct {
        const char* title;
        const char* safe;
    } titles[] = {{"Plan", "Plan"}, {" a/b:c*?\"<>|\\ ", "a_b_c_______"}, {" / ", "_"}, {"   ", "untitled"}};
    for (const auto& t : titles) EXPECT_EQ(MwBridge::_safe(u(t.title)), u(t.safe)) << t.title;
    EXPECT_EQ(MwBridge::_safe(QString(100, QLatin1Char('x'))).size(), 80);
    EXPECT_EQ(MwBridge::relOf(u("ag-1"), u("a/b")), u("a_b.qdelta"));
    EXPECT_EQ(MwBridge::relOf(u("mw:N/P.txt"), u("x")), u("N/P.txt"));
    EXPECT_EQ(MwBridge::folderOf(u("Plan.qdelta")), QString());
    EXPECT_EQ(MwBridge::folderOf(u("a/b/Plan.qdelta")), u("a/b"));
    EXPECT_EQ(MwBridge::plainToDelta(u("hello")), u(R"([{"insert":"hello\n"}])"));
    EXPECT_EQ(MwBridge::plainToDelta(QString()), u(R"([{"insert":"\n"}])"));
    // Quotes, controls, Hangul, a pair and a lone half of one: the bytes the JSON library writes.
    for (const QString& plain : {u("say \"a\\b\"\t\x01"), u("기도\n"), QString::fromUtf16(u"\U0001F54A one"), QString(QChar(0xD800)) + u("x")}) {
        const QString line = plain.endsWith(QLatin1Char('\n')) ? plain : plain + QLatin1Char('\n');
        EXPECT_EQ(MwBridge::plainToDelta(plain), JsonText::dump(nlohmann::ordered_json::array({nlohmann::ordered_json{{"insert", line.toStdString()}}})))
            << plain.toStdString();
    }
    EXPECT_EQ(MwBridge::deltaToPlain(u(R"([{"insert":"a"},{"insert":{"image":"x"}},{"insert":"b\n"},3])")), u("ab"));
    EXPECT_EQ(MwBridge::deltaToPlain(u("not a delta")), u("not a delta"));

    const struct {
        const char* rel;
        bool file;
        bool wanted;
    } paths[] = {
        {"Notes/Plan.qdelta", true, true}, {"a.TXT", true, true},         {"a.md", true, false},
        {"휴지통/a.txt", true, false},     {".hidden/a.txt", true, false}, {"a/.b.txt", true, false},
        {"../a.txt", true, false},         {"a/../b.txt", true, false},   {"./a.txt", true, false},
        {"/etc/a.txt", true, false},       {"a//b.txt", true, false},     {"a\\b.txt", true, false},
        {"c:/a.txt", true, false},         {"", true, false},             {"Notes", false, true},
        {"Notes/..", false, false},        {"휴지통", false, false},
    };
    for (const auto& p : paths) EXPECT_EQ(MwBridge::_wanted(u(p.rel), p.file), p.wanted) << p.rel;
    EXPECT_FALSE(MwBridge::_wanted(u("a") + QChar(0) + u(".txt")));
}

TEST_F(Writings, RowsBecomeFilesAndFilesBecomeRows) {
    addDoc(a, u("mw:Notes/Plan.qdelta"), u("Plan"), u(R"([{"insert":"계획\n"}])"));
    addDoc(a, u("ag-7"), u("Agenda: one"), u(R"([{"insert":"x\n"}])"));
    put(a, u("a.txt"), "hello");
    const auto [rows, files] = pass(a);
    EXPECT_EQ(read(a, u("Notes/Plan.qdelta")), QByteArray(R"([{"insert":"계획\n"}])"));
    EXPECT_EQ(read(a, u("Agenda_ one.qdelta")), QByteArray(R"([{"insert":"x\n"}])"));
    EXPECT_EQ(delta(a, u("mw:a.txt")), u(R"([{"insert":"hello\n"}])"));
    EXPECT_EQ(a.text(QStringLiteral("SELECT title FROM agenda_docs WHERE id = 'mw:a.txt'")), u("a"));
    EXPECT_EQ(rows, 2) << "the document from a.txt and the folder Notes";
    EXPECT_EQ(files, 2);
    EXPECT_EQ(pass(a), std::make_pair(0, 0));

    // Only the row changes: the file follows, a .txt gets plain text back.
    a.sql().exec(QStringLiteral("UPDATE agenda_docs SET delta_ko = ? WHERE id = 'mw:a.txt'"), {u(R"([{"insert":"hello again\n"}])")});
    EXPECT_EQ(pass(a), std::make_pair(0, 1));
    EXPECT_EQ(read(a, u("a.txt")), QByteArray("hello again"));

    // Only the file changes: the row takes it and keeps its English text.
    put(a, u("Notes/Plan.qdelta"), R"([{"insert":"새 계획\n"}])");
    EXPECT_EQ(pass(a), std::make_pair(1, 0));
    EXPECT_EQ(delta(a, u("mw:Notes/Plan.qdelta")), u(R"([{"insert":"새 계획\n"}])"));
    EXPECT_EQ(delta(a, u("mw:Notes/Plan.qdelta"), "delta_en"), u(R"([{"insert":"en\n"}])"));
}

TEST_F(Writings, TextsThatDoNotReadBackByteForByteSettleAsTheirText) {
    // A byte-order mark is no part of the delta.
    const QByteArray d = R"([{"insert":"가\n"}])";
    put(a, u("bom.qdelta"), "\xEF\xBB\xBF" + d);
    EXPECT_EQ(pass(a), std::make_pair(1, 0));
    EXPECT_EQ(delta(a, u("mw:bom.qdelta")), QString::fromUtf8(d));
    EXPECT_EQ(pass(a), std::make_pair(0, 0));

    // A row holding bytes that are no UTF-8: its file gets the text as the database reads it.
    a.sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES "
                                "('mw:bad.qdelta', 'writing', 'bad', CAST(X'41eda08042' AS TEXT), '', '')"));
    EXPECT_EQ(pass(a), std::make_pair(0, 1));
    EXPECT_EQ(read(a, u("bad.qdelta")), QByteArray("A\xEF\xBF\xBD" "B"));
    EXPECT_EQ(pass(a), std::make_pair(0, 0));

    // U+FFFE is kept in a file but read back from the database as U+FFFD: one more pass settles it.
    put(a, u("nonchar.qdelta"), "x\xEF\xBF\xBEy");
    EXPECT_EQ(pass(a), std::make_pair(1, 0));
    EXPECT_EQ(pass(a), std::make_pair(0, 1));
    EXPECT_EQ(read(a, u("nonchar.qdelta")), QByteArray("x\xEF\xBF\xBDy"));
    EXPECT_EQ(pass(a), std::make_pair(0, 0));

    // A file that is no UTF-8 is left alone, and so is its row.
    put(a, u("bad.qdelta"), "\xC3(");
    EXPECT_EQ(pass(a), std::make_pair(0, 0));
    EXPECT_EQ(read(a, u("bad.qdelta")), QByteArray("\xC3("));
}

TEST_F(Writings, BothSidesChangedGivesAConflictCopyAndTheFileWins) {
    addDoc(a, u("mw:Plan.qdelta"), u("Plan"), u(R"([{"insert":"v1\n"}])"));
    pass(a);
    for (int round = 0; round < 2; ++round) {
        a.sql().exec(QStringLiteral("UPDATE agenda_docs SET delta_ko = ? WHERE id = 'mw:Plan.qdelta'"),
                     {QStringLiteral(R"([{"insert":"row %1\n"}])").arg(round)});
        put(a, u("Plan.qdelta"), QStringLiteral(R"([{"insert":"file %1\n"}])").arg(round).toUtf8());
        pass(a);
    }
    EXPECT_EQ(delta(a, u("mw:Plan.qdelta")), u(R"([{"insert":"file 1\n"}])"));
    EXPECT_EQ(read(a, u("Plan (다른 기기 고침).qdelta")), QByteArray(R"([{"insert":"row 0\n"}])"));
    EXPECT_EQ(read(a, u("Plan (다른 기기 고침) (2).qdelta")), QByteArray(R"([{"insert":"row 1\n"}])"));
    EXPECT_TRUE(hasDoc(a, u("mw:Plan (다른 기기 고침).qdelta"))) << "a conflict copy is a document of its own";
}

TEST_F(Writings, DeletionsAndMovesOnEitherSide) {
    addDoc(a, u("mw:gone-on-disk.qdelta"), u("d"), u(R"([{"insert":"1\n"}])"));
    addDoc(a, u("mw:gone-in-app.qdelta"), u("d"), u(R"([{"insert":"2\n"}])"));
    addDoc(a, u("mw:moving.qdelta"), u("moving"), u(R"([{"insert":"3\n"}])"));
    put(a, u("휴지통/gone-in-app.qdelta"), "older");
    pass(a);
    QFile::remove(root(a) + u("/gone-on-disk.qdelta"));
    a.sql().exec(QStringLiteral("DELETE FROM agenda_docs WHERE id = 'mw:gone-in-app.qdelta'"));
    const QString moved = MwBridge::moveDoc(*a.db, u("mw:moving.qdelta"), u("Sub"));
    EXPECT_EQ(moved, u("mw:Sub/moving.qdelta"));
    pass(a);
    EXPECT_FALSE(hasDoc(a, u("mw:gone-on-disk.qdelta")));
    EXPECT_EQ(read(a, u("휴지통/gone-in-app (2).qdelta")), QByteArray(R"([{"insert":"2\n"}])"));
    EXPECT_EQ(read(a, u("휴지통/gone-in-app.qdelta")), QByteArray("older"));
    EXPECT_EQ(read(a, u("Sub/moving.qdelta")), QByteArray(R"([{"insert":"3\n"}])"));
    EXPECT_FALSE(QFileInfo::exists(root(a) + u("/moving.qdelta")));
    EXPECT_EQ(tree(root(a) + u("/휴지통")).size(), 2) << "a moved document sends nothing to the trash";
}

TEST_F(Writings, FoldersFollowRowsAndDisk) {
    EXPECT_EQ(MwBridge::createFolder(*a.db, QString(), u("Drafts")), u("Drafts"));
    EXPECT_EQ(MwBridge::createFolder(*a.db, QString(), u("Drafts")), u("Drafts (2)"));
    EXPECT_EQ(MwBridge::newDocId(*a.db, u("Notes"), u("Plan")), u("mw:Notes/Plan.qdelta"));
    addDoc(a, u("mw:Notes/Plan.qdelta"), u("Plan"), u("[]"));
    EXPECT_EQ(MwBridge::newDocId(*a.db, u("Notes"), u("Plan")), u("mw:Notes/Plan (2).qdelta"));
    QDir().mkpath(root(a) + u("/Made on disk/Inner"));
    pass(a);
    EXPECT_TRUE(QFileInfo(root(a) + u("/Drafts (2)")).isDir());
    EXPECT_EQ(a.text(QStringLiteral("SELECT title FROM agenda_docs WHERE id = ?"), {u("mwd:Made on disk/Inner")}), u("Inner"));

    // An empty folder whose row went is trashed; one with entries gets its row back.
    a.sql().exec(QStringLiteral("DELETE FROM agenda_docs WHERE id IN ('mwd:Drafts', 'mwd:Made on disk')"));
    pass(a);
    EXPECT_TRUE(QFileInfo(root(a) + u("/휴지통/Drafts")).isDir());
    EXPECT_TRUE(hasDoc(a, u("mwd:Made on disk")));
}

TEST_F(Writings, UnsafeIdsAndLinksNeverLeadOutsideTheFolder) {
    QDir().mkpath(outside);
    writeFile(outside + u("/victim.qdelta"), "keep me");
    const QStringList before = tree(outside);
    // Rows as a hostile peer could send them.
    for (const char* id : {"mw:../escape.qdelta", "mw:/etc/x.qdelta", "mw:a/../../escape.txt", "mw:.hidden/x.txt", "mw:a\\b.txt",
                           "mw:c:/x.txt", "mw:a//b.txt", "mw:link/through.qdelta", "mw:휴지통/x.txt"})
        addDoc(a, u(id), u("t"), u("[]"));
    for (const char* id : {"mwd:..", "mwd:../out", "mwd:/abs", "mwd:link/sub", "mwd:a/./b"})
        addDoc(a, u(id), u("t"), QString(), "writing_dir");
    QDir().mkpath(root(a));
    ASSERT_TRUE(QFile::link(outside, root(a) + u("/link")));
    ASSERT_TRUE(QFile::link(outside + u("/victim.qdelta"), root(a) + u("/linked.qdelta")));
    put(a, u("bad.txt"), QByteArray("\xff\xfe not utf-8"));
    addDoc(a, u("mw:bad.txt"), u("bad"), u(R"([{"insert":"row\n"}])"));
    pass(a);
    pass(a);
    EXPECT_EQ(tree(outside), before);
    EXPECT_EQ(read(a, u("link/victim.qdelta")), QByteArray("keep me"));
    EXPECT_EQ(tree(root(a)), (QStringList{u("bad.txt"), u("link"), u("linked.qdelta")}));
    EXPECT_FALSE(QFileInfo::exists(home.path() + u("/escape.qdelta")));
    EXPECT_EQ(delta(a, u("mw:bad.txt")), u(R"([{"insert":"row\n"}])")) << "an unreadable file leaves its document alone";
    EXPECT_EQ(read(a, u("bad.txt")), QByteArray("\xff\xfe not utf-8"));
    EXPECT_EQ(a.count(QStringLiteral("SELECT count(*) FROM agenda_docs")), 15);
}

TEST_F(Writings, AFileEditedOnOneDeviceReachesTheOthersFolderAndNothingComesBack) {
    put(a, u("Notes/Idea.txt"), "first");
    pass(a);
    EXPECT_EQ(passChanges(a, b).applied, 2);
    EXPECT_EQ(pass(b), std::make_pair(0, 1)); // its folder comes with it
    EXPECT_EQ(read(b, u("Notes/Idea.txt")), QByteArray("first"));
    EXPECT_EQ(passChanges(b, a).applied, 0);

    const qint64 mark = a.store->maxSeq();
    put(a, u("Notes/Idea.txt"), "second");
    pass(a);
    passChanges(a, b, mark);
    EXPECT_EQ(pass(b), std::make_pair(0, 1));
    EXPECT_EQ(read(b, u("Notes/Idea.txt")), QByteArray("second"));
    EXPECT_EQ(passChanges(b, a).applied, 0);
}

} // namespace
} // namespace zelvora::test
