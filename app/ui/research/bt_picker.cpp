#include "ui/research/bt_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/plain_label.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/bt_editor.h"
#include "ui/research/tree/bt_labels.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace zelvora {

namespace {
constexpr int kPickerMaxWidth = 470;
constexpr int kPickerMinHeight = 220;
constexpr int kPickBarMaxHeight = 132;
constexpr int kPickFadeMs = 110;
constexpr int kPickIndent = 16;
const QColor kPickTeal(0x00, 0x79, 0x6B);
const QColor kPickCurrentTint(0xE6, 0xF4, 0xF1);
const QColor kPickGrey(0x6B, 0x7C, 0x85);


// A filter chip, painted: hundreds of values must not cost a styled button each.
class PickerChip : public QToolButton {
  public:
    PickerChip(const QString& label, const QColor& colour, QWidget* parent) : QToolButton(parent), _label(label), _colour(colour) {
        setObjectName(QStringLiteral("btPickerChip"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        QString shown = label;
        setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
        setFont(BtTagChip::chipFont(font()));
    }
    QSize sizeHint() const override { return BtTagChip::chipSize(fontMetrics(), _label) + QSize(4, 4); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect box = rect().adjusted(2, 2, -2, -2);
        if (isChecked()) {
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = _colour;
            fill.setAlphaF(0.22f);
            p.setPen(QPen(_colour, 1.2));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        BtTagChip::paintChip(p, box, _label, _colour);
    }

  private:
    QString _label;
    QColor _colour;
};

// The picker's popup: no dimming, placed under the button, fading in.
class PickerOverlay : public ModalOverlay {
  public:
    PickerOverlay(QWidget* host, QWidget* content, QRect button) : ModalOverlay(host, content), _button(button) {
        setObjectName(QStringLiteral("btPickerOverlay"));
        // The backdrop's label is the toolkit's dismiss label.
        setAccessibleName(QStringLiteral("Dismiss"));
        relayout();
        auto* fade = new QGraphicsOpacityEffect(panel());
        fade->setOpacity(0);
        panel()->setGraphicsEffect(fade);
        auto* anim = new QPropertyAnimation(fade, "opacity", this);
        anim->setObjectName(QStringLiteral("btPickerFade"));
        anim->setDuration(kPickFadeMs);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QRect panelGeometry() const override {
        const QWidget* c = content();
        return btPickerGeometry(_button, size(), c ? c->sizeHint().height() : 0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {}

  private:
    QRect _button;
};
} // namespace

QRect btPickerGeometry(const QRect& button, const QSize& screen, int wanted) {
    const int width = std::max(0, std::min(screen.width() - 16, kPickerMaxWidth));
    const int left = std::clamp(button.left(), 8, std::max(8, screen.width() - width - 8));
    const int top = button.bottom() + 1 + 2;
    const int maxHeight = std::max(kPickerMinHeight, screen.height() - top - 16);
    return {left, top, width, std::clamp(wanted, 0, maxHeight)};
}

QList<std::pair<QString, QStringList>> btPickerFilterTypes(const BookTreeStore& store, const QList<SrBook>& books) {
    QHash<QString, QSet<QString>> values;
    for (const SrBook& b : books)
        for (const BtTag& t : store.tagsOf(b.bookUid))
            values[t.type].insert(t.value);
    QList<std::pair<QString, QStringList>> out;
    for (const QString& type : store.allTypes()) {
        const auto it = values.constFind(type);
        if (it == values.cend() || it->isEmpty()) continue;
        QStringList sorted(it->cbegin(), it->cend());
        std::sort(sorted.begin(), sorted.end());
        out.append({type, sorted});
    }
    return out;
}

// ---- the list ----


namespace {
class PickerCell : public QWidget {
  public:
    PickerCell(bool tinted, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _tinted(tinted), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!_tinted) return;
        QPainter p(this);
        p.fillRect(rect(), kPickCurrentTint);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

  private:
    bool _tinted;
    std::function<void()> _onTap;
};
} // namespace

class BtPicker::Cells : public ParagraphCellFactory {
  public:
    explicit Cells(BtPicker* picker) : _picker(picker) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        const BtTreeRow& r = _picker->_rows[index.row()];
        QPointer<BtPicker> picker = _picker;
        const int row = index.row();
        const bool current = !r.isFolder && _picker->_current && *_picker->_current == r.id;
        auto* cell = new PickerCell(current, [picker, row] {
            if (picker) picker->tapRow(row);
        }, parent);
        cell->setObjectName(r.isFolder ? QStringLiteral("btPickerFolder") : QStringLiteral("btPickerBook"));
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(8 + kPickIndent * r.depth, 6, 10, 6);
        line->setSpacing(6);
        const QColor accent = cell->palette().color(QPalette::Highlight);
        if (r.isFolder) {
            const bool open = !BookTreeStore::instance().collapsed().contains(r.id);
            auto* mark = new QLabel(cell);
            mark->setObjectName(QStringLiteral("btPickerExpand"));
            mark->setPixmap(IconPainter::pixmap(IconFamily::compact, open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), kPickGrey, 16));
            mark->setProperty("open", open);
            auto* icon = new QLabel(cell);
            icon->setPixmap(r.unsorted ? IconPainter::pixmap(IconFamily::line, QStringLiteral("inbox"), accent, 18)
                                       : IconPainter::pixmap(open ? IconFamily::line : IconFamily::compact,
                                                             open ? QStringLiteral("folder_open") : QStringLiteral("folder"), accent, 18));
            auto* name = new ElidedLabel(btShownName(r.name), 1, cell);
            name->setObjectName(QStringLiteral("btPickerName"));
            name->setTextFormat(Qt::PlainText);
            QFont f = name->font();
            f.setBold(true);
            name->setFont(f);
            auto* badge = plainLabel(QString::number(r.count), cell);
            badge->setObjectName(QStringLiteral("btPickerCount"));
            badge->setStyleSheet(QStringLiteral("QLabel{background:#ECEFF1;color:#546E7A;border-radius:8px;padding:0 6px;}"));
            line->addWidget(mark);
            line->addWidget(icon);
            line->addWidget(name, 1);
            line->addWidget(badge);
        } else {
            auto* icon = new QLabel(cell);
            icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("book"), current ? kPickTeal : kPickGrey, 16));
            line->addWidget(icon, 0, Qt::AlignTop);
            auto* column = new QVBoxLayout;
            column->setSpacing(3);
            BtTitleLines* title = btTitleLines(*r.book, current, 13, false, cell);
            column->addWidget(title);
            if (QWidget* chips = btTagWrap(r.id, cell)) column->addWidget(chips);
            line->addLayout(column, 1);
        }
        for (QWidget* w : cell->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return cell;
    }
    int estimateHeight(const QModelIndex& index, int) const override {
        const BtTreeRow& r = _picker->_rows[index.row()];
        if (r.isFolder) return 32;
        return BookTreeStore::instance().tagsOf(r.id).isEmpty() ? 44 : 68;
    }

  private:
    BtPicker* _picker;
};

BtPicker::BtPicker(QList<SrBook> books, BtTitleOf titleOf, std::optional<QString> currentUid, QWidget* parent)
    : QWidget(parent), _books(std::move(books)), _titleOf(std::move(titleOf)), _current(std::move(currentUid)) {
    setObjectName(QStringLiteral("btPicker"));
    _model = std::make_unique<BtTreeRowModel>(_rows);
    _cells = std::make_unique<Cells>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);

    _barScroll = new QScrollArea(this);
    _barScroll->setObjectName(QStringLiteral("btPickerBarScroll"));
    _barScroll->setFrameShape(QFrame::NoFrame);
    _barScroll->setWidgetResizable(true);
    _barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_barScroll);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("btPickerBarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    _barDivider = divider;

    _list = new ParagraphListView(this);
    _list->setObjectName(QStringLiteral("btPickerList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setCellFactory(_cells.get());
    _list->setModel(_model.get());
    column->addWidget(_list, 1);
    _empty = plainLabel(btText(QStringLiteral("맞는 책이 없습니다"), QStringLiteral("No matching books")), this);
    _empty->setObjectName(QStringLiteral("btPickerEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(80);
    column->addWidget(_empty, 1);

    auto* footDivider = new QFrame(this);
    footDivider->setFrameShape(QFrame::HLine);
    footDivider->setFixedHeight(1);
    column->addWidget(footDivider);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(10, 6, 14, 0);
    _organize = new QPushButton(btText(QStringLiteral("책 정리"), QStringLiteral("Organize books")), this);
    _organize->setObjectName(QStringLiteral("btPickerOrganize"));
    _organize->setFlat(true);
    const int n = int(_books.size());
    _count = plainLabel(L10nService::instance().uiLanguage() == u"ko"
                            ? QStringLiteral("책 ") + QString::number(n)
                            : L10nService::instance().tF(QStringLiteral("{0} books"), {n}),
                        this);
    _count->setObjectName(QStringLiteral("btPickerBookCount"));
    foot->addWidget(_organize);
    foot->addStretch(1);
    foot->addWidget(_count);
    column->addLayout(foot);

    connect(_organize, &QPushButton::clicked, this, [this] {
        QPointer<BtPicker> self = this;
        auto run = [](QPointer<BtPicker> p) -> QCoro::Task<> {
            if (!p) co_return;
            if (p->openEditor)
                co_await p->openEditor(p, p->_books, p->_titleOf);
            else
                co_await showBookTreeEditor(p, p->_books, p->_titleOf);
        };
        run(self);
    });
    connect(&BookTreeStore::instance(), &BookTreeStore::changed, this, &BtPicker::rebuild);
    rebuild();
}

BtPicker::~BtPicker() {
    delete _list;
    _list = nullptr;
}

QList<QToolButton*> BtPicker::chips() const {
    return _bar ? _bar->findChildren<QToolButton*>(QStringLiteral("btPickerChip")) : QList<QToolButton*>();
}

void BtPicker::toggleValue(const QString& type, const QString& value, bool on) {
    if (on)
        _filter[type].insert(value);
    else if (auto it = _filter.find(type); it != _filter.end())
        it->remove(value);
    rebuild();
}

void BtPicker::clearFilter() {
    _filter.clear();
    rebuild();
}

void BtPicker::tapRow(int row) {
    if (row < 0 || row >= _rows.size()) return;
    const BtTreeRow r = _rows[row];
    if (!r.isFolder) {
        ModalOverlay::finishFrom(this, r.id);
        return;
    }
    QSet<QString>& collapsed = BookTreeStore::instance().collapsed();
    if (!collapsed.remove(r.id)) collapsed.insert(r.id);
    rebuild();
}

void BtPicker::_rebuildBar() {
    const auto types = btPickerFilterTypes(BookTreeStore::instance(), _books);
    _barScroll->setVisible(!types.isEmpty());
    _barDivider->setVisible(!types.isEmpty());
    _clear = nullptr;
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("btPickerBar"));
    auto* flow = new FlowLayout(bar, 6, 6);
    flow->setContentsMargins(10, 6, 10, 6);
    auto* icon = new QLabel(bar);
    icon->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("search"), kPickGrey, 16));
    flow->addWidget(icon);
    bool active = false;
    for (const auto& entry : types) {
        // Named, not bound: a lambda cannot capture a structured binding under every compiler we build with.
        const auto& type = entry.first;
        const auto& values = entry.second;
        const QColor colour = btTypeColor(type);
        for (const QString& value : values) {
            // Painted as plain text; the button's own text doubles an ampersand, not a mnemonic.
            auto* chip = new PickerChip(btTypeLabel(type) + QStringLiteral(": ") + value, colour, bar);
            const bool on = _filter.value(type).contains(value);
            active = active || on;
            chip->setChecked(on);
            chip->setProperty("tagType", type);
            chip->setProperty("tagValue", value);
            connect(chip, &QToolButton::toggled, this, [this, type, value](bool checked) {
                // Rebuilding deletes the chip that sent this.
                QMetaObject::invokeMethod(this, [this, type, value, checked] { toggleValue(type, value, checked); }, Qt::QueuedConnection);
            });
            flow->addWidget(chip);
        }
    }
    if (active) {
        _clear = new QPushButton(btText(QStringLiteral("거르기 지우기"), QStringLiteral("Clear filter")), bar);
        _clear->setObjectName(QStringLiteral("btPickerClear"));
        _clear->setFlat(true);
        connect(_clear, &QPushButton::clicked, this, [this] {
            QMetaObject::invokeMethod(this, &BtPicker::clearFilter, Qt::QueuedConnection);
        });
        flow->addWidget(_clear);
    }
    if (QWidget* old = _barScroll->takeWidget()) old->deleteLater();
    _barScroll->setWidget(bar);
    _bar = bar;
    const int w = width() > 0 ? width() : kPickerMaxWidth;
    const int h = bar->hasHeightForWidth() ? bar->heightForWidth(w) : bar->sizeHint().height();
    _barScroll->setFixedHeight(std::min(kPickBarMaxHeight, h));
}

void BtPicker::rebuild() {
    BtFilter active;
    for (auto it = _filter.cbegin(); it != _filter.cend(); ++it)
        if (!it.value().isEmpty()) active.insert(it.key(), it.value());
    const BookTreeStore& store = BookTreeStore::instance();
    _rows = btTreeRows(store, _books, active, BookTreeStore::instance().collapsed(), BtTreeStyle::picker, _unsortedName());
    _model->reset();
    _rebuildBar();
    _list->setVisible(!_rows.isEmpty());
    _empty->setVisible(_rows.isEmpty());
    updateGeometry();
}

QSize BtPicker::sizeHint() const {
    int h = 6 + 6 + 40;
    if (_barScroll->isVisibleTo(this)) h += _barScroll->height() + 1;
    if (_rows.isEmpty()) {
        h += 80;
    } else {
        for (int i = 0; i < _rows.size() && h < 2000; ++i) h += _cells->estimateHeight(_model->index(i), kPickerMaxWidth);
    }
    return {kPickerMaxWidth, h};
}

void BtPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, Qt::white);
}

// ---- the title button ----

BookTreeButton::BookTreeButton(QList<SrBook> books, BtTitleOf titleOf, std::optional<SrBook> current,
                               std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent), _books(std::move(books)), _titleOf(std::move(titleOf)), _current(std::move(current)),
      _onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("bookTreeButton"));
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(2);
    _title = new ElidedLabel(QString(), 1, this);
    _title->setObjectName(QStringLiteral("bookTreeButtonTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont f = _title->font();
    f.setPixelSize(16);
    f.setBold(true);
    _title->setFont(f);
    _arrow = new QLabel(this);
    _arrow->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("expand_more"), palette().color(QPalette::WindowText), 18));
    line->addWidget(_title, 1);
    line->addWidget(_arrow, 0);
    line->addStretch(0);
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCurrent(_current);
}

void BookTreeButton::setBooks(QList<SrBook> books) {
    _books = std::move(books);
}

void BookTreeButton::setCurrent(std::optional<SrBook> current) {
    _current = std::move(current);
    const QString text = _current && _titleOf ? _titleOf(*_current) : QString();
    _title->setFullText(text);
    // As wide as the title, less when the space is short.
    _title->setMaximumWidth(_title->fontMetrics().horizontalAdvance(text) + 4);
}

QString BookTreeButton::text() const {
    return _title->fullText();
}

void BookTreeButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    _open();
}

QCoro::Task<> BookTreeButton::_open() {
    if (width() <= 0 || height() <= 0 || !isVisible()) co_return;
    QWidget* host = SnackBarHost::surfaceFor(this);
    if (!host) co_return;
    const QRect box(mapTo(host, QPoint(0, 0)), size());
    const std::optional<QString> currentUid = _current ? std::optional<QString>(_current->bookUid) : std::nullopt;
    auto* picker = new BtPicker(_books, _titleOf, currentUid);
    auto* overlay = new PickerOverlay(host, picker, box);
    QPointer<BookTreeButton> self = this;
    const QVariant chosen = co_await overlay->result();
    if (!self || !chosen.isValid()) co_return;
    const QString uid = chosen.toString();
    if (currentUid && uid == *currentUid) co_return;
    if (self->_onSelect) self->_onSelect(uid);
}

} // namespace zelvora
