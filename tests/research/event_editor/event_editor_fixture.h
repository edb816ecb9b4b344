/*
 * Gives event editor tests a clean research state and small helpers that build events, put them on
 * the board and read them back. The view and the editor globals are reset after the base fixture
 * starts and again before it ends, so neither carries over from one test to the next. board()
 * swaps in a whole new list, so events from an earlier call are no longer found.
 */
#pragma once

#include "research/board/board_columns_fixture.h"

#include "services/research/board/research_periods.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/board/page/research_page_state.h"
#include "util/json_text.h"

#include <QDateTime>
#include <memory>

namespace zelvora::test {

// An empty board in a list store of its own, and the master view showing everything.
class EventEditorTest : public BoardColumnsTest {
  protected:
    void SetUp() override {
        BoardColumnsTest::SetUp();
        resetView();
        rsEditorGlobals() = {};
    }
    void TearDown() override {
        resetView();
        rsEditorGlobals() = {};
        BoardColumnsTest::TearDown();
    }
    static void resetView() {
        rsView() = RsViewState{};
    }
    static std::shared_ptr<ResearchEvent> ev(const char* id, const char* year, const char* title,
                                             const char* mon = "", const char* day = "") {
        auto e = std::make_shared<ResearchEvent>(QString::fromUtf8(id), QString(), QString::fromUtf16(kRsFirstTrack));
        e->year = QString::fromUtf8(year);
        e->mon = QString::fromUtf8(mon);
        e->day = QString::fromUtf8(day);
        e->title = QString::fromUtf8(title);
        return e;
    }
    static void board(std::initializer_list<std::shared_ptr<ResearchEvent>> events) {
        auto list = std::make_shared<RsEventList>();
        for (const auto& e : events) list->append(e);
        researchStore().events = list;
    }
    // Looks in the store's current list, so a list replaced since board() is read too; gives null
    // when no id matches.
    static std::shared_ptr<ResearchEvent> storedById(const QString& id) {
        for (const auto& e : *researchStore().events)
            if (e->id == id) return e;
        return nullptr;
    }
};

} // namespace zelvora::test
