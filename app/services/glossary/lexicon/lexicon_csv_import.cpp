/*
 * Turns the text of a CSV or TSV table into glossary rows and feeds them to the lexicon writer.
 * readText() bounds and decodes the file; scan() then settles separator and columns from the first
 * non-blank line and hands each complete row to a callback, with eachCell() splitting the lines.
 * plan() collects those rows, importText() streams them into the writer, and the worker variants
 * run the same steps on another thread. No state is kept between calls, so a preview and a later
 * import each scan the text from its start under the same column rules.
 */
#include "services/glossary/lexicon/lexicon_csv_import.h"

#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lex_file_ops.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

// The whole cell has to match, apart from case and outer blanks: " Term " names a column, "terms"
// does not.
bool oneOf(QStringView cell, std::initializer_list<const char16_t*> names) {
    const QStringView c = cell.trimmed();
    for (const char16_t* n : names)
        if (c.compare(QStringView(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Hands each trimmed cell of `line` to `cell` (its index and text) until `cell` answers false.
// A cell without a quote is handed as a view of the line; one with a quote is gathered into
// `buffer`, run by run. One buffer serves every cell, so a line of a million separators costs no
// list of a million texts.
template <typename F>
void eachCell(QStringView line, QChar separator, QString& buffer, F&& cell) {
    const QChar quote(QLatin1Char('"'));
    const qsizetype n = line.size();
    // The first of `a` or `b` from `from` on, else the line's end.
    const auto nextOf = [&](qsizetype from, QChar a, QChar b) {
        while (from < n && line[from] != a && line[from] != b) ++from;
        return from;
    };
    int index = 0;
    qsizetype at = 0;
    // Traced with a comma on a"b,c"d,e: the first stop is the quote at 1, the quoted run "b,c"
    // ends at 5, "d" ends at the comma at 7, and the cell handed over is ab,cd. The next cell
    // starts at 8.
    for (;;) {
        qsizetype end = nextOf(at, separator, quote);
        QStringView text = line.mid(at, end - at);
        if (end < n && line[end] == quote) {
            // A quote opens quoting anywhere in a cell; inside, a doubled quote is one quote and
            // a lone one closes it. An unbalanced quote keeps the rest of the line in the cell.
            buffer.clear();
            buffer += text;
            bool quoted = false;
            while (end < n && (quoted || line[end] != separator)) {
                if (line[end] == quote) {
                    if (quoted && end + 1 < n && line[end + 1] == quote) {
                        buffer += quote;
                        ++end;
                    } else {
                        quoted = !quoted;
                    }
                    ++end;
                    continue;
                }
                const qsizetype runEnd = quoted ? nextOf(end, quote, quote) : nextOf(end, separator, quote);
                buffer += line.mid(end, runEnd - end);
                end = runEnd;
            }
            // A view of the shared buffer, which the next quoted cell overwrites: a receiver must
            // copy the text it wants to keep.
            text = buffer;
        }
        // The last cell's answer is not asked, since nothing follows it. "a," gives "a" and then
        // an empty cell, and an empty line gives one empty cell.
        if (end >= n) {
            cell(index, text.trimmed());
            return;
        }
        if (!cell(index++, text.trimmed())) return;
        at = end + 1;
    }
}

} // namespace

bool LexCsvImport::isTermName(const QString& cell) {
    return isTermName(QStringView(cell));
}
bool LexCsvImport::isTermName(QStringView cell) {
    return oneOf(cell, {u"term", u"용어", u"key", u"원어"});
}
bool LexCsvImport::isValueName(const QString& cell) {
    return isValueName(QStringView(cell));
}
bool LexCsvImport::isValueName(QStringView cell) {
    return oneOf(cell, {u"value", u"값", u"번역", u"translation"});
}
bool LexCsvImport::isGlossaryName(const QString& cell) {
    return isGlossaryName(QStringView(cell));
}
bool LexCsvImport::isGlossaryName(QStringView cell) {
    return oneOf(cell, {u"glossary", u"용어집"});
}
bool LexCsvImport::isNoteName(const QString& cell) {
    return isNoteName(QStringView(cell));
}
bool LexCsvImport::isNoteName(QStringView cell) {
    return oneOf(cell, {u"note", u"근거", u"메모", u"memo"});
}

QStringList LexCsvImport::_csvSplit(const QString& line, QChar separator) {
    QStringList cells;
    QString buffer;
    eachCell(line, separator, buffer, [&cells](int, QStringView cell) {
        cells << cell.toString();
        return true;
    });
    return cells;
}

std::optional<QString> LexCsvImport::decode(const QByteArray& bytes, QString* refusal) {
    // A NUL never stands in a text table; such a file is binary whatever its name says.
    if (bytes.contains('\0')) {
        if (refusal) *refusal = lexMsg(QStringLiteral("lexCsvBinary"));
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. Latin-1 gives every byte a character, so the fallback cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

std::optional<QString> LexCsvImport::readText(const QString& path, QString* refusal) {
    if (refusal) refusal->clear();
    if (!lexfile::isRegularFile(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > kMaxBytes) {
        if (refusal) *refusal = lexMsg(QStringLiteral("lexCsvTooLarge"), {QString::number(kMaxBytes / (1024 * 1024))});
        return std::nullopt;
    }
    // Read with a bound: the size seen above may grow while the file is read.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // The one extra byte asked for above tells a file of exactly 67,108,864 bytes, which passes,
    // from a longer one.
    if (bytes.size() > kMaxBytes) {
        if (refusal) *refusal = lexMsg(QStringLiteral("lexCsvTooLarge"), {QString::number(kMaxBytes / (1024 * 1024))});
        return std::nullopt;
    }
    return decode(bytes, refusal);
}

LexCsvPlan LexCsvImport::plan(const QString& text, const QString& defaultGlossary) {
    LexCsvPlan out;
    // Gathered outside `out`, because assigning scan()'s result replaces the whole plan, its row
    // list included.
    QList<LexImportRow> rows;
    out = scan(text, defaultGlossary, [&rows](const LexImportRow& r) { rows << r; });
    out.rows = std::move(rows);
    return out;
}

LexCsvPlan LexCsvImport::scan(const QString& text, const QString& defaultGlossary,
                              const std::function<void(const LexImportRow&)>& row) {
    LexCsvPlan out;
    // Lines are views into the text; blank ones do not count, not even as the first line.
    const QStringView all(text);
    qsizetype at = 0;
    auto nextLine = [&](QStringView& line) {
        // `at` may equal the size once: after a final line break this yields one more empty line,
        // which is passed over as blank. The next value, size + 1, ends the loop.
        while (at <= all.size()) {
            qsizetype end = all.indexOf(QLatin1Char('\n'), at);
            if (end < 0) end = all.size();
            line = all.mid(at, end - at);
            at = end + 1;
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            if (!line.trimmed().isEmpty()) return true;
        }
        return false;
    };
    QStringView line;
    if (!nextLine(line)) {
        out.stop = LexCsvPlan::Stop::empty;
        return out;
    }
    const QStringView firstLine = line;
    // One tab anywhere in the first line settles on tabs for the whole table, even if that line
    // holds commas too.
    out.separator = firstLine.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(',');
    QString buffer;
    int width = 0, cTerm = -1, cValue = -1, cGlossary = -1, cNote = -1;
    eachCell(firstLine, out.separator, buffer, [&](int i, QStringView cell) {
        width = i + 1;
        if (cTerm < 0 && isTermName(cell)) cTerm = i;
        if (cValue < 0 && isValueName(cell)) cValue = i;
        if (cGlossary < 0 && isGlossaryName(cell)) cGlossary = i;
        if (cNote < 0 && isNoteName(cell)) cNote = i;
        return true;
    });
    // Both a term and a value column must be named. With only one of them the line counts as data,
    // and a chance match such as a cell reading "note" is dropped below.
    out.header = cTerm >= 0 && cValue >= 0;
    if (!out.header) {
        cGlossary = cNote = -1;
        // Without a header the position decides: up to three cells mean term and value, with a
        // third ignored; four or more mean glossary, term, value, note.
        if (width < 4) {
            cTerm = 0;
            cValue = 1;
        } else {
            cGlossary = 0;
            cTerm = 1;
            cValue = 2;
            cNote = 3;
        }
    }
    if (defaultGlossary.isEmpty() && cGlossary < 0) {
        out.stop = LexCsvPlan::Stop::noGlossary;
        return out;
    }
    // Cells beyond the last column in use are not split at all, since the callback answers false
    // there.
    const int last = std::max({cTerm, cValue, cGlossary, cNote});
    LexImportRow r;
    auto data = [&](QStringView dataLine) {
        r = LexImportRow{};
        eachCell(dataLine, out.separator, buffer, [&](int i, QStringView cell) {
            if (i == cTerm) r.term = cell.toString();
            if (i == cValue) r.value = cell.toString();
            if (i == cGlossary) r.glossary = cell.toString();
            if (i == cNote) r.note = cell.toString();
            return i < last;
        });
        if (r.term.isEmpty() || r.value.isEmpty()) {
            ++out.skipped;
            return;
        }
        if (r.glossary.isEmpty()) r.glossary = defaultGlossary;
        ++out.rowCount;
        // The row object is reused for the next line, so the receiver copies what it keeps, as
        // plan() does.
        row(r);
    };
    // Without a header the first line is itself a row. Its view is still valid, since it points
    // into the text and not into `line`.
    if (!out.header) data(firstLine);
    while (nextLine(line)) data(line);
    if (out.rowCount == 0) out.stop = LexCsvPlan::Stop::nothing;
    return out;
}

LexImportResult LexCsvImport::importText(const QString& dbPath, const QString& text, const QString& defaultGlossary,
                                         const QString& author, LexImportControl* control) {
    // The feed scans from the start each time it is called. The plan that scan() returns is
    // dropped here, so a stop such as noGlossary shows only as a feed without rows.
    const LexWriter::RowFeed feed = [&](const std::function<void(const LexImportRow&)>& row) {
        scan(text, defaultGlossary, row);
    };
    return LexWriter::importFeed(dbPath, feed, author, QStringLiteral("CSV 가져오기"), QStringLiteral("CSV"), control);
}

// The worker gets its own copies of path and glossary and hands back text and plan together. The
// rows are only counted, so the text is what a following import needs.
QCoro::Task<LexCsvRead> LexCsvImport::readOnWorker(QString path, QString defaultGlossary) {
    QFuture<LexCsvRead> job = QtConcurrent::run([path, defaultGlossary] {
        LexCsvRead r;
        r.text = readText(path, &r.refusal);
        if (r.text) r.plan = scan(*r.text, defaultGlossary, [](const LexImportRow&) {});
        return r;
    });
    LexCsvRead read = co_await std::move(job);
    co_return read;
}

QCoro::Task<LexImportResult> LexCsvImport::importOnWorker(QString dbPath, QString text, QString defaultGlossary, QString author,
                                                         std::shared_ptr<LexImportControl> control) {
    // The captured shared pointer keeps the control alive until the worker is done, even if the
    // caller lets go of it.
    QFuture<LexImportResult> job = QtConcurrent::run([dbPath, text, defaultGlossary, author, control] {
        return importText(dbPath, text, defaultGlossary, author, control.get());
    });
    LexImportResult result = co_await std::move(job);
    co_return result;
}

} // namespace zelvora
