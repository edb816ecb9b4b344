// The settings load at start-up (and after an AI-preferences pull) over a store of about 120 keys
// as a long-used installation has them: sizes, theme, providers, honorifics, glossaries of ten
// languages with large texts, polish boxes, chat snippets and a legacy translation log.
#include "bench_support.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

// Nested settings are stored as text, so this and the array overload turn them into JSON without
// line breaks or padding, ready for setString() and seed().
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
QString compact(const QJsonArray& a) {
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// A glossary text of `lines` "source = rendering" lines.
QString glossaryText(const QString& lang, int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("솔바르의 계시 %1 = Revelation of Solvard %1 (%2)").arg(i).arg(lang);
    // Newlines stand only between the lines: a text of 300 lines has 299 of them and none at the
    // end.
    return out.join(QLatin1Char('\n'));
}

// Fills the two stores with fixed values and returns the number of keys in the preferences. What
// goes into the credential store is not part of that count. The caller still owns both stores
// here, so this has to run before the credential store is handed over.
int fillStore(Preferences& p, test::FakeCredentialStore& creds) {
    for (int i = 0; i < kSizeSettingCount; ++i) {
        // The cast needs the enum values to run from 0 to kSizeSettingCount - 1 without gaps.
        const SizeSettingSpec& spec = AppSettings::sizeSpec(SizeSetting(i));
        // The middle of the range is valid for any spec: one from 12 to 24 would store 18.
        p.setDouble(QString::fromLatin1(spec.key), (spec.min + spec.max) / 2);
    }
    p.setString(QStringLiteral("themeMode"), QStringLiteral("sepia"));
    p.setString(QStringLiteral("userId"), QStringLiteral("reader01"));
    p.setString(QStringLiteral("userName"), QStringLiteral("Reader"));
    p.setString(QStringLiteral("userNoteFontV1"), QStringLiteral("Noto Serif KR"));
    p.setInt(QStringLiteral("aiBatchCellCount"), 3);
    p.setBool(QStringLiteral("aiChatUseGlossary"), true);
    p.setBool(QStringLiteral("sidebarVisible"), false);
    p.setString(QStringLiteral("aiPanelSectionOpen"), compact(QJsonObject{{QStringLiteral("polish"), true},
                                                                          {QStringLiteral("gloss"), false},
                                                                          {QStringLiteral("style"), true}}));
    // Sixty entries, but a single preference key, since the whole map is written as one JSON
    // string.
    QJsonObject kinds;
    for (int i = 0; i < 60; ++i)
        kinds.insert(QStringLiteral("book%1").arg(i), QStringLiteral("other"));
    p.setString(QStringLiteral("bookKinds"), compact(kinds));
    p.setString(QStringLiteral("hiddenBaseColumnIds"), QStringLiteral(R"(["base:notes","base:keywords"])"));
    // Stored as already true, as in an installation that has these steps behind it.
    for (const char* flag :
         {"v72_korean_visible_migrated", "v73_default_columns_migrated", "v74_multilingual_visible_migrated"})
        p.setBool(QString::fromLatin1(flag), true);

    // Chat snippets and the older translation log.
    QJsonObject snippets;
    // Three languages with 30 snippets each, so one value holds 90 texts.
    for (const char* lang : {"ko", "en", "ja"}) {
        QJsonArray list;
        for (int i = 0; i < 30; ++i)
            list.append(QStringLiteral("이 구절을 풀어서 설명해 주세요 %1").arg(i));
        snippets.insert(QString::fromLatin1(lang), list);
    }
    p.setString(QStringLiteral("aiChatSnippets"), compact(snippets));
    // The favourite repeats the Korean snippet number 1 from the loop above word for word. If the
    // wording changes there, it has to change here too, or the favourite no longer equals a
    // snippet in the list.
    p.setString(QStringLiteral("aiChatSnippetFavorites"),
                compact(QJsonObject{
                    {QStringLiteral("ko"), QJsonArray{QStringLiteral("이 구절을 풀어서 설명해 주세요 1")}}}));
    // 400 entries over 40 ids, so each id comes up ten times: entry 45 has id book5 and title
    // Chapter 45. The remainder by 28 keeps the day between 1 and 28.
    QJsonArray log;
    for (int i = 0; i < 400; ++i)
        log.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("book%1").arg(i % 40)},
                               {QStringLiteral("t"), QStringLiteral("Chapter %1").arg(i)},
                               {QStringLiteral("d"), QStringLiteral("2024-03-%1").arg(1 + i % 28)}});
    p.setString(QStringLiteral("transBookLog"), compact(log));

    // Providers; the credentials are in the (fake) platform store.
    p.setString(QStringLiteral("deepSeekApiUrl"),
                QStringLiteral("https://api.deepseek.com/chat/completions"));
    p.setString(QStringLiteral("deepSeekModel"), QStringLiteral("deepseek-chat"));
    p.setString(QStringLiteral("secondaryApiUrl"),
                QStringLiteral("https://api.example.org/v1/chat/completions"));
    p.setString(QStringLiteral("secondaryApiModel"), QStringLiteral("gpt-4o-mini"));
    p.setBool(QStringLiteral("secondaryEnabled"), true);
    p.setString(QStringLiteral("secondaryRoutedLangs"), QStringLiteral(R"(["ja","zh","zh_TW"])"));
    p.setString(QStringLiteral("customSecondaryModels"), QStringLiteral(R"(["gpt-4o","o3-mini"])"));
    p.setString(QStringLiteral("papagoClientId"), QStringLiteral("papago-client"));
    p.setString(QStringLiteral("translationEngine"), QStringLiteral("ai"));
    // From here on the values that act as keys go to the credential store and not to the
    // preferences.
    creds.seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-primary"));
    creds.seed(QStringLiteral("secondaryApiKey"), QStringLiteral("sk-secondary"));
    creds.seed(QStringLiteral("papagoClientSecret"), QStringLiteral("pp-secret"));
    // The eight entries share one credential value, because each carries its own key beside its
    // address and model. The even ones, p0, p2, p4 and p6, are enabled and the others are not.
    QJsonArray extra;
    for (int i = 0; i < 8; ++i)
        extra.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("p%1").arg(i)},
            {QStringLiteral("name"), QStringLiteral("Provider %1").arg(i)},
            {QStringLiteral("url"), QStringLiteral("https://p%1.example/v1/chat/completions").arg(i)},
            {QStringLiteral("model"), QStringLiteral("model-%1").arg(i)},
            {QStringLiteral("key"), QStringLiteral("sk-extra-%1").arg(i)},
            {QStringLiteral("enabled"), i % 2 == 0}});
    creds.seed(QStringLiteral("aiExtraProviders"), compact(extra));

    // Honorifics, per language and the older Korean keys.
    QJsonObject on, terms, rules, prompts;
    for (const char* lang : {"ko", "ja", "zh-Hans", "zh-Hant", "th", "fa", "ar", "en", "fr"}) {
        const QString l = QString::fromLatin1(lang);
        on.insert(l, true);
        // One term per line, five lines for each language.
        terms.insert(l, QStringLiteral("솔바르\n오케브\n메로넬\n단노르\n온누리회당"));
        rules.insert(l, QStringLiteral("Use the reverential register for these names (%1).").arg(l));
        prompts.insert(l, QStringLiteral("Replace the terms of the glossary in the text (%1).").arg(l));
    }
    p.setString(QStringLiteral("aiHonorificOnL"), compact(on));
    p.setString(QStringLiteral("aiHonorificTermsL"), compact(terms));
    p.setString(QStringLiteral("aiHonorificRuleL"), compact(rules));
    p.setString(QStringLiteral("aiReplacePromptL"), compact(prompts));
    // These keys without the L ending are stored beside the maps above, so Korean is present in
    // both forms: five terms in the map and two here.
    p.setString(QStringLiteral("aiHonorificTerms"), QStringLiteral("솔바르\n오케브"));
    p.setBool(QStringLiteral("aiHonorificOn"), true);
    p.setString(QStringLiteral("aiReplacePrompt"), QStringLiteral("용어를 바꿔 주세요."));

    // Glossaries: faith-term and refine texts of the ten languages, the per-code maps and toggles.
    const QStringList suffixes = {QString(),
                                  QStringLiteral("En"),
                                  QStringLiteral("Ja"),
                                  QStringLiteral("Zh"),
                                  QStringLiteral("ZhTw"),
                                  QStringLiteral("ZhHk"),
                                  QStringLiteral("Th"),
                                  QStringLiteral("Mn"),
                                  QStringLiteral("Fa"),
                                  QStringLiteral("Ar")};
    // Each of the ten suffixes gets two keys, one of 300 lines and one of 120. That makes 20 keys
    // and 4,200 lines, the largest share of the text in the store.
    for (const QString& s : suffixes) {
        p.setString(QStringLiteral("tavirGlossary") + s, glossaryText(s, 300));
        p.setString(QStringLiteral("refineGlossary") + s, glossaryText(s, 120));
    }
    // Unlike the suffixed keys, these pack all five languages into one value: 400 lines in the
    // first map and 200 in the second. The line breaks are escaped inside the JSON, so the texts
    // come back only by parsing the whole value.
    QJsonObject byCode, refineByCode, toggles;
    for (const char* code : {"de", "es", "fr", "vi", "ru"}) {
        byCode.insert(QString::fromLatin1(code), glossaryText(QString::fromLatin1(code), 80));
        refineByCode.insert(QString::fromLatin1(code), glossaryText(QString::fromLatin1(code), 40));
        toggles.insert(QString::fromLatin1(code), true);
    }
    p.setString(QStringLiteral("tavirGlossaryByCode"), compact(byCode));
    p.setString(QStringLiteral("refineGlossaryByCode"), compact(refineByCode));
    p.setString(QStringLiteral("glossaryTogglesV1"), compact(toggles));
    p.setString(QStringLiteral("tavirGlossaryPairs"), QStringLiteral(R"({"ko-en":true,"ko-ja":true})"));
    p.setBool(QStringLiteral("fullGlossaryCache"), true);
    // Twelve glossaries of 60 lines in a single value, so 720 lines are parsed together.
    QJsonArray domains;
    for (int i = 0; i < 12; ++i)
        domains.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("dom%1").arg(i)},
                                   {QStringLiteral("name"), QStringLiteral("Domain %1").arg(i)},
                                   {QStringLiteral("text"), glossaryText(QStringLiteral("dom"), 60)}});
    p.setString(QStringLiteral("domainGlossaries"), compact(domains));
    // The boxes are numbered from 1, not 0. Only 1, 3, 5 and 7 are switched on, but all eight have
    // a text, so the text of a box that is off is in the store as well.
    for (int box = 1; box <= 8; ++box) {
        p.setBool(QStringLiteral("polishBox_%1").arg(box), box % 2 == 1);
        p.setString(QStringLiteral("koBoxText_%1").arg(box), glossaryText(QStringLiteral("box"), 50));
    }
    for (const char* key : {"koGrammarGlossary", "koLoanwordGlossary", "koBeautifulGlossary"})
        p.setString(QString::fromLatin1(key), glossaryText(QStringLiteral("style"), 40));
    // Counted from the store itself and not added up by hand, so the reported figure follows when
    // a setting is added above.
    return int(p.keys().size());
}

// The benchmark library may call this function more than once while it looks for an iteration
// count, so every call installs its own stores and takes them away at the end. Only the loop is
// timed; filling the stores is not.
void BM_SettingsLoad(benchmark::State& state) {
    const QString file =
        QDir(test::TempHome::current()->path()).filePath(QStringLiteral("bench_shared_preferences.json"));
    // Has to come before fillStore(), which is given whatever Preferences::instance() returns at
    // that moment.
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    auto creds = std::make_unique<test::FakeCredentialStore>();
    const int keys = fillStore(Preferences::instance(), *creds);
    // The move hands over ownership and leaves creds empty, so all seeding has to be finished by
    // this point.
    CredentialStore::setInstance(std::move(creds));

    // Created only when both stores are in place, so that the first load already finds the filled
    // ones.
    AppSettings settings;
    settings.load(); // the first run sets its one-time flags; every later run only reads
    for (auto _ : state) {
        settings.load();
        // Reads a value that depends on the load, so the work has a visible use. The time of one
        // iteration therefore includes this call.
        benchmark::DoNotOptimize(settings.effectiveApiKey());
    }
    state.counters["keys"] = keys;
    // Both stores were installed for this benchmark alone, so neither stays behind as the global
    // instance.
    CredentialStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
