/*
 * Shows the items of SrSendBox as a scrolling list of cards that can be opened, copied, put into
 * the tray or deleted, with text wrapping and chevron painting as free functions beside it. The
 * box owns the data: each change it signals runs _rebuild, which hands the items and the set of
 * open ids to the model. The delegate gets a card's text from srCardLines both to measure and to
 * paint it, so the two must agree on font and width. Its partRect places the header and buttons
 * for painting, clicks and tooltips alike. The list only reports pointer events through callbacks
 * that the panel sets.
 */
#include "ui/study/mr_sr_panel.h"

#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_dialogs.h"
#include "ui/study/mr_widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

// Breaks text into lines no wider than width. A maxLines of 0 means no limit; with a limit, the
// last line ends in an ellipsis when text was left out. Empty text or a width of 0 or less gives
// no lines.
QStringList mrWrapLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList out;
    if (text.isEmpty() || width <= 0) return out;
    // A collapsed block needs only its first lines: laying out a megabyte to show three is waste.
    const QFontMetrics fm(font);
    // Most lines of a card fit as they are: no layout for them.
    if (text.size() < 200 && !text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= width) {
        // Control characters such as tabs send even a short text down the slow path, which turns
        // them into spaces.
        bool plainLine = true;
        for (QChar c : text)
            if (c.category() == QChar::Other_Control) plainLine = false;
        if (plainLine) return {text};
    }
    // A generous guess of how many characters maxLines can hold, counting each as half the average
    // width. With width 300, average width 8 and 3 lines: 300 / 4 + 2 = 77 per line, so 3 * 77 + 1
    // = 232 characters are laid out. The inner max keeps a very narrow font from dividing by zero.
    const qsizetype room = maxLines > 0 ? qsizetype(maxLines) * (width / std::max(1, fm.averageCharWidth() / 2) + 2) + 1 : text.size();
    QString shown = text.left(room);
    // QTextLayout breaks at the line separator character, not at a newline. Each character is
    // replaced by exactly one other, so positions in the layout stay valid in shown.
    for (QChar& c : shown)
        if (c == QLatin1Char('\n')) c = QChar::LineSeparator;
        else if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line after the last allowed one is created only to learn that text remains; it is
        // never measured or put out.
        if (maxLines > 0 && out.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        QString part = shown.mid(line.textStart(), line.textLength());
        // The separator and trailing spaces belong to the layout's line, so they are cut here. A
        // blank line in the text becomes an empty string and still counts towards maxLines.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        out << part;
    }
    layout.endLayout();
    // The cut to room characters can end exactly with the last allowed line. The loop then sees no
    // further line, though text was dropped, so the ellipsis has to be asked for here.
    if (!more && maxLines > 0 && room < text.size() && out.size() == maxLines) more = true;
    // If the line still fits with the added mark it stays whole; otherwise elidedText shortens it
    // from the right until it fits.
    if (more && !out.isEmpty()) out.back() = fm.elidedText(out.back() + QStringLiteral(" …"), Qt::ElideRight, width);
    return out;
}

// Turns the right-pointing icon a quarter clockwise about the middle of box, so an open chevron
// points down. After the translate the origin is that middle: a 16 by 16 box is drawn from (-8,
// -8).
void mrPaintChevron(QPainter* p, const QRect& box, bool open, const QColor& colour) {
    p->save();
    p->translate(QRectF(box).center());
    if (open) p->rotate(90);
    p->drawPixmap(QPoint(-box.width() / 2, -box.height() / 2),
                  IconPainter::pixmap(IconFamily::line, QStringLiteral("chevron_right"), colour, box.width(), p->device()->devicePixelRatioF()));
    p->restore();
}

namespace {
const QColor kSrPanelBg(0xF1F4F9);
// Pixel sizes shared by partRect, sizeHint and paint. The 28 high button strip holds 24 high
// buttons, which leaves 2 above and below them.
constexpr int kSrMargin = 8, kSrPad = 10, kSrHeader = 24, kSrButtons = 28, kSrButton = 24;

QString srLangText(const QString& ko, const QString& en) {
    return mrText(ko, en);
}

// The lines of one card below its header: text, colour and whether it is a heading.
struct SrCardLine {
    QString text;
    bool heading = false;
    // A spacer of 4 pixels between blocks; paint draws nothing for it and only moves down.
    bool gap = false;
};

// Builds the text lines in the order they are painted. sizeHint reserves height for exactly these
// lines, so a line added here needs no change there, but both callers must pass the same font and
// width.
QList<SrCardLine> srCardLines(const SrSentItem& item, bool expanded, const QFont& font, int width) {
    QList<SrCardLine> out;
    // The limit holds for each block by itself, so a closed card with both texts can show twice
    // kCollapsedLines plus a gap. The 0 of an open card lifts the limit in mrWrapLines.
    const int max = expanded ? 0 : MrSrDelegate::kCollapsedLines;
    auto block = [&](const QString& text) {
        if (text.trimmed().isEmpty()) return;
        // The gap goes in only between blocks, so a card that lacks the first text starts directly
        // below its header.
        if (!out.isEmpty()) out << SrCardLine{QString(), false, true};
        for (const QString& l : mrWrapLines(text.trimmed(), font, width, max))
            out << SrCardLine{l};
    };
    block(item.en);
    block(item.ko);
    if (!expanded) return out;
    if (!item.meaningEn.trimmed().isEmpty() || !item.meaningKo.trimmed().isEmpty()) {
        out << SrCardLine{QString(), false, true};
        out << SrCardLine{L10nService::instance().tE(QStringLiteral("Contextual Meaning")), true};
        for (const QString* m : {&item.meaningEn, &item.meaningKo})
            if (!m->trimmed().isEmpty())
                for (const QString& l : mrWrapLines(m->trimmed(), font, width, 0))
                    out << SrCardLine{l};
    }
    if (!item.people.isEmpty()) {
        out << SrCardLine{QString(), false, true};
        out << SrCardLine{srLangText(QStringLiteral("등장인물"), QStringLiteral("People")), true};
        for (const QString& l : mrWrapLines(item.people.join(QStringLiteral(" · ")), font, width, 0))
            out << SrCardLine{l};
    }
    return out;
}

// The one place that gives a line its height; sizeHint adds these up and paint steps down by them.
int srLineHeight(const SrCardLine& l, const QFontMetrics& fm) {
    return l.gap ? 4 : fm.lineSpacing();
}

} // namespace

// Acts on release of the left button, after the base class has done its own handling. The callback
// may reset the model, so index must not be used after it.
void MrPanelList::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid() && onPressed) onPressed(index, e->position().toPoint());
}

void MrPanelList::mouseMoveEvent(QMouseEvent* e) {
    QListView::mouseMoveEvent(e);
    // Over empty space indexAt gives an invalid index whose row is -1, and that is how the
    // receiver learns that no card is under the pointer.
    if (onHover) onHover(indexAt(e->position().toPoint()).row());
}

bool MrPanelList::viewportEvent(QEvent* e) {
    // Only tooltip requests are handled here; the base class needs all other viewport events for
    // painting and mouse handling.
    if (e->type() != QEvent::ToolTip) return QListView::viewportEvent(e);
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() && tipAt ? tipAt(index, help->pos()) : QString();
    // An empty tip also takes down one still showing from a button the pointer has just left.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

// The model keeps its own copies of both, so a change to the box or the open set shows only after
// another reset. Pointers got from item() before the call must not be used after it.
void MrSrModel::reset(const QList<SrSentItem>& items, const QSet<QString>& expanded) {
    beginResetModel();
    _items = items;
    _expanded = expanded;
    endResetModel();
}

QVariant MrSrModel::data(const QModelIndex& index, int role) const {
    const SrSentItem* it = item(index.row());
    if (!it) return {};
    if (role == Qt::DisplayRole) return it->title();
    if (role == Qt::UserRole) return expanded(index.row());
    return {};
}

// Places a part inside the row's card, the row less 8 at the sides and 4 above and below. For a
// row of 400 by 100 at (0, 0) the card spans x 8 to 391 and y 4 to 95; the buttons start at y 60,
// with copy at x 298, gem at 328 and remove at 358.
QRect MrSrDelegate::partRect(const QRect& rowRect, Part part) {
    const QRect card = rowRect.adjusted(kSrMargin, 4, -kSrMargin, -4);
    // QRect's bottom() and right() are the last pixel inside the rectangle, hence the + 1 here and
    // in the next line.
    const int y = card.bottom() - kSrPad - kSrButtons + 1 + (kSrButtons - kSrButton) / 2;
    const int right = card.right() - kSrPad + 1;
    switch (part) {
    case Part::header: return QRect(card.left(), card.top(), card.width(), kSrPad + kSrHeader);
    case Part::remove: return QRect(right - kSrButton, y, kSrButton, kSrButton);
    case Part::gem: return QRect(right - 2 * kSrButton - 6, y, kSrButton, kSrButton);
    case Part::copy: return QRect(right - 3 * kSrButton - 12, y, kSrButton, kSrButton);
    case Part::none: break;
    }
    return {};
}

// A point on the card's text or in its margins belongs to no part, so a click there does nothing.
MrSrDelegate::Part MrSrDelegate::partAt(const QRect& rowRect, const QPoint& at) {
    for (Part p : {Part::copy, Part::gem, Part::remove, Part::header})
        if (partRect(rowRect, p).contains(at)) return p;
    return Part::none;
}

QSize MrSrDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* m = static_cast<const MrSrModel*>(index.model());
    const SrSentItem* item = m->item(index.row());
    if (!item) return {};
    // Cards are as wide as the list's viewport; until the list is shown its width is not final,
    // and laying out every card for a passing width is waste.
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    if (view && !view->isVisible()) return {std::max(120, view->viewport()->width()), 4 + kSrPad + kSrHeader + 4 + kSrButtons + kSrPad + 4};
    const int w = std::max(120, view ? view->viewport()->width() : option.rect.width());
    const bool open = m->expanded(index.row());
    // Width, open state and id make up the key, for example 400+ followed by the id for an open
    // card. A resize or a toggle thus finds or makes its own entry, and going back to an earlier
    // state costs no layout.
    const QString key = QString::number(w) + (open ? QLatin1Char('+') : QLatin1Char('-')) + item->id;
    if (const auto found = _heights.constFind(key); found != _heights.cend()) return {w, *found};
    const QFontMetrics fm(option.font);
    int h = 4 + kSrPad + kSrHeader + 4;
    // The text width is the row less margin and padding on both sides: 400 - 2 * (8 + 10) = 364.
    // paint gets the same 364 as its inner width, from a card of 384 less 20; if they differed,
    // lines would wrap differently from the reserved height.
    for (const SrCardLine& l : srCardLines(*item, open, option.font, w - 2 * (kSrMargin + kSrPad)))
        h += srLineHeight(l, fm);
    h += 4 + kSrButtons + kSrPad + 4;
    _heights.insert(key, h);
    return {w, h};
}

void MrSrDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* m = static_cast<const MrSrModel*>(index.model());
    const SrSentItem* item = m->item(index.row());
    if (!item) return;
    const bool open = m->expanded(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kSrMargin, 4, -kSrMargin, -4);
    p->setPen(QPen(QColor(0xD5DEEA), 1));
    p->setBrush(Qt::white);
    // The half pixel inset centres the 1 pixel border on whole pixels, which keeps it sharp and
    // inside the card.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const int inner = card.width() - 2 * kSrPad;
    mrPaintChevron(p, QRect(card.left() + kSrPad, card.top() + kSrPad + 4, 16, 16), open, QColor(0x455A64));
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(QColor(0x1F2A36));
    const QRect titleRect(card.left() + kSrPad + 20, card.top() + kSrPad, inner - 20, kSrHeader);
    p->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(bold).elidedText(item->title(), Qt::ElideRight, titleRect.width()));
    const QFontMetrics fm(option.font);
    int y = card.top() + kSrPad + kSrHeader + 4;
    for (const SrCardLine& l : srCardLines(*item, open, option.font, inner)) {
        if (!l.gap) {
            QFont f = option.font;
            f.setBold(l.heading);
            p->setFont(f);
            p->setPen(l.heading ? QColor(0x2F6FD0) : QColor(0x33404D));
            p->drawText(QRect(card.left() + kSrPad, y, inner, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l.text);
        }
        // Gaps move y as well, in step with the sum made in sizeHint.
        y += srLineHeight(l, fm);
    }
    const QRect rowRect = option.rect;
    const std::pair<Part, const char*> buttons[] = {{Part::copy, "content_copy"}, {Part::gem, "diamond"}, {Part::remove, "remove_circle_outline"}};
    for (const auto& [part, icon] : buttons) {
        const QRect r = partRect(rowRect, part);
        const QColor c = part == Part::gem ? QColor(0x2F6FD0) : part == Part::remove ? QColor(0xC62828) : QColor(0x455A64);
        // The 16 pixel icon sits in the middle of its 24 pixel button, so the clickable area is 4
        // pixels larger on each side.
        p->drawPixmap(r.topLeft() + QPoint(4, 4), IconPainter::pixmap(IconFamily::line, QString::fromLatin1(icon), c, 16, p->device()->devicePixelRatioF()));
    }
    p->restore();
}

MrSrPanel::MrSrPanel(std::function<void()> onClose, QWidget* parent) : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("mrSrPanel"));
    // Palettes, not style sheets: a sheet here would send every card's painting through it.
    QPalette bg = palette();
    bg.setColor(QPalette::Window, kSrPanelBg);
    bg.setColor(QPalette::Base, kSrPanelBg);
    setPalette(bg);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = mrPanelHead(this, QStringLiteral("menu_book"), QStringLiteral("mrSrTitle"), _title, {12, 8, 6, 8}, 6);
    _clear = new QPushButton(mrText(QStringLiteral("모두 삭제"), QStringLiteral("Clear all")), this);
    _clear->setObjectName(QStringLiteral("mrSrClear"));
    _clear->setFlat(true);
    _clear->setCursor(Qt::PointingHandCursor);
    connect(_clear, &QPushButton::clicked, this, &MrSrPanel::_clearAll);
    header->addWidget(_clear);
    QToolButton* close = mrIconButton(QStringLiteral("close"), L10nService::instance().tr(QStringLiteral("commonClose")), QColor(0x455A64), 16, this);
    close->setObjectName(QStringLiteral("mrSrClose"));
    // The button only calls the callback; hiding or removing the panel is left to whoever passed
    // it.
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#D0D7DE"));
    column->addWidget(line);

    _hint = new QLabel(mrText(QStringLiteral("Scripture Research 의 셀에서 ⤴ 보내기를 누르면 여기에 쌓입니다"),
                              QStringLiteral("Cells sent with ⤴ from Scripture Research collect here")),
                       this);
    _hint->setObjectName(QStringLiteral("mrSrHint"));
    _hint->setTextFormat(Qt::PlainText);
    _hint->setWordWrap(true);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setContentsMargins(24, 24, 24, 24);
    _hint->setStyleSheet(QStringLiteral("color:#5F6B78"));
    column->addWidget(_hint, 1);

    auto* list = new MrPanelList;
    // The lambda is stored in the list it captures, so the plain pointer can't outlive it. Parts
    // without a tip return an empty string, which makes the list hide its tooltip.
    list->tipAt = [list](const QModelIndex& index, const QPoint& at) {
        switch (MrSrDelegate::partAt(list->visualRect(index), at)) {
        case MrSrDelegate::Part::copy: return mrText(QStringLiteral("복사"), QStringLiteral("Copy"));
        case MrSrDelegate::Part::gem: return mrText(QStringLiteral("💎 트레이에 담기"), QStringLiteral("Put in the 💎 tray"));
        case MrSrDelegate::Part::remove: return mrText(QStringLiteral("지우기"), QStringLiteral("Delete"));
        default: return QString();
        }
    };
    list->setObjectName(QStringLiteral("mrSrList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first cards show at once; the rest are laid out in steps behind them.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(40);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Card heights depend on the width, so the list must lay itself out again when it is resized.
    list->setResizeMode(QListView::Adjust);
    // Without tracking, move events come only while a button is held, and onHover would miss plain
    // pointer movement.
    list->setMouseTracking(true);
    _model = new MrSrModel(list);
    list->setModel(_model);
    // The parent matters: sizeHint finds the view, and with it the viewport's width and
    // visibility, through the delegate's parent().
    list->setItemDelegate(new MrSrDelegate(list));
    list->onPressed = [this](const QModelIndex& index, const QPoint& at) { _pressed(index, at); };
    list->onHover = [this](int row) {
        // Moves within one card end here, so an open preview is not restarted at every pixel.
        if (row == _hoverRow) return;
        _hoverRow = row;
        // A new card under the pointer: its own preview, after the same rest.
        if (_hover && _hover->entry()) {
            _hover->_hide();
            // The timer is tied to _hover and goes away with it. Row -1 closes the preview without
            // planning a new one.
            if (row >= 0) QTimer::singleShot(HoverPreview::kDelayMs, _hover, [h = QPointer<HoverPreview>(_hover)] {
                if (h) h->_show();
            });
        }
    };
    _list = list;
    // The preview function runs on demand and reads _hoverRow at that moment. From here on _hover
    // stands for the list in the layout: it goes into the column, and _rebuild shows or hides it.
    _hover = new HoverPreview(list, [this] { return _preview(); }, kPreviewWidth, kPreviewMaxHeight, this);
    _hover->setObjectName(QStringLiteral("mrSrHover"));
    column->addWidget(_hover, 1);

    // This comes last because _rebuild uses the title, button, hint, hover and model made above.
    // The direct call below fills the panel whether or not load() signals a change.
    connect(&SrSendBox::instance(), &SrSendBox::changed, this, &MrSrPanel::_rebuild);
    SrSendBox::instance().load();
    _rebuild();
}

void MrSrPanel::_rebuild() {
    const QList<SrSentItem>& items = SrSendBox::instance().items();
    _title->setText(L10nService::instance().tE(QStringLiteral("Scripture")) + QStringLiteral(" · ") + QString::number(items.size()));
    _clear->setVisible(!items.isEmpty());
    _hint->setVisible(items.isEmpty());
    _hover->setVisible(!items.isEmpty());
    // Row numbers may point to other cards after the reset, so the remembered one is dropped until
    // the pointer moves again.
    _hoverRow = -1;
    _model->reset(items, _expanded);
}

void MrSrPanel::toggle(const QString& id) {
    // remove() returns true only if the id was in the set, so one call closes an open card and
    // opens a closed one.
    if (!_expanded.remove(id)) _expanded.insert(id);
    _rebuild();
}

void MrSrPanel::_pressed(const QModelIndex& index, const QPoint& at) {
    const SrSentItem* found = _model->item(index.row());
    if (!found) return;
    // A copy, because found points into the model's own list, and toggling or removing can reset
    // that list while the item is still in use.
    const SrSentItem item = *found;
    switch (MrSrDelegate::partAt(_list->visualRect(index), at)) {
    case MrSrDelegate::Part::header: toggle(item.id); break;
    case MrSrDelegate::Part::copy: _copy(item); break;
    case MrSrDelegate::Part::gem: _gem(item); break;
    case MrSrDelegate::Part::remove: SrSendBox::instance().remove(item.id); break;
    case MrSrDelegate::Part::none: break;
    }
}

// Makes the preview for the card under the pointer, or gives nullptr when there is none. The box
// has no parent, so the caller has to take it over.
QWidget* MrSrPanel::_preview() const {
    const SrSentItem* item = _model->item(_hoverRow);
    if (!item) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mrSrPreview"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(item->title(), box);
    title->setObjectName(QStringLiteral("mrSrPreviewTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    column->addWidget(title);
    // A megabyte in one label would stall the window; the preview is as tall as the window anyway.
    auto* text = new QLabel(item->fullText().left(6000), box);
    text->setObjectName(QStringLiteral("mrSrPreviewText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(text, 1);
    return box;
}

// The third string ends in the item's id, so two items with the same title still differ. Title T
// and id a1 give "Scripture Research · T #sr:a1", while the second string stays free of the id.
RefTrayService::Record MrSrPanel::record(const SrSentItem& item) {
    const QString title = item.title();
    return RefTrayService::Record{item.fullText(), QStringLiteral("Scripture Research · ") + title,
                                  QStringLiteral("Scripture Research · ") + title + QStringLiteral(" #sr:") + item.id, {}};
}

void MrSrPanel::_copy(const SrSentItem& item) {
    // Copies the item's full text, even when the closed card shows only its first lines.
    QGuiApplication::clipboard()->setText(item.fullText());
    TimedSnackBarOptions o;
    o.duration = std::chrono::milliseconds(1200);
    SnackBarHost::showMessage(this, mrText(QStringLiteral("복사했습니다"), QStringLiteral("Copied")), o);
}

void MrSrPanel::_gem(const SrSentItem& item) {
    RefTrayService::instance().addMany({record(item)});
    TimedSnackBarOptions o;
    o.duration = std::chrono::milliseconds(1200);
    SnackBarHost::showMessage(this, mrText(QStringLiteral("💎 트레이에 담았습니다"), QStringLiteral("Added to the 💎 tray")), o);
}

void MrSrPanel::_clearAll() {
    const int n = int(SrSendBox::instance().items().size());
    QPointer<MrSrPanel> self(this);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine and live on
    // while it waits, but captures would die with the temporary lambda. It runs at once up to the
    // question and finishes by itself after the returned task is dropped.
    [](QPointer<MrSrPanel> self, int n) -> QCoro::Task<> {
        const QString message = L10nService::instance().uiLanguage() == QLatin1String("ko")
                                    ? QStringLiteral("Scripture 상자의 %1개를 모두 지울까요?").arg(n)
                                    : L10nService::instance().tF(QStringLiteral("Delete all {0} items in the Scripture box?"), {n});
        if (!self) co_return;
        // The panel may be gone by the time the answer comes. Only the SrSendBox instance is used
        // after the wait, so self needs no second check, and an open panel updates through the
        // changed signal.
        if (co_await _confirm(self, message)) SrSendBox::instance().clear();
    }(self, n);
}

} // namespace zelvora
