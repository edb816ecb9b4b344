/*
 * Renders the minutes dialogs and diff lines to PNG files, four per language. For both locales the
 * test seeds two institutions, opens a dialog as a coroutine task, waits until its widget exists,
 * grabs the window, closes the overlays and only then awaits the task. Nothing is compared with a
 * reference picture; the test fails when a dialog does not appear or an image is empty or cannot
 * be saved.
 */
#include "minutes_kit_fixture.h"

#include "support/temp_home.h"
#include "ui/agenda/diff_line.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// Pictures for a look: the new minutes dialog, the institutions editor wide and narrow, and the
// two diff lines, in Korean and English.
class MinutesKitShots : public MinutesKitFixture {
  protected:
    void shot(QWidget* what, const QString& name) {
        // Pending layout and paint events run first, so the grab shows the current state.
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        const QImage image = what->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("minutes_kit_") + name + QStringLiteral(".png"))));
    }
    static void closeOverlays(QWidget* in) {
        // Finishing the overlay is what lets the dialog's task end. The deferred deletes then
        // remove the old widgets; otherwise the next findChild could return the closed dialog
        // instead of the new one.
        for (ModalOverlay* o : in->findChildren<ModalOverlay*>()) o->finish();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MinutesKitShots, DialogEditorAndDiffLines) {
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const QString l = QString::fromLatin1(lang);
        putBodies(R"([{"id":"b1","name":"Local Assembly","m":["Kim","Lee","Park","Choi"]},{"id":"b2","name":"","m":[]}])");
        // The editor loop below leaves the window 420 wide, so the second language has to start
        // from the full size again.
        window->resize(900, 700);
        auto dialog = showNewMinutesDialog(window.get(), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<NewMinutesDialog*>() != nullptr; }, 5000));
        window->findChild<NewMinutesDialog*>()->chooseInstitution(u8("b1"));
        shot(window.get(), l + QStringLiteral("_new_minutes"));
        closeOverlays(window.get());
        awaitTask(std::move(dialog));

        for (const int width : {900, 420}) {
            window->resize(width, 700);
            auto editor = showServiceBodiesEditor(window.get());
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ServiceBodiesEditor*>() != nullptr; }, 5000));
            shot(window.get(), l + (width > 600 ? QStringLiteral("_institutions_wide") : QStringLiteral("_institutions_narrow")));
            closeOverlays(window.get());
            awaitTask(std::move(editor));
        }

        QWidget panel;
        panel.resize(700, 160);
        auto* column = new QVBoxLayout(&panel);
        // The pair holds a swapped word, a blank run of another length and a dropped word, so one
        // picture shows the different kinds of change.
        const WordDiff d = WordDiff::compute(u8("The cat sat on  the mat today."), u8("The dog sat on the mat."));
        column->addWidget(new DiffLine(l == QLatin1String("ko") ? u8("전") : u8("Before"), d.before, true, 12.5, &panel));
        column->addWidget(new DiffLine(l == QLatin1String("ko") ? u8("후") : u8("After"), d.after, false, 12.5, &panel));
        panel.show();
        shot(&panel, l + QStringLiteral("_diff_lines"));
    }
}

} // namespace
} // namespace zelvora::test
