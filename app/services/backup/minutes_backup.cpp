#include "services/backup/minutes_backup.h"

#include "db/database.h"
#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/agenda/minutes_store.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/json_reader.h"
#include "util/kill_point.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

std::function<QDateTime()>& minutesClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime minutesNow() { return minutesClock() ? minutesClock()() : QDateTime::currentDateTime(); }

QString jsonText(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(v.dump());
}

QString metaText(const Json& meta, const char* key) {
    const auto it = meta.find(key);
    return it == meta.end() ? QString() : jsonText(*it);
}

std::string u8(const QString& s) { return s.toStdString(); }

// One CSV table: the byte-order mark, the header, then rows, every line ending in a line feed.
struct CsvTable {
    QString text = QString(QChar(0xFEFF));
    explicit CsvTable(const char* header) { text += QLatin1String(header) + QLatin1Char('\n'); }
    void row(const QStringList& fields) {
        QStringList out;
        out.reserve(fields.size());
        for (const QString& f : fields) out << MinutesBackup::_csv(f);
        text += out.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
};

QString cleanedDecision(QString text) {
    static const QRegularExpression runs(jsSpaceClass() + QStringLiteral("{2,}"));
    text.remove(MinutesBackup::_tagRe());
    return jsTrimmed(text.replace(runs, QStringLiteral(" ")));
}

QString notABox() { return L10nService::instance().tr(QStringLiteral("minutesBackupNotABox")); }

JsonReader::Limits minutesBoxLimits() {
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    return limits;
}

QString docTime(const QDateTime& t) { return AgendaDocRepository::timeText(t.toMSecsSinceEpoch() * 1000); }

} // namespace

void MinutesBackup::setClockForTests(std::function<QDateTime()> clock) { minutesClock() = std::move(clock); }

const QRegularExpression& MinutesBackup::_decRe() {
    static const QRegularExpression re(
        QStringLiteral("^%1*(?:결정%1?사항|Decision|[^%2:]{1,20})%1+((?:성력|T\\.?E\\.?)-?[0-9]+-[0-9]+-[0-9]+)%1*:%1*(%3*)"
                       "(?=[\\n\\r\\x{2028}\\x{2029}]|$)")
            .arg(jsSpaceClass(), jsSpaceClassMembers(), jsAnyButLineTerminator()),
        QRegularExpression::MultilineOption);
    return re;
}

const QRegularExpression& MinutesBackup::_tagRe() {
    static const QRegularExpression re(QStringLiteral("#([^%1#,.;:!?()\\[\\]]+)").arg(jsSpaceClassMembers()));
    return re;
}

QString MinutesBackup::plain(const QString& delta) { return agendaPlain(delta); }

QList<std::pair<QString, QString>> MinutesBackup::_decisions(const QString& text) {
    static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t\\x{00A0}]*\\n"));
    static const QRegularExpression era(QStringLiteral("^T\\.?E\\.?-?"));
    static const QRegularExpression aroundBreak(jsSpaceClass() + QStringLiteral("*\\n") + jsSpaceClass() + QStringLiteral("*"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = _decRe().globalMatch(text); it.hasNext();) matches << it.next();
    QList<std::pair<QString, QString>> out;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QRegularExpressionMatch& m = matches[i];
        const qsizetype end = i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        QString more = text.mid(m.capturedEnd(), end - m.capturedEnd());
        const QRegularExpressionMatch blank = blankLine.match(more);
        if (blank.hasMatch()) more.truncate(blank.capturedStart());
        more.replace(QChar(0x00A0), QLatin1Char(' '));
        QString number = m.captured(1).replace(QStringLiteral("성력"), QStringLiteral("T.E."));
        number.replace(era, QStringLiteral("T.E.-"));
        QString body = m.captured(2).replace(QChar(0x00A0), QLatin1Char(' ')) + more;
        out.append({number, jsTrimmed(body.replace(aroundBreak, QStringLiteral(" ")))});
    }
    return out;
}

QString MinutesBackup::_csv(const QString& field) {
    if (!field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString MinutesBackup::_stamp(const QDateTime& t) { return DeviceBackupService::stampOf(t); }

std::pair<QByteArray, int> MinutesBackup::build() {
    MinutesStore& store = MinutesStore::instance();
    store.load();
    const QList<AgendaDoc> docs = AgendaDocRepository::instance().byKind(QStringLiteral("minutes"));
    const QList<Json> bodies = store.bodies;

    CsvTable minutesCsv("id,title,date,no,author,completed,bodies,present,absent,decisions,updated_at");
    CsvTable attendanceCsv("minute_id,title,date,no,body,member,present");
    CsvTable decisionsCsv("minute_id,title,date,no,decision_no,tags,text_ko,text_en");
    CsvTable tagsCsv("tag,tag_key,decision_no,minute_id,title,date,no,text_ko,text_en");
    CsvTable bodiesCsv("body_id,body,member_no,member");

    struct Body {
        QString id;
        QString name;
        QStringList members;
    };
    QList<Body> named;
    for (const Json& b : bodies) {
        Body body{b.is_object() && b.contains("id") ? jsonText(b["id"]) : QString(),
                  b.is_object() && b.contains("name") ? jsonText(b["name"]) : QString(), MinutesStore::membersOf(b)};
        for (qsizetype i = 0; i < body.members.size(); ++i)
            if (!jsTrimmed(body.members[i]).isEmpty())
                bodiesCsv.row({body.id, body.name, QString::number(i + 1), body.members[i]});
        named.append(std::move(body));
    }

    Json minutes = Json::array();
    for (const AgendaDoc& doc : docs) {
        const Json meta = store.of(doc.id);
        const QString at = metaText(meta, "at");
        const QString no = metaText(meta, "no");
        const QString textKo = plain(doc.deltaKo);
        const QString textEn = plain(doc.deltaEn);

        Json attendance = Json::array();
        int present = 0;
        int absent = 0;
        for (const Body& body : named) {
            const Json att = store.attOf(doc.id, body.id);
            if (att.is_object() && att.contains("on") && att["on"].is_boolean() && !att["on"].get<bool>()) continue;
            const Json flags = att.is_object() && att.contains("m") && att["m"].is_array() ? att["m"] : Json::array();
            Json here = Json::array();
            Json away = Json::array();
            for (qsizetype i = 0; i < body.members.size(); ++i) {
                const QString name = jsTrimmed(body.members[i]);
                if (name.isEmpty()) continue;
                const bool isPresent = i < qsizetype(flags.size()) && flags[i].is_boolean() && flags[i].get<bool>();
                attendanceCsv.row({doc.id, doc.title, at, no, body.name, name,
                                   isPresent ? QStringLiteral("true") : QStringLiteral("false")});
                (isPresent ? here : away).push_back(u8(name));
            }
            if (here.empty() && away.empty()) continue;
            present += int(here.size());
            absent += int(away.size());
            attendance.push_back(Json{{"body", u8(body.name)}, {"bodyId", u8(body.id)}, {"present", here}, {"absent", away}});
        }

        // Number to its text per language, in the order numbers first appear.
        QStringList order;
        QHash<QString, std::pair<QString, QString>> texts;
        for (const auto& [number, text] : _decisions(textKo)) {
            if (!texts.contains(number)) order << number;
            texts[number].first = text;
        }
        for (const auto& [number, text] : _decisions(textEn)) {
            if (!texts.contains(number)) order << number;
            texts[number].second = text;
        }
        Json decisions = Json::array();
        for (const QString& number : order) {
            const auto& [ko, en] = texts[number];
            QStringList tags;
            for (auto it = _tagRe().globalMatch(ko + QLatin1Char(' ') + en); it.hasNext();) {
                const QString tag = it.next().captured(1);
                if (!tags.contains(tag)) tags << tag;
            }
            Json tagList = Json::array();
            Json keyList = Json::array();
            const QString cleanKo = cleanedDecision(ko);
            const QString cleanEn = cleanedDecision(en);
            decisionsCsv.row({doc.id, doc.title, at, no, number, tags.join(QLatin1Char(' ')), cleanKo, cleanEn});
            for (const QString& tag : tags) {
                const QString key = minutesTagKey(tag);
                tagList.push_back(u8(tag));
                keyList.push_back(u8(key));
                tagsCsv.row({tag, key, number, doc.id, doc.title, at, no, cleanKo, cleanEn});
            }
            decisions.push_back(Json{{"no", u8(number)}, {"tags", tagList}, {"tagKeys", keyList}, {"ko", u8(ko)}, {"en", u8(en)}});
        }
        const bool done = meta.contains("done") && meta["done"].is_boolean() && meta["done"].get<bool>();
        const QString updated = docTime(doc.updatedAt);
        minutesCsv.row({doc.id, doc.title, at, no, metaText(meta, "author"), done ? QStringLiteral("true") : QStringLiteral("false"),
                        QString::number(attendance.size()), QString::number(present), QString::number(absent),
                        QString::number(decisions.size()), updated});
        Json entry;
        entry["id"] = u8(doc.id);
        entry["title"] = u8(doc.title);
        entry["updatedAt"] = u8(updated);
        entry["meta"] = meta.is_object() ? meta : Json::object();
        entry["deltaKo"] = u8(doc.deltaKo);
        entry["deltaEn"] = u8(doc.deltaEn);
        entry["textKo"] = u8(textKo);
        entry["textEn"] = u8(textEn);
        entry["attendance"] = std::move(attendance);
        entry["decisions"] = std::move(decisions);
        minutes.push_back(std::move(entry));
    }

    Json box;
    box["format"] = "zeq-minutes";
    box["version"] = 1;
    box["exportedAt"] = u8(isoTime(minutesNow(), 3));
    box["count"] = minutes.size();
    Json bodyList = Json::array();
    for (const Json& b : bodies) bodyList.push_back(b);
    box["bodies"] = std::move(bodyList);
    box["minutes"] = std::move(minutes);

    // libzip writes to a file: a private one, read back and removed, so nothing is left behind.
    QTemporaryFile file(QDir(privateTempFolder()).filePath(QStringLiteral("minutes_XXXXXX.zip")));
    if (!file.open()) throw StateError(L10nService::instance().tr(QStringLiteral("devbakWriteFailed")).replace(QStringLiteral("{path}"), file.fileName()));
    const QString path = file.fileName();
    file.close();
    QFile::remove(path);
    const QDateTime now = minutesNow();
    try {
        ZipWriter zip(path);
        zip.addBytes(QStringLiteral("minutes.json"), QByteArray::fromStdString(box.dump()), 6, now);
        zip.addBytes(QStringLiteral("minutes.csv"), minutesCsv.text.toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("attendance.csv"), attendanceCsv.text.toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("decisions.csv"), decisionsCsv.text.toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("decision_tags.csv"), tagsCsv.text.toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("bodies.csv"), bodiesCsv.text.toUtf8(), 6, now);
        zip.close();
    } catch (const ZipError& e) {
        QFile::remove(path);
        throw StateError(L10nService::instance().tr(QStringLiteral("devbakArchiveFailed")).replace(QStringLiteral("{error}"), QString::fromUtf8(e.what())));
    }
    QFile in(path);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly)) bytes = in.readAll();
    in.close();
    QFile::remove(path);
    return {bytes, int(docs.size())};
}

QString MinutesBackup::dir() {
    const QString folder = QDir(DeviceBackupService::instance().backupsDir()).filePath(QStringLiteral("Minutes"));
    if (!QDir().mkpath(folder))
        throw StateError(L10nService::instance().tr(QStringLiteral("devbakFolderFailed")).replace(QStringLiteral("{path}"), folder));
    return folder;
}

std::pair<QString, int> MinutesBackup::saveNow() {
    const auto [bytes, count] = build();
    const QString path = QDir(dir()).filePath(QStringLiteral("Minutes_") + _stamp(minutesNow()) + QStringLiteral(".zeqmin"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw StateError(L10nService::instance().tr(QStringLiteral("devbakWriteFailed")).replace(QStringLiteral("{path}"), path));
    killPoint("minutes.box.saved");
    _prune();
    return {path, count};
}

QList<MinutesBackupInfo> MinutesBackup::list() {
    QList<MinutesBackupInfo> out;
    for (const QFileInfo& fi : QDir(dir()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (fi.isSymLink() || !fi.isFile() || !fi.filePath().endsWith(QLatin1String(".zeqmin"))) continue;
        out.append({fi.absoluteFilePath(), fi.lastModified(), fi.size()});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MinutesBackupInfo& a, const MinutesBackupInfo& b) { return a.modified > b.modified; });
    return out;
}

void MinutesBackup::_prune() {
    const QList<MinutesBackupInfo> boxes = list();
    for (qsizetype i = kKeep; i < boxes.size(); ++i) {
        const QFileInfo fi(boxes[i].file);
        // Only a plain box goes; whatever else stands under such a name is left.
        if (fi.isFile() && !fi.isSymLink()) QFile::remove(boxes[i].file);
    }
}

namespace {

// A restore off the UI thread: the box read and weighed against what is here, then its documents
// written in batches in the one transaction that also writes the details and institutions to the
// list store, so that a restore killed part way leaves everything as it was or as it is after; the
// store in memory takes them once that committed.
struct MinutesPlan {
    MinutesRestoreCounts counts;   // what the box would do: unchanged ones are final
    QList<AgendaDocUtf8> docs;     // to write, in the box's order, with the box's UTF-8 texts
    std::vector<bool> existed;     // per document: it was here (updated) or not (added)
    // The store's map with the box's details, when any came; shared, so that handing it to the UI
    // thread copies no map.
    std::shared_ptr<Json> meta;
    QString metaText;              // made by the write, beside the documents
    QList<Json> newBodies;
    QString bodiesText;            // the institutions here and the new ones
    std::optional<QString> error;
    int total = 0;                 // entries in the box, for the progress
};

// What the store holds as the restore starts, taken on the UI thread while the worker already
// reads the box: the box needs none of it until its entries are weighed.
struct MinutesHere {
    // The store's details at `storeRevision`: thousands of entries.
    Json meta;
    QList<Json> bodies;
    QSet<QString> knownBodies;
    // The list store lives in the restore's database: the details commit with the documents.
    bool listsInDb = false;
    quint64 storeRevision = 0;
};

struct MinutesPlanInput {
    QString path;
    std::shared_ptr<Database> db;
    QString notABox;
    std::shared_future<std::shared_ptr<const MinutesHere>> here;
};

Json readMinutesBox(const QString& path, const QString& notABoxText) {
    Json box;
    try {
        const QList<ZipFileEntry> entries =
            readZipFileEntries(path, ZipLimits::box(), [](const QString& name) { return name == QLatin1String("minutes.json"); });
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [](const ZipFileEntry& e) { return e.name == QLatin1String("minutes.json"); });
        if (it == entries.end()) throw StateError(notABoxText);
        JsonReader::Result read = JsonReader::read(it->bytes, minutesBoxLimits());
        if (!read.ok() || !read.value.is_object()) throw StateError(notABoxText);
        box = std::move(read.value);
    } catch (const ZipError&) {
        throw StateError(notABoxText);
    }
    if (!box.contains("format") || box["format"] != "zeq-minutes") throw StateError(notABoxText);
    return box;
}

MinutesPlan planMinutesRestore(const MinutesPlanInput& in) {
    MinutesPlan plan;
    try {
        Json box = readMinutesBox(in.path, in.notABox);
        QHash<QString, QDateTime> existing;
        in.db->forEach(QStringLiteral("SELECT id, updated_at FROM agenda_docs WHERE kind = 'minutes'"), {}, [&](const SqlCursor& c) {
            const AgendaDoc d = AgendaDocRepository::_rowToDoc({{QStringLiteral("id"), c.value(0)}, {QStringLiteral("updated_at"), c.value(1)}});
            existing.insert(d.id, d.updatedAt);
        });
        // Read in place: the box is the largest thing the restore holds, and each document's
        // details are taken out of it, not copied.
        Json none = Json::array();
        const auto listed = box.find("minutes");
        Json& minutes = listed != box.end() && listed->is_array() ? *listed : none;
        plan.total = int(minutes.size());
        // The texts stay UTF-8 on their way to the database: decoding them and encoding them again
        // cost as much as reading the box.
        auto textOf = [](const Json& entry, const char* key, QByteArray& text) {
            const auto it = entry.find(key);
            if (it == entry.end()) return true;
            if (!it->is_string()) return false;
            const std::string& utf8 = it->get_ref<const std::string&>();
            text = QByteArray(utf8.data(), qsizetype(utf8.size()));
            return true;
        };
        std::vector<std::pair<std::string, Json>> details;
        // A box's time is read only where a document here is weighed against it.
        for (Json& entry : minutes) {
            if (!entry.is_object() || !entry.contains("id") || !(entry["id"].is_string() || entry["id"].is_number())) continue;
            const QString id = jsonText(entry["id"]);
            if (id.isEmpty()) continue;
            QByteArray title, deltaKo, deltaEn;
            if (!textOf(entry, "title", title) || !textOf(entry, "deltaKo", deltaKo) || !textOf(entry, "deltaEn", deltaEn)) continue;
            const auto meta = entry.find("meta");
            if (meta != entry.end() && !meta->is_object()) continue;
            const auto there = existing.constFind(id);
            if (there != existing.constEnd()) {
                QDateTime time;
                if (const auto at = entry.find("updatedAt"); at != entry.end() && at->is_string())
                    time = parseIsoTime(QString::fromStdString(at->get<std::string>()));
                // An entry without a time is as new as the restore, which is newer than any document
                // saved before it, also one saved in the same millisecond.
                if (time.isValid() && *there >= time) {
                    ++plan.counts.unchanged;
                    continue;
                }
            }
            plan.docs.append(AgendaDocUtf8{id, QStringLiteral("minutes"), std::move(title), std::move(deltaKo), std::move(deltaEn)});
            plan.existed.push_back(there != existing.constEnd());
            if (meta != entry.end()) details.emplace_back(u8(id), std::move(*meta));
        }
        const MinutesHere& here = *in.here.get();
        if (!details.empty()) plan.meta = std::make_shared<Json>(MinutesStore::withEntries(here.meta, std::move(details)));
        QSet<QString> known = here.knownBodies;
        if (box.contains("bodies") && box["bodies"].is_array()) {
            for (const Json& b : box["bodies"]) {
                if (!b.is_object() || !b.contains("id") || !(b["id"].is_string() || b["id"].is_number())) continue;
                const QString bid = jsonText(b["id"]);
                if (bid.isEmpty() || known.contains(bid)) continue;
                known.insert(bid);
                plan.newBodies.append(b);
            }
        }
        if (!plan.newBodies.isEmpty()) plan.bodiesText = MinutesStore::bodiesText(here.bodies + plan.newBodies);
        // Freeing a box of thousands of documents takes as long as reading them; the restore goes
        // on while another thread does it.
        QThreadPool::globalInstance()->start([spent = std::make_shared<Json>(std::move(box))] {});
    } catch (const StateError& e) {
        plan = MinutesPlan();
        plan.error = e.message();
    } catch (const std::exception& e) {
        plan = MinutesPlan();
        plan.error = QString::fromUtf8(e.what());
    }
    return plan;
}

// What the worker needs to start reading the box; the store's state comes later through `here`.
MinutesPlanInput minutesPlanInput(const QString& path, std::promise<std::shared_ptr<const MinutesHere>>& here) {
    AgendaDocRepository::instance().ensureTables();
    MinutesPlanInput in;
    in.path = path;
    in.db = database().connection();
    in.notABox = notABox();
    in.here = here.get_future().share();
    return in;
}

// The store read and copied in one turn of the UI thread, so the copy is of one revision. Freed on
// a worker as well: the last holder is the UI thread as the restore ends, and freeing thousands of
// entries there held its last step as long as copying them.
void takeMinutesHere(std::promise<std::shared_ptr<const MinutesHere>>& promised, const std::shared_ptr<Database>& db) {
    try {
        MinutesStore& store = MinutesStore::instance();
        store.load();
        auto* here = new MinutesHere{store.meta, store.bodies, {}, false, store.revision()};
        std::shared_ptr<const MinutesHere> held(here, [](const MinutesHere* spent) {
            QThreadPool::globalInstance()->start([spent] { delete spent; });
        });
        for (const Json& b : store.bodies)
            if (b.is_object() && b.contains("id")) here->knownBodies.insert(jsonText(b["id"]));
        // Asked after the load, which binds the list store on its first read.
        here->listsInDb = db && ListDbSyncService::instance().boundTo(*db);
        promised.set_value(std::move(held));
    } catch (...) {
        promised.set_exception(std::current_exception());
    }
}

// The store takes the details and the new institutions once they committed. A change made to
// them meanwhile is kept by merging the box's into it again; both merged values then go to the list
// store in one commit before the store takes either, since a write of one alone would reload the
// other from the rows the worker wrote.
void adoptMinutesPlan(MinutesPlan& plan, const MinutesPlanInput& in) {
    MinutesStore& store = MinutesStore::instance();
    const MinutesHere& here = *in.here.get();
    const bool untouched = store.revision() == here.storeRevision;
    std::optional<std::pair<Json, QString>> meta;
    std::optional<std::pair<QList<Json>, QString>> bodies;
    if (plan.meta) {
        if (untouched) {
            meta.emplace(std::move(*plan.meta), plan.metaText);
        } else {
            std::vector<std::pair<std::string, Json>> again;
            const Json& before = here.meta;
            for (auto it = plan.meta->begin(); it != plan.meta->end(); ++it)
                if (!before.contains(it.key()) || before[it.key()] != it.value()) again.emplace_back(it.key(), it.value());
            Json now = MinutesStore::withEntries(store.meta, again);
            QString text = MinutesStore::storedText(now);
            meta.emplace(std::move(now), std::move(text));
        }
        plan.meta.reset();
    }
    if (!plan.newBodies.isEmpty()) {
        if (untouched) {
            bodies.emplace(here.bodies + plan.newBodies, plan.bodiesText);
        } else {
            QList<Json> list = store.bodies;
            QSet<QString> known;
            for (const Json& b : list)
                if (b.is_object() && b.contains("id")) known.insert(jsonText(b["id"]));
            for (const Json& b : plan.newBodies)
                if (!known.contains(jsonText(b["id"]))) list.append(b);
            QString text = MinutesStore::bodiesText(list);
            bodies.emplace(std::move(list), std::move(text));
        }
    }
    if (!meta && !bodies) return;
    bool listed = here.listsInDb;
    if (listed && !untouched) {
        try {
            in.db->transaction([&] {
                if (meta) ListDbSyncService::putWithin(*in.db, MinutesStore::kMetaKey, meta->second);
                if (bodies) ListDbSyncService::putWithin(*in.db, MinutesStore::kBodiesKey, bodies->second);
            });
        } catch (const std::exception& e) {
            debugLog("MNB", QStringLiteral("restore: merged details not stored: ") + QString::fromUtf8(e.what()));
            listed = false;
        }
    }
    if (meta) store.replaceMeta(std::move(meta->first), meta->second, listed);
    if (bodies) store.replaceBodies(std::move(bodies->first), bodies->second, listed);
    if (listed) store.announceListStore();
}

// Writes the planned documents `kRestoreBatch` to a transaction, each batch held briefly on the
// connection, then the details and institutions; counts what was written and gives the plan the
// details' text. `progress` hears (entries done, entries in the box).
void writeMinutesPlan(const std::shared_ptr<Database>& db, bool listsInDb, MinutesPlan& plan, MinutesRestoreCounts& counts,
                      std::optional<QString>& error, const std::function<void(int, int)>& progress,
                      const std::shared_ptr<std::atomic_bool>& cancel) {
    const int skipped = plan.total - int(plan.docs.size());
    const MinutesRestoreCounts before = counts;
    // The details' text is made on another thread while the documents are written: for a box of
    // thousands it takes as long as a tenth of them. Whichever of the two comes to it first makes
    // it, so a helper the machine is slow to start never holds up the commit. It is settled on
    // every way out, since the plan's map is handed on after this.
    struct DetailsText {
        std::atomic_bool claimed{false};
        std::promise<QString> made;
    };
    const auto details = std::make_shared<DetailsText>();
    std::future<QString> helped = details->made.get_future();
    if (plan.meta)
        QThreadPool::globalInstance()->start([details, meta = plan.meta] {
            if (details->claimed.exchange(true)) return;
            try {
                details->made.set_value(MinutesStore::storedText(*meta));
            } catch (...) {
                details->made.set_exception(std::current_exception());
            }
        });
    std::optional<bool> helperTookIt;
    const auto claim = [&] {
        if (!helperTookIt) helperTookIt = details->claimed.exchange(true);
        return *helperTookIt;
    };
    const auto detailsText = [&] { return claim() ? helped.get() : MinutesStore::storedText(*plan.meta); };
    struct Settled {
        const std::function<bool()> claim;
        std::future<QString>& helped;
        ~Settled() {
            if (claim() && helped.valid()) helped.wait();
        }
    } settled{claim, helped};
    // One transaction for the whole box: a commit waits for the disk, and one per batch cost more
    // than the rows. Batches still report progress and may be stopped; a stop keeps what they wrote,
    // and the box's details and institutions are written all the same.
    try {
        db->transaction([&] {
            for (qsizetype start = 0; start < plan.docs.size(); start += MinutesBackup::kRestoreBatch) {
                if (cancel && cancel->load()) {
                    counts.cancelled = true;
                    break;
                }
                const QList<AgendaDocUtf8> batch = plan.docs.mid(start, MinutesBackup::kRestoreBatch);
                AgendaDocRepository::upsertAll(*db, batch);
                for (qsizetype i = start; i < start + batch.size(); ++i) ++(plan.existed[size_t(i)] ? counts.updated : counts.added);
                killPoint("minutes.restore.batch");
                if (progress) progress(skipped + int(start + batch.size()), plan.total);
            }
            if (plan.meta) plan.metaText = detailsText();
            if (listsInDb) {
                if (plan.meta) ListDbSyncService::putWithin(*db, MinutesStore::kMetaKey, plan.metaText);
                if (!plan.newBodies.isEmpty()) ListDbSyncService::putWithin(*db, MinutesStore::kBodiesKey, plan.bodiesText);
            }
            killPoint("minutes.restore.details");
        });
    } catch (const std::exception& e) {
        // Rolled back whole: nothing of the box was written, details neither.
        counts = before;
        error = QString::fromUtf8(e.what());
    }
}

void logMinutesRestore(const MinutesRestoreCounts& c, const QString& path) {
    debugLog("MNB", QStringLiteral("restore: added=%1 updated=%2 unchanged=%3 cancelled=%4 path=%5")
                        .arg(c.added).arg(c.updated).arg(c.unchanged).arg(c.cancelled).arg(path));
}

} // namespace

MinutesRestoreCounts MinutesBackup::restore(const QString& path) {
    std::promise<std::shared_ptr<const MinutesHere>> here;
    const MinutesPlanInput in = minutesPlanInput(path, here);
    takeMinutesHere(here, in.db);
    MinutesPlan plan = planMinutesRestore(in);
    if (plan.error) throw StateError(*plan.error);
    MinutesRestoreCounts counts;
    counts.unchanged = plan.counts.unchanged;
    std::optional<QString> error;
    writeMinutesPlan(in.db, in.here.get()->listsInDb, plan, counts, error, {}, {});
    logMinutesRestore(counts, path);
    if (error) throw StateError(*error);
    adoptMinutesPlan(plan, in);
    return counts;
}

QCoro::Task<MinutesRestoreCounts> MinutesBackup::restoreInBackground(QString path, const std::function<void(int, int)>& progressIn,
                                                                     const std::shared_ptr<std::atomic_bool>& cancelIn) {
    // Copies before the first suspension: a caller's temporaries end with its statement.
    const std::function<void(int, int)> progress = progressIn;
    const std::shared_ptr<std::atomic_bool> cancel = cancelIn;
    // Shared with the worker: the details it holds are thousands of entries.
    std::promise<std::shared_ptr<const MinutesHere>> here;
    const auto in = std::make_shared<const MinutesPlanInput>(minutesPlanInput(path, here));
    // Progress goes back to the UI thread; one that comes after the restore ended is dropped.
    auto alive = std::make_shared<std::atomic_bool>(true);
    std::function<void(int, int)> onWorker;
    if (progress)
        onWorker = [progress, alive](int done, int total) {
            QMetaObject::invokeMethod(qApp, [progress, alive, done, total] {
                if (alive->load()) progress(done, total);
            }, Qt::QueuedConnection);
        };
    struct Done {
        MinutesPlan plan;
        MinutesRestoreCounts counts;
        std::optional<QString> error;
        bool wrote = false;
    };
    // Read, weighed and written in one stay on the worker: the UI thread is needed only at the end.
    QFuture<Done> working = QtConcurrent::run([in, onWorker, cancel] {
        Done d{planMinutesRestore(*in), {}, std::nullopt};
        if (d.plan.error) return d;
        d.counts.unchanged = d.plan.counts.unchanged;
        if (cancel && cancel->load()) {
            d.counts.cancelled = true;
            return d;
        }
        writeMinutesPlan(in->db, in->here.get()->listsInDb, d.plan, d.counts, d.error, onWorker, cancel);
        d.wrote = !d.error;
        // Written: the UI thread takes the details only, and freeing the documents is not its job.
        d.plan.docs = QList<AgendaDocUtf8>();
        return d;
    });
    // The box is being read meanwhile.
    takeMinutesHere(here, in->db);
    Done done = co_await working;
    alive->store(false);
    if (done.plan.error) throw StateError(*done.plan.error);
    logMinutesRestore(done.counts, path);
    if (done.error) throw StateError(*done.error);
    if (done.wrote) adoptMinutesPlan(done.plan, *in);
    const MinutesRestoreCounts result = done.counts;
    co_return result;
}

QCoro::Task<> MinutesBackup::autoIfDue() {
    try {
        const std::optional<QString> last = Preferences::instance().getString(kLastAutoKey);
        const QDateTime now = minutesNow();
        if (last) {
            const QDateTime t = parseIsoTime(*last);
            if (t.isValid() && t.msecsTo(now) < kAutoPeriodMs) co_return;
        }
        if (AgendaDocRepository::instance().byKind(QStringLiteral("minutes")).isEmpty()) co_return;
        saveNow();
        Preferences::instance().setString(kLastAutoKey, isoTime(now, 6));
    } catch (const std::exception& e) {
        debugLog("MNB", QStringLiteral("auto: failed=") + QString::fromUtf8(e.what()));
    }
    co_return;
}

} // namespace zelvora
