/*
 * Carries glossary changes into texts already stored: library paragraphs, user notes and the cards
 * of open research files. sweepPending turns the lexicon's history since the last sweep into
 * replacement rules, sweepPreview counts their matches on a worker thread, and sweepApply makes
 * the changes rule by rule. The old texts of a rule are first listed in a JSON file in the _sweep
 * folder beside the lexicon, which sweepUndoLast reads backwards to restore them. The sweep_at
 * value in lx_meta links these steps: apply sets it, undo removes it, and pending starts from it.
 */
#include "services/glossary/glossary_sweep.h"

#include "db/outside_database.h"
#include "models/app_database.h"
#include "repositories/scripture_repository.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/research/hub/research_db_hub.h"
#include "services/sync/adapters/item_sync.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace sweep {

// Used while lx_meta holds no sweep_at. It is compared with lx_history.at as text, so it has to
// keep an ISO form, which sorts in time order.
const QString kDefaultCutoff = QStringLiteral("2026-10-21T00:00:00");
// The SQL below repeats this prefix as a literal, and countLibrary compares exactly its nine
// characters, so a change here has to be made there too.
const QString kNotePrefix = QStringLiteral("userNote:");
// The card columns a sweep rewrites, in the order they are read; the JSON ones hold encoded values.
const QStringList kCardColumns{QStringLiteral("meaning_ko"), QStringLiteral("keywords_ko"), QStringLiteral("themes_ko"),
                               QStringLiteral("keywords_detail_json"), QStringLiteral("crossrefs_json")};
// Size limit, 256 MiB, for reading an undo file whole into memory; sweepUndoLast returns 0 for a
// larger one and leaves it in place.
constexpr qint64 kUndoCap = 256LL * 1024 * 1024;

bool isJsonColumn(const QString& col) {
    // The ending of the name decides how a cell is rewritten, so a JSON column added to
    // kCardColumns must end in _json; otherwise its raw text, keys included, would be replaced.
    return col.endsWith(QLatin1String("_json"));
}

bool hasHangul(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}

// Replaces inside string values only, so keys and the JSON itself stay intact. True when any changed.
bool replaceInStrings(nlohmann::ordered_json& j, const std::string& from, const std::string& to) {
    bool changed = false;
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        size_t at = 0;
        bool any = false;
        // from must not be empty, which holds for the rules of sweepPending, where it has at least
        // two characters. The search goes on behind the inserted text: with a → ab, aa becomes
        // abab, whereas searching the inserted text again would never end.
        while ((at = s.find(from, at)) != std::string::npos) {
            s.replace(at, from.size(), to);
            at += to.size();
            any = true;
        }
        if (any) j = s;
        return any;
    }
    // The recursive call stands before || so that it runs for each element; the other way round,
    // replacing would stop after the first element that changed.
    if (j.is_object() || j.is_array())
        for (auto& v : j) changed = replaceInStrings(v, from, to) || changed;
    return changed;
}

std::optional<QString> replacedJson(const QString& text, const QString& from, const QString& to) {
    nlohmann::ordered_json j = JsonText::parse(text);
    if (j.is_null()) return std::nullopt;
    // A change is judged by the string values, not by comparing texts, since dumping alone can
    // alter the spacing. A LIKE match that sits only in a key ends here with nullopt.
    if (!replaceInStrings(j, from.toStdString(), to.toStdString())) return std::nullopt;
    return JsonText::dump(j);
}

QString memberText(const nlohmann::ordered_json& j, const char* key) {
    const auto it = j.find(key);
    return it == j.end() || it->is_null() ? QString() : JsonText::of(*it);
}

QString undoFolderOf(const LexFile& file) {
    return QDir::cleanPath(QFileInfo(file.path).absolutePath() + QStringLiteral("/_sweep"));
}

bool writeJsonFile(const QString& path, const nlohmann::ordered_json& j) {
    // QSaveFile writes aside and replaces the target at commit(), so a failed write leaves the
    // earlier undo list whole. sweepApply relies on this when it rewrites the list for each rule.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray data = JsonText::dump(j).toUtf8();
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Lexicon meta writes are not lexicon entries: they keep the file's version and history.
void setLexMeta(const QString& path, const std::optional<QString>& sweepAt) {
    if (!lexfile::isRegularFile(path)) return;
    std::shared_ptr<Database> db;
    try {
        OutsideOpenOptions options;
        options.writable = true;
        db = openOutsideDatabase(path, options);
        // Without a time the row is deleted, and sweepPending then starts from kDefaultCutoff
        // again. A failure is logged and not passed on, as the changes to the texts are made by
        // then.
        if (sweepAt)
            db->exec(QStringLiteral("INSERT OR REPLACE INTO lx_meta (k, v) VALUES ('sweep_at', ?)"), {*sweepAt});
        else
            db->exec(QStringLiteral("DELETE FROM lx_meta WHERE k = 'sweep_at'"));
        db->close();
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        debugLog("SWP", QStringLiteral("sweep_at not stored: file=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
    }
}

// What a research file offers for a card write, looked up once per file.
struct EventColumns {
    // Research files differ in their columns, so the writes below touch only what exists; naming
    // an absent column would make the whole statement fail.
    bool origin = false, edited = false, updatedAt = false, author = false, title = false, orig = false;
};

EventColumns eventColumns(Database& db) {
    EventColumns c;
    const QStringList cols = db.columnNames(QStringLiteral("rs_event"));
    c.origin = cols.contains(QLatin1String("origin"));
    c.edited = cols.contains(QLatin1String("edited"));
    c.updatedAt = cols.contains(QLatin1String("updated_at"));
    c.author = cols.contains(QLatin1String("author"));
    c.title = cols.contains(QLatin1String("title"));
    c.orig = db.tableExists(QStringLiteral("rs_orig"));
    return c;
}

// The row state a card write changes besides its json, kept in the undo record so that an undo
// leaves the row exactly as it was (a shipped row untouched again, its original copy gone).
nlohmann::ordered_json eventState(Database& db, const EventColumns& c, const QString& id) {
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    // Has to run before writeEvent, which overwrites these columns. A missing row gives an empty
    // state.
    const auto row = db.queryOne(QStringLiteral("SELECT * FROM rs_event WHERE id = ?"), {id});
    if (!row) return state;
    const auto put = [&](const char* col, bool present) {
        if (!present) return;
        const QVariant v = row->value(QString::fromLatin1(col));
        if (v.isNull() || !v.isValid()) state[col] = nullptr;
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) state[col] = v.toLongLong();
        else state[col] = v.toString().toStdString();
    };
    put("edited", c.edited);
    put("updated_at", c.updatedAt);
    put("author", c.author);
    put("title", c.title);
    // Foretells whether writeEvent will add the original copy. A received row with edited 0 and no
    // copy gives true, and undo deletes the copy; a row already edited gives false, and its
    // earlier copy survives the undo.
    bool origAdded = false;
    if (c.origin && c.edited && c.orig && row->value(QStringLiteral("origin")).toString() == QLatin1String("received") &&
        row->value(QStringLiteral("edited")).toLongLong() == 0)
        origAdded = !db.queryOne(QStringLiteral("SELECT 1 FROM rs_orig WHERE id = ? AND kind = 'rs_event'"), {id});
    state["orig"] = origAdded;
    return state;
}

// An event written as the research board saves a card: a shipped row keeps its original once, the
// row is marked edited with the time, so a newer edition of the file does not take it back.
void writeEvent(Database& db, const EventColumns& c, const QString& id, const QString& json) {
    db.transaction([&] {
        const QString now = isoLocalNow(3);
        if (c.origin && c.edited && c.orig) {
            const auto row = db.queryOne(QStringLiteral("SELECT origin, edited, json FROM rs_event WHERE id = ?"), {id});
            // The copy takes the json read before the update below. INSERT OR IGNORE leaves an
            // existing copy alone, so later sweeps do not replace the first original.
            if (row && row->value(QStringLiteral("origin")).toString() == QLatin1String("received") &&
                row->value(QStringLiteral("edited")).toLongLong() == 0)
                db.exec(QStringLiteral("INSERT OR IGNORE INTO rs_orig (id, kind, json, saved_at) VALUES (?, 'rs_event', ?, ?)"),
                        {id, row->value(QStringLiteral("json")), now});
        }
        // The statement grows by the columns the file has. Each placeholder added needs its value
        // appended to params in the same step, with id last for the WHERE.
        QString sql = QStringLiteral("UPDATE rs_event SET json = ?");
        QVariantList params{json};
        if (c.title) {
            const nlohmann::ordered_json card = JsonText::parse(json);
            if (card.is_object() && card.contains("title")) {
                sql += QStringLiteral(", title = ?");
                params << memberText(card, "title");
            }
        }
        if (c.edited) sql += QStringLiteral(", edited = 1");
        if (c.updatedAt) {
            sql += QStringLiteral(", updated_at = ?");
            params << now;
        }
        if (c.author) sql += QStringLiteral(", author = 'me'");
        sql += QStringLiteral(" WHERE id = ?");
        params << id;
        // No row changed means there is no event with this id; throwing keeps the caller from
        // counting the change or listing it as made.
        if (db.execChanges(sql, params) == 0) throw std::runtime_error("no such event");
    });
}

QVariant stateValue(const nlohmann::ordered_json& v) {
    if (v.is_null()) return QVariant();
    if (v.is_number_integer()) return QVariant::fromValue<qint64>(v.get<qint64>());
    if (v.is_string()) return JsonText::qstr(v.get<std::string>());
    // Undo records come from a file, so another kind of value, such as a list, is refused rather
    // than bound.
    throw std::runtime_error("not a column value");
}

// Puts an event back as the sweep found it: its json and the state kept in the undo record.
void restoreEvent(Database& db, const EventColumns& c, const QString& id, const QString& json,
                  const nlohmann::ordered_json& state) {
    db.transaction([&] {
        QString sql = QStringLiteral("UPDATE rs_event SET json = ?");
        QVariantList params{json};
        const std::pair<const char*, bool> cols[] = {
            {"edited", c.edited}, {"updated_at", c.updatedAt}, {"author", c.author}, {"title", c.title}};
        for (const auto& [col, present] : cols) {
            // Unlike writeEvent, which sets edited to 1, this writes back the recorded values. A
            // column the record does not name keeps what it holds now.
            if (!present || !state.contains(col)) continue;
            sql += QStringLiteral(", \"") + QLatin1String(col) + QStringLiteral("\" = ?");
            params << stateValue(state[col]);
        }
        sql += QStringLiteral(" WHERE id = ?");
        params << id;
        if (db.execChanges(sql, params) == 0) throw std::runtime_error("no such event");
        // Only a copy that the sweep itself added is removed; otherwise an original saved by an
        // earlier edit would be lost.
        if (c.orig && state.value("orig", false) == true)
            db.exec(QStringLiteral("DELETE FROM rs_orig WHERE id = ? AND kind = 'rs_event'"), {id});
    });
}

void writeCell(Database& db, const QString& col, const QString& key, const QString& value) {
    // The column name becomes part of the SQL text, as it cannot be bound like a value, so it must
    // be one of the known columns.
    if (!kCardColumns.contains(col)) throw std::runtime_error("not a swept column");
    if (db.execChanges(QStringLiteral("UPDATE sr_cell SET \"") + col + QStringLiteral("\" = ? WHERE para_uid = ?"),
                       {value, key}) == 0)
        throw std::runtime_error("no such card");
}

using Published = QMap<QString, QMap<QString, QString>>;  // uuid -> event id -> json

// Cards changed here travel to the other devices on the file's "rdb" channel, marked as applied here.
void publishEvents(const Published& published, const QList<SweepResearchFile>& files) {
    // The map holds one json per event, so an event changed by several rules is sent once, in its
    // last form.
    for (auto it = published.constBegin(); it != published.constEnd(); ++it) {
        ItemSync::Changes changes;
        for (auto e = it->constBegin(); e != it->constEnd(); ++e) {
            const nlohmann::ordered_json card = JsonText::parse(e.value());
            if (!card.is_object()) continue;
            changes.emplace_back(QStringLiteral("e:") + e.key(), nlohmann::ordered_json{{"json", card}});
        }
        const qint64 ts = ItemSync::publish(QStringLiteral("syncmap:rdb:") + it.key(), changes);
        if (ts == 0) continue;
        for (const SweepResearchFile& f : files) {
            if (f.uuid != it.key() || !f.writable) continue;
            try {
                if (!f.handle->tableExists(QStringLiteral("rs_meta"))) continue;
                // The marks are merged into the stored object, so those of other events remain; a
                // missing or unreadable value starts an empty object.
                nlohmann::ordered_json marks = JsonText::parse(
                    f.handle->scalar(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'rsy2_applied'")).toString());
                if (!marks.is_object()) marks = nlohmann::ordered_json::object();
                for (const auto& [key, item] : changes) marks[key.toStdString()] = ts;
                f.handle->exec(QStringLiteral("INSERT OR REPLACE INTO rs_meta (k, v) VALUES ('rsy2_applied', ?)"),
                               {JsonText::dump(marks)});
            } catch (const std::exception& e) {
                debugLog("SWP", QStringLiteral("marks not stored: file=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
            }
        }
    }
}

int countLibrary(Database& db, const SweepRule& r) {
    const QString note = QStringLiteral("'userNote:' || p.id");
    // A translation rule counts a paragraph when its English text holds the term and the Korean
    // text in force, the note if there is one and otherwise body_ko, holds the old word.
    if (r.kind == QLatin1String("tr")) {
        return int(db.scalar(QStringLiteral("SELECT COUNT(*) FROM paragraphs p LEFT JOIN para_extras x ON x.k = ") + note +
                                 QStringLiteral(" WHERE p.body_en LIKE ? ESCAPE '\\' AND COALESCE(x.v, p.body_ko) LIKE ? ESCAPE '\\'"),
                             {_lk(r.term), _lk(r.from)})
                       .toLongLong());
    }
    // Two counts that cannot overlap: body texts without a user note, and the notes themselves. A
    // paragraph with a note is counted by its note alone, as sweepApply changes only the note
    // there.
    const qint64 plain =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM paragraphs p WHERE p.body_ko LIKE ? ESCAPE '\\' AND NOT EXISTS "
                                 "(SELECT 1 FROM para_extras x WHERE x.k = ") + note + QLatin1Char(')'),
                  {_lk(r.from)})
            .toLongLong();
    const qint64 notes = db.scalar(QStringLiteral("SELECT COUNT(*) FROM para_extras WHERE substr(k, 1, 9) = 'userNote:' "
                                                  "AND v LIKE ? ESCAPE '\\'"),
                                   {_lk(r.from)})
                             .toLongLong();
    return int(plain + notes);
}

QList<SweepRule> previewOnWorker(QList<SweepRule> rules, std::shared_ptr<Database> session,
                                 QList<SweepResearchFile> files) {
    for (SweepRule& r : rules) {
        // Each rule is counted against the data as it is now. Where an earlier rule creates or
        // removes matches for a later one, sweepApply can arrive at another number.
        r.lib = 0;
        r.db = 0;
        if (session) {
            try {
                r.lib = countLibrary(*session, r);
            } catch (const std::exception& e) {
                debugLog("SWP", QStringLiteral("library count failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        for (const SweepResearchFile& f : files) {
            try {
                r.db += int(_dbTargets(*f.handle, r).size());
            } catch (const std::exception&) {
            }
        }
    }
    return rules;
}

struct LibraryRow {
    qint64 id = 0;
    QString bodyKo;
    std::optional<QString> note;
};

QList<LibraryRow> libraryMatches(Database& db, const SweepRule& r) {
    // Selects more than will change: a paragraph whose body has the word but whose note does not
    // is returned too, and LIKE ignores the case of ASCII letters. sweepApply drops such rows when
    // the replaced text equals the old one.
    QString sql = QStringLiteral("SELECT p.id, p.body_ko, x.v FROM paragraphs p LEFT JOIN para_extras x "
                                 "ON x.k = 'userNote:' || p.id WHERE (p.body_ko LIKE ?1 ESCAPE '\\' OR x.v LIKE ?1 ESCAPE '\\')");
    QVariantList params{_lk(r.from)};
    if (r.kind == QLatin1String("tr")) {
        sql += QStringLiteral(" AND p.body_en LIKE ?2 ESCAPE '\\'");
        params << _lk(r.term);
    }
    QList<LibraryRow> out;
    db.forEach(sql, params, [&out](const SqlCursor& c) {
        out.append({c.int64(0), c.optText(1).value_or(QString()), c.optText(2)});
    });
    return out;
}

nlohmann::ordered_json undoDocument(const QStringList& labels, const nlohmann::ordered_json& records) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["rules"] = nlohmann::ordered_json::array();
    for (const QString& l : labels) doc["rules"].push_back(l.toStdString());
    doc["undo"] = records;
    return doc;
}

} // namespace sweep

QString SweepRule::label() const {
    // A ko rule reads 은총 → 은혜; a tr rule puts its term in front, as in grace:  은총 → 은혜.
    if (kind == QLatin1String("ko")) return from + QStringLiteral(" → ") + to;
    return term + QStringLiteral(":  ") + from + QStringLiteral(" → ") + to;
}

QStringList _split(const QString& value) {
    QStringList out;
    QString v = value;
    // The fullwidth comma separates as well, and empty pieces fall away: "은혜, 은총,," gives two
    // values.
    v.replace(QChar(0xFF0C), QLatin1Char(','));
    for (const QString& piece : v.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QString _lk(const QString& text) {
    QString s = text;
    // The backslash comes first; done later, it would double the ones added for % and _. The text
    // 5%_a becomes %5\%\_a%, which the queries match literally through their ESCAPE clause.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + s + QLatin1Char('%');
}

QList<SweepRule> sweepPending(const LexFile& file) {
    QList<SweepRule> rules;
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(file.path);
        QString cutoff = sweep::kDefaultCutoff;
        QSet<QString> excluded;
        if (db->tableExists(QStringLiteral("lx_meta"))) {
            const QVariant at = db->scalar(QStringLiteral("SELECT v FROM lx_meta WHERE k = 'sweep_at'"));
            if (at.isValid() && !at.isNull()) cutoff = at.toString();
            const QVariant ex = db->scalar(QStringLiteral("SELECT v FROM lx_meta WHERE k = 'apply_exclude'"));
            if (ex.isValid() && !ex.isNull()) {
                const nlohmann::ordered_json j = JsonText::parse(ex.toString());
                if (j.is_array())
                    for (const auto& item : j) excluded.insert(JsonText::of(item));
            }
        }
        QSet<QString> seen;
        db->forEach(
            QStringLiteral("SELECT glossary, term, op, old_value, new_value FROM lx_history "
                           "WHERE at > ? AND op IN ('add', 'edit') ORDER BY hid"),
            {cutoff}, [&](const SqlCursor& c) {
                const QString glossary = c.optText(0).value_or(QString());
                const QString term = c.optText(1).value_or(QString());
                const QString op = c.optText(2).value_or(QString());
                if (excluded.contains(glossary)) return;
                const QStringList now = _split(c.optText(4).value_or(QString()));
                if (now.isEmpty()) return;
                // Only the first current value serves as the replacement; the others still count
                // below, where a word that is current is not replaced.
                const QString target = now.first();
                const auto add = [&](const QString& key, const QString& kind, const QString& from) {
                    if (seen.contains(key)) return;
                    seen.insert(key);
                    rules.append({glossary, term, kind, from, target});
                };
                // A Korean term is itself the word to replace, so added entries count as well as
                // edited ones and old_value is not needed.
                if (sweep::hasHangul(term)) {
                    // One syllable would rewrite other words that hold it.
                    if (term != target && term.size() >= 2)
                        add(QStringLiteral("ko|") + term + QLatin1Char('|') + target, QStringLiteral("ko"), term);
                    return;
                }
                if (op != QLatin1String("edit")) return;
                for (const QString& old : _split(c.optText(3).value_or(QString()))) {
                    // With old value "은총, 은혜" and new value "은혜, 자비" the one rule is 은총 → 은혜, as
                    // 은혜 is still current. An old word inside the target is left out too: 은혜 →
                    // 하나님의 은혜 would turn an existing 하나님의 은혜 into 하나님의 하나님의 은혜.
                    if (now.contains(old) || old == target || target.contains(old) || old.size() < 2) continue;
                    add(QStringLiteral("tr|") + term + QLatin1Char('|') + old + QLatin1Char('|') + target,
                        QStringLiteral("tr"), old);
                }
            });
    } catch (const std::exception& e) {
        debugLog("SWP", QStringLiteral("pending stopped: file=%1 error=%2").arg(file.path, QString::fromUtf8(e.what())));
    }
    closeOutsideQuietly(db);
    // Longer words go first, since a shorter one may sit inside them: 하나님 replaced before 하나님의 말씀
    // would break the longer match. The sort is stable, so equal lengths keep their history order
    // and A → B still runs before B → C.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const SweepRule& a, const SweepRule& b) { return a.from.size() > b.from.size(); });
    return rules;
}

QList<SweepTarget> _dbTargets(Database& db, const SweepRule& rule) {
    QList<SweepTarget> out;
    QStringList tables;
    db.forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), {},
               [&tables](const SqlCursor& c) { tables << c.text(0); });
    const bool tr = rule.kind == QLatin1String("tr");
    const QString term = rule.term.toLower();
    if (tables.contains(QLatin1String("rs_event"))) {
        // LIKE on the raw json is only a first filter; the parse and replacedJson decide whether a
        // string value really changes.
        db.forEach(QStringLiteral("SELECT id, json FROM rs_event WHERE json LIKE ? ESCAPE '\\'"), {_lk(rule.from)},
                   [&](const SqlCursor& c) {
                       const QString json = c.optText(1).value_or(QString());
                       const nlohmann::ordered_json card = JsonText::parse(json);
                       if (card.is_null()) return;
                       // A translation rule touches a card only if its English title or note has
                       // the term, compared in lower case. The space keeps the last word of the
                       // one from fusing with the first of the other.
                       if (tr && !term.isEmpty()) {
                           if (!card.is_object()) return;
                           const QString en = sweep::memberText(card, "titleEn") + QLatin1Char(' ') +
                                              sweep::memberText(card, "noteEn");
                           if (!en.toLower().contains(term)) return;
                       }
                       const std::optional<QString> next = sweep::replacedJson(json, rule.from, rule.to);
                       if (!next) return;
                       out.append({QStringLiteral("rs_event"), QStringLiteral("json"), c.text(0), json, *next});
                   });
    }
    if (tables.contains(QLatin1String("sr_cell"))) {
        // An older card file may lack the English meaning: it then reads as empty.
        const QString meaning = db.columnNames(QStringLiteral("sr_cell")).contains(QLatin1String("meaning_en"))
                                    ? QStringLiteral("meaning_en")
                                    : QStringLiteral("''");
        // One row can give several targets, one for each column changed. Without meaning_en a tr
        // rule with a term finds none here, as an empty meaning cannot contain it.
        for (const QString& col : sweep::kCardColumns) {
            try {
                db.forEach(QStringLiteral("SELECT para_uid, ") + meaning + QStringLiteral(", \"") + col + QStringLiteral("\" FROM sr_cell WHERE \"") +
                               col + QStringLiteral("\" LIKE ? ESCAPE '\\'"),
                           {_lk(rule.from)}, [&](const SqlCursor& c) {
                               if (tr && !term.isEmpty() && !c.optText(1).value_or(QString()).toLower().contains(term))
                                   return;
                               const QString old = c.optText(2).value_or(QString());
                               std::optional<QString> next;
                               if (sweep::isJsonColumn(col)) {
                                   next = sweep::replacedJson(old, rule.from, rule.to);
                               } else {
                                   const QString n = QString(old).replace(rule.from, rule.to);
                                   if (n != old) next = n;
                               }
                               if (!next) return;
                               out.append({QStringLiteral("sr_cell"), col, c.text(0), old, *next});
                           });
            } catch (const SqlError&) {
                // A file without this column: the next one is read.
            }
        }
    }
    return out;
}

QList<SweepResearchFile> sweepResearchFiles() {
    QList<SweepResearchFile> out;
    for (const RdbFile& f : researchDbHub().openFiles())
        if (f.handle) out.append({f.path, f.uuid(), f.handle, f.writable, f.isResearch()});
    return out;
}

QCoro::Task<QList<SweepRule>> sweepPreview(QList<SweepRule> rules) {
    std::shared_ptr<Database> session;
    // The connection and the file list are taken before the job starts and captured by value, so
    // the worker holds its own references for as long as it runs.
    if (hasSessionDatabase()) session = database().connection();
    const QList<SweepResearchFile> files = sweepResearchFiles();
    QFuture<QList<SweepRule>> job =
        QtConcurrent::run([rules, session, files] { return sweep::previewOnWorker(rules, session, files); });
    co_return co_await job;
}

// Works rule by rule: plan, list for undo, then make. The body has no co_await, so it does not
// suspend between reading a text and writing its replacement. The result counts changes made, not
// those planned.
QCoro::Task<SweepResult> sweepApply(LexFile file, QList<SweepRule> rules) {
    SweepResult result;
    const QString folder = sweep::undoFolderOf(file);
    QString undoPath;
    QStringList labels;
    nlohmann::ordered_json done = nlohmann::ordered_json::array();
    sweep::Published published;
    const QList<SweepResearchFile> files = sweepResearchFiles();
    QHash<QString, sweep::EventColumns> eventCols;
    bool stopped = false;

    // The changes of a rule are listed in the undo file before they are made; it ends up listing
    // exactly those that were made.
    const auto planUndo = [&](const nlohmann::ordered_json& planned) {
        // The file is named at the first rule that changes something, so a sweep without changes
        // leaves none behind. A taken name gets _02, _03 and so on; these sort after the plain
        // name, which sweepUndoLast needs to find the latest.
        if (undoPath.isEmpty()) {
            if (!QDir().mkpath(folder)) return false;
            const QString stem = folder + QStringLiteral("/sweep_") + QString::number(nowMs());
            undoPath = stem + QStringLiteral(".json");
            for (int n = 2; QFileInfo::exists(undoPath); ++n)
                undoPath = stem + QLatin1Char('_') + QString::number(n).rightJustified(2, QLatin1Char('0')) + QStringLiteral(".json");
        }
        nlohmann::ordered_json all = done;
        for (const auto& r : planned) all.push_back(r);
        return sweep::writeJsonFile(undoPath, sweep::undoDocument(labels, all));
    };

    for (const SweepRule& rule : std::as_const(rules)) {
        if (!rule.on || stopped) continue;
        // Plan: what this rule would change, read right before it changes, after the earlier rules.
        QList<sweep::LibraryRow> lib;
        if (hasSessionDatabase()) {
            try {
                lib = sweep::libraryMatches(database().sql(), rule);
            } catch (const std::exception& e) {
                debugLog("SWP", QStringLiteral("library skipped: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        struct LibChange {
            qint64 id;
            bool note;
            QString oldV, newV;
        };
        QList<LibChange> libChanges;
        for (const sweep::LibraryRow& row : std::as_const(lib)) {
            const QString old = row.note ? *row.note : row.bodyKo;
            const QString next = QString(old).replace(rule.from, rule.to);
            if (next != old) libChanges.append({row.id, row.note.has_value(), old, next});
        }
        QList<QPair<const SweepResearchFile*, QList<SweepTarget>>> dbChanges;
        for (const SweepResearchFile& f : files) {
            if (!f.writable) continue;
            try {
                QList<SweepTarget> targets = _dbTargets(*f.handle, rule);
                if (!targets.isEmpty()) dbChanges.append({&f, std::move(targets)});
            } catch (const std::exception& e) {
                debugLog("SWP", QStringLiteral("research file skipped: file=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
            }
        }
        // Passing on here keeps rules without effect out of the labels and the undo file.
        if (libChanges.isEmpty() && dbChanges.isEmpty()) continue;

        labels << rule.label();
        nlohmann::ordered_json planned = nlohmann::ordered_json::array();
        // Record kinds: x for a user note, p for a paragraph text, d for a cell in a research
        // file; k is the key and old the text to put back. The order, library first and then file
        // by file, has to match the loops that make the changes.
        for (const LibChange& c : std::as_const(libChanges)) {
            if (c.note)
                planned.push_back({{"t", "x"}, {"k", (sweep::kNotePrefix + QString::number(c.id)).toStdString()}, {"old", c.oldV.toStdString()}});
            else
                planned.push_back({{"t", "p"}, {"k", QString::number(c.id).toStdString()}, {"old", c.oldV.toStdString()}});
        }
        for (const auto& [f, targets] : std::as_const(dbChanges)) {
            if (!eventCols.contains(f->path) && f->handle->tableExists(QStringLiteral("rs_event")))
                eventCols.insert(f->path, sweep::eventColumns(*f->handle));
            for (const SweepTarget& t : targets) {
                nlohmann::ordered_json record = {{"t", "d"}, {"f", f->path.toStdString()}, {"tb", t.table.toStdString()},
                                                 {"c", t.col.toStdString()}, {"k", t.key.toStdString()}, {"old", t.oldV.toStdString()}};
                if (t.table == QLatin1String("rs_event")) {
                    // If the row state cannot be read, the record goes without row, and undo falls
                    // back to writeEvent, which restores the json but leaves the event marked
                    // edited where that column exists.
                    try {
                        record["row"] = sweep::eventState(*f->handle, eventCols.value(f->path), t.key);
                    } catch (const std::exception&) {
                    }
                }
                planned.push_back(std::move(record));
            }
        }
        // Once this succeeds the list is on disk while none of the rule's changes is made. A run
        // broken off then can still be undone: putting back an old text that never changed gives
        // the same text.
        const bool listed = planUndo(planned);
        killPoint("sweep.listed");
        if (!listed) {
            debugLog("SWP", QStringLiteral("undo file not writable: %1; sweep stopped").arg(folder));
            labels.removeLast();
            stopped = true;
            continue;
        }

        // Make: through the owners of the tables, so caches and listeners follow.
        size_t at = 0;
        for (const LibChange& c : std::as_const(libChanges)) {
            const nlohmann::ordered_json& record = planned[at++];
            try {
                if (c.note) {
                    ParagraphExtrasService::instance().setUserNote(c.id, c.newV);
                } else if (ScriptureRepository::instance().setParagraphKo(c.id, c.newV) == 0) {
                    continue;
                }
                // Reached only after the write returned and changed something, so the final undo
                // file leaves out what failed or found no row.
                done.push_back(record);
                ++result.lib;
                killPoint("sweep.change");
            } catch (const std::exception& e) {
                debugLog("SWP", QStringLiteral("library update failed: %1").arg(QString::fromUtf8(e.what())));
                at = libChanges.size();
                break;
            }
        }
        // The library loop may have ended early. With five library changes and a failure at the
        // third, at has to be 5, the first research record, and not 3.
        at = size_t(libChanges.size());
        for (const auto& [f, targets] : std::as_const(dbChanges)) {
            bool failed = false;
            for (const SweepTarget& t : targets) {
                const nlohmann::ordered_json& record = planned[at++];
                // After a failure the rest of this file is passed over, but at has already moved
                // on, so the next file still meets its own records.
                if (failed) continue;
                try {
                    if (t.table == QLatin1String("rs_event")) {
                        sweep::writeEvent(*f->handle, eventCols.value(f->path), t.key, t.newV);
                        // Cards of files that are not marked research are changed here but not
                        // sent to other devices.
                        if (f->research) published[f->uuid].insert(t.key, t.newV);
                    } else {
                        sweep::writeCell(*f->handle, t.col, t.key, t.newV);
                    }
                    done.push_back(record);
                    ++result.db;
                } catch (const std::exception& e) {
                    debugLog("SWP", QStringLiteral("research update failed: file=%1 error=%2").arg(f->path, QString::fromUtf8(e.what())));
                    failed = true;
                }
            }
        }
    }

    sweep::publishEvents(published, files);
    // A sweep stopped before its changes keeps the rules pending.
    if (!stopped) sweep::setLexMeta(file.path, isoLocalNow(0));
    if (!undoPath.isEmpty()) {
        // With nothing made there is nothing to undo, and a file left behind would be taken for
        // the latest sweep.
        if (done.empty()) {
            QFile::remove(undoPath);
        } else if (sweep::writeJsonFile(undoPath, sweep::undoDocument(labels, done))) {
            result.log = QDir::toNativeSeparators(undoPath);
        } else {
            // The planned list is still on disk: it lists every change made, and more.
            result.log = QDir::toNativeSeparators(undoPath);
        }
    }
    debugLog("SWP", QStringLiteral("sweep: lib=%1 db=%2").arg(result.lib).arg(result.db));
    co_return result;
}

QCoro::Task<int> sweepUndoLast(LexFile file) {
    const QString folder = sweep::undoFolderOf(file);
    if (!QFileInfo(folder).isDir()) co_return 0;
    QStringList candidates;
    // Files already undone end in .json.undone and are passed over, so a call after a finished
    // undo reaches one sweep further back.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files, QDir::NoSort))
        if (fi.filePath().endsWith(QLatin1String(".json"))) candidates << fi.filePath();
    if (candidates.isEmpty()) co_return 0;
    // The name holds the number from nowMs(), so the last name in order belongs to the latest
    // sweep.
    std::sort(candidates.begin(), candidates.end());
    const QString path = candidates.last();

    nlohmann::ordered_json doc;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > sweep::kUndoCap) co_return 0;
        doc = JsonText::parse(QString::fromUtf8(f.readAll()));
    }
    if (!doc.is_object() || !doc.contains("undo") || !doc["undo"].is_array()) {
        debugLog("SWP", QStringLiteral("undo file refused: %1").arg(path));
        co_return 0;
    }
    const QList<SweepResearchFile> files = sweepResearchFiles();
    QHash<QString, sweep::EventColumns> eventCols;
    sweep::Published published;
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();  // research records of files not open
    int count = 0;
    const nlohmann::ordered_json& records = doc["undo"];
    // Backwards, since a later rule may have changed the same text again. For A → B and then B → C
    // the records hold A and B: B is put back first, then A; forwards, the text would end as B.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const nlohmann::ordered_json& r = *it;
        if (!r.is_object()) continue;
        const QString t = sweep::memberText(r, "t");
        const QString k = sweep::memberText(r, "k");
        const auto oldIt = r.find("old");
        if (oldIt == r.end() || !oldIt->is_string()) continue;
        const QString old = JsonText::qstr(oldIt->get<std::string>());
        try {
            if (t == QLatin1String("x")) {
                bool ok = false;
                const qint64 id = k.startsWith(sweep::kNotePrefix) ? k.mid(sweep::kNotePrefix.size()).toLongLong(&ok) : 0;
                if (!ok || !hasSessionDatabase()) continue;
                ParagraphExtrasService::instance().setUserNote(id, old);
                ++count;
            } else if (t == QLatin1String("p")) {
                bool ok = false;
                const qint64 id = k.toLongLong(&ok);
                if (!ok) continue;
                if (ScriptureRepository::instance().setParagraphKo(id, old) > 0) ++count;
            } else if (t == QLatin1String("d")) {
                const QString tb = sweep::memberText(r, "tb");
                const QString c = sweep::memberText(r, "c");
                // Table and column come from the file, so only pairs that a sweep writes are
                // accepted before a name goes into SQL.
                const bool known = (tb == QLatin1String("rs_event") && c == QLatin1String("json")) ||
                                   (tb == QLatin1String("sr_cell") && sweep::kCardColumns.contains(c));
                if (!known) continue;
                const QString f = sweep::memberText(r, "f");
                const SweepResearchFile* open = nullptr;
                for (const SweepResearchFile& x : files)
                    if (x.path == f) open = &x;
                if (!open) {
                    // Inserting at the front makes up for the backward walk: from records A, B, C
                    // with A and C waiting, kept ends as A, C, the order a later undo needs.
                    kept.insert(kept.begin(), r);
                    continue;
                }
                if (tb == QLatin1String("rs_event")) {
                    if (!eventCols.contains(open->path)) eventCols.insert(open->path, sweep::eventColumns(*open->handle));
                    const auto state = r.find("row");
                    if (state != r.end() && state->is_object())
                        sweep::restoreEvent(*open->handle, eventCols.value(open->path), k, old, *state);
                    else
                        sweep::writeEvent(*open->handle, eventCols.value(open->path), k, old);
                    // The restored card is published like a change, so that other devices go back
                    // as well.
                    if (open->research) published[open->uuid].insert(k, old);
                } else {
                    sweep::writeCell(*open->handle, c, k, old);
                }
                ++count;
            }
        } catch (const std::exception& e) {
            debugLog("SWP", QStringLiteral("undo record failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    sweep::publishEvents(published, files);
    if (kept.empty()) {
        // QFile::rename does not overwrite, so a file already under that name has to go first.
        QFile::remove(path + QStringLiteral(".undone"));
        QFile::rename(path, path + QStringLiteral(".undone"));
    } else {
        // What belongs to files not open now waits in the file until they are.
        nlohmann::ordered_json rest = doc;
        // The file keeps its .json name, so a later undo can take it up again with only the
        // waiting records.
        rest["undo"] = kept;
        sweep::writeJsonFile(path, rest);
    }
    // With sweep_at gone, sweepPending reads from kDefaultCutoff and can offer the undone changes
    // again.
    sweep::setLexMeta(file.path, std::nullopt);
    debugLog("SWP", QStringLiteral("undo: %1 records from %2").arg(count).arg(path));
    co_return count;
}

} // namespace zelvora
