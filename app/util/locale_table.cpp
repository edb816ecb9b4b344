/*
 * Gives the names, writing direction and flag emoji of a language code, and turns a system locale
 * tag into one of the codes. Two tables are built at first use and then only read: the rows behind
 * kLocaleByCode and the flags behind flagByCode. They are keyed separately, so a code can be in
 * one and not in the other. The name, direction and flag functions look up the exact code and have
 * a fallback for one that is not found. systemLocaleToAppCode uses neither table and answers with
 * one of seven fixed codes.
 */
#include "util/locale_table.h"

#include <utility>

namespace zelvora {

// Moves the rows in, so a temporary list is not copied, and indexes them by position, which leaves
// their order as given. If two rows had the same code, the later one would win in find(), because
// inserting an existing key replaces its value, while both would stay in `_rows`.
LocaleTable::LocaleTable(QList<LocaleInfo> rows) : _rows(std::move(rows)) {
    // Sized once up front, so the hash does not have to grow and rehash while it is filled.
    _index.reserve(_rows.size());
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _index.insert(_rows[i].code, i);
}

// The match is exact and case-sensitive: "zh_TW" finds its row, "zh-TW" and "zh_tw" give null. The
// result points into `_rows`, so it holds only while the table lives and its rows stay unchanged.
const LocaleInfo* LocaleTable::find(const QString& code) const {
    const auto it = _index.constFind(code);
    // A missing code has to be told by the iterator, not by the stored number: 0 is a real
    // position, that of "en".
    return it == _index.cend() ? nullptr : &_rows[*it];
}

// Returns the same table at every call. The local static is built by the first call, once even if
// several threads arrive together, and lives until the program exits, so row pointers taken from
// it can be kept while the program runs.
const LocaleTable& kLocaleByCode() {
    // A row holds the code, the language's name in itself, its English name, and whether it is
    // written right to left. Direction follows the script, not the language family: "ckb" and
    // "pa_PK" are true, while "ku", written here in Latin letters, is false. Region variants join
    // with an underscore, and lookups depend on that spelling.
    static const LocaleTable table(QList<LocaleInfo>{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), false},
        {QStringLiteral("ko"), QStringLiteral("한국어"), QStringLiteral("Korean"), false},
        {QStringLiteral("ja"), QStringLiteral("日本語"), QStringLiteral("Japanese"), false},
        {QStringLiteral("zh"), QStringLiteral("简体中文"), QStringLiteral("Chinese (Simplified)"), false},
        {QStringLiteral("zh_TW"), QStringLiteral("繁體中文（台灣）"),
         QStringLiteral("Chinese (Traditional, Taiwan)"), false},
        {QStringLiteral("zh_HK"), QStringLiteral("繁體中文（香港）"),
         QStringLiteral("Chinese (Traditional, Hong Kong)"), false},
        {QStringLiteral("th"), QStringLiteral("ไทย"), QStringLiteral("Thai"), false},
        {QStringLiteral("mn"), QStringLiteral("Монгол"), QStringLiteral("Mongolian"), false},
        {QStringLiteral("fa"), QStringLiteral("فارسی"), QStringLiteral("Persian"), true},
        {QStringLiteral("ar"), QStringLiteral("العربية"), QStringLiteral("Arabic"), true},
        {QStringLiteral("af"), QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans"), false},
        {QStringLiteral("ak"), QStringLiteral("Akan"), QStringLiteral("Akan"), false},
        {QStringLiteral("am"), QStringLiteral("አማርኛ"), QStringLiteral("Amharic"), false},
        {QStringLiteral("az"), QStringLiteral("Azərbaycan"), QStringLiteral("Azerbaijani"), false},
        {QStringLiteral("be"), QStringLiteral("Беларуская"), QStringLiteral("Belarusian"), false},
        {QStringLiteral("bg"), QStringLiteral("Български"), QStringLiteral("Bulgarian"), false},
        {QStringLiteral("bm"), QStringLiteral("Bamanankan"), QStringLiteral("Bambara"), false},
        {QStringLiteral("bn"), QStringLiteral("বাংলা"), QStringLiteral("Bengali"), false},
        {QStringLiteral("ca"), QStringLiteral("Català"), QStringLiteral("Catalan"), false},
        {QStringLiteral("ckb"), QStringLiteral("کوردیی ناوەندی"), QStringLiteral("Central Kurdish"), true},
        {QStringLiteral("cs"), QStringLiteral("Čeština"), QStringLiteral("Czech"), false},
        {QStringLiteral("cy"), QStringLiteral("Cymraeg"), QStringLiteral("Welsh"), false},
        {QStringLiteral("da"), QStringLiteral("Dansk"), QStringLiteral("Danish"), false},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("German"), false},
        {QStringLiteral("el"), QStringLiteral("Ελληνικά"), QStringLiteral("Greek"), false},
        {QStringLiteral("eo"), QStringLiteral("Esperanto"), QStringLiteral("Esperanto"), false},
        {QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("Spanish"), false},
        {QStringLiteral("es_419"), QStringLiteral("Español (Latinoamérica)"),
         QStringLiteral("Spanish (Latin America)"), false},
        {QStringLiteral("et"), QStringLiteral("Eesti"), QStringLiteral("Estonian"), false},
        {QStringLiteral("eu"), QStringLiteral("Euskara"), QStringLiteral("Basque"), false},
        {QStringLiteral("ff"), QStringLiteral("Fulfulde"), QStringLiteral("Fula"), false},
        {QStringLiteral("fi"), QStringLiteral("Suomi"), QStringLiteral("Finnish"), false},
        {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("French"), false},
        {QStringLiteral("ga"), QStringLiteral("Gaeilge"), QStringLiteral("Irish"), false},
        {QStringLiteral("gl"), QStringLiteral("Galego"), QStringLiteral("Galician"), false},
        {QStringLiteral("gn"), QStringLiteral("Avañeẽ"), QStringLiteral("Guarani"), false},
        {QStringLiteral("ha"), QStringLiteral("Hausa"), QStringLiteral("Hausa"), false},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी"), QStringLiteral("Hindi"), false},
        {QStringLiteral("hr"), QStringLiteral("Hrvatski"), QStringLiteral("Croatian"), false},
        {QStringLiteral("ht"), QStringLiteral("Kreyòl Ayisyen"), QStringLiteral("Haitian Creole"), false},
        {QStringLiteral("hu"), QStringLiteral("Magyar"), QStringLiteral("Hungarian"), false},
        {QStringLiteral("hy"), QStringLiteral("Հայերեն"), QStringLiteral("Armenian"), false},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("Indonesian"), false},
        {QStringLiteral("ig"), QStringLiteral("Igbo"), QStringLiteral("Igbo"), false},
        {QStringLiteral("is"), QStringLiteral("Íslenska"), QStringLiteral("Icelandic"), false},
        {QStringLiteral("it"), QStringLiteral("Italiano"), QStringLiteral("Italian"), false},
        {QStringLiteral("jv"), QStringLiteral("Basa Jawa"), QStringLiteral("Javanese"), false},
        {QStringLiteral("ka"), QStringLiteral("ქართული"), QStringLiteral("Georgian"), false},
        {QStringLiteral("kk"), QStringLiteral("Қазақ"), QStringLiteral("Kazakh"), false},
        {QStringLiteral("ku"), QStringLiteral("Kurdî"), QStringLiteral("Kurdish (Kurmanji)"), false},
        {QStringLiteral("ky"), QStringLiteral("Кыргызча"), QStringLiteral("Kyrgyz"), false},
        {QStringLiteral("la"), QStringLiteral("Latina"), QStringLiteral("Latin"), false},
        {QStringLiteral("lg"), QStringLiteral("Luganda"), QStringLiteral("Ganda"), false},
        {QStringLiteral("ln"), QStringLiteral("Lingála"), QStringLiteral("Lingala"), false},
        {QStringLiteral("lo"), QStringLiteral("ລາວ"), QStringLiteral("Lao"), false},
        {QStringLiteral("lt"), QStringLiteral("Lietuvių"), QStringLiteral("Lithuanian"), false},
        {QStringLiteral("lv"), QStringLiteral("Latviešu"), QStringLiteral("Latvian"), false},
        {QStringLiteral("mg"), QStringLiteral("Malagasy"), QStringLiteral("Malagasy"), false},
        {QStringLiteral("mk"), QStringLiteral("Македонски"), QStringLiteral("Macedonian"), false},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu"), QStringLiteral("Malay"), false},
        {QStringLiteral("mt"), QStringLiteral("Malti"), QStringLiteral("Maltese"), false},
        {QStringLiteral("nl"), QStringLiteral("Nederlands"), QStringLiteral("Dutch"), false},
        {QStringLiteral("no"), QStringLiteral("Norsk"), QStringLiteral("Norwegian"), false},
        {QStringLiteral("ny"), QStringLiteral("Chichewa"), QStringLiteral("Chichewa"), false},
        {QStringLiteral("om"), QStringLiteral("Oromoo"), QStringLiteral("Oromo"), false},
        {QStringLiteral("pl"), QStringLiteral("Polski"), QStringLiteral("Polish"), false},
        {QStringLiteral("ps"), QStringLiteral("پښتو"), QStringLiteral("Pashto"), true},
        {QStringLiteral("pt"), QStringLiteral("Português"), QStringLiteral("Portuguese"), false},
        {QStringLiteral("pt_BR"), QStringLiteral("Português (Brasil)"), QStringLiteral("Portuguese (Brazil)"),
         false},
        {QStringLiteral("qu"), QStringLiteral("Runa Simi"), QStringLiteral("Quechua"), false},
        {QStringLiteral("ro"), QStringLiteral("Română"), QStringLiteral("Romanian"), false},
        {QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("Russian"), false},
        {QStringLiteral("rw"), QStringLiteral("Kinyarwanda"), QStringLiteral("Kinyarwanda"), false},
        {QStringLiteral("sk"), QStringLiteral("Slovenčina"), QStringLiteral("Slovak"), false},
        {QStringLiteral("sl"), QStringLiteral("Slovenščina"), QStringLiteral("Slovenian"), false},
        {QStringLiteral("sn"), QStringLiteral("ChiShona"), QStringLiteral("Shona"), false},
        {QStringLiteral("so"), QStringLiteral("Soomaali"), QStringLiteral("Somali"), false},
        {QStringLiteral("sq"), QStringLiteral("Shqip"), QStringLiteral("Albanian"), false},
        {QStringLiteral("sr"), QStringLiteral("Српски"), QStringLiteral("Serbian"), false},
        {QStringLiteral("st"), QStringLiteral("Sesotho"), QStringLiteral("Southern Sotho"), false},
        {QStringLiteral("su"), QStringLiteral("Basa Sunda"), QStringLiteral("Sundanese"), false},
        {QStringLiteral("sv"), QStringLiteral("Svenska"), QStringLiteral("Swedish"), false},
        {QStringLiteral("sw"), QStringLiteral("Kiswahili"), QStringLiteral("Swahili"), false},
        {QStringLiteral("tg"), QStringLiteral("Тоҷикӣ"), QStringLiteral("Tajik"), false},
        {QStringLiteral("ti"), QStringLiteral("ትግርኛ"), QStringLiteral("Tigrinya"), false},
        {QStringLiteral("tk"), QStringLiteral("Türkmen"), QStringLiteral("Turkmen"), false},
        {QStringLiteral("tn"), QStringLiteral("Setswana"), QStringLiteral("Tswana"), false},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Turkish"), false},
        {QStringLiteral("uk"), QStringLiteral("Українська"), QStringLiteral("Ukrainian"), false},
        {QStringLiteral("ur"), QStringLiteral("اردو"), QStringLiteral("Urdu"), true},
        {QStringLiteral("uz"), QStringLiteral("Oʻzbek"), QStringLiteral("Uzbek"), false},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt"), QStringLiteral("Vietnamese"), false},
        {QStringLiteral("wo"), QStringLiteral("Wolof"), QStringLiteral("Wolof"), false},
        {QStringLiteral("xh"), QStringLiteral("isiXhosa"), QStringLiteral("Xhosa"), false},
        {QStringLiteral("yo"), QStringLiteral("Yorùbá"), QStringLiteral("Yoruba"), false},
        {QStringLiteral("zu"), QStringLiteral("isiZulu"), QStringLiteral("Zulu"), false},
        {QStringLiteral("bo"), QStringLiteral("བོད་སྐད་"), QStringLiteral("Tibetan"), false},
        {QStringLiteral("dz"), QStringLiteral("རྫོང་ཁ"), QStringLiteral("Dzongkha"), false},
        {QStringLiteral("sat"), QStringLiteral("ᱥᱟᱱᱛᱟᱲᱤ"), QStringLiteral("Santali"), false},
        {QStringLiteral("dv"), QStringLiteral("ދިވެހި"), QStringLiteral("Dhivehi"), true},
        {QStringLiteral("ks"), QStringLiteral("کٲشُر"), QStringLiteral("Kashmiri"), true},
        {QStringLiteral("pa_PK"), QStringLiteral("پنجابی (شاہمکھی)"), QStringLiteral("Punjabi (Shahmukhi)"),
         true},
        {QStringLiteral("sd"), QStringLiteral("سنڌي"), QStringLiteral("Sindhi"), true},
    });
    return table;
}

namespace {

// Takes whole code points because the emoji used here lie above U+FFFF and do not fit in one
// QChar. fromUcs4 writes each of them as a surrogate pair, so a flag of two points is a QString of
// size 4.
QString fromCodePoints(std::initializer_list<char32_t> points) {
    return QString::fromUcs4(points.begin(), qsizetype(points.size()));
}

// The pair of regional indicator symbols of a two-letter region code.
QString regionFlag(const char* region) {
    // Each letter is moved from 'A' to U+1F1E6, the symbol for A. For "KR", K is 10 and R is 17
    // places on, giving U+1F1F0 and U+1F1F7, which fonts draw as one flag. The region must be two
    // capital ASCII letters: a small 'a' is 32 places on and lands outside the 26 symbols.
    return fromCodePoints({char32_t(0x1F1E6 + (region[0] - 'A')), char32_t(0x1F1E6 + (region[1] - 'A'))});
}

// Maps a language code to a ready flag text. Each language is given one region to stand for it, so
// regions repeat: "es", "ca", "eu" and "gl" all use ES. A code for a wider area also needs a
// single region, as "es_419" uses MX.
const QHash<QString, QString>& flagByCode() {
    // The lambda runs once, at the first call, and its result is const from then on, so later
    // lookups from several threads need no lock.
    static const QHash<QString, QString> flags = [] {
        const std::pair<QString, const char*> regions[] = {
            {QStringLiteral("en"), "GB"},     {QStringLiteral("ko"), "KR"},
            {QStringLiteral("ja"), "JP"},     {QStringLiteral("zh"), "CN"},
            {QStringLiteral("zh_TW"), "TW"},  {QStringLiteral("zh_HK"), "HK"},
            {QStringLiteral("th"), "TH"},     {QStringLiteral("mn"), "MN"},
            {QStringLiteral("fa"), "IR"},     {QStringLiteral("ar"), "SA"},
            {QStringLiteral("de"), "DE"},     {QStringLiteral("es"), "ES"},
            {QStringLiteral("es_419"), "MX"}, {QStringLiteral("fr"), "FR"},
            {QStringLiteral("id"), "ID"},     {QStringLiteral("it"), "IT"},
            {QStringLiteral("ms"), "MY"},     {QStringLiteral("nl"), "NL"},
            {QStringLiteral("no"), "NO"},     {QStringLiteral("pt"), "PT"},
            {QStringLiteral("pt_BR"), "BR"},  {QStringLiteral("ru"), "RU"},
            {QStringLiteral("sv"), "SE"},     {QStringLiteral("tr"), "TR"},
            {QStringLiteral("vi"), "VN"},     {QStringLiteral("af"), "ZA"},
            {QStringLiteral("ak"), "GH"},     {QStringLiteral("am"), "ET"},
            {QStringLiteral("az"), "AZ"},     {QStringLiteral("be"), "BY"},
            {QStringLiteral("bg"), "BG"},     {QStringLiteral("bm"), "ML"},
            {QStringLiteral("bn"), "BD"},     {QStringLiteral("ca"), "ES"},
            {QStringLiteral("ckb"), "IQ"},    {QStringLiteral("cs"), "CZ"},
            {QStringLiteral("da"), "DK"},     {QStringLiteral("el"), "GR"},
            {QStringLiteral("et"), "EE"},     {QStringLiteral("eu"), "ES"},
            {QStringLiteral("ff"), "SN"},     {QStringLiteral("fi"), "FI"},
            {QStringLiteral("ga"), "IE"},     {QStringLiteral("gl"), "ES"},
            {QStringLiteral("gn"), "PY"},     {QStringLiteral("gu"), "IN"},
            {QStringLiteral("ha"), "NG"},     {QStringLiteral("hi"), "IN"},
            {QStringLiteral("hr"), "HR"},     {QStringLiteral("ht"), "HT"},
            {QStringLiteral("hu"), "HU"},     {QStringLiteral("hy"), "AM"},
            {QStringLiteral("ig"), "NG"},     {QStringLiteral("is"), "IS"},
            {QStringLiteral("jv"), "ID"},     {QStringLiteral("ka"), "GE"},
            {QStringLiteral("kk"), "KZ"},     {QStringLiteral("km"), "KH"},
            {QStringLiteral("kn"), "IN"},     {QStringLiteral("ku"), "TR"},
            {QStringLiteral("ky"), "KG"},     {QStringLiteral("la"), "VA"},
            {QStringLiteral("lg"), "UG"},     {QStringLiteral("ln"), "CD"},
            {QStringLiteral("lo"), "LA"},     {QStringLiteral("lt"), "LT"},
            {QStringLiteral("lv"), "LV"},     {QStringLiteral("mg"), "MG"},
            {QStringLiteral("mk"), "MK"},     {QStringLiteral("ml"), "IN"},
            {QStringLiteral("mr"), "IN"},     {QStringLiteral("mt"), "MT"},
            {QStringLiteral("my"), "MM"},     {QStringLiteral("ne"), "NP"},
            {QStringLiteral("ny"), "MW"},     {QStringLiteral("om"), "ET"},
            {QStringLiteral("or"), "IN"},     {QStringLiteral("pa"), "IN"},
            {QStringLiteral("pa_PK"), "PK"},  {QStringLiteral("pl"), "PL"},
            {QStringLiteral("ps"), "AF"},     {QStringLiteral("qu"), "PE"},
            {QStringLiteral("ro"), "RO"},     {QStringLiteral("rw"), "RW"},
            {QStringLiteral("sat"), "IN"},    {QStringLiteral("sd"), "PK"},
            {QStringLiteral("si"), "LK"},     {QStringLiteral("sk"), "SK"},
            {QStringLiteral("sl"), "SI"},     {QStringLiteral("sn"), "ZW"},
            {QStringLiteral("so"), "SO"},     {QStringLiteral("sq"), "AL"},
            {QStringLiteral("sr"), "RS"},     {QStringLiteral("st"), "LS"},
            {QStringLiteral("su"), "ID"},     {QStringLiteral("sw"), "TZ"},
            {QStringLiteral("tg"), "TJ"},     {QStringLiteral("ti"), "ER"},
            {QStringLiteral("tk"), "TM"},     {QStringLiteral("tl"), "PH"},
            {QStringLiteral("tn"), "BW"},     {QStringLiteral("uk"), "UA"},
            {QStringLiteral("ur"), "PK"},     {QStringLiteral("uz"), "UZ"},
            {QStringLiteral("wo"), "SN"},     {QStringLiteral("xh"), "ZA"},
            {QStringLiteral("yo"), "NG"},     {QStringLiteral("zu"), "ZA"},
        };
        QHash<QString, QString> out;
        // The region letters become flag texts here, while the map is built, so a lookup later
        // costs no conversion, and the array can go when the lambda returns.
        for (const auto& [code, region] : regions)
            out.insert(code, regionFlag(region));
        // Wales has no two-letter region code, so its flag is an emoji tag sequence: a black flag,
        // then the tag letters g, b, w, l, s, then the cancel tag U+E007F. A tag letter is U+E0000
        // plus its ASCII value, so g (0x67) is U+E0067. The order matters, and without the final
        // tag the sequence is not complete.
        out.insert(QStringLiteral("cy"),
                   fromCodePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0077, 0xE006C, 0xE0073, 0xE007F}));
        // Esperanto belongs to no region, so it gets a globe. It is a different globe from the
        // U+1F310 that localeFlag() gives for a code without an entry.
        out.insert(QStringLiteral("eo"), fromCodePoints({0x1F30D}));
        return out;
    }();
    return flags;
}

} // namespace

// Gives "日本語" for "ja". A code without a row comes back unchanged, so the caller has something to
// show and needs no null check.
QString localeNativeName(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    return row ? row->nativeName : code;
}

// Gives "Japanese" for "ja", with the same fallback to the code itself as localeNativeName().
QString localeEnglishName(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    return row ? row->englishName : code;
}

// Puts the English name first and the native one in brackets: "de" gives "German (Deutsch)". A
// code without a row is returned as it is, with no brackets.
QString localeDisplayName(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    if (!row) return code;
    // Languages whose two names are the same text would otherwise read "Afrikaans (Afrikaans)".
    // The comparison is exact, so a difference in a single accent keeps both names.
    if (row->nativeName == row->englishName) return row->englishName;
    return row->englishName + QStringLiteral(" (") + row->nativeName + QLatin1Char(')');
}

bool localeIsRtl(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    // The null test has to come first, as it keeps `rtl` from being read through a null row. A
    // code without a row counts as left to right.
    return row && row->rtl;
}

QString localeFlag(const QString& code) {
    // Falls back to U+1F310, a globe with meridians. A code can have a row and still end here:
    // "dv" has names but no flag entry. The lookup does not consult the rows, so the fallback
    // alone does not mean that the language is unknown.
    return flagByCode().value(code, fromCodePoints({0x1F310}));
}

// Reduces a tag such as "en-US" or "zh_Hant_HK" to a code that kLocaleByCode() has a row for. The
// language part decides first; script and region are looked at only for Chinese.
QString systemLocaleToAppCode(const QString& tag) {
    QString normalised = tag;
    // Tags come with either separator, so both are made one before the split: "zh_TW" and "zh-TW"
    // give the same parts.
    normalised.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Lower case here lets the plain comparisons below match any spelling: "zh-Hant-TW" becomes
    // "zh", "hant", "tw". The literals compared with these parts must therefore be lower case too.
    const QStringList parts = normalised.toLower().split(QLatin1Char('-'));
    const QString lang = parts.value(0);
    // For these languages the lower-case language part is already the app's code, so it is
    // returned as it stands and the region is dropped: "en-GB" and "en-US" both give "en".
    for (const char* direct : {"en", "ko", "ja", "th"})
        if (lang == QLatin1String(direct)) return lang;
    if (lang == QLatin1String("zh")) {
        // Searches all the parts because a script can stand before the region: "hk" is the second
        // part of "zh-HK" but the third of "zh-Hant-HK". This test must come before the one for
        // "hant", or "zh-Hant-HK" would become "zh_TW". Macau shares the Hong Kong variant.
        if (parts.contains(QLatin1String("hk")) || parts.contains(QLatin1String("mo")))
            return QStringLiteral("zh_HK");
        // Reached only when neither Hong Kong nor Macau is named, so a bare "zh-Hant" takes the
        // Taiwan variant.
        if (parts.contains(QLatin1String("tw")) || parts.contains(QLatin1String("hant")))
            return QStringLiteral("zh_TW");
        // Whatever Chinese tag is left, such as "zh", "zh-CN" or "zh-Hans-SG", gets the simplified
        // row.
        return QStringLiteral("zh");
    }
    // The default for every other language, including those that have a row in the table: "de-DE"
    // gives "ko", not "de". An empty tag ends here as well, since its language part matches
    // nothing above.
    return QStringLiteral("ko");
}

} // namespace zelvora
