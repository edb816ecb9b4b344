#pragma once

#include "services/research/board/rs_card_link_store.h"
#include "ui/research/board/cards/rs_link_painter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class RsProbeRegistry;
class TavirResearchPageState;

// The card links of one page: the list (read once in the page's life, written whole), the link
// being made, the tiles mounted now and where they lie in the link area.
class RsCardLinks : public QObject {
    Q_OBJECT
  public:
    explicit RsCardLinks(TavirResearchPageState* state);
    // The page state's own; made on first use.
    static RsCardLinks* of(TavirResearchPageState* state);

    std::shared_ptr<const RsCardLinkList> _clLinks;
    bool _clLoaded = false;
    std::optional<QString> _clFrom;
    RsProbeRegistry* _clProbes;
    std::shared_ptr<const RsLinkRects> _clRects;
    bool _clScheduled = false;
    // Ids this page removed: a save never brings them back from the stored list.
    QSet<QString> _clRemoved;

    // `child` with its link button (and, while another card starts a link, a layer that finishes
    // it), marked for measuring under `key`.
    QWidget* _clCardWrap(const QString& key, QWidget* child, QWidget* parent = nullptr);
    // The link button's tap: starts a link here, or ends the pick when it started here.
    void _clToggle(const QString& key);
    void _clCancel();
    // Completes the link under way on card `b`, then opens its memo dialog.
    void _clFinish(const QString& b);
    // The memo dialog; completes when it has closed and its answer is applied.
    QCoro::Task<> _clEditMemo(RsCardLink link);
    void _clLoad();
    void _clSave();
    // Puts the line layer, then the memo labels with the pick banner, over `area` through `add`;
    // measuring is in `area`'s coordinates from then on.
    void _clOverlay(QWidget* area, const std::function<void(QWidget* layer)>& add);
    QWidget* _clArea() const { return _area; }
    // One measuring pass after the current frame, however often it is asked for.
    void _clSchedule();
    // The pass now, for a caller that already asks once per frame; none when one is due anyway.
    void _clMeasureNow();
    void _clCompute();
    int computeRuns() const { return _computeRuns; }

    // What the memo dialog gives for "Remove link"; no text equals it.
    static QVariant removalResult();

    // Clock of new links and memo changes, for tests.
    std::function<qint64()> now;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    // The list or the link being made changed.
    void linksChanged();
    void rectsChanged();

  private:
    void _setLinks(RsCardLinkList links);

    QPointer<TavirResearchPageState> _state;
    QPointer<QWidget> _area;
    int _computeRuns = 0;
    // The labels the links end at, for the list they were read from.
    QSet<QString> _ends;
    std::shared_ptr<const RsCardLinkList> _endsOf;
};

} // namespace zelvora
