/*
 * Shows a PrayerMeditationScreen over the reflection fixture's database and lets tests drive it
 * and read it through object names. A test usually adds its documents, calls open, then clicks,
 * types or answers the confirmation and reads the labels again. What the screen asks to have
 * opened goes to a fake opener, which notes it in opened and panels. The helpers that read or
 * drive the screen use the pointer unchecked, so open must come before them.
 */
#pragma once

#include "records/reflection/reflection_fixture.h"
#include "services/records/prayer_collections.h"
#include "support/fake_openers.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/prayer/prayer_meditation_screen.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <memory>

namespace zelvora::test {

// The prayer screen shown at `width`, with a writing opener that records what it opens.
class PrayerScreenFixture : public ReflectionFixture {
  protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        prayerIntents().items().clear();
        prayerIntents().save();
        setLang("en");
        opener = std::make_unique<FakeShellOpener>(std::initializer_list<ShellReach>{ShellReach::reflectWriting, ShellReach::para});
        // Returns at once, as if the editor were closed right away, so the screen goes straight on
        // to what follows. Both lists grow together: opened[i] and panels[i] belong to the same
        // call.
        opener->onReflectWriting = [this](AgendaDoc doc, bool panel) -> QCoro::Task<> {
            opened << doc;
            panels << panel;
            co_return;
        };
    }
    void TearDown() override {
        // The screen goes first, while the opener still exists. Deleting null is fine for tests
        // that open none.
        delete screen;
        screen = nullptr;
        // Objects released with deleteLater would otherwise wait for an event loop and die during
        // a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        opener.reset();
        ReflectionFixture::TearDown();
    }
    // Does not delete an earlier screen; a test that opens twice must do so itself.
    void open(int tab, int width = 600) {
        screen = new PrayerMeditationScreen(tab);
        screen->resize(width, 1200);
        screen->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen->_loaded && screen->tabContent(), 10000);
    }
    AgendaDoc addDoc(const QString& kind, const QString& title, const QString& text) {
        AgendaDoc d = AgendaDoc::make(kind, title, newAgendaDocId());
        // The text goes into the JSON unescaped, so it must hold no quote, backslash or line
        // break. "words" gives [{"insert":"words\n"}].
        d.deltaKo = text.isEmpty() ? QString() : QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
        agendaDocRepository().upsert(d);
        return d;
    }
    template <typename T = QWidget> QList<T*> shown(const QString& name) const {
        QList<T*> out;
        for (T* w : screen->tabContent()->findChildren<T*>(name))
            if (w->isVisibleTo(screen)) out << w;
        return out;
    }
    QStringList texts(const QString& name) const {
        QStringList out;
        for (QLabel* l : shown<QLabel>(name))
            out << l->text();
        return out;
    }
    void type(const QString& text) {
        screen->searchField()->setText(text);
        QCoreApplication::processEvents();
    }
    QString tabText(int index) const {
        // Finds the tab by the number in its data, not by its position in the bar.
        for (int i = 0; i < screen->tabBar()->count(); ++i)
            if (screen->tabBar()->tabData(i).toInt() == index) return screen->tabBar()->tabText(i);
        return {};
    }
    QDialog* sureDialog() {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = screen->findChild<QDialog*>(QStringLiteral("prayerSure"))) && d->isVisible(); }, 10000);
        return d;
    }
    // Whether the open confirmation shows this text.
    bool sureSays(const QString& text) {
        QDialog* d = sureDialog();
        if (!d) return false;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().contains(text)) return true;
        return false;
    }
    void answerSure(bool yes) {
        QDialog* d = sureDialog();
        ASSERT_TRUE(d);
        yes ? d->accept() : d->reject();
        // Waits until the dialog is gone, so that the next sureDialog cannot find the answered
        // one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QDialog*>(QStringLiteral("prayerSure")) == nullptr; }, 10000));
        QCoreApplication::processEvents();
    }
    QStringList snackTexts() const {
        QStringList out;
        for (TimedSnackBar* bar : screen->window()->findChildren<TimedSnackBar*>())
            for (QLabel* l : bar->findChildren<QLabel*>())
                if (!l->text().isEmpty()) out << l->text();
        return out;
    }

    PrayerMeditationScreen* screen = nullptr;
    std::unique_ptr<FakeShellOpener> opener;
    QList<AgendaDoc> opened;
    QList<bool> panels;
};

} // namespace zelvora::test
