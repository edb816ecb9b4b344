/*
 * Shows folders as a cascade of panels: resting on a folder opens its children in a panel beside
 * it, and pressing one hands its id to a callback. FolderCascadeMenuController keeps one panel per
 * depth as children of the host surface, places them, and closes them on a press outside or on
 * Escape. Tiles pass hovers and presses to it, and a single timer decides whether a deeper panel
 * opens or closes. FolderCascadeAnchor and FolderCascadePopupEntry each have a controller and wrap
 * the caller's callbacks so that the menu is closed before they run. Popup entries also share one
 * owner object, so opening one closes the cascade of another.
 */
#include "ui/sidebar/folder_cascade_menu.h"

#include "repositories/library_tree_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

constexpr int kPanelWidth = 380;
// Lower bound of a panel's width; kPanelWidth is the upper one.
constexpr int kPanelMinWidth = 200;
// This and the next value bound the height limit, not the panel: a short list still gives a panel
// lower than 240.
constexpr int kPanelMinHeight = 240;
constexpr int kPanelMaxHeight = 640;
constexpr int kFallbackScreenHeight = 800;
constexpr int kPanelPadding = 4;
constexpr int kIconPx = 18;
constexpr int kTagFontPx = 11;
constexpr int kChevronPx = 16;
constexpr int kSidePadding = 12;
constexpr int kGap = 10;
constexpr qreal kPanelRadius = 8.0;
const QColor kTagColor = palette::kGrey500;

// The mind map folder is left out whatever the spec says; a spec without a filter hides nothing
// else.
bool hidden(const FolderCascadeSpec& spec, const LibraryNode& node) {
    if (node.id == Repo::mindmapsId) return true;
    return spec.isHiddenFolder && spec.isHiddenFolder(node);
}

// Reads the repository on each call, so a panel shows the folders as they were when it was built.
QList<LibraryNode> visibleChildren(const FolderCascadeSpec& spec, const QString& folderId) {
    QList<LibraryNode> out;
    for (const LibraryNode& n : Repo::instance().childrenOf(folderId))
        if (!hidden(spec, n)) out.append(n);
    return out;
}

QString moreLabel() {
    return koOrE("…더 보기(창 열기)", "More… (open window)");
}

FolderCascadeEntry tileFor(const FolderCascadeSpec& spec, const LibraryNode& node) {
    FolderCascadeEntry e;
    const bool current = node.id == spec.currentFolderId;
    // Without a canPickFolder test each folder can be picked.
    e.enabled = spec.canPickFolder ? spec.canPickFolder(node) : true;
    // The key becomes the tile's object name, by which FolderCascadeLevel::tile() finds it.
    e.key = QStringLiteral("fsub-") + node.id;
    e.folderId = node.id;
    e.label = folderCascadeTitle(node);
    if (current) e.tag = L10nService::instance().tr(QStringLiteral("moveCurrent"));
    if (node.id == Repo::trashId) e.icon = QStringLiteral("trash");
    else if (Repo::instance().isPlainFolder(node.id)) e.icon = QStringLiteral("file_folder");
    else e.icon = QStringLiteral("folder");
    // The number is read as 32-bit AARRGGBB, so the alpha byte counts: 0xFF000000 is opaque black,
    // while 0x00000000 would draw nothing.
    e.iconColor = QColor::fromRgba(QRgb(quint32(node.color)));
    // The callback and the id are copied because the entry is kept by its tile and used long after
    // this call has returned.
    const auto pick = spec.onPickFolder;
    const QString id = node.id;
    e.onPress = [pick, id] {
        if (pick) pick(id);
    };
    // Counted after hiding, so a folder whose children are all hidden is a plain row without a
    // chevron. It also means that building a panel reads one level below it.
    if (!visibleChildren(spec, node.id).isEmpty()) {
        e.kind = FolderCascadeEntry::Kind::submenu;
        // The hint is for folders where label and chevron act differently; a disabled folder does
        // the same wherever it is pressed.
        if (e.enabled) e.tooltip = koOrE("누르면 이 폴더에 넣기", "Click to put it in this folder");
    }
    return e;
}

bool rightToLeft(const QWidget* w) {
    // Without a widget the direction of the whole application decides.
    return w ? w->layoutDirection() == Qt::RightToLeft : QGuiApplication::isRightToLeft();
}

} // namespace

// The built-in folders take their names from the translations and ignore the stored titles. Others
// use the title in the language of the interface, or the other one when that is blank: with a
// Korean title of spaces and the English title "Work", the Korean interface shows "Work".
QString folderCascadeTitle(const LibraryNode& node) {
    const auto& l10n = L10nService::instance();
    if (node.id == Repo::inboxId) return l10n.tr(QStringLiteral("folderInbox"));
    if (node.id == Repo::defaultId) return l10n.tr(QStringLiteral("folderMyBooks"));
    if (node.id == Repo::mindmapsId) return l10n.tr(QStringLiteral("folderThoughtMaps"));
    if (node.id == Repo::trashId) return l10n.tr(QStringLiteral("folderTrash"));
    if (node.id == Repo::researchId) return l10n.tr(QStringLiteral("folderResearch"));
    if (koreanUi()) return node.titleKo.trimmed().isEmpty() ? node.titleEn : node.titleKo;
    return node.titleEn.trimmed().isEmpty() ? node.titleKo : node.titleEn;
}

FolderCascadeMenuStyle folderCascadeMenuStyle(const QWidget* context, std::optional<Qt::Alignment> alignment) {
    const QScreen* screen = context ? context->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    const double height = screenHeight > 0 ? screenHeight : kFallbackScreenHeight;
    // Seven tenths of the screen height, held between the two bounds: 800 gives 560, 1080 gives
    // 756 and so 640, and 300 gives 210 and so 240.
    const int maxHeight = std::clamp(int(std::lround(height * 0.7)), kPanelMinHeight, kPanelMaxHeight);
    return {QSize(kPanelWidth, maxHeight), alignment};
}

// Lists the first panel from top to bottom: the row that opens the window, a line, and the root
// folders. The last entry is a placeholder that FolderCascadeLevel replaces with one tile per root
// folder.
QList<FolderCascadeEntry> folderCascadeMenuChildren(const FolderCascadeSpec& spec) {
    FolderCascadeEntry more;
    more.key = QStringLiteral("folderCascadeMore");
    more.label = moreLabel();
    more.icon = QStringLiteral("open_in_new");
    more.textSize = 13;
    const auto onMore = spec.onMoreWindow;
    more.onPress = [onMore] {
        if (onMore) onMore();
    };
    FolderCascadeEntry divider;
    divider.kind = FolderCascadeEntry::Kind::divider;
    divider.key = QStringLiteral("folderCascadeDivider");
    FolderCascadeEntry level;
    level.kind = FolderCascadeEntry::Kind::level;
    level.folderId = Repo::rootId;
    return {more, divider, level};
}

// --- tile -----------------------------------------------------------------------------------------

FolderCascadeTile::FolderCascadeTile(FolderCascadeMenuController* menu, int depth, FolderCascadeEntry entry,
                                     QWidget* parent)
    : QWidget(parent), _menu(menu), _depth(depth), _entry(std::move(entry)) {
    setObjectName(_entry.key);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_entry.label);
    // The timer exists just for entries with a tooltip, which is why the enter and leave handlers
    // test the pointer.
    if (!_entry.tooltip.isEmpty()) {
        _tooltipTimer = new QTimer(this);
        _tooltipTimer->setSingleShot(true);
        _tooltipTimer->setInterval(kTooltipDelayMs);
        connect(_tooltipTimer, &QTimer::timeout, this, [this] {
            // Looks at the hover state once more, so a timeout that comes as the pointer leaves
            // shows nothing.
            if (_hover) QToolTip::showText(mapToGlobal(labelRect().bottomLeft()), _entry.tooltip, this);
        });
    }
}

// The text as painted, cut to the room that labelRect() leaves; the full label stays the
// accessible name.
QString FolderCascadeTile::shownLabel() const {
    QFont f = font();
    f.setPixelSize(int(_entry.textSize));
    const QFontMetrics fm(f);
    const int room = labelRect().width();
    // elidedText measures a pixel wider than horizontalAdvance for some words.
    return fm.horizontalAdvance(_entry.label) <= room ? _entry.label : fm.elidedText(_entry.label, Qt::ElideRight, room);
}

// The label's box is more than a place to paint: on a row with a submenu a press inside it picks
// the folder and a press beside it opens the panel. In a row 300 wide with icon and chevron but no
// tag, the label starts at 12 + 18 + 10 = 40 and may reach 300 - 12 - 22 = 266.
QRect FolderCascadeTile::labelRect() const {
    QFont f = font();
    f.setPixelSize(int(_entry.textSize));
    const int start = kSidePadding + (_entry.icon.isEmpty() ? 0 : kIconPx + kGap);
    int end = width() - kSidePadding - (hasSubmenu() ? kChevronPx + 6 : 0);
    if (!_entry.tag.isEmpty()) {
        QFont tf = font();
        tf.setPixelSize(kTagFontPx);
        // The tag follows the label, so its width and a gap of 6 are taken from the label's room.
        end -= QFontMetrics(tf).horizontalAdvance(_entry.tag) + 6;
    }
    const int natural = QFontMetrics(f).horizontalAdvance(_entry.label);
    // The box is as wide as the text, not as the free room, which leaves the rest of the row for
    // opening the submenu. The inner max keeps the upper bound from going below zero, where
    // std::clamp is undefined.
    const int w = std::clamp(natural, 0, std::min(kLabelMaxWidth, std::max(0, end - start)));
    QRect r(start, 0, w, height());
    // The sums above are done from left to right; the finished box is mirrored once for
    // right-to-left layouts.
    return rightToLeft(this) ? QStyle::visualRect(Qt::RightToLeft, rect(), r) : r;
}

// Adds the same parts that labelRect() takes away, and the two must change together or labels get
// cut at their natural width. A label of 90 with icon and chevron needs 24 + 90 + 28 + 22 = 164,
// which leaves labelRect() exactly 90.
QSize FolderCascadeTile::sizeHint() const {
    QFont f = font();
    f.setPixelSize(int(_entry.textSize));
    int w = kSidePadding * 2 + std::min(kLabelMaxWidth, QFontMetrics(f).horizontalAdvance(_entry.label));
    if (!_entry.icon.isEmpty()) w += kIconPx + kGap;
    if (!_entry.tag.isEmpty()) {
        QFont tf = font();
        tf.setPixelSize(kTagFontPx);
        w += QFontMetrics(tf).horizontalAdvance(_entry.tag) + 6;
    }
    if (hasSubmenu()) w += kChevronPx + 6;
    return {w, kHeight};
}

void FolderCascadeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = rightToLeft(this);
    // A folder that cannot be picked still lights up when it has children, because a press opens
    // them.
    const bool clickable = _entry.enabled || hasSubmenu();
    if (_hover && clickable) {
        QColor hl = palette().color(QPalette::Highlight);
        hl.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(hl);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
    }
    const auto mirrored = [&](QRect r) { return rtl ? QStyle::visualRect(Qt::RightToLeft, rect(), r) : r; };
    if (!_entry.icon.isEmpty()) {
        QColor c = _entry.iconColor.isValid() ? _entry.iconColor : palette().color(QPalette::WindowText);
        const QRect box = mirrored(QRect(kSidePadding, (height() - kIconPx) / 2, kIconPx, kIconPx));
        // Just the icon is faded through opacity, which is set back before the text is drawn.
        p.setOpacity(_entry.enabled ? 1.0 : 0.4);
        IconPainter::icon(IconFamily::compact, _entry.icon, c, kIconPx).paint(&p, box);
        p.setOpacity(1.0);
    }
    QFont f = font();
    f.setPixelSize(int(_entry.textSize));
    p.setFont(f);
    // The widget itself stays enabled so that it keeps getting hover and presses, so the disabled
    // colour has to be asked for by its group.
    p.setPen(_entry.enabled ? palette().color(QPalette::WindowText)
                            : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QRect label = labelRect();
    const QString text = shownLabel();
    p.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
    if (!_entry.tag.isEmpty()) {
        QFont tf = font();
        tf.setPixelSize(kTagFontPx);
        p.setFont(tf);
        p.setPen(kTagColor);
        const int tw = QFontMetrics(tf).horizontalAdvance(_entry.tag);
        // QRect::right() is the last pixel inside the box, so adding 7 leaves the same gap of 6 as
        // the mirrored case.
        const QRect tag = rtl ? QRect(label.left() - 6 - tw, 0, tw, height()) : QRect(label.right() + 7, 0, tw, height());
        p.drawText(tag, Qt::AlignVCenter, _entry.tag);
    }
    if (hasSubmenu()) {
        // The chevron's box is mirrored but its picture is not, hence the other icon for
        // right-to-left.
        const QRect box = mirrored(QRect(width() - kSidePadding - kChevronPx, (height() - kChevronPx) / 2,
                                         kChevronPx, kChevronPx));
        IconPainter::icon(IconFamily::compact,
                          rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                          palette().color(QPalette::WindowText), kChevronPx)
            .paint(&p, box);
    }
}

void FolderCascadeTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hover = true;
    update();
    // The controller delays its reaction, so brushing over a row does not open its panel.
    if (_menu) _menu->hoverTile(this, _depth);
    if (_tooltipTimer) _tooltipTimer->start();
}

void FolderCascadeTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hover = false;
    update();
    if (_menu) _menu->unhoverTile(this);
    if (_tooltipTimer) {
        // Stopping the timer covers a tip that was still to come, hiding the text one that is
        // already shown.
        _tooltipTimer->stop();
        QToolTip::hideText();
    }
}

void FolderCascadeTile::mousePressEvent(QMouseEvent* event) {
    // Keeps the press from reaching the page under the panel.
    event->accept();
}

void FolderCascadeTile::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // Letting go outside the row therefore cancels the press.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_menu) return;
    if (hasSubmenu()) {
        // The label of a folder that can be picked picks it. The rest of the row, or the whole row
        // of a disabled folder, opens the submenu at once, without the hover delay.
        if (_entry.enabled && labelRect().contains(event->position().toPoint())) _menu->press(_entry);
        else _menu->openSubmenu(this, _depth, _entry.folderId);
        return;
    }
    if (_entry.enabled) _menu->press(_entry);
}

// --- panel ----------------------------------------------------------------------------------------

FolderCascadeLevel::FolderCascadeLevel(FolderCascadeMenuController* menu, int depth, const QString& parentId,
                                       const QList<FolderCascadeEntry>& entries, QWidget* parent)
    : QFrame(parent), _menu(menu), _depth(depth), _parentId(parentId) {
    setObjectName(QStringLiteral("folderCascadeLevel"));
    // The panel draws its own rounded box in paintEvent().
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("folderCascadeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Labels that are too long are elided, so there is nothing to scroll to sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(scroll);
    // Kept for naturalSize(), which needs the size of the rows and not that of the scroll area
    // around them.
    _column = column;
    column->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const FolderCascadeEntry& e : entries) {
        if (e.kind == FolderCascadeEntry::Kind::divider) {
            auto* line = new QFrame(column);
            line->setObjectName(e.key);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.35);"));
            rows->addWidget(line);
        } else if (e.kind == FolderCascadeEntry::Kind::level && menu) {
            // The placeholder turns into one tile per visible child of its folder. It needs the
            // controller, whose spec holds the filters and callbacks.
            for (const FolderCascadeEntry& tile : entriesFor(menu->spec(), e.folderId))
                rows->addWidget(new FolderCascadeTile(menu, depth, tile, column));
        } else {
            rows->addWidget(new FolderCascadeTile(menu, depth, e, column));
        }
    }
    // Takes up spare height, so the rows stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll);
}

FolderCascadeLevel::~FolderCascadeLevel() {
    // Tells the listener that the pointer is gone, so a popup entry that counts hovered panels
    // does not count a deleted one.
    _setHovered(false);
}

// The result has at least one entry: a folder without visible children gives a disabled "(no
// folders)" row, so a panel is not blank.
QList<FolderCascadeEntry> FolderCascadeLevel::entriesFor(const FolderCascadeSpec& spec, const QString& parentId) {
    QList<FolderCascadeEntry> out;
    for (const LibraryNode& n : visibleChildren(spec, parentId))
        out.append(tileFor(spec, n));
    if (out.isEmpty()) {
        FolderCascadeEntry none;
        none.key = QStringLiteral("folderCascadeNone");
        none.label = koOrE("(폴더 없음)", "(no folders)");
        none.enabled = false;
        out.append(none);
    }
    return out;
}

// The size at which no row is cut, before limits: rows of 164 by 300 give 172 by 308 with the
// padding on both sides. _addPanel() compares its final height with this to see whether the panel
// scrolls.
QSize FolderCascadeLevel::naturalSize() const {
    const QSize content = _column ? _column->sizeHint() : QSize();
    return content + QSize(2 * kPanelPadding, 2 * kPanelPadding);
}

QList<FolderCascadeTile*> FolderCascadeLevel::tiles() const {
    return findChildren<FolderCascadeTile*>();
}

// Null when no tile has that key, for instance when the folder is hidden.
FolderCascadeTile* FolderCascadeLevel::tile(const QString& key) const {
    return findChild<FolderCascadeTile*>(key);
}

void FolderCascadeLevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the pen, one pixel wide, lies on whole pixels and the
    // border is not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(box, kPanelRadius, kPanelRadius);
}

void FolderCascadeLevel::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    _setHovered(true);
}

void FolderCascadeLevel::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    _setHovered(false);
}

void FolderCascadeLevel::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // A panel that goes away under the pointer no longer holds it.
    _setHovered(false);
}

void FolderCascadeLevel::_setHovered(bool hovered) {
    // Reports changes alone. Leaving a panel and then hiding it gives one "not hovered", which
    // keeps the count in FolderCascadePopupEntry balanced.
    if (_hovered == hovered) return;
    _hovered = hovered;
    if (_menu && _menu->spec().onHoverPanel) _menu->spec().onHoverPanel(hovered);
}

// --- controller -----------------------------------------------------------------------------------

FolderCascadeMenuController::FolderCascadeMenuController(QObject* parent) : QObject(parent) {
    // One timer serves both opening and closing; _pendingTile decides which it is when the time is
    // up.
    _submenuTimer = new QTimer(this);
    _submenuTimer->setSingleShot(true);
    _submenuTimer->setInterval(kSubmenuDelayMs);
    connect(_submenuTimer, &QTimer::timeout, this, [this] {
        // With a tile pending its folder opens. Without one the pointer rests on an entry that has
        // no children, and the panels deeper than that entry close.
        if (_pendingTile) openSubmenu(_pendingTile, _pendingDepth, _pendingTile->entry().folderId);
        else _closeFrom(_pendingDepth + 1);
    });
}

// The filter goes first, so no event reaches a controller that is half gone. A panel that the
// window has deleted already is null in the list, and deleting null does nothing.
FolderCascadeMenuController::~FolderCascadeMenuController() {
    if (_filtering) qApp->removeEventFilter(this);
    // Whoever listens to the panels may be going away with this controller.
    _spec = {};
    // Panels belong to the window; without their controller they are only in the way.
    for (const QPointer<FolderCascadeLevel>& panel : std::as_const(_panels))
        delete panel.data();
}

QList<FolderCascadeLevel*> FolderCascadeMenuController::panels() const {
    // Panels that are gone are left out, so a position in this list is not a depth once that has
    // happened.
    QList<FolderCascadeLevel*> out;
    for (const QPointer<FolderCascadeLevel>& p : _panels)
        if (p) out.append(p);
    return out;
}

void FolderCascadeMenuController::open(QWidget* anchor, const FolderCascadeSpec& spec,
                                       const FolderCascadeMenuStyle& style, const QList<FolderCascadeEntry>& entries,
                                       QPoint offset) {
    // Opening again starts from nothing: an open menu first reports closed and then open.
    close();
    if (!anchor) return;
    _host = SnackBarHost::surfaceFor(anchor);
    // Without a surface to hold the panels nothing opens and no signal is sent.
    if (!_host) return;
    _anchor = anchor;
    _spec = spec;
    _style = style;
    // The panel is built before the position is worked out, because the placing needs its size.
    FolderCascadeLevel* panel = _addPanel(0, Repo::rootId, entries);
    // The anchor's box in the host's coordinates, in which the panels are placed as well.
    const QRect a(anchor->mapTo(_host, QPoint(0, 0)), anchor->size());
    const bool rtl = rightToLeft(anchor);
    const QSize s = panel->size();
    QPoint at;
    // With a top alignment the panel stands beside the anchor, as for a row in a menu; otherwise
    // it hangs below, as for a button.
    if (style.alignment && (*style.alignment & Qt::AlignTop)) {
        // For an anchor at 260 with width 100 the panel starts at 360. If it is 250 wide in a host
        // of 500 it would end at 610, so it goes to the other side, at 260 - 250 = 10.
        at = QPoint(rtl ? a.left() - s.width() : a.right() + 1, a.top());
        // Beside the anchor on whichever side has room, never over it.
        if (at.x() < 0 || at.x() + s.width() > _host->width())
            at.setX(rtl ? a.right() + 1 : a.left() - s.width());
    } else {
        at = QPoint(rtl ? a.right() + 1 - s.width() : a.left(), a.bottom() + 1);
        // Goes above the anchor when it does not fit below. If it does not fit there either, the
        // clamp further down moves it into the host.
        if (at.y() + s.height() > _host->height()) at.setY(a.top() - s.height());
    }
    // The offset is added before the clamp, so it cannot push the panel out of the host.
    at += offset;
    // The inner max keeps the bounds in order when the panel is wider than the host; the panel
    // then starts at the left edge.
    at.setX(std::clamp(at.x(), 0, std::max(0, _host->width() - s.width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, _host->height() - s.height())));
    panel->move(at);
    // Installed on the application because a press that should close the menu can land on a widget
    // that knows nothing of it.
    if (!_filtering) {
        qApp->installEventFilter(this);
        _filtering = true;
    }
    anchor->installEventFilter(this);
    // Sent last, with the panel placed and the filters in, so a listener finds the menu complete.
    Q_EMIT openChanged(true);
}

FolderCascadeLevel* FolderCascadeMenuController::_addPanel(int depth, const QString& parentId,
                                                           const QList<FolderCascadeEntry>& entries) {
    // The new panel's place in _panels must equal its depth. Both callers make sure of it by
    // closing from that depth on before they come here.
    auto* panel = new FolderCascadeLevel(this, depth, parentId, entries, _host);
    panel->setMaximumSize(_style.maximumSize);
    const QSize natural = panel->naturalSize();
    // The smallest of three heights wins: the rows' own, the style's limit and the host's.
    int height = std::min(natural.height(), _style.maximumSize.height());
    if (_host) height = std::min(height, std::max(0, _host->height()));
    // A panel that scrolls needs room for its bar.
    const int bar = height < natural.height() ? panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The bar's width is added before the limits: a natural 172 becomes 200, and 372 with a bar of
    // 14 becomes 386 and is cut to 380.
    const int width = std::clamp(natural.width() + bar, kPanelMinWidth, _style.maximumSize.width());
    panel->resize(width, height);
    panel->show();
    panel->raise();
    _panels.append(panel);
    return panel;
}

void FolderCascadeMenuController::openSubmenu(FolderCascadeTile* tile, int depth, const QString& folderId) {
    // A press can open a submenu while the hover timer still runs; stopping it keeps the timer
    // from acting a second time.
    _submenuTimer->stop();
    _pendingTile = nullptr;
    if (!tile || !_host || depth < 0 || depth >= _panels.size() || !_panels[depth]) return;
    // The panel of this folder is open already. It is kept as it is, with its scroll position, and
    // just the panels beyond it close.
    if (_panels.size() > depth + 1 && _panels[depth + 1] && _panels[depth + 1]->parentId() == folderId) {
        _closeFrom(depth + 2);
        return;
    }
    // Takes away the panel of a sibling folder and what hangs on it, which frees the place for the
    // new one.
    _closeFrom(depth + 1);
    FolderCascadeLevel* panel = _addPanel(depth + 1, folderId, FolderCascadeLevel::entriesFor(_spec, folderId));
    FolderCascadeLevel* from = _panels[depth];
    const QRect p = from->geometry();
    const QRect t(tile->mapTo(_host, QPoint(0, 0)), tile->size());
    const QSize s = panel->size();
    const bool rtl = rightToLeft(tile);
    int x = rtl ? p.left() - s.width() : p.right() + 1;
    // Goes to the other side of the parent panel when there is no room; the clamp below then
    // decides if neither side fits, and the panels may overlap.
    if (x < 0 || x + s.width() > _host->width()) x = rtl ? p.right() + 1 : p.left() - s.width();
    x = std::clamp(x, 0, std::max(0, _host->width() - s.width()));
    // Raised by the padding so that the first row is level with the tile: a tile at 100 puts the
    // panel at 96 and its first row at 100.
    const int y = std::clamp(t.top() - kPanelPadding, 0, std::max(0, _host->height() - s.height()));
    panel->move(x, y);
}

void FolderCascadeMenuController::hoverTile(FolderCascadeTile* tile, int depth) {
    // A tile without a submenu clears the pending one, which turns the timeout into a close.
    _pendingTile = tile && tile->hasSubmenu() ? tile : nullptr;
    _pendingDepth = depth;
    // Resting on a folder opens its panel; resting on another entry closes the deeper ones.
    const bool deeperOpen = _panels.size() > depth + 1;
    // Starting a running timer begins its delay anew, so moving quickly down a list opens nothing
    // until the pointer rests.
    if (_pendingTile || deeperOpen) _submenuTimer->start();
}

void FolderCascadeMenuController::unhoverTile(FolderCascadeTile* tile) {
    // Just the tile that is waiting may cancel. Leaving a row without children lets the timer run
    // on, so the deeper panels still close.
    if (_pendingTile == tile) {
        _pendingTile = nullptr;
        _submenuTimer->stop();
    }
}

void FolderCascadeMenuController::press(const FolderCascadeEntry& entry) {
    // A copy: the action closes the panels that hold the entry.
    const auto action = entry.onPress;
    if (action) action();
}

void FolderCascadeMenuController::close() {
    _submenuTimer->stop();
    _pendingTile = nullptr;
    // Read before the panels go, so closing a menu that is not open sends no signal.
    const bool wasOpen = isOpen();
    _closeFrom(0);
    if (_filtering) {
        qApp->removeEventFilter(this);
        _filtering = false;
    }
    if (_anchor) _anchor->removeEventFilter(this);
    if (wasOpen) Q_EMIT openChanged(false);
}

void FolderCascadeMenuController::_closeFrom(int depth) {
    depth = std::max(0, depth);
    while (_panels.size() > depth) {
        // Taken out of the list before it is hidden: hiding reports the lost hover to a listener,
        // which then no longer finds this panel among the open ones. The deepest panel goes first.
        QPointer<FolderCascadeLevel> panel = _panels.takeLast();
        if (!panel) continue;
        // Closing may run inside a tile's own event: the panel goes on a later turn.
        panel->hide();
        panel->deleteLater();
    }
}

bool FolderCascadeMenuController::_insideCascade(QPoint global) const {
    // By place, not by receiver: a press that a widget ignores travels on to its parents.
    const auto covers = [&](const QWidget* w) {
        return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
    };
    // The anchor counts as inside. Otherwise a press on it would close the menu, and the click
    // that follows would find it closed and open it again.
    if (covers(_anchor)) return true;
    for (const QPointer<FolderCascadeLevel>& p : _panels)
        if (covers(p)) return true;
    return false;
}

bool FolderCascadeMenuController::eventFilter(QObject* watched, QEvent* event) {
    // The panels belong to the host and not to the anchor, so they would stay on screen when the
    // anchor is hidden.
    if (watched == _anchor && event->type() == QEvent::Hide) {
        close();
        return false;
    }
    // The filter sees the events of all objects in the application, windows included; just those
    // sent to widgets count here.
    if (!isOpen() || !watched->isWidgetType()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // The press is not consumed: it closes the menu and still reaches what lies under the
        // pointer.
        if (!_insideCascade(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) close();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        // Escape is consumed, so it closes the menu and not also the dialog or page below.
        return true;
    }
    return false;
}

// --- anchor ---------------------------------------------------------------------------------------

FolderCascadeAnchor::FolderCascadeAnchor(FolderCascadeSpec spec, bool enabled, Builder builder, QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _enabled(enabled), _builder(std::move(builder)) {
    setObjectName(QStringLiteral("folderCascadeAnchor"));
    _menu = new FolderCascadeMenuController(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Last, because it puts the control into the layout made above.
    _build();
}

void FolderCascadeAnchor::setAnchorEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    // Closed before the rebuild, so a disabled anchor has no open menu left.
    if (!enabled) _menu->close();
    _build();
}

// Makes the control anew on each change, since the builder learns whether the anchor is enabled
// just through the callback it is given.
void FolderCascadeAnchor::_build() {
    delete _control;
    _control = nullptr;
    if (!_builder) return;
    // Left empty for a disabled anchor, so a builder has to accept an empty function.
    std::function<void()> onPressed;
    if (_enabled) onPressed = [this] { toggle(); };
    _control = _builder(this, std::move(onPressed));
    if (_control) layout()->addWidget(_control);
}

FolderCascadeSpec FolderCascadeAnchor::_wrapped() {
    FolderCascadeSpec spec = _spec;
    // Held weakly because the wrapped callbacks are copied into entries and may be called when the
    // controller is gone; the caller's own callback still runs then.
    QPointer<FolderCascadeMenuController> menu = _menu;
    const auto pick = _spec.onPickFolder;
    spec.onPickFolder = [menu, pick](const QString& id) {
        if (menu && menu->isOpen()) menu->close();
        if (pick) pick(id);
    };
    const auto more = _spec.onMoreWindow;
    spec.onMoreWindow = [menu, more] {
        if (menu && menu->isOpen()) menu->close();
        if (more) more();
    };
    return spec;
}

void FolderCascadeAnchor::toggle() {
    // Closing comes before the test for enabled, so an open menu can be closed in either state.
    if (_menu->isOpen()) {
        _menu->close();
        return;
    }
    if (!_enabled) return;
    // The same wrapped spec has to go to both calls below: the first row takes its callback from
    // the entries, the folder tiles take theirs from the controller's spec.
    const FolderCascadeSpec spec = _wrapped();
    _menu->open(this, spec, folderCascadeMenuStyle(this), folderCascadeMenuChildren(spec));
}

// --- popup entry ----------------------------------------------------------------------------------

void FolderCascadeOpenOwner::setValue(FolderCascadePopupEntry* entry) {
    // Setting the same entry again sends nothing, so moving back onto the open entry does not stir
    // the others.
    if (_entry == entry) return;
    // Stored before the signal, because the listeners compare themselves with value().
    _entry = entry;
    Q_EMIT changed();
}

FolderCascadeOpenOwner& folderCascadeOpenOwner() {
    // One object for the whole process, so entries in different menus also take turns.
    static FolderCascadeOpenOwner owner;
    return owner;
}

FolderCascadePopupEntry::FolderCascadePopupEntry(const QString& icon, const QColor& iconColor, const QString& label,
                                                 FolderCascadeSpec spec, bool enabled, int height, QWidget* parent)
    : QWidget(parent), _icon(icon), _iconColor(iconColor), _label(label), _spec(std::move(spec)), _enabled(enabled),
      _height(height) {
    setObjectName(QStringLiteral("folderCascadePopupEntry"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(height);
    setAccessibleName(label);
    _menu = new FolderCascadeMenuController(this);
    _closeTimer = new QTimer(this);
    _closeTimer->setSingleShot(true);
    _closeTimer->setInterval(kCloseDelayMs);
    connect(_closeTimer, &QTimer::timeout, this, [this] {
        // Checked when the time is up, not when it starts: the pointer may have come back to the
        // entry or reached a panel meanwhile. With a hovered panel the count is above zero and the
        // menu stays.
        if (_menu->isOpen() && isVisible() && !_pointerOnEntry && _hoveredPanels == 0) _menu->close();
    });
}

FolderCascadePopupEntry::~FolderCascadePopupEntry() {
    // Set first, because closing the menu below makes a hovered panel report that the pointer
    // left, which would start the close timer again.
    _dying = true;
    _closeTimer->stop();
    // Cut before the owner is cleared, so this entry does not get the signal that it causes
    // itself.
    disconnect(_ownerConnection);
    // Just the current owner clears the value; otherwise a dying entry would close the cascade of
    // the one that took over.
    if (folderCascadeOpenOwner().value() == this) folderCascadeOpenOwner().setValue(nullptr);
    _menu->close();
}

bool FolderCascadePopupEntry::closeScheduled() const {
    return _closeTimer->isActive();
}

QSize FolderCascadePopupEntry::sizeHint() const {
    QFont f = font();
    f.setPixelSize(13);
    // The fixed parts come to 82, so a label of 100 gives 182, and 360 is the limit. The painting
    // leaves the label the width less 78, here 104, so it is not cut below that limit.
    return {std::min(360, 16 + 14 + 12 + QFontMetrics(f).horizontalAdvance(_label) + 12 + 16 + 12), _height};
}

void FolderCascadePopupEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = rightToLeft(this);
    const QColor faint(0, 0, 0, 97);
    // The row stays lit while its cascade is open, also when the pointer has moved on into a
    // panel.
    if (_enabled && (_pointerOnEntry || _menu->isOpen())) {
        QColor hl = palette().color(QPalette::Highlight);
        hl.setAlphaF(0.10f);
        p.fillRect(rect(), hl);
    }
    const auto mirrored = [&](QRect r) { return rtl ? QStyle::visualRect(Qt::RightToLeft, rect(), r) : r; };
    IconPainter::icon(IconFamily::compact, _icon, _enabled ? _iconColor : faint, 14)
        .paint(&p, mirrored(QRect(16, (height() - 14) / 2, 14, 14)));
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(_enabled ? palette().color(QPalette::WindowText) : faint);
    const QRect label = mirrored(QRect(16 + 14 + 12, 0, std::max(0, width() - (16 + 14 + 12) - 16 - 12 - 8), height()));
    p.drawText(label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(_label, Qt::ElideRight, label.width()));
    IconPainter::icon(IconFamily::compact,
                      rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                      _enabled ? palette().color(QPalette::WindowText) : faint, 16)
        .paint(&p, mirrored(QRect(width() - 12 - 16, (height() - 16) / 2, 16, 16)));
}

void FolderCascadePopupEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A popup can be shown again with the same entry; connecting once keeps _ownerChanged() from
    // running twice per change.
    if (_listening) return;
    _listening = true;
    _ownerConnection =
        connect(&folderCascadeOpenOwner(), &FolderCascadeOpenOwner::changed, this, &FolderCascadePopupEntry::_ownerChanged);
}

void FolderCascadePopupEntry::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _pointerOnEntry = true;
    update();
    // Opens at once on entering; the delays apply to closing and to the deeper panels.
    _open();
}

void FolderCascadePopupEntry::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _pointerOnEntry = false;
    update();
    // The pointer needs time to get from the row to the panel, so leaving just starts the timer.
    _scheduleClose();
}

void FolderCascadePopupEntry::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void FolderCascadePopupEntry::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!_enabled || event->button() != Qt::LeftButton) return;
    // Entering the row has usually opened the cascade already, so the first click closes it and
    // the next one opens it.
    if (_menu->isOpen()) _menu->close();
    else _open();
    update();
}

void FolderCascadePopupEntry::_open() {
    // Entering the row again cancels a close that is under way, even when the menu is still open
    // and nothing else is done.
    _closeTimer->stop();
    if (!_enabled) return;
    // Taken before the menu opens, so the cascade of the former owner is closed by the time this
    // one appears.
    folderCascadeOpenOwner().setValue(this);
    if (_menu->isOpen()) return;
    FolderCascadeSpec spec = _spec;
    QPointer<FolderCascadePopupEntry> self(this);
    const auto pick = _spec.onPickFolder;
    spec.onPickFolder = [self, pick](const QString& id) {
        // A cascade callback goes through _finish(), which also closes the popup around this
        // entry. The weak pointer drops the call when the entry is gone.
        if (self) self->_finish([pick, id] {
            if (pick) pick(id);
        });
    };
    const auto more = _spec.onMoreWindow;
    spec.onMoreWindow = [self, more] {
        if (self) self->_finish([more] {
            if (more) more();
        });
    };
    // Lets the entry count the panels under the pointer, which _closeTimer needs to know.
    spec.onHoverPanel = [self](bool hovered) {
        if (self) self->_onPanelHover(hovered);
    };
    // The top alignment places the panel beside the row. The offset lifts it 8 above the row's top
    // edge, so its first tile, 4 inside the panel, starts 4 above the row.
    _menu->open(this, spec, folderCascadeMenuStyle(this, Qt::AlignTop | Qt::AlignRight), folderCascadeMenuChildren(spec),
                QPoint(0, -8));
    update();
}

void FolderCascadePopupEntry::_scheduleClose() {
    if (_dying) return;
    _closeTimer->stop();
    _closeTimer->start();
}

void FolderCascadePopupEntry::_onPanelHover(bool hovered) {
    if (_dying) return;
    // Counted, not stored as a flag: between two panels the enter of one may come before the leave
    // of the other. The floor of zero keeps an unmatched leave from blocking later counts.
    _hoveredPanels = std::max(0, _hoveredPanels + (hovered ? 1 : -1));
    if (hovered) _closeTimer->stop();
    else _scheduleClose();
}

void FolderCascadePopupEntry::_finish(const std::function<void()>& action) {
    // A copy: closing the popup menu deletes this entry later.
    const std::function<void()> run = action;
    if (_menu->isOpen()) _menu->close();
    // An entry that is no longer visible has no popup left to close.
    if (isVisible()) {
        // When no overlay takes the call, the entry sits in an ordinary menu: the nearest QMenu
        // above it is closed.
        if (!ModalOverlay::finishFrom(this, {})) {
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    menu->close();
                    break;
                }
        }
    }
    // Last, when cascade and popup are closed, so a dialog opened by the action does not appear
    // beneath them. It uses the local copy and no member.
    if (run) run();
}

void FolderCascadePopupEntry::_ownerChanged() {
    // Another entry took over or the owner was cleared; the repaint after closing removes the
    // highlight that went with the open menu.
    if (folderCascadeOpenOwner().value() != this && _menu->isOpen()) {
        _menu->close();
        update();
    }
}

} // namespace zelvora
