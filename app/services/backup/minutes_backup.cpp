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
#include "services/backup/minutes_box_reader.h"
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
#include <climits>
#include <condition_variable>
#include <deque>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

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

// A value's text as the minutes store writes it.
std::string storedUtf8(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

// A restore off the UI thread: the box inflated whole and its documents read on several threads,
// each weighed against what is here and written as soon as it is read, in the box's order, in the one transaction that also writes the details and
// institutions to the list store, so that a restore killed part way, or of a box found bad at its
// end, leaves everything as it was or as it is after; the store in memory takes them once that
// committed.
struct MinutesPlan {
    // The store's map with the box's details, when any came; shared, so that handing it to the UI
    // thread copies no map.
    std::shared_ptr<Json> meta;
    // The store's map as the restore started.
    std::shared_ptr<const Json> before;
    QString metaText;
    QList<Json> newBodies;
    QString bodiesText;            // the institutions here and the new ones
};

// What the store holds as the restore starts, taken on the UI thread while the worker already
// reads the box: the box needs none of it until its entries are weighed.
struct MinutesHere {
    // The store's details at `storeRevision`, thousands of entries, as text: copying the tree cost
    // the UI thread four times as long as writing it out, and the worker reads it back meanwhile.
    std::string metaText;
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

// An entry of the box's list of documents as read; one of the wrong shape is counted and skipped.
// The texts stay UTF-8 on their way to the database: decoding them and encoding them again cost as
// much as reading the box.
struct BoxPiece {
    bool usable = false;
    AgendaDocUtf8 doc;
    std::string id;
    std::optional<std::string> updatedAt;
    std::optional<Json> meta;
    // The details' stored text, made by the thread that read it: the whole map's text is put together
    // from them at the end instead of written out after the last document, when only the writer's
    // work is left.
    std::string metaText;
};

// The entry's parts a restore keeps, taken out of it by the thread that read it, where its tree was
// made and is freed.
BoxPiece boxPieceOf(Json& entry) {
    BoxPiece piece;
    if (!entry.is_object() || !entry.contains("id") || !(entry["id"].is_string() || entry["id"].is_number())) return piece;
    const QString id = jsonText(entry["id"]);
    if (id.isEmpty()) return piece;
    const auto textOf = [&entry](const char* key, QByteArray& text) {
        const auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_string()) return false;
        const std::string& utf8 = it->get_ref<const std::string&>();
        text = QByteArray(utf8.data(), qsizetype(utf8.size()));
        return true;
    };
    AgendaDocUtf8 doc{id, QStringLiteral("minutes"), {}, {}, {}};
    if (!textOf("title", doc.title) || !textOf("deltaKo", doc.deltaKo) || !textOf("deltaEn", doc.deltaEn)) return piece;
    const auto meta = entry.find("meta");
    if (meta != entry.end() && !meta->is_object()) return piece;
    if (const auto at = entry.find("updatedAt"); at != entry.end() && at->is_string()) piece.updatedAt = at->get<std::string>();
    if (meta != entry.end()) {
        piece.metaText = storedUtf8(*meta);
        piece.meta = std::move(*meta);
    }
    piece.id = u8(id);
    piece.doc = std::move(doc);
    piece.usable = true;
    return piece;
}

// Documents as the reader found them, read into pieces by whichever thread comes to them first.
struct PieceGroup {
    std::vector<std::pair<std::size_t, std::size_t>> texts;   // where in the box's text, how long
    std::vector<BoxPiece> pieces;
    enum class Stage { found, reading, read } stage = Stage::found;   // under the run's lock
    bool bad = false;   // a text that does not read: the box is refused
    // The writer takes the documents, the details' maker their details: the last one done with the
    // group frees its pieces. Under the run's lock.
    int holders = 2;
};

// The details the restore stores: the store's map with the box's entries that are written, and its
// text; made beside the writing once every group was read.
struct MinutesDetails {
    std::shared_ptr<const Json> before;   // the store's map as the restore started
    std::shared_ptr<Json> meta;           // none: no entry the box writes has details
    QString metaText;
    std::optional<QString> error;         // the empty text: given up, the restore having stopped
};

// One restore, shared by the threads that inflate and outline the box, read its documents and
// write what was read.
struct MinutesRestoreRun {
    MinutesPlanInput in;
    std::function<void(int, int)> progress;
    std::shared_ptr<std::atomic_bool> cancel;

    // The box's text, in one buffer of its stated size: documents are read from what is final of it
    // while the rest inflates.
    QByteArray text;

    std::mutex lock;
    std::condition_variable moved;
    // Under `lock`. The documents found, in the box's order (a deque: a group stays where it is
    // while more are added); the first not yet taken for reading; how the outlining ended; the
    // writer wants no more.
    std::deque<PieceGroup> groups;
    std::size_t nextToRead = 0;
    bool outlined = false;
    std::optional<QString> readError;
    bool writerQuit = false;
    bool writerEnded = false;
    int readersBusy = 0;
    // The box's institutions, set before `outlined`.
    Json bodies;
    // The number of documents the box says it holds, for the progress only.
    std::atomic<qint64> claimedCount{0};
    // Whoever comes to the writing first does it: a worker of its own, or the inflating thread
    // once it has outlined the box.
    std::atomic_bool writerClaimed{false};
    // Under `lock`. The documents here with their times once the writer read them; whether the
    // details are being made or were, and what came of them.
    std::shared_ptr<const QHash<QString, QDateTime>> existing;
    std::atomic_bool detailsClaimed{false};
    std::optional<MinutesDetails> details;

    MinutesPlan plan;
    MinutesRestoreCounts counts;
    std::optional<QString> error;
    bool refused = false;   // no minutes box: nothing was written
    bool wrote = false;
};

// Reads a group's texts into pieces; a text that does not read refuses the box.
void readGroup(MinutesRestoreRun& run, PieceGroup& group) {
    bool bad = false;
    group.pieces.reserve(group.texts.size());
    for (const auto& [at, size] : group.texts) {
        Json entry;
        if (!MinutesBoxReader::readDocument(run.text.constData() + at, size, entry)) {
            bad = true;
            break;
        }
        group.pieces.push_back(boxPieceOf(entry));
    }
    std::vector<std::pair<std::size_t, std::size_t>>().swap(group.texts);
    std::lock_guard guard(run.lock);
    group.stage = PieceGroup::Stage::read;
    group.bad = bad;
    if (bad && !run.readError) run.readError = run.in.notABox;
    run.moved.notify_all();
}

// Called by the writer and by the details' maker when each is done with a group, under the lock.
void releaseGroup(PieceGroup& group) {
    if (--group.holders == 0) std::vector<BoxPiece>().swap(group.pieces);
}

// Reads found groups until none is left to take and the outlining ended, or the writer quit.
void readGroups(MinutesRestoreRun& run) {
    std::unique_lock guard(run.lock);
    for (;;) {
        run.moved.wait(guard, [&run] { return run.writerQuit || run.readError || run.outlined || run.nextToRead < run.groups.size(); });
        if (run.writerQuit || run.readError || run.nextToRead == run.groups.size()) break;
        PieceGroup& group = run.groups[run.nextToRead++];
        group.stage = PieceGroup::Stage::reading;
        guard.unlock();
        readGroup(run, group);
        guard.lock();
    }
}

// Hands the documents' texts over a few at a time, and keeps what the box says of itself.
class BoxPieces final : public MinutesBoxReader::Handler {
  public:
    explicit BoxPieces(MinutesRestoreRun& run) : _run(run) {}

    std::optional<bool> isMinutesBox;   // by the box's last "format"
    // A second list of documents would undo what the first one wrote: such a box is refused.
    bool listRepeated = false;

    bool documentsBegin() override {
        if (std::exchange(_began, true)) {
            listRepeated = true;
            return false;
        }
        return true;
    }
    bool document(Json&&) override { return false; }
    bool documentText(const char*, std::size_t at, std::size_t size) override {
        _held.emplace_back(at, size);
        // Few enough that the writer starts early, enough that the lock is taken rarely.
        return _held.size() < 32 || hand();
    }
    bool member(std::string key, Json&& value) override {
        if (key == "format") isMinutesBox = value == "zeq-minutes";
        else if (key == "bodies") _run.bodies = std::move(value);
        else if (key == "count" && value.is_number_unsigned()) _run.claimedCount = qint64(std::min<quint64>(value.get<quint64>(), INT_MAX));
        return true;
    }
    // False once the writer wants no more or a document did not read.
    bool hand() {
        std::lock_guard guard(_run.lock);
        if (_run.writerQuit || _run.readError) return false;
        if (_held.empty()) return true;
        _run.groups.emplace_back().texts.swap(_held);
        _run.moved.notify_all();
        return true;
    }

  private:
    MinutesRestoreRun& _run;
    std::vector<std::pair<std::size_t, std::size_t>> _held;
    bool _began = false;
};

// The pieces the text is outlined in: the reader's buffer holds no more than one of them and what
// is left of the document under way.
constexpr qint64 kOutlinePiece = 32 * 1024;

// Inflates "minutes.json" into the run's text and outlines it into groups of documents for the
// readers as it inflates, as the whole box's limits allow; a later entry of the same name is
// inflated and checked too, never used. Ends the outlining for the readers and the writer, also on
// a fault, whichever stage met it.
void outlineMinutesBox(MinutesRestoreRun& run) {
    BoxPieces pieces(run);
    MinutesBoxReader reader(pieces, MinutesBoxReader::Documents::asText);
    std::optional<QString> error;
    bool going = true;
    qint64 fed = 0;
    const auto outline = [&](qint64 ready) {
        for (; going && fed < ready; fed += kOutlinePiece)
            going = reader.feed(run.text.constData() + fed, std::size_t(std::min(kOutlinePiece, ready - fed)));
        fed = std::min(fed, ready);
        return going;
    };
    try {
        const ZipReader zip(run.in.path);
        const ZipLimits limits = ZipLimits::box();
        if (zip.count() > limits.maxEntries) throw ZipError(QStringLiteral("too many entries"));
        qint64 total = 0;
        bool found = false;
        for (qint64 i = 0; i < zip.count(); ++i) {
            const ZipEntryInfo info = zip.info(i);
            if (info.directory || info.name != QLatin1String("minutes.json")) continue;
            const qint64 room = limits.maxTotalBytes - total;
            if (room <= 0) throw ZipError(QStringLiteral("archive too large"));
            const qint64 cap = std::min(limits.maxEntryBytes, room);
            if (std::exchange(found, true)) {
                total += zip.read(i, cap).size();
            } else {
                zip.readWhole(i, cap, run.text, outline);
                total += run.text.size();
            }
        }
        if (!found) error = run.in.notABox;
    } catch (const ZipError&) {
        // Where the reading stopped the inflating, it says below how the restore ended.
        if (going) error = run.in.notABox;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    try {
        // Stopped by the writer or a reader, which then say how the restore ended.
        if (!error && (pieces.listRepeated || (!reader.stopped() && (!going || !reader.finish() || !pieces.isMinutesBox.value_or(false)))))
            error = run.in.notABox;
        if (!error && !reader.stopped()) pieces.hand();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    killPoint("minutes.restore.outlined");
    std::lock_guard guard(run.lock);
    run.outlined = true;
    if (error && !run.readError) run.readError = std::move(error);
    run.moved.notify_all();
}

// Takes the next document in the box's order, reading its group here where no thread has taken it
// yet and waiting where one is reading it; none once every group was taken or the box is refused.
class PieceQueue {
  public:
    explicit PieceQueue(MinutesRestoreRun& run) : _run(run) {}
    BoxPiece* next() {
        while (!_group || _next == _group->pieces.size()) {
            std::unique_lock guard(_run.lock);
            if (_group) {
                releaseGroup(*_group);
                _group = nullptr;
            }
            _run.moved.wait(guard, [this] { return _run.readError || _run.outlined || _taken < _run.groups.size(); });
            if (_run.readError || _taken == _run.groups.size()) return nullptr;
            PieceGroup& group = _run.groups[_taken];
            if (group.stage == PieceGroup::Stage::found && _run.nextToRead == _taken) {
                ++_run.nextToRead;
                group.stage = PieceGroup::Stage::reading;
                guard.unlock();
                readGroup(_run, group);
                guard.lock();
            }
            _run.moved.wait(guard, [&group] { return group.stage == PieceGroup::Stage::read; });
            if (group.bad) return nullptr;
            ++_taken;
            _group = &group;
            _next = 0;
        }
        return &_group->pieces[_next++];
    }
    // Everything read so far was taken.
    bool caughtUp() {
        if (_group && _next < _group->pieces.size()) return false;
        std::lock_guard guard(_run.lock);
        return _taken == _run.groups.size() || _run.groups[_taken].stage != PieceGroup::Stage::read;
    }

  private:
    MinutesRestoreRun& _run;
    PieceGroup* _group = nullptr;
    std::size_t _next = 0;
    std::size_t _taken = 0;
};

// An entry without a time is as new as the restore, which is newer than any document saved
// before it, also one saved in the same millisecond. A box's time is read only where a document
// here is weighed against it.
bool newerThanHere(const BoxPiece& piece, const QHash<QString, QDateTime>& existing, const QString& id) {
    const auto there = existing.constFind(id);
    if (there == existing.constEnd()) return true;
    const QDateTime time = piece.updatedAt ? parseIsoTime(QString::fromStdString(*piece.updatedAt)) : QDateTime();
    return !(time.isValid() && *there >= time);
}

// Makes the details from every group in the box's order, weighing each entry as the writer does,
// while the writer still writes the last documents: the store's map read back, the box's entries
// that are written set in it, and the text of that, which is its members' texts in order. Gives up
// where the restore stopped or the box is refused.
void makeMinutesDetails(MinutesRestoreRun& run) {
    struct GivenUp {};
    MinutesDetails made;
    try {
        const std::shared_ptr<const MinutesHere> held = run.in.here.get();
        JsonReader::Limits any;
        any.maxDepth = INT_MAX;
        any.refuseHugeNumbers = false;
        JsonReader::Result before = JsonReader::read(QByteArray::fromRawData(held->metaText.data(), qsizetype(held->metaText.size())), any);
        if (!before.ok() || !before.value.is_object()) throw std::runtime_error("the details here did not read back");
        made.before = std::make_shared<const Json>(std::move(before.value));
        std::shared_ptr<const QHash<QString, QDateTime>> existing;
        {
            std::lock_guard guard(run.lock);
            existing = run.existing;
        }
        std::vector<std::pair<std::string, Json>> details;
        std::vector<std::string> texts;
        for (std::size_t k = 0;; ++k) {
            PieceGroup* group = nullptr;
            {
                std::unique_lock guard(run.lock);
                run.moved.wait(guard, [&run, k] {
                    return run.writerQuit || run.readError ||
                           (k < run.groups.size() ? run.groups[k].stage == PieceGroup::Stage::read : run.outlined);
                });
                if (run.writerQuit || run.readError) throw GivenUp{};
                if (k == run.groups.size()) break;
                group = &run.groups[k];
            }
            for (BoxPiece& piece : group->pieces) {
                if (!piece.usable || !piece.meta || !newerThanHere(piece, *existing, QString::fromStdString(piece.id))) continue;
                texts.push_back(std::move(piece.metaText));
                details.emplace_back(std::move(piece.id), std::move(*piece.meta));
            }
            std::lock_guard guard(run.lock);
            releaseGroup(*group);
        }
        std::unordered_map<std::string, std::size_t> lastText;
        for (std::size_t i = 0; i < details.size(); ++i) lastText[details[i].first] = i;
        if (!details.empty()) {
            made.meta = std::make_shared<Json>(MinutesStore::withEntries(*made.before, std::move(details)));
            std::string text = "{";
            for (auto it = made.meta->begin(); it != made.meta->end(); ++it) {
                if (text.size() > 1) text += ',';
                text += storedUtf8(Json(it.key()));
                text += ':';
                const auto box = lastText.find(it.key());
                text += box != lastText.end() ? texts[box->second] : storedUtf8(it.value());
            }
            text += '}';
            made.metaText = QString::fromStdString(text);
        }
    } catch (const GivenUp&) {
        made = MinutesDetails();
        made.error = QString();
    } catch (const std::exception& e) {
        made = MinutesDetails();
        made.error = QString::fromUtf8(e.what());
    }
    std::lock_guard guard(run.lock);
    run.details = std::move(made);
    run.moved.notify_all();
}

// A reader that has nothing left to read makes the details, once the writer has begun.
void makeDetailsIfWriting(MinutesRestoreRun& run) {
    {
        std::lock_guard guard(run.lock);
        if (!run.existing) return;
    }
    if (!run.detailsClaimed.exchange(true)) makeMinutesDetails(run);
}

// Writes the documents in the box's order as they are read, reading a group itself where no other
// thread has taken it yet, at most `kRestoreBatch` at a time and without waiting for more where it
// has caught up with the readers, then the details and institutions, in one transaction that a bad
// box rolls back whole; counts what was written and gives the plan the details, made beside it by a
// reader that has nothing left to read, or here at the end where none has. `progress` hears
// (entries done, entries in the box).
void writeMinutesBox(MinutesRestoreRun& run) {
    struct StoppedFirst {};
    struct BoxRefused {};
    const auto quit = [&run] {
        std::lock_guard guard(run.lock);
        run.writerQuit = true;
    };
    const auto cancelled = [&run] { return run.cancel && run.cancel->load(); };
    MinutesRestoreCounts& counts = run.counts;
    try {
        const std::shared_ptr<const MinutesHere> held = run.in.here.get();
        const MinutesHere& here = *held;
        if (cancelled()) {
            quit();
            counts.cancelled = true;
            return;
        }
        Database& db = *run.in.db;
        db.transaction([&] {
            auto found = std::make_shared<QHash<QString, QDateTime>>();
            db.forEach(QStringLiteral("SELECT id, updated_at FROM agenda_docs WHERE kind = 'minutes'"), {}, [&](const SqlCursor& c) {
                const AgendaDoc d = AgendaDocRepository::_rowToDoc({{QStringLiteral("id"), c.value(0)}, {QStringLiteral("updated_at"), c.value(1)}});
                found->insert(d.id, d.updatedAt);
            });
            const QHash<QString, QDateTime>& existing = *found;
            {
                std::lock_guard guard(run.lock);
                run.existing = std::move(found);
            }
            PieceQueue queue(run);
            int seen = 0;
            int reported = 0;
            bool writing = true;   // until a stop after the first batch: the rest is only weighed
            bool wroteAny = false;
            QList<AgendaDocUtf8> batch;
            std::vector<bool> existed;
            const auto writeBatch = [&] {
                if (batch.isEmpty()) return;
                if (writing && cancelled()) {
                    if (!wroteAny) throw StoppedFirst{};
                    writing = false;
                    counts.cancelled = true;
                }
                if (writing) {
                    AgendaDocRepository::upsertAll(db, batch);
                    for (const bool was : existed) ++(was ? counts.updated : counts.added);
                    wroteAny = true;
                    killPoint("minutes.restore.batch");
                    if (run.progress) run.progress(seen, std::max(seen, int(run.claimedCount.load())));
                    reported = seen;
                }
                batch.clear();
                existed.clear();
            };
            // The details are the maker's: the writer takes only the documents.
            const auto weigh = [&](BoxPiece& piece) {
                if (!piece.usable) return;
                if (!newerThanHere(piece, existing, piece.doc.id)) {
                    ++counts.unchanged;
                    return;
                }
                existed.push_back(existing.contains(piece.doc.id));
                batch.append(std::move(piece.doc));
            };
            while (BoxPiece* piece = queue.next()) {
                ++seen;
                weigh(*piece);
                if (batch.size() >= MinutesBackup::kRestoreBatch || queue.caughtUp()) writeBatch();
            }
            writeBatch();
            {
                std::lock_guard guard(run.lock);
                if (run.readError) throw BoxRefused{};
            }
            if (writing && run.progress && reported < seen) run.progress(seen, seen);
            if (!run.detailsClaimed.exchange(true)) makeMinutesDetails(run);
            MinutesDetails details;
            {
                std::unique_lock guard(run.lock);
                run.moved.wait(guard, [&run] { return run.details.has_value(); });
                details = std::move(*run.details);
            }
            if (details.error) throw std::runtime_error(details.error->toStdString());
            MinutesPlan& plan = run.plan;
            plan.before = std::move(details.before);
            plan.meta = std::move(details.meta);
            plan.metaText = std::move(details.metaText);
            QSet<QString> known = here.knownBodies;
            if (run.bodies.is_array()) {
                for (const Json& b : run.bodies) {
                    if (!b.is_object() || !b.contains("id") || !(b["id"].is_string() || b["id"].is_number())) continue;
                    const QString bid = jsonText(b["id"]);
                    if (bid.isEmpty() || known.contains(bid)) continue;
                    known.insert(bid);
                    plan.newBodies.append(b);
                }
            }
            if (!plan.newBodies.isEmpty()) plan.bodiesText = MinutesStore::bodiesText(here.bodies + plan.newBodies);
            if (here.listsInDb) {
                if (plan.meta) ListDbSyncService::putWithin(db, MinutesStore::kMetaKey, plan.metaText);
                if (!plan.newBodies.isEmpty()) ListDbSyncService::putWithin(db, MinutesStore::kBodiesKey, plan.bodiesText);
            }
            killPoint("minutes.restore.details");
        });
        run.wrote = true;
    } catch (const StoppedFirst&) {
        // Stopped before anything was written: nothing is, details neither.
        quit();
        counts = MinutesRestoreCounts{.unchanged = counts.unchanged, .cancelled = true};
        run.plan = MinutesPlan();
    } catch (const BoxRefused&) {
        std::lock_guard guard(run.lock);
        counts = MinutesRestoreCounts();
        run.plan = MinutesPlan();
        run.error = run.readError;
        run.refused = true;
    } catch (const std::exception& e) {
        // Rolled back whole: nothing of the box was written, details neither.
        quit();
        counts = MinutesRestoreCounts();
        run.plan = MinutesPlan();
        run.error = QString::fromUtf8(e.what());
    }
}

// Inflates and outlines the box on this thread while a worker reads its documents and another
// writes them; this thread reads what is left once it has outlined, and writes when no worker was
// free to start the writing.
void runMinutesRestore(const std::shared_ptr<MinutesRestoreRun>& run) {
    const auto write = [](MinutesRestoreRun& r) {
        if (r.writerClaimed.exchange(true)) return;
        writeMinutesBox(r);
        std::lock_guard guard(r.lock);
        r.writerQuit = r.writerEnded = true;
        r.moved.notify_all();
    };
    const auto read = [](MinutesRestoreRun& r) {
        readGroups(r);
        makeDetailsIfWriting(r);
        std::lock_guard guard(r.lock);
        --r.readersBusy;
        r.moved.notify_all();
    };
    // A stage goes to a worker only where one is free now; else this thread does it after outlining.
    const auto begin = [&run](auto stage, bool reads) {
        if (reads) {
            std::lock_guard guard(run->lock);
            ++run->readersBusy;
        }
        if (!QThreadPool::globalInstance()->tryStart([run, stage] { stage(*run); }) && reads) {
            std::lock_guard guard(run->lock);
            --run->readersBusy;
        }
    };
    {
        std::lock_guard guard(run->lock);
        ++run->readersBusy;   // this thread's reading
    }
    // Not waited for: a helper that starts late finds less to do, and this thread does the rest.
    begin(write, false);
    begin(read, true);
    outlineMinutesBox(*run);
    read(*run);
    write(*run);
    std::unique_lock guard(run->lock);
    run->moved.wait(guard, [&run] { return run->writerEnded && run->readersBusy == 0; });
}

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
        auto* here = new MinutesHere{store.meta.dump(-1, ' ', false, Json::error_handler_t::replace), store.bodies, {}, false,
                                     store.revision()};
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
            const Json& before = *plan.before;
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

// The store's details as the restore found them are thousands of entries: freeing them on the UI
// thread as the restore ends held its last step as long as reading them.
void spendOnWorker(std::shared_ptr<const Json> spent) {
    if (spent) QThreadPool::globalInstance()->start([spent = std::move(spent)] {});
}

void logMinutesRestore(const MinutesRestoreCounts& c, const QString& path) {
    debugLog("MNB", QStringLiteral("restore: added=%1 updated=%2 unchanged=%3 cancelled=%4 path=%5")
                        .arg(c.added).arg(c.updated).arg(c.unchanged).arg(c.cancelled).arg(path));
}

} // namespace

MinutesRestoreCounts MinutesBackup::restore(const QString& path) {
    std::promise<std::shared_ptr<const MinutesHere>> here;
    const auto run = std::make_shared<MinutesRestoreRun>();
    run->in = minutesPlanInput(path, here);
    takeMinutesHere(here, run->in.db);
    runMinutesRestore(run);
    if (!run->refused) logMinutesRestore(run->counts, path);
    if (run->error) throw StateError(*run->error);
    if (run->wrote) adoptMinutesPlan(run->plan, run->in);
    spendOnWorker(std::move(run->plan.before));
    return run->counts;
}

QCoro::Task<MinutesRestoreCounts> MinutesBackup::restoreInBackground(QString path, const std::function<void(int, int)>& progressIn,
                                                                     const std::shared_ptr<std::atomic_bool>& cancelIn) {
    // Copies before the first suspension: a caller's temporaries end with its statement.
    const std::function<void(int, int)> progress = progressIn;
    const auto run = std::make_shared<MinutesRestoreRun>();
    run->cancel = cancelIn;
    std::promise<std::shared_ptr<const MinutesHere>> here;
    run->in = minutesPlanInput(path, here);
    // Progress goes back to the UI thread; one that comes after the restore ended is dropped.
    auto alive = std::make_shared<std::atomic_bool>(true);
    if (progress)
        run->progress = [progress, alive](int done, int total) {
            QMetaObject::invokeMethod(qApp, [progress, alive, done, total] {
                if (alive->load()) progress(done, total);
            }, Qt::QueuedConnection);
        };
    // Read and written on workers: the UI thread is needed only at the end.
    QFuture<void> working = QtConcurrent::run([run] { runMinutesRestore(run); });
    // The box is being read meanwhile.
    takeMinutesHere(here, run->in.db);
    co_await working;
    alive->store(false);
    if (!run->refused) logMinutesRestore(run->counts, path);
    if (run->error) throw StateError(*run->error);
    if (run->wrote) adoptMinutesPlan(run->plan, run->in);
    spendOnWorker(std::move(run->plan.before));
    const MinutesRestoreCounts result = run->counts;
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
