#include "ui/desk/vq_tab_bar.h"

#include "services/settings/app_lock_state.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_icons.h"
#include "ui/shell/navigator.h"
#include "ui/shell/product_title.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace zelvora {

namespace {

constexpr int kChipHeight = 32;
constexpr double kChipBody = 28;
constexpr int kPadLeft = 10;
constexpr int kIconPx = 15;
constexpr int kGap = 6;
constexpr int kClosePx = 18;
constexpr double kTitlePx = 12.5;

const QColor kHomeColor(0x1D, 0x60, 0x73);
const QColor kWebFill(0xE3, 0xF2, 0xFD);
const QColor kWebFillSelected(0xBB, 0xDE, 0xFB);
const QColor kWebBorder(0x90, 0xCA, 0xF9);
const QColor kWebTitle(0x0D, 0x47, 0xA1);
const QColor kChipFill(0xF1, 0xF3, 0xF4);
const QColor kChipBorder(0xC8, 0xCD, 0xD0);
const QColor kChipTitle(0x20, 0x21, 0x24);

// Top corners `top`, bottom corners `bottom`.
QPainterPath chipPath(const QRectF& r, double top, double bottom) {
    QPainterPath p;
    p.moveTo(r.left(), r.bottom() - bottom);
    p.lineTo(r.left(), r.top() + top);
    p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    p.lineTo(r.right() - top, r.top());
    p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    p.lineTo(r.right(), r.bottom() - bottom);
    p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    p.lineTo(r.left() + bottom, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    p.closeSubpath();
    return p;
}

// The key under which the pages of a selection (a tab's id, none for the home chip) are kept.
QString keptKey(const std::optional<QString>& selection) {
    return selection.value_or(QString());
}

// Leaving the selected tab keeps the pages it shows, to come back when it is selected again.
// The kept pages of tabs that are gone since (past the tab limit) close.
void keepSelectedTabsPages(DeskNavigator* nav) {
    nav->park(keptKey(vqTabSel().value()));
    for (const QString& key : nav->parkedKeys())
        if (!key.isEmpty() && !vqTabs().find(key)) nav->dropParked(key);
}

// Selects `selection` and shows what it kept; false when it kept nothing.
bool showKeptPages(DeskNavigator* nav, const std::optional<QString>& selection) {
    if (!nav || nav->parkedCount(keptKey(selection)) == 0) return false;
    vqTabSel().setValue(selection);
    // Under what they kept, the home chip shows the home screen and the scripture tab the
    // scripture face; other tabs' pages cover the home whatever it shows.
    const bool scripture = selection == QStringLiteral("scripture");
    Navigator* home = Navigator::current();
    if (home && (scripture || !selection) && home->state().scriptureFace != scripture) {
        home->homeState().scriptureFace = scripture;
        home->rebuild();
    }
    return nav->unpark(keptKey(selection));
}

// The first route is the home page; it shows its home screen again, not the scripture face a
// scripture tab left it on, since the home chip is selected now.
void showHomeScreen() {
    if (DeskNavigator* nav = vqDeskNavKey().currentNavigator()) nav->popToFirst();
    if (Navigator* home = Navigator::current(); home && home->state().scriptureFace) {
        home->homeState().scriptureFace = false;
        home->rebuild();
    }
    vqTabSel().setValue(std::nullopt);
}

} // namespace

VqTabChip::VqTabChip(const QString& title, const QString& icon, const QColor& color, bool web, bool selected,
                     bool closable, QWidget* parent)
    : QWidget(parent), _title(title), _icon(icon), _color(color), _web(web), _selected(selected) {
    setObjectName(QStringLiteral("vqTabChip"));
    setFixedHeight(kChipHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (closable) {
        _close = new QToolButton(this);
        _close->setObjectName(QStringLiteral("vqTabClose"));
        _close->setAutoRaise(true);
        _close->setFixedSize(kClosePx, kClosePx);
        _close->setIconSize(QSize(12, 12));
        _close->setIcon(vqDeskIcon(QStringLiteral("close"), web ? kWebTitle : kChipTitle, 12));
        _close->setCursor(Qt::ArrowCursor);
        _close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 9px; }"
                                             "QToolButton:hover { background: rgba(0,0,0,0.08); }"));
        connect(_close, &QToolButton::clicked, this, &VqTabChip::closeRequested);
    }
}

QFont VqTabChip::_titleFont() const {
    QFont f = font();
    f.setPointSizeF(kTitlePx * 72.0 / 96.0);
    f.setWeight(_selected ? QFont::ExtraBold : QFont::DemiBold);
    f.setItalic(_web);
    return f;
}

int VqTabChip::_chromeWidth() const {
    return kPadLeft + kIconPx + kGap + (_close ? 4 + kClosePx + 5 : 12);
}

int VqTabChip::_textWidth(const QString& text) const {
    // Rounded up: the whole-pixel advance can fall short of the drawn width, and the title would
    // then be cut with "…" in a chip of exactly its size.
    return int(std::ceil(QFontMetricsF(_titleFont()).horizontalAdvance(text)));
}

QSize VqTabChip::sizeHint() const {
    return QSize(_chromeWidth() + _textWidth(_title), kChipHeight);
}

QSize VqTabChip::minimumSizeHint() const {
    // About six characters stay readable; a shorter title keeps its own width.
    const int readable = _textWidth(QStringLiteral("MMMMM") + QChar(0x2026));
    return QSize(_chromeWidth() + std::min(_textWidth(_title), readable), kChipHeight);
}

QRectF VqTabChip::_textRect() const {
    const QRectF r = _chipRect();
    const int textLeft = kPadLeft + kIconPx + kGap;
    const int textRight = _close ? width() - kClosePx - 9 : width() - 12;
    return QRectF(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());
}

QString VqTabChip::shownTitle() const {
    return QFontMetrics(_titleFont()).elidedText(_title, Qt::ElideRight, int(_textRect().width()));
}

QRectF VqTabChip::_chipRect() const {
    // Web chips sit 2 lower, like browser tabs on the strip's floor.
    const double top = _web ? 3.0 : 1.0;
    return QRectF(0.8, top + 0.8, width() - 1.6, kChipBody - 1.6);
}

void VqTabChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_close) {
        const QRectF r = _chipRect();
        _close->move(width() - kClosePx - 5, int(r.center().y() - kClosePx / 2.0 + 0.5));
    }
}

void VqTabChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = _chipRect();
    const QPainterPath path = _web ? chipPath(r, 12, 2) : chipPath(r, 9, 9);
    QColor fill = _web ? (_selected ? kWebFillSelected : kWebFill) : (_selected ? QColor(Qt::white) : kChipFill);
    if (underMouse() && !_selected) fill = fill.darker(104);
    p.fillPath(path, fill);
    QPen border(_selected ? _color : (_web ? kWebBorder : kChipBorder), _selected ? 1.6 : 1.0);
    p.setPen(border);
    p.drawPath(path);

    const double cy = r.center().y();
    vqDeskIcon(_icon, _color, kIconPx).paint(&p, QRect(kPadLeft, int(cy - kIconPx / 2.0 + 0.5), kIconPx, kIconPx));
    p.setFont(_titleFont());
    p.setPen(_web ? kWebTitle : kChipTitle);
    p.drawText(_textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownTitle());
}

void VqTabChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

VqTabBar::VqTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vqTabBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("vqTabScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->horizontalScrollBar()->setFixedHeight(4);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _strip = new QWidget;
    _strip->setObjectName(QStringLiteral("vqTabStrip"));
    _strip->setAutoFillBackground(false);
    _row = new QHBoxLayout(_strip);
    _row->setContentsMargins(8, 3, 8, 1);
    _row->setSpacing(6);
    _scroll->setWidget(_strip);
    layout->addWidget(_scroll);
    connect(&vqTabs(), &VqTabList::changed, this, &VqTabBar::_scheduleRebuild);
    connect(&vqTabSel(), &VqTabSelection::changed, this, &VqTabBar::_scheduleRebuild);
    // Gone at once when the lock comes; back on the next turn when it goes.
    connect(&AppLockState::instance(), &AppLockState::changed, this, [this](bool locked) {
        if (locked) rebuildNow();
        else _scheduleRebuild();
    });
    rebuildNow();
}

QList<VqTabChip*> VqTabBar::tabChips() const {
    QList<VqTabChip*> out;
    for (const auto& c : _chips)
        if (c) out << c.data();
    return out;
}

VqTabChip* VqTabBar::chip(const QString& tabId) const {
    for (const auto& c : _chips)
        if (c && c->tabId() == tabId) return c;
    return nullptr;
}

void VqTabBar::_scheduleRebuild() {
    if (_queued) return;
    _queued = true;
    QTimer::singleShot(0, this, [this] {
        if (_queued) rebuildNow();
    });
}

void VqTabBar::rebuildNow() {
    _queued = false;
    if (_home) {
        _home->hide();
        _home->deleteLater();
    }
    for (const auto& c : _chips) {
        if (!c) continue;
        c->hide();
        c->deleteLater();
    }
    _chips.clear();
    while (QLayoutItem* item = _row->takeAt(0))
        delete item;

    const QList<VqTab>& tabs = vqTabs().value();
    if (tabs.isEmpty() || appLocked()) {
        // No tabs, or behind the lock: the bar takes no space at all, home chip included.
        setFixedHeight(0);
        hide();
        return;
    }
    setFixedHeight(kHeight);
    show();
    const std::optional<QString>& sel = vqTabSel().value();
    _home = new VqTabChip(QString::fromLatin1(kProductTitle), QStringLiteral("home_outlined"), kHomeColor, false,
                          !sel.has_value(), false, _strip);
    _home->setObjectName(QStringLiteral("vqHomeChip"));
    connect(_home, &VqTabChip::tapped, this, [] { vqTabGoHome(); });
    _row->addWidget(_home);
    for (const VqTab& tab : tabs) {
        auto* c = new VqTabChip(tab.title, tab.icon, tab.color, vqTabIsWeb(tab), sel && *sel == tab.id, true, _strip);
        const QString id = tab.id;
        c->setTabId(id);
        connect(c, &VqTabChip::tapped, this, [id] { vqTabSelect(id); });
        connect(c, &VqTabChip::closeRequested, this, [id] { (void)vqTabClose(id); });
        _row->addWidget(c);
        _chips << c;
    }
    _row->addStretch(1);
}

void VqTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void vqTabGoHome() {
    if (appLocked()) return;
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    if (nav && vqTabSel().value()) {
        keepSelectedTabsPages(nav);
        if (showKeptPages(nav, std::nullopt)) return;
    }
    showHomeScreen();
}

void vqTabSelect(const QString& id) {
    if (appLocked()) return;
    const VqTab* found = vqTabs().find(id);
    if (!found) return;
    const std::function<void()> open = found->open;
    // A tab keeps its pages: another tab's chip leaves them for later; its own chip starts it again.
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    if (nav && vqTabSel().value() != id) {
        keepSelectedTabsPages(nav);
        if (showKeptPages(nav, id)) return;
    }
    vqTabSel().setValue(id);
    if (open) open();
}

QCoro::Task<> vqTabClose(QString id) {
    if (appLocked()) co_return;
    const VqTab* found = vqTabs().find(id);
    if (!found) co_return;
    const VqTab closed = *found;
    if (DeskNavigator* nav = vqDeskNavKey().currentNavigator()) nav->dropParked(id);
    QList<VqTab> rest;
    for (const VqTab& t : vqTabs().value())
        if (t.id != id) rest << t;
    vqTabs().setValue(std::move(rest));
    if (vqTabSel().value() != id) co_return;
    if (vqTabIsWeb(closed)) {
        if (DeskNavigator* nav = vqDeskNavKey().currentNavigator()) {
            try {
                co_await nav->maybePop();
            } catch (const std::exception& e) {
                // The page stays; the selection still moves back.
                debugLog("DESK", QStringLiteral("tab close pop failed: id=%1 error=%2")
                                     .arg(id, QString::fromUtf8(e.what())));
            }
        }
        if (vqTabSel().value() == id) vqTabSel().setValue(closed.returnSel);
        co_return;
    }
    // The scripture tab shows the open book: closing the tab closes it, so the next visit starts
    // at the library rather than on the page that was closed.
    if (closed.id == QLatin1String("scripture"))
        if (Navigator* home = Navigator::current(); home && home->state().openBook) home->closeBook();
    showHomeScreen();
}

} // namespace zelvora
