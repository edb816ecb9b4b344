/*
 * Runs the minutes bar inside the real editor, where title, text and insertion come from the
 * screen and not from test callbacks. Minutes details live in MinutesStore under the document's
 * id, next to the document itself.
 */
#include "agenda/agenda_editor_fixture.h"

#include "services/agenda/minutes_store.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"

#include <QToolButton>

namespace zelvora::test {
namespace {

class EditorBar : public AgendaEditorFixture {};

TEST_F(EditorBar, OnlyAMinutesTextHasTheBarAndFullScreenHidesIt) {
    // The store is a singleton, so entries left by earlier tests are dropped first; they could
    // change the suggested number.
    MinutesStore::instance().resetForTests();
    for (const char* kind : {"agenda", "memo", "writing"}) {
        open(stored(QString::fromLatin1(kind), u8("Plain")));
        EXPECT_EQ(screen->minutesBar(), nullptr) << kind;
        close();
    }
    const AgendaDoc doc = stored(u8("minutes"), u8("회의록_성력-182-03"), agendaDelta(u8("결정사항 성력-182-03-01:")));
    MinutesStore::instance().set(doc.id, MinutesStore::Json{{"at", "2025-04-01T10:00:00"}});
    open(doc);
    MinutesBar* bar = screen->minutesBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->inputs().titleOf(), u8("Minutes_T.E.-182-03")) << "the display title";
    // The title gives 182-03 and the body already holds decision 01, so 02 is next, written in the
    // English form.
    EXPECT_EQ(bar->decisionSuggestion().number, u8("T.E.-182-03-02")) << "the text and the title as the editor holds them";
    screen->_toggleFull();
    EXPECT_FALSE(bar->isVisible());
    screen->_toggleFull();
    EXPECT_TRUE(bar->isVisible());

    // The sign tool writes through the editor's insert into the text.
    MinutesStore::instance().set(screen->doc().id, MinutesStore::Json{{"author", "Kim"}, {"at", "2025-04-01T10:00:00"}});
    QTest::mouseClick(bar->findChild<QToolButton*>(u8("minutesChip_8")), Qt::LeftButton);
    EXPECT_TRUE(screen->mainEdit()->toPlainText().contains(u8("Author: Kim"))) << screen->mainEdit()->toPlainText().toStdString();
    close();
}

} // namespace
} // namespace zelvora::test
