/*
 * Lists the page's chapters with their cell counts and turns a choice in the list into the page's
 * chapter filter. rebuild reads cells, titles and the current filter from SrPageState and fills
 * the list; a choice goes the other way, through currentRowChanged to _setChFilter. The _filling
 * flag keeps the two directions apart. A delegate measures and draws the entries from laid-out
 * texts it keeps. The list is empty until rebuild is called.
 */
#include "ui/research/scripture/sr_toc.h"

#include "ui/research/scripture/sr_bar_cache.h"
#include "services/settings/l10n_service.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_toc_glide.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace zelvora {

namespace {

// Draws an entry where the panel's style sheet once placed it (the chosen one on a tint behind a
// 3 px bar, its badges 6 and 8 px in), from a laid-out text kept per entry text and width: style
// sheet rules for items are matched, and their text laid out, again for each entry on each paint.
class SrTocDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the entry without the base class, so an item's icon, check mark or background brush
    // shows only if it is drawn here.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool chosen = option.state & QStyle::State_Selected;
        const QRect r = option.rect;
        if (chosen) {
            p->fillRect(r, QColor::fromRgba(0xFFE6F4F1));
            p->fillRect(QRect(r.left(), r.top(), kBar, r.height()), QColor::fromRgba(0xFF00695C));
        }
        const QRect box = _textBox(r, chosen);
        const QStaticText& text = _text(index.data(Qt::DisplayRole).toString(), option.font, box.width());
        // The painter is shared with the view's other entries, so font and pen are put back.
        p->save();
        p->setFont(option.font);
        p->setPen(chosen ? QColor::fromRgba(0xFF00695C) : QColor::fromRgba(0xFF263238));
        p->drawStaticText(QPoint(box.left(), box.top() + (box.height() - int(text.size().height())) / 2), text);
        p->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies the part both option types share, such as state and palette; the rectangle is
            // set after it.
            focus.QStyleOption::operator=(option);
            focus.rect = r;
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, w);
        }
    }

    // The height follows from wrapping at the viewport's width: a text 31.2 px high gives 32 + 12
    // = 44. The box made here has no real height; only its width is used.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        // The cast holds only while the delegate serves a QListWidget.
        const int width = view ? static_cast<const QListWidget*>(view)->viewport()->width() : option.rect.width();
        const bool chosen = option.state & QStyle::State_Selected;
        const QRect box = _textBox(QRect(0, 0, width, 0), chosen);
        const QStaticText& text = _text(index.data(Qt::DisplayRole).toString(), option.font, box.width());
        return {width, int(std::ceil(text.size().height())) + 2 * kPadY};
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(kPadX, kPadY, -kPadX, -kPadY));
    }

  private:
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 6;
    static constexpr int kBar = 3;
    static constexpr int kTextX = 3;
    static constexpr int kChosenTextX = 14;

    // In a row 240 px wide the text gets 240 - 3 - 8 = 229 px, or 240 - 14 - 8 = 218 when chosen,
    // so one entry can have two layouts stored.
    static QRect _textBox(const QRect& r, bool chosen) {
        return r.adjusted(chosen ? kChosenTextX : kTextX, kPadY, -kPadX, -kPadY);
    }
    // The returned reference points into _texts and may not outlast the next call, which can
    // insert or clear.
    const QStaticText& _text(const QString& s, const QFont& font, int width) const {
        const QString key = s + QChar(0) + font.key() + QChar(0) + QString::number(width);
        auto it = _texts.find(key);
        if (it == _texts.end()) {
            // Each new width adds layouts and none is removed singly, so the table is emptied
            // whole.
            if (_texts.size() > 4096) _texts.clear();
            QString shown = s;
            shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QStaticText t(shown);
            // Keeps a title with "<" or "&" in it from being read as rich text.
            t.setTextFormat(Qt::PlainText);
            t.setTextWidth(std::max(1, width));
            // Fixes the font of the layout, so that size() is right before the first drawing, as
            // sizeHint needs.
            t.prepare(QTransform(), font);
            it = _texts.insert(key, t);
        }
        return *it;
    }

    mutable QHash<QString, QStaticText> _texts;
};

} // namespace

// The page state is not owned and must outlive the panel.
SrTocPanel::SrTocPanel(SrPageState* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("srToc"));
    // Without this a QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#srToc { background: #FAFCFB; border-right: 1px solid #D5E3E0; }"
                                 "QListWidget { background: transparent; border: none; }"));
    L10nService& l10n = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(10, 6, 4, 6);
    auto* title = new QLabel(l10n.tr(QStringLiteral("srContents")), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C;"));
    head->addWidget(title, 1);
    _collapse = new QToolButton(this);
    _collapse->setObjectName(QStringLiteral("srTocCollapse"));
    _collapse->setText(QStringLiteral("«"));
    _collapse->setAutoRaise(true);
    _collapse->setToolTip(l10n.tr(QStringLiteral("srCollapseContents")));
    connect(_collapse, &QToolButton::clicked, this, [this] { _page->_setTocOpen(false); });
    head->addWidget(_collapse);
    col->addLayout(head);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("srTocList"));
    SrBarCache::attach(_list->verticalScrollBar());
    _list->setFocusPolicy(Qt::StrongFocus);
    _list->setWordWrap(true);
    _list->setAutoScroll(false); // the chosen entry glides to the middle instead
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // setItemDelegate does not take ownership; the list as parent deletes the delegate.
    _list->setItemDelegate(new SrTocDelegate(_list));
    col->addWidget(_list, 1);
    connect(_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // rebuild changes the current row too, which must not set the filter. A row of -1 means no
        // current entry and has no item.
        if (_filling || row < 0) return;
        const QVariant v = _list->item(row)->data(Qt::UserRole);
        _page->_setChFilter(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
        srTocGlideTo(_list, row);
    });
}

// Row i of the list, entries[i] and texts[i] belong together, so both lists must grow in step. Row
// 0 stands for all chapters and has no chapter value.
void SrTocPanel::rebuild() {
    _filling = true;
    _list->clear();
    L10nService& l10n = L10nService::instance();
    struct Entry {
        std::optional<QString> ch;
        int count;
    };
    QList<Entry> entries{{std::nullopt, int(_page->_cells.size())}};
    QStringList texts{l10n.tr(QStringLiteral("srAllChapters")) + QStringLiteral("  ·  ") + QString::number(_page->_cells.size())};
    QHash<QString, int> counts;
    // Counted in one pass; a chapter without cells gets 0 from counts.value below.
    for (const SrCell& c : _page->_cells) counts[c.ch]++;
    for (const QString& ch : _page->_chs()) {
        const QString label = _page->_chLabel(ch);
        const int count = counts.value(ch);
        QString text = label + QStringLiteral("  ·  ") + QString::number(count);
        const QString en = _page->_chTitlesEn.value(ch);
        // The English title becomes a second line only if it adds something to the label.
        if (!en.isEmpty() && en != label) text += QLatin1Char('\n') + en;
        entries.append({ch, count});
        texts << text;
    }
    // In one insertion: the view takes each inserted row in a pass of its own.
    _list->insertItems(0, texts);
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        QListWidgetItem* item = _list->item(i);
        // An invalid variant marks the entry for all chapters; the selection handler turns it back
        // into nullopt.
        item->setData(Qt::UserRole, e.ch ? QVariant(*e.ch) : QVariant());
        item->setData(Qt::UserRole + 1, e.count);
        // Two empty optionals are equal, so without a filter row 0 becomes current.
        if (_page->_chFilter == e.ch) _list->setCurrentItem(item);
        if (QWidget* badges = _page->_cards ? _page->_cards->tocBadges(e.ch, _list) : nullptr) {
            _list->setItemWidget(item, badges);
            item->setToolTip(badges->toolTip());
        }
    }
    _collapse->setVisible(!_page->_phone);
    srTocGlideTo(_list, _list->currentRow(), false);
    // Lowered last, after the changes of the current row above.
    _filling = false;
}

} // namespace zelvora
