#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/ref_tray_service.h"
#include "util/json_text.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test::kill {
namespace {

const QString kTrayKey = QStringLiteral("ref_tray_cards_v1");
// Enough cards that the preference's copy is written whole at every change, not journalled.
constexpr int kTrayBaseCards = 150;
constexpr int kTraySteps = 4;

QString trayCardText(int i) { return QString(400, QChar(0xAC00 + i)) + QString::number(i); }

RefCard trayCard(int i) {
    RefCard c;
    c.text = trayCardText(i);
    c.source = QStringLiteral("책 %1:1").arg(i);
    c.at = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i);
    return c;
}

// How many cards of the expected sequence a stored copy holds, or nothing when it is not that
// sequence whole.
std::optional<int> trayCardsIn(const QString& text) {
    const nlohmann::ordered_json list = JsonText::parse(text);
    if (!list.is_array()) return std::nullopt;
    int i = 0;
    for (const auto& item : list) {
        const std::optional<RefCard> card = RefCard::fromJson(item);
        if (!card || card->text != trayCardText(i)) return std::nullopt;
        ++i;
    }
    return i;
}

// The reference tray stores every change in the preference and in the workspace's list table;
// after a kill, each copy holds the cards as they were after a whole change, and none is older
// than the last change reported done.
TEST(KilledWrite, ReferenceTrayChanges) {
    Scenario s;
    s.name = QStringLiteral("ref-tray");
    s.hookedKills = 10;
    s.randomKills = 4;
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("tray"));
        ASSERT_TRUE(ListDbSyncService::instance().isReady());
        Preferences::instance().setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
        RefTrayService& tray = RefTrayService::instance();
        tray.load();
        QList<RefTrayService::Record> records;
        for (int i = 0; i < kTrayBaseCards; ++i) records.push_back({trayCardText(i), QStringLiteral("s"), {}, {}});
        tray.addMany(records);
        ASSERT_EQ(tray.cards().size(), kTrayBaseCards);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("tray"));
        RefTrayService& tray = RefTrayService::instance();
        tray.load();
        ASSERT_EQ(tray.cards().size(), kTrayBaseCards);
        reportStep(QStringLiteral("started"));
        for (int i = 1; i <= kTraySteps; ++i) {
            tray.add(trayCard(kTrayBaseCards + i - 1));
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("tray"));
        auto& prefs = Preferences::instance();
        EXPECT_EQ(prefs.getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        int done = 0;
        for (int i = 1; i <= kTraySteps; ++i)
            if (o.reported(QString::number(i))) done = i;
        if (o.completed) {
            EXPECT_EQ(done, kTraySteps);
        }
        const auto checkCopy = [done](const char* store, const std::optional<QString>& text) {
            ASSERT_TRUE(text) << store << " has no copy";
            const std::optional<int> cards = trayCardsIn(*text);
            ASSERT_TRUE(cards) << store << "'s copy is not whole";
            EXPECT_GE(*cards, kTrayBaseCards + done) << store << " lost a change reported done";
            EXPECT_LE(*cards, kTrayBaseCards + done + 1) << store;
        };
        checkCopy("the preference", prefs.getString(kTrayKey));
        checkCopy("the list table", ListDbSyncService::instance().get(kTrayKey));
        RefTrayService& tray = RefTrayService::instance();
        tray.load();
        EXPECT_GE(tray.cards().size(), kTrayBaseCards + done);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
