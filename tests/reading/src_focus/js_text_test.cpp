/*
 * Pins the white space and line end helpers to JavaScript's rules where Qt's differ. The
 * predicates are checked on chosen characters, then the pattern fragments are compared with them
 * unit by unit, and trimming is tested last.
 */
#include "util/js_text.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

TEST(JsText, SpaceIsJavaScriptsClassNotQts) {
    for (const char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u00A0', u'\u1680', u'\u2000',
                             u'\u200A', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000', u'\uFEFF'})
        EXPECT_TRUE(isJsSpace(QChar(c))) << int(c);
    // Where Qt and JavaScript part: U+0085 and the old Mongolian vowel separator are no \s.
    for (const char16_t c : {u'\u0085', u'\u180E', u'\u200B', u'\u001C', u'a', u'\u2011', u'\u0000'})
        EXPECT_FALSE(isJsSpace(QChar(c))) << int(c);
    // Qt gives the opposite answer for these two, so QChar::isSpace cannot stand in for isJsSpace.
    EXPECT_TRUE(QChar(u'\u0085').isSpace());
    EXPECT_FALSE(QChar(u'\uFEFF').isSpace());
}

TEST(JsText, PatternClassesAgreeWithThePredicatesOnEveryUnit) {
    const QRegularExpression space(QStringLiteral("^") + jsSpaceClass() + QStringLiteral("$"));
    // The extra x shows that the members can share a bracket with other characters.
    const QRegularExpression member(QStringLiteral("^[x") + jsSpaceClassMembers() + QStringLiteral("]$"));
    const QRegularExpression line(QStringLiteral("^") + jsAnyButLineTerminator() + QStringLiteral("$"));
    ASSERT_TRUE(space.isValid() && member.isValid() && line.isValid());
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (uint u = 0; u <= 0xFFFF; ++u) {
        // Half a surrogate pair is not valid UTF-16 by itself, so it cannot serve as a subject.
        if (QChar::isSurrogate(u)) continue;
        const QChar c{char16_t(u)};
        const QString one{c};
        ASSERT_EQ(space.match(one).hasMatch(), isJsSpace(c)) << u;
        ASSERT_EQ(member.match(one).hasMatch(), u == 'x' || isJsSpace(c)) << u;
        ASSERT_EQ(line.match(one).hasMatch(), !isJsLineTerminator(c)) << u;
    }
    EXPECT_TRUE(isJsLineTerminator(QChar(u'\u2028')));
    EXPECT_FALSE(isJsLineTerminator(QChar(u'\u0085')));
}

TEST(JsText, TrimAndBlank) {
    // Blanks inside the text stay; just the ends are cut.
    EXPECT_EQ(jsTrimmed(QStringLiteral("\uFEFF\u3000 a b\t\u2029")), QStringLiteral("a b"));
    EXPECT_EQ(jsTrimmed(QStringLiteral("\u0085a\u0085")), QStringLiteral("\u0085a\u0085"));
    EXPECT_EQ(jsTrimmed(QStringLiteral(" \t ")), QString());
    EXPECT_TRUE(isJsBlank(QString()));
    EXPECT_TRUE(isJsBlank(QStringLiteral("\u00A0\uFEFF\n")));
    EXPECT_FALSE(isJsBlank(QStringLiteral(" \u0085 ")));
}

} // namespace
