/*
 * Puts the shared stores that reflection tests work on into a known empty state before a test and
 * unbinds the session database after it. The new database is bound first, since the table setup
 * and the clearing that follow expect a session to be there. Topics are emptied through the tag
 * service's own calls, before and after the test, so that its links, pairs and tags don't reach
 * the next test.
 */
#pragma once

#include "records/prayer/prayer_fixture.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/reflection_tag_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/session_workspace.h"

namespace zelvora::test {

// A fresh workspace bound as the session database, empty personal lists and no topics.
class ReflectionFixture : public ListStoreFixture {
  protected:
    void SetUp() override {
        ListStoreFixture::SetUp();
        db = openFreshSessionDatabase();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        shared().ensureTableAndReload(*db);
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
        // A copy of the keys, because setTags with an empty list may change the map being walked.
        const QStringList keys = s.links().keys();
        for (const QString& k : keys)
            s.setTags(k, {});
        const QStringList pairs = s.pairs().keys();
        for (const QString& p : pairs) {
            // A pair's key joins two ids with a bar: "a|b" splits into "a" and "b". A key that
            // doesn't give exactly two parts is left alone, which keeps ab[1] in range.
            const QStringList ab = p.split(QLatin1Char('|'));
            if (ab.size() == 2) s.removePair(ab[0], ab[1]);
        }
        const QList<ReflectTag> tags = s.tags();
        for (const ReflectTag& t : tags)
            s.remove(t.id);
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
