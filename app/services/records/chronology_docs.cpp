/*
 * Supplies the raw texts from which the chronology is merged, along with the track list that
 * filters them. The built-in text comes from the asset bundle and the research text from the
 * research hub, which ensureHub() has to start first. Both come back unparsed.
 */
#include "services/records/chronology_docs.h"

#include "platform/asset_bundle.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/shell_opener.h"

namespace zelvora {

const QStringList& ChronologyDocs::tracks() {
    static const QStringList t = {
        QStringLiteral("단노르 생애"),     QStringLiteral("오케브 생애"),     QStringLiteral("솔바르 생애"),
        QStringLiteral("메로넬 생애"),     QStringLiteral("솔바르의 저작"),   QStringLiteral("세계 타비르 역사"),
        QStringLiteral("한국 타비르 역사"), QStringLiteral("신앙의 영웅"),
    };
    return t;
}

QString ChronologyDocs::koreaTrack() {
    return QStringLiteral("한국 타비르 역사");
}

std::optional<QString> ChronologyDocs::builtInText() {
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(builtInAsset);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QString> ChronologyDocs::researchText(const QStringList& tracks) {
    return ResearchDbHub::instance().loadDocJson(tracks);
}

void ChronologyDocs::ensureHub() {
    ResearchDbHub& hub = ResearchDbHub::instance();
    if (hub.hubFolder()) return;
    hub.init(ShellOpener::documentsFolderOrPlatform());
}

// Handed out as a modifiable reference: ChronoMerge adds entries while it reads research documents
// and looks them up when it applies the user's entries.
QHash<QString, QString>& ChronologyDocs::alias() {
    static QHash<QString, QString> a;
    return a;
}

} // namespace zelvora
