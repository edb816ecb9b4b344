#include "services/records/activity_log.h"

#include "platform/preferences.h"
#include "services/records/json_list_store.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>
#include <vector>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

constexpr const char* kKinds[] = {"ch", "bk"};

Json newDay() {
    return Json{{"ch", Json::array()}, {"bk", Json::array()}, {"sec", 0}};
}

const Json* member(const Json& record, const char* name) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(name);
    return it == record.end() ? nullptr : &*it;
}

// A JSON number truncated to an integer; anything else is 0.
qint64 readInt(const Json* v) {
    return v ? JsonText::saturatedInt(*v).value_or(0) : 0;
}

// Edited stored numbers must not overflow a sum.
qint64 addSaturated(qint64 a, qint64 b) {
    qint64 out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

void appendNew(std::vector<Json>& list, const Json* from) {
    if (!from || !from->is_array()) return;
    for (const Json& e : *from)
        if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

bool readableList(const Json* v) {
    return !v || v->is_null() || v->is_array();
}

// The stored record joined with the one recorded here before the load: ids of both, the larger
// seconds. A stored value the log cannot read is kept unless the log has something for its place,
// and members it does not know survive, so the next save loses nothing of the stored day.
Json mergeDay(const Json& stored, const Json& mine) {
    if (!stored.is_object()) return mine.is_object() ? mine : stored;
    if (!mine.is_object()) return stored;
    Json out = stored;
    for (const char* kind : kKinds) {
        const Json* in = member(stored, kind);
        std::vector<Json> list;
        appendNew(list, in);
        appendNew(list, member(mine, kind));
        if (!readableList(in) && list.empty()) continue;
        out[kind] = Json(list);
    }
    const Json* inSec = member(stored, "sec");
    const qint64 mySec = readInt(member(mine, "sec"));
    const bool inReadable = !inSec || inSec->is_null() || inSec->is_number();
    if (inReadable || mySec != 0) out["sec"] = std::max(readInt(inSec), mySec);
    for (auto it = mine.begin(); it != mine.end(); ++it)
        if (!out.contains(it.key())) out[it.key()] = it.value();
    return out;
}

// A day key as written by ymd, for a real calendar date; anything else is no day.
QDate parseDayKey(const std::string& key) {
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,6})-([0-9]{2})-([0-9]{2})$"));
    const auto m = re.match(QString::fromStdString(key));
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

bool decodesToObject(const QString& text) {
    return JsonText::parse(text).is_object();
}

std::optional<QString> sharedLogCopy() {
    try {
        return ListDbSyncService::instance().get(ActivityLog::kKey);
    } catch (const std::exception& e) {
        debugLog("ACT", QStringLiteral("synced read failed: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}
} // namespace

ActivityLog& ActivityLog::instance() {
    static ActivityLog log;
    return log;
}

ActivityLog& activityLog() {
    return ActivityLog::instance();
}

ActivityLog::ActivityLog() {
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &ActivityLog::save);
    // The reader hands over its last seconds as its window closes, after the event loop has
    // stopped; from then on a change is written at once or it would never be.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            _quitting = true;
            if (_saveTimer.isActive()) save();
        });
}

QDateTime ActivityLog::_now() const {
    return (_clock ? _clock() : QDateTime::currentDateTime()).toLocalTime();
}

bool ActivityLog::load() {
    if (_loaded || _loading) return _loaded;
    _loading = true;
    if (!_subscribed) {
        _subscribed = true;
        connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this,
                &ActivityLog::_reloadShared);
    }
    try {
        std::optional<QString> text = sharedLogCopy();
        if (text && !text->isEmpty() && !decodesToObject(*text)) {
            // A damaged synced copy must not hide, and then overwrite, a good local one.
            debugLog("ACT", QStringLiteral("load: synced=unreadable fallback=preferences"));
            const auto local = Preferences::instance().getString(kKey);
            if (local && !local->isEmpty()) text = local;
        } else if (!text || text->isEmpty()) {
            text = Preferences::instance().getString(kKey);
        }
        _apply(text, true);
        _loaded = true;
    } catch (const std::exception& e) {
        debugLog("ACT", QStringLiteral("load failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    _loading = false;
    return _loaded;
}

void ActivityLog::_apply(const std::optional<QString>& text, bool merge) {
    Json incoming = Json::object();
    if (text && !text->isEmpty()) {
        Json root = JsonText::parse(*text);
        if (root.is_object())
            incoming = std::move(root);
        else
            debugLog("ACT", QStringLiteral("apply: stored=unreadable result=empty"));
    }
    if (merge) {
        // Stored days keep their order; days recorded here before the load follow.
        Json joined = Json::object();
        for (auto it = incoming.begin(); it != incoming.end(); ++it) {
            const auto mine = _days.find(it.key());
            joined[it.key()] = mine == _days.end() ? it.value() : mergeDay(it.value(), *mine);
        }
        for (auto it = _days.begin(); it != _days.end(); ++it)
            if (!joined.contains(it.key())) joined[it.key()] = it.value();
        const bool hadDays = !_days.empty();
        _days = std::move(joined);
        if (hadDays && _days.size() != incoming.size()) _scheduleSave();
    } else {
        _days = std::move(incoming);
    }
    _lastText = text;
    Q_EMIT changed();
}

void ActivityLog::_reloadShared() {
    try {
        if (!_loaded) {
            // An earlier load failed: what was recorded since is merged, not replaced.
            load();
            return;
        }
        const std::optional<QString> text = sharedLogCopy();
        if (!text || text->isEmpty() || text == _lastText) return;
        if (!decodesToObject(*text)) {
            // The log in memory stays; the next save writes it over the damaged copy.
            debugLog("ACT", QStringLiteral("reload: synced=unreadable kept=memory"));
            _lastText = text;
            return;
        }
        _apply(text, false);
    } catch (const std::exception& e) {
        debugLog("ACT", QStringLiteral("reload failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void ActivityLog::save() {
    if (!_loaded && !load()) {
        // Writing now would put a partial log over the stored days.
        debugLog("ACT", _quitting ? QStringLiteral("save: skipped=unloaded retry=no")
                                  : QStringLiteral("save: skipped=unloaded retry=yes"));
        if (!_quitting) _saveTimer.start();
        return;
    }
    _saveTimer.stop();
    const QString text = JsonText::dump(_days);
    // Remembered first, so the change signal of our own write finds nothing new.
    _lastText = text;
    try {
        Preferences::instance().setString(kKey, text);
    } catch (const std::exception& e) {
        debugLog("ACT",
                 QStringLiteral("preferences write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        ListDbSyncService::instance().put(kKey, text);
    } catch (const std::exception& e) {
        debugLog("ACT", QStringLiteral("synced write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void ActivityLog::_scheduleSave() {
    if (_quitting && _loaded) {
        save();
        return;
    }
    _saveTimer.start();
}

ActivityLog::Json& ActivityLog::_today() {
    const std::string key = ymd(_now()).toStdString();
    const auto it = _days.find(key);
    if (it == _days.end() || !it->is_object()) _days[key] = newDay();
    return _days[key];
}

void ActivityLog::_mark(const char* kind, const Json& value) {
    if (!_loaded) load();
    Json& record = _today();
    const Json* current = member(record, kind);
    Json list = current && current->is_array() ? *current : Json::array();
    if (std::find(list.begin(), list.end(), value) != list.end()) return;
    list.push_back(value);
    record[kind] = std::move(list);
    _scheduleSave();
    Q_EMIT changed();
}

void ActivityLog::markChrono(const QString& eventId) {
    if (eventId.isEmpty()) return;
    _mark("ch", JsonText::str(eventId));
}

void ActivityLog::markBook(qint64 bookId) {
    _mark("bk", Json(bookId));
}

void ActivityLog::addReadSeconds(qint64 seconds) {
    const qint64 add = std::clamp<qint64>(seconds, 0, kMaxSecondsPerCall);
    if (add == 0) return;
    if (!_loaded) load();
    Json& record = _today();
    record["sec"] = addSaturated(readInt(member(record, "sec")), add);
    _scheduleSave();
    Q_EMIT changed();
}

void ActivityLog::_each(const DayFilter& accept, const DayVisitor& visit) const {
    for (auto it = _days.begin(); it != _days.end(); ++it) {
        if (!it.value().is_object()) continue;
        auto known = _midnights.find(it.key());
        if (known == _midnights.end()) {
            const QDate date = parseDayKey(it.key());
            known = _midnights.emplace(it.key(), date.isValid() ? date.startOfDay() : QDateTime()).first;
        }
        const QDateTime& midnight = known->second;
        if (!midnight.isValid()) continue;
        if (!accept || accept(midnight)) visit(midnight, it.value());
    }
}

qint64 ActivityLog::readSeconds(const DayFilter& accept) const {
    qint64 total = 0;
    _each(accept, [&](const QDateTime&, const Json& record) {
        total = addSaturated(total, readInt(member(record, "sec")));
    });
    return total;
}

namespace {

// Distinct values of the days' lists: texts, which nearly all are, by their bytes in a hash.
class DistinctValues {
  public:
    void addAll(const nlohmann::ordered_json* list) {
        if (!list || !list->is_array()) return;
        for (const nlohmann::ordered_json& e : *list) {
            if (e.is_string()) _texts.insert(e.get_ref<const std::string&>());
            else _others.insert(e);
        }
    }
    int size() const { return int(_texts.size() + _others.size()); }

  private:
    std::unordered_set<std::string> _texts;
    std::set<nlohmann::ordered_json> _others;
};

} // namespace

int ActivityLog::_distinct(const char* kind, const DayFilter& accept) const {
    DistinctValues seen;
    _each(accept, [&](const QDateTime&, const Json& record) { seen.addAll(member(record, kind)); });
    return seen.size();
}

ActivityLog::Totals ActivityLog::totals(const DayFilter& accept) const {
    Totals out;
    DistinctValues chrono;
    _each(accept, [&](const QDateTime&, const Json& record) {
        out.readSeconds = addSaturated(out.readSeconds, readInt(member(record, "sec")));
        chrono.addAll(member(record, "ch"));
    });
    out.chrono = chrono.size();
    return out;
}

int ActivityLog::bookCount(const DayFilter& accept) const {
    return _distinct("bk", accept);
}

int ActivityLog::chronoCount(const DayFilter& accept) const {
    return _distinct("ch", accept);
}

} // namespace zelvora
