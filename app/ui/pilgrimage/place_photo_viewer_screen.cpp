/*
 * Shows the pictures of a list of places one at a time, with a strip naming the current one. The
 * photo list handed to the base class has one item for each place in the same order, so one index
 * serves the pager, the strip, openPlace and the side list. _refresh writes the title and strip
 * for the current index. _showList opens a drawer whose rows finish with their index, and the
 * pager then jumps there.
 */
#include "ui/pilgrimage/place_photo_viewer_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/pil_dark_bar.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/pil_tap_frame.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/theme/palette.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString ppName(const HolyPlace& p) {
    return _journalKo() ? p.nameKo : p.nameEn;
}

} // namespace

// The loop reads _places, because `places` has been moved from by then.
PlacePhotoViewerScreen::PlacePhotoViewerScreen(QList<HolyPlace> places, int index, QWidget* parent)
    : PilPhotoScreen(QStringLiteral("placePhotoViewer"), Chrome{}, parent), _places(std::move(places)) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    QList<PilPhoto> items;
    for (const HolyPlace& p : _places) {
        const std::optional<QString> file = p.cover.isEmpty() ? std::nullopt : store.fileIn(p.cover);
        // A place always adds an item, with the built-in photo standing in when its cover is
        // absent or its file is gone. Skipping one would shift every later index against _places.
        items << (file && QFileInfo(*file).isFile() ? PilPhoto{*file, false} : PilPhoto{p.photoAsset(), true});
    }
    // The connection needs addAction to return a QToolButton; with another widget the cast gives
    // null and the list button would do nothing.
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("photoViewerList"), QStringLiteral("view_list"), _t("목록", "List"))),
            &QToolButton::clicked, this, [this] { (void)_showList(); });
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("photoViewerStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#photoViewerStrip { background: rgba(0,0,0,138); }"));
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(14, 10, 14, 10);
    auto* texts = new QVBoxLayout;
    _name = pilLabel(QString(), strip, 1.15, true, Qt::white);
    _name->setObjectName(QStringLiteral("photoViewerName"));
    _city = pilLabel(QString(), strip, 0.9, false, QColor(255, 255, 255, 178));
    texts->addWidget(_name);
    texts->addWidget(_city);
    h->addLayout(texts, 1);
    auto* open = new QPushButton(_t("장소 열기", "Open"), strip);
    open->setObjectName(QStringLiteral("photoViewerOpen"));
    open->setStyleSheet(QStringLiteral("QPushButton { background: #00897B; color: white; border-radius: 16px; padding: 6px 14px; }"));
    connect(open, &QPushButton::clicked, this, &PlacePhotoViewerScreen::openPlace);
    h->addWidget(open);
    _column->addWidget(strip);
    // This comes last, when the labels that _refresh fills exist. A negative index, such as the -1
    // of a failed search, opens the first place.
    setPhotos(items, std::max(0, index));
}

QWidget* PlacePhotoViewerScreen::page(QList<HolyPlace> places, int index) {
    auto* screen = new PlacePhotoViewerScreen(std::move(places), index);
    // The swipe handler is kept by the wrapper's options, not by the screen, so it holds a
    // QPointer and does nothing once the screen is gone.
    QPointer<PlacePhotoViewerScreen> s(screen);
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.rightEdgeWidth = 28;
    options.minDistance = 80;
    options.onRightEdgeSwipe = [s] {
        if (s) (void)s->_showList();
    };
    return new EdgeSwipeBack(screen, options);
}

// The count in the title starts at 1: index 2 of 9 places reads "3 / 9". The title is set before
// the range test, so it changes even when there is no place to name; the labels are touched only
// for a valid index.
void PlacePhotoViewerScreen::_refresh() {
    const int i = current();
    _bar->setTitle(QStringLiteral("%1 / %2").arg(i + 1).arg(_places.size()));
    if (i < 0 || i >= _places.size()) return;
    _name->setText(ppName(_places[i]));
    _city->setText(_places[i].cityShown());
    _city->setVisible(!_places[i].cityShown().isEmpty());
}

// The place's page is pushed on top and its result is not awaited, so the viewer stays beneath it
// at the same photo.
void PlacePhotoViewerScreen::openPlace() {
    const int i = current();
    if (i < 0 || i >= _places.size()) return;
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->push(HolyPlaceScreen::page(_places[i]));
}

QCoro::Task<> PlacePhotoViewerScreen::_showList() {
    QPointer<PlacePhotoViewerScreen> self(this);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("photoViewerListPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#photoViewerListPanel { background: white; }"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 10, 0, 0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(14, 0, 8, 0);
    head->addWidget(pilLabel(_t("순례 목록", "Places"), panel, 1.15, true, QColor(0x26, 0x3A, 0x44)), 1);
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("photoViewerListClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x6B, 0x85, 0x90), 20));
    // Closing hands back an invalid QVariant, which the end of this method takes as no choice.
    connect(close, &QToolButton::clicked, panel, [panel] { ModalOverlay::finishFrom(panel, QVariant()); });
    head->addWidget(close);
    col->addLayout(head);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < _places.size(); ++i) {
        auto* r = new PilTapFrame(rows);
        r->setObjectName(QStringLiteral("photoViewerListRow"));
        r->setProperty("selected", i == _i());
        r->setStyleSheet(i == _i() ? QStringLiteral("#photoViewerListRow { background: #E6F0F2; border-bottom: 1px solid #E3E8EA; }")
                                   : QStringLiteral("#photoViewerListRow { border-bottom: 1px solid #E3E8EA; }"));
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(12, 6, 12, 6);
        QWidget* photo = _placePhoto(_places[i], 44, PlacePhoto::Fit::cover, r);
        photo->setFixedWidth(56);
        // The photo and the labels let mouse events through, so a tap anywhere on the row reaches
        // its frame and onTap.
        photo->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(photo);
        auto* texts = new QVBoxLayout;
        auto* name = pilLabel(ppName(_places[i]), r, 1.0, true, QColor(0x22, 0x33, 0x3A), true);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Room for two lines of the name plus 2 pixels: 38 with a line of 18. A longer name is cut
        // instead of making the row taller.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(name);
        if (!_places[i].cityShown().isEmpty()) {
            auto* city = pilLabel(_places[i].cityShown(), r, 0.85, false, QColor(0x6B, 0x85, 0x90));
            city->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(city);
        }
        h->addLayout(texts, 1);
        // The index is captured by value for each row. Row 0 gives QVariant(0), which is valid, so
        // the first place can be told from a closed drawer.
        r->onTap = [panel, i] { ModalOverlay::finishFrom(panel, QVariant(i)); };
        list->addWidget(r);
    }
    list->addStretch(1);
    scroll->setWidget(rows);
    col->addWidget(scroll, 1);
    // A zero timer fires on the next turn of the event loop, after SideDrawer::open below has been
    // called, so listeners do not get a panel that is still being built. The QPointer covers a
    // panel deleted before that.
    QTimer::singleShot(0, this, [this, p = QPointer<QWidget>(panel)] {
        if (p) Q_EMIT listShown(p);
    });
    // The drawer takes 82 percent of the width up to 380 pixels: 400 gives 328, and 500 would give
    // 410 and is held at 380.
    SideDrawer::WidthRule width = [](int w) { return std::min(int(0.82 * w), 380); };
    QCoro::Task<QVariant> opening = SideDrawer::open(window(), panel, SideDrawer::Side::right, true, width);
    const QVariant got = co_await std::move(opening);
    // The screen may have closed while the drawer was open, so self is tested before _pager is
    // used. _places does not change after the constructor, so the index still fits.
    if (!self || !got.isValid()) co_return;
    _pager->jumpTo(got.toInt());
}

} // namespace zelvora
