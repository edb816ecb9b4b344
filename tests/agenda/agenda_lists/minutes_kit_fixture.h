/*
 * Shared base for the widget tests of the minutes kit. SetUp empties the singleton store before it
 * shows a new window, and tests then seed the store with putBodies and drive widgets found by
 * object name. Events are processed after clicks and typing, so a test sees the result at once.
 */
#pragma once

#include "agenda/agenda_fixture.h"

#include "services/agenda/minutes_store.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "ui/common/feedback/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace zelvora::test {

// A window with a message surface over a fresh workspace and an empty minutes store.
class MinutesKitFixture : public AgendaFixture {
  protected:
    using Json = MinutesStore::Json;

    void SetUp() override {
        AgendaFixture::SetUp();
        MinutesStore::instance().resetForTests();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        SnackBarHost::install(window.get());
        window->show();
    }
    void TearDown() override {
        window.reset();
        // No event loop runs here to carry out deleteLater, so leftover objects are deleted by
        // hand before the base class tears down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AgendaFixture::TearDown();
    }
    static MinutesStore& ms() { return MinutesStore::instance(); }

    void putBodies(const char* json) {
        ms().bodies.clear();
        for (const Json& b : Json::parse(json)) ms().bodies.append(b);
        ms().saveBodies();
    }
    template <typename W = QWidget> W* child(const QString& name) const {
        // A missing widget records a failure and gives null; the test itself goes on.
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    void click(const QString& name) {
        auto* b = child<QAbstractButton>(name);
        if (b) QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void type(const QString& name, const QString& text) {
        auto* f = child<QLineEdit>(name);
        if (!f) return;
        // Keys go in at the cursor, so text already in the field stays.
        f->setFocus();
        QTest::keyClicks(f, text);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
};

} // namespace zelvora::test
