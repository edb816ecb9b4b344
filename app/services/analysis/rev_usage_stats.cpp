#include "services/analysis/rev_usage_stats.h"

#include "services/analysis/rev_engine_call.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent>
#include <optional>

namespace zelvora {

namespace {

bool& usageFinalized() {
    static bool done = false;
    return done;
}

// One RFC 4180 record from `at`; quoted fields may hold commas, doubled quotes and line breaks.
// Older lines wrote the cell quoted but unescaped: a stray quote inside it is kept as text.
bool usageNextRecord(const char* data, qsizetype size, qsizetype& at, QList<QByteArray>& fields) {
    fields.clear();
    if (at >= size) return false;
    QByteArray field;
    bool quoted = false;
    while (at < size) {
        const char c = data[at];
        if (quoted) {
            if (c == '"') {
                if (at + 1 < size && data[at + 1] == '"') {
                    field += '"';
                    at += 2;
                    continue;
                }
                const char next = at + 1 < size ? data[at + 1] : '\n';
                if (next == ',' || next == '\n' || next == '\r') {
                    quoted = false;
                    ++at;
                    continue;
                }
                field += c;
                ++at;
                continue;
            }
            field += c;
            ++at;
            continue;
        }
        if (c == ',') {
            fields.append(field);
            field.clear();
            ++at;
        } else if (c == '\n' || c == '\r') {
            ++at;
            if (c == '\r' && at < size && data[at] == '\n') ++at;
            break;
        } else if (c == '"' && field.isEmpty()) {
            quoted = true;
            ++at;
        } else {
            field += c;
            ++at;
        }
    }
    fields.append(field);
    return true;
}

// A leading apostrophe the writer put before = + - @ is not part of the value.
QByteArray usageUnguard(const QByteArray& field) {
    if (field.size() >= 2 && field[0] == '\'' && QByteArrayView("=+-@").contains(field[1])) return field.mid(1);
    return field;
}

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

QString usageK(double thousands) {
    return QString::number(thousands / 1000.0, 'f', 1) + u'K';
}

void usageFinalizeIn(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return;
    const QString suffix = QStringLiteral(".qrvrev.json.partial");
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString path = info.absoluteFilePath();
        if (!path.endsWith(suffix)) continue;
        const QString final = path.chopped(8);
        if (QFileInfo::exists(final)) {
            QFile::remove(path);
            continue;
        }
        QFile f(path);
        // Run files are small; a huge one is not ours to read.
        if (info.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) continue;
        const nlohmann::ordered_json doc = JsonText::parse(QString::fromUtf8(f.readAll()));
        f.close();
        const nlohmann::ordered_json* usage = JsonText::member(doc, "usage");
        if (!usage || !usage->is_object()) continue;
        const nlohmann::ordered_json* planned = JsonText::member(*usage, "planned");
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
    const RevUsage& u = revUsage();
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
    QHash<QByteArray, qsizetype> index;
    QSet<QByteArray> seen;
    const char* data = log.constData();
    const qsizetype size = log.size();
    qsizetype at = 0;
    QList<QByteArray> fields;
    usageNextRecord(data, size, at, fields); // header
    while (usageNextRecord(data, size, at, fields)) {
        if (fields.size() < 9) continue;
        // An older line whose cell held commas: the six number and reason columns are the last ones.
        const qsizetype n = fields.size();
        QByteArray cell = fields[2];
        for (qsizetype i = 3; i < n - 6; ++i)
            cell += ',' + fields[i];
        const QByteArray model = usageUnguard(fields[1]);
        cell = usageUnguard(cell);
        cell.replace('"', QByteArray());
        if (cell.endsWith(" json") || cell.endsWith(" fix")) cell.chop(cell.endsWith(" fix") ? 4 : 5);
        auto it = index.constFind(model);
        if (it == index.constEnd()) {
            it = index.insert(model, out.size());
            out.append({QString::fromUtf8(model), RevCostStat()});
        }
        RevCostStat& stat = out[*it].second;
        QByteArray key = model;
        key += '|';
        key += fields[0].left(10);
        key += '|';
        key += cell;
        if (!seen.contains(key)) {
            seen.insert(key);
            ++stat.cells;
        }
        const QByteArray usd = fields[n - 1].trimmed();
        if (usd.isEmpty()) {
            stat.priced = false;
        } else {
            bool ok = false;
            const double v = usd.toDouble(&ok);
            if (ok && std::isfinite(v)) stat.usd += v;
        }
        bool ok = false;
        const qint64 outTok = fields[n - 3].trimmed().toLongLong(&ok);
        if (ok) stat.outTok += outTok;
    }
    return out;
}

QCoro::Task<RevCostStats> revCostStats() {
    const QString path = revDataDir() + QStringLiteral("/revision_usage.csv");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) co_return RevCostStats();
    UsageStatsCache& cache = usageStatsCache();
    if (cache.path == path && cache.size == info.size() && cache.modified == info.lastModified()) co_return cache.stats;
    QFuture<std::optional<RevCostStats>> work = QtConcurrent::run([path]() -> std::optional<RevCostStats> {
        QFile f(path);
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
