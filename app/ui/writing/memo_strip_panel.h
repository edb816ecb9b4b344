#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace zelvora {

class MemoStripListModel;
class MemoStripListView;
class MemoStripService;

// The collapsible column of memos beside the writing editor.
class MemoStripPanel : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        std::function<void(const QString&)> onPick;
        MemoStripService* store = nullptr; // the default list when not given
        int maxWidth = 360;
        QString stickyKey;
    };

    static constexpr int kStartWidth = 220;
    static constexpr int kMinWidth = 170;
    static constexpr int kMaxWidth = 360;
    static constexpr int kCollapsedWidth = 32;
    static constexpr int kHandleWidth = 7;
    static constexpr int kCollapseBelow = 150;

    explicit MemoStripPanel(Options options, QWidget* parent = nullptr);
    ~MemoStripPanel() override;

    void setMaxWidth(int available);
    int maxWidth() const { return _options.maxWidth; }
    // The width the user dragged to, and the width the column is drawn at.
    int panelWidth() const { return _width; }
    int columnWidth() const;
    bool showsCollapsed() const;
    bool collapsedFlag() const { return _collapsed; }
    const QSet<int>& selection() const;

    void setCollapsed(bool collapsed);
    void dragHandleBy(int dx);
    void selectAll(bool ticked);
    void deleteSelected();
    void submit();
    void import();
    void exportList();

    // The pieces the user works with.
    QLineEdit* input() const { return _input; }
    QCheckBox* selectAllBox() const { return _selectAll; }
    QToolButton* deleteButton() const { return _delete; }
    QToolButton* expandButton() const { return _expand; }
    QToolButton* collapseButton() const { return _collapse; }
    QWidget* handle() const { return _handle; }
    MemoStripListView* listView() const { return _list; }
    QLabel* emptyLabel() const { return _empty; }
    // Taps on a row's parts, as the list view passes them on.
    void tapRow(int position, int part);

    static void forgetStickyStates();

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _onChange();
    void _pick(int position);
    void _relayout();
    void _refreshTools();

    Options _options;
    MemoStripService* _store;
    MemoStripListModel* _model;
    int _width = kStartWidth;
    bool _collapsed = false;
    QMetaObject::Connection _subscription;

    QStackedLayout* _stack = nullptr;
    QWidget* _collapsedView = nullptr;
    QWidget* _expandedView = nullptr;
    QWidget* _column = nullptr;
    QWidget* _handle = nullptr;
    QToolButton* _expand = nullptr;
    QLabel* _collapsedCount = nullptr;
    QLabel* _count = nullptr;
    QToolButton* _collapse = nullptr;
    QLineEdit* _input = nullptr;
    QCheckBox* _selectAll = nullptr;
    QToolButton* _delete = nullptr;
    QToolButton* _export = nullptr;
    QToolButton* _import = nullptr;
    MemoStripListView* _list = nullptr;
    QLabel* _empty = nullptr;
    int _dragStartX = 0;
    int _dragStartWidth = 0;
    bool _dragging = false;
};

} // namespace zelvora
