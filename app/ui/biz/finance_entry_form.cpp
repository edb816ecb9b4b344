/*
 * Edits one finance entry at a time, either in place on the ledger page or moved into a bottom
 * sheet. The entry's fields live in `_s`, apart from the amount and memo texts, which stay in two
 * long-lived fields. A handler changes `_s` and then calls `_changed()`, which rebuilds the rows
 * from it and notifies the page. Saving collects `_s` and the two texts into an entry, hands it to
 * the repository and then clears the form. Receipts arrive by drop or file dialog, are stored one
 * after another, and are written at once when an existing entry is loaded. Work that waits holds a
 * QPointer to the form and checks it after the wait.
 */
#include "ui/biz/finance_entry_form.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_ledger_host.h"
#include "ui/biz/receipt_viewer.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/button_style.h"
#include "util/debug_log.h"
#include "util/when_finished.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

const QColor kFormGreen(0x15, 0x80, 0x3D);
const QColor kFormRed(0xB9, 0x1C, 0x1C);
const QColor kFormGrey(0x6B, 0x72, 0x80);
const QColor kFormInk(0x1F, 0x29, 0x37);

QString formTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Any kind other than "income" reads as an expense, the same rule `_loadForm` applies to a loaded
// entry.
QString formKindText(const QString& kind) {
    return formTr(kind == QLatin1String("income") ? "finIncome" : "finExpense");
}

// The label fills its own background, so the fill goes in as the palette's Window colour. It has
// no parent until a layout takes it.
QLabel* formNote(const QString& text, const QColor& ink, const QColor& fill, const char* key) {
    QLabel* l = styledLabel(text, 12, false, ink, nullptr);
    l->setObjectName(QString::fromLatin1(key));
    l->setWordWrap(true);
    l->setContentsMargins(10, 8, 10, 8);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, fill);
    l->setPalette(p);
    return l;
}

QPushButton* formTextButton(const QString& text, const char* icon, const QColor& ink, const char* key) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(key));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconPainter::icon(IconFamily::glyph, QString::fromLatin1(icon), ink, 16));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }").arg(ink.name()));
    return b;
}

// The fallback is built on the first call and lives until the program ends, so the returned
// reference stays valid either way. The registry is asked on each call, so a dialog plugin
// registered later is still picked up.
FileDialogPlugin& formDialogs() {
    static QtFileDialogPlugin fallback;
    if (auto* d = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *d;
    return fallback;
}

// The framed receipts box: files dragged over it light it, dropped ones go to the form.
class FinReceiptDropBox : public QFrame {
  public:
    // Both callbacks are called without a check, so neither may be empty.
    FinReceiptDropBox(std::function<void(bool)> hover, std::function<void(const QStringList&)> dropped)
        : _hover(std::move(hover)), _dropped(std::move(dropped)) {
        setAcceptDrops(true);
    }
    // Changes the look only and does not call `_hover` back, so the form can set it from inside
    // that callback without a loop.
    void setHovered(bool on) {
        _on = on;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by a pixel so that the 1.5 px pen of the lit state is not cut off at the widget's
        // edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (_on) {
            p.setBrush(QColor(0x15, 0x80, 0x3D, 0x14));
            p.setPen(QPen(kFormGreen, 1.5));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(0xD1, 0xD5, 0xDB), 1));
        }
        p.drawRoundedRect(r, 6, 6);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Without acceptance here Qt sends this box no move or drop for the drag, so dragged text
        // without URLs never reaches `dropEvent`.
        if (!e->mimeData()->hasUrls()) return;
        e->acceptProposedAction();
        _hover(true);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { _hover(false); }
    void dropEvent(QDropEvent* e) override {
        QStringList paths;
        // Only local files are kept. A drop of nothing but web links passes on an empty list, for
        // which `_addReceiptPaths` stores nothing.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) paths.append(url.toLocalFile());
        e->acceptProposedAction();
        // Qt sends no leave event after a drop, so the light is put out here. This comes before
        // the paths are handed on, since adding them can rebuild the form and replace this box.
        _hover(false);
        _dropped(paths);
    }

  private:
    std::function<void(bool)> _hover;
    std::function<void(const QStringList&)> _dropped;
    bool _on = false;
};

// The thumbnail's box: grey with a border, the picture or icon clipped to its soft corners.
class FinThumbBox : public QWidget {
  public:
    explicit FinThumbBox(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setFixedSize(64, 64);
        setCursor(Qt::PointingHandCursor);
    }
    // A picture wins over an icon in `paintEvent`, whichever was set last.
    void setPicture(const QImage& image) {
        _image = image;
        update();
    }
    void setIcon(const QPixmap& icon) {
        _icon = icon;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The half-pixel inset centres the 1 px border on whole pixels, and the same path serves
        // as fill, clip and border.
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(clip, QColor(0xF3, 0xF4, 0xF6));
        if (!_image.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Cropped to fill the box.
            const QSizeF s = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            // Centred, so the overhang is cut equally on both sides by the clip. A 160x80 picture
            // grows to 128x64 in the 64 px box and is drawn from x = (64 - 128) / 2 = -32, which
            // trims 32 px left and right.
            p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), _image);
            p.restore();
        } else if (!_icon.isNull()) {
            // A pixmap's size is in device pixels, so it is divided by the ratio before centring.
            // At a ratio of 2, a 60 px pixmap takes 30 px and starts at (64 - 30) / 2 = 17.
            const QSizeF s = QSizeF(_icon.size()) / _icon.devicePixelRatio();
            p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), _icon);
        }
        p.setPen(QPen(QColor(0xD1, 0xD5, 0xDB), 1));
        p.drawPath(clip);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Fires only when the button is let go inside the box, so a press can be called off by
        // dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

  private:
    std::function<void()> _onTap;
    QImage _image;
    QPixmap _icon;
};

} // namespace

// --- ReceiptThumb --------------------------------------------------------------------------

ReceiptThumb::ReceiptThumb(const QString& path, std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
    // Builds the thumbnail at once with an empty or icon face. An image file is then read on a
    // worker thread, and its picture is filled in when that ends.
    setObjectName(QStringLiteral("rcpt-thumb"));
    setFixedWidth(72);
    const QString name = BizRepository::receiptName(path);
    const QString real = BizRepository::receiptReal(path);
    setToolTip(name);
    auto* column = new QVBoxLayout(this);
    // The 6 px on top leave room for the remove button, which sits at y = 0 and sticks out above
    // the box.
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    auto* box = new FinThumbBox(std::move(onOpen));
    box->setObjectName(QStringLiteral("rcpt-thumb-box"));
    _box = box;
    column->addWidget(box, 0, Qt::AlignLeft);
    QLabel* label = styledLabel(QString(), 11, false, kFormGrey, this);
    label->setObjectName(QStringLiteral("rcpt-thumb-name"));
    // Elided only after `styledLabel` has made the label, so the width is measured with the font
    // the label really uses. The full name stays in the tooltip.
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 72));
    column->addWidget(label);
    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("rcpt-thumb-remove"));
    remove->setFixedSize(18, 18);
    remove->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), Qt::white, 12));
    remove->setStyleSheet(QStringLiteral("QToolButton { background: #374151; border-radius: 9px; border: none; }"));
    // Puts the button over the box's top right corner, 6 px beyond its edge: x = 52, so it ends at
    // 70, within the fixed width of 72.
    remove->move(64 - 18 + 6, 0);
    remove->raise();
    connect(remove, &QToolButton::clicked, this, [onRemove] {
        if (onRemove) onRemove();
    });
    _remove = remove;

    // An unresolved path is tested first, and a folder does not count as a file.
    const bool exists = !real.isEmpty() && QFileInfo(real).isFile();
    // Picks the icon from the name alone, so it also works for a file that is gone.
    const auto iconFace = [this, box, name] {
        const bool pdf = BizRepository::receiptIsPdf(name);
        _face = pdf ? QStringLiteral("pdf") : QStringLiteral("file");
        box->setIcon(IconPainter::pixmap(IconFamily::glyph, pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("insert_drive_file"),
                                         pdf ? QColor(0xD6, 0x3A, 0x3A) : kFormGrey, 30, devicePixelRatioF()));
    };
    // Files that are not images, and images that are missing, get an icon and count as decoded
    // straight away. No `decoded()` is emitted here, as nothing can be connected while the
    // constructor runs; `_decoded` tells the two cases apart.
    if (!BizRepository::receiptIsImage(name) || !exists) {
        iconFace();
        _decoded = true;
        return;
    }
    _face = QStringLiteral("picture");
    QPointer<ReceiptThumb> self(this);
    // The worker captures only the path, by value, and touches no widget. It returns a QImage
    // because that can be made off the GUI thread.
    QFuture<QImage> work = QtConcurrent::run([real] {
        QImageReader reader(real);
        // Applies the orientation stored in the picture, so photos taken sideways stand upright.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scales while reading, to keep large photos cheap: 4000x3000 is read as 160x120. A very
        // flat picture such as 1000x3 would come to a height of 0, hence the minimum of 1.
        // Pictures up to 160 px wide, or whose size the reader can't tell beforehand, are read as
        // they are.
        if (size.isValid() && size.width() > 160) reader.setScaledSize(QSize(160, std::max(1, size.height() * 160 / size.width())));
        return reader.read();
    });
    whenFinished(work, this, [this, box](const QImage& image) {
        // A null image means the file is there but could not be read as a picture.
        if (image.isNull()) {
            _face = QStringLiteral("broken");
            box->setIcon(rvBrokenPicturePixmap(30, devicePixelRatioF()));
        } else {
            box->setPicture(image);
        }
        // Set after the face and the picture, and before the signal, so a listener finds the final
        // state.
        _decoded = true;
        emit decoded();
    });
}

// --- FinanceEntryForm -----------------------------------------------------------------------

FinanceEntryForm::FinanceEntryForm(FinanceLedgerHost* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("fin-entry-form"));
    // The order in this column matters: header, divider, body at index 2, and the stretch last.
    // `_setInSheet` swaps the body by that index and sets the stretch through the last item.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headerBox = new QWidget(this);
    column->addWidget(_headerBox);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    _divider = divider;
    _divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    _divider->hide();
    column->addWidget(_divider);
    _body = new QWidget(this);
    _rows = new QVBoxLayout(_body);
    _rows->setContentsMargins(0, 8, 0, 0);
    _rows->setSpacing(2);
    column->addWidget(_body);
    column->addStretch(1);

    const auto submit = [this](const QString&) {
        QPointer<FinanceEntryForm> self(this);
        QCoro::connect(_saveForm(), this, [] {});
    };
    // Amount and memo are made once and kept through each rebuild, because they, not `_s`, hold
    // the typed text. `_rebuild` takes them out of the rows and puts them back.
    _amount = new BizField(QString(), true, true, submit, _body);
    _amount->setObjectName(QStringLiteral("fin-form-amount"));
    _memo = new BizField(formTr("finMemo"), false, false, submit, _body);
    _memo->setObjectName(QStringLiteral("fin-form-memo"));
    _s.date = _defaultDate();
    // Follows changes made elsewhere, such as new categories or accounts. `_quiet` mutes this
    // while the form saves its own entry.
    connect(&BizRepository::instance(), &BizRepository::changed, this, [this] {
        if (!_quiet) _rebuild();
    });
    _rebuild();
}

// Gives a new entry a date inside the period the page shows. A month above 0 is a chosen filter;
// without one the whole year counts. Today is used if it falls in that period, else the period's
// first day. With month 5 chosen while today is in month 7 of the same year, the result is the
// start of month 5.
QString FinanceEntryForm::_defaultDate() const {
    const QDate today = QDate::currentDate();
    const int year = _page->year(), month = _page->filters().month;
    const bool thisYear = year == teYearOf(today);
    if (month > 0) return bizDate(thisYear && month == teMonthOf(today) ? today : teMonthStart(year, month));
    return bizDate(thisYear ? today : teYearStart(year));
}

// Leaves `_s.message` standing, so callers that want it gone clear it afterwards and call
// `_changed()` again.
void FinanceEntryForm::_newForm() {
    _resetState();
    _changed();
}

// Clears what belongs to one entry but keeps the kind, category and fund account, so a run of
// similar entries needs less input. The message is kept as well. It does not redraw; the caller
// does that through `_changed()`.
void FinanceEntryForm::_resetState() {
    _s.editingId.reset();
    _s.source = QStringLiteral("manual");
    _s.channelId.clear();
    _s.accountId.clear();
    _s.campaignId.clear();
    _s.date = _defaultDate();
    _s.receipts.clear();
    _s.repeat.clear();
    _s.repeatUntil.clear();
    _s.seriesId.clear();
    _s.categoryPerKind.clear();
    _s.loadedKind.clear();
    _amount->setText(QString());
    _memo->setText(QString());
    // The revision is part of the dropdowns' keys, so those built after a reset or load carry
    // other keys than the ones before.
    ++_s.revision;
}

// Copies a stored entry into the form and replaces whatever was there, including unsaved input.
void FinanceEntryForm::_loadForm(const FinanceEntry& e) {
    _s.editingId = e.id;
    _s.source = e.source;
    _s.channelId = e.channelId;
    _s.date = e.date;
    _s.kind = e.kind == QLatin1String("income") ? e.kind : QStringLiteral("expense");
    _s.category = e.category;
    _s.accountId = e.accountId;
    _s.campaignId = e.campaignId;
    _s.fundAccount = e.fundAccount;
    _s.receipts = e.receipts;
    _s.repeat = e.repeat;
    _s.repeatUntil = e.repeatUntil;
    _s.seriesId = e.seriesId;
    // Starts the memory of categories per kind with the loaded one, so switching the kind and back
    // restores the entry's own category.
    _s.categoryPerKind = {{_s.kind, e.category}};
    _s.loadedKind = _s.kind;
    // Zero shows as an empty field, not as a 0 to delete first.
    _amount->setText(e.amount == 0 ? QString() : QString::number(e.amount));
    _memo->setText(e.memo);
    _s.message.clear();
    ++_s.revision;
    _changed();
}

// Keeps the date of a loaded entry; only a new one follows the page's period. The page is not
// notified, as just the form is rebuilt.
void FinanceEntryForm::_resetDateIfNew() {
    if (_s.editingId) return;
    _s.date = _defaultDate();
    _rebuild();
}

// Chooses the category for the new kind in three steps: the one last used with that kind in this
// form, else the current one if the new kind has it too, else a default. If "marketing" was set
// under expense, going to income stores it under "expense", and going back brings it out again.
// `_rebuild` still replaces a result that the store doesn't list for the kind.
void FinanceEntryForm::_switchKind(const QString& kind) {
    if (kind == _s.kind) return;
    _s.categoryPerKind.insert(_s.kind, _s.category);
    _s.kind = kind;
    const QStringList cats = BizRepository::instance().categoriesFor(kind);
    if (_s.categoryPerKind.contains(kind)) _s.category = _s.categoryPerKind.value(kind);
    else if (!cats.contains(_s.category))
        _s.category = kind == QLatin1String("income") ? QStringLiteral("fundraising") : QStringLiteral("feast_contribution");
    ++_s.revision;
    _changed();
}

// Call this after changing `_s`. The rebuild replaces the row widgets, so handlers of dropdowns
// and fields in the rows put it off with a zero timer.
void FinanceEntryForm::_changed() {
    _rebuild();
    _page->_changed();
}

// Nothing in here waits, so the save, the reset and the redraw run in one go.
QCoro::Task<> FinanceEntryForm::_saveForm() {
    QPointer<FinanceEntryForm> self(this);
    const qint64 amount = bizInt(_amount->text());
    // An empty, zero or negative amount stops here: nothing is written, the input stays, and the
    // caret goes to the amount.
    if (amount <= 0) {
        _s.message = formTr("finNeedAmount");
        _s.messageIsError = true;
        _changed();
        _amount->edit()->setFocus();
        co_return;
    }
    FinanceEntry e;
    // A new entry goes to the store with an empty id.
    e.id = _s.editingId.value_or(QString());
    e.date = _s.date.isEmpty() ? _defaultDate() : _s.date;
    e.kind = _s.kind;
    e.category = _s.category;
    e.amount = amount;
    e.memo = _memo->text().trimmed();
    e.accountId = _s.accountId;
    // Campaign and channel count only for marketing. `_s` may still hold them after a change to
    // another category, so that changing back loses nothing, but they are not saved then.
    const bool marketing = _s.category == QLatin1String("marketing");
    e.campaignId = marketing ? _s.campaignId : QString();
    e.channelId = marketing ? _s.channelId : QString();
    e.source = _s.source;
    e.fundAccount = _s.fundAccount;
    e.receipts = _s.receipts;
    e.seriesId = _s.seriesId;
    // An entry that belongs to a series carries no rule of its own, and an end date without a rule
    // is dropped. With "monthly" and no series both values are saved; with no rule, or with a
    // series id, the end date is empty.
    e.repeat = _s.seriesId.isEmpty() ? _s.repeat : QString();
    e.repeatUntil = (!_s.seriesId.isEmpty() || _s.repeat.isEmpty()) ? QString() : _s.repeatUntil;
    // Read now, because `_resetState` clears the id that tells an update from a new entry.
    const bool edit = _s.editingId.has_value();
    try {
        // One ledger build after the save, not one for the store's notice and one for the form.
        _page->_holdLedger(true);
        // Reset on the failure path too: left on, the form would stop following the store.
        _quiet = true;
        BizRepository::instance().saveEntry(e);
        _quiet = false;
        _page->_holdLedger(false);
    } catch (const std::exception& error) {
        _quiet = false;
        _page->_holdLedger(false);
        // The store's failure is said on the form's message line; what was typed stays.
        debugLog("BIZ", QStringLiteral("saveEntry failed: error=") + QString::fromUtf8(error.what()));
        if (!self) co_return;
        _s.message = QString::fromUtf8(error.what());
        _s.messageIsError = true;
        _changed();
        co_return;
    }
    if (!self) co_return;
    // After a new entry the date stays, for entering several of the same day. After an update the
    // date returns to the default for the page's period.
    const QString kept = _s.date;
    _resetState();
    if (!edit) _s.date = kept;
    // Set after the reset and before the redraw, which puts it on the message line.
    _s.message = formTr(edit ? "finUpdated" : "bizSaved");
    _s.messageIsError = false;
    _changed();
    // An update made in the sheet closes it, and the notice moves to the page since the form's
    // message line goes out of view. In the other cases the form stays ready for the next amount.
    // The id is already cleared, so the closing sheet finds no edit to discard.
    if (edit && _sheetOpen) {
        _closeSheet();
        TimedSnackBar::showIn(_page, formTr("finUpdated"));
    } else {
        _amount->edit()->setFocus();
    }
}

QCoro::Task<> FinanceEntryForm::_delete() {
    QPointer<FinanceEntryForm> self(this);
    if (!_s.editingId) co_return;
    // Copied before the question is shown, so the answer applies to the entry that was asked about
    // even if the form's state changes meanwhile.
    const QString id = *_s.editingId;
    QCoro::Task<bool> asking = bizConfirm(_page, formTr("finDeleteConfirm"));
    const bool yes = co_await std::move(asking);
    // The form may have been destroyed while the question was open, so no member is touched before
    // this check.
    if (!yes || !self) co_return;
    try {
        BizRepository::instance().deleteEntry(id);
    } catch (const std::exception& error) {
        debugLog("BIZ", QStringLiteral("deleteEntry failed: error=") + QString::fromUtf8(error.what()));
        // On failure the entry stays loaded and the store's message is shown, so the user can try
        // again.
        _s.message = QString::fromUtf8(error.what());
        _s.messageIsError = true;
        _changed();
        co_return;
    }
    // Emptied before the sheet closes, so `_openFormSheet` finds no loaded entry when its wait
    // ends. Without an open sheet `_closeSheet` does nothing.
    _newForm();
    _s.message.clear();
    _changed();
    _closeSheet();
}

// A series id is the id of the entry the series came from, so that entry is looked up and loaded.
// If it is no longer in the store, the form stays as it is.
void FinanceEntryForm::_openSeries(const QString& seriesId) {
    for (const FinanceEntry& e : BizRepository::instance().entries()) {
        if (e.id != seriesId) continue;
        // A copy, so that loading and the rebuilds it sets off don't depend on the list being
        // walked.
        const FinanceEntry origin = e;
        _loadForm(origin);
        if (_page->phoneLayout()) QCoro::connect(_openFormSheet(), this, [] {});
        return;
    }
}

// Swaps the body between the plain column and a scroll area. Repeated calls with the same value do
// nothing, so both places that bring the form back from the sheet may call it.
void FinanceEntryForm::_setInSheet(bool inSheet) {
    if (inSheet == _inSheet) return;
    _inSheet = inSheet;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (inSheet) {
        // The body must leave the column before the scroll area takes it over, or the column would
        // keep an item for a widget it no longer holds.
        column->removeWidget(_body);
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("fin-form-sheet-list"));
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidget(_body);
        column->insertWidget(2, _scroll, 1);
        // The list takes the sheet's height, not the stretch below it.
        column->setStretch(column->count() - 1, 0);
        _divider->show();
    } else if (_scroll) {
        // Takes the body back from the scroll area, which would otherwise delete it along with
        // itself. The body has no parent after this, so it gets one below and must be shown again.
        _scroll->takeWidget();
        column->removeWidget(_scroll);
        _scroll->deleteLater();
        _scroll = nullptr;
        _body->setParent(this);
        column->insertWidget(2, _body);
        column->setStretch(column->count() - 1, 1);
        _body->show();
        _divider->hide();
    }
    // The close button in the header and the tip under the rows depend on the mode.
    _rebuild();
}

// Moves this same form, not a copy, into a sheet, waits until the sheet ends and moves it back to
// the page. Input therefore survives the move both ways. A call while the sheet is open returns at
// once.
QCoro::Task<> FinanceEntryForm::_openFormSheet() {
    if (_sheetOpen) co_return;
    QPointer<FinanceEntryForm> self(this);
    _sheetOpen = true;
    _closedAutomatically = false;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fin-form-sheet"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 8);
    QWidget* window = _page->window();
    // The sheet takes 86 % of the window's height: 860 px in a window of 1000.
    box->setFixedHeight(int((window ? window->height() : 800) * 0.86));
    setParent(box);
    column->addWidget(this);
    _setInSheet(true);
    // Changing a widget's parent hides it, so it must be shown again.
    show();
    QCoro::Task<QVariant> shown = BottomSheet::open(_page, box);
    _sheet = ModalOverlay::of(box);
    if (_sheet) {
        // The form outlives the sheet: it is taken out before the sheet goes.
        connect(_sheet.data(), &ModalOverlay::finished, this, [this] {
            // Moving the form out of the box keeps it from being deleted as the box's child.
            hide();
            setParent(_page);
            _setInSheet(false);
        });
    }
    co_await std::move(shown);
    if (!self) co_return;
    _sheetOpen = false;
    _sheet = nullptr;
    // Covers the case where the handler above did not run, for example when no overlay was found
    // for the box. Otherwise the parent is already the page and this is skipped.
    if (parentWidget() != _page) {
        hide();
        setParent(_page);
        _setInSheet(false);
    }
    // A sheet closed by the user with an entry loaded drops that edit, so the page isn't left in
    // edit mode. One closed automatically keeps the entry loaded. Input for a new entry has no id
    // and is kept in both cases.
    if (!_closedAutomatically && _s.editingId) {
        _newForm();
        _s.message.clear();
    }
    _changed();
}

// Only ends the overlay. The form is moved back by the `finished` handler, and the remaining state
// is settled in `_openFormSheet` after its wait. The flag is set before `finish()` because it is
// read from there on.
void FinanceEntryForm::_closeSheet(bool automatic) {
    if (!_sheetOpen || !_sheet) return;
    _closedAutomatically = automatic;
    _sheet->finish();
}

void FinanceEntryForm::_newInSheet() {
    // Only a loaded entry is cleared. A new one that is half typed stays and carries on in the
    // sheet.
    if (_s.editingId) _newForm();
    _s.message.clear();
    _changed();
    QCoro::connect(_openFormSheet(), this, [] {});
}

// --- rows ----------------------------------------------------------------------------------

QWidget* FinanceEntryForm::_header() {
    // Made anew on each rebuild, since icon, title and buttons depend on whether an entry is
    // loaded and on the sheet.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fin-form-header"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 6);
    auto* icon = new QLabel;
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, _s.editingId ? QStringLiteral("edit_note") : QStringLiteral("library_add"),
                                        kFormGreen, 22, devicePixelRatioF()));
    row->addWidget(icon);
    QLabel* title = styledLabel(formTr(_s.editingId ? "finEditEntry" : "finNewEntry"), 16, true, kFormInk, nullptr);
    title->setObjectName(QStringLiteral("fin-form-title"));
    row->addWidget(title, 1);
    if (_s.editingId) {
        QPushButton* fresh = formTextButton(formTr("finNewEntry"), "library_add", kFormGreen, "fin-form-new");
        // This replaces the header while its button is still handling the click. That works
        // because `_rebuild` removes the old header with `deleteLater`, not at once.
        connect(fresh, &QPushButton::clicked, this, [this] {
            _newForm();
            _s.message.clear();
            _changed();
        });
        row->addWidget(fresh);
    }
    if (_inSheet) {
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("fin-sheet-close"));
        close->setAutoRaise(true);
        close->setToolTip(formTr("commonClose"));
        close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kFormInk, 20));
        connect(close, &QToolButton::clicked, this, [this] { _closeSheet(); });
        row->addWidget(close);
    }
    return box;
}

// Returns widgets without a parent, in display order, for `_rebuild` to add. An entry of a series
// gets a note and a button to its origin; another without a rule gets the dropdown alone; one with
// a rule also gets the end date and a hint.
QList<QWidget*> FinanceEntryForm::_repeatFields() {
    QList<QWidget*> out;
    if (!_s.seriesId.isEmpty()) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("fin-repeat-auto"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 10);
        auto* icon = new QLabel;
        icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("sync"), kFormGrey, 16, devicePixelRatioF()));
        row->addWidget(icon);
        QLabel* text = styledLabel(formTr("finRepeatAuto"), 12, false, kFormGrey, nullptr);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        QPushButton* open = formTextButton(formTr("finRepeatOpenOrigin"), "open_in_new", QColor(0x2A, 0x78, 0xD6), "fin-repeat-open-origin");
        // Copied into the handlers, since `_s` may hold another entry by the time the timer fires.
        const QString series = _s.seriesId;
        connect(open, &QPushButton::clicked, this, [this, series] {
            QTimer::singleShot(0, this, [this, series] { _openSeries(series); });
        });
        row->addWidget(open);
        out.append(box);
        return out;
    }
    // The empty string stands for no repetition. It takes the text key "finRepeat_none", while
    // "weekly" gives "finRepeat_weekly".
    const QVariantList rules{QString(), QStringLiteral("weekly"), QStringLiteral("monthly"), QStringLiteral("yearly")};
    auto* rule = new BizDropdown(
        QVariant(_s.repeat), formTr("finRepeat"), rules,
        [](const QVariant& v) {
            const QString r = v.toString();
            const QString key = QStringLiteral("finRepeat_") + (r.isEmpty() ? QStringLiteral("none") : r);
            return L10nService::instance().tr(key);
        },
        [this](const std::optional<QVariant>& v) {
            _s.repeat = v ? v->toString() : QString();
            // Put off until the event loop runs again, so the dropdown isn't replaced inside its
            // own callback.
            QTimer::singleShot(0, this, [this] { _changed(); });
        },
        false, QStringLiteral("frep-%1-%2").arg(_s.revision).arg(_s.repeat));
    out.append(rule);
    // An end date set earlier stays in `_s` unseen and returns if a rule is chosen again;
    // `_saveForm` leaves it out as long as there is none.
    if (_s.repeat.isEmpty()) return out;
    auto* untilBox = new QWidget;
    untilBox->setObjectName(QStringLiteral("fin-repeat-until-row"));
    auto* row = new QHBoxLayout(untilBox);
    row->setContentsMargins(0, 0, 0, 0);
    auto* until = new BizDateField(_s.repeatUntil, formTr("finRepeatUntil"), [this](const QString& d) {
        _s.repeatUntil = d;
        QTimer::singleShot(0, this, [this] { _changed(); });
    });
    until->setObjectName(QStringLiteral("fin-repeat-until"));
    row->addWidget(until, 1);
    // An empty end date means the repetition has no end, so there is something to clear only when
    // one is set.
    if (!_s.repeatUntil.isEmpty()) {
        auto* clear = new QToolButton;
        clear->setObjectName(QStringLiteral("fin-repeat-clear"));
        clear->setAutoRaise(true);
        clear->setToolTip(formTr("finRepeatNoEnd"));
        clear->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kFormGrey, 18));
        connect(clear, &QToolButton::clicked, this, [this] {
            _s.repeatUntil.clear();
            QTimer::singleShot(0, this, [this] { _changed(); });
        });
        row->addWidget(clear);
    }
    out.append(untilBox);
    QLabel* hint = styledLabel(formTr("finRepeatHint"), 11, false, kFormGrey, nullptr);
    hint->setObjectName(QStringLiteral("fin-repeat-hint"));
    hint->setWordWrap(true);
    out.append(hint);
    return out;
}

// The state is kept on the form as well as on the box, because a rebuild in the middle of a drag
// makes a new box, which must come up lit. Without a box only the flag is set.
void FinanceEntryForm::_setDragHover(bool on) {
    _dragHover = on;
    if (auto* box = dynamic_cast<FinReceiptDropBox*>(_receiptsBox)) box->setHovered(on);
}

QWidget* FinanceEntryForm::_receiptsSection() {
    QPointer<FinanceEntryForm> self(this);
    auto* box = new FinReceiptDropBox([this](bool on) { _setDragHover(on); },
                                      [self](const QStringList& paths) {
                                          if (self) QCoro::connect(self->_addReceiptPaths(paths), self.data(), [] {});
                                      });
    box->setObjectName(QStringLiteral("fin-receipts"));
    box->setHovered(_dragHover);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("description"), kFormInk, 18, devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(styledLabel(formTr("rcptTitle"), 13, true, kFormInk, nullptr));
    if (!_s.receipts.isEmpty()) {
        QLabel* count = styledLabel(QStringLiteral("  ") + QString::number(_s.receipts.size()), 12, false, kFormGrey, nullptr);
        count->setObjectName(QStringLiteral("fin-receipts-count"));
        header->addWidget(count);
    }
    header->addStretch(1);
    QPushButton* add = formTextButton(formTr("rcptAdd"), "link", kFormGreen, "fin-receipts-add");
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) QCoro::connect(self->_pickReceipts(), self.data(), [] {});
    });
    header->addWidget(add);
    column->addLayout(header);
    if (_s.receipts.isEmpty()) {
        QLabel* hint = styledLabel(formTr("rcptEmptyDesktop"), 12, false, kFormGrey, nullptr);
        hint->setObjectName(QStringLiteral("fin-receipts-empty"));
        column->addWidget(hint);
    } else {
        auto* wrap = new QWidget;
        auto* flow = new FlowLayout(wrap, 8, 8);
        for (int i = 0; i < _s.receipts.size(); ++i) {
            flow->addWidget(new ReceiptThumb(
                _s.receipts.at(i),
                [self, i] {
                    if (self) self->_openReceipt(i);
                },
                [self, i] {
                    // Deferred because removing rebuilds the section and with it the thumbnail
                    // whose button was clicked. `_removeReceipt` checks the index again when it
                    // runs.
                    if (self) QTimer::singleShot(0, self.data(), [self, i] {
                        if (self) self->_removeReceipt(i);
                    });
                }));
        }
        column->addWidget(wrap);
    }
    return box;
}

// Draws the whole form from `_s`, apart from the two kept fields. It may run from a handler of a
// widget it replaces, so old widgets are hidden at once but deleted later.
void FinanceEntryForm::_rebuild() {
    const BizRepository& store = BizRepository::instance();
    const QStringList cats = store.categoriesFor(_s.kind);
    // Corrects a category the kind doesn't have, for example after it was removed from the store.
    // With no categories at all the current value stays.
    if (!cats.contains(_s.category) && !cats.isEmpty()) _s.category = cats.first();

    auto* column = static_cast<QVBoxLayout*>(layout());
    QWidget* oldHeader = _headerBox;
    _headerBox = _header();
    // `replaceWidget` hands back the old layout item, which the caller must delete. The old header
    // widget is not part of that and is disposed of separately.
    delete column->replaceWidget(oldHeader, _headerBox);
    oldHeader->hide();
    oldHeader->deleteLater();

    // Taking the first item until none is left empties the layout. Spacings have no widget, and
    // for amount and memo only the layout item goes, so their text and focus remain.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        QWidget* w = item->widget();
        if (w && w != _amount && w != _memo) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<FinanceEntryForm> self(this);
    if (_s.editingId && _s.source == QLatin1String("mkt"))
        _rows->addWidget(formNote(formTr("finFromMktNote"), QColor(0x9D, 0x17, 0x4D), QColor(0xFC, 0xE7, 0xF3), "fin-mkt-note"));

    auto* kinds = new QWidget;
    kinds->setObjectName(QStringLiteral("fin-kind"));
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 10);
    kindRow->setSpacing(0);
    for (const auto& [k, icon] : {std::pair{"income", "south_west"}, std::pair{"expense", "arrow_forward_ios"}}) {
        const QString kind = QString::fromLatin1(k);
        auto* seg = new QPushButton(formKindText(kind));
        seg->setObjectName(QStringLiteral("fin-kind-") + kind);
        seg->setCheckable(true);
        seg->setChecked(_s.kind == kind);
        const QColor ink = kind == QLatin1String("income") ? QColor(0x2A, 0x78, 0xD6) : QColor(0xD6, 0x3A, 0x3A);
        seg->setIcon(IconPainter::icon(IconFamily::glyph, QString::fromLatin1(icon), ink, 16));
        QColor wash = ink;
        wash.setAlphaF(0.16f);
        const QPalette& colours = palette();
        seg->setStyleSheet(toggleButtonSheet(colours, wash, colours.color(QPalette::Midlight),
                                             {16, QStringLiteral("6px"), {}, QStringLiteral("font-weight: bold;")}, QColor(), ink));
        connect(seg, &QPushButton::clicked, this, [this, kind] {
            QTimer::singleShot(0, this, [this, kind] { _switchKind(kind); });
        });
        kindRow->addWidget(seg, 1);
    }
    _rows->addWidget(kinds);
    // Shown only while a loaded entry's kind differs from the one it was loaded with, for example
    // an expense switched to income. Switching back removes it.
    if (_s.editingId && !_s.loadedKind.isEmpty() && _s.loadedKind != _s.kind)
        _rows->addWidget(formNote(L10nService::instance().t(QStringLiteral("finKindSwitchNote"),
                                                            {{QStringLiteral("from"), formKindText(_s.loadedKind)},
                                                             {QStringLiteral("to"), formKindText(_s.kind)}}),
                                  QColor(0x1E, 0x40, 0xAF), QColor(0xDB, 0xEA, 0xFE), "fin-kind-note"));

    auto* date = new BizDateField(_s.date, formTr("bizDate"), [this](const QString& d) {
        QTimer::singleShot(0, this, [this, d] { _setDate(d); });
    });
    date->setObjectName(QStringLiteral("fin-form-date"));
    _rows->addWidget(date);

    QVariantList catItems;
    for (const QString& c : cats) catItems.append(c);
    // A marker for the last item, which opens a prompt. The callback catches it before it could be
    // stored as a category.
    catItems.append(QStringLiteral("__add_cat__"));
    const auto catLabel = [](const QVariant& v) {
        return v.toString() == QLatin1String("__add_cat__") ? QStringLiteral("+ ") + formTr("finAddCategory") : finCatLabel(v.toString());
    };
    _rows->addWidget(new BizDropdown(
        QVariant(_s.category), formTr("finCategory"), catItems, catLabel,
        [this, self](const std::optional<QVariant>& v) {
            // A category is required, so an empty choice is ignored, unlike in the fund account
            // and campaign dropdowns.
            if (!v) return;
            const QString id = v->toString();
            if (id != QLatin1String("__add_cat__")) {
                _s.category = id;
                QTimer::singleShot(0, this, [this] { _changed(); });
                return;
            }
            // The form is passed as an argument and not captured. Arguments are kept in the
            // coroutine's frame, while captures live in the lambda object, which is gone by the
            // time the prompt is answered.
            const auto prompt = [](QPointer<FinanceEntryForm> form) -> QCoro::Task<> {
                const QString kind = form->_s.kind;
                QCoro::Task<std::optional<std::pair<QString, QString>>> asking = finPromptCategory(form->_page, kind);
                const auto made = co_await std::move(asking);
                if (!form) co_return;
                if (made) form->_s.category = made->second;
                // Raised even if the prompt was cancelled, so the dropdown is built under a new
                // key with the category in `_s`, not with the marker that was picked.
                ++form->_s.revision;
                form->_changed();
            };
            QCoro::connect(prompt(self), this, [] {});
        },
        false, QStringLiteral("fcat-%1-%2").arg(_s.kind).arg(_s.revision)));

    QVariantList fundItems;
    for (const FundAccount& a : store.fundAccounts()) fundItems.append(a.id);
    fundItems.append(QStringLiteral("__add_acct__"));
    _rows->addWidget(new BizDropdown(
        _s.fundAccount.isEmpty() ? std::nullopt : std::optional<QVariant>(_s.fundAccount), formTr("finFundAccount"), fundItems,
        [](const QVariant& v) {
            return v.toString() == QLatin1String("__add_acct__") ? QStringLiteral("+ ") + formTr("finAddFundAccount")
                                                                 : finAcctLabel(v.toString());
        },
        [this, self](const std::optional<QVariant>& v) {
            // Tested before anything is stored, so the marker never becomes the entry's fund
            // account. An empty choice passes on and clears the account.
            if (v && v->toString() == QLatin1String("__add_acct__")) {
                const auto prompt = [](QPointer<FinanceEntryForm> form) -> QCoro::Task<> {
                    QCoro::Task<std::optional<QString>> asking = finPromptFundAccount(form->_page);
                    const auto made = co_await std::move(asking);
                    if (!form) co_return;
                    if (made) form->_s.fundAccount = *made;
                    ++form->_s.revision;
                    form->_changed();
                };
                QCoro::connect(prompt(self), this, [] {});
                return;
            }
            _s.fundAccount = v ? v->toString() : QString();
            QTimer::singleShot(0, this, [this] { _changed(); });
        },
        true, QStringLiteral("ffund-%1").arg(_s.revision)));

    // The field outlives the rebuilds while the currency and the language may change, so its label
    // is written afresh each time.
    if (auto* label = _amount->findChild<QLabel*>(QStringLiteral("biz-field-label")))
        label->setText(formTr("finAmount") + QStringLiteral(" (") + store.currency() + QLatin1Char(')'));
    _rows->addWidget(_amount);
    _rows->addWidget(_memo);
    for (QWidget* w : _repeatFields()) _rows->addWidget(w);

    if (_s.category == QLatin1String("marketing")) {
        QVariantList campaigns;
        for (const MktCampaign& c : store.campaigns()) campaigns.append(c.id);
        _rows->addWidget(new BizDropdown(
            _s.campaignId.isEmpty() ? std::nullopt : std::optional<QVariant>(_s.campaignId), formTr("mktCampaign"), campaigns,
            [](const QVariant& v) {
                const auto c = BizRepository::instance().campaignById(v.toString());
                // Falls back to the id when the campaign is gone or has no name, so the row still
                // shows what is stored.
                return c && !c->name.isEmpty() ? c->name : v.toString();
            },
            [this](const std::optional<QVariant>& v) {
                _s.campaignId = v ? v->toString() : QString();
                QTimer::singleShot(0, this, [this] { _changed(); });
            },
            true, QStringLiteral("fcmp-%1").arg(_s.revision)));
    }

    // Points `_setDragHover` at the new box; the old one is still waiting to be deleted.
    _receiptsBox = _receiptsSection();
    _rows->addWidget(_receiptsBox);
    _rows->addSpacing(12);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    auto* save = new QPushButton(formTr(_s.editingId ? "finUpdate" : "acc_save"));
    save->setObjectName(QStringLiteral("fin-form-save"));
    save->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("check"), Qt::white, 16));
    save->setStyleSheet(QStringLiteral("QPushButton { background: #15803D; color: white; border: none; border-radius: 6px; "
                                       "padding: 8px; font-weight: bold; }"));
    connect(save, &QPushButton::clicked, this, [self] {
        if (self) QCoro::connect(self->_saveForm(), self.data(), [] {});
    });
    buttonRow->addWidget(save, 1);
    // Deleting needs a stored entry, so a new one has no such button.
    if (_s.editingId) {
        auto* del = new QPushButton(formTr("commonDelete"));
        del->setObjectName(QStringLiteral("fin-form-delete"));
        del->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("delete"), kFormRed, 16));
        del->setStyleSheet(QStringLiteral("QPushButton { color: #B91C1C; border: 1px solid #B91C1C; border-radius: 6px; padding: 8px; background: white; }"));
        connect(del, &QPushButton::clicked, this, [self] {
            if (self) QCoro::connect(self->_delete(), self.data(), [] {});
        });
        buttonRow->addWidget(del);
    }
    _rows->addWidget(buttons);
    if (!_s.message.isEmpty()) {
        const bool red = _s.messageIsError || _s.message == formTr("finNeedAmount");
        QLabel* message = styledLabel(_s.message, 12, true, red ? kFormRed : kFormGreen, nullptr);
        message->setObjectName(QStringLiteral("fin-form-message"));
        message->setWordWrap(true);
        _rows->addWidget(message);
    }
    if (!_inSheet) {
        QLabel* tip = styledLabel(formTr("finFormTip"), 11, false, kFormGrey, nullptr);
        tip->setObjectName(QStringLiteral("fin-form-tip"));
        tip->setWordWrap(true);
        _rows->addWidget(tip);
    }
    _amount->show();
    _memo->show();
}

// --- receipts ------------------------------------------------------------------------------

QCoro::Task<> FinanceEntryForm::_pickReceipts() {
    QStringList picked;
    try {
        // A failing dialog is logged and then treated like a cancelled one, because `picked` stays
        // empty.
        picked = formDialogs().pickOpenFiles({}, true);
    } catch (const std::exception& e) {
        debugLog("BIZ", QStringLiteral("receipt dialog failed: error=") + QString::fromUtf8(e.what()));
    }
    if (picked.isEmpty()) co_return;
    QCoro::Task<> adding = _addReceiptPaths(picked);
    co_await std::move(adding);
}

// The list is taken by value because the coroutine uses it across waits, when the caller's own
// list may be gone.
QCoro::Task<> FinanceEntryForm::_addReceiptPaths(QStringList paths) {
    QPointer<FinanceEntryForm> self(this);
    QStringList stored;
    for (const QString& path : paths) {
        // Empty paths and folders are passed over without a message.
        if (path.isEmpty() || QFileInfo(path).isDir()) continue;
        try {
            QCoro::Task<QString> storing = BizRepository::instance().storeReceipt(path);
            QString copy = co_await std::move(storing);
            stored.append(copy);
        } catch (const std::exception& e) {
            // Skipped like a folder: the other files still come in.
            debugLog("BIZ", QStringLiteral("receipt skipped: error=") + QString::fromUtf8(e.what()));
        }
        // Checked after each file, since the form may be closed while one is being stored.
        if (!self) co_return;
    }
    // If no file came through, the form isn't redrawn and `receiptsAdded` isn't emitted.
    if (stored.isEmpty() || !self) co_return;
    // Added in one go after the loop, so the form is rebuilt once and not for each file.
    _s.receipts.append(stored);
    _changed();
    // A loaded entry gets its new receipts written at once; for a new entry they wait in `_s`
    // until it is saved.
    QCoro::Task<> persisting = _persistReceiptsIfEditing();
    co_await std::move(persisting);
    if (self) emit receiptsAdded();
}

QCoro::Task<> FinanceEntryForm::_persistReceiptsIfEditing() {
    if (!_s.editingId) co_return;
    for (const FinanceEntry& e : BizRepository::instance().entries()) {
        if (e.id != *_s.editingId) continue;
        // Built from the stored entry, not from the form, so other changes the user has typed but
        // not saved are not written along with the receipts.
        const FinanceEntry copy = e.copyWith(_s.receipts);
        try {
            BizRepository::instance().saveEntry(copy);
        } catch (const std::exception& error) {
            debugLog("BIZ", QStringLiteral("receipts not written: error=") + QString::fromUtf8(error.what()));
            _s.message = QString::fromUtf8(error.what());
            _s.messageIsError = true;
            _changed();
        }
        // Ends at the match; the walk must not go on after a save that may have changed the
        // store's entries. If the id isn't found, nothing is written.
        co_return;
    }
}

void FinanceEntryForm::_removeReceipt(int index) {
    // The call comes through a timer, so the list may have become shorter since the click.
    if (index < 0 || index >= _s.receipts.size()) return;
    // Takes the receipt off the list only; the stored file is not touched here.
    _s.receipts.removeAt(index);
    _changed();
    QCoro::connect(_persistReceiptsIfEditing(), this, [] {});
}

void FinanceEntryForm::_openReceipt(int index) {
    QStringList title;
    // Empty parts are left out, so a form with just a date gives a title without a stray
    // separator.
    if (!_s.date.isEmpty()) title.append(_s.date);
    const QString memo = _memo->text().trimmed();
    if (!memo.isEmpty()) title.append(memo);
    QCoro::connect(showReceiptViewer(_page, _s.receipts, title.join(QStringLiteral(" · ")), index), this, [] {});
}

} // namespace zelvora
