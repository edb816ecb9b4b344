/*
 * Tests two separate things: the guard that lifts paragraph marks off a text and puts them back on
 * a changed one, and the file picker of the text import. protect() returns the bare text with a
 * state of kinds and leads, one entry per paragraph; restore() matches that state to the answer's
 * paragraphs by position alone, so wording may change freely. The picker tests register a scripted
 * dialog plugin in the shared registry, which is cleared again after each test.
 */
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/import/format_guard.h"
#include "services/import/text_import_service.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zelvora::test {
namespace {

TEST(FormatGuard, TakesOutWholeParagraphMarksAndPutsThemBackByPosition) {
    const QString ideo2 = QStringLiteral("\u3000\u3000");
    struct Case {
        QString text;
        QString bare;
        bool centered;
        QStringList kinds;
        QStringList leads;
    };
    // Paragraphs without a mark still take an empty entry in kinds and leads, and an empty text
    // counts as one paragraph; this keeps positions aligned. In the first row {center} sets the
    // flag and is cut off, leaving two plain paragraphs and so two empty strings in each list.
    const Case cases[] = {
        {QStringLiteral("{center}Alpha\n\nBeta"), QStringLiteral("Alpha\n\nBeta"), true, {"", ""}, {"", ""}},
        {QStringLiteral("{h1:Title}"), QStringLiteral("Title"), false, {"h1"}, {""}},
        {ideo2 + QStringLiteral("{fn:A note}"), QStringLiteral("A note"), false, {"fn"}, {ideo2}},
        // Five ideographic spaces: four lead, the fifth is trimmed with the rest.
        {QString(5, QChar(0x3000)) + QStringLiteral("{h2:Head}"), QStringLiteral("Head"), false, {"h2"}, {QString(4, QChar(0x3000))}},
        // A fifth braille blank is no white space: it stays, and the mark is not recognised.
        {QString(5, QChar(0x2800)) + QStringLiteral("{h1:Head}"), QString(QChar(0x2800)) + QStringLiteral("{h1:Head}"), false, {""},
         {QString(4, QChar(0x2800))}},
        {QStringLiteral("{h3:Not guarded}"), QStringLiteral("{h3:Not guarded}"), false, {""}, {""}},
        {QStringLiteral("{h1:Head} and more"), QStringLiteral("{h1:Head} and more"), false, {""}, {""}},
        // The last brace closes the mark, so the body keeps inner braces and line breaks, untrimmed.
        {QStringLiteral(" {fn: a {b}\nc } \n\n{h2:x}"), QStringLiteral(" a {b}\nc \n\nx"), false, {"fn", "h2"}, {"", ""}},
        // Three line feeds leave one at the start of the next paragraph, which the trim takes off.
        {QStringLiteral("a\n\n\n{h1:b}"), QStringLiteral("a\n\nb"), false, {"", "h1"}, {"", ""}},
        {QStringLiteral("a\n\n\nplain"), QStringLiteral("a\n\n\nplain"), false, {"", ""}, {"", ""}},
        {QString(), QString(), false, {""}, {""}},
    };
    for (const Case& c : cases) {
        const FormatGuardState s = FormatGuard::protect(c.text);
        EXPECT_EQ(s.text, c.bare) << c.text.toStdString();
        EXPECT_EQ(s.centered, c.centered) << c.text.toStdString();
        EXPECT_EQ(s.kinds, c.kinds) << c.text.toStdString();
        EXPECT_EQ(s.leads, c.leads) << c.text.toStdString();
    }
}

TEST(FormatGuard, RestoresMarksOntoTheAnswersParagraphs) {
    const QString ideo2 = QStringLiteral("\u3000\u3000");
    const FormatGuardState centred = FormatGuard::protect(QStringLiteral("{center}Alpha\n\nBeta"));
    EXPECT_EQ(FormatGuard::restore(QStringLiteral("One\n\nTwo"), centred), QStringLiteral("{center}One\n\nTwo"));
    const FormatGuardState heading = FormatGuard::protect(QStringLiteral("{h1:Title}"));
    // The answer is trimmed before the mark closes round it, or the spaces and the line feed would
    // end up inside the braces.
    EXPECT_EQ(FormatGuard::restore(QStringLiteral("  New title \n"), heading), QStringLiteral("{h1:New title}"));
    const FormatGuardState note = FormatGuard::protect(ideo2 + QStringLiteral("{fn:A note}\n\nPlain"));
    EXPECT_EQ(FormatGuard::restore(QStringLiteral("Eine Notiz\n\nSchlicht"), note),
              ideo2 + QStringLiteral("{fn:Eine Notiz}\n\nSchlicht"));
    // More parts than paragraphs: the extra ones stay as they are; fewer: the tail's marks are lost.
    const FormatGuardState two = FormatGuard::protect(QStringLiteral("{h1:A}\n\n{h2:B}"));
    EXPECT_EQ(FormatGuard::restore(QStringLiteral("a\n\nb\n\nc"), two), QStringLiteral("{h1:a}\n\n{h2:b}\n\nc"));
    EXPECT_EQ(FormatGuard::restore(QStringLiteral("ab"), two), QStringLiteral("{h1:ab}"));
    const FormatGuardState empty = FormatGuard::protect(QString());
    EXPECT_EQ(FormatGuard::restore(QString(), empty), QString());
    // Centring belongs to the whole text and not to a paragraph, so it comes back even when
    // nothing else is left.
    EXPECT_EQ(FormatGuard::restore(QString(), FormatGuard::protect(QStringLiteral("{center}"))), QStringLiteral("{center}"));
    // Inline marks travel through untouched.
    const QString inline_ = QStringLiteral("Some {b:bold} and {c:red:colour} words");
    EXPECT_EQ(FormatGuard::restore(FormatGuard::protect(inline_).text, FormatGuard::protect(inline_)), inline_);
}

// A dialog that answers what the test says and remembers what it was asked.
class ScriptedFileDialogs final : public FileDialogPlugin {
  public:
    explicit ScriptedFileDialogs(QStringList answer, bool fail = false) : _answer(std::move(answer)), _fail(fail) {}
    QStringList pickOpenFiles(const QStringList& extensions, bool multiple, const QString& = {}) override {
        asked = extensions;
        askedMultiple = multiple;
        // The question is recorded before this throw, so asked and askedMultiple are set on the
        // failing road too.
        if (_fail) throw std::runtime_error("no display");
        return _answer;
    }
    // The picker has no business saving; a call here ends the test with an exception.
    QString pickSaveFile(const QString&, const QString&, const QString& = {}) override { throw std::logic_error("no save dialog here"); }
    // Static, because the test hands the dialog to the registry and keeps no pointer to it. The
    // values outlast the object and hold the latest question.
    static inline QStringList asked;
    static inline bool askedMultiple = true;

  private:
    QStringList _answer;
    bool _fail;
};

class PickFile : public ::testing::Test {
  protected:
    // The registry is a process-wide singleton, so a scripted dialog left in it could answer in a
    // later test.
    void TearDown() override { PluginRegistry::instance().clear(); }
    static void answer(QStringList paths, bool fail = false) {
        // Clearing first lets one test call answer() several times with just the newest dialog
        // registered.
        PluginRegistry::instance().clear();
        PluginRegistry::instance().registerPlugin(new ScriptedFileDialogs(std::move(paths), fail));
    }
};

TEST_F(PickFile, OffersTextFilesAndGivesTheFirstPickedOne) {
    answer({QStringLiteral("/home/u/Notes.md"), QStringLiteral("/home/u/other.txt")});
    const std::optional<PickedFile> picked = TextImportService::pickFile();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->path, QStringLiteral("/home/u/Notes.md"));
    EXPECT_EQ(picked->name, QStringLiteral("Notes.md"));
    EXPECT_EQ(ScriptedFileDialogs::asked, (QStringList{"txt", "rtf", "md", "markdown", "text"}));
    EXPECT_FALSE(ScriptedFileDialogs::askedMultiple);
    answer({});
    // No path at all and a single empty path both count as nothing picked, while an exception from
    // the dialog passes through to the caller.
    EXPECT_FALSE(TextImportService::pickFile());
    answer({QString()});
    EXPECT_FALSE(TextImportService::pickFile());
    answer({}, true);
    EXPECT_THROW(TextImportService::pickFile(), std::runtime_error);
}

} // namespace
} // namespace zelvora::test
