#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The sources of the chronology's events: the built-in document of the asset bundle and the
// chronology part of the research files that are on, both in one document form
// ({"events": [...], "stories": [...], "placeMaps": {...}}).
class ChronologyDocs {
  public:
    static inline const QString builtInAsset = QStringLiteral("assets/chronology/tavir_chronology.json");

    // The eight built-in tracks, in their order; only their events are taken from the documents.
    static const QStringList& tracks();
    // The Korean history track, taken only while a Korea research file is on.
    static QString koreaTrack();

    // The built-in document's text; none when the asset cannot be read.
    static std::optional<QString> builtInText();
    // The research document of the research files that are on, events limited to `tracks` when
    // any is given; each file's events and stories only for ids no earlier file gave. None when no
    // research file is on. A file that fails to read gives what was read before the failure.
    static std::optional<QString> researchText(const QStringList& tracks);
    // Starts the research hub on the documents folder when it has none yet.
    static void ensureHub();

    // Ids that a research event absorbed ("mergedIds") -> that event's id; kept for the process.
    static QHash<QString, QString>& alias();
};

} // namespace zelvora
