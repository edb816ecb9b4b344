/*
 * Builds the widgets that make up a page of white cards: figure cards and the grids that place
 * them, titled sections, a page header, a year stepper, a yes/no dialog and a formatter that
 * groups digits during typing. The painted widgets share the colours and pixel sizes below, and
 * the figure card uses the same sizes for its size hint and its painting, so the two must change
 * together. Card grids get both their height and their placement from one list of rectangles. The
 * header moves its actions between two layouts as its width changes. Clicks leave through
 * callbacks passed to the constructors.
 */
#include "ui/biz/biz_ui.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kBizCardFill(0xFF, 0xFF, 0xFF);
const QColor kBizBorder(0xE5, 0xE7, 0xEB);
const QColor kBizGrey(0x6B, 0x72, 0x80);
const QColor kBizInk(0x11, 0x18, 0x27);
const QColor kBizAccent(0x15, 0x80, 0x3D);
constexpr int kBizRadius = 12;
constexpr int kBizKpiPad = 14;
constexpr int kBizKpiLabelPx = 12;
constexpr int kBizKpiValuePx = 22;
constexpr int kBizKpiMinValuePx = 9;
constexpr int kBizKpiSubPx = 11;
constexpr int kBizSectionGap = 12;

// The half-pixel inset centres the 1 px pen on whole pixels; without it the antialiased border
// would smear over two and be cut at the widget's edge. The painter keeps this pen, brush and
// antialiasing afterwards, so callers set their own before drawing more.
void paintBizCard(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBizBorder, 1));
    p.setBrush(kBizCardFill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kBizRadius, kBizRadius);
}

// Narrower than QChar::isDigit, which also accepts the digits of other scripts; format() drops
// those.
bool bizIsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QFont bizFontPx(const QFont& base, int px, bool bold) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// --- ThousandsInputFormatter ---------------------------------------------------------------

ThousandsInputFormatter::ThousandsInputFormatter(QLineEdit* edit) : QObject(edit), _edit(edit) {
    // The formatter is a child of the edit, so it lives exactly as long as the edit it filters.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &ThousandsInputFormatter::_edited);
}

// Keeps only the digits, regroups them and puts the caret after the same number of digits as
// before. Typing 4 at the end of "123" gives "1234" with caret 4; four digits precede it, so it
// lands at 5 in "1,234". Deleting the comma of "1,234" leaves "1234" with caret 1, and the result
// is "1,234" with caret 1: the comma returns and the caret stays before it.
ThousandsInputFormatter::Result ThousandsInputFormatter::format(const QString& text, int caret) {
    // A fixed locale, so the separator is a comma whatever the system's language.
    static const QLocale f(QLocale::English, QLocale::UnitedStates);
    caret = std::clamp(caret, 0, int(text.size()));
    int digitsBefore = 0;
    QString digits;
    digits.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (!bizIsAsciiDigit(text.at(i))) continue;
        digits.append(text.at(i));
        if (i < caret) ++digitsBefore;
    }
    Result out;
    // Text without a digit, such as "abc" or a lone minus, gives the default Result.
    if (digits.isEmpty()) return out;
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok, 10);
    // Parsing also removes leading zeros: "007" becomes "7". More digits than a qint64 holds,
    // twenty nines for example, fail to parse and stay as plain digits without separators, so
    // nothing typed is lost.
    out.text = ok ? f.toString(v) : digits;
    int seen = 0;
    // Stops right after the last counted digit, so a separator that follows it stays to the right
    // of the caret.
    for (int i = 0; i < out.text.size() && seen < digitsBefore; ++i) {
        if (bizIsAsciiDigit(out.text.at(i))) ++seen;
        out.caret = i + 1;
    }
    // Leading zeros are gone from the text: never past its end.
    out.caret = std::min(out.caret, int(out.text.size()));
    return out;
}

// Only records state; the event still goes on to the edit. When a composition is committed its
// preedit text is empty, so the flag is already false when the resulting textEdited arrives and
// the committed text gets formatted.
bool ThousandsInputFormatter::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the line edit takes it, so an edit made by this event knows whether a
    // composition goes on after it.
    if (watched == _edit && event->type() == QEvent::InputMethod)
        _composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    return QObject::eventFilter(watched, event);
}

void ThousandsInputFormatter::_edited(const QString& text) {
    // Replacing the text in the middle of an input method's composition would break it off.
    if (_composing) return;
    const int caret = _edit->hasSelectedText() ? _edit->selectionEnd() : _edit->cursorPosition();
    const Result r = format(text, caret);
    // Stops here when there is nothing to change, which leaves the edit untouched for most short
    // numbers, such as "12".
    if (r.text == text && r.caret == caret) return;
    // setText does not emit textEdited, so this slot is not entered again. It does move the cursor
    // to the end, hence the position is set after it.
    _edit->setText(r.text);
    _edit->setCursorPosition(r.caret);
}

// --- bizConfirm -----------------------------------------------------------------------------

QCoro::Task<bool> bizConfirm(QWidget* context, const QString& message) {
    // The message is read only before the co_await, while the box is being built, so the caller's
    // string need not outlive the first suspension.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("biz-confirm"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(16);
    QLabel* text = styledLabel(message, 14, false, kBizInk, box);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n().tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("biz-confirm-cancel"));
    auto* ok = new QPushButton(l10n().tr(QStringLiteral("commonOk")), box);
    ok->setObjectName(QStringLiteral("biz-confirm-ok"));
    ok->setDefault(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                     "padding: 6px 16px; font-weight: bold; }")
                          .arg(kBizAccent.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Both buttons end the overlay through the box, and the value passed here is what the awaited
    // task yields below.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(ok, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    QCoro::Task<QVariant> opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    // An invalid result, one that carries no answer, counts as no.
    co_return result.isValid() && result.toBool();
}

// --- BizKpi ---------------------------------------------------------------------------------

BizKpi::BizKpi(const QString& label, const QString& value, const QString& sub, std::optional<QColor> dot,
               std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(label), _value(value), _sub(sub), _dot(dot), _onTap(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label + QStringLiteral(": ") + value);
    // Tests the member, because the parameter was moved from in the initialiser list. Without a
    // callback the card takes no focus and shows no hand, and the mouse and key handlers pass
    // their events to QWidget.
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

// Adds up the same steps paintEvent walks down: 14 + 12 + 6 + 6 + 22 + 6 + 14 = 80, and 17 more
// with a sub line, 97. A changed gap must be changed in both places.
QSize BizKpi::sizeHint() const {
    int h = kBizKpiPad + kBizKpiLabelPx + 6 + 6 + kBizKpiValuePx + 6 + kBizKpiPad;
    if (!_sub.isEmpty()) h += kBizKpiSubPx + 6;
    return {200, h};
}

QSize BizKpi::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

// Scales the value's size by the room it has, from 22 down to no less than 9. A card 128 wide has
// 100 of room; a value that needs 150 at full size gets 22 * 100 / 150, about 14.7. An empty value
// has no advance and returns early, which also keeps zero out of the division.
qreal BizKpi::valuePixelSize() const {
    const int room = width() - 2 * kBizKpiPad;
    const QFontMetricsF full(bizFontPx(font(), kBizKpiValuePx, true));
    const qreal natural = full.horizontalAdvance(_value);
    if (natural <= room || natural <= 0) return kBizKpiValuePx;
    return std::max<qreal>(kBizKpiMinValuePx, kBizKpiValuePx * room / natural);
}

void BizKpi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF card = rect();
    paintBizCard(p, card);
    if (_pressed) {
        QPainterPath clip;
        clip.addRoundedRect(card.adjusted(1, 1, -1, -1), kBizRadius, kBizRadius);
        p.fillPath(clip, QColor(0, 0, 0, 22));
    }
    qreal x = kBizKpiPad;
    qreal y = kBizKpiPad;
    const qreal room = width() - 2 * kBizKpiPad;
    if (_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*_dot);
        // Centres the 8 px dot in the 18 px label line: (12 + 6 - 8) / 2 puts it 5 below the top.
        p.drawEllipse(QRectF(x, y + (kBizKpiLabelPx + 6 - 8) / 2.0, 8, 8));
        // The dot's 8 plus a gap of 6. The label's room shrinks by the same 14, so a long label is
        // elided at the right padding and not past it.
        x += 14;
    }
    const QFont labelFont = bizFontPx(font(), kBizKpiLabelPx, false);
    p.setFont(labelFont);
    p.setPen(kBizGrey);
    const QString label = QFontMetrics(labelFont).elidedText(_label, Qt::ElideRight, int(room - (x - kBizKpiPad)));
    p.drawText(QRectF(x, y, room - (x - kBizKpiPad), kBizKpiLabelPx + 6), Qt::AlignLeft | Qt::AlignVCenter, label);
    y += kBizKpiLabelPx + 6 + 6;
    QFont valueFont = bizFontPx(font(), kBizKpiValuePx, true);
    const qreal px = valuePixelSize();
    if (px < kBizKpiValuePx) {
        // QFont takes whole pixels, so 14.7 becomes 14. At the 9 px floor the value can still be
        // much too wide, and the stretch below narrows it further, but never under 50 percent.
        valueFont.setPixelSize(std::max(1, int(px)));
        // Whole pixels may still leave the text a little too wide: narrow it by stretching.
        const qreal advance = QFontMetricsF(valueFont).horizontalAdvance(_value);
        if (advance > room && advance > 0) valueFont.setStretch(std::max(50, int(100 * room / advance)));
    }
    p.setFont(valueFont);
    p.setPen(kBizInk);
    p.drawText(QRectF(kBizKpiPad, y, room, kBizKpiValuePx + 6), Qt::AlignLeft | Qt::AlignVCenter, _value);
    y += kBizKpiValuePx + 6;
    if (!_sub.isEmpty()) {
        y += 6;
        const QFont subFont = bizFontPx(font(), kBizKpiSubPx, false);
        p.setFont(subFont);
        p.setPen(kBizGrey);
        p.drawText(QRectF(kBizKpiPad, y, room, kBizKpiSubPx + 4), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(subFont).elidedText(_sub, Qt::ElideRight, int(room)));
    }
}

void BizKpi::mousePressEvent(QMouseEvent* event) {
    if (!_onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
}

// Taps only if the press began here and the release is inside the card; dragging out and letting
// go cancels. The pressed look is cleared first, so the callback runs with the card at rest.
void BizKpi::mouseReleaseEvent(QMouseEvent* event) {
    if (!_onTap || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) _onTap();
}

// Drops a pending press, so a release that comes later goes to QWidget and does not tap.
void BizKpi::leaveEvent(QEvent* event) {
    if (_pressed) {
        _pressed = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void BizKpi::keyPressEvent(QKeyEvent* event) {
    if (_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- card rows and grids --------------------------------------------------------------------

BizCardFlow::BizCardFlow(const QList<QWidget*>& cards, QWidget* parent) : QWidget(parent), _cards(cards) {
    // Takes ownership of the cards; no layout manages them, so resizeEvent sets their geometry.
    for (QWidget* c : _cards) c->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout ask heightForWidth, since fewer columns on a narrow page mean more
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Every row is as tall as the tallest card's hint, so cards with and without a sub line still line
// up.
int BizCardFlow::rowHeight() const {
    int h = 0;
    for (QWidget* c : _cards) h = std::max(h, c->sizeHint().height());
    return h;
}

int BizCardFlow::heightForWidth(int width) const {
    int bottom = 0;
    // QRect::bottom() is the last pixel inside, one less than top plus height, hence the + 1.
    // Without rectangles the height is 0.
    for (const QRect& r : rectsFor(width, rowHeight())) bottom = std::max(bottom, r.bottom() + 1);
    return bottom;
}

QSize BizCardFlow::sizeHint() const {
    return {600, heightForWidth(600)};
}

void BizCardFlow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Same inputs as heightForWidth, so the cards fill just the height that was promised for this
    // width.
    const QList<QRect> rects = rectsFor(width(), rowHeight());
    for (int i = 0; i < _cards.size() && i < rects.size(); ++i) _cards[i]->setGeometry(rects[i]);
}

// Above 900 all cards share one row; from 521 to 900 there are two columns, and one below that.
// The minimum of 1 keeps an empty row from dividing by zero in bizGridRects.
int BizKpiRow::columnsFor(int width, int count) {
    if (width > 900) return std::max(1, count);
    return width > 520 ? 2 : 1;
}

namespace {
// Fills row by row, left to right. Three cards at width 700 with 2 columns and a gap of 12 are
// (700 - 12) / 2 = 344 wide; the third starts the second row at x 0. Division rounds down, so a
// few pixels may stay free at the right. A width smaller than the gaps gives cards of width 0, not
// negative ones. Columns must be at least 1.
QList<QRect> bizGridRects(int count, int width, int rowHeight, int columns, int gap) {
    QList<QRect> out;
    const int cardWidth = std::max(0, (width - gap * (columns - 1)) / columns);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, col = i % columns;
        out.append(QRect(col * (cardWidth + gap), row * (rowHeight + gap), cardWidth, rowHeight));
    }
    return out;
}
} // namespace

QList<QRect> BizKpiRow::place(int count, int width, int rowHeight) {
    return bizGridRects(count, width, rowHeight, columnsFor(width, count), 12);
}

QList<QRect> RfKpiGrid::place(int count, int width, int rowHeight) {
    if (width >= 520) return BizKpiRow::place(count, width, rowHeight);
    QList<QRect> out = bizGridRects(count, width, rowHeight, 2, 10);
    // With an odd count the last card is alone in the left column, so widening it covers the empty
    // place beside it: at width 360 three cards are 175, 175 and 360 wide. An odd count also means
    // the list is not empty.
    if (count % 2 == 1) out.last().setWidth(width);
    return out;
}

// --- BizSection -----------------------------------------------------------------------------

BizSection::BizSection(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* child, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    // The bottom margin includes the gap that paintEvent leaves unpainted under the card, so
    // stacked sections stand apart without spacing from their parent.
    column->setContentsMargins(16, 14, 16, 14 + kBizSectionGap);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* titleLabel = styledLabel(title, 15, true, kBizInk, this);
    titleLabel->setObjectName(QStringLiteral("biz-section-title"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) titles->addWidget(styledLabel(subtitle, 12, false, kBizGrey, this));
    header->addLayout(titles, 1);
    if (trailing) header->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(header);
    if (child) column->addWidget(child);
}

void BizSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBizCard(p, QRectF(0, 0, width(), height() - kBizSectionGap));
}

// --- BizPageHeader --------------------------------------------------------------------------

BizPageHeader::BizPageHeader(const QString& icon, const QColor& accent, const QString& title, const QString& subtitle,
                             const QList<QWidget*>& actions, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _actions(actions) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 12, 10);
    column->setSpacing(8);
    _topRow = new QHBoxLayout;
    _topRow->setSpacing(10);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(IconPainter::pixmap(IconFamily::line, icon, accent, 26, devicePixelRatioF()));
    _topRow->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* titleLabel = new ElidedLabel(title, 1, this);
    styleLabel(titleLabel, 16, true, kBizInk);
    titleLabel->setObjectName(QStringLiteral("biz-header-title"));
    auto* subtitleLabel = new ElidedLabel(subtitle, 1, this);
    styleLabel(subtitleLabel, 12, false, kBizGrey);
    for (QLabel* l : {static_cast<QLabel*>(titleLabel), static_cast<QLabel*>(subtitleLabel)}) {
        // With no minimum and an ignored width hint, a long title is elided instead of pushing the
        // actions and the close button out of the row.
        l->setMinimumWidth(0);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titles->addWidget(l);
    }
    _topRow->addLayout(titles, 1);
    // Parented at once, so the header owns the actions before _arrange puts them in a layout.
    for (QWidget* a : _actions) a->setParent(this);
    if (onClose) {
        _close = new QToolButton(this);
        _close->setObjectName(QStringLiteral("biz-header-close"));
        _close->setAutoRaise(true);
        _close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kBizGrey, 20));
        _close->setToolTip(l10n().tr(QStringLiteral("commonClose")));
        connect(_close, &QToolButton::clicked, this, [onClose] { onClose(); });
        _topRow->addWidget(_close, 0, Qt::AlignVCenter);
    }
    column->addLayout(_topRow);

    _scroller = new QScrollArea(this);
    _scroller->setObjectName(QStringLiteral("biz-header-actions"));
    _scroller->setFrameShape(QFrame::NoFrame);
    _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroller->setWidgetResizable(true);
    _scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* strip = new QWidget;
    _actionRow = new QHBoxLayout(strip);
    _actionRow->setContentsMargins(0, 0, 0, 0);
    _actionRow->setSpacing(8);
    // Takes up spare width, so actions that fit without scrolling sit at the right.
    _actionRow->addStretch(1);
    _scroller->setWidget(strip);
    // The row rests at its right end, where the actions sit on a wide bar.
    connect(_scroller->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { _scroller->horizontalScrollBar()->setValue(max); });
    column->addWidget(_scroller);
    _scroller->hide();
    _arrange(false);
}

// Moves the actions between the top row and the scrolling strip. _arranged lets the constructor's
// first call through although its mode may equal _stacked; after that, resizes that keep the mode
// return at once.
void BizPageHeader::_arrange(bool stacked) {
    if (_arranged && stacked == _stacked) return;
    _arranged = true;
    _stacked = stacked;
    for (QWidget* a : _actions) {
        // Taken out of both layouts, as removing a widget that a layout does not hold does
        // nothing.
        _topRow->removeWidget(a);
        _actionRow->removeWidget(a);
    }
    // Looked up after the removal, so the index counts only what stays. With icon, titles and
    // close the close button is at 2; two actions go in at 2 and 3 and push it to 4, keeping their
    // order.
    int at = _close ? _topRow->indexOf(_close) : _topRow->count();
    for (QWidget* a : _actions) {
        if (stacked)
            _actionRow->addWidget(a, 0, Qt::AlignVCenter);
        else
            _topRow->insertWidget(at++, a, 0, Qt::AlignVCenter);
        // Moving to a layout of another parent widget reparents the action, and Qt hides a widget
        // when its parent changes.
        a->show();
    }
    if (stacked) {
        int h = 0;
        for (QWidget* a : _actions) h = std::max(h, a->sizeHint().height());
        // Reserves room for the horizontal scroll bar, so it does not cover the buttons when it
        // appears: actions 32 tall and a bar of 14 give 48.
        _scroller->setFixedHeight(h + _scroller->horizontalScrollBar()->sizeHint().height() + 2);
    }
    _scroller->setVisible(stacked);
    updateGeometry();
}

void BizPageHeader::resizeEvent(QResizeEvent* event) {
    // Below 560 the actions get their own line; a header without actions never stacks.
    _arrange(!_actions.isEmpty() && width() < 560);
    QWidget::resizeEvent(event);
}

void BizPageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBizCardFill);
    p.fillRect(QRect(0, height() - 1, width(), 1), kBizBorder);
}

// --- BizYearStepper -------------------------------------------------------------------------

BizYearStepper::BizYearStepper(int year, std::function<void(int)> onChange, const QString& prefix, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // onChange is captured by reference here because the lambda runs only inside this constructor.
    // The click handler outlives it and therefore holds its own copy, along with the year. The
    // step is always taken from the year given at construction: with 2024, two clicks on next both
    // report 2025.
    const auto chevron = [this, &onChange, year](const char* name, const char* icon, const char* tip, int step) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setIcon(IconPainter::icon(IconFamily::line, QString::fromLatin1(icon), kBizInk, 18));
        b->setIconSize(QSize(18, 18));
        b->setToolTip(l10n().tr(QString::fromLatin1(tip)));
        connect(b, &QToolButton::clicked, this, [onChange, year, step] {
            if (onChange) onChange(year + step);
        });
        return b;
    };
    row->addWidget(chevron("fin-year-prev", "chevron_left", "finYearPrev", -1));
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("fin-year-label"));
    _label->setTextFormat(Qt::RichText);
    // The label is rich text for the bold year, so the prefix is escaped; otherwise a "<" in it
    // would be read as markup.
    _label->setText(prefix.toHtmlEscaped() + QStringLiteral("<b>") + QString::number(year) + QStringLiteral("</b>"));
    styleLabel(_label, 14, false, kBizInk);
    row->addWidget(_label);
    row->addWidget(chevron("fin-year-next", "chevron_right", "finYearNext", 1));
}

} // namespace zelvora
