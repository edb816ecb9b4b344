#include "services/sync/dev_harness/dev_harness.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "platform/standard_folders.h"
#include "services/packages/library_feed.h"
#include "services/research/hub/research_db_hub.h"
#include "services/study/study_inventory_service.h"
#include "services/records/my_records.h"
#include "services/settings/l10n_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zlib.h>

namespace zelvora {

namespace {

using Json = DevHarness::Json;

const char* feedKindName(LibFeedKind kind) {
    switch (kind) {
    case LibFeedKind::newBook: return "newBook";
    case LibFeedKind::update: return "update";
    case LibFeedKind::deleted: return "deleted";
    case LibFeedKind::needsApp: return "needsApp";
    }
    return "newBook";
}

Json feedIds(const QSet<QString>& ids, const QList<LibFeedItem>& items) {
    Json out = Json::array();
    // In catalogue order, so that two runs give the same file.
    for (const LibFeedItem& i : items)
        if (ids.contains(i.id)) out.push_back(i.id.toStdString());
    return out;
}

} // namespace

QByteArray DevHarness::gzip(const QByteArray& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    out.resize(qsizetype(written));
    return out;
}

QByteArray DevHarness::gunzip(const QByteArray& packed, qsizetype cap) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= cap) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.size() <= cap ? out : QByteArray();
}

QCoro::Task<std::optional<QString>> DevHarness::_runServices(QString name, Json op, bool* handled) {
    *handled = true;
    if (name == QLatin1String("libfeedCheck") || name == QLatin1String("libfeedPreselect") || name == QLatin1String("libfeedApplyAll")) {
        LibraryFeed& feed = LibraryFeed::instance();
        const LibFeedCheck check = co_await feed.check();
        if (name == QLatin1String("libfeedCheck")) {
            Json items = Json::array();
            for (const LibFeedItem& i : check.items)
                items.push_back((QString::fromLatin1(feedKindName(i.kind)) + QLatin1Char('|') + i.id + QStringLiteral("|r") + QString::number(i.rev) +
                                 QLatin1Char('|') + i.folder + QLatin1Char('|') + i.titleEn)
                                    .toStdString());
            _extra["libfeed"] = Json{{"error", check.error ? Json(check.error->toStdString()) : Json(nullptr)}, {"items", std::move(items)}};
        } else if (name == QLatin1String("libfeedPreselect")) {
            Json result = Json::object();
            for (const char* code : {"en", "ko", "fr"}) result[code] = feedIds(libFeedPreselect(check.items, QString::fromLatin1(code)), check.items);
            Json langs = Json::object(), finals = Json::object();
            for (const LibFeedItem& i : check.items) {
                Json list = Json::array();
                for (const QString& l : i.langs) list.push_back(l.toStdString());
                langs[i.id.toStdString()] = std::move(list);
                finals[i.id.toStdString()] =
                    (QString::fromLatin1(feedKindName(i.kind)) + QLatin1Char('|') + i.finalLang + QLatin1Char('|') + i.titleEn).toStdString();
            }
            result["langs"] = std::move(langs);
            result["final"] = std::move(finals);
            _extra["libfeedPreselect"] = std::move(result);
        } else {
            const auto with = op.find("withDeleted");
            const bool withDeleted = with != op.end() && with->is_boolean() && with->get<bool>();
            QList<LibFeedItem> chosen;
            for (const LibFeedItem& i : check.items)
                if (i.kind != LibFeedKind::needsApp && (i.kind != LibFeedKind::deleted || withDeleted)) chosen.append(i);
            const LibFeedApplyResult r = co_await feed.apply(check, chosen, false);
            _extra["libfeedApply"] = Json{{"added", r.added}, {"updated", r.updated}, {"failed", r.failed}, {"folder", r.folderLabel.toStdString()}};
        }
        co_return std::nullopt;
    }
    if (name == QLatin1String("perfDb")) {
        Json result = Json::object();
        QElapsedTimer watch;
        QString base = argText(op, "base");
        if (base.isEmpty()) base = StandardFolders::documents();
        ResearchDbHub& hub = ResearchDbHub::instance();
        watch.start();
        hub.init(base);
        result["base"] = base.toStdString();
        result["initMs"] = watch.elapsed();
        Json files = Json::array();
        for (const RdbFile& f : hub.onFiles())
            files.push_back((f.kind() + QLatin1Char('|') + QString::number(double(QFileInfo(f.path).size()) / (1024.0 * 1024.0), 'f', 1) +
                             QStringLiteral("MB|") + f.path.section(QLatin1Char('/'), -1))
                                .toStdString());
        result["files"] = std::move(files);
        watch.restart();
        const std::optional<QString> text = hub.loadDocJson();
        result["docJsonMs"] = watch.elapsed();
        result["docJsonKB"] = text ? text->size() / 1024 : 0;
        watch.restart();
        const QByteArray utf8 = text ? text->toUtf8() : QByteArray();
        const Json decoded = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        result["decodeMs"] = watch.elapsed();
        result["events"] = decoded.is_object() && decoded.contains("events") && decoded["events"].is_array() ? Json(decoded["events"].size()) : Json(nullptr);
        watch.restart();
        co_await hub.loadDocMapAsync();
        result["docMapAsyncMs"] = watch.elapsed();
        if (text) {
            watch.restart();
            const QByteArray packed = gzip(utf8);
            result["gzEncMs"] = watch.elapsed();
            result["gzKB"] = packed.size() / 1024;
            // A private folder of its own, removed with everything in it when the step ends.
            QTemporaryDir temp;
            if (!temp.isValid() || packed.isEmpty()) co_return QStringLiteral("perfDb: no temporary folder");
            const QString snap = temp.filePath(QStringLiteral("perf_snap.gz"));
            {
                QFile file(snap);
                if (!file.open(QIODevice::WriteOnly) || file.write(packed) != packed.size() || !file.flush())
                    co_return QStringLiteral("perfDb: cannot write the snapshot");
            }
            watch.restart();
            QFile file(snap);
            QByteArray back;
            if (file.open(QIODevice::ReadOnly)) back = gunzip(file.readAll(), utf8.size() + 1);
            const QString again = QString::fromUtf8(back);
            result["snapReadMs"] = watch.elapsed();
            result["snapSame"] = again.size() == text->size();
        }
        watch.restart();
        co_await ensureIndexDb();
        result["indexInitMs"] = watch.elapsed();
        _extra["perfDb"] = std::move(result);
        co_return std::nullopt;
    }
    if (name == QLatin1String("recSave")) {
        const QString path = co_await saveMyRecords();
        const std::optional<MyRecordsSummary> summary = inspectMyRecords(path);
        _extra["recSave"] = Json{{"path", path.toStdString()},
                                 {"lists", summary ? Json(summary->lists) : Json(nullptr)},
                                 {"docs", summary ? Json(summary->docs) : Json(nullptr)},
                                 {"at", summary ? Json(summary->at.toStdString()) : Json(nullptr)}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("lexInfo") || name == QLatin1String("lexGet")) {
        LexiconDb& lex = LexiconDb::instance();
        if (!lex.dirPath()) co_await lex.init();
        Json out = Json::array();
        if (name == QLatin1String("lexInfo")) {
            for (const LexFile& f : lex.files()) {
                Json glossaries = Json::object();
                for (auto it = f.glossaries.constBegin(); it != f.glossaries.constEnd(); ++it) glossaries[it.key().toStdString()] = it.value();
                out.push_back(Json{{"path", f.path.toStdString()}, {"uuid", f.uuid.toStdString()}, {"ver", f.version.toStdString()},
                                   {"glossaries", std::move(glossaries)}});
            }
            _extra["lexInfo"] = std::move(out);
            co_return std::nullopt;
        }
        const QString glossary = argText(op, "glossary");
        const QString term = argText(op, "term");
        for (const LexFile& f : lex.files()) {
            // Read-only and defensive; the connection closes when it goes out of scope.
            std::shared_ptr<Database> file = openOutsideDatabase(f.path);
            const auto rows = file->query(QStringLiteral("SELECT glossary, term, value, note, author, deleted, updated_at FROM lx_entry "
                                                         "WHERE glossary = ? AND term = ?"),
                                          {glossary, term});
            file->close();
            for (const QVariantMap& row : rows) {
                Json entry{{"file", QFileInfo(f.path).fileName().toStdString()}};
                for (const char* column : {"glossary", "term", "value", "note", "author", "deleted", "updated_at"}) {
                    const QVariant v = row.value(QString::fromLatin1(column));
                    entry[column] = v.isNull() ? Json(nullptr) : v.typeId() == QMetaType::LongLong ? Json(v.toLongLong()) : Json(v.toString().toStdString());
                }
                out.push_back(std::move(entry));
            }
        }
        _extra["lexGet"] = std::move(out);
        co_return std::nullopt;
    }
    if (name == QLatin1String("lexUpsert")) {
        const QString message = co_await lexUpsertRule(argText(op, "glossary"), argText(op, "term"), argText(op, "value"), argText(op, "note"),
                                                       QStringLiteral("LXDEV01 시험"));
        _extra["lexUpsert"] = message.toStdString();
        co_return std::nullopt;
    }
    *handled = false;
    co_return std::nullopt;
}

} // namespace zelvora
