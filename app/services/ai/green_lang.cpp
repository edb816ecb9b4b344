/*
 * Holds the fixed catalogue of translation languages and answers lookups by code. Two constant
 * tables, one of languages and one of continent groups, are turned into Qt objects once, on first
 * use, and shared from then on. The groups carry no language codes of their own: each takes the
 * next run of rows, so the order of the language table and the counts in the group table have to
 * agree. Every accessor hands out references or pointers into that one shared object, which is why
 * callers can compare entries by address.
 */
#include "services/ai/green_lang.h"

#include <array>

namespace zelvora {

namespace {

// Raw form of an entry. Plain pointers to literals let the whole table be constexpr, which a
// QString member would prevent; the conversion happens in GreenCatalogue.
struct GreenLangRow {
    const char* code;
    const char* name;
    const char* native;
    // Copied unchanged into the public entry; neither the grouping nor the lookup depends on it.
    bool viaChinese;
};

// A group is described only by its length. Where it starts follows from the counts of the groups
// before it.
struct GreenGroupRow {
    const char* key;
    const char* emoji;
    int count;
};

// In catalogue order; the group table below cuts it into continents.
constexpr GreenLangRow kGreenLangRows[] = {
    // Asia
    {"ko", "Korean", "한국어", false},
    {"ja", "Japanese", "日本語", false},
    {"zh", "Chinese (Simplified)", "中文(简)", false},
    {"zh_TW", "Chinese (Traditional)", "中文(繁)", false},
    {"th", "Thai", "ไทย", false},
    {"vi", "Vietnamese", "Tiếng Việt", false},
    {"id", "Indonesian", "Bahasa Indonesia", false},
    {"ms", "Malay", "Bahasa Melayu", false},
    {"hi", "Hindi", "हिन्दी", false},
    {"bn", "Bengali", "বাংলা", false},
    {"ta", "Tamil", "தமிழ்", false},
    {"te", "Telugu", "తెలుగు", true},
    {"mr", "Marathi", "मराठी", false},
    {"gu", "Gujarati", "ગુજરાતી", false},
    {"pa", "Punjabi", "ਪੰਜਾਬੀ", false},
    {"kn", "Kannada", "ಕನ್ನಡ", false},
    {"ml", "Malayalam", "മലയാളം", false},
    {"or", "Odia", "ଓଡ଼ିଆ", true},
    {"mn", "Mongolian", "Монгол", false},
    {"my", "Burmese", "မြန်မာ", true},
    {"km", "Khmer", "ខ្មែរ", false},
    {"lo", "Lao", "ລາວ", false},
    {"ne", "Nepali", "नेपाली", true},
    {"si", "Sinhala", "සිංහල", false},
    {"tl", "Filipino", "Filipino", false},
    {"jv", "Javanese", "Basa Jawa", false},
    {"su", "Sundanese", "Basa Sunda", false},
    {"ceb", "Cebuano", "Cebuano", false},
    {"uz", "Uzbek", "Oʻzbekcha", false},
    {"kk", "Kazakh", "Қазақша", false},
    {"ky", "Kyrgyz", "Кыргызча", false},
    {"tg", "Tajik", "Тоҷикӣ", false},
    {"tk", "Turkmen", "Türkmençe", false},
    {"ps", "Pashto", "پښتو", false},
    {"sd", "Sindhi", "سنڌي", false},
    {"dv", "Dhivehi", "ދިވެހި", false},
    {"bo", "Tibetan", "བོད་ཡིག", false},
    // Europe
    {"en", "English", "English", false},
    {"fr", "French", "Français", false},
    {"de", "German", "Deutsch", false},
    {"es", "Spanish", "Español", false},
    {"it", "Italian", "Italiano", false},
    {"pt", "Portuguese", "Português", false},
    {"ru", "Russian", "Русский", false},
    {"nl", "Dutch", "Nederlands", false},
    {"pl", "Polish", "Polski", false},
    {"sv", "Swedish", "Svenska", false},
    {"el", "Greek", "Ελληνικά", false},
    {"cs", "Czech", "Čeština", false},
    {"hu", "Hungarian", "Magyar", false},
    {"ro", "Romanian", "Română", false},
    {"uk", "Ukrainian", "Українська", false},
    {"fi", "Finnish", "Suomi", false},
    {"da", "Danish", "Dansk", false},
    {"no", "Norwegian", "Norsk", false},
    {"sk", "Slovak", "Slovenčina", false},
    {"sl", "Slovenian", "Slovenščina", false},
    {"bg", "Bulgarian", "Български", false},
    {"hr", "Croatian", "Hrvatski", false},
    {"sr", "Serbian", "Српски", false},
    {"bs", "Bosnian", "Bosanski", false},
    {"mk", "Macedonian", "Македонски", false},
    {"sq", "Albanian", "Shqip", false},
    {"lt", "Lithuanian", "Lietuvių", false},
    {"lv", "Latvian", "Latviešu", false},
    {"et", "Estonian", "Eesti", false},
    {"is", "Icelandic", "Íslenska", false},
    {"ga", "Irish", "Gaeilge", false},
    {"cy", "Welsh", "Cymraeg", false},
    {"mt", "Maltese", "Malti", false},
    {"be", "Belarusian", "Беларуская", false},
    {"eu", "Basque", "Euskara", false},
    {"ca", "Catalan", "Català", false},
    {"gl", "Galician", "Galego", false},
    {"lb", "Luxembourgish", "Lëtzebuergesch", false},
    {"hy", "Armenian", "Հայերեն", false},
    {"ka", "Georgian", "ქართული", false},
    {"az", "Azerbaijani", "Azərbaycanca", false},
    // Middle East
    {"ar", "Arabic", "العربية", false},
    {"fa", "Persian", "فارسی", false},
    {"he", "Hebrew", "עברית", false},
    {"tr", "Turkish", "Türkçe", false},
    {"ur", "Urdu", "اردو", false},
    {"ku", "Kurdish", "Kurdî", false},
    // Africa
    {"sw", "Swahili", "Kiswahili", false},
    {"am", "Amharic", "አማርኛ", false},
    {"ha", "Hausa", "Hausa", false},
    {"yo", "Yoruba", "Yorùbá", false},
    {"zu", "Zulu", "isiZulu", false},
    {"xh", "Xhosa", "isiXhosa", false},
    {"af", "Afrikaans", "Afrikaans", false},
    {"ig", "Igbo", "Igbo", false},
    {"so", "Somali", "Soomaali", false},
    {"rw", "Kinyarwanda", "Kinyarwanda", false},
    {"mg", "Malagasy", "Malagasy", false},
    {"sn", "Shona", "chiShona", false},
    {"st", "Sesotho", "Sesotho", false},
    {"ny", "Chichewa", "Chichewa", false},
    {"lg", "Ganda", "Luganda", false},
    {"om", "Oromo", "Afaan Oromoo", false},
    {"ti", "Tigrinya", "ትግርኛ", false},
    {"wo", "Wolof", "Wolof", false},
    {"ff", "Fulani", "Fulfulde", false},
    {"bm", "Bambara", "Bamanankan", false},
    // Americas
    {"qu", "Quechua", "Runa Simi", false},
    {"gn", "Guarani", "Avañeʼẽ", false},
    {"ht", "Haitian Creole", "Kreyòl ayisyen", false},
    {"pt_BR", "Brazilian Portuguese", "Português (BR)", false},
    {"es_419", "Latin American Spanish", "Español (LatAm)", false},
    // Oceania
    {"sm", "Samoan", "Gagana Sāmoa", true},
    {"to", "Tongan", "Lea faka-Tonga", true},
    {"fj", "Fijian", "Vosa Vakaviti", false},
    {"mi", "Maori", "Te Reo Māori", false},
    {"haw", "Hawaiian", "ʻŌlelo Hawaiʻi", false},
    {"ty", "Tahitian", "Reo Tahiti", true},
    {"tpi", "Tok Pisin", "Tok Pisin", true},
    {"ho", "Hiri Motu", "Hiri Motu", true},
    {"bi", "Bislama", "Bislama", false},
    {"mh", "Marshallese", "Kajin M̧ajeļ", false},
    {"gil", "Gilbertese", "Taetae ni Kiribati", false},
    {"tvl", "Tuvaluan", "Te Gana Tuvalu", false},
    {"niu", "Niuean", "Ko e vagahau Niuē", false},
    {"tkl", "Tokelauan", "Gagana Tokelau", false},
    {"rar", "Rarotongan", "Te Reo Māori Kūki ʻĀirani", false},
    {"pon", "Pohnpeian", "Lokaiahn Pohnpei", false},
    {"chk", "Chuukese", "Chuuk", false},
};

// The counts must add up to the number of language rows: 37 + 41 + 6 + 20 + 5 + 17 = 126. Adding
// or removing a language means changing the count of its continent too. Otherwise all later groups
// shift by one row, and nothing reports it, because mid() quietly shortens a range that runs past
// the end.
constexpr GreenGroupRow kGreenGroupRows[] = {
    {"greenContinentAsia", "🌏", 37},     {"greenContinentEurope", "🌍", 41},
    {"greenContinentMiddleEast", "🕌", 6}, {"greenContinentAfrica", "🌍", 20},
    {"greenContinentAmericas", "🌎", 5},  {"greenContinentOceania", "🌊", 17},
};

// Owns the entries; `all` and the groups hold only pointers into `entries`. A copy of this object
// would still point into the original, so it is built in place once and handed out by reference.
struct GreenCatalogue {
    // Sized from the table and never resized, so the addresses taken in the constructor stay valid
    // as long as the catalogue lives. A container that grows could move its elements and leave the
    // pointers dangling.
    std::array<GreenLang, std::size(kGreenLangRows)> entries;
    QList<const GreenLang*> all;
    QList<GreenLangGroup> groups;

    // Fills `entries` and `all` first, since the groups are cut out of the finished `all` list.
    GreenCatalogue() {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const GreenLangRow& r = kGreenLangRows[i];
            // The literals hold UTF-8, native names in many scripts included, so they are decoded
            // explicitly as such.
            entries[i] = GreenLang{QString::fromUtf8(r.code), QString::fromUtf8(r.name), QString::fromUtf8(r.native),
                                   r.viaChinese};
            all.append(&entries[i]);
        }
        // Index of the first row of the next group. It runs 0, 37, 78, 84, 104, 109 and ends at
        // 126; Europe, for example, takes rows 37 to 77, from "en" to "az".
        int at = 0;
        for (const GreenGroupRow& g : kGreenGroupRows) {
            groups.append(GreenLangGroup{QString::fromUtf8(g.key), QString::fromUtf8(g.emoji), all.mid(at, g.count)});
            at += g.count;
        }
    }
};

// A function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. Being const, the catalogue is only read afterwards.
const GreenCatalogue& greenCatalogue() {
    static const GreenCatalogue c;
    return c;
}

} // namespace

const QList<GreenLangGroup>& greenLangGroups() {
    return greenCatalogue().groups;
}

const QList<const GreenLang*>& greenLangs() {
    return greenCatalogue().all;
}

// A linear scan with an exact, case-sensitive comparison: "zh_TW" is found, while "zh-TW" and "ZH"
// give null. Regional codes do not fall back to their base language, so "pt_PT" does not find
// "pt". The pointer belongs to the catalogue and must not be deleted.
const GreenLang* greenLangFind(const QString& code) {
    for (const GreenLang* g : greenCatalogue().all)
        if (g->code == code) return g;
    return nullptr;
}

// For callers that need an entry whatever the code is, such as an empty or outdated one. Use
// greenLangFind() where an unknown code has to be noticed.
const GreenLang& greenOf(const QString& code) {
    if (const GreenLang* g = greenLangFind(code)) return *g;
    // Dereferenced without a check, so the table must keep its "ja" row.
    return *greenLangFind(QStringLiteral("ja"));
}

} // namespace zelvora
