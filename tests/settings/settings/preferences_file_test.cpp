#include "platform/preferences.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// A valid preferences file of exactly `bytes` bytes: one value, then blanks up to the size.
void writePaddedPrefs(const QString& path, qint64 bytes) {
    const QByteArray head = R"({"themeMode": "dark")";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(head), head.size());
    ASSERT_EQ(f.write(QByteArray(bytes - head.size() - 1, ' ')), bytes - head.size() - 1);
    ASSERT_EQ(f.write("}"), 1);
}

class PreferencesFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
    QString path() const { return _dir.filePath(QStringLiteral("shared_preferences.json")); }
    QString aside() const { return path() + QStringLiteral(".bad"); }

    QTemporaryDir _dir{test::TempHome::current()->path() + QStringLiteral("/prefs-XXXXXX")};
};

} // namespace

TEST_F(PreferencesFile, AFileAtTheCapIsReadAndOneByteMoreIsKeptAside) {
    struct Case {
        const char* label;
        qint64 bytes;
        bool read;
    };
    const qint64 cap = JsonFilePreferences::maxFileBytes;
    for (const Case& c : {Case{"at the cap", cap, true}, Case{"one byte over", cap + 1, false}}) {
        SCOPED_TRACE(c.label);
        QFile::remove(aside());
        writePaddedPrefs(path(), c.bytes);

        JsonFilePreferences prefs(path());
        if (c.read) {
            EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
            EXPECT_FALSE(QFile::exists(aside()));
        } else {
            EXPECT_TRUE(prefs.keys().isEmpty());
            EXPECT_EQ(QFileInfo(aside()).size(), c.bytes) << "the refused file is kept whole";
            EXPECT_FALSE(QFile::exists(path())) << "a refused file is not met again at the next start";
        }
    }
}

TEST_F(PreferencesFile, AfterARefusedFileTheNextChangeStartsASmallOne) {
    writePaddedPrefs(path(), JsonFilePreferences::maxFileBytes + 4096);
    {
        JsonFilePreferences prefs(path());
        prefs.setBool(QStringLiteral("aiChatUseGlossary"), false);
    }
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    JsonFilePreferences again(path());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("aiChatUseGlossary")});
    EXPECT_EQ(again.getBool(QStringLiteral("aiChatUseGlossary")), false);
}

TEST_F(PreferencesFile, AValueThatWouldPassTheCapLeavesTheLastFileThatFits) {
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("themeMode"), QStringLiteral("sepia"));
        prefs.setString(QStringLiteral("aiChatSnippets"), QString(JsonFilePreferences::maxFileBytes, QLatin1Char('s')));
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
    prefs.keepAsideWrongType(QStringLiteral("registeredWorkspaceFolders"));
    EXPECT_EQ(prefs.keptAsidePath(), aside());
    EXPECT_FALSE(prefs.contains(QStringLiteral("registeredWorkspaceFolders")));
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));

    // A second finding does not replace the user's file with the one already reset.
    prefs.setString(QStringLiteral("other"), QStringLiteral("x"));
    prefs.keepAsideWrongType(QStringLiteral("other"));
    QFile kept(aside());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
    JsonFilePreferences again(path());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("themeMode")});
}

TEST_F(PreferencesFile, AWholeFileIsNotKeptAside) {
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
    const QString link = path() + QStringLiteral(".LnK123");
    ASSERT_TRUE(QFile::link(target, link));

    JsonFilePreferences prefs(path());
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(_dir.filePath(QString::fromLatin1(e.name))), e.stays) << e.name;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
