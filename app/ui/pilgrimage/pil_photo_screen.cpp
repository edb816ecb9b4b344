/*
 * Joins a bar, a photo pager, optional chevrons and a caption into the page that the concrete
 * viewers derive from. A viewer calls setPhotos, which gives the pager plain string refs;
 * pilDecode later turns such a ref into a picture. Every index change runs _pageChanged, which
 * asks the viewer for its texts through _refresh, then updates the chevrons and lays the overlays
 * out. Chevrons and caption are in no layout, so _place must run again whenever the pager moves or
 * resizes.
 */
#include "ui/pilgrimage/pil_photo_screen.h"

#include "platform/asset_bundle.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pil_dark_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Asset paths travel to the viewer marked, so that a file of the same name is never taken for one.
const QString kAssetRef = QStringLiteral("asset:");

// Tells the two kinds of ref apart by their prefix: `asset:img/a.jpg` loads `img/a.jpg` from the
// bundle, and a ref without it is read as a file. An asset that yields no bytes becomes a picture
// with the problem `missing`. It uses no state of the screen, as it is handed to
// photoFetchOffThread.
PhotoPicture pilDecode(const QString& ref) {
    if (!ref.startsWith(kAssetRef)) return decodePhotoFile(ref);
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(ref.mid(kAssetRef.size()));
    return bytes ? decodePhotoBytes(*bytes) : PhotoPicture{{}, PhotoProblem::missing};
}

// The chevrons of a viewer: white at 70 % on the pager's sides.
QToolButton* pilChevron(QWidget* parent, bool left, int size) {
    auto* b = new QToolButton(parent);
    b->setObjectName(left ? QStringLiteral("viewerPrev") : QStringLiteral("viewerNext"));
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    QColor c(Qt::white);
    c.setAlphaF(0.7f);
    b->setIcon(IconPainter::icon(IconFamily::line, left ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), c, size));
    b->setIconSize(QSize(size, size));
    b->setFixedSize(size + 12, size + 12);
    return b;
}

} // namespace

// The pager starts empty, and the derived viewer must call setPhotos itself: that ends in
// _refresh, which is pure virtual and cannot be reached while this base is under construction.
PilPhotoScreen::PilPhotoScreen(const QString& objectName, const Chrome& chrome, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _bar = new PilDarkBar(this);
    _column->addWidget(_bar);
    PhotoViewerOptions options;
    options.maxZoom = kMaxZoom;
    options.settleMs = kStepMs;
    options.nextKeys = chrome.nextKeys;
    options.previousKeys = chrome.previousKeys;
    options.fetch = photoFetchOffThread(pilDecode);
    _pager = new PhotoPagerView({}, 0, options, this);
    _column->addWidget(_pager, 1);
    connect(_pager, &PhotoPagerView::indexChanged, this, &PilPhotoScreen::_pageChanged);
    // The chevrons and the caption follow the pager wherever the layout puts it.
    _pager->installEventFilter(this);
    // Over the pager, above its pages: siblings made after it.
    _caption = new QLabel(this);
    _caption->setObjectName(QStringLiteral("viewerCaption"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setWordWrap(true);
    _caption->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,138); color: white; padding: 10px 14px; font-size: 14px; }"));
    _caption->hide();
    // The chevrons are made together or not at all, so the other methods test `_prev` alone for
    // both.
    if (chrome.chevronPx > 0) {
        _prev = pilChevron(this, true, chrome.chevronPx);
        _next = pilChevron(this, false, chrome.chevronPx);
        connect(_prev, &QToolButton::clicked, this, [this] { _go(-1); });
        connect(_next, &QToolButton::clicked, this, [this] { _go(1); });
    }
}

void PilPhotoScreen::setPhotos(const QList<PilPhoto>& photos, int index) {
    QStringList refs;
    for (const PilPhoto& p : photos) refs << (p.asset ? kAssetRef + p.source : p.source);
    _pager->setRefs(refs, index);
    // Called directly so that texts and chevrons are also set when the new photos are shown at the
    // same index as before.
    _pageChanged();
}

int PilPhotoScreen::current() const {
    return _pager->index();
}

QString PilPhotoScreen::title() const {
    return _bar->title();
}

QString PilPhotoScreen::caption() const {
    // isHidden looks at the strip's own state; isVisible would also be false while the screen
    // itself is not shown yet, and the caption would read as empty.
    return _caption->isHidden() ? QString() : _caption->text();
}

void PilPhotoScreen::setCaptionText(const QString& text) {
    _caption->setText(text);
    _caption->setVisible(!text.isEmpty());
}

void PilPhotoScreen::_go(int step) {
    _pager->step(step);
}

// _refresh comes first because it may change the caption's text, from which _place then works out
// the strip's height. With three photos at index 0 only the right chevron shows; with one photo
// neither does.
void PilPhotoScreen::_pageChanged() {
    _refresh();
    if (_prev) {
        const int i = _pager->index();
        _prev->setVisible(_pager->isVisibleTo(this) && i >= 1);
        _next->setVisible(_pager->isVisibleTo(this) && i < _pager->count() - 1);
    }
    _place();
}

void PilPhotoScreen::_place() {
    const QRect r = _pager->geometry();
    if (_prev) {
        _prev->move(r.left() + 4, r.top() + (r.height() - _prev->height()) / 2);
        // QRect::right() is left + width - 1, hence the + 1. For a pager 800 wide at 0 and a
        // button 40 wide, x is 799 + 1 - 4 - 40 = 756, leaving 4 pixels as on the left. The
        // caption's top is found from bottom() in the same way.
        _next->move(r.right() + 1 - 4 - _next->width(), r.top() + (r.height() - _next->height()) / 2);
    }
    const int h = _caption->heightForWidth(r.width());
    _caption->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
}

// The pager has first claim on a key, Esc comes next, and the rest goes to the base class. Repeats
// of a held Esc are not taken as a wish to close, so one long press asks for one pop.
void PilPhotoScreen::keyPressEvent(QKeyEvent* e) {
    if (_pager->handleKey(e)) {
        e->accept();
    } else if (e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
        e->accept();
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
    } else {
        QWidget::keyPressEvent(e);
    }
}

bool PilPhotoScreen::eventFilter(QObject* watched, QEvent* event) {
    // The pager's geometry is already the new one when these events arrive. The event is not
    // consumed, so the pager still handles it.
    if (watched == _pager && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) _place();
    return QWidget::eventFilter(watched, event);
}

void PilPhotoScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Without the focus the keys would go elsewhere, and neither the paging keys nor Esc would
    // reach keyPressEvent.
    setFocus();
    _place();
}

} // namespace zelvora
