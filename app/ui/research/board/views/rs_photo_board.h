#pragma once

#include "services/research/board/research_store.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace zelvora {

class ParagraphListView;
class TavirResearchPageState;

// The theme's hint tone of the boards: the widget's text colour faded towards its background.
QColor rsHintTone(const QWidget* w);

// Keeps the widget's corners cut round at `radius` as it is resized.
void rsRoundCorners(QWidget* w, qreal radius);

// The photo category of a picture reference, in the UI language.
QString _photoCat(const QString& reference);

// What the photo groups were built from; any change of one of them rebuilds them.
struct RsMediaKey {
    std::weak_ptr<const RsEventList> events;
    qsizetype count = 0;
    quint64 lastRawStamp = 0;
    qint64 hubGeneration = 0;
    bool korean = false;

    bool sameAs(const RsMediaKey& other) const;
    // The key of the store and the hub as they are now.
    static RsMediaKey now();
};

struct RsMediaEntry {
    QString reference;
    std::shared_ptr<ResearchEvent> event;
};

struct RsMediaGroup {
    QString category;
    QList<RsMediaEntry> entries;
};

// Every event picture once, with the first event that holds it, by category: the categories
// with the most pictures first, equal ones in the order they were met.
struct RsMediaIndex {
    RsMediaKey key;
    QList<RsMediaGroup> groups;
    qsizetype total = 0;
};

std::shared_ptr<const RsMediaIndex> rsBuildMediaIndex(const RsEventList& events, RsMediaKey key);

// The page's photo groups, built again only when the store, the hub or the UI language moved on.
std::shared_ptr<const RsMediaIndex> _mediaIndex(TavirResearchPageState& state);

// A picture covering a w × h box, decoded on a worker at twice the width; a picture that cannot
// be loaded shows a broken-picture box.
QWidget* _rsThumb(const QString& reference, int w, int h, QWidget* parent = nullptr);

// Opens the event editor for a board's card; tests put a recorder here.
using RsBoardEditOpener = std::function<void(TavirResearchPageState* state, std::shared_ptr<ResearchEvent> event)>;
RsBoardEditOpener& rsBoardEditOpener();
void rsBoardOpenEditor(TavirResearchPageState* state, const std::shared_ptr<ResearchEvent>& event);

// The caption's text before the year: the leading year (taken literally), an optional "년" and
// the separators after it removed.
QString rsWithoutLeadingYear(const QString& text, const QString& year);

class RsPhotoGridModel;
class RsPhotoCells;

// View 5 of the research page: the header with its category chips and the grid, made again
// whenever the page rebuilds.
class RsPhotoBoard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxCell = 190;
    static constexpr int kGap = 10;
    static constexpr int kMargin = 16;
    static constexpr double kRatio = 0.82;

    RsPhotoBoard(TavirResearchPageState* state, QWidget* parent = nullptr);
    ~RsPhotoBoard() override;

    // The entries shown, in grid order.
    const QList<RsMediaEntry>& shown() const { return _shown; }
    ParagraphListView* grid() const { return _grid; }
    int columns() const { return _columns; }
    int cellWidth() const { return _cellW; }

    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class RsPhotoCells;
    void _layoutGrid();

    QPointer<TavirResearchPageState> _state;
    QList<RsMediaEntry> _shown;
    QWidget* _header = nullptr;
    QWidget* _body = nullptr;
    ParagraphListView* _grid = nullptr;
    std::unique_ptr<RsPhotoGridModel> _model;
    std::unique_ptr<RsPhotoCells> _cells;
    int _columns = 1;
    int _cellW = kMaxCell;
};

QWidget* _mediaBoard(TavirResearchPageState* state, QWidget* parent = nullptr);

} // namespace zelvora
