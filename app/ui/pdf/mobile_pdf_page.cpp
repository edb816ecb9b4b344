/*
 * Shows a PDF in a reading frame and keeps the badge, progress bar and link handling in step with
 * the view. The constructor builds the frame and body, then _load() opens the file, and the view's
 * signals lead to _onReady() or, on failure, to a password question or the error view. Page
 * changes by scrolling and by goToPage() meet in _onPageChanged(). Links are read page by page
 * through the view's readDocument(), cached in _links, and matched against taps caught in
 * eventFilter(). Page numbers are 1-based for the reader and the bar, but 0-based for the view and
 * the link cache.
 */
#include "ui/pdf/mobile_pdf_page.h"

#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvora {

namespace {

// One asker shared by all pages of the process. While it is empty, _onLoadFailed() falls back to
// the dialog.
MobilePdfPage::PasswordAsker& passwordAsker() {
    static MobilePdfPage::PasswordAsker asker;
    return asker;
}

std::optional<QString> askPasswordInDialog(QWidget* context, bool retry) {
    auto& l10n = L10nService::instance();
    bool ok = false;
    const QString answer = QInputDialog::getText(
        context ? context->window() : nullptr, l10n.tr(QStringLiteral("pdfPasswordTitle")),
        retry ? l10n.tr(QStringLiteral("pdfPasswordWrong")) : l10n.tr(QStringLiteral("pdfPasswordPrompt")),
        QLineEdit::Password, QString(), &ok);
    // Cancelling gives nullopt, whereas an empty text that was confirmed is still an answer and is
    // tried as a password.
    if (!ok) return std::nullopt;
    return answer;
}

QPixmap errorIcon() {
    constexpr int kSize = 48;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0x7C, 0x00));
    p.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
    QFont f = p.font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("!"));
    return pixmap;
}

QList<PdfLinkArea> linksTheFileHolds(const PdfDocument& document, int page) {
    return document.links(page);
}

} // namespace

MobilePdfPage::MobilePdfPage(const QString& path, const QString& title, LinkCallback onLink, QWidget* parent)
    : QWidget(parent), _path(path), _onLink(std::move(onLink)), _linkSource(linksTheFileHolds) {
    _scaffold = new WqmImmersiveScaffold(
        title, {}, [this](QWidget*, WqmReaderChrome* chrome) { return _buildBody(chrome); }, background(),
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    WqmReaderChrome* chrome = _scaffold->chrome();
    chrome->setLabelBuilder([this] { return pageLabel(); });
    chrome->setOnSeek([this](double v) {
        if (_pageCount <= 0) return;
        // Maps 0..1 onto the pages, the reverse of _onPageChanged(). With 11 pages, 0.5 gives
        // lround(5.0) + 1 = page 6, while 0 gives page 1 and 1 gives page 11.
        goToPage(static_cast<int>(std::lround(v * (_pageCount - 1))) + 1);
    });
    // Comes last because it uses _view and the error widgets, which _buildBody() has to have made
    // by then.
    _load();
}

MobilePdfPage::~MobilePdfPage() = default;

void MobilePdfPage::setPasswordAsker(PasswordAsker asker) {
    passwordAsker() = std::move(asker);
}

void MobilePdfPage::setLinkSource(LinkSource source) {
    _linkSource = std::move(source);
    // What the last source gave, and its answers still under way, no longer count.
    ++_linkGeneration;
    _links.clear();
    // Without this, _readLinks() would take the pages as already asked for and the new source
    // would not be called for them.
    _linksAsked.clear();
    _pendingTap.reset();
    _readVisibleLinks();
}

WqmReaderChrome* MobilePdfPage::chrome() const {
    return _scaffold->chrome();
}

QString MobilePdfPage::pageLabel() const {
    if (_pageCount < 1) return {};
    return QStringLiteral("%1 / %2").arg(_currentPage).arg(_pageCount);
}

QString MobilePdfPage::errorText() const {
    return _failed ? _errorLabel->text() : QString();
}

QWidget* MobilePdfPage::_buildBody(WqmReaderChrome* chrome) {
    _body = new QWidget;
    _body->installEventFilter(this);

    // Flat pages on the page's grey, as wide as the screen.
    PdfViewSettings settings;
    settings.pageMargin = kPageMargin;
    settings.background = background().rgba();
    settings.shadowColor = 0;
    settings.shadowBlur = 0;
    settings.shadowSpread = 0;
    settings.fitWidth = true;
    _view = new PdfPageView(settings, nullptr);
    _view->viewport()->installEventFilter(this);
    connect(_view, &PdfPageView::ready, this, &MobilePdfPage::_onReady);
    connect(_view, &PdfPageView::loadFailed, this, &MobilePdfPage::_onLoadFailed);
    // Reports that come while goToPage() moves the view are dropped, because the view may name
    // another page than the one asked for.
    connect(_view, &PdfPageView::pageChanged, this, [this](std::optional<int> page) {
        if (!_jumping && page) _onPageChanged(*page);
    });
    connect(_view, &PdfPageView::viewChanged, this, &MobilePdfPage::_readVisibleLinks);

    _viewWrap = new WqmTapWake(chrome, _view, _body);

    _errorView = new QWidget(_body);
    _errorView->setAutoFillBackground(true);
    QPalette errorPalette = _errorView->palette();
    errorPalette.setColor(QPalette::Window, Qt::white);
    _errorView->setPalette(errorPalette);
    auto* errorLayout = new QVBoxLayout(_errorView);
    errorLayout->setContentsMargins(32, 32, 32, 32);
    errorLayout->addStretch();
    auto* icon = new QLabel(_errorView);
    icon->setPixmap(errorIcon());
    icon->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(icon);
    errorLayout->addSpacing(12);
    _errorLabel = new QLabel(_errorView);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    errorLayout->addWidget(_errorLabel);
    errorLayout->addStretch();
    _errorView->hide();

    _badge = new QLabel(_body);
    // Lets taps on the badge through to what lies under it.
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 12px; font-weight: bold;"
                                         " background: rgba(0, 0, 0, 140); border-radius: 14px;"
                                         " padding: 5px 10px; }"));
    _badge->hide();
    return _body;
}

void MobilePdfPage::_load() {
    if (!QFileInfo(_path).isFile()) {
        _showError();
        return;
    }
    _view->openFile(_path);
}

// Each failed try leads back here through loadFailed, so the questions form a loop across signals.
// With a limit of 3, the user is asked at 0, 1 and 2 tries, with retry set from the second
// question on; a fourth locked result shows the error. Giving up shows it at once, as does any
// status other than locked.
void MobilePdfPage::_onLoadFailed() {
    if (_view->openStatus() == PdfDocument::Status::locked && _passwordTries < kMaxPasswordTries) {
        // The conditional yields a copy, kept alive by the reference, so replacing the shared
        // asker while the question stands does not destroy the function being run.
        const PasswordAsker& asker = passwordAsker() ? passwordAsker() : PasswordAsker(askPasswordInDialog);
        // The question can run its own event loop, in which this page may be deleted. No member
        // may be touched after it until self has been checked.
        const QPointer<MobilePdfPage> self(this);
        const std::optional<QString> answer = asker(this, _passwordTries > 0);
        if (!self) return; // closed while the question stood
        ++_passwordTries;
        if (answer) {
            _view->openFile(_path, *answer);
            return;
        }
    }
    _showError();
}

// _failed and _pageCount are set first because the badge and the label are worked out from them.
// They also turn later seeks, page jumps and taps into no-ops.
void MobilePdfPage::_showError() {
    _failed = true;
    _pageCount = 0;
    _errorLabel->setText(L10nService::instance().tr(QStringLiteral("pdfLoadError")));
    _viewWrap->hide();
    _errorView->show();
    _syncBadge();
    chrome()->setLabelBuilder([this] { return pageLabel(); }); // tells the bar to rebuild its label
}

void MobilePdfPage::_onReady() {
    // The count has to be set before the calls below: with a count of 0 the label is empty, the
    // badge stays hidden and no links are read.
    _pageCount = int(_view->pages().size());
    _currentPage = std::clamp(_view->currentPage().value_or(1), 1, _pageCount);
    _syncBadge();
    chrome()->setLabelBuilder([this] { return pageLabel(); });
    _readVisibleLinks();
    Q_EMIT documentReady(_pageCount);
}

void MobilePdfPage::_onPageChanged(int page) {
    if (_failed || _pageCount < 1 || page < 1) return;
    _currentPage = std::min(page, _pageCount);
    _syncBadge();
    // Page 3 of 5 gives 2 / 4 = 0.5. A single page is left out, as it would divide by zero.
    if (_pageCount > 1) chrome()->setProgress(double(_currentPage - 1) / double(_pageCount - 1));
    Q_EMIT pageChanged(_currentPage);
}

void MobilePdfPage::goToPage(int page) {
    if (_failed || _pageCount < 1) return;
    const int target = std::clamp(page, 1, _pageCount);
    // The page's top at the top of the screen, at once; the page asked for is the page shown,
    // even where the last pages all fit in the end of the scroll.
    _jumping = true;
    // Scroll bar pixels divided by the zoom give document units, which keeps the horizontal place.
    // Taking the margin off the page's top leaves the gap above it visible.
    _view->setPosition(QPointF(_view->horizontalScrollBar()->value() / _view->zoom(),
                               _view->pageRect(target - 1).top() - kPageMargin));
    _jumping = false;
    // Called directly, since the view's own reports were held back during the move.
    _onPageChanged(target);
}

// A URL wins over a page when a target has both. The target's page is 0-based, so 4 leads to
// goToPage(5), and a negative page without a URL does nothing.
void MobilePdfPage::followLink(const PdfLinkTarget& target) {
    if (!target.url.isEmpty()) {
        if (_onLink)
            _onLink(target.url);
        else
            ExternalLinkOpener::instance().open(this, target.url);
        return;
    }
    if (target.page >= 0) goToPage(target.page + 1);
}

QRect MobilePdfPage::pageRect(int page) const {
    if (!_view || _failed || page < 0 || page >= _pageCount) return {};
    const QRectF points = _view->pageRect(page);
    // Both corners are mapped from document to viewport, so the result follows the current scroll
    // and zoom and has to be asked for again after either changes.
    return QRectF(_view->mapFromDocument(points.topLeft()), _view->mapFromDocument(points.bottomRight())).toRect();
}

std::optional<MobilePdfPage::PagePoint> MobilePdfPage::_pagePointAt(QPoint viewportPos) const {
    for (int page = 0; page < _pageCount; ++page) {
        const QRect rect = pageRect(page);
        // Pages lie one below the other in order, so once a page starts below the point no later
        // one can hold it.
        if (rect.top() > viewportPos.y()) break;
        if (!rect.contains(viewportPos)) continue;
        const QSizeF points = _view->pages().value(page);
        if (points.width() <= 0) return std::nullopt;
        // Viewport pixels per point. A page 600 points wide shown 300 pixels wide has scale 0.5,
        // so a tap 150 pixels from its left edge is at 300 points.
        const qreal scale = rect.width() / points.width();
        return PagePoint{page, QPointF(viewportPos - rect.topLeft()) / scale};
    }
    return std::nullopt;
}

// Where areas overlap, the first in the list wins. A page not read yet gives an empty list and so
// no link.
std::optional<PdfLinkTarget> MobilePdfPage::_linkOn(const PagePoint& point) const {
    for (const PdfLinkArea& area : _links.value(point.page))
        if (area.rect.contains(point.at)) return area.target;
    return std::nullopt;
}

std::optional<PdfLinkTarget> MobilePdfPage::linkAt(QPoint viewportPos) const {
    if (_failed || !_linkSource) return std::nullopt;
    const std::optional<PagePoint> point = _pagePointAt(viewportPos);
    return point ? _linkOn(*point) : std::nullopt;
}

void MobilePdfPage::_tap(QPoint viewportPos) {
    if (_failed || !_linkSource) return;
    const std::optional<PagePoint> point = _pagePointAt(viewportPos);
    if (!point) return;
    // Tests for the key, not for links: a page that was read and has none is stored with an empty
    // list, so a tap there is not kept waiting.
    if (!_links.contains(point->page)) {
        // Followed when the page's links come.
        _pendingTap = point;
        // Does nothing if the page was already asked for; the answer under way then picks up the
        // waiting tap. Only one tap waits, and a newer one replaces it.
        _readLinks(point->page);
        return;
    }
    if (const auto target = _linkOn(*point)) followLink(*target);
}

void MobilePdfPage::_readVisibleLinks() {
    if (_failed || _pageCount < 1 || !_view->isReady()) return;
    const QRectF shown = _view->visibleRect();
    // Runs on every view change, which stays cheap because _readLinks() asks for each page once
    // per source.
    for (int page = 0; page < _pageCount; ++page)
        if (_view->pageRect(page).intersects(shown)) _readLinks(page);
}

void MobilePdfPage::_readLinks(int page) {
    if (!_linkSource || _linksAsked.contains(page)) return;
    // Marked when asked, not when answered, so that scrolling does not queue the same page again
    // meanwhile.
    _linksAsked.insert(page);
    const quint64 generation = _linkGeneration;
    QPointer<MobilePdfPage> self(this);
    // The outer function works only with its captures, including its own copy of the source,
    // because it runs on the view's worker. Everything that touches the page is left to the
    // function it returns.
    _view->readDocument([self, source = _linkSource, generation, page](const PdfDocument* document) -> std::function<void()> {
        // Without a document the list is empty but is still stored, so the page counts as read.
        const QList<PdfLinkArea> areas = document ? source(*document, page) : QList<PdfLinkArea>();
        return [self, generation, page, areas] {
            // Drops an answer for a page widget that is gone or for a source that has since been
            // replaced.
            if (!self || generation != self->_linkGeneration) return;
            self->_links.insert(page, areas);
            if (!self->_pendingTap || self->_pendingTap->page != page) return;
            // The waiting tap is cleared before the link is followed, so code run by followLink()
            // cannot meet it again.
            const PagePoint tapped = *std::exchange(self->_pendingTap, std::nullopt);
            if (const auto target = self->_linkOn(tapped)) self->followLink(*target);
        };
    });
}

bool MobilePdfPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) {
        _layoutBody();
    } else if (_view && watched == _view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            _pressPos = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && _pressPos) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QPoint moved = pos - *_pressPos;
            _pressPos.reset();
            // Movement up to 12 pixels counts as a tap: (8, 8) is about 11.3 and follows a link,
            // (10, 10) is about 14.1 and is a drag.
            if (std::hypot(moved.x(), moved.y()) <= kTapSlop) _tap(pos);
        }
    }
    // The events are only watched and go on to the view, which still needs them for scrolling.
    return QWidget::eventFilter(watched, event);
}

// The body has no layout, since its children overlap. They are placed by hand on each resize.
void MobilePdfPage::_layoutBody() {
    if (!_body) return;
    _viewWrap->setGeometry(_body->rect());
    _errorView->setGeometry(_body->rect());
    _syncBadge();
}

void MobilePdfPage::_syncBadge() {
    if (!_badge) return;
    const bool shown = !_failed && _pageCount > 0;
    _badge->setText(pageLabel());
    // The size must follow the new text before the move, which counts back from the right and
    // bottom edges.
    _badge->adjustSize();
    // Above the progress bar, which lies over the body's bottom edge.
    const int barHeight =
        _scaffold && _scaffold->progressBar() ? _scaffold->progressBar()->sizeHint().height() : 0;
    // In a body of 400 by 800, with a badge of 60 by 26 and a bar 40 high, the badge lands at x =
    // 400 - 12 - 60 = 328 and y = 800 - 14 - 40 - 26 = 720.
    _badge->move(_body->width() - kBadgeRight - _badge->width(),
                 _body->height() - kBadgeBottom - barHeight - _badge->height());
    _badge->setVisible(shown);
    _badge->raise();
}

} // namespace zelvora
