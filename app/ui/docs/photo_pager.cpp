#include "ui/docs/photo_pager.h"

#include "services/settings/l10n_service.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/preview/mobile_doc_page.h"
#include "ui/preview/zoomable_image.h"
#include "ui/shell/wqm_share.h"
#include "ui/writing/local_image.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kPagerTitleGrey = 0xFFBDBDBD;
constexpr QRgb kPagerBrokenGrey = 0xFF9E9E9E;

} // namespace

// ---------------------------------------------------------------- page controller

PhotoPageController::PhotoPageController(int initial, QObject* parent)
    : QObject(parent), _position(initial), _animation(new QVariantAnimation(this)) {
    _animation->setDuration(kSettleMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { jumpTo(v.toDouble()); });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        jumpTo(std::round(_position));
        Q_EMIT settled(int(std::lround(_position)));
    });
}

void PhotoPageController::jumpTo(double position) {
    if (position == _position) return;
    _position = position;
    Q_EMIT moved(_position);
}

void PhotoPageController::settleOn(int page) {
    _animation->stop();
    if (double(page) == _position) {
        Q_EMIT settled(page);
        return;
    }
    _animation->setStartValue(_position);
    _animation->setEndValue(double(page));
    _animation->start();
}

bool PhotoPageController::settling() const {
    return _animation->state() == QAbstractAnimation::Running;
}

// ---------------------------------------------------------------- one page

PhotoPage::PhotoPage(const QString& path, QWidget* parent) : QWidget(parent), _path(path) {
    setObjectName(QStringLiteral("photoPage"));
    _image = new ZoomableImage(this);
    _broken = new QLabel(this);
    _broken->setObjectName(QStringLiteral("photoPageBroken"));
    _broken->setAlignment(Qt::AlignCenter);
    _broken->setPixmap(docPageIcon(QStringLiteral("broken_image"), QColor(kPagerBrokenGrey), kBrokenIconPx)
                           .pixmap(kBrokenIconPx, kBrokenIconPx));
    _broken->setAttribute(Qt::WA_TransparentForMouseEvents);
    _broken->hide();

    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        _show(watcher->future().resultCount() > 0 ? watcher->result() : QImage());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&PhotoPage::decode, path));
}

QImage PhotoPage::decode(const QString& path) {
    // A pipe or a device named like a picture would block the reader; only regular files are read.
    if (!QFileInfo(path).isFile()) return {};
    {
        QImageReader header(path);
        const QSize claimed = header.size();
        if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxPixels) return {};
    }
    return loadLocalImage(path, kDecodeWidth);
}

void PhotoPage::_show(const QImage& image) {
    _state = image.isNull() ? State::broken : State::shown;
    _image->setImage(image);
    _broken->setVisible(_state == State::broken);
    Q_EMIT ready(_state);
}

void PhotoPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _image->setGeometry(rect());
    _broken->setGeometry(rect());
}

// ---------------------------------------------------------------- the pager

PhotoPager::PhotoPager(QStringList files, int initial, QWidget* parent)
    : QWidget(parent), _files(std::move(files)), _initial(initial) {
    setObjectName(QStringLiteral("photoPager"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    _state._idx = std::clamp(initial, 0, std::max(0, int(_files.size()) - 1));
    _pages.resize(_files.size());

    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(content);
    bar->setObjectName(QStringLiteral("photoPagerBar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    _backBtn = docPageButton(bar, QStringLiteral("photoPagerBack"), QStringLiteral("arrow_back"),
                             l10n.tr(QStringLiteral("commonClose")), Qt::white, kBarIconPx);
    connect(_backBtn, &QToolButton::clicked, this, &PhotoPager::_goBack);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("photoPagerTitle"));
    _title->setAlignment(Qt::AlignCenter);
    QPalette grey = _title->palette();
    grey.setColor(QPalette::WindowText, QColor(kPagerTitleGrey));
    _title->setPalette(grey);
    QFont f = _title->font();
    f.setPixelSize(16);
    _title->setFont(f);
    _shareBtn = docPageButton(bar, QStringLiteral("photoPagerShare"), QStringLiteral("share"),
                              l10n.tr(QStringLiteral("wqmShare")), Qt::white, kBarIconPx);
    connect(_shareBtn, &QToolButton::clicked, this, &PhotoPager::_share);
    row->addWidget(_backBtn);
    row->addWidget(_title, 1);
    row->addWidget(_shareBtn);
    column->addWidget(bar);

    _row = new QWidget(content);
    _row->setObjectName(QStringLiteral("photoPagerRow"));
    _row->installEventFilter(this);
    column->addWidget(_row, 1);

    EdgeSwipeBackOptions swipe;
    swipe.edgeWidth = kEdgeZone;
    _swipe = new EdgeSwipeBack(content, swipe, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_swipe);

    connect(_ctl(), &PhotoPageController::moved, this, &PhotoPager::_layoutPages);
    _title->setText(titleText());
    _keepPagesNear(_state._idx);
}

PhotoPager::~PhotoPager() {
    // The row may still be settling: its last steps must not lay out pages being torn down.
    if (_state.ctl) _state.ctl->disconnect(this);
}

PhotoPageController* PhotoPager::_ctl() {
    if (!_state.ctl) _state.ctl = new PhotoPageController(_state._idx, this);
    return _state.ctl;
}

QString PhotoPager::titleText() const {
    const int shown = _files.isEmpty() ? 0 : _state._idx + 1;
    return QStringLiteral("%1 / %2").arg(shown).arg(_files.size());
}

PhotoPage* PhotoPager::pageAt(int index) const {
    return index >= 0 && index < _pages.size() ? _pages[index].data() : nullptr;
}

QString PhotoPager::shareTarget() const {
    if (_files.isEmpty()) return {};
    return _files[std::clamp(_state._idx, 0, int(_files.size()) - 1)];
}

void PhotoPager::goTo(int index) {
    if (_files.isEmpty()) return;
    _setIndex(std::clamp(index, 0, int(_files.size()) - 1));
    _ctl()->settleOn(_state._idx);
}

void PhotoPager::_setIndex(int index) {
    if (index == _state._idx) return;
    // The picture left behind is shown whole again when it comes back.
    if (PhotoPage* left = pageAt(_state._idx)) left->imageView()->resetView();
    _state._idx = index;
    _title->setText(titleText());
    _keepPagesNear(index);
    Q_EMIT indexChanged(index);
}

void PhotoPager::_keepPagesNear(int index) {
    // The shown picture and its neighbours are decoded; the rest are let go.
    for (int i = 0; i < _pages.size(); ++i) {
        const bool near = std::abs(i - index) <= 1;
        if (near && !_pages[i]) {
            auto* page = new PhotoPage(_files[i], _row);
            page->imageView()->installEventFilter(this);
            _pages[i] = page;
            page->show();
        } else if (!near && _pages[i]) {
            PhotoPage* page = _pages[i];
            _pages[i] = nullptr;
            page->hide();
            page->deleteLater();
        }
    }
    _layoutPages();
}

void PhotoPager::_layoutPages() {
    const double position = _ctl()->position();
    const int w = _row->width();
    for (int i = 0; i < _pages.size(); ++i) {
        if (!_pages[i]) continue;
        _pages[i]->setGeometry(int(std::lround((i - position) * w)), 0, w, _row->height());
    }
}

void PhotoPager::_share() {
    const QString path = shareTarget();
    if (path.isEmpty()) return;
    auto sharing = wqmShareFiles(_shareBtn, QList<ShareableFile>{ShareableFile{path, {}}}, QFileInfo(path).fileName());
    Q_UNUSED(sharing);
}

void PhotoPager::_goBack() {
    if (!docPagePop(this)) Q_EMIT backRequested();
}

void PhotoPager::_wheel(int deltaX) {
    // A wheel tilted left (positive) goes back, right goes on; small trackpad steps add up.
    _wheelRest += deltaX;
    while (_wheelRest >= kWheelTurn) {
        _wheelRest -= kWheelTurn;
        goTo(_state._idx - 1);
    }
    while (_wheelRest <= -kWheelTurn) {
        _wheelRest += kWheelTurn;
        goTo(_state._idx + 1);
    }
}

void PhotoPager::_dragStart(QObject* page, const QPointF& globalPos) {
    auto* image = qobject_cast<ZoomableImage*>(page);
    // A zoomed picture pans under the pointer; only a whole one pages.
    _dragging = image && image->scale() <= 1.0 && !_files.isEmpty();
    _dragFrom = globalPos;
    _dragBase = _ctl()->position();
}

void PhotoPager::_dragMove(const QPointF& globalPos) {
    if (!_dragging || _row->width() <= 0) return;
    const double shift = (globalPos.x() - _dragFrom.x()) / _row->width();
    const double lowest = std::max(0.0, double(_state._idx - 1));
    const double highest = std::min(double(_files.size() - 1), double(_state._idx + 1));
    _ctl()->jumpTo(std::clamp(_dragBase - shift, lowest, highest));
}

void PhotoPager::_dragEnd(const QPointF& globalPos) {
    if (!_dragging) return;
    _dragMove(globalPos);
    _dragging = false;
    const double moved = _ctl()->position() - _state._idx;
    int target = _state._idx;
    if (moved >= kTurnShare) target = _state._idx + 1;
    if (moved <= -kTurnShare) target = _state._idx - 1;
    goTo(target);
}

bool PhotoPager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _row) {
        if (event->type() == QEvent::Resize) _layoutPages();
        return false;
    }
    switch (event->type()) {
    case QEvent::Wheel: {
        // The picture zooms by the vertical wheel; a mostly horizontal one turns the page.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        if (std::abs(delta.x()) <= std::abs(delta.y())) break;
        _wheel(delta.x());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _dragStart(watched, mouse->globalPosition());
        break;
    }
    case QEvent::MouseMove:
        _dragMove(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _dragEnd(mouse->globalPosition());
        break;
    }
    default:
        break;
    }
    return false;
}

void PhotoPager::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && event->key() == Qt::Key_Left) {
        goTo(_state._idx - 1);
    } else if (plain && event->key() == Qt::Key_Right) {
        goTo(_state._idx + 1);
    } else if (plain && event->key() == Qt::Key_Escape) {
        _goBack();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PhotoPager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

} // namespace zelvora
