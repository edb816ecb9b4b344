/*
 * Shows a modal list from which the user picks where the tray's cards go, and publishes the pick
 * on `refTrayOpenRequest`. The coroutine with a root gathers the files, opens the dialog and
 * suspends until its `finished` signal. A click runs `activateRow`, which stores a
 * `DocumentRequest` in `_result` and then closes the dialog. The `finished` handler copies that
 * result out while the dialog still exists, because the dialog deletes itself on close. Failures
 * to list or to create a document are logged and end without a pick rather than reaching the
 * caller.
 */
#include "ui/writing/ref_tray_destination_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
// The stylesheet of `_count` spells the same blue as #2F6BD8, so a change here has to be made
// there too.
const QColor kPickerBlue(0x2F, 0x6B, 0xD8);

// Builds a two-line row from a widget laid over an empty item. The item takes its size hint from
// the finished widget, because `setItemWidget` does not size the row itself.
QListWidgetItem* newRow(QListWidget* list, const QString& subtitleKey, const QString& endIcon) {
    auto* item = new QListWidgetItem(list);
    auto* row = new QWidget(list);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 8, 4);
    auto* plus = new QLabel(row);
    plus->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("library_add"), kPickerBlue, 20));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(l10n().tr(QStringLiteral("commonNew")), row);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* subtitle = new QLabel(l10n().tr(subtitleKey), row);
    subtitle->setStyleSheet(QStringLiteral("color: grey;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto* end = new QLabel(row);
    end->setPixmap(IconPainter::pixmap(IconFamily::line, endIcon, QColor(0x55, 0x55, 0x55), 20));
    h->addWidget(plus);
    h->addLayout(texts, 1);
    h->addWidget(end);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
    return item;
}
} // namespace

// For 7 March 2025, 14:05, the slice is "03-07T14:05" and the result ends in "03-07 1405". The
// name becomes a file title, and Windows allows no colon in file names.
QString RefTrayDestinationPicker::newDocumentName(const QDateTime& now) {
    // Characters six to sixteen of the date-time text: "MM-DDTHH:mm" with a blank for the T.
    QString stamp = isoTime(now).mid(5, 11);
    // Position 5 is the T, so this must come before anything that shifts the characters.
    stamp[5] = QLatin1Char(' ');
    stamp.remove(QLatin1Char(':'));
    return l10n().tE(QStringLiteral("Research")) + QLatin1Char(' ') + stamp;
}

// The order in which rows are added is what `activateRow` relies on: two rows for new documents,
// the divider, then `_files` in their own order. A row added or moved here changes the numbers
// there.
RefTrayDestinationPicker::RefTrayDestinationPicker(QList<MyWritingsEntry> files, Create create, QWidget* parent)
    : QDialog(parent), _files(std::move(files)), _create(std::move(create)) {
    setModal(true);
    auto* v = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* diamond = new QLabel(this);
    diamond->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("diamond"), kPickerBlue, 18));
    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("color: #2F6BD8; font-weight: bold;"));
    auto* title = new QLabel(l10n().tr(QStringLiteral("myWritingsTitle")), this);
    titleRow->addWidget(diamond);
    titleRow->addWidget(_count);
    titleRow->addWidget(title, 1);
    v->addLayout(titleRow);

    _list = new QListWidget(this);
    _list->setFixedSize(380, 340);
    _list->setUniformItemSizes(false);
    newRow(_list, QStringLiteral("mwNewText"), QStringLiteral("description"));
    newRow(_list, QStringLiteral("mwNewRich"), QStringLiteral("label"));
    auto* dividerItem = new QListWidgetItem(_list);
    // Without flags the divider can't be selected or enabled, but it still counts as row 2.
    dividerItem->setFlags(Qt::NoItemFlags);
    auto* line = new QFrame(_list);
    line->setFrameShape(QFrame::HLine);
    dividerItem->setSizeHint(QSize(10, 9));
    _list->setItemWidget(dividerItem, line);
    for (const MyWritingsEntry& f : _files) {
        auto* item = new QListWidgetItem(_list);
        const QFontMetrics fm(_list->font());
        // Shows the name without its last extension, so "notes.v2.md" reads "notes.v2". A name
        // such as ".md" has nothing before its dot and is shown whole. The tooltip keeps the full
        // name in either case.
        item->setText(fm.elidedText(QFileInfo(f.name).completeBaseName().isEmpty() ? f.name : QFileInfo(f.name).completeBaseName(),
                                    Qt::ElideRight, 320));
        item->setToolTip(f.name);
        item->setIcon(IconPainter::icon(IconFamily::line, f.isRich() ? QStringLiteral("label") : QStringLiteral("description"),
                                        Qt::gray, 18));
    }
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { activateRow(_list->row(item)); });
    v->addWidget(_list);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(l10n().tr(QStringLiteral("commonCancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

// `QLabel` ignores a text equal to the one it has, so setting it during painting does not schedule
// repaint after repaint.
void RefTrayDestinationPicker::paintEvent(QPaintEvent* e) {
    // The count is the tray's at the moment the dialog is drawn.
    _count->setText(QString::number(refTray().cards().size()));
    QDialog::paintEvent(e);
}

// Sets `_result` before `accept`, since `accept` emits `finished` and the handler reads the result
// right then. If `_create` throws, `_result` stays empty and the dialog closes as if cancelled.
void RefTrayDestinationPicker::activateRow(int row) {
    if (row == 0 || row == 1) {
        const bool rich = row == 1;
        try {
            const QString path = _create(newDocumentName(QDateTime::currentDateTime()),
                                         rich ? QStringLiteral("qdelta") : QStringLiteral("md"));
            _result = DocumentRequest{path, rich};
            accept();
        } catch (const std::exception& e) {
            debugLog("TRAYPICK", QStringLiteral("new document failed: error=%1").arg(QString::fromUtf8(e.what())));
            reject();
        }
        return;
    }
    // Row 3 is file 0. The divider gives -1 and is ignored, as is a row past the last file.
    const int file = row - 3;
    if (file < 0 || file >= _files.size()) return;
    _result = DocumentRequest{_files[file].path, _files[file].isRich()};
    accept();
}

// `root` is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<bool> showRefTrayDestinationPicker(QWidget* context, QString root) {
    QPointer<QWidget> ctx(context);
    QList<MyWritingsEntry> files;
    try {
        // An empty root would list the working folder.
        if (!root.isEmpty())
            for (const MyWritingsEntry& e : MyWritingsService::list(root))
                if (!e.isDir) files << e;
    } catch (const std::exception& e) {
        // A listing that fails midway leaves no partial list; the dialog still opens with the two
        // rows for new documents.
        debugLog("TRAYPICK", QStringLiteral("listing failed: error=%1").arg(QString::fromUtf8(e.what())));
        files.clear();
    }
    // Covers a null context as well as a hidden one, before `ctx->window()` is used as the
    // dialog's parent.
    if (!ctx || !ctx->isVisible()) co_return false;

    auto* dialog = new RefTrayDestinationPicker(
        files, [root](const QString& title, const QString& ext) {
            // Thrown into `activateRow`, which logs it and rejects, so the caller gets false.
            if (root.isEmpty()) throw std::runtime_error("no writings folder");
            return MyWritingsService::createFile(root, title, ext);
        },
        ctx->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto done = AwaitedResult::create();
    QPointer<RefTrayDestinationPicker> guard(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [done, guard](int) {
        QVariant v;
        // `result()` here is the picker's optional, which hides the integer `QDialog::result()`.
        // The path and the rich flag travel as a list of two strings, the flag as "1" or "0".
        if (guard && guard->result()) v = QVariant::fromValue(QStringList{guard->result()->path, guard->result()->rich ? "1" : "0"});
        done->complete(v);
    });
    dialog->open();
    // The awaiter gets a plain pointer, so `done` has to stay in this frame until the wait ends.
    // After it, neither the dialog nor the context may be touched, as either can be gone.
    const QVariant chosen = co_await AwaitedResult::Awaiter{done.get()};
    const QStringList pair = chosen.toStringList();
    // A cancelled dialog completes with an empty variant, which turns into an empty list.
    if (pair.size() != 2) co_return false;
    refTrayOpenRequest().set(DocumentRequest{pair[0], pair[1] == QLatin1String("1")});
    co_return true;
}

QCoro::Task<bool> showRefTrayDestinationPicker(QWidget* context) {
    QPointer<QWidget> ctx(context);
    QString root;
    try {
        root = MyWritingsService::root();
    } catch (const std::exception& e) {
        // `root` stays empty here, so the dialog lists no files and making a new document fails
        // with the exception thrown by its `create` function.
        debugLog("TRAYPICK", QStringLiteral("no writings folder: error=%1").arg(QString::fromUtf8(e.what())));
    }
    co_return co_await showRefTrayDestinationPicker(ctx.data(), root);
}

} // namespace zelvora
