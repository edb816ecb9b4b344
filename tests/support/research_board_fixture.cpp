/*
 * Builds a research board from item numbers alone, with no random source or clock, and hands it to
 * the research store. trackNames() settles the columns, json() deals the events out over them and
 * fills fields by remainders of the item number, and text() dumps the result. Both ways into the
 * store start from that text: adopt() puts it straight into memory, while writeAndLoad() goes
 * through the bound list store, which must be ready first.
 */
#include "support/research_board_fixture.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {

namespace {

// The user columns after the built-in tracks; the padded one differs from a built-in name only by
// its spaces and so is a column of its own.
const QStringList& fixtureUserTracks() {
    static const QStringList names = {QStringLiteral("내 연구"), QStringLiteral("Field notes"), QStringLiteral(" 세계 정치 "),
                                      QStringLiteral("순례 기록"), QStringLiteral("Letters")};
    return names;
}

// The plain formula can reach every year from 1817 to 2021, since 37 and 205 share no factor: 0
// gives 1817, 1 gives 1854, 6 gives 1834. Fixed remainders replace it, so numbers 13 and 110 both
// give no year.
QString yearOf(int i) {
    // Mostly plain years from 1817 on; now and then the texts a user types.
    switch (i % 97) {
    case 13: return QString();
    case 29: return QStringLiteral("1892년");
    case 41: return QStringLiteral(" 1863 ");
    case 57: return QStringLiteral("-500");
    default: return QString::number(1817 + (i * 37) % 205);
    }
}

} // namespace

// Built-in names stop five short of `tracks` to leave room for the user columns, at 25 for the
// default 30. The life tracks are never cut, so a very small `tracks` still returns them all.
QStringList RsBoardFixture::trackNames() const {
    QStringList out = kRsLifeTracks();
    for (const QString& t : kRsTracks())
        if (out.size() < tracks - int(fixtureUserTracks().size()) && !out.contains(t)) out.append(t);
    for (const QString& t : fixtureUserTracks())
        if (out.size() < tracks) out.append(t);
    return out;
}

nlohmann::ordered_json RsBoardFixture::json() const {
    using Json = nlohmann::ordered_json;
    const QStringList names = trackNames();
    static const char* const people[] = {"솔바르", "오케브", "메로넬", "Thomas Reed", "이한결", "Anna Weiss"};
    static const char* const places[] = {"아카", "바그다드", "콘스탄티노플", "Haifa", "서울", "London"};
    Json doc = Json::object();
    doc["seedVersion"] = 3;
    Json st = Json::array();
    for (int i = 0; i < stories; ++i) {
        ResearchStory s(QStringLiteral("rfx_s%1").arg(i));
        s.title = QStringLiteral("이야기 %1 — 사막을 건너는 여정").arg(i);
        // Stories step by seven from 3, so their odd years fall on other indexes than the events'
        // do: story 43 asks for 304, which leaves 13 modulo 97, and has no year.
        s.year = yearOf(i * 7 + 3);
        s.mon = i % 3 ? QString::number(1 + i % 12) : QString();
        s.body = QStringLiteral("본문 %1: 그날 아침 순례자들은 길을 떠났다. https://example.org/story/%1").arg(i);
        s.extra["titleEn"] = QStringLiteral("Story %1 — a journey across the desert").arg(i).toStdString();
        s.people = {QString::fromUtf8(people[i % 6])};
        s.places = {QString::fromUtf8(places[(i + 2) % 6])};
        if (i % 11 == 0) s.images = {QStringLiteral("pictures/story_%1.jpg").arg(i)};
        st.push_back(s.toJson());
    }
    Json ev = Json::array();
    for (int i = 0; i < events; ++i) {
        const QString track = names.at(i % names.size());
        ResearchEvent e(QStringLiteral("rfx_e%1").arg(i), QString(), track);
        e.year = yearOf(i);
        // Month and day go blank at different steps: event 4 has day 1 but no month, event 8 has
        // neither.
        e.mon = i % 4 ? QString::number(1 + (i / 3) % 12) : QString();
        e.day = i % 8 ? QString::number(1 + (i / 5) % 28) : QString();
        e.title = QStringLiteral("사건 %1 — %2에서 %3로").arg(i).arg(QString::fromUtf8(places[i % 6]), QString::fromUtf8(places[(i + 1) % 6]));
        e.note = i % 3 ? QStringLiteral("기록 %1: 여러 증언이 엇갈린다.").arg(i) : QString();
        e.sources = i % 2 ? QStringList{QStringLiteral("출처 %1, 12쪽").arg(i), QStringLiteral("https://example.org/s/%1").arg(i)}
                          : QStringList{};
        e.people = {QString::fromUtf8(people[i % 6]), QString::fromUtf8(people[(i + 3) % 6])};
        e.places = {QString::fromUtf8(places[i % 6])};
        if (i % 9 == 0) e.images = {QStringLiteral("pictures/event_%1.jpg").arg(i)};
        if (i % 13 == 0) e.links = {QStringLiteral("https://example.org/e/%1").arg(i)};
        if (i % 17 == 0) e.videos = {QStringLiteral("https://video.example.org/v/%1").arg(i)};
        e.setTitleEn(QStringLiteral("Event %1 from %2").arg(i).arg(QString::fromUtf8(places[i % 6])));
        if (i % 10 == 0) e.setInsight(QStringLiteral("통찰 %1").arg(i), QStringLiteral("Insight %1").arg(i));
        // Events 0 to 4 get grades 1, 2, 3, 1 and 0.
        rsSetGrade(e, i % 5 == 4 ? 0 : 1 + i % 3);
        ev.push_back(e.toJson());
    }
    doc["stories"] = std::move(st);
    doc["events"] = std::move(ev);
    // The keys here and in placeMaps must match names in the lists above, or no item would use
    // them.
    doc["personTags"] = Json::object({{"솔바르", "founder"}});
    doc["placeMaps"] = Json::object({{"아카", "32.92,35.07"}});
    doc["removed"] = Json::object();
    return doc;
}

QString RsBoardFixture::text() const {
    return JsonText::dump(json());
}

void RsBoardFixture::adopt() const {
    researchStore()._adopt(text());
    // No load ran, so the flag is set by hand.
    researchStore().loaded = true;
}

void RsBoardFixture::writeAndLoad() const {
    // A failed ASSERT_TRUE only leaves this function; the calling test runs on unless it checks
    // for the failure.
    ASSERT_TRUE(listDbSyncService().isReady());
    listDbSyncService().put(QString::fromLatin1(ResearchStore::kBoardKey), text());
    researchStore()._reset();
    awaitTask(researchStore().load(), 60000);
    EXPECT_TRUE(researchStore().loaded);
}

} // namespace zelvora::test
