/*
 * Turns marked calendar events into readings, holds the keys of the scheduled paragraphs, and
 * holds a read or unread time by event id. The notes that noteOf writes are parsed by
 * DailyReading::of, so the two must change together. Marks exist in memory, in the preferences and
 * in the synced list store: loadDrRead combines the two stored copies into memory, while setDrRead
 * changes memory first and then writes both through _store. Changes in the synced store are heard
 * only after the first loadDrRead call.
 */
#include "services/reading/daily_reading_service.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/shell/shell_opener.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include "util/js_text.h"

#include <QRegularExpression>
#include <array>

namespace zelvora {

namespace {

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// A standard exception ends here in the log, so an awaiting caller sees normal completion whether
// or not a paragraph was opened.
QCoro::Task<> openAt(QString bookCode, qint64 paraId, QString number) {
    if (!ShellOpener::offers(ShellReach::para)) co_return;
    try {
        co_await ShellOpener::openPara(bookCode, paraId, number);
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("open failed: code=%1 para=%2 error=%3").arg(bookCode).arg(paraId).arg(errorText(e)));
    }
}

} // namespace

// ---------------------------------------------------------------- the record

std::optional<DailyReading> DailyReading::of(const CommunityEvent& event) {
    const QString note = event.note.value_or(QString());
    if (!note.startsWith(kMarker)) return std::nullopt;
    const qsizetype lineBreak = note.indexOf(QLatin1Char('\n'));
    const QString firstLine = lineBreak < 0 ? note : note.left(lineBreak);
    // The line is split before anything is decoded, so an escaped bar stays inside its piece:
    // "[DR1]A%7CB|12|5" gives "A%7CB", "12" and "5", and the code then decodes to "A|B". Pieces
    // after the third are ignored.
    const QStringList pieces = firstLine.mid(kMarker.size()).split(QLatin1Char('|'));
    // split() returns at least one piece, an empty one for an empty line, so first() has something
    // to return even when the note is just the marker.
    if (pieces.first().isEmpty()) return std::nullopt;

    DailyReading r;
    r.event = event;
    r.bookCode = DailyReadingService::notePieceDecoded(pieces.first());
    if (pieces.size() >= 2) {
        bool ok = false;
        const qint64 id = pieces[1].toLongLong(&ok, 10);
        // A bad id does not reject the reading: "12x" gives 0, the same as a missing piece.
        r.paraId = ok ? id : 0;
    }
    if (pieces.size() >= 3) r.paraNumber = DailyReadingService::notePieceDecoded(pieces[2]);
    if (lineBreak >= 0) r.text = note.mid(lineBreak + 1).trimmed();
    // The title is what follows the first middle dot: "Mon · Psalm 1" gives "Psalm 1". Without a
    // dot it is taken whole and untrimmed.
    const qsizetype dot = event.title.indexOf(QChar(0x00B7));
    r.title = dot < 0 ? event.title : event.title.mid(dot + 1).trimmed();
    return r;
}

QCoro::Task<> DailyReading::open() const {
    // The hook outlives this record; the call takes copies.
    return openAt(bookCode, paraId, paraNumber);
}

// ---------------------------------------------------------------- the service

DailyReadingService& DailyReadingService::instance() {
    static DailyReadingService service;
    return service;
}

DailyReadingService& dailyReadingService() {
    return DailyReadingService::instance();
}

namespace {

// The percent sign has to be replaced first. In the other order "a|b" would become "a%7Cb" and
// then "a%257Cb".
QString keyCode(const QString& code) {
    QString out = code;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char('|'), QStringLiteral("%7C"));
    return out;
}

} // namespace

// Percent goes first here as well, since the later replacements add percent signs of their own.
// Line breaks must be escaped because the parser ends the first line at the first one it meets.
QString DailyReadingService::notePiece(const QString& raw) {
    QString out = raw;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char('|'), QStringLiteral("%7C"));
    out.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    out.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
    return out;
}

// One pass from left to right, so decoded output is not decoded again: "%257C" gives "%7C", not a
// bar. Sequences that notePiece does not write, such as "%41", and cut-off ones such as a final
// "%2" are copied as they stand.
QString DailyReadingService::notePieceDecoded(const QString& piece) {
    if (!piece.contains(QLatin1Char('%'))) return piece;
    QString out;
    out.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] == QLatin1Char('%') && i + 2 < piece.size()) {
            const QString hex = piece.mid(i + 1, 2).toUpper();
            const QChar decoded = hex == u"25"   ? QChar(u'%')
                                  : hex == u"7C" ? QChar(u'|')
                                  : hex == u"0A" ? QChar(u'\n')
                                  : hex == u"0D" ? QChar(u'\r')
                                                 : QChar();
            if (!decoded.isNull()) {
                out += decoded;
                // Two characters here and one from the loop header step over the whole escape.
                i += 2;
                continue;
            }
        }
        out += piece[i];
    }
    return out;
}

QString DailyReadingService::idKey(const QString& bookCode, qint64 paraId) {
    return keyCode(bookCode) + QLatin1Char('|') + QString::number(paraId);
}

// The "#" keeps numbers apart from ids: paragraph id 12 gives "GEN|12", while the printed number
// 12 gives "GEN|#12". Trimming here lets callers pass the number as stored.
QString DailyReadingService::numberKey(const QString& bookCode, const QString& number) {
    return keyCode(bookCode) + QStringLiteral("|#") + number.trimmed();
}

QSet<QString> DailyReadingService::drKeys(const QList<DailyReading>& readings) {
    QSet<QString> keys;
    for (const DailyReading& r : readings) {
        keys.insert(idKey(r.bookCode, r.paraId));
        if (!r.paraNumber.trimmed().isEmpty()) keys.insert(numberKey(r.bookCode, r.paraNumber));
    }
    return keys;
}

// An event that of() rejects, such as one with nothing between the marker and the first bar, is
// left out.
QList<DailyReading> DailyReadingService::allReadings() {
    TavirCalendarRepository& events = tavirCalendarRepository();
    events.ensureTables();
    QList<DailyReading> out;
    // The events whose note carries the mark: a calendar of thousands holds a few readings.
    for (const CommunityEvent& e : events.markedEvents(DailyReading::kMarker))
        if (auto r = DailyReading::of(e)) out << *r;
    return out;
}

QString DailyReadingService::dow(const QDate& date) {
    static const std::array<const char*, 7> ko{"월", "화", "수", "목", "금", "토", "일"};
    static const std::array<const char*, 7> en{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // The weekday of an invalid date is 0, and 0 - 1 as size_t would index far outside the arrays.
    if (!date.isValid()) return {};
    const auto i = size_t(date.dayOfWeek() - 1);
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == u"ko") return QString::fromUtf8(ko[i]);
    return l10n.tE(QString::fromLatin1(en[i]));
}

QString DailyReadingService::noteText(const QString& source) {
    static const QRegularExpression space(jsSpaceClass() + QLatin1Char('+'));
    QString text = source;
    text.replace(space, QStringLiteral(" "));
    text = text.trimmed();
    // The limit does not count the ellipsis: 300 characters are stored as 220 plus one.
    if (text.size() > DailyReading::kTextLimit) text = text.left(DailyReading::kTextLimit) + QChar(0x2026);
    return text;
}

// For code "A|B", id 12 and number " 5 " the first line is "[DR1]A%7CB|12|5"; the cleaned source
// text follows after the line break.
QString DailyReadingService::noteOf(const QString& bookCode, qint64 paraId, const QString& number,
                                    const QString& source) {
    return DailyReading::kMarker + notePiece(bookCode) + QLatin1Char('|') + QString::number(paraId) +
           QLatin1Char('|') + notePiece(number.trimmed()) + QLatin1Char('\n') + noteText(source);
}

// The new set is in place before either signal goes out, so a slot that calls isScheduled gets the
// new answer.
void DailyReadingService::setDrScheduled(QSet<QString> keys) {
    if (keys == _scheduled) return;
    _scheduled = std::move(keys);
    Q_EMIT scheduledChanged();
    Q_EMIT changed();
}

bool DailyReadingService::isScheduled(const QString& key, const QString& number) const {
    // The paragraph id is digits, so the code is everything before the last bar, bars included.
    const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
    const QString code = bar < 0 ? key : key.left(bar);
    bool idOk = false;
    const qint64 id = bar < 0 ? 0 : key.mid(bar + 1).toLongLong(&idOk, 10);
    // The key comes with a raw code but the held keys are escaped, so it is rebuilt: "A|B|12"
    // splits into "A|B" and 12 and is looked up as "A%7CB|12". A key without a numeric id is
    // looked up unchanged.
    if (idOk ? _scheduled.contains(idKey(code, id)) : _scheduled.contains(key)) return true;
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty()) return false;
    return _scheduled.contains(numberKey(code, trimmed));
}

void DailyReadingService::refreshDrScheduled() {
    try {
        setDrScheduled(drKeys(allReadings()));
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("refresh failed: error=%1").arg(errorText(e)));
    }
}

// Each line is cut at its first bar, id before and time after. Lines without a bar are skipped,
// among them the single empty line that an empty text splits into, so absent and empty text both
// give an empty map.
InsertionOrderedMap<QString> DailyReadingService::_parseDrRead(const std::optional<QString>& text) {
    InsertionOrderedMap<QString> marks;
    if (!text) return marks;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0) continue;
        marks.insert(line.left(bar), line.mid(bar + 1));
    }
    return marks;
}

// Ids are written without escaping and the parser cuts at the first bar, so an event id must not
// contain a bar or a line break.
QString DailyReadingService::persistedText(const InsertionOrderedMap<QString>& marks) {
    QStringList lines;
    for (const QString& key : marks.keys())
        lines << key + QLatin1Char('|') + marks.value(key);
    return lines.join(QLatin1Char('\n'));
}

// Keys are compared as lists, so the same marks in another order count as different. Once the
// lists match, the value lookups concern ids that both maps hold.
bool DailyReadingService::Marks::operator==(const Marks& o) const {
    const auto same = [](const InsertionOrderedMap<QString>& a, const InsertionOrderedMap<QString>& b) {
        if (a.keys() != b.keys()) return false;
        for (const QString& k : a.keys())
            if (a.value(k) != b.value(k)) return false;
        return true;
    };
    return same(read, o.read) && same(unread, o.unread);
}

DailyReadingService::Marks DailyReadingService::mergeMarks(const Marks& first, const Marks& second) {
    // The ids of the first argument come first, read marks before unread ones. When the second
    // copy brings nothing newer, and no id is in both maps of the first, the result keeps the
    // first copy's order and compares equal to it. loadDrRead relies on this by passing the synced
    // marks first.
    QStringList ids;
    QSet<QString> seen;
    for (const Marks* m : {&first, &second})
        for (const InsertionOrderedMap<QString>* map : {&m->read, &m->unread})
            for (const QString& id : map->keys())
                if (!seen.contains(id)) {
                    seen.insert(id);
                    ids << id;
                }
    const auto later = [](const InsertionOrderedMap<QString>& a, const InsertionOrderedMap<QString>& b,
                          const QString& id) -> std::optional<QString> {
        std::optional<QString> best;
        if (a.contains(id)) best = a.value(id);
        // The times share one ISO form, so their text order is their time order.
        if (b.contains(id) && (!best || b.value(id) > *best)) best = b.value(id);
        return best;
    };
    Marks out;
    for (const QString& id : ids) {
        const std::optional<QString> read = later(first.read, second.read, id);
        const std::optional<QString> unread = later(first.unread, second.unread, id);
        // If one copy read an event at 09:00 and the other unmarked it at 10:00, the unread time
        // is kept. It has to stay in the result so that it can also beat the old 09:00 mark in
        // later merges.
        if (read && (!unread || *read >= *unread))
            out.read.insert(id, *read);
        else if (unread)
            out.unread.insert(id, *unread);
    }
    return out;
}

// When no database can be had the id is empty, which loadDrRead treats as matching no stored
// owner.
QString DailyReadingService::_ownerId() {
    try {
        return database().path();
    } catch (const std::exception&) {
        return {};
    }
}

// Signals without comparing, so loadDrRead checks for a difference beforehand. Both callers set
// _unread first, because a slot may read the two maps together.
void DailyReadingService::_setRead(InsertionOrderedMap<QString> marks) {
    _read = std::move(marks);
    Q_EMIT readChanged();
    Q_EMIT changed();
}

void DailyReadingService::_store(const Marks& marks, bool synced) {
    const QString readText = persistedText(marks.read);
    const QString unreadText = persistedText(marks.unread);
    const QString owner = _ownerId();
    // Each store has its own try block, so a failed local write does not stop the synced one.
    try {
        Preferences& prefs = Preferences::instance();
        prefs.setString(kReadKey, readText);
        prefs.setString(kUnreadKey, unreadText);
        prefs.setString(kLocalOwnerKey, owner);
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("local write failed: error=%1").arg(errorText(e)));
    }
    if (!synced) return;
    // The store's echo of these writes must not merge a half-written pair.
    const bool wasWriting = std::exchange(_writing, true);
    try {
        ListDbSyncService::instance().put(kReadKey, readText);
        ListDbSyncService::instance().put(kUnreadKey, unreadText);
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("synced write failed: error=%1").arg(errorText(e)));
    }
    // Puts back the earlier value instead of false, so a nested call does not clear the flag while
    // an outer write is still under way.
    _writing = wasWriting;
}

void DailyReadingService::loadDrRead() {
    // This method is its own slot; the flag keeps later calls from connecting it again, which
    // would run it several times for one change.
    if (!_listening) {
        _listening = true;
        // Every later change of the store, another device's copy included, reloads the marks.
        connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this, &DailyReadingService::loadDrRead);
    }
    if (_writing) return;
    std::optional<QString> syncedRead, syncedUnread;
    try {
        syncedRead = ListDbSyncService::instance().get(kReadKey);
        syncedUnread = ListDbSyncService::instance().get(kUnreadKey);
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("synced read failed: error=%1").arg(errorText(e)));
    }
    std::optional<QString> localRead, localUnread, localOwner;
    try {
        const Preferences& prefs = Preferences::instance();
        localRead = prefs.getString(kReadKey);
        localUnread = prefs.getString(kUnreadKey);
        localOwner = prefs.getString(kLocalOwnerKey);
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("local read failed: error=%1").arg(errorText(e)));
        // All three are dropped together, so that a copy read halfway is not merged as if it were
        // complete.
        localRead.reset();
        localUnread.reset();
        localOwner.reset();
    }

    const Marks synced{_parseDrRead(syncedRead), _parseDrRead(syncedUnread)};
    // The synced marks stand as they are unless a case below applies. With a local copy of another
    // or unknown workspace and a synced read text that is not empty, the local copy is ignored.
    Marks loaded = synced;
    bool writeBack = false;
    const QString owner = _ownerId();
    if (localOwner && !owner.isEmpty() && *localOwner == owner) {
        // This device's own copy of this workspace: what it marked since the other device last
        // wrote survives that write, entry by entry.
        loaded = mergeMarks(synced, Marks{_parseDrRead(localRead), _parseDrRead(localUnread)});
        writeBack = !(loaded == synced);
    } else if (!syncedRead || syncedRead->isEmpty()) {
        // A copy of unknown origin is read only while the synced store has nothing.
        loaded = Marks{_parseDrRead(localRead), {}};
    }
    // Replaced before the comparison further down, which looks at the read marks alone; a change
    // in unread times by itself therefore sends no signal.
    _unread = loaded.unread;
    // While the store is not ready the write is skipped and the local copy stays as it was, so a
    // later load finds the same difference again. Once written, both copies hold the merged marks,
    // the next merge adds nothing, and the cycle of write and reload ends.
    if (writeBack && ListDbSyncService::instance().isReady()) _store(loaded, true);

    const InsertionOrderedMap<QString>& parsed = loaded.read;
    // Unlike Marks::operator==, this ignores order: with equal sizes, finding each loaded key with
    // the same time proves the maps equal.
    bool same = parsed.size() == _read.size();
    for (qsizetype i = 0; same && i < parsed.keys().size(); ++i) {
        const QString& key = parsed.keys()[i];
        same = _read.contains(key) && _read.value(key) == parsed.value(key);
    }
    if (same) return;
    _setRead(loaded.read);
}

void DailyReadingService::setDrRead(const QString& eventId, bool read) {
    Marks marks{_read, _unread};
    const QDateTime now = (_clock ? _clock() : QDateTime::currentDateTime()).toLocalTime();
    // An id is added to one map and removed from the other, so it does not end up in both.
    if (read) {
        marks.read.insert(eventId, isoTime(now, 3));
        marks.unread.remove(eventId);
    } else {
        marks.read.remove(eventId);
        // The time of unmarking is kept, not just the removal; otherwise the read mark in another
        // copy would return at the next merge.
        marks.unread.insert(eventId, isoTime(now, 3));
    }
    _unread = marks.unread;
    // Listeners hear of the mark before anything is stored. _store catches standard exceptions, so
    // the mark stays in memory even when both writes fail.
    _setRead(marks.read);
    _store(marks, true);
}

} // namespace zelvora
