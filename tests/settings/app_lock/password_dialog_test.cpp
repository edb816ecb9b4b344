/*
 * Runs the validation rule of the password dialog over pairs of entries and compares the message
 * it returns, where an empty string means the pair is accepted. The rule needs no dialog object,
 * but its messages follow the current locale.
 */
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "ui/lock/app_password_set_dialog.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(AppPasswordSetDialogRule, FourCodeUnitsAndTwoEqualEntriesInEitherLanguage) {
    L10nService::instance().ensureLoaded();
    // Length is counted in UTF-16 code units, so three Hangul syllables are 3 and too short
    // although they take nine bytes in UTF-8. Blanks count and are not trimmed: four of them pass,
    // and a trailing one makes the entries differ.
    const struct {
        const char* lang;
        QString first;
        QString second;
        QString error;
    } cases[] = {
        {"ko", QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("4자 이상으로 정하세요")},
        {"ko", QStringLiteral("abcd"), QStringLiteral("abcd"), QString()},
        {"ko", QStringLiteral("abcd"), QStringLiteral("abce"), QStringLiteral("두 번 입력한 것이 다릅니다")},
        {"ko", QStringLiteral("    "), QStringLiteral("    "), QString()},
        // One character outside the BMP is two code units.
        {"ko", QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀"), QString()},
        {"ko", QString::fromUtf8("가나다"), QString::fromUtf8("가나다"), QStringLiteral("4자 이상으로 정하세요")},
        {"en", QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("Use at least 4 characters")},
        {"en", QStringLiteral("abcd "), QStringLiteral("abcd"), QStringLiteral("They do not match")},
    };
    for (const auto& c : cases) {
        // The locale must be set before validate runs, because the returned text is already
        // translated.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(AppPasswordSetDialog::validate(c.first, c.second), c.error) << c.lang << " " << c.first.toStdString();
    }
}

} // namespace
} // namespace zelvora::test
