/*
 * Shows the user's bookmarked or highlighted paragraphs, as a page of cards with a selection mode
 * or as a compact list with book headings. _load reads the marked paragraphs into _items, and
 * _rebuild draws everything anew from _items, _selected, _selecting and _loading, so a change to
 * these fields shows only once _rebuild has run. Deleting ends in another _load, while exporting
 * writes a box file and hands it to the share. The clicks come from widgets that a rebuild
 * replaces, so old widgets are deleted later and the callbacks watch the screen through a
 * QPointer.
 */
#include "ui/bookmarks/bookmarks_screen.h"

#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/styled_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/share_files.h"
#include "ui/shell/wqm_share.h"
#include "util/debug_log.h"

#include "ui/theme/palette.h"
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
using palette::kInk;

// Counted in UTF-16 units and without the ellipsis: a text of 90 stays whole, one of 120 becomes
// its first 90 plus the ellipsis, 91 in all.
constexpr int kTextLimit = 90;
const QColor kAccent(0x3F, 0x6E, 0xB5);
const QColor kListMuted(0x70, 0x78, 0x80);
const QColor kBookmarkOrange(0xF5, 0x8A, 0x1F);

// A brush for highlights, a bookmark ribbon for bookmarks, outlined or filled.
QIcon kindIcon(bool highlights, const QColor& colour, int px, bool filled = false) {
    // The pixmap has twice the pixels and a device pixel ratio of 2, so the painter still works in
    // a px by px area. The shapes are laid out on a 24-unit grid and scaled by px / 24: at px 22
    // the ribbon's lower edge, 21, lands at 19.25, and the 1.8 pen becomes 1.65 wide.
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(px / 24.0, px / 24.0);
    QPen pen(colour, 1.8);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    if (highlights) {
        QPolygonF handle;
        handle << QPointF(14, 3) << QPointF(21, 10) << QPointF(12, 17) << QPointF(7, 12);
        p.drawPolygon(handle);
        QPainterPath tip;
        tip.moveTo(7, 14);
        tip.cubicTo(4, 15, 4, 19, 3, 21);
        tip.cubicTo(6, 21, 10, 20, 10, 17);
        p.drawPath(tip);
    } else {
        QPolygonF ribbon;
        ribbon << QPointF(6, 3) << QPointF(18, 3) << QPointF(18, 21) << QPointF(12, 16.5) << QPointF(6, 21);
        p.drawPolygon(ribbon);
    }
    return QIcon(pm);
}

QLabel* styleLabel(QLabel* l, int px, bool bold, const QColor& colour, const char* name) {
    l->setObjectName(QString::fromLatin1(name));
    // The qualifier is needed: inside this unnamed namespace the five-parameter styleLabel hides
    // the outer one that takes four arguments here.
    return zelvora::styleLabel(l, px, bold, colour);
}

QLabel* textLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, const char* name) {
    return styleLabel(new QLabel(text, parent), px, bold, colour, name);
}

QToolButton* iconButton(QWidget* parent, const QIcon& icon, const QString& tip, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A clickable card with a long press: the item of the full page.
class ItemCard : public QAbstractButton {
  public:
    // The selected state is fixed at construction. A card never changes its own look, since each
    // change of the selection goes through _rebuild, which makes new cards.
    ItemCard(bool selected, QWidget* parent) : QAbstractButton(parent), _selected(selected) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = _selected ? 2.0 : 1.0;
        // A pen is centred on the outline, so the box is drawn in by half the pen's width: 1 for
        // the selected card's 2-wide border, 0.5 for the plain one. Without this the outer half of
        // the stroke would be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(_selected ? kAccent : QColor(0xE3, 0xE6, 0xE8), w));
        p.setBrush(isDown() ? QColor(0xF4, 0xF6, 0xF8) : QColor(Qt::white));
        p.drawRoundedRect(box, 12, 12);
    }

  private:
    bool _selected;
};

// A leading circle: empty, or ticked when selected.
QIcon circleIcon(bool ticked, int px) {
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Unlike kindIcon, this painter is not scaled, so the tick is given as fractions of px while
    // the margin and pens stay fixed. At px 22 the circle is 19 wide and the tick runs from (6.16,
    // 11.44) through (9.68, 14.96) to (16.28, 7.92).
    const QRectF box(1.5, 1.5, px - 3, px - 3);
    if (ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(box);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF tick[] = {{px * 0.28, px * 0.52}, {px * 0.44, px * 0.68}, {px * 0.74, px * 0.36}};
        p.drawPolyline(tick, 3);
    } else {
        p.setPen(QPen(kListMuted, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
    }
    return QIcon(pm);
}

} // namespace

BookmarksScreen::BookmarksScreen(OpenAction open, bool highlights, ParagraphAction paragraph, bool compact,
                                 QWidget* parent)
    : QWidget(parent), _openAction(std::move(open)), _hl(highlights), _paragraphAction(std::move(paragraph)),
      _compact(compact) {
    setObjectName(QStringLiteral("bookmarksScreen"));
    setProperty("page", true);
    // A QWidget subclass does not paint a background set by a style sheet unless this attribute is
    // on.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _headerHost = new QWidget(this);
    auto* hl = new QVBoxLayout(_headerHost);
    hl->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_headerHost);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("bookmarksScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll, 1);
    // Draws the loading state first, because _loading is still set. If the _load below fails, this
    // is what stays on the page.
    _rebuild();
    // The book titles are chosen by the UI language when the rows are read.
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { (void)_load(); });
    (void)_load();
}

// The colour comes from the first highlight alone, even when the paragraph has several in
// different colours. An unknown code, an empty one or no highlight at all gives the yellow at the
// end.
QColor BookmarksScreen::swatchOf(qint64 paragraphId) {
    const QList<WqmHighlight> list = ParagraphExtrasService::instance().highlightsOf(paragraphId);
    const QString c = list.isEmpty() ? QString() : list.first().c;
    if (c == u"g") return QColor(0x69, 0xF0, 0xAE);
    if (c == u"b") return QColor(0x80, 0xD8, 0xFF);
    if (c == u"p") return QColor(0xFF, 0x80, 0xAB);
    return QColor(0xFF, 0xEB, 0x3B);
}

// Reads the whole list again and replaces _items in one step, so a failed read leaves the items,
// the selection and the page untouched. It serves the first load, a change of language and the
// refresh after a removal.
QCoro::Task<> BookmarksScreen::_load() {
    QPointer<BookmarksScreen> self(this);
    const QString kind = _hl ? QStringLiteral("highlight") : QStringLiteral("bookmark");
    QList<ParagraphExtrasService::MarkedParagraph> rows;
    try {
        rows = ParagraphExtrasService::markedParagraphs(kind);
    } catch (const std::exception& e) {
        // Shown as it was: the progress indicator or the previous list.
        debugLog("BKM", QStringLiteral("load failed: error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    const bool ko = koreanUi();
    QList<Item> items;
    for (const ParagraphExtrasService::MarkedParagraph& row : rows) {
        Item it;
        it.paragraphId = row.paragraphId;
        it.bookId = row.bookId;
        it.chapterId = row.chapterId;
        QString title = row.titleEn;
        const QString tko = row.titleKo;
        // A blank Korean title falls back to the English one. Underscores then become spaces, so
        // "First_Steps" is shown as "First Steps".
        if (ko && !tko.trimmed().isEmpty()) title = tko;
        it.bookTitle = title.replace(QLatin1Char('_'), QLatin1Char(' '));
        QString text;
        // The text is the first of these that is not blank: the highlighted quotes or the
        // bookmark's phrase, then the Korean body if the UI is Korean, then the English body.
        // Quotes are trimmed and blank ones skipped, so "grace", "" and "peace" give "grace  |
        // peace".
        if (_hl) {
            QStringList quotes;
            for (const WqmHighlight& h : ParagraphExtrasService::instance().highlightsOf(it.paragraphId))
                if (!h.q.trimmed().isEmpty()) quotes << h.q.trimmed();
            text = quotes.join(QStringLiteral("  |  "));
        } else {
            text = row.phrase.trimmed();
        }
        if (text.isEmpty() && ko) text = row.bodyKo.trimmed();
        if (text.isEmpty()) text = row.bodyEn.trimmed();
        if (text.size() > kTextLimit) text = text.left(kTextLimit) + QChar(0x2026);
        it.text = text;
        it.number = row.number.trimmed();
        items << it;
    }
    if (!self) co_return;
    _items = std::move(items);
    _loading = false;
    // Keeps the selected ids that are still listed, in their order of selection. With 7, 3 and 9
    // selected and 3 gone from the new items, 7 and 9 remain. The select-all button depends on
    // this, because it compares the sizes of _selected and _items.
    QList<qint64> kept;
    for (qint64 id : std::as_const(_selected))
        for (const Item& it : std::as_const(_items))
            if (it.paragraphId == id) {
                kept << id;
                break;
            }
    _selected = kept;
    _rebuild();
    Q_EMIT loaded();
}

void BookmarksScreen::_rebuild() {
    // The header is rebuilt with the list: its count and selection form follow the items.
    QLayout* hl = _headerHost->layout();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget goes through deleteLater because the click being handled may come from one of its
    // buttons.
    while (QLayoutItem* old = hl->takeAt(0)) {
        if (old->widget()) old->widget()->deleteLater();
        delete old;
    }
    // Read before the old content is taken out and set again after the swap, so that ticking a
    // card far down does not send the list back to the top. The scroll bar holds the value within
    // its range if the new content is shorter.
    const int scrollY = _scroll->verticalScrollBar()->value();
    // Made without a parent: _setContent passes it to the scroll area, which then owns it.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("bookmarksContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(_compact ? 0 : 12, 4, _compact ? 0 : 12, 16);
    column->setSpacing(_compact ? 0 : 8);

    // The compact form leaves the header host empty and puts its heading inside the scrolled
    // content, so the heading scrolls with the list. It also has no selection mode: its rows take
    // neither a long press nor a remove button.
    if (_compact) {
        _buildCompact(column, content);
    } else {
        hl->addWidget(_header());
        if (_loading) {
            auto* progress = new QProgressBar(content);
            progress->setObjectName(QStringLiteral("bookmarksLoading"));
            // Equal minimum and maximum turn the bar into a busy indicator with no percentage.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumHeight(4);
            column->addWidget(progress);
        } else if (_items.isEmpty()) {
            auto* empty = textLabel(content, (_hl ? L10nService::instance().tr(QStringLiteral("wqmNoHighlights")) : L10nService::instance().tr(QStringLiteral("wqmNoBookmarks"))),
                                    15, false, kListMuted, "bookmarksEmpty");
            empty->setAlignment(Qt::AlignCenter);
            column->addStretch(1);
            column->addWidget(empty);
        } else {
            for (const Item& it : std::as_const(_items))
                column->addWidget(_card(it));
        }
    }
    // Takes up the spare height so that the cards stay at the top at their own size. In the empty
    // state of the full page it balances the stretch above the label, which centres the message
    // vertically.
    column->addStretch(1);
    _setContent(content);
    _scroll->verticalScrollBar()->setValue(scrollY);
}

// Builds one of two headers by _selecting: back button, title and count, or close button, number
// selected and the actions on the selection. The result has no parent until _rebuild adds it to
// the header host's layout.
QWidget* BookmarksScreen::_header() {
    auto* head = new QWidget();
    head->setObjectName(_selecting ? QStringLiteral("bookmarksHeaderSel") : QStringLiteral("bookmarksHeader"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(6);
    QPointer<BookmarksScreen> self(this);
    if (!_selecting) {
        QToolButton* back =
            iconButton(head, IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kInk, 24, 2),
                       L10nService::instance().tr(QStringLiteral("homePlainBack")), "bookmarksBack");
        connect(back, &QToolButton::clicked, this, [self] {
            if (self) (void)self->_back();
        });
        row->addWidget(back);
        auto* icon = new QLabel(head);
        icon->setPixmap(kindIcon(_hl, kAccent, 22).pixmap(22, 22));
        row->addWidget(icon);
        row->addWidget(textLabel(head, (_hl ? L10nService::instance().tr(QStringLiteral("wqmHighlights")) : L10nService::instance().tr(QStringLiteral("wqmBookmarks"))), 18, true, kInk, "bookmarksTitle"));
        row->addStretch(1);
        row->addWidget(textLabel(head, QString::number(_items.size()), 14, false, kListMuted, "bookmarksCount"));
        if (!_items.isEmpty()) {
            QToolButton* all = iconButton(
                head, IconPainter::icon(IconFamily::line, QStringLiteral("checklist"), kInk, 22, 1.8),
                L10nService::instance().tr(QStringLiteral("wqmSelectAll")), "bookmarksSelectMode");
            connect(all, &QToolButton::clicked, this, [self] {
                if (!self) return;
                // Set before _selectAll, which does not touch the flag itself but ends in
                // _rebuild; the new header and cards are drawn from it.
                self->_selecting = true;
                self->_selectAll();
            });
            row->addWidget(all);
        }
        return head;
    }
    QToolButton* close =
        iconButton(head, IconPainter::icon(IconFamily::line, QStringLiteral("close"), kInk, 22, 2),
                   L10nService::instance().tr(QStringLiteral("commonCancel")), "bookmarksSelClose");
    connect(close, &QToolButton::clicked, this, [self] {
        if (self) self->_leaveSel();
    });
    row->addWidget(close);
    row->addWidget(textLabel(head, L10nService::instance().t(QStringLiteral("wqmSelectedItems"), {{QStringLiteral("n"), int(_selected.size())}}),
                             16, true, kInk, "bookmarksSelCount"));
    row->addStretch(1);
    auto* all = new QToolButton(head);
    all->setObjectName(QStringLiteral("bookmarksSelectAll"));
    all->setText(L10nService::instance().tr(QStringLiteral("wqmSelectAll")));
    all->setAutoRaise(true);
    connect(all, &QToolButton::clicked, this, [self] {
        if (!self) return;
        // With all items selected the button works the other way and leaves the selection mode. Of
        // 5 items with 3 selected, the first click selects all 5 and the next one finds 5 equal to
        // 5 and leaves. Comparing sizes is enough because _selected holds no duplicates and _load
        // drops ids that are no longer listed.
        if (!self->_items.isEmpty() && self->_selected.size() == self->_items.size())
            self->_leaveSel();
        else
            self->_selectAll();
    });
    row->addWidget(all);
    QToolButton* share =
        iconButton(head, IconPainter::icon(IconFamily::line, QStringLiteral("south_west"), kInk, 22, 1.8),
                   L10nService::instance().tr(QStringLiteral("wqmShareBox")), "bookmarksShare");
    share->setEnabled(!_selected.isEmpty());
    connect(share, &QToolButton::clicked, this, [self, share] {
        if (self) (void)self->_exportSelected(share);
    });
    row->addWidget(share);
    QToolButton* del = iconButton(
        head, IconPainter::icon(IconFamily::line, QStringLiteral("remove_circle_outline"), kInk, 22, 1.8),
        L10nService::instance().tr(QStringLiteral("commonDelete")), "bookmarksDelete");
    del->setEnabled(!_selected.isEmpty());
    connect(del, &QToolButton::clicked, this, [self] {
        if (self) (void)self->_deleteSelected();
    });
    row->addWidget(del);
    return head;
}

QWidget* BookmarksScreen::_card(const Item& item) {
    const bool selected = _selected.contains(item.paragraphId);
    auto* card = new ItemCard(selected, nullptr);
    card->setObjectName(QStringLiteral("bookmarkItem-%1").arg(item.paragraphId));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 6, 10);
    row->setSpacing(10);
    auto* lead = new QLabel(card);
    lead->setObjectName(QStringLiteral("bookmarkLead"));
    lead->setPixmap((_selecting ? circleIcon(selected, 22) : kindIcon(_hl, kAccent, 22)).pixmap(22, 22));
    // Lets a press on the icon reach the card beneath, so the whole card counts as one button.
    lead->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(lead, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QString title = item.bookTitle;
    if (!item.number.isEmpty()) title += QStringLiteral(" \u00B7 ") + item.number;
    QLabel* t = textLabel(card, title, 14, true, kInk, "bookmarkTitle");
    // With its width hint ignored, a long book title cannot force the card to be wider than the
    // page.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(t);
    auto* sub = new ElidedLabel(item.text, 2, card);
    styleLabel(sub, 13, false, kListMuted, "bookmarkText");
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    QPointer<BookmarksScreen> self(this);
    const qint64 id = item.paragraphId;
    if (!_selecting) {
        QToolButton* remove = iconButton(
            card, IconPainter::icon(IconFamily::line, QStringLiteral("close"), kListMuted, 18, 1.8),
            L10nService::instance().tr(QStringLiteral("commonDelete")), "bookmarkRemove");
        connect(remove, &QToolButton::clicked, this, [self, id] {
            if (self) (void)self->_remove(id);
        });
        row->addWidget(remove, 0, Qt::AlignTop);
    }
    // The item is captured by value, since _load replaces _items while this card may still exist.
    // The mode is read at the moment of the click: ticking while selecting, opening otherwise.
    connect(card, &QAbstractButton::clicked, this, [self, item] {
        if (!self) return;
        if (self->_selecting)
            self->_toggle(item.paragraphId);
        else
            (void)self->_open(item);
    });
    new LongPress(card, [self, id] {
        if (self) self->_enterSel(id);
    });
    return card;
}

void BookmarksScreen::_buildCompact(QVBoxLayout* column, QWidget* content) {
    auto* head = new QWidget(content);
    head->setObjectName(QStringLiteral("bookmarksCompactHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* icon = new QLabel(head);
    icon->setPixmap(kindIcon(_hl, kInk, 20).pixmap(20, 20));
    row->addWidget(icon);
    row->addWidget(textLabel(head, (_hl ? L10nService::instance().tr(QStringLiteral("wqmHighlights")) : L10nService::instance().tr(QStringLiteral("wqmBookmarks"))), 15,
                             true, kInk, "bookmarksTitle"));
    row->addStretch(1);
    row->addWidget(textLabel(head, QString::number(_items.size()), 13, false, kListMuted, "bookmarksCount"));
    column->addWidget(head);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E3E6E8;"));
    column->addWidget(divider);
    if (_loading) {
        auto* progress = new QProgressBar(content);
        progress->setObjectName(QStringLiteral("bookmarksLoading"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        column->addWidget(progress);
        return;
    }
    if (_items.isEmpty()) {
        auto* empty = textLabel(content, (_hl ? L10nService::instance().tr(QStringLiteral("wqmNoHighlights")) : L10nService::instance().tr(QStringLiteral("wqmNoBookmarks"))),
                                14, false, kListMuted, "bookmarksEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(12, 24, 12, 24);
        column->addWidget(empty);
        return;
    }
    QPointer<BookmarksScreen> self(this);
    QString previousTitle;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const Item& it = _items[i];
        // A heading starts each run of equal titles; nothing is sorted here. The titles A, A, B
        // give headings above the first and third rows, and another A after B would get its
        // heading again. The test for row 0 matters when the first title is empty, as it would
        // then equal the initial previousTitle.
        if (i == 0 || it.bookTitle != previousTitle) {
            QLabel* book = textLabel(content, it.bookTitle, 13, true, kInk, "bookmarksBookHeading");
            book->setContentsMargins(14, 10, 14, 2);
            column->addWidget(book);
        }
        previousTitle = it.bookTitle;
        auto* line = new QToolButton(content);
        line->setObjectName(QStringLiteral("bookmarkItem-%1").arg(it.paragraphId));
        line->setAutoRaise(true);
        line->setCursor(Qt::PointingHandCursor);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(14, 4, 10, 4);
        l->setSpacing(8);
        auto* lead = new QLabel(line);
        lead->setObjectName(QStringLiteral("bookmarkLead"));
        if (_hl) {
            const QColor c = swatchOf(it.paragraphId);
            lead->setFixedSize(12, 12);
            lead->setProperty("swatch", c.name());
            lead->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(c.name()));
        } else {
            lead->setPixmap(kindIcon(false, kBookmarkOrange, 16, true).pixmap(16, 16));
        }
        lead->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(lead, 0, Qt::AlignTop);
        const QString text = it.number.isEmpty() ? it.text : it.number + QStringLiteral("  ") + it.text;
        auto* t = new ElidedLabel(text, 2, line);
        styleLabel(t, 13, false, kInk, "bookmarkText");
        l->addWidget(t, 1);
        // QToolButton works out its size from its own icon and text, not from a layout placed
        // inside it. Without this minimum the row would be too low for its text.
        line->setMinimumHeight(l->sizeHint().height());
        const Item copy = it;
        connect(line, &QToolButton::clicked, this, [self, copy] {
            if (self) (void)self->_open(copy);
        });
        column->addWidget(line);
    }
}

// Takes the item by value so that it lives in the coroutine and not in the page, which is closed
// before the action runs. If the book cannot be read or is not found, the page stays open and
// nothing is called.
QCoro::Task<> BookmarksScreen::_open(Item item) {
    QPointer<BookmarksScreen> self(this);
    std::optional<Book> book;
    try {
        book = ScriptureRepository::instance().getBook(item.bookId);
    } catch (const std::exception& e) {
        debugLog("BKM", QStringLiteral("open failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    if (!book || !self) co_return;
    // The actions outlive the closed page.
    const OpenAction open = _openAction;
    const ParagraphAction paragraph = _paragraphAction;
    // The page is either the content of a modal overlay or a page of the desk navigator, so the
    // pop is tried only when no overlay was finished. The result true tells an opened item from
    // _back, which finishes with an empty result.
    if (!ModalOverlay::finishFrom(this, QVariant(true))) {
        if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
    }
    // The paragraph action has precedence; the chapter action is used only when no paragraph
    // action was given.
    if (paragraph)
        paragraph(*book, item.paragraphId);
    else if (open)
        open(*book, item.chapterId);
}

void BookmarksScreen::_enterSel(qint64 paragraphId) {
    _selecting = true;
    if (!_selected.contains(paragraphId)) _selected << paragraphId;
    _rebuild();
}

// Unticking the last selected item also leaves the selection mode, so the plain header and the
// remove buttons return.
void BookmarksScreen::_toggle(qint64 paragraphId) {
    if (_selected.contains(paragraphId))
        _selected.removeAll(paragraphId);
    else
        _selected << paragraphId;
    if (_selected.isEmpty()) _selecting = false;
    _rebuild();
}

void BookmarksScreen::_selectAll() {
    for (const Item& it : std::as_const(_items))
        if (!_selected.contains(it.paragraphId)) _selected << it.paragraphId;
    _rebuild();
}

void BookmarksScreen::_leaveSel() {
    _selecting = false;
    _selected.clear();
    _rebuild();
}

// Neither catches nor reloads: a failure reaches _remove or _deleteSelected, which show it, and
// they call _load once their removals are done.
void BookmarksScreen::_removeOne(qint64 paragraphId) {
    // A highlight item stands for the whole paragraph: every highlight of it goes.
    if (_hl)
        ParagraphExtrasService::instance().setHighlights(paragraphId, {});
    else
        ParagraphExtrasService::instance().removeBookmark(paragraphId);
}

QCoro::Task<> BookmarksScreen::_remove(qint64 paragraphId) {
    try {
        _removeOne(paragraphId);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    co_await _load();
}

QCoro::Task<> BookmarksScreen::_deleteSelected() {
    const QList<qint64> ids = _selected;
    try {
        for (qint64 id : ids)
            _removeOne(id);
    } catch (const std::exception& e) {
        // What was removed before stays removed; the selection stays for another try.
        SnackBarHost::showError(this, e);
        co_return;
    }
    // Cleared before the reload so that the rebuild inside _load already draws the plain header
    // and cards.
    _selecting = false;
    _selected.clear();
    co_await _load();
}

namespace {

// Plain function: g++ 12 mis-compiles initialiser lists inside a coroutine.
QList<ShareableFile> bookmarkBoxForShare(const QString& path) { return QList<ShareableFile>{wqmBoxFileForShare(path)}; }

} // namespace

QCoro::Task<> BookmarksScreen::_exportSelected(QWidget* context) {
    // Collected by walking _items, so the box gets the paragraphs in list order and not in the
    // order they were ticked. Ticking the third item and then the first exports the first and then
    // the third.
    QList<qint64> ids;
    for (const Item& it : std::as_const(_items))
        if (_selected.contains(it.paragraphId)) ids << it.paragraphId;
    if (ids.isEmpty()) co_return;
    StillShownGuard shown(this);
    // The anchor is the share button, which a rebuild of the header deletes. If that happens while
    // the box is being written, the share is anchored to the screen instead.
    QPointer<QWidget> anchor(context);
    try {
        WqmBoxExportLists lists;
        (_hl ? lists.highlightParagraphIds : lists.bookmarkParagraphIds) = ids;
        QCoro::Task<QString> made = WqmBoxService::instance().exportBox(
            L10nService::instance().tE(_hl ? QStringLiteral("Highlights") : QStringLiteral("Bookmarks")), std::move(lists));
        const QString path = co_await made;
        // Checked after each wait, because the page may have been closed meanwhile; neither the
        // signal, the message nor the selection may be touched then.
        if (!shown.alive()) co_return;
        Q_EMIT exported(path);
        // The file is written; the share reports its own problems.
        QCoro::Task<> shared = wqmShareFiles(anchor ? anchor.data() : this, bookmarkBoxForShare(path),
                                             QFileInfo(path).fileName());
        co_await shared;
        if (!shown.alive()) co_return;
        SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("wqmExported")) + QStringLiteral(" \u00B7 ") +
                                            QString::number(ids.size()));
        _leaveSel();
    } catch (const std::exception& e) {
        if (shown.alive()) SnackBarHost::showError(this, e);
    }
}

// Uses maybePop where _open uses pop, and waits for its outcome.
QCoro::Task<> BookmarksScreen::_back() {
    if (ModalOverlay::finishFrom(this, {})) co_return;
    if (DeskNavigator* nav = DeskNavigator::of(this)) co_await nav->maybePop();
}

void BookmarksScreen::_setContent(QWidget* content) {
    // The old content may hold the button whose click led here: it goes after that click.
    if (QWidget* old = _scroll->takeWidget()) {
        // takeWidget gives up ownership, so the old content must be deleted here. Calling
        // setWidget with the old content still in place would delete it at once, in the middle of
        // that click.
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
}

} // namespace zelvora
