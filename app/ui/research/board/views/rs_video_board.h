#pragma once

#include "services/research/board/research_store.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class TavirResearchPageState;

// Whole seconds of a stored time: a number cut toward zero (held at the 64-bit bounds), a text
// that is a whole number; none for anything else, NaN and infinities included.
std::optional<qint64> rsSeconds(const nlohmann::ordered_json* value);
// Seconds as "mm:ss", or "h:mm:ss" from an hour on; the empty text when the value holds none.
// Remainders are taken with a floor modulo, so they are never negative.
QString _mmss(const nlohmann::ordered_json* value);
QString _mmss(const nlohmann::ordered_json& value);

struct RsVideoTrack {
    QString track;
    RsEventList videos;
};

// What the video board shows, prepared from the store's cards and the board's choices.
struct RsVideoPrep {
    RsEventList videos;
    // Chapters by video number as text, each list by start.
    QHash<QString, RsEventList> chapters;
    // Every track group in first-met order, then those not switched off.
    QList<RsVideoTrack> groups;
    QList<RsVideoTrack> shownGroups;
    std::shared_ptr<ResearchEvent> selected;
    RsEventList selectedChapters;
    std::optional<qint64> length;
    std::shared_ptr<ResearchStory> summary;

    const RsEventList& chaptersOf(const ResearchEvent& video) const;
};

// Cleans `hidden` (unknown tracks out; all switched off means none) and prepares the board.
RsVideoPrep rsPrepareVideos(const RsEventList& events, const RsStoryList& stories, QSet<QString>& hidden,
                            const std::optional<QString>& selectedId);

// The number of uncertain transcription items of a card: the length of its list, else 0.
int rsAsrUncertain(const ResearchEvent& card);

// The insight box (when there is one) and the button that opens the card's editor to edit it.
QWidget* _insEdit(TavirResearchPageState* state, const std::shared_ptr<ResearchEvent>& card, QWidget* parent = nullptr);

// View 7 of the research page, made again whenever the page rebuilds.
class RsVideoBoard : public QWidget {
    Q_OBJECT
  public:
    RsVideoBoard(RsPageHost* page, TavirResearchPageState* state, QWidget* parent = nullptr);
    const RsVideoPrep& prep() const { return _prep; }
    void refresh();

  private:
    QWidget* _left();
    QWidget* _right();
    QWidget* _chapterTile(int i, const std::shared_ptr<ResearchEvent>& chapter, const QColor& videoColor, QWidget* parent);
    void _later(std::function<void(TavirResearchPageState&)> change);

    RsPageRef _page;
    QPointer<TavirResearchPageState> _state;
    RsVideoPrep _prep;
    QPointer<QWidget> _content;
};

QWidget* _videoBoard(RsPageHost* page, TavirResearchPageState* state, QWidget* parent = nullptr);

} // namespace zelvora
