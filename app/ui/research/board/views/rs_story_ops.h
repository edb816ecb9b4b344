#pragma once

#include "services/research/board/research_store.h"

#include <QStringList>
#include <memory>

class QWidget;

namespace zelvora {

class RsPageHost;
class TavirResearchPageState;

// The open story of the state, or none.
std::shared_ptr<ResearchStory> rsOpenStoryOf(const TavirResearchPageState* state);
// The editor fields differ from the open story (false when none is open).
bool rsOpenStoryChanged(const TavirResearchPageState* state);

// Writes the editor fields into the open story (inferring a blank year from changed texts),
// starts the save and rebuilds; with `notify` a short "Saved" message follows while mounted.
void _saveOpenStory(TavirResearchPageState* state, bool notify = true);

// Adds dropped pictures and videos to the story by their own paths; true when one was added
// (then the store is saved and the page rebuilt).
bool _handleDrop(TavirResearchPageState* state, const std::shared_ptr<ResearchStory>& story, const QStringList& paths);

// What opening a story's video text came to.
enum class RsVideoOpen {
    web,     // a web address handed to the browser road
    asked,   // not a web address nor a local path: only the question about the link
    file,    // an existing video file handed to the desktop
    refused, // a local path that is no existing video file: a message says so
};
// Web addresses and anything else that is no local path go through the link opener, which never
// starts a program; a local path only when it is an existing regular file that reads as a video.
RsVideoOpen rsOpenStoryVideo(QWidget* context, const QString& text);

// A people or places strip builds this many chips before its "+N more": a story may list
// thousands. The first press adds kRsStChipsMore, each later one doubles what shows.
inline constexpr int kRsStChips = 100;
inline constexpr int kRsStChipsMore = 400;
// How many chips the story's strip named `strip` shows; the counts start again for another story.
int rsStChipLimit(const QString& storyId, const QString& strip);
// The "+N more" button under a strip that holds back `hidden` chips; a press shows the next batch.
QWidget* rsStMoreChips(TavirResearchPageState* state, const QString& storyId, const QString& strip, qsizetype hidden,
                       QWidget* parent);

// Saves quietly, leaves the page and asks the study page to show; nothing for an unknown book.
void _jumpToBook(RsPageHost* page, qint64 bookId);

} // namespace zelvora
