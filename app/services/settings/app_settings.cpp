#include "services/settings/app_settings.h"

#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <climits>
#include <cmath>

namespace zelvora {

using namespace settings_detail;

namespace {

const QString kThemeModeKey = QStringLiteral("themeMode");
const QString kUserIdKey = QStringLiteral("userId");
const QString kUserNameKey = QStringLiteral("userName");
const QString kUserNoteFontKey = QStringLiteral("userNoteFontV1");
const QString kAiBatchCellCountKey = QStringLiteral("aiBatchCellCount");
const QString kAiPanelSectionOpenKey = QStringLiteral("aiPanelSectionOpen");
const QString kBookKindsKey = QStringLiteral("bookKinds");
const QString kHiddenBaseColumnIdsKey = QStringLiteral("hiddenBaseColumnIds");
const QString kSidebarVisibleKey = QStringLiteral("sidebarVisible");
const QString kKoreanVisibleFlag = QStringLiteral("v72_korean_visible_migrated");
const QString kDefaultColumnsFlag = QStringLiteral("v73_default_columns_migrated");
const QString kMultilingualVisibleFlag = QStringLiteral("v74_multilingual_visible_migrated");

const QString kBaseKorean = QStringLiteral("base:korean");
const QString kBaseAiTranslate = QStringLiteral("base:aiTranslate");
const QString kBaseMultilingual = QStringLiteral("base:multilingual");

const QStringList& defaultHiddenBaseColumnIds() {
    static const QStringList ids = {QStringLiteral("base:aiTranslate"), QStringLiteral("base:korean"),
                                    QStringLiteral("base:aiRefine"),    QStringLiteral("base:notes"),
                                    QStringLiteral("base:userNote"),    QStringLiteral("base:note2"),
                                    QStringLiteral("base:userCells"),   QStringLiteral("base:keywords")};
    return ids;
}

bool isJsSpace(char16_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A flag counts as set only when it holds true.
bool flagSet(const Preferences& p, const QString& key) {
    return p.getBool(key).value_or(false);
}

OrderedJson stringArray(const QStringList& list) {
    OrderedJson arr = OrderedJson::array();
    for (const QString& s : list)
        arr.push_back(toJson(s));
    return arr;
}

} // namespace

// --- helpers ----------------------------------------------------------------------------------------

namespace settings_detail {

QString jsTrim(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isJsSpace(s.at(start).unicode()))
        ++start;
    while (end > start && isJsSpace(s.at(end - 1).unicode()))
        --end;
    return s.mid(start, end - start);
}

QString jsNumberText(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == 0) return QStringLiteral("0");
    const QString sign = d < 0 ? QStringLiteral("-") : QString();
    // Shortest round-trip digits and the decimal exponent, then JavaScript's layout rules.
    const QString e = QString::number(std::fabs(d), 'e', QLocale::FloatingPointShortest);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int k = int(digits.size());
    const int n = e.mid(ePos + 1).toInt() + 1;
    if (k <= n && n <= 21) return sign + digits + QString(n - k, QLatin1Char('0'));
    if (0 < n && n <= 21) return sign + digits.left(n) + QLatin1Char('.') + digits.mid(n);
    if (-6 < n && n <= 0) return sign + QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + digits;
    const QString mantissa = k == 1 ? digits : digits.left(1) + QLatin1Char('.') + digits.mid(1);
    return sign + mantissa + QLatin1Char('e') + (n - 1 >= 0 ? QLatin1Char('+') : QLatin1Char('-')) +
           QString::number(std::abs(n - 1));
}

std::optional<OrderedJson> parseJson(const QString& text) {
    // Settings values are shallow; a deep nest is garbage and only costs memory.
    constexpr int kMaxDepth = 64;
    bool tooDeep = false;
    auto guard = [&](int depth, OrderedJson::parse_event_t, OrderedJson&) {
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    OrderedJson j = OrderedJson::parse(text.toStdString(), guard, false);
    if (tooDeep || j.is_discarded()) return std::nullopt;
    return j;
}

QString toJsonText(const OrderedJson& j) {
    return fromJson(j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

OrderedJson toJson(const QString& s) {
    return OrderedJson(s.toStdString());
}

QString fromJson(const std::string& s) {
    return QString::fromStdString(s);
}

QString textForm(const OrderedJson& j) {
    switch (j.type()) {
    case OrderedJson::value_t::string:
        return fromJson(j.get_ref<const std::string&>());
    case OrderedJson::value_t::number_integer:
        return QString::number(j.get<qint64>());
    case OrderedJson::value_t::number_unsigned:
        return QString::number(j.get<quint64>());
    case OrderedJson::value_t::number_float:
        return jsNumberText(j.get<double>());
    case OrderedJson::value_t::boolean:
        return j.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case OrderedJson::value_t::null:
        return QStringLiteral("null");
    default:
        return toJsonText(j);
    }
}

QString textForm(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong) return QString::number(var.toLongLong());
        return jsNumberText(v.toDouble());
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

} // namespace settings_detail

// --- object -----------------------------------------------------------------------------------------

AppSettings::AppSettings(QObject* parent) : QObject(parent) {
    for (int i = 0; i < kSizeSettingCount; ++i)
        _sizes[std::size_t(i)] = sizeSpec(SizeSetting(i)).defaultValue;
    _themeMode = QStringLiteral("light");
    _hiddenBaseColumnIds = defaultHiddenBaseColumnIds();
}

AppSettings& AppSettings::instance() {
    static AppSettings* settings = new AppSettings();
    return *settings;
}

AppSettings& appSettings() {
    return AppSettings::instance();
}

// The order is fixed: later steps and migrations rely on what earlier ones read.
void AppSettings::load() {
    Preferences& p = Preferences::instance();
    using S = SizeSetting;

    _loadSizes({S::SidebarFontSize, S::TocFontSize, S::SearchResultFontSize, S::BookmarkFontSize,
                S::SearchResultRowSpacing, S::SearchBookNavWidth, S::ReaderFontSize, S::SidePanelFontSize,
                S::AiChatFontSize, S::GlossaryFontSize});
    _loadAiChatSnippets();
    _loadSizes({S::AiChatSessionsWidth, S::DocViewPanelWidth, S::AiChatInlinePanelWidth, S::SidebarWidth,
                S::SubtitleFontSize});
    _aiChatUseGlossary = p.getBool(QStringLiteral("aiChatUseGlossary")).value_or(true);
    _loadPapagoAndEngine();
    _loadLegacyTransLog();
    _loadSizes({S::UiScale, S::TocWidth, S::BookmarkPanelWidth, S::EnglishColumnWidth, S::KoreanColumnWidth,
                S::RefinedColumnWidth, S::NotesColumnWidth, S::AnalysisColumnWidth, S::UserNoteColumnWidth});
    _loadUserNoteFont();
    _loadSizes({S::Note2ColumnWidth, S::KeywordsColumnWidth, S::SearchPanelHeight});
    _loadPrimaryKey();
    _loadHonorifics();
    _loadFullGlossarySwitch();
    {
        const auto count = p.getInt(kAiBatchCellCountKey);
        _aiBatchCellCount = count && *count >= INT_MIN && *count <= INT_MAX ? int(*count) : 1;
    }
    _loadKoreanGlossaries();
    _loadPolishBoxes();
    _loadOtherGlossaries();
    _loadTavirGlossaryMap();
    _loadStringMap(p.getString(kBookKindsKey), _bookKinds);
    _loadDomainGlossaries();
    _loadAiPanelSections();
    _loadGlossaryTogglesAndRefineMap();
    _userName = p.getString(kUserNameKey).value_or(QString());
    _userId = p.getString(kUserIdKey).value_or(QString());
    _themeMode = p.getString(kThemeModeKey).value_or(QStringLiteral("light"));
    _loadProviders();
    _loadHiddenBaseColumns();
    emit changed();
}

void AppSettings::_loadUserNoteFont() {
    // Older builds shipped KoPub fonts that are gone; the stored text stays for them.
    const QString font = Preferences::instance().getString(kUserNoteFontKey).value_or(QString());
    _userNoteFont = font.startsWith(QStringLiteral("KoPub")) ? QString() : font;
}

void AppSettings::_loadAiPanelSections() {
    const auto text = Preferences::instance().getString(kAiPanelSectionOpenKey);
    if (!text || isBlank(*text)) return;
    const auto j = parseJson(*text);
    if (!j || !j->is_object()) return;
    for (auto it = j->begin(); it != j->end(); ++it) {
        if (it.value().is_boolean()) _aiPanelSectionOpen.insert(fromJson(it.key()), it.value().get<bool>());
    }
}

void AppSettings::_loadHiddenBaseColumns() {
    Preferences& p = Preferences::instance();
    const auto text = p.getString(kHiddenBaseColumnIdsKey);
    QStringList set;
    if (text && !text->isEmpty()) {
        if (const auto j = parseJson(*text); j && j->is_array()) {
            for (const auto& e : *j) {
                if (!e.is_string()) {
                    set.clear();
                    break;
                }
                const QString id = fromJson(e.get_ref<const std::string&>());
                if (!set.contains(id)) set.append(id);
            }
        }
        if (!flagSet(p, kKoreanVisibleFlag)) {
            if (set.removeAll(kBaseKorean) > 0) _saveSet(set);
            _saveBool(kKoreanVisibleFlag, true);
        }
        if (!flagSet(p, kDefaultColumnsFlag)) {
            bool added = false;
            for (const QString& id : {kBaseKorean, kBaseAiTranslate}) {
                if (set.contains(id)) continue;
                set.append(id);
                added = true;
            }
            if (added) _saveSet(set);
            _saveBool(kDefaultColumnsFlag, true);
        }
        if (!flagSet(p, kMultilingualVisibleFlag)) {
            if (set.removeAll(kBaseMultilingual) > 0) _saveSet(set);
            _saveBool(kMultilingualVisibleFlag, true);
        }
    } else {
        // A fresh store starts with the defaults and never runs the column migrations.
        set = defaultHiddenBaseColumnIds();
        _saveSet(set);
        _saveBool(kKoreanVisibleFlag, true);
        _saveBool(kDefaultColumnsFlag, true);
        _saveBool(kMultilingualVisibleFlag, true);
    }
    _hiddenBaseColumnIds = set;
}

// --- savers -----------------------------------------------------------------------------------------

void AppSettings::_saveString(const QString& key, const QString& text) {
    Preferences::instance().setString(key, text);
}
void AppSettings::_saveBool(const QString& key, bool value) {
    Preferences::instance().setBool(key, value);
}
void AppSettings::_save(const QString& key, double value) {
    Preferences::instance().setDouble(key, value);
}
void AppSettings::_saveInt(int value) {
    Preferences::instance().setInt(kAiBatchCellCountKey, value);
}
void AppSettings::_saveSet(const QStringList& set) {
    _saveString(kHiddenBaseColumnIdsKey, toJsonText(stringArray(set)));
}

void AppSettings::_loadStringMap(const std::optional<QString>& text, InsertionOrderedMap<QString>& map) {
    if (!text || isBlank(*text)) return;
    const auto j = parseJson(*text);
    if (!j || !j->is_object()) return;
    map.clear();
    for (auto it = j->begin(); it != j->end(); ++it)
        map.insert(fromJson(it.key()), textForm(it.value()));
}

// --- general settings -------------------------------------------------------------------------------

void AppSettings::setThemeMode(const QString& mode) {
    static const QStringList kModes = {QStringLiteral("system"), QStringLiteral("light"),
                                       QStringLiteral("dark"), QStringLiteral("sepia"),
                                       QStringLiteral("eink")};
    const QString next = kModes.contains(mode) ? mode : QStringLiteral("system");
    if (next == _themeMode) return;
    _themeMode = next;
    _saveString(kThemeModeKey, next);
    emit changed();
}

void AppSettings::setUserId(const QString& id) {
    QString next = jsTrim(id);
    qsizetype ats = 0;
    while (ats < next.size() && next.at(ats) == QLatin1Char('@'))
        ++ats;
    next = jsTrim(next.mid(ats)).toLower();
    if (next == _userId) return;
    _userId = next;
    _saveString(kUserIdKey, next);
    emit changed();
}

void AppSettings::setAiBatchCellCount(int count) {
    _aiBatchCellCount = count == 3 ? 3 : 1;
    _saveInt(_aiBatchCellCount);
    emit changed();
}

bool AppSettings::aiPanelSecOpen(const QString& section) const {
    return _aiPanelSectionOpen.value(section, true);
}

void AppSettings::setAiPanelSecOpen(const QString& section, bool open) {
    _aiPanelSectionOpen.insert(section, open);
    OrderedJson obj = OrderedJson::object();
    for (const QString& key : _aiPanelSectionOpen.keys())
        obj[key.toStdString()] = _aiPanelSectionOpen.value(key, true);
    _saveString(kAiPanelSectionOpenKey, toJsonText(obj));
    emit changed();
}

QList<QPair<QString, QString>> AppSettings::bookKinds() const {
    QList<QPair<QString, QString>> out;
    for (const QString& code : _bookKinds.keys())
        out.append({code, _bookKinds.value(code)});
    return out;
}

void AppSettings::setBookKind(const QString& bookCode, const QString& kind) {
    if (bookCode.isEmpty()) return;
    if (kind == QStringLiteral("other")) {
        _bookKinds.insert(bookCode, kind);
    } else {
        _bookKinds.remove(bookCode);
    }
    OrderedJson obj = OrderedJson::object();
    for (const QString& code : _bookKinds.keys())
        obj[code.toStdString()] = toJson(_bookKinds.value(code));
    _saveString(kBookKindsKey, toJsonText(obj));
    emit changed();
}

void AppSettings::setSidebarVisible(bool visible) {
    _saveBool(kSidebarVisibleKey, visible);
    emit changed();
}

QString AppSettings::_customDefaultKey(const QString& workspaceId, const QString& kind, const QString& lang) {
    return QStringLiteral("glossaryDefault_") + workspaceId + QLatin1Char('_') + kind + QLatin1Char('_') +
           lang;
}

std::optional<QString> AppSettings::customDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                                              const QString& lang) const {
    return Preferences::instance().getString(_customDefaultKey(workspaceId, kind, lang));
}

void AppSettings::saveCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                                const QString& lang, const QString& text) {
    _saveString(_customDefaultKey(workspaceId, kind, lang), text);
    emit changed();
}

bool AppSettings::hasCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                               const QString& lang) const {
    // A value that is not text cannot be used as a default, so it does not count as one.
    return customDefaultForWorkspace(workspaceId, kind, lang).has_value();
}

void AppSettings::clearCustomDefaultForWorkspace(const QString& workspaceId, const QString& kind,
                                                 const QString& lang) {
    Preferences::instance().remove(_customDefaultKey(workspaceId, kind, lang));
    emit changed();
}

} // namespace zelvora
