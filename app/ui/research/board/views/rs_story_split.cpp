/*
 * Shows one open story as two panes, the editor on the left and a reading view on the right, with
 * a bar above and a draggable handle between. A refresh builds the bar and the reading view anew,
 * and the geometry is then set by hand from the window width and the split kept in the page state.
 * Between refreshes, text changes in the state's field controllers are gathered and followed once
 * per turn, so typing updates the reading view without a page rebuild. The date, title, period and
 * body shown come from those controllers and may be unsaved; names, pictures, videos and books
 * come from the story itself.
 */
#include "ui/research/board/views/rs_story_split.h"

#include "services/library/library_file_opener.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_books.h"
#include "services/research/board/translit_names.h"
#include "services/research/board/year_infer.h"
#include "services/research/study/study_jump_bus.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/cards/rs_link_body.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_editor.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/theme/palette.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {
namespace {

// Both colours are also written out as #4A148C and #C62828 in style sheets further down, so a
// change here has to be made there too.
constexpr QRgb kStAccent = 0xFF4A148C;
constexpr QRgb kStRed = 0xFFC62828;

QString stRgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Plain text is set because a label otherwise guesses the format: a title holding something like
// <b> would lose those characters and turn bold.
QLabel* stText(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    return l;
}

// The viewer's body keeps its sizes while its text stays (the layouts ask for a few widths over
// and over); with the pane keeping the widget across rebuilds, typing past the part shown lays
// nothing out again.
class StViewBody : public RsLinkBody {
  public:
    using RsLinkBody::RsLinkBody;
    // The first question for a width is measured by the base class and kept; later ones for that
    // width are a lookup. Widths pile up in the hash until _check() finds another font or margin.
    int heightForWidth(int w) const override {
        _check();
        auto it = _hfw.constFind(w);
        if (it == _hfw.cend()) it = _hfw.insert(w, RsLinkBody::heightForWidth(w));
        return *it;
    }
    QSize sizeHint() const override {
        _check();
        if (!_hint.isValid()) _hint = RsLinkBody::sizeHint();
        return _hint;
    }
    QSize minimumSizeHint() const override {
        _check();
        if (!_minHint.isValid()) _minHint = RsLinkBody::minimumSizeHint();
        return _minHint;
    }

  private:
    // Moving into the new pane sends style and font events with nothing changed: only another
    // font or margin makes the kept sizes stale.
    void _check() const {
        const QMargins m = contentsMargins();
        if (font() == _font && m == _margins) return;
        _font = font();
        _margins = m;
        // All kept sizes go together. An invalid QSize is the mark for "not measured yet" that the
        // two hint methods test.
        _hfw.clear();
        _hint = _minHint = QSize();
    }
    // Mutable because the layout asks its size questions through const methods. The text is no
    // part of the check: this view gives a body its text at construction and makes a new widget
    // for another text.
    mutable QFont _font;
    mutable QMargins _margins;
    mutable QHash<int, int> _hfw;
    mutable QSize _hint;
    mutable QSize _minHint;
};

// Drawn over the panes while files are dragged over the view; the panes' own backgrounds would
// hide a border painted beneath them. Pointer and drop events pass through it.
class StDropCover : public QWidget {
  public:
    explicit StDropCover(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rsStDropCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor accent = QColor::fromRgba(kStAccent);
        QColor tint = accent;
        tint.setAlphaF(0.04);
        p.fillRect(rect(), tint);
        p.setPen(QPen(accent, 2));
        // The pen is 2 wide and centred on its path, so the inset of 1 on each side keeps the
        // whole stroke inside the widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// Starts the save and drops its result, so the caller goes on without waiting and learns nothing
// of how the save ended.
void stSaveLater() {
    auto saving = researchStore().save();
    Q_UNUSED(saving);
}

} // namespace

// Asks first and gives true when the story was removed, false on cancel or a missing page or
// story. The story pointer is taken by value so the coroutine holds its own share while the
// question is open.
QCoro::Task<bool> rsDeleteStoryAsked(RsPageHost* page, std::shared_ptr<ResearchStory> story) {
    if (!page || !story) co_return false;
    // The page may go away while the question waits for an answer, so after the wait it is reached
    // through this reference and tested first.
    RsPageRef self(page);
    L10nService& l = l10n();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsStDeleteAsk"));
    box->setMinimumWidth(340);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 18, 20, 14);
    auto* title = stText(l.tr(QStringLiteral("rsDeleteStoryAsk")), box, QStringLiteral("rsStDeleteAskTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700"));
    col->addWidget(title);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("rsStDeleteCancel"));
    cancel->setFlat(true);
    auto* del = new QPushButton(l.tr(QStringLiteral("commonDelete")), box);
    del->setObjectName(QStringLiteral("rsStDeleteOk"));
    del->setStyleSheet(QStringLiteral("QPushButton{background:#C62828;color:white;border:none;border-radius:6px;padding:6px 14px}"));
    row->addWidget(cancel);
    row->addWidget(del);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(del, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    auto opened = ModalOverlay::open(page->hostWidget(), box);
    const QVariant answer = co_await std::move(opened);
    // An overlay that ends without any answer gives an invalid value, which counts as cancel.
    if (!answer.isValid() || !answer.toBool()) co_return false;
    ResearchStore& store = researchStore();
    const QString id = story->id;
    // Matched by id and not by pointer, so the entry goes even if the store holds another object
    // for the same story.
    store.stories->removeIf([&id](const auto& s) { return s->id == id; });
    // The id is kept with the time of removal in milliseconds since the epoch, before the save
    // starts, so both changes are in the store by then.
    store.removed.insert(id, QDateTime::currentMSecsSinceEpoch());
    stSaveLater();
    // The removal and the save do not depend on the page; just closing the detail view does. The
    // open id is cleared inside the rebuild call, so the change and the new build belong together.
    if (self) self->state()->rebuild([s = self->state()] { s->_openStoryId.reset(); });
    co_return true;
}

// Gives how many characters of the body the viewer shows. A body up to the limit is shown whole;
// for a longer one the index kRsStViewChars is still inside the text, so the search can begin
// there. With a blank three places before the limit the cut is the limit minus 3, and the blank
// itself falls to the hidden rest.
qsizetype rsStViewCut(const QString& body) {
    if (body.size() <= kRsStViewChars) return body.size();
    // Back to the last blank of the final few hundred characters, so no word or address is split.
    for (qsizetype i = kRsStViewChars; i > kRsStViewChars - 400; --i)
        if (body.at(i).isSpace()) return i;
    // No blank in the last 400 places: cut at the limit itself. If the character there is the
    // second half of a surrogate pair, one step back leaves the whole pair to the rest instead of
    // showing half of it.
    qsizetype at = kRsStViewChars;
    if (body.at(at).isLowSurrogate()) --at;
    return at;
}

// Gives the editor's width, the least pane width and the drag range; the 10 is the handle. At a
// width of 800 with no split set, the minimum is 300, the editor gets 400 and may be dragged from
// 300 to 490. A stored split of 600 is held to 490, which leaves the viewer its 300.
RsSplitWidths rsSplitWidths(int w, std::optional<double> splitX) {
    RsSplitWidths r;
    // 410 is the first width that holds two panes of 200 and the handle. At 300 each pane gets
    // 145; below 10 the outer max keeps the width from turning negative.
    if (w < 410) {
        // Too narrow for two panes of the usual minimum: halves, and no drag range.
        r.min = std::max(0, (w - 10) / 2);
        r.editor = r.lo = r.hi = r.min;
        return r;
    }
    r.min = w >= 720 ? 300 : 200;
    const int u = std::clamp(w - r.min - 10, r.min, w);
    double e = splitX.value_or(w / 2.0);
    // A NaN compares false with both bounds, so clamp would pass it on, and turning it into an int
    // is undefined.
    if (!std::isfinite(e)) e = w / 2.0;
    r.editor = int(std::clamp<double>(e, r.min, u));
    r.lo = r.min;
    r.hi = w - r.min - 10;
    return r;
}

namespace {
// A pill of the viewer drawn by one widget: a strip of a hundred names as a tree of framed,
// style-sheeted labels spent most of a repaint of the split on their borders and sub-widgets.
class StViewChip : public QWidget {
  public:
    // The second name is looked up once here and stays empty when there is none; measuring and
    // painting both go by that.
    StViewChip(const QString& icon, const QString& name, QColor colour, QWidget* parent)
        : QWidget(parent), _name(name), _en(TranslitNames::enOf().value(name)), _colour(colour),
          _icon(IconPainter::pixmap(IconFamily::line, icon, colour, kIcon)) {
        setObjectName(QStringLiteral("rsStViewChip"));
        // The names are painted and not held in child labels, so a screen reader gets them from
        // here.
        setAccessibleName(_en.isEmpty() ? _name : _name + QLatin1Char(' ') + _en);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Adds up the same steps paintEvent() walks, so the two must change together. A name 60 wide
    // without a second name makes 9 + 12 + 4 + 60 + 9 = 94; a second name 40 wide adds 4 + 40,
    // giving 138. With the fixed size policy this is the size the chip gets.
    QSize sizeHint() const override {
        int w = kPadX + kIcon + kGap + _nameWidth() + kPadX;
        int h = std::max(kIcon, fontMetrics().height());
        if (!_en.isEmpty()) {
            const QFontMetrics em(_enFont());
            w += kGap + em.horizontalAdvance(_en);
            h = std::max(h, em.height());
        }
        return {w, h + 2 * kPadY};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        _paintPill(p);
        int x = kPadX;
        p.drawPixmap(QPoint(x, (height() - kIcon) / 2), _icon);
        x += kIcon + kGap;
        // The text runs to the chip's end: a box as wide as the text alone would count as clipping
        // it and lay it out afresh at each paint.
        p.setPen(_colour);
        style()->drawItemText(&p, QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, palette(), true, _name);
        if (_en.isEmpty()) return;
        x += _nameWidth() + kGap;
        QColor faint = _colour;
        faint.setAlphaF(0.75);
        p.setPen(faint);
        p.setFont(_enFont());
        style()->drawItemText(&p, QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, palette(), true, _en);
    }

  private:
    // The pill: its rounded ends from a picture kept per colour and height, the straight part
    // between them stretched from that picture's middle column. A strip of a hundred chips traced
    // the same curves a hundred times a paint, which cost more than the rest of each chip.
    void _paintPill(QPainter& p) const {
        const int h = height();
        const qreal dpr = devicePixelRatioF();
        // Each end is a square as wide as the chip is high, so a chip narrower than two of them
        // has no room for a middle part and is drawn directly. At a height of 22 that is any width
        // below 44.
        if (width() < 2 * h) {
            _drawPill(p, QRectF(rect()), _colour);
            return;
        }
        const QPixmap& ends = _pillEnds(_colour, h, dpr);
        // Target rectangles are in logical units, source rectangles in the picture's own pixels.
        // At height 20 and ratio 2 the picture is 80 by 40: the left end is columns 0 to 39, the
        // stretched column is 40, and the right end is columns 40 to 79.
        p.drawPixmap(QRectF(0, 0, h, h), ends, QRectF(0, 0, h * dpr, h * dpr));
        p.drawPixmap(QRectF(h, 0, width() - 2 * h, h), ends, QRectF(h * dpr, 0, 1, h * dpr));
        p.drawPixmap(QRectF(width() - h, 0, h, h), ends, QRectF(h * dpr, 0, h * dpr, h * dpr));
    }
    static void _drawPill(QPainter& p, const QRectF& area, const QColor& colour) {
        QColor ground = colour;
        ground.setAlphaF(0.08);
        QColor edge = colour;
        edge.setAlphaF(0.5);
        QPen pen(edge, 1);
        pen.setCosmetic(true);
        // The painter belongs to the caller, who goes on with the icon and the names, so the pen,
        // brush and smoothing set here are put back.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        p.setBrush(ground);
        // Half a unit inward on each side centres the 1 wide edge on the outermost pixels, so the
        // outline is not cut off at the border.
        const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::min<qreal>(11, box.height() / 2);
        p.drawRoundedRect(box, radius, radius);
        p.restore();
    }
    // A pill twice as wide as it is high, kept for each colour, height and pixel ratio.
    static const QPixmap& _pillEnds(const QColor& colour, int h, qreal dpr) {
        // One store for all chips. The reference returned points into it and holds until a later
        // call adds or clears entries, so use it at once and do not keep it.
        static QHash<QString, QPixmap> kept;
        const QString key = QStringLiteral("%1/%2/%3").arg(colour.rgba()).arg(h).arg(dpr);
        auto it = kept.constFind(key);
        if (it != kept.cend()) return *it;
        // Bounds the store: when a 65th kind is asked for, everything goes and pictures are drawn
        // again as needed. Clearing comes before the insert, so the new entry is not lost.
        if (kept.size() >= 64) kept.clear();
        QPixmap ends(QSize(2 * h, h) * dpr);
        ends.setDevicePixelRatio(dpr);
        ends.fill(Qt::transparent);
        QPainter p(&ends);
        _drawPill(p, QRectF(0, 0, 2 * h, h), colour);
        // Painting has to be over before the picture is copied into the hash.
        p.end();
        return *kept.insert(key, ends);
    }

    static constexpr int kIcon = 12;
    static constexpr int kGap = 4;
    static constexpr int kPadX = 9; // the inset and the 1 px border
    static constexpr int kPadY = 3;
    int _nameWidth() const { return fontMetrics().horizontalAdvance(_name); }
    // The second name is 10 pixels high whatever the chip's own font size. sizeHint() and
    // paintEvent() both take the font from here, so the width measured is the width drawn.
    QFont _enFont() const {
        QFont f = font();
        f.setPixelSize(10);
        return f;
    }
    QString _name;
    QString _en;
    QColor _colour;
    QPixmap _icon;
};
} // namespace

QWidget* _viewChip(const QString& icon, const QString& name, QColor colour, QWidget* parent) {
    return new StViewChip(icon, name, colour, parent);
}

// Builds the parts that stay for the life of the view, then lets refresh() fill them. The bar and
// the viewer's pane are made there, since they are replaced with each refresh.
RsStorySplit::RsStorySplit(RsPageHost* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("rsStorySplit"));
    setAcceptDrops(true);
    _body = new QWidget(this);
    _editor = new RsStoryEditor(page, _body);
    _handle = new QWidget(_body);
    _handle->setObjectName(QStringLiteral("rsStHandle"));
    _handle->setCursor(Qt::SplitHCursor);
    _handle->setFixedWidth(10);
    _handle->setAttribute(Qt::WA_StyledBackground);
    // 0.25 * 4 comes to an alpha of 1, so the handle is opaque.
    _handle->setStyleSheet(QStringLiteral("#rsStHandle{background:%1}").arg(stRgba(palette::kLibraryBorder, 0.25 * 4)));
    // The handle is a plain widget without drag code of its own; its mouse events are handled in
    // eventFilter().
    _handle->installEventFilter(this);
    _viewerHost = new QScrollArea(_body);
    _viewerHost->setObjectName(QStringLiteral("rsStViewerScroll"));
    static_cast<QScrollArea*>(_viewerHost)->setWidgetResizable(true);
    static_cast<QScrollArea*>(_viewerHost)->setFrameShape(QFrame::NoFrame);
    // A child of the whole view and not of _body, so that it can cover the bar as well.
    _dropCover = new StDropCover(this);
    // The editor's fields change with every keystroke: they rebuild no page. The edits of one
    // turn are followed once, after them, from the fields' texts as they then stand.
    TavirResearchPageState* st = page->state();
    // The body has a flag of its own because following it also reaches the editor and may lay out
    // a long text, which a change of title or date does not need.
    connect(st->_stBodyCtl, &RsTextCtl::textChanged, this, [this] { _followLater(true); });
    for (RsTextCtl* ctl : {st->_stTitleCtl, st->_stYearCtl, st->_stMonCtl, st->_stDayCtl, st->_stPeriodCtl})
        connect(ctl, &RsTextCtl::textChanged, this, [this] { _followLater(false); });
    refresh();
    // The hover flag lives in the page state, so a view built while files are held over the page
    // shows the cover straight away.
    _showDrop(page->state()->_storyDropHover);
}

// With no open story it returns early and leaves what is shown as it was.
void RsStorySplit::refresh() {
    const auto story = rsOpenStoryOf(_page->state());
    if (!story) return;
    // What the fields hold now is built in here.
    _bodyFollowing = _headFollowing = false;
    QWidget* bar = _detailBar(story);
    // Deleted later and not at once: a button of this very bar may have set off the refresh, and
    // its click handler would still be running.
    if (_bar) _bar->deleteLater();
    _bar = bar;
    // A child added to a parent that is already visible stays hidden until it is shown.
    _bar->show();
    _editor->refresh(story);
    auto* scroll = static_cast<QScrollArea*>(_viewerHost);
    // The new pane is built before setWidget(), which deletes the old pane. Building it moves the
    // kept body label over; the other way round the label would die with the old pane and have to
    // be measured again.
    _viewer = _viewerPane(story);
    scroll->setWidget(_viewer);
    _place();
}

void RsStorySplit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _place();
}

// Sets every position by hand: bar on top at its wished height, the panes below. At a width of 800
// with an editor of 400, the handle spans 400 to 410 and the viewer gets the last 390.
void RsStorySplit::_place() {
    if (_dropCover) _dropCover->setGeometry(rect());
    // A resize can come before the first refresh() has made a bar.
    if (!_bar) return;
    const int barH = _bar->sizeHint().height();
    _bar->setGeometry(0, 0, width(), barH);
    _body->setGeometry(0, barH, width(), std::max(0, height() - barH));
    const RsSplitWidths s = rsSplitWidths(width(), _page->state()->_splitX);
    const int h = _body->height();
    _editor->setGeometry(0, 0, s.editor, h);
    _handle->setGeometry(s.editor, 0, 10, h);
    _viewerHost->setGeometry(s.editor + 10, 0, std::max(0, width() - s.editor - 10), h);
}

bool RsStorySplit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _handle) return QWidget::eventFilter(watched, event);
    TavirResearchPageState* st = _page->state();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        _dragging = true;
        // Taken in screen coordinates, since the handle moves along under the pointer and a
        // position within it would shift with each step.
        _dragFrom = int(m->globalPosition().x());
        // The drag starts from the width really shown. The stored split may be empty or lie
        // outside the range for this window width.
        _dragStartE = rsSplitWidths(width(), st->_splitX).editor;
        return true;
    }
    case QEvent::MouseMove: {
        if (!_dragging) return false;
        auto* m = static_cast<QMouseEvent*>(event);
        const RsSplitWidths s = rsSplitWidths(width(), st->_splitX);
        // No range to drag in, as in a narrow window: the event is used up and the stored split
        // stays for when the window is wide again.
        if (s.hi <= s.lo) return true;
        // Measured from the press and not from the last move, so rounding does not add up. Pressed
        // at 1000 with an editor of 400, a pointer at 1050 gives 450; at 1200 it would be 600 and
        // is held to the upper end, 490 in a window 800 wide.
        const double e = std::clamp<double>(_dragStartE + (m->globalPosition().x() - _dragFrom), s.lo, s.hi);
        st->_splitX = e;
        _place();
        return true;
    }
    case QEvent::MouseButtonRelease:
        _dragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        // An empty split means half and half again, and the next window widths follow that too.
        st->_splitX.reset();
        _place();
        return true;
    default:
        return false;
    }
}

// Takes a drag when it carries addresses of any kind; which of them are local files is sorted out
// at the drop.
void RsStorySplit::dragEnterEvent(QDragEnterEvent* e) {
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    _showDrop(true);
}

void RsStorySplit::dragLeaveEvent(QDragLeaveEvent*) {
    _showDrop(false);
}

void RsStorySplit::dropEvent(QDropEvent* e) {
    TavirResearchPageState* st = _page->state();
    _showDrop(false);
    QStringList paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.append(u.toLocalFile());
    e->acceptProposedAction();
    // Comes last because an added picture or video rebuilds the page.
    _handleDrop(st, rsOpenStoryOf(st), paths);
}

void RsStorySplit::_showDrop(bool on) {
    _page->state()->_storyDropHover = on;
    _dropCover->setGeometry(rect());
    _dropCover->setVisible(on);
    // Raised at each showing, since the bars made by later refreshes would otherwise lie above the
    // cover.
    if (on) _dropCover->raise();
}

// Makes a new bar for this story. The list and the position are those of the moment of building,
// and the buttons keep their own copy of the list.
QWidget* RsStorySplit::_detailBar(const std::shared_ptr<ResearchStory>& story) {
    L10nService& l = l10n();
    TavirResearchPageState* st = _page->state();
    RsPageRef self(_page);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("rsStDetailBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    auto* back = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), QColor::fromRgba(kStAccent), 16),
                                 l.tr(QStringLiteral("viewerBackToList")), bar);
    back->setObjectName(QStringLiteral("rsStBack"));
    // Saves without a message, then closes the story within the rebuild; the save has to come
    // first, as it writes into the story that is still open.
    connect(back, &QPushButton::clicked, bar, [st] {
        _saveOpenStory(st, false);
        st->rebuild([st] { st->_openStoryId.reset(); });
    });
    row->addWidget(back);
    const RsStoryList list = _sbList(st->_books);
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->id == story->id) at = i;
    // The step buttons need the story to be in the list and a neighbour to go to. With the story
    // at index 2 of 7 the label reads 3/7, and the buttons open indexes 1 and 3.
    if (at >= 0 && list.size() >= 2) {
        // Saves before moving on, because opening another story puts its texts in the fields. The
        // index needs no check here: the buttons are disabled at both ends of the list.
        const auto step = [self, st, list](qsizetype to) {
            _saveOpenStory(st, false);
            if (self) self->_openDetail(list[to]);
        };
        auto* prev = new QToolButton(bar);
        prev->setObjectName(QStringLiteral("rsStPrev"));
        prev->setText(QStringLiteral("‹"));
        prev->setEnabled(at > 0);
        connect(prev, &QToolButton::clicked, bar, [step, at] { step(at - 1); });
        auto* pos = stText(QStringLiteral("%1/%2").arg(at + 1).arg(list.size()), bar, QStringLiteral("rsStPos"));
        auto* next = new QToolButton(bar);
        next->setObjectName(QStringLiteral("rsStNext"));
        next->setText(QStringLiteral("›"));
        next->setEnabled(at + 1 < list.size());
        connect(next, &QToolButton::clicked, bar, [step, at] { step(at + 1); });
        row->addWidget(prev);
        row->addWidget(pos);
        row->addWidget(next);
    }
    auto* hint = stText(l.tr(QStringLiteral("rsEditorHint")), bar, QStringLiteral("rsStEditorHint"));
    hint->setStyleSheet(QStringLiteral("color:%1;font-size:11px").arg(palette::kCoolGrey500.name()));
    row->addWidget(hint);
    row->addStretch(1);
    auto* drop = stText(l.tr(QStringLiteral("rsDropHint")), bar, QStringLiteral("rsStDropHint"));
    drop->setStyleSheet(hint->styleSheet());
    row->addWidget(drop);
    auto* save = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("save"), Qt::white, 16),
                                 l.tr(QStringLiteral("aiChatPdfSave")), bar);
    save->setObjectName(QStringLiteral("rsStSave"));
    save->setStyleSheet(QStringLiteral("QPushButton{background:#4A148C;color:white;border:none;border-radius:6px;padding:4px 12px}"));
    connect(save, &QPushButton::clicked, bar, [st] { _saveOpenStory(st, true); });
    row->addWidget(save);
    auto* del = new QToolButton(bar);
    del->setObjectName(QStringLiteral("rsStDelete"));
    del->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("trash"), QColor::fromRgba(kStRed), 18));
    del->setToolTip(l.tr(QStringLiteral("rsDeleteStory")));
    connect(del, &QToolButton::clicked, bar, [self, story] {
        if (!self) return;
        // The handler returns at once and the question runs on by itself. It asks about the story
        // this bar was built for.
        auto asking = rsDeleteStoryAsked(self, story);
        Q_UNUSED(asking);
    });
    row->addWidget(del);
    return bar;
}

namespace {
// An empty text counts as blank too, since all_of is true for an empty range.
bool stBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}
QString stRestText(qsizetype rest) {
    return l10n().t(QStringLiteral("rsStBodyCut"), {{QStringLiteral("a0"), QLocale().toString(qlonglong(rest))}});
}
} // namespace

// Puts the body, or a grey note when it is blank, at the given place in the column. _viewBodyPart
// names whichever of the two stands there, which is how _followBody() finds the place again.
void RsStorySplit::_placeViewBody(QWidget* pane, QVBoxLayout* col, int index) {
    const QString& body = _page->state()->_stBodyCtl->text();
    _viewBodyRest = nullptr;
    if (stBlank(body)) {
        auto* e = stText(l10n().tr(QStringLiteral("rsBodyEmpty")), pane, QStringLiteral("rsStViewBodyEmpty"));
        e->setStyleSheet(QStringLiteral("color:%1").arg(palette::kCoolGrey500.name()));
        col->insertWidget(index, e);
        _viewBodyPart = e;
        return;
    }
    // A label lays out its whole text at every size question: a long body shows its start and
    // says how much more the editor holds.
    const qsizetype cut = rsStViewCut(body);
    const QStringView shown = QStringView(body).left(cut);
    // A label already showing exactly this text is used again with the sizes it has kept; this is
    // what spares a long body a new layout on a refresh.
    RsLinkBody* b = _viewBody && _viewBody->bodyText() == shown ? _viewBody.data() : nullptr;
    if (b) b->setParent(pane);
    else b = new StViewBody(shown.toString(), pane);
    b->setObjectName(QStringLiteral("rsStViewBody"));
    _viewBody = b;
    _viewBodyPart = b;
    col->insertWidget(index, b);
    if (cut < body.size()) _placeViewRest(pane, col, index + 1, body.size() - cut);
}

void RsStorySplit::_placeViewRest(QWidget* pane, QVBoxLayout* col, int index, qsizetype rest) {
    auto* note = stText(stRestText(rest), pane, QStringLiteral("rsStViewBodyCut"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;font-style:italic").arg(palette::kCoolGrey500.name()));
    col->insertWidget(index, note);
    _viewBodyRest = note;
}

// Marks what changed and queues one call of _follow() for the turn. Setting title, year and month
// in a row queues one call, not three.
void RsStorySplit::_followLater(bool body) {
    // Read before the flag is set, as it tells whether a call is already on its way.
    const bool queued = _bodyFollowing || _headFollowing;
    (body ? _bodyFollowing : _headFollowing) = true;
    if (!queued) QMetaObject::invokeMethod(this, &RsStorySplit::_follow, Qt::QueuedConnection);
}

// The head is thrown away and built again, being a few short labels; the body is compared first.
// If a refresh() has cleared the flags meanwhile, the call finds nothing to do.
void RsStorySplit::_follow() {
    const bool head = _headFollowing;
    _headFollowing = false;
    auto* col = _viewer ? qobject_cast<QVBoxLayout*>(_viewer->layout()) : nullptr;
    if (head && col) {
        for (const QPointer<QWidget>& w : std::as_const(_viewHead))
            if (w) {
                col->removeWidget(w);
                // Deletion waits for the event loop, so the label is hidden now or it would stay
                // painted over its successor until then.
                w->hide();
                w->deleteLater();
            }
        _placeViewHead(_viewer, col);
    }
    _followBody();
}

// Inserts from index 0 downwards, so it serves both an empty column and one whose head was just
// taken out. The title label is made in every case, the date and the period when they have text.
void RsStorySplit::_placeViewHead(QWidget* pane, QVBoxLayout* col) {
    TavirResearchPageState* st = _page->state();
    _viewHead.clear();
    int at = 0;
    const QString year = st->_stYearCtl->text().trimmed();
    // Without a year no date line is shown, even if month or day are filled in.
    if (!year.isEmpty()) {
        auto* d = stText(rsLabel(year, st->_stMonCtl->text().trimmed(), st->_stDayCtl->text().trimmed()), pane, QStringLiteral("rsStViewDate"));
        d->setStyleSheet(QStringLiteral("color:#4A148C;font-size:18px;font-weight:800"));
        col->insertWidget(at++, d);
        _viewHead << d;
    }
    const QString title = st->_stTitleCtl->text().trimmed();
    auto* t = stText(title.isEmpty() ? l10n().tr(QStringLiteral("rsNoTitle")) : title, pane, QStringLiteral("rsStViewTitle"));
    t->setWordWrap(true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse);
    t->setStyleSheet(QStringLiteral("font-size:22px;font-weight:800"));
    col->insertWidget(at++, t);
    _viewHead << t;
    const QString period = st->_stPeriodCtl->text().trimmed();
    if (!period.isEmpty()) {
        auto* p = stText(QStringLiteral("◷ ") + period, pane, QStringLiteral("rsStViewPeriod"));
        p->setTextInteractionFlags(Qt::TextSelectableByMouse);
        p->setStyleSheet(QStringLiteral("color:#4A148C"));
        col->insertWidget(at++, p);
        _viewHead << p;
    }
}

void RsStorySplit::_followBody() {
    if (!_bodyFollowing) return;
    _bodyFollowing = false;
    const auto story = rsOpenStoryOf(_page->state());
    if (!story) return;
    // The editor follows the body first, whether or not the viewer has a place for it.
    _editor->followBody(story);
    auto* col = _viewer && _viewBodyPart ? qobject_cast<QVBoxLayout*>(_viewer->layout()) : nullptr;
    // The place is looked up each time, because the head above may have gained or lost a line
    // since.
    const int at = col ? col->indexOf(_viewBodyPart.data()) : -1;
    if (at < 0) return;
    const QString& body = _page->state()->_stBodyCtl->text();
    const auto drop = [col](QWidget* w) {
        col->removeWidget(w);
        w->hide();
        w->deleteLater();
    };
    // The same start shown: only the note of the rest changes, when there is one.
    if (_viewBody && _viewBodyPart == _viewBody && !stBlank(body)) {
        const qsizetype cut = rsStViewCut(body);
        if (_viewBody->bodyText() == QStringView(body).left(cut)) {
            auto* rest = qobject_cast<QLabel*>(_viewBodyRest.data());
            // Three cases with the same start shown: more text is hidden and a note exists, so its
            // number is updated; the body has just passed the limit, so a note is added; the body
            // fits again, so the note goes.
            if (cut < body.size() && rest) rest->setText(stRestText(body.size() - cut));
            else if (cut < body.size()) _placeViewRest(_viewer, col, at + 1, body.size() - cut);
            else if (rest) {
                drop(rest);
                // The note still exists until the event loop deletes it, so the pointer is cleared
                // by hand; the next change would otherwise write into a hidden note.
                _viewBodyRest = nullptr;
            }
            return;
        }
    }
    if (_viewBodyRest) drop(_viewBodyRest);
    drop(_viewBodyPart);
    // Forgets the label just dropped, so that _placeViewBody() cannot take it up again while it
    // waits for deletion.
    _viewBody = nullptr;
    // The index still fits: what was taken out stood at it or below it, so nothing above has
    // moved.
    _placeViewBody(_viewer, col, at);
}

// Made without a parent; the scroll area takes the pane over in refresh(). Names, pictures, videos
// and books are read from the story, so changes to them show with the next refresh and not while
// typing.
QWidget* RsStorySplit::_viewerPane(const std::shared_ptr<ResearchStory>& story) {
    L10nService& l = l10n();
    TavirResearchPageState* st = _page->state();
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("rsStViewer"));
    pane->setStyleSheet(QStringLiteral("#rsStViewer{background:#FAFAFC}"));
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(10);
    _placeViewHead(pane, col);
    if (!story->people.isEmpty() || !story->places.isEmpty()) {
        auto* chips = new QWidget(pane);
        auto* flow = new FlowLayout(chips, 6, 6);
        for (const bool people : {true, false}) {
            const QStringList& names = people ? story->people : story->places;
            const QString strip = people ? QStringLiteral("viewPeople") : QStringLiteral("viewPlaces");
            // The limit is kept for each strip of the story. With 250 people and a limit of 100,
            // 100 chips are built and the button is told of the 150 held back.
            const qsizetype limit = rsStChipLimit(story->id, strip);
            for (const QString& n : names.mid(0, limit))
                flow->addWidget(people ? _viewChip(QStringLiteral("people"), n, QColor(0x00, 0x69, 0x5C), chips)
                                       : _viewChip(QStringLiteral("map"), n, QColor(0xEF, 0x6C, 0x00), chips));
            if (names.size() > limit) flow->addWidget(rsStMoreChips(st, story->id, strip, names.size() - limit, chips));
        }
        col->addWidget(chips);
    }
    // The count is the index after the last item, so the body goes below the chips, or right below
    // the head when there are none.
    _placeViewBody(pane, col, col->count());
    for (const QString& ref : story->images) {
        auto* pic = rsFitImage(rsResolveImagePath(ref), 240, std::nullopt, [](QWidget* p) {
            auto* broken = new QLabel(p);
            broken->setObjectName(QStringLiteral("rsStViewBroken"));
            broken->setAlignment(Qt::AlignCenter);
            broken->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("broken_image"), palette::kCoolGrey500, 28));
            return broken;
        }, pane);
        pic->setObjectName(QStringLiteral("rsStViewPicture"));
        col->addWidget(pic);
    }
    for (const QString& v : story->videos) {
        auto* b = new QPushButton(QStringLiteral("▶  ") + v, pane);
        b->setObjectName(QStringLiteral("rsStViewVideo"));
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton{color:#4A148C;text-align:left}"));
        // The text is handed on as it stands in the story; rsOpenStoryVideo() tells web address,
        // local file and the rest apart.
        connect(b, &QPushButton::clicked, pane, [pane, v] { rsOpenStoryVideo(pane, v); });
        col->addWidget(b);
    }
    if (!story->bookIds.isEmpty()) {
        col->addWidget(stText(l.tr(QStringLiteral("rsRelatedBooks")), pane, QStringLiteral("rsStRelatedBooks")));
        auto* chips = new QWidget(pane);
        auto* flow = new FlowLayout(chips, 6, 6);
        RsPageRef self(_page);
        for (const qint64 id : story->bookIds) {
            auto* c = new QPushButton(QStringLiteral("📖 ") + _bookLabel(st->_books, id), chips);
            c->setObjectName(QStringLiteral("rsStBookChip"));
            c->setProperty("bookId", id);
            connect(c, &QPushButton::clicked, chips, [self, id] {
                if (self) _jumpToBook(self, id);
            });
            flow->addWidget(c);
        }
        col->addWidget(chips);
    }
    // The scroll area stretches the pane to its own height; the stretch takes up the spare room so
    // that a short story stays at the top.
    col->addStretch(1);
    return pane;
}

} // namespace zelvora
