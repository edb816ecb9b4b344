/*
 * Fills the header row with column chips and action buttons, and opens the picker that ticks
 * columns on and off in a list. What is shown rests on one shared set of switched-off tracks plus
 * an off flag for each of the two column groups. Chips, buttons and picker rows read that state
 * when they are made and change it only inside a lambda passed through ccRebuild. The header is
 * then filled anew by rsColControlsInto, while an open picker refills itself on the page's rebuilt
 * signal. The picker finds its place from the button that rsColControlsInto last stored in
 * RsCcState. A chip dragged onto another carries its column key as text and ends in a new column
 * order.
 */
#include "ui/research/board/views/rs_col_chips.h"

#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_master_filter.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCheckBox>
#include <QDrag>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr QRgb kCcAccent = 0xFF4A148C;
constexpr QRgb kCcOthers = 0xFF616A73;
constexpr QRgb kCcVelmar = 0xFF8D3B2F;
constexpr int kCcChipH = 28;
// Property that tags the widgets rsColControlsInto adds, so that its next run takes out these and
// leaves the rest of the row alone.
const char* const kCcMark = "rsColCtl";

QString ccTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QColor ccHint(const QWidget* w) {
    return w->palette().color(QPalette::PlaceholderText);
}

// Style sheet colour from the channels of c; its own alpha is dropped for `alpha`. kCcAccent with
// 0.08 gives rgba(74,20,140,0.08).
QString rgba(QRgb c, double alpha) {
    const QColor q = QColor::fromRgba(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(alpha);
}

// A 28 px action chip of the header in its group's colour.
QToolButton* ccAction(const QString& name, const QString& text, const QStringList& icons, QRgb color, bool tinted) {
    // Made without a parent; the caller's add gives it one. The object name also serves as the
    // style sheet selector, so the two have to match.
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setProperty(kCcMark, true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(rsCcIcon(icons, QColor::fromRgba(color), 14));
    b->setText(text);
    b->setFixedHeight(kCcChipH);
    b->setCursor(Qt::PointingHandCursor);
    const QString ink = QColor::fromRgba(color).name();
    b->setStyleSheet(tinted ? QStringLiteral("QToolButton#%1{background:%2;border:1px solid %3;border-radius:8px;padding:0 8px;"
                                             "color:%4;font-size:11px;font-weight:bold}")
                                  .arg(name, rgba(color, color == kCcAccent ? 0.08 : 0.10), rgba(color, 0.40), ink)
                            : QStringLiteral("QToolButton#%1{border:none;padding:0 6px;color:%2;font-size:11px;font-weight:bold}")
                                  .arg(name, ink));
    return b;
}

// Rebuilds the page a turn later: the control that asked may be replaced by the rebuild.
void ccRebuild(TavirResearchPageState* state, std::function<void()> change) {
    // Without a page state the change runs at once and no rebuild follows.
    if (!state) {
        change();
        return;
    }
    state->rebuild(std::move(change));
}

QPointer<RsColPicker>& ccOpenPicker() {
    // A QPointer turns null by itself when the picker is destroyed, so nobody has to clear it.
    static QPointer<RsColPicker> open;
    return open;
}

} // namespace

QIcon rsCcIcon(const QStringList& names, const QColor& color, int px) {
    // Names are tried in order, and for each one the line family goes before the glyph family: a
    // first name known only as a glyph still beats a second name known as a line icon. With no
    // known name the icon is null.
    for (const QString& n : names) {
        if (IconPainter::knows(IconFamily::line, n)) return IconPainter::icon(IconFamily::line, n, color, px);
        if (IconPainter::knows(IconFamily::glyph, n)) return IconPainter::icon(IconFamily::glyph, n, color, px);
    }
    return {};
}

bool rsIsGeneralCol(const QString& column) {
    // With 40 tracks, indexes 28 to 39 count as general. The size test keeps the bound from going
    // negative, so an unknown column, at index -1, is not general.
    const QStringList& tracks = kRsTracks();
    // The built-in list ends with the twelve general-history columns.
    return tracks.size() >= 12 && tracks.indexOf(column) >= tracks.size() - 12;
}

QColor rsChipColor(const QString& column) {
    if (rsIsGeneralCol(column)) return QColor::fromRgba(kCcOthers);
    const QStringList members = rsMembers(column);
    // A column takes the colour of its first member, or is looked up by its own key when it has no
    // members.
    return RsPageHost::_trackColor(members.isEmpty() ? column : members.first());
}

RsCcState* rsCcState(TavirResearchPageState* state) {
    if (!state) return nullptr;
    // Direct children only, so a state held by some nested object is not mistaken for this page's.
    auto* held = state->findChild<RsCcState*>(QString(), Qt::FindDirectChildrenOnly);
    return held ? held : new RsCcState(state);
}

// The first member answers for the whole column. That is enough after rsColSet, which writes every
// member alike.
bool rsColOn(const QString& column) {
    const QStringList members = rsMembers(column);
    return !TavirResearchPageState::rsMvOffG().contains(members.isEmpty() ? column : members.first());
}

void rsColSet(const QString& column, bool on) {
    // The set names what is off, so an empty set means every track is on. The reference changes
    // the shared set in place.
    QSet<QString>& off = TavirResearchPageState::rsMvOffG();
    for (const QString& m : rsMembers(column)) {
        if (on)
            off.remove(m);
        else
            off.insert(m);
    }
}

// Counts the events of all tracks in one go, keeps the table until the data key changes, and adds
// up the column's members: tracks with 3 and 5 events give 8. Without a page state the table is
// local and counted again on each call.
int _rsChipCount(TavirResearchPageState* state, const QString& column) {
    const ResearchStore& store = researchStore();
    RsCcState* cc = rsCcState(state);
    QHash<QString, int> local;
    QHash<QString, int>* counts = cc ? &cc->_rsChipCounts : &local;
    const quint64 key = rsMvDataKey(store);
    if (!cc || cc->_rsChipCountsKey != key) {
        // Needed because the loop below adds to whatever the table holds; old counts would
        // otherwise be doubled.
        counts->clear();
        for (const auto& e : *store.events) ++(*counts)[e->track];
        if (cc) cc->_rsChipCountsKey = key;
    }
    int n = 0;
    for (const QString& m : rsMembers(column)) n += counts->value(m);
    return n;
}

// Puts `moving` directly before `target`. In A B C D, A moved to C gives B A C D, and D moved to B
// gives A D B C.
QStringList rsMoveColIn(QStringList visible, const QString& moving, const QString& target) {
    if (moving == target) return visible;
    visible.removeAll(moving);
    // Looked up after the removal, which may have shifted the target one place to the left. A
    // target that is not in the list sends the column to the end.
    const qsizetype at = visible.indexOf(target);
    if (at < 0)
        visible.append(moving);
    else
        visible.insert(at, moving);
    return visible;
}

void _rsMoveCol(TavirResearchPageState* state, const QString& moving, const QString& target) {
    if (moving == target) return;
    // Worked out now and captured by value, so the change does not depend on the visible columns
    // at the time it runs.
    const QStringList order = rsMoveColIn(kRsVisibleCols(), moving, target);
    ccRebuild(state, [order] { rsColOrder() = order; });
    // Not awaited: a failed save leaves the order in memory and the view untouched.
    (void)rsColOrderSave();
}

// Switches off every track as well as the two groups. Lifting a group flag later therefore brings
// its chips back without turning their columns on.
void rsCcClearAll(TavirResearchPageState* state) {
    ccRebuild(state, [state] {
        QSet<QString>& off = TavirResearchPageState::rsMvOffG();
        for (const QString& t : kRsTracks()) off.insert(t);
        for (const QString& t : rsUserTracks()) off.insert(t);
        if (state) state->_mvStoriesOn = false;
        TavirResearchPageState::rsMvMainOff() = true;
        TavirResearchPageState::rsMvOthersOff() = true;
    });
}

// Places the panel in a room of the given size. `edge` is the panel's top when it opens downward
// and its bottom when `up` is set. In a 1000 by 800 room, anchor (900, 160) and chipTop 128 give
// width 340, left 652, edge 160 and maxH 560.
RsPickerPlace rsPickerPlace(QPointF anchor, double chipTop, QSizeF room) {
    const double W = room.width();
    const double H = room.height();
    RsPickerPlace p;
    p.width = int(std::clamp(W - 16, 220.0, 340.0));
    double x = anchor.x();
    if (x + p.width > W - 8) x = W - p.width - 8;
    // The upper bound is itself held at 8 or more, because std::clamp needs its low bound not to
    // exceed the high one. In a room 200 wide the panel is 220, x falls to -28, and both clamps
    // bring it to 8.
    x = std::clamp(x, 8.0, std::clamp(W - p.width - 8, 8.0, std::max(8.0, W)));
    p.left = int(x);
    const double below = H - anchor.y() - 12;
    const double above = chipTop - 8;
    // Opens upward only when the space below is short and the space above is larger. In a room 800
    // high, anchor y 704 and chipTop 672 leave 84 below and 664 above, so the bottom edge lands at
    // 668.
    if (below < 220 && above > below) {
        p.up = true;
        // The panel's bottom edge stays 4 px clear of the chip, as the top does below it.
        p.edge = int(chipTop - 4);
        p.maxH = int(std::clamp(above, 120.0, 560.0));
    } else {
        p.edge = int(anchor.y());
        // The floor of 120 holds even where less room is left.
        p.maxH = int(std::clamp(below, 120.0, 560.0));
    }
    return p;
}

// --- column chip --------------------------------------------------------------------------------

RsColChip::RsColChip(TavirResearchPageState* state, const QString& column, QWidget* parent)
    : QWidget(parent), _state(state), _column(column) {
    setObjectName(QStringLiteral("rsCcChip-") + column);
    setProperty(kCcMark, true);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Label, count, colour and on state are read once here. A chip does not refresh them; a new
    // chip takes its place when the row is filled again.
    _label = rsColLabel(column);
    _count = QString::number(_rsChipCount(state, column));
    _color = rsChipColor(column);
    _on = rsColOn(column);
    if (rsUserMade().contains(column)) {
        auto* del = new QToolButton(this);
        del->setObjectName(QStringLiteral("rsCcDelete"));
        del->setAutoRaise(true);
        del->setIcon(rsCcIcon({QStringLiteral("close")}, ccHint(this), 14));
        del->setIconSize(QSize(14, 14));
        del->setFixedSize(18, 18);
        del->setToolTip(ccTr("rsCcDeleteCol"));
        // The page may be gone by the time of the click, hence the guarded pointer. The key is
        // copied so that the handler reads nothing from the chip.
        QPointer<TavirResearchPageState> s(state);
        const QString name = column;
        connect(del, &QToolButton::clicked, this, [s, name] {
            if (s && s->mounted()) (void)s->_rsDeleteUserTrack(name);
        });
        _delete = del;
    }
}

namespace {
QFont ccLabelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont ccCountFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(10);
    f.setWeight(QFont::ExtraBold);
    return f;
}
} // namespace

// Space to the right of the count: 24 px with the delete button (4 margin, 18 button, 2 gap),
// otherwise 10.
int RsColChip::_textRight() const {
    return _delete ? 4 + 18 + 2 : 10;
}

QSize RsColChip::sizeHint() const {
    // Has to add up the same fonts, left inset of 10 and two spaces that paintEvent draws with, or
    // the count gets cut off. Label and spaces of 60 px with a count of 12 px give 92, or 106 with
    // a delete button.
    const int w = 10 + QFontMetrics(ccLabelFont(font())).horizontalAdvance(_label + QStringLiteral("  ")) +
                  QFontMetrics(ccCountFont(font())).horizontalAdvance(_count) + _textRight();
    return {w, kCcChipH};
}

std::optional<QString> RsColChip::acceptable(const QString& dragged) const {
    // A drag without text and the chip's own key are refused, so a chip dropped on itself changes
    // nothing.
    if (dragged.isEmpty() || dragged == _column) return std::nullopt;
    return dragged;
}

void RsColChip::paintEvent(QPaintEvent*) {
    // Stays 4 px from the right edge at any width. In a chip 28 px high the button's top is at 5,
    // leaving 5 px above and below.
    if (_delete) _delete->move(width() - 4 - 18, (height() - 18) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Left in place while it is dragged, faint.
    if (_dragging) p.setOpacity(0.3);
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the frame sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (_on) {
        QColor fill = _color;
        fill.setAlphaF(0.13f);
        p.fillPath(path, fill);
    }
    QColor frame = _on ? _color : ccHint(this);
    frame.setAlphaF(_on ? 0.5f : 0.35f);
    p.setPen(QPen(frame, 1));
    p.drawPath(path);
    // The drop mark is on the left edge because the dragged column will land before this one.
    if (_dropHover) p.fillRect(QRectF(0, 2, 3, height() - 4), QColor::fromRgba(kCcAccent));
    const QColor ink = _on ? _color : ccHint(this);
    p.setPen(ink);
    const QFont lf = ccLabelFont(font());
    p.setFont(lf);
    const QString label = _label + QStringLiteral("  ");
    p.drawText(QRect(10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.setFont(ccCountFont(font()));
    p.drawText(QRect(10 + QFontMetrics(lf).horizontalAdvance(label), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, _count);
}

void RsColChip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Marks a press that may still become either a click or a drag; whichever comes first clears
    // it.
    _pressAt = e->position().toPoint();
    e->accept();
}

void RsColChip::mouseMoveEvent(QMouseEvent* e) {
    if (!_pressAt || !(e->buttons() & Qt::LeftButton)) return;
    // Below the platform's drag distance the movement still counts as part of a click.
    if ((e->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    const QPoint grabbed = *_pressAt;
    // Cleared before the drag starts, so that a release after it cannot toggle the column as well:
    // mouseReleaseEvent needs a press position.
    _pressAt.reset();
    // Taken before _dragging is set, so the picture shows the chip at full strength rather than at
    // the 0.3 it is painted with during the drag.
    QPixmap shot = grab();
    QPixmap faded(shot.size());
    // The pixmap's size is in device pixels. With the ratio copied, a 200 by 56 picture on a 2x
    // screen is drawn as 100 by 28.
    faded.setDevicePixelRatio(shot.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter fp(&faded);
        fp.setOpacity(0.85);
        fp.drawPixmap(0, 0, shot);
    }
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(_column);
    drag->setMimeData(mime);
    drag->setPixmap(faded);
    drag->setHotSpot(grabbed);
    // exec returns only when the drag is over and handles events meanwhile, and a drop can bring a
    // rebuild that deletes this chip. Its members are touched again only if it is still there.
    QPointer<RsColChip> self(this);
    _dragging = true;
    update();
    drag->exec(Qt::MoveAction);
    if (self) {
        self->_dragging = false;
        self->update();
    }
}

void RsColChip::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_pressAt) return QWidget::mouseReleaseEvent(e);
    _pressAt.reset();
    e->accept();
    // Letting go outside the chip calls the click off.
    if (!rect().contains(e->position().toPoint())) return;
    const QString column = _column;
    // The new value is the opposite of what the chip showed at the click, not of what the shared
    // set holds when the change runs.
    const bool on = _on;
    ccRebuild(_state, [column, on] { rsColSet(column, !on); });
}

void RsColChip::dragEnterEvent(QDragEnterEvent* e) {
    if (!e->mimeData() || !acceptable(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    _dropHover = true;
    update();
    // Qt sends the later move and drop events only to a widget that accepted the enter event.
    e->acceptProposedAction();
}

void RsColChip::dragMoveEvent(QDragMoveEvent* e) {
    if (!e->mimeData() || !acceptable(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void RsColChip::dragLeaveEvent(QDragLeaveEvent* e) {
    _dropHover = false;
    update();
    QWidget::dragLeaveEvent(e);
}

void RsColChip::dropEvent(QDropEvent* e) {
    // A drop comes instead of a leave event, so the mark has to be cleared here too.
    _dropHover = false;
    update();
    const std::optional<QString> moving = e->mimeData() ? acceptable(e->mimeData()->text()) : std::nullopt;
    if (!moving) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    _rsMoveCol(_state, *moving, _column);
}

// --- the header's controls ----------------------------------------------------------------------

void rsColControlsInto(TavirResearchPageState* state, QLayout* row) {
    // The row must already belong to a widget; with no host, each control would be shown as a
    // window of its own.
    QWidget* host = row->parentWidget();
    // Runs backwards so that taking an item out does not shift the indexes still to be visited.
    for (int i = row->count() - 1; i >= 0; --i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w || !w->property(kCcMark).toBool()) continue;
        row->removeWidget(w);
        // Hidden at once because deleteLater leaves the widget alive until the event loop runs
        // again. Deletion has to wait, as one of these controls may be the one whose click led
        // here.
        w->hide();
        w->deleteLater();
    }
    RsCcState* cc = rsCcState(state);
    QPointer<TavirResearchPageState> s(state);
    const auto add = [row, host](QWidget* w) {
        w->setParent(host);
        w->setProperty(kCcMark, true);
        row->addWidget(w);
        w->show();
    };

    QToolButton* selAll = ccAction(QStringLiteral("rsCcSelAll"), ccTr("rsCcSelAll") + QStringLiteral(" ▾"),
                                   {QStringLiteral("done_all"), QStringLiteral("check")}, kCcAccent, true);
    QObject::connect(selAll, &QToolButton::clicked, selAll, [s] { (void)_selPicker(s, false); });
    add(selAll);
    // _placePanel hangs the picker from this button. It is stored anew on each run because the
    // previous button was just given up for deletion.
    if (cc) cc->_mvSelAllKey = selAll;

    QToolButton* clearAll = ccAction(QStringLiteral("rsCcClearAll"), ccTr("rsCcClearAll"),
                                     {QStringLiteral("remove_done"), QStringLiteral("close")}, kCcAccent, true);
    QObject::connect(clearAll, &QToolButton::clicked, clearAll, [s] { rsCcClearAll(s); });
    add(clearAll);

    const QStringList visible = kRsVisibleCols();
    // The group flag hides the chips whatever the state of their columns.
    if (!TavirResearchPageState::rsMvMainOff())
        for (const QString& c : visible)
            if (!rsIsOther(c)) add(new RsColChip(state, c));

    // Looks at the visible columns and not at the group flag, so the two buttons stay after the
    // group is cleared and its picker can bring the chips back.
    const bool anyOther = std::any_of(visible.begin(), visible.end(), [](const QString& c) { return rsIsOther(c); });
    if (anyOther) {
        QToolButton* selOthers = ccAction(QStringLiteral("rsCcSelOthers"), ccTr("rsCcSelOthers") + QStringLiteral(" ▾"),
                                          {QStringLiteral("done_all"), QStringLiteral("check")}, kCcOthers, true);
        QObject::connect(selOthers, &QToolButton::clicked, selOthers, [s] { (void)_selPicker(s, true); });
        add(selOthers);
        if (cc) cc->_mvSelOthersKey = selOthers;
        QToolButton* clearOthers = ccAction(QStringLiteral("rsCcClearOthers"), ccTr("rsCcClearOthers"),
                                            {QStringLiteral("remove_done"), QStringLiteral("close")}, kCcOthers, true);
        QObject::connect(clearOthers, &QToolButton::clicked, clearOthers, [s] {
            ccRebuild(s, [] {
                for (const QString& c : kRsVisibleCols())
                    if (rsIsOther(c)) rsColSet(c, false);
                TavirResearchPageState::rsMvOthersOff() = true;
            });
        });
        add(clearOthers);
        if (!TavirResearchPageState::rsMvOthersOff()) {
            // Two passes put the general columns first and the rest behind a badge, each in
            // visible order: G1 V1 G2 V2 becomes G1 G2 badge V1 V2. The badge is added once, and
            // only if a column follows it.
            for (const QString& c : visible)
                if (rsIsOther(c) && rsIsGeneralCol(c)) add(new RsColChip(state, c));
            bool badge = false;
            for (const QString& c : visible) {
                if (!rsIsOther(c) || rsIsGeneralCol(c)) continue;
                if (!badge) {
                    badge = true;
                    auto* v = new QLabel(ccTr("rsCcVelmar"));
                    v->setObjectName(QStringLiteral("rsCcVelmar"));
                    v->setFixedHeight(kCcChipH);
                    v->setStyleSheet(QStringLiteral("QLabel#rsCcVelmar{color:white;background:%1;border-radius:14px;padding:0 10px;"
                                                    "font-size:11px;font-weight:900}")
                                         .arg(QColor::fromRgba(kCcVelmar).name()));
                    add(v);
                }
                add(new RsColChip(state, c));
            }
        }
    }

    QToolButton* newCol = ccAction(QStringLiteral("rsCcNew"), ccTr("rsCcNewCol"), {QStringLiteral("add"), QStringLiteral("library_add")}, kCcAccent, false);
    QObject::connect(newCol, &QToolButton::clicked, newCol, [s] {
        if (s && s->mounted()) (void)s->_rsNewTrack();
    });
    add(newCol);
}

// --- column picker ------------------------------------------------------------------------------

RsColPicker::RsColPicker(TavirResearchPageState* state, bool others, QWidget* overlay)
    : QWidget(overlay), _state(state), _others(others) {
    setObjectName(QStringLiteral("rsColPicker"));
    setAccessibleName(QStringLiteral("close"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Covers the whole overlay so that presses beside the panel land here. The widget is still
    // hidden, so its resize event waits for show, when _panel exists for _placePanel.
    setGeometry(overlay->rect());
    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("rsColPickerPanel"));
    _panel->setAutoFillBackground(true);
    _panel->setStyleSheet(QStringLiteral("QFrame#rsColPickerPanel{border:1px solid #C5CDD6;border-radius:12px;background:palette(base)}"));
    _panelCol = new QVBoxLayout(_panel);
    _panelCol->setContentsMargins(14, 12, 14, 10);
    _panelCol->setSpacing(6);
    auto* title = new QLabel(ccTr(others ? "rsCcPickOthers" : "rsCcPickCols"), _panel);
    title->setObjectName(QStringLiteral("rsColPickerTitle"));
    QFont tf = title->font();
    tf.setPixelSize(13);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    _panelCol->addWidget(title);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto* close = new QPushButton(ccTr("rsCcClose"), _panel);
    close->setObjectName(QStringLiteral("rsColPickerClose"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &RsColPicker::close);
    closeRow->addWidget(close);
    _panelCol->addLayout(closeRow);
    if (state) {
        connect(state, &TavirResearchPageState::rebuilt, this, &RsColPicker::_fill);
        // The picker belongs to its page: it goes when the page does.
        connect(state, &QObject::destroyed, this, &RsColPicker::close);
    }
    // The overlay's layout does not manage the picker, so it watches the overlay's resize events
    // to keep covering it.
    overlay->installEventFilter(this);
    _fill();
    ccOpenPicker() = this;
    raise();
    show();
    auto* fade = new QGraphicsOpacityEffect(_panel);
    _panel->setGraphicsEffect(fade);
    auto* in = new QPropertyAnimation(fade, "opacity", this);
    in->setDuration(90);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    // Removing the effect deletes it, and the panel is then painted directly instead of through an
    // offscreen picture.
    connect(in, &QPropertyAnimation::finished, this, [this] { _panel->setGraphicsEffect(nullptr); });
    in->start();
}

// Belongs to the current body: a refill deletes these boxes, so the pointers must not be kept
// across one. Empty before the first fill.
QList<QCheckBox*> RsColPicker::rows() const {
    return _body ? _body->findChildren<QCheckBox*>() : QList<QCheckBox*>{};
}

void RsColPicker::_fill() {
    if (_body) {
        _panelCol->removeWidget(_body);
        _body->hide();
        // Deferred because a box or button in this very body may have set off the refill.
        _body->deleteLater();
    }
    // The buttons below capture this list by value, so they act on the columns shown at this fill.
    const QStringList listed = [this] {
        QStringList out;
        for (const QString& c : kRsVisibleCols())
            if (rsIsOther(c) == _others) out.append(c);
        return out;
    }();
    // Run first because the body's height needs maxH, and again at the end because the panel's
    // size hint then includes the new body.
    _placePanel();
    // 40 px a row plus 90, limited by the panel's height less 70 for title and close row. With
    // maxH 560, 5 columns take 290 and 20 columns are cut from 890 to 490, where the list scrolls.
    // The inner clamp keeps the upper limit from dropping below 100.
    const int blockH = std::clamp(int(listed.size()) * 40 + 90, 100, std::clamp(_place.maxH - 70, 100, 560));
    _body = new QWidget(_panel);
    _body->setObjectName(QStringLiteral("rsColPickerBody"));
    _body->setFixedHeight(blockH);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    const bool others = _others;
    QPointer<TavirResearchPageState> s(_state);
    auto* all = new QPushButton(rsCcIcon({QStringLiteral("done_all"), QStringLiteral("check")}, QColor::fromRgba(kCcAccent), 14),
                                ccTr("rsCcSelAll"), _body);
    all->setObjectName(QStringLiteral("rsColPickerAll"));
    all->setFlat(true);
    connect(all, &QPushButton::clicked, _body, [s, listed, others] {
        ccRebuild(s, [s, listed, others] {
            for (const QString& c : listed) rsColSet(c, true);
            // The group flag has to be lifted too, or the columns would be on with their chips
            // still hidden. For the main group the stories come back as well.
            if (others) {
                TavirResearchPageState::rsMvOthersOff() = false;
            } else {
                TavirResearchPageState::rsMvMainOff() = false;
                if (s) s->_mvStoriesOn = true;
            }
        });
    });
    auto* none = new QPushButton(rsCcIcon({QStringLiteral("remove_done"), QStringLiteral("close")}, QColor::fromRgba(kCcAccent), 14),
                                 ccTr("rsCcClearAll"), _body);
    none->setObjectName(QStringLiteral("rsColPickerNone"));
    none->setFlat(true);
    connect(none, &QPushButton::clicked, _body, [s, listed, others] {
        ccRebuild(s, [listed, others] {
            for (const QString& c : listed) rsColSet(c, false);
            (others ? TavirResearchPageState::rsMvOthersOff() : TavirResearchPageState::rsMvMainOff()) = true;
        });
    });
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch(1);
    col->addLayout(buttons);
    auto* line = new QFrame(_body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    col->addWidget(line);
    auto* scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    for (const QString& c : listed) {
        auto* row = new QCheckBox(rsColLabel(c) + QStringLiteral("  ") + QString::number(_rsChipCount(_state, c)), list);
        row->setObjectName(QStringLiteral("rsColPickerRow-") + c);
        QFont rf = row->font();
        rf.setPixelSize(13);
        row->setFont(rf);
        row->setMinimumHeight(32);
        // Set before toggled is connected, so that filling the list does not count as a user's
        // tick and start a rebuild.
        row->setChecked(rsColOn(c));
        connect(row, &QCheckBox::toggled, list, [s, c, others](bool ticked) {
            ccRebuild(s, [c, others, ticked] {
                rsColSet(c, ticked);
                // One ticked column brings the group's chips back. Unticking leaves the flag
                // alone, so after the last untick the chips remain, drawn as off.
                if (ticked) (others ? TavirResearchPageState::rsMvOthersOff() : TavirResearchPageState::rsMvMainOff()) = false;
            });
        });
        listCol->addWidget(row);
    }
    listCol->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    // Index 1 lies between the title and the close row, on a refill too, since the old body has
    // left the layout by then.
    _panelCol->insertWidget(1, _body);
    _body->show();
    _placePanel();
}

void RsColPicker::_placePanel() {
    QWidget* overlay = parentWidget();
    QSizeF room = overlay ? QSizeF(overlay->size()) : QSizeF();
    if (room.isEmpty() && screen()) room = screen()->size();
    // Fallback place for when the button is missing, hidden or in another window.
    QPointF anchor(20, 120);
    double chipTop = 100;
    RsCcState* cc = rsCcState(_state);
    QWidget* chip = cc ? (_others ? cc->_mvSelOthersKey.data() : cc->_mvSelAllKey.data()) : nullptr;
    // mapTo needs the overlay to be an ancestor of the button. Comparing windows settles that
    // because _selPicker passes a top-level window as overlay.
    if (chip && overlay && chip->isVisible() && chip->window() == overlay->window()) {
        const QPoint bl = chip->mapTo(overlay, QPoint(0, chip->height()));
        // A button with its top at 100 and a height of 28 gives anchor y 132 and chipTop 100.
        anchor = QPointF(bl.x(), bl.y() + 4);
        chipTop = chip->mapTo(overlay, QPoint(0, 0)).y();
    }
    _place = rsPickerPlace(anchor, chipTop, room);
    const int wantH = std::min(_panel->sizeHint().height(), _place.maxH);
    // Opening upward, the edge is the bottom: edge 668 and a height of 300 put the top at 368.
    const int top = _place.up ? _place.edge - wantH : _place.edge;
    _panel->setGeometry(_place.left, top, _place.width, wantH);
}

bool RsColPicker::eventFilter(QObject* watched, QEvent* event) {
    // The new geometry leads to resizeEvent, which places the panel again. The event itself is
    // passed on, so the overlay still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void RsColPicker::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _placePanel();
}

void RsColPicker::mousePressEvent(QMouseEvent* e) {
    // The barrier keeps the picker open: only "Close" ends it.
    e->accept();
}

void RsColPicker::close() {
    // The close button, the end of the page and the opening of another picker can all call this;
    // closed is emitted just once.
    if (_done) return;
    _done = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

RsColPicker* rsOpenColPicker() {
    // Null once the picker is destroyed; a picker that was closed is still returned until the
    // event loop deletes it.
    return ccOpenPicker().data();
}

QCoro::Task<> _selPicker(QPointer<TavirResearchPageState> state, bool others) {
    // Opens nothing when the page state is gone, not mounted or without a page.
    if (!state || !state->mounted() || !state->page()) co_return;
    // One picker at a time: closing the old one also ends the wait of the call that opened it.
    if (RsColPicker* open = ccOpenPicker()) open->close();
    QWidget* overlay = state->page()->window();
    auto* picker = new RsColPicker(state, others, overlay);
    // Ends also when the picker goes with its window without closing.
    SignalWait closed;
    closed.endOn(picker, &RsColPicker::closed);
    // The picker is up for deletion or already gone when the wait ends, so it must not be used
    // after this.
    co_await closed;
}

} // namespace zelvora
