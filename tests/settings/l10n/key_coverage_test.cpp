/*
 * Scans the C++ sources under app for text keys handed to the translation calls and holds them
 * against the JSON tables under assets. A regex scanner and a table reader are shared by the
 * tests, and the scanner is tested on its own, because the coverage test sees only the keys it
 * finds. The other tests compare the English and Korean tables with each other and check the form
 * of the shipped tables. Sources and tables are read from the source tree at run time, and a key
 * counts only when written as a literal in a scanned form.
 */
#include "support/temp_home.h"
#include "support/qstring_print.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = zelvora::test::sourceDir();

// Keys written as tr(QStringLiteral("k")), t(QStringLiteral("k"), …), trFor(code, QStringLiteral("k"))
// or tFor(code, QStringLiteral("k"), …).
QSet<QString> keysUsedIn(const QString& source) {
    // The word boundary keeps start( and port( from matching at their final t. Escapes are taken
    // in pairs, so \" does not end the key, and the key is captured as spelled in the source.
    static const QRegularExpression byKey(
        QStringLiteral(R"re(\b(?:tr|t)\(\s*QStringLiteral\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    // The language argument is skipped up to a comma and must hold no comma or semicolon itself.
    // In trFor(QStringLiteral("ja"), QStringLiteral("forJa")) the skipped part is the ja literal
    // and the key is forJa.
    static const QRegularExpression forLanguage(
        QStringLiteral(R"re(\b(?:trFor|tFor)\(\s*[^,;]*?,\s*QStringLiteral\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    QSet<QString> keys;
    for (const QRegularExpression* re : {&byKey, &forLanguage}) {
        auto it = re->globalMatch(source);
        while (it.hasNext())
            keys.insert(it.next().captured(1));
    }
    return keys;
}

// A file that cannot be opened and content that is not a JSON object both give an empty object, so
// a caller that needs the table has to check for emptiness.
QJsonObject readTable(const QString& code) {
    QFile f(QDir(kSourceDir).filePath(QStringLiteral("assets/i18n/%1.json").arg(code)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

TEST(KeyScanner, FindsEveryWrittenForm) {
    struct Case {
        const char* source;
        QSet<QString> keys;
    };
    // The last two rows must find nothing: tE takes English source text, not a key, and a bare
    // QStringLiteral is no lookup.
    const Case cases[] = {
        {R"(l10n.tr(QStringLiteral("hcScreenError")))", {"hcScreenError"}},
        {R"(L10nService::instance().t(QStringLiteral("svcDbFolderExists"), {{"name", n}}))",
         {"svcDbFolderExists"}},
        {"x.tr(\n        QStringLiteral( \"wrapped\" ))", {"wrapped"}},
        {R"(s.trFor(code, QStringLiteral("forKey")))", {"forKey"}},
        {R"(s.trFor(QStringLiteral("ja"), QStringLiteral("forJa")))", {"forJa"}},
        {R"(s.tFor(lang(), QStringLiteral("tForKey"), {}))", {"tForKey"}},
        {R"(a.tr(QStringLiteral("one")) + b.t(QStringLiteral("two"), p))", {"one", "two"}},
        {R"(QObject::tr("plain"); set(QStringLiteral("notKey")); tE(QStringLiteral("Open")))", {}},
        {R"(start(QStringLiteral("x")); port(QStringLiteral("y")))", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keysUsedIn(QString::fromUtf8(c.source)), c.keys) << c.source;
}

TEST(KeyCoverage, EveryKeyTheCodeUsesIsInEnglishAndKorean) {
    const QJsonObject en = readTable(QStringLiteral("en"));
    const QJsonObject ko = readTable(QStringLiteral("ko"));
    // Stops here, since an empty table would make the report below name every key in use.
    ASSERT_FALSE(en.isEmpty());
    ASSERT_FALSE(ko.isEmpty());

    QStringList missing;
    qsizetype filesScanned = 0;
    QDirIterator it(QDir(kSourceDir).filePath(QStringLiteral("app")),
                    {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++filesScanned;
        const QString rel = QDir(kSourceDir).relativeFilePath(path);
        // A set has no fixed order; sorting here and again at the end keeps the report the same
        // from run to run.
        QStringList keys = keysUsedIn(QString::fromUtf8(f.readAll())).values();
        keys.sort();
        for (const QString& key : keys) {
            QStringList lacking;
            if (!en.contains(key)) lacking << QStringLiteral("en");
            if (!ko.contains(key)) lacking << QStringLiteral("ko");
            if (!lacking.isEmpty())
                missing << rel + QStringLiteral(": ") + key + QStringLiteral(" (") + lacking.join(", ") + ")";
        }
    }
    // With a wrong source folder the loop would not run and the empty list of missing keys would
    // pass.
    ASSERT_GT(filesScanned, 0) << "no sources found under " << kSourceDir.toStdString();
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "keys missing from assets/i18n:\n  "
                                   << missing.join("\n  ").toStdString();
}

TEST(KeyCoverage, EnglishAndKoreanHoldTheSameKeysWithTexts) {
    const QJsonObject en = readTable(QStringLiteral("en"));
    const QJsonObject ko = readTable(QStringLiteral("ko"));
    QStringList problems;
    // Each table takes its turn as the one walked, so a key held by English alone shows up in the
    // first pass and one held by Korean alone in the second.
    for (const auto& [name, table, other] : {std::tuple{"en", en, ko}, std::tuple{"ko", ko, en}}) {
        for (auto e = table.begin(); e != table.end(); ++e) {
            // A lookup takes an empty entry as found and does not fall through, so a blank text
            // would reach the screen.
            if (!e.value().isString() || e.value().toString().trimmed().isEmpty())
                problems << QStringLiteral("%1: %2 has no text").arg(name, e.key());
            if (!other.contains(e.key())) problems << QStringLiteral("%1: %2 only here").arg(name, e.key());
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST(KeyCoverage, EveryShippedTableIsAJsonObjectOfTexts) {
    QDirIterator it(QDir(kSourceDir).filePath(QStringLiteral("assets")), {QStringLiteral("*.json")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The walk covers the whole assets folder, where other JSON files need not be tables.
        if (!path.contains(QLatin1String("/i18n/")) && !path.contains(QLatin1String("/i18n_ui/"))) continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        ASSERT_EQ(err.error, QJsonParseError::NoError)
            << path.toStdString() << ": " << err.errorString().toStdString();
        ASSERT_TRUE(doc.isObject()) << path.toStdString();
        const QJsonObject obj = doc.object();
        for (auto e = obj.begin(); e != obj.end(); ++e)
            EXPECT_TRUE(e.value().isString()) << path.toStdString() << ": " << e.key().toStdString();
    }
}

} // namespace
