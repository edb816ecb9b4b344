/*
 * Lets the user pick a book from a bottom sheet that lists the books under their folder headers.
 * The coroutine at the end reads the saved text size, opens the sheet and waits; a tap on a book
 * cell goes through choose, which finishes the overlay with the uid, and the coroutine then
 * resumes and calls the callback. The entries are grouped once in the constructor, and both the
 * list model and the cell factory read them from the sheet. A new text size is stored first and
 * then reaches the cells through a model reset, which has them built again.
 */
#include "ui/research/tree/bt_phone_book_sheet.h"

#include "platform/preferences.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/tree/bt_labels.h"
#include "util/debug_log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

double btReadSheetFs() {
    try {
        const std::optional<QVariant> raw = Preferences::instance().raw(kBtSheetFsKey);
        const Preferences::Type type = Preferences::instance().typeOf(kBtSheetFsKey);
        // The stored type is checked as well as the value, because a QVariant holding text could
        // also convert to a number.
        if (!raw || (type != Preferences::Type::Double && type != Preferences::Type::Int)) return kBtSheetFsDefault;
        const double fs = raw->toDouble();
        // A size outside the range falls back to the default and is not clamped: a stored 30 gives
        // 15, not 24.
        return std::isfinite(fs) && fs >= kBtSheetFsMin && fs <= kBtSheetFsMax ? fs : kBtSheetFsDefault;
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("sheet size unread: error=%1").arg(QString::fromUtf8(e.what())));
        return kBtSheetFsDefault;
    }
}

namespace {
int sheetIndent(int depth) {
    // Depth 0 starts at 16 pixels and depth 2 at 16 + 28 = 44.
    return 16 + 14 * depth;
}

// One entry of the sheet; a book entry answers a tap.
class SheetCell : public QWidget {
  public:
    // An empty onTap makes the cell inert, with the normal cursor and no answer to a click;
    // headers are built that way.
    SheetCell(bool tinted, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _tinted(tinted), _onTap(std::move(onTap)) {
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!_tinted) return;
        QPainter p(this);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.10);
        p.fillRect(rect(), tint);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the cell is not a tap, so the user can slide off to cancel. The
        // callback comes last because it can close the sheet that holds this cell.
        if (_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

  private:
    bool _tinted;
    std::function<void()> _onTap;
};
} // namespace

// Refers to the sheet's own entry list rather than a copy. The sheet declares that list before the
// model, so the list is destroyed after it.
class BtPhoneBookSheet::Model : public QAbstractListModel {
  public:
    explicit Model(const QList<BtEntry>& entries) : _entries(entries) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= _entries.size()) return {};
        const BtEntry& e = _entries[index.row()];
        return e.book ? e.book->bookUid : e.header;
    }
    // The rows themselves have not changed. The reset makes the view ask for them anew, and the
    // new cells then read the current text size.
    void redraw() {
        beginResetModel();
        endResetModel();
    }

  private:
    const QList<BtEntry>& _entries;
};

class BtPhoneBookSheet::Cells : public ParagraphCellFactory {
  public:
    explicit Cells(BtPhoneBookSheet* sheet) : _sheet(sheet) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        const BtEntry& e = _sheet->_entries[index.row()];
        const double fs = _sheet->_fs;
        const QColor accent = _sheet->palette().color(QPalette::Highlight);
        const bool selected = _sheet->isSelected(e);
        const int row = index.row();
        // The tap handler holds a guarded pointer and a row number, so a tap arriving after the
        // sheet is gone does nothing. The row stays valid because the entries are not changed
        // after construction.
        QPointer<BtPhoneBookSheet> sheet = _sheet;
        auto* cell = new SheetCell(selected, e.book ? std::function<void()>([sheet, row] {
                                                         if (sheet) sheet->choose(row);
                                                     })
                                                    : std::function<void()>(),
                                   parent);
        cell->setObjectName(e.book ? QStringLiteral("btSheetBook") : QStringLiteral("btSheetHeader"));
        auto* line = new QHBoxLayout(cell);
        // A header has 10 pixels above and 4 below, which sets it closer to the books it heads
        // than to those before it.
        line->setContentsMargins(sheetIndent(e.depth), e.book ? 8 : 10, 16, e.book ? 8 : 4);
        line->setSpacing(10);
        const int iconPx = qRound(fs + 3);
        auto* icon = new QLabel(cell);
        icon->setFixedSize(iconPx, iconPx);
        // The icon, the texts and the chips all let the mouse through; otherwise they would take
        // the click and the cell would not see the tap.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!e.book) {
            icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("folder"), accent, iconPx));
            auto* name = new QLabel(e.header, cell);
            QFont f = name->font();
            f.setPixelSize(std::max(1, qRound(fs - 1)));
            f.setBold(true);
            btPaintLabel(name, f, accent);
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(icon, 0, Qt::AlignVCenter);
            line->addWidget(name, 1);
            return cell;
        }
        icon->setPixmap(selected ? IconPainter::pixmap(IconFamily::glyph, QStringLiteral("check"), accent, iconPx)
                                 : IconPainter::pixmap(IconFamily::compact, QStringLiteral("book"), QColor(0x90, 0xA4, 0xAE), iconPx));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        BtTitleLines* title = btTitleLines(*e.book, selected, fs, true, cell);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        // A book without tags yields null and adds nothing to the column.
        if (QWidget* chips = btTagWrap(e.book->bookUid, cell)) {
            chips->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(chips);
        }
        line->addLayout(column, 1);
        return cell;
    }
    int estimateHeight(const QModelIndex& index, int) const override {
        const BtEntry& e = _sheet->_entries[index.row()];
        // The constants 16 and 14 are the top and bottom margins from createCell added up, and the
        // factors stand for the text. At size 15 a book is taken as 64 pixels and a header as 35;
        // tag chips and wrapped titles are not counted.
        return int(e.book ? _sheet->_fs * 3.2 + 16 : _sheet->_fs * 1.4 + 14);
    }

  private:
    BtPhoneBookSheet* _sheet;
};

BtPhoneBookSheet::BtPhoneBookSheet(QList<SrBook> books, std::optional<QString> selected, double fs, QWidget* parent)
    : QWidget(parent), _books(std::move(books)), _selected(std::move(selected)),
      _fs(std::clamp(fs, kBtSheetFsMin, kBtSheetFsMax)) {
    setObjectName(QStringLiteral("btPhoneBookSheet"));
    // Filled before the model and the factory are made, as both read it, and left unchanged
    // afterwards.
    _entries = btGroupEntries(BookTreeStore::instance(), _books, _unsortedName());
    _model = std::make_unique<Model>(_entries);
    _cells = std::make_unique<Cells>(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 4, 12, 8);
    top->setSpacing(6);
    auto* title = new QLabel(btText(QStringLiteral("책 고르기"), QStringLiteral("Choose a book")), this);
    title->setObjectName(QStringLiteral("btSheetTitle"));
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    auto* count = new QLabel(QString::number(_books.size()), this);
    count->setObjectName(QStringLiteral("btSheetCount"));
    QPalette grey = count->palette();
    grey.setColor(QPalette::WindowText, QColor(0x6B, 0x7C, 0x85));
    count->setPalette(grey);
    _smaller = new QToolButton(this);
    _smaller->setObjectName(QStringLiteral("btSheetSmaller"));
    _smaller->setText(QStringLiteral("A−"));
    _smaller->setToolTip(btText(QStringLiteral("글자 작게"), QStringLiteral("Smaller text")));
    _smaller->setAccessibleName(_smaller->toolTip());
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("btSheetSlider"));
    // Range and value are set before valueChanged is connected below, so opening the sheet does
    // not write the preference.
    _slider->setRange(int(kBtSheetFsMin), int(kBtSheetFsMax));
    _slider->setSingleStep(1);
    _slider->setPageStep(1);
    _slider->setValue(qRound(_fs));
    _slider->setMinimumWidth(90);
    _larger = new QToolButton(this);
    _larger->setObjectName(QStringLiteral("btSheetLarger"));
    _larger->setText(QStringLiteral("A+"));
    _larger->setToolTip(btText(QStringLiteral("글자 크게"), QStringLiteral("Larger text")));
    _larger->setAccessibleName(_larger->toolTip());
    top->addWidget(title);
    top->addWidget(count);
    top->addStretch(1);
    top->addWidget(_smaller);
    top->addWidget(_slider, 1);
    top->addWidget(_larger);
    column->addLayout(top);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    _list = new ParagraphListView(this);
    _list->setObjectName(QStringLiteral("btSheetList"));
    _list->setFrameShape(QFrame::NoFrame);
    // The list receives plain pointers; the factory and the model stay owned by the sheet.
    _list->setCellFactory(_cells.get());
    _list->setModel(_model.get());
    column->addWidget(_list, 1);

    connect(_smaller, &QToolButton::clicked, this, [this] { setFs(_fs - 1); });
    connect(_larger, &QToolButton::clicked, this, [this] { setFs(_fs + 1); });
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        // The slider holds whole numbers while the size may be fractional. With 14.6 the slider
        // stands at 15, and a report of 15 then counts as no change instead of replacing the finer
        // value.
        if (v != qRound(_fs)) setFs(v);
    });
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the list would outlive the factory and the model it points to.
BtPhoneBookSheet::~BtPhoneBookSheet() {
    // The view drops its cells before the factory and the model go.
    delete _list;
    _list = nullptr;
}

void BtPhoneBookSheet::setFs(double fs) {
    const double next = std::clamp(fs, kBtSheetFsMin, kBtSheetFsMax);
    // At a limit nothing is saved or rebuilt: the larger button at 24 asks for 25, which is
    // clamped back to 24 and ends here.
    if (next == _fs) return;
    _fs = next;
    // A failed save is logged and goes no further, so the new size still applies to the open
    // sheet.
    try {
        Preferences::instance().setDouble(kBtSheetFsKey, next);
    } catch (const std::exception& e) {
        debugLog("BTR", QStringLiteral("sheet size unsaved: error=%1").arg(QString::fromUtf8(e.what())));
    }
    {
        // Moving the slider to match the new size must not come back as another valueChanged while
        // this change is still under way.
        const QSignalBlocker quiet(_slider);
        _slider->setValue(qRound(_fs));
    }
    _model->redraw();
}

void BtPhoneBookSheet::choose(int row) {
    // Headers and rows out of range are ignored, so the sheet stays open.
    if (row < 0 || row >= _entries.size() || !_entries[row].book) return;
    ModalOverlay::finishFrom(this, _entries[row].book->bookUid);
}

void BtPhoneBookSheet::paintEvent(QPaintEvent*) {
    // The drag handle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0, 0xBE, 0xC5));
    // The handle spans 7 to 11 pixels from the top, inside the 18-pixel margin the layout leaves
    // free there.
    p.drawRoundedRect(QRectF((width() - 36) / 2.0, 7, 36, 4), 2, 2);
}

QCoro::Task<> btPhoneBookSheet(QWidget* context, QList<SrBook> books, std::function<void(const QString&)> onSelect,
                               std::optional<QString> selected) {
    // Guarded, since the widget can be destroyed while the coroutine is running. The other
    // arguments are held by value for the same reason: the caller may be gone by the time the
    // sheet closes.
    QPointer<QWidget> from = context;
    const double fs = btReadSheetFs();
    if (!from) co_return;
    auto* sheet = new BtPhoneBookSheet(books, selected, fs);
    // Caps the sheet at 85 percent of the surface, so 680 pixels on a surface 800 high. Without a
    // surface the height is left to the layout.
    if (QWidget* surface = SnackBarHost::surfaceFor(from)) sheet->setFixedHeight(int(surface->height() * 0.85));
    const QVariant chosen = co_await BottomSheet::open(from, sheet);
    // An invalid result means the sheet was closed without a choice. Picking the book that is
    // already selected is dropped just below, so the callback hears of real changes alone.
    if (!chosen.isValid()) co_return;
    const QString uid = chosen.toString();
    if (selected && uid == *selected) co_return;
    if (onSelect) onSelect(uid);
}

} // namespace zelvora
