#pragma once

#include "bench_support.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "ui/research/scripture/scripture_research_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>

namespace zelvora::bench {

// A library book of `cards` paragraphs in chapters of 100, with its bridge ids.
inline qint64 makeResearchLibraryBook(AppDatabase& db, const QString& code, const QString& titleEn, int cards) {
    Database& sql = db.sql();
    const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, '', 0)"),
                                   {code, titleEn});
    sql.transaction([&] {
        for (int ch = 0; ch < cards / 100; ++ch) {
            const qint64 chapter = sql.insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, "
                                                             "title_ko) VALUES (?, ?, ?, '', '')"),
                                              {book, QString::number(ch + 1).rightJustified(3, QLatin1Char('0')), ch});
            for (int i = ch * 100; i < ch * 100 + 100; ++i)
                sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {book, chapter, QString::number(i), sampleEnglishParagraph().arg(i), sampleKoreanParagraph().arg(i), i});
        }
    });
    KqzBridge::ensureBookIds(db, book);
    return book;
}

// The Scripture Research screen in a window of `size`, returned once its cards are loaded.
inline ScriptureResearchPage* openResearchScreen(std::unique_ptr<QWidget>& window, QSize size) {
    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    col->setContentsMargins(0, 0, 0, 0);
    auto* page = new ScriptureResearchPage({});
    col->addWidget(page);
    window->resize(size);
    window->show();
    QEventLoop loop;
    QObject::connect(page, &ScriptureResearchPage::cellsLoaded, &loop, &QEventLoop::quit);
    if (page->_cells.isEmpty()) loop.exec();
    return page;
}

// Counts the paints the widgets of one window get, so a timed frame that painted nothing is seen.
class WindowPaints : public QObject {
  public:
    explicit WindowPaints(QWidget* window) : _window(window) { QApplication::instance()->installEventFilter(this); }
    ~WindowPaints() override {
        if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
    }
    int count() const { return _count; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == _window)
            ++_count;
        return false;
    }

  private:
    QWidget* _window;
    int _count = 0;
};

// One frame as the event loop gives it: widgets going, posted layouts, then the posted paint of
// what changed, flushed to the window, to its end. Nothing is painted a second time. A frame that
// painted none of the window stops the benchmark, which would otherwise time less than a frame.
inline bool postedFrame(benchmark::State& state, const WindowPaints& paints) {
    const int before = paints.count();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    if (paints.count() > before) return true;
    state.SkipWithError("a frame painted nothing");
    return false;
}

// A gesture at the display's rate, 60 frames a second, for a benchmark registered with
// UseManualTime: between frames the event loop runs what waits (timers, work left for idle turns)
// until the next frame is due, and gets one pass even when the frame is due already. A frame lasts
// from when it was due (or from the end of the frame before, when that ran late) to the end of its
// paint, so idle work that overruns the due time counts in the frame it holds up. The iteration's time
// is the frame's; "worst_ms" the worst frame of a gesture of `framesPerGesture` frames.
class PacedFrames {
  public:
    static constexpr qint64 kFrameNs = 1'000'000'000 / 60;
    explicit PacedFrames(benchmark::State& state, int framesPerGesture = 60) : _state(state), _frames(framesPerGesture) {
        _clock.start();
    }
    ~PacedFrames() { _frames.report(_state); }
    // Returns when the next frame is due, having run the event loop until then.
    void begin() {
        _due = std::max(_due + kFrameNs, _end);
        const qint64 left = _due - _clock.nsecsElapsed();
        if (left > 1'000'000) {
            QEventLoop loop;
            QTimer::singleShot(std::chrono::milliseconds(left / 1'000'000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // A late frame still lets what waits (posted events, due timers) have its one pass before
        // the next frame, as the event loop does; that pass counts in the frame it delays.
        do QCoreApplication::processEvents();
        while (_clock.nsecsElapsed() < _due);
    }
    void end() {
        _end = _clock.nsecsElapsed();
        const double ms = double(_end - _due) / 1e6;
        _frames.add(ms);
        _state.SetIterationTime(ms / 1e3);
    }

  private:
    benchmark::State& _state;
    QElapsedTimer _clock;
    qint64 _due = 0;
    qint64 _end = 0;
    GestureFrames _frames;
};

} // namespace zelvora::bench
