#pragma once

#include "services/research/board/research_store.h"
#include "ui/research/board/views/rs_resize_handle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QBoxLayout;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace zelvora {

class FlowLayout;
class MyResearchTree;
class RsPageHost;
class TavirResearchPageState;
struct MrCard;

// The board's events as My Research cards, in date order.
QList<MrCard> rsMrCards();

// The year mind map's events: of a shown kind, and of the year, or with an era of one of its
// picked years, else of the era itself.
std::shared_ptr<RsEventList> rsMvMindEvents(const RsEventList& events, const QSet<QString>& kindOn, int year,
                                            const std::optional<QString>& era);
// The mind map's year: the one set, else the first four digits in the era's name, else 1844.
int rsMvMindYearOf(std::optional<int> year, const std::optional<QString>& era);
// What rebuilds the mind map from scratch when it changes.
QString rsMvMindId(std::optional<int> year, const std::optional<QString>& era);
// The preset face's mind map button: the era, the year or neither.
QString rsMindBtnLabel();

// The research-database manager the header and the call to action open: true when the hub or
// the index changed meanwhile. Tests put their own here.
using RsDbManager = std::function<QCoro::Task<bool>(QWidget* screen)>;
RsDbManager& rsMvDbManager();
// Opens the manager and, when something changed, loads the board again and rebuilds the page.
QCoro::Task<> rsMvResearchDb(QPointer<TavirResearchPageState> state);

// The card beside the My Research button: the header rows on the front, the preset face on the
// back, turned over about its horizontal axis.
class RsFlipCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFlipMs = 420;

    RsFlipCard(QWidget* front, QWidget* back, bool backShown, QWidget* parent = nullptr);

    double angle() const { return _angle; }
    bool animating() const;
    bool backShown() const { return _back; }
    void setBackShown(bool back);
    // The back face is replaced at each rebuild.
    void setBack(QWidget* back);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    friend class RsFlipCover;
    QStackedLayout* _stack;
    QWidget* _front;
    QWidget* _backW;
    QWidget* _cover;
    QVariantAnimation* _anim;
    double _angle;
    bool _back;
    QPixmap _frontShot;
    QPixmap _backShot;
};

// Section 0 of the research page: the header and the chosen view. It stays while the page
// shows section 0 and follows each rebuild through refresh().
class RsMasterView : public QWidget {
    Q_OBJECT
  public:
    RsMasterView(RsPageHost* page, bool full = false, QWidget* parent = nullptr);

    void refresh();

    QLineEdit* search() const { return _search; }
    MyResearchTree* tree() const { return _tree; }
    QWidget* body() const { return _body; }
    QString bodyKind() const { return _bodyKind; }
    RsFlipCard* flip() const { return _flip; }
    // In full screen: the header panel at the left and its resize handle; null otherwise.
    QScrollArea* sidePanel() const { return _side; }
    QWidget* sideHandle() const { return _sideHandle; }
    QWidget* modes() const { return _modesW; }
    QLabel* counts() const { return _counts; }
    QMenu* historyMenu() const { return _histMenu; }
    const std::shared_ptr<const RsEventList>& events() const { return _events; }
    const std::shared_ptr<const RsStoryList>& stories() const { return _stories; }
    // What the orbit was given: every column and kind, the grades and the search.
    const std::shared_ptr<const RsEventList>& orbitEvents() const { return _orbitEvents; }
    // The preset face now shown, if any.
    QWidget* presetFace() const { return _face; }

  private:
    QWidget* _headerRows();
    QWidget* _myButton();
    QWidget* _presetFace();
    QWidget* _presetFace0();
    QWidget* _orbitBody();
    QWidget* _mindBody();
    // Hands a shown orbit or mind map what changed since it was made.
    void _refreshSlot();
    QWidget* _kindBar();
    QWidget* _resetBtn();
    QWidget* _researchDbBtn();
    QToolButton* _histBtn();
    void _fillHistory();
    void _refreshModes();
    void _refreshCounts();
    void _chooseBody();
    void _later(std::function<void()> step);

    RsPageHost* _page;
    TavirResearchPageState* _state;
    bool _full;
    QVBoxLayout* _column = nullptr;
    // Where the view goes: the column, or in full screen the row after the header panel.
    QBoxLayout* _bodyBox = nullptr;
    QScrollArea* _side = nullptr;
    QWidget* _sideHandle = nullptr;
    QWidget* _modesW = nullptr;
    RsFlipCard* _flip = nullptr;
    QWidget* _fullFace = nullptr;
    QVBoxLayout* _fullColumn = nullptr;
    QWidget* _mySlot = nullptr;
    QWidget* _yjSlot = nullptr;
    QWidget* _kindSlot = nullptr;
    QWidget* _gradeSlot = nullptr;
    QPointer<QWidget> _myBtn;
    QPointer<QWidget> _dbBtn;
    QPointer<QWidget> _headerW;
    FlowLayout* _row1 = nullptr;
    FlowLayout* _row2 = nullptr;
    QList<QToolButton*> _modes;
    QLineEdit* _search = nullptr;
    QMenu* _histMenu = nullptr;
    QLabel* _counts = nullptr;
    QPointer<QWidget> _kindBarW;
    QPointer<QWidget> _yjW;
    QPointer<QWidget> _gradeW;
    QPointer<QWidget> _body;
    QString _bodyKind;
    QPointer<MyResearchTree> _tree;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    std::shared_ptr<const RsEventList> _orbitEvents;
    QPointer<QWidget> _face;
    QString _mindId;
};

// Shown instead of every section while the hub has a folder but no research database is on.
QWidget* rsNoDbCta(TavirResearchPageState* state, QWidget* parent = nullptr);

} // namespace zelvora
