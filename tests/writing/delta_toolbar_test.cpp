/*
 * Builds the rich-text toolbar in a given UI language and reads its words back, to check that
 * captions and tooltips follow the language.
 */
#include "services/settings/l10n_service.h"
#include "ui/common/rich_text/delta_toolbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

struct ToolbarTexts {
    QString family;
    QString size;
    QString heading;
    QStringList tips;
};

// Every group of the toolbar, as the richest editor has it, in the UI language `code`.
ToolbarTexts toolbarIn(const char* code) {
    // The language is set before the toolbar is built, and it stays set in the shared service
    // after this function returns.
    L10nService::instance().setLocaleByCode(QString::fromLatin1(code));
    QWidget owner;
    // Declared after its parent so that it is destroyed first; in the other order the parent would
    // delete an object on the stack.
    QTextEdit editor(&owner);
    auto* row = new QHBoxLayout(&owner);
    DeltaToolbarSpec spec;
    spec.editor = [&editor] { return &editor; };
    spec.undoRedo = spec.blockQuote = spec.clipboard = spec.smallText = true;
    spec.onFind = [] {};
    DeltaToolbar::build(&owner, row, spec);
    ToolbarTexts out;
    // The boxes are found by object name, so renaming one in the toolbar makes this lookup return
    // null.
    out.family = owner.findChild<QComboBox*>(QStringLiteral("fontFamily"))->itemText(0);
    out.size = owner.findChild<QComboBox*>(QStringLiteral("fontSize"))->itemText(0);
    out.heading = owner.findChild<QComboBox*>(QStringLiteral("heading"))->itemText(0);
    for (QToolButton* b : owner.findChildren<QToolButton*>()) out.tips << b->toolTip();
    return out;
}

// The Korean toolbar says its words in Korean; the English one in English.
TEST(DeltaToolbar, ItsLabelsAndTipsAreInTheUiLanguage) {
    const ToolbarTexts ko = toolbarIn("ko");
    EXPECT_EQ(ko.family, QStringLiteral("글꼴"));
    EXPECT_EQ(ko.size, QStringLiteral("크기"));
    EXPECT_EQ(ko.heading, QStringLiteral("본문"));
    // Without a minimum count, the loop below would pass on an empty list.
    ASSERT_GT(ko.tips.size(), 20);
    // Two letters in a row count as a word, so a single Latin letter in a tip is allowed.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const QString& tip : ko.tips) EXPECT_FALSE(tip.contains(latinWord)) << tip.toStdString();

    const ToolbarTexts en = toolbarIn("en");
    EXPECT_EQ(en.family, QStringLiteral("Font"));
    EXPECT_EQ(en.size, QStringLiteral("Size"));
    EXPECT_EQ(en.heading, QStringLiteral("Normal"));
    EXPECT_TRUE(en.tips.contains(QStringLiteral("Bold")));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
