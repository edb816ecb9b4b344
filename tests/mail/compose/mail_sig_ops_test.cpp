/*
 * Checks the text operations that place a signature or a template in a mail body, all of them
 * plain functions on strings and positions. A signature is first turned into a block with its
 * leading line breaks, and that exact block is later searched for so it can be replaced or written
 * in front of. Replies and new mails differ in where things go: above the quoted text in a reply,
 * towards the end in a new mail.
 */
#include "services/mail/mail_sig_ops.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Nine characters long, with the two line breaks that set it off from the text above being part of
// the block. The positions expected below count on that.
const QString kSigBlock = QStringLiteral("\n\n-- \nA\nB");
const QString kQuote = QStringLiteral("On Mon, kim wrote:");

// Trailing blanks and line breaks are cut from the signature. One that is blank altogether gives
// an empty block, so no lone delimiter ends up in a mail.
TEST(MailSigOpsBlock, DelimiterTrailingBlanksAndBlankSignatures) {
    EXPECT_EQ(MailSigOps::block(QStringLiteral("A\nB"), true), kSigBlock);
    EXPECT_EQ(MailSigOps::block(QStringLiteral("A\nB \n\n"), false), QStringLiteral("\n\nA\nB"));
    EXPECT_EQ(MailSigOps::block(QStringLiteral(" \n\t"), true), QString());
    EXPECT_EQ(MailSigOps::block(QString(), false), QString());
}

TEST(MailSigOpsFind, FirstInARepliesLastInNewMailNoneForNoBlock) {
    // Holds the block twice, once after "hi" at position 2 and once at the very end inside the
    // quoted part, so the two search directions give different answers.
    const QString body = QStringLiteral("hi") + kSigBlock + QStringLiteral("\n") + kQuote + QStringLiteral("\n> x") + kSigBlock;
    EXPECT_EQ(MailSigOps::find(body, kSigBlock, true), 2);
    EXPECT_EQ(MailSigOps::find(body, kSigBlock, false), int(body.size() - kSigBlock.size()));
    EXPECT_EQ(MailSigOps::find(body, std::nullopt, true), std::nullopt);
    // An empty block must count as none; a plain string search would find the empty string at any
    // position.
    EXPECT_EQ(MailSigOps::find(body, QString(), false), std::nullopt);
    EXPECT_EQ(MailSigOps::find(QStringLiteral("hi\n\nA\nB edited"), QStringLiteral("\n\nA\nC"), false), std::nullopt);
}

TEST(MailSigOpsDefaultPos, AboveTheQuotesLineBreaksInRepliesElseTheEnd) {
    const QString reply = QStringLiteral("\n\n\n") + kQuote + QStringLiteral("\n> line");
    // The three line breaks before the quote belong to it, so the position is in front of them, at
    // 0. In the next case they follow "thanks", which gives 6.
    EXPECT_EQ(MailSigOps::defaultPos(reply, kQuote, true), 0);
    EXPECT_EQ(MailSigOps::defaultPos(QStringLiteral("thanks\n\n") + kQuote, kQuote, true), 6);
    // A new mail ignores the quote and takes the end: 8 characters plus the 18 of the quote line.
    // A reply whose quote is not found falls back to the end as well.
    EXPECT_EQ(MailSigOps::defaultPos(QStringLiteral("thanks\n\n") + kQuote, kQuote, false), 8 + int(kQuote.size()));
    EXPECT_EQ(MailSigOps::defaultPos(QStringLiteral("no quote here"), kQuote, true), 13);
    EXPECT_EQ(MailSigOps::defaultPos(QStringLiteral("abc"), std::nullopt, true), 3);
}

// An oldBlock of nullopt means that no signature was put in before, so there is nothing to
// replace.
struct ApplyCase {
    const char* name;
    QString body;
    QString newBlock;
    std::optional<QString> oldBlock;
    bool reply;
    QString expected;
};

// An old block that is found is swapped where it stands; otherwise the new one goes to the default
// position. In the edited case "A!" no longer equals "A", so the user's text is left alone and the
// new block is added after it.
TEST(MailSigOpsApply, TableOfCases) {
    const QString quoted = QStringLiteral("\n\n\n") + kQuote + QStringLiteral("\n> x");
    const QString other = QStringLiteral("\n\nC");
    const ApplyCase cases[] = {
        {"empty new mail gets the block", QString(), kSigBlock, std::nullopt, false, kSigBlock},
        {"reply gets it above the quote's line breaks", quoted, kSigBlock, std::nullopt, true, kSigBlock + quoted},
        {"the old block is replaced in place", QStringLiteral("hi") + kSigBlock + QStringLiteral("\ntail"), other, kSigBlock, false,
         QStringLiteral("hi") + other + QStringLiteral("\ntail")},
        {"the first in a reply whose quote holds it too", QStringLiteral("a") + kSigBlock + quoted + kSigBlock, other, kSigBlock, true,
         QStringLiteral("a") + other + quoted + kSigBlock},
        {"the last in a new mail", QStringLiteral("a") + kSigBlock + QStringLiteral("b") + kSigBlock, other, kSigBlock, false,
         QStringLiteral("a") + kSigBlock + QStringLiteral("b") + other},
        {"empty new block removes the old", QStringLiteral("a") + kSigBlock, QString(), kSigBlock, false, QStringLiteral("a")},
        {"empty new block without an old changes nothing", QStringLiteral("a"), QString(), std::nullopt, false, QStringLiteral("a")},
        {"an edited block stays and the new one goes to the end", QStringLiteral("a\n\n-- \nA!\nB"), other, kSigBlock, false,
         QStringLiteral("a\n\n-- \nA!\nB") + other},
    };
    for (const ApplyCase& c : cases)
        EXPECT_EQ(MailSigOps::apply(c.body, kQuote, c.newBlock, c.oldBlock, c.reply), c.expected) << c.name;
}

// The expected value holds the new body, then the position just after the inserted text, then the
// one where it starts. For "Hello TPL" these are 9 and 6.
struct InsertCase {
    const char* name;
    QString body;
    std::optional<int> cursor;
    bool reply;
    std::optional<QString> block;
    MailSigOps::Inserted expected;
};

// A cursor counts while it is in the user's own text, up to and including the start of the
// signature, as with 6 after "Hello ". Position 9 lies inside the block that starts at 5, so the
// template goes in front of the block after a blank line and starts at 5 + 2 = 7. In the reply
// with "Hi", the quote line starts at 5, so cursor 10 is in the quote and the template lands above
// it, at 2 + 2 = 4.
TEST(MailSigOpsInsertTemplate, TableOfCases) {
    const QString t = QStringLiteral("TPL");
    const QString quoted = QStringLiteral("\n\n\n") + kQuote + QStringLiteral("\n> x");
    const InsertCase cases[] = {
        {"untouched mail with only the signature: in front of it", kSigBlock, std::nullopt, false, kSigBlock, {t + kSigBlock, 3, 0}},
        {"blank text before the signature is dropped", QStringLiteral("  \n") + kSigBlock, 1, false, kSigBlock, {t + kSigBlock, 3, 0}},
        {"at the cursor after typed text, no line break", QStringLiteral("Hello ") + kSigBlock, 6, false, kSigBlock,
         {QStringLiteral("Hello TPL") + kSigBlock, 9, 6}},
        {"cursor inside the signature: in front of the block", QStringLiteral("Hello") + kSigBlock, 9, false, kSigBlock,
         {QStringLiteral("Hello\n\nTPL") + kSigBlock, 10, 7}},
        {"no cursor: in front of the block", QStringLiteral("Hello") + kSigBlock, std::nullopt, false, kSigBlock,
         {QStringLiteral("Hello\n\nTPL") + kSigBlock, 10, 7}},
        {"no signature, new mail: at the end", QStringLiteral("Hello"), std::nullopt, false, std::nullopt,
         {QStringLiteral("Hello\n\nTPL"), 10, 7}},
        {"reply without signature: above the quote", quoted, std::nullopt, true, std::nullopt, {t + quoted, 3, 0}},
        {"reply with text above the quote, cursor in the quote", QStringLiteral("Hi") + quoted, 10, true, std::nullopt,
         {QStringLiteral("Hi\n\nTPL") + quoted, 7, 4}},
        {"a cursor past the text is no cursor", QStringLiteral("Hello"), 99, false, std::nullopt, {QStringLiteral("Hello\n\nTPL"), 10, 7}},
        {"an empty body takes the text alone", QString(), 0, false, std::nullopt, {t, 3, 0}},
    };
    for (const InsertCase& c : cases)
        EXPECT_EQ(MailSigOps::insertTemplate(c.body, t, kQuote, c.cursor, c.reply, c.block), c.expected) << c.name;
}

} // namespace
} // namespace zelvora::test
