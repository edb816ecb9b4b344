/*
 * Fetches a JSON catalogue of books from one https site, works out which entries are new, updated
 * or gone from the workspace, and installs the chosen ones. check() downloads through _fetch and
 * leaves the judging to _readCatalogue; its result, with base URL and folder titles, is what
 * apply() needs next. For each chosen item apply() downloads the package, compares its SHA-256,
 * then imports it, takes the book out of the trash, or rewrites it in place through _applyUpdate
 * and runUpdate. Both sides share the seen list in the preferences, item id to applied revision,
 * which tells a removed book from a new one.
 */
#include "services/packages/library_feed.h"

#include "models/app_database.h"
#include "platform/app_network.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/packages/book_package_service.h"
#include "services/packages/same_book_ask.h"
#include "services/backup/device_backup_zip.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// The catalogue's "format" member has to equal this text exactly; otherwise the check ends with
// the error "format".
const QString kFormat = QStringLiteral("zeq-library-feed");
const QString kFeedManifestName = QStringLiteral("book_package.json");
// Marks the history rows an update writes. isHandNote must not match it, or paragraphs the feed
// rewrote once would count as edited by hand and get no further text from it.
const QString kFeedNote = QStringLiteral("LIBFEED01");
// _newBooksFolder repeats both names inside its SQL text, so a change here has to be made there as
// well.
const QString kNewBooksKo = QStringLiteral("새로운 서책");
const QString kNewBooksEn = QStringLiteral("New Books");

// An empty error means an HTTP answer was received, not that it was a good one: a 404 also comes
// back without an error, so callers must look at the status too.
LibraryFeed::Fetched fetchResult(int status, QString error, QByteArray body = QByteArray()) {
    LibraryFeed::Fetched f;
    f.status = status;
    f.error = std::move(error);
    f.body = std::move(body);
    return f;
}

// The coroutine may be resumed from inside one of the reply's own signals, where deleting the
// sender at once would pull it from under the running emit. deleteLater waits for the event loop.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

// The text form of a JSON value, as the catalogue's writer would print it.
QString textOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers print without fraction or exponent, so an id of 12.0 becomes "12" and can
        // be compared as text. The limit lies just below 2^53, up to which a double holds every
        // integer exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Null and missing members give an empty text, so callers cover both with one isEmpty test.
    default:
        return QString();
    }
}

// The integer part, when a 64-bit integer holds it: a cast of anything larger is undefined.
std::optional<qint64> int64Of(double d) {
    // The bound is 2^63 as a double. The comparison is strict because 2^63 itself no longer fits.
    // Fractions are cut towards zero: 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(d) || !(std::fabs(d) < 9.2233720368547758e18)) return std::nullopt;
    return qint64(std::trunc(d));
}

// The integer part of a number or of a decimal text; none otherwise.
std::optional<qint64> intOf(const QJsonValue& v) {
    // Text is tried as a whole number first, because going through a double would round long ids
    // above 2^53. " 12 " gives 12, "3.9" falls through to the double and gives 3, "abc" gives
    // none.
    if (v.isDouble()) return int64Of(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const QString t = v.toString().trimmed();
        const qint64 n = t.toLongLong(&ok);
        if (ok) return n;
        const double d = t.toDouble(&ok);
        if (ok) return int64Of(d);
    }
    return std::nullopt;
}

// A member that must be a number when present; false when it is present and is not.
bool numberMember(const QJsonObject& o, const char* key, qint64 fallback, qint64& out) {
    // Missing and null both take the fallback. Stricter than intOf: the text "5" is refused here,
    // and `out` is left untouched when the answer is false.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out = fallback;
        return true;
    }
    const std::optional<qint64> n = v.isDouble() ? int64Of(v.toDouble()) : std::nullopt;
    if (!n) return false;
    out = *n;
    return true;
}

// Ids appear as text in the keys of para_extras, such as "userNote:42", and in the local column of
// kqz_ids.
QString idText(qint64 id) {
    return QString::number(id);
}

// History notes the system writes for changes a person made or chose.
bool isHandNote(const QString& note) {
    // The first two notes must match whole; the others are prefixes with further text allowed
    // behind them. A new kind of note for a manual change has to be added here, or updates will
    // overwrite the paragraphs it marks.
    return note == QLatin1String("human-edit") || note == QLatin1String("어체 변환") ||
           note.startsWith(QLatin1String("재윤문")) || note.startsWith(QLatin1String("TRK01 ")) ||
           note.startsWith(QLatin1String("SUGM02 ")) || note.startsWith(QLatin1String("상세 분석 수락"));
}

// Per-paragraph extras kinds (the book-level "bookcode" is not one).
const QStringList& paragraphKinds() {
    // runUpdate deletes these rows together with a paragraph. A kind left out of this list would
    // leave its row behind under the id of a paragraph that is gone.
    static const QStringList kinds{QStringLiteral("finer"),      QStringLiteral("aiRefine"),   QStringLiteral("termMap"),
                                   QStringLiteral("termMapPrev"), QStringLiteral("userNote"),  QStringLiteral("note2"),
                                   QStringLiteral("multilingual"), QStringLiteral("humanEdit"), QStringLiteral("bookmark"),
                                   QStringLiteral("highlight"),  QStringLiteral("marksrc"),    QStringLiteral("cells")};
    return kinds;
}

// Kinds that hold what the user wrote or marked, as opposed to derived data.
const QStringList& userDataKinds() {
    // One row of these kinds is enough to keep a paragraph that the package has dropped. The kinds
    // of paragraphKinds() missing here, aiRefine, termMap, termMapPrev and marksrc, do not hold it
    // back.
    static const QStringList kinds{QStringLiteral("finer"),    QStringLiteral("userNote"),  QStringLiteral("note2"),
                                   QStringLiteral("multilingual"), QStringLiteral("humanEdit"), QStringLiteral("bookmark"),
                                   QStringLiteral("highlight"), QStringLiteral("cells")};
    return kinds;
}

bool carriesUserData(Database& db, qint64 paragraphId) {
    const QString id = idText(paragraphId);
    for (const QString& kind : userDataKinds()) {
        // A bookmark without a label is stored with an empty value; the row itself is the mark.
        if (db.scalar(QStringLiteral("SELECT 1 FROM para_extras WHERE k = ?"), {kind + u':' + id}).isValid()) return true;
    }
    // Custom entries are keyed "custom:<id>::<name>". The "::" in the pattern ends the id, so the
    // search for paragraph 4 does not hit the entries of paragraph 42.
    if (db.scalar(QStringLiteral("SELECT 1 FROM para_extras WHERE k LIKE ? LIMIT 1"),
                  {QStringLiteral("custom:") + id + QStringLiteral("::%")})
            .isValid())
        return true;
    return false;
}

// Three outcomes: `error` set when reading failed, `found` false with an empty error when the
// archive holds no manifest, and `found` true with the bytes.
struct ManifestRead {
    QByteArray manifest;
    bool found = false;
    QString error;
};

// Runs on a worker thread, so exceptions are turned into text that _applyUpdate throws again on
// its own side. Only the last part of the entry name is compared, so a manifest inside a subfolder
// counts too; with several, the first one is taken.
ManifestRead readManifest(const QString& path) {
    ManifestRead out;
    try {
        const QList<ZipFileEntry> entries = readZipFileEntries(path, ZipLimits::package(), [](const QString& name) {
            return zipEntryLastComponent(name) == kFeedManifestName;
        });
        if (!entries.isEmpty()) {
            out.manifest = entries.first().bytes;
            out.found = true;
        }
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// Only the log line in apply() uses these names. The switch has no default, so a compiler that
// checks enum switches can point out a kind added later.
QString kindText(LibFeedKind kind) {
    switch (kind) {
    case LibFeedKind::newBook: return QStringLiteral("newBook");
    case LibFeedKind::update: return QStringLiteral("update");
    case LibFeedKind::deleted: return QStringLiteral("deleted");
    case LibFeedKind::needsApp: return QStringLiteral("needsApp");
    }
    return {};
}

} // namespace

// Items of kind deleted or needsApp enter neither this count nor updCount(), so the two together
// can be less than the number of items.
int LibFeedCheck::newCount() const {
    return int(std::count_if(items.cbegin(), items.cend(), [](const LibFeedItem& i) { return i.kind == LibFeedKind::newBook; }));
}

int LibFeedCheck::updCount() const {
    return int(std::count_if(items.cbegin(), items.cend(), [](const LibFeedItem& i) { return i.kind == LibFeedKind::update; }));
}

// The object is created on first use and not deleted, so no destructor of it runs during static
// destruction at exit.
LibraryFeed& LibraryFeed::instance() {
    static LibraryFeed* feed = new LibraryFeed();
    return *feed;
}

LibraryFeed& libraryFeed() {
    return LibraryFeed::instance();
}

// --- the site ---------------------------------------------------------------------------------

namespace {
// The preference may name a host with an optional port. Whatever does not parse, or carries a user
// name or a path, falls back to the default site; even a trailing slash counts as a path.
QUrl siteUrl() {
    QString site = Preferences::instance().getString(LibraryFeed::kSitePref).value_or(QString()).trimmed().toLower();
    if (site.isEmpty()) site = LibraryFeed::kDefaultSite;
    QUrl u(QStringLiteral("https://") + site, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.path().isEmpty() || !u.userInfo().isEmpty())
        u = QUrl(QStringLiteral("https://") + LibraryFeed::kDefaultSite);
    return u;
}
} // namespace

QString LibraryFeed::siteHost() {
    return siteUrl().host();
}

// 443 is filled in when no port is written, so an address with an explicit 443 and one without
// compare as equal in _ourUrl.
int LibraryFeed::sitePort() {
    return siteUrl().port(443);
}

// Only the path is set, so a port given in the preference stays part of the address.
QString LibraryFeed::catalogueUrl() {
    QUrl u = siteUrl();
    u.setPath(QStringLiteral("/library/catalog.json"));
    return u.toString();
}

bool LibraryFeed::_ourUrl(const QString& text) {
    const QUrl u(text, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("https") || !u.userInfo().isEmpty()) return false;
    const QString host = siteHost();
    if (u.host() != host && u.host() != QStringLiteral("www.") + host) return false;
    return u.port(443) == sitePort();
}

// Leaves room for a declared size that is slightly off: a tenth of it, or kSizeMargin if that is
// larger. For 50,000,000 bytes a tenth is 5,000,000, so the cap is at least 55,000,000. A size of
// 0, which is also what a missing "size" member becomes, takes the fixed cap for undeclared sizes.
qint64 LibraryFeed::downloadCap(qint64 declaredSize) {
    if (declaredSize <= 0) return kMaxUndeclaredBytes;
    return declaredSize + std::max(kSizeMargin, declaredSize / 10);
}

// Korean uses the fixed name; every other language goes through the translation of the English
// one. The folder search, folder creation and result label all start from this name.
QString LibraryFeed::newBooksName() {
    if (L10nService::instance().uiLanguage() == QLatin1String("ko")) return kNewBooksKo;
    return L10nService::instance().tE(kNewBooksEn);
}

// --- small readers ----------------------------------------------------------------------------

QHash<QString, qint64> LibraryFeed::_seen() {
    // Maps item ids to the revision last applied on this device. An absent preference gives an
    // empty map.
    QHash<QString, qint64> out;
    const std::optional<QString> text = Preferences::instance().getString(kSeenPref);
    if (!text) return out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // One value that is not a number voids the whole list instead of giving a partial one.
        // With an empty map, books found by uid count as revision 1 and books found only by code
        // are left alone.
        if (!it.value().isDouble()) return {};
        out.insert(it.key(), qint64(std::trunc(it.value().toDouble())));
    }
    return out;
}

void LibraryFeed::_saveSeen(const QHash<QString, qint64>& seen) {
    // A failed save is logged and not thrown: apply() has already counted the item as done by
    // then, and an exception would count it as failed as well.
    try {
        QJsonObject o;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) o.insert(it.key(), double(it.value()));
        Preferences::instance().setString(kSeenPref, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("library feed seen list"), e);
    }
}

// Compares the first three pieces as numbers, so "1.2.10" is above "1.2.9". Missing and
// non-numeric pieces count as 0, which makes "1.2" equal to "1.2.0". A plus sign separates like a
// dot: "1.2+7" has 7 as its third piece, while in "1.2.3+4" the 4 is not looked at.
int LibraryFeed::_cmpVer(const QString& a, const QString& b) {
    static const QRegularExpression sep(QStringLiteral("[.+]"));
    const QStringList pa = a.split(sep);
    const QStringList pb = b.split(sep);
    auto piece = [](const QStringList& parts, int i) -> qint64 {
        if (i >= parts.size()) return 0;
        bool ok = false;
        const qint64 n = parts.at(i).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    };
    for (int i = 0; i < 3; ++i) {
        const qint64 d = piece(pa, i) - piece(pb, i);
        if (d != 0) return d > 0 ? 1 : -1;
    }
    return 0;
}

QStringList LibraryFeed::_langsOf(const QJsonObject& entry) {
    const QJsonValue langs = entry.value(QLatin1String("langs"));
    // An empty list is treated like a missing one, and the languages are then guessed from the
    // Korean title below.
    if (langs.isArray() && !langs.toArray().isEmpty()) {
        QStringList out;
        for (const QJsonValue& v : langs.toArray()) out << textOf(v);
        return out;
    }
    const QString titleKo = textOf(entry.value(QLatin1String("titleKo")));
    // The range is the Unicode block of Hangul syllables. One such character in titleKo makes the
    // entry Korean and English; a titleKo that is empty or in Latin letters leaves English only.
    for (const QChar c : titleKo)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return {QStringLiteral("ko"), QStringLiteral("en")};
    return {QStringLiteral("en")};
}

std::optional<qint64> LibraryFeed::_localByCode(const QString& code) {
    if (code.isEmpty()) return std::nullopt;
    // An import may store the book under a changed code (see _uniqueBookCode), so the recorded
    // origin code is compared besides the current one. The first row that fits wins, and the query
    // sets no order.
    const QList<QVariantMap> rows = database().sql().query(QStringLiteral("SELECT id, code FROM books"));
    for (const QVariantMap& r : rows) {
        const qint64 id = r.value(QStringLiteral("id")).toLongLong();
        if (r.value(QStringLiteral("code")).toString() == code) return id;
        const std::optional<QString> origin = ParagraphExtrasService::instance().bookOriginCode(id);
        if (origin && !origin->isEmpty() && *origin == code) return id;
    }
    return std::nullopt;
}

// Climbs the parent chain from the given folder, so a folder deep inside the trash is recognised
// as well as the trash itself. A node that no longer exists counts as outside.
bool LibraryFeed::_underTrash(const QString& folderId) {
    Database& db = database().sql();
    QString id = folderId;
    // The step limit ends the climb if parent links should form a circle; the folder then counts
    // as outside the trash.
    for (int step = 0; step < 40; ++step) {
        if (id.isEmpty() || id == LibraryTreeRepository::rootId) return false;
        if (id == LibraryTreeRepository::trashId) return true;
        const std::optional<QVariantMap> row =
            db.queryOne(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {id});
        if (!row) return false;
        id = row->value(QStringLiteral("parent_id")).toString();
    }
    return false;
}

// A single placement outside the trash makes the book live. A book without any placement is live
// too, so _readCatalogue still offers it updates.
bool LibraryFeed::_onlyInTrash(qint64 bookId) {
    const QList<QVariantMap> rows =
        database().sql().query(QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ?"), {bookId});
    if (rows.isEmpty()) return false;
    for (const QVariantMap& r : rows)
        if (!_underTrash(r.value(QStringLiteral("node_id")).toString())) return false;
    return true;
}

// Turns a catalogue uid into a local book id, but only when the book row still exists. A mapping
// without its book is removed on the way, so a lookup made for a mere check can write to the
// database.
std::optional<qint64> LibraryFeed::_liveBookOf(const QString& bookUid) {
    if (bookUid.isEmpty()) return std::nullopt;
    AppDatabase& adb = database();
    const std::optional<QString> local = KqzBridge::localOf(adb, QStringLiteral("book"), bookUid);
    if (!local) return std::nullopt;
    bool ok = false;
    const qint64 id = local->toLongLong(&ok);
    Database& db = adb.sql();
    if (ok && db.scalar(QStringLiteral("SELECT 1 FROM books WHERE id = ?"), {id}).isValid()) return id;
    // The mapping outlived its book: what is left of it goes too.
    try {
        // The mapping and the leftover chapters and paragraphs go in one transaction, so a failure
        // leaves them all for the next try. A local value that is not a number can name no rows,
        // and then only the mapping is deleted. The caller gets none in either case.
        db.transaction([&] {
            if (ok) {
                db.exec(QStringLiteral("DELETE FROM paragraphs WHERE book_id = ?"), {id});
                db.exec(QStringLiteral("DELETE FROM chapters WHERE book_id = ?"), {id});
            }
            db.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = 'book' AND local = ?"), {*local});
        });
    } catch (const std::exception& e) {
        debugLog("LFD", QStringLiteral("stale book mapping left: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

bool LibraryFeed::_editedByHand(qint64 paragraphId) {
    Database& db = database().sql();
    // Two signs count: a humanEdit extra with more than blanks in it, or a history row whose note
    // isHandNote accepts. The update relies on this to leave the user's wording alone.
    const QVariant mark =
        db.scalar(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"), {QStringLiteral("humanEdit:") + idText(paragraphId)});
    if (mark.isValid() && !mark.toString().trimmed().isEmpty()) return true;
    bool hand = false;
    // Older rows count as much as the latest: once a hand-made change is in the history, the
    // paragraph stays protected even if other changes followed.
    db.forEach(QStringLiteral("SELECT note FROM paragraph_histories WHERE paragraph_id = ? AND note IS NOT NULL"),
               {paragraphId}, [&](const SqlCursor& c) { hand = hand || isHandNote(c.text(0)); });
    return hand;
}

// --- network ----------------------------------------------------------------------------------

QNetworkAccessManager& LibraryFeed::_network() {
    // One manager serves all feed requests. Redirects are set to manual so that a 3xx answer
    // reaches _fetch, which checks the new address, instead of being followed inside Qt.
    static AppNetwork network([](QNetworkAccessManager& n) { n.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); });
    return network.manager();
}

QCoro::Task<LibraryFeed::Fetched> LibraryFeed::_fetch(QString urlText, std::chrono::milliseconds timeout,
                                                       qint64 maxBytes, BodySink sink) {
    // One deadline covers all hops together, so a chain of redirects cannot stretch the wait
    // beyond the given timeout.
    QDeadlineTimer deadline(timeout);
    QUrl url(urlText, QUrl::StrictMode);
    // Six requests at most, so up to five redirects are followed; a sixth one ends in the error
    // "redirects".
    for (int hop = 0; hop < 6; ++hop) {
        // Every hop is checked, so a redirect cannot lead the download off the site.
        if (!_ourUrl(url.toString())) co_return fetchResult(0, QStringLiteral("host"));
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (_caCertificates) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(*_caCertificates);
            request.setSslConfiguration(tls);
        }
        // The owner releases the reply on every way out of the loop body: the early co_returns, an
        // exception and the `continue` after a redirect.
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(_network().get(request));
        QNetworkReply* r = reply.get();
        struct Progress {
            QByteArray body;
            bool over = false;
        };
        // Shared with the handlers connected below. The reply is deleted later than this loop turn
        // ends, so a late signal may still reach them, and a plain local would be gone by then.
        auto progress = std::make_shared<Progress>();
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, progress, maxBytes] {
            // A declared length above the cap ends the download before the body is read. Servers
            // may leave the header out, so take() counts the received bytes as well.
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBytes && !progress->over) {
                // Set before abort(), which emits signals while it runs. After the wait this flag
                // is what tells a reached size limit from an ordinary network error.
                progress->over = true;
                r->abort();
            } else if (length.isValid() && length.toLongLong() <= maxBytes && length.toLongLong() > progress->body.capacity()) {
                // Room for the announced body at once: grown by doubling, a large one is copied
                // several times over while it arrives.
                progress->body.reserve(qsizetype(length.toLongLong()));
            }
        });
        // Only the final answer's body is handed on: a redirect's or an error page's is not the file.
        auto take = [r, progress, maxBytes, sink] {
            // Drains what has arrived and adds it up against the cap. Going over drops the
            // collected body to free its memory and returns false, and the caller then aborts.
            const QByteArray piece = r->readAll();
            progress->body += piece;
            if (progress->body.size() > maxBytes) {
                progress->over = true;
                progress->body.clear();
                return false;
            }
            if (sink && !piece.isEmpty() && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) sink(piece);
            return true;
        };
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, progress, take] {
            if (progress->over) return;
            if (!take()) r->abort();
        });
        const qint64 left = deadline.remainingTime();
        // A deadline used up by earlier hops ends the fetch here without another wait.
        if (left <= 0) co_return fetchResult(0, QStringLiteral("timeout"));
        const bool finished = r->isFinished() || co_await qCoro(r).waitForFinished(std::chrono::milliseconds(left));
        if (!finished) {
            // Raised first so that data signalled during the abort is no longer collected.
            progress->over = true;
            r->abort();
            co_return fetchResult(0, QStringLiteral("timeout"));
        }
        // Picks up bytes that arrived after the last readyRead. The result can be ignored because
        // an overflow also sets `over`, which the next line reads.
        if (!progress->over) take();
        if (progress->over) co_return fetchResult(0, QStringLiteral("size"));
        const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer came at all, for example after a failed name lookup or
        // TLS handshake, so the network error text is reported.
        if (!statusAttr.isValid()) co_return fetchResult(0, r->errorString());
        const int status = statusAttr.toInt();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const QUrl target = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!target.isValid()) co_return fetchResult(status, QStringLiteral("redirect"));
            // The target may be relative, so it is resolved against the address just asked. The
            // check at the top of the next turn decides whether it is still on the site.
            url = url.resolved(target);
            continue;
        }
        // A 200 whose transfer broke off is not a complete body.
        if (status == 200 && r->error() != QNetworkReply::NoError) co_return fetchResult(status, r->errorString());
        co_return fetchResult(status, QString(), std::move(progress->body));
    }
    co_return fetchResult(0, QStringLiteral("redirects"));
}

// --- check ------------------------------------------------------------------------------------

namespace {

// A failed check carries only its code, "net", "format" or "version"; items read before the
// failure are not handed out.
LibFeedCheck failedCheck(const QString& error) {
    LibFeedCheck c;
    c.error = error;
    return c;
}

// Parses the catalogue text; none when it is not a UTF-8 JSON object.
std::optional<QJsonObject> parseCatalogue(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion takes place when the decoder's result becomes a QString, so hasError can only
    // be asked afterwards. One invalid byte sequence refuses the catalogue instead of putting
    // replacement characters into titles.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

} // namespace

QCoro::Task<LibFeedCheck> LibraryFeed::check() {
    Fetched fetched;
    // A thrown error is turned into a result with status 0, so it ends up as the ordinary "net"
    // failure and callers need no handler for the download.
    try {
        auto request = _fetch(catalogueUrl(), kCheckTimeout, kMaxCatalogueBytes);
        fetched = co_await std::move(request);
    } catch (const std::exception& e) {
        debugLog("LFD", QStringLiteral("catalogue fetch failed: ") + QString::fromUtf8(e.what()));
        fetched = fetchResult(0, QStringLiteral("exception"));
    }
    co_return _readCatalogue(fetched);
}

// Plain, not a coroutine: the catalogue's many temporaries stay out of the coroutine frame.
LibFeedCheck LibraryFeed::_readCatalogue(const Fetched& fetched) {
    if (!fetched.error.isEmpty() || fetched.status != 200) {
        debugLog("LFD", QStringLiteral("catalogue: status=%1 error=%2").arg(fetched.status).arg(fetched.error));
        return failedCheck(QStringLiteral("net"));
    }
    const std::optional<QJsonObject> parsed = parseCatalogue(fetched.body);
    if (!parsed) return failedCheck(QStringLiteral("net"));
    const QJsonObject& cat = *parsed;

    if (textOf(cat.value(QLatin1String("format"))) != kFormat) return failedCheck(QStringLiteral("format"));
    qint64 version = 1;
    // A missing version counts as 1. From 2 on the catalogue is refused with a code of its own, so
    // the caller can tell a newer layout from a broken one.
    if (!numberMember(cat, "version", 1, version)) return failedCheck(QStringLiteral("format"));
    if (version >= 2) return failedCheck(QStringLiteral("version"));
    const QString baseUrl = textOf(cat.value(QLatin1String("baseUrl")));
    // apply() joins this base and an entry's file name without adding anything between them, so
    // the slash has to come from one of the two.
    if (!_ourUrl(baseUrl)) return failedCheck(QStringLiteral("format"));
    const QJsonValue foldersValue = cat.value(QLatin1String("folders"));
    const QJsonValue itemsValue = cat.value(QLatin1String("items"));
    // A missing or null list is read as empty; any other type that is not an array refuses the
    // catalogue.
    if (!(foldersValue.isUndefined() || foldersValue.isNull() || foldersValue.isArray())) return failedCheck(QStringLiteral("format"));
    if (!(itemsValue.isUndefined() || itemsValue.isNull() || itemsValue.isArray())) return failedCheck(QStringLiteral("format"));

    LibFeedCheck out;
    out.baseUrl = baseUrl;
    for (const QJsonValue& f : foldersValue.toArray()) {
        if (!f.isObject()) continue;
        const QJsonObject o = f.toObject();
        const QString path = textOf(o.value(QLatin1String("path")));
        if (path.isEmpty()) continue;
        // Keyed by the full path, such as "a/b", because _folderFor looks up the titles of each
        // level by the path down to it.
        out.folders.insert(path, {{QStringLiteral("ko"), textOf(o.value(QLatin1String("titleKo")))},
                                  {QStringLiteral("en"), textOf(o.value(QLatin1String("titleEn")))}});
    }

    QString appVersion = QCoreApplication::applicationVersion().trimmed();
    // Without an application version, every entry whose minApp is above zero becomes needsApp.
    if (appVersion.isEmpty()) appVersion = QStringLiteral("0");

    try {
        AppDatabase& adb = database();
        // Comes before the loop because the uid lookups in _liveBookOf go through the bridge.
        KqzBridge::install(adb);
        const QHash<QString, qint64> seen = _seen();
        const QString uiLang = L10nService::instance().uiLanguage();
        for (const QJsonValue& v : itemsValue.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject e = v.toObject();
            const QString id = textOf(e.value(QLatin1String("id")));
            const QString file = textOf(e.value(QLatin1String("file")));
            const QString sha = textOf(e.value(QLatin1String("sha256")));
            // Incomplete entries are skipped on their own. The checksum must have 64 characters,
            // the length of a SHA-256 in hex, and ".." is refused so that a file stays below the
            // base path.
            if (id.isEmpty() || file.isEmpty() || sha.size() != 64 || file.contains(QLatin1String(".."))) continue;
            qint64 rev = 1;
            qint64 size = 0;
            // Here a single bad entry refuses the whole catalogue: a rev given as the text "3"
            // instead of a number is enough.
            if (!numberMember(e, "rev", 1, rev) || !numberMember(e, "size", 0, size)) return failedCheck(QStringLiteral("format"));
            const QString minApp = textOf(e.value(QLatin1String("minApp")));
            const QString uid = textOf(e.value(QLatin1String("uid")));
            const QString code = textOf(e.value(QLatin1String("code")));

            const bool applied = seen.contains(id);
            // Without a record the applied revision counts as 1. A book known only by its uid is
            // therefore offered revision 2, but not revision 1.
            const qint64 appliedRev = seen.value(id, 1);
            std::optional<qint64> local = _liveBookOf(uid);
            // A book found only by its code is the feed's only when this device took that item
            // before; otherwise it is the user's own book and the feed leaves it alone.
            if (!local) {
                const std::optional<qint64> byCode = _localByCode(code);
                if (byCode && !applied) continue;
                local = byCode;
            }

            const QStringList langs = _langsOf(e);
            QString finalLang = textOf(e.value(QLatin1String("finalLang"))).trimmed();
            // Without a stated language, Korean wins whenever it is in the list.
            if (finalLang.isEmpty()) finalLang = langs.contains(QStringLiteral("ko")) ? QStringLiteral("ko") : QStringLiteral("en");
            // Entries in another language than the interface are dropped below, except updates of
            // a live book: that book is already here, so its language no longer matters.
            const bool langMatches = finalLang == uiLang;

            LibFeedKind kind;
            // For an entry at revision 3 with revision 2 applied: a live book gives update, a book
            // lying only in the trash gives deleted, and so does a book that is gone altogether.
            // With no record and no book, the entry is newBook. A live book already at revision 3
            // is not listed.
            if (!local || !_onlyInTrash(*local)) {
                if (!local) {
                    kind = applied ? LibFeedKind::deleted : LibFeedKind::newBook;
                    if (!langMatches) continue;
                } else {
                    if (rev <= appliedRev) continue;
                    kind = LibFeedKind::update;
                }
                // Replaces whichever kind was chosen above. apply() passes over such items, so
                // they only inform the user.
                if (!minApp.isEmpty() && _cmpVer(minApp, appVersion) > 0) kind = LibFeedKind::needsApp;
            } else {
                if (!langMatches) continue;
                kind = LibFeedKind::deleted;
            }

            LibFeedItem item;
            item.id = id;
            item.code = code;
            item.titleEn = textOf(e.value(QLatin1String("titleEn")));
            item.titleKo = textOf(e.value(QLatin1String("titleKo")));
            item.folder = textOf(e.value(QLatin1String("folder")));
            item.file = file;
            // apply() compares this with the output of toHex, which is lower case, so a checksum
            // in capitals would not match otherwise.
            item.sha256 = sha.toLower();
            item.rev = rev;
            item.size = size;
            item.kind = kind;
            // Set for a book in the trash and empty for one that is gone, although both have the
            // kind deleted. apply() uses this to choose between restoring and importing.
            item.localBookId = local;
            item.finalLang = finalLang;
            item.langs = langs;
            item.uid = uid;
            out.items << item;
        }
    } catch (const std::exception& e) {
        // Errors from the database end up here as well and are reported under the same "net" code
        // as a failed download.
        logStepFailure(QStringLiteral("library feed check"), e);
        return failedCheck(QStringLiteral("net"));
    }
    debugLog("LFD", QStringLiteral("check: items=%1 new=%2 upd=%3").arg(out.items.size()).arg(out.newCount()).arg(out.updCount()));
    return out;
}

// --- folders ----------------------------------------------------------------------------------

QString LibraryFeed::_newBooksFolder() {
    const QString name = newBooksName();
    // Looks for both fixed names as well as the current one, so a folder made under a Korean
    // interface is found again after switching to English and no second one appears.
    auto find = [&]() -> QString {
        const QVariant v = database().sql().scalar(
            QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = ? AND (title_ko = '새로운 서책' OR "
                           "title_en = 'New Books' OR title_ko = ? OR title_en = ?) LIMIT 1"),
            {LibraryTreeRepository::inboxId, name, name});
        return v.isValid() ? v.toString() : QString();
    };
    QString id = find();
    if (id.isEmpty()) {
        const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
        LibraryTreeRepository::instance().createFolder(LibraryTreeRepository::inboxId, kNewBooksEn, ko ? kNewBooksKo : name);
        // The folder is looked up again after its creation. If it still cannot be found, the inbox
        // itself is used, so the caller gets a usable folder id either way.
        id = find();
    }
    return id.isEmpty() ? LibraryTreeRepository::inboxId : id;
}

QString LibraryFeed::_folderFor(const QString& folderPath, const LibFeedFolders& folders, bool korean) {
    QString current = _newBooksFolder();
    if (folderPath.trimmed().isEmpty()) return current;
    QStringList segments;
    for (const QString& s : folderPath.split(u'/'))
        if (!s.trimmed().isEmpty()) segments << s;
    // Starts at 1 because the first segment stands for the New Books folder itself.
    // "new/history/rome" gives "history" and "rome" beneath it, with the title keys "new/history"
    // and "new/history/rome"; plain "new" stays in New Books.
    for (int i = 1; i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        const QString key = segments.mid(0, i + 1).join(u'/');
        const QHash<QString, QString> titles = folders.value(key);
        // Missing titles fall back step by step: English to the raw segment, Korean to the English
        // title.
        const QString en = titles.value(QStringLiteral("en")).isEmpty() ? segment : titles.value(QStringLiteral("en"));
        const QString ko = titles.value(QStringLiteral("ko")).isEmpty() ? en : titles.value(QStringLiteral("ko"));
        // The raw segment is searched too, so a folder created before the catalogue had titles for
        // it is used again instead of doubled.
        auto find = [&]() -> QString {
            const QVariant v = database().sql().scalar(
                QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = ? AND (title_ko = ? OR title_en = ? OR "
                               "title_ko = ? OR title_en = ?) LIMIT 1"),
                {current, ko, en, segment, segment});
            return v.isValid() ? v.toString() : QString();
        };
        QString child = find();
        if (child.isEmpty()) {
            LibraryTreeRepository::instance().createFolder(current, en, korean ? ko : en);
            child = find();
            // If a level cannot be created, the book goes into the deepest folder reached so far.
            if (child.isEmpty()) return current;
        }
        current = child;
    }
    return current;
}

// --- apply ------------------------------------------------------------------------------------

namespace {

// Out of the trash folder itself (placements below it stay) and into the feed folder.
void restoreFromTrash(qint64 bookId, const QString& target) {
    database().sql().exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ? AND node_id = 'library-trash'"),
                          {bookId});
    try {
        LibraryTreeRepository::instance().linkBookToNode(bookId, target);
    } catch (const std::exception& e) {
        debugLog("LFD", QStringLiteral("restore placement skipped: ") + QString::fromUtf8(e.what()));
    }
}

QString folderLabelOf(const QString& folder, const LibFeedFolders& folders, bool korean) {
    QString title;
    // Only the title of the last folder is shown, not the levels between. A path without a slash,
    // or one without a title in this language, gives just the New Books name.
    if (folder.contains(u'/')) title = folders.value(folder).value(korean ? QStringLiteral("ko") : QStringLiteral("en"));
    return title.isEmpty() ? LibraryFeed::newBooksName() : LibraryFeed::newBooksName() + u'/' + title;
}

} // namespace

QCoro::Task<LibFeedApplyResult> LibraryFeed::apply(LibFeedCheck check, QList<LibFeedItem> chosen, bool korean) {
    LibFeedApplyResult result;
    // The awaits below return control to the event loop, so a second call can arrive while the
    // first is at work. It gets an empty result with no counts.
    if (_busy) co_return result;
    _busy = true;
    // Clears the flag on every way out, exceptions included; a flag left set would block all later
    // calls.
    struct BusyReset {
        bool& flag;
        ~BusyReset() { flag = false; }
    } reset{_busy};

    QHash<QString, qint64> seen = _seen();
    const QString tempFolder = privateTempFolder();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));

    for (const LibFeedItem& item : std::as_const(chosen)) {
        if (item.kind != LibFeedKind::newBook && item.kind != LibFeedKind::update && item.kind != LibFeedKind::deleted)
            continue;
        const QString address = check.baseUrl + item.file;
        // Base and file are checked as one address, because joining them can change the host, for
        // instance when the base ends without a slash.
        if (!_ourUrl(address)) {
            ++result.failed;
            debugLog("LFD", QStringLiteral("apply: id=%1 refused address").arg(item.id));
            continue;
        }
        // Every character of the id outside the allowed set becomes an underscore, so "a/b.c"
        // gives "a_b_c" and the name cannot lead into another folder.
        const QString packagePath = tempFolder + QStringLiteral("/libfeed_") + QString(item.id).replace(unsafe, QStringLiteral("_")) +
                                    QStringLiteral("_r") + QString::number(item.rev) + QStringLiteral(".qrvpkg");
        // Each item has its own try block: a failure is counted and logged, and the next item
        // still gets its turn.
        try {
            auto download = _fetch(address, kDownloadTimeout, downloadCap(item.size));
            const Fetched fetched = co_await std::move(download);
            if (!fetched.error.isEmpty()) throw StateError(fetched.error);
            if (fetched.status != 200) throw StateError(QStringLiteral("HTTP ") + QString::number(fetched.status));
            // A book's package runs to tens of megabytes: checked and written off the UI thread.
            auto checking = QtConcurrent::run([body = fetched.body, packagePath, sha = item.sha256]() -> QString {
                // The checksum comes before the write, so a body that does not match the catalogue
                // does not reach the package path.
                if (QString::fromLatin1(crypto::sha256(body).toHex()) != sha) return QStringLiteral("sha256");
                QFile out(packagePath);
                // write() may only fill the buffer. The flush brings out errors such as a full
                // disk before the file is read back.
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(body) != body.size() || !out.flush())
                    return QStringLiteral("write");
                return {};
            });
            if (const QString failed = co_await std::move(checking); !failed.isEmpty()) throw StateError(failed);
            // Only a book that came from the feed is rewritten by it.
            auto fromFeed = [&](qint64 bookId) {
                if (seen.contains(item.id)) return true;
                // Without a record of the item the uids have to agree, and an item without a uid
                // has nothing to show.
                if (item.uid.isEmpty()) return false;
                return KqzBridge::uidOf(database(), QStringLiteral("book"), bookId) == std::optional<QString>(item.uid);
            };
            if (item.kind == LibFeedKind::update && item.localBookId) {
                if (!fromFeed(*item.localBookId)) throw StateError(QStringLiteral("not-from-feed"));
                auto update = _applyUpdate(packagePath, *item.localBookId);
                co_await std::move(update);
                ++result.updated;
            } else if (item.kind == LibFeedKind::deleted && item.localBookId) {
                const qint64 bookId = *item.localBookId;
                if (!fromFeed(bookId)) throw StateError(QStringLiteral("not-from-feed"));
                const QString target = _folderFor(item.folder, check.folders, korean);
                // The placement comes before the update. If the update then fails, the revision is
                // not recorded, and the next check finds a live book and offers the update again.
                restoreFromTrash(bookId, target);
                // A book whose recorded revision is already the catalogue's needs only its
                // placement back; its text is not touched.
                if (item.rev > seen.value(item.id, 1)) {
                    auto update = _applyUpdate(packagePath, bookId);
                    co_await std::move(update);
                }
                ++result.added;
            } else {
                // Reached by new books and by deleted ones of which nothing is left here: both
                // need a full import.
                const QString target = _folderFor(item.folder, check.folders, korean);
                {
                    // Has to stay alive across the co_await, since the import runs there; the
                    // braces end it before the folder label is made.
                    const SameBookAsk::KeepLocalBooks keep;
                    auto import = BookPackageService::instance().importPackage(packagePath, target);
                    (void)co_await std::move(import);
                }
                ++result.added;
                result.folderLabel = folderLabelOf(item.folder, check.folders, korean);
            }
            // Recorded only after success and saved item by item, so a run that is cut short keeps
            // what it finished and a failed item is offered again.
            seen.insert(item.id, item.rev);
            _saveSeen(seen);
            debugLog("LFD", QStringLiteral("apply: id=%1 kind=%2 rev=%3 done").arg(item.id, kindText(item.kind)).arg(item.rev));
        } catch (const std::exception& e) {
            ++result.failed;
            debugLog("LFD", QStringLiteral("apply: id=%1 failed: %2").arg(item.id, QString::fromUtf8(e.what())));
        }
        // Runs after success and failure alike, so no package stays in the temporary folder.
        if (QFile::exists(packagePath)) (void)QFile::remove(packagePath);
    }
    // One reload after all items. Its failure is only logged, because the counts already describe
    // what was applied.
    try {
        LibraryTreeRepository::instance().reload();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("library feed reload"), e);
    }
    // Sent even when every item failed. The busy flag is still set at this moment, so an apply()
    // started directly from a connected slot returns at once with an empty result.
    Q_EMIT changed();
    co_return result;
}

// --- update in place --------------------------------------------------------------------------

namespace {

// `matched` marks a chapter already paired, so that two package chapters with the same code do not
// take the same local row.
struct LocalChapter {
    qint64 id = 0;
    QString code;
    bool matched = false;
};

QJsonValue member(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key));
}

// Has to run inside a transaction, which _applyUpdate opens, because an exception may leave any
// step half done. Chapters come first since paragraphs need their new ids; dropped paragraphs go
// next, and emptied chapters last.
void runUpdate(AppDatabase& adb, const QJsonObject& manifest, qint64 bookId, const QString& site) {
    Database& db = adb.sql();
    auto& extras = ParagraphExtrasService::instance();
    const QJsonObject sync = member(manifest, "sync").toObject();
    // Members that are missing read as empty objects, so a package without sync data still works:
    // its paragraphs are then matched by number.
    const QJsonObject paraUids = member(sync, "paras").toObject();
    const QJsonObject notes = member(member(manifest, "extras").toObject(), "userNote").toObject();
    const QString bookUid = textOf(member(sync, "book"));

    // The marker row is present while the update writes. It is removed at the end of this
    // function, or by _applyUpdate after a failure.
    db.exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));

    // Chapters.
    QList<LocalChapter> local;
    db.forEach(QStringLiteral("SELECT id, code, order_index FROM chapters WHERE book_id = ? ORDER BY order_index, id"),
               {bookId}, [&](const SqlCursor& c) { local.append({c.int64(0), c.text(1), false}); });
    QList<QJsonObject> chapters;
    for (const QJsonValue& v : member(manifest, "chapters").toArray())
        if (v.isObject()) chapters << v.toObject();
    // Puts the package's chapters in the same order as the local list, which the pairing by
    // position below depends on. The sort is stable, so equal or missing order values keep the
    // manifest's sequence.
    std::stable_sort(chapters.begin(), chapters.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return intOf(member(a, "orderIndex")).value_or(0) < intOf(member(b, "orderIndex")).value_or(0);
    });
    QHash<qint64, qint64> chapterMap;
    QList<qint64> keptChapters;
    for (int j = 0; j < chapters.size(); ++j) {
        const QJsonObject& ch = chapters.at(j);
        const std::optional<qint64> pkgId = intOf(member(ch, "id"));
        // Paragraphs refer to chapters by this id, so a chapter without one could not be linked to
        // anything and is skipped.
        if (!pkgId) continue;
        const QString code = textOf(member(ch, "code"));
        LocalChapter* match = nullptr;
        // A chapter with a code is paired by code alone, and inserted when no free local chapter
        // has it. One without a code is paired by position: the third in the package takes the
        // third local one, if that is still free.
        if (!code.isEmpty()) {
            for (LocalChapter& l : local)
                if (!l.matched && l.code == code) {
                    match = &l;
                    break;
                }
        } else if (j < local.size() && !local[j].matched) {
            match = &local[j];
        }
        const QString titleEn = textOf(member(ch, "titleEn"));
        const QString titleKo = textOf(member(ch, "titleKo"));
        const qint64 order = intOf(member(ch, "orderIndex")).value_or(j);
        qint64 localId = 0;
        if (!match) {
            localId = db.insert(QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, level, order_index) "
                                               "VALUES (?, ?, ?, ?, ?, ?)"),
                                {bookId, code, titleEn, titleKo, intOf(member(ch, "level")).value_or(0), order});
        } else {
            match->matched = true;
            localId = match->id;
            // The row keeps its id, so paragraphs already pointing at it stay attached. Code and
            // level are left as they are.
            db.exec(QStringLiteral("UPDATE chapters SET title_en = ?, title_ko = ?, order_index = ? WHERE id = ?"),
                    {titleEn, titleKo, order, localId});
        }
        chapterMap.insert(*pkgId, localId);
        keptChapters << localId;
    }

    // Paragraphs.
    QSet<qint64> present;
    // Taken before any insert, so the clean-up further down looks only at paragraphs that were
    // here before the update.
    db.forEach(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ?"), {bookId},
               [&](const SqlCursor& c) { present.insert(c.int64(0)); });
    // Local paragraphs already claimed by one in the package. The search by number passes over
    // them, and the clean-up spares them.
    QSet<qint64> matched;
    for (const QJsonValue& v : member(manifest, "paragraphs").toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject p = v.toObject();
        const QString pid = textOf(member(p, "id"));
        const QString uid = textOf(paraUids.value(pid));
        const QString number = textOf(member(p, "number")).trimmed();
        const QString bodyKo = textOf(member(p, "bodyKo"));
        const QString bodyEn = textOf(member(p, "bodyEn"));
        const QString note = textOf(notes.value(pid));
        QVariant chapter;
        // An unknown chapter leaves the value null: a new paragraph is then stored without a
        // chapter, and an existing one keeps the chapter it has.
        if (const auto c = intOf(member(p, "chapterId")); c && chapterMap.contains(*c))
            chapter = chapterMap.value(*c);
        const qint64 order = intOf(member(p, "orderIndex")).value_or(0);
        // An empty number is stored as NULL, not as an empty text.
        const QVariant numberValue = number.isEmpty() ? QVariant() : QVariant(number);

        std::optional<qint64> target;
        if (!uid.isEmpty()) {
            if (const auto l = KqzBridge::localOf(adb, QStringLiteral("para"), uid)) {
                bool ok = false;
                const qint64 id = l->toLongLong(&ok);
                // The uid counts only if it leads to a paragraph of this book; otherwise the
                // number is tried.
                if (ok && present.contains(id)) target = id;
            }
        }
        // Takes the lowest id with this number that is still free. If package and book both have
        // two paragraphs numbered "5", they are paired one after the other in order of id.
        if (!target && !number.isEmpty()) {
            db.forEach(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? AND number = ? ORDER BY id"),
                       {bookId, number}, [&](const SqlCursor& c) {
                           if (!target && !matched.contains(c.int64(0))) target = c.int64(0);
                       });
        }

        if (!target) {
            const qint64 id = db.insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                                       "order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                                        {bookId, chapter, numberValue, bodyEn, bodyKo, order});
            matched.insert(id);
            // Ties the package's uid to the new row, so the next update finds the paragraph by uid
            // even if its number has changed.
            if (!uid.isEmpty()) KqzBridge::ensureUid(adb, QStringLiteral("para"), idText(id), uid);
            if (!note.trimmed().isEmpty()) extras.setUserNote(id, note);
            continue;
        }

        const qint64 id = *target;
        matched.insert(id);
        // Chapter, number and position follow the package even for paragraphs edited by hand; only
        // the text is treated differently below.
        db.exec(QStringLiteral("UPDATE paragraphs SET chapter_id = COALESCE(?, chapter_id), number = ?, order_index = ? WHERE id = ?"),
                {chapter, numberValue, order, id});
        const std::optional<QVariantMap> row =
            db.queryOne(QStringLiteral("SELECT body_ko, body_en FROM paragraphs WHERE id = ?"), {id});
        if (!row) continue;
        const QString presentKo = row->value(QStringLiteral("body_ko")).toString();
        const QString presentEn = row->value(QStringLiteral("body_en")).toString();
        const QString presentNote = extras.userNoteOf(id);

        // The user's wording stays, and the package's text is offered as a suggestion instead.
        if (LibraryFeed::_editedByHand(id)) {
            // On both sides a note that is not blank takes precedence over the Korean body, so the
            // texts compared are the ones in effect. With the user's note "A" and the package's
            // note "B", "B" is suggested; if they differ only in outer blanks, nothing is.
            const QString proposed = note.trimmed().isEmpty() ? bodyKo : note;
            const QString users = presentNote.trimmed().isEmpty() ? presentKo : presentNote;
            // A package without a uid for this paragraph falls back on the one known here. A
            // suggestion is filed under a uid, so without either none is made.
            const QString paraUid = uid.isEmpty() ? KqzBridge::uidOf(adb, QStringLiteral("para"), id).value_or(QString()) : uid;
            if (!paraUid.isEmpty() && proposed.trimmed() != users.trimmed())
                KqzBridge::addSuggestion(adb, site, site, users, bookUid, proposed, paraUid);
            continue;
        }
        // Both bodies are written together, but history gets a row only for the language that
        // changed, holding the text read before the write.
        if (bodyEn != presentEn || bodyKo != presentKo) {
            db.exec(QStringLiteral("UPDATE paragraphs SET body_ko = ?, body_en = ? WHERE id = ?"), {bodyKo, bodyEn, id});
            if (bodyEn != presentEn) adb.recordHistory(id, QStringLiteral("bodyEn"), presentEn, bodyEn, kFeedNote);
            if (bodyKo != presentKo) adb.recordHistory(id, QStringLiteral("bodyKo"), presentKo, bodyKo, kFeedNote);
        }
        // A blank note in the package leaves the local note standing. The history takes the new
        // value from the service, so it records what was stored rather than what was passed in.
        if (!note.trimmed().isEmpty() && note != presentNote) {
            extras.setUserNote(id, note);
            adb.recordHistory(id, QStringLiteral("userNote"), presentNote, extras.userNoteOf(id), kFeedNote);
        }
    }

    // Paragraphs the package no longer has go, unless the user put something of theirs on them.
    for (const qint64 id : std::as_const(present)) {
        if (matched.contains(id)) continue;
        if (LibraryFeed::_editedByHand(id) || carriesUserData(db, id)) continue;
        db.exec(QStringLiteral("DELETE FROM paragraphs WHERE id = ?"), {id});
        // Extras and uid mappings hold the paragraph id as text and are deleted here one by one;
        // otherwise they would stay behind for a paragraph that is gone.
        for (const QString& kind : paragraphKinds())
            db.exec(QStringLiteral("DELETE FROM para_extras WHERE k = ?"), {kind + u':' + idText(id)});
        db.exec(QStringLiteral("DELETE FROM para_extras WHERE k LIKE ?"), {QStringLiteral("custom:") + idText(id) + QStringLiteral("::%")});
        db.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = 'para' AND local = ?"), {idText(id)});
    }

    // Chapters left empty that the package does not name.
    QStringList kept;
    for (const qint64 id : std::as_const(keptChapters)) kept << QString::number(id);
    // The IS NOT NULL is essential: with a NULL in the subquery, NOT IN is true for no row, and no
    // chapter would be deleted. A chapter that still holds a paragraph spared above stays, even if
    // the package no longer names it.
    db.exec(QStringLiteral("DELETE FROM chapters WHERE book_id = ? AND id NOT IN (SELECT DISTINCT chapter_id FROM paragraphs "
                           "WHERE book_id = ? AND chapter_id IS NOT NULL) AND id NOT IN (") +
                (kept.isEmpty() ? QStringLiteral("-1") : kept.join(u',')) + u')',
            {bookId, bookId});

    db.exec(QStringLiteral("DELETE FROM kqz_quiet"));
}

} // namespace

QCoro::Task<> LibraryFeed::_applyUpdate(QString packagePath, qint64 bookId) {
    // Unpacking happens on a worker; the database work below runs after the await, back in the
    // coroutine.
    auto reading = QtConcurrent::run([packagePath] { return readManifest(packagePath); });
    co_await reading;
    const ManifestRead read = reading.result();
    // A read error is reported before the missing manifest, because `found` is false in both
    // cases.
    if (!read.error.isEmpty()) throw StateError(read.error);
    if (!read.found) throw StateError(QStringLiteral("not-a-package"));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(read.manifest, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) throw StateError(QStringLiteral("bad manifest"));

    AppDatabase& adb = database();
    KqzBridge::install(adb);
    Database& db = adb.sql();
    const QString site = siteHost();
    try {
        // All or nothing: an exception rolls the book back to its state before the update.
        db.transaction([&] { runUpdate(adb, doc.object(), bookId, site); });
    } catch (...) {
        try {
            // Run again after the rollback so that the marker row is gone whatever state the
            // failure left.
            db.exec(QStringLiteral("DELETE FROM kqz_quiet"));
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("library feed quiet marker"), e);
        }
        // The rolled-back translations must not linger in memory.
        try {
            ParagraphExtrasService::instance().ensureTableAndReload(adb);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("library feed extras reload"), e);
        }
        // Passed on to apply(), which counts the item as failed and does not record its revision.
        throw;
    }
}

QSet<QString> libFeedPreselect(const QList<LibFeedItem>& items, const QString& languageCode) {
    QSet<QString> out;
    // Other interface languages start with nothing ticked. Deleted and needsApp items are not
    // ticked in any language, so bringing back a removed book stays the user's own choice.
    if (languageCode != QLatin1String("ko") && languageCode != QLatin1String("en")) return out;
    for (const LibFeedItem& i : items)
        if (i.kind == LibFeedKind::newBook || i.kind == LibFeedKind::update) out.insert(i.id);
    return out;
}

} // namespace zelvora
