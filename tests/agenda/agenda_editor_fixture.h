/*
 * Gives the editor tests a window, a screen to put in it and helpers that act on it as a user
 * would: clicking named buttons, switching views, answering dialogs and reading messages. A test
 * stores a document, opens it, works through the helpers and reads the result back from the
 * repository with row(). The window owns the screen as its child, so `screen` is a plain pointer
 * that close() and TearDown set back to null. Teardown destroys the window before the base takes
 * the session database away, since leaving a screen can still write.
 */
#pragma once

#include "agenda_fixture.h"

#include "platform/plugin_registry.h"
#include "services/writing/ref_tray_service.h"
#include "support/animations_settled.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"
#include "ui/agenda/agenda_editor_inserts.h"
#include "ui/agenda/ag_image_embed.h"
#include "ui/agenda/agenda_edit_card.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "util/json_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <memory>

namespace zelvora::test {

using Json = RichTextDelta::Json;

// The text becomes one insert with the line break that ends its paragraph: "old" is stored as a
// single insert of "old\n".
inline QString agendaDelta(const QString& text) {
    Json ops = Json::array();
    ops.push_back(Json{{"insert", JsonText::str(text + QStringLiteral("\n"))}});
    return JsonText::dump(ops);
}

// An editor screen in a window of its own over a fresh workspace; the document is stored first.
class AgendaEditorFixture : public AgendaFixture {
  protected:
    void SetUp() override {
        AgendaFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        PluginRegistry::instance().registerPlugin(share = new RecordingShareSheet);
        // The tray outlives a single test, so it is emptied both before and after each one.
        refTray().clear();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        SnackBarHost::install(window.get());
    }
    void TearDown() override {
        screen = nullptr;
        window.reset();
        // Deletions that were only posted run here, while the plug-ins and the database are still
        // in place for a destructor that uses them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        refTray().clear();
        PluginRegistry::instance().clear();
        AgendaFixture::TearDown();
    }

    AgendaDoc stored(const QString& kind, const QString& title, const QString& ko = {}, const QString& en = {}) {
        AgendaDoc doc = AgendaDoc::make(kind, title);
        doc.deltaKo = ko;
        doc.deltaEn = en;
        repo().upsert(doc);
        return doc;
    }
    // Only replaces the pointer: a screen opened earlier stays a child of the window unless
    // close() went first.
    AgendaEditorScreen* open(const AgendaDoc& doc, QSize size = QSize(900, 700)) {
        window->resize(size);
        screen = new AgendaEditorScreen(doc, window.get());
        screen->resize(size);
        window->show();
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return screen;
    }
    // Closes the screen as leaving does: the destructor saves what is pending.
    void close() {
        delete screen;
        screen = nullptr;
    }
    // A document in the trash is not found here, so tests can take nullopt as the sign of a
    // deletion.
    std::optional<AgendaDoc> row(const QString& id) {
        for (const char* kind : {"agenda", "memo", "minutes", "writing"})
            for (const AgendaDoc& d : repo().byKind(QString::fromLatin1(kind)))
                if (d.id == id) return d;
        return std::nullopt;
    }
    void click(const QString& name) {
        QAbstractButton* b = screen->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void flipTo(const char* value) {
        // Made before the click, so that a flip ending during the click is counted too.
        QSignalSpy ended(screen, &AgendaEditorScreen::flipEnded);
        QAbstractButton* c = screen->chip(QString::fromLatin1(value));
        ASSERT_NE(c, nullptr);
        QTest::mouseClick(c, Qt::LeftButton);
        if (screen->isFlipping()) {
            // Where a flip lands, not how it turns: each half ends at once, as its time running
            // out would. The shots and the close mid-flip let it run its course.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                finishAnimations(screen);
                return ended.count() > 0;
            }, 10000));
        }
    }
    QDialog* dialogNamed(const QString& name) {
        QDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            // A dialog may be a window of its own or a child of the test window, so both places
            // are searched. Hidden ones are passed over, because a dialog already answered may
            // still be waiting for its deletion.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) found = d;
            if (!found)
                for (QDialog* d : window->findChildren<QDialog*>())
                    if (d->isVisible() && d->objectName() == name) found = d;
            return found != nullptr;
        }, 5000);
        return found;
    }
    void answer(const QString& dialog, std::optional<QString> text) {
        QDialog* d = dialogNamed(dialog);
        ASSERT_NE(d, nullptr) << dialog.toStdString();
        // With nullopt the field keeps its content and the dialog is only confirmed.
        if (text)
            if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("agendaAskField"))) field->setText(*text);
        QAbstractButton* yes = d->findChild<QAbstractButton*>(QStringLiteral("agendaAskYes"));
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
    }
    QStringList snacks() const {
        QStringList out;
        for (TimedSnackBar* s : window->findChildren<TimedSnackBar*>())
            if (s->isVisible()) out << s->message();
        return out;
    }
    static Json ops(const QTextDocument& doc) { return RichTextDelta::toDelta(doc); }

    std::unique_ptr<QWidget> window;
    AgendaEditorScreen* screen = nullptr;
    FakeFileDialogs* dialogs = nullptr;
    RecordingShareSheet* share = nullptr;
};

} // namespace zelvora::test
