/*
 * Reads a lexicon database into plain structures for an editor and derives from them what the
 * editor shows. load() opens the database, reads its info and entries, then lets edLoadRules and
 * edLoadNew add the rules and candidates, and closes it; what follows works on the returned
 * LexEditorLoad or its lists. Views are lists of row indexes, so they hold only for the row list
 * they were computed from. Rules are looked up by glossary and term, then by term alone. The
 * explanation functions turn rule texts into lines and tables for drawing, and writeRulePdf opens
 * the database again to write the stored rule document to disk.
 */
#include "services/glossary/lexicon/lexicon_editor_data.h"

#include "db/outside_database.h"
#include "db/sql_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <sqlite3.h>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zelvora {

namespace {

// The explanation texts were written against a JavaScript reader, whose \s also takes NBSP, U+3000
// and the other Unicode spaces; this class keeps our matches equal to it.
const QString kEdSpace = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

// Holds the same characters as kEdSpace, so hand-written trimming and the regular expressions
// agree; a change to one needs the same change in the other. QString::trimmed() is no substitute:
// it takes U+0085, which is absent here, and leaves U+FEFF, which is present.
bool edIsSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == 0x0B || u == '\f' || u == '\r' || u == ' ' || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

// A text of nothing but spaces moves a up to b, the second loop then stops at once, and the result
// is empty.
QString edTrim(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && edIsSpace(s[a])) ++a;
    while (b > a && edIsSpace(s[b - 1])) --b;
    return s.mid(a, b - a);
}

// Leading spaces stay, because explainModel reads a line's indentation from them.
QString edTrimEnd(const QString& s) {
    qsizetype b = s.size();
    while (b > 0 && edIsSpace(s[b - 1])) --b;
    return s.left(b);
}

// SQL NULL becomes a null QString, so text() is not asked for a NULL column.
QString edText(const SqlCursor& c, int i) {
    return c.isNull(i) ? QString() : c.text(i);
}

using EdRows = SqlRows;

// A column of the current row as SqlRows::text reads it, through the row's value: one of SQLite's
// locked column calls per cell instead of two.
QString edUtf8(const EdRows& rows, int i) {
    return QString::fromUtf8(rows.bytes(i));
}

// Lets the readers of lx_doc, lx_rule and lx_new treat an absent table as "nothing there" instead
// of a failed query. The name is bound as a parameter, and a view of that name does not count.
bool edHasTable(Database& db, const QString& name) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
               .toLongLong() > 0;
}

// Fills the rule document and the rules in two separate steps, each with its own catch, so a
// failure in one leaves the other's result standing and never reaches load(). The database path is
// stored before anything is read, since writeRulePdf needs it to open the file again.
void edLoadRules(Database& db, LexEditorLoad& out, const QString& path) {
    out.ruleDoc = LexRuleDoc{path, std::nullopt, std::nullopt, std::nullopt};
    try {
        if (edHasTable(db, QStringLiteral("lx_doc")))
            db.forEach(QStringLiteral("SELECT id, name, note FROM lx_doc WHERE kind = 'rule' ORDER BY added_at DESC LIMIT 1"),
                       {}, [&out](const SqlCursor& c) {
                           out.ruleDoc.id = edText(c, 0);
                           out.ruleDoc.name = edText(c, 1);
                           out.ruleDoc.note = edText(c, 2);
                       });
    } catch (const std::exception&) {
        // A failure may come after some fields were set; clearing all three avoids a half-filled
        // document, and without an id writeRulePdf returns none.
        out.ruleDoc.id.reset();
        out.ruleDoc.name.reset();
        out.ruleDoc.note.reset();
    }
    try {
        if (!edHasTable(db, QStringLiteral("lx_rule"))) return;
        // The count serves only to reserve space; the number of rules kept comes from the rows
        // actually read.
        const qsizetype count = db.scalar(QStringLiteral("SELECT count(*) FROM lx_rule")).toLongLong();
        out.rules.reserve(count);
        out.ruleAtKey.reserve(count);
        out.ruleAtTerm.reserve(count);
        EdRows rows(db, "SELECT * FROM lx_rule");
        const int cg = rows.col("glossary"), ct = rows.col("term");
        // The order must match the fields of LexRule, because f(0) to f(9) below fill that struct
        // by position. Swapping two names here would put texts into the wrong fields without a
        // compile error.
        const int cols[] = {rows.col("src"),   rows.col("rule_value"),  rows.col("idiom_value"), rows.col("alt_value"),
                            rows.col("method"), rows.col("cls"),        rows.col("explain"),     rows.col("sound_value"),
                            rows.col("sound_note"), rows.col("sound_explain")};
        EdRows::Shared glossaries;
        while (rows.next()) {
            // Rule fields are trimmed here, while glossary and term are passed on as stored.
            // load() does not trim those two in the entries either, so the lookup keys of both
            // sides match exactly.
            auto f = [&rows, &cols](int k) { return edUtf8(rows, cols[k]).trimmed(); };
            lexed::addRule(out, rows.shared(cg, glossaries), edUtf8(rows, ct), LexRule{f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9)});
        }
    } catch (const std::exception&) {
        // The indexes hold positions in the rule list, so all three are emptied together; a partly
        // read rule set is not kept.
        out.rules.clear();
        out.ruleAtKey.clear();
        out.ruleAtTerm.clear();
    }
}

// NULL counts as 0 and a fraction is cut toward zero, so 2.7 gives 2. The exception for other
// types ends in edLoadNew, which then drops the candidates it has read so far.
qint64 edParseCount(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return v.toLongLong();
    if (v.typeId() == QMetaType::Double) return static_cast<qint64>(std::trunc(v.toDouble()));
    // A count held as text is a malformed row: the whole read is given up.
    throw std::runtime_error("n is not a number");
}

// A candidate column read once: nothing, JSON, or plain text. Parsed as JSON values directly, so a
// load of thousands of candidates does not build a variant tree for every cell.
struct EdCell {
    enum Kind { none, json, text } kind = none;
    QJsonValue value;
    QString plain;
};

// The first character decides whether the parser runs at all, so ordinary words skip it. Text that
// looks like JSON but does not parse falls through to plain text: "1, 2" starts with a digit, but
// wrapped it is a list of two items, so it stays the text "1, 2". Blank text and a bare null both
// give none.
EdCell edCell(const QString& raw) {
    EdCell out;
    const QString t = raw.trimmed();
    if (t.isEmpty()) return out;
    const QChar c = t[0];
    QJsonParseError err;
    if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
        const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
        if (err.error == QJsonParseError::NoError) {
            out.kind = EdCell::json;
            out.value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
            return out;
        }
    } else if (c == QLatin1Char('"') || c == QLatin1Char('-') || c.isDigit() || t == QLatin1String("true") ||
               t == QLatin1String("false") || t == QLatin1String("null")) {
        // The wrapping brackets are there because the parser takes an array or object at the top
        // level, not a lone scalar. The size test then makes sure the cell was one value.
        const QJsonDocument doc = QJsonDocument::fromJson((QStringLiteral("[") + t + QStringLiteral("]")).toUtf8(), &err);
        if (err.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1) {
            out.value = doc.array().at(0);
            out.kind = out.value.isNull() ? EdCell::none : EdCell::json;
            return out;
        }
    }
    out.kind = EdCell::text;
    out.plain = t;
    return out;
}

// Whole numbers below 1e15 in size are printed as integers, so 3.0 reads "3" and large counts do
// not turn into exponent form. Null and undefined give an empty string.
QString edJsonText(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String: return v.toString();
        case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            const double d = v.toDouble();
            if (d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
            return QVariant(d).toString();
        }
        case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default: return QString();
    }
}

// Appended to one text as it goes, not joined from a list of parts per level.
void edFlatInto(const QJsonValue& v, int depth, QString& out) {
    // Nothing is appended for null, and the array branch relies on that to notice an empty item.
    if (v.isNull() || v.isUndefined()) return;
    if (depth >= lexed::kFlatDepth) {
        out += edJsonText(v);
        return;
    }
    const QLatin1String comma(", ");
    if (v.isArray()) {
        bool first = true;
        for (const QJsonValue item : v.toArray()) {
            // mark is the length before the comma and start the length after it. For [1, null, 2]
            // the text is "1" with mark 1; the comma takes it to 3, null adds nothing, so it is
            // cut back to 1 and the result is "1, 2". first changes only once an item has left
            // text, so leading empty items leave no comma behind.
            const qsizetype mark = out.size();
            if (!first) out += comma;
            const qsizetype start = out.size();
            edFlatInto(item, depth + 1, out);
            // An item that reads as nothing takes no place, nor its comma.
            if (out.size() == start) out.truncate(mark);
            else first = false;
        }
        return;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // Unlike list items, a key is kept even when its value reads as nothing: {"a": null} gives
        // "a: ".
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (it != o.constBegin()) out += comma;
            out += it.key();
            out += QLatin1String(": ");
            edFlatInto(it.value(), depth + 1, out);
        }
        return;
    }
    out += edJsonText(v);
}

QString edFlat(const QJsonValue& v, int depth) {
    QString out;
    edFlatInto(v, depth, out);
    return out;
}

// A column of the current row as edCell reads its text. A JSON list or object is parsed from the
// stored bytes where they are the text's own UTF-8 and need no trimming, instead of decoding them
// to text and encoding that back for the parser.
EdCell edCellAt(const EdRows& rows, int col) {
    const QByteArrayView b = rows.bytes(col);
    // Only a cell whose first and last bytes are matching brackets takes the short way. "[1] "
    // with a trailing space, or a lone "[", goes through edCell, which trims first.
    const bool bracketed = b.size() >= 2 && ((b.front() == '[' && b.back() == ']') || (b.front() == '{' && b.back() == '}'));
    if (!bracketed || !SqliteText::keptThroughUtf16(reinterpret_cast<const unsigned char*>(b.data()), b.size()))
        return edCell(edUtf8(rows, col));
    EdCell out;
    QJsonParseError err;
    // fromRawData wraps the row's bytes without copying them, so that array must not be kept; here
    // it lives only for the parse.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(b.data(), b.size()), &err);
    if (err.error == QJsonParseError::NoError) {
        out.kind = EdCell::json;
        out.value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    } else {
        // Bracketed but not valid JSON, such as "[sic]", is kept whole as text, as edCell would
        // do; there are no outer spaces to trim, since both ends are brackets.
        out.kind = EdCell::text;
        out.plain = QString::fromUtf8(b);
    }
    return out;
}

// For kind none, plain was never set, so the result is empty.
QString edFlatCell(const EdCell& c) {
    return c.kind == EdCell::json ? edFlat(c.value, 0) : c.plain;
}

// Gives (en, ko) pairs for whatever shape the cell has. [{"en":"a","ko":"b"},"c"] gives (a, b) and
// (c, empty). Plain text, or JSON that is not a list, becomes a single pair with an empty ko; an
// object outside a list is therefore shown as its JSON text, not split into en and ko.
QList<QPair<QString, QString>> edExamplesCell(const EdCell& c) {
    QList<QPair<QString, QString>> out;
    if (c.kind == EdCell::none) return out;
    if (c.kind == EdCell::text) {
        out << qMakePair(c.plain, QString());
        return out;
    }
    if (!c.value.isArray()) {
        out << qMakePair(edJsonText(c.value), QString());
        return out;
    }
    for (const QJsonValue item : c.value.toArray()) {
        if (item.isObject()) {
            const QJsonObject o = item.toObject();
            out << qMakePair(edJsonText(o.value(QLatin1String("en"))), edJsonText(o.value(QLatin1String("ko"))));
        } else {
            out << qMakePair(edJsonText(item), QString());
        }
    }
    return out;
}

// All or nothing: an exception on any row empties the list. hasNewTable is set before the rows are
// read and stays true in that case, so it tells that the table exists, not that it could be read.
void edLoadNew(Database& db, LexEditorLoad& out) {
    out.newRows.clear();
    out.hasNewTable = false;
    try {
        if (!edHasTable(db, QStringLiteral("lx_new"))) return;
        out.hasNewTable = true;
        EdRows rows(db, "SELECT * FROM lx_new WHERE status='new'");
        const int cId = rows.col("id"), cG = rows.col("glossary"), cT = rows.col("term"), cV = rows.col("value"),
                  cC = rows.col("category"), cConf = rows.col("confidence"), cN = rows.col("n"), cS = rows.col("srcs"),
                  cO = rows.col("observed_ko"), cE = rows.col("examples"), cNote = rows.col("note"),
                  cVar = rows.col("variant_of");
        while (rows.next()) {
            const QString category = edUtf8(rows, cC);
            // Candidates marked as noise are left out at load, so no view or count made from
            // newRows includes them.
            if (category == QLatin1String("noise")) continue;
            LexNewRow r;
            r.id = edUtf8(rows, cId);
            r.glossary = edUtf8(rows, cG);
            r.term = edUtf8(rows, cT);
            r.value = edUtf8(rows, cV);
            r.category = category;
            const auto conf = lexed::parseConf(rows.value(cConf));
            r.confidence = conf.first;
            r.confLabel = conf.second;
            r.n = edParseCount(rows.value(cN));
            // srcs and observed_ko are flattened to one display text each, while examples stay as
            // pairs so both languages can be shown apart.
            r.srcs = edFlatCell(edCellAt(rows, cS));
            r.observedKo = edFlatCell(edCellAt(rows, cO));
            r.examples = edExamplesCell(edCellAt(rows, cE));
            r.note = edUtf8(rows, cNote);
            r.variantOf = edUtf8(rows, cVar);
            out.newRows << std::move(r);
        }
    } catch (const std::exception&) {
        out.newRows.clear();
    }
}

// The QVariant counterpart of edJsonText, with the same number rule: 12.0 gives "12" and 0.5 gives
// "0.5". Maps and lists become compact JSON.
QString edTextOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    }
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    return v.toString();
}

} // namespace

// The label wins even when parseConf derived a number from it: "high" is shown as "high", though
// the row sorts and filters as 0.9. Without a label, 0.856 is shown as "86%".
QString LexNewRow::confText() const {
    if (!confLabel.isEmpty()) return confLabel;
    if (confidence) return QString::number(std::lround(*confidence * 100)) + QLatin1Char('%');
    return QStringLiteral("-");
}

namespace lexed {

// The U+0001 between the parts keeps pairs apart that would otherwise join to the same text, such
// as "ab" with "c" and "a" with "bc".
QString ruleKey(const QString& glossary, const QString& term) {
    QString key;
    key.reserve(glossary.size() + 1 + term.size());
    key.append(glossary).append(QChar(0x0001)).append(term);
    return key;
}

void addRule(LexEditorLoad& load, const QString& glossary, const QString& term, LexRule rule) {
    // The position is taken before the push, so it is the index of the new rule. Reading A/x, B/x,
    // A/x in turn leaves three rules, with A/x pointing at 2 and the term x at 0; a lookup for C/x
    // then falls back to rule 0. Replaced rules stay in the list, because removing one would shift
    // the positions both indexes hold.
    const qsizetype at = load.rules.size();
    load.rules.push_back(std::move(rule));
    load.ruleAtKey.insert(ruleKey(glossary, term), at);
    if (!load.ruleAtTerm.contains(term)) load.ruleAtTerm.insert(term, at);
}

// A failure in db_info or lx_entry ends the read there, so rules and candidates are not tried and
// ruleDoc keeps an empty path. edLoadRules and edLoadNew catch their own exceptions, so their
// failures do not set error.
LexEditorLoad load(const QString& path) {
    LexEditorLoad out;
    // Declared outside the try so that the database can be closed after a failure as well as after
    // success; it stays null when opening it threw.
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        db->forEach(QStringLiteral("SELECT k, v FROM db_info"), {},
                    [&out](const SqlCursor& c) { out.info.insert(edText(c, 0), edText(c, 1)); });
        {
            out.rows.reserve(db->scalar(QStringLiteral("SELECT count(*) FROM lx_entry")).toLongLong());
            EdRows rows(*db, "SELECT id, glossary, term, value, deleted, updated_at, author, note, source FROM lx_entry");
            EdRows::Shared glossaries, sources;
            // Column numbers follow the SELECT list, not the order of the fields: deleted is
            // column 4 but fills the last one. NULL and 0 both mean a live entry.
            while (rows.next())
                out.rows << LexEntryRow{edUtf8(rows, 0), rows.shared(1, glossaries), edUtf8(rows, 2), edUtf8(rows, 3), edUtf8(rows, 5),
                                        edUtf8(rows, 7), rows.shared(8, sources), !rows.isNull(4) && rows.real(4) != 0};
        }
        edLoadRules(*db, out, path);
        edLoadNew(*db, out);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    if (db) closeOutsideQuietly(db);
    return out;
}

// Gives the visible rows as indexes into rows, and the counts per glossary. An index is valid only
// as long as rows keeps its order and size.
LexFiltered recompute(const QList<LexEntryRow>& rows, const LexFilter& filter) {
    LexFiltered out;
    const QString q = filter.query.trimmed().toLower();
    for (int i = 0; i < rows.size(); ++i) {
        const LexEntryRow& r = rows[i];
        if (r.deleted && !filter.showDeleted) continue;
        // Counted before the glossary and query tests, so the counts cover every glossary and do
        // not shrink while the user types; only the deleted filter affects them.
        out.counts[r.glossary] += 1;
        if (filter.glossary && *filter.glossary != r.glossary) continue;
        if (!q.isEmpty() && !r.term.toLower().contains(q) && !r.value.toLower().contains(q)) continue;
        out.view << i;
    }
    if (filter.sortRecent) {
        std::stable_sort(out.view.begin(), out.view.end(), [&rows](int a, int b) {
            const QString& x = rows[a].updatedAt;
            const QString& y = rows[b].updatedAt;
            // Entries without a time go last: if only b lacks one, y is empty and a comes first.
            // The times are compared as text, so newest-first holds only for a format whose text
            // order is its time order.
            if (x.isEmpty() != y.isEmpty()) return y.isEmpty();
            return x > y;
        });
    } else {
        // Keys are lowered once per visible row instead of in each comparison. The list is as long
        // as rows, not the view, because it is indexed by row number; entries outside the view
        // stay empty and are not looked at.
        QList<QString> keys(rows.size());
        for (int i : std::as_const(out.view)) keys[i] = rows[i].term.toLower();
        std::stable_sort(out.view.begin(), out.view.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    }
    return out;
}

// Deleted entries count here too, so a glossary whose entries are all deleted is still listed. The
// default glossary from info is used only when there are no rows. The sort is needed because a
// QSet has no fixed order.
QStringList glossaries(const QList<LexEntryRow>& rows, const QMap<QString, QString>& info) {
    QSet<QString> seen;
    for (const LexEntryRow& r : rows) seen.insert(r.glossary);
    QStringList out(seen.begin(), seen.end());
    if (out.isEmpty() && !info.value(QStringLiteral("default_glossary")).isEmpty())
        out << info.value(QStringLiteral("default_glossary"));
    std::sort(out.begin(), out.end());
    return out;
}

// Tries the name in the wanted language, then the Korean one, then the part of the path after the
// last slash of either kind, so "C:\data/a.db" gives "a.db". A name that is present but empty is
// returned as it is.
QString title(const QMap<QString, QString>& info, const QString& dbPath, bool korean) {
    const QString key = korean ? QStringLiteral("name_ko") : QStringLiteral("name_en");
    if (info.contains(key)) return info.value(key);
    if (info.contains(QStringLiteral("name_ko"))) return info.value(QStringLiteral("name_ko"));
    return dbPath.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
}

int liveCount(const QList<LexEntryRow>& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const LexEntryRow& r) { return !r.deleted; }));
}

// An exact glossary and term match goes first; only without one does the first rule read for the
// term in any glossary stand in. The range test turns a position outside the rule list into "no
// rule". The result is a copy, so it outlives the load.
std::optional<LexRule> ruleFor(const LexEditorLoad& load, const QString& glossary, const QString& term) {
    const auto at = [&load](const QHash<QString, qsizetype>& index, const QString& key) -> std::optional<LexRule> {
        const auto it = index.constFind(key);
        if (it == index.constEnd() || *it < 0 || *it >= load.rules.size()) return std::nullopt;
        return load.rules.at(*it);
    };
    if (std::optional<LexRule> rule = at(load.ruleAtKey, ruleKey(glossary, term))) return rule;
    return at(load.ruleAtTerm, term);
}

// Gives an invalid variant for null, blank text and JSON null, the parsed value for JSON, and the
// trimmed text for everything else. "1, 2" wraps to a list of two, fails the size test and comes
// back as text.
QVariant jsonOr(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    const QString t = edTextOf(v).trimmed();
    if (t.isEmpty()) return {};
    QJsonParseError err;
    // Wrapped so that bare JSON scalars ("1", "\"x\"", "true") parse as they do in any JSON reader.
    const QJsonDocument doc = QJsonDocument::fromJson((QStringLiteral("[") + t + QStringLiteral("]")).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return t;
    const QVariant out = doc.array().at(0).toVariant();
    return out.isNull() ? QVariant() : out;
}

// The QVariant counterpart of edFlat: empty list items vanish with their commas, while map keys
// stay even without a value. {"a":[1,null,2]} gives "a: 1, 2".
QString flat(const QVariant& v, int depth) {
    if (!v.isValid() || v.isNull()) return QString();
    // Past the fixed depth the rest is shown as its JSON text, so nesting never costs stack.
    if (depth >= kFlatDepth) return edTextOf(v);
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : v.toList()) {
            const QString s = flat(item, depth + 1);
            if (!s.isEmpty()) parts << s;
        }
        return parts.join(QStringLiteral(", "));
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) parts << it.key() + QStringLiteral(": ") + flat(it.value(), depth + 1);
        return parts.join(QStringLiteral(", "));
    }
    return edTextOf(v);
}

// Takes the raw column value and parses it itself through jsonOr, where edExamplesCell starts from
// a cell already read. Both give the same kind of pairs.
QList<QPair<QString, QString>> parseExamples(const QVariant& v) {
    const QVariant w = jsonOr(v);
    QList<QPair<QString, QString>> out;
    if (!w.isValid() || w.isNull()) return out;
    if (w.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : w.toList()) {
            if (item.typeId() == QMetaType::QVariantMap) {
                const QVariantMap m = item.toMap();
                out << qMakePair(edTextOf(m.value(QStringLiteral("en"))), edTextOf(m.value(QStringLiteral("ko"))));
            } else {
                out << qMakePair(edTextOf(item), QString());
            }
        }
        return out;
    }
    out << qMakePair(edTextOf(w), QString());
    return out;
}

// Returns a fraction and a label. Usable numbers, stored as such or as text, give no label; words
// give an estimate and keep their text as the label.
QPair<std::optional<double>, QString> parseConf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {std::nullopt, QString()};
    bool ok = false;
    double x = 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        x = v.toDouble();
        ok = true;
    } else {
        x = v.toString().trimmed().toDouble(&ok);
    }
    // Values above 1 are taken as percentages: 85 gives 0.85, while 0.85 and 1 stay, so 1 means
    // 100%. Infinity and NaN are turned away and treated as words below. "85%" does not parse as a
    // number either, so it ends as a label without a value.
    if (ok && std::isfinite(x)) return {x > 1 ? x / 100 : x, QString()};
    const QString t = v.toString().trimmed();
    const QString l = t.toLower();
    if (l.contains(QLatin1String("high")) || l.contains(QStringLiteral("높"))) return {0.9, t};
    if (l.contains(QLatin1String("med")) || l.contains(QStringLiteral("중"))) return {0.6, t};
    if (l.contains(QLatin1String("low")) || l.contains(QStringLiteral("낮"))) return {0.3, t};
    return {std::nullopt, t};
}

// Edits are keyed by row id. An edit to empty text still replaces the stored value, since the
// fallback applies only when the id has no edit.
QString valueOf(const LexNewRow& row, const QMap<QString, QString>& edits) {
    return edits.value(row.id, row.value);
}

QList<int> newView(const QList<LexNewRow>& rows, const LexNewFilter& filter, const QMap<QString, QString>& edits) {
    const QString q = filter.query.trimmed().toLower();
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i) {
        const LexNewRow& r = rows[i];
        if (filter.category && *filter.category != r.category) continue;
        // A row without a confidence counts as -1, so any minimum above 0 hides it; with a minimum
        // of 0 it stays and sorts last.
        if (filter.minConf > 0 && r.confidence.value_or(-1) < filter.minConf) continue;
        if (!q.isEmpty() && !r.term.toLower().contains(q) && !valueOf(r, edits).toLower().contains(q)) continue;
        out << i;
    }
    // Highest confidence first, then the larger n; the stable sort leaves full ties in the order
    // they were loaded.
    std::stable_sort(out.begin(), out.end(), [&rows](int a, int b) {
        const double ca = rows[a].confidence.value_or(-1), cb = rows[b].confidence.value_or(-1);
        if (ca != cb) return ca > cb;
        return rows[a].n > rows[b].n;
    });
    return out;
}

// Shows at most ten lines and then how many are left: 12 rows give ten lines and "… +2". Values
// are the edited ones, trimmed.
QString previewLines(const QList<LexNewRow>& rows, const QMap<QString, QString>& edits) {
    QString out;
    for (int i = 0; i < rows.size() && i < 10; ++i)
        out += rows[i].term + QStringLiteral(" = ") + valueOf(rows[i], edits).trimmed() + QLatin1Char('\n');
    if (rows.size() > 10) out += QStringLiteral("… +") + QString::number(rows.size() - 10) + QLatin1Char('\n');
    return out;
}

// A candidate without a glossary is looked up under kTranslitGlossary, and ruleFor may still fall
// back to the term alone.
std::optional<LexRule> newRule(const LexEditorLoad& load, const LexNewRow& row) {
    return ruleFor(load, row.glossary.isEmpty() ? kTranslitGlossary : row.glossary, row.term);
}

// Drops whole lines that only say the value equals the rule's, and cuts the confirmation mark out
// of the others together with the spaces before it, so no gap is left behind.
QString cleanExplain(const QString& text) {
    static const QRegularExpression mark(kEdSpace + QStringLiteral("*\\(Vesk [0-9]+-[0-9]+ 확정\\)"));
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("룰(r개정) 값과 같습니다"))) continue;
        kept << QString(line).remove(mark);
    }
    return kept.join(QLatin1Char('\n'));
}

// Replaces a placeholder for a Hangul final consonant with the consonant itself. "(받침 ㄱ)" names it
// and gives "ㄱ"; a bare "(받침)" takes it from the end of the source, so "maṭ" folds to "mat" and
// gives "ㅅ". A target that is not a placeholder, or a source ending in a letter without an entry,
// returns the target unchanged.
QString batchimText(const QString& source, const QString& target) {
    static const QRegularExpression pat(QStringLiteral("^\\(받침") + kEdSpace + QStringLiteral("*([\\x{3131}-\\x{314E}])?\\)$"));
    const auto m = pat.match(edTrim(target));
    if (!m.hasMatch()) return target;
    if (m.capturedLength(1) > 0) return m.captured(1);
    static const QHash<QChar, QChar> fold{{QChar(0xE1), QLatin1Char('a')},  {QChar(0xED), QLatin1Char('i')},
                                          {QChar(0xFA), QLatin1Char('u')},  {QChar(0x1E25), QLatin1Char('h')},
                                          {QChar(0x1E6D), QLatin1Char('t')}, {QChar(0x1E93), QLatin1Char('z')},
                                          {QChar(0x1E0D), QLatin1Char('d')}, {QChar(0x1E63), QLatin1Char('s')},
                                          {QChar(0x1E33), QLatin1Char('k')}};
    static const QString drop = QStringLiteral("'\u2018\u2019\u02BB\u02BC");
    QString s;
    // Lowered first, because fold holds only lower-case letters. Apostrophe-like signs are dropped
    // so that the last character is a letter: "mal'" becomes "mal" and gives "ㄹ".
    for (QChar c : source.toLower()) {
        if (drop.contains(c)) continue;
        s += fold.value(c, c);
    }
    // The two-letter endings must be tested before the last letter alone: "ng" would otherwise be
    // read as g and give "ㄱ", and "gh" would end in h, which has no entry.
    if (s.endsWith(QLatin1String("ng"))) return QStringLiteral("ㅇ");
    if (s.endsWith(QLatin1String("gh"))) return QStringLiteral("ㄱ");
    if (s.isEmpty()) return target;
    static const QHash<QChar, QString> last{
        {QLatin1Char('m'), QStringLiteral("ㅁ")}, {QLatin1Char('n'), QStringLiteral("ㄴ")},
        {QLatin1Char('l'), QStringLiteral("ㄹ")}, {QLatin1Char('r'), QStringLiteral("ㄹ")},
        {QLatin1Char('b'), QStringLiteral("ㅂ")}, {QLatin1Char('p'), QStringLiteral("ㅂ")},
        {QLatin1Char('k'), QStringLiteral("ㄱ")}, {QLatin1Char('q'), QStringLiteral("ㄱ")},
        {QLatin1Char('g'), QStringLiteral("ㄱ")}, {QLatin1Char('c'), QStringLiteral("ㄱ")},
        {QLatin1Char('t'), QStringLiteral("ㅅ")}, {QLatin1Char('d'), QStringLiteral("ㅅ")},
        {QLatin1Char('s'), QStringLiteral("ㅅ")}};
    return last.value(s.back(), target);
}

// Splits an explanation into a table of rules and the lines around it. The first pass walks the
// lines with a section flag: rows after the "소리별 근거:" heading go to the table, the rest to body.
// The second pass gives each body line its kind.
ExplainModel explainModel(const QString& text) {
    static const QRegularExpression pat(QStringLiteral("^") + kEdSpace + QStringLiteral("*·") + kEdSpace +
                                        QStringLiteral("*(.+?)") + kEdSpace + QStringLiteral("{2,}\\((.*)\\)") + kEdSpace +
                                        QStringLiteral("*$"));
    ExplainModel out;
    QStringList body;
    bool section = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString l = edTrimEnd(raw);
        if (l.startsWith(QStringLiteral("적용한 규칙:"))) continue;
        if (edTrim(l) == QStringLiteral("소리별 근거:")) {
            section = true;
            continue;
        }
        if (section) {
            // A row is a dot, the mapping, at least two spaces and the rule in brackets. "· maṭ →
            // (받침)  (r3)" gives the mapping "maṭ → (받침)" and the rule "r3"; the single spaces
            // inside the mapping do not end it. batchimText then turns the mapping into "maṭ → ㅅ".
            const auto m = pat.match(l);
            if (m.hasMatch()) {
                QString mapping = edTrim(m.captured(1));
                const QString rule = edTrim(m.captured(2));
                // The search starts at 1, so an arrow at the very front, with nothing to its left,
                // does not split the mapping.
                const qsizetype arrow = mapping.indexOf(QStringLiteral("→"), 1);
                if (arrow > 0) {
                    const QString left = edTrim(mapping.left(arrow));
                    const QString right = edTrim(mapping.mid(arrow + 1));
                    mapping = left + QStringLiteral(" → ") + batchimText(left, right);
                }
                out.table << qMakePair(rule, mapping);
                continue;
            }
            // Only a non-blank line without indentation ends the section, and that same line then
            // goes to body. Blank or indented lines that are no table rows are dropped while the
            // section lasts.
            if (!edTrim(l).isEmpty() && !edIsSpace(l.isEmpty() ? QChar() : l[0])) section = false;
        }
        if (!section) body << l;
    }
    for (const QString& l : std::as_const(body)) {
        const QString t = edTrim(l);
        // The blank test comes first, which is what makes l[0] valid in the branches after it.
        // Sub-headings must start at the margin, so an indented line ending in a colon stays body
        // text.
        if (t.isEmpty()) out.lines << ExplainLine{ExplainLine::Gap, QString(), false};
        else if (l.startsWith(QStringLiteral("■"))) out.lines << ExplainLine{ExplainLine::Heading, edTrim(l.mid(1)), false};
        else if (l.endsWith(QLatin1Char(':')) && !edIsSpace(l[0]))
            out.lines << ExplainLine{ExplainLine::SubHeading, l.chopped(1), false};
        else out.lines << ExplainLine{ExplainLine::Body, t, edIsSpace(l[0])};
    }
    return out;
}

// Collects sound pairs and bullets, and keeps their sequence in order. The lines "x", "소리별: m→ㅁ ·
// n→(받침)", "y" give order 0, -1, 1 and the table (m, ㅁ), (n, ㄴ).
SoundExplainModel soundExplainModel(const QString& text) {
    SoundExplainModel out;
    bool tablePlaced = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString t = edTrim(raw);
        if (t.isEmpty() || t.startsWith(QStringLiteral("■"))) continue;
        if (t.startsWith(QStringLiteral("소리별:"))) {
            // mid(4) skips the four characters of the "소리별:" prefix. A part without an arrow keeps
            // its text on the left and gets an empty right side.
            for (const QString& part : t.mid(4).split(QStringLiteral(" · "))) {
                const QString p = edTrim(part);
                if (p.isEmpty()) continue;
                const qsizetype arrow = p.indexOf(QStringLiteral("→"));
                const QString left = arrow < 0 ? p : edTrim(p.left(arrow));
                const QString right = arrow < 0 ? QString() : edTrim(p.mid(arrow + 1));
                out.table << qMakePair(left, batchimText(left, right));
            }
            // All sound lines feed one table, so only the first of them marks its place; a second
            // mark would have the same table placed twice.
            if (!tablePlaced) out.order << -1;
            tablePlaced = true;
            continue;
        }
        // The size before the append is the index of the bullet added next, so these two lines
        // must stay in this order.
        out.order << static_cast<int>(out.bullets.size());
        out.bullets << t;
    }
    return out;
}

std::optional<QString> writeRulePdf(const LexRuleDoc& doc, const QString& tempDir) {
    if (doc.dbPath.isEmpty() || !doc.id) return std::nullopt;
    std::shared_ptr<Database> db;
    std::optional<QString> out;
    try {
        db = openOutsideDatabase(doc.dbPath);
        QString name;
        QByteArray data;
        bool found = false;
        db->forEach(QStringLiteral("SELECT name, data FROM lx_doc WHERE id = ?"), {*doc.id},
                    [&](const SqlCursor& c) {
                        found = true;
                        name = edText(c, 0);
                        data = c.isNull(1) ? QByteArray() : c.blob(1);
                    });
        // Only a real PDF is written, and always under a ".pdf" name, so a row can never hand the
        // desktop a script or program to start.
        if (found && data.startsWith("%PDF-")) {
            // Backslashes become slashes first so that fileName() cuts folders of either style:
            // "docs\rules" gives "rules" and, below, "rules.pdf". A name left empty or starting
            // with a dot becomes "rule.pdf".
            QString bare = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
            bare.remove(QRegularExpression(QStringLiteral("[\\x{0}-\\x{1F}]")));
            if (bare.isEmpty() || bare.startsWith(QLatin1Char('.'))) bare = QStringLiteral("rule.pdf");
            if (!bare.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) bare += QStringLiteral(".pdf");
            QDir().mkpath(tempDir);
            const QString path = QDir(tempDir).filePath(bare);
            // QSaveFile puts the file in place only on commit(), so a failed or short write leaves
            // an earlier file of that name as it was, and out stays empty.
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit()) out = path;
        }
    } catch (const std::exception&) {
        out.reset();
    }
    if (db) closeOutsideQuietly(db);
    return out;
}

} // namespace lexed

} // namespace zelvora
