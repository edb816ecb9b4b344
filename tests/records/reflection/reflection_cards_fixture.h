/*
 * Drives the reflection dashboard without its real data source or its real destinations. SetUp()
 * installs a load source that hands out a copy of `data`, and open() builds the screen with
 * recordingNav(), whose openers only append a word to `calls`. A test therefore fills `data`,
 * calls open(), and reads the result back through the lookup helpers, which find widgets by object
 * name and dynamic property. Those names and properties are the contract between the screen and
 * the tests.
 */
#pragma once

#include "records/reflection/jq_check.h"
#include "records/reflection/reflection_fixture.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/activity_log.h"
#include "services/records/reflection/reflection_load.h"
#include "support/qtry.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <optional>

namespace zelvora::test {

// The dashboard over data the test sets (`data`), with every opener recording what it opens and
// completing at once. The service and study lists start empty.
class ReflectionCardsFixture : public ReflectionFixture {
  protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        setLang("en");
        for (JsonListStore* s : {&serviceActs(), &studyBooks(), &studyMeets()}) {
            s->items().clear();
            s->save();
        }
        // The copy is taken anew at each load, so changes to `data` show only after another load.
        // The source captures this fixture, which is why TearDown() has to take it away again.
        ReflectionLoad::setSourceForTests([this]() -> QCoro::Task<ReflectionData> {
            ReflectionData copy = data;
            co_return copy;
        });
    }
    void TearDown() override {
        // The screen is deleted while the source is still in place, and the source is removed
        // before the base class tears down what lies beneath.
        delete screen;
        screen = nullptr;
        ReflectionLoad::setSourceForTests({});
        ReflectionFixture::TearDown();
    }
    ReflectionNav recordingNav() {
        ReflectionNav nav;
        // The task has no suspension point, so the word is in `calls` by the time the opener
        // returns and tests can compare without waiting.
        const auto note = [this](QString what) -> QCoro::Task<> {
            calls << what;
            co_return;
        };
        nav.openCalendar = [note] { return note(QStringLiteral("calendar")); };
        nav.openDailyReading = [note] { return note(QStringLiteral("daily")); };
        nav.openGems = [note] { return note(QStringLiteral("gems")); };
        nav.openWritings = [note] { return note(QStringLiteral("writings")); };
        nav.openFinance = [note] { return note(QStringLiteral("finance")); };
        // A missing place is recorded as "pilgrimage:-", which tells opening the whole screen from
        // opening one place, such as "pilgrimage:p2".
        nav.openPilgrimage = [note](std::optional<QString> place) {
            return note(QStringLiteral("pilgrimage:") + place.value_or(QStringLiteral("-")));
        };
        nav.openWriting = [note](AgendaDoc doc, bool) { return note(QStringLiteral("writing:") + doc.id); };
        return nav;
    }
    void open(int width = 600, int height = 1600) {
        delete screen;
        screen = new SpiritualReflectionScreen(recordingNav());
        screen->resize(width, height);
        screen->show();
        // Showing the screen is not enough: the figures are there only after the first load, so
        // both the loading state and the running load must be over.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->_loading && !screen->_loadBusy(), 10000);
        QCoreApplication::processEvents();
    }
    QWidget* card(const char* name) const {
        // Every card has the same object name; the "card" property tells them apart. A hidden card
        // counts as missing, and the result is then null.
        for (QWidget* c : screen->findChildren<QWidget*>(QStringLiteral("reflectCard")))
            if (c->property("card").toString() == QLatin1String(name) && c->isVisibleTo(screen)) return c;
        return nullptr;
    }
    template <typename T = QWidget> QList<T*> shown(QWidget* in, const QString& name) const {
        QList<T*> out;
        if (!in) return out;
        // Visibility is judged relative to the screen, so hidden widgets are left out. A null
        // parent gives an empty list, which lets callers pass card() straight in.
        for (T* w : in->findChildren<T*>(name))
            if (w->isVisibleTo(screen)) out << w;
        return out;
    }
    // The figure tiles' values by label.
    QMap<QString, QString> kpis() const {
        // Keyed by label, so two tiles with the same label would count once in the map's size.
        QMap<QString, QString> out;
        for (QWidget* t : shown(screen, QStringLiteral("reflectKpi")))
            out.insert(t->property("label").toString(), t->property("value").toString());
        return out;
    }
    QStringList stats(QWidget* in) const {
        QStringList out;
        for (QWidget* s : shown(in, QStringLiteral("reflectStat")))
            out << s->property("value").toString();
        return out;
    }
    // Lays the painted marks of `name` in `in` out for the widget's width.
    ReflectBlocks* blocks(QWidget* in, const QString& name) const {
        const auto list = shown<ReflectBlocks>(in, name);
        if (list.isEmpty()) return nullptr;
        // Block positions depend on the width, so they are laid out here before a test reads any
        // rectangle.
        list[0]->place(list[0]->width());
        return list[0];
    }
    static QString textOf(QWidget* w) {
        if (!w) return {};
        // The "fullText" property wins over the label's own text; a widget with neither gives an
        // empty string.
        if (w->property("fullText").isValid()) return w->property("fullText").toString();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        return {};
    }
    void clickAction(QWidget* in) {
        auto* b = in ? in->findChild<QAbstractButton*>(QStringLiteral("reflectCardAction")) : nullptr;
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QWidget* sheet(const char* name = "reflectForm") const {
        // The search starts at the window, not at the screen, so it also finds sheets that are not
        // children of the screen.
        return screen ? screen->window()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    }

    ReflectionData data;
    SpiritualReflectionScreen* screen = nullptr;
    QStringList calls;
};

} // namespace zelvora::test
