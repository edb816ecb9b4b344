#pragma once

#include "services/research/grid/sr_search.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zelvora {

class SrPageState;

// The search words of a query: trimmed, split at white space, lower-cased.
QStringList srHiWords(const QString& query);
// One mark per character of `text`: on where some occurrence of a word lies.
QList<bool> srHiMarks(const QString& text, const QStringList& words);
// `text` as rich text with the marked runs drawn bold on the highlight colour.
QString srHiHtml(const QString& text, const QString& query);
// The first count of the result header in the UI language.
QString srHitsHeader(int n, bool ko);

// The search of the Scripture Research screen: the app bar's "All books" toggle, search field and
// history menu, the filter banner over the grid, the debounced all-books search and the result
// view with the selected hit's card beside the list.
class SrSearchCtl : public QObject {
    Q_OBJECT
  public:
    explicit SrSearchCtl(SrPageState* page);

    void addBarControls(QHBoxLayout* row, QWidget* bar);
    void addBanner(QVBoxLayout* col, QWidget* parent);
    // The result view goes beside `grid`, which it replaces while it shows.
    void addResults(QVBoxLayout* col, QWidget* parent, QWidget* grid);
    // Follows the page's state: hints, toggle, banner, results or grid.
    void refresh();

    void typed(const QString& text);
    void _toggleAll();
    void _allLater(const QString& text);
    // The phone menu's switch: no debounce, no wait.
    void _phoneAll();
    void chooseHistory(const QString& query);
    // A number this book lacks: the all-books hits of exactly that number, when there are any.
    bool numElsewhere(const QString& query);
    // The history entries the menu lists: (query, count), newest first, at most 20.
    static QList<std::pair<QString, int>> historyEntries();
    QCoro::Task<> _goHit(SrHit hit);
    // The phone search row: a field that starts empty with the focus.
    QWidget* _phoneSearchRow(QWidget* parent);
    // `_allHits`, or the search of the trimmed text when none are kept.
    QList<SrHit> results();
    void setHitW(double w, bool done);

    QLineEdit* field() const { return _field; }
    QToolButton* allToggle() const { return _toggle; }
    QToolButton* historyButton() const { return _historyBtn; }
    QMenu* historyMenu() const { return _history; }
    QWidget* banner() const { return _banner; }
    QWidget* resultsView() const { return _results; }
    QWidget* hitDetail() const { return _detail; }
    SrSearchMemo& memo() { return *_memo; }

  Q_SIGNALS:
    // A debounced search ended: applied, or dropped for a newer text.
    void allSearched(bool applied);
    // The switch's delayed search filled the hits.
    void toggleSearched();
    // The selected hit's card was looked up and its detail drawn.
    void hitDetailShown(const QString& paraUid);
    void hitOpened(const QString& paraUid);

  private:
    void _fillHistory();
    void _refreshResults();
    void _buildRows(const QList<SrHit>& hits);
    void _paintSelection();
    void _hitDetail(const SrHit& hit);
    void _fillDetail(const SrHit& hit, const std::optional<SrCell>& cell);
    QString _title(const SrHit& hit) const;

    SrPageState* _page;
    SrSearchMemo* _memo;
    QTimer* _allTimer = nullptr;
    QLineEdit* _field = nullptr;
    QToolButton* _toggle = nullptr;
    QToolButton* _historyBtn = nullptr;
    QMenu* _history = nullptr;
    QWidget* _banner = nullptr;
    QLabel* _bannerText = nullptr;
    QWidget* _grid = nullptr;
    QWidget* _results = nullptr;
    QLabel* _header = nullptr;
    QLabel* _none = nullptr;
    QWidget* _panes = nullptr;
    QScrollArea* _list = nullptr;
    QWidget* _rows = nullptr;
    QScrollArea* _detailScroll = nullptr;
    QWidget* _detail = nullptr;
    std::optional<double> _dragX;
    // What the list and the detail were last drawn for.
    QList<SrHit> _shown;
    QString _shownQ;
    QString _detailFor;
    bool _detailReady = false;
    quint64 _detailGen = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zelvora
