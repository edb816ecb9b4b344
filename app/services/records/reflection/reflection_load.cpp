#include "services/records/reflection/reflection_load.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "repositories/biz_repository.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/reading/gem_open.h"
#include "services/records/json_list_store.h"
#include "services/records/pilgrimage_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/iso_local_stamp.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QStringBuilder>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

namespace zelvora {
namespace {

void reflectLoadSkipped(const char* source, const std::exception* error) {
    std::printf("[SRL] skipped: source=%s error=%s\n", source, error ? error->what() : "unknown");
}

// Runs one source; a failure ends it with what it had gathered.
template <typename F>
void reflectGuard(const char* source, F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        reflectLoadSkipped(source, &e);
    } catch (...) {
        reflectLoadSkipped(source, nullptr);
    }
}

bool reflectKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// As gemField, without copying the text into a std::string first: a load reads four fields of
// every gem.
QString reflectJsonText(const nlohmann::ordered_json& record, const char* name) {
    if (!record.is_object()) return {};
    const auto it = record.find(name);
    if (it == record.end() || it->is_null()) return {};
    if (!it->is_string()) return gemField(record, name);
    const std::string& text = it->get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The newest-first order of `n` times (`timeAt(i)`, each valid or missing), missing ones last in
// their order: the positions, sorted. Each time is turned into a number once, as comparing two
// local times works both out again. Local times are numbered by their wall clock, read from their
// own fields: an instant costs a time-zone look-up each, and the two orders agree for every valid
// local time that names one instant (one in the hour the clocks skip is invalid; one in the hour
// they repeat names two, and its instant is a guess either way). A list that holds any other kind
// of time is numbered by instants.
template <typename TimeAt>
QList<std::pair<qint64, qsizetype>> reflectNewestOrder(qsizetype n, TimeAt&& timeAt) {
    bool allLocal = true;
    for (qsizetype i = 0; i < n && allLocal; ++i)
        if (const ReflectionAt& at = timeAt(i)) allLocal = at.isLocal();
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ReflectionAt& at = timeAt(i);
        qint64 key = std::numeric_limits<qint64>::max();
        if (at && allLocal)
            key = -(at.date().toJulianDay() * qint64(86400000) + at.time().msecsSinceStartOfDay());
        else if (at)
            key = -at.dateTime()->toMSecsSinceEpoch();
        keys.append({key, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return keys;
}

// Newest first; records without a time go last, in their order.
void reflectNewestFirst(QList<ReflectionItem>& items) {
    // An item is too big to move around at every step of the sort.
    const auto keys = reflectNewestOrder(items.size(), [&](qsizetype i) -> const ReflectionAt& { return items[i].at; });
    QList<ReflectionItem> out;
    out.reserve(items.size());
    for (const auto& k : keys) out.append(std::move(items[k.second]));
    items = std::move(out);
}

// Whether a stored key is the text of a paragraph id as the store writes it: digits, without a
// leading zero unless it is "0".
bool reflectIsIdText(const QString& key) {
    if (key.isEmpty() || key.size() > 19 || (key.at(0) == QLatin1Char('0') && key.size() > 1)) return false;
    for (const QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A field of a gem as reflectJsonText reads it, left as stored: a text's bytes are in the load's
// buffer (at `at`); anything else is read now and kept beside the buffer (`at` below -1). A load
// keeps four of these for each of thousands of records: they are kept small.
struct ReflectGemSpan {
    qsizetype at = -1;
    qsizetype size = 0;

    // The texts of a load: the bytes of its text fields in one buffer, and the rare field that
    // is no text, read as a text.
    struct Texts {
        QByteArray utf8;
        QList<QString> values;
        // A buffer grown past its capacity by appends copied itself into a new block each time.
        void add(const char* bytes, qsizetype n) {
            if (const qsizetype need = utf8.size() + n; need > utf8.capacity()) utf8.reserve(std::max(need, 2 * utf8.capacity()));
            utf8.append(bytes, n);
        }
    };

    // `field` is the record's member `name`, or null without one.
    static ReflectGemSpan of(const nlohmann::ordered_json* field, const nlohmann::ordered_json& record, const char* name,
                             Texts& texts) {
        ReflectGemSpan span;
        const nlohmann::ordered_json* it = field;
        if (!it || it->is_null()) return span;
        if (!it->is_string()) {
            span.at = -2 - texts.values.size();
            texts.values.append(gemField(record, name));
            return span;
        }
        const std::string& bytes = it->get_ref<const std::string&>();
        span.at = texts.utf8.size();
        span.size = qsizetype(bytes.size());
        texts.add(bytes.data(), span.size);
        return span;
    }
    bool isEmpty(const Texts& texts) const { return at >= 0 ? size == 0 : at == -1 || texts.values[-2 - at].isEmpty(); }
    QString value(const Texts& texts) const { return at < -1 ? texts.values[-2 - at] : QString(); }
    ReflectionText text(const Texts& texts, bool cleaned) const {
        if (at >= 0) return ReflectionText::stored(texts.utf8, at, size, cleaned);
        return cleaned ? ReflectionLoad::clean(value(texts)) : value(texts);
    }
};

// The members of a gem the load reads, found in one walk over the record: a look-up by name
// walks the members from the first again for each of them.
struct ReflectGemFields {
    const nlohmann::ordered_json* id = nullptr;
    const nlohmann::ordered_json* text = nullptr;
    const nlohmann::ordered_json* textEn = nullptr;
    const nlohmann::ordered_json* source = nullptr;
    const nlohmann::ordered_json* at = nullptr;

    explicit ReflectGemFields(const nlohmann::ordered_json& record) {
        if (!record.is_object()) return;
        for (const auto& [key, value] : record.get_ref<const nlohmann::ordered_json::object_t&>()) {
            const std::string_view k = key;
            const nlohmann::ordered_json** slot = k == "id"       ? &id
                                                  : k == "text"   ? &text
                                                  : k == "textEn" ? &textEn
                                                  : k == "source" ? &source
                                                  : k == "at"     ? &at
                                                                  : nullptr;
            // As find(), the first member of a name counts.
            if (slot && !*slot) *slot = &value;
        }
    }
};

// The days near a change of the local clock from `first` to `last`: a local time of such a day
// is made a QDateTime, as only the time zone knows whether it exists and what its fields become.
// Years outside those the C library's clock and the zone's rules cover alike are all such days.
class ReflectClockChanges {
  public:
    ReflectClockChanges(const QDate& first, const QDate& last) {
        if (!first.isValid() || !last.isValid()) return;
        if (first.year() < 1971 || last.year() > 2037) {
            _all = true;
            return;
        }
        const QTimeZone zone = QTimeZone::systemTimeZone();
        if (!zone.isValid() || (!zone.hasTransitions() && zone.hasDaylightTime())) {
            _all = true;
            return;
        }
        if (!zone.hasTransitions()) return;
        const auto changes = zone.transitions(QDateTime(first.addDays(-3), QTime(0, 0), Qt::UTC),
                                              QDateTime(last.addDays(3), QTime(0, 0), Qt::UTC));
        // A zone is at most a day from UTC: two days either side hold the local days of a change.
        for (const QTimeZone::OffsetData& change : changes)
            for (qint64 d = change.atUtc.date().toJulianDay() - 2; d <= change.atUtc.date().toJulianDay() + 2; ++d)
                _near.insert(d);
    }
    bool near(const QDate& day) const { return _all || _near.contains(day.toJulianDay()); }

  private:
    bool _all = false;
    QSet<qint64> _near;
};


// A time as a document's stored text names it (now when it names none, as the repository reads
// it), a local one as its wall clock away from the clock's changes.
class ReflectStampReader {
  public:
    // Each text's stamp first, then the days near a change of the clock over all of them.
    explicit ReflectStampReader(std::vector<std::optional<IsoLocalStamp>> stamps) : _stamps(std::move(stamps)) {
        QDate first, last;
        for (const auto& s : _stamps)
            if (s) {
                if (!first.isValid() || s->date < first) first = s->date;
                if (!last.isValid() || last < s->date) last = s->date;
            }
        _changes.emplace(first, last);
    }
    ReflectionAt at(size_t i, const QString& text) const {
        if (const auto& s = _stamps[i]) {
            if (!_changes->near(s->date)) return ReflectionAt::wallClock(s->date, s->time);
            if (const QDateTime t = s->toDateTime(); t.isValid()) return t;
        }
        const QDateTime parsed = parseIsoTime(text);
        return parsed.isValid() ? parsed : QDateTime::currentDateTime();
    }

  private:
    std::vector<std::optional<IsoLocalStamp>> _stamps;
    std::optional<ReflectClockChanges> _changes;
};

// The gems of a load, newest first: each record's fields as stored, in one buffer. The rows stay
// in the library's order and the order is kept beside them: a row is too big to move around.
class ReflectGemRows : public ReflectionRows::Source {
  public:
    struct Row {
        ReflectGemSpan id, text, textEn, source;
        ReflectionAt at;
    };
    ReflectGemSpan::Texts texts;
    std::vector<Row> rows;       // one for each record of the library
    std::vector<qsizetype> order; // the rows newest first
    QString listText;
    bool ko = true;

    qsizetype size() const override { return qsizetype(order.size()); }
    ReflectionAt at(qsizetype i) const override { return rows[size_t(order[size_t(i)])].at; }
    QString key(qsizetype i) const override {
        const Row& row = rows[size_t(order[size_t(i)])];
        // The id's bytes follow "gem:" in the buffer: the key is made in one piece.
        return row.id.at >= 0 ? QString::fromUtf8(texts.utf8.constData() + row.id.at - 4, row.id.size + 4)
                              : QStringLiteral("gem:") + row.id.value(texts);
    }
    ReflectionItem item(qsizetype i) const override {
        const qsizetype gemAt = order[size_t(i)];
        const Row& row = rows[size_t(gemAt)];
        ReflectionItem item;
        item.key = key(i);
        item.kind = QStringLiteral("gem");
        item.title = row.source.text(texts, true);
        item.text = (!ko && !row.textEn.isEmpty(texts) ? row.textEn : row.text).text(texts, false);
        item.at = row.at;
        item.gemList = listText;
        item.gemAt = gemAt;
        return item;
    }
};

// The bookmarks of a load in the store's order: each one's paragraph and label where the load
// found them.
class ReflectBookmarkRows : public ReflectionRows::Source {
  public:
    struct Row {
        qsizetype mark = 0;
        qsizetype para = 0;
    };
    QList<std::pair<qint64, QString>> marks;
    ScriptureRepository::StoredGists paras;
    QHash<qint64, QString> notes;
    QHash<qint64, Book> books;
    QHash<qint64, QString> titles;
    std::vector<Row> rows;
    bool ko = true;

    qsizetype size() const override { return qsizetype(rows.size()); }
    ReflectionAt at(qsizetype) const override { return {}; }
    QString key(qsizetype i) const override {
        const Row& row = rows[size_t(i)];
        const ScriptureRepository::StoredGist& p = paras.rows[size_t(row.para)];
        const QString number = paras.text(p.number).trimmed();
        // Built in one piece: a chain of + grows the text once per part.
        return u"bm:" % books.constFind(p.bookId)->code % QLatin1Char('|') % (number.isEmpty() ? QString::number(p.id) : number);
    }
    ReflectionItem item(qsizetype i) const override {
        const Row& row = rows[size_t(i)];
        const auto& [id, label] = marks[row.mark];
        const ScriptureRepository::StoredGist& p = paras.rows[size_t(row.para)];
        const Book& book = *books.constFind(p.bookId);
        const QString number = paras.text(p.number).trimmed();
        const ReflectionText body = ReflectionText::cell(paras.utf8, p.body);
        // An English reader sees the English text; a Korean one the own note, else the Korean text.
        ReflectionText base = body;
        if (ko)
            if (QString note = notes.value(id).trimmed(); !note.isEmpty()) base = std::move(note);
        // Only an English reader's Korean label needs the text itself.
        const bool labelled = !label.isEmpty() && !(!ko && ReflectionLoad::hasKo(label) && !base.toString().trimmed().isEmpty());
        ReflectionItem item;
        item.key = key(i);
        item.kind = QStringLiteral("bm");
        item.title = ReflectionText::numbered(*titles.constFind(p.bookId), number);
        item.text = labelled ? ReflectionText(label) : base;
        item.bookCode = book.code;
        item.paraId = id;
        item.number = number;
        return item;
    }
};

// The documents of one or more kinds of a load, each kind's in the repository's order.
class ReflectDocRows : public ReflectionRows::Source, public ReflectionDocs::Source {
  public:
    struct Part {
        AgendaDocsStored docs;
        QString prefix;
        std::vector<ReflectionAt> ats;
    };
    std::vector<Part> parts;
    // (part, row) of each row of the section.
    std::vector<std::pair<qsizetype, qsizetype>> rows;

    void add(AgendaDocsStored docs, const QString& prefix) {
        std::vector<std::optional<IsoLocalStamp>> stamps;
        stamps.reserve(docs.rows.size());
        for (const AgendaDocsStored::Row& row : docs.rows) {
            // Bytes of that form are ASCII, which every reading of them gives alike.
            stamps.push_back(IsoLocalStamp::read(row.updatedAt.bytes(docs.utf8)));
        }
        const ReflectStampReader times(std::move(stamps));
        Part& part = parts.emplace_back();
        part.prefix = prefix;
        part.ats.reserve(docs.rows.size());
        for (size_t i = 0; i < docs.rows.size(); ++i) {
            part.ats.push_back(times.at(i, docs.text(docs.rows[i].updatedAt)));
            rows.emplace_back(qsizetype(parts.size() - 1), qsizetype(i));
        }
        part.docs = std::move(docs);
    }
    AgendaDoc docOf(const Part& part, qsizetype row) const {
        const std::optional<QDateTime> at = part.ats[size_t(row)].dateTime();
        return part.docs.doc(part.docs.rows[size_t(row)], at ? *at : QDateTime());
    }

    qsizetype size() const override { return qsizetype(rows.size()); }
    ReflectionAt at(qsizetype i) const override {
        const auto [part, row] = rows[size_t(i)];
        return parts[size_t(part)].ats[size_t(row)];
    }
    QString key(qsizetype i) const override {
        const auto [part, row] = rows[size_t(i)];
        const Part& p = parts[size_t(part)];
        return p.prefix % QLatin1Char(':') % p.docs.text(p.docs.rows[size_t(row)].id);
    }
    ReflectionItem item(qsizetype i) const override {
        const auto [part, row] = rows[size_t(i)];
        const Part& p = parts[size_t(part)];
        ReflectionItem item;
        item.key = key(i);
        item.kind = p.prefix;
        item.title = p.docs.text(p.docs.rows[size_t(row)].title);
        item.at = p.ats[size_t(row)];
        item.doc = std::make_shared<const AgendaDoc>(docOf(p, row));
        item.text = ReflectionText::preview(item.doc);
        return item;
    }
    // A later document of the same id wins, as it did in a table of them. An id is made a string
    // where its bytes are the asked one's, or where they read otherwise than they are.
    std::optional<AgendaDoc> doc(const QString& id) const override {
        const QByteArray utf8 = id.toUtf8();
        for (auto at = rows.rbegin(); at != rows.rend(); ++at) {
            const Part& p = parts[size_t(at->first)];
            const StoredUtf8& cell = p.docs.rows[size_t(at->second)].id;
            if ((cell.bytes(p.docs.utf8) == QByteArrayView(utf8) || !cell.plain(p.docs.utf8)) && p.docs.text(cell) == id)
                return docOf(p, at->second);
        }
        return std::nullopt;
    }
};

// Whether a note's stored bytes make a daily reading's note, as DailyReading::of finds: its mark,
// then a book code before any "|" or line break. Every reading of the bytes gives an ASCII byte as
// itself and no other byte as one, so the bytes tell.
bool reflectIsReadingNote(QByteArrayView note) {
    static const QByteArray mark = DailyReading::kMarker.toUtf8();
    return note.startsWith(mark) && note.size() > mark.size() && note[mark.size()] != '|' && note[mark.size()] != '\n';
}

// The daily readings of a load, newest first: each event's cells as stored.
class ReflectReadingRows : public ReflectionRows::Source {
  public:
    MarkedEventsStored events;
    std::vector<std::pair<qsizetype, ReflectionAt>> rows; // the event and its day

    qsizetype size() const override { return qsizetype(rows.size()); }
    ReflectionAt at(qsizetype i) const override { return rows[size_t(i)].second; }
    std::optional<QString> eventId(qsizetype i) const override { return events.text(events.rows[size_t(rows[size_t(i)].first)].id); }
    ReflectionItem item(qsizetype i) const override {
        const MarkedEventsStored::Row& row = events.rows[size_t(rows[size_t(i)].first)];
        CommunityEvent e;
        e.id = events.text(row.id);
        e.date = row.date;
        e.title = events.text(row.title);
        e.note = events.text(row.note);
        ReflectionItem item;
        const auto r = DailyReading::of(e);
        if (!r) return item;
        const QString number = r->paraNumber.trimmed();
        item.key = u"dr:" % r->bookCode % QLatin1Char('|') % (number.isEmpty() ? QString::number(r->paraId) : number);
        item.kind = QStringLiteral("dr");
        item.title = ReflectionLoad::clean(r->title);
        item.text = r->text;
        item.at = rows[size_t(i)].second;
        item.reading = std::make_shared<const DailyReading>(*r);
        item.eventId = e.id;
        return item;
    }
};

} // namespace

ReflectionText ReflectionText::stored(const QByteArray& utf8, qsizetype at, qsizetype size, bool cleaned) {
    ReflectionText t;
    t._utf8 = utf8;
    t._at = at;
    t._size = size;
    t._form = cleaned ? Form::cleaned : Form::stored;
    return t;
}

std::optional<DailyReading> ReflectionLoad::tappedReading(const ReflectionItem& item) {
    if (item.eventId) {
        try {
            if (const auto event = tavirCalendarRepository().eventById(*item.eventId))
                if (auto reading = DailyReading::of(*event)) return reading;
        } catch (const std::exception&) {
            // A closed workspace or a failing read: the reading as the load made it.
        }
    }
    if (item.reading) return *item.reading;
    return std::nullopt;
}

ReflectionText ReflectionText::cell(const QByteArray& utf8, const StoredUtf8& cell) {
    ReflectionText t = stored(utf8, cell.at, cell.size);
    t._form = Form::cell;
    return t;
}

ReflectionText ReflectionText::numbered(const QString& head, const QString& number) {
    ReflectionText t(head);
    t._number = number;
    t._form = Form::numbered;
    return t;
}

ReflectionText ReflectionText::preview(std::shared_ptr<const AgendaDoc> doc) {
    ReflectionText t;
    t._doc = std::move(doc);
    t._form = Form::preview;
    return t;
}

QString ReflectionText::toString() const {
    switch (_form) {
    case Form::text:
        return _text;
    case Form::stored:
        return QString::fromUtf8(_utf8.constData() + _at, _size);
    case Form::cleaned:
        return ReflectionLoad::clean(QString::fromUtf8(_utf8.constData() + _at, _size));
    case Form::cell:
        return StoredUtf8{_at, _size}.text(_utf8);
    case Form::numbered:
        return _number.isEmpty() ? _text : _text % u" §" % _number;
    case Form::preview:
        return _doc ? agendaPreview(*_doc) : QString();
    }
    return _text;
}

bool ReflectionText::isEmpty() const {
    switch (_form) {
    case Form::text:
        return _text.isEmpty();
    case Form::stored:
    case Form::cell:
        return _size == 0;
    case Form::cleaned:
        return toString().isEmpty();
    case Form::numbered:
        return _text.isEmpty() && _number.isEmpty();
    case Form::preview:
        return toString().isEmpty();
    }
    return true;
}

ReflectionItem ReflectionRows::operator[](qsizetype i) const {
    const qsizetype n = _source ? _source->size() : 0;
    return i < n ? _source->item(i) : _items.at(i - n);
}

ReflectionAt ReflectionRows::at(qsizetype i) const {
    const qsizetype n = _source ? _source->size() : 0;
    return i < n ? _source->at(i) : _items.at(i - n).at;
}

QString ReflectionRows::key(qsizetype i) const {
    const qsizetype n = _source ? _source->size() : 0;
    return i < n ? _source->key(i) : _items.at(i - n).key;
}

std::optional<QString> ReflectionRows::eventId(qsizetype i) const {
    const qsizetype n = _source ? _source->size() : 0;
    return i < n ? _source->eventId(i) : _items.at(i - n).eventId;
}

std::optional<AgendaDoc> ReflectionDocs::doc(const QString& id) const {
    if (const auto it = _docs.constFind(id); it != _docs.constEnd()) return *it;
    return _source ? _source->doc(id) : std::nullopt;
}

ReflectionAt ReflectionAt::wallClock(const QDate& day, const QTime& time) {
    ReflectionAt at;
    at._day = day;
    at._time = time;
    return at;
}

std::optional<QDateTime> ReflectionAt::dateTime() const {
    if (_day.isValid()) return QDateTime(_day, _time);
    return _t;
}

QString ReflectionLoad::clean(const QString& text) {
    // Most titles have nothing to change: single spaces between words, no underscore.
    bool plain = true;
    for (qsizetype i = 0; i < text.size() && plain; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_'))
            plain = false;
        else if (c.isSpace())
            plain = c == QLatin1Char(' ') && i > 0 && i + 1 < text.size() && text.at(i - 1) != QLatin1Char(' ');
    }
    if (plain) return text;
    // What replacing "_" by a space, every run of \s (ASCII white space, as Qt's expressions read
    // it) by one space and trimming gives, by hand: an expression per gem was a tenth of a load.
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        const char16_t u = c == QLatin1Char('_') ? u' ' : c.unicode();
        if (u == u' ' || (u >= 0x09 && u <= 0x0D)) {
            if (!inSpace) out += QLatin1Char(' ');
            inSpace = true;
        } else {
            out += QChar(u);
            inSpace = false;
        }
    }
    return out.trimmed();
}

bool ReflectionLoad::hasKo(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}

QString ReflectionLoad::bookTitle(const Book& book, bool ko) {
    if (ko) return clean(book.titleKo.isEmpty() ? book.titleEn : book.titleKo);
    return clean(book.titleEn.isEmpty() ? book.titleKo : book.titleEn);
}

QDateTime ReflectionLoad::from(ReflectionPeriod period, const QDateTime& now) {
    const QDate today = now.date();
    switch (period) {
    case ReflectionPeriod::d30:
        return QDateTime(today.addDays(-29), QTime(0, 0));
    case ReflectionPeriod::year:
        return QDateTime(QDate(today.year(), 1, 1), QTime(0, 0));
    case ReflectionPeriod::all:
        break;
    }
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

bool ReflectionLoad::in(const std::optional<QDateTime>& at, ReflectionPeriod period, const QDateTime& now) {
    if (!at || !at->isValid()) return false;
    if (*at < from(period, now)) return false;
    return *at <= now.addDays(400);
}

std::function<bool(const ReflectionAt&)> ReflectionLoad::filter(ReflectionPeriod period, const QDateTime& now) {
    const QDateTime start = from(period, now);
    const QDateTime end = now.addDays(400);
    const qint64 first = start.toMSecsSinceEpoch();
    const qint64 last = end.toMSecsSinceEpoch();
    // Local times compare by their wall-clock fields: the time-zone look-up of every record's
    // instant costs more than the rest of a rebuild.
    const auto firstLocal = std::make_pair(start.date(), start.time());
    const auto lastLocal = std::make_pair(end.toLocalTime().date(), end.toLocalTime().time());
    return [first, last, firstLocal, lastLocal](const ReflectionAt& at) {
        if (!at || !at.isValid()) return false;
        if (at.isLocal()) {
            // The time of day matters only on the first and the last day.
            const QDate day = at.date();
            if (day < firstLocal.first || lastLocal.first < day) return false;
            if (firstLocal.first < day && day < lastLocal.first) return true;
            const auto t = std::make_pair(day, at.time());
            return !(t < firstLocal) && !(lastLocal < t);
        }
        const qint64 t = at.dateTime()->toMSecsSinceEpoch();
        return t >= first && t <= last;
    };
}

std::function<bool(const QDate&)> ReflectionLoad::dayFilter(ReflectionPeriod period, const QDateTime& now) {
    const QDate first = from(period, now).date();
    const QDateTime end = now.addDays(400).toLocalTime();
    // Midnight is after the end only on a later day.
    const QDate last = end.date();
    return [first, last](const QDate& day) { return day.isValid() && day >= first && day <= last; };
}

QSet<QString> ReflectionLoad::prayerMarks() {
    QSet<QString> marks;
    reflectGuard("prefs_marks", [&] {
        if (const auto list = Preferences::instance().getStringList(kPrayDoneKey))
            for (const QString& m : *list)
                marks.insert(m);
    });
    reflectGuard("synced_marks", [&] {
        const auto text = ListDbSyncService::instance().get(kPrayDoneKey);
        if (!text || text->isEmpty()) return;
        const QStringList lines = text->split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (!line.isEmpty()) marks.insert(line);
    });
    return marks;
}

QHash<qint64, Book> ReflectionLoad::books() {
    QHash<qint64, Book> out;
    reflectGuard("books", [&] {
        const QList<Book> all = scriptureRepository().getAllBooks();
        for (const Book& b : all)
            out.insert(b.id, b);
    });
    return out;
}

ReflectionRows ReflectionLoad::readings(const QHash<qint64, Book>& books, bool ko) {
    ReflectionRows out;
    if (ko) {
        // The calendar keeps the Korean form: the events' cells are kept as stored, and a reading
        // is made from its note where it is shown.
        auto rows = std::make_shared<ReflectReadingRows>();
        reflectGuard("readings", [&] {
            auto& calendar = tavirCalendarRepository();
            calendar.ensureTables();
            // Only events with a reading's mark can be readings.
            rows->events = calendar.markedStored(DailyReading::kMarker);
            const MarkedEventsStored& events = rows->events;
            std::vector<std::pair<qsizetype, ReflectionAt>> kept;
            kept.reserve(events.rows.size());
            for (size_t i = 0; i < events.rows.size(); ++i) {
                if (!reflectIsReadingNote(events.rows[i].note.bytes(events.utf8))) continue;
                kept.emplace_back(qsizetype(i), ReflectionAt(events.rows[i].date));
            }
            const auto order = reflectNewestOrder(qsizetype(kept.size()), [&](qsizetype i) -> const ReflectionAt& { return kept[size_t(i)].second; });
            rows->rows.reserve(kept.size());
            for (const auto& k : order) rows->rows.push_back(std::move(kept[size_t(k.second)]));
        });
        return ReflectionRows(std::move(rows));
    }
    QList<ReflectionItem> items;
    reflectGuard("readings", [&] {
        auto& calendar = tavirCalendarRepository();
        calendar.ensureTables();
        // Only events with a reading's mark can be readings.
        const QList<CommunityEvent> events = calendar.markedEvents(DailyReading::kMarker);
        items.reserve(events.size());
        for (const CommunityEvent& e : events) {
            const auto r = DailyReading::of(e);
            if (!r) continue;
            const QString number = r->paraNumber.trimmed();
            ReflectionItem item;
            item.key = u"dr:" % r->bookCode % QLatin1Char('|') % (number.isEmpty() ? QString::number(r->paraId) : number);
            item.kind = QStringLiteral("dr");
            item.title = clean(r->title);
            item.text = r->text;
            if (e.date.isValid()) item.at = e.date;
            item.reading = std::make_shared<const DailyReading>(*r);
            item.eventId = e.id;
            items << std::move(item);
        }
        if (items.isEmpty()) return;

        // The calendar keeps the Korean form; English readers get the book's own title and text.
        QList<qint64> ids;
        QSet<qint64> asked;
        for (const ReflectionItem& item : std::as_const(items)) {
            const qint64 id = item.reading->paraId;
            if (id > 0 && !asked.contains(id)) {
                asked.insert(id);
                ids << id;
            }
        }
        QHash<qint64, Paragraph> paras;
        if (!ids.isEmpty())
            for (const Paragraph& p : scriptureRepository().getParagraphsByIds(ids))
                paras.insert(p.id, p);
        QHash<QString, QString> titleByCode;
        for (const Book& b : books)
            titleByCode.insert(b.code, bookTitle(b, false));
        for (ReflectionItem& item : items) {
            const DailyReading* r = &*item.reading;
            const auto title = titleByCode.constFind(r->bookCode);
            if (title != titleByCode.constEnd()) {
                const QString number = r->paraNumber.trimmed();
                item.title = *title + (number.isEmpty() ? QString() : QLatin1Char(' ') + number);
            }
            const auto p = paras.constFind(r->paraId);
            const QString en = p != paras.constEnd() ? p->bodyEn.trimmed() : QString();
            if (!en.isEmpty())
                item.text = en;
            else if (hasKo(item.text))
                item.text = QString();
        }
    });
    reflectNewestFirst(items);
    for (ReflectionItem& item : items) out << std::move(item);
    return out;
}

QCoro::Task<> ReflectionLoad::gemsAndPrayers(ReflectionData& out, bool ko) {
    try {
        co_await initPrayerCollections();
        // A row for each record in the library's order, its texts as stored in one buffer, then
        // the newest-first order of the rows from each record's time.
        const JsonListStore& library = gemLibrary();
        const auto& records = library.items();
        const QString listText = library.lastText().value_or(QString());
        auto gems = std::make_shared<ReflectGemRows>();
        std::vector<ReflectGemRows::Row>& rows = gems->rows;
        rows.resize(records.size());
        std::vector<std::optional<IsoLocalStamp>> local(records.size());
        ReflectGemSpan::Texts& texts = gems->texts;
        static StoredUtf8Sizing sizing;
        sizing.reserve(texts.utf8, qsizetype(records.size()));
        QDate firstDay, lastDay;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& record = records[i];
            ReflectGemRows::Row& row = rows[i];
            // The key's prefix goes before the id's bytes: the key is then made in one piece.
            texts.add("gem:", 4);
            const ReflectGemFields fields(record);
            row.id = ReflectGemSpan::of(fields.id, record, "id", texts);
            row.text = ReflectGemSpan::of(fields.text, record, "text", texts);
            if (!ko) row.textEn = ReflectGemSpan::of(fields.textEn, record, "textEn", texts);
            row.source = ReflectGemSpan::of(fields.source, record, "source", texts);
            const nlohmann::ordered_json* at = fields.at;
            if (!at || !at->is_string()) continue;
            const std::string& text = at->get_ref<const std::string&>();
            // What parseIsoTime makes of the local form, less the time-zone look-up.
            if (text.empty() || text.back() != 'Z') local[i] = IsoLocalStamp::read(QByteArrayView(text.data(), qsizetype(text.size())));
            if (local[i]) {
                if (!firstDay.isValid() || local[i]->date < firstDay) firstDay = local[i]->date;
                if (!lastDay.isValid() || lastDay < local[i]->date) lastDay = local[i]->date;
                continue;
            }
            const QDateTime t = parseIsoTime(QString::fromUtf8(text.data(), qsizetype(text.size())));
            if (t.isValid()) row.at = t;
        }
        sizing.learn(texts.utf8, qsizetype(records.size()));
        const ReflectClockChanges changes(firstDay, lastDay);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!local[i]) continue;
            if (!changes.near(local[i]->date)) {
                rows[i].at = ReflectionAt::wallClock(local[i]->date, local[i]->time);
            } else if (const QDateTime t = local[i]->toDateTime(); t.isValid()) {
                rows[i].at = t;
            }
        }
        const auto order = reflectNewestOrder(qsizetype(rows.size()), [&](qsizetype i) -> const ReflectionAt& { return rows[size_t(i)].at; });
        gems->order.reserve(size_t(order.size()));
        for (const auto& [newest, i] : order) gems->order.push_back(i);
        gems->listText = listText;
        gems->ko = ko;
        out.gems = ReflectionRows(std::move(gems));
        // A failure of the second kind keeps the first's.
        auto prayers = std::make_shared<ReflectDocRows>();
        const std::pair<const char*, const char*> kinds[] = {{"prayer", "pr"}, {"meditation", "med"}};
        try {
            for (const auto& [kind, prefix] : kinds)
                prayers->add(agendaDocsStored(QString::fromLatin1(kind)), QString::fromLatin1(prefix));
        } catch (...) {
            out.prayerItems = ReflectionRows(std::move(prayers));
            throw;
        }
        out.prayerItems = ReflectionRows(std::move(prayers));
    } catch (const std::exception& e) {
        reflectLoadSkipped("gems", &e);
    } catch (...) {
        reflectLoadSkipped("gems", nullptr);
    }
}

void ReflectionLoad::bookmarksAndHighlights(ReflectionData& out, const QHash<qint64, Book>& books, bool ko) {
    int hlCount = 0;
    QMap<QString, int> byColour;
    QMap<QString, int> byBook;
    reflectGuard("bookmarks", [&] {
        auto& extras = ParagraphExtrasService::instance();
        const auto marks = extras.allBookmarks();
        // One pass over the stored rows of each kind: a look-up by each paragraph's id made its
        // key again for every one. A row whose key is not the id's own text ("07") is read as a
        // look-up by the id reads it.
        QList<qint64> lit;
        extras.kindCache(ParagraphExtrasService::TextKind::Highlight).forEach([&](const QString& key, const QString& value) {
            if (value.isEmpty()) return;
            bool ok = false;
            const qint64 id = key.toLongLong(&ok);
            if (!ok || id <= 0) return;
            lit << id;
            if (!reflectIsIdText(key)) {
                for (const auto& h : extras.highlightsOf(id)) {
                    ++hlCount;
                    ++byColour[h.c];
                }
                return;
            }
            for (const QString& colour : WqmHighlight::coloursOf(value)) {
                ++hlCount;
                ++byColour[colour];
            }
        });
        QHash<qint64, QString> notes;
        if (ko)
            extras.kindCache(ParagraphExtrasService::TextKind::UserNote).forEach([&](const QString& key, const QString& value) {
                bool ok = false;
                const qint64 id = key.toLongLong(&ok);
                if (ok && id >= 0 && reflectIsIdText(key)) notes.insert(id, value);
            });
        QList<qint64> wanted;
        QSet<qint64> seen;
        seen.reserve(marks.size() + lit.size());
        for (const auto& [id, label] : marks)
            if (!seen.contains(id)) {
                seen.insert(id);
                wanted << id;
            }
        for (qint64 id : lit)
            if (!seen.contains(id)) {
                seen.insert(id);
                wanted << id;
            }
        // One language's text is shown: the other is neither read nor decoded, and stays as stored.
        ScriptureRepository::StoredGists paras =
            wanted.isEmpty() ? ScriptureRepository::StoredGists() : scriptureRepository().storedParagraphGists(wanted, !ko);
        QHash<qint64, qsizetype> paraAt;
        paraAt.reserve(qsizetype(paras.rows.size()));
        QHash<qint64, int> marksOfBook;
        for (size_t i = 0; i < paras.rows.size(); ++i) {
            paraAt.insert(paras.rows[i].id, qsizetype(i));
            ++marksOfBook[paras.rows[i].bookId];
        }
        // Each book's title once, not once per paragraph; books of one title count together.
        QHash<qint64, QString> titles;
        for (auto b = books.cbegin(); b != books.cend(); ++b) {
            const QString title = bookTitle(*b, ko);
            titles.insert(b.key(), title);
            if (const auto n = marksOfBook.constFind(b.key()); n != marksOfBook.constEnd()) byBook[title] += *n;
        }
        auto rows = std::make_shared<ReflectBookmarkRows>();
        rows->rows.reserve(size_t(marks.size()));
        for (qsizetype m = 0; m < marks.size(); ++m) {
            const auto at = paraAt.constFind(marks[m].first);
            if (at == paraAt.constEnd()) continue;
            if (!books.contains(paras.rows[size_t(*at)].bookId)) continue;
            rows->rows.push_back({m, *at});
        }
        rows->marks = marks;
        rows->paras = std::move(paras);
        rows->notes = std::move(notes);
        rows->books = books;
        rows->titles = std::move(titles);
        rows->ko = ko;
        out.bookmarks = ReflectionRows(std::move(rows));
    });
    out.hlCount = hlCount;
    out.hlByColor = byColour;
    out.marksByBook = byBook;
}

void ReflectionLoad::writings(ReflectionData& out) {
    out.writingDocs.clear();
    reflectGuard("writings", [&] {
        agendaDocRepository().ensureTables();
        auto rows = std::make_shared<ReflectDocRows>();
        rows->add(agendaDocsStored(QStringLiteral("writing")), QStringLiteral("w"));
        out.writingDocs = ReflectionDocs(rows);
        out.writings = ReflectionRows(std::move(rows));
    });
}

void ReflectionLoad::contributions(ReflectionData& out) {
    reflectGuard("contributions", [&] {
        BizRepository::ensureTables(database().sql());
        auto& biz = BizRepository::instance();
        biz.reloadIfStale();
        out.currency = biz.currency();
        // The days first: a day's local midnight is kept as its wall clock away from the clock's
        // changes, which spares a time-zone look-up per entry. The entries' gists hold what
        // this needs; an entry itself is read only for a date that is no day alone.
        const auto& gists = biz.entryGists();
        const auto& categories = biz.gistCategories();
        const auto& entries = biz.entries();
        std::vector<qsizetype> kept;
        QDate firstDay, lastDay;
        for (size_t i = 0; i < gists.size(); ++i) {
            const BizRepository::EntryGist& g = gists[i];
            if (g.income || g.forecast) continue;
            if (g.day.isValid()) {
                if (!firstDay.isValid() || g.day < firstDay) firstDay = g.day;
                if (!lastDay.isValid() || lastDay < g.day) lastDay = g.day;
            }
            kept.push_back(qsizetype(i));
        }
        const ReflectClockChanges changes(firstDay, lastDay);
        out.finRows.reserve(out.finRows.size() + qsizetype(kept.size()));
        for (const qsizetype i : kept) {
            const BizRepository::EntryGist& g = gists[size_t(i)];
            const QDate& day = g.day;
            if (day.isValid() && !changes.near(day)) {
                out.finRows << ContributionRow{g.amount, categories[g.category], ReflectionAt::wallClock(day, QTime(0, 0))};
                continue;
            }
            const FinanceEntry* e = &entries[i];
            QDateTime d = day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
            if (!d.isValid()) d = parseIsoTime(e->date);
            if (!d.isValid()) {
                const QDate parsed = QDate::fromString(e->date, Qt::ISODate);
                if (!parsed.isValid()) continue;
                d = QDateTime(parsed, QTime(0, 0));
            }
            // The store decodes amounts already (a text or real out of range is 0).
            out.finRows << ContributionRow{e->amount, e->category, d};
        }
    });
}

QCoro::Task<> ReflectionLoad::holyPlaces(ReflectionData& out) {
    try {
        auto& store = PilgrimageStore::instance();
        co_await store.load();
        const QList<HolyPlace> places = store.all();
        out.placeCount = int(places.size());
        out.journalCount = int(store.entries.size());
        for (const JEntry& e : store.entries)
            out.journalDates << QDateTime::fromMSecsSinceEpoch(e.time);
        QHash<QString, HolyPlace> byId;
        for (const HolyPlace& p : places)
            byId.insert(p.id, p);
        for (auto it = store.visited.constBegin(); it != store.visited.constEnd(); ++it) {
            const auto p = byId.constFind(it.key());
            if (p == byId.constEnd()) continue;
            out.visits << PlaceVisit{QDateTime::fromMSecsSinceEpoch(it.value()), *p};
        }
    } catch (const std::exception& e) {
        reflectLoadSkipped("places", &e);
    } catch (...) {
        reflectLoadSkipped("places", nullptr);
    }
    std::stable_sort(out.visits.begin(), out.visits.end(),
                     [](const PlaceVisit& a, const PlaceVisit& b) { return a.at > b.at; });
}

nlohmann::ordered_json ReflectionLoad::gemOf(const ReflectionItem& item) {
    if (item.kind != QLatin1String("gem") || item.gemAt < 0) return {};
    const QString id = item.key.mid(4);
    const auto same = [&](const nlohmann::ordered_json& record) { return reflectJsonText(record, "id") == id; };
    const JsonListStore& library = gemLibrary();
    const auto& now = library.items();
    const size_t at = size_t(item.gemAt);
    if (library.lastText().value_or(QString()) == item.gemList && at < now.size() && same(now[at])) return now[at];
    // The list changed since the load: the record is read from the text the load found, where
    // the library's records are its objects in order.
    if (!item.gemList.isEmpty()) {
        nlohmann::ordered_json root = JsonText::parse(item.gemList);
        if (root.is_array()) {
            size_t i = 0;
            for (nlohmann::ordered_json& e : root) {
                if (!e.is_object()) continue;
                if (i++ != at) continue;
                if (same(e)) return std::move(e);
                break;
            }
        }
    }
    for (const auto& record : now)
        if (same(record)) return record;
    return {};
}

namespace {
std::function<QCoro::Task<ReflectionData>()>& reflectSource() {
    static std::function<QCoro::Task<ReflectionData>()> source;
    return source;
}
} // namespace

void ReflectionLoad::setSourceForTests(std::function<QCoro::Task<ReflectionData>()> source) {
    reflectSource() = std::move(source);
}

QCoro::Task<ReflectionData> ReflectionLoad::run() {
    if (reflectSource()) {
        const auto source = reflectSource();
        ReflectionData data = co_await source();
        co_return data;
    }
    ReflectionData data = co_await gather();
    co_return data;
}

QCoro::Task<ReflectionData> ReflectionLoad::gather() {
    ReflectionData out;
    const bool ko = reflectKo();
    reflectGuard("tags", [] { reflectTags().load(); });
    reflectGuard("dr_read", [] { dailyReadingService().loadDrRead(); });
    reflectGuard("lists", [] {
        studyBooks().load();
        studyMeets().load();
        serviceActs().load();
    });
    out.prayDone = prayerMarks();
    const QHash<qint64, Book> bookMap = books();
    out.readings = readings(bookMap, ko);
    co_await gemsAndPrayers(out, ko);
    bookmarksAndHighlights(out, bookMap, ko);
    writings(out);
    contributions(out);
    co_await holyPlaces(out);
    co_return out;
}

} // namespace zelvora
