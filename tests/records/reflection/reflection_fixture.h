/*
 * Prepares a fresh session database with emptied personal lists and topics, and on top of that
 * shows the dashboard screen for tests of its widgets. The order counts: the base fixture first,
 * then the database, then the services that reload from it, and the reverse at the end. Writings
 * the screen wants to open are recorded instead of opened, and such an opening can be held until a
 * test emits the gate's changed signal.
 */
#pragma once

#include "records/prayer/prayer_fixture.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/reflection_tag_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"

namespace zelvora::test {

// A fresh workspace bound as the session database, empty personal lists and no topics.
class ReflectionFixture : public ListStoreFixture {
  protected:
    void SetUp() override {
        ListStoreFixture::SetUp();
        db = openFreshSessionDatabase();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        shared().ensureTableAndReload(*db);
        // These stores are reached through global accessors and outlive a test, so the items in
        // memory and the saved copy are both emptied.
        for (JsonListStore* s : {&gemLibrary(), &bookmarkLibrary(), &myPrayers(), &meditationNotes()}) {
            s->items().clear();
            s->save();
        }
        clearTopics();
        agendaDocRepository().ensureTables();
        setLang("ko");
    }
    void TearDown() override {
        clearTopics();
        setSessionDatabase(nullptr);
        ListStoreFixture::TearDown();
    }
    static void setLang(const char* code) { L10nService::instance().setLocaleByCode(QString::fromLatin1(code)); }
    static void clearTopics() {
        ReflectionTagService& s = reflectTags();
        // keys() returns a list of its own, so the changes made in the loop cannot disturb it.
        const QStringList keys = s.links().keys();
        for (const QString& k : keys)
            s.setTags(k, {});
        const QStringList pairs = s.pairs().keys();
        for (const QString& p : pairs) {
            const QStringList ab = p.split(QLatin1Char('|'));
            // A pair's key is its two tag ids joined by a bar; a key of another shape is passed
            // over.
            if (ab.size() == 2) s.removePair(ab[0], ab[1]);
        }
        const QList<ReflectTag> tags = s.tags();
        for (const ReflectTag& t : tags)
            s.remove(t.id);
    }

    std::shared_ptr<AppDatabase> db;
};

// The dashboard shown at `width`, its writing opener recording what it opens and, while
// `holdEditor` is set, waiting for `editorGate` as an open editor would.
class ReflectionScreenFixture : public ReflectionFixture {
  protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        setLang("en");
    }
    void TearDown() override {
        // The screen goes before the base teardown takes away the database it was loaded from.
        delete screen;
        ReflectionFixture::TearDown();
    }
    void open(int width = 600) {
        ReflectionNav nav;
        nav.openWriting = [this](AgendaDoc doc, bool panel) -> QCoro::Task<> {
            opened << doc;
            panels << panel;
            if (holdEditor) {
                SignalWait gate;
                gate.endOn(&editorGate, &JsonListStore::changed);
                co_await gate;
            }
        };
        screen = new SpiritualReflectionScreen(std::move(nav));
        screen->resize(width, 1600);
        screen->show();
        // The screen starts its load by itself, so a test may look at widgets only after this
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->_loading && !screen->_loadBusy(), 10000);
    }
    // The widgets of that name the screen shows.
    template <typename T = QWidget> QList<T*> visible(const QString& name) const {
        QList<T*> out;
        for (T* w : screen->findChildren<T*>(name))
            if (w->isVisibleTo(screen)) out << w;
        return out;
    }

    SpiritualReflectionScreen* screen = nullptr;
    QList<AgendaDoc> opened;
    QList<bool> panels;
    bool holdEditor = false;
    JsonListStore editorGate{QStringLiteral("reflect_editor_gate")};
};

} // namespace zelvora::test
