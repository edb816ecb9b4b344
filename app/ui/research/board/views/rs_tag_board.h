#pragma once

#include "services/research/board/research_store.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class FlowLayout;
class RsPageHost;
class TavirResearchPageState;

// Every name the cards give, in store order, with the cards naming it; on the people board also
// each name's person card.
struct RsTbIndex {
    QStringList names;
    QHash<QString, RsEventList> cards;
    QHash<QString, std::shared_ptr<ResearchEvent>> personCard;
};
// People: a person card registers its trimmed title (the first card wins) and lists nobody;
// every other card lists each name of its people once per mention. Places: every card's places.
RsTbIndex rsTbBuildIndex(const RsEventList& events, bool people);

// What the people and places boards keep with the page state while the page lives.
class RsTbState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // 0 by card count, 1 by name, 2 by covenant tag (people only).
    int _tbSort = 0;
    QString _tbQuery;
    bool _tbPhotoOnly = false;
    std::optional<QString> _tbOpenMap;
    RsTbIndex _tbIdx;
    std::optional<quint64> _tbIdxKey;
    // How often the index was built, for the tests of its memo.
    int _tbBuilds = 0;
};
RsTbState* rsTbState(TavirResearchPageState* state);

// Brings the index up to date for the board shown; kept while the store's lists, its stamp, the
// research databases and the board stay.
const RsTbIndex& _tbIndex(TavirResearchPageState* state, bool people);
// The first picture of the name's person card as a file path; none without one.
std::optional<QString> rsTbPhotoOf(const RsTbIndex& index, const QString& name);
// The sort the board uses: the places board reads 2 as 0.
int rsTbEffectiveSort(int sort, bool people);
// The names kept by the find text and the photo filter, sorted.
QStringList rsTbKept(const RsTbIndex& index, bool people, const QString& query, bool photoOnly, int sort);
// 0 faithful, 1 breaker, 2 any other tag or none.
int _covRank(const QString& person);

// Opens a map text in the browser; only web addresses leave the application.
void _openMaps(QWidget* context, const QString& text);

// Section 3 (people) or 4 (places) of the research page; it stays while the section shows and
// follows each rebuild through refresh().
class RsTagBoard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBatch = 40;
    static constexpr int kChipsShown = 8;

    RsTagBoard(RsPageHost* page, bool people, QWidget* parent = nullptr);

    bool people() const { return _people; }
    void refresh();

    QLabel* title() const { return _title; }
    QLineEdit* find() const { return _find; }
    QToolButton* sortButton() const { return _sort; }
    QToolButton* photoChip() const { return _photo; }
    const QStringList& kept() const { return _kept; }
    // Rows built so far; more come as the list scrolls.
    int builtRows() const { return _built; }
    QScrollArea* list() const { return _scroll; }

  private:
    void _moreRows();
    QWidget* _row(const QString& name);
    QWidget* _covBadge(const QString& name);
    QWidget* _mapBadge(const QString& name);

    RsPageHost* _page;
    TavirResearchPageState* _state;
    bool _people;
    QLabel* _title = nullptr;
    QLineEdit* _find = nullptr;
    QToolButton* _sort = nullptr;
    QToolButton* _photo = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _listW = nullptr;
    QVBoxLayout* _listCol = nullptr;
    QStringList _kept;
    int _built = 0;
};

} // namespace zelvora
