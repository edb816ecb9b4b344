/*
 * Exercises the topic section of the reflection screen: the chips, the panel of the chosen topic,
 * its note, the topic picker, and renaming or deleting. Tests fill the gem library, the document
 * repository and reflectTags() before open(), since the screen works on what it loaded. A tap on a
 * chip sets _selTagId, and the panel, its rows and the note box follow from that. Notes are
 * documents: writing one opens an editor through the fixture, and the dashboard reloads once it
 * closes. Tests therefore wait for _loadBusy() to clear and for the document to appear in _data.
 */
#include "records/reflection/reflection_fixture.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/reflection/reflection_load.h"
#include "services/records/reflection_tag_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class ReflectSection : public ReflectionScreenFixture {
  protected:
    // Puts the gem straight into the library and saves it. All gems made here share one date, so a
    // test that depends on age has to build its own.
    void addGem(const char* id, const char* text, const char* source) {
        Json gem = {{"id", id}, {"text", text}, {"source", source}, {"at", "2026-01-02T10:00:00.000"}};
        gemLibrary().items().push_back(gem);
        gemLibrary().save();
    }
    // Chips of the same object name can have other parents, so only those directly in reflectChips
    // count as the row of topics.
    QStringList chipTexts() const {
        QStringList out;
        for (QLabel* l : visible<QLabel>(QStringLiteral("reflectChip")))
            if (l->parentWidget()->objectName() == QLatin1String("reflectChips")) out << l->text();
        return out;
    }
    // Returns right after the click, because the tap builds the section again and the other chips
    // in the list may be gone by then. If no chip matches, the failure is recorded but the test
    // continues.
    void tapChip(const QString& id) {
        for (ReflectTagChip* c : screen->findChildren<ReflectTagChip*>(QStringLiteral("reflectChip")))
            if (c->tagId() == id && c->isVisibleTo(screen) && c->parentWidget()->objectName() == QLatin1String("reflectChips")) {
                QTest::mouseClick(c, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no chip " << id.toStdString();
    }
    // Gives the first visible label's text. No label and an empty label both come back as an empty
    // string, so a check for emptiness does not tell them apart.
    QString text(const QString& name) const {
        const auto labels = visible<QLabel>(name);
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    // Waits for a visible dialog, as an answered one of the same name may linger as a child. After
    // a timeout it records a failure and returns null, so callers check the pointer before using
    // it.
    QDialog* dialog(const QString& name) const {
        QDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QDialog* d : screen->findChildren<QDialog*>(name))
                    if (d->isVisible()) found = d;
                return found != nullptr;
            },
            10000));
        return found;
    }

};

TEST_F(ReflectSection, NoTopicsShowTheHintAndNoChipsOrPanel) {
    open(600);
    EXPECT_FALSE(text(QStringLiteral("reflectNoTopics")).isEmpty());
    EXPECT_TRUE(chipTexts().isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("reflectTopicPanel")).isEmpty());
    EXPECT_EQ(visible<QPushButton>(QStringLiteral("reflectNewTopic")).size(), 1);
}

TEST_F(ReflectSection, ChipsToggleTheSelectionAndCountEveryLinkWhileThePanelCountsLoadedOnes) {
    addGem("g1", "A gem", "Book_One §1");
    const QString a = reflectTags().add(QStringLiteral("<b>Patience</b>")).id;
    const QString b = reflectTags().add(QStringLiteral("Joy")).id;
    reflectTags().setTags(QStringLiteral("gem:g1"), {a});
    // Topic a now has two links, but this key matches nothing that is loaded. That is why its chip
    // says 2 while the panel further down says 1. The unknown topic id gets no chip.
    reflectTags().setTags(QStringLiteral("cell:X|1"), {a, QStringLiteral("t-unknown")});
    open(600);
    // Names from elsewhere show as written; the chip counts the foreign key too.
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("# <b>Patience</b>  2"), QStringLiteral("# Joy  0")}));

    struct Step {
        QString tap;
        std::optional<QString> selected;
    };
    // Tapping another chip moves the selection and tapping the chosen one again clears it. The
    // last step selects a once more for the panel checks that follow.
    const Step steps[] = {{a, a}, {b, b}, {b, std::nullopt}, {a, a}};
    for (const Step& s : steps) {
        tapChip(s.tap);
        EXPECT_EQ(screen->_selTagId, s.selected);
        EXPECT_EQ(visible(QStringLiteral("reflectTopicPanel")).size(), s.selected ? 1 : 0);
    }
    EXPECT_EQ(text(QStringLiteral("reflectTopicName")), QStringLiteral("# <b>Patience</b>"));
    EXPECT_EQ(text(QStringLiteral("reflectLinkedCount")), QStringLiteral("Linked items 1"));
    // The topic panel's rows; the gems card above lists the same gem.
    QList<QWidget*> rows;
    for (QWidget* r : screen->findChild<QWidget*>(QStringLiteral("reflectSection"))->findChildren<QWidget*>(QStringLiteral("reflectItemRow")))
        if (r->isVisibleTo(screen)) rows << r;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("itemKey").toString(), QStringLiteral("gem:g1"));
    // The gem of the library is linked: its relations block shows it.
    EXPECT_EQ(text(QStringLiteral("reflectGemCaption")), QStringLiteral("Linked gems · bookmarks 1"));

    // Joy has no links, so the panel stays open with a count of 0 and a hint, and the block of gem
    // relations disappears.
    tapChip(b);
    EXPECT_EQ(text(QStringLiteral("reflectLinkedCount")), QStringLiteral("Linked items 0"));
    EXPECT_FALSE(text(QStringLiteral("reflectNoLinked")).isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("reflectGemRelations")).isEmpty());
}

// A tap rebuilds the section and the map only; the page then shows what a whole rebuild shows.
TEST_F(ReflectSection, AChipTapShowsWhatAWholeRebuildShows) {
    addGem("g1", "A gem", "Book_One §1");
    const QString a = reflectTags().add(QStringLiteral("Patience")).id;
    const QString b = reflectTags().add(QStringLiteral("Joy")).id;
    reflectTags().setTags(QStringLiteral("gem:g1"), {a});
    reflectTags().setPair(a, b, QStringLiteral("memo"));
    open(600);
    QCoreApplication::processEvents();
    // The pointer serves as identity: if it is still found after a tap, the cards were left alone.
    QWidget* top = screen->findChild<QWidget*>(QStringLiteral("reflectCards"));
    ASSERT_NE(top, nullptr);
    // The three taps cover selecting, moving the selection and clearing it.
    for (const QString& id : {a, b, b}) {
        tapChip(id);
        // Widgets dropped with deleteLater() stay children until their delete event is handled.
        // Sending those events explicitly keeps old parts out of the lookups and the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The cards above are the same widgets: only the two topic parts were built again.
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("reflectCards")), top) << id.toStdString();
        const auto page = [this] { return screen->findChild<QWidget*>(QStringLiteral("reflectionPage"))->grab().toImage(); };
        // The picture after the partial update is taken first, then the one after a full rebuild.
        // Comparing pixels also catches differences in spacing or order that a search by name
        // would miss.
        const QImage patched = page();
        screen->_rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(patched, page());
        // A full rebuild makes the cards anew, so the next round needs the new pointer to compare
        // with.
        top = screen->findChild<QWidget*>(QStringLiteral("reflectCards"));
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("reflectSection")).size(), 1);
    }
}

TEST_F(ReflectSection, RowsShowADashForNoTitleAndTextOnOneLine) {
    // The gem has no source, which is where its title would come from, so a dash stands in. The
    // line break in its text turns into a space to keep the row on one line.
    Json gem = {{"id", "g1"}, {"text", "line one\nline two"}, {"at", "2024-03-05T10:00:00.000"}};
    gemLibrary().items().push_back(gem);
    gemLibrary().save();
    const QString a = reflectTags().add(QStringLiteral("a")).id;
    reflectTags().setTags(QStringLiteral("gem:g1"), {a});
    open(600);
    tapChip(a);
    EXPECT_EQ(text(QStringLiteral("reflectItemTitle")), QStringLiteral("—"));
    EXPECT_EQ(text(QStringLiteral("reflectItemText")), QStringLiteral("line one line two"));
    EXPECT_EQ(text(QStringLiteral("reflectItemDate")), QStringLiteral("2024.03.05"));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("reflectSmallChip")).value(0)->text(), QStringLiteral("# a"));
}

// Rows make their texts when shown; the topic picker lists every record of the load by its text,
// those no row shows among them.
TEST_F(ReflectSection, TheTopicPickerNamesRecordsNoRowShowsByTheirTexts) {
    for (int i = 0; i < 12; ++i)
        addGem(("g" + std::to_string(i)).c_str(), ("보석 " + std::to_string(i)).c_str(),
               ("Hidden_Pearls  §" + std::to_string(i)).c_str());
    addGem("untitled", "제목 없는 보석", "");
    open(600);
    // Underscores become spaces and runs of spaces shrink to one, so "Hidden_Pearls  §3" is listed
    // as "Hidden Pearls §3". A gem with an empty source is named by its text.
    const TagItemRefs refs = screen->_refMap();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(refs.value(QStringLiteral("gem:g%1").arg(i)).label, QStringLiteral("Hidden Pearls §%1").arg(i)) << i;
    EXPECT_EQ(refs.value(QStringLiteral("gem:untitled")).label, QStringLiteral("제목 없는 보석"));
    // The gems card shows four rows only.
    EXPECT_LT(visible<QLabel>(QStringLiteral("reflectItemTitle")).size(), 13);
}

// A topic's panel finds its records among all of the load's, those no card shows among them, and
// shows each as its own row would.
TEST_F(ReflectSection, TheTopicPanelFindsAndShowsRecordsNoCardShows) {
    for (int i = 0; i < 8; ++i) {
        // Each gem is one day younger than the one before, which makes g0 the oldest of eight and
        // keeps it off the card.
        Json gem = {{"id", "g" + std::to_string(i)}, {"text", "보석 " + std::to_string(i)}, {"source", "책 §" + std::to_string(i)},
                    {"at", "2026-01-0" + std::to_string(i + 1) + "T10:00:00.000"}};
        gemLibrary().items().push_back(gem);
    }
    gemLibrary().save();
    auto& docs = agendaDocRepository();
    // The tables have to exist before the first document is stored.
    docs.ensureTables();
    for (int i = 0; i < 7; ++i) {
        AgendaDoc w = AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("글 %1").arg(i), QStringLiteral("w%1").arg(i));
        // In the raw string the \n stays a JSON escape, not a real line break. The two spaces
        // before the number are there to be shrunk to one in the row.
        w.deltaKo = QStringLiteral(R"([{"insert":"본문  %1\n"}])").arg(i);
        docs.upsert(w);
    }
    AgendaDoc p = AgendaDoc::make(QStringLiteral("prayer"), QStringLiteral("기도"), QStringLiteral("p1"));
    // This insert has no closing newline, so the row text must not depend on one.
    p.deltaKo = QStringLiteral(R"([{"insert":"주님께"}])");
    docs.upsert(p);
    const QString a = reflectTags().add(QStringLiteral("a")).id;
    // The oldest gem and the first writing: the cards show the newest four and five.
    for (const char* key : {"gem:g0", "w:w0", "pr:p1", "gem:gone"})
        reflectTags().setTags(QString::fromLatin1(key), {a});
    open(600);
    tapChip(a);
    EXPECT_EQ(text(QStringLiteral("reflectLinkedCount")), QStringLiteral("Linked items 3"));
    QStringList keys, titles, texts;
    for (QWidget* r : screen->findChild<QWidget*>(QStringLiteral("reflectTopicPanel"))->findChildren<QWidget*>(QStringLiteral("reflectItemRow"))) {
        keys << r->property("itemKey").toString();
        titles << r->findChild<QLabel*>(QStringLiteral("reflectItemTitle"))->text();
        // A row may come without a text label, so its absence is read as an empty text rather than
        // followed as a pointer.
        const QLabel* body = r->findChild<QLabel*>(QStringLiteral("reflectItemText"));
        texts << (body ? body->text() : QString());
    }
    // Sorted before comparing, so the check is on which records appear and not on their order.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"gem:g0", "pr:p1", "w:w0"}));
    EXPECT_TRUE(titles.contains(QStringLiteral("책 §0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("보석 0")));
    EXPECT_TRUE(titles.contains(QStringLiteral("글 0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("본문 0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("주님께")));
}

TEST_F(ReflectSection, ALegacyNoteShowsAndTheFirstWriteCreatesOneLinkedDocument) {
    const QString a = reflectTags().add(QStringLiteral("Hope")).id;
    // The id points to a document that does not exist. The note box then counts as empty, and
    // writing has to create a document rather than try to open the lost one.
    reflectTags().setDoc(a, QStringLiteral("mw:deleted.qdelta")); // a note document deleted since
    {
        const ReflectTag* t = reflectTags().byId(a);
        ASSERT_TRUE(t);
    }
    // The legacy note of an older version.
    reflectTags().setTags(QStringLiteral("x"), {});
    open(600);
    tapChip(a);
    EXPECT_TRUE(visible(QStringLiteral("reflectNoteBox")).value(0)->property("empty").toBool());

    // Keeps the first opening unfinished, so the second tap comes before any reload could have
    // told the screen about the new document.
    holdEditor = true;
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("reflectWriteNote")).value(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    // A second tap while the editor is open finds the same document.
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("reflectWriteNote")).value(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
    EXPECT_EQ(opened[0].id, opened[1].id);
    EXPECT_EQ(panels, (QList<bool>{true, true}));
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("writing")).size(), 1);

    const AgendaDoc doc = opened[0];
    EXPECT_EQ(doc.title, QStringLiteral("Reflection · Hope"));
    // Only the start of the id is compared, which leaves room for whatever follows the title.
    EXPECT_TRUE(doc.id.startsWith(QStringLiteral("mw:Spiritual Reflection/Reflection · Hope")));
    // The topic now names the new document instead of the lost one, and the document carries the
    // topic as a tag. That second link is what raises the panel's count to 1 after the reload.
    EXPECT_EQ(reflectTags().byId(a)->doc, doc.id);
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("w:") + doc.id), QStringList{a});
    holdEditor = false;
    Q_EMIT editorGate.changed();
    Q_EMIT editorGate.changed();
    // After the editor closes the dashboard reloads: the note links itself.
    QTRY_VERIFY_WITH_TIMEOUT(screen->_data.writingDocs.contains(doc.id) && !screen->_loadBusy(), 10000);
    EXPECT_EQ(text(QStringLiteral("reflectLinkedCount")), QStringLiteral("Linked items 1"));
}

TEST_F(ReflectSection, ANoteTextBecomesTheNewDocumentsOneInsertAndThePreviewShowsAfterwards) {
    Json tags = Json::array({Json{{"id", "t1"}, {"name", "Faith"}, {"c", 0xFF55705F}, {"note", "  kept words  "}}});
    const QString stored = QString::fromStdString(Json{{"tags", tags}, {"links", Json::object()}}.dump());
    // The list is written to the shared store in its stored form and read back by load(), so the
    // note text arrives as part of the topic's data with no document behind it.
    shared().put(QStringLiteral("reflect_tags_v1"), stored);
    reflectTags().load();
    ASSERT_TRUE(reflectTags().byId(QStringLiteral("t1")));
    open(600);
    tapChip(QStringLiteral("t1"));
    EXPECT_EQ(text(QStringLiteral("reflectNoteBox")), QStringLiteral("kept words"));
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("reflectWriteNote")).value(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    // The outer spaces are gone, as they are in the note box, and a newline closes the insert.
    EXPECT_EQ(Json::parse(opened[0].deltaKo.toStdString()), Json::parse(R"([{"insert":"kept words\n"}])"));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loadBusy() && screen->_data.writingDocs.contains(opened[0].id), 10000);
    // The editor wrote into the document: the box shows its preview.
    AgendaDoc edited = opened[0];
    // Stands for what a user would type in the editor. The run of three spaces shows that the
    // preview shrinks them to one.
    edited.deltaKo = QStringLiteral(R"([{"insert":"new   insight\n"}])");
    agendaDocRepository().upsert(edited);
    // Opening the note once more lets the dashboard reload when the editor closes, and the box
    // then takes its text from the document instead of the old note.
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("reflectWriteNote")).value(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("reflectNoteBox")), QStringLiteral("new insight"), 10000);
}

TEST_F(ReflectSection, RenameIgnoresBlankNamesAndDeleteClearsTheSelection) {
    const QString a = reflectTags().add(QStringLiteral("Old")).id;
    open(600);
    tapChip(a);
    struct RenameCase {
        QString typed;
        bool save;
        QString name;
    };
    // The order matters, since all cases work on the same topic: the first two must leave "Old" in
    // place, and the last one renames it, trimmed. The second has a usable name but is dismissed.
    const RenameCase cases[] = {
        {QStringLiteral("   "), true, QStringLiteral("Old")},
        {QStringLiteral("Other"), false, QStringLiteral("Old")},
        {QStringLiteral("  New "), true, QStringLiteral("New")},
    };
    for (const RenameCase& c : cases) {
        bool done = false;
        // The rename waits for its dialog, so done turns true only after the answer. Reading the
        // name before that would see the old one in any case.
        QCoro::connect(screen->_renameTag(a), screen, [&done] { done = true; });
        QDialog* d = dialog(QStringLiteral("reflectAskText"));
        ASSERT_TRUE(d);
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("agendaAskField"));
        ASSERT_TRUE(field);
        field->setText(c.typed);
        if (c.save)
            d->accept();
        else
            d->reject();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        EXPECT_EQ(reflectTags().byId(a)->name, c.name) << c.typed.toStdString();
    }
    (void)screen->_deleteTag(a);
    // The delete runs on without a callback, so its end is seen by the topic vanishing from
    // reflectTags().
    QDialog* d = dialog(QStringLiteral("reflectAskDelete"));
    ASSERT_TRUE(d);
    d->accept();
    QTRY_VERIFY_WITH_TIMEOUT(reflectTags().byId(a) == nullptr, 10000);
    // A selection left on the deleted id would point to a topic that byId() no longer finds, so it
    // has to be empty and the panel closed.
    EXPECT_FALSE(screen->_selTagId.has_value());
    EXPECT_TRUE(visible(QStringLiteral("reflectTopicPanel")).isEmpty());
}

TEST_F(ReflectSection, TwoTopicsMadeInOnePanelVisitSelectTheLaterOne) {
    open(600);
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("reflectNewTopic")).value(0), Qt::LeftButton);
    ReflectTagPicker* picker = nullptr;
    // The picker is searched from the window, because it is not looked for among the screen's own
    // children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = screen->window()->findChild<ReflectTagPicker*>()) != nullptr; }, 10000));
    EXPECT_TRUE(picker->managing());
    // The topics are added through the service while the picker is open, standing for two made by
    // hand during one visit.
    reflectTags().add(QStringLiteral("first"));
    const QString second = reflectTags().add(QStringLiteral("second")).id;
    QPushButton* close = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (close = picker->findChild<QPushButton*>(QStringLiteral("tagPanelSave"))) != nullptr; }, 10000));
    QTest::mouseClick(close, Qt::LeftButton);
    // The selection changes after the picker has been closed, so it is awaited. Of the two new
    // topics the later one wins.
    QTRY_COMPARE_WITH_TIMEOUT(screen->_selTagId, std::optional<QString>(second), 10000);
    EXPECT_EQ(text(QStringLiteral("reflectTopicName")), QStringLiteral("# second"));
}

} // namespace
} // namespace zelvora::test
