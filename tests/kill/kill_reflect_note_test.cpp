/*
 * Makes one linked document per topic and checks what a kill leaves of the chain from topic to
 * document and back. Prepare stores three topics in a fixed order, write turns them into notes one
 * by one and reports each number, and verify matches topics to numbers by that order. Notes that
 * were not reported may be half made, but a link that exists must lead to a stored document.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/reflection/reflection_notes.h"
#include "services/records/reflection_tag_service.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kReflectNotes = 3;
const QString kReflectWorkspace = QStringLiteral("Reflect notes");
const QString kReflectFolder = QStringLiteral("Spiritual Reflection");

QString reflectTopicName(int i) { return QStringLiteral("topic %1").arg(i); }

// Each note is a document row, then the topic's link to it and the document's own topics in the
// topic store. A kill anywhere leaves every link pointing at a document that exists, and every
// note reported made fully linked.
Scenario reflectNotes() {
    Scenario s;
    s.name = QStringLiteral("reflect_notes");
    s.prepare = [] {
        openNewWorkspace(kReflectWorkspace);
        reflectTags().load();
        for (int i = 1; i <= kReflectNotes; ++i)
            reflectTags().add(reflectTopicName(i));
        // _Exit runs no destructors or exit handlers, so the preferences and the open streams are
        // flushed by hand first.
        Preferences::instance().flush();
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [] {
        openWorkspaceTitled(kReflectWorkspace);
        reflectTags().load();
        ASSERT_EQ(reflectTags().tags().size(), kReflectNotes);
        reportStep(QStringLiteral("started"));
        for (int i = 1; i <= kReflectNotes; ++i) {
            // Taken by value, so the topic stays as it was read while the note is being made and
            // linked.
            const ReflectTag tag = reflectTags().tags().at(i - 1);
            ReflectionNotes::createTopicNote(tag, kReflectFolder, QStringLiteral("Reflection · ") + tag.name);
            reportStep(QString::number(i));
        }
        Preferences::instance().flush();
        reportStep(QStringLiteral("flushed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(kReflectWorkspace);
        reflectTags().load();
        ASSERT_EQ(reflectTags().tags().size(), kReflectNotes) << "the topics stay";
        QSet<QString> docs;
        for (const AgendaDoc& d : agendaDocRepository().byKind(QStringLiteral("writing")))
            docs.insert(d.id);
        for (int i = 1; i <= kReflectNotes; ++i) {
            const ReflectTag& tag = reflectTags().tags().at(i - 1);
            EXPECT_EQ(tag.name, reflectTopicName(i));
            // An empty link is accepted: the kill may have come after the document row and before
            // the link.
            if (!tag.doc.isEmpty()) { EXPECT_TRUE(docs.contains(tag.doc)) << "a link to a document never made"; }
            if (o.reported(QString::number(i))) {
                EXPECT_TRUE(docs.contains(tag.doc)) << i;
                EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("w:") + tag.doc), QStringList{tag.id}) << i;
            }
        }
        // One document per topic at most, so a note made twice shows up here.
        EXPECT_LE(docs.size(), kReflectNotes);
    };
    return s;
}

TEST(KilledWrite, ReflectionTopicNotes) {
    run(reflectNotes());
}

} // namespace
} // namespace zelvora::test::kill
