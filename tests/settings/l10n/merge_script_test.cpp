/*
 * Runs scripts/merge-l10n.py as a separate process on tables in a temporary directory, then checks
 * its exit code, its messages and the files it leaves. A test writes tables and fragments, calls
 * run() with the fragment names, and reads the tables back. The cases cover added keys and kept
 * conflicts, fragments that must be refused without touching a table, and tables that do not exist
 * yet.
 */
#include "support/temp_home.h"
#include "support/qstring_print.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so no table carries over from one to the next,
// and QTemporaryDir removes its directory when the fixture is destroyed.
class MergeScript : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // A skip in SetUp keeps the test body from running, so run() is not reached with an empty
        // interpreter path.
        if (_python.isEmpty()) GTEST_SKIP() << "python3 not installed";
        // Opening a file for writing does not create its parent directory, so i18n has to exist
        // before the first write().
        QDir(_dir.path()).mkpath(QStringLiteral("i18n"));
    }

    QString path(const QString& rel) const { return QDir(_dir.path()).filePath(rel); }

    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    void write(const QString& rel, const QByteArray& content) {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A file that cannot be opened reads as empty, so a missing table shows up as a mismatch with
    // the expected content.
    QByteArray read(const QString& rel) const {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Returns the script's exit code, or -1 when it does not start, crashes or runs longer than 30
    // seconds. That keeps such failures apart from the 1 expected for a bad fragment. Fragments
    // are passed in the order given.
    int run(const QStringList& fragments) {
        QProcess p;
        QStringList args{zelvora::test::sourceDir() + QStringLiteral("/scripts/merge-l10n.py"),
                         QStringLiteral("--i18n-dir"), path(QStringLiteral("i18n"))};
        for (const QString& f : fragments)
            args << path(f);
        p.start(_python, args);
        if (!p.waitForFinished(30000)) return -1;
        _stderr = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir _dir;
    QString _python;
    QString _stderr;
};

TEST_F(MergeScript, AddsNewKeysKeepsExistingAndSorts) {
    write("i18n/en.json", R"({"zeta": "Zeta", "keep": "Old English"})");
    write("i18n/ko.json", R"({"zeta": "제타", "keep": "옛 한국어"})");
    write("i18n/ja.json", R"({"keep": "古い"})");
    write("a.json", R"({"alpha": {"en": "Alpha", "ko": "알파", "ja": "アルファ"},
                       "keep": {"en": "New English", "ko": "새 한국어"}})");
    write("b.json", R"({"mid": {"en": "Line\nbreak", "ko": "줄\n바꿈"}})");

    ASSERT_EQ(run({"a.json", "b.json"}), 0) << _stderr.toStdString();
    // Compares the whole text, which fixes the layout too: sorted keys, two-space indent, a final
    // newline, and the line break in "mid" written as an escape. "keep" has its old text although
    // a.json offers another.
    EXPECT_EQ(QString::fromUtf8(read("i18n/en.json")),
              "{\n  \"alpha\": \"Alpha\",\n  \"keep\": \"Old English\",\n  \"mid\": \"Line\\nbreak\",\n"
              "  \"zeta\": \"Zeta\"\n}\n");
    const QJsonObject ko = QJsonDocument::fromJson(read("i18n/ko.json")).object();
    EXPECT_EQ(ko.keys(), (QStringList{"alpha", "keep", "mid", "zeta"}));
    EXPECT_EQ(ko["keep"].toString(), "옛 한국어");
    EXPECT_EQ(ko["alpha"].toString(), "알파");
    EXPECT_TRUE(read("i18n/ko.json").contains("알파")) << "written as UTF-8, not escaped";
    // ja gains "alpha" only. "mid" has no ja text and the run still succeeds, so a translation may
    // be absent for languages other than en and ko.
    EXPECT_EQ(QJsonDocument::fromJson(read("i18n/ja.json")).object()["alpha"].toString(), "アルファ");
    EXPECT_TRUE(_stderr.contains("keep")) << "a kept conflict is reported";

    // A second run of the same fragments changes nothing.
    const QByteArray before = read("i18n/en.json");
    ASSERT_EQ(run({"a.json", "b.json"}), 0);
    EXPECT_EQ(read("i18n/en.json"), before);
}

TEST_F(MergeScript, BadFragmentsWriteNothing) {
    const QByteArray en = R"({"a": "A"})";
    const QByteArray ko = R"({"a": "가"})";
    struct Case {
        const char* name;
        QByteArray fragment;
        const char* reason;
    };
    // Each reason is a piece of text looked for in stderr. Text made of blanks counts as missing,
    // and a language without a table is refused, as "de" is here.
    const Case cases[] = {
        {"not json", "{\"x\": ", "bad.json"},
        {"array", "[1]", "not a JSON object"},
        {"no korean", R"({"x": {"en": "X"}})", "no text for ko"},
        {"blank english", R"({"x": {"en": "  ", "ko": "엑스"}})", "no text for en"},
        {"text not object", R"({"x": "X"})", "not an object"},
        {"no such table", R"({"x": {"en": "X", "ko": "엑스", "de": "X"}})", "no table for language"},
        {"unsafe language", R"({"x": {"en": "X", "ko": "엑스", "../en": "X"}})", "no table for language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are written anew for each case, so a change made by one case cannot affect
        // the next.
        write("i18n/en.json", en);
        write("i18n/ko.json", ko);
        write("good.json", R"({"g": {"en": "G", "ko": "지"}})");
        write("bad.json", c.fragment);
        // The valid fragment comes first, so the unchanged tables below show that nothing is
        // written until all fragments have passed.
        EXPECT_EQ(run({"good.json", "bad.json"}), 1);
        EXPECT_TRUE(_stderr.contains(c.reason)) << _stderr.toStdString();
        EXPECT_EQ(read("i18n/en.json"), en);
        EXPECT_EQ(read("i18n/ko.json"), ko);
    }
}

// The i18n directory starts out empty here. en and ko are created on demand, unlike "de" in the
// test above.
TEST_F(MergeScript, CreatesMissingEnglishAndKoreanTables) {
    write("f.json", R"({"k": {"en": "K", "ko": "케이"}})");
    ASSERT_EQ(run({"f.json"}), 0) << _stderr.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(read("i18n/en.json")).object()["k"].toString(), "K");
    EXPECT_EQ(QJsonDocument::fromJson(read("i18n/ko.json")).object()["k"].toString(), "케이");
}

} // namespace
