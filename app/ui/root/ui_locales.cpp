/*
 * Maps language codes to the UI locales on offer, limited to languages for which the toolkit has
 * texts. Looking up a single code and building the whole list share the same parsing and the same
 * language test, and both compare languages in their current form, so an old code and its
 * successor get the same answer.
 */
#include "ui/root/ui_locales.h"

#include "util/locale_table.h"

#include <QDir>
#include <QLibraryInfo>

namespace zelvora {

QLocale UiLocale::toQLocale() const {
    return QLocale(country.isEmpty() ? language : language + QLatin1Char('_') + country);
}

UiLocale codeToLocale(const QString& code) {
    const QStringList parts = code.split(QLatin1Char('_'));
    // Deprecated language codes read as their current form, so "iw" and "he" are one locale.
    if (parts.size() >= 2) return {canonicalLanguage(parts.at(0)), parts.at(1)};
    return {canonicalLanguage(code), {}};
}

QString canonicalLanguage(const QString& language) {
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // A language outside the table comes back unchanged.
    return deprecated.value(language, language);
}

QSet<QString> toolkitLanguages() {
    static const QSet<QString> languages = [] {
        // The toolkit's source texts are English.
        QSet<QString> out{QStringLiteral("en")};
        const QDir dir(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        for (const QString& file : dir.entryList({QStringLiteral("qtbase_*.qm")}, QDir::Files)) {
            // For "qtbase_pt_BR.qm", 15 characters long, this takes 5 from position 7, "pt_BR", of
            // which the language "pt" is kept.
            const QString tag = file.mid(7, file.size() - 7 - 3); // after "qtbase_", before ".qm"
            out.insert(canonicalLanguage(tag.section(QLatin1Char('_'), 0, 0)));
        }
        return out;
    }();
    // The directory is read on the first call only; catalogues added later are not seen until a
    // restart.
    return languages;
}

bool sysLocalized(const UiLocale& locale, const QSet<QString>& languages) {
    // Control texts, dialogs and the text editors' menus come from the one toolkit catalogue.
    return languages.contains(canonicalLanguage(locale.language));
}

bool sysLocalized(const UiLocale& locale) {
    return sysLocalized(locale, toolkitLanguages());
}

UiLocale uiLocale(const QString& code) {
    // Korean is answered before the catalogue test, so it never falls back to English.
    if (code == QLatin1String("ko")) return {QStringLiteral("ko"), QStringLiteral("KR")};
    const UiLocale locale = codeToLocale(code);
    if (sysLocalized(locale)) return locale;
    return {QStringLiteral("en"), QStringLiteral("US")};
}

QList<UiLocale> buildUiLocales(const QStringList& codes, const QSet<QString>& languages) {
    // These two lead the list whatever the languages passed in.
    QList<UiLocale> out = {{QStringLiteral("ko"), QStringLiteral("KR")},
                           {QStringLiteral("en"), QStringLiteral("US")}};
    for (const QString& code : codes) {
        const UiLocale locale = codeToLocale(code);
        // The check runs on the converted locale, so "iw" after "he" adds nothing.
        if (sysLocalized(locale, languages) && !out.contains(locale)) out << locale;
    }
    return out;
}

const QList<UiLocale>& uiLocales() {
    static const QList<UiLocale> locales = [] {
        QStringList codes;
        for (const LocaleInfo& row : kLocaleByCode())
            codes << row.code;
        return buildUiLocales(codes, toolkitLanguages());
    }();
    return locales;
}

} // namespace zelvora
