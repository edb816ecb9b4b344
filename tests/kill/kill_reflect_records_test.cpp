/*
 * Writes to three separate JSON lists in each step and checks after a kill that no reported step
 * lost its part in one of them. Prepare stores marker records and a book with 0 pages read, and
 * write adds a service and a meeting per step while raising that one book by 10 pages. A step is
 * reported after its third upsert, so a kill inside a step may leave its lists at different
 * points, which verify allows. The book is the one record changed repeatedly, so its log is
 * checked against its page count.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection/reflection_figures.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kRecordSteps = 3;
const QString kRecordsWorkspace = QStringLiteral("Reflect records");

using RecordJson = nlohmann::ordered_json;

// Called after the workspace is opened in each step, before a list is read or changed.
void loadRecordStores() {
    serviceActs().load();
    studyBooks().load();
    studyMeets().load();
}

// Returns the first match as a pointer into the store's own list, or null when the id is absent.
// Use it before the next upsert or load of that store, which may move or replace the items.
const RecordJson* recordById(const JsonListStore& store, const QString& id) {
    for (const RecordJson& r : store.items())
        if (JsonText::field(r, "id") == id) return &r;
    return nullptr;
}

// Each step stores a service, raises the marker book's pages and records a meeting, as the
// dashboard's editors do. A kill leaves every list readable with the marker records, and each
// step reported done whole.
Scenario reflectRecords() {
    Scenario s;
    s.name = QStringLiteral("reflect_records");
    s.prepare = [] {
        openNewWorkspace(kRecordsWorkspace);
        loadRecordStores();
        RecordJson service{{"id", "marker"}, {"title", "kept"}, {"active", true}};
        serviceActs().upsert(service);
        auto book = ReflectionRecords::book(std::nullopt, RecordJson{{"title", "marker"}, {"total", "300"}, {"read", "0"}},
                                            isoLocalNow(3));
        (*book)["id"] = "book";
        // The fixed id "book" lets the later steps find this record again.
        studyBooks().upsert(*book);
        RecordJson meet{{"id", "marker"}, {"title", "kept"}, {"date", "2026-01-01T00:00:00.000"}};
        studyMeets().upsert(meet);
        // _Exit skips destructors and exit handlers, so nothing is left to be written on the way
        // out.
        Preferences::instance().flush();
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [] {
        openWorkspaceTitled(kRecordsWorkspace);
        loadRecordStores();
        reportStep(QStringLiteral("started"));
        for (int i = 1; i <= kRecordSteps; ++i) {
            auto service = ReflectionRecords::service(std::nullopt, RecordJson{{"title", QStringLiteral("service %1").arg(i).toStdString()},
                                                                                {"content", ""}, {"start", nullptr}, {"end", nullptr},
                                                                                {"active", true}});
            (*service)["id"] = QStringLiteral("s%1").arg(i).toStdString();
            serviceActs().upsert(*service);
            // Looked up again in each step, so the new version builds on the stored one and its
            // log grows instead of starting over.
            const RecordJson* old = recordById(studyBooks(), QStringLiteral("book"));
            ASSERT_NE(old, nullptr);
            // Passing the old record makes this a change to it, where std::nullopt above and below
            // makes a new record. Step 2 sets the pages read to 20.
            auto book = ReflectionRecords::book(*old, RecordJson{{"title", "marker"}, {"total", "300"},
                                                                  {"read", std::to_string(i * 10)}, {"start", nullptr}},
                                                isoLocalNow(3));
            studyBooks().upsert(*book);
            auto meet = ReflectionRecords::meet(std::nullopt, RecordJson{{"date", nullptr}, {"title", "met"}, {"place", ""},
                                                                         {"content", ""}},
                                                isoLocalNow(3));
            (*meet)["id"] = QStringLiteral("m%1").arg(i).toStdString();
            studyMeets().upsert(*meet);
            reportStep(QString::number(i));
        }
        Preferences::instance().flush();
        reportStep(QStringLiteral("flushed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(kRecordsWorkspace);
        loadRecordStores();
        ASSERT_NE(recordById(serviceActs(), QStringLiteral("marker")), nullptr);
        ASSERT_NE(recordById(studyMeets(), QStringLiteral("marker")), nullptr);
        const RecordJson* book = recordById(studyBooks(), QStringLiteral("book"));
        ASSERT_NE(book, nullptr);
        const RecordJson* log = JsonText::member(*book, "log");
        ASSERT_TRUE(log && log->is_array());
        // One log entry per change, the last one the pages stored.
        EXPECT_EQ(JsonText::field(*book, "read"), JsonText::of(log->back()["p"]));
        for (int i = 1; i <= kRecordSteps; ++i) {
            // A step that was not reported may have reached some of the lists and not others, so
            // nothing is required of it.
            if (!o.reported(QString::number(i))) continue;
            EXPECT_NE(recordById(serviceActs(), QStringLiteral("s%1").arg(i)), nullptr) << i;
            EXPECT_NE(recordById(studyMeets(), QStringLiteral("m%1").arg(i)), nullptr) << i;
            // At least, not exactly: the next step may have stored the book before the kill. With
            // step 2 reported, 20 or 30 pages are both right.
            EXPECT_GE(ReflectionFigures::intOf(JsonText::member(*book, "read")), i * 10) << i;
            // One entry from the prepared book and one per step, so step 2 requires at least 3.
            EXPECT_GE(log->size(), size_t(i + 1)) << i;
        }
        // A real write after the kill.
        RecordJson after{{"id", "after"}, {"title", "written"}, {"active", false}};
        serviceActs().upsert(after);
        // Loads the list again, so the checks below don't rest on what upsert left in memory.
        serviceActs().load();
        EXPECT_NE(recordById(serviceActs(), QStringLiteral("after")), nullptr);
        EXPECT_NE(recordById(serviceActs(), QStringLiteral("marker")), nullptr);
    };
    return s;
}

TEST(KilledWrite, ReflectionServiceAndStudyRecords) {
    run(reflectRecords());
}

} // namespace
} // namespace zelvora::test::kill
