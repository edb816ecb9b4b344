/*
 * Checks the table of translation languages, the choice of a target language from a locale code,
 * and the drop-down built from that table. The first two tests tie the order and size of the table
 * to the positions in the drop-down. The last one opens the list to compare its font and width
 * with the closed face.
 */
#include "services/mail/mail_translation_languages.h"
#include "services/settings/l10n_service.h"
#include "ui/mail/compose/mail_translation_language_drop.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

TEST(MailTrLanguages, TheTableNamesAndUiTargets) {
    ASSERT_EQ(mailTrLangs().size(), 16);
    EXPECT_EQ(mailTrLangs().first().code, QStringLiteral("ko"));
    EXPECT_EQ(mailTrLangs().last().code, QStringLiteral("sw"));
    EXPECT_EQ(mailTrLangName(QStringLiteral("zh")), QStringLiteral("Simplified Chinese"));
    EXPECT_EQ(mailTrLangName(QStringLiteral("ko")), QStringLiteral("Korean"));
    // Codes outside the table, with "auto" and the empty one among them, are named English.
    for (const char* outside : {"xx", "fa", "auto", ""}) EXPECT_EQ(mailTrLangName(QString::fromLatin1(outside)), QStringLiteral("English"));
    EXPECT_FALSE(mailTrIsLang(QStringLiteral("auto")));
    // Only the part before the "_" or "-" counts, and case is ignored: "DE-at" gives "de". A
    // language missing from the table gives "en", and so does "_ko", whose first part is empty.
    const std::pair<const char*, const char*> targets[] = {
        {"zh_TW", "zh"}, {"zh-HK", "zh"}, {"mn", "en"}, {"fa", "en"}, {"ko_KR", "ko"}, {"DE-at", "de"}, {"", "en"}, {"_ko", "en"},
    };
    for (const auto& [locale, target] : targets)
        EXPECT_EQ(mailTrUiTarget(QString::fromLatin1(locale)), QString::fromLatin1(target)) << locale;
}

TEST(MailTrLanguages, TheDropListsAutoAndTheLanguagesAndShowsTheCode) {
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QStringList changes;
    std::unique_ptr<MailTrLangDrop> src(mailTrLangDrop(QStringLiteral("auto"), QStringLiteral("mtr"), [&](const QString& c) { changes << c; }, true));
    std::unique_ptr<MailTrLangDrop> tgt(mailTrLangDrop(QStringLiteral("en"), QStringLiteral("mvtr"), [&](const QString& c) { changes << c; }, false));
    EXPECT_EQ(src->objectName(), QStringLiteral("mtr-src"));
    EXPECT_EQ(tgt->objectName(), QStringLiteral("mvtr-tgt"));
    // The last argument adds the automatic entry in front of the 16 languages, which makes 17 for
    // the source and leaves 16 for the target.
    EXPECT_EQ(src->count(), 17);
    EXPECT_EQ(tgt->count(), 16);
    EXPECT_EQ(src->faceText(), L10nService::instance().tr(QStringLiteral("mailAiSrcAuto")));
    EXPECT_EQ(tgt->faceText(), QStringLiteral("EN"));
    // The automatic entry sits at index 0 and moves Korean to 1. The target list has no such
    // entry, so its index 15 is the last language.
    EXPECT_EQ(src->itemText(1), QStringLiteral("KO  한국어"));
    EXPECT_EQ(tgt->itemData(15).toString(), QStringLiteral("sw"));
    // A value outside the list falls to the first entry rather than a blank face.
    std::unique_ptr<MailTrLangDrop> odd(mailTrLangDrop(QStringLiteral("xx"), QStringLiteral("mtr"), {}, false));
    EXPECT_EQ(odd->faceText(), QStringLiteral("KO"));
    // Emits the signal Qt sends when a user picks an entry. The single logged change also shows
    // that building the drop-downs reported none.
    emit tgt->activated(2);
    EXPECT_EQ(changes, QStringList{QStringLiteral("ja")});
}

// The list opens in the face's small bold font and no narrower than its menu, whether or not the
// drop-down's own font was ever set.
TEST(MailTrLanguages, TheListOpensInTheFacesFontAndWidth) {
    QWidget window;
    window.resize(400, 300);
    auto* drop = mailTrLangDrop(QStringLiteral("ko"), QStringLiteral("mvtr"), {}, true, &window);
    drop->move(10, 10);
    window.show();
    const QFont face = drop->faceFont();
    EXPECT_DOUBLE_EQ(face.pointSizeF(), 11.5 * 0.75);
    EXPECT_EQ(face.weight(), QFont::DemiBold);
    EXPECT_EQ(face.family(), window.font().family());
    // Opens the list twice, so font and width must also hold when it is shown again.
    for (int opening = 0; opening < 2; ++opening) {
        drop->showPopup();
        // The list opens in a top-level window of its own, so its font and width are read there
        // and not from the drop-down.
        QWidget* list = drop->view()->window();
        ASSERT_NE(list, &window);
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->font(), face) << opening;
        EXPECT_EQ(drop->view()->font(), face) << opening;
        EXPECT_GE(list->width(), 220) << opening;
        drop->hidePopup();
    }
}

} // namespace
} // namespace zelvora::test
