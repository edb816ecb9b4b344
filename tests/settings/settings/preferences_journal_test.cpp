/*
 * Checks the journal beside the preferences file: a small change is appended there as one line,
 * and closing, quitting, growth or the next start folds the lines into the file. To see what a
 * kill would leave, a test copies file and journal while the store is still open and opens another
 * store on the copy. Closing the first store beforehand would fold the journal and hide the state
 * under test. Other tests write journals by hand, built with PreferencesJournal's digestOf() and
 * line(), to check which ones are replayed, ignored or moved aside.
 */
#include "platform/preferences.h"
#include "platform/preferences_journal.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelvora;

namespace {

QByteArray readFile(const QString& path) {
    // A missing or unreadable file gives the same empty result as an empty one, so tests that care
    // about the difference check for existence too.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class PreferencesJournalFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
    QString path() const { return _dir.filePath(QStringLiteral("shared_preferences.json")); }
    QString journal() const { return path() + QStringLiteral(".journal"); }

    // The store's files as a process killed now would leave them, copied into a folder of their
    // own; the path of the copied file, for a store to be opened on.
    QString copyAsKilled(const QString& file) {
        // QFile::copy() does not overwrite, so each call gets a new numbered folder and earlier
        // copies stay as they were.
        const QString folder = _dir.filePath(QStringLiteral("killed-%1").arg(++_copies));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a path.
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString to = QDir(folder).filePath(QFileInfo(file).fileName());
        // The empty suffix stands for the preferences file itself. Either file may be absent, and
        // a folder or pipe at the journal's path is not a plain file, so it is left out of the
        // copy.
        for (const QString& suffix : {QString(), QStringLiteral(".journal")})
            if (QFileInfo(file + suffix).isFile()) {
                EXPECT_TRUE(QFile::copy(file + suffix, to + suffix));
            }
        return to;
    }
    QString copyAsKilled() { return copyAsKilled(path()); }

    int _copies = 0;
    QTemporaryDir _dir{test::TempHome::current()->path() + QStringLiteral("/prefs-journal-XXXXXX")};
};

} // namespace

TEST_F(PreferencesJournalFile, AChangeSurvivesAKillWithoutTheFileBeingRewritten) {
    {
        JsonFilePreferences prefs(path());
        // Makes the file large beside the changes that follow, so a rewrite would be easy to tell
        // from an appended line.
        prefs.setString(QStringLiteral("glossary"), QString(20000, QLatin1Char('g')));
    }
    const QByteArray fileBefore = readFile(path());
    ASSERT_FALSE(fileBefore.isEmpty());
    EXPECT_FALSE(QFile::exists(journal())) << "a closed store leaves the file whole";

    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("honorificRules"), QStringLiteral("{\"en\":\"Sir\"}"));
    // The same key is set twice, so the journal holds both values and the replay has to let the
    // later one win.
    prefs.setInt(QStringLiteral("keystrokes"), 1);
    prefs.setInt(QStringLiteral("keystrokes"), 2);
    EXPECT_EQ(readFile(path()), fileBefore) << "a change goes to the journal, not into the file";
    EXPECT_LT(QFileInfo(journal()).size(), 1024);

    // The first store is still open here, so the new values exist only in the journal of this
    // copy.
    const QString killed = copyAsKilled();
    JsonFilePreferences after(killed);
    EXPECT_EQ(after.getString(QStringLiteral("honorificRules")), QStringLiteral("{\"en\":\"Sir\"}"));
    EXPECT_EQ(after.getInt(QStringLiteral("keystrokes")), 2);
    EXPECT_EQ(after.getString(QStringLiteral("glossary"))->size(), 20000);
    // The start folds what it replayed: the file alone holds it now.
    EXPECT_FALSE(QFile::exists(after.journalPath()));
    // The journal of the copy is gone by now, so the value 2 can only come from the file.
    JsonFilePreferences fileOnly(killed);
    EXPECT_EQ(fileOnly.getInt(QStringLiteral("keystrokes")), 2);
}

TEST_F(PreferencesJournalFile, AValueSetAgainUnchangedWritesNothingButTheSameValueAsAnotherTypeDoes) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("name"), QStringLiteral("Tavir"));
        prefs.setBool(QStringLiteral("shown"), true);
        prefs.setInt(QStringLiteral("count"), 1);
        prefs.setDouble(QStringLiteral("scale"), 1.5);
        prefs.setStringList(QStringLiteral("folders"), {QStringLiteral("a"), QStringLiteral("b")});
    }
    const QByteArray fileBefore = readFile(path());
    // A new store, so the values set next are compared with what was read from disk, not with what
    // was set in memory. Each type has to survive that round trip for the comparison to find no
    // change.
    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("name"), QStringLiteral("Tavir"));
    prefs.setBool(QStringLiteral("shown"), true);
    prefs.setInt(QStringLiteral("count"), 1);
    prefs.setDouble(QStringLiteral("scale"), 1.5);
    prefs.setStringList(QStringLiteral("folders"), {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_EQ(readFile(path()), fileBefore);

    // 1 and 1.0 are equal as numbers, so comparing values alone would skip this write and the key
    // would stay an int after a restart.
    prefs.setDouble(QStringLiteral("count"), 1.0);
    EXPECT_TRUE(QFile::exists(journal())) << "an int changed to a double is a change";
    JsonFilePreferences after(copyAsKilled());
    EXPECT_EQ(after.typeOf(QStringLiteral("count")), Preferences::Type::Double);
    EXPECT_EQ(after.getString(QStringLiteral("name")), QStringLiteral("Tavir"));
}

TEST_F(PreferencesJournalFile, EveryTypeAndARemovalReplayAsTheyWereSet) {
    // The line break and the quotes test the escaping: a change is one line, so a raw line break
    // inside a value would end it early.
    const QStringList list{QStringLiteral("가나"), QString(), QStringLiteral("line\nbreak \"quoted\"")};
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("gone"), QStringLiteral("x"));
        prefs.setString(QStringLiteral("replaced"), QStringLiteral("old"));
    }
    JsonFilePreferences prefs(path());
    prefs.setBool(QStringLiteral("flag"), false);
    // This is minus (2^53 + 1), which a double cannot hold: a replay that went through one would
    // give -9007199254740992.
    prefs.setInt(QStringLiteral("int"), -9007199254740993LL);
    // Has to be written with its fraction, or the replay would read 2 and give the key the type
    // Int.
    prefs.setDouble(QStringLiteral("whole double"), 2.0);
    prefs.setDouble(QStringLiteral("double"), 0.1);
    prefs.setString(QStringLiteral("text"), QStringLiteral("한국어\t\u0001\n끝 😀"));
    prefs.setStringList(QStringLiteral("list"), list);
    // An empty list has to come back as a list that is present, not as a missing key.
    prefs.setStringList(QStringLiteral("empty list"), {});
    prefs.remove(QStringLiteral("gone"));
    prefs.setInt(QStringLiteral("replaced"), 7);
    prefs.setString(QStringLiteral("키\n\"key\""), QStringLiteral("v"));

    JsonFilePreferences after(copyAsKilled());
    EXPECT_EQ(after.getBool(QStringLiteral("flag")), false);
    EXPECT_EQ(after.getInt(QStringLiteral("int")), -9007199254740993LL);
    EXPECT_EQ(after.typeOf(QStringLiteral("whole double")), Preferences::Type::Double);
    EXPECT_EQ(after.getDouble(QStringLiteral("whole double")), 2.0);
    EXPECT_EQ(after.getDouble(QStringLiteral("double")), 0.1);
    EXPECT_EQ(after.getString(QStringLiteral("text")), QStringLiteral("한국어\t\u0001\n끝 😀"));
    EXPECT_EQ(after.getStringList(QStringLiteral("list")), list);
    EXPECT_EQ(after.getStringList(QStringLiteral("empty list")), QStringList());
    EXPECT_FALSE(after.contains(QStringLiteral("gone")));
    EXPECT_EQ(after.typeOf(QStringLiteral("replaced")), Preferences::Type::Int);
    EXPECT_EQ(after.getString(QStringLiteral("키\n\"key\"")), QStringLiteral("v"));
    // Seven new keys from the flag to the empty list, the replaced one and the Korean one make
    // nine; the removed key is not among them.
    EXPECT_EQ(after.keys().size(), 9);
}

// A change is one line; whatever a kill or a full disk leaves of the last one, the changes before
// it stay and nothing after the damage is taken.
TEST_F(PreferencesJournalFile, ATornOrDamagedChangeEndsTheReplayThere) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("base"), QStringLiteral("b"));
    }
    QString killed;
    {
        JsonFilePreferences prefs(path());
        prefs.setInt(QStringLiteral("step"), 1);
        prefs.setInt(QStringLiteral("step"), 2);
        prefs.setString(QStringLiteral("last"), QStringLiteral("written last"));
        // Taken inside the scope: when the store closes it folds the journal, and there would be
        // no lines left to damage.
        killed = copyAsKilled();
    }
    const QByteArray whole = readFile(killed + QStringLiteral(".journal"));
    // The last line is built again from its key and value, which gives its length and so the place
    // where it starts in the journal.
    const QByteArray lastLine = PreferencesJournal::line({QStringLiteral("last"), nlohmann::json("written last")});
    ASSERT_TRUE(whole.endsWith(lastLine));
    const qsizetype lastStart = whole.size() - lastLine.size();

    struct Case {
        const char* label;
        QByteArray journal;
        // Empty when no change may be taken at all, since "step" is in the journal and not in the
        // file.
        std::optional<qint64> step;
        bool last;
    };
    QByteArray flipped = whole;
    // Swaps one byte for a different one and keeps the length: an 'a' becomes 'b', anything else
    // becomes 'a'.
    flipped[lastStart + 20] = flipped[lastStart + 20] == 'a' ? 'b' : 'a';
    QByteArray middleDamaged = whole;
    // The first line break ends the header and the second ends the first change, so the second
    // change starts one byte after that.
    const qsizetype second = whole.indexOf('\n', whole.indexOf('\n') + 1) + 1; // the second change
    middleDamaged[second + 3] = middleDamaged[second + 3] == '0' ? '1' : '0';
    // With the middle change damaged, "step" stays at 1 and "last" is missing, although its own
    // line is intact: the replay stops and does not skip ahead. The garbage entry gives its length
    // explicitly because it starts with a zero byte, where a plain string would end.
    std::vector<Case> cases{
        {"whole", whole, 2, true},
        {"last line without its end", whole.chopped(1), 2, false},
        {"last line cut after its check", whole.left(lastStart + 17), 2, false},
        {"last line cut to one byte", whole.left(lastStart + 1), 2, false},
        {"last line's payload changed", flipped, 2, false},
        {"a middle change damaged", middleDamaged, 1, false},
        {"header cut", whole.left(30), std::nullopt, false},
        {"garbage after the changes", whole + QByteArray("\x00\xff garbage\n", 12), 2, true},
    };
    // Walks through the last line in steps of seven bytes. It starts at two bytes because a cut at
    // one is listed above, and it stops before the cut that loses only the line break, which is
    // listed too.
    for (qsizetype cut = lastStart + 2; cut < whole.size() - 1; cut += 7)
        cases.push_back({"cut inside the last line", whole.left(cut), 2, false});
    const QByteArray file = readFile(killed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Opening a store folds the journal and changes the file, so both are put back for each
        // case. The file has to be byte for byte the one the journal's header names, or the replay
        // would be refused for that reason instead.
        writeFile(killed, file);
        writeFile(killed + QStringLiteral(".journal"), c.journal);
        JsonFilePreferences after(killed);
        EXPECT_EQ(after.getString(QStringLiteral("base")), QStringLiteral("b"));
        EXPECT_EQ(after.getInt(QStringLiteral("step")), c.step);
        EXPECT_EQ(after.contains(QStringLiteral("last")), c.last);
        EXPECT_FALSE(QFile::exists(after.journalPath())) << "the damage is folded away at start";
        // Later changes are not hidden behind the damaged line.
        after.setInt(QStringLiteral("later"), 5);
        // The new change is read from a copy made while its store is open. If the store had
        // appended behind the damaged line, this replay would stop before reaching it.
        JsonFilePreferences again(copyAsKilled(killed));
        EXPECT_EQ(again.getInt(QStringLiteral("later")), 5);
        EXPECT_EQ(again.getInt(QStringLiteral("step")), c.step);
    }
}

// A kill after the fold wrote the file but before the journal went leaves a journal naming the
// older file: replaying it would take back changes that only the new file holds.
TEST_F(PreferencesJournalFile, AJournalOfAnOlderFileIsNotReplayed) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("light"));
    }
    QByteArray staleJournal;
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("dark"));
        // Read while the store is open; once it closes, the journal is folded and removed.
        staleJournal = readFile(journal());
    }
    // The file now says "dark" as well; a later change the journal never saw was folded in.
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("sepia"));
    }
    ASSERT_FALSE(QFile::exists(journal()));
    // Puts back a journal that is sound in itself but whose header names the file that said
    // "light". Replaying it would turn "sepia" back into "dark".
    writeFile(journal(), staleJournal);
    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.getString(QStringLiteral("theme")), QStringLiteral("sepia"));
    // The unmatched journal is cleared away at the start, so it cannot sit in the way of later
    // changes.
    EXPECT_FALSE(QFile::exists(journal()));
}

// A key moved out to the credential store is removed: its value must not wait on the disk for the
// next fold, neither as the file's member nor as an older journal line.
TEST_F(PreferencesJournalFile, ARemovedValueLeavesTheDiskAtOnce) {
    const QByteArray secret = "sk-legacy-3f9a0c";
    {
        JsonFilePreferences prefs(path());
        // This value is in the file once the store closes, while the one set below is only in the
        // journal. That covers both places a removed value could linger.
        prefs.setString(QStringLiteral("fromTheFile"), QString::fromLatin1(secret + "-file"));
    }
    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("fromTheJournal"), QString::fromLatin1(secret + "-journal"));
    prefs.setString(QStringLiteral("kept"), QStringLiteral("k"));
    // Without this check the later ones could pass simply because the value had never been
    // written.
    ASSERT_TRUE(readFile(journal()).contains(secret));
    prefs.remove(QStringLiteral("fromTheFile"));
    prefs.remove(QStringLiteral("fromTheJournal"));
    EXPECT_FALSE(readFile(path()).contains(secret));
    // Holds whether the journal is gone or was started anew, as readFile() gives empty bytes for a
    // missing file.
    EXPECT_FALSE(readFile(journal()).contains(secret));
    JsonFilePreferences after(copyAsKilled());
    // "kept" was also only in the journal when the others were removed, so the removals must not
    // drop the changes next to them.
    EXPECT_EQ(after.keys(), QStringList{QStringLiteral("kept")});
}

TEST_F(PreferencesJournalFile, AJournalThatOutgrowsTheFileIsFoldedIntoIt) {
    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("small"), QStringLiteral("s"));
    // A quarter of minFoldBytes for each value: about four lines fill the journal to the
    // threshold, so twelve changes pass it more than once.
    const QString big(JsonFilePreferences::minFoldBytes / 4, QLatin1Char('r'));
    int folds = 0;
    qint64 lastJournal = 0;
    for (int i = 0; i < 12; ++i) {
        prefs.setString(QStringLiteral("rule"), big + QString::number(i));
        const qint64 now = QFileInfo(journal()).size();
        // A fold shows as a journal smaller than after the previous change; a missing one counts
        // as size 0.
        if (now < lastJournal) ++folds;
        lastJournal = now;
        // The journal may pass the larger of minFoldBytes and the file's size by one line at the
        // most. The 200 bytes leave room for what surrounds the value, such as its key and the
        // header.
        EXPECT_LE(now, std::max(JsonFilePreferences::minFoldBytes, QFileInfo(path()).size()) + big.size() + 200);
    }
    EXPECT_GE(folds, 2);
    JsonFilePreferences after(copyAsKilled());
    // The last pass has i = 11, and its value has to win wherever it landed, in the file or in the
    // journal.
    EXPECT_EQ(after.getString(QStringLiteral("rule")), big + QStringLiteral("11"));
    EXPECT_EQ(after.getString(QStringLiteral("small")), QStringLiteral("s"));
}

// A value of more than half the file (the tray's text) is written whole at once, with no journal
// line; a small change after it is journalled against the file so written and replays over it.
TEST_F(PreferencesJournalFile, AValueOfMoreThanHalfTheFileIsWrittenWholeAtOnce) {
    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("small"), QStringLiteral("s"));
    // Brings the file to a little over half of minFoldBytes once it is flushed.
    prefs.setString(QStringLiteral("other"), QString(JsonFilePreferences::minFoldBytes / 2, QLatin1Char('o')));
    prefs.flush();
    // Stays 100 bytes under half of minFoldBytes and still goes to the journal, though it is
    // nearly as large as the file written just before. The limit therefore does not follow the
    // size of a small file alone.
    const QString half(JsonFilePreferences::minFoldBytes / 2 - 100, QLatin1Char('h'));
    prefs.setString(QStringLiteral("tray"), half);
    EXPECT_TRUE(QFile::exists(journal())) << "half the file or less goes to the journal";
    // Less than the file it goes into, more than half of it.
    const QString big(JsonFilePreferences::minFoldBytes * 3 / 4, QLatin1Char('t'));
    for (int i = 0; i < 4; ++i) {
        const QString value = big + QString::number(i);
        prefs.setString(QStringLiteral("tray"), value);
        EXPECT_FALSE(QFile::exists(journal())) << i;
        // There is no journal to copy at this point, so this store sees the file by itself.
        JsonFilePreferences fileOnly(copyAsKilled());
        EXPECT_EQ(fileOnly.getString(QStringLiteral("tray")), value) << i;
        EXPECT_EQ(fileOnly.getString(QStringLiteral("small")), QStringLiteral("s")) << i;
    }
    const QByteArray fileBefore = readFile(path());
    prefs.setInt(QStringLiteral("keystrokes"), 7);
    // Taking out a stored value rewrites the file, but this key was never set, so the file has to
    // stay as it is.
    prefs.remove(QStringLiteral("nothing"));
    EXPECT_EQ(readFile(path()), fileBefore) << "a small change after it goes to the journal";
    ASSERT_TRUE(QFile::exists(journal()));
    JsonFilePreferences after(copyAsKilled());
    EXPECT_EQ(after.getInt(QStringLiteral("keystrokes")), 7);
    EXPECT_EQ(after.getString(QStringLiteral("tray")), big + QStringLiteral("3"));
}

TEST_F(PreferencesJournalFile, WhenTheJournalCannotBeWrittenEachChangeRewritesTheFile) {
    ASSERT_TRUE(QDir().mkpath(journal())); // a folder where the journal goes
    // and one with things in it where it would be moved aside, so it stays
    ASSERT_TRUE(QDir().mkpath(journal() + QStringLiteral(".bad/kept")));
    QString killed;
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("dark"));
        // Opened while the first store is still alive: the change has to be in the file already,
        // as no journal can hold it.
        EXPECT_EQ(JsonFilePreferences(path()).getString(QStringLiteral("theme")), QStringLiteral("dark"));
        prefs.setInt(QStringLiteral("size"), 3);
        // copyAsKilled() takes plain files only, so the folder is left behind and the copy
        // consists of the file alone.
        killed = copyAsKilled();
    }
    JsonFilePreferences after(killed);
    EXPECT_EQ(after.getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(after.getInt(QStringLiteral("size")), 3);
}

// The journal of a file that turned out unreadable still holds the user's latest changes.
TEST_F(PreferencesJournalFile, TheChangesOfADamagedFileAreKeptWhenTheFileIsSetAside) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("dark"));
    }
    const QByteArray damaged = R"({"theme": "dark", )";
    writeFile(path(), damaged);
    // The digest is taken over the bytes as they are, so a journal can name a file even when that
    // file does not parse.
    const QByteArray digest = PreferencesJournal::digestOf(damaged);
    writeFile(journal(), "ZPJ1 " + digest + "\n" +
                             PreferencesJournal::line({QStringLiteral("fontSize"), nlohmann::json(14)}));
    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.keptAsidePath(), path() + QStringLiteral(".bad"));
    EXPECT_EQ(readFile(path() + QStringLiteral(".bad")), damaged);
    // "theme" goes aside with the damaged file. "fontSize" was only in the journal and is applied
    // to the empty store.
    EXPECT_EQ(prefs.keys(), QStringList{QStringLiteral("fontSize")});
    // The damaged file has been moved away, so the rescued change must already be in new files at
    // the same path, before the first store closes.
    EXPECT_EQ(JsonFilePreferences(path()).getInt(QStringLiteral("fontSize")), 14);
}

TEST(PreferencesJournalParse, TheHeaderMustNameTheFile) {
    const QByteArray digest = PreferencesJournal::digestOf("{}");
    // A change without a value stands for a removal.
    const QByteArray change = PreferencesJournal::line({QStringLiteral("k"), std::nullopt});
    struct Case {
        const char* label;
        QByteArray journal;
        bool matches;
        // How many changes are taken. A header that does not match gives none, even when a sound
        // line follows it.
        size_t changes;
    };
    // "{ }" means the same as "{}" in JSON but has other bytes, and that is enough to make it
    // another file. A header without its line end counts as torn and is refused, although its
    // digest is complete.
    const Case cases[] = {
        {"right file", "ZPJ1 " + digest + "\n" + change, true, 1},
        {"another file", "ZPJ1 " + PreferencesJournal::digestOf("{ }") + "\n" + change, false, 0},
        {"other version", "ZPJ2 " + digest + "\n" + change, false, 0},
        {"digest cut", "ZPJ1 " + digest.left(63) + "\n" + change, false, 0},
        {"no line end", "ZPJ1 " + digest, false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = PreferencesJournal::parse(c.journal, digest);
        EXPECT_EQ(r.matchesFile, c.matches);
        EXPECT_EQ(r.changes.size(), c.changes);
        if (c.changes) {
            // A removal has to come back from the parse as one, and not as a change to null or to
            // an empty value.
            EXPECT_FALSE(r.changes[0].value.has_value());
        }
    }
}

// The store writes a change's line from the text it keeps for the fold: the line must be the one
// the journal makes of the value itself, or a replay would read another value or none.
TEST_F(PreferencesJournalFile, AChangesLineIsTheJournalsLineOfItsValue) {
    struct Case {
        const char* label;
        QString key;
        // Makes the change through the store's own setter, while the value below is what the
        // journal's line is built from for comparison.
        std::function<void(Preferences&, const QString&)> set;
        nlohmann::json value;
    };
    // The values are those where two serialisers could differ: control characters, an integer
    // beyond 2^53, 0.1 + 0.2 with its full 0.30000000000000004, a whole double that needs its
    // ".0", and a list with nothing in it.
    const Case cases[] = {
        {"text with escapes", QStringLiteral("s"),
         [](Preferences& p, const QString& k) { p.setString(k, QStringLiteral("\"a\"\\ \b\f\n\r\t\x01\x1f\x7f 말")); },
         "\"a\"\\ \b\f\n\r\t\x01\x1f\x7f 말"},
        {"a key with a quote", QStringLiteral("키 \"q\""), [](Preferences& p, const QString& k) { p.setString(k, QString()); }, ""},
        {"true", QStringLiteral("b"), [](Preferences& p, const QString& k) { p.setBool(k, true); }, true},
        {"a negative integer", QStringLiteral("i"), [](Preferences& p, const QString& k) { p.setInt(k, -9007199254740993); },
         -9007199254740993},
        {"a double", QStringLiteral("d"), [](Preferences& p, const QString& k) { p.setDouble(k, 0.1 + 0.2); }, 0.1 + 0.2},
        {"a whole double", QStringLiteral("w"), [](Preferences& p, const QString& k) { p.setDouble(k, 3.0); }, 3.0},
        {"a list", QStringLiteral("l"),
         [](Preferences& p, const QString& k) { p.setStringList(k, {QStringLiteral("x"), QStringLiteral("\n")}); },
         nlohmann::json::array({"x", "\n"})},
        {"an empty list", QStringLiteral("e"), [](Preferences& p, const QString& k) { p.setStringList(k, {}); },
         nlohmann::json::array()},
    };
    JsonFilePreferences prefs(path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.set(prefs, c.key);
        // The changes pile up in one journal, so only its end belongs to this case. The store is
        // still open, which means every line has to be readable on disk as soon as the setter
        // returns.
        ASSERT_TRUE(readFile(journal()).endsWith(PreferencesJournal::line({c.key, c.value})));
    }
    JsonFilePreferences again(copyAsKilled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(again.typeOf(c.key), prefs.typeOf(c.key));
        // Comparing the raw values with the first store's shows that the replay rebuilds exactly
        // what was set, for every case at once.
        EXPECT_EQ(again.raw(c.key), prefs.raw(c.key));
    }
}

// The file others read is made whole while the application still runs: at quit, not only when the
// store is destroyed at the process's end.
TEST(PreferencesAtQuit, TheJournalIsFoldedWhenTheApplicationQuits) {
    // Clears the shared store so that the next instance() call sets up the default one. The cast
    // below confirms that it is backed by a file.
    Preferences::setInstance(nullptr);
    auto* store = dynamic_cast<JsonFilePreferences*>(&Preferences::instance());
    ASSERT_NE(store, nullptr);
    store->setString(QStringLiteral("atQuit"), QStringLiteral("folded"));
    // The change has to be waiting in the journal first, or its absence after quitting would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(store->journalPath()));
    // Raises the quit signal directly, without ending the application. The store is still alive
    // afterwards, so the fold cannot come from its destructor.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(QFile::exists(store->journalPath()));
    // Taken before the shared store is replaced, because the pointer must not be used after that.
    const QString file = store->filePath();
    // Leaves a store without a file as the shared one, so tests that run later in this process do
    // not write to this one's files.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    EXPECT_EQ(JsonFilePreferences(file).getString(QStringLiteral("atQuit")), QStringLiteral("folded"));
}

// What sits at the journal's path when it is not a plain file: a link (to a journal that would
// replay, or to nothing, which the first change would create), a folder, a pipe (whose read
// would never end). None is read; each is moved aside, and changes go to a plain journal.
struct NotPlainJournal {
    // Also used as the name of the test instance, so it may hold letters and digits only and has
    // to be unique in the list.
    const char* name;
    // Puts the object at the journal's path. The second path is for the kinds that need a link
    // target outside it.
    std::function<void(const QString& journal, const QString& elsewhere)> plant;
    // False where the aside name is taken as well, so the object has to stay and the changes go
    // straight into the file.
    bool movable;
};
// GoogleTest calls this to describe the parameter; without it a failure would print the struct as
// raw bytes.
void PrintTo(const NotPlainJournal& c, std::ostream* os) { *os << c.name; }

class PreferencesJournalNotPlain : public PreferencesJournalFile,
                                   public ::testing::WithParamInterface<NotPlainJournal> {};

// The same steps run for each kind of object: close a store to get a sound file, plant the object,
// then open a store that has to keep working beside it.
TEST_P(PreferencesJournalNotPlain, IsMovedAsideUnreadAndNothingIsWrittenThroughIt) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("theme"), QStringLiteral("dark"));
    }
    const QString elsewhere = _dir.filePath(QStringLiteral("elsewhere.journal"));
    // Planted only after the first store has closed, because one kind needs the digest of the
    // finished file.
    GetParam().plant(journal(), elsewhere);
    const QByteArray elsewhereBefore = readFile(elsewhere);
    // Recorded apart from the contents, since readFile() gives empty bytes both for a missing file
    // and for an empty one.
    const bool elsewhereExisted = QFileInfo::exists(elsewhere);

    {
        JsonFilePreferences prefs(path());
        EXPECT_EQ(prefs.getString(QStringLiteral("theme")), QStringLiteral("dark"));
        EXPECT_FALSE(prefs.contains(QStringLiteral("planted"))) << "the journal was replayed";
        prefs.setInt(QStringLiteral("size"), 3);
        EXPECT_EQ(QFileInfo::exists(elsewhere), elsewhereExisted) << "a change went through the link";
        EXPECT_EQ(readFile(elsewhere), elsewhereBefore);
        if (GetParam().movable) {
            // isFile() follows links, so a link to a plain file would pass it; the second half
            // rules that out.
            EXPECT_TRUE(QFileInfo(journal()).isFile() && !QFileInfo(journal()).isSymLink());
            // exists() is false for a link whose target is missing, so the link itself is asked
            // about first.
            EXPECT_TRUE(QFileInfo(journal() + QStringLiteral(".bad")).isSymLink() ||
                        QFileInfo::exists(journal() + QStringLiteral(".bad")));
        }
        // Where the journal is plain the change comes from its copy. Where the folder could not be
        // moved, it comes from the file.
        JsonFilePreferences again(copyAsKilled());
        EXPECT_EQ(again.getInt(QStringLiteral("size")), 3);
        EXPECT_EQ(again.getString(QStringLiteral("theme")), QStringLiteral("dark"));
    }
    // Checked again after the scope, because closing the store writes once more and must not reach
    // through the link either.
    EXPECT_EQ(readFile(elsewhere), elsewhereBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreferencesJournalNotPlain,
    ::testing::Values(
        NotPlainJournal{"LinkToAJournal",
                        [](const QString& journal, const QString& elsewhere) {
                            // Only the journal's path is passed in, so the preferences file is
                            // found by cutting off the suffix.
                            const QString path = journal.chopped(QStringLiteral(".journal").size());
                            // A journal that would be accepted at its proper place: the digest
                            // fits the current file and the line is sound. If the link were
                            // followed, "planted" would show up in the store.
                            writeFile(elsewhere, "ZPJ1 " + PreferencesJournal::digestOf(readFile(path)) + "\n" +
                                                     PreferencesJournal::line({QStringLiteral("planted"),
                                                                               nlohmann::json("yes")}));
                            ASSERT_TRUE(QFile::link(elsewhere, journal));
                        },
                        true},
        NotPlainJournal{"LinkToNothing",
                        [](const QString& journal, const QString& elsewhere) {
                            // The target is never created. Opening the journal for writing through
                            // this link would create it, and the test would then see a file that
                            // did not exist before.
                            ASSERT_TRUE(QFile::link(elsewhere, journal));
                        },
                        true},
        NotPlainJournal{"Folder", [](const QString& journal, const QString&) { ASSERT_TRUE(QDir().mkpath(journal)); },
                        true},
        NotPlainJournal{"FolderWhereTheAsideCopyGoesToo",
                        [](const QString& journal, const QString&) {
                            ASSERT_TRUE(QDir().mkpath(journal));
                            // The folder inside keeps the aside name from being replaced, as in
                            // the test where the journal cannot be written.
                            ASSERT_TRUE(QDir().mkpath(journal + QStringLiteral(".bad/kept")));
                        },
                        false},
        NotPlainJournal{"Pipe",
                        [](const QString& journal, const QString&) {
                            // Opening a pipe to read waits until someone opens it to write, so a
                            // store that tried would hang the test rather than fail it.
                            ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
                        },
                        true}),
    [](const ::testing::TestParamInfo<NotPlainJournal>& info) { return std::string(info.param.name); });
