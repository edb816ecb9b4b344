/*
 * Opens JsonFilePreferences on real files in a temporary folder and checks which files it takes,
 * which it moves aside, and what bytes it writes. Tests of reading plant the file at path() before
 * they construct the store, because the constructor does the reading and the moving aside. Tests
 * of writing let the store go out of scope or call flush(), then look at the disk or open a second
 * store on the same path. The folding test builds its own serialisation from the store's public
 * view and compares it with the file after each step.
 */
#include "platform/preferences.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

using namespace zelvora;

namespace {

// A valid preferences file of exactly `bytes` bytes: one value, then blanks up to the size.
void writePaddedPrefs(const QString& path, qint64 bytes) {
    // The closing brace is left out here and written last, so the blanks fall inside the object
    // and the text stays valid JSON. For 4096 bytes that is 20 of head, 4075 blanks and the brace.
    const QByteArray head = R"({"themeMode": "dark")";
    QFile f(path);
    // A failed ASSERT returns from this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(head), head.size());
    ASSERT_EQ(f.write(QByteArray(bytes - head.size() - 1, ' ')), bytes - head.size() - 1);
    ASSERT_EQ(f.write("}"), 1);
}

class PreferencesFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
    QString path() const { return _dir.filePath(QStringLiteral("shared_preferences.json")); }
    // Where the store is expected to put a file it could not take in full: the same name with
    // ".bad" added, in the same folder.
    QString aside() const { return path() + QStringLiteral(".bad"); }

    // Each test gets its own fixture object and so its own folder, removed with the fixture. It is
    // made under the current TempHome, which has to exist before the fixture does.
    QTemporaryDir _dir{test::TempHome::current()->path() + QStringLiteral("/prefs-XXXXXX")};
};

} // namespace

TEST_F(PreferencesFile, AFileAtTheCapIsReadAndOneByteMoreIsKeptAside) {
    struct Case {
        const char* label;
        qint64 bytes;
        // Whether the store is expected to load the file; if not, it has to be moved aside.
        bool read;
    };
    const qint64 cap = JsonFilePreferences::maxFileBytes;
    // The limit is inclusive: a file of exactly maxFileBytes loads, and one more blank, with the
    // JSON still valid, is enough for a refusal.
    for (const Case& c : {Case{"at the cap", cap, true}, Case{"one byte over", cap + 1, false}}) {
        SCOPED_TRACE(c.label);
        // Both cases share one folder, so a file set aside by an earlier case would spoil the
        // check that none appears.
        QFile::remove(aside());
        writePaddedPrefs(path(), c.bytes);

        JsonFilePreferences prefs(path());
        if (c.read) {
            EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
            EXPECT_FALSE(QFile::exists(aside()));
        } else {
            EXPECT_TRUE(prefs.keys().isEmpty());
            // Equal size shows that the file was moved as it was, not cut down to the cap.
            EXPECT_EQ(QFileInfo(aside()).size(), c.bytes) << "the refused file is kept whole";
            EXPECT_FALSE(QFile::exists(path())) << "a refused file is not met again at the next start";
        }
    }
}

TEST_F(PreferencesFile, AfterARefusedFileTheNextChangeStartsASmallOne) {
    // Well over the cap, so this store starts empty and the only value it can write is the one set
    // below.
    writePaddedPrefs(path(), JsonFilePreferences::maxFileBytes + 4096);
    {
        JsonFilePreferences prefs(path());
        prefs.setBool(QStringLiteral("aiChatUseGlossary"), false);
    }
    // The store has been destroyed by now, so its change is on disk. A file under 1024 bytes
    // cannot carry over the padding of the refused one.
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    JsonFilePreferences again(path());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("aiChatUseGlossary")});
    EXPECT_EQ(again.getBool(QStringLiteral("aiChatUseGlossary")), false);
}

TEST_F(PreferencesFile, AValueThatWouldPassTheCapLeavesTheLastFileThatFits) {
    {
        JsonFilePreferences prefs(path());
        // This small value goes in first, so there is a file that fits for the oversized change to
        // leave in place.
        prefs.setString(QStringLiteral("themeMode"), QStringLiteral("sepia"));
        // The value alone has as many one-byte letters as the cap allows bytes; with its key,
        // quotes and braces the file has to exceed it.
        prefs.setString(QStringLiteral("aiChatSnippets"), QString(JsonFilePreferences::maxFileBytes, QLatin1Char('s')));
        // The running store still holds the full value. Only the disk goes without it, as the
        // second store shows.
        EXPECT_EQ(prefs.getString(QStringLiteral("aiChatSnippets"))->size(), JsonFilePreferences::maxFileBytes);
    }
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    JsonFilePreferences again(path());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("themeMode")});
    EXPECT_EQ(again.getString(QStringLiteral("themeMode")), QStringLiteral("sepia"));
}

TEST_F(PreferencesFile, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text stops after a comma, so it is not valid JSON even though its first member is
        // readable. The inner scope closes the file, and with that writes it out, before the store
        // reads it.
        f.write(R"({"themeMode": "dark", )");
    }
    JsonFilePreferences prefs(path());
    EXPECT_TRUE(prefs.keys().isEmpty());
    QFile bad(aside());
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray(R"({"themeMode": "dark", )"));
}

TEST_F(PreferencesFile, AMemberNoSettingCanHoldIsKeptAsideWhileTheOthersStay) {
    struct Case {
        const char* label;
        QByteArray text;
    };
    // All three texts parse as JSON, but "odd" holds something no Type of the store covers. It
    // stands before the good member in one case and after it in the others, so its place must not
    // decide what is loaded.
    for (const Case& c : {Case{"object", R"({"themeMode": "dark", "odd": {"x": 1}})"},
                          Case{"mixed list", R"({"odd": ["a", 2], "themeMode": "dark"})"},
                          Case{"null", R"({"themeMode": "dark", "odd": null})"}}) {
        SCOPED_TRACE(c.label);
        QFile::remove(aside());
        {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        JsonFilePreferences prefs(path());
        EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
        EXPECT_EQ(prefs.keptAsidePath(), aside());
        QFile kept(aside());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy is the entire original text, including the member that was loaded, so nothing
        // the user had is lost when the store next writes its own file.
        EXPECT_EQ(kept.readAll(), c.text);
    }
}

TEST_F(PreferencesFile, AWronglyTypedMemberIsKeptAsideOnceAndDropped) {
    const QByteArray text = R"({"registeredWorkspaceFolders": "not a list", "themeMode": "dark"})";
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.keptAsidePath(), std::nullopt) << "the store itself cannot tell which type a key wants";
    // The code that knows the key's type reports the mismatch. The call copies the file aside and
    // drops the member, after which contains() is false and the key reads as unset.
    prefs.keepAsideWrongType(QStringLiteral("registeredWorkspaceFolders"));
    EXPECT_EQ(prefs.keptAsidePath(), aside());
    EXPECT_FALSE(prefs.contains(QStringLiteral("registeredWorkspaceFolders")));
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));

    // A second finding does not replace the user's file with the one already reset.
    prefs.setString(QStringLiteral("other"), QStringLiteral("x"));
    // The call drops whatever key it is given, here even one with a sound string. The aside file
    // must still hold the first text, since by now the file on disk has already lost the folder
    // list.
    prefs.keepAsideWrongType(QStringLiteral("other"));
    QFile kept(aside());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
    // Opened while the first store is still alive, so both drops must already have reached the
    // disk.
    JsonFilePreferences again(path());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("themeMode")});
}

TEST_F(PreferencesFile, AWholeFileIsNotKeptAside) {
    // Long runs of blanks are ordinary JSON whitespace, so an unusual layout alone is no reason to
    // keep a copy.
    writePaddedPrefs(path(), 4096);
    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.keptAsidePath(), std::nullopt);
    EXPECT_FALSE(QFile::exists(aside()));
}

TEST_F(PreferencesFile, ACopyLeftByAKilledSaveIsRemovedAtTheNextStart) {
    struct Entry {
        const char* name;
        bool stays;
    };
    // The two names that go have the store's own file name, a dot and six mixed letters and
    // digits. "backup" has six characters too and stays, so length alone does not decide; seven
    // characters or another file's name also stay.
    const Entry entries[] = {
        {"shared_preferences.json.kiKSTC", false}, {"shared_preferences.json.a1B2c3", false},
        {"shared_preferences.json.bad", true},     {"shared_preferences.json.backup", true},
        {"shared_preferences.json.kiKSTCx", true}, {"other.json.kiKSTC", true},
    };
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"themeMode": "dark"})");
    }
    for (const Entry& e : entries) {
        QFile f(_dir.filePath(QString::fromLatin1(e.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    const QString target = _dir.filePath(QStringLiteral("other.json.kiKSTC"));
    // The link's name has the shape of a leftover copy, but it points at a file that has to stay.
    const QString link = path() + QStringLiteral(".LnK123");
    ASSERT_TRUE(QFile::link(target, link));

    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(_dir.filePath(QString::fromLatin1(e.name))), e.stays) << e.name;
    // isSymLink() asks about the link itself, while exists() would follow it. That the target
    // survived is checked by its own entry in the loop above.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

namespace {
// The map as one serialisation of every member, in the store's order of keys.
std::string wholeSerialisation(const Preferences& prefs) {
    QStringList keys = prefs.keys();
    // ordered_json keeps the order of insertion, so sorting the keys first is what fixes the order
    // of members in the text.
    keys.sort();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const QString& k : keys) {
        // The dereference holds because the key came from keys() and so has a value.
        const QVariant v = *prefs.raw(k);
        nlohmann::ordered_json& m = j[k.toStdString()];
        // The stored type picks the JSON type, so a double such as 3.0 is written as 3.0 and not
        // as the integer 3.
        switch (prefs.typeOf(k)) {
        case Preferences::Type::Bool: m = v.toBool(); break;
        case Preferences::Type::Int: m = v.toLongLong(); break;
        case Preferences::Type::Double: m = v.toDouble(); break;
        case Preferences::Type::String: m = v.toString().toStdString(); break;
        case Preferences::Type::StringList:
            // The member starts as null, and push_back alone would leave an empty list as null.
            // Assigning an array first makes it [].
            m = nlohmann::ordered_json::array();
            for (const QString& s : v.toStringList()) m.push_back(s.toStdString());
            break;
        case Preferences::Type::None: break;
        }
    }
    return j.dump(1);
}
} // namespace

// A fold writes the changed member anew and the others from the text kept since they were last
// written: the file must be the same bytes as the whole map serialised at once.
TEST_F(PreferencesFile, AFoldedFileIsTheWholeMapSerialised) {
    using Step = std::function<void(Preferences&)>;
    // Each of these characters takes three bytes in UTF-8, so the value is 921600 bytes in the
    // file.
    const QString big = QString(300 * 1024, QChar(u'말')); // past the journal: the change folds at once
    const std::vector<std::pair<const char*, Step>> steps = {
        {"the first value", [](Preferences& p) { p.setString(QStringLiteral("b"), QStringLiteral("two")); }},
        {"a key before it", [](Preferences& p) { p.setInt(QStringLiteral("a"), -7); }},
        {"a key after it", [](Preferences& p) { p.setBool(QStringLiteral("c"), true); }},
        {"escapes and controls",
         [](Preferences& p) { p.setString(QStringLiteral("esc"), QStringLiteral("\"q\" \\ \n\t\x01 end")); }},
        {"a Korean key", [](Preferences& p) { p.setString(QStringLiteral("한글키"), QStringLiteral("값")); }},
        {"a double", [](Preferences& p) { p.setDouble(QStringLiteral("d"), 0.1 + 0.2); }},
        {"a list", [](Preferences& p) { p.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y\"z")}); }},
        {"an empty list and string",
         [](Preferences& p) {
             p.setStringList(QStringLiteral("l0"), {});
             p.setString(QStringLiteral(""), QString());
         }},
        {"a value replaced by another type", [](Preferences& p) { p.setDouble(QStringLiteral("b"), 1e300); }},
        {"the same value again", [](Preferences& p) { p.setDouble(QStringLiteral("b"), 1e300); }},
        {"a large value", [big](Preferences& p) { p.setString(QStringLiteral("big"), big); }},
        {"a small change beside it", [](Preferences& p) { p.setInt(QStringLiteral("a"), 8); }},
        {"the large value changed", [big](Preferences& p) { p.setString(QStringLiteral("big"), big + u'끝'); }},
        {"a removal", [](Preferences& p) { p.remove(QStringLiteral("c")); }},
        {"the list changed", [](Preferences& p) { p.setStringList(QStringLiteral("l"), {QStringLiteral("only")}); }},
        {"the large value removed", [](Preferences& p) { p.remove(QStringLiteral("big")); }},
    };
    auto fileText = [this] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(no file)");
    };
    {
        JsonFilePreferences prefs(path());
        prefs.flush();
        // The steps build on one another in a single store, so each comparison also covers the
        // unchanged members written by earlier steps. The ASSERT stops at the first mismatch, as
        // later ones would only repeat it.
        for (const auto& [label, step] : steps) {
            SCOPED_TRACE(label);
            step(prefs);
            prefs.flush();
            ASSERT_EQ(fileText(), wholeSerialisation(prefs));
        }
    }
    // After a start the members' text comes from the values read, then changes fold as before.
    JsonFilePreferences again(path());
    again.setString(QStringLiteral("esc"), QStringLiteral("after a start"));
    again.flush();
    EXPECT_EQ(fileText(), wholeSerialisation(again));
    for (const QString& k : again.keys()) again.remove(k);
    again.flush();
    // With every key removed the file remains and holds an empty object; it is not deleted.
    EXPECT_EQ(fileText(), "{}");
}
