#include "host_entry.h"
#include "ui/theme/app_theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

using namespace zelvora;

QString platformInterfaceFamily() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// The host's font worker works out the fallback lists of one font: that of the application's
// first screen, or the application works out its own on the UI thread before its first frame.
TEST(HostFirstTextFont, IsTheFontOfTheApplicationsFirstScreen) {
    const QFont warmed = host::firstTextFont(platformInterfaceFamily());
    const QFont shown = colorTheme().font;
    // The lists are kept per family, slant, style hint and script.
    EXPECT_EQ(warmed.families(), shown.families());
    EXPECT_EQ(warmed.style(), shown.style());
    EXPECT_EQ(warmed.styleHint(), shown.styleHint());
}

// Warmed on a worker, the lists serve the UI thread's text: a Korean label with Latin in it
// shows every letter with a glyph of a face that has it, the Hangul ones from the Korean face.
TEST(HostFirstTextFont, KoreanAndLatinTextShowTheirGlyphsAfterTheWarmUpOnAWorker) {
    const QString family = platformInterfaceFamily();
    QtConcurrent::run([family] { host::warmUpFirstTextFont(family); }).waitForFinished();

    const QString text = QStringLiteral("타비르 경전 Zelvora");
    QTextLayout layout(text, colorTheme().font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    int glyphs = 0;
    bool korean = false;
    for (const QGlyphRun& run : runs) {
        const QString face = run.rawFont().familyName();
        for (const quint32 glyph : run.glyphIndexes()) {
            // Glyph 0 is the face's "missing" box.
            EXPECT_NE(glyph, 0u) << face.toStdString();
            ++glyphs;
        }
        korean = korean || face.contains(QStringLiteral("CJK KR"));
    }
    EXPECT_EQ(glyphs, text.size());
    EXPECT_TRUE(korean) << "no run of the Korean face";
}

} // namespace
