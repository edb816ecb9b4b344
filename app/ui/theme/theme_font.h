#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

// Header only: the host, which does not link the application, sets up the theme font's fallback
// lists before the application is loaded.

namespace zelvora {

// The family a font name of the themes stands for: the Noto names map to the families of Debian's
// fonts-noto-core and fonts-noto-cjk, the others are looked up as they stand.
inline QString installedFontFamilyFor(const QString& name) {
    static const QHash<QString, QString> noto = {
        {QStringLiteral("NotoSansKR"), QStringLiteral("Noto Sans CJK KR")},
        {QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("NotoSansJP"), QStringLiteral("Noto Sans CJK JP")},
        {QStringLiteral("NotoSerifKR"), QStringLiteral("Noto Serif CJK KR")},
    };
    if (auto it = noto.constFind(name); it != noto.constEnd()) return *it;
    if (!name.startsWith(QLatin1String("Noto")) || name.contains(QLatin1Char(' '))) return name;
    // "NotoSansThai" → "Noto Sans Thai": a space before every capital after the first letter.
    QString spaced;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && name.at(i).isUpper()) spaced += QLatin1Char(' ');
        spaced += name.at(i);
    }
    return spaced;
}

// The font family names every theme falls back through, mapped to the installed families.
inline QStringList themeFontFamilies() {
    static const char* const names[] = {
        "NotoSansKR",         "NotoSans",          "NotoSansArabic",   "NotoSansHebrew", "NotoSansThai",
        "NotoSansDevanagari", "NotoSansBengali",   "NotoSansTamil",    "NotoSansEthiopic", "NotoSansMyanmar",
        "NotoSansKhmer",      "NotoSerifTibetan",  "NotoSansSinhala",  "Apple SD Gothic Neo", "Helvetica Neue",
        "Arial Unicode MS",   "Malgun Gothic",     "Segoe UI",         "Arial",
    };
    QStringList families;
    for (const char* name : names)
        families << installedFontFamilyFor(QString::fromLatin1(name));
    return families;
}

// Whether `family` is one of Qt's names for fontconfig's generic families, which the platform
// names when no desktop names a font of its own. First in a list of families such a name loads no
// font, and the next family shows the text; but Qt works out the name's fallback lists first, a
// sort of every installed font for each script, at every thread's first font of that list.
inline bool isGenericFontFamilyName(const QString& family) {
    for (const char* generic : {"Sans Serif", "Serif", "Monospace", "sans-serif", "serif", "monospace"})
        if (family.compare(QLatin1String(generic), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The themes' text font at its body size. The list is a fallback: text the platform's interface
// family (`platformFamily`, empty when the platform names none) can show stays in it. A generic
// name shows nothing of its own there, and stays out.
inline QFont themeFontAfter(const QString& platformFamily) {
    QStringList families = themeFontFamilies();
    if (!platformFamily.isEmpty() && !isGenericFontFamilyName(platformFamily)) {
        families.removeAll(platformFamily);
        families.prepend(platformFamily);
    }
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(14);
    return f;
}

} // namespace zelvora
