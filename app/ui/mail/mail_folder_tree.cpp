/*
 * Turns the page state, the accounts and their folders into a flat list of rows, and shows them in
 * a list view made as tall as its rows, so that the enclosing scroll area does the scrolling. Each
 * row carries its own callbacks; the view finds the row under the pointer and runs the fitting
 * one. Opening a folder changes the shared page state first, then announces the change, then asks
 * for data. A rebuild compares a snapshot of its inputs with the last one and stops early when
 * they are equal. Otherwise it swaps the row list and repaints just the changed rows if the keys
 * and the layout stayed the same, or resets the model if not.
 */
#include "ui/mail/mail_folder_tree.h"

#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_account_colors.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_role_look.h"
#include "ui/theme/scaled_font.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace zelvora {

namespace {

QString mftTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

const QColor kMftBlue(0x15, 0x65, 0xC0);
const QColor kMftGrey(0x9E, 0x9E, 0x9E);
const QColor kMftText(0x21, 0x21, 0x21);
const QColor kMftSelected(0xDC, 0xEB, 0xFC);
const QColor kMftDropHover(0xFF, 0xE0, 0x82);

constexpr int kMftIcon = 18;
constexpr int kMftChevron = 16;
// Past this a hostile depth would push the label out of the pane.
constexpr int kMftMaxIndentDepth = 10;

// The delegate's size hint and the fixed height of the view both come from here. They must agree,
// because the view has no scroll bars: rows beyond a height that is too small could not be
// reached. A narrow header with two tiles gives 40 + 44 + 44 = 128.
int mftHeight(MailTreeRow::Kind kind, bool narrow) {
    switch (kind) {
    case MailTreeRow::Kind::header: return narrow ? 40 : 30;
    case MailTreeRow::Kind::tile: return narrow ? 44 : 30;
    case MailTreeRow::Kind::reload: return narrow ? 40 : 28;
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind lacks its height.
    return 30;
}

// Depth 0 gives 4 pixels, depth 3 gives 46, and depth 10 or deeper gives 144.
int mftIndent(int depth) { return std::min(depth, kMftMaxIndentDepth) * 14 + 4; }

// Painting and hit testing share these rectangles, so a click lands on what is drawn. The + 1
// makes up for QRect::center rounding down: in a 30 pixel row at top 0 the centre is 14, so the
// box starts at 14 - 8 + 1 = 7 and leaves 7 pixels above and below its 16.
QRect mftTileChevron(const QRect& row, int depth) {
    return QRect(row.left() + 4 + mftIndent(depth), row.center().y() - kMftChevron / 2 + 1, kMftChevron, kMftChevron);
}
QRect mftHeaderChevron(const QRect& row) {
    return QRect(row.right() - 8 - kMftChevron, row.center().y() - kMftChevron / 2 + 1, kMftChevron, kMftChevron);
}
// Placed from the right, next to the chevron. In a row 300 wide starting at 0 the chevron begins
// at 299 - 8 - 16 = 275, and the button at 275 - 6 - 20 = 249.
QRect mftHeaderAdd(const QRect& row) {
    const QRect chevron = mftHeaderChevron(row);
    return QRect(chevron.left() - 6 - 20, row.center().y() - 9, 20, 20);
}

// Gives a at t = 0 and b at t = 1. Alpha is mixed like the colours, which is how a background
// appears from nothing or goes away.
QColor mftMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Everything of a row that its painting reads.
bool mftSameLook(const MailTreeRow& a, const MailTreeRow& b) {
    // Callbacks cannot be compared, so onAdd counts just by being there, since it decides whether
    // the button is drawn. The fold key too counts by its presence, as that decides the chevron. A
    // row that differs in another way is not repainted, but its new callbacks still work because
    // the row list itself is replaced. A new field that painting reads has to be added here.
    return a.kind == b.kind && a.label == b.label && a.icon == b.icon && a.iconColor == b.iconColor && a.selected == b.selected &&
           a.count == b.count && a.depth == b.depth && a.dim == b.dim && a.expandKey.has_value() == b.expandKey.has_value() &&
           a.folded == b.folded && a.color == b.color && a.loading == b.loading && bool(a.onAdd) == bool(b.onAdd);
}

// Calls a row's action from a copy: the action may build the rows again.
template <typename F, typename... A> void mftCall(const F& f, A&&... args) {
    // An unset hook is a normal case and does nothing, so callers need no test of their own.
    if (!f) return;
    // Replacing the row list destroys the function stored in the row. Without the copy, a lambda
    // that leads to a rebuild would lose its captures while it still runs.
    const F copy = f;
    copy(std::forward<A>(args)...);
}

} // namespace

// The rows as a list model over the tree's row list.
class MailTreeModel : public QAbstractListModel {
  public:
    enum Role { KeyRole = Qt::UserRole + 1 };
    // The model keeps a pointer to the tree's list instead of a copy. The tree changes the list
    // itself and afterwards calls resetRows or touchRow to let the view know.
    MailTreeModel(const QList<MailTreeRow>* rows, QObject* parent) : QAbstractListModel(parent), _rows(rows) {}
    // A valid parent has no children: the nesting of folders is shown by indent alone.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows->size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _rows->size()) return {};
        const MailTreeRow& r = _rows->at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return r.label;
        // Header tips depend on the pointer being over the add button, so the view shows them
        // itself in viewportEvent.
        case Qt::ToolTipRole: return r.kind == MailTreeRow::Kind::tile ? QVariant(r.label) : QVariant();
        case KeyRole: return r.key;
        default: return {};
        }
    }
    // Makes the view drop its layout and ask again for the row count and the size hints. The tree
    // calls it when rows came, went or moved, or when the layout changed between narrow and wide.
    void resetRows() {
        beginResetModel();
        endResetModel();
    }
    // One row at a time: a range would repaint the whole view.
    void touchRow(int row) { emit dataChanged(index(row), index(row)); }

  private:
    // Borrowed from the tree, which owns the list.
    const QList<MailTreeRow>* _rows;
};

// The rows' view: paints through its delegate, and turns presses, long presses, secondary clicks
// and drops into the rows' actions.
class MailTreeView : public QListView {
  public:
    MailTreeView(MailFolderTree* tree, QWidget* parent);

    MailFolderTree* tree;
    // Started by a left press on a row with a menu; stopped by the release, by moving too far or
    // by a right press.
    QTimer* longPress = nullptr;
    // Runs just while some row is loading; see syncSpin.
    QTimer* spin = nullptr;
    // Scrolls the tree while a drag rests near its top or bottom edge.
    QTimer* autoScroll = nullptr;
    // Pixels for one tick of autoScroll: -12 is up, 12 is down, 0 is no scrolling.
    int autoScrollStep = 0;
    // The last drag position, in the scroll area's viewport.
    QPoint dragAt;
    // One animation drives the rows in `fading` together, so they share a single progress value
    // from 0 to 1.
    QVariantAnimation* fade = nullptr;
    // Position of the loading ring, from 0 to 11.
    int spinStep = 0;
    // Index of the row under the last left press, or -1. It is an index and not a pointer because
    // a rebuild between press and release replaces the rows.
    int pressRow = -1;
    QPoint pressPos;
    // Set when the long press has opened a menu, so that the release that follows does not also
    // tap the row.
    bool longFired = false;
    // The layout the present row heights belong to. The tree updates it just before a reset, since
    // the size hints read it.
    bool narrow = false;
    // Key of the row a drag is over, empty when there is none. A key still names the same row
    // after a rebuild.
    QString dropHover;
    // Rows whose background is on its way from one colour to another.
    QHash<QString, std::pair<QColor, QColor>> fading;
    // The backgrounds last asked for, of rows that have one.
    QHash<QString, QColor> targets;

    // The colour a row should end up with. The drop highlight wins over the selection, so a drag
    // over the open folder is still visible. Fully transparent means no background.
    QColor targetOf(const MailTreeRow& r) const {
        if (!dropHover.isEmpty() && r.key == dropHover) return kMftDropHover;
        if (r.selected) return kMftSelected;
        return QColor(0, 0, 0, 0);
    }
    // The colour to paint right now: the mix while the row's fade runs, its target otherwise.
    QColor shownOf(const MailTreeRow& r) const {
        if (auto it = fading.constFind(r.key); it != fading.cend() && fade->state() == QAbstractAnimation::Running)
            return mftMix(it->first, it->second, fade->currentValue().toDouble());
        return targetOf(r);
    }
    // Starts the fade of every row whose background changed since the last look.
    void retarget() {
        // Rows without a background are left out, so a key missing from `now` or `targets` counts
        // as clear.
        QHash<QString, QColor> now;
        for (const MailTreeRow& r : tree->_rows) {
            const QColor c = targetOf(r);
            if (c.alpha()) now.insert(r.key, c);
        }
        QHash<QString, std::pair<QColor, QColor>> next;
        // A fade that is interrupted goes on from the colour on screen. Starting from the old
        // target instead would make the background jump.
        const auto shownFor = [this](const QString& key, const QColor& fallback) {
            if (auto it = fading.constFind(key); it != fading.cend() && fade->state() == QAbstractAnimation::Running)
                return mftMix(it->first, it->second, fade->currentValue().toDouble());
            return fallback;
        };
        const QColor clear(0, 0, 0, 0);
        // Rows that gained a background or changed it. When a drag moves from row A to row B, B
        // comes in here, from clear to the highlight.
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (targets.value(it.key(), clear) != it.value())
                next.insert(it.key(), {shownFor(it.key(), targets.value(it.key(), clear)), it.value()});
        // Rows that lost their background; in the same example A comes in here and fades to clear.
        // Rows that are no longer in the list may be among them and match nothing when painted.
        for (auto it = targets.cbegin(); it != targets.cend(); ++it)
            if (!now.contains(it.key())) next.insert(it.key(), {shownFor(it.key(), it.value()), clear});
        targets = now;
        // With nothing new, a fade already under way runs on undisturbed.
        if (next.isEmpty()) return;
        fading = next;
        // Starting a running animation has no effect, so it is stopped first to begin again at 0.
        // Stopping it midway does not emit finished, so the handler that empties `fading` leaves
        // the new entries alone.
        fade->stop();
        fade->start();
    }
    // Highlights the row under a drag and answers the event. A row is a target if it has a drop
    // action and the drag carries message keys; over anything else the highlight is removed and
    // the event ignored.
    void hoverAt(const QPoint& pos, const QMimeData* data, QDropEvent* e) {
        const MailTreeRow* r = rowAt(pos);
        const bool target = r && r->onDrop && data && data->hasFormat(MailFolderTree::kKeysMime);
        setDropHover(target ? r->key : QString());
        if (!e) return;
        if (target) e->acceptProposedAction();
        else e->ignore();
    }
    // The view is as tall as its rows, so its own coordinates do not tell how close the pointer is
    // to the visible edge. The position is therefore mapped to the scroll area's viewport.
    void followDrag(const QPoint& pos) {
        QWidget* port = tree->_scroll->viewport();
        dragAt = viewport()->mapTo(port, pos);
        constexpr int edge = 28;
        // In a viewport 400 high, y = 20 scrolls up, y = 380 scrolls down, and 28 to 372 does not
        // scroll. At one tick every 40 ms the 12 pixels come to about 300 a second.
        autoScrollStep = dragAt.y() < edge ? -12 : dragAt.y() > port->height() - edge ? 12 : 0;
        if (autoScrollStep && !autoScroll->isActive()) autoScroll->start();
        if (!autoScrollStep) autoScroll->stop();
    }
    void setDropHover(const QString& key) {
        // Drag moves come in a stream. Leaving early while the pointer stays on one row avoids
        // comparing and repainting the rows for each of them.
        if (dropHover == key) return;
        dropHover = key;
        retarget();
        // Besides the fading background, the icon and the bold label of the old and the new row
        // change at once.
        viewport()->update();
    }
    // Paints again the rows `pick` names, not the whole tree: each step of one row's animation
    // would otherwise paint every row and icon of the tree.
    template <class Pick> void updateRows(const Pick& pick) {
        QRegion dirty;
        for (qsizetype i = 0; i < tree->_rows.size(); ++i)
            if (pick(tree->_rows[i])) dirty += visualRect(model()->index(int(i), 0));
        if (!dirty.isEmpty()) viewport()->update(dirty);
    }
    void updateFading() {
        updateRows([this](const MailTreeRow& r) { return fading.contains(r.key); });
    }
    // Called after each full build. Stopping the timer when nothing loads keeps an idle tree from
    // repainting.
    void syncSpin() {
        const bool any = std::any_of(tree->_rows.cbegin(), tree->_rows.cend(), [](const MailTreeRow& r) { return r.loading; });
        if (any && !spin->isActive()) spin->start();
        if (!any) spin->stop();
    }
    // The pointer leads into the tree's list and holds until the next rebuild. Off the rows the
    // result is null and `index` receives -1.
    const MailTreeRow* rowAt(const QPoint& pos, int* index = nullptr) const {
        const int r = indexAt(pos).row();
        if (index) *index = r;
        return r >= 0 && r < tree->_rows.size() ? &tree->_rows[r] : nullptr;
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Qt sends a double click in place of the second press. Without this the second of two quick
    // clicks would find no pressed row at its release and be lost.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    // The right press has already opened the menu; accepting the event here keeps it from
    // travelling on to the parent widgets.
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool viewportEvent(QEvent* e) override;
};

namespace {

class MailTreeDelegate : public QStyledItemDelegate {
  public:
    MailTreeDelegate(MailTreeView* view) : QStyledItemDelegate(view), _view(view) {}

    // Depends on the row kind and the layout, so both must be up to date before the model is
    // reset.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto& rows = _view->tree->rows();
        const auto kind = index.row() < rows.size() ? rows[index.row()].kind : MailTreeRow::Kind::tile;
        return QSize(100, mftHeight(kind, _view->narrow));
    }

    // Reads the row straight from the tree instead of through model roles, and leaves out the base
    // class, so the style draws no background or selection of its own. An index beyond the list
    // paints nothing.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& rows = _view->tree->rows();
        if (index.row() >= rows.size()) return;
        const MailTreeRow& r = rows[index.row()];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        switch (r.kind) {
        case MailTreeRow::Kind::header: _header(p, option, rect, r); break;
        case MailTreeRow::Kind::tile: _tile(p, option, rect, r); break;
        case MailTreeRow::Kind::reload: _reload(p, option, rect, r); break;
        }
        p->restore();
    }

  private:
    void _chevron(QPainter* p, const QRect& box, bool folded, const QColor& color) const {
        IconPainter::paint(*p, IconFamily::line, folded ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), color,
                           QRectF(box));
    }

    // Works inwards from both ends: the colour dot moves `left`, while the chevron, the add button
    // and the loading ring move `right`. The label gets what remains and is shortened to fit.
    void _header(QPainter* p, const QStyleOptionViewItem& option, const QRect& rect, const MailTreeRow& r) const {
        int left = rect.left() + 12;
        const int cy = rect.center().y() + 1;
        // A header without a valid colour, such as the favourites, has no dot and its label starts
        // further left.
        if (r.color.isValid()) {
            p->setPen(Qt::NoPen);
            p->setBrush(r.color);
            p->drawEllipse(QRectF(left, cy - 4, 8, 8));
            left += 14;
        }
        const QRect chevron = mftHeaderChevron(rect);
        int right = chevron.left() - 4;
        if (r.onAdd) {
            const QRect add = mftHeaderAdd(rect);
            IconPainter::paint(*p, IconFamily::line, QStringLiteral("create_new_folder"), kMftGrey, QRectF(add).adjusted(1, 1, -1, -1));
            right = add.left() - 4;
        }
        if (r.loading) {
            const QRectF ring(right - 14, cy - 7, 14, 14);
            p->setPen(QPen(kMftBlue, 2, Qt::SolidLine, Qt::RoundCap));
            p->setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus turns
            // the ring clockwise. Step 3 starts at -90 degrees, or -1440. Twelve steps of 30
            // degrees make one turn, which takes 960 ms at 80 ms a step.
            p->drawArc(ring.adjusted(1, 1, -1, -1), -_view->spinStep * 30 * 16, 270 * 16);
            right = int(ring.left()) - 4;
        }
        QFont f = option.font;
        f.setBold(true);
        scaleFontSize(f, f, 1, -1);
        p->setFont(f);
        p->setPen(r.color.isValid() ? r.color : QColor(0x75, 0x75, 0x75));
        // In a very narrow pane the parts on the right can pass the left edge; the width then
        // becomes 0 instead of negative.
        const QRect text(left, rect.top(), std::max(0, right - left), rect.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QFontMetrics(f).elidedText(r.label, Qt::ElideRight, text.width()));
        _chevron(p, chevron, r.folded, kMftGrey);
    }

    void _tile(QPainter* p, const QStyleOptionViewItem& option, const QRect& rect, const MailTreeRow& r) const {
        const bool hover = !_view->dropHover.isEmpty() && r.key == _view->dropHover;
        const QColor bg = _view->shownOf(r);
        if (bg.alpha()) {
            QPainterPath path;
            // The inset of one pixel at top and bottom leaves a two pixel gap between the
            // backgrounds of neighbouring rows.
            path.addRoundedRect(QRectF(rect).adjusted(4, 1, -4, -1), 6, 6);
            p->fillPath(path, bg);
        }
        int left = rect.left() + 4 + mftIndent(r.depth);
        // A chevron takes 18 pixels and its absence 4. That difference of 14 equals one indent
        // step, so a childless tile at depth 1 has its icon right below the icon of its parent: 4
        // + 18 + 4 = 26 against 4 + 4 + 18 = 26.
        if (r.expandKey) {
            _chevron(p, mftTileChevron(rect, r.depth), r.folded, kMftGrey);
            left += kMftChevron + 2;
        } else {
            left += 4;
        }
        // Dimming wins over the row's own colour; the blue is for rows that name none.
        const QColor iconColor = r.dim ? kMftGrey : r.iconColor.isValid() ? r.iconColor : kMftBlue;
        const QString icon = hover ? QStringLiteral("folder_open") : r.icon;
        IconPainter::paint(*p, IconFamily::line, icon, iconColor,
                           QRectF(left, rect.center().y() - kMftIcon / 2 + 1, kMftIcon, kMftIcon));
        left += kMftIcon + 8;
        int right = rect.right() - 12;
        QFont small = option.font;
        scaleFontSize(small, small, 1, -1.5);
        // Zero shows no number. The count is drawn before the label because its width decides
        // where the label must end.
        if (r.count > 0) {
            const QString n = QString::number(r.count);
            const int w = QFontMetrics(small).horizontalAdvance(n);
            p->setFont(small);
            p->setPen(kMftGrey);
            p->drawText(QRect(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter | Qt::AlignRight, n);
            right -= w + 8;
        }
        QFont f = option.font;
        // Set before the label is measured, since bold text is wider and would otherwise be cut
        // off too late.
        f.setBold(r.selected || hover);
        p->setFont(f);
        p->setPen(r.dim ? kMftGrey : kMftText);
        const QRect text(left, rect.top(), std::max(0, right - left), rect.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QFontMetrics(f).elidedText(r.label, Qt::ElideRight, text.width()));
    }

    void _reload(QPainter* p, const QStyleOptionViewItem& option, const QRect& rect, const MailTreeRow& r) const {
        int left = rect.left() + 16 + mftIndent(r.depth);
        IconPainter::paint(*p, IconFamily::line, r.icon, kMftBlue, QRectF(left, rect.center().y() - 7, 14, 14));
        left += 20;
        QFont f = option.font;
        scaleFontSize(f, f, 1, -1);
        p->setFont(f);
        p->setPen(kMftBlue);
        p->drawText(QRect(left, rect.top(), std::max(0, rect.right() - 8 - left), rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    r.label);
    }

    MailTreeView* _view;
};

} // namespace

MailTreeView::MailTreeView(MailFolderTree* t, QWidget* parent) : QListView(parent), tree(t) {
    setObjectName(QStringLiteral("mail-tree-rows"));
    setFrameShape(QFrame::NoFrame);
    // The view is given the full height of its rows, so its own bars would have nothing to do; the
    // scroll area around the column moves it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlighted row comes from the page state through the row's `selected` flag. A selection
    // kept by the view could disagree with it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setItemDelegate(new MailTreeDelegate(this));

    longPress = new QTimer(viewport());
    longPress->setObjectName(QStringLiteral("longPressTimer"));
    longPress->setSingleShot(true);
    longPress->setInterval(MailFolderTree::kLongPressMs);
    QObject::connect(longPress, &QTimer::timeout, this, [this] {
        // Looked up when the timer fires and not at the press, because the rows may have been
        // replaced in between.
        const MailTreeRow* r = pressRow >= 0 && pressRow < tree->_rows.size() ? &tree->_rows[pressRow] : nullptr;
        if (!r || !r->onMenu) return;
        // Tested again here, as a pinch can begin after the press that started the timer.
        if (tree->pinching && tree->pinching()) return;
        // Set before the menu is opened, so a release that arrives meanwhile is already known to
        // belong to the long press.
        longFired = true;
        mftCall(r->onMenu);
    });

    spin = new QTimer(this);
    spin->setObjectName(QStringLiteral("mail-tree-spin"));
    spin->setInterval(80);
    QObject::connect(spin, &QTimer::timeout, this, [this] {
        spinStep = (spinStep + 1) % 12;
        updateRows([](const MailTreeRow& r) { return r.loading; });
    });

    autoScroll = new QTimer(this);
    autoScroll->setObjectName(QStringLiteral("mail-tree-autoscroll"));
    autoScroll->setInterval(40);
    QObject::connect(autoScroll, &QTimer::timeout, this, [this] {
        QScrollBar* bar = tree->_scroll->verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before + autoScrollStep);
        // The bar did not move, so the tree is at its end; the next drag move starts the timer
        // again if it is still needed.
        if (bar->value() == before) {
            autoScroll->stop();
            return;
        }
        // The rows moved under the resting pointer.
        const QPoint at = viewport()->mapFrom(tree->_scroll->viewport(), dragAt);
        const MailTreeRow* r = rowAt(at);
        // The drag passed the format test when it entered, so the row's drop action is the one
        // condition left.
        setDropHover(r && r->onDrop ? r->key : QString());
    });

    fade = new QVariantAnimation(this);
    fade->setObjectName(QStringLiteral("mail-tree-fade"));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(MailFolderTree::kFadeMs);
    QObject::connect(fade, &QVariantAnimation::valueChanged, viewport(), [this] { updateFading(); });
    QObject::connect(fade, &QVariantAnimation::finished, this, [this] {
        // The last repaint has to come before the clearing, because it picks its rows from
        // `fading`.
        updateFading();
        fading.clear();
    });
}

void MailTreeView::mousePressEvent(QMouseEvent* e) {
    int index = -1;
    const MailTreeRow* r = rowAt(e->position().toPoint(), &index);
    // The menu opens on the press, not the release. A left press still in progress is dropped, so
    // its release will not tap a row as well.
    if (e->button() == Qt::RightButton) {
        e->accept();
        longPress->stop();
        pressRow = -1;
        if (r) mftCall(r->onMenu);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    e->accept();
    pressRow = index;
    pressPos = e->position().toPoint();
    longFired = false;
    longPress->stop();
    // Rows without a menu never start the timer, so holding them down still ends in a normal tap.
    if (r && r->onMenu && !(tree->pinching && tree->pinching())) longPress->start();
}

void MailTreeView::mouseMoveEvent(QMouseEvent* e) {
    // Moving too far calls off just the long press. The pressed row is kept, so a release on that
    // same row still counts as a tap.
    if (longPress->isActive() && (e->position().toPoint() - pressPos).manhattanLength() > QApplication::startDragDistance())
        longPress->stop();
    e->accept();
}

void MailTreeView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    e->accept();
    longPress->stop();
    // Cleared before an action runs, so neither a rebuild nor an early return leaves an old index
    // behind.
    const int pressed = pressRow;
    pressRow = -1;
    // The long press has opened the menu already; this release just ends the gesture.
    if (longFired) {
        longFired = false;
        return;
    }
    int index = -1;
    const MailTreeRow* r = rowAt(e->position().toPoint(), &index);
    // Press and release must hit the same row; sliding to another row before letting go cancels
    // the tap.
    if (!r || index != pressed) return;
    const QRect rect = visualRect(model()->index(index, 0));
    const QPoint at = e->position().toPoint();
    switch (r->kind) {
    case MailTreeRow::Kind::header:
        // The button lies inside the header, so it is tested first. A click elsewhere on the
        // header folds or unfolds it.
        if (r->onAdd && mftHeaderAdd(rect).contains(at)) {
            mftCall(r->onAdd);
            return;
        }
        if (r->expandKey) tree->_toggleTree(*r->expandKey);
        return;
    case MailTreeRow::Kind::tile:
        // The target is larger than the drawn chevron: 16 by 16 grows to 24 by 28. Beside it the
        // tile opens its folder instead of folding.
        if (r->expandKey && mftTileChevron(rect, r->depth).adjusted(-4, -6, 4, 6).contains(at)) {
            tree->_toggleTree(*r->expandKey);
            return;
        }
        mftCall(r->onTap);
        return;
    case MailTreeRow::Kind::reload: mftCall(r->onTap); return;
    }
}

void MailTreeView::dragEnterEvent(QDragEnterEvent* e) {
    // Entry is accepted at whatever row the pointer comes in, because a refused entry brings no
    // further move events. The moves then decide row by row.
    if (e->mimeData() && e->mimeData()->hasFormat(MailFolderTree::kKeysMime)) e->acceptProposedAction();
    else e->ignore();
}

void MailTreeView::dragMoveEvent(QDragMoveEvent* e) {
    followDrag(e->position().toPoint());
    hoverAt(e->position().toPoint(), e->mimeData(), e);
}

void MailTreeView::dragLeaveEvent(QDragLeaveEvent* e) {
    // No more moves come after this, so a timer left running would go on scrolling.
    autoScroll->stop();
    setDropHover({});
    e->accept();
}

void MailTreeView::dropEvent(QDropEvent* e) {
    autoScroll->stop();
    // Found before the highlight is cleared. Clearing repaints but does not rebuild the rows, so
    // the pointer still holds below.
    const MailTreeRow* r = rowAt(e->position().toPoint());
    setDropHover({});
    const std::optional<QStringList> keys = MailFolderTree::droppedKeys(e->mimeData());
    if (!r || !r->onDrop || !keys) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    mftCall(r->onDrop, *keys);
}

// Handles tips over headers: the add button shows its tip and the rest of the header hides a
// visible one. Tiles go on to the base class, which takes the full label from the model, useful
// when it is shortened.
bool MailTreeView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int index = -1;
        const MailTreeRow* r = rowAt(help->pos(), &index);
        if (r && r->kind == MailTreeRow::Kind::header) {
            if (r->onAdd && mftHeaderAdd(visualRect(model()->index(index, 0))).contains(help->pos()))
                QToolTip::showText(help->globalPos(), r->addTip, viewport());
            else QToolTip::hideText();
            return true;
        }
    }
    return QListView::viewportEvent(e);
}

// ---- the tree ---------------------------------------------------------------------------------

MailFolderTree::MailFolderTree(MailPageState& state, QWidget* parent) : QWidget(parent), _s(state) {
    setObjectName(QStringLiteral("mail-folder-tree"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("mail-folder-tree-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll);

    _column = new QWidget(_scroll);
    _column->setAutoFillBackground(false);
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 8, 0, 8);
    _columnLayout->setSpacing(0);

    _compose = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("edit"), Qt::white, 16), mftTr("mailCompose"), _column);
    _compose->setObjectName(QStringLiteral("mbox-compose"));
    _compose->setCursor(Qt::PointingHandCursor);
    _compose->setStyleSheet(QStringLiteral("QPushButton { background: #1565C0; color: white; border: none; border-radius: 16px;"
                                           " padding: 7px 14px; font-weight: bold; }"
                                           "QPushButton:hover { background: #1976D2; }"));
    connect(_compose, &QPushButton::clicked, this, [this] {
        mftCall(folderPicked);
        mftCall(openCompose);
    });
    auto* composeRow = new QHBoxLayout;
    composeRow->setContentsMargins(10, 0, 10, 8);
    composeRow->addWidget(_compose);
    _columnLayout->addLayout(composeRow);

    _model = new MailTreeModel(&_rows, this);
    _view = new MailTreeView(this, _column);
    _view->setModel(_model);
    _columnLayout->addWidget(_view);
    // Index 2 of the column, after the compose row and the rows. setTemplateSection inserts at a
    // fixed index, so adding something above this line means changing the number there.
    _columnLayout->addSpacing(8);
    // The template folders go here (index 3), then the closing space.
    _columnLayout->addSpacing(16);
    _columnLayout->addStretch(1);
    _scroll->setWidget(_column);
    // The tree's hooks are still unset here, so these first rows have no menus, add buttons or
    // drops. Setting a hook changes the hook bits in _inputs, and the next build then makes the
    // rows anew.
    _buildFolderTree();
}

MailFolderTree::~MailFolderTree() = default;

// The set holds the keys of folded sections. A missing entry gives an empty set too, so everything
// starts unfolded.
QSet<QString> MailFolderTree::loadCollapsed() {
    try {
        if (const std::optional<QStringList> list = Preferences::instance().getStringList(kCollapsedKey))
            return QSet<QString>(list->cbegin(), list->cend());
    } catch (const std::exception&) {
        // An unreadable store folds nothing.
    }
    return {};
}

std::optional<QStringList> MailFolderTree::droppedKeys(const QMimeData* data) {
    std::optional<QStringList> keys = mailDragKeysOf(data);
    // A drag of no message is no drop.
    if (!keys || keys->isEmpty()) return std::nullopt;
    return keys;
}

// The tree takes the section over: it becomes a child of the column, and a later replacement
// deletes it. Null removes the present section; passing the same one again changes nothing.
void MailFolderTree::setTemplateSection(MailTemplateFolderSection* section) {
    if (_templates == section) return;
    if (_templates) {
        _columnLayout->removeWidget(_templates);
        // Deleted later and not at once, since the call may come from a signal of the section
        // itself.
        _templates->deleteLater();
    }
    _templates = section;
    _templatesShownFor.reset();
    if (section) {
        section->setParent(_column);
        _columnLayout->insertWidget(3, section);
        section->setSelectedFolderId(_s._templateFolderId);
        // Remembered so that the next _syncTemplates does not set the same folder again.
        _templatesShownFor = _s._templateFolderId;
        // Qt hides a widget when its parent changes, so it has to be shown again.
        section->show();
    }
}

// ---- building ---------------------------------------------------------------------------------

MailTreeRow MailFolderTree::_treeHeader(const QString& label, const QString& key, MailTreeHeaderOptions options) const {
    // The same key serves for folding and, with a prefix, as the row's name: `acc:7` gives the row
    // `mbox-head-acc:7`. The header is folded when the key is in the collapsed set.
    MailTreeRow r;
    r.kind = MailTreeRow::Kind::header;
    r.key = QStringLiteral("mbox-head-") + key;
    r.label = label;
    r.expandKey = key;
    r.folded = _s._collapsed.contains(key);
    r.color = options.color;
    r.onMenu = std::move(options.onMenu);
    r.loading = options.loading;
    r.onAdd = std::move(options.onAdd);
    r.addKey = options.addKey;
    r.addTip = options.addTip;
    return r;
}

MailTreeRow MailFolderTree::_navTile(const QString& icon, const QString& key, const QString& label, std::function<void()> onTap,
                                     bool selected, MailNavTileOptions options) const {
    MailTreeRow r;
    r.kind = MailTreeRow::Kind::tile;
    r.key = key;
    r.label = label;
    r.icon = icon;
    r.iconColor = options.iconColor;
    r.onTap = std::move(onTap);
    r.selected = selected;
    r.count = options.count;
    r.depth = options.depth;
    r.dim = options.dim;
    r.expandKey = options.expandKey;
    // A tile without a fold key has nothing to fold and counts as open.
    r.folded = options.expandKey && _s._collapsed.contains(*options.expandKey);
    r.onDrop = std::move(options.onDrop);
    r.onMenu = std::move(options.onMenu);
    return r;
}

// The page's account stays set while a template folder is shown, so comparing ids is not enough;
// the other two views have to be ruled out first.
bool MailFolderTree::_acctSel(const EmailAccount& account) const {
    return !_s._unifiedKind && !_s._templateFolderId && _s._account && _s._account->id == account.id;
}

// A snapshot of what the rows are built from. Anything new that the build reads must be added here
// and in _sameInputs, or the tree will keep showing old rows when it changes.
MailFolderTree::Inputs MailFolderTree::_inputs() const {
    Inputs in;
    in.accounts = EmailAccountRepository::instance().accounts();
    for (const EmailAccount& a : in.accounts)
        if (a.incomingType != u"imap") in.folders << MailFolderRepository::instance().foldersForAccount(a.id);
    in.colours = mailAccountColors().assignment();
    in.language = L10nService::instance().uiLanguage();
    // Qt containers share their data until one side changes, so taking these copies is cheap.
    in.boxes = _s._boxesByAccount;
    in.loading = _s._boxesLoading;
    in.collapsed = _s._collapsed;
    in.unifiedKind = _s._unifiedKind;
    in.templateFolderId = _s._templateFolderId;
    if (_s._account) in.accountId = _s._account->id;
    in.userFolderId = _s._userFolderId;
    in.imapPath = _s._imapPath;
    in.view = _s._view;
    in.draftCount = _s._draftCount;
    in.narrow = _s._narrow;
    const bool hooks[] = {bool(accountMenu),     bool(mailboxMenu),    bool(imapMailboxMenu),   bool(userFolderMenu),
                          bool(addImapMailbox),  bool(addUserFolder),  bool(dropToImapMailbox), bool(dropToInbox),
                          bool(dropToUserFolder)};
    // Functions cannot be compared, so each hook gives one bit telling whether it is set: the
    // first and the third alone give 1 + 4 = 5. Swapping one set hook for another leaves the bits
    // equal, which does no harm, since the rows look the hook up in the tree when clicked.
    for (size_t i = 0; i < std::size(hooks); ++i) in.hooks |= quint32(hooks[i]) << i;
    return in;
}

bool MailFolderTree::_sameInputs(const Inputs& a, const Inputs& b) {
    const auto sameBoxes = [](const QHash<QString, MailAccountBoxes>& x, const QHash<QString, MailAccountBoxes>& y) {
        // A hash that nobody changed still shares its data with the snapshot, which spares the
        // comparison of every mailbox.
        if (x.isSharedWith(y)) return true;
        if (x.size() != y.size()) return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            const auto other = y.constFind(it.key());
            // An account that is missing on the other side counts as a difference, even though the
            // sizes are equal.
            if (other == y.cend() || other->inboxUnseen != it->inboxUnseen || other->boxes != it->boxes) return false;
        }
        return true;
    };
    return a.accounts == b.accounts && a.folders == b.folders && a.colours == b.colours && a.language == b.language &&
           sameBoxes(a.boxes, b.boxes) && a.loading == b.loading && a.collapsed == b.collapsed && a.unifiedKind == b.unifiedKind &&
           a.templateFolderId == b.templateFolderId && a.accountId == b.accountId && a.userFolderId == b.userFolderId &&
           a.imapPath == b.imapPath && a.view == b.view && a.draftCount == b.draftCount && a.narrow == b.narrow &&
           a.hooks == b.hooks;
}

void MailFolderTree::_buildFolderTree() {
    // The page shows every change of its state again; most leave the tree as it was.
    if (_builtFrom && _sameInputs(*_builtFrom, _inputs())) {
        _syncTemplates();
        return;
    }
    // Built aside and swapped in at the end, so the view's list is never half filled.
    QList<MailTreeRow> out;
    const QList<EmailAccount> accounts = EmailAccountRepository::instance().accounts();
    if (!accounts.isEmpty()) {
        out << _treeHeader(mftTr("mbox_favorites"), QStringLiteral("fav"));
        if (!_s._collapsed.contains(QStringLiteral("fav"))) {
            int total = 0;
            // An account whose mailbox list is not loaded adds nothing: unseen counts of 3 and 4
            // and one unloaded account give 7.
            for (const EmailAccount& a : accounts)
                if (auto it = _s._boxesByAccount.constFind(a.id); it != _s._boxesByAccount.cend()) total += it->inboxUnseen;
            MailNavTileOptions all;
            all.count = total;
            all.expandKey = QStringLiteral("fav:inbox");
            out << _navTile(QStringLiteral("all_inbox"), QStringLiteral("mbox-all-inbox"), mftTr("mbox_allInboxes"),
                            [this] { mftCall(openUnified, QStringLiteral("inbox")); }, _s._unifiedKind == u"inbox", std::move(all));
            if (!_s._collapsed.contains(QStringLiteral("fav:inbox"))) {
                for (const EmailAccount& a : accounts) {
                    const auto it = _s._boxesByAccount.constFind(a.id);
                    MailNavTileOptions one;
                    one.count = it == _s._boxesByAccount.cend() ? 0 : it->inboxUnseen;
                    one.depth = 1;
                    one.iconColor = mailAccountColors().of(a.id);
                    // Never marked as selected. It opens the same inbox as the tile in the
                    // account's own section, and that tile carries the highlight.
                    out << _navTile(QStringLiteral("inbox"), QStringLiteral("mbox-fav-inbox-") + a.id, mailAccountLabel(a),
                                    [this, a] { _openAccountFolder(a); }, false, std::move(one));
                }
            }
            out << _navTile(QStringLiteral("send"), QStringLiteral("mbox-all-sent"), mftTr("mbox_allSent"),
                            [this] { mftCall(openUnified, QStringLiteral("sent")); }, _s._unifiedKind == u"sent");
        }
    }
    for (const EmailAccount& a : accounts) out << _accountSection(a);

    // Same rows in the same places: only the rows that look different are painted again.
    bool sameShape = _view->narrow == _s._narrow && out.size() == _rows.size();
    for (qsizetype i = 0; sameShape && i < out.size(); ++i) sameShape = out[i].key == _rows[i].key;
    // The old rows are kept until the end of the build to find out which ones look different.
    const QList<MailTreeRow> before = std::exchange(_rows, std::move(out));
    if (sameShape) {
        for (qsizetype i = 0; i < _rows.size(); ++i)
            if (!mftSameLook(before[i], _rows[i])) _model->touchRow(int(i));
    } else {
        // Set before the reset, because the size hints asked for afterwards depend on it.
        _view->narrow = _s._narrow;
        _model->resetRows();
        int height = 0;
        for (const MailTreeRow& r : _rows) height += mftHeight(r.kind, _s._narrow);
        _view->setFixedHeight(height);
    }
    // Both calls read the row list, so they come after the swap.
    _view->retarget();
    _view->syncSpin();
    // Taken after the build, which may give a new account its colour.
    _builtFrom = _inputs();
    _syncTemplates();
}

void MailFolderTree::_syncTemplates() {
    // The page asks for a rebuild at every change of its state; the section hears of it just when
    // its folder is another one.
    if (_templates && _templatesShownFor != _s._templateFolderId) {
        _templatesShownFor = _s._templateFolderId;
        _templates->setSelectedFolderId(_s._templateFolderId);
    }
}

// Gives the header, the inbox, the drafts, the role mailboxes and then the remaining folders. A
// folded account gives its header alone. `boxes` is null until the mailbox list has been loaded,
// and the tiles must cope with that.
QList<MailTreeRow> MailFolderTree::_accountSection(const EmailAccount& account) {
    QList<MailTreeRow> out;
    const QString id = account.id;
    const bool imap = account.incomingType == u"imap";
    const auto boxesIt = _s._boxesByAccount.constFind(id);
    const MailAccountBoxes* boxes = boxesIt == _s._boxesByAccount.cend() ? nullptr : &*boxesIt;
    const bool loading = _s._boxesLoading.contains(id);
    const QColor colour = mailAccountColors().of(id);

    MailTreeHeaderOptions head;
    head.color = colour;
    head.loading = loading;
    if (accountMenu) head.onMenu = [this, account] { mftCall(accountMenu, account); };
    // An IMAP account adds its folders on the server, any other account adds local ones. Without
    // the fitting hook the header has no add button.
    const auto& add = imap ? addImapMailbox : addUserFolder;
    if (add) {
        head.onAdd = [this, account, imap] { mftCall(imap ? addImapMailbox : addUserFolder, account); };
        head.addKey = QStringLiteral("mbox-add-") + id;
        head.addTip = mftTr("mailAddFolder");
    }
    out << _treeHeader(mailAccountLabel(account), QStringLiteral("acc:") + id, std::move(head));
    if (_s._collapsed.contains(QStringLiteral("acc:") + id)) return out;

    const bool sel = _acctSel(account);
    MailNavTileOptions inbox;
    inbox.count = boxes ? boxes->inboxUnseen : 0;
    // INBOX is the name IMAP itself reserves for the inbox, so this drop works before the mailbox
    // list is loaded.
    if (imap && dropToImapMailbox)
        inbox.onDrop = [this, account](const QStringList& keys) { mftCall(dropToImapMailbox, keys, account, QStringLiteral("INBOX")); };
    else if (!imap && dropToInbox)
        inbox.onDrop = [this, account](const QStringList& keys) { mftCall(dropToInbox, keys, account); };
    out << _navTile(mailRoleIconName(MailboxRole::inbox), QStringLiteral("mbox-inbox-") + id, _roleLabel(MailboxRole::inbox),
                    [this, account] { _openAccountFolder(account); }, sel && _s._view == u"INBOX" && !_s._userFolderId,
                    std::move(inbox));
    MailNavTileOptions drafts;
    // The page keeps one draft count, that of its current account, so the other accounts show
    // none.
    drafts.count = sel ? _s._draftCount : 0;
    out << _navTile(mailRoleIconName(MailboxRole::drafts), QStringLiteral("mbox-drafts-") + id, _roleLabel(MailboxRole::drafts),
                    [this, account] { _openAccountFolder(account, MailboxRole::drafts); },
                    sel && _s._view == u"DRAFTS" && !_s._userFolderId && !_s._imapPath && !_s._templateFolderId,
                    std::move(drafts));

    for (const MailboxRole role : {MailboxRole::sent, MailboxRole::junk, MailboxRole::trash, MailboxRole::archive}) {
        const std::optional<MailboxInfo> box = imap && boxes ? boxes->byRole(role) : std::nullopt;
        // Sent and trash also have a local view and are listed without a server mailbox. Junk and
        // archive appear just when the server has one.
        if (!box && role != MailboxRole::sent && role != MailboxRole::trash) continue;
        QString label = _roleLabel(role);
        if (box)
            if (const std::optional<QString> suffix = mailRoleSuffix(*boxes, role)) label += QStringLiteral(" (") + *suffix + u')';
        bool selected = false;
        if (sel) {
            // The same tile can stand for a server mailbox or for a local view, and the page state
            // records the two differently: by path or by the view's name.
            if (box) selected = _s._view == u"IMAP_FOLDER" && _s._imapPath == box->path;
            else selected = _s._view == (role == MailboxRole::sent ? u"SENT" : u"TRASH");
        }
        MailNavTileOptions options;
        // Drops and the menu act on a mailbox path, so a tile for a local view has neither.
        if (box) {
            const QString path = box->path;
            if (dropToImapMailbox)
                options.onDrop = [this, account, path](const QStringList& keys) { mftCall(dropToImapMailbox, keys, account, path); };
            if (mailboxMenu) options.onMenu = [this, account, path, role] { mftCall(mailboxMenu, account, path, role); };
        }
        const std::optional<QString> path = box ? std::optional(box->path) : std::nullopt;
        out << _navTile(mailRoleIconName(role), QStringLiteral("mbox-") + mailRoleName(role) + u'-' + id, label,
                        [this, account, role, path] { _openAccountFolder(account, role, path); }, selected, std::move(options));
    }

    if (imap) {
        // Offered when there is no list and none is on its way; during a load the ring in the
        // header is shown instead. An older list that is still there keeps its folders on screen.
        if (!boxes && !loading) {
            MailTreeRow reload;
            reload.kind = MailTreeRow::Kind::reload;
            reload.key = QStringLiteral("mbox-reload-") + id;
            reload.label = mftTr("mbox_reload");
            reload.icon = QStringLiteral("refresh");
            reload.onTap = [this, account] { mftCall(loadBoxes, account); };
            out << reload;
        }
        if (boxes) _walkOther(out, account, mailboxOtherTree(boxes->boxes), 0);
        return out;
    }
    for (const MailFolder& folder : MailFolderRepository::instance().foldersForAccount(id)) {
        MailNavTileOptions options;
        if (userFolderMenu) options.onMenu = [this, folder] { mftCall(userFolderMenu, folder); };
        if (dropToUserFolder)
            options.onDrop = [this, folderId = folder.id](const QStringList& keys) { mftCall(dropToUserFolder, keys, folderId); };
        out << _navTile(QStringLiteral("folder"), QStringLiteral("mbox-local-") + folder.id, folder.name,
                        [this, account, folder] { _openUserFolder(account, folder); },
                        !_s._unifiedKind && _s._userFolderId == folder.id, std::move(options));
    }
    return out;
}

// Adds each folder before its children. With A holding B and B holding C the depths are 0, 1 and
// 2; folding B leaves A and B, and folding A leaves A alone.
void MailFolderTree::_walkOther(QList<MailTreeRow>& out, const EmailAccount& account, const QList<MailboxNode>& level, int depth) {
    for (const MailboxNode& node : level) {
        const bool parent = !node.children.isEmpty();
        // The account id is part of the key, so equal paths in two accounts fold independently.
        const QString fold = QStringLiteral("box:") + account.id + u':' + node.path;
        // False for a level that has no mailbox of its own and for a mailbox that cannot be
        // opened. Such a row is dimmed and has no menu or drop; a tap folds it if it has children
        // and does nothing if not.
        const bool live = node.info && node.info->selectable;
        std::function<void()> tap;
        if (live) tap = [this, account, path = node.info->path] { _openAccountFolder(account, MailboxRole::other, path); };
        else if (parent) tap = [this, fold] { _toggleTree(fold); };
        MailNavTileOptions options;
        options.depth = depth;
        options.dim = !live;
        if (parent) options.expandKey = fold;
        if (live) {
            if (imapMailboxMenu) options.onMenu = [this, account, box = *node.info] { mftCall(imapMailboxMenu, account, box); };
            if (dropToImapMailbox)
                options.onDrop = [this, account, path = node.info->path](const QStringList& keys) {
                    mftCall(dropToImapMailbox, keys, account, path);
                };
        }
        const bool selected = _acctSel(account) && node.info && _s._view == u"IMAP_FOLDER" && _s._imapPath == node.info->path;
        out << _navTile(node.info ? QStringLiteral("folder") : QStringLiteral("folder_special"),
                        QStringLiteral("mbox-folder-") + account.id + u'-' + node.path, node.label, std::move(tap), selected,
                        std::move(options));
        if (parent && !_s._collapsed.contains(fold)) _walkOther(out, account, node.children, depth + 1);
    }
}

// ---- folding and opening ------------------------------------------------------------------------

void MailFolderTree::_toggleTree(const QString& key) {
    // remove tells whether the key was there: if so the section is now open, if not it is folded
    // by adding the key.
    if (!_s._collapsed.remove(key)) _s._collapsed.insert(key);
    // Folding concerns the tree alone, so it is rebuilt directly without announcing a change to
    // the page.
    _buildFolderTree();
    _saveTreePref();
}

void MailFolderTree::_saveTreePref() {
    QStringList list(_s._collapsed.cbegin(), _s._collapsed.cend());
    // A QSet has no fixed order; sorting makes equal sets give the same stored list.
    list.sort();
    try {
        Preferences::instance().setStringList(kCollapsedKey, list);
    } catch (const std::exception&) {
        // The next fold writes the whole set again.
    }
}

// With `changed` set, showing the new state, the tree included, is left to that callback.
// Otherwise the tree rebuilds itself.
void MailFolderTree::_stateChanged() {
    if (changed) mftCall(changed);
    else _buildFolderTree();
}

// Leaves the unified and template views, closes the open message and makes the account current.
// The result tells whether the account is another one than before; callers use it to decide what
// has to be loaded again.
bool MailFolderTree::_enterAccount(const EmailAccount& account) {
    mftCall(folderPicked);
    // Worked out before the account is assigned, after which the two ids would be equal.
    const bool fresh = !_s._account || _s._account->id != account.id;
    _s._unifiedKind.reset();
    _s._partialError.reset();
    if (fresh) {
        _s._account = account;
        _s._drafts.clear();
    }
    _s._userFolderId.reset();
    _s._templateFolderId.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _s._narrowOpen = false;
    return fresh;
}

// A drafts folder with a path on an IMAP account is treated as a server mailbox, otherwise as the
// local drafts. For a server mailbox the view and the path are not set here; the path goes to
// selectImapMailbox at the end.
void MailFolderTree::_openAccountFolder(const EmailAccount& account, MailboxRole role, std::optional<QString> path) {
    const bool fresh = _enterAccount(account);
    _s._template.reset();
    const bool imap = account.incomingType == u"imap";
    if (role == MailboxRole::inbox) {
        _s._view = QStringLiteral("INBOX");
        _s._imapPath.reset();
    } else if (role == MailboxRole::drafts && !(path && imap)) {
        _s._view = QStringLiteral("DRAFTS");
        _s._imapPath.reset();
    } else if (!path) {
        _s._view = role == MailboxRole::sent ? QStringLiteral("SENT") : QStringLiteral("TRASH");
        _s._imapPath.reset();
        // No fetch follows for these two views, so the messages, the selection and the error of
        // the previous folder have to be removed here, and a loading mark would have nothing to
        // end it.
        _s._messages.clear();
        _s._selected.clear();
        _s._anchor.reset();
        _s._listError.reset();
        _s._loading = false;
    }
    // This can rebuild the rows. `account` remains valid for the calls below, because a tap runs
    // from the copy made in mftCall and the account is captured in that copy.
    _stateChanged();
    if (fresh) mftCall(refreshDraftCount);
    if (role == MailboxRole::inbox) mftCall(fetchInbox);
    else if (role == MailboxRole::drafts && !(path && imap)) mftCall(loadDrafts);
    else if (path) mftCall(selectImapMailbox, *path);
}

void MailFolderTree::_openUserFolder(const EmailAccount& account, const MailFolder& folder) {
    const bool fresh = _enterAccount(account);
    _s._view = QStringLiteral("USER");
    _s._userFolderId = folder.id;
    _s._imapPath.reset();
    // Decided before the change is announced, since the callback may alter the messages. Moving
    // between local folders of one account uses the messages already there; a new account or an
    // empty list needs a fetch.
    const bool fetch = fresh || _s._messages.isEmpty();
    _stateChanged();
    if (fetch) mftCall(fetchInbox);
}

// Leaves the account, the view and the path as they are. The template id alone takes the highlight
// from the account's tiles, and _enterAccount clears it again.
void MailFolderTree::_selectTemplateFolder(const QString& folderId) {
    _s._templateFolderId = folderId;
    _s._template.reset();
    _s._narrowOpen = false;
    _stateChanged();
    mftCall(folderPicked);
}

// ---- labels -------------------------------------------------------------------------------------

QString MailFolderTree::_roleLabel(MailboxRole role) { return mailRoleLabel(role); }

QString MailFolderTree::_boxLabel(const MailPageState& state, const EmailAccount& account, const QString& path) {
    const auto it = state._boxesByAccount.constFind(account.id);
    // Null stands for a mailbox list that is not loaded.
    return mailBoxLabel(it == state._boxesByAccount.cend() ? nullptr : &*it, path);
}

// The order of the tests matters, because several of these fields can be set at once: a template
// folder, for example, leaves the mailbox path of the account in place and has to win over it.
QString MailFolderTree::_narrowFolderLabel(const MailPageState& s) {
    if (s._unifiedKind) return mftTr(*s._unifiedKind == u"sent" ? "mbox_allSent" : "mbox_allInboxes");
    if (s._templateFolderId) {
        const std::optional<MailTemplateFolder> folder = MailTemplateRepository::instance().folderById(*s._templateFolderId);
        const QString lang = AppLocaleX::code(L10nService::instance().current());
        // If the template folder no longer exists, the section's name is shown with nothing after
        // the dot.
        return mftTr("mtpl_section") + QStringLiteral(" · ") + (folder ? folder->displayName(lang) : QString());
    }
    if (s._imapPath) return *s._imapPath;
    if (s._userFolderId) {
        for (const MailFolder& f : MailFolderRepository::instance().folders())
            if (f.id == *s._userFolderId) return f.name;
        // The folder is gone from the repository while the state still names it.
        return {};
    }
    if (s._view == u"SENT") return mftTr("mailFolderSent");
    if (s._view == u"DRAFTS") return mftTr("mailFolderDrafts");
    if (s._view == u"TRASH") return mftTr("mailFolderTrash");
    // Stands for the inbox and for any view not named above.
    return mftTr("mailFolderInbox");
}

// ---- what it shows ------------------------------------------------------------------------------

int MailFolderTree::_rowIndex(const QString& key) const {
    // A header answers to two keys, its own and that of its add button. Rows without a button have
    // an empty addKey, which must not match an empty search key.
    for (qsizetype i = 0; i < _rows.size(); ++i)
        if (_rows[i].key == key || (!_rows[i].addKey.isEmpty() && _rows[i].addKey == key)) return int(i);
    return -1;
}

// The pointer is good until the next rebuild; an unknown key gives null.
const MailTreeRow* MailFolderTree::row(const QString& key) const {
    const int i = _rowIndex(key);
    return i < 0 ? nullptr : &_rows[i];
}

// In the coordinates of rowsWidget, like the two functions below. An unknown key gives an empty
// rectangle.
QRect MailFolderTree::rowRect(const QString& key) const {
    const int i = _rowIndex(key);
    return i < 0 ? QRect() : _view->visualRect(_model->index(i, 0));
}

// Tells where the chevron belongs by the row's kind and depth, even for a tile that has nothing to
// fold and draws none.
QRect MailFolderTree::chevronRect(const QString& key) const {
    const int i = _rowIndex(key);
    if (i < 0) return {};
    const QRect rect = _view->visualRect(_model->index(i, 0));
    return _rows[i].kind == MailTreeRow::Kind::header ? mftHeaderChevron(rect) : mftTileChevron(rect, _rows[i].depth);
}

QRect MailFolderTree::addButtonRect(const QString& key) const {
    const int i = _rowIndex(key);
    if (i < 0 || !_rows[i].onAdd) return {};
    return mftHeaderAdd(_view->visualRect(_model->index(i, 0)));
}

// The viewport and not the view itself, since mouse and drop positions are measured in it.
QWidget* MailFolderTree::rowsWidget() const { return _view->viewport(); }

QString MailFolderTree::dropHoverKey() const { return _view->dropHover; }

} // namespace zelvora
