/*
 * Feeds the same cached list texts to the two readers of MailListCacheReader, read and
 * readThroughDocument, and holds both to one expected outcome. That outcome is either a list of
 * rows or a refusal of the whole text. The table covers full rows, missing and null members, wrong
 * kinds, number limits, repeated names, nesting depth and broken JSON. A rule changed in one
 * reader has to be changed in the other, or a row of the table fails.
 */
#include "services/mail/mail_list_cache_reader.h"
#include "support/qstring_print.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The list and the row object around it add two levels of their own. With depth 1022 the text is
// 1024 deep and is read; with 1023 it is 1025 deep and is refused.
QByteArray nested(int depth, const QByteArray& inner) {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// Each text read straight into rows and through the document: both give what the list showed
// from it before, row for row, or both refuse it.
TEST(MailListCacheReader, ATextReadsAsTheDocumentReadsItOrIsRefusedByBoth) {
    MailHeaderItem every;
    every.mid = QStringLiteral("<m1@example.org>");
    every.uid = 9001;
    every.seq = 12;
    every.fn = QString::fromUtf8("\xEB\xB3\xB4\xEB\x82\xB8 \"\xEC\x82\xAC\xEB\x9E\x8C\"");
    every.fa = QStringLiteral("s@example.org");
    every.s = QString::fromUtf8("\xEC\xA0\x9C\xEB\xAA\xA9\n\xC3\xA9 \xF0\x9F\x98\x80/");
    every.d = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    every.att = true;
    every.r = true;
    every.sz = 4096;
    every.tn = QStringLiteral("To Name");
    every.ta = QStringLiteral("to@example.org");
    every.acc = QStringLiteral("mail-1");
    every.box = QStringLiteral("INBOX");
    every.fl = 3;
    const QByteArray everyText =
        R"({"mid":"<m1@example.org>","uid":9001,"seq":12,"fn":"\ubcf4\ub0b8 \"사람\"","fa":"s@example.org",)"
        R"("s":"제목\n\u00e9 \ud83d\ude00\/","d":"2026-01-02T03:04:05.678Z","att":1,"r":1.0,"sz":4096,)"
        R"("tn":"To Name","ta":"to@example.org","acc":"mail-1","box":"INBOX","fl":3})";

    // Gives a list of one default row changed by set; the cases with several rows take that row
    // out with [0].
    const auto with = [](auto set) {
        MailHeaderItem h;
        set(h);
        return QList<MailHeaderItem>{h};
    };
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<QList<MailHeaderItem>> rows; // none: refused
    };
    // A missing or null member keeps its default. att and r are set only by the number 1, and
    // another value there is no error. fl loses its fraction and is held between -1 and 6, so 3.7
    // is 3 and 9 is 6. Elsewhere a wrong kind refuses the whole text, even when an earlier row was
    // good. Unknown members are skipped with all they contain, including names that a row would
    // know.
    const Case cases[] = {
        {"every member", "[" + everyText + "]", QList<MailHeaderItem>{every}},
        {"two rows in their order", "[" + everyText + R"(,{"s":"second"}])",
         QList<MailHeaderItem>{every, with([](MailHeaderItem& h) { h.s = QStringLiteral("second"); })[0]}},
        {"no rows", " [ ] ", QList<MailHeaderItem>{}},
        {"members missing", "[{}]", QList<MailHeaderItem>{MailHeaderItem()}},
        {"members null",
         R"([{"mid":null,"uid":null,"seq":null,"fn":null,"fa":null,"s":null,"d":null,"att":null,"r":null,"sz":null,"tn":null,)"
         R"("ta":null,"acc":null,"box":null,"fl":null}])",
         QList<MailHeaderItem>{MailHeaderItem()}},
        {"marks other than one", R"([{"att":2,"r":true},{"att":"1","r":[1]}])", QList<MailHeaderItem>{MailHeaderItem(), MailHeaderItem()}},
        {"flags held to their range", R"([{"fl":9},{"fl":-5},{"fl":3.7}])",
         QList<MailHeaderItem>{with([](MailHeaderItem& h) { h.fl = 6; })[0], with([](MailHeaderItem& h) { h.fl = -1; })[0],
                               with([](MailHeaderItem& h) { h.fl = 3; })[0]}},
        {"a date that does not read", R"([{"d":"yesterday","s":"kept"}])", with([](MailHeaderItem& h) { h.s = QStringLiteral("kept"); })},
        {"members of no row, nested", R"([{"x":{"s":5,"uid":"no","y":[{"mid":[]}]},"s":"kept","z":[true,null]}])",
         with([](MailHeaderItem& h) { h.s = QStringLiteral("kept"); })},
        {"named twice, the last counts", R"([{"s":5,"s":"last","uid":7,"uid":null,"mid":"a","mid":"b"}])",
         with([](MailHeaderItem& h) {
             // uid is not set here: its second value is null, which takes back the 7. The 5 given
             // first for s is no error either, since only the last value of a name is judged.
             h.s = QStringLiteral("last");
             h.mid = QStringLiteral("b");
         })},
        {"the largest number kept", R"([{"uid":8999999999999999,"seq":-8999999999999999}])",
         with([](MailHeaderItem& h) {
             // The limit holds on both sides of zero; 9000000000000000, one more, is refused
             // below.
             h.uid = 8999999999999999;
             h.seq = -8999999999999999;
         })},
        {"nested as deep as the document allows", "[{\"x\":" + nested(1022, "") + "}]", QList<MailHeaderItem>{MailHeaderItem()}},
        {"a text where a number belongs", R"([{"uid":"5"}])", std::nullopt},
        {"a number where a text belongs", R"([{"s":"a"},{"fa":5}])", std::nullopt},
        {"a list where a text belongs", R"([{"mid":[]}])", std::nullopt},
        {"an object where a number belongs", R"([{"sz":{}}])", std::nullopt},
        {"a mark where a number belongs", R"([{"seq":true}])", std::nullopt},
        {"a number out of range", R"([{"uid":9000000000000000}])", std::nullopt},
        {"a number past 64 bits", R"([{"uid":123456789012345678901234567890}])", std::nullopt},
        {"a wrong kind named again rightly", R"([{"uid":"5","uid":5}])", with([](MailHeaderItem& h) { h.uid = 5; })},
        {"a row that is no object", R"([{"s":"a"},3])", std::nullopt},
        {"a row that is a list", R"([[{"s":"a"}]])", std::nullopt},
        {"an object, not a list", R"({"s":"a"})", std::nullopt},
        {"a bare text", R"("a")", std::nullopt},
        {"cut short", R"([{"s":"a"},{"s":)", std::nullopt},
        {"more after the list", R"([{"s":"a"}] [])", std::nullopt},
        {"bytes that are no UTF-8", "[{\"s\":\"\xC3\x28\"}]", std::nullopt},
        {"nested deeper than the document allows", "[{\"x\":" + nested(1023, "") + "}]", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QList<MailHeaderItem>> document = MailListCacheReader::readThroughDocument(c.text);
        const std::optional<QList<MailHeaderItem>> straight = MailListCacheReader::read(c.text);
        EXPECT_EQ(document.has_value(), c.rows.has_value());
        EXPECT_EQ(straight.has_value(), c.rows.has_value());
        // The EXPECT lines above report a mismatch but do not stop, so the rows are reached only
        // when there are three lists to compare; an empty optional must not be read.
        if (!c.rows || !document || !straight) continue;
        EXPECT_EQ(document->size(), c.rows->size());
        EXPECT_EQ(straight->size(), c.rows->size());
        if (document->size() != c.rows->size() || straight->size() != c.rows->size()) continue;
        for (qsizetype i = 0; i < c.rows->size(); ++i) {
            // Each reader is compared with the expected row and not with the other reader, so a
            // mistake that both share still shows.
            EXPECT_TRUE(document->at(i) == c.rows->at(i)) << "row " << i << " through the document: " << document->at(i).s.toStdString();
            EXPECT_TRUE(straight->at(i) == c.rows->at(i)) << "row " << i << " read straight: " << straight->at(i).s.toStdString();
        }
    }
}

} // namespace
} // namespace zelvora::test
