/*
 * Stacks a bar with back, position and share over a paged picture view, and hands both to an
 * edge-swipe widget. The view holds the current index: the title, the share target and the
 * outgoing signal follow it, so no second copy is kept here. Keys go to the view first. Closing
 * tries to pop the page and, if that fails, asks the holder by signal.
 */
#include "ui/docs/photo_pager.h"

#include "services/settings/l10n_service.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/preview/mobile_doc_page.h"
#include "ui/shell/wqm_share.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr QRgb kPagerTitleGrey = 0xFFBDBDBD;
constexpr QRgb kPagerBrokenGrey = 0xFF9E9E9E;

PhotoViewerOptions pagerOptions() {
    PhotoViewerOptions o;
    o.minZoom = 0.5;
    o.maxZoom = 6.0;
    o.settleMs = PhotoPager::kSettleMs;
    o.turnShare = PhotoPager::kTurnShare;
    o.wheelPages = true;
    o.brokenColor = QColor(kPagerBrokenGrey);
    return o;
}

} // namespace

PhotoPager::PhotoPager(QStringList files, int initial, QWidget* parent)
    : QWidget(parent), _files(std::move(files)), _initial(initial) {
    setObjectName(QStringLiteral("photoPager"));
    setFocusPolicy(Qt::StrongFocus);
    // A plain child widget does not paint its palette's window colour unless auto-fill is on, so
    // the black needs both this and the palette below.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);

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

    // Reads _files because the files argument was moved from in the initialiser list and no longer
    // holds the paths.
    _view = new PhotoPagerView(_files, initial, pagerOptions(), content);
    _view->setObjectName(QStringLiteral("photoPagerRow"));
    column->addWidget(_view, 1);
    connect(_view, &PhotoPagerView::indexChanged, this, [this](int index) {
        _title->setText(titleText());
        Q_EMIT indexChanged(index);
    });

    EdgeSwipeBackOptions swipe;
    swipe.edgeWidth = kEdgeZone;
    _swipe = new EdgeSwipeBack(content, swipe, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_swipe);
    // Must come after _view is set, since titleText() reads the index through it.
    _title->setText(titleText());
}

// Turns the zero-based index into a position counted from one: index 1 of 3 files gives "2 / 3",
// and an empty list gives "0 / 0".
QString PhotoPager::titleText() const {
    const int shown = _files.isEmpty() ? 0 : index() + 1;
    return QStringLiteral("%1 / %2").arg(shown).arg(_files.size());
}

QString PhotoPager::shareTarget() const {
    // An empty list has to leave first: the upper bound below would be -1, under the lower bound
    // 0, which std::clamp does not allow.
    if (_files.isEmpty()) return {};
    return _files[std::clamp(index(), 0, int(_files.size()) - 1)];
}

void PhotoPager::_share() {
    const QString path = shareTarget();
    if (path.isEmpty()) return;
    // Nothing here waits for the outcome of the share.
    auto sharing = wqmShareFiles(_shareBtn, QList<ShareableFile>{ShareableFile{path, {}}}, QFileInfo(path).fileName());
    Q_UNUSED(sharing);
}

void PhotoPager::_goBack() {
    if (!docPagePop(this)) Q_EMIT backRequested();
}

void PhotoPager::keyPressEvent(QKeyEvent* event) {
    // Keypad keys carry KeypadModifier, so it counts as plain; Shift+Esc does not and goes on to
    // QWidget.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (_view->handleKey(event)) {
        event->accept();
    } else if (plain && event->key() == Qt::Key_Escape) {
        event->accept();
        _goBack();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void PhotoPager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    // The arrow keys and Esc arrive here only while the focus is in this pager. A child that
    // already has it keeps it.
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

} // namespace zelvora
