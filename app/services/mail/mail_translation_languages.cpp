/*
 * Keeps the fixed language table of the mail translation and answers the code, name and UI-locale
 * lookups by scanning that one table, so a row added to it reaches them all.
 */
#include "services/mail/mail_translation_languages.h"

#include <QRegularExpression>

namespace zelvora {

const QList<MailTrLang>& mailTrLangs() {
    static const QList<MailTrLang> table{
        {QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("한국어")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("日本語")},
        {QStringLiteral("zh"), QStringLiteral("Simplified Chinese"), QStringLiteral("中文(简体)")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français")},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية")},
        {QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("Русский")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("id"), QStringLiteral("Indonesian"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("th"), QStringLiteral("Thai"), QStringLiteral("ไทย")},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("Türkçe")},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("sw"), QStringLiteral("Swahili"), QStringLiteral("Kiswahili")},
    };
    return table;
}

// The match is exact and case-sensitive: "ko" is found, "KO" and "zh_TW" are not.
bool mailTrIsLang(const QString& code) {
    for (const MailTrLang& l : mailTrLangs())
        if (l.code == code) return true;
    return false;
}

QString mailTrLangName(const QString& code) {
    for (const MailTrLang& l : mailTrLangs())
        if (l.code == code) return l.englishName;
    // Reached for "auto" or an empty code as well, so the caller gets a usable name without
    // checking the code first.
    return QStringLiteral("English");
}

QString mailTrUiTarget(const QString& locale) {
    static const QRegularExpression cut(QStringLiteral("[_-]"));
    // Cut at the first "_" or "-", "pt_BR" and "pt-PT" both give "pt", and a locale without either
    // stays whole. The lower case is needed because mailTrIsLang() compares exactly. "nl_NL" gives
    // "nl", which the table lacks, so the target is "en".
    const QString lang = locale.section(cut, 0, 0).toLower();
    return mailTrIsLang(lang) ? lang : QStringLiteral("en");
}

} // namespace zelvora
