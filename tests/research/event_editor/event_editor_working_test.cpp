/*
 * Exercises the editable copy behind the event editor, from opening an event to saving, deleting
 * and stepping through the list. rsWorkingCopy builds the copy from an event, or from nullptr for
 * a new one; the tests then change its fields directly or through the rsWorking calls, ask
 * rsWorkingDirty for differences and let rsWorkingCommit write back. The commit finds an existing
 * event by its id in researchStore(), so board() has to place it there first. The navigation tests
 * also set the static filters of TavirResearchPageState, which stay in force between calls.
 */
#include "event_editor_fixture.h"

#include "services/research/board/research_tracks.h"
#include "support/qtry.h"

#include <QUrl>
#include <functional>

namespace zelvora::test {
namespace {

class EventWorkingTest : public EventEditorTest {};

// Fills the texts, lists, extra keys and grade that the change table edits, so a case can alter or
// clear a real value. Two links and two books are needed for the swap cases, and the _ja keys
// supply the local texts.
std::shared_ptr<ResearchEvent> wkFull() {
    auto e = std::make_shared<ResearchEvent>(u"w1"_qs, QString(), u"솔바르 생애"_qs);
    e->year = u"1863"_qs;
    e->mon = u"4"_qs;
    e->day = u"21"_qs;
    e->title = u"정원 선언"_qs;
    e->note = u"열이틀 동안"_qs;
    e->sources = {u"근거 가"_qs, u"근거 나"_qs};
    e->images = {u"/p/a.png"_qs};
    e->videos = {u"/v/a.mp4"_qs};
    e->links = {u"https://example.org/a"_qs, u"https://example.org/b"_qs};
    e->bookIds = {3, 4};
    e->people = {u"솔바르"_qs};
    e->places = {u"바그다드"_qs};
    e->setTitleEn(u"Garden"_qs);
    e->setNoteEn(u"Twelve days"_qs);
    e->setInsight(u"통찰"_qs, u"Insight"_qs);
    e->extra["sourcesEn"] = nlohmann::ordered_json::array({"Source A"});
    e->extra["title_ja"] = "庭";
    e->extra["note_ja"] = "十二日";
    e->extra["insight_ja"] = "洞察";
    rsSetGrade(*e, 2);
    return e;
}

TEST_F(EventWorkingTest, EachFieldAndEveryListEditCountsAsAChange) {
    struct Case {
        const char* name;
        std::function<void(EventWorkingCopy&)> edit;
    };
    // The small edits mark the limits of the comparison: one blank added to the Korean note or the
    // English title already counts, while the Korean title is compared trimmed. The last rows keep
    // the list lengths, such as books 3, 4 turned to 4, 3, so comparing sizes alone would miss
    // them.
    const std::vector<Case> cases = {
        {"year", [](EventWorkingCopy& w) { w.year = u"1864"_qs; }},
        {"month", [](EventWorkingCopy& w) { w.mon = u"5"_qs; }},
        {"day", [](EventWorkingCopy& w) { w.day = u"22"_qs; }},
        {"korean title", [](EventWorkingCopy& w) { w.titleKo = u"다른 제목"_qs; }},
        {"korean note", [](EventWorkingCopy& w) { w.noteKo += u' '; }},
        {"english title", [](EventWorkingCopy& w) { w.titleEn = u"Garden "_qs; }},
        {"english note", [](EventWorkingCopy& w) { w.noteEn = u"Twelve"_qs; }},
        {"local title", [](EventWorkingCopy& w) { w.titleLoc = u"庭園"_qs; }},
        {"local note", [](EventWorkingCopy& w) { w.noteLoc = QString(); }},
        {"korean insight", [](EventWorkingCopy& w) { w.insightKo = u"새 통찰"_qs; }},
        {"english insight", [](EventWorkingCopy& w) { w.insightEn = u"New"_qs; }},
        {"local insight", [](EventWorkingCopy& w) { w.insightLoc = u"別"_qs; }},
        {"phase", [](EventWorkingCopy& w) { rsWorkingChooseEra(w, kRsPhases().at(3)); }},
        {"grade", [](EventWorkingCopy& w) { w.grade = 1; }},
        {"track", [](EventWorkingCopy& w) { w.track = kRsTracks().at(2); }},
        {"one image more", [](EventWorkingCopy& w) { w.images << u"/p/b.png"_qs; }},
        {"people", [](EventWorkingCopy& w) { w.people = {u"다른 이"_qs}; }},
        {"places", [](EventWorkingCopy& w) { w.places.clear(); }},
        {"english sources", [](EventWorkingCopy& w) { w.sourcesEn = {u"Source B"_qs}; }},
        // Same counts, other content or order.
        {"replaced link", [](EventWorkingCopy& w) { w.links[1] = u"https://example.org/c"_qs; }},
        {"links swapped", [](EventWorkingCopy& w) { w.links.swapItemsAt(0, 1); }},
        {"edited source", [](EventWorkingCopy& w) { w.sources[0] = u"근거 다"_qs; }},
        {"replaced video", [](EventWorkingCopy& w) { w.videos[0] = u"/v/b.mp4"_qs; }},
        {"replaced book", [](EventWorkingCopy& w) { w.bookIds[1] = 9; }},
        {"books swapped", [](EventWorkingCopy& w) { w.bookIds.swapItemsAt(0, 1); }},
    };
    // Makes Japanese the third language before any copy is built, so the local title, note and
    // insight belong to the event's _ja keys.
    ui("ja");
    for (const Case& c : cases) {
        auto e = wkFull();
        EventWorkingCopy w = rsWorkingCopy(e, {}, {});
        // The untouched copy must be clean first; a comparison that reported a change every time
        // would otherwise pass every row.
        EXPECT_FALSE(rsWorkingDirty(w)) << c.name;
        c.edit(w);
        EXPECT_TRUE(rsWorkingDirty(w)) << c.name;
    }
}

TEST_F(EventWorkingTest, TrimmedDatesAndTitlesAndAnEmptyTrackAreNoChange) {
    auto e = wkFull();
    // With no track on the event, the copy shows the default one. The two then differ, but a value
    // nobody chose must not count as a change.
    e->track.clear();
    EventWorkingCopy w = rsWorkingCopy(e, {}, {});
    EXPECT_EQ(w.track, u"솔바르 생애"_qs);
    // Blanks around the year and after the Korean title, and the line break after the English
    // insight, are dropped before comparing, so 1863 with a blank on both sides equals the stored
    // 1863.
    w.year = u" 1863 "_qs;
    w.titleKo = u"정원 선언  "_qs;
    w.insightEn = u"Insight\n"_qs;
    EXPECT_FALSE(rsWorkingDirty(w));
    // The English title is compared as typed.
    w.titleEn = u"Garden "_qs;
    EXPECT_TRUE(rsWorkingDirty(w));
}

TEST_F(EventWorkingTest, ANewEventTakesTheDefaultsAndAFreshId) {
    const EventWorkingCopy w = rsWorkingCopy(nullptr, {}, {});
    EXPECT_TRUE(w.isNew);
    EXPECT_FALSE(w.event->id.isEmpty());
    EXPECT_EQ(w.phase, u"예언 주기 (1844 이전)"_qs);
    EXPECT_EQ(w.track, u"솔바르 생애"_qs);
    EXPECT_FALSE(w.phaseFixed);
    // A given era sets phaseFixed, which the default era leaves unset. A given track that is not
    // built in is offered too, after the built-in ones in their usual order.
    const EventWorkingCopy given = rsWorkingCopy(nullptr, kRsPhases().at(4), u"나의 칸"_qs);
    EXPECT_TRUE(given.phaseFixed);
    EXPECT_EQ(given.phase, kRsPhases().at(4));
    EXPECT_EQ(given.trackChoices.last(), u"나의 칸"_qs);
    EXPECT_EQ(given.trackChoices.mid(0, kRsTracks().size()), kRsTracks());
    EXPECT_NE(w.event->id, given.event->id);
}

TEST_F(EventWorkingTest, TheEraFollowsTheDateUntilChosenByHand) {
    EventWorkingCopy w = rsWorkingCopy(nullptr, {}, {});
    w.year = u"1900"_qs;
    // Setting the year only changes the text; this call derives the era from the date parts, where
    // month and day may still be empty.
    rsWorkingDateChanged(w);
    EXPECT_EQ(w.phase, rsPhaseForYmd(u"1900"_qs, {}, {}));
    EXPECT_NE(w.phase, u"예언 주기 (1844 이전)"_qs);
    rsWorkingChooseEra(w, kRsPhases().at(0));
    w.year = u"1960"_qs;
    rsWorkingDateChanged(w);
    EXPECT_EQ(w.phase, kRsPhases().at(0));
    // The guess sets the era even when it was chosen.
    rsWorkingApplyGuess(w, u"1921"_qs, u"11"_qs, u"28"_qs);
    EXPECT_EQ(w.phase, rsPhaseForYmd(u"1921"_qs, u"11"_qs, u"28"_qs));
    EXPECT_EQ(w.year + w.mon + w.day, u"19211128"_qs);
    // An empty choice picks the first era.
    rsWorkingChooseEra(w, {});
    EXPECT_EQ(w.phase, kRsPhases().first());
}

// Adding a track trims the name, selects it, offers it in this copy and enters it in
// rsUserTracks(), which lives outside the copy. A name of blanks leaves the selection alone.
TEST_F(EventWorkingTest, ANewColumnIsAddedChosenAndOffered) {
    EventWorkingCopy w = rsWorkingCopy(nullptr, {}, {});
    const int before = w.trackChoices.size();
    rsWorkingAddTrack(w, u"  새 연구  "_qs);
    EXPECT_EQ(w.track, u"새 연구"_qs);
    EXPECT_EQ(w.trackChoices.size(), before + 1);
    EXPECT_TRUE(rsUserTracks().contains(u"새 연구"_qs));
    rsWorkingAddTrack(w, u"   "_qs);
    EXPECT_EQ(w.track, u"새 연구"_qs);
    rsWorkingChooseTrack(w, {});
    EXPECT_EQ(w.track, kRsTracks().first());
}

TEST_F(EventWorkingTest, SavingANewEventFindsTheDateInItsTitleAndAppendsIt) {
    EventWorkingCopy w = rsWorkingCopy(nullptr, {}, {});
    // No date part is set, so the save has to take year 1919, month 3 and day 1 from the Korean
    // title and derive the era from them.
    w.titleKo = u"1919년 3월 1일 집회"_qs;
    const RsCommitOutcome out = rsWorkingCommit(w);
    ASSERT_EQ(out.kind, RsCommitOutcome::Kind::saved);
    auto stored = storedById(w.event->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->year + u'.' + stored->mon + u'.' + stored->day, u"1919.3.1"_qs);
    EXPECT_EQ(stored->phase, rsPhaseForYmd(u"1919"_qs, u"3"_qs, u"1"_qs));
    ASSERT_TRUE(out.yearShown);
    EXPECT_TRUE(out.yearShown->contains(u"1919"_qs));
    // The board document reaches the list store.
    QTRY_VERIFY_WITH_TIMEOUT(storedList(ResearchStore::kBoardKey).value_or(QString()).contains(u"1919년 3월 1일 집회"_qs), 15000);
    // A second save edits the same card instead of adding another.
    w.noteKo = u"만세"_qs;
    // The copy was made as new, yet its id is on the board by now, so the commit must find that
    // event instead of appending.
    ASSERT_EQ(rsWorkingCommit(w).kind, RsCommitOutcome::Kind::saved);
    EXPECT_EQ(researchStore().events->size(), 1);
    EXPECT_EQ(stored->note, u"만세"_qs);
}

TEST_F(EventWorkingTest, YearInferenceOnlyForAChangedTextNamingOneYear) {
    struct Case {
        const char* name;
        const char* storedTitle;
        const char* typedTitle;
        const char* expectYear;
    };
    // The first title names both 1844 and 1863, which is ambiguous, so neither is taken. The
    // second holds one year, but the user did not touch the text. In the third, 1852 is new in the
    // typed title and fills the year.
    const Case cases[] = {
        {"two years", "", "1844년과 1863년의 일", ""},
        {"unchanged title", "1852년 감옥", "1852년 감옥", ""},
        {"changed title", "감옥", "1852년 감옥", "1852"},
    };
    for (const Case& c : cases) {
        auto e = ev("y1", "", c.storedTitle);
        board({e});
        EventWorkingCopy w = rsWorkingCopy(e, {}, {});
        w.titleKo = QString::fromUtf8(c.typedTitle);
        const RsCommitOutcome out = rsWorkingCommit(w);
        ASSERT_EQ(out.kind, RsCommitOutcome::Kind::saved) << c.name;
        EXPECT_EQ(e->year, QString::fromUtf8(c.expectYear)) << c.name;
        // Looks at the first character of expectYear, which is the closing zero in a row that
        // expects no year; yearShown must then be absent.
        EXPECT_EQ(out.yearShown.has_value(), *c.expectYear != 0) << c.name;
    }
}

TEST_F(EventWorkingTest, SavingDerivesTheEraFromTheDateAndWritesEveryField) {
    ui("ja");
    auto e = ev("s1", "1863", "정원");
    // A key the editor does not edit has to survive, so the save must update extra and not replace
    // it.
    e->extra["keep"] = "yes";
    board({e});
    EventWorkingCopy w = rsWorkingCopy(e, {}, {});
    // Chosen by hand, yet the save derives the era again from 1863 and overrides the choice,
    // unlike a date change in the open editor.
    rsWorkingChooseEra(w, kRsPhases().at(0));
    w.titleEn = u"  Garden  "_qs;
    w.noteEn = QString();
    w.titleLoc = QString();
    w.noteLoc = QString();
    w.insightKo = u" 통찰 "_qs;
    w.insightLoc = u"洞察"_qs;
    w.sourcesEn = {u"Source"_qs};
    w.links = {u"https://example.org"_qs};
    w.grade = 1;
    ASSERT_EQ(rsWorkingCommit(w).kind, RsCommitOutcome::Kind::saved);
    EXPECT_EQ(e->phase, rsPhaseForYmd(u"1863"_qs, {}, {}));
    EXPECT_EQ(e->titleEn(), u"Garden"_qs);
    EXPECT_FALSE(e->extra.contains("noteEn"));
    // The third language's keys are written even when empty.
    ASSERT_TRUE(e->extra.contains("title_ja"));
    EXPECT_EQ(e->extra["title_ja"], "");
    EXPECT_EQ(e->extra["note_ja"], "");
    EXPECT_EQ(e->extra["insight_ja"], "洞察");
    EXPECT_EQ(e->insight(), u"통찰"_qs);
    EXPECT_EQ(e->extra["sourcesEn"], nlohmann::ordered_json::array({"Source"}));
    EXPECT_EQ(e->links, QStringList{u"https://example.org"_qs});
    EXPECT_EQ(rsGradeOf(*e), 1);
    EXPECT_EQ(e->extra["keep"], "yes");
}

TEST_F(EventWorkingTest, ABlankKoreanTitleSavesNothing) {
    EventWorkingCopy fresh = rsWorkingCopy(nullptr, {}, {});
    fresh.titleKo = u"   "_qs;
    fresh.titleEn = u"English only"_qs;
    EXPECT_EQ(rsWorkingCommit(fresh).kind, RsCommitOutcome::Kind::blankTitle);
    EXPECT_TRUE(researchStore().events->isEmpty());

    auto e = ev("b1", "1900", "제목");
    board({e});
    EventWorkingCopy w = rsWorkingCopy(e, {}, {});
    // The year is changed as well, so the checks below show that the title is tested before
    // anything is written: the event keeps 1900 and its old title.
    w.titleKo.clear();
    w.year = u"1901"_qs;
    EXPECT_EQ(rsWorkingCommit(w).kind, RsCommitOutcome::Kind::blankTitle);
    EXPECT_EQ(e->title, u"제목"_qs);
    EXPECT_EQ(e->year, u"1900"_qs);
}

TEST_F(EventWorkingTest, SavingWritesIntoTheEventTheStoreHoldsNow) {
    // Two objects share the id r1: the one the editor opened and the one a reload puts in its
    // place. The commit must write into the second and hand it back; writing through the opened
    // pointer would lose the edit, since that object has left the board.
    auto opened = ev("r1", "1900", "옛 제목");
    board({opened});
    EventWorkingCopy w = rsWorkingCopy(opened, {}, {});
    w.titleKo = u"새 제목"_qs;
    // A reload from another device replaces the objects.
    auto reloaded = ev("r1", "1900", "옛 제목");
    reloaded->note = u"다른 기기에서 쓴 글"_qs;
    board({reloaded});
    const RsCommitOutcome out = rsWorkingCommit(w);
    ASSERT_EQ(out.kind, RsCommitOutcome::Kind::saved);
    EXPECT_EQ(out.stored, reloaded);
    EXPECT_EQ(reloaded->title, u"새 제목"_qs);
    EXPECT_EQ(opened->title, u"옛 제목"_qs);
    EXPECT_EQ(researchStore().events->size(), 1);

    // Gone: refused, the board as it was, the texts still in the working copy.
    board({ev("other", "1800", "남의 것")});
    w.titleKo = u"다시 고침"_qs;
    // With r1 no longer on the board, the commit neither recreates it nor touches the other event.
    EXPECT_EQ(rsWorkingCommit(w).kind, RsCommitOutcome::Kind::gone);
    EXPECT_EQ(researchStore().events->size(), 1);
    EXPECT_EQ(researchStore().events->first()->id, u"other"_qs);
    EXPECT_EQ(w.titleKo, u"다시 고침"_qs);
}

TEST_F(EventWorkingTest, DeletingRemovesEveryCopyAndRecordsTheTime) {
    board({ev("d1", "1", "가"), ev("keep", "2", "나"), ev("d1", "3", "다")});
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    rsDeleteEvent(u"d1"_qs);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(researchStore().events->size(), 1);
    EXPECT_EQ(researchStore().events->first()->id, u"keep"_qs);
    ASSERT_TRUE(researchStore().removed.contains(u"d1"_qs));
    const qint64 at = researchStore().removed.value(u"d1"_qs);
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
    // The store is written in the background, so the test polls for up to 15 seconds. The deleted
    // id stays in the written document as the deletion record, while the event's own title must be
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(storedList(ResearchStore::kBoardKey).value_or(QString()).contains(u"\"d1\""_qs), 15000);
    EXPECT_FALSE(storedList(ResearchStore::kBoardKey)->contains(u"\"가\""_qs));
}

TEST_F(EventWorkingTest, DroppedFilesAreSortedByExtensionEachOnce) {
    EventWorkingCopy w = rsWorkingCopy(nullptr, {}, {});
    const QString folder = QDir::tempPath();
    // The extension decides, in upper or lower case: JPG and webp go to images, MOV to videos, and
    // the trailing dot, the missing extension, the pdf and the folder to sources, in the order
    // dropped. A file URL becomes its path. Blank texts, the web address and the number 42 are
    // skipped, and repeated paths are kept once.
    rsTakeFiles(w, {u"/d/photo.JPG"_qs, u"/d/clip.MOV"_qs, u"/d/notes.pdf"_qs, u"/d/photo.JPG"_qs, u"/d/a."_qs,
                    u"/d/README"_qs, folder, QVariant(QUrl::fromLocalFile(u"/d/scan.webp"_qs)), u"   "_qs, QString(),
                    QVariant(QUrl(u"https://example.org/x.png"_qs)), QVariant(42), u"/d/notes.pdf"_qs});
    EXPECT_EQ(w.images, (QStringList{u"/d/photo.JPG"_qs, u"/d/scan.webp"_qs}));
    EXPECT_EQ(w.videos, QStringList{u"/d/clip.MOV"_qs});
    EXPECT_EQ(w.sources, (QStringList{u"/d/notes.pdf"_qs, u"/d/a."_qs, u"/d/README"_qs, folder}));
}

TEST_F(EventWorkingTest, TheNavigationListFiltersAsTheMasterViewAndSortsByDate) {
    auto late = ev("late", "1921", "", "11", "28");
    auto early = ev("early", "1817", "", "11", "12");
    auto undated = ev("undated", "", "");
    auto bad = ev("bad", "약 1850", "");
    auto noMonth = ev("nomonth", "1921", "");
    auto sameDayLater = ev("t2", "1921", "", "11", "28");
    sameDayLater->extra["timeStart"] = 5;
    auto wrongType = ev("t0", "1921", "", "11", "28");
    wrongType->extra["timeStart"] = "soon";
    auto offTrack = ev("off", "1800", "");
    offTrack->track = kRsTracks().at(3);
    auto story = ev("story", "1800", "");
    story->extra["kind"] = "quote";
    // Nine events go in and seven should come out: off is hidden by its track and story by its
    // kind. Sorted, 1817 comes first, then 1921 without a month, then 1921.11.28 without a usable
    // start time, then the same day with start 5. Events whose year is missing or not a plain
    // number, such as 약 1850, go last.
    board({late, early, undated, bad, noMonth, sameDayLater, wrongType, offTrack, story});
    TavirResearchPageState::rsMvOffG() = {kRsTracks().at(3)};
    QStringList ids;
    for (const auto& e : _rsNavList()) ids << e->id;
    ASSERT_EQ(ids.size(), 7);
    EXPECT_EQ(ids.mid(0, 2), (QStringList{u"early"_qs, u"nomonth"_qs}));
    // Equal keys keep no defined order; a timeStart of the wrong type counts as none.
    EXPECT_EQ(QSet<QString>(ids.begin() + 2, ids.begin() + 4), (QSet<QString>{u"late"_qs, u"t0"_qs}));
    EXPECT_EQ(ids.at(4), u"t2"_qs);
    EXPECT_EQ(QSet<QString>(ids.begin() + 5, ids.end()), (QSet<QString>{u"undated"_qs, u"bad"_qs}));

    rsSetGrade(*late, 1);
    TavirResearchPageState::rsGradeOn() = {1};
    ids.clear();
    for (const auto& e : _rsNavList()) ids << e->id;
    EXPECT_EQ(ids, QStringList{u"late"_qs});
}

TEST_F(EventWorkingTest, TheNavigationListFollowsEveryChangeOfTheBoardAndItsFilters) {
    const auto order = [] {
        QStringList ids;
        for (const auto& e : _rsNavList()) ids << e->id;
        return ids;
    };
    auto a = ev("a", "1850", "가");
    auto b = ev("b", "1860", "나");
    board({a, b});
    ASSERT_EQ(order(), (QStringList{u"a"_qs, u"b"_qs}));

    // Filters apply to the kept keys at once.
    TavirResearchPageState::rsMvOffG() = {a->track};
    EXPECT_TRUE(order().isEmpty());
    TavirResearchPageState::rsMvOffG().clear();
    b->extra["kind"] = "quote";
    researchStore().events = std::make_shared<RsEventList>(RsEventList{a, b});
    EXPECT_EQ(order(), QStringList{u"a"_qs}) << "a new list of the same length is read again";
    TavirResearchPageState::rsKindOn().insert(QStringLiteral("quote"));
    EXPECT_EQ(order(), (QStringList{u"a"_qs, u"b"_qs}));

    // Save of a changed date, also where the store's own save writes nothing (nor marks it).
    researchStore().noDb = true;
    EventWorkingCopy w = rsWorkingCopy(a, {}, {}, {});
    // Moves a from 1850 to 1870, past b at 1860, so the order must turn round. The commit has to
    // announce this itself, as the store's save does not here.
    w.year = QStringLiteral("1870");
    ASSERT_EQ(rsWorkingCommit(w).kind, RsCommitOutcome::Kind::saved);
    EXPECT_EQ(order(), (QStringList{u"b"_qs, u"a"_qs}));
    // Saving is switched on again because the later change to b is announced by save() alone.
    researchStore().noDb = false;
    // An event added, then one changed in place and saved by another view.
    researchStore().events->append(ev("c", "1800", "다"));
    EXPECT_EQ(order(), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
    // A plain assignment leaves the list object and its length as they were. The refresh comes
    // with the save, which is awaited so that it has finished before the order is read.
    b->year = QStringLiteral("1900");
    awaitTask(researchStore().save());
    EXPECT_EQ(order(), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
    // Equal dates keep the board's order.
    board({ev("x", "1844", ""), ev("y", "1844", ""), ev("z", "1844", "")});
    EXPECT_EQ(order(), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));
}

} // namespace
} // namespace zelvora::test
