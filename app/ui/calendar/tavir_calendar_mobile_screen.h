#pragma once

#include "repositories/tavir_calendar_repository.h"
#include "services/calendar/fast_location.h"
#include "services/calendar/sun_times.h"
#include "services/calendar/tavir_holy_days.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class ChronoDaySection;
class CommunityEventEditor;

// The faith calendar as a page: one Gregorian month with its faith year, the chosen day's history,
// fast, sun times, readings, prayers and intentions, and the month's holy days and events.
class TavirCalendarMobileScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWideSide = 600;
    static constexpr int kSideColumn = 380;
    static constexpr int kFabRoom = 84;
    static inline const QString kPrayKey = QStringLiteral("pray_done_v1");
    static constexpr int kPrayKeep = 1200;
    static constexpr int kPrayLineMax = 64;

    explicit TavirCalendarMobileScreen(QWidget* parent = nullptr);
    ~TavirCalendarMobileScreen() override;

    // --- state, for the sections and the tests ---
    QDate focused() const { return _focused; }
    std::optional<QDate> selected() const { return _selected; }
    // The selected day, else today.
    QDate theDay() const;
    const QList<CommunityEvent>& events() const { return _events; }
    bool loading() const { return _loading; }
    QString loadError() const { return _loadError; }
    const std::optional<FastPlace>& place() const { return _place; }
    bool placeIsDefault() const { return _placeIsDefault; }
    const QStringList& prayDone() const { return _prayDone; }
    bool wide() const { return _wide; }
    // The day panel and the month list are whole: at an opening where they lie below the first
    // screen, they are built right after the first frame.
    bool settled() const { return _pending == 0; }
    ChronoDaySection* chronoSection() const { return _chrono; }
    // The event editor while it is open.
    CommunityEventEditor* editor() const;

    // --- what every build derives ---
    // Day numbers of the month on view carrying a holy day, feast or community event.
    QSet<int> eventDays() const;
    // The faith year of the 15th of the month on view; none outside the calendar's years.
    std::optional<int> faithYear() const;
    // Empty cells (0) before the first day, then the days of the month.
    static QList<int> gridCells(int year, int month);
    QList<CommunityEvent> monthEvents() const;

    static bool _sameDay(const QDate& a, const QDate& b) { return a == b; }
    static QString _dow(const QDate& date);
    static QString _prayId(const QDate& date, const QString& kind);
    // The ids in the synced text, bounded: the last 1,200 non-empty lines, each at most 64 units.
    static QStringList prayIdsOfText(const QString& text);

    QCoro::Task<> _load();
    QCoro::Task<> _loadPlace();
    QCoro::Task<> _pickPlace();
    QCoro::Task<> _loadPray();
    QCoro::Task<> _togglePray(QDate date, QString kind);
    void _drReadChanged();
    void _shiftMonth(int delta);
    void _goToday();
    void _selectDay(const QDate& date);
    std::optional<SunTimes> _sunOf(const QDate& date) const;
    static QString _badgeOf(TavirEventKind kind);
    // Copies a holy day or feast into the user's events, then reloads.
    QCoro::Task<> _adoptTavirEvent(TavirEvent event, QDate date);
    // The share button: chosen events as a box file through the share sheet, or as offers to a
    // cross-ID partner. Every outcome is a snack bar.
    QCoro::Task<> _exportBox(QWidget* anchor);
    // The name a partner sees for the chosen events: the one title, or the first and how many more.
    static QString shareTitle(const QList<CommunityEvent>& events);
    // The selection sheet over the given events: the chosen ones in their order, or nothing.
    QCoro::Task<std::optional<QList<CommunityEvent>>> _pickEvents(QList<CommunityEvent> events);
    // Opens the editor on the event, or on a new one; always reloads after.
    QCoro::Task<> _editEvent(std::optional<CommunityEvent> event);
    QString placeLabel() const;

    // The clock every build reads; tests pin it.
    static void setClockForTests(std::function<QDateTime()> clock);
    static QDateTime now();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // What a change touches; everything else on the page stays as it is.
    enum Section : unsigned { secHeader = 1, secGrid = 2, secDay = 4, secMonth = 8, secAll = 15 };
    void _rebuild();
    void _refresh(unsigned sections);
    void _swapSection(QWidget*& slot, QWidget* fresh);
    void _fillPending();
    bool _dayHasReading(const QDate& day) const;
    void _back();
    QWidget* _monthHeader(QWidget* parent, bool isKo);
    QWidget* _weekdayRow(QWidget* parent, bool isKo);
    QWidget* _dayGrid(QWidget* parent);
    QWidget* _dayPanel(QWidget* parent, bool isKo);
    QWidget* _monthList(QWidget* parent, bool isKo);
    QWidget* _errorLine(QWidget* parent);
    bool _computeWide() const;

    QDate _focused;
    std::optional<QDate> _selected;
    QList<CommunityEvent> _events;
    bool _loading = true;
    QString _loadError;
    std::optional<FastPlace> _place;
    bool _placeIsDefault = false;
    QStringList _prayDone;
    bool _wide = false;
    bool _tenYearOpen = false;
    bool _timetableOpen = false;
    int _loadGen = 0;

    QVBoxLayout* _bodyHolder = nullptr;
    QWidget* _body = nullptr;
    QWidget* _secHeader = nullptr;
    QWidget* _secGrid = nullptr;
    QWidget* _secDay = nullptr;
    QWidget* _secMonth = nullptr;
    ChronoDaySection* _chrono = nullptr;
    QWidget* _fab = nullptr;
    // Sections of the body that stand as empty slots until the page's first frame.
    unsigned _pending = 0;
    QPointer<CommunityEventEditor> _editor;
    bool _gone = false;
};

} // namespace zelvora

namespace zelvora {

QString sunText(const std::optional<SunTimes>& times);

} // namespace zelvora
