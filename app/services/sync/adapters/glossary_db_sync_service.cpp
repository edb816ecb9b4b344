/*
 * Turns the glossaries held in the app settings into one JSON row of the bound database, and
 * merges such JSON back into the settings. A glossary revision starts a timer, and its timeout
 * writes the row through saveToDb, which can also be called directly. In the other direction the
 * stored row goes through mergeSnapshotJson, which checks the text and applies it piece by piece
 * with the settings' own setters. Saving and importing need a bind first; exportJson and
 * mergeSnapshotJson touch only the settings and work without a database.
 */
#include "services/sync/adapters/glossary_db_sync_service.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/glossary/glossary_lines.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QSet>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// Run before reading as well as before writing, so that an import from a database that never held
// a snapshot finds no row instead of failing on a missing table.
const QString snapKCreate = QStringLiteral("CREATE TABLE IF NOT EXISTS glossary_snapshot (k TEXT PRIMARY KEY, v TEXT NOT NULL)");

// Does not return, so callers use it as a guard and may rely on the checked type afterwards.
// `what` names the faulty place, such as "slots" or "domain.Food.src".
[[noreturn]] void snapMalformed(const QString& what) {
    throw StateError(L10nService::instance().t(QStringLiteral("glossarySnapshotInvalid"),
                                               {{QStringLiteral("detail"), what}}));
}

// Only an absent member gives the fallback. One that is present with another type, null included,
// raises with its full path.
QString snapTextMember(const Json& record, const char* key, const QString& fallback, const QString& where) {
    const auto it = record.find(key);
    if (it == record.end()) return fallback;
    if (!it->is_string()) snapMalformed(where + QLatin1Char('.') + QString::fromLatin1(key));
    return JsonText::qstr(it->get<std::string>());
}

// Unlike the text members, a flag of the wrong type is not an error: 1, "true" and null all read
// as false.
bool snapIsTrue(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

GlossaryDbSyncService& GlossaryDbSyncService::instance() {
    static GlossaryDbSyncService service;
    return service;
}

GlossaryDbSyncService::GlossaryDbSyncService() {
    _pendingSave.setSingleShot(true);
    _pendingSave.setInterval(3000);
    connect(&_pendingSave, &QTimer::timeout, this, &GlossaryDbSyncService::_saveOnTimer);
}

void GlossaryDbSyncService::bind(AppDatabase& db) {
    // Replaced before the listening check, so a later bind still switches databases. A save
    // pending at that moment goes to the new one, because saveToDb reads _db when the timer fires.
    _db = db.connection();
    if (_listening) return;
    // Only glossary changes count; other settings never touch the snapshot.
    connect(&appSettings().glossaryRevisionNotifier(), &GlossaryRevision::changed, this,
            &GlossaryDbSyncService::_onChanged);
    _listening = true;
}

void GlossaryDbSyncService::_onChanged() {
    if (!_db) return;
    // A burst of changes ends in one save 3 s after the last of them.
    _pendingSave.start();
}

void GlossaryDbSyncService::_saveOnTimer() {
    // The caller is Qt's event loop, which does not support exceptions passing through it, so a
    // failed save ends here.
    try {
        saveToDb();
    } catch (const std::exception& e) {
        // The next change schedules another attempt.
        debugLog("GSNAP", QStringLiteral("save dropped: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

Json GlossaryDbSyncService::_snapshot() const {
    const AppSettings& s = appSettings();
    Json domain = Json::object();
    // Domain glossaries are written even when their content is empty, since their languages,
    // features and active state count too.
    for (const QString& name : s.domainGlossaryNames()) {
        Json features = Json::array();
        for (const char* f : {"translate", "refine", "chat"})
            if (s.domainGlossaryHasFeature(name, QString::fromLatin1(f))) features.push_back(f);
        domain[name.toStdString()] = Json{{"content", JsonText::str(s.domainGlossaryContent(name))},
                                          {"src", JsonText::str(s.domainGlossarySrc(name))},
                                          {"tgt", JsonText::str(s.domainGlossaryTgt(name))},
                                          {"hasLangs", s.domainGlossaryHasLangs(name)},
                                          {"features", features},
                                          {"active", s.isDomainActive(name)}};
    }
    Json slotMap = Json::object();
    for (const QString& code : GlossarySettings::glossaryLanguages()) {
        const QString tavir = s.tavirGlossaryFor(code);
        // Blank slots are left out: a merge into an equally blank slot would otherwise store them
        // and count them as filled glossaries.
        if (!GlossaryLines::trimmed(tavir).isEmpty()) slotMap[("tavir:" + code).toStdString()] = JsonText::str(tavir);
        const QString refine = s.refineGlossaryFor(code);
        if (!GlossaryLines::trimmed(refine).isEmpty())
            slotMap[("refine:" + code).toStdString()] = JsonText::str(refine);
    }
    return Json{{"savedAt", JsonText::str(isoLocalNow())}, {"domain", domain}, {"slots", slotMap}};
}

QString GlossaryDbSyncService::exportJson() const {
    // With the replace handler, invalid UTF-8 comes out as U+FFFD; the default handler would throw
    // and yield no export at all.
    return JsonText::qstr(_snapshot().dump(2, ' ', false, Json::error_handler_t::replace));
}

int GlossaryDbSyncService::saveToDb() {
    if (!_db) return -1;
    // A copy of the pointer keeps this database alive to the end of the call, even if bind
    // replaces _db meanwhile.
    const std::shared_ptr<Database> db = _db;
    const Json snap = _snapshot();
    db->exec(snapKCreate);
    db->exec(QStringLiteral("INSERT OR REPLACE INTO glossary_snapshot (k, v) VALUES ('snapshot', ?)"),
             {JsonText::dump(snap)});
    return int(snap["domain"].size());
}

GlossaryMergeResult GlossaryDbSyncService::importMergeFromDb() {
    if (!_db) return {-1, 0, 0};
    const std::shared_ptr<Database> db = _db;
    db->exec(snapKCreate);
    const auto row = db->queryOne(QStringLiteral("SELECT v FROM glossary_snapshot WHERE k = 'snapshot'"));
    if (!row) return {-1, 0, 0};
    return mergeSnapshotJson(row->value(QStringLiteral("v")).toString());
}

// Existing lines win: an incoming line is appended only when its key is new, and lines without a
// key are dropped uncounted. With existing keys a, b and incoming keys b, c, c, the result is
// added 1, dup 2.
GlossaryDbSyncService::MergedLines GlossaryDbSyncService::_mergeLines(const QString& existing,
                                                                      const QString& incoming) {
    QSet<QString> keys;
    for (const QString& line : GlossaryLines::split(existing)) {
        const QString k = GlossaryLines::mergeKeyOf(line);
        if (!k.isEmpty()) keys.insert(k);
    }
    // Trimmed because each appended line brings its own leading newline. Callers store the text
    // only when added > 0, so this trim alone never rewrites a glossary.
    MergedLines out{0, 0, GlossaryLines::rightTrimmed(existing)};
    for (const QString& line : GlossaryLines::split(incoming)) {
        const QString k = GlossaryLines::mergeKeyOf(line);
        if (k.isEmpty()) continue;
        if (keys.contains(k)) {
            ++out.dup;
            continue;
        }
        // Remembered too, so a key repeated within the incoming text is added once.
        keys.insert(k);
        out.text += QLatin1Char('\n') + GlossaryLines::rightTrimmed(line);
        ++out.added;
    }
    return out;
}

GlossaryMergeResult GlossaryDbSyncService::mergeSnapshotJson(const QString& text) {
    // Compared with the QString length, which counts UTF-16 units: 67,108,864 of them pass, one
    // more raises.
    if (text.size() > kMaxSnapshotBytes) snapMalformed(QStringLiteral("size"));
    const Json root = JsonText::parse(text);
    if (!root.is_object()) snapMalformed(QStringLiteral("root"));
    const auto domainIt = root.find("domain");
    const auto slotsIt = root.find("slots");
    // Either section may be absent. Both types are checked before anything is merged, so a wrong
    // "slots" cannot leave the domain part applied.
    if (domainIt != root.end() && !domainIt->is_object()) snapMalformed(QStringLiteral("domain"));
    if (slotsIt != root.end() && !slotsIt->is_object()) snapMalformed(QStringLiteral("slots"));

    AppSettings& s = appSettings();
    GlossaryMergeResult r;
    if (domainIt != root.end()) {
        for (const auto& [key, record] : domainIt->items()) {
            const QString name = QString::fromStdString(key);
            const QString where = QStringLiteral("domain.") + name;
            if (!record.is_object()) snapMalformed(where);
            const QString content = snapTextMember(record, "content", QString(), where);
            // For a name that already exists only content lines are taken over. The local
            // languages, features and active state stay, and the record's values for them are not
            // looked at.
            if (s.hasDomainGlossary(name)) {
                const MergedLines m = _mergeLines(s.domainGlossaryContent(name), content);
                if (m.added > 0) s.setDomainGlossary(name, m.text);
                r.lines += m.added;
                r.dup += m.dup;
                continue;
            }
            // Every member is checked before the glossary is created, so a faulty record adds nothing.
            QString src, tgt;
            // Without a true "hasLangs" the record's src and tgt are neither read nor checked.
            const bool hasLangs = snapIsTrue(record, "hasLangs");
            if (hasLangs) {
                src = snapTextMember(record, "src", QStringLiteral("en"), where);
                tgt = snapTextMember(record, "tgt", QStringLiteral("ko"), where);
            }
            QStringList features;
            if (const auto f = record.find("features"); f != record.end()) {
                if (!f->is_array()) snapMalformed(where + QStringLiteral(".features"));
                for (const Json& item : *f) {
                    if (!item.is_string()) snapMalformed(where + QStringLiteral(".features"));
                    features << JsonText::qstr(item.get<std::string>());
                }
            }
            s.setDomainGlossary(name, content);
            if (hasLangs) s.setDomainGlossaryLangs(name, src, tgt);
            for (const QString& f : features)
                s.setDomainGlossaryFeature(name, f, true);
            // Only ever switches a new glossary on; a record without a true "active" leaves that
            // setting alone.
            if (snapIsTrue(record, "active")) s.setDomainActive(name, true);
            ++r.gloss;
        }
    }
    if (slotsIt != root.end()) {
        for (const auto& [key, value] : slotsIt->items()) {
            const QStringList parts = QString::fromStdString(key).split(QLatin1Char(':'));
            // "tavir:ko" splits into two parts and goes on; "ko" or "a:b:c" is skipped without an
            // error, before its value is checked.
            if (parts.size() != 2) continue;
            if (!value.is_string()) snapMalformed(QStringLiteral("slots.") + QString::fromStdString(key));
            const QString incoming = JsonText::qstr(value.get<std::string>());
            const bool tavir = parts.at(0) == QLatin1String("tavir");
            const QString& code = parts.at(1);
            const QString current = tavir ? s.tavirGlossaryFor(code) : s.refineGlossaryFor(code);
            auto store = [&](const QString& t) {
                if (tavir)
                    s.setTavirGlossaryFor(code, t);
                else
                    s.setRefineGlossaryFor(code, t);
            };
            // A slot with text gains single lines, counted in lines and dup. A blank one takes the
            // incoming text whole and counts once in gloss, however many lines it has.
            if (!GlossaryLines::trimmed(current).isEmpty()) {
                const MergedLines m = _mergeLines(current, incoming);
                if (m.added > 0) store(m.text);
                r.lines += m.added;
                r.dup += m.dup;
            } else {
                store(incoming);
                ++r.gloss;
            }
        }
    }
    return r;
}

} // namespace zelvora
