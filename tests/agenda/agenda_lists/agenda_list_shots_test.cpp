/*
 * Saves PNG pictures of the lists of each kind and of the sheets and selection mode reached from
 * them, once per language. The single test stores a fixed set of documents first, then opens each
 * list in turn, takes its picture and, for memos, minutes and writings, goes on to a further state
 * and takes that too. What is checked is only that a sheet appears and that an image is grabbed
 * and written; how it looks is for a person to judge.
 */
#include "agenda_list_fixture.h"

#include "services/backup/minutes_backup.h"
#include "support/temp_home.h"

#include <QDir>
#include <QImage>

namespace zelvora::test {
namespace {

// Pictures for a look: each kind's list, selection mode, the trash, move and minutes backup
// sheets, in Korean and English.
class AgendaListShots : public AgendaListFixture {
  protected:
    // Pending events run first so that the grab shows the current layout. A null image ends only
    // this helper, not the test that called it.
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("agenda_list_") + name + QStringLiteral(".png"))));
    }
    // Does nothing when no sheet is open. Deferred deletions are sent explicitly because
    // processEvents does not deliver them, and a sheet waiting to be deleted should not linger
    // into the next picture.
    void closeSheet() {
        if (ModalOverlay* o = sheet()) o->finish();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Wraps the text as a delta with a single insert: body("Milk") gives [{"insert":"Milk\n"}].
    QString body(const char* text) {
        Json ops = Json::array();
        ops.push_back(Json{{"insert", std::string(text) + "\n"}});
        return QString::fromStdString(ops.dump());
    }
};

TEST_F(AgendaListShots, EachKindSelectionTrashAndMove) {
    put(u8("memo"), u8("Memo_0305"), u8("2026-03-05T09:12:00.000"));
    put(u8("memo"), u8("메모_장보기"), u8("2026-03-04T18:40:00.000"));
    sql().exec(u8("UPDATE agenda_docs SET delta_ko = ? WHERE id = ?"), {body("Milk, bread and the long list of things for the feast on Saturday evening"), u8("d-Memo_0305")});
    put(u8("agenda"), u8("Task_Budget"), u8("2026-03-02T11:00:00.000"));
    put(u8("minutes"), u8("Minutes_T.E.-182-01"), u8("2026-03-01T20:00:00.000"));
    put(u8("minutes"), u8("Minutes_T.E.-182-02"), u8("2026-03-03T20:00:00.000"));
    ms().set(u8("d-Minutes_T.E.-182-01"), Json{{"at", "2026-03-01T19:30:00"}, {"no", "T.E._182-LSA_01-2026-03-01"}, {"done", true}});
    ms().set(u8("d-Minutes_T.E.-182-02"), Json{{"at", "2026-03-15T19:30:00"}, {"no", "T.E._182-LSA_02-2026-03-15"}});
    put(u8("writing_dir"), u8("Notes"), u8("2026-01-01T10:00:00.000"), u8("mwd:Notes"));
    put(u8("writing"), u8("Essay"), u8("2026-03-02T10:00:00.000"), u8("mw:Notes/Essay.qdelta"));
    put(u8("writing"), u8("Letter"), u8("2026-03-03T10:00:00.000"), u8("mw:Letter.qdelta"));
    put(u8("memo"), u8("Memo_old"), u8("2026-01-01T10:00:00.000"));
    // Removed before any picture is taken, so that the trash sheet has a memo to show.
    repo().remove(u8("d-Memo_old"));
    MinutesBackup::saveNow();

    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        const QString l = QString::fromLatin1(lang) + QLatin1Char('_');
        window->resize(700, 640);
        for (const char* kind : {"agenda", "memo", "minutes", "writing"}) {
            openList(u8(kind));
            shot(l + u8(kind));
            if (QLatin1String(kind) == QLatin1String("memo")) {
                list->longPressDoc(u8("d-Memo_0305"));
                shot(l + u8("selection"));
                // One of the two remaining memos is selected here, so the first call selects both
                // and the second clears them; the trash button is then pressed with nothing
                // selected.
                list->toggleSelectAll();
                list->toggleSelectAll();
                click(QStringLiteral("agendaListTrash"));
                QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr, 5000);
                shot(l + u8("trash"));
                closeSheet();
            }
            if (QLatin1String(kind) == QLatin1String("minutes")) {
                click(QStringLiteral("minutes-backup"));
                QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr, 5000);
                shot(l + u8("minutes_backup"));
                closeSheet();
            }
            if (QLatin1String(kind) == QLatin1String("writing")) {
                (void)list->_moveToFolder(list->docs().first());
                QTRY_VERIFY_WITH_TIMEOUT(sheet() != nullptr, 5000);
                shot(l + u8("move"));
                closeSheet();
            }
            nav->pop();
        }
    }
}

} // namespace
} // namespace zelvora::test
