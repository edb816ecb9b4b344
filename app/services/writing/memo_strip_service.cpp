/*
 * Keeps named lists of memos in memory and stores each list as one JSON text under its own
 * preference key. An edit changes `_items`, drops or patches the cached JSON, emits changed() and
 * then saves, through a restartable timer or, for a done toggle, at once. exportJson() joins
 * cached per-memo texts, so an edit that left them stale would be saved wrongly. load() reads the
 * preference once; add() and importText() call it themselves, so their saves include what was
 * stored before.
 */
#include "services/writing/memo_strip_service.h"

#include "platform/preferences.h"
#include "util/json_text.h"
#include "util/iso_time.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// Nothing when the list cannot be read; elements that are not objects are skipped or spoil the list.
std::optional<QList<MemoStrip>> readList(const Json& root, bool skipNonObjects) {
    if (!root.is_array()) return std::nullopt;
    QList<MemoStrip> out;
    for (const Json& item : root) {
        if (!item.is_object()) {
            if (skipNonObjects) continue;
            return std::nullopt;
        }
        // Skipping covers non-objects alone: an object that fromJson() rejects spoils the list in
        // both modes, so a caller never gets a list with such a memo silently missing.
        auto memo = MemoStrip::fromJson(item);
        if (!memo) return std::nullopt;
        out << *memo;
    }
    return out;
}

// An optional text member: absent or null gives nothing, text gives itself, anything else is unreadable.
bool optionalText(const Json& obj, const char* name, std::optional<QString>& out) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = JsonText::qstr(it->get_ref<const std::string&>());
    return true;
}
} // namespace

std::optional<MemoStrip> MemoStrip::fromJson(const Json& obj) {
    if (!obj.is_object()) return std::nullopt;
    const auto t = obj.find("t");
    if (t == obj.end() || !t->is_string()) return std::nullopt;
    MemoStrip m;
    m.text = JsonText::qstr(t->get_ref<const std::string&>());

    std::optional<QString> added;
    if (!optionalText(obj, "a", added)) return std::nullopt;
    // The stored time is converted to local time, so loaded memos match those add() stamps with
    // the local clock.
    if (added) m.addedAt = parseIsoTime(*added).toLocalTime();
    // A missing, null or unparseable time becomes the present one, so a memo is not refused for
    // its date.
    if (!m.addedAt.isValid()) m.addedAt = QDateTime::currentDateTime();

    const auto d = obj.find("d");
    // Only a JSON true counts as done; a number or a text such as "true" reads as not done and
    // does not reject the memo.
    m.done = d != obj.end() && d->is_boolean() && d->get<bool>();

    const auto p = obj.find("p");
    if (p != obj.end()) {
        // A paragraph number held at a bound did not fit and counts as none.
        const std::optional<qint64> n = JsonText::saturatedInt(*p);
        if (n && *n != std::numeric_limits<qint64>::max() && *n != std::numeric_limits<qint64>::min())
            m.paragraph = *n;
    }

    if (!optionalText(obj, "sr", m.source)) return std::nullopt;
    if (!optionalText(obj, "x", m.extra)) return std::nullopt;
    return m;
}

Json MemoStrip::toJson() const {
    Json o{{"t", JsonText::str(text)}, {"a", JsonText::str(isoTime(addedAt))}, {"d", done}};
    // An empty extra is left out, so it comes back as absent, while an empty source is written and
    // comes back as an empty text.
    if (extra && !extra->isEmpty()) o["x"] = JsonText::str(*extra);
    if (paragraph) o["p"] = *paragraph;
    if (source) o["sr"] = JsonText::str(*source);
    return o;
}

MemoStripService::MemoStripService(QString key) : _key(std::move(key)) {
    _saveTimer.setSingleShot(true);
    // Each start() begins the 600 ms anew, so a burst of edits ends in one write after the last of
    // them.
    _saveTimer.setInterval(600);
    connect(&_saveTimer, &QTimer::timeout, this, &MemoStripService::_save);
    // A change made just before quitting is still written.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (_saveTimer.isActive()) _save();
        });
}

MemoStripService& MemoStripService::named(const QString& key) {
    // One object exists per key, since two would overwrite each other's saves. The map holds
    // pointers, so a returned reference stays valid when further lists are created.
    static std::map<QString, std::unique_ptr<MemoStripService>> lists;
    auto& slot = lists[key];
    if (!slot) slot.reset(new MemoStripService(key));
    return *slot;
}

MemoStripService& MemoStripService::instance() {
    return named(QStringLiteral("wv405_memo_strip_v1"));
}
MemoStripService& MemoStripService::findReplace() {
    return named(QStringLiteral("sv546_memo_strip_findreplace_v1"));
}
MemoStripService& MemoStripService::josaVariants() {
    return named(QStringLiteral("sv754_josa_variant_list_v1"));
}

void MemoStripService::load() {
    if (_loaded) return;
    // Set before reading, so a slot of changed() that calls load() again returns at once. A failed
    // read is not tried again either; the list then stays as it was.
    _loaded = true;
    try {
        const auto stored = Preferences::instance().getString(_key);
        if (stored && !stored->isEmpty()) {
            if (auto list = readList(JsonText::parse(*stored), false)) {
                _items = *list;
                _exported.reset();
                _itemTexts.clear();
            }
        }
    } catch (...) {
    }
    emit changed();
}

QString MemoStripService::exportJson() const {
    // A done toggle writes the same text to the preference, the table and the shared copy.
    if (_exported) return *_exported;
    // Only the sizes are compared, so equal sizes are taken to mean matching texts. An edit must
    // therefore clear `_itemTexts` or replace the affected text. An empty list has zero of both
    // and gives "[]".
    if (_itemTexts.size() != _items.size()) {
        _itemTexts.clear();
        _itemTexts.reserve(_items.size());
        for (const MemoStrip& m : _items)
            _itemTexts.append(JsonText::dump(m.toJson()));
    }
    // The compact form of the list is its items' compact forms joined.
    _exported = QLatin1Char('[') + _itemTexts.join(QLatin1Char(',')) + QLatin1Char(']');
    return *_exported;
}

void MemoStripService::add(const QString& text, const std::optional<QString>& src) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    // Read the saved memos first, so the first save after start-up does not drop them.
    load();
    MemoStrip memo;
    memo.text = trimmed;
    memo.addedAt = QDateTime::currentDateTime();
    memo.source = src;
    // New memos go to the front, which shifts every position, so the cached texts can no longer be
    // matched by index.
    _items.prepend(memo);
    _exported.reset();
    _itemTexts.clear();
    emit changed();
    _scheduleSave();
}

void MemoStripService::removeAt(int index) {
    if (index < 0 || index >= _items.size()) return;
    _items.removeAt(index);
    _exported.reset();
    _itemTexts.clear();
    emit changed();
    _scheduleSave();
}

void MemoStripService::removeMany(const QList<int>& indexes) {
    QList<int> sorted = indexes;
    // Going from the highest position down keeps the lower ones valid. With memos a, b, c, d and
    // indexes 1, 3, 3 the order becomes 3, 1: d goes, then b, leaving a and c. Without the
    // duplicates removed, a second 3 could take out a memo that had moved up.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int i : sorted)
        if (i >= 0 && i < _items.size()) _items.removeAt(i);
    _exported.reset();
    _itemTexts.clear();
    emit changed();
    _scheduleSave();
}

void MemoStripService::toggleDone(int index) {
    if (index < 0 || index >= _items.size()) return;
    _items[index].done = !_items[index].done;
    _exported.reset();
    // Only this memo's text changes; the others are joined as they were.
    if (_itemTexts.size() == _items.size()) _itemTexts[index] = JsonText::dump(_items[index].toJson());
    emit changed();
    // _save() also stops a waiting timer, so earlier edits go out with this write. It runs before
    // doneToggled(), so slots of that signal run after the preference write was attempted.
    _save();
    emit doneToggled();
}

int MemoStripService::importText(const QString& text) {
    load();
    // Holds the listed texts and grows with each memo taken, so repeats inside the imported text
    // are dropped too. The comparison is exact: JSON texts are not trimmed first, so " a" and "a"
    // count as different.
    QSet<QString> known;
    for (const MemoStrip& m : _items)
        known.insert(m.text);
    int added = 0;
    const auto take = [&](const MemoStrip& memo) {
        if (memo.text.trimmed().isEmpty() || known.contains(memo.text)) return;
        _items.append(memo);
        _exported.reset();
        _itemTexts.clear();
        known.insert(memo.text);
        ++added;
    };

    bool asLines = true;
    const Json root = JsonText::parse(text);
    if (root.is_array()) {
        asLines = false;
        for (const Json& item : root) {
            if (!item.is_object()) continue;
            auto memo = MemoStrip::fromJson(item);
            if (!memo) {
                // What was read before the unreadable element stays; the rest comes in as lines.
                asLines = true;
                break;
            }
            take(*memo);
        }
    }
    if (asLines) {
        const QDateTime now = QDateTime::currentDateTime();
        // Trimming also removes the carriage return that Windows line ends leave before the split.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            MemoStrip memo;
            memo.text = line.trimmed();
            memo.addedAt = now;
            take(memo);
        }
    }
    if (added > 0) {
        emit changed();
        _scheduleSave();
    }
    return added;
}

void MemoStripService::replaceAllFromJson(const QString& json) {
    // The new list is read completely before anything is touched, so an unreadable one leaves
    // memos, caches and the load state alone.
    auto list = readList(JsonText::parse(json), true);
    if (!list) return;
    _items = *list;
    _exported.reset();
    _itemTexts.clear();
    // The replacement is newer than whatever the preference still holds.
    _loaded = true;
    emit changed();
    _scheduleSave();
}

void MemoStripService::_scheduleSave() {
    _saveTimer.start();
}

void MemoStripService::_save() {
    // Stopping the timer first makes savePending() false and keeps a direct call from being
    // followed by a second write of the same list.
    _saveTimer.stop();
    try {
        // A failed write is swallowed; the memos stay in memory and the next save writes the full
        // list again.
        Preferences::instance().setString(_key, exportJson());
    } catch (...) {
    }
}

} // namespace zelvora
