/*
 * Renders the minutes tools to PNG files for people to look at, and checks on the way that each
 * overlay opens and each PDF can be rasterised. One test stores two minutes documents, walks
 * through the bar, the decision dialog, the attendance sheet and the print sheet once per
 * interface language, then builds a PDF per print mode. Each overlay follows the same order: start
 * its task, wait for the widget, take the picture, close the overlay, and then await the task.
 */
#include "agenda/agenda_lists/minutes_kit_fixture.h"

#include "services/agenda/minutes_pdf.h"
#include "support/temp_home.h"
#include "ui/agenda/minutes_kit/attendance_sheet.h"
#include "ui/agenda/minutes_kit/decision_dialog.h"
#include "ui/agenda/minutes_kit/minutes_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

namespace zelvora::test {
namespace {

// Pictures for a look: the bar empty and filled, the decision dialog, the attendance sheet, the
// print sheet and a page of each PDF mode, in Korean and English.
class MinutesKitPictures : public MinutesKitFixture {
  protected:
    // Pending events run first so that layout and painting are settled before the grab. The names
    // carry the language as a prefix, which keeps the second pass from overwriting the pictures of
    // the first.
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        QDir().mkpath(screenshotFolder());
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(screenshotFolder()).filePath(QStringLiteral("minutes_kit3_") + name + QStringLiteral(".png"))));
    }
    void closeOverlays() {
        for (ModalOverlay* o : window->findChildren<ModalOverlay*>()) o->finish();
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests made at this level, so they
        // are flushed by hand. Otherwise findChild() in the next language could return the dialog
        // that was just closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Makes a bar with empty texts and a fixed title. The window is its parent, but the test
    // deletes each bar itself so that it does not show in later pictures. No layout places it,
    // hence the explicit geometry.
    MinutesBar* bar(const QString& docId, const QString& title = u8("회의록_성력-182-03")) {
        MinutesBarInputs in;
        in.docId = docId;
        in.titleOf = [title] { return title; };
        in.texts = [] { return std::make_pair(QString(), QString()); };
        auto* b = new MinutesBar(std::move(in), window.get());
        b->setGeometry(0, 0, window->width(), 56);
        b->show();
        return b;
    }
    TempHome home;
};

TEST_F(MinutesKitPictures, BarDialogsSheetsAndPdfPages) {
    putBodies(R"([{"id":"b1","name":"지방 영성회","m":["Kim","Lee","","Park","Choi"]},{"id":"b2","name":"Youth","m":["Han"]}])");
    // The five flags of b1 line up by position with its five members, including the one with an
    // empty name, while b2 is switched off and has no flags.
    ms().set(u8("full"), Json{{"at", "2025-03-25T10:30:00"}, {"no", "성력_182-지방 영성회_03-2025-03-25"}, {"author", "Kim"}, {"done", true},
                              {"inst", "b1"}, {"att", Json{{"b1", Json{{"on", true}, {"m", {true, true, false, false, true}}}}, {"b2", Json{{"on", false}, {"m", Json::array()}}}}}});
    ms().set(u8("auto"), Json{{"at", "2025-05-01T10:00:00"}});
    ms().useTags({u8("예산"), u8("기금")});
    window->resize(1100, 700);
    for (const char* lang : {"ko", "en"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        const QString l = QString::fromLatin1(lang);
        MinutesBar* empty = bar(u8("none"));
        shot(l + u8("_bar_empty"));
        delete empty;
        MinutesBar* full = bar(u8("full"));
        shot(l + u8("_bar_filled"));
        delete full;

        // No number anywhere: the dialog's grey note.
        MinutesBar* counted = bar(u8("auto"), u8("Spring"));
        // The task stays pending while the dialog is open, so it is kept and awaited after
        // closeOverlays(). Awaiting it here would wait for a dialog that nobody answers.
        auto decision = counted->_decision();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<DecisionDialog*>() != nullptr; }, 5000));
        window->findChild<DecisionDialog*>()->setChosen(u8("예산"), true);
        shot(l + u8("_decision_dialog"));
        closeOverlays();
        awaitTask(std::move(decision));

        auto sheet = showAttendanceSheet(window.get(), u8("full"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<AttendanceSheet*>() != nullptr; }, 5000));
        shot(l + u8("_attendance_sheet"));
        closeOverlays();
        awaitTask(std::move(sheet));

        auto printing = counted->_print();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(u8("minutesPrintSheet")) != nullptr; }, 5000));
        shot(l + u8("_print_sheet"));
        closeOverlays();
        awaitTask(std::move(printing));
        // Both the decision and the print task were started on this bar, so it may go just after
        // both have been awaited.
        delete counted;
    }
    // Covers the kinds of line the PDF treats differently: plain text, a decision line with tags,
    // a rule written as ---, an indented line and an empty one.
    const QString ko = u8("개회 기도\n결정사항 성력-182-03-01: #예산 #기금\n예산안을 승인하다.\n---\n   들여 쓴 줄\n\n폐회");
    const QString en = u8("Opening prayer\nDecision T.E.-182-03-01: #Budget #Fund\nThe budget was approved.\n---\n   An indented line\n\nClosing");
    for (const char* mode : {"ko", "en", "both"}) {
        // The English text comes before the Korean one in the argument list; both are QString, so
        // a swap would compile unnoticed.
        const QString path = awaitTask(buildMinutesPdf(en, ko, u8("성력_182-지방 영성회_03-2025-03-25"), u8("회의록_성력-182-03"), {},
                                                       u8("2025-03-25 10:30"), QString::fromLatin1(mode)),
                                       60000);
        const QString out = QDir(screenshotFolder()).filePath(u8("minutes_kit3_pdf_") + QString::fromLatin1(mode));
        QProcess p;
        // With -singlefile, pdftoppm writes the first page alone and adds .png to the given name
        // without a page number. That is why out has no extension and the check below appends one.
        p.start(u8("pdftoppm"), {u8("-png"), u8("-r"), u8("60"), u8("-singlefile"), path, out});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(out + u8(".png")));
    }
}

} // namespace
} // namespace zelvora::test
