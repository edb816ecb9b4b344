/*
 * Checks that the names used by the built-in chronology have an English form, and that Korean
 * shows places and sources unchanged. The names are gathered from the JSON file in the source
 * tree, while tavirName() and tavirSource() answer from a translation table that has to be loaded
 * first. Preferences, asset root and language are shared by the whole program, so the case sets
 * them up before the table is loaded.
 */
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Covers the Unicode blocks of complete syllables, of the single letters they are built from, and
// of the compatibility letters, so a stray letter counts as Korean as well. The expression is
// static and is compiled once.
bool hasHangul(const QString& text) {
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{1100}-\\x{11FF}\\x{3130}-\\x{318F}]"));
    return text.contains(hangul);
}

// The names the built-in chronology gives its events, by member ("people", "places", "sources").
QHash<QString, QSet<QString>> builtInNames() {
    // An unreadable file gives an empty document and so empty sets, besides the failure noted
    // here.
    QFile f(sourceDir() + QStringLiteral("/assets/chronology/tavir_chronology.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QHash<QString, QSet<QString>> out;
    for (const QJsonValue& ev : root.value(QStringLiteral("events")).toArray())
        for (const char* member : {"people", "places", "sources"})
            for (const QJsonValue& name : ev.toObject().value(QLatin1String(member)).toArray())
                out[QLatin1String(member)].insert(name.toString());
    // The places the map knows are shown by name too.
    for (const QString& place : root.value(QStringLiteral("placeMaps")).toObject().keys()) out[QStringLiteral("places")].insert(place);
    return out;
}

TEST(ChronologyNamesEn, EveryBuiltInPersonPlaceAndSourceHasItsEnglishFormAndKoreanStaysKorean) {
    TempHome home;
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    AssetBundle::setRootFolderForTests(sourceDir());
    // An earlier case of the program may have loaded the table from assets of its own.
    tavirI18nResetForTests();
    // Waits for the load, because the lookups below are plain calls that cannot wait for the table
    // themselves.
    QCoro::waitFor(tavirI18nEnsure());
    const QHash<QString, QSet<QString>> names = builtInNames();
    // The loops below would pass on empty sets without checking anything.
    ASSERT_FALSE(names.value(QStringLiteral("places")).isEmpty());
    ASSERT_FALSE(names.value(QStringLiteral("sources")).isEmpty());

    l10n().setLocaleByCode(QStringLiteral("en"));
    for (const QString& member : {QStringLiteral("people"), QStringLiteral("places")})
        for (const QString& name : names.value(member)) {
            EXPECT_FALSE(hasHangul(tavirName(name))) << member.toStdString() << ": " << name.toStdString();
            // An empty answer contains no Hangul and would slip through the check above.
            EXPECT_FALSE(tavirName(name).trimmed().isEmpty()) << name.toStdString();
        }
    for (const QString& source : names.value(QStringLiteral("sources")))
        EXPECT_FALSE(hasHangul(tavirSource(source))) << source.toStdString() << " shows as " << tavirSource(source).toStdString();

    l10n().setLocaleByCode(QStringLiteral("ko"));
    for (const QString& place : names.value(QStringLiteral("places"))) EXPECT_EQ(tavirName(place), place);
    for (const QString& source : names.value(QStringLiteral("sources"))) EXPECT_EQ(tavirSource(source), source);
    // Puts the shared asset root and preferences back for the cases that follow.
    AssetBundle::setRootFolderForTests(QString());
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace zelvora::test
