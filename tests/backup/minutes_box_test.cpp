/*
 * Checks how meeting minutes are packed into a zip box and merged back, comparing results in the
 * document repository, the details store, the synced list store and the box files themselves. A
 * test usually fills repository and store, builds or hand-writes a box, restores it and then
 * compares counts and contents. Those stores are shared singletons, so the fixture resets the
 * minutes store and the clock around its tests. Background restores are steered by holding the
 * thread pool, by a shared cancel flag and by an observer of named points inside the restore,
 * which has to be removed before the locals it refers to go.
 */
#include "agenda/agenda_fixture.h"

#include "services/agenda/minutes_store.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/backup/minutes_backup.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "support/recording_preferences.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Gives its tests an empty documents folder, a clock they can move and a separate temporary folder
// for hand-made files. Files in `_outside` are therefore not among the boxes that
// `MinutesBackup::list()` counts.
class MinutesBox : public AgendaFixture {
  protected:
    void SetUp() override {
        AgendaFixture::SetUp();
        // The store is a process-wide singleton, so institutions and details left by an earlier
        // test would otherwise show up in the exact sizes and maps compared here.
        MinutesStore::instance().resetForTests();
        _docs = QDir::cleanPath(TempHome::current()->documents());
        // Several tests compare the exact number of boxes, so the folder that holds them is
        // emptied first.
        QDir(_docs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(_docs));
        _now = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
        // The lambda reads `_now` on each call, so a test moves time just by assigning the field.
        // The starting value gives the box name `Minutes_20260305_1407.zeqmin`.
        MinutesBackup::setClockForTests([this] { return _now; });
    }
    void TearDown() override {
        // The installed clock captures `this`; left in place it would read a destroyed fixture.
        MinutesBackup::setClockForTests({});
        AgendaFixture::TearDown();
    }
    // Wraps plain text as a rich-text delta with a single insert that ends in a line break: `a`
    // becomes `{"ops":[{"insert":"a\n"}]}`. Dumping through the JSON library takes care of quotes,
    // backslashes and line breaks in the text.
    static QString delta(const QString& text) {
        return QString::fromStdString(Json{{"ops", Json::array({Json{{"insert", (text + QLatin1Char('\n')).toStdString()}}})}}.dump());
    }
    // An empty text leaves that language's side an empty string instead of a delta holding only a
    // line break, so a document in one language really has nothing on the other side.
    void addDoc(const QString& id, const QString& title, const QString& ko, const QString& en = {}) {
        AgendaDoc doc = AgendaDoc::make(QStringLiteral("minutes"), title, id);
        doc.deltaKo = ko.isEmpty() ? QString() : delta(ko);
        doc.deltaEn = en.isEmpty() ? QString() : delta(en);
        repo().upsert(doc);
    }
    // Replaces the store's whole list of institutions. `bodies` is a plain member that is edited
    // in place, so `saveBodies()` has to follow to write the change out.
    static void setBodies(const Json& list) {
        MinutesStore& store = MinutesStore::instance();
        store.load();
        store.bodies.clear();
        for (const Json& b : list) store.bodies.append(b);
        store.saveBodies();
    }
    // A missing entry comes back as the text `<missing>`, so it cannot be mistaken for an entry
    // that is there but empty. In `boxJson` that text does not parse as JSON, so the test fails
    // there instead of comparing an empty value.
    static QByteArray entryOf(const QByteArray& zipBytes, const QString& name) {
        const ZipReader zip(zipBytes);
        const std::optional<qint64> i = zip.indexOf(name);
        return i ? zip.read(*i, 1 << 26) : QByteArrayLiteral("<missing>");
    }
    static Json boxJson(const QByteArray& zipBytes) { return Json::parse(entryOf(zipBytes, QStringLiteral("minutes.json")).toStdString()); }
    // The file is closed when `f` goes out of scope, so its bytes are on disk before a caller uses
    // the path. `EXPECT_TRUE` is used because the fatal `ASSERT_` macros work only in functions
    // that return void.
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(_outside.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A box of one "minutes.json" text (and a stray entry), built here.
    QString boxWith(const QByteArray& minutesJson, const QString& entryName = QStringLiteral("minutes.json")) const {
        // The running number gives every call its own file, so one test can keep several hand-made
        // boxes side by side. `_boxes` is mutable because this helper is const.
        const QString path = QDir(_outside.path()).filePath(QStringLiteral("box_%1.zeqmin").arg(++_boxes));
        ZipWriter zip(path);
        zip.addBytes(entryName, minutesJson, 6, QDateTime::currentDateTime());
        zip.addBytes(QStringLiteral("minutes.csv"), "x", 6, QDateTime::currentDateTime());
        // Closing finishes the archive before its path is handed out; a zip reader needs the
        // directory at its end.
        zip.close();
        return path;
    }
    QString minutesDir() const { return QDir(_docs).filePath(QStringLiteral("QRV_Backups/Minutes")); }

    QString _docs;
    QDateTime _now;
    QTemporaryDir _outside;
    mutable int _boxes = 0;
};

// Whatever way the era is written, the number comes out in one form: `성력181-3-2`, `T.E.181-3-2`
// and `TE-181-3-2` all give `T.E.-181-3-2`. That single form is what lets the Korean and the
// English text of one decision be paired later.
TEST(MinutesBoxText, DecisionsInEveryNumberFormAndTheirRunOnText) {
    const struct {
        const char* name;
        const char* text;
        QList<std::pair<QString, QString>> expected;
    } cases[] = {
        {"Korean era", "결정사항 성력181-3-2: 예산 승인", {{"T.E.-181-3-2", "예산 승인"}}},
        {"points", "Decision T.E.181-3-2: budget", {{"T.E.-181-3-2", "budget"}}},
        {"no points", "결정 사항 TE-181-3-2: a", {{"T.E.-181-3-2", "a"}}},
        {"full form", "안건 T.E.-181-3-2: b", {{"T.E.-181-3-2", "b"}}},
        {"colon at line end", "Decision T.E.181-1-1:\nthe next line", {{"T.E.-181-1-1", "the next line"}}},
        {"run-on until a blank line", "Decision T.E.1-2-3: one\n two\nthree\n \u00A0\nnot this",
         {{"T.E.-1-2-3", "one two three"}}},
        {"run-on until the next decision", "Decision T.E.1-2-3: one\nmore\nDecision T.E.1-2-4: two",
         {{"T.E.-1-2-3", "one more"}, {"T.E.-1-2-4", "two"}}},
        {"no-break spaces", "Decision T.E.1-2-3: a\u00A0b", {{"T.E.-1-2-3", "a b"}}},
        {"no decision", "Decision 181-3-2: no era\njust text", {}},
        {"label too long", "abcdefghijklmnopqrstu T.E.1-1-1: x", {}},
    };
    for (const auto& c : cases) {
        QList<std::pair<QString, QString>> expected;
        for (const auto& [n, t] : c.expected) expected.append({n, t});
        EXPECT_EQ(MinutesBackup::_decisions(QString::fromUtf8(c.text)), expected) << c.name;
    }
}

// A field is quoted only when it holds a comma, a quote or a line break, a lone carriage return
// included, and inner quotes are doubled: `say "hi"` becomes `"say ""hi"""`. The empty field stays
// empty without quotes.
TEST(MinutesBoxText, CsvFieldsStampAndPlainText) {
    const struct {
        const char* in;
        const char* out;
    } fields[] = {{"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""},
                  {"cr\r", "\"cr\r\""}, {"", ""}};
    for (const auto& f : fields) EXPECT_EQ(MinutesBackup::_csv(QString::fromUtf8(f.in)), QString::fromUtf8(f.out)) << f.in;
    // The hour and minute are padded to two digits, so 4:07 gives `0407`.
    EXPECT_EQ(MinutesBackup::_stamp(QDateTime(QDate(2026, 3, 5), QTime(4, 7))), QStringLiteral("20260305_0407"));
    // The delta here is a bare array of operations, not the object with `ops` that `delta()`
    // builds. The image insert adds no text and the closing line breaks are dropped, leaving `ab`.
    EXPECT_EQ(MinutesBackup::plain(QStringLiteral("[{\"insert\":\"a\"},{\"insert\":{\"image\":\"x\"}},{\"insert\":\"b\\n\\n\"}]")),
              QStringLiteral("ab"));
    // Text that is no delta is handed back as it stands, while text of only spaces becomes empty.
    EXPECT_EQ(MinutesBackup::plain(QStringLiteral("not json")), QStringLiteral("not json"));
    EXPECT_EQ(MinutesBackup::plain(QStringLiteral("  ")), QString());
}

TEST_F(MinutesBox, AnEmptyBoxStillCarriesTheInstitutions) {
    // The member list holds a blank and an empty name on purpose, and `extra` is a field that the
    // spreadsheets have no column for. The JSON entry has to keep that field all the same.
    setBodies(Json::array({Json{{"id", "b1"}, {"name", "Council, North"}, {"m", {"Ann", " ", "Bo", ""}}, {"extra", 1}}}));
    const auto [bytes, count] = MinutesBackup::build();
    EXPECT_EQ(count, 0);
    const Json box = boxJson(bytes);
    EXPECT_EQ(box["format"], "zeq-minutes");
    EXPECT_EQ(box["count"], 0);
    EXPECT_TRUE(box["minutes"].empty());
    EXPECT_EQ(box["bodies"][0]["extra"], 1);
    const QByteArray bom("\xEF\xBB\xBF");
    // Blank members get no row but still use up their number, so Bo is member 3 and not 2. The
    // number stays the position in the institution's own list. The file starts with a UTF-8 byte
    // order mark, as do the other tables.
    EXPECT_EQ(entryOf(bytes, QStringLiteral("bodies.csv")),
              bom + "body_id,body,member_no,member\nb1,\"Council, North\",1,Ann\nb1,\"Council, North\",3,Bo\n");
    EXPECT_EQ(entryOf(bytes, QStringLiteral("minutes.csv")),
              bom + "id,title,date,no,author,completed,bodies,present,absent,decisions,updated_at\n");
    EXPECT_EQ(entryOf(bytes, QStringLiteral("attendance.csv")), bom + "minute_id,title,date,no,body,member,present\n");
    EXPECT_EQ(entryOf(bytes, QStringLiteral("decisions.csv")), bom + "minute_id,title,date,no,decision_no,tags,text_ko,text_en\n");
    EXPECT_EQ(entryOf(bytes, QStringLiteral("decision_tags.csv")),
              bom + "tag,tag_key,decision_no,minute_id,title,date,no,text_ko,text_en\n");
    const ZipReader zip(bytes);
    QStringList names;
    for (qint64 i = 0; i < zip.count(); ++i) names << zip.info(i).name;
    // The order of the entries is compared too, with the JSON text first, as the readers of the
    // box take its contents from there.
    EXPECT_EQ(names, (QStringList{"minutes.json", "minutes.csv", "attendance.csv", "decisions.csv", "decision_tags.csv", "bodies.csv"}));

    // With institutions but no documents the daily copy writes no box and leaves the last-run key
    // unset, so the empty run does not count as that day's copy.
    awaitTask(MinutesBackup::autoIfDue(), 30000);
    EXPECT_FALSE(Preferences::instance().contains(MinutesBackup::kLastAutoKey));
    EXPECT_TRUE(MinutesBackup::list().isEmpty());
}

TEST_F(MinutesBox, DocumentsGiveAttendanceDecisionsAndTagsThatCsvReadersReadBack) {
    // The three institutions cover the three cases of attendance: one recorded, one recorded as
    // not taking part, and one with no record. The second has a number as its id, and its
    // attendance is filed under the text `2`.
    setBodies(Json::array({Json{{"id", "b1"}, {"name", "Council"}, {"m", {"Ann", "Bo", "Cy"}}},
                           Json{{"id", 2}, {"name", "Away"}, {"m", {"Dee"}}},
                           Json{{"id", "b3"}, {"name", "Unrecorded"}, {"m", {"Eve"}}}}));
    // Decision 181-3-2 stands in both languages and 181-3-3 only in Korean. The two texts of the
    // first must become one decision whose tags are joined without repeats: 예산 and Budget from the
    // Korean, then Vote from the English.
    addDoc(QStringLiteral("m1"), QStringLiteral("Meeting \"one\", March"),
           QStringLiteral("결정사항 성력181-3-2: 예산 #예산 #Budget 승인\n\nDecision T.E.181-3-3: 한국어만"),
           QStringLiteral("Decision T.E.181-3-2: budget #Budget #Vote ok"));
    MinutesStore::instance().set(QStringLiteral("m1"),
                                 Json{{"at", "2026-03-01T10:00"}, {"no", 7}, {"author", "Ann"}, {"done", true},
                                      {"att", {{"b1", {{"on", true}, {"m", {true, false}}}}, {"2", {{"on", false}, {"m", {true}}}}}}});
    const auto [bytes, count] = MinutesBackup::build();
    ASSERT_EQ(count, 1);
    const Json entry = boxJson(bytes)["minutes"][0];
    EXPECT_EQ(entry["attendance"].size(), 2u);   // the council and the unrecorded one, not the one that stayed away
    EXPECT_EQ(entry["attendance"][0]["present"], Json::array({"Ann"}));
    EXPECT_EQ(entry["attendance"][0]["absent"], Json::array({"Bo", "Cy"}));
    // An institution with no attendance record is still listed, with its members absent.
    EXPECT_EQ(entry["attendance"][1]["absent"], Json::array({"Eve"}));
    ASSERT_EQ(entry["decisions"].size(), 2u);
    EXPECT_EQ(entry["decisions"][0]["no"], "T.E.-181-3-2");
    EXPECT_EQ(entry["decisions"][0]["tags"], Json::array({"예산", "Budget", "Vote"}));
    // The JSON text keeps the tags where they were written, whereas the text columns of the
    // spreadsheets leave them out: `budget #Budget #Vote ok` is `budget ok` there.
    EXPECT_EQ(entry["decisions"][0]["en"], "budget #Budget #Vote ok");
    EXPECT_EQ(entry["decisions"][1]["en"], "");

    // What Python's csv module reads back is what went in.
    const QString path = file(QStringLiteral("box.zip"), bytes);
    // The archive is also tested with a reader other than the project's own. This needs `unzip`
    // and `python3` on the machine; if one cannot be started, the wait returns false and the test
    // stops there.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,io,json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                             "print(json.dumps({n:list(csv.reader(io.StringIO(z.read(n).decode('utf-8-sig'),newline='')))"
                             " for n in ['minutes.csv','attendance.csv','decisions.csv','decision_tags.csv','bodies.csv']}))"),
              path});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonObject tables = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    // Turns one table of the Python output into rows of text; row 0 is the header, which is why
    // the comparisons below start at 1.
    auto rows = [&](const char* name) {
        QList<QStringList> out;
        for (const QJsonValue& r : tables.value(QString::fromLatin1(name)).toArray()) {
            QStringList row;
            for (const QJsonValue& f : r.toArray()) row << f.toString();
            out << row;
        }
        return out;
    };
    const QString title = QStringLiteral("Meeting \"one\", March");
    const QList<QStringList> minutesRows = rows("minutes.csv");
    ASSERT_EQ(minutesRows.size(), 2);
    // The last four values are counts: 2 institutions listed, 1 member present, 3 absent (Bo, Cy
    // and Eve) and 2 decisions. The eleventh column, the time of the last change, is cut off
    // because it is not a fixed value.
    EXPECT_EQ(minutesRows[1].mid(0, 10), (QStringList{"m1", title, "2026-03-01T10:00", "7", "Ann", "true", "2", "1", "3", "2"}));
    EXPECT_EQ(rows("attendance.csv").mid(1),
              (QList<QStringList>{{"m1", title, "2026-03-01T10:00", "7", "Council", "Ann", "true"},
                                  {"m1", title, "2026-03-01T10:00", "7", "Council", "Bo", "false"},
                                  {"m1", title, "2026-03-01T10:00", "7", "Council", "Cy", "false"},
                                  {"m1", title, "2026-03-01T10:00", "7", "Unrecorded", "Eve", "false"}}));
    EXPECT_EQ(rows("decisions.csv").mid(1),
              (QList<QStringList>{{"m1", title, "2026-03-01T10:00", "7", "T.E.-181-3-2", "예산 Budget Vote", "예산 승인", "budget ok"},
                                  {"m1", title, "2026-03-01T10:00", "7", "T.E.-181-3-3", "", "한국어만", ""}}));
    const QList<QStringList> tagRows = rows("decision_tags.csv");
    // The header and one row for each of the three tags of decision 181-3-2; the Korean-only
    // decision has no tags and so no row.
    ASSERT_EQ(tagRows.size(), 4);
    EXPECT_EQ(tagRows[1].mid(0, 4), (QStringList{"예산", minutesTagKey(QStringLiteral("예산")), "T.E.-181-3-2", "m1"}));
    // The header and five members. The institution that stayed away is included here, since this
    // table lists the institutions and not the attendance.
    EXPECT_EQ(rows("bodies.csv").size(), 6);
}

TEST_F(MinutesBox, TheFifteenthSaveDropsTheOldestPlainBoxOnly) {
    addDoc(QStringLiteral("m1"), QStringLiteral("One"), QStringLiteral("text"));
    QDir().mkpath(minutesDir());
    QStringList made;
    // Fourteen boxes dated from 30 down to 17 days ago, so `made.first()` is the oldest and the
    // next save is the fifteenth.
    for (int i = 0; i < 14; ++i) {
        const QString path = QDir(minutesDir()).filePath(QStringLiteral("Minutes_2025010%1_0000.zeqmin").arg(i, 2, 10, QLatin1Char('0')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        // The bytes must be written out before the time is set. Left in the buffer they would be
        // written on closing and move the modification time to now.
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addDays(-30 + i), QFileDevice::FileModificationTime);
        made << path;
    }
    // A link under a box's name, older than all of them: never followed, never removed.
    const QString victim = file(QStringLiteral("victim.txt"), "keep");
    const QString link = QDir(minutesDir()).filePath(QStringLiteral("Minutes_link.zeqmin"));
    ASSERT_TRUE(QFile::link(victim, link));
    const auto [saved, count] = MinutesBackup::saveNow();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(saved, QDir(minutesDir()).filePath(QStringLiteral("Minutes_20260305_1407.zeqmin")));
    const QList<MinutesBackupInfo> boxes = MinutesBackup::list();
    // Thirteen old boxes and the new one. The link is neither listed nor counted towards the
    // limit, or a second old box would have gone.
    ASSERT_EQ(boxes.size(), 14);
    EXPECT_EQ(boxes.first().file, saved);
    EXPECT_FALSE(QFileInfo::exists(made.first()));
    EXPECT_TRUE(QFileInfo::exists(made[1]));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
}

TEST_F(MinutesBox, RestoreMergesByTimeAndASecondRestoreChangesNothing) {
    setBodies(Json::array({Json{{"id", "b1"}, {"name", "Local name"}, {"m", {"Ann"}}}}));
    addDoc(QStringLiteral("m1"), QStringLiteral("One"), QStringLiteral("first"));
    addDoc(QStringLiteral("m2"), QStringLiteral("Two"), QStringLiteral("second"));
    MinutesStore::instance().set(QStringLiteral("m1"), Json{{"no", 1}});
    const auto [bytes, count] = MinutesBackup::build();
    ASSERT_EQ(count, 2);
    const QString saved = file(QStringLiteral("saved.zeqmin"), bytes);

    // One document is missing here and the other was edited after the box was made, so the same
    // restore must add the first and leave the second alone.
    repo().remove(QStringLiteral("m2"));
    AgendaDoc changed = repo().byKind(QStringLiteral("minutes")).first();
    changed.title = QStringLiteral("One, edited later");
    repo().upsert(changed);
    // Details without a document, differing from those in the box, to show that the details of an
    // added document come from the box.
    MinutesStore::instance().set(QStringLiteral("m2"), Json{{"no", 99}});

    MinutesRestoreCounts first = MinutesBackup::restore(saved);
    // `m2` is added and `m1` counts as unchanged, since the edit here is newer than the copy in
    // the box.
    EXPECT_EQ(std::tuple(first.added, first.updated, first.unchanged), std::tuple(1, 0, 1));
    const QList<AgendaDoc> docs = repo().byKind(QStringLiteral("minutes"));
    ASSERT_EQ(docs.size(), 2);
    QStringList titles;
    for (const AgendaDoc& d : docs) titles << d.title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"One, edited later", "Two"}));
    EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("m2")), Json::object());   // the box's own (empty) details
    MinutesRestoreCounts second = MinutesBackup::restore(saved);
    EXPECT_EQ(std::tuple(second.added, second.updated, second.unchanged), std::tuple(0, 0, 2));
    // The box holds `b1` too; an institution already known by its id is not added a second time.
    EXPECT_EQ(MinutesStore::instance().bodies.size(), 1);
}

// Every text comes back from a saved box as it was, stored as text: Korean, a pair of surrogates,
// quotes, backslashes and line breaks in a delta, an empty side.
TEST_F(MinutesBox, ARestoredBoxGivesBackEveryTextAsItWasSaved) {
    addDoc(QStringLiteral("m1"), QStringLiteral("회의록 \U0001F4D6 \"quoted\""), QStringLiteral("결정사항: 예산\n둘째 줄 \\ 끝"),
           QStringLiteral("Decision: budget"));
    addDoc(QStringLiteral("m2"), QStringLiteral("Only Korean"), QStringLiteral("한국어만"));
    // The comparison starts from what the repository gives back, not from the strings typed above,
    // so only the way through the box is measured.
    const QList<AgendaDoc> before = repo().byKind(QStringLiteral("minutes"));
    const QString saved = file(QStringLiteral("texts.zeqmin"), MinutesBackup::build().first);
    // With the documents still here the restore would have nothing to add, and the comparison
    // below would only show the old rows.
    for (const AgendaDoc& d : before) repo().remove(d.id);
    EXPECT_EQ(MinutesBackup::restore(saved).added, 2);
    const QList<AgendaDoc> after = repo().byKind(QStringLiteral("minutes"));
    ASSERT_EQ(after.size(), before.size());
    for (const AgendaDoc& was : before) {
        // Looked up by id, so the order in which the repository returns the restored documents
        // does not matter.
        const auto it = std::find_if(after.begin(), after.end(), [&](const AgendaDoc& d) { return d.id == was.id; });
        ASSERT_NE(it, after.end()) << was.id.toStdString();
        EXPECT_EQ(std::tuple(it->title, it->deltaKo, it->deltaEn), std::tuple(was.title, was.deltaKo, was.deltaEn));
    }
    // SQLite keeps a type with each value, not only with the column, so text stored as a blob
    // could still read back alike in the comparison above. The query counts the rows where one of
    // the three columns is not text.
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT count(*) FROM agenda_docs WHERE typeof(title) != 'text' OR "
                                                     "typeof(delta_ko) != 'text' OR typeof(delta_en) != 'text'")).toInt(), 0);
}

TEST_F(MinutesBox, RestoreSkipsEntriesOfWrongTypesAndAddsOnlyNewInstitutions) {
    setBodies(Json::array({Json{{"id", "b1"}, {"name", "Local name"}, {"m", {"Ann"}}}}));
    addDoc(QStringLiteral("m1"), QStringLiteral("Local"), QStringLiteral("local text"));
    // Of the seven entries only `m1` and `m5` are usable. A title that is a number, a delta that
    // is an array, details that are text, a missing id and an entry that is no object each make
    // the restore pass over that entry without failing the box.
    const Json box = {
        {"format", "zeq-minutes"},
        {"bodies", Json::array({Json{{"id", "b1"}, {"name", "Box name"}}, Json{{"id", 9}, {"name", "New"}},
                                Json{{"name", "No id"}}, "not an object"})},
        {"minutes", Json::array({
                        Json{{"id", "m1"}, {"title", "From box"}, {"deltaKo", "[]"}, {"meta", {{"no", 3}}}},   // no time
                        Json{{"id", "m2"}, {"title", 5}},
                        Json{{"id", "m3"}, {"deltaEn", Json::array()}},
                        Json{{"id", "m4"}, {"meta", "text"}},
                        Json{{"title", "no id"}},
                        Json{{"id", "m5"}, {"updatedAt", "yesterday"}},
                        "not an object",
                    })}};
    const MinutesRestoreCounts counts = MinutesBackup::restore(boxWith(QByteArray::fromStdString(box.dump())));
    // Entries passed over appear in none of the three counts. `m1` has no time and still replaces
    // the local document; `m5` has a time that cannot be read and is added with an empty title.
    EXPECT_EQ(std::tuple(counts.added, counts.updated, counts.unchanged), std::tuple(1, 1, 0));
    QStringList ids;
    for (const AgendaDoc& d : repo().byKind(QStringLiteral("minutes"))) ids << d.id + QLatin1Char('=') + d.title;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"m1=From box", "m5="}));
    EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("m1")), (Json{{"no", 3}}));
    // The local `b1` keeps its name, the institution with id 9 is new and keeps its id as a
    // number, and the two without a usable id are left out.
    ASSERT_EQ(MinutesStore::instance().bodies.size(), 2);
    EXPECT_EQ(MinutesStore::instance().bodies[0]["name"], "Local name");
    EXPECT_EQ(MinutesStore::instance().bodies[1]["id"], 9);
}

TEST_F(MinutesBox, AnythingButAMinutesBoxFailsAndChangesNothing) {
    addDoc(QStringLiteral("m1"), QStringLiteral("Local"), QStringLiteral("local text"));
    const QString notABox = L10nService::instance().tr(QStringLiteral("minutesBackupNotABox"));
    // The files fail at different depths: no archive, an archive without `minutes.json`, a wrong
    // format name, an array at the top, a byte that UTF-8 does not allow, and arrays nested 300
    // deep. All have to end in the same message for the user.
    const QStringList files{
        file(QStringLiteral("plain.zeqmin"), "not a zip"),
        boxWith(R"({"format":"zeq-minutes","minutes":[{"id":"m1","title":"x"}]})", QStringLiteral("other.json")),
        boxWith(R"({"format":"other","minutes":[{"id":"m1","title":"x"}]})"),
        boxWith(R"([{"format":"zeq-minutes"}])"),
        boxWith(QByteArray(R"({"format":"zeq-minutes","minutes":[{"id":"m1","title":")") + char(0xff) + QByteArray(R"("}]})")),
        boxWith(QByteArray(300, '[') + QByteArray(300, ']')),
    };
    for (const QString& f : files) {
        try {
            MinutesBackup::restore(f);
            ADD_FAILURE() << "restored " << f.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), notABox) << f.toStdString();
        }
    }
    // Looked at once after all the files: two of them carry a title for `m1`, which would show
    // here had it been written.
    const QList<AgendaDoc> docs = repo().byKind(QStringLiteral("minutes"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.first().title, QStringLiteral("Local"));
}

// A box of `count` entries m0… with details {"no": i}, each newer than anything here.
QByteArray manyMinutes(int count) {
    Json minutes = Json::array();
    for (int i = 0; i < count; ++i)
        minutes.push_back(Json{{"id", QStringLiteral("m%1").arg(i).toStdString()},
                               {"title", QStringLiteral("Meeting %1").arg(i).toStdString()},
                               {"updatedAt", "2099-01-01T00:00:00.000"},
                               {"meta", {{"no", i}}}});
    return QByteArray::fromStdString(Json{{"format", "zeq-minutes"}, {"minutes", minutes}}.dump());
}

TEST_F(MinutesBox, AManyEntryRestoreWritesTheDetailsOnceAndTheDocumentsInBatches) {
    auto recording = std::make_unique<RecordingPreferences>();
    // Ownership moves to `Preferences` on the next line, so a plain pointer is kept to read the
    // recorded writes. It is valid only as long as that instance stays installed.
    RecordingPreferences* prefs = recording.get();
    Preferences::setInstance(std::move(recording));
    // Reset after the preferences were exchanged, so that the store starts over with the recording
    // ones.
    MinutesStore::instance().resetForTests();
    addDoc(QStringLiteral("m3"), QStringLiteral("Here first"), QStringLiteral("local"));
    MinutesStore::instance().set(QStringLiteral("keep"), Json{{"no", -1}});
    MinutesStore::instance().set(QStringLiteral("m3"), Json{{"no", -3}});
    // Three full batches and a part of a fourth, so both the step between batches and the shorter
    // last one are covered.
    const int count = 3 * MinutesBackup::kRestoreBatch + 17;
    const QString box = boxWith(manyMinutes(count));
    // Forgets the writes made while preparing; only those of the restore are counted below.
    prefs->writes.clear();
    QList<std::pair<int, int>> steps;
    const std::function<void(int, int)> onStep = [&steps](int done, int total) { steps.append({done, total}); };
    const MinutesRestoreCounts c = awaitTask(MinutesBackup::restoreInBackground(box, onStep), 60000);
    EXPECT_EQ(std::tuple(c.added, c.updated, c.unchanged, c.cancelled), std::tuple(count - 1, 1, 0, false));
    EXPECT_EQ(prefs->writes.count(MinutesStore::kMetaKey), 1) << "the details are written once, not once per entry";
    EXPECT_EQ(repo().byKind(QStringLiteral("minutes")).size(), count);
    // Every entry's details, the one already here in its place, and those the box does not hold kept.
    const Json& meta = MinutesStore::instance().meta;
    // `keep` and the box's `count` entries; `m3` is on both sides and counts once. The map keeps
    // insertion order, so `keep` and `m3` stay in front and the new ids follow.
    ASSERT_EQ(meta.size(), size_t(count) + 1);
    EXPECT_EQ(meta.begin().key(), "keep");
    EXPECT_EQ((std::next(meta.begin())).key(), "m3");
    EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("m3")), (Json{{"no", 3}}));
    EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("keep")), (Json{{"no", -1}}));
    EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("m%1").arg(count - 1)), (Json{{"no", count - 1}}));
    // The details went to the synced store too, whole.
    const std::optional<QString> synced = ListDbSyncService::instance().get(MinutesStore::kMetaKey);
    ASSERT_TRUE(synced);
    EXPECT_EQ(Json::parse(synced->toStdString()), meta);
    // Progress after each batch, up to the whole box.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last(), std::make_pair(count, count));
    for (qsizetype i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i].first, steps[i - 1].first);
    // At least one step for each of the three full batches and one for the rest.
    EXPECT_GE(steps.size(), 4);
}

// The store does not read back what a restore gave it, but the list store's other listeners hear
// of the restore, and the store still follows every change made after it, also one that a listener
// makes as it hears of the restore.
TEST_F(MinutesBox, AfterARestoreTheStoreStillFollowsTheListStore) {
    MinutesStore& store = MinutesStore::instance();
    store.load();
    const QString box = boxWith(manyMinutes(20));
    QSignalSpy heard(&ListDbSyncService::instance(), &ListDbSyncService::changed);
    EXPECT_EQ(awaitTask(MinutesBackup::restoreInBackground(box), 60000).added, 20);
    // Listeners hear of the whole restore once, not once per entry.
    EXPECT_EQ(heard.count(), 1);
    EXPECT_EQ(store.of(QStringLiteral("m7")), (Json{{"no", 7}}));

    bool wrote = false;
    const auto writer = QObject::connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, [&wrote] {
        // `put` makes the list store signal again, so the flag is set before writing; without it
        // the listener would call itself over and over.
        if (!std::exchange(wrote, true)) ListDbSyncService::instance().put(MinutesStore::kMetaKey, QStringLiteral(R"({"m7":{"no":77}})"));
    });
    // The same box counts as updated and not as unchanged, because its entries are dated 2099 and
    // are taken again.
    EXPECT_EQ(awaitTask(MinutesBackup::restoreInBackground(box), 60000).updated, 20);
    // The connection has no receiver object to end it, and its lambda refers to the local `wrote`.
    // Cutting it here also keeps it out of the `put` further down.
    QObject::disconnect(writer);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(store.of(QStringLiteral("m7")), (Json{{"no", 77}}));
    // The listener's text is the whole map, not an addition, so the other 19 entries are gone
    // after it.
    EXPECT_EQ(store.meta.size(), 1u);

    // Another device's institutions arrive through the list store.
    ListDbSyncService::instance().put(MinutesStore::kBodiesKey, QStringLiteral(R"([{"id":"b9","name":"Arrived"}])"));
    ASSERT_EQ(store.bodies.size(), 1);
    EXPECT_EQ(store.bodies.first()["name"], "Arrived");
}

TEST_F(MinutesBox, ABackgroundRestoreLeavesTheUiThreadAndCanBeStopped) {
    const QString box = boxWith(manyMinutes(50));
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // Held outside the block so that the task can be started while the pool is busy and awaited
    // after the pool has been let go.
    std::optional<QCoro::Task<MinutesRestoreCounts>> restoring;
    {
        HeldPool held;
        restoring.emplace(MinutesBackup::restoreInBackground(box, {}, cancel));
        // Nothing was read or written on this thread: the box waits for a worker.
        EXPECT_FALSE(restoring->isReady());
        EXPECT_TRUE(repo().byKind(QStringLiteral("minutes")).isEmpty());
        // Set while the pool is still held, so the worker finds the flag already up when it
        // starts. That makes the result certain: nothing is written, not even the details.
        cancel->store(true);
    }
    const MinutesRestoreCounts c = awaitTask(std::move(*restoring), 60000);
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(std::tuple(c.added, c.updated, c.unchanged), std::tuple(0, 0, 0));
    EXPECT_TRUE(repo().byKind(QStringLiteral("minutes")).isEmpty());
    EXPECT_EQ(MinutesStore::instance().meta, Json::object());

    // A file that is no box fails the same way on the worker.
    try {
        awaitTask(MinutesBackup::restoreInBackground(file(QStringLiteral("plain.zeqmin"), "not a zip")), 60000);
        ADD_FAILURE() << "restored a file that is no box";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("minutesBackupNotABox")));
    }
}

// The box is read and written beside its inflating by two more workers when they are free; when
// none is, the restore's own worker reads and writes it once it has inflated it, instead of
// waiting for one.
TEST_F(MinutesBox, ARestoreEndsWhenNoOtherWorkerIsFreeToReadOrWriteIt) {
    const QString box = boxWith(manyMinutes(30));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // More threads than the held ones: the restore's worker and nothing beside it, or one helper.
    for (const int free : {1, 2}) {
        std::optional<MinutesRestoreCounts> c;
        {
            HeldPool held;
            // Raised only once the pool is held, so that the extra threads are left for the
            // restore: with 1 it has just its own worker, with 2 one helper beside it.
            pool->setMaxThreadCount(threads + free);
            try {
                c = awaitTask(MinutesBackup::restoreInBackground(box), 30000);
            } catch (const TaskTimedOut&) {
                ADD_FAILURE() << "the restore waited for a worker that could not start, with " << free << " free";
            }
            pool->setMaxThreadCount(threads);
        }
        ASSERT_TRUE(c) << free;
        // The first round adds the 30 documents and the second finds them already here, so only
        // the sum is the same in both.
        EXPECT_EQ(c->added + c->updated, 30) << free;
        EXPECT_EQ(MinutesStore::instance().of(QStringLiteral("m29")), (Json{{"no", 29}})) << free;
        const std::optional<QString> synced = ListDbSyncService::instance().get(MinutesStore::kMetaKey);
        ASSERT_TRUE(synced) << free;
        EXPECT_EQ(Json::parse(synced->toStdString()), MinutesStore::instance().meta) << free;
    }
}

// The box's details and institutions are committed with its documents on the worker; what the user
// changed meanwhile stays beside them, in the store and in what the next start reads.
TEST_F(MinutesBox, DetailsAndInstitutionsChangedWhileARestoreRunsAreKeptBesideTheBoxs) {
    setBodies(Json::array({Json{{"id", "b1"}, {"name", "Here"}}}));
    const Json box = {{"format", "zeq-minutes"},
                      {"bodies", Json::array({Json{{"id", "b2"}, {"name", "From the box"}}})},
                      {"minutes", Json::array({Json{{"id", "m1"}, {"title", "One"}, {"updatedAt", "2099-01-01T00:00:00.000"},
                                                    {"meta", {{"no", 1}}}}})}};
    const QString file = boxWith(QByteArray::fromStdString(box.dump()));
    MinutesStore& store = MinutesStore::instance();
    std::optional<QCoro::Task<MinutesRestoreCounts>> restoring;
    {
        HeldPool held;
        restoring.emplace(MinutesBackup::restoreInBackground(file));
        // The restore is already under way but its worker is held, so these changes fall between
        // its start and its commit.
        store.set(QStringLiteral("m9"), Json{{"no", 9}});
        store.bodies.append(Json{{"id", "b3"}, {"name", "Added meanwhile"}});
        store.saveBodies();
    }
    EXPECT_EQ(awaitTask(std::move(*restoring), 60000).added, 1);
    const auto bodyIds = [&store] {
        QStringList ids;
        for (const Json& b : store.bodies) ids << MinutesStore::textOf(b["id"]);
        return ids;
    };
    // The first pass looks at the store in memory. The second drops that and loads again, which
    // shows that what was written out holds both sides too.
    for (const bool reread : {false, true}) {
        if (reread) {
            store.resetForTests();
            store.load();
        }
        EXPECT_EQ(store.of(QStringLiteral("m1")), (Json{{"no", 1}})) << reread;
        EXPECT_EQ(store.of(QStringLiteral("m9")), (Json{{"no", 9}})) << reread;
        // Institutions from here come first, in their own order, including the one added
        // meanwhile; the new one from the box goes to the end.
        EXPECT_EQ(bodyIds(), (QStringList{"b1", "b3", "b2"})) << reread;
    }
}

// The documents are written as they are read, before the box's end is: a box that turns out bad
// there (its text, its format) takes back what was written, and the restore says it is no box; so
// does one whose checksum is wrong, found before any document is read.
TEST_F(MinutesBox, ABoxFoundBadOnlyAtItsEndLeavesEverythingAsItWas) {
    addDoc(QStringLiteral("m3"), QStringLiteral("Here first"), QStringLiteral("local"));
    MinutesStore::instance().set(QStringLiteral("m3"), Json{{"no", -3}});
    const std::optional<QString> detailsBefore = ListDbSyncService::instance().get(MinutesStore::kMetaKey);
    const int count = 3 * MinutesBackup::kRestoreBatch + 17;
    const QByteArray good = manyMinutes(count);
    // Cuts out just the array of documents, from the first `[` to the last `]`, so that the cases
    // below can place other members before or after it. The ids and titles hold no brackets that
    // could upset the search.
    const QByteArray list = good.mid(good.indexOf('['), good.lastIndexOf(']') - good.indexOf('[') + 1);
    // The same good text with the checksum its archive holds for it changed, where it is kept twice.
    const auto badChecksum = [&] {
        const QString path = boxWith(good);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray zip = f.readAll();
        // A zip stores an entry's CRC-32 at byte 14 of its local header and again at byte 16 of
        // its record in the central directory. The first match of each signature belongs to
        // `minutes.json`, the entry written first. Both copies are changed alike, so they agree
        // with each other but not with the text.
        for (const auto& [signature, at] : {std::pair(QByteArrayLiteral("PK\x03\x04"), 14), std::pair(QByteArrayLiteral("PK\x01\x02"), 16)}) {
            const qsizetype header = zip.indexOf(signature);
            EXPECT_GE(header, 0);
            zip[header + at] = char(zip[header + at] ^ 0x5a);
        }
        // Reading left the position at the end of the file; without going back, the changed
        // archive would be appended to the old one.
        f.seek(0);
        f.write(zip);
        return path;
    };
    const std::pair<const char*, QString> boxes[] = {
        {"more after the text", boxWith(good + "x")},
        {"the text cut short", boxWith(good.chopped(1))},
        {"another format after the documents", boxWith("{\"minutes\":" + list + ",\"format\":\"other\"}")},
        {"a second list of documents", boxWith("{\"format\":\"zeq-minutes\",\"minutes\":" + list + ",\"minutes\":[]}")},
        {"the checksum", badChecksum()},
    };
    // The end of the box is taken only once a batch was written, so that there is one to take back.
    // The documents are read and written before the end only where the pool has workers free for
    // both; a machine of two cores has not, and the restore then reads and writes after the end.
    QThreadPool* const pool = QThreadPool::globalInstance();
    const int threadsBefore = pool->maxThreadCount();
    // Raises a small pool to four threads and leaves a larger one as it is. The guard below puts
    // the old number back also when an `ASSERT_` leaves the test early.
    pool->setMaxThreadCount(std::max(threadsBefore, 4));
    const auto restoreThreads = qScopeGuard([&] { pool->setMaxThreadCount(threadsBefore); });
    // Guards `batches` and `waitForBatch`, which the loop sets on this thread while the observer
    // reads and changes them on the workers.
    std::mutex lock;
    std::condition_variable wrote;
    int batches = 0;
    bool waitForBatch = false;
    // At the `outlined` point the restore is made to wait until a batch has been reported. Waiting
    // releases the mutex, so the worker that writes can enter the observer and count. After a
    // minute the wait gives up, and the check on `batches` in the loop reports it.
    setKillPointObserverForTests([&](const char* point) {
        std::unique_lock guard(lock);
        if (std::string_view(point) == "minutes.restore.batch") {
            ++batches;
            wrote.notify_all();
        } else if (std::string_view(point) == "minutes.restore.outlined" && waitForBatch) {
            wrote.wait_for(guard, std::chrono::minutes(1), [&] { return batches > 0; });
        }
    });
    for (const auto& [name, box] : boxes) {
        {
            std::lock_guard guard(lock);
            batches = 0;
            // No document is written from the box with the wrong checksum, so waiting for a batch
            // there would only use up the whole minute.
            waitForBatch = std::string_view(name) != "the checksum";
        }
        try {
            awaitTask(MinutesBackup::restoreInBackground(box), 60000);
            ADD_FAILURE() << "restored a box with " << name;
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("minutesBackupNotABox"))) << name;
        }
        if (std::string_view(name) != "the checksum") {
            std::lock_guard guard(lock);
            EXPECT_GT(batches, 0) << name << ": nothing was written to take back";
        }
        const QList<AgendaDoc> docs = repo().byKind(QStringLiteral("minutes"));
        ASSERT_EQ(docs.size(), 1) << name;
        EXPECT_EQ(docs.first().title, QStringLiteral("Here first")) << name;
        EXPECT_EQ(MinutesStore::instance().meta, (Json{{"m3", {{"no", -3}}}})) << name;
        // Compared as stored text, so even the same details written in another form would be
        // noticed.
        EXPECT_EQ(ListDbSyncService::instance().get(MinutesStore::kMetaKey), detailsBefore) << name;
    }
    // The observer refers to locals of this test and must not outlive them.
    setKillPointObserverForTests({});
}

// The details the restore commits with the documents are the text the store itself writes of the
// merged map, byte for byte: members kept, replaced and added, names that need escapes, an id the
// box holds twice taking its last details.
TEST_F(MinutesBox, TheDetailsCommittedAreTheStoresOwnTextOfTheMergedMap) {
    MinutesStore& store = MinutesStore::instance();
    // The quote in the name and the backslash, control character and Korean text in the value are
    // the places where two ways of writing JSON could differ.
    store.set(QStringLiteral("keep \"q\""), Json{{"note", "\\ \u0001 끝"}});
    store.set(QStringLiteral("m1"), Json{{"no", 1}});
    // `m1` stands here twice with different details, and the last entry has the number 7 as its
    // id, which becomes the key `7`.
    const Json box = {{"format", "zeq-minutes"},
                      {"minutes", Json::array({Json{{"id", "m1"}, {"meta", {{"no", 10}, {"at", "x"}}}},
                                               Json{{"id", "회의 \"둘\"\n"}, {"meta", {{"no", 2}}}},
                                               Json{{"id", "m1"}, {"meta", {{"no", 11}}}},
                                               Json{{"id", 7}, {"meta", Json::object()}}})}};
    // Entries are counted, not ids: the second `m1` counts as added as well, which makes four for
    // three documents.
    EXPECT_EQ(MinutesBackup::restore(boxWith(QByteArray::fromStdString(box.dump()))).added, 4);
    QStringList order;
    for (auto it = store.meta.begin(); it != store.meta.end(); ++it) order << QString::fromStdString(it.key());
    EXPECT_EQ(order, (QStringList{"keep \"q\"", "m1", "회의 \"둘\"\n", "7"}));
    // An entry's details replace the former ones whole; the `at` of the first `m1` does not
    // survive in the second.
    EXPECT_EQ(store.of(QStringLiteral("m1")), (Json{{"no", 11}}));
    EXPECT_EQ(ListDbSyncService::instance().get(MinutesStore::kMetaKey), MinutesStore::storedText(store.meta));
}

// Details another device wrote in its own way (spaces, an escape, a member that is no entry) are
// merged as the store holds them, not as that text reads: the member the store dropped stays out.
TEST_F(MinutesBox, DetailsReadFromAnotherDevicesTextAreMergedAsTheStoreHoldsThem) {
    MinutesStore& store = MinutesStore::instance();
    ListDbSyncService::instance().put(MinutesStore::kMetaKey,
                                      QStringLiteral(R"( { "old" : {"author": "\u00c9mile"}, "junk": [1], "m1": {"no": 1} } )"));
    store.load();
    // A copy, since the restore changes `store.meta`. It has two members because `junk` is an
    // array and was dropped on loading.
    const Json held = store.meta;
    ASSERT_EQ(held.size(), 2u);
    const Json box = {{"format", "zeq-minutes"}, {"minutes", Json::array({Json{{"id", "m1"}, {"meta", {{"no", 10}}}}})}};
    EXPECT_EQ(MinutesBackup::restore(boxWith(QByteArray::fromStdString(box.dump()))).added, 1);
    const Json expected = MinutesStore::withEntries(held, {{"m1", Json{{"no", 10}}}});
    EXPECT_EQ(store.meta, expected);
    EXPECT_EQ(ListDbSyncService::instance().get(MinutesStore::kMetaKey), MinutesStore::storedText(expected));
}

// A stop after the first batch keeps the documents written so far, and the box is still read to its
// end: its details and institutions are taken all the same.
TEST_F(MinutesBox, AStopAfterTheFirstBatchKeepsItAndTakesTheBoxsDetails) {
    const int count = 3 * MinutesBackup::kRestoreBatch + 17;
    Json box = Json::parse(manyMinutes(count).toStdString());
    // The map keeps insertion order, so the institutions stand after the documents in the text.
    // They can be found only if reading goes on past the stop.
    box["bodies"] = Json::array({Json{{"id", "b7"}, {"name", "From the box"}}});
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // The flag goes up as soon as a batch is reported, from inside the restore, so the stop does
    // not depend on timing in this thread. The lambda holds its own share of the flag.
    setKillPointObserverForTests([cancel](const char* point) {
        if (std::string_view(point) == "minutes.restore.batch") cancel->store(true);
    });
    const MinutesRestoreCounts c = awaitTask(MinutesBackup::restoreInBackground(boxWith(QByteArray::fromStdString(box.dump())), {}, cancel), 60000);
    setKillPointObserverForTests({});
    EXPECT_TRUE(c.cancelled);
    EXPECT_GT(c.added, 0);
    // How many documents were written before the stop took effect is left open; it must be some
    // but not all, and the repository must hold just the number reported.
    EXPECT_LT(c.added, count);
    EXPECT_EQ(repo().byKind(QStringLiteral("minutes")).size(), c.added);
    MinutesStore& store = MinutesStore::instance();
    // The details cover every entry of the box, also those whose documents were not written.
    EXPECT_EQ(store.meta.size(), size_t(count));
    EXPECT_EQ(store.of(QStringLiteral("m%1").arg(count - 1)), (Json{{"no", count - 1}}));
    ASSERT_EQ(store.bodies.size(), 1);
    EXPECT_EQ(store.bodies.first()["id"], "b7");
}

TEST(MinutesStoreEntries, ManyEntriesAreSetInOnePassAsSetWouldSetThemOneByOne) {
    const Json meta = {{"a", {{"n", 1}}}, {"b", {{"n", 2}}}, {"c", {{"n", 3}}}};
    // Covers a replaced member, new ones, an id given twice and a value that is no object. The
    // result is `a` 10, `b` 20, `c` 3, `d` 40 and an empty `e`: replaced members keep their place,
    // new ones follow in order of first appearance, and the last value wins.
    const std::vector<std::pair<std::string, Json>> entries{
        {"b", {{"n", 20}}}, {"d", {{"n", 4}}}, {"e", "not an object"}, {"d", {{"n", 40}}}, {"a", {{"n", 10}}}};
    Json oneByOne = meta;
    for (const auto& [id, entry] : entries) oneByOne[id] = entry.is_object() ? entry : Json::object();
    // Compared as text because that also checks the order of the members.
    EXPECT_EQ(MinutesStore::withEntries(meta, entries).dump(), oneByOne.dump());
    EXPECT_EQ(MinutesStore::withEntries(Json::object(), {}).dump(), "{}");
}

TEST_F(MinutesBox, TheDailyCopyRunsOncePerDay) {
    addDoc(QStringLiteral("m1"), QStringLiteral("One"), QStringLiteral("text"));
    awaitTask(MinutesBackup::autoIfDue(), 30000);
    ASSERT_EQ(MinutesBackup::list().size(), 1);
    EXPECT_EQ(parseIsoTime(Preferences::instance().getString(MinutesBackup::kLastAutoKey).value_or(QString())), _now);
    // 23 hours and 3599 seconds is one second short of a full day. The calendar date has already
    // changed by then, yet no copy is due: elapsed time counts, not the date. The one second added
    // below makes it 24 hours, and a second box appears.
    _now = _now.addSecs(23 * 3600 + 3599);
    awaitTask(MinutesBackup::autoIfDue(), 30000);
    EXPECT_EQ(MinutesBackup::list().size(), 1);
    _now = _now.addSecs(1);
    awaitTask(MinutesBackup::autoIfDue(), 30000);
    EXPECT_EQ(MinutesBackup::list().size(), 2);
}

} // namespace
} // namespace zelvora::test
