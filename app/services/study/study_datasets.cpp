/*
 * Reads the reference tables from a JSON asset, gives their columns labels, widths and colours,
 * and keeps the user's changes in the preferences. StudyDatasets parses the asset once and holds
 * the list, and the StudyDatasetRules functions look things up in fixed tables and keep no user
 * data. StudyDatasetEdits holds one map in memory; set and setCell both go through _store, which
 * loads first, changes the map, writes it whole and then signals. Cell keys stored before the
 * column shift are moved during loading, and a preference flag written after the map records that
 * this was done.
 */
#include "services/study/study_datasets.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <cstdio>

namespace zelvora {

StudyDatasets& StudyDatasets::instance() {
    static StudyDatasets s;
    return s;
}

StudyDatasets& studyDatasets() {
    return StudyDatasets::instance();
}

void StudyDatasets::reset() {
    _datasets.clear();
    _loaded = false;
}

// One entry that is not an object fails the whole file, while a missing or null "datasets" is a
// valid file without tables. Inside an entry the reading is lenient: a member of the wrong type
// falls back to an empty text or list.
std::optional<QList<StudyDataset>> StudyDatasets::_parse(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue list = doc.object().value(QStringLiteral("datasets"));
    if (list.isUndefined() || list.isNull()) return QList<StudyDataset>();
    if (!list.isArray()) return std::nullopt;
    QList<StudyDataset> out;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) return std::nullopt;
        const QJsonObject o = entry.toObject();
        StudyDataset d;
        d.id = o.value(QStringLiteral("id")).toString();
        // Read before "rtl", because the range check there needs the number of columns.
        for (const QJsonValue& c : o.value(QStringLiteral("cols")).toArray()) d.cols << c.toString();
        for (const QJsonValue& r : o.value(QStringLiteral("rtl")).toArray()) {
            // Only whole numbers name a column; an index past the columns names none.
            if (!r.isDouble()) continue;
            const double v = r.toDouble();
            // The range is tested before the casts, since converting a double that int cannot hold
            // is undefined. With 5 columns, 4 is taken, 5 and -1 fail the range, and 1.5 fails
            // because double(int(1.5)) is 1.
            if (v >= 0 && v < d.cols.size() && v == double(int(v))) d.rtl.insert(int(v));
        }
        const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
        d.rows.reserve(rows.size());
        for (const QJsonValue& r : rows) {
            QStringList cells;
            // A cell that is not a text still takes its place as an empty one, so the cells after
            // it stay under their columns.
            for (const QJsonValue& c : r.toArray()) cells << c.toString();
            d.rows << cells;
        }
        out << d;
    }
    return out;
}

// A missing or malformed asset also counts as loaded: the list is then empty, and later calls do
// not read again until reset.
QCoro::Task<> StudyDatasets::ensureLoaded() {
    if (_loaded) co_return;
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(kAsset);
    std::optional<QList<StudyDataset>> parsed;
    if (bytes) parsed = _parse(*bytes);
    _datasets = parsed.value_or(QList<StudyDataset>());
    _loaded = true;
}

namespace StudyDatasetRules {

// Compares the exact name, without trimming; geLoc is the one that tolerates surrounding spaces.
bool editable(const QString& col) {
    static const QSet<QString> set{QStringLiteral("한국어 음차"), QStringLiteral("공식 영문 번역 제목"),
                                   QStringLiteral("한국어 의미 번역"), QStringLiteral("예문 번역")};
    return set.contains(col);
}

bool minor(const QString& col) {
    static const QSet<QString> set{QStringLiteral("계시 시기"), QStringLiteral("계시 장소"), QStringLiteral("어원 분류"),
                                   QStringLiteral("어원 소스"), QStringLiteral("구간"),      QStringLiteral("타비르 시대")};
    return set.contains(col);
}

bool bold(const QString& col) {
    static const QSet<QString> set{QStringLiteral("용어"), QStringLiteral("수호자 선정 언어"),
                                   QStringLiteral("공식 영문 번역 제목")};
    return set.contains(col);
}

// Tries three sources in turn: the app's translation under the key for this name, then the name
// itself when the language is Korean, then the English table. A name in neither table reaches tE
// unchanged.
QString geLoc(const QString& name) {
    static const QMap<QString, QString> keys{
        {QStringLiteral("수호자 선정 언어"), QStringLiteral("geColGuardianLang")},
        {QStringLiteral("현대 영어"), QStringLiteral("geColModernEn")},
        {QStringLiteral("한국어 의미"), QStringLiteral("geColKoMeaning")},
        {QStringLiteral("어원 분류"), QStringLiteral("geColEtyCat")},
        {QStringLiteral("어원 소스"), QStringLiteral("geColEtySource")},
        {QStringLiteral("라틴어"), QStringLiteral("geCatLatin")},
        {QStringLiteral("프랑스어 경유"), QStringLiteral("geCatFrench")},
        {QStringLiteral("고대영어(게르만)"), QStringLiteral("geCatOldEn")},
        {QStringLiteral("그리스어"), QStringLiteral("geCatGreek")},
        {QStringLiteral("아랍어·페르시아어"), QStringLiteral("geCatArabicPersian")},
        {QStringLiteral("히브리어·셈어"), QStringLiteral("geCatHebrewSemitic")},
        {QStringLiteral("고대노르드어"), QStringLiteral("geCatOldNorse")},
        {QStringLiteral("기타(고유명사·지명)"), QStringLiteral("geCatOther")},
        {QStringLiteral("어원 불확실"), QStringLiteral("geCatUncertain")},
    };
    // Holds each name of the table above as well, so a column whose key has no translation still
    // gets an English text.
    static const QMap<QString, QString> english{
        {QStringLiteral("번호"), QStringLiteral("No.")},
        {QStringLiteral("구간"), QStringLiteral("Period")},
        {QStringLiteral("타비르 시대"), QStringLiteral("Tavir era")},
        {QStringLiteral("아랍어 원문"), QStringLiteral("Arabic original")},
        {QStringLiteral("페르시아어 원문"), QStringLiteral("Persian original")},
        {QStringLiteral("영문 로마자"), QStringLiteral("Romanized")},
        {QStringLiteral("한국어 음차"), QStringLiteral("Korean transliteration")},
        {QStringLiteral("공식 영문 번역 제목"), QStringLiteral("Official English title")},
        {QStringLiteral("한국어 의미 번역"), QStringLiteral("Korean meaning")},
        {QStringLiteral("계시 시기"), QStringLiteral("Time of revelation")},
        {QStringLiteral("계시 장소"), QStringLiteral("Place of revelation")},
        {QStringLiteral("Dannor 영문 설명 (출처)"), QStringLiteral("Dannor English note (source)")},
        {QStringLiteral("용어"), QStringLiteral("Term")},
        {QStringLiteral("예문"), QStringLiteral("Example")},
        {QStringLiteral("예문 번역"), QStringLiteral("Example translation")},
        {QStringLiteral("수호자 선정 언어"), QStringLiteral("Guardian's Source Language")},
        {QStringLiteral("현대 영어"), QStringLiteral("Modern English")},
        {QStringLiteral("한국어 의미"), QStringLiteral("Korean Meaning")},
        {QStringLiteral("어원 분류"), QStringLiteral("Etymology Category")},
        {QStringLiteral("어원 소스"), QStringLiteral("Etymology Source")},
        {QStringLiteral("라틴어"), QStringLiteral("Latin")},
        {QStringLiteral("프랑스어 경유"), QStringLiteral("via French")},
        {QStringLiteral("고대영어(게르만)"), QStringLiteral("Old English (Germanic)")},
        {QStringLiteral("그리스어"), QStringLiteral("Greek")},
        {QStringLiteral("아랍어·페르시아어"), QStringLiteral("Arabic/Persian")},
        {QStringLiteral("히브리어·셈어"), QStringLiteral("Hebrew/Semitic")},
        {QStringLiteral("고대노르드어"), QStringLiteral("Old Norse")},
        {QStringLiteral("기타(고유명사·지명)"), QStringLiteral("Other (Proper Nouns/Places)")},
        {QStringLiteral("어원 불확실"), QStringLiteral("Uncertain Etymology")},
    };
    auto& l10n = L10nService::instance();
    const QString trimmed = name.trimmed();
    const auto key = keys.constFind(trimmed);
    if (key != keys.cend()) {
        const QString text = l10n.tr(*key);
        // An empty result or the key itself counts as "no translation", so a raw key such as
        // "geColModernEn" is not shown as a label.
        if (!text.isEmpty() && text != *key) return text;
    }
    if (l10n.currentCode() == QLatin1String("ko")) return name;
    return l10n.tE(english.value(trimmed, name));
}

// Gives the relative width of a column, taken from its position and not its name. Inserting or
// moving a column in one of these datasets therefore means changing its list too. A column outside
// the list gets the `beyond` value, and an unknown dataset gives each column 1.
int colFlex(const QString& datasetId, int column, int columnCount) {
    struct Widths {
        QList<int> list;
        int beyond;
    };
    static const Widths svWorksWide{{3, 9, 11, 11, 12, 11, 14, 14, 8, 9}, 8};
    static const Widths svWorksNarrow{{3, 12, 12, 14, 12, 16, 16}, 8};
    static const Widths svTimeline{{3, 3, 9, 11, 11, 12, 11, 14, 14, 8, 9}, 8};
    static const Widths guardianStyle{{3, 8, 9, 8, 26, 26}, 8};
    static const Widths concepts{{3, 12, 12, 26, 26}, 1};
    static const Widths guardianEnglish{{10, 13, 13, 8, 12}, 1};
    const Widths* w = nullptr;
    // "svWorks" comes in two shapes, told apart by the column count. With 10 columns, column 1 is
    // 9 wide; with 7 columns it is 12.
    if (datasetId == QLatin1String("svWorks")) w = columnCount >= 10 ? &svWorksWide : &svWorksNarrow;
    else if (datasetId == QLatin1String("mrTablets")) w = &svWorksNarrow;
    else if (datasetId == QLatin1String("svTimeline")) w = &svTimeline;
    else if (datasetId == QLatin1String("guardianStyle")) w = &guardianStyle;
    else if (datasetId == QLatin1String("concepts")) w = &concepts;
    else if (datasetId == QLatin1String("guardianEnglish")) w = &guardianEnglish;
    if (!w) return 1;
    return column >= 0 && column < w->list.size() ? w->list[column] : w->beyond;
}

// The first match wins, so the order of the tests matters. A right-to-left column gets the first
// colour whatever its name, and so does a name that merely contains one of the two script words,
// such as "아랍어 원문"; the later tests need the full name. None means the column has no tone of its
// own.
std::optional<QString> colTone(const QString& col, bool rtl) {
    const auto any = [&col](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names)
            if (col == QStringView(n)) return true;
        return false;
    };
    if (rtl || col.contains(QStringLiteral("아랍어")) || col.contains(QStringLiteral("페르시아어")))
        return QStringLiteral("#9B1C1C");
    if (any({u"영문 로마자"})) return QStringLiteral("#0F5F5C");
    if (any({u"한국어 음차"})) return QStringLiteral("#7A4A12");
    if (any({u"공식 영문 번역 제목", u"현대 영어", u"Dannor 영문 설명 (출처)"})) return QStringLiteral("#1E3A8A");
    if (any({u"한국어 의미 번역", u"한국어 의미", u"예문 번역"})) return QStringLiteral("#166534");
    if (any({u"타비르 시대", u"구간"})) return QStringLiteral("#6B4E9B");
    if (any({u"계시 시기", u"계시 장소", u"어원 분류", u"어원 소스"})) return QStringLiteral("#5B6475");
    return std::nullopt;
}

QString accent(const QString& datasetId) {
    static const char* const colours[] = {"#1D6073", "#6A1B9A", "#8A6D2F", "#2E7D32", "#AD1457", "#1565C0", "#EF6C00"};
    // FNV-1a over the UTF-8 bytes: the same id gives the same colour in every run.
    quint32 h = 2166136261u;
    for (const char c : datasetId.toUtf8()) {
        // The cast keeps bytes from 0x80 up positive where char is signed; without it they would
        // flip the upper bits of the hash too, and the colour would depend on the platform.
        h ^= quint8(c);
        h *= 16777619u;
    }
    // The divisor must equal the number of colours above: a larger one would read past the array,
    // a smaller one would leave colours unused.
    return QString::fromLatin1(colours[h % 7]);
}

// Rows may be shorter than the column list, so a column past the row's end is an ordinary case and
// reads as empty.
QString cellText(const QStringList& cells, int column) {
    if (column < 0 || column >= cells.size()) return QString();
    const QString& c = cells[column];
    return c == QStringLiteral("—") ? QString() : c;
}

} // namespace StudyDatasetRules

StudyDatasetEdits& StudyDatasetEdits::instance() {
    static StudyDatasetEdits s;
    return s;
}

StudyDatasetEdits& studyDatasetEdits() {
    return StudyDatasetEdits::instance();
}

// Clears memory only; the stored preferences stay, and the next ensureLoaded reads them again.
void StudyDatasetEdits::reset() {
    _map.clear();
    _loaded = false;
    _migrationUnsaved = false;
}

// Leaves out single bad members but keeps the rest. `skipped` is written only when a map is
// returned, so a caller must test the result before trusting the count.
std::optional<StudyDatasetEdits::Map> StudyDatasetEdits::_decode(const QString& text, int* skipped) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Map map;
    int dropped = 0;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject()) {
            ++dropped;
            std::fprintf(stdout, "[STUDY] dataset edits: member %s is not an object, left out\n",
                         qUtf8Printable(it.key()));
            continue;
        }
        // Created before its members are read, so a dataset whose members were all left out, or
        // which had none, remains as an empty map.
        QMap<QString, QString>& inner = map[it.key()];
        const QJsonObject o = it.value().toObject();
        for (auto e = o.begin(); e != o.end(); ++e) {
            if (!e.value().isString()) {
                ++dropped;
                std::fprintf(stdout, "[STUDY] dataset edits: %s/%s is not a text, left out\n",
                             qUtf8Printable(it.key()), qUtf8Printable(e.key()));
                continue;
            }
            inner.insert(e.key(), e.value().toString());
        }
    }
    if (skipped) *skipped = dropped;
    return map;
}

QString StudyDatasetEdits::_encode(const Map& map) {
    QJsonObject root;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QJsonObject inner;
        for (auto e = it->cbegin(); e != it->cend(); ++e) inner.insert(e.key(), *e);
        root.insert(it.key(), inner);
    }
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Moves cell keys one column up from the first shifted column on. In "svWorks", "4:1" becomes
// "4:2" while "4:0" stays; in "svTimeline" the shift starts at 2, so "4:1" stays and "4:2" becomes
// "4:3". It cannot tell moved keys from unmoved ones, so a second run would shift them again; the
// kMigPref flag guards against that.
bool StudyDatasetEdits::_migrate(Map& map) {
    bool moved = false;
    for (const auto& [id, first] : {std::pair{QStringLiteral("svTimeline"), 2}, std::pair{QStringLiteral("svWorks"), 1}}) {
        const auto found = map.find(id);
        if (found == map.end()) continue;
        // Built as a new map because the targets overlap the old keys: moving "4:1" to "4:2" in
        // place could overwrite an "4:2" that has yet to move to "4:3".
        QMap<QString, QString> rebuilt;
        for (auto e = found->cbegin(); e != found->cend(); ++e) {
            const QString& key = e.key();
            const qsizetype colon = key.indexOf(QLatin1Char(':'));
            bool ok = false;
            const int c = colon >= 0 ? key.mid(colon + 1).toInt(&ok) : 0;
            // Row notes have no colon and keep their key, as does a key whose part after the colon
            // is not a number.
            if (ok && c >= first) {
                rebuilt.insert(key.left(colon) + QLatin1Char(':') + QString::number(c + 1), *e);
                moved = true;
            } else {
                rebuilt.insert(key, *e);
            }
        }
        *found = rebuilt;
    }
    return moved;
}

// Reads the stored map, sets damaged text aside and then applies the column shift, in that order,
// so the copy under kBadPref is the text as it was stored. Preference errors are logged here and
// not passed on.
QCoro::Task<> StudyDatasetEdits::ensureLoaded() {
    if (_loaded) co_return;
    Preferences& prefs = Preferences::instance();
    const QString stored = prefs.getString(kPref).value_or(QString());
    if (!stored.isEmpty()) {
        int skipped = 0;
        std::optional<Map> decoded = _decode(stored, &skipped);
        if (decoded) _map = *decoded;
        // What could not be read whole is kept aside before any write replaces it.
        if (!decoded || skipped > 0) {
            std::fprintf(stdout, "[STUDY] dataset edits: stored text kept as %s\n", qUtf8Printable(kBadPref));
            try {
                prefs.setString(kBadPref, stored);
            } catch (const std::exception& e) {
                std::fprintf(stdout, "[STUDY] dataset edits: keeping the stored text failed: %s\n", e.what());
            }
        }
    }
    // An absent flag counts the same as false.
    if (prefs.getBool(kMigPref) != std::optional<bool>(true)) {
        // The flag follows the shifted map onto the disk, never ahead of it: a map shifted only in
        // memory and written later by an edit must not be shifted again by the next process.
        _migrationUnsaved = _migrate(_map);
        try {
            // _save writes the flag itself after the map. When no key moved there is no map to
            // write, and the flag alone is enough.
            if (_migrationUnsaved) _save();
            else prefs.setBool(kMigPref, true);
        } catch (const std::exception& e) {
            std::fprintf(stdout, "[STUDY] dataset edits: migration not written: %s\n", e.what());
        }
    }
    // Also reached when the write above failed. After a failed _save the shifted map is in use and
    // _migrationUnsaved is still true, so the next edit writes both the map and the flag.
    _loaded = true;
}

// value() gives an empty text for an unknown dataset or row and, unlike operator[], adds nothing
// to the map.
QString StudyDatasetEdits::of(const QString& id, int row) const {
    return _map.value(id).value(QString::number(row));
}

QString StudyDatasetEdits::cellOf(const QString& id, int row, int col) const {
    return _map.value(id).value(QString::number(row) + QLatin1Char(':') + QString::number(col));
}

QCoro::Task<> StudyDatasetEdits::set(QString id, int row, QString text) {
    co_await _store(std::move(id), QString::number(row), std::move(text));
}

// Shares the inner map with the row notes; the colon alone keeps them apart. Row 4 has its note
// under "4" and the replacement of its column 2 under "4:2".
QCoro::Task<> StudyDatasetEdits::setCell(QString id, int row, int col, QString text) {
    co_await _store(std::move(id), QString::number(row) + QLatin1Char(':') + QString::number(col), std::move(text));
}

QCoro::Task<> StudyDatasetEdits::_store(QString id, QString key, QString text) {
    co_await ensureLoaded();
    // Taken only after the load, which may replace the whole map and would leave an earlier
    // reference dangling.
    QMap<QString, QString>& inner = _map[id];
    const QString trimmed = text.trimmed();
    // A blank text removes the entry, which is how a note or replacement is taken back. The
    // dataset's inner map stays even when it becomes empty.
    if (trimmed.isEmpty()) inner.remove(key);
    else inner.insert(key, trimmed);
    _save();
    // Not reached when _save throws: the caller gets the error, and listeners are not told
    // although the map has changed.
    Q_EMIT changed();
}

// The map goes first. If its write throws, the flag stays unset, so the unshifted text still in
// the preferences is shifted at the next start.
void StudyDatasetEdits::_save() {
    Preferences::instance().setString(kPref, _encode(_map));
    if (_migrationUnsaved) {
        Preferences::instance().setBool(kMigPref, true);
        _migrationUnsaved = false;
    }
}

} // namespace zelvora
