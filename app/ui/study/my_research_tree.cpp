/*
 * Shows the research titles and writings as a foldable outline beside a note editor and up to
 * three side panels, and supplies the bar buttons that switch, add and delete main titles. The
 * shared store holds the nodes; its change signal leads to _rebuild, which refreshes the outline
 * rows, the editor and then the panels. A press on a row is resolved by the delegate's geometry
 * into a part, which decides the action. Edits run as coroutines that ask the user, change the
 * node tree and then save the store.
 */
#include "ui/study/my_research_tree.h"

#include "services/records/mind_image_box.h"
#include "services/research/grid/sr_send_box.h"
#include "services/settings/l10n_service.h"
#include "services/writing/my_writings_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/study/mr_dialogs.h"
#include "ui/study/mr_mind_panel.h"
#include "ui/study/mr_widgets.h"
#include "ui/theme/button_style.h"
#include "ui/writing/writing_editor_panel.h"
#include "util/debug_log.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zelvora {

namespace {
const QColor kBlue(0x2F6FD0);
const QColor kInk(0x263238);

QString toggleTip(bool collapsed) {
    return collapsed ? mrText(QStringLiteral("펼치기"), QStringLiteral("Expand")) : mrText(QStringLiteral("접기"), QStringLiteral("Collapse"));
}

// Depth 1 is a main title, so what is added below it is called a sub-title; deeper rows use the
// general wording.
QString addTip(int depth) {
    return depth == 1 ? mrText(QStringLiteral("중제목 추가"), QStringLiteral("Add sub-title"))
                      : mrText(QStringLiteral("아래에 제목 추가"), QStringLiteral("Add a title below"));
}

// The outline list: presses go to the part of the row under the pointer.
class MrOutlineView : public QListView {
  public:
    std::function<void(const QModelIndex&, const QPoint&)> onPressed;
    using QListView::QListView;

  protected:
    // Acts on release of the left button, after the base class has finished its own handling. The
    // position is in viewport coordinates, the same ones that visualRect and partAt work in, so it
    // is passed on unchanged. A release below the last row has no valid index and is ignored.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListView::mouseReleaseEvent(e);
        if (e->button() != Qt::LeftButton) return;
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid() && onPressed) onPressed(index, e->position().toPoint());
    }
    // The tip depends on the part under the pointer, so it is chosen at the moment the tooltip is
    // requested. It has to be set before the base class handles the event, because the model
    // offers no tooltip text of its own.
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QModelIndex index = indexAt(help->pos());
            // The cast relies on this view being given a MrOutlineModel directly; a proxy model in
            // between would break it.
            const auto* m = static_cast<const MrOutlineModel*>(model());
            if (const MrRow* row = index.isValid() ? m->row(index.row()) : nullptr) {
                QString tip;
                switch (MrOutlineDelegate::partAt(visualRect(index), *row, help->pos())) {
                case MrOutlineDelegate::Part::toggle: tip = toggleTip(row->collapsed); break;
                case MrOutlineDelegate::Part::add: tip = addTip(row->depth); break;
                case MrOutlineDelegate::Part::more: tip = mrText(QStringLiteral("더 보기"), QStringLiteral("More")); break;
                // The rest of the row shows its title, which helps when the painted one is cut;
                // 300 characters keep the tip to a reasonable size.
                default: tip = row->node->title.left(300);
                }
                setToolTip(tip);
            }
        }
        return QListView::viewportEvent(e);
    }
};

// The handle between the outline and the editor; a drag reports its sideways movement.
class MrDragHandle : public QWidget {
  public:
    std::function<void(double)> onDrag;
    explicit MrDragHandle(QWidget* parent) : QWidget(parent) {
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The handle is 8 pixels wide to be easy to grab, but only a line of one pixel at x = 4 is
        // drawn.
        p.fillRect(QRect(width() / 2, 0, 1, height()), QColor(0xD0D7DE));
    }
    void mousePressEvent(QMouseEvent* e) override { _last = e->globalPosition().x(); }
    // Reports the step since the previous event, not the distance from the press. Global positions
    // are needed because the handle itself moves as the outline changes width, which would shift
    // local ones. A press at 500 followed by moves to 512 and 509 reports +12 and then -3.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double x = e->globalPosition().x();
        if (onDrag) onDrag(x - _last);
        _last = x;
    }

  private:
    double _last = 0;
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("color:#D0D7DE;background:#D0D7DE"));
    return line;
}

QLabel* hint(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(24, 24, 24, 24);
    l->setStyleSheet(QStringLiteral("color:#607080"));
    return l;
}

// Turns the exception for a missing folder into an empty string, so that rebuilding and renaming
// can go on without a file. Callers must test for empty before they look up a path in it.
QString researchFolderOrEmpty() {
    try {
        return _researchDir();
    } catch (const std::exception& e) {
        debugLog("MRT", QStringLiteral("no research folder: error=%1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}
} // namespace

// ---- outline model and rows ----

void MrOutlineModel::reset(const QList<MrNodePtr>& roots, const QSet<QString>& collapsed, const MrNode* selected) {
    // Flattens the visible part of the tree into rows, depth first, with a stack instead of
    // recursion. Nodes are pushed in reverse because the last one pushed is taken first. With
    // roots A and B and a child C under A, the stack starts as B, A; taking A pushes C, so the
    // rows come out as A, C, B with depths 1, 2, 1.
    beginResetModel();
    _rows.clear();
    _selected = selected;
    QList<std::pair<MrNode*, int>> stack;
    for (auto it = roots.crbegin(); it != roots.crend(); ++it)
        stack.append({it->get(), 1});
    while (!stack.isEmpty()) {
        const auto [node, depth] = stack.takeLast();
        const bool closed = collapsed.contains(node->id);
        // The rows keep raw pointers, so the model has to be reset after nodes leave the tree. The
        // last value marks a title that has a note; a writing is itself a text and gets no such
        // mark.
        _rows.append(MrRow{node, depth, closed, !node->isResearch() && node->path.has_value()});
        // A collapsed node keeps its own row, but its children are never pushed, so the whole
        // branch below it is left out.
        if (closed) continue;
        for (auto it = node->children.crbegin(); it != node->children.crend(); ++it)
            stack.append({it->get(), depth + 1});
    }
    endResetModel();
}

// Serves just the title, for display and for screen readers; the delegate reads the rest straight
// from the row.
QVariant MrOutlineModel::data(const QModelIndex& index, int role) const {
    const MrRow* r = row(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r->node->title;
    return {};
}

// Gives -1 also for a node that is in the tree but hidden below a collapsed title.
int MrOutlineModel::rowOf(const MrNode* node) const {
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].node == node) return i;
    return -1;
}

// The height is the same for every row, which the view's uniform item sizes setting depends on.
QSize MrOutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// The one source of the row's geometry, shared by painting, pressing, tooltips and the menu
// position, so that what is drawn is what reacts. A part the row lacks gives an empty rectangle,
// which contains no point. QRect::right() is the last pixel inside: a row from 0 with width 300
// has right() 299, so the more button starts at 271 and the add button at 245, leaving 2 pixels
// between them.
QRect MrOutlineDelegate::partRect(const QRect& r, const MrRow& row, Part part) {
    // Depth counts from 1, so main titles get no indent; a row at depth 3 is shifted by twice
    // kIndent.
    const int left = r.left() + 6 + (row.depth - 1) * kIndent;
    const int mid = r.top() + r.height() / 2;
    switch (part) {
    case Part::toggle: return row.node->children.isEmpty() ? QRect() : QRect(left, mid - 10, 20, 20);
    case Part::more: return QRect(r.right() - 28, mid - 12, 24, 24);
    case Part::add: return row.node->isResearch() ? QRect() : QRect(r.right() - 54, mid - 12, 24, 24);
    case Part::row: return r;
    case Part::none: return {};
    }
    return {};
}

// The small parts are tried before the row, since the row's rectangle covers them too and would
// otherwise take their presses.
MrOutlineDelegate::Part MrOutlineDelegate::partAt(const QRect& r, const MrRow& row, const QPoint& at) {
    for (Part p : {Part::toggle, Part::add, Part::more})
        if (partRect(r, row, p).contains(at)) return p;
    return r.contains(at) ? Part::row : Part::none;
}

// Draws the card from the left with a moving x for the icons and from the right with a shrinking
// limit for the buttons and the badge; the title gets what remains between them.
void MrOutlineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const MrOutlineModel*>(index.model());
    const MrRow* row = model->row(index.row());
    if (!row) return;
    const MrNode& node = *row->node;
    // The selection comes from the model, not from the option's state, because the view's own
    // selection is switched off.
    const bool selected = model->selected() == &node;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(2 + (row->depth - 1) * kIndent, 2, -2, -2);
    // Main titles, titles and writings look different; the selected row has a stronger border.
    QColor fill = row->depth == 1 ? QColor(0xE3ECFA) : node.isResearch() ? QColor(0xFFFFFF) : QColor(0xF3F6FA);
    QColor border = selected ? kBlue : row->depth == 1 ? QColor(0xB7CBEA) : QColor(0xDDE3EA);
    p->setPen(QPen(border, selected ? 2 : 1));
    p->setBrush(fill);
    // Moving the outline in by half a pixel centres a pen of width 1 on whole pixels, so that the
    // straight edges stay sharp under antialiasing.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);

    // Starts at the same offset as the toggle in partRect; a change to one needs the same change
    // to the other.
    int x = option.rect.left() + 6 + (row->depth - 1) * kIndent;
    const int mid = option.rect.top() + option.rect.height() / 2;
    if (!node.children.isEmpty())
        IconPainter::paint(*p, IconFamily::compact, row->collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
                           QColor(0x546E7A), QRectF(x + 2, mid - 8, 16, 16));
    // The chevron's space is used up even when the node has no children, so that icons at one
    // depth line up.
    x += 22;
    // Being a writing is tested first, as its icon does not depend on depth; titles then go by
    // level, with one icon shared from depth 3 down.
    const QString icon = node.isResearch() ? QStringLiteral("history_edu")
                         : row->depth == 1 ? QStringLiteral("folder_stack")
                         : row->depth == 2 ? QStringLiteral("folder")
                                           : QStringLiteral("south_west");
    const IconFamily family = IconPainter::knows(IconFamily::compact, icon) ? IconFamily::compact : IconFamily::line;
    IconPainter::paint(*p, family, icon, node.isResearch() ? QColor(0x2E7D32) : kBlue, QRectF(x, mid - 9, 18, 18));
    x += 22;
    if (row->hasNote) {
        IconPainter::paint(*p, IconFamily::compact, QStringLiteral("page"), QColor(0x8D6E63), QRectF(x, mid - 7, 14, 14));
        x += 16;
    }
    // The title must stop short of the buttons. With the row of 300 from above, a writing has its
    // limit at 267, while a title, which also shows the add button, has it at 241.
    int right = partRect(option.rect, *row, Part::more).left() - 4;
    if (!node.isResearch()) right = partRect(option.rect, *row, Part::add).left() - 4;
    if (!node.children.isEmpty()) {
        const QString count = QString::number(node.children.size());
        QFont bf = option.font;
        bf.setPointSizeF(9);
        bf.setBold(true);
        // The badge is as wide as its number plus 5 pixels on either side, so larger counts grow
        // to the left and take space from the title.
        const int w = QFontMetrics(bf).horizontalAdvance(count) + 10;
        const QRect badge(right - w, mid - 8, w, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xCFDCF2));
        p->drawRoundedRect(badge, 8, 8);
        p->setFont(bf);
        p->setPen(QColor(0x1F4E9E));
        p->drawText(badge, Qt::AlignCenter, count);
        right = badge.left() - 4;
    }
    QFont tf = option.font;
    tf.setPointSizeF(row->depth == 1 ? 13.5 : row->depth == 2 ? 13 : 12.5);
    tf.setBold(row->depth <= 2 || selected);
    p->setFont(tf);
    p->setPen(kInk);
    // A line break in a title would break the single line, so control characters become spaces.
    // The cap of 1000 characters limits the work done on each repaint.
    QString title = node.title.left(1000);
    for (QChar& c : title)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    // Deep indents in a narrow outline can push x past the right limit; the width then becomes 0
    // instead of negative.
    const QRect textRect(x, option.rect.top(), std::max(0, right - x), option.rect.height());
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                QFontMetrics(tf).elidedText(title, Qt::ElideRight, textRect.width()));
    if (!node.isResearch())
        IconPainter::paint(*p, IconFamily::line, QStringLiteral("library_add"), kBlue, QRectF(partRect(option.rect, *row, Part::add)).adjusted(4, 4, -4, -4));
    const QRectF more = QRectF(partRect(option.rect, *row, Part::more));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0x607D8B));
    // Draws three dots, 5 pixels above the centre, on it and 5 below.
    for (int i = -1; i <= 1; ++i)
        p->drawEllipse(QPointF(more.center().x(), more.center().y() + i * 5), 1.6, 1.6);
    p->restore();
}

// ---- the screen ----

MyResearchTree::MyResearchTree(CardSource cards, QWidget* parent) : QWidget(parent), _cards(std::move(cards)) {
    setObjectName(QStringLiteral("myResearchTree"));
    _stack = new QStackedLayout(this);
    _emptyHint = hint(mrText(QStringLiteral("위의 「+ 추가」로 대제목을 만드세요"), QStringLiteral("Use “+ Add” above to create a main title")),
                      QStringLiteral("mrEmptyHint"), this);
    _stack->addWidget(_emptyHint);

    _main = new QWidget(this);
    _row = new QHBoxLayout(_main);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _outlineBox = new QWidget(_main);
    _outlineBox->setObjectName(QStringLiteral("mrOutline"));
    auto* outlineColumn = new QVBoxLayout(_outlineBox);
    outlineColumn->setContentsMargins(6, 6, 2, 6);
    auto* view = new MrOutlineView(_outlineBox);
    view->setObjectName(QStringLiteral("mrOutlineView"));
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    // Selection is tracked by node in _selected, which survives the model resets that would clear
    // the view's own.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setMouseTracking(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _model = new MrOutlineModel(view);
    view->setModel(_model);
    view->setItemDelegate(new MrOutlineDelegate(view));
    view->onPressed = [this](const QModelIndex& index, const QPoint& at) { _onPressed(index, at); };
    _outline = view;
    outlineColumn->addWidget(view);
    _row->addWidget(_outlineBox);
    auto* handle = new MrDragHandle(_main);
    handle->setObjectName(QStringLiteral("mrHandle"));
    handle->onDrag = [this](double dx) { dragOutline(dx); };
    _row->addWidget(handle);

    auto* middle = new QWidget(_main);
    middle->setObjectName(QStringLiteral("mrMiddle"));
    _middle = new QVBoxLayout(middle);
    _middle->setContentsMargins(0, 0, 0, 0);
    _middle->setSpacing(0);
    auto* bar = new QWidget(middle);
    bar->setObjectName(QStringLiteral("mrEditorBar"));
    bar->setFixedHeight(36);
    _barRow = new QHBoxLayout(bar);
    _barRow->setContentsMargins(10, 2, 6, 2);
    _barRow->setSpacing(6);
    _barTitle = new MrElidedLabel(QString(), bar);
    _barTitle->setObjectName(QStringLiteral("mrBarTitle"));
    QFont bf = _barTitle->font();
    bf.setBold(true);
    _barTitle->setFont(bf);
    // The title takes the spare width, so the three toggles stay together at the right end of the
    // bar.
    _barRow->addWidget(_barTitle, 1);
    _srToggle = new QPushButton(bar);
    _srToggle->setObjectName(QStringLiteral("mrSrToggle"));
    _srToggle->setCursor(Qt::PointingHandCursor);
    connect(_srToggle, &QPushButton::clicked, this, &MyResearchTree::toggleSr);
    _barRow->addWidget(_srToggle);
    _mindToggle = new QPushButton(bar);
    _mindToggle->setObjectName(QStringLiteral("mrMindToggle"));
    _mindToggle->setCursor(Qt::PointingHandCursor);
    connect(_mindToggle, &QPushButton::clicked, this, &MyResearchTree::toggleMind);
    _barRow->addWidget(_mindToggle);
    _refToggle = new QPushButton(bar);
    _refToggle->setObjectName(QStringLiteral("mrRefToggle"));
    _refToggle->setCursor(Qt::PointingHandCursor);
    connect(_refToggle, &QPushButton::clicked, this, &MyResearchTree::toggleRef);
    _barRow->addWidget(_refToggle);
    _middle->addWidget(bar);
    _editorHost = new QWidget(middle);
    _editorHost->setObjectName(QStringLiteral("mrEditorHost"));
    // A palette, not a style sheet: a sheet here would restyle every control of the editor.
    QPalette white = _editorHost->palette();
    white.setColor(QPalette::Window, Qt::white);
    _editorHost->setPalette(white);
    // Without this the plain widget would not paint the window colour set in its palette.
    _editorHost->setAutoFillBackground(true);
    auto* hostColumn = new QVBoxLayout(_editorHost);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    // The editor area takes the height left by the bar, which is fixed at 36.
    _middle->addWidget(_editorHost, 1);
    _row->addWidget(middle, 1);
    _stack->addWidget(_main);

    // A change in the store can affect the outline and the editor, so it rebuilds everything; the
    // two boxes affect just the toggles and panels. The editor is therefore not touched when an
    // item is sent to a box.
    connect(&MyResearchStore::instance(), &MyResearchStore::changed, this, &MyResearchTree::_rebuild);
    connect(&MindImageBox::instance(), &MindImageBox::changed, this, &MyResearchTree::_rebuildPanels);
    connect(&SrSendBox::instance(), &SrSendBox::changed, this, &MyResearchTree::_rebuildPanels);
    connect(&MyResearchGo::instance(), &MyResearchGo::tickChanged, this, &MyResearchTree::_takeRequest);
    _rebuild();
    // A request made before this screen existed raised its signal with nobody connected, so it is
    // picked up here once.
    _takeRequest();
}

MyResearchTree::~MyResearchTree() = default;

// Limits the outline to 60 percent of the space: a wish of 700 in 1000 pixels gives 600, provided
// kMinOutline is not larger. The inner max keeps the upper bound from falling below the lower one
// in a tiny window, which std::clamp requires.
double MyResearchTree::outlineWidth(double treeWidth, double available) {
    return std::clamp(treeWidth, kMinOutline, std::max(kMinOutline, 0.6 * available));
}

// Bounds the wished width alone, independent of the window; outlineWidth applies the window's
// limit afterwards.
double MyResearchTree::draggedWidth(double treeWidth, double dx) {
    return std::clamp(treeWidth + dx, kMinOutline, kMaxOutline);
}

bool MyResearchTree::isEmptyHint() const {
    return _stack->currentWidget() == _emptyHint;
}

// _treeWidth stores the wish, not the width shown. An outline squeezed by a small window thus
// returns to its former width when the window grows.
void MyResearchTree::dragOutline(double dx) {
    _treeWidth = draggedWidth(_treeWidth, dx);
    _applyWidth();
}

void MyResearchTree::_applyWidth() {
    _outlineBox->setFixedWidth(int(outlineWidth(_treeWidth, width())));
}

void MyResearchTree::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _applyWidth();
}

// Finds the shared pointer that owns a node, for which a row has just a raw pointer. Roots have no
// parent, so they are searched first; other nodes are found among their parent's children. The
// result is empty when the node is no longer in the tree, and callers must check for that.
MrNodePtr MyResearchTree::_ptrOf(const MrNode* node) const {
    MyResearchStore& store = MyResearchStore::instance();
    for (const MrNodePtr& r : store.roots)
        if (r.get() == node) return r;
    if (const MrNodePtr parent = store.parentOf(node))
        for (const MrNodePtr& c : parent->children)
            if (c.get() == node) return c;
    return {};
}

// Brings the screen in line with the store. A selection that has left the store is dropped before
// the model, the bar title and the editor read it. With no roots the hint page is shown and the
// remaining steps are skipped.
void MyResearchTree::_rebuild() {
    MyResearchStore& store = MyResearchStore::instance();
    if (store.roots.isEmpty()) {
        _stack->setCurrentWidget(_emptyHint);
        return;
    }
    if (_selected && !store.contains(_selected.get())) _selected.reset();
    _stack->setCurrentWidget(_main);
    _applyWidth();
    _model->reset(store.roots, _collapsed, _selected.get());
    _barTitle->setFullText(_selected ? _selected->title : QString());
    _rebuildEditor();
    _rebuildPanels();
}

// Opens the selected node's file, or shows a hint when nothing is selected, the folder is missing
// or the node has no file here.
void MyResearchTree::_rebuildEditor() {
    std::optional<QString> path;
    if (_selected) {
        const QString folder = researchFolderOrEmpty();
        if (!folder.isEmpty()) path = MyResearchStore::localFile(*_selected, folder);
    }
    // The same file keeps its editor. Rebuilds follow store changes too, and a new panel each time
    // would throw away the user's place in the text.
    if (_editor && path && _editor->path() == *path) return;
    if (_editor) {
        _editorHost->layout()->removeWidget(_editor);
        _editor->hide();
        // Deletion is deferred because this can run from the editor's own close callback, through
        // _rebuild; deleting it at once would destroy the object whose code is still running.
        _editor->deleteLater();
        _editor = nullptr;
    }
    if (_editorHint) {
        _editorHost->layout()->removeWidget(_editorHint);
        _editorHint->hide();
        _editorHint->deleteLater();
    }
    if (!path) {
        _editorHint = hint(mrText(QStringLiteral("왼편 제목을 누르면 그 제목의 메모(글)가 여기에 열립니다"),
                                  QStringLiteral("Tap a title on the left to open its note here")),
                           QStringLiteral("mrEditorHint"), _editorHost);
        _editorHost->layout()->addWidget(_editorHint);
        return;
    }
    QPointer<MyResearchTree> self(this);
    // The path callback belongs to the node whose file was opened, so it holds that node and does
    // not look at _selected, which may have moved on by the time it runs.
    const MrNodePtr node = _selected;
    _editor = new WritingEditorPanel(
        *path,
        [self] {
            if (!self) return;
            // Clearing the selection first makes the rebuild find no path, which removes the
            // editor and brings the hint back.
            self->_selected.reset();
            self->_rebuild();
        },
        [self, node](const QString&, const QString& newPath) {
            if (!node) return;
            node->path = newPath;
            (void)MyResearchStore::instance().save();
        },
        _editorHost);
    _editor->setObjectName(QStringLiteral("mrEditor"));
    _editorHost->layout()->addWidget(_editor);
}

namespace {
// A bar toggle: its label, and a close mark on a tint while its panel is open.
void styleToggle(QPushButton* b, const QString& label, bool open, const QString& icon, const QColor& colour, const QString& tint,
                 const QString& edge) {
    b->setText(label);
    b->setIcon(IconPainter::icon(IconFamily::line, open ? QStringLiteral("close") : icon, colour, 16));
    const ButtonShape shape{6, QStringLiteral("3px 10px")};
    // The bar's colours: a styled button's own palette carries its sheet's.
    const QPalette& colours = b->parentWidget() ? b->parentWidget()->palette() : QApplication::palette();
    b->setStyleSheet(open ? filledButtonSheet(QColor(tint), colours, shape, QColor(edge))
                          : outlinedButtonSheet(colours.color(QPalette::WindowText), colours, shape, QColor(), QColor(0xC9, 0xD3, 0xCC)));
}

QString withCount(const QString& label, qsizetype n) {
    // A count of zero is left off: with 3 items the label reads "Scripture 3", with none just
    // "Scripture".
    return n ? label + QStringLiteral(" %1").arg(n) : label;
}
} // namespace

// Makes the toggles and panels match the three show flags. Panels no longer wanted are dropped
// first, missing ones are created next, and the open ones are finally placed in order. A panel
// that is already open is kept, so its state survives a change to another.
void MyResearchTree::_rebuildPanels() {
    styleToggle(_srToggle, withCount(L10nService::instance().tE(QStringLiteral("Scripture")), SrSendBox::instance().items().size()), _showSr,
                QStringLiteral("menu_book"), kBlue, QStringLiteral("#DCE8FA"), QStringLiteral("#9DB8E8"));
    styleToggle(_mindToggle, withCount(mrText(QStringLiteral("마인드맵"), QStringLiteral("Mind map")), MindImageBox::instance().items().size()),
                _showMind, QStringLiteral("hub"), QColor(0x00897B), QStringLiteral("#D7EFEA"), QStringLiteral("#80CBC4"));
    styleToggle(_refToggle, mrText(QStringLiteral("레퍼런스"), QStringLiteral("Reference")), _showRef, QStringLiteral("label"), kBlue,
                QStringLiteral("#DCE8FA"), QStringLiteral("#9DB8E8"));
    // Without main titles no panel is shown, whatever the flags say; the flags keep their values
    // for when a title exists again.
    const bool any = !MyResearchStore::instance().roots.isEmpty();
    QPointer<MyResearchTree> self(this);
    // Makes the close callback for one panel, given the member flag that controls it. The callback
    // clears the flag and lets the rebuild remove the panel; the guard covers a screen that has
    // been destroyed by then.
    auto closer = [self](bool MyResearchTree::*flag) {
        return [self, flag] {
            if (!self) return;
            self->*flag = false;
            self->_rebuildPanels();
        };
    };
    auto drop = [this](QWidget* panel) {
        if (!panel) return;
        // Taking the entry out of the map keeps a deleted panel's address from staying behind as a
        // key, where a later panel at the same address would find it.
        if (QFrame* line = _dividers.take(panel)) {
            _row->removeWidget(line);
            line->deleteLater();
        }
        _row->removeWidget(panel);
        panel->hide();
        // The close callback comes from the panel being dropped, so its deletion has to wait until
        // control returns to the event loop.
        panel->deleteLater();
    };
    // The exchange empties the member before the panel is dropped, so the checks further down see
    // it as absent.
    if (!(_showRef && any) && _refPanel) drop(std::exchange(_refPanel, nullptr));
    if (!(_showSr && any) && _srPanel) drop(std::exchange(_srPanel, nullptr));
    if (!(_showMind && any) && _mindPanel) drop(std::exchange(_mindPanel, nullptr));
    if (_showRef && any && !_refPanel) _refPanel = new MrRefPanel(_cards, closer(&MyResearchTree::_showRef), _main);
    if (_showSr && any && !_srPanel) {
        _srPanel = new MrSrPanel(closer(&MyResearchTree::_showSr), _main);
        _srPanel->setFixedWidth(kPanelWidth);
    }
    if (_showMind && any && !_mindPanel) {
        _mindPanel = new MrMindPanel(closer(&MyResearchTree::_showMind), _main);
        _mindPanel->setFixedWidth(kPanelWidth);
    }
    // Put the open panels back in their fixed order, each after its divider.
    for (QWidget* panel : {static_cast<QWidget*>(_refPanel.data()), static_cast<QWidget*>(_srPanel.data()), static_cast<QWidget*>(_mindPanel.data())}) {
        if (!panel) continue;
        // The reference points at the map's own slot, which is null for a new panel; assigning the
        // divider through it stores it there.
        QFrame*& line = _dividers[panel];
        if (!line) line = divider(_main);
        // Removing and adding again moves a widget to the end of the row, and doing so for the
        // panels in turn yields the fixed order. If the mind map is open and the reference panel
        // is then opened, the reference is added first and the mind map goes behind it. Removing a
        // widget that is not yet in the row does nothing.
        _row->removeWidget(line);
        _row->removeWidget(panel);
        _row->addWidget(line);
        _row->addWidget(panel);
        // Children added to a parent that is already visible stay hidden until they are shown
        // explicitly.
        line->show();
        panel->show();
    }
}

// The box is loaded before the rebuild, which reads its item count for the toggle's label.
void MyResearchTree::toggleMind() {
    MindImageBox::instance().load();
    _showMind = !_showMind;
    _rebuildPanels();
}

void MyResearchTree::toggleSr() {
    SrSendBox::instance().load();
    _showSr = !_showSr;
    _rebuildPanels();
}

void MyResearchTree::toggleRef() {
    _showRef = !_showRef;
    _rebuildPanels();
}

void MyResearchTree::_takeRequest() {
    MyResearchGo& go = MyResearchGo::instance();
    // Reading the wanted panel comes after a successful take; without a pending request nothing on
    // the screen changes.
    if (!go.take()) return;
    // Requests only open: a panel already open stays, the reference panel is never asked for.
    if (go.panel() == QLatin1String("sr")) {
        SrSendBox::instance().load();
        _showSr = true;
        _rebuildPanels();
    } else if (go.panel() == QLatin1String("mind")) {
        MindImageBox::instance().load();
        _showMind = true;
        _rebuildPanels();
    }
}

// QSet::remove tells whether the id was present, so one call both tests and opens; an id that was
// absent is inserted. Only the outline rows are reset, since folding changes neither the note nor
// the panels.
void MyResearchTree::toggleCollapsed(const QString& id) {
    if (!_collapsed.remove(id)) _collapsed.insert(id);
    _model->reset(MyResearchStore::instance().roots, _collapsed, _selected.get());
}

void MyResearchTree::select(MrNodePtr node) {
    _selected = std::move(node);
    _rebuild();
}

void MyResearchTree::_failed(const std::exception& e) {
    SnackBarHost::showError(this, e);
}

// Repeats the hit test with the same geometry that painted the row, then acts on the part. The
// shared pointer is fetched first because the actions can reset the model, which discards the row,
// and some go on after waiting for the user.
void MyResearchTree::_onPressed(const QModelIndex& index, const QPoint& at) {
    const MrRow* row = _model->row(index.row());
    if (!row) return;
    const MrNodePtr node = _ptrOf(row->node);
    if (!node) return;
    switch (MrOutlineDelegate::partAt(_outline->visualRect(index), *row, at)) {
    case MrOutlineDelegate::Part::toggle: toggleCollapsed(node->id); break;
    case MrOutlineDelegate::Part::add: (void)addTitle(node); break;
    case MrOutlineDelegate::Part::more:
        // The rectangle is in viewport coordinates, so the viewport, not the list, must map it;
        // the menu opens at the button's lower left corner.
        _menu(node, _outline->viewport()->mapToGlobal(MrOutlineDelegate::partRect(_outline->visualRect(index), *row, MrOutlineDelegate::Part::more).bottomLeft()));
        break;
    case MrOutlineDelegate::Part::row:
        // A writing is selected directly, while a title goes through openNote, as its note file
        // may still have to be created.
        if (node->isResearch()) select(node);
        else (void)openNote(node);
        break;
    case MrOutlineDelegate::Part::none: break;
    }
}

// The popup returns at once, so the menu deletes itself on closing and its actions hold the node
// by shared pointer.
void MyResearchTree::_menu(MrNodePtr node, const QPoint& global) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mrRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QFont f = menu->font();
    f.setPointSizeF(12.5);
    menu->setFont(f);
    QPointer<MyResearchTree> self(this);
    // New writings are offered for titles below a main title; main titles and writings themselves
    // do not get this entry.
    const bool deeper = !node->isResearch() && MyResearchStore::instance().parentOf(node.get());
    if (deeper)
        menu->addAction(mrText(QStringLiteral("+ 나의 연구 (새 글)"), QStringLiteral("+ My research (new writing)")), this,
                        [self, node] { if (self) (void)self->newWriting(node); });
    menu->addAction(mrText(QStringLiteral("이름 바꾸기"), QStringLiteral("Rename")), this, [self, node] { if (self) (void)self->rename(node); });
    menu->addAction(mrText(QStringLiteral("지우기"), QStringLiteral("Delete")), this, [self, node] { if (self) (void)self->remove(node); });
    menu->popup(global);
}

// Makes sure that the title has a note file here and then selects it. A new path is saved before
// the selection changes. If creating or saving throws, the error is shown and the selection stays
// as it was.
QCoro::Task<> MyResearchTree::openNote(MrNodePtr node) {
    QPointer<MyResearchTree> self(this);
    MyResearchStore& store = MyResearchStore::instance();
    try {
        const QString folder = _researchDir();
        if (!MyResearchStore::localFile(*node, folder)) {
            // A stored path of another device names a file here that the sync has not brought
            // yet: the note is made afresh rather than acting on that path.
            node->path = MyWritingsService::createFile(folder, node->title, QStringLiteral("qdelta"));
            co_await store.save();
        }
    } catch (const std::exception& e) {
        if (self) _failed(e);
        co_return;
    }
    // The wait for the save can outlast the screen, so members are touched again only after this
    // check.
    if (self) select(node);
}

// Adds a child title after asking for its name. A cancelled or empty answer leaves the tree
// unchanged.
QCoro::Task<> MyResearchTree::addTitle(MrNodePtr node) {
    QPointer<MyResearchTree> self(this);
    // The parent is opened so that the new child will not be hidden below a collapsed row; this
    // shows at the next model reset.
    _collapsed.remove(node->id);
    const bool main = !MyResearchStore::instance().parentOf(node.get());
    const std::optional<QString> title =
        co_await _askTitle(this, main ? mrText(QStringLiteral("중제목"), QStringLiteral("Sub-title")) : mrText(QStringLiteral("제목"), QStringLiteral("Title")));
    if (!title || title->isEmpty()) co_return;
    node->children.append(std::make_shared<MrNode>(mrNewId(), *title));
    co_await MyResearchStore::instance().save();
}

// Creates the file before the node, so that a failure there shows its error and leaves no writing
// without a file in the tree. The new writing is selected after the save.
QCoro::Task<> MyResearchTree::newWriting(MrNodePtr node) {
    QPointer<MyResearchTree> self(this);
    const std::optional<QString> title =
        co_await _askTitle(this, mrText(QStringLiteral("나의 연구 — 글 제목"), QStringLiteral("My research — title of the writing")));
    if (!title || title->isEmpty()) co_return;
    MrNodePtr made;
    try {
        const QString path = MyWritingsService::createFile(_researchDir(), *title, QStringLiteral("qdelta"));
        made = std::make_shared<MrNode>(mrNewId(), *title, QStringLiteral("research"), path);
    } catch (const std::exception& e) {
        if (self) self->_failed(e);
        co_return;
    }
    node->children.append(made);
    co_await MyResearchStore::instance().save();
    if (self) self->select(made);
}

// An unchanged title ends here without touching the file or the store. Otherwise the node gets its
// new title first, then a file that exists locally is renamed to match, and the path returned
// replaces the old one. After the question the code uses the held node and the store, not this
// screen, except through the guard.
QCoro::Task<> MyResearchTree::rename(MrNodePtr node) {
    QPointer<MyResearchTree> self(this);
    const std::optional<QString> title =
        co_await _askTitle(this, mrText(QStringLiteral("제목 바꾸기"), QStringLiteral("Rename")), node->title);
    if (!title || title->isEmpty() || *title == node->title) co_return;
    node->title = *title;
    const QString folder = researchFolderOrEmpty();
    // An empty folder yields no file, so a title without a local note is renamed in the tree
    // alone.
    if (const std::optional<QString> file = folder.isEmpty() ? std::nullopt : MyResearchStore::localFile(*node, folder)) {
        try {
            node->path = MyWritingsService::rename(*file, *title);
        } catch (const std::exception& e) {
            // The old path stays with the new title.
            if (self) self->_failed(e);
        }
    }
    co_await MyResearchStore::instance().save();
}

// The wording depends on the kind of node, because deleting a title takes its whole branch along.
// Nothing is changed until the user confirms.
QCoro::Task<> MyResearchTree::remove(MrNodePtr node) {
    QPointer<MyResearchTree> self(this);
    const QString message =
        node->isResearch()
            ? (L10nService::instance().uiLanguage() == QLatin1String("ko")
                   ? QStringLiteral("글 「%1」을 지울까요? (휴지통으로 갑니다)").arg(node->title)
                   : L10nService::instance().tF(QStringLiteral("Delete “{0}”? (moved to the trash)"), {node->title}))
            : (L10nService::instance().uiLanguage() == QLatin1String("ko")
                   ? QStringLiteral("제목 「%1」과 그 아래를 모두 지울까요?").arg(node->title)
                   : L10nService::instance().tF(QStringLiteral("Delete “{0}” and everything under it?"), {node->title}));
    if (!co_await _confirm(this, message)) co_return;
    MyResearchStore& store = MyResearchStore::instance();
    _deleteTree(*node);
    // This must be read before detaching, as afterwards the node has no parent in the store in
    // either case.
    const bool wasRoot = !store.parentOf(node.get());
    store.detach(node.get());
    // The selected main title must not name a removed one; the first remaining root takes over, or
    // none if the store is empty.
    if (wasRoot && store.selectedRootId == node->id)
        store.selectedRootId = store.roots.isEmpty() ? std::nullopt : std::optional<QString>(store.roots.first()->id);
    // The selected node may lie anywhere in the removed branch, so the test asks whether the store
    // still contains it instead of comparing it with the deleted node.
    if (self && self->_selected && !store.contains(self->_selected.get())) self->_selected.reset();
    co_await store.save();
}

// ---- the research page's bar ----

QList<QWidget*> myResearchChips(QWidget* context, std::function<void()> onChanged) {
    MyResearchStore& store = MyResearchStore::instance();
    (void)store.load();
    QList<QWidget*> out;
    auto* sep = new QFrame(context);
    sep->setFrameShape(QFrame::VLine);
    sep->setFixedSize(1, 22);
    sep->setStyleSheet(QStringLiteral("background:#B0C4E4;color:#B0C4E4"));
    out << sep;
    auto* label = new QLabel(context);
    label->setObjectName(QStringLiteral("mrBarLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setText(mrText(QStringLiteral("나의 연구"), QStringLiteral("My research")));
    label->setToolTip(mrText(QStringLiteral("나의 연구 글 모음"), QStringLiteral("My research writings")));
    QFont lf = label->font();
    lf.setBold(true);
    label->setFont(lf);
    out << label;
    const QString tip = mrText(QStringLiteral("나의 연구 글 모음"), QStringLiteral("My research writings")) + QLatin1Char('\n') +
                        mrText(QStringLiteral("누르면 열기 · 오른쪽 클릭 = 지우기"), QStringLiteral("Click to open · right-click to delete"));
    QPointer<QWidget> ctx(context);
    for (const MrNodePtr& root : std::as_const(store.roots)) {
        // The selected main title is drawn filled; the others get a light background with coloured
        // text.
        const bool on = store.selectedRootId == root->id;
        MrBarButtonOptions o;
        o.filled = on;
        if (!on) o.background = QColor(0xEEF4FD);
        o.key = QStringLiteral("mrChip-") + root->id;
        // The callbacks hold the node itself rather than a position in the list, so they still
        // mean the same title after roots are added or removed.
        const MrNodePtr node = root;
        QPushButton* chip = mrBarButton(QStringLiteral("history_edu"), root->title, [node, onChanged] {
            MyResearchStore& s = MyResearchStore::instance();
            s.selectedRootId = node->id;
            s.notify();
            if (onChanged) onChanged();
        }, o, context);
        chip->setToolTip(tip);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(chip, &QWidget::customContextMenuRequested, chip, [ctx, node](const QPoint&) {
            // The coroutine takes its values as parameters, which are copied into its frame and
            // live across the waits. Captures would stay in the temporary lambda object, which is
            // gone once the first wait returns to the caller.
            [](QPointer<QWidget> ctx, MrNodePtr node) -> QCoro::Task<> {
                if (!ctx) co_return;
                const QString message = L10nService::instance().uiLanguage() == QLatin1String("ko")
                                            ? QStringLiteral("대제목 「%1」과 그 아래 제목을 모두 지울까요? (쓴 글 파일은 휴지통으로 갑니다)").arg(node->title)
                                            : L10nService::instance().tF(QStringLiteral("Delete “{0}” and everything under it? (written files go to the trash)"), {node->title});
                if (!co_await _confirm(ctx, message)) co_return;
                MyResearchStore& s = MyResearchStore::instance();
                _deleteTree(*node);
                s.detach(node.get());
                // Chips stand for roots, so no parent test is needed here before the selection
                // moves to the first remaining root.
                if (s.selectedRootId == node->id)
                    s.selectedRootId = s.roots.isEmpty() ? std::nullopt : std::optional<QString>(s.roots.first()->id);
                co_await s.save();
            }(ctx, node);
        });
        out << chip;
    }
    MrBarButtonOptions add;
    add.filled = false;
    add.color = QColor(0x2F6FD0);
    add.key = QStringLiteral("mrAddMain");
    QString addText = mrText(QStringLiteral("+ 나의 연구 추가"), QStringLiteral("+ Add my research"));
    // The button already shows a plus icon, so the text's own plus is removed: "+ Add my research"
    // becomes "Add my research". Being static, the pattern is compiled once.
    static const QRegularExpression leadingPlus(QStringLiteral("^\\+\\s*"));
    addText.remove(leadingPlus);
    QPushButton* addButton = mrBarButton(QStringLiteral("add"), addText, [ctx, onChanged] {
        // Passes the context and the callback as parameters for the same reason as in the chip's
        // delete handler.
        [](QPointer<QWidget> ctx, std::function<void()> onChanged) -> QCoro::Task<> {
            if (!ctx) co_return;
            const std::optional<QString> title = co_await _askTitle(ctx, mrText(QStringLiteral("대제목"), QStringLiteral("Main title")));
            if (!title || title->isEmpty()) co_return;
            MyResearchStore& s = MyResearchStore::instance();
            auto node = std::make_shared<MrNode>(mrNewId(), *title);
            s.roots.append(node);
            // A new main title becomes the selected one before the save, so both changes are
            // stored together; the caller's callback runs when the save has finished.
            s.selectedRootId = node->id;
            co_await s.save();
            if (onChanged) onChanged();
        }(ctx, onChanged);
    }, add, context);
    addButton->setToolTip(mrText(QStringLiteral("나의 연구 글 모음(대제목) 새로 만들기"), QStringLiteral("Create a new collection of my research writings")));
    out << addButton;
    return out;
}

} // namespace zelvora
