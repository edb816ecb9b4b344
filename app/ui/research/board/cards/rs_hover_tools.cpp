/*
 * Puts hover tools over cards: a toolbar that copies or opens what an event holds, a single copy
 * button for stories, and a delayed preview window. Each wrapper widget takes its card as a child,
 * stretches it over its whole area and passes on its size hints. Enter and leave events end in
 * _setHover, which builds the floating buttons on the way in and drops them on the way out, so a
 * card at rest carries none. The preview instead watches its child through an event filter and a
 * timer. Copying goes through copyAndTell, which fills the clipboard and then shows a notice.
 */
#include "ui/research/board/cards/rs_hover_tools.h"

#include "services/research/board/place_geocode.h"
#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"
#include "ui/icons/icon_painter.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/source_links.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/board/cards/source_link_chips.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora {
namespace {

// The white floating surface the hover buttons sit on.
class HoverSurface : public QWidget {
  public:
    explicit HoverSurface(QWidget* parent) : QWidget(parent) {
        // The effect draws its shadow from what the widget paints, so the shadow follows the
        // rounded corners. The widget takes ownership of the effect.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 70));
        setGraphicsEffect(shadow);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// `ink` is 0xAARRGGBB and fromRgba keeps its alpha, so the leading FF in the callers' values is
// what makes an icon opaque. The button is also the connection's context object, so the action and
// all it captured go away with the button.
QToolButton* hoverButton(const QString& icon, QRgb ink, const QString& tip, std::function<void()> onTap,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(IconPainter::icon(IconFamily::glyph, icon, QColor::fromRgba(ink), 16));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(24, 24);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

bool isMapsLink(const QString& link) {
    QString host = QUrl(appSettings().mapSiteBase()).host();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    if (host.isEmpty()) host = QStringLiteral("google.com");
    return link.contains(host + QLatin1String("/maps"), Qt::CaseInsensitive);
}

// The clipboard is filled before the notice is tried, so the copy succeeds even when `host` is
// null or hidden and no message can appear.
void copyAndTell(QWidget* host, const QString& text, const QString& message, std::optional<int> ms) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    rsCopiedNotice(host, message, ms);
}

// Lays `child` over the whole widget; the floating tools are placed by their owner.
void fillWith(QWidget* owner, QWidget* child) {
    // setParent hides a widget even if it was visible before, hence the explicit show() at the
    // end. From here on Qt's parent ownership deletes the child with its owner.
    child->setParent(owner);
    child->setGeometry(owner->rect());
    child->show();
}

} // namespace

// A known name wins. Otherwise a path of /a/b/ gives the host followed by " · b", since empty
// segments are skipped and a trailing slash does not count. A link that fails strict parsing or
// has no host comes back unchanged, so the tooltip still shows something.
QString rsHoverShort(const QString& link) {
    if (const auto name = rsLinkName(link)) return *name;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return link;
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? url.host() : url.host() + QStringLiteral(" · ") + parts.last();
}

// Builds the text as a list of lines, where an empty QString stands for a blank line between
// sections. Empty sections add neither heading nor gap. Places have no blank line of their own, so
// they sit directly under the people.
QString rsCardText(const ResearchEvent& e) {
    QStringList lines;
    const QString shown = e.titleShown();
    // A blank display title falls back to the stored one, so the first line is not lost just
    // because the shown form is empty.
    lines << (shown.trimmed().isEmpty() ? e.title : shown);
    lines << rsLabel(e.year, e.mon, e.day) + QStringLiteral(" · ") + rsColLabel(e.track);
    if (const QString note = e.noteShown(); !note.trimmed().isEmpty()) lines << QString() << note.trimmed();
    if (const QString insight = e.insightShown().trimmed(); !insight.isEmpty())
        lines << QString() << QStringLiteral("[") + rsKE(QStringLiteral(u"통찰"), QStringLiteral("Insight")) + QStringLiteral("] ") + insight;
    if (!e.people.isEmpty())
        lines << QString()
              << rsKE(QStringLiteral(u"인물"), QStringLiteral("People")) + QStringLiteral(": ") + e.people.join(QStringLiteral(", "));
    if (!e.places.isEmpty())
        lines << rsKE(QStringLiteral(u"장소"), QStringLiteral("Places")) + QStringLiteral(": ") + e.places.join(QStringLiteral(", "));
    if (!e.sources.isEmpty()) {
        lines << QString() << rsKE(QStringLiteral(u"근거 자료"), QStringLiteral("Sources")) + QStringLiteral(":");
        for (const QString& s : e.sources) lines << QStringLiteral("- ") + s;
    }
    if (!e.links.isEmpty()) {
        lines << QString();
        for (const QString& l : e.links) lines << l;
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Without `ms` the snack bar keeps its default duration. Click handlers pass a QPointer as `host`,
// so null is an expected value here and simply means no message.
void rsCopiedNotice(QWidget* host, const QString& message, std::optional<int> ms) {
    if (!host || !host->isVisible() || !host->window()) return;
    TimedSnackBarOptions options;
    if (ms) options.duration = std::chrono::milliseconds(*ms);
    TimedSnackBar::showIn(host, message, options);
}

// --- hover toolbar -------------------------------------------------------------------------------

RsHoverActions::RsHoverActions(std::shared_ptr<ResearchEvent> event, QWidget* child, QWidget* parent)
    : QWidget(parent), _event(std::move(event)), _child(child) {
    fillWith(this, _child);
    setSizePolicy(_child->sizePolicy());
    setAttribute(Qt::WA_Hover);
}

QSize RsHoverActions::sizeHint() const { return _child->sizeHint(); }
QSize RsHoverActions::minimumSizeHint() const { return _child->minimumSizeHint(); }
// A child with a layout counts as height-for-width even if the layout itself is not.
// heightForWidth then falls through to the child's own answer or to its plain size hint.
bool RsHoverActions::hasHeightForWidth() const { return _child->hasHeightForWidth() || _child->layout(); }
int RsHoverActions::heightForWidth(int width) const {
    if (_child->layout() && _child->layout()->hasHeightForWidth()) return _child->layout()->totalHeightForWidth(width);
    return _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
}

void RsHoverActions::resizeEvent(QResizeEvent*) {
    _child->setGeometry(rect());
    _placeBar();
}

void RsHoverActions::enterEvent(QEnterEvent*) { _setHover(true); }
void RsHoverActions::leaveEvent(QEvent*) { _setHover(false); }

void RsHoverActions::_setHover(bool on) {
    // Without this check a repeated enter would build a second bar over the first and lose track
    // of the old one.
    if (_hover == on) return;
    _hover = on;
    if (on) {
        _buildBar();
    } else if (_bar) {
        // deleteLater leaves a button whose click handler is still running alive until control
        // returns to the event loop. The bar is hidden at once so that it does not linger on
        // screen until then.
        _bar->deleteLater();
        _bar->hide();
        _bar = nullptr;
    }
}

QList<QToolButton*> RsHoverActions::buttons() const {
    return _bar ? _bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly) : QList<QToolButton*>{};
}

// Builds the bar anew on each hover, so the buttons reflect the event's places and links at that
// moment. The bar is a child of the tile, so moving the pointer onto a button does not count as
// leaving the tile.
void RsHoverActions::_buildBar() {
    auto* bar = new HoverSurface(this);
    bar->setObjectName(QStringLiteral("rsHoverBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    const auto ev = _event;
    QPointer<RsHoverActions> self(this);
    row->addWidget(hoverButton(QStringLiteral("content_copy"), 0xFF5E4B8B,
                               rsKE(QStringLiteral(u"이 카드 내용 전체 복사"), QStringLiteral("Copy the whole card")),
                               [self, ev] {
                                   // The lambda shares ownership of the event, and the text is
                                   // composed at the click, so it includes changes made to the
                                   // event since the bar appeared.
                                   copyAndTell(self, rsCardText(*ev),
                                               rsKE(QStringLiteral(u"카드 내용을 복사했습니다"), QStringLiteral("Card copied")),
                                               1400);
                               },
                               bar));
    row->addWidget(hoverButton(QStringLiteral("link"), 0xFF00695C,
                               rsKE(QStringLiteral(u"카드 링크 복사 (Scripture Research 「연결」에 붙여 넣기)"),
                                    QStringLiteral("Copy card link (paste into Scripture Research “Links”)")),
                               [self, ev] {
                                   const QString link = QStringLiteral("qrvcard:") + ev->id;
                                   copyAndTell(self, link,
                                               rsKE(QStringLiteral(u"카드 링크 복사됨"), QStringLiteral("Card link copied")) +
                                                   QStringLiteral(" — ") + link,
                                               std::nullopt);
                               },
                               bar));
    int maps = 0;
    for (const QString& place : _event->places) {
        if (place.trimmed().isEmpty()) continue;
        // At most four map buttons: the fourth place reads 3 and passes, the fifth reads 4 and
        // stops the loop. Blank places are skipped before the count and use up no slot.
        if (maps++ == 4) break;
        row->addWidget(hoverButton(QStringLiteral("map"), 0xFFEF6C00,
                                   place + QStringLiteral(" — ") + rsKE(QStringLiteral(u"지도"), QStringLiteral("Map")),
                                   [self, place] {
                                       // The saved map is looked up at the click, not when the bar
                                       // is built. A place with no entry yields an empty string,
                                       // which rsNamedMap receives together with the place name.
                                       const QString map = researchStore().placeMaps.value(place).trimmed();
                                       rsOpenLink(self, rsNamedMap(place, map));
                                   },
                                   bar));
    }
    int webs = 0;
    for (const QString& link : _event->links) {
        // The "http" prefix lets https through as well and drops links of other kinds, such as
        // qrvcard: ones. Map links are left out too, and six buttons are the limit.
        if (!link.startsWith(QLatin1String("http")) || isMapsLink(link)) continue;
        if (webs++ == 6) break;
        row->addWidget(hoverButton(QStringLiteral("link"), 0xFF1565C0, rsHoverShort(link),
                                   [self, link] { rsOpenLink(self, link); }, bar));
    }
    // _placeBar returns early while _bar is null, so this assignment has to come before that call.
    _bar = bar;
    bar->adjustSize();
    _placeBar();
    bar->show();
    bar->raise();
}

void RsHoverActions::_placeBar() {
    if (!_bar) return;
    // Keeps the bar 4 px from the top and right edges. Two buttons need 2 + 2 × 24 + 2 = 52 px, so
    // on a tile 300 wide the bar starts at x = 300 - 4 - 52 = 244.
    const QSize s = _bar->sizeHint();
    _bar->setGeometry(width() - 4 - s.width(), 4, s.width(), s.height());
}

// --- story copy button ---------------------------------------------------------------------------

RsCopyHover::RsCopyHover(std::function<QString()> copyText, QWidget* child, QWidget* parent)
    : QWidget(parent), _copyText(std::move(copyText)), _child(child) {
    fillWith(this, _child);
    setSizePolicy(_child->sizePolicy());
    setAttribute(Qt::WA_Hover);
}

QSize RsCopyHover::sizeHint() const { return _child->sizeHint(); }
QSize RsCopyHover::minimumSizeHint() const { return _child->minimumSizeHint(); }
bool RsCopyHover::hasHeightForWidth() const { return _child->hasHeightForWidth() || _child->layout(); }
int RsCopyHover::heightForWidth(int width) const {
    if (_child->layout() && _child->layout()->hasHeightForWidth()) return _child->layout()->totalHeightForWidth(width);
    return _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
}

void RsCopyHover::resizeEvent(QResizeEvent*) {
    _child->setGeometry(rect());
    // The button's parent is the floating surface, and it is the surface that has to move; the
    // button keeps its place in the surface's layout.
    if (_button) _button->parentWidget()->move(width() - 4 - _button->parentWidget()->width(), 4);
}

void RsCopyHover::enterEvent(QEnterEvent*) { _setHover(true); }
void RsCopyHover::leaveEvent(QEvent*) { _setHover(false); }

void RsCopyHover::_setHover(bool on) {
    if (_hover == on) return;
    _hover = on;
    if (!on) {
        if (_button) {
            _button->parentWidget()->hide();
            _button->parentWidget()->deleteLater();
        }
        // _button is a plain pointer that does not clear itself when the surface is deleted.
        // resizeEvent and button() rely on it being null whenever no surface shows.
        _button = nullptr;
        return;
    }
    auto* surface = new HoverSurface(this);
    surface->setObjectName(QStringLiteral("rsCopyHoverBar"));
    auto* lay = new QHBoxLayout(surface);
    lay->setContentsMargins(1, 1, 1, 1);
    QPointer<RsCopyHover> self(this);
    _button = hoverButton(QStringLiteral("content_copy"), 0xFF5E4B8B,
                          rsKE(QStringLiteral(u"이 카드 내용 전체 복사"), QStringLiteral("Copy the whole card")),
                          [self] {
                              // Needed because the next line calls a method through `self`;
                              // copyAndTell alone would accept a null host.
                              if (!self) return;
                              copyAndTell(self, self->copyText(),
                                          rsKE(QStringLiteral(u"카드 내용을 복사했습니다"), QStringLiteral("Card copied")), 1400);
                          },
                          surface);
    _button->setFixedSize(26, 26);
    lay->addWidget(_button);
    surface->adjustSize();
    surface->move(width() - 4 - surface->width(), 4);
    surface->show();
    surface->raise();
}

// --- hover preview -------------------------------------------------------------------------------

RsHoverPeek::RsHoverPeek(QWidget* child, std::function<QWidget*()> peek, QWidget* parent)
    : QWidget(parent), _child(child), _peek(std::move(peek)) {
    fillWith(this, _child);
    setSizePolicy(_child->sizePolicy());
    // Enter and leave are watched on the child itself, so this class needs no enter or leave
    // handlers of its own.
    _child->installEventFilter(this);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(kDwellMs);
    connect(_timer, &QTimer::timeout, this, &RsHoverPeek::_open);
}

// The preview is a window without a parent, so Qt would not delete it along with this widget.
RsHoverPeek::~RsHoverPeek() { _hide(); }

QSize RsHoverPeek::sizeHint() const { return _child->sizeHint(); }
QSize RsHoverPeek::minimumSizeHint() const { return _child->minimumSizeHint(); }
void RsHoverPeek::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

bool RsHoverPeek::pending() const { return _timer->isActive(); }

// The events are only observed: the base class result is returned, so a press that closes the
// preview still reaches the child. Closing also cancels a preview that is still waiting to open.
bool RsHoverPeek::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _child) {
        switch (event->type()) {
        case QEvent::Enter: _show(); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide: _hide(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RsHoverPeek::_show() {
    // Starting a running timer restarts it, so the full dwell time counts from the latest enter.
    _timer->start();
}

void RsHoverPeek::_hide() {
    if (_timer) _timer->stop();
    if (_entry) {
        _entry->hide();
        _entry->deleteLater();
    }
    _entry = nullptr;
}

// Works in coordinates relative to the screen, so it also holds on a second monitor whose left
// edge is not 0. The sideways shift assumes the full 300 px width whatever the preview's real
// width: on a screen 1920 wide with the child at 1700, 2000 exceeds 1920, the shift is 1920 - 310
// - 1700 = -90 and the preview starts at 1610.
QPoint RsHoverPeek::placeFor(const QRect& child, const QRect& screen, const QSize& preview, bool below) {
    const int left = child.left() - screen.left();
    const int shift = left + 300 > screen.width() ? screen.width() - 310 - left : 0;
    const int x = child.left() + shift;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the 6 px gap. A
    // child at top 100 and 80 high has bottom 179, so the preview starts at 186. Above, a child at
    // top 700 with a preview 200 high gives 494.
    const int y = below ? child.bottom() + 1 + 6 : child.top() - 6 - preview.height();
    return {x, y};
}

QWidget* rsHoverPreview(QWidget* content, const QRect& card, QScreen* screen) {
    // Falls back to the primary screen and then to a fixed 1280 × 800 area, so the placement below
    // has a rectangle to work with in any case.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    // On a screen 1000 high the limit is 550: a card whose top is at 500 gets its preview below,
    // one at 600 above.
    const bool below = card.top() - area.top() < area.height() * 0.55;
    auto* frame = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("rsHoverPeek"));
    // With the pointer passing through the frame, a preview that ends up under it does not take
    // the hover from the card and so close itself.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of `content`, so deleting the frame deletes the content too.
    scroll->setWidget(content);
    lay->addWidget(scroll);
    const QSize want = content->sizeHint();
    // At most 300 px wide and 60 % of the screen high. The lower bound of 1 covers content without
    // a size hint, which reports -1.
    const QSize size(std::min(300, std::max(1, want.width())), std::min(int(area.height() * 0.6), std::max(1, want.height())));
    frame->resize(size);
    frame->move(RsHoverPeek::placeFor(card, area, size, below));
    frame->show();
    return frame;
}

void RsHoverPeek::_open() {
    // The child may have been hidden during the wait. `_peek` is called after these checks, so
    // preview content is built only when the pointer has stayed for the whole dwell time.
    if (_entry || !_peek || !_child->isVisible()) return;
    _entry = rsHoverPreview(_peek(), QRect(_child->mapToGlobal(QPoint(0, 0)), _child->size()), _child->screen());
    Q_EMIT previewShown();
}

} // namespace zelvora
