/*
 * Creates writing documents for reflection topics and topic pairs and ties each one to the tag
 * store. The document is stored first; only then does the store learn its id, once on the topic or
 * pair record and once as a link under "w:" plus the document id. An exception while the document
 * is made therefore leaves the tags untouched.
 */
#include "services/records/reflection/reflection_notes.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/bridge/mw_bridge.h"

namespace zelvora {

QString ReflectionNotes::folder(const QString& folderTitle) {
    AppDatabase& db = database();
    const auto row = db.sql().queryOne(QStringLiteral("SELECT id FROM agenda_docs WHERE id = ?"),
                                       {QStringLiteral("mwd:") + folderTitle});
    if (row) return folderTitle;
    return MwBridge::createFolder(db, QString(), folderTitle);
}

AgendaDoc ReflectionNotes::create(const QString& folderTitle, const QString& title, const QString& note) {
    auto& repo = agendaDocRepository();
    repo.ensureTables();
    const QString path = folder(folderTitle);
    AgendaDoc doc = AgendaDoc::make(QStringLiteral("writing"), title, MwBridge::newDocId(database(), path, title));
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty()) doc.deltaKo = MwBridge::plainToDelta(trimmed);
    repo.upsert(doc);
    return doc;
}

void ReflectionNotes::link(const QString& docId, const QStringList& topicIds) {
    const QString key = QStringLiteral("w:") + docId;
    auto& tags = reflectTags();
    // setTags replaces the item's whole entry, so the ids already linked are read first and the
    // new ones appended; passing topicIds alone would drop earlier links.
    QStringList ids = tags.tagsOf(key);
    for (const QString& id : topicIds)
        if (!ids.contains(id)) ids << id;
    tags.setTags(key, ids);
}

AgendaDoc ReflectionNotes::createTopicNote(const ReflectTag& tag, const QString& folderTitle, const QString& title) {
    const QString id = tag.id; // the store's change may replace the topic object
    AgendaDoc doc = create(folderTitle, title, tag.note);
    reflectTags().setDoc(id, doc.id);
    link(doc.id, {id});
    return doc;
}

AgendaDoc ReflectionNotes::createPairMemo(const QString& a, const QString& b, const QString& note,
                                          const QString& folderTitle, const QString& title) {
    AgendaDoc doc = create(folderTitle, title, note);
    // nullopt leaves a note already on the pair record as it is; `note` goes into the document
    // only.
    reflectTags().setPair(a, b, std::nullopt, doc.id);
    link(doc.id, {a, b});
    return doc;
}

} // namespace zelvora
