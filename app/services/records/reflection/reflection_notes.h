#pragma once

#include "models/agenda_doc.h"

#include <QString>
#include <QStringList>

namespace zelvora {

struct ReflectTag;

// The writing documents the reflection dashboard keeps about its topics: a topic's note and the
// memo of a topic pair, in the writings folder named after the dashboard. Errors of the
// repository, the bridge or the database reach the caller; what was done before one stays.
class ReflectionNotes {
  public:
    // The folder path of `folderTitle`, the folder created when its row is missing.
    static QString folder(const QString& folderTitle);
    // A new writing titled `title` whose Korean text is `note` (none when blank), stored.
    static AgendaDoc create(const QString& folderTitle, const QString& title, const QString& note);
    // Adds the topics to those of the document's own item key.
    static void link(const QString& docId, const QStringList& topicIds);
    // The note of `tag`: created, linked back through the topic's document id and the
    // document's topics.
    static AgendaDoc createTopicNote(const ReflectTag& tag, const QString& folderTitle, const QString& title);
    // The memo of the pair `a`, `b`: created, linked through the pair's document id.
    static AgendaDoc createPairMemo(const QString& a, const QString& b, const QString& note,
                                    const QString& folderTitle, const QString& title);
};

} // namespace zelvora
