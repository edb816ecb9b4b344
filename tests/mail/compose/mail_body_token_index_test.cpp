/*
 * Edits a live document and compares the keys MailBodyTokenIndex reports with those mtplTokensIn
 * finds in the plain text. One test walks through a scripted chain of edits, in which every step
 * works on the text the step before it left. The other makes 1500 pseudo-random edits from small
 * pieces of tokens, braces and line breaks. Both build the index on the editor's document once and
 * then change the text through cursors, undo or the editor itself, so the index has to follow from
 * the document alone.
 */
#include "ui/mail/compose/mail_body_token_index.h"

#include "services/mail/mail_template_fill.h"
#include "support/qstring_print.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace zelvora {
namespace {

// Each edit is checked against a search of the whole text, which is what the index stands for.
struct BodyEdit {
    const char* name;
    std::function<void(QPlainTextEdit&)> apply;
};

// Replaces the characters from..to with text. Equal positions make a plain insertion, and an empty
// text just deletes the selection. A line feed in the text starts a new block, while
// QChar::LineSeparator stays inside the block.
void replaceAt(QPlainTextEdit& e, int from, int to, const QString& text) {
    QTextCursor c(e.document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.insertText(text);
}

// Offsets found here serve as cursor positions because toPlainText() swaps characters one for one:
// block ends and line separators read as line feeds, no-break spaces as blanks. The result is -1
// when the text is absent, so a step must search for something the earlier steps left in place.
int at(QPlainTextEdit& e, const QString& what) { return int(e.toPlainText().indexOf(what)); }

TEST(MailBodyTokenIndex, FollowsEditsThatAddRemoveAndSplitPlaceholders) {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("Dear {recipient_name},\n\nabout {company}\nfrom {my_name}"));
    MailBodyTokenIndex index(edit.document());
    // The order matters: "com\npany" exists just because the step before split {company}, and the
    // undo steps take back the edits right above them.
    const std::vector<BodyEdit> edits = {
        {"a token typed into a line", [](QPlainTextEdit& e) { replaceAt(e, at(e, "about") + 5, at(e, "about") + 5, QStringLiteral(" {date}")); }},
        {"a line feed splits a token", [](QPlainTextEdit& e) { replaceAt(e, at(e, "company") + 3, at(e, "company") + 3, QStringLiteral("\n")); }},
        {"the line feed removed joins it again", [](QPlainTextEdit& e) { replaceAt(e, at(e, "com\npany"), at(e, "com\npany") + 4, QStringLiteral("com")); }},
        {"two lines rewritten as two others", [](QPlainTextEdit& e) { replaceAt(e, at(e, "{company}"), at(e, "from"), QStringLiteral("x\n{amount} ")); }},
        {"a line break inside a block splits a token", [](QPlainTextEdit& e) { replaceAt(e, at(e, "my_name") + 2, at(e, "my_name") + 2, QString(QChar::LineSeparator)); }},
        {"a line break after a brace is no blank to trim", [](QPlainTextEdit& e) { replaceAt(e, at(e, "{date}") + 1, at(e, "{date}") + 1, QString(QChar::LineSeparator)); }},
        {"a later key moved before the first", [](QPlainTextEdit& e) { replaceAt(e, 0, 0, QStringLiteral("{date} {project}\n")); }},
        {"a token removed whole", [](QPlainTextEdit& e) { replaceAt(e, at(e, "{recipient_name}"), at(e, "{recipient_name}") + 16, QString()); }},
        {"lines across blocks replaced by several", [](QPlainTextEdit& e) { replaceAt(e, at(e, "Dear"), at(e, "from"), QStringLiteral("a\n{회사}\n\n{amount} b\n")); }},
        {"a brace deleted", [](QPlainTextEdit& e) { replaceAt(e, at(e, "{amount}"), at(e, "{amount}") + 1, QString()); }},
        {"an alias with no-break spaces", [](QPlainTextEdit& e) { replaceAt(e, 0, 0, QStringLiteral("{") + QChar::Nbsp + QStringLiteral("날짜}\n")); }},
        {"undo", [](QPlainTextEdit& e) { e.undo(); }},
        {"undo again", [](QPlainTextEdit& e) { e.undo(); }},
        {"redo", [](QPlainTextEdit& e) { e.redo(); }},
        {"the whole text set", [](QPlainTextEdit& e) { e.setPlainText(QStringLiteral("{my_phone}\n{my_email}")); }},
        {"everything deleted", [](QPlainTextEdit& e) { e.clear(); }},
        {"typed in an empty body", [](QPlainTextEdit& e) { e.insertPlainText(QStringLiteral("{website}")); }},
    };
    ASSERT_EQ(index.keys(), mtplTokensIn(edit.toPlainText()));
    for (const BodyEdit& step : edits) {
        step.apply(edit);
        EXPECT_EQ(index.keys(), mtplTokensIn(edit.toPlainText())) << step.name << ": " << edit.toPlainText().toStdString();
    }
}

TEST(MailBodyTokenIndex, AgreesWithTheWholeTextOverRandomEdits) {
    QPlainTextEdit edit;
    MailBodyTokenIndex index(edit.document());
    const QStringList pieces = {QStringLiteral("{date}"), QStringLiteral("{company}"), QStringLiteral("{회사}"), QStringLiteral("{"),
                                QStringLiteral("}"), QStringLiteral("\n"), QString(QChar::LineSeparator), QStringLiteral("da"),
                                QStringLiteral("te"), QStringLiteral(" "), QStringLiteral("{amount}\n{my_name}")};
    // A fixed seed, so that a failing edit number comes back on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 1500; ++i) {
        const int length = int(edit.toPlainText().size());
        const int from = int(random() % unsigned(length + 1));
        // About one edit in three replaces up to three characters, the others insert. With length
        // 10, from 9 and a draw of 3, the end is cut from 12 to 10.
        const int to = std::min(length, from + int(random() % 4) * int(random() % 3 == 0));
        replaceAt(edit, from, to, pieces[int(random() % unsigned(pieces.size()))]);
        if (random() % 50 == 0) edit.undo();
        ASSERT_EQ(index.keys(), mtplTokensIn(edit.toPlainText())) << "edit " << i << ": " << edit.toPlainText().toStdString();
    }
}

} // namespace
} // namespace zelvora
