/*
 * Prepares a clean writing desk for panel tests: it resets the services that live as long as the
 * process, gives each test its own folder and opens editor panels in real windows. A test usually
 * puts a file into the folder, opens a panel on it, edits through the helpers and reads the result
 * from the document or from disk. The fixture owns the windows and receives the panels' callbacks,
 * so the windows must go before the rest of it does.
 */
#pragma once

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/writing/ref_tray_service.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/temp_home.h"
#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/writing/memo_strip_panel.h"
#include "ui/writing/writing_editor_panel.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A writings folder of its own, an empty tray and memo list, and panels shown in windows.
class WritingFixture : public ::testing::Test {
  protected:
    // New preferences come first, so that the load calls after them do not bring back what an
    // earlier test stored. Loading and then emptying the tray and the memo list leaves them both
    // ready and empty.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        MemoStripPanel::forgetStickyStates();
        refTray().load();
        refTray().clear();
        MemoStripService::instance().load();
        MemoStripService::instance().replaceAllFromJson(QStringLiteral("[]"));
        // A request still pending from an earlier test could otherwise reach the first panel
        // opened here.
        insertIntoEditorRequest().set(std::nullopt);
        WritingEditorPanel::setAnimationScaleForTests(0.01);
        // The temporary home may be shared between tests, so a fresh UUID keeps their folders
        // apart. A current TempHome must exist by now, as its pointer is used unchecked.
        folder = QDir(TempHome::current()->path()).filePath(QStringLiteral("w-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // The windows go first, so their panels no longer exist when the tray is cleared. The short
    // wait then runs the event loop for deletions and calls that are still queued.
    void TearDown() override {
        windows.clear();
        refTray().clear();
        QTest::qWait(5);
    }

    QString put(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives a marker text, so a failed comparison tells it apart from
    // an empty file.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A panel over `path` in a window of `size`, read and ready.
    WritingEditorPanel* open(const QString& path, QSize size = QSize(1100, 700)) {
        auto* panel = new WritingEditorPanel(
            path, [this] { ++closed; },
            [this](const QString& a, const QString& b) { renames.push_back({a, b}); });
        windows.push_back(showWindowed(panel, size, true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading(); }, 15000));
        QTest::qWait(1);
        return panel;
    }
    static QString plain(WritingEditorPanel* panel) { return panel->document()->toPlainText(); }
    // Edits the document through a cursor of its own, without key events and without placing the
    // editor's caret. The position must lie within the document.
    static void typeAt(WritingEditorPanel* panel, int position, const QString& text) {
        QTextCursor c(panel->document());
        c.setPosition(position);
        c.insertText(text);
    }
    // A new cursor is independent of the editor, so the caret moves only once it is handed back
    // with setTextCursor.
    static void placeCaret(WritingEditorPanel* panel, int position) {
        QTextCursor c(panel->document());
        c.setPosition(position);
        panel->editor()->setTextCursor(c);
    }
    // The short and the full source get the same value; fields not set here keep their defaults.
    static RefCard card(const QString& text, const QString& full, const QString& kind = QStringLiteral("collect")) {
        RefCard c;
        c.text = text;
        c.source = full;
        c.fullSource = full;
        c.kind = kind;
        return c;
    }

    QString folder;
    // TearDown empties this explicitly. Left to the destructor, it would outlive renames, which is
    // declared later and so destroyed earlier, while the panels' callbacks still refer to it.
    std::vector<std::unique_ptr<QWidget>> windows;
    int closed = 0;
    std::vector<std::pair<QString, QString>> renames;
};

} // namespace zelvora::test
