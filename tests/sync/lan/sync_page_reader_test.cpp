/*
 * Checks that two ways of reading a pull page agree: readDirect, which takes just the exact text a
 * node writes, and readDocument, which parses the page as a JSON document. Pages come from a real
 * store, from a seeded generator and from a table of hand-written variants; pullText wraps the
 * changes and expectSamePage compares the results. For the variants readDirect has to give
 * nothing, and read has to end as the document does, with the same page or the same fault. The
 * last tests take doubles beyond 64-bit integers from one store into another and open a sealed
 * page under its key and context.
 */
#include "sync/store/sync_store_fixture.h"

#include "services/sync/lan/sync_page_reader.h"
#include "services/sync/lan/sync_wire_text.h"
#include "services/sync/sync_crypto.h"
#include "support/same_sync_page.h"

#include <QRandomGenerator>
#include <cstdlib>
#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The answer's text around a page's changes, as the node's pull writes it.
std::string pullText(const std::string& changes, qint64 upto, bool more) {
    // `changes` has to be a finished JSON list already, since it is pasted in unescaped. With
    // "[]", 1 and false the result is {"changes":[],"upto":1,"more":false}. The member order and
    // the lack of spaces matter: the table of other forms below shows readDirect giving nothing
    // for either change.
    std::string out = "{\"changes\":" + changes + ",\"upto\":";
    SyncWireText::appendInt(out, upto);
    out += more ? ",\"more\":true}" : ",\"more\":false}";
    return out;
}

// The size is passed along, so the copy does not stop at a zero byte as one made from a bare char
// pointer would.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// The ASSERT leaves just this helper, not the test that called it, so a loop over pages goes on to
// its next page after a mismatch. The label is what tells the failing page apart.
void expectSamePage(const SyncPage& direct, const SyncPage& document, const std::string& label) {
    ASSERT_EQ(direct.changes.size(), document.changes.size()) << label;
    EXPECT_TRUE(sameSyncPage(direct, document)) << label;
}

// Pages a node's store writes: texts with quotes, controls, Hangul and bytes SQLite keeps, whole
// and real numbers, nulls, file tokens and deletes, in pages of several sizes.
TEST(SyncPageReader, ANodesPagesAreReadStraightIntoTheChangesTheDocumentMakes) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    Database& sql = a.sql();
    // These are ordinary C++ literals, so \n, \t, \r, \f and \b reach SQLite as real control
    // characters and '\\' as one backslash. char() adds those that are awkward to type: 1 and 31
    // are controls, 127 lies just past them, and 55295 is U+D7FF, the last code point before the
    // surrogates.
    sql.exec(QStringLiteral("INSERT INTO contacts (id, display_name, note, photo_path) VALUES "
                            "('c1', 'Hannah \"H\" Lee', 'line one\nline two\ttab\r\f\b', '/home/u/me.jpg'), "
                            "('c2', '김하나', char(1) || 'x' || char(31) || '\\' || char(127), ''), "
                            "('c3', '', '😀 é € 힣 ' || char(55295), 'x')"));
    // 1.25e18 is a whole number still below 2^63, about 9.22e18, and 2.5e-300 needs a negative
    // exponent. Amounts beyond 2^63 have their own test below.
    sql.exec(QStringLiteral("INSERT INTO finance_entries (id, amount, receipts_json) VALUES "
                            "('f1', 1.5, '[\"/r/a.png\",\"\"]'), ('f2', 3, '[]'), ('f3', -0.0, 'x'), ('f4', 1.25e18, ''), ('f5', 2.5e-300, '')"));
    // The two ends of the signed 64-bit range stand here in a column of the row. As the time of a
    // change itself the same two numbers are not read directly, as the cases of times at a bound
    // show.
    sql.exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key, note, ts) VALUES ('h1', '', -42), ('h2', 'x', 0), "
                            "('h3', '', 9223372036854775807), ('h4', '', -9223372036854775808)"));
    // The cast relabels the blob as text without checking it, so 'odd' is stored as text that ends
    // in a stray continuation byte and is not valid UTF-8. The other two values stay blobs, one of
    // them with a zero byte.
    sql.exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('odd', CAST(X'efbfbe80' AS TEXT)), "
                            "('blob', X'00ff41'), ('ascii', X'616263')"));
    sql.exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c3'"));
    // The note grows with i, from an empty text at 0 to 273 Hangul characters at 39, which is 819
    // bytes in UTF-8. The names carry quotes, so escapes and multi-byte characters meet in one
    // text.
    for (int i = 0; i < 40; ++i)
        sql.exec(QStringLiteral("INSERT INTO contacts (id, display_name, note) VALUES (?, ?, ?)"),
                 {QStringLiteral("m%1").arg(i), QStringLiteral("이름 %1 \"별명\"").arg(i), QString(i * 7, QChar(u'가' + i))});
    // A limit of 1 cuts the log into the smallest pages, and 300 equals the bound given to the
    // readers below, so a full page must still be accepted.
    for (const int limit : {1, 3, 300}) {
        SyncPageOptions o;
        o.limit = limit;
        qint64 since = 0;
        // The walk ends when `more` is false. The bound of 100 keeps the test from running forever
        // should `more` stay true.
        for (int pageNo = 0; pageNo < 100; ++pageNo) {
            const SyncPageText page = a.store->changesTextSince(since, o);
            const std::string text = pullText(page.changes, page.upto, page.more);
            const std::string label = "limit " + std::to_string(limit) + " page " + std::to_string(pageNo);
            // An empty result would mean that the direct reader did not recognise the node's own
            // text. It has to stop the test, because the page is dereferenced next.
            const std::optional<SyncPage> direct = SyncPageReader::readDirect(text, 300);
            ASSERT_TRUE(direct) << label << ": " << text;
            expectSamePage(*direct, SyncPageReader::readDocument(bytes(text), 300), label);
            // The end of this page is the start of the next; without this step each round would
            // read the first page again.
            since = page.upto;
            if (!page.more) break;
        }
    }
}

// Generated pages of the node's form, over every escape, sequence and number kind it writes.
TEST(SyncPageReader, GeneratedPagesMatchTheDocument) {
    // A fixed seed makes the same 200 pages on each run, so a failure can be repeated.
    QRandomGenerator rng(52);
    // Each piece is a complete UTF-8 sequence, so any chain of them is valid too. The three bytes
    // \xED\x9F\xBF are U+D7FF, right below the surrogates. A zero character could not stand here,
    // as the pieces are appended as C strings.
    const char* const pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "\x01", "\x1f", "\x7f", "/", "é", "가", "힣", "\xED\x9F\xBF", "😀", "€"};
    const auto text = [&] {
        std::string s;
        // Takes 0 to 19 pieces, so empty texts turn up as well.
        for (int i = int(rng.bounded(20)); i > 0; --i) s += pieces[rng.bounded(int(std::size(pieces)))];
        return s;
    };
    for (int doc = 0; doc < 200; ++doc) {
        std::string changes = "[";
        const int count = int(rng.bounded(12));
        for (int i = 0; i < count; ++i) {
            if (i) changes += ',';
            changes += "{\"t\":";
            SyncWireText::appendString(changes, rng.bounded(2) ? "contacts" : text());
            changes += ",\"r\":";
            SyncWireText::appendString(changes, text());
            changes += ",\"o\":";
            SyncWireText::appendString(changes, rng.bounded(4) ? "u" : "d");
            changes += ",\"ts\":";
            // The shift is 1 to 63 bits, which spreads the times over all lengths: a shift of 1
            // leaves up to 2^63 - 1, a shift of 63 leaves 0 or 1. Because at least one bit goes,
            // the value is never negative and -ts below cannot overflow.
            const qint64 ts = qint64(rng.generate64() >> (1 + rng.bounded(63)));
            SyncWireText::appendInt(changes, rng.bounded(2) ? ts : -ts);
            changes += ",\"g\":";
            SyncWireText::appendString(changes, text());
            // About one change in three has no row at all. This is drawn apart from "o", so
            // updates without a row and deletes with one both occur.
            if (rng.bounded(3)) {
                changes += ",\"row\":{";
                // Zero cells are possible and give an empty row, {}.
                const int cells = int(rng.bounded(6));
                for (int c = 0; c < cells; ++c) {
                    if (c) changes += ',';
                    // The index keeps the names in one row distinct whatever random text follows,
                    // as it is a single digit from 0 to 4. A repeated column is a form the direct
                    // reader leaves to the document.
                    SyncWireText::appendString(changes, "col" + std::to_string(c) + text());
                    changes += ':';
                    // Draws 3 and 4 both land in the default, so a text is twice as likely as each
                    // other kind.
                    switch (rng.bounded(5)) {
                    // The cast keeps all 64 bits, so about half of these are negative.
                    case 0: SyncWireText::appendInt(changes, qint64(rng.generate64())); break;
                    // The factor runs from -0.5 to 0.5 and the power from 10^-20 to 10^19, so no
                    // value is larger than 5e18 in size and all stay within the signed 64-bit
                    // range.
                    case 1: SyncWireText::appendReal(changes, (rng.generateDouble() - 0.5) * std::pow(10.0, int(rng.bounded(40)) - 20)); break;
                    case 2: changes += "null"; break;
                    default: SyncWireText::appendString(changes, text());
                    }
                }
                changes += '}';
            }
            changes += '}';
        }
        changes += ']';
        const std::string page = pullText(changes, qint64(rng.bounded(1000000)), rng.bounded(2));
        // The outcome holds either a page or the text of a fault, so a page the document refuses
        // can be compared without ending the test.
        const PageOutcome document = pageOutcomeOf([&] { return SyncPageReader::readDocument(bytes(page), 300); });
        const std::optional<SyncPage> direct = SyncPageReader::readDirect(page, 300);
        // A generated time at a bound is one the document refuses; every other page is read straight.
        if (!document.page) {
            // The direct reader may not accept what the document refuses, or the result would
            // depend on which of the two read the page.
            EXPECT_FALSE(direct) << page;
            continue;
        }
        ASSERT_TRUE(direct) << page;
        expectSamePage(*direct, *document.page, "doc " + std::to_string(doc));
    }
}

// Anything but the node's exact form is the document's to read: the same page, or the same fault.
TEST(SyncPageReader, OtherFormsAreLeftToTheDocumentAndGiveItsPageOrItsFault) {
    // A change that is valid in itself, so the list built from it can fail for its length alone.
    const std::string change = R"({"t":"contacts","r":"c1","o":"u","ts":5,"g":"dA","row":{"id":"c1","n":2}})";
    std::string full = "[";
    // 301 copies are one more than the bound of 300 passed to the readers.
    for (int i = 0; i < 301; ++i) full += (i ? "," : "") + change;
    full += "]";
    // New cases belong at the end: the checks after the loop pick "spaces", "no JSON" and "over
    // 300 changes" by their places 0, 10 and 12.
    const struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"spaces", R"({ "changes": [], "upto": 1, "more": false })"},
        {"members in another order", R"({"upto":1,"changes":[],"more":false})"},
        {"no more", R"({"changes":[],"upto":1})"},
        {"more not a boolean", R"({"changes":[],"upto":1,"more":1})"},
        {"a fraction for upto", R"({"changes":[],"upto":1.5,"more":false})"},
        {"upto past 64 bits", R"({"changes":[],"upto":18446744073709551616,"more":false})"},
        {"a member more", R"({"changes":[],"upto":1,"more":false,"x":1})"},
        {"text after the page", R"({"changes":[],"upto":1,"more":false} )"},
        {"cut short", R"({"changes":[{"t":"contacts","r":"c1")"},
        {"no object", R"([1,2])"},
        {"no JSON", "not json"},
        {"changes not a list", R"({"changes":{},"upto":1,"more":false})"},
        {"over 300 changes", "{\"changes\":" + full + ",\"upto\":1,\"more\":false}"},
        {"an escaped slash", R"({"changes":[{"t":"a\/b","r":"1","o":"u","ts":1,"g":"d"}],"upto":1,"more":false})"},
        {"an escape past the controls", R"({"changes":[{"t":"\u00e9\uD55C","r":"1","o":"u","ts":1,"g":"d"}],"upto":1,"more":false})"},
        {"a capital escape", R"({"changes":[{"t":"\u001F","r":"1","o":"u","ts":1,"g":"d"}],"upto":1,"more":false})"},
        {"a lone surrogate", R"({"changes":[{"t":"\uD800","r":"1","o":"u","ts":1,"g":"d"}],"upto":1,"more":false})"},
        {"a raw control", "{\"changes\":[{\"t\":\"a\tb\",\"r\":\"1\",\"o\":\"u\",\"ts\":1,\"g\":\"d\"}],\"upto\":1,\"more\":false}"},
        {"bytes no UTF-8", "{\"changes\":[{\"t\":\"a\xC0\x80\",\"r\":\"1\",\"o\":\"u\",\"ts\":1,\"g\":\"d\"}],\"upto\":1,\"more\":false}"},
        {"a row of null", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","row":null}],"upto":1,"more":false})"},
        {"a row not an object", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","row":[1]}],"upto":1,"more":false})"},
        {"a change member more", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","seq":4}],"upto":1,"more":false})"},
        {"a change without its origin", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1}],"upto":1,"more":false})"},
        {"a numeric table", R"({"changes":[{"t":1,"r":"1","o":"u","ts":1,"g":"d"}],"upto":1,"more":false})"},
        {"a time as a fraction", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1.75,"g":"d"}],"upto":1,"more":false})"},
        {"a time at the top bound", R"({"changes":[{"t":"a","r":"1","o":"u","ts":9223372036854775807,"g":"d"}],"upto":1,"more":false})"},
        {"a time at the low bound", R"({"changes":[{"t":"a","r":"1","o":"u","ts":-9223372036854775808,"g":"d"}],"upto":1,"more":false})"},
        {"a time as text", R"({"changes":[{"t":"a","r":"1","o":"u","ts":"1","g":"d"}],"upto":1,"more":false})"},
        {"a leading zero", R"({"changes":[{"t":"a","r":"1","o":"u","ts":01,"g":"d"}],"upto":1,"more":false})"},
        {"a repeated column", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","row":{"x":1,"y":2,"x":3}}],"upto":1,"more":false})"},
        {"a true cell", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","row":{"x":true}}],"upto":1,"more":false})"},
        {"a nested cell", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1,"g":"d","row":{"x":{"y":[1]}}}],"upto":1,"more":false})"},
        {"a time past 64 bits", R"({"changes":[{"t":"a","r":"1","o":"u","ts":9223372036854775808,"g":"d"}],"upto":1,"more":false})"},
        {"a time of 1e300", R"({"changes":[{"t":"a","r":"1","o":"u","ts":1e300,"g":"d"}],"upto":1,"more":false})"},
        {"upto of 1e300", R"({"changes":[],"upto":1e300,"more":false})"},
    };
    for (const Case& c : cases) {
        // The direct reader answers with an empty result here and does not throw, even for broken
        // JSON; naming the fault is left to the document.
        EXPECT_FALSE(SyncPageReader::readDirect(c.text, 300)) << c.label;
        const PageOutcome read = pageOutcomeOf([&] { return SyncPageReader::read(bytes(c.text), 300); });
        const PageOutcome document = pageOutcomeOf([&] { return SyncPageReader::readDocument(bytes(c.text), 300); });
        EXPECT_EQ(read.fault, document.fault) << c.label;
        // Both must have a page or both must lack one before either is dereferenced.
        ASSERT_EQ(read.page.has_value(), document.page.has_value()) << c.label;
        if (read.page) expectSamePage(*read.page, *document.page, c.label);
    }
    // The pages the document takes among them are taken, the faults keep the words they had.
    EXPECT_TRUE(SyncPageReader::read(bytes(cases[0].text), 300).changes.isEmpty());
    // Place 12 is the list of 301 changes.
    EXPECT_EQ(pageOutcomeOf([&] { return SyncPageReader::read(bytes(cases[12].text), 300); }).fault,
              "pull page over 300 changes");
    // Place 10 is the text that is not JSON.
    EXPECT_EQ(pageOutcomeOf([&] { return SyncPageReader::read(bytes(cases[10].text), 300); }).fault,
              "sealed payload: not UTF-8 JSON");
}

// A real number past the 64-bit range in a row (an amount of 1e300) is read as the double it is, by
// both readers alike, and the page is applied: refused, it would hold the pull on that page.
TEST(SyncPageReader, RealNumbersPastTheWholeRangeAreReadAndApplied) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    // 9223372036854775808.0 is 2^63, one above the largest signed 64-bit integer, and 9.3e18 lies
    // a little beyond it. The last amount is the largest finite double.
    const double amounts[] = {1e300, -1e300, 9.3e18, -9.3e18, 9223372036854775808.0, 1.7976931348623157e308};
    for (int i = 0; i < int(std::size(amounts)); ++i)
        a.sql().exec(QStringLiteral("INSERT INTO finance_entries (id, amount) VALUES (?, ?)"),
                     {QStringLiteral("f%1").arg(i), amounts[i]});
    SyncPageOptions o;
    o.limit = 300;
    const SyncPageText text = a.store->changesTextSince(0, o);
    const std::string page = pullText(text.changes, text.upto, text.more);
    const std::optional<SyncPage> direct = SyncPageReader::readDirect(page, 300);
    ASSERT_TRUE(direct) << page;
    expectSamePage(*direct, SyncPageReader::readDocument(bytes(page), 300), "amounts");
    const SyncPage read = SyncPageReader::read(bytes(page), 300);
    // One change for each inserted row, all on this one page, so the apply below covers every
    // amount.
    ASSERT_EQ(read.changes.size(), qsizetype(std::size(amounts)));
    EXPECT_EQ(read.upto, text.upto);
    const SyncApplyResult applied = b.store->applyNow(read.changes, true);
    EXPECT_EQ(applied.applied, int(std::size(amounts)));
    // Compared without a tolerance: the amount must come through text, reader and second store as
    // exactly the same double.
    for (int i = 0; i < int(std::size(amounts)); ++i)
        EXPECT_EQ(b.sql().scalar(QStringLiteral("SELECT amount FROM finance_entries WHERE id = ?"), {QStringLiteral("f%1").arg(i)}).toDouble(),
                  amounts[i])
            << i;

    // Other writings of such numbers: both readers give the same doubles.
    for (const char* cell : {"1e300", "-1e300", "9.3e18", "1e19", "-9.3E+18", "9223372036854775808", "18446744073709551616",
                             "-9223372036854775809"}) {
        // The cell is pasted in as written, so forms the node's store need not produce are covered
        // too: a capital E, a plus sign and whole digits without point or exponent. The first }}
        // closes the row and its change.
        const std::string one = std::string(R"({"changes":[{"t":"finance_entries","r":"g","o":"u","ts":3,"g":"dA","row":{"id":"g","amount":)") +
                                cell + "}}],\"upto\":4,\"more\":false}";
        const std::optional<SyncPage> straight = SyncPageReader::readDirect(one, 300);
        ASSERT_TRUE(straight) << cell;
        const SyncPage document = SyncPageReader::readDocument(bytes(one), 300);
        expectSamePage(*straight, document, cell);
        const Json& amount = document.changes[0].row->at("amount");
        // Only "a number" is asked, not which kind: 9223372036854775808 still fits an unsigned
        // 64-bit integer in nlohmann's parser, while 18446744073709551616 becomes a double.
        ASSERT_TRUE(amount.is_number()) << cell;
        EXPECT_EQ(amount.get<double>(), std::strtod(cell, nullptr)) << cell;
    }
}

// The context is authenticated together with the page, so a sealed page cannot be opened as the
// answer to another request.
TEST(SyncPageReader, ASealedPageOpensOnlyUnderItsKeyAndContext) {
    const QByteArray key = SyncCrypto::randomBytes(32);
    const std::string text = pullText(R"([{"t":"contacts","r":"c1","o":"d","ts":7,"g":"dA"}])", 9, true);
    const QByteArray ad = QByteArrayLiteral("v1|/v1/pull|s|token|3");
    // The ordered JSON type keeps changes, upto and more in the order they were parsed. The
    // library's default type would sort them by name and put more before upto.
    const std::string sealed = SyncCrypto::sealNow(key, Json::parse(text), ad).toStdString();
    const SyncPage page = SyncPageReader::openNow(key, sealed, ad, 300);
    ASSERT_EQ(page.changes.size(), 1);
    EXPECT_EQ(page.changes[0].rid, QStringLiteral("c1"));
    EXPECT_EQ(page.upto, 9);
    EXPECT_TRUE(page.more);
    // Only the last field of the context differs, 4 in place of 3, and that is enough for the
    // opening to fail.
    EXPECT_THROW(SyncPageReader::openNow(key, sealed, QByteArrayLiteral("v1|/v1/pull|s|token|4"), 300), SyncCryptoError);
    EXPECT_THROW(SyncPageReader::openNow(SyncCrypto::randomBytes(32), sealed, ad, 300), SyncCryptoError);
    // Text that cannot be decoded ends in the same exception type as a wrong key, so a caller has
    // one kind to catch.
    EXPECT_THROW(SyncPageReader::openNow(key, "not base64!", ad, 300), SyncCryptoError);
}

} // namespace
} // namespace zelvora::test
