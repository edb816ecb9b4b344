#pragma once

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvora {

// A locale as the UI names it: a language and, when given, a country or region ("419").
struct UiLocale {
    QString language;
    QString country;
    bool operator==(const UiLocale& o) const { return language == o.language && country == o.country; }
    QLocale toQLocale() const;
    QString name() const { return country.isEmpty() ? language : language + QLatin1Char('_') + country; }
};

// "zh_TW" → zh with country TW; "de" → de alone; deprecated language codes in their current form.
UiLocale codeToLocale(const QString& code);
// Replaces deprecated language codes: iw → he, in → id, ji → yi, jw → jv, mo → ro.
QString canonicalLanguage(const QString& language);
// True when the toolkit's own control texts exist in the locale's language.
bool sysLocalized(const UiLocale& locale);
bool sysLocalized(const UiLocale& locale, const QSet<QString>& toolkitLanguages);
// Languages of the toolkit's translations found on this machine, English always among them.
QSet<QString> toolkitLanguages();

// "ko" → ko_KR; else the code's locale when the toolkit localises it; else en_US.
UiLocale uiLocale(const QString& code);
// ko_KR, en_US, then each localised locale of the given codes in order, without repeats.
QList<UiLocale> buildUiLocales(const QStringList& languageTableCodes, const QSet<QString>& toolkitLanguages);
// The supported UI locales over the language table, computed once.
const QList<UiLocale>& uiLocales();

} // namespace zelvora
