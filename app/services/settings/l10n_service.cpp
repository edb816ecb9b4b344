/*
 * Turns text keys, English source texts and dates into wording for the UI language. ensureLoaded
 * settles the language at start-up, waits for the worker that readUiLanguageInBackground may have
 * started, and finds that worker's table in the shared key-table cache. Key look-ups walk this
 * cache from the asked language through English to Korean, under a mutex; source-text look-ups use
 * a second cache that has no lock. Korean dates are put together by hand, while other languages go
 * through ICU with English as the last resort. Switching the language or the enabled set emits
 * changed() at once; on-demand reads by trFor and tE queue it.
 */
#include "services/settings/l10n_service.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/l10n_table.h"
#include "util/debug_log.h"
#include "util/locale_table.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <exception>

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace zelvora {

namespace {

const QString kEn = QStringLiteral("en");
const QString kKo = QStringLiteral("ko");
const QString kPrefLocale = QStringLiteral("app_locale");
const QString kPrefEnabled = QStringLiteral("app_enabled_locales");

// The position in this list is the numeric value of AppLocale, and fromCode and code cast between
// the two. A language added or moved here must be added or moved in the enum as well.
const QStringList& firstClassCodes() {
    static const QStringList codes{kEn,
                                   kKo,
                                   QStringLiteral("ja"),
                                   QStringLiteral("zh"),
                                   QStringLiteral("zh_TW"),
                                   QStringLiteral("zh_HK"),
                                   QStringLiteral("th"),
                                   QStringLiteral("mn"),
                                   QStringLiteral("fa"),
                                   QStringLiteral("ar")};
    return codes;
}

// Used when the asset manifest names no key table at all.
const QStringList& fallbackAvailableCodes() {
    static const QStringList codes =
        firstClassCodes() +
        QStringList{QStringLiteral("de"), QStringLiteral("es"),    QStringLiteral("fr"), QStringLiteral("id"),
                    QStringLiteral("it"), QStringLiteral("ms"),    QStringLiteral("nl"), QStringLiteral("no"),
                    QStringLiteral("pt"), QStringLiteral("pt_BR"), QStringLiteral("ru"), QStringLiteral("sv"),
                    QStringLiteral("tr"), QStringLiteral("vi"),    QStringLiteral("bn"), QStringLiteral("ha"),
                    QStringLiteral("hi"), QStringLiteral("pl"),    QStringLiteral("ro"), QStringLiteral("sw"),
                    QStringLiteral("uk"), QStringLiteral("ur")};
    return codes;
}

// A code becomes part of an asset path, so it must stay one plain path component.
bool isPlainCode(const QString& code) {
    // Underscore is the one separator let through: "pt_BR" passes, "pt-BR" and "a/b" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(code).hasMatch();
}

// Reads one table file; throws with the reason when it is missing or not a JSON object.
QHash<QString, QString> readTable(const QString& path, bool expandLineBreaks) {
    return readL10nTable(AssetBundle::loadBytes(path), expandLineBreaks);
}

// With count = 3, "{count} days" becomes "3 days". A placeholder that has no entry in the map
// stays in the text as written.
QString fillNamed(QString text, const QVariantMap& params) {
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return text;
}

// Monday first, to match QDate::dayOfWeek(), which runs from 1 for Monday to 7 for Sunday; the
// index is that number minus 1.
const QChar kKoWeekdays[] = {u'월', u'화', u'수', u'목', u'금', u'토', u'일'};

// Both classes hold UTF-16, so the code units are copied as they are. The length is passed because
// ICU's buffer need not end in a zero, and the copy lets the result outlive `s`.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Dates are shown in the Gregorian calendar in every language, so that a year and month asked
// for are the year and month shown.
icu::Locale icuLocale(const QString& code) {
    // Without the keyword ICU would take the language's own default calendar: for "th" that is the
    // Buddhist one, which shows 2024 as 2567.
    return icu::Locale::createFromName((code + QStringLiteral("@calendar=gregorian")).toUtf8().constData());
}

// Tells whether ICU has locale data for the code, or would only serve its generic "root" data. A
// failed status check throws, which _dateLoc catches and answers with English.
bool formatterHasData(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> df(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icuLocale(code)));
    if (!df) return false;
    const icu::Locale valid = df->getLocale(ULOC_VALID_LOCALE, status);
    if (U_FAILURE(status)) throw std::runtime_error("locale check failed");
    const QString name = QString::fromUtf8(valid.getName());
    return !name.isEmpty() && name != QLatin1String("root");
}

// The skeleton names only the fields wanted; the generator picks their order and punctuation for
// the language. "yMMMMd" in English yields a text like "March 5, 2024". An ICU failure gives
// nullopt, so that _dfmt can try another language.
std::optional<QString> formatSkeleton(const QString& locCode, const QDate& date, const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc = icuLocale(locCode);
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status) || !gen) return std::nullopt;
    const icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::SimpleDateFormat fmt(pattern, loc, status);
    if (U_FAILURE(status)) return std::nullopt;
    // The formatter takes ownership of the zone. It has to be the zone `when` is built in: noon
    // UTC shown at UTC+13 would be 01:00 on the following day.
    fmt.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const UDate when = double(QDateTime(date, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    icu::UnicodeString out;
    fmt.format(when, out);
    return fromIcu(out);
}


} // namespace

// "ja" is at index 2 and gives AppLocale::ja; "de" is not in the list, so indexOf returns -1 and
// the answer is ko.
AppLocale AppLocaleX::fromCode(const QString& code) {
    const qsizetype i = firstClassCodes().indexOf(code);
    return i < 0 ? AppLocale::ko : AppLocale(i);
}

QString AppLocaleX::code(AppLocale locale) {
    return firstClassCodes().value(int(locale), kKo);
}

L10nService::L10nService() {
    // The host may start the UI language's read from the worker that loads the library: the
    // service still lives on the UI thread, where its listeners take its queued signals.
    if (const QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

L10nService::~L10nService() {
    // The worker's lambda holds `this` and writes into the key tables, so it must finish before
    // the members are destroyed.
    _uiReading.waitForFinished();
}

L10nService& L10nService::instance() {
    static L10nService s;
    return s;
}

QString L10nService::_systemLocaleTag() const {
    // Null, not empty, means that no override is set.
    if (!_systemTagOverride.isNull()) return _systemTagOverride;
    const QLocale sys = QLocale::system();
    const QStringList ui = sys.uiLanguages();
    // uiLanguages() lists tags by user preference with hyphens ("de-DE"), while name() uses an
    // underscore ("de_DE"); systemLocaleToAppCode can receive either form.
    return ui.isEmpty() ? sys.name() : ui.first();
}

// A stored choice is returned as it is, without a check that a table exists for it; the system
// language counts only when nothing, or an empty string, is stored.
QString L10nService::_chosenUiLanguage() const {
    const QString stored = Preferences::instance().getString(kPrefLocale).value_or(QString());
    return stored.isEmpty() ? systemLocaleToAppCode(_systemLocaleTag()) : stored;
}

void L10nService::readUiLanguageInBackground() {
    if (_loaded || _uiReadingStarted) return;
    _uiReadingStarted = true;
    // The language is worked out here, on the calling thread, so the worker touches nothing of the
    // service but the key tables, which the mutex guards.
    _uiReading = QtConcurrent::run([this, code = _chosenUiLanguage()] { _loadLocaleCode(code); });
}

// The order matters: _loadEnabled adds _uiLang to the enabled set, so the language is settled
// before it. _loaded is set last, because from then on _lookup may read the fallback tables by
// itself.
void L10nService::ensureLoaded() {
    if (_loaded) return;
    _uiLang = _chosenUiLanguage();
    _loadEnabled();
    // The worker's table, when it read the same language; English and Korean, the fallbacks,
    // are read at their first use.
    _uiReading.waitForFinished();
    // Finds the worker's table in the cache and reads no file, unless the worker was not started
    // or had read another language.
    _loadLocaleCode(_uiLang);
    _loaded = true;
}

void L10nService::ensureLocaleCodes(const QStringList& codes) {
    for (const QString& code : codes)
        _loadLocaleCode(code);
}

void L10nService::_loadLocaleCode(const QString& code) const {
    std::lock_guard lock(_keyTablesMutex);
    _keyTableLocked(code);
}

// The caller keeps the mutex for as long as it uses the reference, since a later insert may move
// the tables. The mutex is not recursive, so this method must not lock it itself.
const L10nService::Table& L10nService::_keyTableLocked(const QString& code) const {
    const auto found = _keyTables.constFind(code);
    if (found != _keyTables.cend()) return *found;
    const QString path = QStringLiteral("assets/i18n/") + code + QStringLiteral(".json");
    Table table;
    try {
        if (!isPlainCode(code)) throw std::runtime_error("invalid language code");
        table = readTable(path, true);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("l10n: ") + path + QStringLiteral(" 로드 실패 → 빈 테이블 (") +
                 QString::fromUtf8(e.what()) + QLatin1Char(')'));
    }
    // A failed read is cached too, as an empty table: the file is tried and the failure logged
    // once, and look-ups pass on to the fallbacks.
    return *_keyTables.insert(code, std::move(table));
}

// Tries three sources in turn, each only when the one before yielded no code: the bundle's
// manifest, the keys of AssetManifest.json, then the built-in list. The result is kept, so later
// calls scan nothing.
QStringList L10nService::availableLocaleCodes() {
    if (_available) return *_available;
    // Not anchored at the start, so a path with a leading folder matches too. The slash after
    // "i18n" keeps the "assets/i18n_ui/" tables out.
    static const QRegularExpression re(QStringLiteral("assets/i18n/([A-Za-z0-9_]+)\\.json$"));
    QSet<QString> found;
    auto collect = [&](const QStringList& paths) {
        for (const QString& p : paths) {
            const auto m = re.match(p);
            if (m.hasMatch()) found.insert(m.captured(1));
        }
    };
    const QStringList manifest = AssetBundle::manifest();
    if (manifest.isEmpty()) debugLog(QStringLiteral("l10n: asset manifest is missing or empty"));
    collect(manifest);
    if (found.isEmpty()) {
        try {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(
                AssetBundle::loadBytes(QStringLiteral("assets/AssetManifest.json")), &err);
            if (!doc.isObject()) throw std::runtime_error("AssetManifest.json is not a JSON object");
            collect(doc.object().keys());
        } catch (const std::exception& e) {
            debugLog(QStringLiteral("l10n: ") + QString::fromUtf8(e.what()));
        }
    }
    if (found.isEmpty())
        found = QSet<QString>(fallbackAvailableCodes().cbegin(), fallbackAvailableCodes().cend());

    QStringList result;
    for (const LocaleInfo& row : kLocaleByCode())
        if (found.contains(row.code)) result << row.code;
    QStringList rest;
    for (const QString& code : found)
        if (!kLocaleByCode().contains(code)) rest << code;
    // A QSet has no fixed iteration order; sorting keeps these codes in the same order from run to
    // run.
    std::sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    _available = result + rest;
    return *_available;
}

// Stored codes come first, then English and the UI language if absent, and codes without a key
// table are dropped. With "ja" and "xx" stored and "fr" in use, the set becomes ja, en, fr when
// "xx" has no table. Nothing is written back here.
void L10nService::_loadEnabled() {
    if (_enabledLoaded) return;
    _enabledLoaded = true;
    const QStringList available = availableLocaleCodes();
    _enabled.clear();
    const QStringList stored = Preferences::instance().getStringList(kPrefEnabled).value_or(QStringList());
    for (const QString& code : stored + QStringList{kEn, _uiLang})
        if (!_enabled.contains(code)) _enabled << code;
    _enabled.removeIf([&](const QString& code) { return !available.contains(code); });
}

QStringList L10nService::enabledLocaleCodes() const {
    if (!_available) return {};
    QStringList out;
    for (const QString& code : *_available)
        if (_enabled.contains(code)) out << code;
    return out;
}

void L10nService::setLocaleByCode(const QString& code) {
    if (code == _uiLang) return;
    // Loaded before the switch, because _lookup never reads the table of the language it is asked
    // for; it would fall through to English.
    _loadLocaleCode(code);
    _uiLang = code;
    Preferences::instance().setString(kPrefLocale, code);
    Q_EMIT changed();
}

void L10nService::setEnabled(const QString& code, bool enabled) {
    // English and the language in use cannot be switched off; such a call returns without saving
    // or signalling.
    if (!enabled && (code == kEn || code == _uiLang)) return;
    // The stored list is read first, so a change never overwrites it with a partial set.
    _loadEnabled();
    if (enabled) {
        if (!_enabled.contains(code)) _enabled << code;
    } else {
        _enabled.removeAll(code);
    }
    Preferences::instance().setStringList(kPrefEnabled, _enabled);
    Q_EMIT changed();
}

bool L10nService::currentIsRtl() const {
    return localeIsRtl(_uiLang);
}

QString L10nService::currentNativeName() const {
    return localeNativeName(_uiLang);
}

// An entry with an empty text counts as found and is returned empty; only a missing key moves on
// to the next language.
QString L10nService::_lookup(const QString& code, const QString& key) const {
    // Any thread may look up while a fallback table is read in.
    std::lock_guard lock(_keyTablesMutex);
    for (const QString& c : {code, kEn, kKo}) {
        const Table* table = nullptr;
        if (const auto found = _keyTables.constFind(c); found != _keyTables.cend())
            table = &*found;
        else if (_loaded && c != code)
            table = &_keyTableLocked(c);
        if (!table) continue;
        const auto entry = table->constFind(key);
        if (entry != table->cend()) return *entry;
    }
    return key;
}

QString L10nService::tr(const QString& key) const {
    return _lookup(_uiLang, key);
}

QString L10nService::t(const QString& key, const QVariantMap& params) const {
    return fillNamed(tr(key), params);
}

void L10nService::_notifyLater() const {
    // Lookups run while screens build; listeners rebuild on the next turn of the event loop.
    QMetaObject::invokeMethod(const_cast<L10nService*>(this), &L10nService::changed, Qt::QueuedConnection);
}

// The lock is released before _loadLocaleCode, which takes the same mutex. A missing file leaves
// an empty table behind, so later calls neither read nor notify again.
QString L10nService::trFor(const QString& code, const QString& key) const {
    bool read = false;
    {
        std::lock_guard lock(_keyTablesMutex);
        read = _keyTables.contains(code);
    }
    if (!read) {
        _loadLocaleCode(code);
        _notifyLater();
    }
    return _lookup(code, key);
}

QString L10nService::tFor(const QString& code, const QString& key, const QVariantMap& params) const {
    return fillNamed(trFor(code, key), params);
}

// The map has no mutex, so calls must stay on one thread, and the pointer holds only until another
// table is inserted. A failed read is stored as an empty table, which stops a new attempt at each
// look-up, and sends no signal.
const L10nService::Table* L10nService::_ensureUi(const QString& code) const {
    const auto found = _uiTables.constFind(code);
    if (found != _uiTables.cend()) return &*found;
    Table table;
    bool ok = false;
    try {
        if (isPlainCode(code)) {
            table = readTable(QStringLiteral("assets/i18n_ui/") + code + QStringLiteral(".json"), false);
            ok = true;
        }
    } catch (const std::exception&) {
        // A missing or broken table leaves the English source texts in place.
    }
    const Table* stored = &*_uiTables.insert(code, std::move(table));
    if (ok) _notifyLater();
    return stored;
}

QString L10nService::tE(const QString& english) const {
    if (_uiLang == kEn || _uiLang == kKo) return english;
    const Table* table = _ensureUi(_uiLang);
    // Here, unlike in _lookup, an empty translation counts as missing.
    const QString text = table->value(english);
    return text.isEmpty() ? english : text;
}

// Placeholders go by number, so a translation may reorder them: "{1}: {0}" with 2 and 5 gives "5:
// 2".
QString L10nService::tF(const QString& english, const QVariantList& args) const {
    QString text = tE(english);
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), args[i].toString());
    return text;
}

// For "pt_BR" this tries "pt_BR", then "pt", then settles on English.
QString L10nService::_dateLoc() const {
    try {
        if (formatterHasData(_uiLang)) return _uiLang;
        const QString base = _uiLang.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
        if (!base.isEmpty() && formatterHasData(base)) return base;
    } catch (const std::exception&) {
    }
    return kEn;
}

// An invalid date gives an empty string, and so does a failure in both the UI language and
// English.
QString L10nService::_dfmt(const QDate& date, const char* skeleton) const {
    if (!date.isValid()) return {};
    try {
        if (auto text = formatSkeleton(_dateLoc(), date, skeleton)) return *text;
        if (auto text = formatSkeleton(kEn, date, skeleton)) return *text;
    } catch (const std::exception&) {
    }
    return {};
}

QString L10nService::fullDate(const QDate& date, bool weekday) const {
    if (_uiLang != kKo) return _dfmt(date, weekday ? "yMMMMEEEEd" : "yMMMMd");
    if (!date.isValid()) return {};
    QString text = QStringLiteral("%1년 %2월 %3일").arg(date.year()).arg(date.month()).arg(date.day());
    // 5 March 2024 is a Tuesday: dayOfWeek() is 2, index 1, and " (화)" is added. The validity
    // check above matters here, since an invalid date has weekday 0 and would index -1.
    if (weekday) text += QStringLiteral(" (") + kKoWeekdays[date.dayOfWeek() - 1] + QLatin1Char(')');
    return text;
}

// The day is a filler that the skeleton leaves out. Month 13 makes the date invalid and the result
// empty, except in Korean, where the numbers are printed as passed.
QString L10nService::yearMonth(int year, int month) const {
    if (_uiLang == kKo) return QStringLiteral("%1년 %2월").arg(year).arg(month);
    return _dfmt(QDate(year, month, 1), "yMMMM");
}

QString L10nService::monthDay(int month, int day) const {
    if (_uiLang == kKo) return QStringLiteral("%1월 %2일").arg(month).arg(day);
    // 2000 is a leap year, so 29 February is a valid date here.
    return _dfmt(QDate(2000, month, day), "MMMMd");
}

QString L10nService::numMd(const QDate& date) const {
    if (_uiLang != kKo) return _dfmt(date, "Md");
    if (!date.isValid()) return {};
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

// A returned text is never empty: Korean, English, a month outside 1 to 12 and a failed format all
// give nullopt.
std::optional<QString> L10nService::monthShortOrNull(int month) const {
    if (_uiLang == kKo || _uiLang == kEn || month < 1 || month > 12) return std::nullopt;
    const QString text = _dfmt(QDate(2000, month, 1), "MMM");
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// The title in the other language stands in when the preferred one is empty.
QString L10nService::bookTitle(const QString& koTitle, const QString& enTitle) const {
    if (_uiLang == kKo) return koTitle.isEmpty() ? enTitle : koTitle;
    return enTitle.isEmpty() ? koTitle : enTitle;
}

} // namespace zelvora
