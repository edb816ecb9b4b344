/*
 * Keeps a ledger of finance entries, key/value settings, campaigns and channels in the workspace
 * database, mirrored in memory. Reads answer from the mirror; writes go to the database first,
 * then either patch the settings map or run a full reload, and end in `changed`. A reload reads
 * settings, then entries, then posts the recurring entries due up to today, which needs both
 * already in memory. Recurring posts carry ids derived from origin and day, plus a skip list, so
 * reloading does not post a day twice. Receipts are copied into the workspace on a worker thread,
 * separately from the entry that will name them.
 */
#include "repositories/biz_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora {

// The object is allocated once and not deleted, so no destructor runs at exit while other static
// objects may still refer to it.
BizRepository& BizRepository::instance() {
    static BizRepository* repository = new BizRepository();
    return *repository;
}

// Runs before each write as well as on reload, because the database behind `database()` can change
// between calls. Every statement is harmless to repeat: tables are created only if absent and
// columns added only if missing.
void BizRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS biz_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS finance_entries (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', "
        "kind TEXT NOT NULL DEFAULT 'expense', category TEXT NOT NULL DEFAULT '', amount INTEGER NOT NULL DEFAULT 0, "
        "memo TEXT NOT NULL DEFAULT '', account_id TEXT NOT NULL DEFAULT '', campaign_id TEXT NOT NULL DEFAULT '', "
        "channel_id TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT 'manual', "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table untouched, so columns that came after
    // the first layout are compared with the real table and added one by one. A new database takes
    // the same route, since the CREATE statement above does not list them.
    const QStringList present = db.columnNames(QStringLiteral("finance_entries"));
    // The receipts column holds a JSON list, so its empty value is an empty list.
    const QPair<const char*, const char*> later[] = {{"fund_account", "''"},
                                                     {"receipts_json", "'[]'"},
                                                     {"repeat_rule", "''"},
                                                     {"repeat_until", "''"},
                                                     {"series_id", "''"}};
    // SQLite accepts a NOT NULL column in ALTER TABLE only with a non-null default; that default
    // is also what rows already in the table read back.
    for (const auto& [name, empty] : later)
        if (!present.contains(QString::fromLatin1(name)))
            db.exec(QStringLiteral("ALTER TABLE finance_entries ADD COLUMN %1 TEXT NOT NULL DEFAULT %2")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(empty)));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_campaigns (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
        "objective TEXT NOT NULL DEFAULT '', audience TEXT NOT NULL DEFAULT '', strategy TEXT NOT NULL DEFAULT '', "
        "channels_json TEXT NOT NULL DEFAULT '[]', start_date TEXT NOT NULL DEFAULT '', end_date TEXT NOT NULL DEFAULT '', "
        "budget INTEGER NOT NULL DEFAULT 0, kpi TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'planned', "
        "notes TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_channels (id TEXT PRIMARY KEY, kind TEXT NOT NULL DEFAULT 'sns', "
        "platform TEXT NOT NULL DEFAULT '', handle TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '', "
        "owner TEXT NOT NULL DEFAULT '', followers INTEGER NOT NULL DEFAULT 0, monthly_budget INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'active', notes TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
        "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_activities (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', "
        "title TEXT NOT NULL DEFAULT '', campaign_id TEXT NOT NULL DEFAULT '', channel_id TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'planned', cost INTEGER NOT NULL DEFAULT 0, reach INTEGER NOT NULL DEFAULT 0, "
        "leads INTEGER NOT NULL DEFAULT 0, result TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
}

namespace {

const QString kBizAccountsKey = QStringLiteral("fin_accounts_custom");
// Followed by a series id, which is the id of the origin entry; the value is a JSON list of day
// keys, for example ["2026-03-01"], on which that series must not post.
const QString kBizSkipPrefix = QStringLiteral("recur_skip_");
// Followed by an entry kind, so each kind has its own list: custom_cat_income, custom_cat_expense.
const QString kBizCategoryPrefix = QStringLiteral("custom_cat_");

// A JSON value's text form as a list element: texts as they are, anything else as written.
QString bizJsonElementText(const QJsonValue& v) {
    // Lists may hold other types than text, and an element must not vanish for that: 5 becomes
    // "5", true becomes "true", and a nested list becomes its compact JSON.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON numbers arrive as doubles. Whole ones below 9.0e15, where a double still holds each
        // integer exactly, are written without exponent or decimals: 1200000.0 gives "1200000".
        // The rest get 17 digits, enough to restore the same double.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// The elements of a JSON list as texts; anything but a list gives none.
QStringList bizJsonTextList(const QString& text) {
    // Text that is empty or not valid JSON parses to a null document, which is not an array, so a
    // missing setting and a damaged one both read as an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) return {};
    QStringList out;
    const QJsonArray array = doc.array();
    out.reserve(array.size());
    for (const QJsonValue& v : array) out.append(bizJsonElementText(v));
    return out;
}

QString bizJsonListText(const QStringList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// Any other rule text produces no occurrences, so an entry with an unknown rule stays in the
// ledger as a single entry.
bool bizKnownRule(const QString& rule) {
    return rule == QLatin1String("weekly") || rule == QLatin1String("monthly") || rule == QLatin1String("yearly");
}

// An origin has a rule and no series. The rows posted from it have the reverse, an empty rule and
// the origin's id as series, so a posted row can't start a series of its own.
bool bizIsOrigin(const FinanceEntry& e) {
    return !e.repeat.isEmpty() && e.seriesId.isEmpty();
}

} // namespace

// Milliseconds plus ten random hex digits, as in fin-1770000000000-0a1b2c3d4e. The random part
// keeps two ids made in the same millisecond apart.
QString BizRepository::newId(const QString& prefix) {
    return prefix + QLatin1Char('-') + QString::number(nowMicros() / 1000) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(5).toHex());
}

// The id depends on nothing but the origin and the day, so posting the same occurrence again
// yields the same primary key and INSERT OR IGNORE drops it. Changing the separator, the hash or
// the length of 20 would make existing rows unrecognisable by id.
QString BizRepository::occurrenceId(const QString& originId, const QString& dayKey) {
    const QByteArray digest = crypto::sha256((originId + QLatin1Char('|') + dayKey).toUtf8());
    return QStringLiteral("fin-") + QString::fromLatin1(digest.toHex().left(20));
}

// Produces the YYYY-MM-DD key used for entry dates, skip lists and occurrence ids; these are
// compared as text, so the zero padding must stay. An invalid date has all parts zero and gives
// "0000-00-00".
QString BizRepository::_ymd(const QDate& date) {
    // Plans and postings make thousands of keys at a time: no format parsing per key.
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Only years of four digits fit the fixed ten-character layout below; the others take the
    // slower formatting.
    if (y < 0 || y > 9999) {
        return QStringLiteral("%1-%2-%3")
            .arg(y, 4, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(d, 2, 10, QLatin1Char('0'));
    }
    // Each digit is cut out by division: for 2026, 2026/1000 is 2, 2026/100%10 is 0, 2026/10%10 is
    // 2 and 2026%10 is 6.
    const char16_t key[10] = {char16_t(u'0' + y / 1000),     char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                              char16_t(u'0' + y % 10),       u'-',                          char16_t(u'0' + m / 10),
                              char16_t(u'0' + m % 10),       u'-',                          char16_t(u'0' + d / 10),
                              char16_t(u'0' + d % 10)};
    // The array has no terminating zero, so the length has to be passed.
    return QString(reinterpret_cast<const QChar*>(key), 10);
}

// --- row decoding ---------------------------------------------------------------------------

QString BizRepository::_s(const QVariant& value) {
    // A null column and an empty text are the same to the decoders, which then apply their own
    // defaults.
    if (value.isNull()) return {};
    return value.toString();
}

// Turns whatever type a column holds into a whole number, with 0 for anything that can't be read
// as one. SQLite columns may hold other types than declared, so an amount can arrive as a real or
// a text.
qint64 BizRepository::_i(const QVariant& value) {
    if (value.isNull()) return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Values above the signed maximum would turn negative in the cast, so they count as 0.
        return u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Outside the 64-bit range a conversion is undefined: such a value counts as no amount.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
        // Fractions are cut toward zero: 12.7 gives 12 and -12.7 gives -12.
        return static_cast<qint64>(std::trunc(d));
    }
    default: {
        bool ok = false;
        // Text must be a plain decimal integer once trimmed: " 1200 " gives 1200, while "12.5" or
        // "1,200" fails to parse and gives 0.
        const qint64 v = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? v : 0;
    }
    }
}

QStringList BizRepository::_receipts(const QVariant& value) {
    const QString text = _s(value);
    // The two common empty forms return before any JSON parsing.
    if (text.isEmpty() || text == QLatin1String("[]")) return {};
    QStringList out = bizJsonTextList(text);
    // Kept relative to the workspace; held as the file on this device where it is there.
    for (QString& r : out)
        if (!r.isEmpty() && !QDir::isAbsolutePath(r)) r = receiptReal(r);
    return out;
}

// The order here is a contract: bizDecodeEntry addresses columns by these positions and
// _readEntries treats position 11, the receipts, specially. A new column belongs at the end, with
// a matching line in the decoder.
const QStringList& BizRepository::entryColumns() {
    static const QStringList columns = {
        QStringLiteral("id"),           QStringLiteral("date"),          QStringLiteral("kind"),
        QStringLiteral("category"),     QStringLiteral("amount"),        QStringLiteral("memo"),
        QStringLiteral("account_id"),   QStringLiteral("campaign_id"),   QStringLiteral("channel_id"),
        QStringLiteral("source"),       QStringLiteral("fund_account"),  QStringLiteral("receipts_json"),
        QStringLiteral("repeat_rule"),  QStringLiteral("repeat_until"),  QStringLiteral("series_id")};
    return columns;
}

namespace {

// One decoding for every source of rows: `text` gives a column by _s, `value` as stored.
template <class TextAt, class ValueAt> FinanceEntry bizDecodeEntry(const TextAt& text, const ValueAt& value) {
    FinanceEntry e;
    e.id = text(0);
    e.date = text(1);
    e.kind = text(2);
    // An empty kind or source takes the same default the table declares, so rows that hold an
    // explicit empty text decode like those that took the default.
    if (e.kind.isEmpty()) e.kind = QStringLiteral("expense");
    e.category = text(3);
    // Amount and receipts are read through `value`, since _i needs the stored type and _receipts
    // takes a variant; the rest are plain text.
    e.amount = BizRepository::_i(value(4));
    e.memo = text(5);
    e.accountId = text(6);
    e.campaignId = text(7);
    e.channelId = text(8);
    e.source = text(9);
    if (e.source.isEmpty()) e.source = QStringLiteral("manual");
    e.fundAccount = text(10);
    e.receipts = BizRepository::_receipts(value(11));
    e.repeat = text(12);
    e.repeatUntil = text(13);
    e.seriesId = text(14);
    return e;
}

} // namespace

FinanceEntry BizRepository::decodeEntry(const QVariantList& v) {
    // A list shorter than the column list is allowed: missing positions read as null and end up as
    // empty texts, zero or the decoder's defaults.
    const auto at = [&v](int i) { return i < v.size() ? v.at(i) : QVariant(); };
    return bizDecodeEntry([&](int i) { return _s(at(i)); }, at);
}

// Reads the whole ledger, newest date first, with creation time and then row id breaking ties so
// that entries of one day keep a stable order. Rows are decoded straight from the cursor through
// the decoder that decodeEntry also uses.
QList<FinanceEntry> BizRepository::_readEntries(Database& db) const {
    QList<FinanceEntry> out;
    QList<int> index;
    db.forEach(QStringLiteral("SELECT * FROM finance_entries ORDER BY date DESC, created_at DESC, rowid DESC"), {},
               [&](const SqlCursor& row) {
                   // Column positions are looked up by name once, on the first row, because SELECT
                   // * follows the table's layout and not entryColumns. In a table made by
                   // ensureTables, created_at and updated_at come before the added columns, so
                   // fund_account is entry column 10 but table column 12.
                   if (index.isEmpty()) {
                       QHash<QString, int> byName;
                       for (int i = 0; i < row.columnCount(); ++i) byName.insert(row.columnName(i), i);
                       // A column the table lacks maps to -1 and reads as empty below.
                       for (const QString& c : entryColumns()) index.append(byName.value(c, -1));
                   }
                   const auto text = [&](int k) {
                       const int i = index[k];
                       // A null column reads as an empty text already.
                       return i < 0 ? QString() : row.text(i);
                   };
                   const auto value = [&](int k) {
                       const int i = index[k];
                       if (i < 0) return QVariant();
                       // Most entries have no receipts: their empty list read without a string of its own.
                       static const QVariant noReceipts(QStringLiteral("[]"));
                       // Compares the raw bytes, so the usual empty list costs neither a string
                       // nor a new variant; _receipts then returns at once on that text.
                       if (k == 11 && row.utf8(i) == QByteArrayView("[]")) return noReceipts;
                       return row.value(i);
                   };
                   out.append(bizDecodeEntry(text, value));
               });
    return out;
}

namespace {

// The day of a date that is a day alone ("2026-03-01"), read by hand: the date-time parser took
// near a third of a pass over the ledger. Anything else is invalid here.
QDate bizPlainDay(const QString& text) {
    // The length and both dashes are checked first, so a date followed by a time, or "2026-3-1",
    // is refused here.
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')) return {};
    int parts[3] = {0, 0, 0};
    const std::pair<int, int> spans[] = {{0, 4}, {5, 2}, {8, 2}};
    for (int p = 0; p < 3; ++p)
        for (int i = spans[p].first; i < spans[p].first + spans[p].second; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9') return {};
            // Builds the number digit by digit: "2026" goes 2, 20, 202, 2026.
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    // QDate itself refuses impossible days: 2026-02-30 passes the digit checks and still comes out
    // invalid.
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

// The one place that replaces the ledger in memory, so that what is derived from it stays in step:
// the generation number, which outdates the plans cached by recurringUpcoming, and the gists, one
// per entry in the same order.
void BizRepository::_setEntries(QList<FinanceEntry> entries) {
    _entries = std::move(entries);
    ++_entriesGeneration;
    _gists.clear();
    _gists.reserve(size_t(_entries.size()));
    _gistCategories.clear();
    QHash<QString, qint32> categories;
    for (const FinanceEntry& e : std::as_const(_entries)) {
        auto at = categories.constFind(e.category);
        // Each distinct category is stored once and gists refer to it by position. For categories
        // rent, food, rent the list becomes rent, food and the gists hold 0, 1, 0.
        if (at == categories.constEnd()) {
            at = categories.insert(e.category, qint32(_gistCategories.size()));
            _gistCategories << e.category;
        }
        _gists.push_back({e.amount, bizPlainDay(e.date), *at, e.kind == QLatin1String("income"), e.isForecast()});
    }
}

// --- reload and writes ----------------------------------------------------------------------

QString BizRepository::_workspaceKey() {
    // The database path identifies the workspace; an empty key means that no session database is
    // open.
    return hasSessionDatabase() ? database().path() : QString();
}

QDate BizRepository::_today() const {
    // The override, when set, stands in for the real date, and both posting and planning go
    // through here.
    return _todayOverride.value_or(QDate::currentDate());
}

void BizRepository::reload() {
    // A reload requested while one is running, for instance from the hook in _reloadOnce, is not
    // nested. It leaves a mark, and the outer loop makes another full pass so that the later
    // request still sees fresh data.
    if (_reloading) {
        _reloadAgain = true;
        return;
    }
    _reloading = true;
    // From the first reload on, _onWorkspaceNotified may act on a change of workspace.
    _listening = true;
    do {
        _reloadAgain = false;
        _reloadOnce();
    } while (_reloadAgain);
    // Cleared before the signal, so a listener that calls reload() gets a pass of its own. The
    // signal goes out after a failed pass too, because _reloadOnce logs standard exceptions and
    // does not pass them on.
    _reloading = false;
    emit changed();
}

void BizRepository::reloadIfStale() {
    // A new day counts as stale even if no data changed, since recurring entries may have fallen
    // due. The other reasons are no successful load yet, a workspace notification since the last
    // one, or another database path.
    if (!_loaded || _rebound || _loadedOn != _today() || _workspaceKey() != _workspaceId) reload();
}

// One pass from database to memory. The order matters: tables before reads, settings before
// posting because the skip lists live there, entries before posting because origins and already
// posted days are taken from them.
void BizRepository::_reloadOnce() {
    try {
        Database& db = database().sql();
        ensureTables(db);
        _workspaceId = _workspaceKey();
        QHash<QString, QString> settings;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT key, value FROM biz_settings")))
            settings.insert(_s(row.value(QStringLiteral("key"))), _s(row.value(QStringLiteral("value"))));
        // The map is filled aside and then moved in, so a query that throws halfway leaves the
        // previous settings whole. Campaigns and channels below are handled the same way.
        _settings = std::move(settings);
        if (_duringReload) {
            // The hook is detached before it is called, so it runs once even if it asks for
            // another reload.
            const auto hook = std::move(_duringReload);
            _duringReload = nullptr;
            hook();
        }
        _setEntries(_readEntries(db));
        std::exception_ptr postingFailed;
        int posted = 0;
        try {
            posted = _postRecurring(db);
        } catch (const std::exception&) {
            // Rows inserted before the failing one are committed: show them.
            postingFailed = std::current_exception();
            // Any count above zero will do here; it forces the second read of the ledger below.
            posted = 1;
        }
        // Newly posted rows are read back from the database and not appended by hand, which gives
        // them their sorted place and rebuilds the gists.
        if (posted > 0) _setEntries(_readEntries(db));
        // Held back until the ledger has been refreshed; the outer handler then logs it, and
        // campaigns, channels and the load marks keep their earlier values.
        if (postingFailed) std::rethrow_exception(postingFailed);
        QList<MktCampaign> campaigns;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM mkt_campaigns ORDER BY start_date DESC, name")))
            campaigns.append({_s(row.value(QStringLiteral("id"))), _s(row.value(QStringLiteral("name")))});
        _campaigns = std::move(campaigns);
        QList<MktChannel> channels;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM mkt_channels ORDER BY kind, platform")))
            channels.append({_s(row.value(QStringLiteral("id"))), _s(row.value(QStringLiteral("platform"))),
                             _s(row.value(QStringLiteral("handle")))});
        _channels = std::move(channels);
        // Reached only when the whole pass worked. After a failed first load _loaded stays false,
        // so reloadIfStale tries again.
        _loaded = true;
        _rebound = false;
        _loadedOn = _today();
    } catch (const std::exception& e) {
        debugLog("BIZ", QStringLiteral("BizRepository.reload failed: ") + QString::fromUtf8(e.what()));
    }
}

void BizRepository::_onWorkspaceNotified() {
    // Marked even when nothing is reloaded now: if the path is unchanged, the next reloadIfStale
    // still refreshes. A repository that has not loaded yet is left to load when first asked.
    _rebound = true;
    if (!_listening || !_loaded) return;
    if (_workspaceKey() != _workspaceId) reload();
}

// Inserts an entry or replaces the one with the same id, reloads, and returns the id, which is new
// when the given one was empty. Saving an origin with a past date therefore also posts its due
// occurrences before this returns.
QString BizRepository::saveEntry(const FinanceEntry& entry) {
    Database& db = database().sql();
    ensureTables(db);
    if (!entry.id.isEmpty()) {
        for (const FinanceEntry& old : std::as_const(_entries)) {
            if (old.id != entry.id) continue;
            // Moving a posted occurrence to another day frees its old day, which the reload below
            // would see as not yet posted. If the entry of 2026-03-01 moves to 2026-03-03,
            // 2026-03-01 goes on the skip list, and that must happen before the reload.
            if (!old.seriesId.isEmpty() && old.date != entry.date) _skipRecur(db, old.seriesId, old.date);
            break;
        }
    }
    const QString id = entry.id.isEmpty() ? newId(QStringLiteral("fin")) : entry.id;
    db.exec(QStringLiteral("INSERT OR REPLACE INTO finance_entries (id, date, kind, category, amount, memo, account_id, "
                           "campaign_id, channel_id, source, fund_account, receipts_json, repeat_rule, repeat_until, "
                           "series_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)"),
            {id, entry.date, entry.kind, entry.category, QVariant::fromValue<qint64>(entry.amount), entry.memo,
             entry.accountId, entry.campaignId, entry.channelId, entry.source, entry.fundAccount,
             bizJsonListText(_storedReceipts(entry.receipts)), entry.repeat, entry.repeatUntil, entry.seriesId});
    reload();
    return id;
}

void BizRepository::deleteEntry(const QString& id) {
    Database& db = database().sql();
    ensureTables(db);
    for (const FinanceEntry& old : std::as_const(_entries)) {
        if (old.id != id) continue;
        // Without this the deleted occurrence would be posted again by the reload below. Deleting
        // an origin needs no skip: its rule goes with it, and the rows already posted remain as
        // entries.
        if (!old.seriesId.isEmpty()) _skipRecur(db, old.seriesId, old.date);
        break;
    }
    db.exec(QStringLiteral("DELETE FROM finance_entries WHERE id = ?"), {id});
    reload();
}

void BizRepository::setSetting(const QString& key, const QString& value) {
    Database& db = database().sql();
    ensureTables(db);
    db.exec(QStringLiteral("INSERT OR REPLACE INTO biz_settings (key, value) VALUES (?, ?)"), {key, value});
    // Done after the database write, so a write that throws leaves memory as it was. No reload is
    // needed, because a setting changes nothing in the ledger held here.
    _settings.insert(key, value);
    emit changed();
}

std::optional<MktCampaign> BizRepository::campaignById(const QString& id) const {
    for (const MktCampaign& c : _campaigns)
        if (c.id == id) return c;
    return std::nullopt;
}

std::optional<MktChannel> BizRepository::channelById(const QString& id) const {
    for (const MktChannel& c : _channels)
        if (c.id == id) return c;
    return std::nullopt;
}

// --- settings, fund accounts and categories -------------------------------------------------

QStringList BizRepository::_jsonTexts(const QString& key) const {
    return bizJsonTextList(_settings.value(key));
}

QString BizRepository::currency() const {
    return _settings.value(QStringLiteral("currency"), QStringLiteral("USD"));
}

namespace {
bool bizFxCodeShape(const QString& code) {
    // Exactly three capital letters A to Z; callers bring the text to upper case first.
    if (code.size() != 3) return false;
    for (QChar c : code)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return false;
    return true;
}

QString bizFxRatesJson(const QMap<QString, double>& rates) {
    QJsonObject o;
    // JSON has no form for infinity or NaN, and Qt would write null, which _jsonRates refuses
    // along with all other rates of the object. Such a rate is left out instead.
    for (auto it = rates.cbegin(); it != rates.cend(); ++it)
        if (std::isfinite(it.value())) o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

QStringList BizRepository::fxCodes() const {
    const QJsonDocument doc = QJsonDocument::fromJson(_settings.value(QStringLiteral("fx_codes")).toUtf8());
    QStringList out;
    // Rows synced from elsewhere may hold numbers or odd texts: only three-letter codes count.
    for (const QJsonValue& v : doc.array()) {
        // Stored codes are tidied before the check: " eur" becomes "EUR", a number gives an empty
        // text and is dropped, and a repeated code keeps its first place.
        const QString code = v.toString().trimmed().toUpper();
        if (bizFxCodeShape(code) && !out.contains(code)) out.append(code);
    }
    // A list with no usable code falls back to these six, so callers don't get an empty list.
    if (out.isEmpty())
        out = {QStringLiteral("USD"), QStringLiteral("AUD"), QStringLiteral("KRW"), QStringLiteral("CNY"),
               QStringLiteral("EUR"), QStringLiteral("JPY")};
    return out;
}

// Reads an object of rates as all or nothing: one value that is not a finite number makes the
// result empty, so {"EUR":0.92,"JPY":"150"} gives no rates at all. Empty text counts as an empty
// object.
QMap<QString, double> BizRepository::_jsonRates(const QString& text) {
    const QString stored = text.isEmpty() ? QStringLiteral("{}") : text;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    QMap<QString, double> out;
    const QJsonObject o = doc.object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (!it.value().isDouble() || !std::isfinite(it.value().toDouble())) return {};
        out.insert(it.key(), it.value().toDouble());
    }
    return out;
}

QMap<QString, double> BizRepository::fxManual() const {
    // Defaults first, then stored rates over them. With {"EUR":0.9,"USD":2} stored, EUR becomes
    // 0.9, the other defaults stay, and USD returns to 1 because it is set last.
    QMap<QString, double> out{{QStringLiteral("USD"), 1},    {QStringLiteral("AUD"), 1.5},
                              {QStringLiteral("KRW"), 1400}, {QStringLiteral("CNY"), 7.2},
                              {QStringLiteral("EUR"), 0.92}, {QStringLiteral("JPY"), 150}};
    const QMap<QString, double> stored = _jsonRates(_settings.value(QStringLiteral("fx_manual")));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) out.insert(it.key(), it.value());
    out.insert(QStringLiteral("USD"), 1);
    return out;
}

QMap<QString, double> BizRepository::fxLive() const {
    return _jsonRates(_settings.value(QStringLiteral("fx_live")));
}

QString BizRepository::fxLiveAt() const {
    return _settings.value(QStringLiteral("fx_live_at"));
}

QString BizRepository::fxLiveSource() const {
    return _settings.value(QStringLiteral("fx_live_src"));
}

// A list that names a code and a rate object that lacks it must never be what a crash leaves:
// the keys go in one transaction, and listeners hear each key as before.
void BizRepository::_setSettings(const QList<std::pair<QString, QString>>& values) {
    Database& db = database().sql();
    ensureTables(db);
    db.transaction([&] {
        for (const auto& [key, value] : values)
            db.exec(QStringLiteral("INSERT OR REPLACE INTO biz_settings (key, value) VALUES (?, ?)"), {key, value});
    });
    // Memory and signals follow only after the transaction has ended. At the first signal the map
    // does not yet hold the later keys of the list, so a listener that needs several of them
    // should wait for the last signal.
    for (const auto& [key, value] : values) {
        _settings.insert(key, value);
        emit changed();
    }
}

void BizRepository::saveFx(const QStringList& codes, const QMap<QString, double>& rates) {
    QJsonArray list;
    for (const QString& c : codes) list.append(c);
    // Starts from the rates in force, so those not passed in are kept, including rates for codes
    // that are no longer listed.
    QMap<QString, double> manual = fxManual();
    for (auto it = rates.cbegin(); it != rates.cend(); ++it) manual.insert(it.key(), it.value());
    manual.insert(QStringLiteral("USD"), 1);
    _setSettings({{QStringLiteral("fx_codes"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))},
                  {QStringLiteral("fx_manual"), bizFxRatesJson(manual)}});
}

void BizRepository::saveFxLive(const QMap<QString, double>& rates, const QString& at, const QString& source) {
    // Unlike saveFx, this replaces the earlier live rates whole; rates, time and source go
    // together so that the time can't belong to another set of rates.
    _setSettings({{QStringLiteral("fx_live"), bizFxRatesJson(rates)},
                  {QStringLiteral("fx_live_at"), at},
                  {QStringLiteral("fx_live_src"), source}});
}

qint64 BizRepository::openingBalance() const {
    bool ok = false;
    // Missing text, or text that is not a whole number, counts as a balance of 0.
    const qint64 v = _settings.value(QStringLiteral("opening_balance")).trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

int BizRepository::revenueStartYear() const {
    bool ok = false;
    const int v = _settings.value(QStringLiteral("revenue_start_year")).trimmed().toInt(&ok, 10);
    return ok ? v : 2026;
}

QList<FundAccount> BizRepository::customFundAccounts() const {
    // Elements that are not objects are passed over, and a missing or damaged setting gives no
    // custom accounts.
    const QJsonDocument doc = QJsonDocument::fromJson(_settings.value(kBizAccountsKey).toUtf8());
    QList<FundAccount> out;
    if (!doc.isArray()) return out;
    for (const QJsonValue& v : doc.array())
        if (v.isObject()) out.append(FundAccount::fromMap(v.toObject().toVariantMap()));
    return out;
}

QList<FundAccount> BizRepository::fundAccounts() const {
    QList<FundAccount> out;
    // The built-in accounts use one word as both id and type and have an empty name. They come
    // first, so fundAccountById finds them before a custom account with the same id.
    for (const char* id : {"card", "loan", "bank"}) out.append({QString::fromLatin1(id), {}, QString::fromLatin1(id)});
    out.append(customFundAccounts());
    return out;
}

std::optional<FundAccount> BizRepository::fundAccountById(const QString& id) const {
    for (const FundAccount& a : fundAccounts())
        if (a.id == id) return a;
    return std::nullopt;
}

namespace {
QString bizAccountsText(const QList<FundAccount>& accounts) {
    QJsonArray array;
    for (const FundAccount& a : accounts) array.append(a.toMap());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
} // namespace

QString BizRepository::addFundAccount(const QString& name, const QString& type) {
    const QString trimmed = name.trimmed();
    QList<FundAccount> custom = customFundAccounts();
    // A name already in use returns the existing account's id and stores nothing; its type is kept
    // even if another was passed.
    for (const FundAccount& a : std::as_const(custom))
        if (a.name == trimmed) return a.id;
    const FundAccount added{newId(QStringLiteral("facc")), trimmed, type};
    custom.append(added);
    setSetting(kBizAccountsKey, bizAccountsText(custom));
    return added.id;
}

void BizRepository::removeFundAccount(const QString& id) {
    QList<FundAccount> custom = customFundAccounts();
    // Only the custom list is searched, so passing "card", "loan" or "bank" does not remove the
    // built-in account. Entries that refer to a removed account are not changed.
    custom.removeIf([&id](const FundAccount& a) { return a.id == id; });
    setSetting(kBizAccountsKey, bizAccountsText(custom));
}

QStringList BizRepository::customCategories(const QString& kind) const {
    return _jsonTexts(kBizCategoryPrefix + kind);
}

QStringList BizRepository::categoriesFor(const QString& kind) const {
    // Every kind other than income gets the expense set. Custom categories follow in the order
    // they were added.
    QStringList out = kind == QLatin1String("income")
                          ? QStringList{QStringLiteral("fundraising"), QStringLiteral("charity_event"),
                                        QStringLiteral("contribution_saving")}
                          : QStringList{QStringLiteral("feast_contribution"), QStringLiteral("huququllah")};
    out.append(customCategories(kind));
    return out;
}

void BizRepository::addCustomCategory(const QString& kind, const QString& text) {
    const QString trimmed = text.trimmed();
    // Checked against built-in and custom names together, case-sensitively, so the stored list
    // gains no duplicate of either.
    if (trimmed.isEmpty() || categoriesFor(kind).contains(trimmed)) return;
    QStringList custom = customCategories(kind);
    custom.append(trimmed);
    setSetting(kBizCategoryPrefix + kind, bizJsonListText(custom));
}

void BizRepository::removeCustomCategory(const QString& kind, const QString& text) {
    QStringList custom = customCategories(kind);
    custom.removeAll(text);
    setSetting(kBizCategoryPrefix + kind, bizJsonListText(custom));
}

// --- recurrence -----------------------------------------------------------------------------

namespace {

// Upper bound on the occurrence number of a series, counted from its origin and not per call.
constexpr int kMaxOccurrences = 2000;

int& occurrenceCapValue() {
    static int cap = kMaxOccurrences;
    return cap;
}

} // namespace

void BizRepository::setOccurrenceCapForTests(int cap) {
    // Any value below 1 restores the default. The cap is shared by the whole process, and
    // recurringUpcoming compares it so that a change outdates its cached plans.
    occurrenceCapValue() = cap < 1 ? kMaxOccurrences : cap;
}

int BizRepository::occurrenceCap() {
    return occurrenceCapValue();
}

// Lists the dates of a series after its origin: n = 1 is the first repeat, and the origin's own
// day is not included. `limit` and the entry's end date are inclusive, `from` is exclusive. An
// unreadable start date or unknown rule gives an empty list; an unreadable or empty end date means
// no end.
QList<BizRepository::Occurrence> BizRepository::_occurrences(const FinanceEntry& origin, const QDate& limit,
                                                             const std::optional<QDate>& from) {
    QList<Occurrence> out;
    const QDate start = QDate::fromString(origin.date, Qt::ISODate);
    if (!start.isValid() || !bizKnownRule(origin.repeat)) return out;
    const QDate end = QDate::fromString(origin.repeatUntil, Qt::ISODate);
    const int cap = occurrenceCap();
    int first = 1;
    // Occurrences before `from` are never yielded: start at the last one that may still be on
    // or before it, so an old origin costs little for the plans of the coming year.
    if (from && from->isValid() && *from > start) {
        if (origin.repeat == QLatin1String("weekly")) {
            // Start 2026-03-01 and from 2026-03-20 are 19 days apart, 19/7 is 2, and repeat 2
            // falls on 2026-03-15. The loop drops that one and yields 2026-03-22. The bound of cap
            // + 1 keeps the number within int and makes the loop end at once for a series past its
            // cap.
            first = static_cast<int>(std::min<qint64>(start.daysTo(*from) / 7, cap + 1));
        } else {
            const BizEra& era = bizEra();
            // Months are counted in the era's own calendar, 19 to a year. Two years and two months
            // apart gives 2*19+2 = 40 monthly steps, or 40/19 = 2 yearly ones.
            const qint64 months = qint64(era.yearOf(*from) - era.yearOf(start)) * 19 + era.monthOf(*from) - era.monthOf(start);
            const qint64 steps = origin.repeat == QLatin1String("yearly") ? months / 19 : months;
            first = static_cast<int>(std::min<qint64>(steps, cap + 1));
        }
        // A yearly series less than a year old gives 0 steps, and 0 would stand for the origin
        // itself.
        first = std::max(first, 1);
    }
    const bool weekly = origin.repeat == QLatin1String("weekly");
    const RecurAnchor anchor = weekly ? RecurAnchor{start} : recurAnchor(start);
    for (int n = first; n <= cap; ++n) {
        // Each date is computed from the start and not from the date before it, so a shift in one
        // occurrence does not carry over to the next.
        const QDate d = weekly ? start.addDays(7LL * n) : recurNth(anchor, origin.repeat, n);
        // Dates rise with n, so the first one past a bound ends the search.
        if (d > limit) break;
        if (end.isValid() && d > end) break;
        if (!from || d > *from) out.append({d, n});
    }
    return out;
}

QStringList BizRepository::_recurSkips(const QString& seriesId) const {
    return _jsonTexts(kBizSkipPrefix + seriesId);
}

// Records a day on which a series must not post, in the database and in the settings map, without
// signalling; both callers reload afterwards. A day already listed is not added twice.
void BizRepository::_skipRecur(Database& db, const QString& seriesId, const QString& dayKey) {
    QStringList skips = _recurSkips(seriesId);
    if (!skips.contains(dayKey)) skips.append(dayKey);
    const QString text = bizJsonListText(skips);
    db.exec(QStringLiteral("INSERT OR REPLACE INTO biz_settings (key, value) VALUES (?, ?)"), {kBizSkipPrefix + seriesId, text});
    _settings.insert(kBizSkipPrefix + seriesId, text);
}

// Inserts every occurrence due up to and including today that is neither in the ledger nor on its
// skip list, and returns how many rows were added. It works from _entries and _settings, so both
// must be freshly read.
int BizRepository::_postRecurring(Database& db) {
    const QDate today = _today();
    // Built from the dates rows have now, in the form "series|day". A row moved by hand counts
    // under its new day; its old day is covered by the skip list.
    QSet<QString> postedKeys;
    for (const FinanceEntry& e : std::as_const(_entries))
        if (!e.seriesId.isEmpty()) postedKeys.insert(e.seriesId + QLatin1Char('|') + e.date);
    int count = 0;
    std::exception_ptr failed;
    // The origins are copied out first, so a ledger without any returns before opening a
    // transaction.
    const QList<FinanceEntry> origins = [this] {
        QList<FinanceEntry> out;
        for (const FinanceEntry& e : std::as_const(_entries))
            if (bizIsOrigin(e)) out.append(e);
        return out;
    }();
    if (origins.isEmpty()) return 0;
    db.transaction([&] {
        for (const FinanceEntry& o : origins) {
            const QStringList skipList = _recurSkips(o.id);
            const QVariant amount = QVariant::fromValue<qint64>(o.amount);
            const QSet<QString> skips(skipList.begin(), skipList.end());
            for (const Occurrence& occ : _occurrences(o, today)) {
                const QString day = _ymd(occ.date);
                const QString key = o.id + QLatin1Char('|') + day;
                if (postedKeys.contains(key) || skips.contains(day)) continue;
                int inserted = 0;
                try {
                    // A row may exist that _entries did not show; its derived id then clashes, the
                    // insert is ignored and adds 0 to the count. Posted rows start with no
                    // receipts and no rule, and carry the origin's id as series.
                    inserted = db.execChanges(
                        QStringLiteral("INSERT OR IGNORE INTO finance_entries (id, date, kind, category, amount, memo, "
                                       "account_id, campaign_id, channel_id, source, fund_account, receipts_json, "
                                       "repeat_rule, repeat_until, series_id) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'recur', ?, '[]', '', '', ?)"),
                        {occurrenceId(o.id, day), day, o.kind, o.category, amount, o.memo, o.accountId, o.campaignId,
                         o.channelId, o.fundAccount, o.id});
                } catch (const std::exception&) {
                    // The rows before it are kept: the transaction commits them.
                    failed = std::current_exception();
                    return;
                }
                postedKeys.insert(key);
                count += inserted;
                killPoint("finance.posted");
            }
        }
    });
    if (failed) std::rethrow_exception(failed);
    return count;
}

// Builds plan entries for the year ahead without storing them. They begin after today, because
// today's occurrences are already posted by _postRecurring, so no day is both posted and planned
// by the rule.
QList<FinanceEntry> BizRepository::recurringUpcoming() const {
    const QDate today = _today();
    const BizEra& era = bizEra();
    const auto sameEra = [&era](const BizEra& o) {
        return o.yearOf == era.yearOf && o.monthOf == era.monthOf && o.monthStart == era.monthStart &&
               o.monthEndEx == era.monthEndEx && o.shiftYears == era.shiftYears;
    };
    const Upcoming& kept = _upcoming;
    // The cached plans hold only while ledger, day, cap and era are all the same. The era is
    // compared by its functions, since a different calendar moves monthly and yearly dates.
    if (kept.made && kept.generation == _entriesGeneration && kept.today == today && kept.cap == occurrenceCap() && sameEra(kept.era))
        return kept.plans;
    const QDate end = era.shiftYears(today, 1);
    struct Planned {
        qint64 day;
        // Points into _entries, which must not change until the plans have been built below.
        const FinanceEntry* origin;
        int n;
    };
    std::vector<Planned> planned;
    for (const FinanceEntry& o : _entries) {
        if (!bizIsOrigin(o)) continue;
        for (const Occurrence& occ : _occurrences(o, end, today)) planned.push_back({occ.date.toJulianDay(), &o, occ.n});
    }
    // Sorting the small records, not the entries: the ledger asks for this list on every build.
    std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) { return a.day < b.day; });
    QList<FinanceEntry> out;
    out.reserve(qsizetype(planned.size()));
    for (const Planned& p : planned) {
        // A copy of the origin turned into a plan: the third repeat of fin-1 gets the id
        // rp-fin-1-3. With the rule cleared and the series set, it does not pass bizIsOrigin and
        // can't be repeated in turn.
        FinanceEntry plan = *p.origin;
        plan.id.clear();
        plan.id.reserve(p.origin->id.size() + 8);
        plan.id.append(QLatin1String("rp-")).append(p.origin->id).append(QLatin1Char('-')).append(QString::number(p.n));
        plan.date = _ymd(QDate::fromJulianDay(p.day));
        plan.receipts.clear();
        plan.repeat.clear();
        plan.repeatUntil.clear();
        plan.seriesId = p.origin->id;
        plan.source = QStringLiteral("recur_plan");
        out.append(std::move(plan));
    }
    _upcoming = Upcoming{true, _entriesGeneration, today, occurrenceCap(), era, out};
    return out;
}

// --- receipts -------------------------------------------------------------------------------

namespace {

// Hooks through which the workspace supplies its receipt folder, path forms and message texts.
// They are shared by the process and may be unset, so every user here checks first.
BizRepository::WorkspaceFiles& bizWorkspaceFiles() {
    static BizRepository::WorkspaceFiles files;
    return files;
}

QString bizFileText(const QString& key, const QString& path) {
    const auto& text = bizWorkspaceFiles().text;
    // Without a text hook the message key itself is shown.
    return text ? text(key, path) : key;
}

// Closes a descriptor when the copy leaves, whichever way it leaves.
struct BizFd {
    int fd = -1;
    ~BizFd() {
        if (fd >= 0) ::close(fd);
    }
};

bool bizWriteAll(int out, const char* data, qint64 size) {
    while (size > 0) {
        // write() may accept fewer bytes than offered, so the loop moves on by what was taken. A
        // signal before any byte was written is a retry, not an error; after other failures errno
        // is left for the caller to read.
        const ssize_t n = ::write(out, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The whole of `in` into `out`: in-kernel where the file systems allow it, else through a buffer.
bool bizCopyBytes(int in, int out) {
    bool first = true;
    for (;;) {
        // Null offsets make the kernel advance both file positions, so each call continues where
        // the last one stopped, up to 1 GiB at a time.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            if (first) killPoint("receipt.copying");
            first = false;
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        // Switching to the buffer is allowed only while nothing has been copied and the error says
        // that the kernel can't do this pair of files. Later errors, or ones such as a full disk,
        // are real failures.
        if (!first || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM))
            return false;
        break;
    }
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!bizWriteAll(out, buffer.data(), n)) return false;
        if (first) killPoint("receipt.copying");
        first = false;
    }
}

} // namespace

void BizRepository::setWorkspaceFiles(WorkspaceFiles files) {
    bizWorkspaceFiles() = std::move(files);
}

QString BizRepository::receiptName(const QString& path) {
    // Both separators are recognised, as a stored path may have been written on another system.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString last = cut < 0 ? path : path.mid(cut + 1);
    // Strips the prefix _copyReceipt adds: rcpt_1770000000000000_bill.pdf shows as bill.pdf. A
    // name without that form is returned whole.
    static const QRegularExpression stored(QStringLiteral("^rcpt_[0-9]+_(.+)\\z"));
    const QRegularExpressionMatch m = stored.match(last);
    return m.hasMatch() ? m.captured(1) : last;
}

bool BizRepository::receiptIsPdf(const QString& path) {
    return path.toLower().endsWith(QLatin1String(".pdf"));
}

bool BizRepository::receiptIsImage(const QString& path) {
    static const QRegularExpression image(QStringLiteral("\\.(png|jpe?g|gif|webp|bmp|heic|tiff?)\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
    return image.match(path).hasMatch();
}

QStringList BizRepository::_storedReceipts(const QStringList& receipts) {
    // Without a hook, the paths go into the database as they were given.
    const auto& form = bizWorkspaceFiles().storedForm;
    if (!form) return receipts;
    QStringList out;
    for (const QString& r : receipts) out << form(r);
    return out;
}

QString BizRepository::receiptReal(const QString& stored) {
    const auto& resolve = bizWorkspaceFiles().resolve;
    return resolve ? resolve(stored) : stored;
}

// Copies one receipt into the folder and reports the outcome in its return value. It runs on a
// worker thread, so it works from its arguments alone and touches no member. The file gets its
// final name only once all bytes are written, so a half-copied receipt does not appear under an
// rcpt_ name.
BizRepository::CopyOutcome BizRepository::_copyReceipt(const QString& source, const QString& folder,
                                                       const QString& baseName, qint64 micros) {
    // Reads errno when called, so it has to come straight after the failing call.
    const auto fail = [](const char* key) { return CopyOutcome{QString(), QString::fromLatin1(key), errno}; };
    BizFd in;
    // Not blocking: a FIFO would otherwise wait here for a writer that never comes.
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in.fd < 0) return fail("rcptUnreadable");
    struct stat st {};
    // The check is made on the open descriptor, so the file tested is the very one copied, even if
    // the path is pointed elsewhere in between. Folders, pipes and devices are refused.
    if (::fstat(in.fd, &st) != 0) return fail("rcptUnreadable");
    if (!S_ISREG(st.st_mode)) return CopyOutcome{QString(), QStringLiteral("rcptNotAFile"), 0};
    const QByteArray dir = QFile::encodeName(folder);
    BizFd out;
    QByteArray partial;
    // A file with no name until it is whole: a killed copy leaves nothing behind.
    out.fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        // File systems without unnamed files: a hidden name that is removed on every failure.
        partial = dir + "/.rcpt-partial-" + QByteArray::number(micros) + '-' + crypto::randomBytes(4).toHex();
        out.fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out.fd < 0) return fail("rcptCopyFailed");
    }
    const auto dropPartial = [&] {
        if (!partial.isEmpty()) ::unlink(partial.constData());
    };
    if (!bizCopyBytes(in.fd, out.fd)) {
        // The outcome is built before the cleanup, because unlink may overwrite errno.
        const CopyOutcome o = fail("rcptCopyFailed");
        dropPartial();
        return o;
    }
    killPoint("receipt.copied");
    // An unnamed file is given a name by linking its /proc/self/fd entry; AT_SYMLINK_FOLLOW makes
    // the link go to the file and not to the symbolic link in /proc.
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(out.fd);
    // Linking fails on a name already taken and does not overwrite it, so two receipts copied in
    // the same microsecond both survive. If rcpt_1000_a.pdf exists, rcpt_1001_a.pdf is tried, up
    // to eight names; any other error ends the attempts.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString dest =
            folder + QStringLiteral("/rcpt_") + QString::number(micros + attempt) + QLatin1Char('_') + baseName;
        const QByteArray target = QFile::encodeName(dest);
        const int rc = partial.isEmpty() ? ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW)
                                         : ::link(partial.constData(), target.constData());
        if (rc == 0) {
            // Removes the hidden name alone; the data lives on under the new one.
            dropPartial();
            killPoint("receipt.named");
            return CopyOutcome{dest, QString(), 0};
        }
        if (errno != EEXIST) break;
    }
    const CopyOutcome o = fail("rcptCopyFailed");
    dropPartial();
    return o;
}

// Copies a file into the workspace's receipts folder and returns the path of the copy; failures
// reach the awaiting caller as StateError. No entry is touched: the caller puts the path into an
// entry and saves it. The source is taken by value because the coroutine still needs it after it
// has been suspended.
QCoro::Task<QString> BizRepository::storeReceipt(QString source) {
    const auto& files = bizWorkspaceFiles();
    if (!files.ensureFolder) throw StateError(bizFileText(QStringLiteral("svcNoOpenDb"), {}));
    const QString folder = files.ensureFolder(QStringLiteral("receipts"));
    // A path ending in a slash has no file name and is refused before any thread is started.
    const QString base = QFileInfo(source).fileName();
    if (base.isEmpty()) throw StateError(bizFileText(QStringLiteral("rcptNotAFile"), source));
    const qint64 micros = nowMicros();
    // The lambda holds copies of all it needs and no `this`, so the worker does not depend on the
    // repository or on the coroutine's frame.
    QFuture<CopyOutcome> copying = QtConcurrent::run([source, folder, base, micros] {
        return _copyReceipt(source, folder, base, micros);
    });
    const CopyOutcome outcome = co_await std::move(copying);
    if (!outcome.error.isEmpty()) {
        // The log gets the key and the system's error number; the caller gets only the readable
        // text.
        debugLog("BIZ", QStringLiteral("storeReceipt failed: error=%1 errno=%2").arg(outcome.error).arg(outcome.osError));
        throw StateError(bizFileText(outcome.error, source));
    }
    QString stored = outcome.path;
    co_return stored;
}

} // namespace zelvora
