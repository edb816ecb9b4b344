// The contacts CSV reader over any text, and the round trip of what it read: every contact the
// rows give is written by our writer and read back into the same fields.
#include "support/fuzz_support.h"

#include "services/contacts/contacts_csv.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<QStringList> rows = ContactsCsv::_parseCsv(text);
    for (const QStringList& row : rows)
        if (std::all_of(row.cbegin(), row.cend(), [](const QString& c) { return c.isEmpty(); })) __builtin_trap();
    // Fed in pieces, as a file is read, the text gives the same rows; the piece size comes from the input.
    const qsizetype piece = size > 0 ? data[0] % 7 + 1 : 1;
    QList<QStringList> pieced;
    ContactsCsv::RowReader reader([&pieced](QStringList&& row) { pieced << std::move(row); });
    for (qsizetype at = 0; at < text.size(); at += piece) reader.feed(QStringView(text).mid(at, piece));
    reader.finish();
    if (pieced != rows) __builtin_trap();
    const QList<Contact> read = ContactsCsv::contactsFromRows(rows);
    const QList<Contact> back = ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(ContactsCsv::_buildCsv(read)));
    if (back.size() != read.size()) __builtin_trap();
    for (qsizetype i = 0; i < read.size(); ++i) {
        // Notes lose their line feeds on the way out; everything else comes back as it was.
        QString note = read[i].note;
        note.replace(u'\n', u' ');
        const Contact& a = read[i];
        const Contact& b = back[i];
        if (a.displayName != b.displayName || a.englishName != b.englishName || a.organization != b.organization ||
            a.country != b.country || a.kakaoId != b.kakaoId || a.emails != b.emails || a.phones != b.phones)
            __builtin_trap();
        if (note.trimmed() != b.note) __builtin_trap();
    }
    return 0;
}
