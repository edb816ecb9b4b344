/*
 * Gives journal tests a clean store folder, a separate source folder and two built-in places, and
 * opens place screens on the page stack. Dialogs are answered through signals: the answer is
 * connected before the action that raises the dialog, and each question is counted.
 */
#pragma once

#include "records/pilgrimage/pil_fixture.h"
#include "support/fake_plugins.h"
#include "support/temp_home.h"
#include "ui/pilgrimage/holy_place_screen.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace zelvora::test {

// A holy place screen on a page stack, and ways to answer its dialogs.
class Hp2Test : public PilNavTest {
  protected:
    void SetUp() override {
        PilNavTest::SetUp();
        // These remembered answers are static and outlive a screen, so a date from one test would
        // otherwise reach the next.
        HolyPlaceScreen::_lastWhen().clear();
        HolyPlaceScreen::_lastPeriod().clear();
        store().builtIn = {journalPlace(QStringLiteral("a"), QStringLiteral("akka")), journalPlace(QStringLiteral("b"), QStringLiteral("haifa"))};
        // Emptied and made again, so exact file listings hold whatever was there before.
        QDir(*store().dir).removeRecursively();
        QDir().mkpath(*store().dir);
        src = TempHome::current()->path() + QStringLiteral("/src");
        QDir(src).removeRecursively();
        QDir().mkpath(src);
    }
    // An unknown id pushes nothing, and the result is then the screen already on top, or null.
    HolyPlaceScreen* open(const QString& id = QStringLiteral("a")) {
        for (const HolyPlace& p : store().builtIn)
            if (p.id == id) (void)nav->push(HolyPlaceScreen::page(p));
        return top();
    }
    // The place screen is looked up among the children of the top page.
    HolyPlaceScreen* top() const { return nav->top() ? nav->top()->findChild<HolyPlaceScreen*>() : nullptr; }

    // Answers every when dialog of `s` with the texts (OK), or with "Use today" when `ok` is false.
    void answerWhen(HolyPlaceScreen* s, QString when, QString period, bool ok = true) {
        QObject::connect(s, &HolyPlaceScreen::whenDialogShown, s, [this, when, period, ok](QDialog* d) {
            // Counted when the dialog appears, before any answer.
            ++whenAsked;
            QPointer<QDialog> dialog(d);
            // After the dialog's opener has started waiting for it.
            QTimer::singleShot(0, d, [dialog, when, period, ok] {
                if (!dialog) return;
                dialog->findChild<QLineEdit*>(QStringLiteral("whenDate"))->setText(when);
                dialog->findChild<QLineEdit*>(QStringLiteral("whenPeriod"))->setText(period);
                dialog->findChild<QPushButton*>(ok ? QStringLiteral("whenOk") : QStringLiteral("whenToday"))->click();
            });
        });
    }
    QString writeSource(const QString& name, const QByteArray& data = "data") {
        const QString path = src + QLatin1Char('/') + name;
        writeJournalFile(path, data);
        return path;
    }
    QStringList journalFiles() const {
        // Hidden files and subfolders are left out, so unfinished work there does not show.
        return QDir(*store().dir).entryList(QDir::Files, QDir::Name);
    }
    // A short video made by ffmpeg's test source.
    QString makeVideo(const QString& name, const QStringList& codec) {
        // One second at 10 frames per second; an empty string means ffmpeg reported failure.
        const QString out = src + QLatin1Char('/') + name;
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                     "testsrc=duration=1:size=160x120:rate=10"} + codec + QStringList{out});
        p.waitForFinished(60000);
        return p.exitCode() == 0 ? out : QString();
    }

    QString src;
    int whenAsked = 0;
};

} // namespace zelvora::test
