/*
 * Checks that the panes of the dual view follow each other by fraction of their range, in both
 * directions, while in the single view they are independent. Switching to the dual view must not
 * move the translation by itself.
 */
#include "agenda/agenda_editor_fixture.h"

#include <QScrollBar>

namespace zelvora::test {
namespace {

class PaneLink : public AgendaEditorFixture {
  protected:
    static QString lines(const char* word, int count) {
        QString t;
        for (int k = 0; k < count; ++k) t += QStringLiteral("%1 %2\n").arg(QString::fromLatin1(word)).arg(k);
        return t;
    }
    QScrollBar* bar(QTextEdit* e) const { return e->verticalScrollBar(); }
};

TEST_F(PaneLink, TheDualViewsPanesKeepTheSameFractionOfTheirRanges) {
    // The unequal line counts give the panes different ranges, so equal raw values would not pass
    // for equal fractions.
    const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Long"), agendaDelta(lines("source", 300)),
                                 agendaDelta(lines("translation", 80)));
    open(doc);
    QScrollBar* main = bar(screen->mainEdit());
    QScrollBar* trans = bar(screen->transEdit());
    main->setValue(main->maximum() / 2);
    EXPECT_EQ(trans->value(), 0) << "single view: not linked";

    flipTo("both");
    // Both ranges must be above 0, as they are divided by further down.
    QTRY_VERIFY_WITH_TIMEOUT(screen->transEdit()->isVisible() && trans->maximum() > 0 && main->maximum() > 0, 5000);
    const int before = trans->value();
    QCoreApplication::processEvents();
    EXPECT_EQ(trans->value(), before) << "switching to the dual view makes no jump";
    main->setValue(main->maximum());
    EXPECT_EQ(trans->value(), trans->maximum()) << "the source's end takes the translation to its end";
    trans->setValue(trans->maximum() / 4);
    // The tolerance covers rounding to whole scroll values.
    EXPECT_NEAR(double(main->value()) / main->maximum(), double(trans->value()) / trans->maximum(), 0.02);
    main->setValue(0);
    EXPECT_EQ(trans->value(), 0);
}

} // namespace
} // namespace zelvora::test
