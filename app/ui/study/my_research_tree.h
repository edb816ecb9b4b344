#pragma once

#include "services/research/tree/my_research_store.h"
#include "ui/study/mr_mind_panel.h"
#include "ui/study/mr_ref_panel.h"
#include "ui/study/mr_sr_panel.h"
#include "ui/writing/writing_editor_panel.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHash>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zelvora {

class MrElidedLabel;

// One shown row of the outline.
struct MrRow {
    MrNode* node = nullptr;
    int depth = 1;
    bool collapsed = false;
    bool hasNote = false;
};

// The outline's rows: every main title followed by its open descendants, depth first.
class MrOutlineModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void reset(const QList<MrNodePtr>& roots, const QSet<QString>& collapsed, const MrNode* selected);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const MrRow* row(int i) const { return i >= 0 && i < _rows.size() ? &_rows[i] : nullptr; }
    int rowOf(const MrNode* node) const;
    const MrNode* selected() const { return _selected; }

  private:
    QList<MrRow> _rows;
    const MrNode* _selected = nullptr;
};

// Paints a row and tells which of its parts lies under a point.
class MrOutlineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 34;
    static constexpr int kIndent = 16;
    enum class Part { none, toggle, add, more, row };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QRect partRect(const QRect& rowRect, const MrRow& row, Part part);
    static Part partAt(const QRect& rowRect, const MrRow& row, const QPoint& at);
};

// The My Research screen: the outline, the writing editor in the middle, side panels on the right.
class MyResearchTree : public QWidget {
    Q_OBJECT
  public:
    using CardSource = std::function<QList<MrCard>()>;
    static constexpr double kMinOutline = 220;
    static constexpr double kMaxOutline = 640;
    static constexpr int kPanelWidth = 340;

    explicit MyResearchTree(CardSource cards, QWidget* parent = nullptr);
    ~MyResearchTree() override;

    // The outline's width for the wanted width in a screen `available` wide, and the wanted width
    // after a drag of `dx`.
    static double outlineWidth(double treeWidth, double available);
    static double draggedWidth(double treeWidth, double dx);

    // Row actions; each ends quietly when the screen goes away meanwhile.
    QCoro::Task<> openNote(MrNodePtr node);
    QCoro::Task<> addTitle(MrNodePtr node);
    QCoro::Task<> newWriting(MrNodePtr node);
    QCoro::Task<> rename(MrNodePtr node);
    QCoro::Task<> remove(MrNodePtr node);
    void select(MrNodePtr node);
    void toggleCollapsed(const QString& id);
    void toggleMind();
    void toggleSr();
    void toggleRef();
    void dragOutline(double dx);

    // State as the user sees it.
    MrNodePtr selected() const { return _selected; }
    double treeWidth() const { return _treeWidth; }
    bool showMind() const { return _showMind; }
    bool showSr() const { return _showSr; }
    bool showRef() const { return _showRef; }
    bool isEmptyHint() const;
    QListView* outline() const { return _outline; }
    MrOutlineModel* model() const { return _model; }
    WritingEditorPanel* editor() const { return _editor; }
    MrMindPanel* mindPanel() const { return _mindPanel; }
    QPushButton* mindToggle() const { return _mindToggle; }
    QPushButton* srToggle() const { return _srToggle; }
    QPushButton* refToggle() const { return _refToggle; }
    MrRefPanel* refPanel() const { return _refPanel; }
    MrSrPanel* srPanel() const { return _srPanel; }
    QWidget* outlineBox() const { return _outlineBox; }
    // The editor row (middle column and side panels, each after a divider): the reference and
    // send-box panels go here, in front of the mind-map panel.
    QHBoxLayout* editorRow() const { return _row; }
    QHBoxLayout* editorBar() const { return _barRow; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _rebuild();
    void _rebuildEditor();
    void _rebuildPanels();
    void _takeRequest();
    void _applyWidth();
    void _menu(MrNodePtr node, const QPoint& global);
    void _onPressed(const QModelIndex& index, const QPoint& at);
    MrNodePtr _ptrOf(const MrNode* node) const;
    void _failed(const std::exception& e);

    CardSource _cards;
    MrNodePtr _selected;
    double _treeWidth = 340;
    bool _showRef = false, _showMind = false, _showSr = false;
    QSet<QString> _collapsed;

    QStackedLayout* _stack = nullptr;
    QLabel* _emptyHint = nullptr;
    QWidget* _main = nullptr;
    QWidget* _outlineBox = nullptr;
    QListView* _outline = nullptr;
    MrOutlineModel* _model = nullptr;
    QHBoxLayout* _row = nullptr;
    QHBoxLayout* _barRow = nullptr;
    MrElidedLabel* _barTitle = nullptr;
    QPushButton* _mindToggle = nullptr;
    QPushButton* _srToggle = nullptr;
    QPushButton* _refToggle = nullptr;
    QVBoxLayout* _middle = nullptr;
    QWidget* _editorHost = nullptr;
    QPointer<WritingEditorPanel> _editor;
    QPointer<QLabel> _editorHint;
    QPointer<MrMindPanel> _mindPanel;
    QPointer<MrSrPanel> _srPanel;
    QPointer<MrRefPanel> _refPanel;
    // Each open panel and the divider in front of it.
    QHash<QWidget*, QFrame*> _dividers;
};

// The research page's My Research bar: a separator, the label, one chip per main title and the
// add button. `onChanged` runs after a chip is chosen or a main title is made.
QList<QWidget*> myResearchChips(QWidget* context, std::function<void()> onChanged);

} // namespace zelvora
