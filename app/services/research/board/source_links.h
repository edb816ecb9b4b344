#pragma once

#include "services/research/board/research_cards.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// A card's source lines and links belong together: these functions put each web link beside the
// line it was taken from, label and vet links, find local copies of linked documents and show a
// source line in the UI language. All run on the UI thread.

// The tokens a text shares with others: "#" and a number of 1 to 4 digits (leading zeros dropped),
// and words of 3 or more letters a to z, accents folded and common words left out. Links (`url`)
// also turn language codes and run-together names into their words.
QSet<QString> _rsLinkToks(const QString& text, bool url = false);

// Source-line index -> the links placed beside that line, in link order. Shared: read only.
using RsLinkMatch = QMap<int, QStringList>;

// Each web link goes beside the first source line that scores highest on their shared tokens
// (each token weighs 1 / the number of lines that hold it), when that score is at least 0.5.
// Memoised on the exact texts of both lists.
std::shared_ptr<const RsLinkMatch> rsMatchSourceLinks(const QStringList& sources, const QStringList& links);
// The links, in order and with repeats, that the match places beside no line.
QStringList rsUnmatchedLinks(const QStringList& sources, const QStringList& links);
// Forgets the memoised matches.
void _rsClearLinkMatchMemo();

// Links to the pages of the web map service, which the place maps show and matching leaves out.
bool rsIsMapLink(const QString& link);

// The video label of a video-service link ("YouTube", "YouTube 1:30", "YouTube channel"), else none.
std::optional<QString> rsLinkName(const QString& link);
// The video id of a video-service link, else none.
std::optional<QString> rsYoutubeId(const QString& link);
// What a link chip shows: the video label, else the host and the last path part, cut at 42
// characters; empty for a link that does not parse.
QString rsLinkChipLabel(const QString& link);

// A local copy of a linked document: from a research database of documents, else from the
// workspace's document index.
struct RsLocalDoc {
    QString path;
    QString title;
    bool operator==(const RsLocalDoc&) const = default;
};
std::optional<RsLocalDoc> rsLocalDoc(const QString& link);
// The workspace's "media/research_docs/index.json" as read once per workspace root; empty when it
// is missing, too large, too deep or not an object.
const nlohmann::ordered_json& _rsDocIndex();
void _rsForgetDocIndex();

// Where opening a link goes. Links come from research files others passed on, so nothing may
// start a program: a local file opens only when it is a regular file of a viewable kind inside
// the workspace, the research databases' folder or the received research media.
struct RsLinkRoute {
    enum class Kind {
        nothing, // an empty link
        desk,    // the desk's in-app browser: `address` with `title`
        web,     // the system browser through the external-link road
        file,    // the checked local file `address`, to the desktop's application
        ask,     // only the question about the link; nothing opens
    };
    Kind kind = Kind::nothing;
    QString address;
    QString title;
    bool operator==(const RsLinkRoute&) const = default;
};
RsLinkRoute rsLinkRoute(const QString& link);
// Whether a local file may be handed to the desktop (the check of the route's file kind).
bool rsLinkFileAllowed(const QString& path);

// The card's "srcRefs" entry for a source line (the first whose "label" is the line), else none.
std::optional<nlohmann::ordered_json> rsSrcRefOf(const ResearchEvent& card, const QString& line);

// A source line as the UI language shows it: unchanged in Korean; journey labels with their
// English titles; other lines through the source-name translation.
QString rsSourceShown(const QString& line);

} // namespace zelvora
