#pragma once

#include "services/research/board/research_store.h"
#include "ui/research/board/views/rs_story_ops.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvora {

class RsPageHost;
class TavirResearchPageState;
class RsStoryEditor;
class RsLinkBody;

// Asks, then removes the story, records its removal and goes back to the board; true on yes.
QCoro::Task<bool> rsDeleteStoryAsked(RsPageHost* page, std::shared_ptr<ResearchStory> story);

// The viewer pane shows this much of a body; the editor holds all of it.
inline constexpr qsizetype kRsStViewChars = 5000;
// Where the viewer cuts the body: its whole length when short, else at a blank near the limit.
qsizetype rsStViewCut(const QString& body);

struct RsSplitWidths {
    int min = 0;    // the narrowest pane
    int editor = 0; // the editor pane's width
    int lo = 0;     // the drag range
    int hi = 0;
};
// Below 410 px both panes share the width and the handle does not move.
RsSplitWidths rsSplitWidths(int width, std::optional<double> splitX);

// The split view of the open story: detail bar, editor pane, handle and viewer pane.
class RsStorySplit : public QWidget {
    Q_OBJECT
  public:
    RsStorySplit(RsPageHost* page, QWidget* parent = nullptr);
    // Follows the store and the editor fields; the fields themselves keep their widgets.
    void refresh();
    RsStoryEditor* editor() const { return _editor; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* _detailBar(const std::shared_ptr<ResearchStory>& story);
    QWidget* _viewerPane(const std::shared_ptr<ResearchStory>& story);
    // Puts the body's part of the viewer into `col` at `index`: the start of the body field's
    // text and what more the editor holds, or the empty body's text.
    void _placeViewBody(QWidget* pane, QVBoxLayout* col, int index);
    void _placeViewRest(QWidget* pane, QVBoxLayout* col, int index, qsizetype rest);
    // The date, title and period at the viewer's top, from the editor's fields.
    void _placeViewHead(QWidget* pane, QVBoxLayout* col);
    // After an editor field changed (the body, or one the viewer's top shows): the parts that
    // show it follow once for the edits of one event-loop turn, and nothing else is built again.
    void _followLater(bool body);
    void _follow();
    // The viewer's body part and the names found.
    void _followBody();
    void _place();
    void _showDrop(bool on);

    RsPageHost* _page;
    QWidget* _bar = nullptr;
    RsStoryEditor* _editor = nullptr;
    QWidget* _handle = nullptr;
    QWidget* _viewerHost = nullptr;
    QWidget* _viewer = nullptr;
    QWidget* _body = nullptr;
    QPointer<RsLinkBody> _viewBody;
    // The viewer's body part as placed: the body or the empty text, and the note of the rest.
    QPointer<QWidget> _viewBodyPart;
    QPointer<QWidget> _viewBodyRest;
    QList<QPointer<QWidget>> _viewHead;
    bool _bodyFollowing = false;
    bool _headFollowing = false;
    QWidget* _dropCover = nullptr;
    int _dragFrom = 0;
    int _dragStartE = 0;
    bool _dragging = false;
};

// A person or place pill of the viewer: the icon and name in `colour`, the English form after.
QWidget* _viewChip(const QString& icon, const QString& name, QColor colour, QWidget* parent = nullptr);

} // namespace zelvora
