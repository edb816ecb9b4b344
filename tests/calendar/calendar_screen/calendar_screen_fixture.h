#pragma once

#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "platform/time_zone_plugin.h"
#include "records/chronology/chrono_fixture.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/calendar/fast_location.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/json_list_store.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/calendar/calendar_cards_view.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "ui/common/text/elided_label.h"

#include <QDir>
#include <QTest>
#include <QWidget>
#include <memory>

namespace zelvora::test {

// The device's zone as the platform names it, or no name.
class CalFixedZone final : public TimeZoneNamePlugin {
  public:
    explicit CalFixedZone(std::optional<QString> zone) : _zone(std::move(zone)) {}
    std::optional<QString> localZoneId() override { return _zone; }

  private:
    std::optional<QString> _zone;
};

// A workspace with the calendar's tables and the synced list store, a pinned clock, no saved
// place, no pray marks, no read marks and no intentions.
class CalendarScreenTest : public ChronoFixture {
  protected:
    void SetUp() override {
        // The text tables load from the real assets once, before the fixture points them elsewhere.
        for (const char* code : {"ko", "en"}) {
            L10nService::instance().setLocaleByCode(QString::fromLatin1(code));
            (void)L10nService::instance().tr(QStringLiteral("wqmTavirCalendar"));
        }
        ChronoFixture::SetUp();
        builtIn(R"({"events":[]})");
        TavirCalendarRepository::instance().ensureTables();
        FastLocationService::instance().resetForTests();
        Preferences::instance().remove(FastLocationService::kPrefKey);
        Preferences::instance().remove(TavirCalendarMobileScreen::kPrayKey);
        Preferences::instance().remove(QStringLiteral("cal_chrono_fold_v1"));
        prayerIntents().items().clear();
        prayerIntents().save();
        DailyReadingService::instance().loadDrRead();
        for (const QString& id : DailyReadingService::instance().drRead().keys())
            DailyReadingService::instance().setDrRead(id, false);
        zone(QStringLiteral("Asia/Seoul"));
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        pinClock(QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
    }
    void TearDown() override {
        TavirCalendarMobileScreen::setClockForTests({});
        PluginRegistry::instance().clear();
        FastLocationService::instance().resetForTests();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        ChronoFixture::TearDown();
    }
    static void pinClock(const QDateTime& at) {
        TavirCalendarMobileScreen::setClockForTests([at] { return at; });
    }
    static void zone(std::optional<QString> name) {
        PluginRegistry::instance().clear();
        PluginRegistry::instance().registerPlugin(new CalFixedZone(std::move(name)));
    }
    static CommunityEvent addEvent(const QDate& day, const QString& title, std::optional<QString> note = {},
                                   std::optional<QString> time = {}, std::optional<QString> remind = {}) {
        CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), title, std::move(note));
        e.time = std::move(time);
        e.remind = std::move(remind);
        TavirCalendarRepository::instance().upsertEvent(e);
        return e;
    }
    static CommunityEvent addReading(const QDate& day, const QString& text) {
        return addEvent(day, QStringLiteral("Reading"), DailyReadingService::noteOf(QStringLiteral("KB"), 7, QStringLiteral("12"), text));
    }
    // A shown screen of that size whose events and place have arrived, every section built.
    static std::unique_ptr<TavirCalendarMobileScreen> open(QSize size = {420, 900}) {
        auto s = std::make_unique<TavirCalendarMobileScreen>();
        s->resize(size);
        s->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading() && s->place().has_value() && s->settled(); }, 15000));
        return s;
    }
    static void shoot(QWidget& w, const QString& name) {
        QDir().mkpath(screenshotFolder());
        QCoreApplication::sendPostedEvents(); // the layouts a change asked for, as before a frame
        EXPECT_TRUE(w.grab().save(screenshotFolder() + QStringLiteral("/calendar_") + name + QStringLiteral(".png")));
    }
    // The labels of the chips in the shown row of that name ("doneRow", "readRow").
    static QStringList chipTexts(QWidget& s, const QString& row) {
        QStringList out;
        for (QWidget* r : s.findChildren<QWidget*>(row))
            if (r->isVisibleTo(&s))
                for (ElidedLabel* l : r->findChildren<ElidedLabel*>(QStringLiteral("chipLabel"))) out << l->fullText();
        return out;
    }
  public:
    // A shown card of that name ("prayCard", "intentCard", "holyCard") and the view painting it.
    struct ShownCard {
        CalendarCardsView* view;
        int row;
        const CalendarCard& card() const { return view->cards()[row]; }
    };
    static QList<ShownCard> cardsNamed(QWidget& s, const QString& name) {
        QList<ShownCard> out;
        for (CalendarCardsView* v : s.findChildren<CalendarCardsView*>())
            if (v->isVisibleTo(&s))
                for (int i = 0; i < v->cards().size(); ++i)
                    if (v->cards()[i].name == name) out << ShownCard{v, i};
        return out;
    }
    // A click on the card's tick or add mark.
    static void clickMark(const ShownCard& c) {
        QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, c.view->markRect(c.row).center());
    }
  protected:
    template <class T = QWidget>
    static QList<T*> visible(QWidget& w, const QString& name) {
        QList<T*> out;
        for (T* c : w.findChildren<T*>(name))
            if (c->isVisibleTo(&w)) out << c;
        return out;
    }
};

} // namespace zelvora::test
