/*
 * Turns a CSV or tab-separated file into import rows without writing anything to a database.
 * `readText` bounds the size and passes the bytes to `decode`, and `plan` then picks separator and
 * columns from the first non-blank line and splits the lines with `_csvSplit`. File problems come
 * back as no text, with a refusal message where there is one to show; problems with the table
 * itself come back as the plan's stop reason.
 */
#include "services/glossary/lexicon_csv_import.h"

#include "services/glossary/lex_text.h"
#include "services/glossary/lex_file_ops.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zelvora {

namespace {

// Only the cell is lowercased, so the names passed in must already be lowercase to match.
bool oneOf(const QString& cell, std::initializer_list<const char16_t*> names) {
    const QString c = cell.trimmed().toLower();
    for (const char16_t* n : names)
        if (c == QStringView(n)) return true;
    return false;
}

// First cell that `is` accepts, else -1.
int firstCell(const QStringList& cells, bool (*is)(const QString&)) {
    for (int i = 0; i < cells.size(); ++i)
        if (is(cells[i])) return i;
    return -1;
}

// An index of -1 stands for a column the table lacks, and a short line may end before the wanted
// column; both read as an empty cell.
QString cellAt(const QStringList& cells, int i) {
    return i >= 0 && i < cells.size() ? cells[i] : QString();
}

} // namespace

bool LexCsvImport::isTermName(const QString& cell) {
    return oneOf(cell, {u"term", u"용어", u"key", u"원어"});
}
bool LexCsvImport::isValueName(const QString& cell) {
    return oneOf(cell, {u"value", u"값", u"번역", u"translation"});
}
bool LexCsvImport::isGlossaryName(const QString& cell) {
    return oneOf(cell, {u"glossary", u"용어집"});
}
bool LexCsvImport::isNoteName(const QString& cell) {
    return oneOf(cell, {u"note", u"근거", u"메모", u"memo"});
}

// Splits one line into trimmed cells. For example `"a ""b"", c",d` gives `a "b", c` and `d`:
// separators inside quotes are text and a doubled quote is one quote.
QStringList LexCsvImport::_csvSplit(const QString& line, QChar separator) {
    QStringList cells;
    QString buffer;
    bool quoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                    buffer += QLatin1Char('"');
                    // Skips the second quote of the pair, which would otherwise end the quoted
                    // part.
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                buffer += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            cells << buffer.trimmed();
            buffer.clear();
        } else {
            buffer += c;
        }
    }
    // The last cell has no separator after it, so it is added here; a line ending in a separator
    // therefore yields a final empty cell.
    cells << buffer.trimmed();
    return cells;
}

std::optional<QString> LexCsvImport::decode(const QByteArray& bytes, QString* refusal) {
    // A NUL never stands in a text table; such a file is binary whatever its name says.
    if (bytes.contains('\0')) {
        if (refusal) *refusal = lexMsg(QStringLiteral("lexCsvBinary"));
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // `hasError` is meaningful only once the conversion to QString above has run. Latin-1 maps
    // every byte to a character, so this fallback cannot fail.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

std::optional<QString> LexCsvImport::readText(const QString& path, QString* refusal) {
    // Cleared first so that no text with an empty refusal means the file could not be read, not
    // that it was turned down for a stated reason.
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
    if (bytes.size() > kMaxBytes) {
        if (refusal) *refusal = lexMsg(QStringLiteral("lexCsvTooLarge"), {QString::number(kMaxBytes / (1024 * 1024))});
        return std::nullopt;
    }
    return decode(bytes, refusal);
}

LexCsvPlan LexCsvImport::plan(const QString& text, const QString& defaultGlossary) {
    LexCsvPlan out;
    QStringList lines;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Blank lines are dropped before anything is counted, so they do not show up in `skipped`.
        if (!line.trimmed().isEmpty()) lines << line.toString();
    }
    if (lines.isEmpty()) {
        out.stop = LexCsvPlan::Stop::empty;
        return out;
    }
    // A tab anywhere in the first line decides for tabs, even when it also holds commas.
    out.separator = lines.first().contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(',');
    const QStringList first = _csvSplit(lines.first(), out.separator);
    int cTerm = firstCell(first, &LexCsvImport::isTermName);
    int cValue = firstCell(first, &LexCsvImport::isValueName);
    int cGlossary = -1, cNote = -1;
    // A header needs both a term and a value name. With just one of them the line is treated as
    // data and the columns go by position.
    out.header = cTerm >= 0 && cValue >= 0;
    if (out.header) {
        cGlossary = firstCell(first, &LexCsvImport::isGlossaryName);
        cNote = firstCell(first, &LexCsvImport::isNoteName);
    } else if (first.size() < 4) {
        cTerm = 0;
        cValue = 1;
    } else {
        cGlossary = 0;
        cTerm = 1;
        cValue = 2;
        cNote = 3;
    }
    // Without a glossary column each row depends on the default, so an empty default stops the
    // plan before any row is read.
    if (defaultGlossary.isEmpty() && cGlossary < 0) {
        out.stop = LexCsvPlan::Stop::noGlossary;
        return out;
    }
    out.rows.reserve(lines.size());
    // Starts past the header if there is one; otherwise the first line is a row too.
    for (qsizetype i = out.header ? 1 : 0; i < lines.size(); ++i) {
        const QStringList cells = _csvSplit(lines[i], out.separator);
        const QString term = cellAt(cells, cTerm);
        const QString value = cellAt(cells, cValue);
        if (term.isEmpty() || value.isEmpty()) {
            ++out.skipped;
            continue;
        }
        const QString glossary = cellAt(cells, cGlossary);
        // An empty glossary cell takes the default, so one table can mix named and default
        // glossaries.
        out.rows << LexImportRow{glossary.isEmpty() ? defaultGlossary : glossary, term, value, cellAt(cells, cNote)};
    }
    // There were lines but each lacked a term or a value; `skipped` still tells how many.
    if (out.rows.isEmpty()) out.stop = LexCsvPlan::Stop::nothing;
    return out;
}

} // namespace zelvora
