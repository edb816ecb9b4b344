#include "ui/pdf/pdf_tab_viewer.h"

#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "util/library_leaks.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// The outline's titles as the tree view shows them: QtPdf keeps them under a role of its own.
class PdfContentsTitles : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) role = int(QPdfBookmarkModel::Role::Title);
        return QIdentityProxyModel::data(index, role);
    }
};

constexpr qreal kZoomStep = 1.25;
constexpr qreal kMinZoom = 0.25;
constexpr qreal kMaxZoom = 6.0;

QToolButton* pdfToolButton(QWidget* parent, const QString& objectName, QStyle::StandardPixmap icon,
                           const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

QString pdfErrorKey(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("pdfViewerLocked");
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("pdfViewerMissing");
    default:
        return QStringLiteral("pdfViewerDamaged");
    }
}

} // namespace

PdfTabViewer::PdfTabViewer(const QString& path, const QString& title, std::function<void()> action, QWidget* parent)
    : QWidget(parent), _title(title), _action(std::move(action)) {
    setObjectName(QStringLiteral("pdfTabViewer"));
    _path = QFileInfo(path).isAbsolute() ? path : DatabaseWorkspaceService::instance().resolveWorkspaceFile(path);
    auto& l10n = L10nService::instance();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfToolBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    _contentsBtn = pdfToolButton(bar, QStringLiteral("pdfContents"), QStyle::SP_FileDialogListView,
                                 l10n.tr(QStringLiteral("pdfContents")));
    _contentsBtn->setCheckable(true);
    connect(_contentsBtn, &QToolButton::clicked, this, &PdfTabViewer::toggleContents);
    row->addWidget(_contentsBtn);
    auto* titleLabel = new QLabel(title, bar);
    titleLabel->setObjectName(QStringLiteral("pdfTitle"));
    QFont tf = titleLabel->font();
    tf.setBold(true);
    titleLabel->setFont(tf);
    row->addWidget(titleLabel, 1);
    auto* prev = pdfToolButton(bar, QStringLiteral("pdfPrevPage"), QStyle::SP_ArrowUp, l10n.tr(QStringLiteral("pdfPrevPage")));
    connect(prev, &QToolButton::clicked, this, &PdfTabViewer::previousPage);
    row->addWidget(prev);
    _pageLabel = new QLabel(bar);
    _pageLabel->setObjectName(QStringLiteral("pdfPageLabel"));
    row->addWidget(_pageLabel);
    auto* next = pdfToolButton(bar, QStringLiteral("pdfNextPage"), QStyle::SP_ArrowDown, l10n.tr(QStringLiteral("pdfNextPage")));
    connect(next, &QToolButton::clicked, this, &PdfTabViewer::nextPage);
    row->addWidget(next);
    auto* out = new QToolButton(bar);
    out->setObjectName(QStringLiteral("pdfZoomOut"));
    out->setText(QStringLiteral("−"));
    out->setToolTip(l10n.tr(QStringLiteral("pdfZoomOut")));
    out->setAutoRaise(true);
    connect(out, &QToolButton::clicked, this, &PdfTabViewer::zoomOut);
    row->addWidget(out);
    auto* in = new QToolButton(bar);
    in->setObjectName(QStringLiteral("pdfZoomIn"));
    in->setText(QStringLiteral("+"));
    in->setToolTip(l10n.tr(QStringLiteral("pdfZoomIn")));
    in->setAutoRaise(true);
    connect(in, &QToolButton::clicked, this, &PdfTabViewer::zoomIn);
    row->addWidget(in);
    auto* fit = pdfToolButton(bar, QStringLiteral("pdfFitWidth"), QStyle::SP_TitleBarMaxButton, l10n.tr(QStringLiteral("pdfFitWidth")));
    connect(fit, &QToolButton::clicked, this, &PdfTabViewer::fitWidth);
    row->addWidget(fit);
    if (_action) {
        auto* act = new QPushButton(l10n.tr(QStringLiteral("pdfTranslateDetail")), bar);
        act->setObjectName(QStringLiteral("pdfTranslateDetail"));
        connect(act, &QPushButton::clicked, this, [this] {
            // A copy: the action may replace this viewer.
            const auto run = _action;
            run();
        });
        row->addWidget(act);
    }
    column->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("pdfSplit"));
    _doc = new QPdfDocument(this);
    _bookmarks = new QPdfBookmarkModel(this);
    _contentsList = new QTreeView(split);
    _contentsList->setObjectName(QStringLiteral("pdfContentsList"));
    _contentsList->setHeaderHidden(true);
    auto* titles = new PdfContentsTitles(this);
    titles->setSourceModel(_bookmarks);
    _contentsList->setModel(titles);
    _contentsList->hide();
    connect(_contentsList, &QTreeView::activated, this, [this](const QModelIndex& index) {
        goToPage(index.data(int(QPdfBookmarkModel::Role::Page)).toInt());
    });
    connect(_contentsList, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        goToPage(index.data(int(QPdfBookmarkModel::Role::Page)).toInt());
    });
    {
        ZELVORA_LIBRARY_LEAKS_IGNORED;
        _view = new QPdfView(split);
    }
    _view->setObjectName(QStringLiteral("pdfView"));
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _error = new QLabel(split);
    _error->setObjectName(QStringLiteral("pdfError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->hide();
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    column->addWidget(split, 1);

    connect(_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PdfTabViewer::_updatePageLabel);
    // The outline may arrive after the document is set.
    const auto outlineArrived = [this] { _contentsBtn->setEnabled(_loaded && _bookmarks->rowCount() > 0); };
    connect(_bookmarks, &QAbstractItemModel::modelReset, this, outlineArrived);
    connect(_bookmarks, &QAbstractItemModel::rowsInserted, this, outlineArrived);
    _load();
}

PdfTabViewer::~PdfTabViewer() {
    // The view paints from the document; it lets go of it before the document closes.
    _view->setDocument(nullptr);
    _bookmarks->setDocument(nullptr);
}

void PdfTabViewer::_load() {
    const QFileInfo info(_path);
    QPdfDocument::Error error = QPdfDocument::Error::FileNotFound;
    // A pipe or a device would hold the engine's read forever.
    if (info.exists() && info.isFile()) error = _doc->load(_path);
    if (error == QPdfDocument::Error::None && _doc->pageCount() <= 0) error = QPdfDocument::Error::InvalidFileFormat;
    _loaded = error == QPdfDocument::Error::None;
    if (!_loaded) {
        _doc->close();
        _view->hide();
        _error->setText(L10nService::instance().t(pdfErrorKey(error), {{QStringLiteral("name"), _title}}));
        _error->show();
        _contentsBtn->setEnabled(false);
        _updatePageLabel();
        return;
    }
    _view->setDocument(_doc);
    _bookmarks->setDocument(_doc);
    _contentsBtn->setEnabled(_bookmarks->rowCount() > 0);
    _updatePageLabel();
}

QString PdfTabViewer::errorText() const {
    return _loaded ? QString() : _error->text();
}

int PdfTabViewer::pageCount() const {
    return _loaded ? _doc->pageCount() : 0;
}

int PdfTabViewer::currentPage() const {
    return _view->pageNavigator()->currentPage();
}

qreal PdfTabViewer::zoomFactor() const {
    return _view->zoomFactor();
}

bool PdfTabViewer::fitsWidth() const {
    return _view->zoomMode() == QPdfView::ZoomMode::FitToWidth;
}

void PdfTabViewer::zoomIn() {
    if (!_loaded) return;
    const qreal from = _view->zoomFactor();
    _view->setZoomMode(QPdfView::ZoomMode::Custom);
    _view->setZoomFactor(std::min(kMaxZoom, from * kZoomStep));
}

void PdfTabViewer::zoomOut() {
    if (!_loaded) return;
    const qreal from = _view->zoomFactor();
    _view->setZoomMode(QPdfView::ZoomMode::Custom);
    _view->setZoomFactor(std::max(kMinZoom, from / kZoomStep));
}

void PdfTabViewer::fitWidth() {
    if (_loaded) _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

void PdfTabViewer::goToPage(int page) {
    if (!_loaded) return;
    const int to = std::clamp(page, 0, _doc->pageCount() - 1);
    _view->pageNavigator()->jump(to, QPointF(), _view->pageNavigator()->currentZoom());
    _updatePageLabel();
}

void PdfTabViewer::nextPage() {
    goToPage(currentPage() + 1);
}

void PdfTabViewer::previousPage() {
    goToPage(currentPage() - 1);
}

void PdfTabViewer::toggleContents() {
    const bool show = _loaded && !_contentsList->isVisible() && _bookmarks->rowCount() > 0;
    _contentsList->setVisible(show);
    if (show) _contentsList->expandAll();
    _contentsBtn->setChecked(show);
}

void PdfTabViewer::_updatePageLabel() {
    if (!_loaded) {
        _pageLabel->clear();
        return;
    }
    _pageLabel->setText(QStringLiteral("%1 / %2").arg(currentPage() + 1).arg(_doc->pageCount()));
}

} // namespace zelvora
