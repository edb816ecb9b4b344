/*
 * Keeps the downloadable study files in a folder under the application support folder and serves
 * their text, preferring a bundled asset of the same name. The installed state is a JSON record
 * beside the data: a check compares its revision with the site's manifest and hands out an offer,
 * and a download works through that offer. Each file is fetched, verified and put in place in
 * turn, and the record is written after the last one. The busy flag, change counter and sweep
 * future live in the single instance; the other functions are static and work from the disk, the
 * asset bundle or the network.
 */
#include "services/study/study_pack.h"

#include "platform/asset_bundle.h"
#include "platform/standard_folders.h"
#include "services/packages/library_feed.h"
#include "services/study/gzip_stream.h"
#include "services/study/study_pack_file_writer.h"
#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/state_error.h"
#include "util/whole_file.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
using Json = JsonReader::Json;

// Mutable so that tests can shorten them: 15 seconds for the manifest request and five minutes for
// each file's request.
std::chrono::milliseconds gManifestTimeout{15000};
std::chrono::milliseconds gFileTimeout{300000};

// Strict decoding: being stateless, the decoder counts a sequence cut off at the end as an error
// instead of keeping it for a next call.
std::optional<QString> utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The target type must stay QString: decode() returns a lazy object that converts on
    // assignment, so with auto hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Called both on a pool thread and directly, so it touches no shared state. A file over the cap
// counts as unreadable and is never returned cut short.
std::optional<QByteArray> readPackFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = readCapped(f, StudyPack::kMaxInflated);
    if (bytes.size() > StudyPack::kMaxInflated) return std::nullopt;
    return bytes;
}
} // namespace

// Sums the sizes the manifest declares, not bytes received; an entry without a size adds 0. It
// gives download its progress total.
qint64 StudyPackOffer::size() const {
    qint64 total = 0;
    for (const StudyPackFile& f : files) total += f.size;
    return total;
}

// The sweep runs on a pool thread with its own copy of the folder path. Its future is kept because
// download must wait for it before writing into the same folder.
StudyPack::StudyPack() {
    // Each write clears its own target's killed copies; these are the files the program reads,
    // cleared whether or not another pack ever comes.
    _swept = QtConcurrent::run([dir = _dir()] {
        for (const QString& name : {kWordEty, kRefLinks, QStringLiteral("installed.json")})
            removeKilledWriteCopies(QDir(dir).filePath(name), KilledCopies::All);
    });
}

StudyPack& StudyPack::instance() {
    static StudyPack s;
    return s;
}

void StudyPack::setTimeoutsForTests(std::chrono::milliseconds manifest, std::chrono::milliseconds file) {
    gManifestTimeout = manifest;
    gFileTimeout = file;
}

QString StudyPack::_dir() {
    return StandardFolders::applicationSupport() + QStringLiteral("/study_pack");
}

// An exception from the bundle counts as "not bundled", so callers need no handling of their own.
// The name comes without the "assets/" prefix.
bool StudyPack::_asset(const QString& name) {
    try {
        return AssetBundle::tryLoadBytes(QStringLiteral("assets/") + name).has_value();
    } catch (...) {
        return false;
    }
}

// The result ends in a slash, so callers append a bare file name. The port appears only when it is
// not 443.
QString StudyPack::baseUrl() {
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(LibraryFeed::siteHost());
    if (LibraryFeed::sitePort() != 443) u.setPort(LibraryFeed::sitePort());
    u.setPath(QStringLiteral("/library/study/"));
    return u.toString();
}

bool StudyPack::_safePath(const QString& path) {
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')) ||
        path.contains(QChar(0)) || path.startsWith(QLatin1Char('/')))
        return false;
    // Splitting keeps empty parts, so "a//b" and "study/" are refused as well as "a/../b", while
    // "study/word_ety.json" passes.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

// Output gathers as the stream inflates, but it is returned only if finish() accepts the whole
// stream; a partial result is dropped.
std::optional<QByteArray> StudyPack::_gunzip(const QByteArray& bytes, qint64 cap) {
    GzipStream stream(cap);
    QByteArray out;
    stream.feed(bytes, [&out](const char* inflated, qsizetype size) { out.append(inflated, size); });
    if (!stream.finish()) return std::nullopt;
    return out;
}

// "assets/study/word_ety.json" is looked up as an asset first, then as "study/word_ety.json" in
// the pack folder. An asset that is not valid UTF-8 gives none without trying the pack. The file
// is read on a pool thread, so the caller's thread is not held up.
QCoro::Task<std::optional<QString>> StudyPack::loadString(QString assetPath) {
    if (std::optional<QByteArray> asset = AssetBundle::tryLoadBytes(assetPath)) co_return utf8(*asset);
    QString relative = assetPath;
    if (relative.startsWith(QLatin1String("assets/"))) relative = relative.mid(7);
    if (!_safePath(relative)) co_return std::nullopt;
    const QString path = QDir(_dir()).filePath(relative);
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(&readPackFile, path);
    co_await reading;
    const std::optional<QByteArray> bytes = reading.takeResult();
    if (!bytes) co_return std::nullopt;
    co_return utf8(*bytes);
}

// A missing, damaged or non-numeric record gives 0, so any positive revision on offer counts as
// newer.
int StudyPack::installedRev() {
    if (_asset(kWordEty)) return -1;
    const std::optional<QByteArray> bytes = readPackFile(_dir() + QStringLiteral("/installed.json"));
    if (!bytes) return 0;
    const JsonReader::Result r = JsonReader::read(*bytes, {});
    if (!r.ok() || !r.value.is_object()) return 0;
    const Json* rev = JsonText::member(r.value, "rev");
    if (!rev) return 0;
    const std::optional<qint64> n = rev->is_number() ? JsonText::saturatedInt(*rev) : std::nullopt;
    // Clamping at 0 keeps a stored negative number from being taken for the -1 that means
    // "bundled"; 5000000000 becomes 2147483647.
    return n ? int(std::clamp<qint64>(*n, 0, std::numeric_limits<int>::max())) : 0;
}

// Tests presence only, not content; each of the two files may come from either place.
bool StudyPack::ready() {
    for (const QString& name : {kWordEty, kRefLinks})
        if (!_asset(name) && !QFileInfo(QDir(_dir()).filePath(name)).isFile()) return false;
    return true;
}

StudyPack::Manifest StudyPack::_readManifest(const QByteArray& body) {
    const Manifest invalid{std::nullopt, QStringLiteral("format")};
    const JsonReader::Result r = JsonReader::read(body, {});
    if (!r.ok() || !r.value.is_object()) return invalid;
    const Json& m = r.value;
    const auto format = m.find("format");
    if (format == m.end() || JsonText::of(*format) != QLatin1String("zeq-study-pack")) return invalid;
    StudyPackOffer offer;
    offer.rev = 1;
    if (const auto rev = m.find("rev"); rev != m.end()) {
        const std::optional<qint64> n = rev->is_number() ? JsonText::saturatedInt(*rev) : std::nullopt;
        if (!n) return invalid;
        offer.rev = *n;
    }
    const auto files = m.find("files");
    if (files != m.end() && !files->is_array()) return invalid;
    // The test against m.end() comes first in the condition, so without "files" the iterator is
    // never compared or advanced, and the result is "empty".
    for (auto it = files == m.end() ? m.end() : files->begin(); files != m.end() && it != files->end(); ++it) {
        if (!it->is_object()) continue;
        const auto textOf = [&](const char* key) {
            const auto v = it->find(key);
            return v == it->end() ? QStringLiteral("null") : JsonText::of(*v);
        };
        // Without a path there is no place to install: the word "null" is no file name.
        if (const auto path = it->find("path"); path == it->end() || path->is_null()) continue;
        StudyPackFile f;
        f.path = textOf("path");
        f.file = textOf("file");
        f.sha256 = textOf("sha256").toLower();
        // A size that is present but not a number rejects the whole manifest, unlike a bad path,
        // which drops just its entry. Negative sizes become 0, so the progress total cannot
        // shrink.
        if (const auto size = it->find("size"); size != it->end()) {
            const std::optional<qint64> n = size->is_number() ? JsonText::saturatedInt(*size) : std::nullopt;
            if (!n) return invalid;
            f.size = std::max<qint64>(0, *n);
        }
        if (const auto raw = it->find("rawSize"); raw != it->end() && !raw->is_number()) return invalid;
        // Only paths that stay inside the pack folder, and names that stay one segment of the base.
        if (!_safePath(f.path)) continue;
        if (f.file.isEmpty() || f.file.contains(QLatin1Char('/')) || f.file.contains(QLatin1Char('\\')) ||
            f.file == QLatin1String(".") || f.file == QLatin1String(".."))
            continue;
        offer.files << f;
    }
    if (offer.files.isEmpty()) return {std::nullopt, QStringLiteral("empty")};
    return {offer, {}};
}

QCoro::Task<std::optional<StudyPackOffer>> StudyPack::check() {
    const int installed = installedRev();
    if (installed == -1) co_return std::nullopt;
    // The current time makes each address differ, so a cache keyed by address cannot answer with
    // an old manifest.
    const QString url = baseUrl() + QStringLiteral("manifest.json?t=") + QString::number(nowMs());
    auto fetching = LibraryFeed::instance()._fetch(url, gManifestTimeout, kMaxManifest);
    const LibraryFeed::Fetched fetched = co_await std::move(fetching);
    if (!fetched.error.isEmpty() || fetched.status != 200) {
        debugLog("STP", QStringLiteral("manifest: status=%1 error=%2").arg(fetched.status).arg(fetched.error));
        throw StateError(QStringLiteral("manifest"));
    }
    const Manifest manifest = _readManifest(fetched.body);
    if (!manifest.offer) throw StateError(manifest.error);
    // With revision 3 installed and 3 on the site there is no offer, unless one of the needed
    // files is gone; then the same revision is offered again.
    if (installed >= manifest.offer->rev && ready()) co_return std::nullopt;
    co_return manifest.offer;
}

QCoro::Task<std::optional<QString>> StudyPack::download(StudyPackOffer offer, Progress onProgress) {
    StudyPack& self = instance();
    // There is no suspension between this test and setting the flag, so a second call on the same
    // thread cannot slip in between.
    if (self._busy) co_return QStringLiteral("busy");
    self._busy = true;
    std::optional<QString> result;
    try {
        // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
        QFuture<void> swept = self._swept;
        co_await swept;
        const QString dir = _dir();
        if (!QDir().mkpath(dir)) throw StateError(QStringLiteral("mkdir"));
        qint64 done = 0;
        const qint64 total = offer.size();
        // Files are handled strictly one after another, and the first failure ends the loop. A
        // name ending in ".gz" gets the inflate limit; any other gets 0.
        for (const StudyPackFile& file : offer.files) {
            // The file is written and inflated while it arrives; it replaces the installed one
            // only once its digest matched.
            const std::shared_ptr<StudyPackFileWriter> writer = StudyPackFileWriter::create(
                dir, file.path, file.file, file.sha256, file.file.endsWith(QLatin1String(".gz")) ? kMaxInflated : 0);
            // The callback holds its own reference to the writer, which therefore lives as long as
            // pieces can still arrive.
            auto fetching = LibraryFeed::instance()._fetch(baseUrl() + file.file, gFileTimeout, LibraryFeed::downloadCap(file.size),
                                                           [writer](const QByteArray& piece) { writer->append(piece); });
            LibraryFeed::Fetched fetched = co_await std::move(fetching);
            QString error;
            if (fetched.error.isEmpty() && fetched.status != 200) {
                error = QStringLiteral("http %1 %2").arg(fetched.status).arg(file.file);
            } else if (!fetched.error.isEmpty()) {
                // The feed's own words for what is no socket or protocol failure.
                static const QStringList own{QStringLiteral("timeout"), QStringLiteral("size"), QStringLiteral("host"),
                                             QStringLiteral("redirect"), QStringLiteral("redirects")};
                error = own.contains(fetched.error) ? fetched.error : QStringLiteral("net");
            } else {
                // finish() must report no error before commit() may replace the installed file; an
                // error from either leads to the discard below.
                QFuture<QString> writing = writer->finish();
                co_await writing;
                error = writing.result();
                if (error.isEmpty()) {
                    QFuture<QString> committing = writer->commit();
                    co_await committing;
                    error = committing.result();
                }
            }
            if (!error.isEmpty()) {
                QFuture<void> discarding = writer->discard();
                co_await discarding;
                throw StateError(error);
            }
            // Progress moves per finished file: declared sizes of 300 and 700 report 300 of 1000,
            // then 1000 of 1000.
            done += file.size;
            if (onProgress) onProgress(done, total);
        }
        // Written only after every file is in place. A download that stops earlier leaves the old
        // record, so its lower revision still makes check offer the pack.
        Json installed = Json::object();
        installed["rev"] = offer.rev;
        installed["at"] = isoLocalNow().toStdString();
        const QByteArray text = JsonText::dump(installed).toUtf8();
        if (const QString error = writeWholeFile(dir + QStringLiteral("/installed.json"), text, "studypack.installed");
            !error.isEmpty())
            throw StateError(error);
        // The counter goes up before the signal, so a slot reads the new value. The busy flag is
        // still set here, and a slot that directly starts another download gets "busy".
        ++self._changed;
        Q_EMIT self.changed();
    } catch (const StateError& e) {
        result = e.message();
    } catch (const std::exception& e) {
        result = QString::fromUtf8(e.what());
    }
    if (result) debugLog("STP", QStringLiteral("download: ") + *result);
    // Reached after failures too, because the handlers above turn exceptions into the result text;
    // if one left the function, later downloads would stay "busy".
    self._busy = false;
    co_return result;
}

} // namespace zelvora
