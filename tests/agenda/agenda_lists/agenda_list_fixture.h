#pragma once

#include "minutes_kit_fixture.h"

#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_list_screen.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace zelvora::test {

// A list screen pushed on a navigator of its own, in the kit's window.
class AgendaListFixture : public MinutesKitFixture {
  protected:
    void SetUp() override {
        MinutesKitFixture::SetUp();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new DeskNavigator(new QWidget, window.get());
        column->addWidget(nav);
    }
    void TearDown() override {
        list = nullptr;
        MinutesKitFixture::TearDown();
    }

    AgendaListScreen* openList(const QString& kind) {
        // A list popped before goes now, so the window holds one of each button.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list = new AgendaListScreen(kind);
        (void)nav->push(list);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->loading());
        return list;
    }
    AgendaDoc put(const QString& kind, const QString& title, const QString& at, const QString& id = {}) {
        const AgendaDoc d = AgendaDoc::make(kind, title, id.isEmpty() ? QStringLiteral("d-") + title : id);
        sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, '', '', ?)"),
                   {d.id, kind, title, at});
        return d;
    }
    QStringList shownIds() const { return ids(list->docs()); }
    QDialog* dialog(const QString& name) {
        QDialog* d = nullptr;
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return (d = window->findChild<QDialog*>(name)) && d->isVisible(); }, 5000)) << name.toStdString(); }();
        return d;
    }
    // Types into the dialog's field and presses its yes button.
    void answer(const QString& name, const std::optional<QString>& text) {
        QDialog* d = dialog(name);
        if (!d) return;
        if (text) d->findChild<QLineEdit*>(QStringLiteral("agendaAskField"))->setText(*text);
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("agendaAskYes")), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void pressUndo() {
        ASSERT_NE(list->undoBar(), nullptr);
        QPushButton* undo = nullptr;
        for (QPushButton* b : list->undoBar()->findChildren<QPushButton*>())
            if (b->text() == l10n().tr(QStringLiteral("commonUndo"))) undo = b;
        ASSERT_NE(undo, nullptr);
        QTest::mouseClick(undo, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ModalOverlay* sheet() const {
        for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
            if (!o->isFinished()) return o;
        return nullptr;
    }
    template <typename W = QWidget> W* inSheet(const QString& name) const {
        ModalOverlay* o = sheet();
        return o ? o->findChild<W*>(name) : nullptr;
    }

    DeskNavigator* nav = nullptr;
    AgendaListScreen* list = nullptr;
};

} // namespace zelvora::test
