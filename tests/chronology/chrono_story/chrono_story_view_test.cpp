/*
 * Checks how a story's markup becomes blocks, how bold text becomes HTML, how photo names become
 * references and what the view shows for them. The parsing tests call static functions with small
 * tables of input and wanted output, and need no widget. The last test builds views and reads
 * their labels, with the locale set first because one label is compared with its English text.
 */
#include "services/settings/l10n_service.h"
#include "ui/chronology/chrono_story_view.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using StoryBlock = ChronoStoryView::Block;
using StoryKind = ChronoStoryView::Block::Kind;

// Flattens the blocks to one string, fields parted by colons and blocks ended by a bar, so a
// mismatch prints both lists whole. The kind is written as its number.
std::string storyBlocksText(const QList<StoryBlock>& blocks) {
    std::string out;
    for (const StoryBlock& b : blocks)
        out += std::to_string(int(b.kind)) + ":" + std::to_string(b.level) + ":" + b.text.toStdString() + ":" + b.ref.toStdString() +
               ":" + b.caption.toStdString() + "|";
    return out;
}

TEST(ChronoStoryMarkup, EveryLineKind) {
    QTemporaryDir dir;
    const QString pic = dir.filePath(QStringLiteral("k_0123456789abcdef.jpg"));
    QFile f(pic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte will do: the wanted photo block depends on the name and path, not on a readable
    // picture.
    f.write("x");
    f.close();
    // The key carries the "k_" prefix while the markup below names the file without it, so the
    // lookup has to add it.
    const QHash<QString, QString> byName{{QStringLiteral("k_0123456789abcdef.jpg"), pic}};
    const QString photo = QStringLiteral("(사진: `0123456789abcdef.jpg` — 첫 모임)");
    struct Case {
        QString body;
        QList<StoryBlock> want;
    };
    // Leading spaces turn a heading into plain text but leave a rule a rule. A list item joins the
    // paragraph above it behind a bullet and ends it, so "four" starts a new one. A photo in
    // mid-sentence comes after its paragraph, whose two surrounding spaces both stay. A name in
    // capital hex digits is not taken as a photo and stays as text.
    const Case cases[] = {
        {QStringLiteral("# word"), {{StoryKind::heading, 1, QStringLiteral("word")}}},
        {QStringLiteral("###word  "), {{StoryKind::heading, 3, QStringLiteral("word")}}},
        {QStringLiteral("  # word"), {{StoryKind::paragraph, 0, QStringLiteral("# word")}}},
        {QStringLiteral("  ---  "), {{StoryKind::rule}}},
        {QStringLiteral("#"), {{StoryKind::heading, 1, QString()}}},
        {QStringLiteral("-   "), {{StoryKind::paragraph, 0, QStringLiteral("-")}}},
        {QStringLiteral("one\ntwo\n- three\nfour"),
         {{StoryKind::paragraph, 0, QStringLiteral("one two • three")}, {StoryKind::paragraph, 0, QStringLiteral("four")}}},
        {QStringLiteral("a\n>\nb"), {{StoryKind::paragraph, 0, QStringLiteral("a")}, {StoryKind::paragraph, 0, QStringLiteral("b")}}},
        {QStringLiteral("> said **so**"), {{StoryKind::quote, 0, QStringLiteral("said **so**")}}},
        {QStringLiteral("a\n\n\nb"), {{StoryKind::paragraph, 0, QStringLiteral("a")}, {StoryKind::paragraph, 0, QStringLiteral("b")}}},
        {photo, {{StoryKind::photo, 0, QString(), pic, QStringLiteral("첫 모임")}}},
        {QStringLiteral("before ") + photo + QStringLiteral(" after"),
         {{StoryKind::paragraph, 0, QStringLiteral("before  after")}, {StoryKind::photo, 0, QString(), pic, QStringLiteral("첫 모임")}}},
        {QStringLiteral("(사진: `0123456789ABCDEF.jpg`)"), {{StoryKind::paragraph, 0, QStringLiteral("(사진: `0123456789ABCDEF.jpg`)")}}},
        // Not in the bundle and not named by any event: left out with its caption.
        {QStringLiteral("(사진: `fedcba9876543210.jpg` — 없음) text"), {{StoryKind::paragraph, 0, QStringLiteral("text")}}},
        {QStringLiteral("> "), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storyBlocksText(ChronoStoryView::blocks(c.body, byName)), storyBlocksText(c.want)) << c.body.toStdString();
}

TEST(ChronoStoryMarkup, BoldAndCodeSpansOnlyAndEverythingElsePlain) {
    struct Case {
        const char* text;
        const char* html;
    };
    // Markup characters in the story are escaped, so the bold tags in the result come from the
    // asterisks alone. An unclosed marker is closed at the end of the text, which keeps the HTML
    // balanced.
    const Case cases[] = {
        {"a **b** c", "a <b>b</b> c"},
        {"a **b c", "a <b>b c</b>"},
        {"`code` here", "code here"},
        {"<img src=x> & **<i>y</i>**", "&lt;img src=x&gt; &amp; <b>&lt;i&gt;y&lt;/i&gt;</b>"},
        {"****", "<b></b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChronoStoryView::_bold(QString::fromUtf8(c.text)).toStdString(), std::string(c.html)) << c.text;
}

TEST(ChronoStoryMarkup, PhotoNamesResolveInOrder) {
    const QString n = QStringLiteral("00112233aabbccdd.jpg");
    // With no entry for the name, the reference falls back to the bundled asset path, prefix
    // included.
    EXPECT_EQ(ChronoStoryView::photoRef(n, {}), QStringLiteral("assets/research/img/k_") + n);
    EXPECT_EQ(ChronoStoryView::photoRef(n, {{n, QStringLiteral("/b")}}), QStringLiteral("/b"));
    // Both keys are present and the prefixed one wins; the line before shows the bare name used
    // when it stands alone.
    EXPECT_EQ(ChronoStoryView::photoRef(n, {{n, QStringLiteral("/b")}, {QStringLiteral("k_") + n, QStringLiteral("/a")}}), QStringLiteral("/a"));
    // A web address counts as available as it stands, while the asset, database and file
    // references below have nothing behind them and do not.
    EXPECT_TRUE(ChronoStoryView::_imgAvail(QStringLiteral("https://example.org/x.jpg")));
    EXPECT_FALSE(ChronoStoryView::_imgAvail(QStringLiteral("assets/research/img/k_") + n));
    EXPECT_FALSE(ChronoStoryView::_imgAvail(QStringLiteral("rdb:none/1")));
    EXPECT_FALSE(ChronoStoryView::_imgAvail(QStringLiteral("/no/such/file.jpg")));
}

TEST(ChronoStoryViewWidget, MissingStoryAndPlainHeadings) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // No story at all is a separate case from a story with text: the view then holds a label
    // saying so.
    ChronoStoryView none(std::nullopt, {}, true);
    auto* label = none.findChild<QLabel*>(QStringLiteral("chronoStoryNone"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("No story"));
    ChronoStoryView story(QStringLiteral("# <b>raw</b>\ntext"), {}, true);
    auto* heading = story.findChild<QLabel*>(QStringLiteral("chronoStoryHeading"));
    ASSERT_TRUE(heading);
    // Plain text format keeps QLabel from guessing at rich text, so tags typed in a heading appear
    // as letters.
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
    EXPECT_EQ(heading->text(), QStringLiteral("<b>raw</b>"));
}

} // namespace
} // namespace zelvora::test
