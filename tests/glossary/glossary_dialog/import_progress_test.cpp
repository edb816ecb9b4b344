#include "ui/glossary/import_progress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A window-modal dialog's setValue runs the event loop: the import can end, and its dialog be
// closed, while a poll is still inside it. The poll goes on with a dialog that is still there.
TEST(ImportProgress, ClosedWhilePollIsInsideItTheDialogOutlivesThePoll) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QPointer<QProgressDialog> progress;
    bool polledAfterClose = false;
    bool closed = false;
    bool closedInsideSetValue = false;
    bool aliveAfterSetValue = false;
    int polls = 0;
    progress = showImportProgress(
        &window, QStringLiteral("progressUnderTest"), QStringLiteral("Import"), QStringLiteral("0 of 10"),
        QStringLiteral("Cancel"), 10, [] {}, [&](QProgressDialog& bar) {
            if (polledAfterClose) return;
            // The first values make the dialog count as shown, as a running import's do; only a
            // shown dialog runs the loop in setValue.
            if (++polls < 4) {
                bar.setValue(polls);
                return;
            }
            // The import ends in the loop setValue runs.
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    closeImportProgress(progress);
                    closed = true;
                },
                Qt::QueuedConnection);
            bar.setValue(bar.value() + 1);
            polledAfterClose = true;
            closedInsideSetValue = closed;
            aliveAfterSetValue = !progress.isNull();
            bar.setLabelText(QStringLiteral("1 of 10"));
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledAfterClose; }, 20000));
    ASSERT_TRUE(closedInsideSetValue) << "the close came after the poll: nothing was tried";
    EXPECT_TRUE(aliveAfterSetValue);
    // Gone once the loop that ran the poll turns again, and hidden from the close on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, 20000));
}

} // namespace
} // namespace zelvora::test
