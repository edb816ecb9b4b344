#include "services/reading/scripture_search.h"

#include "db/database.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/scripture_ui_tr.h"
#include "util/js_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

namespace zelvora {

namespace {

// Curly and full-width quotes compare as the straight ones. Each is one UTF-16 unit for one, so
// positions found in folded text hold in the original.
struct QuoteFold {
    char16_t from;
    char16_t to;
};
constexpr QuoteFold kQuoteFolds[] = {{u'\u2018', u'\''}, {u'\u2019', u'\''}, {u'\uFF07', u'\''},
                                     {u'\u201C', u'"'},   {u'\u201D', u'"'},  {u'\uFF02', u'"'}};

QString foldSearchQuotes(QString text) {
    for (QChar& c : text)
        for (const QuoteFold& f : kQuoteFolds)
            if (c == f.from) c = QChar(f.to);
    return text;
}

bool hasStraightQuote(const QString& folded) {
    return folded.contains(QLatin1Char('\'')) || folded.contains(QLatin1Char('"'));
}

QString quoteFoldedSql(const QString& column) {
    QString out = column;
    for (const QuoteFold& f : kQuoteFolds) {
        const QString to = f.to == u'\'' ? QStringLiteral("''") : QString(QChar(f.to));
        out = QStringLiteral("replace(%1, '%2', '%3')").arg(out, QString(QChar(f.from)), to);
    }
    return out;
}

// One term's condition and its parameters. The texts are folded only for a term with a quote:
// without one, folding cannot change a match, and the common search keeps its plain scan. With
// one, a plain LIKE that takes any character for each quote comes first, so only the few texts it
// lets through are folded.
struct TermCondition {
    QString sql;
    QVariantList params;
};

TermCondition termCondition(const QString& term) {
    const QString folded = foldSearchQuotes(term);
    const QString pattern = QLatin1Char('%') + folded + QLatin1Char('%');
    const bool fold = hasStraightQuote(folded);
    QString loose = pattern;
    loose.replace(QLatin1Char('\''), QLatin1Char('_')).replace(QLatin1Char('"'), QLatin1Char('_'));
    TermCondition out;
    const auto match = [&](const char* name) {
        const QString column = QLatin1String(name);
        if (!fold) {
            out.params << pattern;
            return column + QStringLiteral(" LIKE ?");
        }
        out.params << loose << pattern;
        return QStringLiteral("(%1 LIKE ? AND %2 LIKE ?)").arg(column, quoteFoldedSql(column));
    };
    // Parameters in the order of their placeholders.
    const QString en = match("p.body_en");
    const QString ko = match("p.body_ko");
    out.params << QStringLiteral("userNote:%");
    const QString note = match("x.v");
    // The translations that match are found once, as paragraph ids, instead of one key lookup per
    // paragraph. A key counts only when it is exactly "userNote:" and the id in decimal, as the
    // paragraph's own key would be; "userNote:007" or "userNote:+7" name no paragraph.
    out.sql = QStringLiteral("(%1 OR %2 OR p.id IN (SELECT CAST(substr(x.k, 10) AS INTEGER) FROM para_extras x "
                             "WHERE x.k LIKE ? AND %3 AND x.k = 'userNote:' || CAST(substr(x.k, 10) AS INTEGER)))")
                  .arg(en, ko, note);
    return out;
}

// A term as a regular expression that takes each quote in any of its forms.
QString quoteTolerantPattern(const QString& term) {
    QString out;
    QString run;
    for (const QChar c : foldSearchQuotes(term)) {
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            run += c;
            continue;
        }
        out += QRegularExpression::escape(run);
        run.clear();
        out += QLatin1Char('[') + QRegularExpression::escape(QString(c));
        for (const QuoteFold& f : kQuoteFolds)
            if (f.to == c) out += QChar(f.from);
        out += QLatin1Char(']');
    }
    return out + QRegularExpression::escape(run);
}

QStringList cleaned(const QStringList& terms) {
    QStringList out;
    for (const QString& t : terms) {
        const QString s = jsTrimmed(t);
        if (!s.isEmpty()) out << s;
    }
    return out;
}

// The Korean title for a Korean UI when it is not blank, else the English one.
const QString& titleInLanguage(const QString& english, const QString& korean, const QString& uiLanguage) {
    return uiLanguage == QLatin1String("ko") && !jsTrimmed(korean).isEmpty() ? korean : english;
}

} // namespace

QStringList ScriptureSearch::terms(const QString& fieldText, bool wordMode) {
    const QString text = jsTrimmed(fieldText);
    if (text.isEmpty()) return {};
    if (!wordMode) return {text};
    static const QRegularExpression kSpaces(jsSpaceClass() + QLatin1Char('+'));
    return cleaned(text.split(kSpaces));
}

std::pair<QString, QVariantList> ScriptureSearch::statement(const QStringList& rawTerms, bool any) {
    const QStringList list = cleaned(rawTerms);
    if (list.isEmpty()) return {};
    QStringList clauses;
    QVariantList params;
    for (const QString& term : list) {
        TermCondition condition = termCondition(term);
        clauses << condition.sql;
        params << condition.params;
    }
    // One scan finds the matches, keeping only their ids and order keys; they are counted, and
    // texts and chapter names are read for the listed ones alone. Paragraph positions restart in
    // each chapter, so the chapter's place comes before the paragraph's.
    QString sql = QStringLiteral(
        "WITH m AS MATERIALIZED (SELECT p.id AS id, b.id AS bk, ch.order_index AS co, ch.id AS ci, "
        "p.order_index AS po FROM paragraphs p JOIN books b ON b.id = p.book_id LEFT JOIN chapters ch ON "
        "ch.id = p.chapter_id WHERE (");
    sql += clauses.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
    sql += QStringLiteral(") ");
    // The proofreading books are found once, not once for every paragraph that matches: a common
    // term matches nearly all of them, and the title test cost more than the term's own.
    sql += QStringLiteral("AND p.book_id NOT IN (SELECT id FROM books WHERE LOWER(COALESCE(title_en,'') || ' ' || "
                          "COALESCE(title_ko,'') || ' ' || COALESCE(code,'')) LIKE '%proofreading%')), ");
    sql += QStringLiteral("cut AS (SELECT * FROM m ORDER BY bk, co, ci, po, id LIMIT %1) ").arg(kRowLimit);
    sql += QStringLiteral(
        "SELECT p.id AS pid, p.book_id AS bid, p.chapter_id AS cid, p.number AS num, p.body_en AS en, "
        "p.body_ko AS ko2, b.title_en AS ten, b.title_ko AS tko, c.title_en AS cten, c.title_ko AS ctko, "
        "c.ordinal AS cno, c.siblings AS cn, (SELECT COUNT(*) FROM m) AS total FROM cut JOIN paragraphs p ON "
        "p.id = cut.id JOIN books b ON b.id = p.book_id LEFT JOIN (SELECT id, title_en, title_ko, "
        "ROW_NUMBER() OVER (PARTITION BY book_id ORDER BY order_index, id) AS ordinal, "
        "COUNT(*) OVER (PARTITION BY book_id) AS siblings FROM chapters) c ON c.id = p.chapter_id "
        "ORDER BY cut.bk, cut.co, cut.ci, cut.po, cut.id");
    return {sql, params};
}

std::shared_ptr<Database> ScriptureSearch::openReader(const QString& path) {
    OpenOptions options;
    options.createParentFolders = false;
    // The file's own journal mode holds; reading checks no keys.
    options.wal = false;
    options.foreignKeys = false;
    std::shared_ptr<Database> reader = Database::openFile(path, options);
    // Able to write, yet refusing to: a connection that cannot write could not fold the journal
    // back into the file when it closes after the workspace's own.
    reader->setOpenHook([](Database& db) {
        // Plans ignore the bound patterns: a pattern bound to LIKE would otherwise make SQLite
        // prepare the statement again at every search, for a plan none of them can change.
        sqlite3_db_config(db.rawHandle(), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
        db.exec(QStringLiteral("PRAGMA query_only = ON"));
    });
    return reader;
}

QList<ScriptureSearch::Row> ScriptureSearch::query(Database& db, const QStringList& terms, bool any) {
    const auto [sql, params] = statement(terms, any);
    if (sql.isEmpty()) return {};
    // Read by place, each cell straight into its field (a NULL text as empty, a NULL number as 0):
    // no variant is made and taken apart per cell, nor the cell's type asked in a locked call.
    QList<Row> rows;
    db.forEach(sql, params, [&](const SqlCursor& c) {
        Row row;
        row.pid = c.int64(0);
        row.bid = c.int64(1);
        row.cid = c.optInt64(2);
        row.num = c.text(3);
        row.en = c.text(4);
        row.ko = c.text(5);
        row.bookTitleEn = c.text(6);
        row.bookTitleKo = c.text(7);
        row.chapterTitleEn = c.text(8);
        row.chapterTitleKo = c.text(9);
        row.chapterNumber = int(c.int64(10));
        row.chapterCount = int(c.int64(11));
        row.total = int(c.int64(12));
        rows.append(std::move(row));
    });
    return rows;
}

ScriptureSearch::Hit ScriptureSearch::hitOf(const Row& row, const QString& uiLanguage) {
    Hit hit;
    hit.pid = row.pid;
    hit.bid = row.bid;
    hit.cid = row.cid;
    hit.num = jsTrimmed(row.num);
    hit.en = jsTrimmed(row.en);
    if (uiLanguage == QLatin1String("ko")) {
        hit.ko = jsTrimmed(ParagraphExtrasService::instance().userNoteOf(hit.pid));
        if (hit.ko.isEmpty()) hit.ko = jsTrimmed(row.ko);
    } else {
        static const QRegularExpression kSeparator(QStringLiteral("[-_]"));
        const QString base = uiLanguage.section(kSeparator, 0, 0);
        if (base != QLatin1String("ko") && base != QLatin1String("en"))
            hit.ko = jsTrimmed(ScriptureUiTr::instance().cachedTextOf(uiLanguage, hit.bid, hit.pid).value_or(QString()));
    }
    hit.title = titleInLanguage(row.bookTitleEn, row.bookTitleKo, uiLanguage);
    hit.title.replace(QLatin1Char('_'), QLatin1Char(' '));
    hit.chapterTitle = titleInLanguage(row.chapterTitleEn, row.chapterTitleKo, uiLanguage);
    hit.chapterNumber = row.chapterNumber;
    hit.bookHasManyChapters = row.chapterCount > 1;
    return hit;
}

QList<ScriptureSearch::Hit> ScriptureSearch::hitsOf(const QList<Row>& rows, const QString& uiLanguage) {
    QList<Hit> out;
    out.reserve(rows.size());
    for (const Row& row : rows) out.append(hitOf(row, uiLanguage));
    return out;
}

int ScriptureSearch::totalOf(const QList<Row>& rows) {
    return rows.isEmpty() ? 0 : rows.first().total;
}

ScriptureSearch::Result ScriptureSearch::resultOf(const QList<Row>& rows, const QString& uiLanguage) {
    return {hitsOf(rows, uiLanguage), totalOf(rows)};
}

QString ScriptureSearch::keyOf(const Hit& hit, const QHash<qint64, QString>& codeOf) {
    const QString code = codeOf.value(hit.bid);
    if (!hit.num.isEmpty() && !code.isEmpty())
        return QStringLiteral("cell:") + code + QLatin1Char('|') + hit.num;
    return QStringLiteral("cell:%1|%2").arg(hit.bid).arg(hit.pid);
}

QList<ScriptureSearch::Group> ScriptureSearch::groups(const QList<Hit>& hits) {
    QList<Group> out;
    QHash<qint64, int> index;
    for (const Hit& h : hits) {
        const auto it = index.constFind(h.bid);
        if (it == index.cend()) {
            index.insert(h.bid, int(out.size()));
            out.append({h.bid, h.title, 1});
        } else {
            ++out[*it].count;
        }
    }
    return out;
}

QString ScriptureSearch::detailText(const QString& text, const QStringList& terms, bool whole) {
    const int length = int(text.size());
    if (whole || length <= kWholeLimit) return text;
    const QString lower = foldSearchQuotes(text).toLower();
    QList<int> positions;
    for (const QString& term : terms) {
        const QString t = foldSearchQuotes(term).toLower();
        if (t.isEmpty()) continue;
        for (qsizetype at = lower.indexOf(t); at >= 0 && positions.size() < 40; at = lower.indexOf(t, at + t.size()))
            positions.append(int(at));
        if (positions.size() >= 40) break;
    }
    if (positions.isEmpty()) return text.left(kWholeLimit) + QStringLiteral(" …");
    std::sort(positions.begin(), positions.end());
    QStringList excerpts;
    int lastEnd = -1;
    for (int p : std::as_const(positions)) {
        const int start = std::clamp(p - 160, 0, length);
        const int end = std::clamp(p + 200, 0, length);
        if (lastEnd >= start) continue;
        QString piece;
        if (start >= 1) piece += QStringLiteral("… ");
        piece += text.mid(start, end - start);
        if (end < length) piece += QStringLiteral(" …");
        excerpts << piece;
        lastEnd = end;
        if (excerpts.size() == 6) break;
    }
    return excerpts.join(QStringLiteral("\n\n"));
}

QList<std::pair<int, int>> ScriptureSearch::highlightRanges(const QString& text, const QStringList& terms) {
    QStringList escaped;
    for (const QString& t : terms)
        if (!t.isEmpty()) escaped << quoteTolerantPattern(t);
    QList<std::pair<int, int>> out;
    if (escaped.isEmpty()) return out;
    const QRegularExpression re(escaped.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedLength() > 0) out.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return out;
}

} // namespace zelvora
