#include "ui/pdf/mobile_pdf_page.h"

#include "services/settings/l10n_service.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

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

} // namespace

MobilePdfPage::MobilePdfPage(const QString& path, const QString& title, LinkCallback onLink, QWidget* parent)
    : QWidget(parent), _path(path), _onLink(std::move(onLink)), _linkSource(pdfiumLinkSource()) {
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
        goToPage(static_cast<int>(std::lround(v * (_pageCount - 1))) + 1);
    });
    _load();
}

MobilePdfPage::~MobilePdfPage() {
    // The view paints from the document: take it away before either goes.
    if (!_view) return;
    _view->setDocument(nullptr);
    // Qt 6.4's page renderer stops its render thread when it goes but never frees it; leaving
    // the threaded mode does both.
    if (auto* renderer = _view->findChild<QPdfPageRenderer*>())
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
}

void MobilePdfPage::setPasswordAsker(PasswordAsker asker) {
    passwordAsker() = std::move(asker);
}

void MobilePdfPage::setLinkSource(PdfLinkSource source) {
    _linkSource = std::move(source);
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

    _document = new QPdfDocument(this);
    _view = new QPdfView;
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _view->setDocumentMargins(QMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin));
    _view->setFrameShape(QFrame::NoFrame);
    // The view fills what its pages leave free with the dark role of its palette.
    QPalette palette = _view->palette();
    palette.setColor(QPalette::Dark, background());
    palette.setColor(QPalette::Window, background());
    palette.setColor(QPalette::Base, background());
    _view->setPalette(palette);
    _view->viewport()->setPalette(palette);
    _view->viewport()->installEventFilter(this);
    connect(_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            [this](int page) { _onPageChanged(page + 1); });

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
    QPdfDocument::Error error = _document->load(_path);
    const PasswordAsker& asker = passwordAsker() ? passwordAsker() : PasswordAsker(askPasswordInDialog);
    for (int tries = 0; error == QPdfDocument::Error::IncorrectPassword && tries < kMaxPasswordTries;
         ++tries) {
        const std::optional<QString> answer = asker(this, tries > 0);
        if (!answer) break;
        _document->setPassword(*answer);
        error = _document->load(_path);
    }
    if (error != QPdfDocument::Error::None || _document->status() != QPdfDocument::Status::Ready ||
        _document->pageCount() < 1) {
        _showError();
        return;
    }
    _view->setDocument(_document);
    _onReady();
}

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
    _pageCount = _document->pageCount();
    _currentPage = std::clamp(_view->pageNavigator()->currentPage() + 1, 1, _pageCount);
    _syncBadge();
    chrome()->setLabelBuilder([this] { return pageLabel(); });
    Q_EMIT documentReady(_pageCount);
}

void MobilePdfPage::_onPageChanged(int page) {
    if (_failed || _pageCount < 1 || page < 1) return;
    _currentPage = std::min(page, _pageCount);
    _syncBadge();
    if (_pageCount > 1) chrome()->setProgress(double(_currentPage - 1) / double(_pageCount - 1));
    Q_EMIT pageChanged(_currentPage);
}

void MobilePdfPage::goToPage(int page) {
    if (_failed || _pageCount < 1) return;
    const int target = std::clamp(page, 1, _pageCount);
    if (target == _view->pageNavigator()->currentPage() + 1) {
        _onPageChanged(target); // the navigator stays silent when nothing changes
        return;
    }
    _view->pageNavigator()->jump(target - 1, QPointF(), _view->pageNavigator()->currentZoom());
}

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
    // The view lays the pages out one below the other, each scaled to the viewport's width less
    // the margins, centred, with the page spacing between them.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal resolution = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    const QMargins margins = _view->documentMargins();
    const int viewportWidth = _view->viewport()->width();
    QList<QSize> sizes;
    int totalWidth = 0;
    for (int i = 0; i <= page; ++i) {
        QSize size = QSizeF(_document->pagePointSize(i) * resolution).toSize();
        if (size.width() <= 0) return {};
        size *= qreal(viewportWidth - margins.left() - margins.right()) / qreal(size.width());
        sizes.append(size);
        totalWidth = std::max(totalWidth, size.width());
    }
    totalWidth += margins.left() + margins.right();
    int y = margins.top();
    for (int i = 0; i < page; ++i)
        y += sizes[i].height() + _view->pageSpacing();
    const QSize size = sizes[page];
    const int x = (std::max(totalWidth, viewportWidth) - size.width()) / 2;
    return QRect(QPoint(x - _view->horizontalScrollBar()->value(), y - _view->verticalScrollBar()->value()),
                 size);
}

std::optional<PdfLinkTarget> MobilePdfPage::linkAt(QPoint viewportPos) const {
    if (_failed || !_linkSource) return std::nullopt;
    for (int page = 0; page < _pageCount; ++page) {
        const QRect rect = pageRect(page);
        if (rect.top() > viewportPos.y()) break;
        if (!rect.contains(viewportPos)) continue;
        const QSizeF points = _document->pagePointSize(page);
        if (points.width() <= 0) return std::nullopt;
        const qreal scale = rect.width() / points.width();
        const QPointF inPage = QPointF(viewportPos - rect.topLeft()) / scale;
        for (const PdfLinkArea& area : _linkSource(_document, page))
            if (area.rect.contains(inPage)) return area.target;
        return std::nullopt;
    }
    return std::nullopt;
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
            if (std::hypot(moved.x(), moved.y()) <= kTapSlop) {
                if (const auto target = linkAt(pos)) followLink(*target);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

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
    _badge->adjustSize();
    // Above the progress bar, which lies over the body's bottom edge.
    const int barHeight =
        _scaffold && _scaffold->progressBar() ? _scaffold->progressBar()->sizeHint().height() : 0;
    _badge->move(_body->width() - kBadgeRight - _badge->width(),
                 _body->height() - kBadgeBottom - barHeight - _badge->height());
    _badge->setVisible(shown);
    _badge->raise();
}

} // namespace zelvora
