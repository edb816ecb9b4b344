#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/reading/daily_reading_service.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include <optional>

namespace zelvora::test {

// A workspace database of its own per test, bound as the session database and to the synced
// list store, fresh preferences, empty daily-reading state and a Korean UI.
class DailyFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = openFreshSessionDatabase();
        ListDbSyncService::instance().ensureTableAndReload(*db);
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        service().setClockForTests({});
        service().setDrScheduled({});
        service().loadDrRead();
        tavirCalendarRepository().ensureTables();
    }
    void TearDown() override {
        service().setDrScheduled({});
        setSessionDatabase(nullptr);
    }

    static DailyReadingService& service() { return DailyReadingService::instance(); }

    // An event as another device or the calendar would have stored it.
    static CommunityEvent event(const QString& id, const QDate& day, const QString& note,
                                const QString& title = QStringLiteral("오늘의 말씀 · 숨은 진주 3")) {
        CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), title, note);
        e.id = id;
        return e;
    }
    static void store(const CommunityEvent& e) { tavirCalendarRepository().upsertEvent(e); }

    static Book book(const QString& code = QStringLiteral("HP"), const QString& titleKo = QStringLiteral(" 숨은 진주 "),
                     const QString& titleEn = QStringLiteral("Hidden Pearls")) {
        Book b;
        b.id = 1;
        b.code = code;
        b.titleKo = titleKo;
        b.titleEn = titleEn;
        return b;
    }
    static Paragraph paragraph(qint64 id, std::optional<QString> number, const QString& ko = QStringLiteral("한국어 본문"),
                               const QString& en = QStringLiteral("English body")) {
        Paragraph p;
        p.id = id;
        p.bookId = 1;
        p.number = std::move(number);
        p.bodyKo = ko;
        p.bodyEn = en;
        return p;
    }

    std::shared_ptr<AppDatabase> db;
};

// Runs posted events and deferred deletes until widgets closed by a test are gone.
inline void drain() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace zelvora::test
