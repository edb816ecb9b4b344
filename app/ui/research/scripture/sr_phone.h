#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QLabel;
class QVBoxLayout;

namespace zelvora {

class SrPageState;
class ParagraphListView;
class SrPhoneModel;
class SrPhoneFactory;
struct SrCell;

// Horizontal velocity of a drag from its positions over the last 100 ms, in px/s.
class SrFling {
  public:
    static constexpr double kThreshold = 350;
    void start(double x, qint64 ms);
    void move(double x, qint64 ms);
    double velocity(qint64 nowMs) const;
    std::optional<double> startX() const { return _startX; }
    void forget() { _samples.clear(); _startX.reset(); }

  private:
    QList<std::pair<double, qint64>> _samples;
    std::optional<double> _startX;
};

class SrCellSheet;

// What the phone layout asks of the screen it sits in.
struct SrPhoneHost {
    QWidget* view = nullptr;
    std::function<void()> rebuild;
    std::function<void()> saveW;
    std::function<void()> resetFontAndSize;
    std::function<void(const QString&)> goNum;
    std::function<void(const QString&)> scrollToUid;
    std::function<void(bool)> setFlipOn;
    std::function<void(const QString& text, const QString& label)> copyText;
    std::function<void(const SrCell&)> sendCell;
    // The phone search row, made afresh each time it shows.
    std::function<QWidget*(QWidget* parent)> searchRow;
    // The menu's "Search all books" switch.
    std::function<void()> allBooks;
    // The desktop's status line and grid, which the phone does without.
    QWidget* status = nullptr;
    QWidget* grid = nullptr;
};

// The layout below 700 px: the phone app bar's pieces, the chapter bar, the list of cards with
// their section chips, and the sections, contents and cell sheets.
class SrPhone : public QObject {
    Q_OBJECT
  public:
    SrPhone(SrPageState* page, SrPhoneHost host);
    ~SrPhone() override;

    bool _phoneSearch = false;
    std::optional<QString> _sheetUid;
    std::optional<int> _sheetCol;
    bool _sheetHold = false;

    // The body shown instead of the grid, and the list in it.
    QWidget* area() const { return _area; }
    // Holds the search row while the search toggle is on; stands above the list and the results.
    QWidget* searchSlot() const { return _searchSlot; }
    QWidget* searchRow() const { return _searchRow; }
    ParagraphListView* list() const { return _list; }
    QToolButton* chapterBar() const { return _chapterBar; }
    QToolButton* menuButton() const { return _more; }
    SrCellSheet* cellSheet() const { return _cellSheet; }

    // Follows the page after each of its rebuilds.
    void sync();
    void itemsChanged();
    void retint();

    // Cards as the list shows them: `_cells` under the chapter filter and the search text.
    QList<const SrCell*> shownCells() const;
    const SrCell* cellOf(const QString& uid) const;
    // The sections a card's chips name, in column order.
    QList<int> chipsOf(const SrCell& cell) const;
    // The first section a sheet opened without one starts at; none when nothing qualifies.
    std::optional<int> firstSection(const SrCell& cell) const;

    QWidget* _phoneCard(const SrCell& cell, QWidget* parent);
    QWidget* _phoneChapterBarText();
    // Runs a menu choice by its value: "view", "num", "all", "reset", "close".
    void runMenu(const QString& value);
    void _openViewSheet();
    void _openTocSheet();
    // Opens the card's sheet at a section (the first with content when none); `closed` follows.
    SrCellSheet* _openCellSheet(const QString& uid, std::optional<int> section);
    void _onListScroll();

  Q_SIGNALS:
    void sheetClosed(const QString& lastUid);

  private:
    friend class SrCellSheet;
    void _buildBarPieces();
    void _updateChapterBar();
    void _sheetDone(const QString& openedUid);

    SrPageState* _page;
    SrPhoneHost _host;
    QWidget* _area = nullptr;
    QWidget* _searchSlot = nullptr;
    QPointer<QWidget> _searchRow;
    ParagraphListView* _list = nullptr;
    SrPhoneModel* _model = nullptr;
    std::unique_ptr<SrPhoneFactory> _factory;
    QToolButton* _chapterBar = nullptr;
    QWidget* _lead = nullptr;
    QToolButton* _search = nullptr;
    QToolButton* _more = nullptr;
    QPointer<SrCellSheet> _cellSheet;
    QTimer _scrollTimer;
    bool _wasPhone = false;
};

// The full-window sheet of one card at one section, with previous and next.
class SrCellSheet : public QWidget {
    Q_OBJECT
  public:
    SrCellSheet(SrPhone* phone, SrPageState* page, const QString& openedUid, QWidget* host);
    // Builds the content again from the page's state; closes when the card left the book.
    void refill();
    // Steps by d through the cards shown at this moment.
    void move(int d);
    void closeSheet();
    QToolButton* prevButton() const { return _prev; }
    QToolButton* nextButton() const { return _next; }
    QToolButton* sendButton() const { return _send; }
    QLabel* title() const { return _title; }
    QLabel* position() const { return _pos; }
    QWidget* body() const { return _body; }
    const QString& openedUid() const { return _opened; }

  Q_SIGNALS:
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int _index(const QList<const SrCell*>& shown) const;

    SrPhone* _phone;
    SrPageState* _page;
    QString _opened;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    QToolButton* _send = nullptr;
    QLabel* _title = nullptr;
    QLabel* _pos = nullptr;
    QWidget* _chips = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyCol = nullptr;
    SrFling _fling;
    QElapsedTimer _clock;
    bool _closing = false;
};

} // namespace zelvora
