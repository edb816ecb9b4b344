/*
 * Writes contacts as CSV text and reads such text, or another program's, back into contacts.
 * Reading goes from readFile through RowReader, which splits text into rows and may be fed in
 * pieces, then columnsOf matches the header row to known names and contactOf turns each later row
 * into a contact. _buildCsv and escape share csvAppend, whose quoting and formula guard are undone
 * by RowReader and contactOf, so both sides must change together. Failures to read or write a file
 * are raised as StateError.
 */
#include "services/contacts/contacts_csv.h"

#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/state_error.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>

namespace zelvora {

namespace {

// Spreadsheets take a cell that starts with one of these for a formula.
bool csvFormulaLead(QChar c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// Leading and trailing white space, the byte-order mark included.
QString csvTrim(const QString& s) {
    // With the byte-order mark trimmed, a first header cell that still carries it matches its
    // name.
    qsizetype a = 0, b = s.size();
    const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.mid(a, b - a);
}

// The order must match the lists in csvHeaderNames, since both are reached by the same number;
// csvFields is the count and stays last.
enum CsvField { csvName, csvEnglish, csvOrg, csvCountry, csvKakao, csvEmail, csvPhone, csvNote, csvFields };

const std::array<QStringList, csvFields>& csvHeaderNames() {
    // The names are written in lower case because columnsOf lowers the header before comparing.
    // Within a list the earlier name is preferred.
    static const std::array<QStringList, csvFields> names = {
        QStringList{QStringLiteral("name"), QStringLiteral("display name"), QStringLiteral("표시 이름"), QStringLiteral("이름")},
        QStringList{QStringLiteral("english name"), QStringLiteral("영문 이름"), QStringLiteral("english")},
        QStringList{QStringLiteral("tavir community"), QStringLiteral("타비르 공동체"), QStringLiteral("organization"),
                    QStringLiteral("소속"), QStringLiteral("org")},
        QStringList{QStringLiteral("country"), QStringLiteral("국가")},
        QStringList{QStringLiteral("kakao"), QStringLiteral("kakaotalk"), QStringLiteral("카카오톡"), QStringLiteral("카카오")},
        QStringList{QStringLiteral("email"), QStringLiteral("이메일"), QStringLiteral("e-mail")},
        QStringList{QStringLiteral("phone"), QStringLiteral("전화"), QStringLiteral("tel"), QStringLiteral("mobile")},
        QStringList{QStringLiteral("note"), QStringLiteral("메모"), QStringLiteral("notes")},
    };
    return names;
}

} // namespace

namespace {

// The value as written, appended in one pass.
void csvAppend(QString& out, const QString& value) {
    // A leading apostrophe makes a spreadsheet show the value as text. It goes inside the quotes:
    // =1,2 is written as "'=1,2", and +82 10 as '+82 10.
    const bool guard = !value.isEmpty() && csvFormulaLead(value.front());
    bool quote = false;
    for (const QChar c : value)
        if (c == u',' || c == u'\t' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    if (quote) out += u'"';
    if (guard) out += u'\'';
    if (!quote) {
        out += value;
        return;
    }
    for (const QChar c : value) {
        // A quote inside a quoted value is doubled, so a"b is written as "a""b".
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
}

} // namespace

QString ContactsCsv::escape(const QString& value) {
    QString out;
    csvAppend(out, value);
    return out;
}

QString ContactsCsv::_buildCsv(const QList<Contact>& contacts) {
    QString out = kHeader + u'\n';
    out.reserve(qsizetype(contacts.size()) * 96 + out.size());
    QString note;
    for (const Contact& c : contacts) {
        note = c.note;
        // Line feeds in a note become spaces, which keeps them from spreading a contact over
        // several lines.
        note.replace(u'\n', u' ');
        // Only the first e-mail and the first phone are written. A null pointer leaves its cell
        // empty but still gets its comma, so later columns keep their places.
        const QString* values[] = {&c.displayName, &c.englishName, &c.organization, &c.country, &c.kakaoId,
                                   c.emails.isEmpty() ? nullptr : &c.emails.first().value,
                                   c.phones.isEmpty() ? nullptr : &c.phones.first().value, &note};
        for (int i = 0; i < 8; ++i) {
            if (i > 0) out += u',';
            if (values[i]) csvAppend(out, *values[i]);
        }
        out += u'\n';
    }
    return out;
}

void ContactsCsv::RowReader::_endCell() {
    // The length has to be taken before the cell is moved out.
    _longest = std::max(_longest, _cell.size());
    _cells << std::move(_cell);
    _cell = QString();
}

void ContactsCsv::RowReader::_endRow() {
    _endCell();
    // A row of empty cells is a blank line; a cell of spaces is not empty.
    const qsizetype width = _cells.size();
    if (std::any_of(_cells.cbegin(), _cells.cend(), [](const QString& c) { return !c.isEmpty(); })) _row(std::move(_cells));
    _cells = QStringList();
    // The next row is likely as wide as this one, so its room is made at once.
    _cells.reserve(width);
}

void ContactsCsv::RowReader::feed(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (n == 0) return;
    // A line end split between two pieces, CR in one and LF in the next, must count once; the LF
    // is skipped here.
    if (_crEnding) {
        _crEnding = false;
        if (text[0] == u'\n') i = 1;
    }
    // The last piece ended on a quote inside a quoted cell, and only this piece's first character
    // tells what it was: another quote makes it a doubled one, anything else means it closed the
    // cell.
    if (_quoteEnding) {
        _quoteEnding = false;
        if (text[0] == u'"') {
            _cell += u'"';
            i = 1;
        } else {
            _quoted = false;
        }
    }
    // Plain runs go into the cell whole: a character at a time cost more than the rest of the read.
    while (i < n) {
        // Inside quotes just the quote character matters; commas, tabs and line ends belong to the
        // cell.
        if (_quoted) {
            qsizetype end = i;
            while (end < n && text[end] != u'"') ++end;
            _cell += text.mid(i, end - i);
            if (end == n) break;
            i = end;
            if (i + 1 == n) {
                _quoteEnding = true;
            } else if (text[i + 1] == u'"') {
                _cell += u'"';
                ++i;
            } else {
                _quoted = false;
            }
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n) {
            const char16_t c = text[end].unicode();
            if (c == u'"' || c == u',' || c == u'\t' || c == u'\n' || c == u'\r') break;
            ++end;
        }
        _cell += text.mid(i, end - i);
        if (end == n) break;
        i = end;
        const QChar c = text[i];
        if (c == u'"') {
            // A quote opens a quoted stretch even in the middle of a cell, so ab"c,d" reads as
            // abc,d.
            _quoted = true;
        } else if (c == u',' || c == u'\t') {
            _endCell();
        } else {
            // CR, LF and CR LF each end one row. A CR at the very end of the piece is noted for
            // the next call.
            if (c == u'\r') {
                if (i + 1 == n) _crEnding = true;
                else if (text[i + 1] == u'\n') ++i;
            }
            _endRow();
        }
        ++i;
    }
}

void ContactsCsv::RowReader::finish() {
    // No further text can follow, so a quote left open to either reading was the closing one.
    if (_quoteEnding) _quoted = false;
    _quoteEnding = _crEnding = false;
    // Hands over a last row without a line end. Text that did end with one leaves nothing here and
    // adds no extra row; "a," still gives two cells.
    if (!_cell.isEmpty() || !_cells.isEmpty()) _endRow();
}

QList<QStringList> ContactsCsv::_parseCsv(const QString& text) {
    QList<QStringList> rows;
    RowReader reader([&rows](QStringList&& row) { rows << std::move(row); });
    reader.feed(text);
    reader.finish();
    return rows;
}

ContactsCsv::Columns ContactsCsv::columnsOf(const QStringList& headerRow) {
    QStringList header;
    for (const QString& h : headerRow) header << csvTrim(h).toLower();
    Columns column;
    for (int f = 0; f < csvFields; ++f) {
        // -1 marks a field the file has no column for. The names are tried in their listed order,
        // so with both "display name" and "name" in the header, "name" is used wherever it stands.
        column[f] = -1;
        for (const QString& name : csvHeaderNames()[f]) {
            column[f] = header.indexOf(name);
            if (column[f] >= 0) break;
        }
    }
    return column;
}

std::optional<Contact> ContactsCsv::contactOf(const QStringList& row, const Columns& column) {
    std::array<QString, csvFields> v;
    for (int f = 0; f < csvFields; ++f) {
        // A row may be shorter than the header; the fields it lacks stay empty.
        if (column[f] < 0 || column[f] >= row.size()) continue;
        // NULs go first, so that white space they stood behind is trimmed too.
        QString cell = row[column[f]];
        cell = csvTrim(cell.remove(QChar(0)));
        // Our own guard against formulas comes off; a file without it reads as it stands.
        if (cell.size() >= 2 && cell[0] == u'\'' && csvFormulaLead(cell[1])) cell.remove(0, 1);
        v[f] = cell;
    }
    // A row needs a name, an e-mail or a phone to become a contact; an organization or a note
    // alone is not enough.
    if (v[csvName].isEmpty() && v[csvEnglish].isEmpty() && v[csvEmail].isEmpty() && v[csvPhone].isEmpty()) return std::nullopt;
    Contact c;
    c.displayName = v[csvName];
    c.englishName = v[csvEnglish];
    c.organization = v[csvOrg];
    c.country = v[csvCountry];
    c.kakaoId = v[csvKakao];
    if (!v[csvEmail].isEmpty()) c.emails << ContactField{QStringLiteral("home"), v[csvEmail]};
    if (!v[csvPhone].isEmpty()) c.phones << ContactField{QStringLiteral("cell"), v[csvPhone]};
    c.note = v[csvNote];
    return c;
}

QList<Contact> ContactsCsv::contactsFromRows(const QList<QStringList>& rows) {
    QList<Contact> out;
    // The first row is taken as the header, so a single row holds no contacts.
    if (rows.size() < 2) return out;
    const Columns columns = columnsOf(rows.first());
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (std::optional<Contact> c = contactOf(rows[r], columns)) out << std::move(*c);
    return out;
}

QString ContactsCsv::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(file.errorString());
    const QByteArray bytes = readCapped(file, kMaxFileBytes);
    if (bytes.size() > kMaxFileBytes) throw StateError(L10nService::instance().tr(QStringLiteral("contactsCsvTooLarge")));
    // Stateless makes a character cut off at the end of the file count as an error instead of
    // being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The decoding happens in the assignment above, so the error can be asked for only after it.
    if (decoder.hasError()) throw StateError(L10nService::instance().tr(QStringLiteral("contactsCsvNotUtf8")));
    return text;
}

void ContactsCsv::writeFile(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure on
    // the way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw StateError(path + QStringLiteral(": ") + file.errorString());
}

} // namespace zelvora
