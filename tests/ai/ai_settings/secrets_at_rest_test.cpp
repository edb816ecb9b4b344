/*
 * Saves secrets along each path the settings offer, then reads the files under the test's
 * temporary home as raw bytes to show that none holds them. Preferences and database are real
 * files, while the credential store lives in memory, so a hit means that a secret went into a
 * file. Two harmless texts are saved alongside and must be found, otherwise an empty result would
 * prove nothing.
 */
#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

using namespace zelvora;

namespace {

// One match: the file and the encoding in which the text was found. A file can give several hits.
struct Hit {
    QString file;
    QString encoding;
};

// Builds the bytes by hand, without a byte order mark, because a mark would stop the needle from
// matching in the middle of a file. The letter "s" (0x0073) gives 73 00 in little endian and 00 73
// in big endian.
QByteArray utf16(const QString& s, bool bigEndian) {
    QByteArray out;
    for (const QChar c : s) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// Every file under the test's home that holds `needle` in UTF-8 or UTF-16.
QList<Hit> filesHolding(const QString& needle) {
    const std::pair<const char*, QByteArray> forms[] = {
        {"UTF-8", needle.toUtf8()},
        {"UTF-16LE", utf16(needle, false)},
        {"UTF-16BE", utf16(needle, true)},
    };
    QList<Hit> hits;
    // Hidden and system files are listed too, since Qt would otherwise leave them out and a secret
    // in a dot file would go unnoticed.
    QDirIterator it(test::TempHome::current()->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        for (const auto& [name, form] : forms) {
            if (bytes.contains(form)) hits.append({path, QString::fromLatin1(name)});
        }
    }
    return hits;
}

QString describe(const QList<Hit>& hits) {
    QStringList lines;
    for (const Hit& h : hits)
        lines << h.file + QStringLiteral(" (") + h.encoding + QStringLiteral(")");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(SecretsAtRest, KeysSavedThroughTheSettingsReachNoFileOnDisk) {
    // The real file-backed preferences; only the platform keychain is faked (it lives in memory).
    Preferences::setInstance(nullptr);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    // The database lies under the temporary home, so the scan reaches it as well as the
    // preferences file.
    const QString dbPath = QDir(test::TempHome::current()->documents())
                               .filePath(QStringLiteral("Morwen_Desktop/db/tavir_scripture.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath).absolutePath()));
    auto db = AppDatabase::openForPath(dbPath);
    db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (v TEXT)"));
    db->sql().exec(QStringLiteral("INSERT INTO probe (v) VALUES (?)"),
                   {QStringLiteral("workspace-probe-7731")});

    const QString primary = QStringLiteral("sk-primary-4c1f9e0b7d");
    const QString secondary = QStringLiteral("sk-second-88af21c3e0");
    const QString extra = QStringLiteral("sk-extra-5d20b9aa71");
    const QString papago = QStringLiteral("pp-secret-0e4417cd93");
    const QString legacy = QStringLiteral("sk-legacy-9b3c7e1a42");
    const QString marker = QStringLiteral("model-marker-6f12");

    // An older version left a key in the clear; load moves it.
    Preferences::instance().setString(QStringLiteral("secondaryApiKey"), legacy);
    AppSettings settings;
    settings.load();
    // The old key must still be served after the move; losing it would also leave the files clean
    // and hide the error.
    EXPECT_EQ(settings.secondaryApiKey(), legacy);

    settings.setDeepSeekApiKey(primary);
    settings.setSecondaryApiKey(secondary);
    settings.setSecondaryEnabled(true);
    settings.setAiExtraProvidersJson(QStringLiteral(R"([{"id":"x","url":"https://x.example/v1","key":")") +
                                     extra + QStringLiteral(R"("}])"));
    // This static call stores the value without going through the settings object, which is why
    // load() has to run again before the getter shows it.
    AiProviderSettings::writeIncomingValue(QStringLiteral("papagoClientSecret"), papago);
    // The model name is an ordinary preference and is expected on disk, unlike the keys.
    settings.setDeepSeekModel(marker);
    settings.load();
    EXPECT_EQ(settings.papagoClientSecret(), papago);
    EXPECT_EQ(settings.deepSeekApiKey(), primary);
    // The database is closed before the scan reads its files.
    db->close();

    // The scan sees what was written: the preferences file and the database both show up.
    EXPECT_FALSE(filesHolding(marker).isEmpty());
    EXPECT_FALSE(filesHolding(QStringLiteral("workspace-probe-7731")).isEmpty());
    for (const QString& secret : {primary, secondary, extra, papago, legacy}) {
        const QList<Hit> hits = filesHolding(secret);
        EXPECT_TRUE(hits.isEmpty()) << secret.toStdString() << " found in:\n" << describe(hits).toStdString();
    }
    // Both stores are process-wide, so the ones used here are taken out again before another test
    // runs.
    CredentialStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}
