/*
 * Lets tests work the running screen as a user would: find a visible widget by name, type into the
 * title dialog, press a confirmation button, read the snack bar. The dialog helpers look their
 * widgets up through shown(), which first drains the event loop, so a test can answer a dialog
 * right after the action that opens it. MyResearchUi clears the state shared between tests before
 * each one and destroys the window after it.
 */
#pragma once

#include "research/my_research/my_research_fixture.h"

#include "platform/standard_folders.h"
#include "services/records/mind_image_box.h"
#include "services/research/hub/research_db_hub.h"
#include "support/sqlite_file.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zelvora::test {

// Makes a picture of one colour in memory. Format_RGB32 ignores alpha, so a plain 0xRRGGBB value
// is enough.
inline QByteArray pngBytes(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void drain() {
    // One round can queue work for the next, hence several. Deferred deletes are sent by type
    // because processEvents() outside a running loop may leave them waiting.
    for (int i = 0; i < 4; ++i) {
        // Zero timers too: item views lay their rows out on one.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Widgets added to a shown layout show on a later turn of the loop.
template <typename T = QWidget> T* shown(const QString& name) {
    drain();
    // Hidden widgets of the same name are passed over and the first visible one is taken; null
    // means there is none.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (T* w : top->findChildren<T*>(name))
            if (w->isVisible()) return w;
    return nullptr;
}

// Answers the open title dialog; none cancels it.
inline void answerTitle(const std::optional<QString>& text) {
    QLineEdit* field = shown<QLineEdit>(QStringLiteral("mrAskField"));
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(field) << "no title dialog";
    if (!text) {
        QTest::mouseClick(shown<QPushButton>(QStringLiteral("mrAskCancel")), Qt::LeftButton);
        return;
    }
    // Replaces whatever the field holds, so the old title in a rename dialog does not mix with the
    // answer.
    field->setText(*text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Without a dialog the result is a marker text, so the comparison fails readably and no null is
// dereferenced.
inline QString askHeading() {
    QLabel* l = shown<QLabel>(QStringLiteral("mrAskHeading"));
    return l ? l->text() : QStringLiteral("<no dialog>");
}

inline void answerConfirm(bool yes) {
    QPushButton* b = shown<QPushButton>(yes ? QStringLiteral("mrConfirmDelete") : QStringLiteral("mrConfirmCancel"));
    ASSERT_TRUE(b) << "no confirmation";
    QTest::mouseClick(b, Qt::LeftButton);
}

inline QString snackText(QWidget* in) {
    SnackBarHost* host = SnackBarHost::of(in);
    TimedSnackBar* bar = host ? host->current() : nullptr;
    return bar ? bar->message() : QString();
}

// A research database attached and linked, as the research page needs for My Research.
inline void attachResearchDb() {
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(StandardFolders::documents());
    // A database that is already attached is kept, so the file is made and imported only when the
    // hub has none.
    if (hub.attached().isEmpty()) {
        const QString path = TempHome::current()->path() + QStringLiteral("/incoming/events.qrvr");
        auto file = createSqliteFile(path, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"),
                                     {{QStringLiteral("kind"), QStringLiteral("custom")}, {QStringLiteral("uuid"), QStringLiteral("r1")}});
        file->close();
        ASSERT_TRUE(awaitTask(hub.importFile(path)));
    }
    ASSERT_TRUE(hub.linked());
}

class MyResearchUi : public MyResearchTest {
  protected:
    void SetUp() override {
        MyResearchTest::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        MindImageBox::instance()._reset();
        QDir(MindImageBox::folder()).removeRecursively();
        (void)MyResearchGo::instance().take();
        // With the store marked as loaded, tests can fill its roots directly without calling
        // load().
        store().loaded = true;
    }
    void TearDown() override {
        // The window goes first; the drain then frees widgets waiting for a deferred delete before
        // the next test starts.
        window.reset();
        drain();
    }
    std::unique_ptr<QWidget> window;
};

} // namespace zelvora::test
