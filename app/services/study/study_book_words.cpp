#include "services/study/study_book_words.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/study/study_pack.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <cmath>
#include <limits>

namespace zelvora {

namespace {
using Json = JsonReader::Json;

// A text member, "" when absent or null; none when it holds anything else.
std::optional<QString> bwText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return QString();
    if (!it->is_string()) return std::nullopt;
    return JsonText::qstr(it->get_ref<const std::string&>());
}

// A number truncated towards zero and held within the 64-bit range; none when it is no number.
std::optional<qint64> bwTruncated(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
        }
        return value.get<qint64>();
    }
    if (!value.is_number_float()) return std::nullopt;
    const double d = std::trunc(value.get<double>());
    if (std::isnan(d)) return std::nullopt;
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<Json> bwParse(const QByteArray& bytes) {
    JsonReader::Result r = JsonReader::read(bytes, {});
    if (!r.ok() || !r.value.is_object()) return std::nullopt;
    return std::move(r.value);
}
} // namespace

StudyBookWords& StudyBookWords::instance() {
    static StudyBookWords s;
    return s;
}

StudyBookWords& studyBookWords() {
    return StudyBookWords::instance();
}

std::optional<QList<StudyBookEntry>> StudyBookWords::_decodeIndex(const QByteArray& bytes) {
    const std::optional<Json> doc = bwParse(bytes);
    if (!doc) return std::nullopt;
    QList<StudyBookEntry> out;
    const auto books = doc->find("books");
    if (books == doc->end() || books->is_null()) return out;
    if (!books->is_array()) return std::nullopt;
    for (const Json& b : *books) {
        if (!b.is_object()) return std::nullopt;
        StudyBookEntry e;
        const std::optional<QString> path = bwText(b, "p"), title = bwText(b, "t"), group = bwText(b, "c");
        if (!path || !title || !group) return std::nullopt;
        e.path = *path;
        e.title = *title;
        const auto code = b.find("c");
        e.group = code == b.end() || code->is_null() ? QStringLiteral("ETC") : *group;
        if (const auto n = b.find("n"); n != b.end() && !n->is_null()) {
            if (!n->is_number_integer()) return std::nullopt;
            e.count = *bwTruncated(*n);
        }
        out.append(std::move(e));
    }
    return out;
}

std::optional<QList<StudyBookWord>> StudyBookWords::_decodeWords(const QByteArray& bytes) {
    const std::optional<Json> doc = bwParse(bytes);
    if (!doc) return std::nullopt;
    QList<StudyBookWord> out;
    const auto words = doc->find("w");
    if (words == doc->end() || words->is_null()) return out;
    if (!words->is_array()) return std::nullopt;
    out.reserve(qsizetype(words->size()));
    for (const Json& w : *words) {
        if (!w.is_array() || w.empty()) return std::nullopt;
        for (const Json& part : w)
            if (!part.is_string()) return std::nullopt;
        StudyBookWord word;
        word.word = JsonText::qstr(w[0].get_ref<const std::string&>());
        if (w.size() > 1) word.example = JsonText::qstr(w[1].get_ref<const std::string&>());
        if (w.size() > 2) word.para = JsonText::qstr(w[2].get_ref<const std::string&>());
        out.append(std::move(word));
    }
    return out;
}

QCoro::Task<> StudyBookWords::ensureIndex() {
    if (_loaded) co_return;
    _loaded = true;
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(kIndex);
    std::optional<QList<StudyBookEntry>> index = bytes ? _decodeIndex(*bytes) : std::nullopt;
    if (index) _index = std::move(*index);
    else debugLog("SBW", QStringLiteral("book-words index: missing or malformed, the index stays empty"));
    co_return;
}

QCoro::Task<QList<StudyBookWord>> StudyBookWords::wordsOf(QString path) {
    if (const auto it = _cache.constFind(path); it != _cache.constEnd()) co_return *it;
    // The index names asset keys; anything else is not read.
    if (!path.startsWith(QLatin1String("assets/")) || path.contains(QLatin1String(".."))) co_return {};
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(path);
    std::optional<QList<StudyBookWord>> words = bytes ? _decodeWords(*bytes) : std::nullopt;
    if (!words) {
        debugLog("SBW", QStringLiteral("word file %1: missing or malformed").arg(path));
        co_return {};
    }
    _cache.insert(path, *words);
    co_return *words;
}

void StudyBookWords::reset() {
    _index.clear();
    _loaded = false;
    _cache.clear();
}

StudyBookWordEdits& StudyBookWordEdits::instance() {
    static StudyBookWordEdits s;
    return s;
}

StudyBookWordEdits& studyBookWordEdits() {
    return StudyBookWordEdits::instance();
}

StudyBookWordEdits::Decoded StudyBookWordEdits::_decode(const QString& text) {
    Decoded out;
    const JsonReader::Result r = JsonReader::read(text.toUtf8(), {});
    if (!r.ok() || !r.value.is_object()) {
        out.damaged = true;
        return out;
    }
    for (auto book = r.value.begin(); book != r.value.end(); ++book) {
        if (!book->is_object()) {
            out.damaged = true;
            continue;
        }
        QMap<QString, QString>& words = out.map[JsonText::qstr(book.key())];
        for (auto word = book->begin(); word != book->end(); ++word) {
            if (!word->is_string()) {
                out.damaged = true;
                continue;
            }
            words.insert(JsonText::qstr(word.key()), JsonText::qstr(word->get_ref<const std::string&>()));
        }
    }
    return out;
}

QString StudyBookWordEdits::_encode(const Map& map) {
    Json root = Json::object();
    for (auto book = map.constBegin(); book != map.constEnd(); ++book) {
        Json words = Json::object();
        for (auto word = book->constBegin(); word != book->constEnd(); ++word)
            words[word.key().toStdString()] = word.value().toStdString();
        root[book.key().toStdString()] = std::move(words);
    }
    return JsonText::dump(root);
}

void StudyBookWordEdits::_loadOne(Store& store) {
    Preferences& prefs = Preferences::instance();
    store.map.clear();
    store.damagedText.reset();
    std::optional<QString> text = prefs.getString(store.key);
    if (!text && prefs.contains(store.key)) {
        // A value of another type than text: kept aside as it is, like a damaged text.
        const std::optional<QVariant> raw = prefs.raw(store.key);
        store.damagedText = !raw ? QString()
                            : raw->typeId() == QMetaType::QStringList ? raw->toStringList().join(QLatin1Char('\n'))
                                                                      : raw->toString();
        debugLog("SBW", QStringLiteral("%1: not a text, set aside at the next write").arg(store.key));
        return;
    }
    if (!text || text->trimmed().isEmpty()) return;
    Decoded decoded = _decode(*text);
    store.map = std::move(decoded.map);
    if (decoded.damaged) {
        store.damagedText = *text;
        debugLog("SBW", QStringLiteral("%1: damaged, what could be read is kept and the text set aside at the next write")
                            .arg(store.key));
    }
}

QCoro::Task<> StudyBookWordEdits::ensureLoaded() {
    if (_loaded) co_return;
    _loadOne(_context);
    _loadOne(_terms);
    _loaded = true;
    Q_EMIT changed();
}

namespace {
QString bwLookup(const StudyBookWordEdits::Map& map, const QString& book, const QString& word) {
    const auto b = map.constFind(book);
    return b == map.constEnd() ? QString() : b->value(word);
}
} // namespace

QString StudyBookWordEdits::of(const QString& book, const QString& word) const {
    return bwLookup(_context.map, book, word);
}

QString StudyBookWordEdits::ofTerm(const QString& book, const QString& word) const {
    return bwLookup(_terms.map, book, word);
}

QCoro::Task<> StudyBookWordEdits::_write(Store& store, QString book, QString word, QString text) {
    auto loading = ensureLoaded();
    co_await std::move(loading);
    QMap<QString, QString>& words = store.map[book];
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) words.remove(word);
    else words.insert(word, trimmed);
    Preferences& prefs = Preferences::instance();
    if (store.damagedText) {
        // The text that could not be read whole stays beside the new one.
        prefs.setString(store.key + QStringLiteral(".bad"), *store.damagedText);
        store.damagedText.reset();
    }
    prefs.setString(store.key, _encode(store.map));
    Q_EMIT changed();
}

QCoro::Task<> StudyBookWordEdits::set(QString book, QString word, QString text) {
    auto writing = _write(_context, std::move(book), std::move(word), std::move(text));
    co_await std::move(writing);
}

QCoro::Task<> StudyBookWordEdits::setTerm(QString book, QString word, QString text) {
    auto writing = _write(_terms, std::move(book), std::move(word), std::move(text));
    co_await std::move(writing);
}

void StudyBookWordEdits::reset() {
    _loaded = false;
    _context.map.clear();
    _context.damagedText.reset();
    _terms.map.clear();
    _terms.damagedText.reset();
}

WordEtyNotifier& _WordEty::notifier() {
    static WordEtyNotifier n;
    return n;
}

std::optional<_WordEty::Data> _WordEty::_decode(const QByteArray& bytes) {
    const std::optional<Json> doc = bwParse(bytes);
    if (!doc) return std::nullopt;
    Data out;
    if (const auto cats = doc->find("cats"); cats != doc->end() && !cats->is_null()) {
        if (!cats->is_array()) return std::nullopt;
        for (const Json& c : *cats) {
            if (!c.is_string()) return std::nullopt;
            out.cats << JsonText::qstr(c.get_ref<const std::string&>());
        }
    }
    const auto words = doc->find("w");
    if (words == doc->end() || words->is_null()) return out;
    if (!words->is_object()) return std::nullopt;
    out.words.reserve(qsizetype(words->size()));
    for (auto it = words->begin(); it != words->end(); ++it) {
        // A value that is no list has no positions to read.
        if (!it->is_array()) continue;
        const Json& v = *it;
        Entry e;
        e.positions = int(std::min<std::size_t>(v.size(), 4));
        if (v.size() > 0) e.cat = bwTruncated(v[0]);
        if (v.size() > 1 && v[1].is_string()) e.ety = JsonText::qstr(v[1].get_ref<const std::string&>());
        if (v.size() > 2) e.cnt = bwTruncated(v[2]).value_or(0);
        if (v.size() > 3 && v[3].is_string()) e.src = JsonText::qstr(v[3].get_ref<const std::string&>());
        out.words.insert(JsonText::qstr(it.key()), std::move(e));
    }
    return out;
}

void _WordEty::ensure() {
    if (!_listening) {
        _listening = true;
        QObject::connect(&StudyPack::instance(), &StudyPack::changed, &notifier(), [] {
            _map.reset();
            _started = false;
            ++_generation;
            ensure();
        });
    }
    if (_map || _started) return;
    _started = true;
    (void)_load(_generation);
}

QCoro::Task<> _WordEty::_load(quint64 generation) {
    auto reading = StudyPack::loadString(kAsset);
    const std::optional<QString> text = co_await std::move(reading);
    // A pack change while this read ran started a newer one.
    if (generation != _generation) co_return;
    std::optional<Data> data = text ? _decode(text->toUtf8()) : std::nullopt;
    if (!data) {
        debugLog("SBW", QStringLiteral("word origins: missing or malformed, none shown"));
        _map.emplace();
        co_return;
    }
    _cats = std::move(data->cats);
    _map = std::move(data->words);
    ++_version;
    Q_EMIT notifier().versionChanged(_version);
}

std::optional<_WordEty::Entry> _WordEty::of(const QString& word) {
    if (!_map) return std::nullopt;
    const auto it = _map->constFind(word.trimmed().toLower());
    if (it == _map->constEnd()) return std::nullopt;
    return *it;
}

QString _WordEty::cat(const std::optional<Entry>& entry) {
    if (!entry || entry->positions == 0 || !entry->cat) return {};
    const qint64 index = *entry->cat;
    if (index < 0 || index >= _cats.size()) return {};
    return _cats.at(qsizetype(index));
}

QString _WordEty::ety(const std::optional<Entry>& entry) {
    return entry && entry->positions >= 2 ? entry->ety : QString();
}

qint64 _WordEty::cnt(const std::optional<Entry>& entry) {
    return entry && entry->positions >= 3 ? entry->cnt : 0;
}

QString _WordEty::src(const std::optional<Entry>& entry) {
    return entry && entry->positions >= 4 ? entry->src : QString();
}

void _WordEty::resetForTests() {
    _map.reset();
    _cats.clear();
    _started = false;
    ++_generation;
}

} // namespace zelvora
