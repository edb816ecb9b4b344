/*
 * Shows a PDF held in memory in a dialog whose header has buttons to save, print and share it.
 * Each button starts a coroutine that passes its work to `_runBusy`, which disables the three
 * buttons, shows the progress bar, waits for the end and reports a failure in a snack bar. While
 * the dialog is shown it filters the whole application's events, so that a mouse press outside
 * closes it. The work can outlast the dialog, so a `QPointer` is checked after a wait before the
 * dialog is touched again.
 */
#include "ui/chat/pdf_preview_dialog.h"

#include "services/chat/ai_message_export_service.h"
#include "services/settings/l10n_service.h"
#include "ui/chat/chat_export_share.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scroll_bars.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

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
    // Cuts a long name at the right to 400 pixels; the tooltip keeps it whole.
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

    _controller = new PdfViewController(this);
    _view = new PdfPageView(PdfViewSettings{}, _controller, this);
    _view->setObjectName(QStringLiteral("pdfPreviewView"));
    _overlay = pdfScrollBars(_view);
    _view->openBytes(_bytes);
    column->addWidget(_view, 1);
    _progress = new QProgressBar(this);
    // An empty range makes Qt draw a moving busy bar, as the steps report no percentage.
    _progress->setRange(0, 0);
    _progress->setFixedHeight(2);
    _progress->setTextVisible(false);
    _progress->hide();
    column->addWidget(_progress);

    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    // The click drops the returned task, but QCoro still runs the coroutine to its end.
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    connect(_printButton, &QPushButton::clicked, this, [this] { _print(); });
    connect(_shareButton, &QPushButton::clicked, this, [this] { _share(); });
    if (parent && parent->window()) {
        // Nine tenths of the parent window less 48 pixels, with a floor of 320 by 240: a 1000 by
        // 800 window gives 852 by 672, and one 400 wide would give 312, so 320 is used.
        const QSize w = parent->window()->size();
        resize(std::max(320, int(w.width() * 0.9) - 48), std::max(240, int(w.height() * 0.9) - 48));
    } else {
        resize(720, 900);
    }
}

PdfPreviewDialog::~PdfPreviewDialog() = default;

void PdfPreviewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Filtering lasts only while the dialog is shown; `hideEvent` must undo it, or presses
    // elsewhere would go on calling `reject`.
    qApp->installEventFilter(this);
}

void PdfPreviewDialog::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool PdfPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    // An open popup, such as a menu, gets its own presses, so picking an entry doesn't close the
    // dialog.
    if (event->type() != QEvent::MouseButtonPress || QApplication::activePopupWidget()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt also delivers presses to window objects that aren't widgets; they pass, and the widget's
    // own event decides.
    if (!widget) return false;
    // A window of the dialog's own (the save dialog, a snack bar) counts as inside.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == this) return false;
    reject();
    // Swallows the press, so the click that closes the dialog doesn't also trigger what lies under
    // it.
    return true;
}

void PdfPreviewDialog::_setBusy(bool busy) {
    _busy = busy;
    for (QPushButton* b : {_saveButton, _printButton, _shareButton}) b->setEnabled(!busy);
    _progress->setVisible(busy);
}

void PdfPreviewDialog::_snack(const QString& text) {
    // A dialog that was closed but still exists shows no message.
    if (isVisible()) TimedSnackBar::showIn(this, text);
}

// `failure` is a pattern whose {0} takes the error text. An exception ends here and doesn't reach
// the caller; if its text comes out empty, nothing is shown.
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
    // The dialog may have been destroyed during the wait, so no member may be used before this
    // check.
    if (!self) co_return;
    if (!error.isEmpty()) _snack(L10nService::instance().tF(failure, {error}));
    _setBusy(false);
}

QCoro::Task<> PdfPreviewDialog::_save() {
    // Bytes and name are parameters, not captures: a coroutine copies its parameters into its own
    // frame, so they outlive both the lambda and the dialog.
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
        // A refused open is a false result, not an exception, so `_runBusy` wouldn't report it.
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
