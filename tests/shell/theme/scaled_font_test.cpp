#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/mail/mail_page.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

QFont pointFont(double pt) {
    QFont f;
    f.setPointSizeF(pt);
    return f;
}

// Sizes derived from the theme's pixel-sized font and from point-sized ones, in the unit of the base.
TEST(ScaledFont, SizesFollowTheBaseUnitAndNeverFallBelowTheReadableMinimum) {
    struct Case {
        const char* what;
        QFont base;
        double factor, addPoints;
        int pixels;     // expected pixel size, or -1 for a point-sized result
        double points;  // expected point size where the result is point-sized
    };
    const Case cases[] = {
        {"pixels scaled", pixelFont(14), 0.85, 0, 12, -1},
        {"pixels grown by points", pixelFont(14), 1, 3, 18, -1},
        {"pixels shrunk below the floor", pixelFont(14), 0.3, 0, kMinReadablePixels, -1},
        {"pixels less points than they have", pixelFont(10), 1, -6, kMinReadablePixels, -1},
        {"points scaled", pointFont(10), 1.2, 0, -1, 12},
        {"points grown", pointFont(10), 1, 3, -1, 13},
        {"points below the floor", pointFont(8), 0.5, 0, -1, kMinReadablePixels * 72.0 / 96.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFont f = scaledFont(c.base, c.factor, c.addPoints);
        EXPECT_EQ(f.pixelSize(), c.pixels);
        if (c.pixels < 0) {
            EXPECT_DOUBLE_EQ(f.pointSizeF(), c.points);
        }
    }
    // Only the size changes.
    QFont bold = pixelFont(14);
    bold.setBold(true);
    EXPECT_TRUE(scaledFont(bold, 1.5).bold());
}

QStringList& fontWarnings() {
    static QStringList list;
    return list;
}

void keepFontWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("QFont::"))) fontWarnings().append(message);
}

// The theme's font is sized in pixels, as the application sets it: screens that derived sizes
// from its point size asked for sizes below zero and drew 3-pixel headings.
TEST(ScaledFont, TheEmptyMailHeadingReadsAndBuildingScreensWarnsOfNoFontSize) {
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    auto db = openFreshSessionDatabase();
    FakeShellOpener opener;
    const QString docs = TempHome::current()->documents();
    opener.onDocumentsFolder = [docs]() -> std::optional<QString> { return docs; };
    awaitTask(PilgrimageStore::instance().load());
    const AppTheme theme = buildLightTheme();
    const QFont before = QApplication::font();
    QApplication::setFont(theme.font);
    fontWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepFontWarnings);
    {
        MailPage mail({});
        mail.resize(1200, 700);
        mail.show();
        auto* empty = mail.findChild<QWidget*>(QStringLiteral("mail-empty-accounts"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(QTest::qWaitFor([empty] { return empty->isVisible(); }, 10000));
        auto* title = mail.findChild<QLabel*>(QStringLiteral("mail-empty-title"));
        ASSERT_TRUE(title);
        const QFontInfo shown(title->font());
        EXPECT_GT(shown.pixelSize(), theme.font.pixelSize()) << "a heading is larger than the body text";
        EXPECT_GE(title->fontMetrics().height(), 16);
        PilgrimageJournalScreen pilgrimage;
        pilgrimage.resize(420, 900);
        pilgrimage.show();
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    QApplication::setFont(before);
    setSessionDatabase(nullptr);
    EXPECT_TRUE(fontWarnings().isEmpty()) << fontWarnings().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace zelvora::test
