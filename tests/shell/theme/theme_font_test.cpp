#include "ui/theme/theme_font.h"

#include "support/qstring_print.h"
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// What a line of `text` in `font` shows: each run's face and its glyphs with their places.
struct ShownRun {
    QString face;
    QString style;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    bool operator==(const ShownRun&) const = default;
};

QList<ShownRun> shown(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<ShownRun> runs;
    for (const QGlyphRun& run : layout.glyphRuns())
        runs.append({run.rawFont().familyName(), run.rawFont().styleName(), run.glyphIndexes(), run.positions()});
    return runs;
}

void PrintTo(const ShownRun& r, std::ostream* os) {
    *os << r.face.toStdString() << " " << r.style.toStdString() << " (" << r.glyphs.size() << " glyphs)";
}

QFont withFirst(const QString& family) {
    QFont font = themeFontAfter(QString());
    QStringList families = font.families();
    families.prepend(family);
    font.setFamilies(families);
    return font;
}

} // namespace

// A platform that names no font of its own names a generic family ("Sans Serif" without a
// desktop, as here): the theme font leaves it out, and every text shows as it did with the name
// first, in the same faces with the same glyphs in the same places, Hangul in the Korean face.
TEST(ThemeFont, AGenericPlatformFamilyStaysOutAndChangesNoTextShown) {
    const QString texts[] = {
        QStringLiteral("Zelvora 1.0.3"),
        QStringLiteral("타비르 경전 말씀"),
        QStringLiteral("오늘의 말씀 Tavir 12:30 — «경전»"),
        QStringLiteral("سلام שלום สวัสดี नमस्ते"),
    };
    for (const QString& generic : {QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")}) {
        const QFont theme = themeFontAfter(generic);
        EXPECT_FALSE(theme.families().contains(generic)) << generic.toStdString();
        EXPECT_EQ(theme.families(), themeFontFamilies());
        for (const QString& text : texts) {
            SCOPED_TRACE((generic + QStringLiteral(": ") + text).toStdString());
            const QList<ShownRun> runs = shown(text, theme);
            ASSERT_FALSE(runs.isEmpty());
            EXPECT_EQ(runs, shown(text, withFirst(generic)));
        }
    }
    bool korean = false;
    for (const ShownRun& run : shown(texts[1], themeFontAfter(QStringLiteral("Sans Serif"))))
        korean = korean || run.face.contains(QStringLiteral("CJK KR"));
    EXPECT_TRUE(korean);
}

// A family of its own stays first, where its text shows.
TEST(ThemeFont, APlatformFamilyOfItsOwnComesFirst) {
    const QFont theme = themeFontAfter(QStringLiteral("Noto Sans"));
    ASSERT_FALSE(theme.families().isEmpty());
    EXPECT_EQ(theme.families().first(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(theme.families().count(QStringLiteral("Noto Sans")), 1);
    EXPECT_EQ(theme.pixelSize(), 14);
}
