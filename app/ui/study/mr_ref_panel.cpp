/*
 * Shows a searchable reference list of cards, with an optional detail pane beside it, and puts
 * chosen cards into the shared tray. Cards from the source callback are held in _all;
 * _applyFilter() collects pointers to the matching ones in _shown, and _rebuildRows() flattens
 * those into heading and card rows for the model. The delegate paints the rows and also defines
 * their clickable parts, which _pressed() turns into tray additions, selection or folding.
 * _build() remakes the filter chips and adds or removes the detail pane, so changes to years,
 * people or selection end there. Images are decoded on a private thread pool, and each finished
 * one triggers a repaint.
 */
#include "ui/study/mr_ref_panel.h"

#include "services/settings/l10n_service.h"
#include "ui/common/drop_picker.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_sr_panel.h"
#include "ui/study/mr_widgets.h"
#include "ui/theme/scaled_font.h"
#include "ui/writing/local_image.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
const QColor kRefBg(0xF4F6FA);
const QColor kTavir(0x5E4B8B);
const QColor kOther(0x616A73);
const QColor kInTray(0xE4EEFB);
// The position here is the sort rank of a kind in _rebuildRows(). The loop there runs to a literal
// 5 and returns 5 for unlisted kinds, so adding an entry means raising both numbers.
const char* const kKindOrder[] = {"event", "story", "insight", "person", "photo"};

// An invalid or fully transparent colour gives way to the fallback, because headings, stripes and
// text drawn with it would vanish. Opaque black is kept, since its alpha is 255.
QColor usable(const QColor& c, const QColor& fallback) {
    return c.isValid() && c.alpha() > 0 && c.rgba() != 0 ? c : fallback;
}

QColor tint(const QColor& c, int alpha) {
    QColor t = c;
    t.setAlpha(alpha);
    return t;
}

// Plain text format keeps card data that contains markup from being rendered as rich text.
// Selection is off unless asked for, so ordinary labels don't take mouse drags.
QLabel* plain(const QString& text, QWidget* parent, bool selectable = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setOpenExternalLinks(false);
    if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

} // namespace

// A full model reset invalidates every outstanding index and row pointer, so callers must copy
// what they still need from a row beforehand, as _pressed() does.
void MrRefModel::reset(QList<_MrRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

QVariant MrRefModel::data(const QModelIndex& index, int role) const {
    const _MrRow* r = row(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole) return r->label;
    return {};
}

// Single source of the button geometry: painting, clicks and tooltips all come here, so a button
// moved here moves for all three. The add-all button exists at depth 2 and the tray button at
// depth 3; other depths get an empty rectangle, which contains no point. For a row 360 wide
// starting at x 0, right() is 359, so the add-all button begins at x 329 and covers 24 pixels.
QRect MrRefDelegate::partRect(const QRect& rowRect, const _MrRow& row, Part part) {
    switch (part) {
    case Part::row: return rowRect;
    case Part::addAll: return row.depth == 2 ? QRect(rowRect.right() - 30, rowRect.top() + 3, 24, 24) : QRect();
    case Part::tray: return row.depth == 3 ? QRect(rowRect.right() - 32, rowRect.center().y() - 12, 24, 24) : QRect();
    case Part::none: break;
    }
    return {};
}

// The buttons are tested before the row because they lie inside it; testing the row first would
// swallow their clicks.
MrRefDelegate::Part MrRefDelegate::partAt(const QRect& rowRect, const _MrRow& row, const QPoint& at) {
    for (Part p : {Part::addAll, Part::tray})
        if (partRect(rowRect, row, p).contains(at)) return p;
    return rowRect.contains(at) ? Part::row : Part::none;
}

// The height depends on depth alone, not on thumbnails, selection or tray state, which is why
// changes to those need a repaint but no new layout. The cast needs the view to use MrRefModel
// directly, with no proxy model between.
QSize MrRefDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const _MrRow* r = static_cast<const MrRefModel*>(index.model())->row(index.row());
    return {option.rect.width(), r && r->depth == 3 ? kCardHeight : kGroupHeight};
}

// Draws headings (depth 0 to 2) and returns early; what follows the early return handles card
// rows, for which r->card must be set.
void MrRefDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const _MrRow* r = static_cast<const MrRefModel*>(index.model())->row(index.row());
    if (!r) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const int indent = 6 + kIndent * r->depth;
    const qreal dpr = p->device()->devicePixelRatioF();
    if (r->depth < 3) {
        const QRect box = rect.adjusted(indent, 2, -4, -2);
        p->setPen(Qt::NoPen);
        p->setBrush(tint(r->color, r->depth == 0 ? 60 : r->depth == 1 ? 36 : 18));
        p->drawRoundedRect(box, 6, 6);
        // Must match the test in _rebuildRows(): a filter unfolds every branch whatever _open
        // holds, and the chevron has to agree with the rows that follow it.
        const bool open = _panel->_filtering() || _panel->openKeys().contains(r->key);
        mrPaintChevron(p, QRect(box.left() + 4, box.center().y() - 8, 16, 16), open, r->color.darker(130));
        QFont f = option.font;
        f.setBold(r->depth < 2);
        p->setFont(f);
        p->setPen(r->color.darker(r->depth == 0 ? 160 : 130));
        // Track headings stop their text short of the add-all button. The box ends 4 pixels before
        // the row, so the text limit is 38 pixels from the row's right edge while the button
        // starts at 30, leaving a gap of 8.
        const int right = r->depth == 2 ? box.right() - 34 : box.right() - 6;
        const QRect text(box.left() + 24, box.top(), right - box.left() - 24, box.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(r->label + QStringLiteral("  ") + QString::number(r->count), Qt::ElideRight, text.width()));
        if (r->depth == 2)
            p->drawPixmap(partRect(rect, *r, Part::addAll).topLeft() + QPoint(4, 4),
                          IconPainter::pixmap(IconFamily::line, QStringLiteral("library_add"), QColor(0x2F6FD0), 16, dpr));
        p->restore();
        return;
    }
    const MrCard& card = *r->card;
    const QColor track = r->color;
    const bool inTray = _panel->_inTray(card);
    const bool sel = _panel->selected() && _panel->selected()->id == card.id;
    const QRect box = rect.adjusted(indent, 2, -4, -2);
    p->setPen(QPen(QColor(0xDDE3EA), 1));
    p->setBrush(sel ? tint(track, 70) : inTray ? kInTray : QColor(Qt::white));
    // The half-pixel inset puts the 1 pixel border on pixel centres, so it stays sharp under
    // antialiasing and inside the box.
    p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p->setPen(Qt::NoPen);
    p->setBrush(track);
    p->drawRect(QRect(box.left(), box.top() + 2, 4, box.height() - 4));
    int x = box.left() + 10;
    if (_panel->thumbs()) {
        const QRect thumb(x, box.center().y() - 20, 40, 40);
        const QStringList images = card.images ? card.images() : QStringList();
        const QString first = images.isEmpty() ? QString() : images.first();
        // Three outcomes matter below: no value means the decode is still running, a null image
        // means it failed, and anything else can be drawn. Asking from paint is cheap, because
        // image() starts each decode once and never blocks.
        const std::optional<QImage> img = first.isEmpty() ? std::optional<QImage>() : _panel->image(first, MrRefPanel::kThumbWidth);
        // A card without pictures gets three text-like strokes and a failed picture gets a crossed
        // frame. A pending picture falls through to the empty square in the last branch, until the
        // finished decode repaints the list.
        if (first.isEmpty() || (img && img->isNull())) {
            p->setBrush(QColor(0xECEFF3));
            p->drawRoundedRect(thumb, 4, 4);
            p->setPen(QPen(QColor(0x90A0B0), 1.5));
            if (first.isEmpty()) {
                for (int i = 0; i < 3; ++i) p->drawLine(thumb.left() + 10, thumb.top() + 13 + i * 7, thumb.right() - 10, thumb.top() + 13 + i * 7);
            } else {
                p->drawRect(thumb.adjusted(10, 10, -10, -10));
                p->drawLine(thumb.topLeft() + QPoint(10, 10), thumb.bottomRight() - QPoint(10, 10));
            }
        } else if (img) {
            // Cropped to fill the square.
            const QImage& im = *img;
            // Takes the largest centred square. An image of 60 by 40 gives side 40 and the source
            // rectangle (10, 0, 40, 40), so 10 pixels are lost on the left and on the right.
            const int side = std::min(im.width(), im.height());
            p->drawImage(thumb, im, QRect((im.width() - side) / 2, (im.height() - side) / 2, side, side));
        } else {
            p->setBrush(QColor(0xECEFF3));
            p->drawRoundedRect(thumb, 4, 4);
        }
        x = thumb.right() + 8;
    }
    const int textRight = partRect(rect, *r, Part::tray).left() - 6;
    // The floor of 10 keeps the width positive for wrapping and eliding when the indent and
    // thumbnail leave almost no space.
    const int w = std::max(10, textRight - x);
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(QColor(0x1F2A36));
    const QFontMetrics bm(bold);
    const QStringList lines = mrWrapLines(card.title, bold, w, 2);
    int y = box.top() + 4;
    for (const QString& l : lines) {
        p->drawText(QRect(x, y, w, bm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += bm.height();
    }
    QFont small = option.font;
    scaleFontSize(small, small, 0.9);
    p->setFont(small);
    p->setPen(track.darker(120));
    // The date label may contain line breaks; they become spaces below because the text has a
    // single line at the bottom of the card.
    const QString date = card.dateLabel.isEmpty() ? card.dateTrack : card.dateLabel;
    p->drawText(QRect(x, box.bottom() - QFontMetrics(small).height() - 3, w, QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(QString(date).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, w));
    const QRect tray = partRect(rect, *r, Part::tray);
    p->setPen(QPen(inTray ? QColor(0x2E7D32) : QColor(0x2F6FD0), 2));
    p->setBrush(Qt::NoBrush);
    const QPointF c = QRectF(tray).center();
    if (inTray) {
        p->drawPolyline(QPolygonF({c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -5)}));
    } else {
        p->drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        p->drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
    }
    p->restore();
}

// Builds the fixed widgets once; chips and the detail pane are left to _build(), which remakes
// them. The order at the end matters: the tray is loaded and read, cards are filtered, and only
// then can the open levels be derived from the filtered cards.
MrRefPanel::MrRefPanel(CardSource cards, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _cards(std::move(cards)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("mrRefPanel"));
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute. The
    // rule below selects by object name, so the child widgets don't pick up the colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mrRefPanel{background:%1}").arg(kRefBg.name()));
    // At most three images are decoded at a time, in a pool of the panel's own, so the destructor
    // can empty it without touching other work in the application.
    _pool.setMaxThreadCount(3);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _listPane = new QWidget(this);
    _listPane->setObjectName(QStringLiteral("mrRefList"));
    _listPane->setFixedWidth(kListWidth);
    auto* column = new QVBoxLayout(_listPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = mrPanelHead(_listPane, QStringLiteral("label"), QStringLiteral("mrRefTitle"), _title, {10, 8, 6, 4}, 4);
    _thumbButton = mrIconButton(QStringLiteral("photo_library"), mrText(QStringLiteral("썸네일 보기/끄기"), QStringLiteral("Thumbnails on/off")),
                                QColor(0x455A64), 16, _listPane);
    _thumbButton->setObjectName(QStringLiteral("mrRefThumbs"));
    connect(_thumbButton, &QToolButton::clicked, this, [this] { setThumbs(!_thumbs); });
    header->addWidget(_thumbButton);
    QToolButton* again = mrIconButton(QStringLiteral("settings_backup_restore"),
                                      mrText(QStringLiteral("목록 새로 읽기(새 자료가 들어왔을 때)"), QStringLiteral("Reload (after new data)")),
                                      QColor(0x455A64), 16, _listPane);
    again->setObjectName(QStringLiteral("mrRefReload"));
    connect(again, &QToolButton::clicked, this, &MrRefPanel::reload);
    header->addWidget(again);
    QToolButton* close = mrIconButton(QStringLiteral("close"), L10nService::instance().tr(QStringLiteral("commonClose")), QColor(0x455A64), 16, _listPane);
    close->setObjectName(QStringLiteral("mrRefClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    _search = new QLineEdit(_listPane);
    _search->setObjectName(QStringLiteral("mrRefSearch"));
    _search->setPlaceholderText(mrText(QStringLiteral("카드 찾기 — 제목·내용·인물·장소"), QStringLiteral("Find a card — title · text · people · places")));
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &MrRefPanel::_applyFilter);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);

    _chips = new QWidget(_listPane);
    _chips->setObjectName(QStringLiteral("mrRefControls"));
    _chipRow = new FlowLayout(_chips, 4, 4);
    _chipRow->setContentsMargins(10, 0, 10, 0);
    column->addWidget(_chips);

    auto* list = new MrPanelList;
    // Finds the part under the pointer with the same partAt() that handles clicks, so a tip
    // appears exactly where a press would act on a button. An empty string covers the rest of the
    // row.
    list->tipAt = [this, list](const QModelIndex& index, const QPoint& at) {
        const _MrRow* row = _model->row(index.row());
        if (!row) return QString();
        switch (MrRefDelegate::partAt(list->visualRect(index), *row, at)) {
        case MrRefDelegate::Part::addAll: return mrText(QStringLiteral("이 칸 전부 💎 담기"), QStringLiteral("Put all of this column into the 💎 tray"));
        case MrRefDelegate::Part::tray:
            return row->card && _inTray(*row->card) ? mrText(QStringLiteral("💎 트레이에 담김"), QStringLiteral("In the 💎 tray"))
                                                    : mrText(QStringLiteral("💎 트레이에 담기"), QStringLiteral("Put in the 💎 tray"));
        default: return QString();
        }
    };
    list->setObjectName(QStringLiteral("mrRefLines"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView{background:%1}").arg(kRefBg.name()));
    _model = new MrRefModel(list);
    list->setModel(_model);
    list->setItemDelegate(new MrRefDelegate(this, list));
    list->onPressed = [this](const QModelIndex& index, const QPoint& at) { _pressed(index, at); };
    // Runs on pointer movement, so an unchanged row returns early and doesn't restart the preview.
    // Moving to another row hides the open preview, and only a card row schedules a new one.
    list->onHover = [this](int row) {
        const _MrRow* r = _model->row(row);
        if (row == _hoverRow) return;
        _hoverRow = row;
        if (_hover && _hover->entry()) _hover->_hide();
        if (r && r->card)
            QTimer::singleShot(HoverPreview::kDelayMs, _hover, [h = QPointer<HoverPreview>(_hover)] {
                if (h) h->_show();
            });
    };
    _list = list;
    _hover = new HoverPreview(list, [this] { return _preview(); }, 460, 640, _listPane);
    _hover->setObjectName(QStringLiteral("mrRefHover"));
    column->addWidget(_hover, 1);
    _row->addWidget(_listPane);

    connect(&RefTrayService::instance(), &RefTrayService::changed, this, &MrRefPanel::_tick);
    RefTrayService::instance().load();
    _tick();
    // _setLevel() derives its keys from _shown, so the filter has to run first. Level 1 then
    // unfolds the groups, which makes their kind headings visible.
    _applyFilter();
    _setLevel(1);
    _build();
}

// Queued decodes are dropped first, so only those already running are waited for. Without the
// clear, closing the panel would wait for the whole backlog.
MrRefPanel::~MrRefPanel() {
    _pool.clear();
    _pool.waitForDone();
}

// True when any of the text, years or people narrows the list. Blank text counts as no filter, in
// line with the trimming in _applyFilter().
bool MrRefPanel::_filtering() const {
    return !_search->text().trimmed().isEmpty() || !_years.isEmpty() || !_people.isEmpty();
}

// Clearing _all is what makes _applyFilter() call the card source again, since it reads the source
// only when the list is empty. Until that call rebuilds them, _shown and the model rows point at
// destroyed cards, so nothing that reads either may be put between the two lines.
void MrRefPanel::reload() {
    const std::optional<QString> sel = _sel ? std::optional<QString>(_sel->id) : std::nullopt;
    _all.clear();
    _applyFilter();
    // The selection is a copy of its own, so it outlives the old list. It is replaced by the new
    // card with the same id; if the id is gone, the previous copy stays in the detail pane.
    if (sel)
        for (const MrCard& c : _all)
            if (c.id == *sel) {
                _sel = c;
                break;
            }
    _build();
}

// A card must pass every active filter, but within years or people one match is enough: with 1990
// and 1995 picked, a card of either year passes. An empty card list is read from the source again
// on each call.
void MrRefPanel::_applyFilter() {
    if (_all.isEmpty() && _cards) _all = _cards();
    const QString q = _search->text().trimmed().toLower();
    const QSet<QString> people(_people.begin(), _people.end());
    _shown.clear();
    for (const MrCard& c : _all) {
        // contains() is case-sensitive and the query has been lowered, so a match depends on hay()
        // giving lower-case text.
        if (!q.isEmpty() && !c.hay().contains(q)) continue;
        if (!_years.isEmpty() && !_years.contains(c.year)) continue;
        if (!people.isEmpty() && std::none_of(c.people.begin(), c.people.end(), [&](const QString& n) { return people.contains(n); })) continue;
        // These are addresses inside _all. Whatever changes _all must be followed by a new filter
        // pass, or _shown, the rows and their member lists are left dangling.
        _shown << &c;
    }
    _title->setText(mrText(QStringLiteral("레퍼런스"), QStringLiteral("Reference")) + QStringLiteral(" · %1/%2").arg(_shown.size()).arg(_all.size()));
    _rebuildRows();
}

namespace {
// Folds every group but "tavir" into "other", so the two keys listed in _rebuildRows() cover all
// cards. _setLevel() uses it too, which keeps the open keys in step with the rows.
QString groupOf(const MrCard& c) {
    return c.group == QLatin1String("tavir") ? c.group : QStringLiteral("other");
}
} // namespace

// Works in two passes: cards are first gathered by group, kind and track in order of first
// appearance, then written out as flat rows in which depth stands for nesting. Heading keys are
// paths such as "tavir|event|label", so the same kind in two groups folds separately. Children of
// a closed heading are left out of the model altogether rather than hidden.
void MrRefPanel::_rebuildRows() {
    struct Track {
        QString label;
        QList<const MrCard*> cards;
    };
    struct Kind {
        QString kind;
        QList<Track> tracks;
        int count = 0;
    };
    QHash<QString, QList<Kind>> groups;
    for (const MrCard* c : std::as_const(_shown)) {
        QList<Kind>& kinds = groups[groupOf(*c)];
        // A linear search over a list keeps the order in which kinds and tracks first appear,
        // which a hash would lose.
        auto k = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& x) { return x.kind == c->kind; });
        if (k == kinds.end()) k = kinds.insert(kinds.end(), Kind{c->kind, {}, 0});
        ++k->count;
        auto t = std::find_if(k->tracks.begin(), k->tracks.end(), [&](const Track& x) { return x.label == c->trackLabel; });
        if (t == k->tracks.end()) t = k->tracks.insert(k->tracks.end(), Track{c->trackLabel, {}});
        t->cards << c;
    }
    const bool all = _filtering();
    QList<_MrRow> rows;
    // The hash of groups has no useful order, so the fixed sequence here decides which group comes
    // first. A group without cards gets no heading.
    for (const QString& g : {QStringLiteral("tavir"), QStringLiteral("other")}) {
        const auto found = groups.constFind(g);
        if (found == groups.cend() || found->isEmpty()) continue;
        QList<Kind> kinds = *found;
        int total = 0;
        for (const Kind& k : kinds) total += k.count;
        const bool tavir = g == QLatin1String("tavir");
        rows << _MrRow{0, g, tavir ? mrText(QStringLiteral("타비르 (모두)"), QStringLiteral("Tavir (all)")) : mrText(QStringLiteral("기타"), QStringLiteral("Other")),
                       total, tavir ? kTavir : kOther, nullptr, {}};
        if (!all && !_open.contains(g)) continue;
        // The five known kinds first, in their order, then the rest as they came.
        std::stable_sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) {
            // Known kinds rank 0 to 4 and unknown ones 5, and the stable sort leaves equal ranks
            // as they were. Kinds arriving as "x", "photo", "event", "y" come out as "event",
            // "photo", "x", "y".
            auto rank = [](const QString& k) {
                for (int i = 0; i < 5; ++i)
                    if (k == QLatin1String(kKindOrder[i])) return i;
                return 5;
            };
            return rank(a.kind) < rank(b.kind);
        });
        for (const Kind& k : std::as_const(kinds)) {
            // Indexing the first track and card needs no check, because a kind is created only
            // while a card is being placed in it. That first card also supplies the heading's
            // label and colour.
            const MrCard& first = *k.tracks.first().cards.first();
            const QString kindKey = g + QLatin1Char('|') + k.kind;
            rows << _MrRow{1, kindKey, first.kindLabel.isEmpty() ? k.kind : first.kindLabel, k.count, usable(first.kindColor, kOther), nullptr, {}};
            if (!all && !_open.contains(kindKey)) continue;
            for (const Track& t : k.tracks) {
                const QString trackKey = kindKey + QLatin1Char('|') + t.label;
                // The track row carries its cards so that the add-all button works while the track
                // is folded and its card rows don't exist.
                rows << _MrRow{2, trackKey, t.label, int(t.cards.size()), usable(t.cards.first()->trackColor, kOther), nullptr, t.cards};
                if (!all && !_open.contains(trackKey)) continue;
                for (const MrCard* c : t.cards)
                    rows << _MrRow{3, c->id, c->title, 0, usable(c->trackColor, kOther), c, {}};
            }
        }
    }
    // Row numbers mean different rows after the reset. With -1 the preview has no card to show,
    // and the next hover is treated as a change even when the number is the same as before.
    _hoverRow = -1;
    _model->reset(std::move(rows));
}

// Replaces all manual folding. Level 1 opens groups, 2 also kinds and 3 also tracks, which brings
// the cards into view. Only branches of cards in _shown get a key, so under a filter the others
// end up closed once it is cleared.
void MrRefPanel::_setLevel(int n) {
    _open.clear();
    for (const MrCard* c : std::as_const(_shown)) {
        const QString g = groupOf(*c);
        if (n >= 1) _open.insert(g);
        if (n >= 2) _open.insert(g + QLatin1Char('|') + c->kind);
        if (n >= 3) _open.insert(g + QLatin1Char('|') + c->kind + QLatin1Char('|') + c->trackLabel);
    }
    _rebuildRows();
}

void MrRefPanel::_level(int n) {
    _setLevel(n);
    _build();
}

// remove() reports whether the key was there, so one call both tests and closes. During filtering
// the change is recorded but stays invisible, as all branches are shown open until the filter
// ends.
void MrRefPanel::toggleOpen(const QString& key) {
    if (!_open.remove(key)) _open.insert(key);
    _rebuildRows();
}

void MrRefPanel::setYears(const QSet<int>& years) {
    _years = years;
    _applyFilter();
    _build();
}

void MrRefPanel::setPeople(const QStringList& people) {
    _people = people;
    _applyFilter();
    _build();
}

// Only the button's icon and a repaint are needed: the delegate reads the flag when painting and
// the row height doesn't depend on it.
void MrRefPanel::setThumbs(bool on) {
    _thumbs = on;
    _thumbButton->setIcon(IconPainter::icon(IconFamily::line, on ? QStringLiteral("photo_library") : QStringLiteral("checklist"), QColor(0x455A64), 16));
    _list->viewport()->update();
}

// Stores a copy, so the detail pane doesn't depend on _all. The repaint updates the highlighted
// row, and _build() opens or refreshes the pane.
void MrRefPanel::select(const MrCard& card) {
    _sel = card;
    _list->viewport()->update();
    _build();
}

void MrRefPanel::closeDetail() {
    _sel.reset();
    _list->viewport()->update();
    _build();
}

bool MrRefPanel::_inTray(const MrCard& card) const {
    return _trayEnds.contains(card.id);
}

// Recomputes which cards count as being in the tray. It runs whenever the tray changes and once in
// the constructor, before the first rows exist.
void MrRefPanel::_tick() {
    _trayEnds.clear();
    for (const RefCard& c : RefTrayService::instance().cards()) {
        const QString& s = c.fullSource;
        // Collects the text after every '#', not just the last one, because an id or a title may
        // itself contain that sign. A source ending in "A #1 #c7" yields "1 #c7" and "c7", so a
        // card with either id is found by a plain set lookup.
        for (qsizetype i = s.indexOf(QLatin1Char('#')); i >= 0; i = s.indexOf(QLatin1Char('#'), i + 1))
            _trayEnds.insert(s.mid(i + 1));
    }
    // The set is already up to date here. A hidden panel with no detail pane can stop, since the
    // delegate reads the set whenever it next paints.
    if (!isVisible() && !_detailPane) return;
    _list->viewport()->update();
    if (_detailPane) _detail();
}

// Turns a card into a tray record. The longer source string has to end in " #" and the card id,
// the form that _tick() searches for; with another ending the card would never be marked as added.
// At most two images are passed on.
RefTrayService::Record MrRefPanel::_item(const MrCard& card) {
    const QString text = card.note.trimmed().isEmpty() ? card.title : card.title + QLatin1Char('\n') + card.note;
    const QStringList images = card.images ? card.images() : QStringList();
    return RefTrayService::Record{text, QStringLiteral("Deep Research · ") + card.dateTrack,
                                  QStringLiteral("Deep Research · ") + card.dateTrack + QStringLiteral(" · ") + card.title + QStringLiteral(" #") + card.id,
                                  images.mid(0, 2)};
}

void MrRefPanel::_add(const MrCard& card) {
    if (_inTray(card)) return;
    RefTrayService::instance().addMany({_item(card)});
}

// Cards already in the tray are skipped, and nothing happens if none remain. Up to kAskAbove cards
// are added at once; a larger number needs confirmation first.
void MrRefPanel::_addAll(QList<const MrCard*> cards) {
    QList<const MrCard*> left;
    for (const MrCard* c : cards)
        if (!_inTray(*c)) left << c;
    if (left.isEmpty()) return;
    QList<RefTrayService::Record> records;
    records.reserve(left.size());
    // The records are made before the dialog opens and hold their own data. Card pointers kept
    // until the answer could dangle, because the panel can reload its cards in the meantime.
    for (const MrCard* c : std::as_const(left)) records << _item(*c);
    if (left.size() <= kAskAbove) {
        RefTrayService::instance().addMany(records);
        return;
    }
    const int n = int(left.size());
    const QString text = L10nService::instance().uiLanguage() == QLatin1String("ko")
                             ? QString::number(n) + QStringLiteral("장을 💎 트레이에 담을까요? (트레이에서 「모두 삭제」 하기 전에는 그대로 남습니다)")
                             : L10nService::instance().tF(QStringLiteral("Put {0} cards into the 💎 tray? (They stay until you clear the tray)"), {n});
    // The parent is the top-level window rather than the panel, so the dialog doesn't vanish with
    // the panel. open() returns at once, and the work continues in the accepted signal; the dialog
    // deletes itself on closing.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("mrRefAsk"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    QLabel* label = plain(text, dialog);
    label->setObjectName(QStringLiteral("mrRefAskText"));
    column->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* no = buttons->addButton(L10nService::instance().tr(QStringLiteral("commonCancel")), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("mrRefAskCancel"));
    QPushButton* yes = buttons->addButton(L10nService::instance().tr(QStringLiteral("commonOk")), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("mrRefAskOk"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The tray is application-wide: what was asked for is added even if the panel closed meanwhile.
    connect(dialog, &QDialog::accepted, &RefTrayService::instance(), [records] { RefTrayService::instance().addMany(records); });
    dialog->open();
}

// Returns a cached result or starts a decode and returns no value. The key joins width and path,
// as in "40:/a.png", so the same file at two widths is held twice. It is called from painting,
// hence the const signature and the const_cast for the watcher's parent.
std::optional<QImage> MrRefPanel::image(const QString& path, int width) const {
    const QString key = QString::number(width) + QLatin1Char(':') + path;
    const auto found = _images.constFind(key);
    if (found != _images.cend()) return *found;
    // The key was requested but its result hasn't arrived, so a repaint in between must not queue
    // the same decode again.
    if (_asked.contains(key)) return std::nullopt;
    _asked.insert(key);
    ++_pending;
    auto* me = const_cast<MrRefPanel*>(this);
    auto* watcher = new QFutureWatcher<QImage>(me);
    connect(watcher, &QFutureWatcher<QImage>::finished, me, [me, watcher, key] {
        MrRefPanel* self = me;
        // A failed decode is stored as a null image. Later calls then find it in the cache and
        // draw the broken state instead of trying the file again.
        self->_images.insert(key, watcher->result());
        watcher->deleteLater();
        self->_list->viewport()->update();
        // Only the larger width is shown in the detail pane, so finished thumbnails don't rebuild
        // it. The result must already be in _images at this point, or the new pane would still
        // find it missing.
        if (self->_detailPane && key.startsWith(QString::number(kImageWidth) + QLatin1Char(':'))) self->_detail();
        // Counted down last, because the _detail() call above can request further images and raise
        // the count. imagesDecoded is thus emitted only when nothing is outstanding.
        if (--self->_pending == 0) Q_EMIT self->imagesDecoded();
    });
    // The task captures copies of path and width and never touches the panel. Its result is
    // handled by the finished handler, on the panel's thread.
    watcher->setFuture(QtConcurrent::run(&_pool, [path, width] { return loadLocalImage(path, width); }));
    return std::nullopt;
}

void MrRefPanel::_pressed(const QModelIndex& index, const QPoint& at) {
    const _MrRow* r = _model->row(index.row());
    if (!r) return;
    // A copy is required: toggleOpen() rebuilds the model and destroys the row that r points to,
    // while its key is still in use as a reference argument.
    const _MrRow row = *r;
    switch (MrRefDelegate::partAt(_list->visualRect(index), row, at)) {
    case MrRefDelegate::Part::addAll: _addAll(row.members); break;
    case MrRefDelegate::Part::tray:
        if (row.card) _add(*row.card);
        break;
    case MrRefDelegate::Part::row:
        if (row.card) select(*row.card);
        else toggleOpen(row.key);
        break;
    case MrRefDelegate::Part::none: break;
    }
}

// Remakes all chips from the current filters, then brings the detail pane and the panel width into
// line with _sel. Typing in the search field doesn't need it, as no chip shows that text.
void MrRefPanel::_build() {
    // The controls row.
    while (QLayoutItem* item = _chipRow->takeAt(0)) {
        // Deletion is deferred because this often runs inside the click of one of these very
        // chips, such as a year chip that removes itself. Deleting the sender during its own
        // signal would crash.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto chip = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, _chips);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #C5D0DC;border-radius:10px;padding:2px 8px}"));
        _chipRow->addWidget(b);
        return b;
    };
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    QPushButton* yearChip = chip(_years.isEmpty() ? mrText(QStringLiteral("연도"), QStringLiteral("Year"))
                          : ko ? QStringLiteral("연도 %1").arg(_years.size()) : L10nService::instance().tF(QStringLiteral("Year {0}"), {int(_years.size())}),
         QStringLiteral("mrRefYearChip"));
    QPushButton* peopleChip = chip(_people.isEmpty() ? mrText(QStringLiteral("인물"), QStringLiteral("People"))
                           : ko ? QStringLiteral("인물 %1").arg(_people.size()) : L10nService::instance().tF(QStringLiteral("People {0}"), {int(_people.size())}),
         QStringLiteral("mrRefPeopleChip"));
    connect(yearChip, &QPushButton::clicked, this, &MrRefPanel::_pickYears);
    connect(peopleChip, &QPushButton::clicked, this, &MrRefPanel::_pickPeople);
    // A QSet iterates in no particular order, so the years are sorted to keep the chips from
    // changing places between rebuilds.
    QList<int> years(_years.begin(), _years.end());
    std::sort(years.begin(), years.end());
    for (int y : years) {
        QPushButton* b = chip(QString::number(y) + QStringLiteral(" ×"), QStringLiteral("mrRefYear"));
        connect(b, &QPushButton::clicked, this, [this, y] {
            QSet<int> next = _years;
            next.remove(y);
            setYears(next);
        });
    }
    for (const QString& n : std::as_const(_people)) {
        // A button treats a single '&' as a shortcut marker and doesn't draw it. Doubling it shows
        // the name as written: "R&D" is passed as "R&&D".
        QPushButton* b = chip(QString(n).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" ×"), QStringLiteral("mrRefPerson"));
        connect(b, &QPushButton::clicked, this, [this, n] {
            QStringList next = _people;
            next.removeAll(n);
            setPeople(next);
        });
    }
    auto* sep = new QFrame(_chips);
    sep->setFrameShape(QFrame::VLine);
    sep->setFixedSize(1, 20);
    sep->setStyleSheet(QStringLiteral("background:#C5D0DC"));
    _chipRow->addWidget(sep);
    auto* open = new QLabel(mrText(QStringLiteral("펼치기"), QStringLiteral("Open")), _chips);
    _chipRow->addWidget(open);
    for (int n = 1; n <= 3; ++n) {
        QPushButton* b = chip(QString::number(n), QStringLiteral("mrRefLevel%1").arg(n));
        b->setFixedWidth(28);
        connect(b, &QPushButton::clicked, this, [this, n] { _level(n); });
    }

    // The detail pane, and the panel's width with it.
    if (_sel) {
        // The divider is made once per opening and joins the layout before _detail() appends the
        // pane, which gives the order list, divider, pane.
        if (!_divider) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFixedWidth(1);
            line->setStyleSheet(QStringLiteral("color:#D0D7DE;background:#D0D7DE"));
            _row->addWidget(line);
            _divider = line;
        }
        _detail();
        // The sum is exact: kListWidth for the list, 1 for the divider and kListWidth - 1 for the
        // pane.
        setFixedWidth(2 * kListWidth);
    } else {
        // Deferred deletion again, since closing the pane comes from a button inside it. Clearing
        // both pointers makes _tick() and image() stop refreshing the pane and lets the next
        // selection build a new divider.
        if (_detailPane) _detailPane->deleteLater();
        if (_divider) _divider->deleteLater();
        _detailPane = nullptr;
        _divider = nullptr;
        setFixedWidth(kListWidth);
    }
}

// Rebuilds the whole pane from _sel; nothing in it is updated in place. It runs on selection, on
// tray changes and when a large image arrives, and does nothing without a selection.
void MrRefPanel::_detail() {
    if (!_sel) return;
    if (_detailPane) {
        // The old pane leaves the layout and is hidden right away. As its deletion is deferred, it
        // would otherwise take up room next to its replacement for a moment.
        _row->removeWidget(_detailPane);
        _detailPane->hide();
        _detailPane->deleteLater();
    }
    const MrCard& card = *_sel;
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("mrRefDetail"));
    pane->setFixedWidth(kListWidth - 1);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 6, 4);
    auto* heading = plain(mrText(QStringLiteral("상세"), QStringLiteral("Detail")), pane);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    header->addWidget(heading, 1);
    const bool inTray = _inTray(card);
    auto* add = new QPushButton(inTray ? mrText(QStringLiteral("담김"), QStringLiteral("Added")) : mrText(QStringLiteral("💎 담기"), QStringLiteral("Add to 💎")), pane);
    add->setObjectName(QStringLiteral("mrRefDetailAdd"));
    add->setIcon(IconPainter::icon(IconFamily::line, inTray ? QStringLiteral("checklist") : QStringLiteral("diamond"), QColor(0x2F6FD0), 16));
    add->setEnabled(!inTray);
    // Reads _sel at the time of the click instead of capturing the card reference, which could be
    // stale by then.
    connect(add, &QPushButton::clicked, this, [this] {
        if (_sel) _add(*_sel);
    });
    header->addWidget(add);
    QToolButton* close = mrIconButton(QStringLiteral("close"), L10nService::instance().tr(QStringLiteral("commonClose")), QColor(0x455A64), 16, pane);
    close->setObjectName(QStringLiteral("mrRefDetailClose"));
    connect(close, &QToolButton::clicked, this, &MrRefPanel::closeDetail);
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(12, 4, 12, 12);
    b->setSpacing(6);
    // A title of any length is cut: a label is laid out whole.
    QLabel* title = plain(card.title.left(2000), body, true);
    title->setObjectName(QStringLiteral("mrRefDetailTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    b->addWidget(title);
    QLabel* kind = plain(card.kindLabel + QStringLiteral(" · ") + card.dateTrack, body);
    kind->setStyleSheet(QStringLiteral("color:%1").arg(usable(card.kindColor, kOther).name()));
    b->addWidget(kind);
    if (!card.note.trimmed().isEmpty()) {
        QLabel* note = plain(card.note.left(20000), body, true);
        note->setObjectName(QStringLiteral("mrRefDetailNote"));
        b->addWidget(note);
    }
    const QStringList images = card.images ? card.images() : QStringList();
    for (const QString& path : images) {
        auto* pic = new QLabel(body);
        pic->setObjectName(QStringLiteral("mrRefDetailImage"));
        // Every image of the card is requested at once. Those not ready get a blank box 80 high,
        // and each arrival rebuilds the pane with the picture in place.
        const std::optional<QImage> img = image(path, kImageWidth);
        if (img && !img->isNull()) {
            pic->setPixmap(QPixmap::fromImage(img->scaledToWidth(kListWidth - 40, Qt::SmoothTransformation)));
        } else {
            pic->setFixedHeight(80);
            pic->setAlignment(Qt::AlignCenter);
            pic->setStyleSheet(QStringLiteral("background:#E3E7EC;color:#7A8794"));
            pic->setText(img ? QStringLiteral("⊘") : QString());
            // Tells the two placeholder states apart: true means the decode ended in a null image,
            // false means the result is still awaited.
            pic->setProperty("broken", bool(img));
        }
        b->addWidget(pic);
    }
    // Adds a heading and one label per item, or nothing at all for an empty list. With chips set,
    // items are tinted and not selectable; otherwise they get a leading dot and can be selected
    // for copying.
    auto section = [&](const QString& ko, const QString& en, const QStringList& items, bool chips, const QString& name) {
        if (items.isEmpty()) return;
        QLabel* h = plain(mrText(ko, en), body);
        h->setFont(hf);
        b->addWidget(h);
        for (const QString& it : items) {
            QLabel* l = plain(chips ? it : QStringLiteral("· ") + it, body, !chips);
            l->setObjectName(name);
            // HexArgb is needed to carry the alpha of the tint into the style sheet; the default
            // name() would drop it and paint the chip in the full colour.
            if (chips) l->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:2px 8px").arg(tint(usable(card.trackColor, kOther), 40).name(QColor::HexArgb)));
            b->addWidget(l);
        }
    };
    section(QStringLiteral("인물"), QStringLiteral("People"), card.people, true, QStringLiteral("mrRefDetailPerson"));
    section(QStringLiteral("장소"), QStringLiteral("Places"), card.places, true, QStringLiteral("mrRefDetailPlace"));
    section(QStringLiteral("근거 자료"), QStringLiteral("Sources"), card.sources, false, QStringLiteral("mrRefDetailSource"));
    // Links are shown as selectable plain text, so they can be copied but a click doesn't open
    // them.
    for (const QString& link : card.links) {
        QLabel* l = plain(link, body, true);
        l->setObjectName(QStringLiteral("mrRefDetailLink"));
        b->addWidget(l);
    }
    b->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    _row->addWidget(pane);
    _detailPane = pane;
}

// Counts over all cards, not just the filtered ones, so the picker offers every year even while a
// filter is active. Year 0 is left out of the choice, and the QMap returns the years in ascending
// order.
QList<QPair<int, int>> MrRefPanel::yearCounts() const {
    QMap<int, int> counts;
    for (const MrCard& c : _all)
        if (c.year != 0) ++counts[c.year];
    QList<QPair<int, int>> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) out << qMakePair(it.key(), it.value());
    return out;
}

// Counts names over all cards and sorts by frequency. The separate order list records first
// appearance, which the hash can't provide and which decides between equal counts: A 3, B 5, C 3
// becomes B, A, C.
QList<QPair<QString, int>> MrRefPanel::peopleCounts() const {
    QHash<QString, int> counts;
    QStringList order;
    for (const MrCard& c : _all)
        for (const QString& n : c.people) {
            // A blank name is nobody to pick.
            if (n.trimmed().isEmpty()) continue;
            int& k = counts[n];
            // The post-increment tests the old count, so a name enters the order list only when it
            // is met for the first time.
            if (k++ == 0) order << n;
        }
    QList<QPair<QString, int>> out;
    out.reserve(order.size());
    for (const QString& n : std::as_const(order)) out << qMakePair(n, counts.value(n));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// Expects a trimmed, lower-case query, as the picker prepares it. Only matches count towards
// kMaxPeopleChips, and since the input is sorted by frequency the cap keeps the most frequent
// ones. A picked name beyond the cap has no chip but remains in the picker's working list.
QList<QPair<QString, int>> MrRefPanel::peopleShown(const QList<QPair<QString, int>>& counts, const QString& query) {
    QList<QPair<QString, int>> out;
    for (const auto& p : counts) {
        if (out.size() == kMaxPeopleChips) break;
        if (query.isEmpty() || p.first.toLower().contains(query)) out << p;
    }
    return out;
}

namespace {
// The checked state is set before the caller connects to toggled, so creating a chip for a picked
// item doesn't report a change.
QPushButton* pickChip(const QString& text, bool on, QWidget* parent) {
    auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    b->setObjectName(QStringLiteral("mrPickChip"));
    b->setCheckable(true);
    b->setChecked(on);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #C5D0DC;border-radius:10px;padding:2px 8px}"
                                    "QPushButton:checked{background:#DCE8FA;border-color:#2F6FD0}"));
    return b;
}

// Lays out the heading at index 0 and the scrolling chip area at index 1, and hands back the chip
// container and the column so the caller can add to both. _pickPeople() relies on these positions.
// The returned widget has no parent yet.
QWidget* pickBody(const QString& heading, QWidget** chips, QVBoxLayout** column) {
    auto* body = new QWidget;
    auto* c = new QVBoxLayout(body);
    c->setContentsMargins(12, 12, 12, 10);
    QLabel* h = plain(heading, body);
    h->setObjectName(QStringLiteral("mrPickTitle"));
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    c->addWidget(h);
    *column = c;
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("mrPickChips"));
    new FlowLayout(inner, 4, 4);
    scroll->setWidget(inner);
    *chips = inner;
    c->addWidget(scroll, 1);
    return body;
}
} // namespace

// Builds the button row shared by both pickers. The value callback is run only when OK is clicked,
// so it returns the picks as they stand then and not as they were when the row was built.
QWidget* MrRefPanel::_dropFoot(DropPicker* picker, std::function<void()> clear, std::function<QVariant()> value) {
    auto* foot = new QWidget;
    auto* row = new QHBoxLayout(foot);
    row->setContentsMargins(0, 4, 0, 0);
    auto* none = new QPushButton(mrText(QStringLiteral("모두 해제"), QStringLiteral("Clear")), foot);
    none->setObjectName(QStringLiteral("mrPickClear"));
    connect(none, &QPushButton::clicked, foot, [clear] { clear(); });
    row->addWidget(none);
    row->addStretch(1);
    auto* cancel = new QPushButton(L10nService::instance().tr(QStringLiteral("commonCancel")), foot);
    cancel->setObjectName(QStringLiteral("mrPickCancel"));
    connect(cancel, &QPushButton::clicked, picker, &DropPicker::dismiss);
    row->addWidget(cancel);
    auto* ok = new QPushButton(L10nService::instance().tr(QStringLiteral("commonOk")), foot);
    ok->setObjectName(QStringLiteral("mrPickOk"));
    connect(ok, &QPushButton::clicked, picker, [picker, value] { picker->close(value()); });
    row->addWidget(ok);
    return foot;
}

// Edits a shared working copy, leaving _years untouched until OK. The copy is shared because the
// builder can run again: Clear empties it and rebuilds the picker, and the new chips take their
// checked state from it.
void MrRefPanel::_pickYears() {
    auto work = std::make_shared<QSet<int>>(_years);
    const QList<QPair<int, int>> counts = yearCounts();
    QPointer<MrRefPanel> self(this);
    QWidget* anchor = _chips->findChild<QWidget*>(QStringLiteral("mrRefYearChip"));
    _picker = showDropPicker(this, anchor, [self, work, counts](DropPicker* picker) -> QWidget* {
        QWidget* chips = nullptr;
        QVBoxLayout* column = nullptr;
        QWidget* body = pickBody(mrText(QStringLiteral("연도 고르기"), QStringLiteral("Pick years")), &chips, &column);
        for (const auto& [year, n] : counts) {
            QPushButton* b = pickChip(QString::number(year) + QStringLiteral(" · ") + QString::number(n), work->contains(year), chips);
            // The init-capture gives the lambda its own copy of the year, because a structured
            // binding can't be captured portably by name.
            QObject::connect(b, &QPushButton::toggled, b, [work, year = year](bool on) {
                if (on) work->insert(year);
                else work->remove(year);
            });
            chips->layout()->addWidget(b);
        }
        column->addWidget(self->_dropFoot(
            picker, [work, picker] { work->clear(); picker->rebuild(); },
            [work] { return QVariant::fromValue(QList<int>(work->begin(), work->end())); }));
        return body;
    }, QSize(380, 440));
    if (!_picker) return;
    // Closing without a value leaves the filter alone, whereas an empty list is a real answer and
    // removes it.
    connect(_picker, &DropPicker::closed, this, [this](std::optional<QVariant> value) {
        if (!value) return;
        // The type must be the QList<int> that the OK callback wraps. Any type without a
        // conversion would come out as an empty list and silently clear the filter.
        const QList<int> years = value->value<QList<int>>();
        setYears(QSet<int>(years.begin(), years.end()));
    });
}

// Follows the same scheme as _pickYears(), with a search text that is shared as well so that it
// survives a rebuild. The counts are computed once on opening and stay fixed while the picker is
// in use.
void MrRefPanel::_pickPeople() {
    auto work = std::make_shared<QStringList>(_people);
    auto query = std::make_shared<QString>();
    const auto counts = std::make_shared<const QList<QPair<QString, int>>>(peopleCounts());
    QPointer<MrRefPanel> self(this);
    QWidget* anchor = _chips->findChild<QWidget*>(QStringLiteral("mrRefPeopleChip"));
    _picker = showDropPicker(this, anchor, [self, work, query, counts](DropPicker* picker) -> QWidget* {
        QWidget* chips = nullptr;
        QVBoxLayout* column = nullptr;
        QWidget* body = pickBody(mrText(QStringLiteral("인물 고르기"), QStringLiteral("Pick people")), &chips, &column);
        auto* field = new QLineEdit(body);
        field->setObjectName(QStringLiteral("mrPickSearch"));
        field->setPlaceholderText(mrText(QStringLiteral("인물 이름 찾기"), QStringLiteral("Find a name")));
        // Restores the search after a rebuild. It comes before the textChanged connection, so it
        // doesn't trigger a second fill.
        field->setText(*query);
        // Index 1 places the field between the heading and the scroll area made by pickBody().
        column->insertWidget(1, field);
        auto fill = [work, query, counts, chips] {
            // Only the chips are made again: the field keeps its focus and cursor.
            while (QLayoutItem* item = chips->layout()->takeAt(0)) {
                // Immediate deletion works here, unlike in _build(), because fill() is run by the
                // builder and the search field and never from a chip's own signal.
                delete item->widget();
                delete item;
            }
            for (const auto& [name, n] : peopleShown(*counts, *query)) {
                QPushButton* b = pickChip(name + QStringLiteral(" · ") + QString::number(n), work->contains(name), chips);
                QObject::connect(b, &QPushButton::toggled, b, [work, name = name](bool on) {
                    if (on) {
                        // Guards the list against duplicates, which a QStringList, unlike the set
                        // used for years, would accept.
                        if (!work->contains(name)) work->append(name);
                    } else {
                        work->removeAll(name);
                    }
                });
                chips->layout()->addWidget(b);
            }
        };
        fill();
        QObject::connect(field, &QLineEdit::textChanged, field, [query, fill](const QString& text) {
            *query = text.trimmed().toLower();
            fill();
        });
        column->addWidget(self->_dropFoot(
            picker, [work, picker] { work->clear(); picker->rebuild(); }, [work] { return QVariant(*work); }));
        // Focus is set on the next pass of the event loop, after the builder has returned and the
        // picker has received the body. If the field is destroyed before that, the call is
        // dropped.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return body;
    }, QSize(380, 460));
    if (!_picker) return;
    connect(_picker, &DropPicker::closed, this, [this](std::optional<QVariant> value) {
        if (value) setPeople(value->toStringList());
    });
}

// Builds the hover content for the row now under the pointer and returns null for headings or when
// _hoverRow is -1. Title and note are shortened, since the popup has a limited size and offers no
// scrolling here.
QWidget* MrRefPanel::_preview() const {
    const _MrRow* r = _model->row(_hoverRow);
    if (!r || !r->card) return nullptr;
    const MrCard& card = *r->card;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mrRefPreview"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plain(card.title.left(2000), box);
    title->setObjectName(QStringLiteral("mrRefPreviewTitle"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    QLabel* line = plain(card.kindLabel + QStringLiteral(" · ") + card.dateTrack, box);
    line->setStyleSheet(QStringLiteral("color:%1").arg(usable(card.trackColor, kOther).name()));
    column->addWidget(line);
    if (!card.note.trimmed().isEmpty()) {
        QLabel* note = plain(mrWrapLines(card.note, box->font(), 420, 14).join(QLatin1Char('\n')), box);
        note->setObjectName(QStringLiteral("mrRefPreviewNote"));
        column->addWidget(note);
    }
    const QStringList images = card.images ? card.images() : QStringList();
    if (!images.isEmpty()) {
        // Uses the same width as the detail pane and so shares its cached images. A picture that
        // isn't decoded yet is left out without a placeholder, but the request starts its decode,
        // so a later hover can show it.
        const std::optional<QImage> img = image(images.first(), kImageWidth);
        if (img && !img->isNull()) {
            auto* pic = new QLabel(box);
            pic->setObjectName(QStringLiteral("mrRefPreviewImage"));
            pic->setPixmap(QPixmap::fromImage(img->scaledToWidth(420, Qt::SmoothTransformation)));
            column->addWidget(pic);
        }
    }
    return box;
}

} // namespace zelvora
