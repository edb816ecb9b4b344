/*
 * Turns token counters into a display line, sums the usage log per model, and gives finished
 * partial run files their final names. The log travels from revCostStats, which first compares the
 * file with a one-entry cache, through a pool thread into revCostStatsOf, which takes it apart
 * record by record with usageNextRecord. The fields of a record are views into the log bytes or
 * into an arena of unescaped strings, so they end when the arena is cleared for the next record.
 * The cache and the once-per-process flag are function-local statics that the pool work does not
 * touch.
 */
#include "services/analysis/rev_usage_stats.h"

#include "services/analysis/rev_engine_call.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelvora {

namespace {

bool& usageFinalized() {
    static bool done = false;
    return done;
}

// One RFC 4180 record from `at` as views into `data`; quoted fields may hold commas, doubled
// quotes and line breaks (unescaped into `arena`). Older lines wrote the cell quoted but unescaped:
// a stray quote inside it is kept as text.
bool usageNextRecord(std::string_view data, size_t& at, std::vector<std::string_view>& fields,
                     std::deque<std::string>& arena) {
    // Only `fields` is reset here. The caller clears `arena`, because the views handed out for the
    // previous record may point into it.
    fields.clear();
    const size_t size = data.size();
    // A line break at the very end of the data yields no extra empty record: after "a,b\n" the
    // position equals the size and the next call gives false.
    if (at >= size) return false;
    for (;;) {
        // Quoting counts only at the first character of a field; a quote further on in a plain
        // field stays as text.
        if (at < size && data[at] == '"') {
            std::string value;
            size_t i = at + 1;
            for (;;) {
                const size_t q = data.find('"', i);
                // Without a closing quote the rest of the data becomes this field.
                if (q == std::string_view::npos) {
                    value.append(data.substr(i));
                    i = size;
                    break;
                }
                value.append(data.substr(i, q - i));
                if (q + 1 < size && data[q + 1] == '"') {
                    value += '"';
                    i = q + 2;
                    continue;
                }
                // A quote closes the field only before a comma, a line break or the end of the
                // data, which is treated as a line break. So "a "b" c", with its outer quotes
                // gives the text a "b" c: the quotes before b and before the space are kept.
                const char next = q + 1 < size ? data[q + 1] : '\n';
                if (next == ',' || next == '\n' || next == '\r') {
                    i = q + 1;
                    break;
                }
                value += '"';
                i = q + 1;
            }
            // Text after the closing quote up to the separator belongs to the field too.
            size_t end = i;
            while (end < size && data[end] != ',' && data[end] != '\n' && data[end] != '\r')
                ++end;
            value.append(data.substr(i, end - i));
            // A deque leaves its elements in place when it grows at the end, so views of earlier
            // fields stay valid. In a vector, short strings would move together with their
            // characters.
            arena.push_back(std::move(value));
            fields.push_back(arena.back());
            at = end;
        } else {
            size_t end = at;
            while (end < size && data[end] != ',' && data[end] != '\n' && data[end] != '\r')
                ++end;
            fields.push_back(data.substr(at, end - at));
            at = end;
        }
        if (at >= size) return true;
        const char sep = data[at++];
        // Another round follows a comma even at the end of the data, so "a," gives two fields, the
        // second one empty.
        if (sep == ',') continue;
        // CR LF is taken as one line end; otherwise the LF would open an empty record of its own.
        if (sep == '\r' && at < size && data[at] == '\n') ++at;
        return true;
    }
}

// A leading apostrophe the writer put before = + - @ is not part of the value.
std::string_view usageUnguard(std::string_view field) {
    // '=x becomes =x, while 'abc and a lone apostrophe stay as they are.
    if (field.size() >= 2 && field[0] == '\'' && std::string_view("=+-@").find(field[1]) != std::string_view::npos)
        return field.substr(1);
    return field;
}

// std::from_chars accepts no leading blanks, and the callers want the whole field consumed, so
// blanks at both ends have to go first.
std::string_view usageTrim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// One entry for one log file. The initial size of -1 matches no real file, so the first call
// reads.
struct UsageStatsCache {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    RevCostStats stats;
};

UsageStatsCache& usageStatsCache() {
    static UsageStatsCache entry;
    return entry;
}

// The argument is a plain token count, not a count of thousands: 12345 gives "12.3K" and 40 gives
// "0.0K".
QString usageK(double thousands) {
    return QString::number(thousands / 1000.0, 'f', 1) + u'K';
}

// A run counts as finished when its "made", "same" and "dropped" counts together reach "planned":
// 6 + 3 + 1 against 10 is renamed, 6 + 3 stays partial.
void usageFinalizeIn(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    const QString suffix = QStringLiteral(".qrvrev.json.partial");
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString path = info.absoluteFilePath();
        if (!path.endsWith(suffix)) continue;
        // Cuts the eight characters of ".partial", so "x.qrvrev.json.partial" becomes
        // "x.qrvrev.json".
        const QString final = path.chopped(8);
        // An existing final file wins: the partial one is deleted without being read.
        if (QFileInfo::exists(final)) {
            QFile::remove(path);
            continue;
        }
        QFile f(path);
        // Run files are small; a huge one is not ours to read.
        if (info.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) continue;
        const nlohmann::ordered_json doc = JsonText::parse(QString::fromUtf8(f.readAll()));
        // Closed before the rename below, which Windows refuses for a file that is still open.
        f.close();
        const nlohmann::ordered_json* usage = JsonText::member(doc, "usage");
        if (!usage || !usage->is_object()) continue;
        const nlohmann::ordered_json* planned = JsonText::member(*usage, "planned");
        // "planned" must be present and a number. With a default of 0, a file without it would
        // pass the comparison below and be taken for finished.
        if (!planned || !planned->is_number()) continue;
        const auto count = [&](const char* key) {
            const nlohmann::ordered_json* v = JsonText::member(*usage, key);
            return v && v->is_number() ? v->get<double>() : 0.0;
        };
        if (count("made") + count("same") + count("dropped") >= planned->get<double>()) QFile::rename(path, final);
    }
}

} // namespace

QString revUsageLine() {
    return revUsageLine(revUsage());
}

QString revUsageLine(const RevUsage& u) {
    if (u.calls == 0) return QString();
    QString out = koOrE("토큰", "Tokens") + QStringLiteral(": ") + koOrE("입력", "in") + u' ' + usageK(double(u.inTok)) +
                  QStringLiteral(" · ") + koOrE("캐시 쓰기", "cache write") + u' ' + usageK(double(u.cacheWriteTok)) +
                  QStringLiteral(" · ") + koOrE("캐시 읽기", "cache read") + u' ' + usageK(double(u.cacheReadTok)) +
                  QStringLiteral(" · ") + koOrE("출력", "out") + u' ' + usageK(double(u.outTok)) + QStringLiteral(" · ");
    if (u.unpriced)
        out += koOrE("금액 없음(단가 없음)", "no price");
    else
        out += koOrE("예상", "est.") + QStringLiteral(" US$") + QString::number(u.usd, 'f', 2);
    if (u.cacheMisses >= 1)
        out += QStringLiteral(" · ") + koOrE("⚠ 캐시 안 맞음", "⚠ cache miss") + u' ' + QString::number(u.cacheMisses);
    return out;
}

RevCostStats revCostStatsOf(const QByteArray& log) {
    RevCostStats out;
    // Maps a model to its position in `out`. Positions stay valid because the list only grows at
    // its end, which also keeps the order of first appearance.
    std::unordered_map<std::string, qsizetype> index;
    std::unordered_set<std::string> seen;
    const std::string_view data(log.constData(), size_t(log.size()));
    size_t at = 0;
    std::vector<std::string_view> fields;
    std::deque<std::string> arena;
    std::string cell;
    std::string key;
    usageNextRecord(data, at, fields, arena); // header
    for (;;) {
        // Ends the views of the previous record. `cell` and `key` own their characters and are
        // reused only to save allocations.
        arena.clear();
        if (!usageNextRecord(data, at, fields, arena)) break;
        // Three leading columns and the six last ones are the least a record needs, so shorter or
        // empty lines are passed over.
        if (fields.size() < 9) continue;
        // An older line whose cell held commas: the six number and reason columns are the last ones.
        const size_t n = fields.size();
        cell.assign(fields[2]);
        // Rejoins the pieces of a split cell. With 11 fields, columns 2 to 4 form the cell again
        // and 5 to 10 are the last six; with 9 fields the loop does not run.
        for (size_t i = 3; i < n - 6; ++i) {
            cell += ',';
            cell.append(fields[i]);
        }
        const std::string_view model = usageUnguard(fields[1]);
        std::string_view c = usageUnguard(cell);
        std::string clean;
        clean.reserve(c.size());
        // Quotes are dropped so that a cell gives the same key whether or not its line kept stray
        // quotes.
        for (const char ch : c)
            if (ch != '"') clean += ch;
        // "X json" and "X fix" count as the cell "X". One ending is cut at most: "X fix json"
        // becomes "X fix".
        if (clean.ends_with(" json")) clean.resize(clean.size() - 5);
        else if (clean.ends_with(" fix")) clean.resize(clean.size() - 4);
        auto it = index.find(std::string(model));
        if (it == index.end()) {
            // The size before the append is the position the new entry gets, so it has to be
            // stored first.
            it = index.emplace(std::string(model), out.size()).first;
            out.append({QString::fromUtf8(model.data(), qsizetype(model.size())), RevCostStat()});
        }
        RevCostStat& stat = out[it->second].second;
        key.assign(model);
        key += '|';
        // The first ten characters of the first column are part of the key, so a cell counts once
        // per model and per such prefix, however many lines it has.
        key.append(fields[0].substr(0, 10));
        key += '|';
        key += clean;
        if (seen.insert(key).second) ++stat.cells;
        const std::string_view usd = usageTrim(fields[n - 1]);
        // One line without a price marks the whole model as unpriced; the prices of its other
        // lines are still summed.
        if (usd.empty()) {
            stat.priced = false;
        } else {
            double v = 0;
            const auto r = std::from_chars(usd.data(), usd.data() + usd.size(), v);
            // The number must fill the whole field, so "1.5x" adds nothing. std::from_chars also
            // reads "nan" and "inf", which would spoil the sum for good, hence the finiteness
            // test.
            if (r.ec == std::errc() && r.ptr == usd.data() + usd.size() && std::isfinite(v)) stat.usd += v;
        }
        const std::string_view outTok = usageTrim(fields[n - 3]);
        qint64 tokens = 0;
        const auto r = std::from_chars(outTok.data(), outTok.data() + outTok.size(), tokens);
        if (r.ec == std::errc() && r.ptr == outTok.data() + outTok.size()) stat.outTok += tokens;
    }
    return out;
}

QCoro::Task<RevCostStats> revCostStats() {
    const QString path = revDataDir() + QStringLiteral("/revision_usage.csv");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) co_return RevCostStats();
    UsageStatsCache& cache = usageStatsCache();
    // Path, size and modification time must all match; a log that has grown by a line is read
    // anew.
    if (cache.path == path && cache.size == info.size() && cache.modified == info.lastModified()) {
        // A copy: co_return of a non-const lvalue moves it out, which would empty the cache.
        const RevCostStats cached = cache.stats;
        co_return cached;
    }
    QFuture<std::optional<RevCostStats>> work = QtConcurrent::run([path]() -> std::optional<RevCostStats> {
        QFile f(path);
        // No value means that the file could not be opened, as opposed to a log without records.
        // Only a real result reaches the cache below, so a failed read is tried again at the next
        // call.
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return revCostStatsOf(f.readAll());
    });
    const std::optional<RevCostStats> stats = co_await work;
    if (!stats) co_return RevCostStats();
    cache = {path, info.size(), info.lastModified(), *stats};
    co_return *stats;
}

QCoro::Task<> revFinalizePartials() {
    if (usageFinalized()) co_return;
    // Set before the work starts, so a second call during the wait returns at once instead of
    // starting a parallel pass over the same files.
    usageFinalized() = true;
    const QString folder = revDataDir() + QStringLiteral("/revision_compare");
    QFuture<void> work = QtConcurrent::run([folder] {
        try {
            usageFinalizeIn(folder);
        } catch (...) {
            // Run files come from elsewhere; what cannot be finished now stays partial.
        }
    });
    co_await work;
}

void revForgetFinalizedForTests() {
    usageFinalized() = false;
}

} // namespace zelvora
