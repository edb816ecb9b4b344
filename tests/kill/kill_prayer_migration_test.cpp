/*
 * Moves legacy prayers and meditation notes into agenda documents and checks that a kill loses or
 * doubles none of them. Prepare fills both lists, tags each entry with one shared topic and adds
 * an unrelated document; write runs the migration once. Verify matches entries to documents by
 * title, checks their topics, then runs the migration again and expects a finished result.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <QHash>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kLegacyPrayers = 4;
constexpr int kLegacyNotes = 2;
const QString kMigrationWorkspace = QStringLiteral("Prayer migration");

using LegacyJson = nlohmann::ordered_json;

// Verify finds a note's document by this text, so titles must stay distinct: prayer and 2 give
// "prayer 2".
QString legacyTitle(const char* kind, int i) { return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(i); }

// The legacy notes moved into documents. A kill anywhere leaves every note either still in its
// list or a document, never both a document and a second one, and its topic under one of its keys.
Scenario prayerMigration() {
    Scenario s;
    s.name = QStringLiteral("prayer_migration");
    s.prepare = [] {
        openNewWorkspace(kMigrationWorkspace);
        agendaDocRepository().ensureTables();
        // Its kind is neither prayer nor meditation, so it stays out of the document counts
        // checked at the end.
        agendaDocRepository().upsert(AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("marker"), QStringLiteral("ag-marker")));
        reflectTags().load();
        const QString topic = reflectTags().add(QStringLiteral("Hope")).id;
        const std::pair<JsonListStore*, std::pair<const char*, int>> lists[] = {{&myPrayers(), {"prayer", kLegacyPrayers}},
                                                                                {&meditationNotes(), {"note", kLegacyNotes}}};
        for (const auto& [store, what] : lists) {
            store->load();
            for (int i = 1; i <= what.second; ++i) {
                LegacyJson e{{"id", QStringLiteral("%1-%2").arg(QLatin1String(what.first)).arg(i).toStdString()},
                             {"title", legacyTitle(what.first, i).toStdString()},
                             {"text", "words"},
                             {"at", "2023-05-05T08:00:00.000"}};
                store->items().push_back(e);
                // Topics hang on a prefixed id, so the first prayer's key is pr:prayer-1 and the
                // second note's is med:note-2.
                const QString prefix = store == &myPrayers() ? QStringLiteral("pr:") : QStringLiteral("med:");
                reflectTags().setTags(prefix + JsonText::field(e, "id"), {topic});
            }
            store->save();
        }
        // _Exit skips destructors, so whatever the write should find has to be stored before that
        // point.
        Preferences::instance().flush();
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [] {
        openWorkspaceTitled(kMigrationWorkspace);
        reportStep(QStringLiteral("started"));
        awaitTask(_migrateNotesToDocs());
        Preferences::instance().flush();
        reportStep(QStringLiteral("migrated"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(kMigrationWorkspace);
        reflectTags().load();
        // A failed ASSERT leaves the lambda here, so at(0) is not reached with an empty list.
        ASSERT_EQ(reflectTags().tags().size(), 1);
        const QString topic = reflectTags().tags().at(0).id;
        const std::pair<JsonListStore*, std::pair<const char*, int>> lists[] = {{&myPrayers(), {"prayer", kLegacyPrayers}},
                                                                                {&meditationNotes(), {"note", kLegacyNotes}}};
        bool markerSeen = false;
        for (const AgendaDoc& d : agendaDocRepository().byKind(QStringLiteral("writing")))
            markerSeen = markerSeen || d.id == QLatin1String("ag-marker");
        EXPECT_TRUE(markerSeen) << "an older document was replaced";
        for (const auto& [store, what] : lists) {
            store->load();
            const QString kind = store == &myPrayers() ? QStringLiteral("prayer") : QStringLiteral("meditation");
            const QString prefix = store == &myPrayers() ? QStringLiteral("pr:") : QStringLiteral("med:");
            // Documents are counted per title so that a second copy shows as 2; docIds keeps just
            // the last id seen for a title.
            QHash<QString, int> docs;
            QHash<QString, QString> docIds;
            for (const AgendaDoc& d : agendaDocRepository().byKind(kind)) {
                ++docs[d.title];
                docIds.insert(d.title, d.id);
            }
            for (int i = 1; i <= what.second; ++i) {
                const QString title = legacyTitle(what.first, i);
                EXPECT_LE(docs.value(title), 1) << "a document made twice: " << title.toStdString();
                bool listed = false;
                for (const LegacyJson& e : store->items())
                    listed = listed || JsonText::field(e, "title") == title;
                // This also passes when a note is both listed and a document, the state between
                // making the one and dropping the other.
                EXPECT_TRUE(listed || docs.value(title) == 1) << "a note lost: " << title.toStdString();
                const QString oldKey = prefix + QStringLiteral("%1-%2").arg(QLatin1String(what.first)).arg(i);
                const bool onOld = reflectTags().tagsOf(oldKey).contains(topic);
                // Without the contains test, a note that has no document would be looked up under
                // the bare prefix.
                const bool onNew = docIds.contains(title) && reflectTags().tagsOf(prefix + docIds.value(title)).contains(topic);
                EXPECT_TRUE(onOld || onNew) << "a topic lost: " << title.toStdString();
                // Only a finished run must have emptied the list and put the topic under the
                // document's id; after a kill the old key will do.
                if (o.completed) {
                    EXPECT_FALSE(listed) << title.toStdString();
                    EXPECT_TRUE(onNew) << title.toStdString();
                }
            }
        }
        // The next start finishes the move.
        awaitTask(_migrateNotesToDocs());
        EXPECT_TRUE(myPrayers().items().empty());
        EXPECT_TRUE(meditationNotes().items().empty());
        // Exact counts show that the second run adds no copy of a document left by a killed one:
        // with 4 prayers, a repeated one would make 5.
        EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("prayer")).size(), kLegacyPrayers);
        EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("meditation")).size(), kLegacyNotes);
    };
    return s;
}

TEST(KilledWrite, LegacyPrayerNotesIntoDocuments) {
    run(prayerMigration());
}

} // namespace
} // namespace zelvora::test::kill
