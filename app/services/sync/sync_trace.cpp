/*
 * Builds the readable lines of the sync trace and decides which rounds deserve one. A round runs
 * from begin() through add() and peer() to end(), which joins the collected segments and either
 * writes them or folds the round into running quiet totals. flushQuiet() turns those totals into
 * one summary line and clears them. Finished lines go through emitLine() to the debug log and then
 * to the file. The clock, path, labels and folders come from the replaceable function members, so
 * formatting here depends on what they return.
 */
#include "services/sync/sync_trace.h"

#include "platform/standard_folders.h"
#include "services/sync/win_tier.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace zelvora {

namespace {

// Reads a field as text without throwing on an unexpected shape: a row that is no object, a
// missing key, or a null, boolean, fractional or nested value gives an empty string. The integer
// 42 gives "42".
QString traceJsonText(const nlohmann::ordered_json& row, const char* key) {
    if (!row.is_object()) return {};
    const auto it = row.find(key);
    if (it == row.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    return {};
}

// Built once, on first use. describeRows() falls back to the raw table name for a table that is
// not listed, so a new table still shows up in the trace.
const QHash<QString, QString>& traceTableLabels() {
    static const QHash<QString, QString> labels{
        {QStringLiteral("kqz_paras"), QStringLiteral("paragraph edits")},
        {QStringLiteral("kqz_suggestions"), QStringLiteral("suggestions")},
        {QStringLiteral("kqz_books"), QStringLiteral("books")},
        {QStringLiteral("kqz_folders"), QStringLiteral("folders")},
        {QStringLiteral("kqz_glossary"), QStringLiteral("glossary")},
        {QStringLiteral("lx_sync_rows"), QStringLiteral("lexicon DB rows")},
        {QStringLiteral("sync_marks"), QStringLiteral("highlights/bookmarks")},
        {QStringLiteral("contacts"), QStringLiteral("contacts")},
        {QStringLiteral("contact_groups"), QStringLiteral("contact groups")},
        {QStringLiteral("contact_group_members"), QStringLiteral("group members")},
        {QStringLiteral("agenda_docs"), QStringLiteral("tasks/memos/writings")},
        {QStringLiteral("community_events"), QStringLiteral("community events")},
        {QStringLiteral("holy_day_notes"), QStringLiteral("holy-day notes")},
        {QStringLiteral("sync_members"), QStringLiteral("devices")},
    };
    return labels;
}

} // namespace

SyncTrace::SyncTrace() : _start(QDateTime::currentDateTime()) {}

QString SyncTrace::defaultPath() {
    const QString docs = StandardFolders::documents();
    if (docs.isEmpty()) return {};
    return docs + QStringLiteral("/QRV_sync_trace") + winTierFileSuffix() + QStringLiteral(".log");
}

QString SyncTrace::hm(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Keeps one decimal below 10 KB and none from there up to 1 MB: 1000 gives "1000B", 1536 gives
// "1.5KB", 20480 gives "20KB" and 1572864 gives "1.5MB".
QString SyncTrace::fmtBytes(qint64 n) {
    if (n < 1024) return QString::number(n) + u'B';
    if (n < 1048576) {
        const double kb = double(n) / 1024.0;
        return QString::number(kb, 'f', n < 10240 ? 1 : 0) + QStringLiteral("KB");
    }
    return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral("MB");
}

// Works on the finished text, so the wording built in peer() decides the outcome. "↓0·↑0" does not
// match while "↓3" does; a bracketed part counts unless it is exactly "(0)". The words are matched
// case-sensitively.
bool SyncTrace::notable(const QString& body) {
    static const QRegularExpression pattern(
        QStringLiteral("[↓↑][1-9]|\\((?!0\\))[^)]*\\)|error|오류|badpass|revoked"));
    return pattern.match(body).hasMatch();
}

void SyncTrace::emitLine(const QString& line) {
    debugLog(QStringLiteral("[TRACE] ") + line);
    _write(line);
}

void SyncTrace::event(const QString& kind, const QString& text) {
    emitLine(kind + u' ' + hm(now()) + QStringLiteral(" | ") + text);
}

// Lines are appended in call order on the UI thread; each is small, so the append is done inline.
void SyncTrace::_write(const QString& line) {
    try {
        const QString path = filePath();
        if (path.isEmpty()) return;
        QFileInfo info(path);
        // The size is checked before the append, so the file can pass the limit by the last line
        // written. One older generation is kept.
        if (info.exists() && info.size() > kRotateBytes) {
            const QString old = path + QStringLiteral(".old");
            // QFile::rename does not overwrite an existing file, so the previous ".old" has to go
            // first. If the rename still fails, this line is dropped and the large file stays as
            // it is.
            QFile::remove(old);
            if (!QFile::rename(path, old)) return;
        }
        QFile file(path);
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
        // The line itself carries just a time of day, so the date of writing (yyyy-MM-dd) is put
        // in front.
        const QString stamped = now().toString(Qt::ISODate).left(10) + u' ' + line + u'\n';
        file.write(stamped.toUtf8());
    } catch (const std::exception&) {
    }
}

// Starting a round while another is open discards the segments collected so far; nothing of them
// is written or counted.
void SyncTrace::begin(const QString& kind) {
    _kind = kind;
    _reconnect = false;
    _open = true;
    _parts.clear();
    _start = now();
}

void SyncTrace::add(const QString& segment) {
    if (_open) _parts.append(segment);
}

void SyncTrace::peer(const SyncPeer& peer, const SyncPeerResult& result, qint64 ms) {
    // A skipped exchange leaves no segment and does not touch _okAt, so the gap to the last
    // success keeps growing.
    if (result.note == u"busy" || result.note == u"backoff") return;
    const bool ok = result.status == u"ok";
    QString rows;
    if (ok && (!result.pulledSample.isEmpty() || !result.pushedSample.isEmpty())) {
        const QString in = describeRows(result.pulledSample);
        const QString out = describeRows(result.pushedSample);
        if (!in.isEmpty()) rows += QStringLiteral(" in[") + in + u']';
        if (!out.isEmpty()) rows += QStringLiteral(" out[") + out + u']';
    }
    QString prefix;
    bool reconnect = false;
    if (ok) {
        const QString device = result.deviceId.isEmpty() ? peer.deviceId : result.deviceId;
        const QDateTime at = now();
        const auto seen = _okAt.constFind(device);
        // A device counts as reconnected on its first success since this object was made, or when
        // its last success is more than 60 s old. Devices that sync more often than that never get
        // the prefix again.
        if (seen == _okAt.cend() || seen->msecsTo(at) > 60000) {
            const int pending = result.pulled + result.pushed;
            const QString pendingText = pending != 0 ? QStringLiteral(" · pending ") + QString::number(pending)
                                                     : QStringLiteral(" · nothing pending");
            if (seen == _okAt.cend()) {
                prefix = QStringLiteral("reconnected (first since start)") + pendingText + QStringLiteral(" · ");
            } else {
                const qint64 minutes = seen->secsTo(at) / 60;
                QString gap;
                if (minutes < 60) {
                    gap = QString::number(minutes) + u'm';
                } else {
                    const qint64 hours = minutes / 60;
                    // Whole minutes, rounded down: a gap of 5730 s is 95 minutes and reads "1h
                    // 35m".
                    gap = QString::number(hours) + QStringLiteral("h ") + QString::number(minutes - 60 * hours) + u'm';
                }
                prefix = QStringLiteral("reconnected after ") + gap + pendingText + QStringLiteral(" · ");
            }
            reconnect = true;
        }
        // Stored after the gap was worked out, because inserting replaces the old time and may
        // invalidate the iterator in seen. Failed exchanges do not reach this, so gaps run from
        // success to success.
        _okAt.insert(device, at);
    }
    QString bytes;
    // Left out when nothing moved. The brackets alone would make notable() match, and an idle
    // exchange could then not be folded into the summary.
    if (ok && result.pulled + result.pushed + result.files > 0) {
        bytes = QStringLiteral(" (in ") + fmtBytes(result.bytesIn) + QStringLiteral(" · out ") + fmtBytes(result.bytesOut);
        if (result.files >= 1) bytes += QStringLiteral(" · files ") + QString::number(result.files);
        bytes += u')';
    }
    const QString name = result.peerName.isEmpty() ? peer.name : result.peerName;
    QString segment = prefix + name + u' ' + QString::number(ms) + QStringLiteral("ms ") + result.status;
    if (ok)
        segment += QStringLiteral(" ↓") + QString::number(result.pulled) + QStringLiteral("·↑") +
                   QString::number(result.pushed) + bytes + rows;
    else if (result.note && !result.note->isEmpty())
        segment += u' ' + *result.note;
    if (_open) {
        _parts.append(segment);
        // Set but not cleared here: one reconnected peer marks the whole round, whatever the later
        // peers report.
        if (reconnect) _reconnect = true;
        return;
    }
    begin(QStringLiteral("CONN"));
    // begin() clears the segments and the reconnect mark, so both are filled in after it.
    _parts.append(segment);
    _reconnect = reconnect;
    // begin() set _start to the present, after the exchange had already run, so measuring from it
    // would give about 0 ms. The given duration is used by end() instead, which then resets it for
    // the next round.
    _totalMs = ms;
    end();
}

void SyncTrace::end() {
    _open = false;
    const qint64 total = _totalMs ? *_totalMs : _start.msecsTo(now());
    _totalMs.reset();
    const QString body = _parts.join(QStringLiteral(" → "));
    // Quiet means all three: no notable text, at most 2000 ms and no reconnect. A round of 2001 ms
    // gets its own line even if it moved nothing.
    if (!notable(body) && total <= 2000 && !_reconnect) {
        if (!_quietSince) _quietSince = _start;
        auto kind = std::find_if(_quietKinds.begin(), _quietKinds.end(),
                                 [this](const QPair<QString, int>& k) { return k.first == _kind; });
        if (kind == _quietKinds.end())
            _quietKinds.append({_kind, 1});
        else
            ++kind->second;
        _quietTotalMs += total;
        _quietMaxMs = std::max(_quietMaxMs, total);
        ++_quietRounds;
        // No timer is involved here: the summary is written when a quiet round ends at least 60 s
        // after the first one it covers, or when a flush is forced.
        flushQuiet(false);
        return;
    }
    // Quiet rounds that came earlier are written first, so the trace stays in time order. That
    // summary also calls servedPart(), which leaves the line below with the traffic served since.
    flushQuiet(true);
    const QString tag = _reconnect ? QStringLiteral("ACC") : _kind;
    emitLine(tag + u' ' + hm(_start) + QStringLiteral(" | ") + body + QStringLiteral(" | total ") +
             QString::number(total) + QStringLiteral("ms") + servedPart());
}

void SyncTrace::flushQuiet(bool force) {
    // With no rounds there is nothing to report, and the average below would divide by zero.
    if (_quietRounds == 0 || !_quietSince) return;
    const QDateTime at = now();
    if (!force && _quietSince->msecsTo(at) < 60000) return;
    QStringList kinds;
    for (const auto& [kind, count] : _quietKinds)
        kinds.append(kind + QStringLiteral(" ×") + QString::number(count));
    const qint64 average = std::llround(double(_quietTotalMs) / double(_quietRounds));
    emitLine(QStringLiteral("SUMMARY ") + hm(*_quietSince) + u'~' + hm(at) + QStringLiteral(" | ") +
             kinds.join(QStringLiteral(" · ")) + QStringLiteral(" · no changes · avg ") + QString::number(average) +
             QStringLiteral("ms (max ") + QString::number(_quietMaxMs) + QStringLiteral("ms)") + servedPart());
    // Clearing everything together makes the next quiet round open a new span. A leftover total
    // would distort its average.
    _quietKinds.clear();
    _quietRounds = 0;
    _quietMaxMs = 0;
    _quietTotalMs = 0;
    _quietSince.reset();
}

// The size comes with a leading space so it can be appended straight to a title. Anything that
// cannot be resolved to a local file gives an empty string, and the entry then shows the title
// alone.
QString SyncTrace::_sizeText(const nlohmann::ordered_json& row) const {
    try {
        const QString pkg = traceJsonText(row, "pkg");
        if (pkg.isEmpty()) return {};
        QString path = pkg;
        const QString prefix = QStringLiteral("@@f:");
        // A token holds a kind and a name: "@@f:abc/x.zip" looks up the folder for "abc" and then
        // the file "x.zip" in it. Other values are taken as a path.
        if (pkg.startsWith(prefix)) {
            const QString rest = pkg.mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            if (slash <= 0) return {};
            const QString name = rest.mid(slash + 1);
            // The name comes from a synced row, so it is checked before it becomes part of a local
            // path.
            if (!syncSafeFileName(name)) return {};
            const std::optional<QString> folder = dirFor(rest.left(slash));
            if (!folder) return {};
            path = *folder + u'/' + name;
        }
        const QFileInfo info(path);
        if (!info.isFile()) return {};
        return u' ' + fmtBytes(info.size());
    } catch (const std::exception&) {
        return {};
    }
}

QString SyncTrace::describeRows(const QList<SyncChange>& changes) const {
    if (changes.isEmpty()) return {};
    QStringList order;
    // The hash has no stable order, so order remembers the tables as they first appear. The
    // pointers refer into changes, which outlives them.
    QHash<QString, QList<const SyncChange*>> groups;
    for (const SyncChange& c : changes) {
        if (!groups.contains(c.table)) order.append(c.table);
        groups[c.table].append(&c);
    }
    QStringList texts;
    for (const QString& table : order) {
        const QList<const SyncChange*>& group = groups[table];
        QString text = traceTableLabels().value(table, table) + u' ' + QString::number(group.size());
        const auto deleted = std::count_if(group.begin(), group.end(), [](const SyncChange* c) { return c->op == u"d"; });
        if (deleted >= 1) text += QStringLiteral(" (deleted ") + QString::number(deleted) + u')';
        if (table == u"kqz_paras" || table == u"kqz_suggestions") {
            QStringList labels;
            for (int i = 0; i < std::min<int>(3, int(group.size())); ++i) {
                const SyncChange& c = *group[i];
                QString uid = c.row ? traceJsonText(*c.row, "uid") : QString();
                // A change may carry no row; its record id then supplies the uid, as the part
                // before the first "|".
                if (uid.isEmpty()) uid = c.rid.section(u'|', 0, 0);
                labels.append(paraLabel(uid));
            }
            text += QStringLiteral(": ") + labels.join(QStringLiteral(", "));
            // Names at most three: five edits read "paragraph edits 5: a, b, c +2 more".
            if (group.size() > 3) text += QStringLiteral(" +") + QString::number(group.size() - 3) + QStringLiteral(" more");
        } else if (table == u"kqz_books" || table == u"kqz_folders") {
            QStringList entries;
            for (int i = 0; i < std::min<int>(2, int(group.size())); ++i) {
                const SyncChange& c = *group[i];
                const nlohmann::ordered_json row = c.row.value_or(nlohmann::ordered_json::object());
                QString title = traceJsonText(row, "title_ko").trimmed();
                // Cut after 24 UTF-16 units, so a long title cannot swamp the line.
                if (title.size() > 24) title = title.left(24) + u'…';
                const QString entry = title + _sizeText(row);
                if (!entry.trimmed().isEmpty()) entries.append(entry);
            }
            if (!entries.isEmpty()) {
                text += QStringLiteral(": ") + entries.join(QStringLiteral(", "));
                if (group.size() > 2)
                    text += QStringLiteral(" +") + QString::number(group.size() - 2) + QStringLiteral(" more");
            }
        }
        texts.append(text);
    }
    return texts.join(QStringLiteral(" · "));
}

} // namespace zelvora
