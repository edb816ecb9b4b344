/*
 * Checks the CSV code from both ends: small texts go straight through escape, _parseCsv and
 * contactsFromRows, and whole files go through Python's reader and writer as a second opinion.
 * Contacts are flattened by fields() into eight strings, so that expected results can be written
 * as plain lists. The path under test is readFile, then _parseCsv, then contactsFromRows, with
 * _buildCsv and writeFile for the way back.
 */
#include "contacts/contact_window_fixture.h"

#include "services/contacts/contacts_csv.h"
#include "util/state_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace zelvora::test {
namespace {

class ContactsCsvTest : public Ct3Fixture {
  protected:
    static QByteArray runPython(const QStringList& args) {
        QProcess p;
        p.start(python(), QStringList{sourceDir() + QStringLiteral("/tests/contacts/csv_python.py")} + args);
        // Starting is limited to a minute, but the script itself may run as long as it needs. A
        // failure is recorded here and empty output returned, so callers go on with no rows.
        if (!p.waitForStarted(60000) || !p.waitForFinished(-1) || p.exitCode() != 0) {
            ADD_FAILURE() << "python csv failed: " << p.readAllStandardError().toStdString();
            return {};
        }
        return p.readAllStandardOutput();
    }
    static QList<QStringList> pythonRows(const QString& file) {
        QList<QStringList> out;
        // The script prints one JSON array of rows, each an array of strings. Empty output parses
        // to an empty array, so callers check the row count before indexing.
        for (const QJsonValue& row : QJsonDocument::fromJson(runPython({QStringLiteral("read"), file})).array()) {
            QStringList cells;
            for (const QJsonValue& c : row.toArray()) cells << c.toString();
            out << cells;
        }
        return out;
    }
    // The order here is the order of every expected list in this file: name, English name,
    // organisation, country, kakao, e-mail, phone, note. Only the first e-mail and phone count,
    // written as "type:value", and a missing one gives an empty string without the colon.
    static QStringList fields(const Contact& c) {
        return {c.displayName, c.englishName, c.organization, c.country, c.kakaoId,
                c.emails.isEmpty() ? QString() : c.emails.first().type + u':' + c.emails.first().value,
                c.phones.isEmpty() ? QString() : c.phones.first().type + u':' + c.phones.first().value, c.note};
    }
    // An empty result means the file was read. Only StateError is caught, so another exception
    // type fails the test.
    static QString csvError(const QString& file) {
        try {
            ContactsCsv::readFile(file);
        } catch (const StateError& e) {
            return e.message();
        }
        return {};
    }
};

// A comma, quote, line break or tab forces quotes, with inner quotes doubled. A leading =, +, - or
// @ gets an apostrophe, which goes on before the quoting: =a,b is written as "'=a,b". A value that
// already starts with an apostrophe gets no second one.
TEST_F(ContactsCsvTest, ValuesAreQuotedOnlyWhereTheyMustAndFormulasAreDefused) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"tab\there", "\"tab\there\""},
        {"=1+2", "'=1+2"},
        {"+82 10-1234-5678", "'+82 10-1234-5678"},
        {"-x", "'-x"},
        {"@me", "'@me"},
        {"=a,b", "\"'=a,b\""},
        {"'=kept", "'=kept"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ContactsCsv::escape(QString::fromUtf8(c.value)), QString::fromUtf8(c.written)) << c.value;

    // escape() would keep a line break inside quotes, but _buildCsv turns the one in a note into a
    // space first, so each contact stays on one line. Seven commas make the eight columns.
    Contact noted = mk({}, "Ann");
    noted.note = QStringLiteral("first\nsecond");
    EXPECT_EQ(ContactsCsv::_buildCsv({noted}), ContactsCsv::kHeader + QStringLiteral("\nAnn,,,,,,,first second\n"));
}

// Commas and tabs both separate, and \n, \r\n and a lone \r all end a row. A quote in mid-cell
// also opens quoting, so ab"c,d"e is the single cell abc,de. Rows with nothing but empty cells
// vanish, yet a row of two spaces is kept. An unclosed quote runs to the end of the text.
TEST_F(ContactsCsvTest, TheParserSplitsRowsCellsAndQuotes) {
    const struct {
        const char* text;
        QList<QStringList> rows;
    } cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc\rd", {{"a", "b"}, {"c"}, {"d"}}},
        {"a\tb,c", {{"a", "b", "c"}}},
        {"\"x,\ny\"\"z\",w", {{"x,\ny\"z", "w"}}},
        {"ab\"c,d\"e", {{"abc,de"}}},
        {"\n\n,,\n  \n", {{"  "}}},
        {"\"unbalanced,rest\nof it", {{"unbalanced,rest\nof it"}}},
        {"end\"", {{"end"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ContactsCsv::_parseCsv(QString::fromUtf8(c.text)), c.rows) << c.text;
}

// Columns are found by header name, so a missing column leaves its field empty, and so does a row
// shorter than the header. A row needs more than a note to become a contact: an e-mail alone is
// enough.
TEST_F(ContactsCsvTest, HeadersPickTheirColumnsInAnyOrder) {
    const struct {
        const char* name;
        const char* text;
        QList<QStringList> contacts;
        int size = -1; // for text holding a NUL
    } cases[] = {
        {"Korean name and e-mail only", "이름,이메일\n김하나,hana@x.org\n,only@x.org\n",
         {{"김하나", "", "", "", "", "home:hana@x.org", "", ""}, {"", "", "", "", "", "home:only@x.org", "", ""}}},
        {"Name wins over 이름 in either order", "이름,Name\n이,Lee\n", {{"Lee", "", "", "", "", "", "", ""}}},
        {"a BOM before the first header", "\xEF\xBB\xBFName,Phone\nAra,010-1234-5678\n", {{"Ara", "", "", "", "", "", "cell:010-1234-5678", ""}}},
        {"a row with only a note is skipped", "Name,Note\n,just a note\n", {}},
        {"a header that matches nothing", "foo,bar\nx,y\n", {}},
        {"our apostrophe comes off, another stays", "Name,Phone,Note\n'@home,'+82 10-1111-2222,'quoted\n",
         {{"@home", "", "", "", "", "", "cell:+82 10-1111-2222", "'quoted"}}},
        {"organisation, country, kakao and cells past the row's end", "org,country,kakao,name,email\nTavir,Korea,k1,Ara\n",
         {{"Ara", "", "Tavir", "Korea", "k1", "", "", ""}}},
        {"NUL bytes are dropped", "Name\nA\0ra\n", {{"Ara", "", "", "", "", "", "", ""}}, 10},
        {"a NUL behind white space is dropped before the trim", "Name\n\"Ara\n\0\n", {{"Ara", "", "", "", "", "", "", ""}}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With size -1 the length is measured up to the first NUL, which would cut the NUL cases
        // short. They give their full length instead: "Name\n" is 5 bytes and "A\0ra\n" another 5,
        // hence 10.
        const QString text = QString::fromUtf8(c.text, c.size);
        QList<QStringList> got;
        for (const Contact& contact : ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(text))) got << fields(contact);
        EXPECT_EQ(got, c.contacts);
    }
}

TEST_F(ContactsCsvTest, PythonReadsOurFileIntoTheSameFields) {
    QList<Contact> contacts{mk({}, "Say \"hi\", Ann", {"+82 10-1234-5678"}, {"ann@x.org"}), mk({}, "=SUM(A1)"), mk({}, "김하나")};
    // A carriage return inside a note survives the trip because the cell is quoted, unlike the \n
    // that _buildCsv flattens.
    contacts[0].note = QStringLiteral("a\rb, c");
    contacts[1].englishName = QStringLiteral("@handle");
    contacts[2].organization = QStringLiteral("타비르");
    contacts[2].country = QStringLiteral("대한민국");
    contacts[2].kakaoId = QStringLiteral("-kakao");
    const QString file = path(QStringLiteral("ours.csv"));
    ContactsCsv::writeFile(file, ContactsCsv::_buildCsv(contacts));
    const QList<QStringList> rows = pythonRows(file);
    // Fatal on purpose, since the lines below index the rows: one header and three contacts make
    // 4.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].join(u','), ContactsCsv::kHeader);
    // Python sees the apostrophe before the plus sign as part of the cell. Only our own reader
    // takes it off again, as the loop below shows.
    EXPECT_EQ(rows[1], (QStringList{"Say \"hi\", Ann", "", "", "", "", "ann@x.org", "'+82 10-1234-5678", "a\rb, c"}));
    EXPECT_EQ(rows[2][0], "'=SUM(A1)") << "a spreadsheet shows it as text";

    // And we read our own file back whole.
    const QList<Contact> back = ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(ContactsCsv::readFile(file)));
    ASSERT_EQ(back.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        QStringList want = fields(contacts[i]);
        // The file carries the address but no type for it, so an address read back is always
        // "home".
        if (!contacts[i].emails.isEmpty()) want[5] = QStringLiteral("home:") + contacts[i].emails.first().value;
        EXPECT_EQ(fields(back[i]), want);
    }
}

TEST_F(ContactsCsvTest, PythonWrittenFilesBecomeContacts) {
    const QString korean = path(QStringLiteral("korean.csv"));
    runPython({QStringLiteral("write"), QStringLiteral("korean"), korean});
    QList<QStringList> got;
    for (const Contact& c : ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(ContactsCsv::readFile(korean)))) got << fields(c);
    // The note holds a line break and a comma inside one quoted cell, and both must come through.
    // Unlike export, import does not flatten the line break.
    EXPECT_EQ(got, (QList<QStringList>{{"김하나", "Hana Kim", "", "대한민국", "", "home:hana@example.org", "cell:+82 10-1234-5678", "첫 줄\n둘째 줄, 쉼표"},
                                       {"박 \"별\" 지연", "", "", "", "", "", "cell:010-9876-5432", ""}}));

    // A tab file reads like a comma file, but an unquoted comma in it is a separator too.
    const QString tabs = path(QStringLiteral("tabs.txt"));
    runPython({QStringLiteral("write"), QStringLiteral("tabs"), tabs});
    got.clear();
    for (const Contact& c : ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(ContactsCsv::readFile(tabs)))) got << fields(c);
    // The comma in the second row splits its name and moves the following cells one column to the
    // right, so Lee lands in the e-mail field and the address in the phone field.
    EXPECT_EQ(got, (QList<QStringList>{{"Ara", "", "", "", "", "home:ara@example.org", "cell:02-555-1234", ""},
                                       {"Bora", "", "", "", "", "home:Lee", "cell:bora@example.org", ""}}));
}

TEST_F(ContactsCsvTest, FilesThatAreNotUtf8OrTooLargeAreRefused) {
    // In UTF-8 the byte E9 must be followed by continuation bytes, and a line feed is not one, so
    // the text cannot be decoded.
    const QString latin = writeFile(QStringLiteral("latin.csv"), QByteArray("Name\nJos\xE9\n"));
    EXPECT_EQ(csvError(latin), l10n().tr(QStringLiteral("contactsCsvNotUtf8")));
    const QString big = path(QStringLiteral("big.csv"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name\n");
        // Growing the file by resize gives it a size one byte over the limit without writing all
        // that content.
        ASSERT_TRUE(f.resize(ContactsCsv::kMaxFileBytes + 1));
    }
    EXPECT_EQ(csvError(big), l10n().tr(QStringLiteral("contactsCsvTooLarge")));
    // The text for a missing file may depend on the system, so only its presence is checked.
    EXPECT_FALSE(csvError(path(QStringLiteral("missing.csv"))).isEmpty());
    QFile::remove(big);
}

} // namespace
} // namespace zelvora::test
