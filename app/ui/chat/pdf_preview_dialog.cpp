#include "ui/chat/pdf_preview_dialog.h"

#include "services/chat/ai_message_export_service.h"
#include "services/settings/l10n_service.h"
#include "ui/chat/chat_export_share.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

PdfScrollBars::PdfScrollBars(QPdfView* view) : QWidget(view->viewport()), _view(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("pdfScrollBars"));
    _view->viewport()->installEventFilter(this);
    connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    resize(_view->viewport()->size());
}

int PdfScrollBars::shownPage() const {
    return (_view->pageNavigator() ? _view->pageNavigator()->currentPage() : 0) + 1;
}

bool PdfScrollBars::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _view->viewport() && event->type() == QEvent::Resize) resize(_view->viewport()->size());
    return QWidget::eventFilter(watched, event);
}

void PdfScrollBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QScrollBar* v = _view->verticalScrollBar();
    const double h = height();
    p.setBrush(QColor(0, 0, 0, 18));
    p.drawRoundedRect(QRectF(width() - 8, 4, 4, h - 8), 2, 2);
    if (v->maximum() > 0) {
        const double total = v->maximum() + v->pageStep();
        const double len = std::max(24.0, (h - 8) * v->pageStep() / total);
        const double top = 4 + (h - 8 - len) * v->value() / v->maximum();
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(QRectF(width() - 8, top, 4, len), 2, 2);
        const QString label = QString::number(shownPage());
        const QRectF box(width() - 46, top + len / 2 - 10, 32, 20);
        p.setBrush(QColor(0x33, 0x33, 0x33, 200));
        p.drawRoundedRect(box, 6, 6);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, label);
        p.setPen(Qt::NoPen);
    }
    const QScrollBar* hb = _view->horizontalScrollBar();
    if (hb->maximum() > 0) {
        const double w = width() - 12;
        const double total = hb->maximum() + hb->pageStep();
        const double len = std::max(24.0, w * hb->pageStep() / total);
        const double left = 4 + (w - len) * hb->value() / hb->maximum();
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(QRectF(left, h - 8, len, 4), 2, 2);
    }
}

PdfPreviewDialog::PdfPreviewDialog(QByteArray bytes, QString fileName, QWidget* parent)
    : QDialog(parent), _bytes(std::move(bytes)), _fileName(std::move(fileName)) {
    auto& l10n = L10nService::instance();
    setObjectName(QStringLiteral("pdfPreviewDialog"));
    setWindowTitle(_fileName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pdfPreviewHeader"));
    header->setFixedHeight(50);
    header->setStyleSheet(QStringLiteral("#pdfPreviewHeader { background: #F7F7F7; border-bottom: 1px solid #DDDDDD; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    auto* icon = new QLabel(QStringLiteral("PDF"), header);
    icon->setStyleSheet(QStringLiteral("color: white; background: #D32F2F; border-radius: 3px; padding: 2px 4px; font-weight: bold;"));
    row->addWidget(icon);
    auto* name = new QLabel(header);
    name->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: 600;"));
    name->setMinimumWidth(40);
    name->setText(name->fontMetrics().elidedText(_fileName, Qt::ElideRight, 400));
    name->setToolTip(_fileName);
    row->addWidget(name, 1);
    auto button = [&](const QString& text, const QString& key) {
        auto* b = new QPushButton(text + QLatin1Char(' ') + l10n.tr(key), header);
        row->addWidget(b);
        return b;
    };
    _saveButton = button(QStringLiteral("⬇"), QStringLiteral("aiChatPdfSave"));
    _printButton = button(QStringLiteral("🖨"), QStringLiteral("aiChatPdfPrint"));
    _shareButton = button(QStringLiteral("⇪"), QStringLiteral("aiChatPdfShare"));
    _shareButton->setStyleSheet(QStringLiteral("QPushButton { background: #0D47A1; color: white; border-radius: 6px; padding: 4px 12px; }"
                                               " QPushButton:disabled { background: #9DB2D3; }"));
    auto* close = new QToolButton(header);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(l10n.tr(QStringLiteral("commonClose")));
    row->addWidget(close);
    column->addWidget(header);

    _source.setData(_bytes);
    _source.open(QIODevice::ReadOnly);
    _document = new QPdfDocument(this);
    _document->load(&_source);
    _view = new QPdfView(this);
    _view->setObjectName(QStringLiteral("pdfPreviewView"));
    _view->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setDocument(_document);
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bars = new PdfScrollBars(_view);
    column->addWidget(_view, 1);
    _progress = new QProgressBar(this);
    _progress->setRange(0, 0);
    _progress->setFixedHeight(2);
    _progress->setTextVisible(false);
    _progress->hide();
    column->addWidget(_progress);

    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    connect(_printButton, &QPushButton::clicked, this, [this] { _print(); });
    connect(_shareButton, &QPushButton::clicked, this, [this] { _share(); });
    if (parent && parent->window()) {
        const QSize w = parent->window()->size();
        resize(std::max(320, int(w.width() * 0.9) - 48), std::max(240, int(w.height() * 0.9) - 48));
    } else {
        resize(720, 900);
    }
}

PdfPreviewDialog::~PdfPreviewDialog() {
    // The view renders pages on a thread of its own: it goes before the document it reads, which
    // as the older child would otherwise be deleted first, under a page being drawn. Its renderer
    // stops that thread when it goes but never deletes it or the worker on it; made to render on
    // this thread first, it joins and deletes both.
    for (QPdfPageRenderer* renderer : _view->findChildren<QPdfPageRenderer*>())
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
    delete _view;
    _view = nullptr;
    _bars = nullptr;
}

void PdfPreviewDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (_bars && _view) _bars->resize(_view->viewport()->size());
}

void PdfPreviewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
}

void PdfPreviewDialog::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool PdfPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || QApplication::activePopupWidget()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // A window of the dialog's own (the save dialog, a snack bar) counts as inside.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == this) return false;
    reject();
    return true;
}

void PdfPreviewDialog::_setBusy(bool busy) {
    _busy = busy;
    for (QPushButton* b : {_saveButton, _printButton, _shareButton}) b->setEnabled(!busy);
    _progress->setVisible(busy);
}

void PdfPreviewDialog::_snack(const QString& text) {
    if (isVisible()) TimedSnackBar::showIn(this, text);
}

QCoro::Task<> PdfPreviewDialog::_runBusy(QCoro::Task<> step, QString failure) {
    if (_busy) co_return;
    QPointer<PdfPreviewDialog> self(this);
    _setBusy(true);
    QString error;
    try {
        co_await std::move(step);
    } catch (const std::exception& e) {
        error = exportErrorText(e);
    }
    if (!self) co_return;
    if (!error.isEmpty()) _snack(L10nService::instance().tF(failure, {error}));
    _setBusy(false);
}

QCoro::Task<> PdfPreviewDialog::_save() {
    auto step = [](QByteArray bytes, QString name) -> QCoro::Task<> {
        auto save = aiMessageExportService().saveBytes(bytes, name);
        co_await std::move(save);
    };
    auto task = step(_bytes, _fileName);
    auto run = _runBusy(std::move(task), QStringLiteral("Save failed: {0}"));
    co_await std::move(run);
}

QCoro::Task<> PdfPreviewDialog::_print() {
    QPointer<PdfPreviewDialog> self(this);
    auto step = [](QByteArray bytes, QString name, QPointer<PdfPreviewDialog> dialog) -> QCoro::Task<> {
        auto write = aiMessageExportService().writeTempFile(bytes, name);
        const QString path = co_await std::move(write);
        auto open = aiMessageExportService().openInDefaultApp(path);
        const bool opened = co_await std::move(open);
        if (!opened && dialog) dialog->_snack(L10nService::instance().tr(QStringLiteral("aiChatPdfPrintFailed")));
    };
    auto task = step(_bytes, _fileName, self);
    auto run = _runBusy(std::move(task), QStringLiteral("Print failed: {0}"));
    co_await std::move(run);
}

QCoro::Task<> PdfPreviewDialog::_share() {
    auto task = shareChatExport(_bytes, _fileName, L10nService::instance().tr(QStringLiteral("aiChatShareSubject")), this);
    auto run = _runBusy(std::move(task), QStringLiteral("Share failed: {0}"));
    co_await std::move(run);
}

} // namespace zelvora
