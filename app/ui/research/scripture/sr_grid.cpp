#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_label.h"

#include "ui/research/scripture/sr_xrefs.h"

#include "services/settings/l10n_service.h"
#include "ui/common/banded_fill.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/ruby_text_view.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_kept_label.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_user_columns.h"
#include "ui/selection/global_selection_menu.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace zelvora {

namespace {

bool gridKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

QLabel* dash(QWidget* parent) {
    auto* l = new SrLabel(QStringLiteral("—"), parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFF6B7C85));
    l->setPalette(pal);
    return l;
}

// A layout that tells its widget when what it measured no longer holds: a child's size hint,
// font or content changed, or a child came or went.
template <class Base>
class SrNotifyingLayout : public Base {
  public:
    SrNotifyingLayout(QWidget* parent, int* cached) : Base(parent), _cached(cached) {}
    void invalidate() override {
        *_cached = -1;
        Base::invalidate();
    }

  private:
    int* _cached;
};

// A cell's column, kept at the top of the cell. Qt sizes a top-aligned layout by its size hint,
// which its content measured before the cell gave it its width: a text that takes more lines at
// the real width was cut at the bottom.
class SrCellLayout : public SrNotifyingLayout<QVBoxLayout> {
  public:
    using SrNotifyingLayout::SrNotifyingLayout;
    QSize sizeHint() const override {
        QSize hint = SrNotifyingLayout::sizeHint();
        if (const int w = geometry().width(); w > 0 && hasHeightForWidth()) hint.setHeight(heightForWidth(w));
        return hint;
    }
};

// One card's row: its cells side by side at their fitted widths, tinted as the target. Its height
// is the tallest cell's, kept until a cell's content or width changes; a row's height does not
// follow the list's width (the cells have fixed widths).
class SrCellBox;

class SrRow : public QWidget {
  public:
    SrRow(QColor ground, QWidget* parent) : QWidget(parent), _ground(ground) {
        // Its ground covers it whole: the list's own fill behind the rows is left out of a frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Its look runs the same along its width: a row made wider or narrower by a column drag
        // paints only the strip it gained, and keeps its cells, which move as copies.
        setAttribute(Qt::WA_StaticContents);
        auto* line = new SrNotifyingLayout<QHBoxLayout>(this, &_height);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
    }
    // The cells in display order, with their columns.
    QList<std::pair<int, SrCellBox*>> cells;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    QColor ground() const { return _ground; }

    // Its ground and bottom line over `r`, given in its own coordinates, drawn by `p` in those of a
    // widget at `origin` within it.
    void paintGround(QPainter& p, QRect r, QPoint origin) const {
        fillInBands(p, r.translated(-origin), _ground);
        p.fillRect(QRect(QPoint(0, height() - 1) - origin, QSize(width(), 1)), kRowLine);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        paintGround(p, event->rect(), {});
    }
    void resizeEvent(QResizeEvent* event) override {
        // The bottom line moves with the height: a taller or shorter row paints all of itself.
        if (event->oldSize().height() != height()) update();
        QWidget::resizeEvent(event);
    }

  private:
    static constexpr QRgb kRowLine = 0xFFD5E3E0;
    QColor _ground;
    mutable int _height = -1;
};

// A cell of a fixed width whose height follows its content, measured once per content and width.
class SrCellBox : public QWidget {
  public:
    SrCellBox(int width, SrRow* row) : QWidget(row), _w(width) {
        // It paints its part of the row's ground itself: a cell a column drag only moves is then
        // copied on the screen instead of being painted again with everything in it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedWidth(width);
        auto* col = new SrCellLayout(this, &_height);
        col->setContentsMargins(10, 10, 10, 12);
        col->setSpacing(4);
        col->setAlignment(Qt::AlignTop);
    }
    int contentHeight() const {
        if (_height < 0)
            _height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(_w) : layout()->totalSizeHint().height();
        return _height;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return contentHeight(); }
    QSize sizeHint() const override { return {_w, contentHeight()}; }
    // The row is as tall as its tallest cell: no cell asks for less than its content.
    QSize minimumSizeHint() const override { return {_w, 0}; }
    void setColumnWidth(int width) {
        if (width == _w) return;
        _w = width;
        _height = -1;
        setFixedWidth(width);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        static_cast<const SrRow*>(parentWidget())->paintGround(p, event->rect().translated(pos()), pos());
    }

  private:
    int _w;
    mutable int _height = -1;
};

int SrRow::heightForWidth(int) const {
    if (_height < 0) {
        int h = 0;
        for (const auto& [col, box] : cells) h = std::max(h, box->contentHeight());
        _height = h;
    }
    return _height;
}

// Lays out a new row's nested layouts from the innermost out, at once: left to the posted
// events, each level would ask the next to measure again, one event at a time.
void activateInnermostFirst(QWidget* root) {
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (QLayout* l = (*it)->layout()) l->activate();
    if (root->layout()) root->layout()->activate();
}

} // namespace

SrGridModel::SrGridModel(SrPageState* page) : QAbstractListModel(page->stateObject()), _page(page) {}

int SrGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_page->_shownItems().size());
}

QVariant SrGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return index.row();
}

void SrGridModel::resetAll() {
    beginResetModel();
    endResetModel();
}

void SrGridModel::touchRange(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first <= last) emit dataChanged(index(first), index(last));
}

void SrGridModel::touch(int row) {
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row), index(row));
}

namespace {

// A wrapped run of chips painted by one widget, laid out as a flow of chip widgets 4 px apart
// would be: a grid row shows dozens of chips, and a widget each was a large part of making and
// painting it.
class SrChipRun : public QWidget {
  public:
    SrChipRun(const QStringList& values, QColor ink, QColor fill, QColor line, const QFont& font, QWidget* parent)
        : QWidget(parent), _values(values), _ink(ink), _fill(fill), _line(line) {
        setFont(font);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAccessibleName(values.join(QStringLiteral(", ")));
        for (const QString& v : values) _largest = _largest.expandedTo(srChipSize(v, font));
    }
    const QStringList& values() const { return _values; }
    // Where each chip lies at `width`.
    const QList<QRect>& chipRects(int width) const {
        if (width != _laidW) {
            _rects.clear();
            int x = 0, y = 0, lineHeight = 0;
            for (const QString& v : _values) {
                const QSize hint = srChipSize(v, font());
                if (x > 0 && x + hint.width() > width) {
                    x = 0;
                    y += lineHeight + kGap;
                    lineHeight = 0;
                }
                _rects << QRect(QPoint(x, y), QSize(std::min(hint.width(), std::max(width, 1)), hint.height()));
                x += hint.width() + kGap;
                lineHeight = std::max(lineHeight, hint.height());
            }
            _height = y + lineHeight;
            _laidW = width;
        }
        return _rects;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        chipRects(width);
        return _height;
    }
    // As a flow layout tells its widget: the widest chip, at the height that width takes.
    QSize sizeHint() const override { return {_largest.width(), heightForWidth(_largest.width())}; }
    QSize minimumSizeHint() const override { return _largest; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QList<QRect>& rects = chipRects(width());
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].intersects(event->rect()))
                p.drawPixmap(rects[i].topLeft(), srChipPixmap({_values[i], font(), _ink, _fill, _line, 1, 10,
                                                               rects[i].size(), devicePixelRatioF()}));
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            _laidW = -1;
            _largest = {};
            for (const QString& v : _values) _largest = _largest.expandedTo(srChipSize(v, font()));
            updateGeometry();
        }
        QWidget::changeEvent(event);
    }

  private:
    static constexpr int kGap = 4;
    QStringList _values;
    QColor _ink, _fill, _line;
    QSize _largest;
    mutable int _laidW = -1;
    mutable int _height = 0;
    mutable QList<QRect> _rects;
};

} // namespace

QWidget* srChips(const QStringList& values, unsigned argb, bool korean, QWidget* parent) {
    if (values.isEmpty()) return dash(parent);
    const QColor c = QColor::fromRgba(argb);
    QColor fill = c, line = c;
    fill.setAlphaF(0.08);
    line.setAlphaF(0.30);
    QFont f = korean ? srKoFont(11.5) : srEnFont(11.5);
    f.setWeight(QFont::DemiBold);
    auto* run = new SrChipRun(values, c, fill, line, f, parent);
    run->setObjectName(QStringLiteral("srChips"));
    return run;
}

QStringList srChipTexts(const QWidget* chips) {
    if (const auto* run = dynamic_cast<const SrChipRun*>(chips)) return run->values();
    return {};
}

QList<QRect> srChipRects(const QWidget* chips) {
    if (const auto* run = dynamic_cast<const SrChipRun*>(chips)) return run->chipRects(run->width());
    return {};
}

QWidget* SrRowFactory::_textPair(const SrCell& cell, QWidget* parent) {
    auto text = [&](const QString& t, bool ko) -> QWidget* {
        auto* v = new RubyTextView(parent);
        v->setObjectName(ko ? QStringLiteral("srKo") : QStringLiteral("srEn"));
        v->setSelectable(true);
        v->setFont(ko ? srKoFont(14) : srEnFont(14));
        v->setLineHeight(ko ? 1.6 : 1.5);
        RubyTextContent content;
        content.text = t.isEmpty() ? QStringLiteral("—") : t;
        if (t.isEmpty()) {
            v->setTextColour(QColor::fromRgba(0xFF6B7C85));
        } else {
            const auto highlights = cell.pid >= 1 ? ParagraphExtrasService::instance().highlightsOf(cell.pid)
                                                  : QList<WqmHighlight>{};
            const bool flash = cell.pid > 0 && cell.pid == _page->_flashPid && !_page->_flashTerms.isEmpty();
            const bool ruby = ko && _page->_translit && translitRubyReady();
            if (ruby) content.ruby = _page->_rubyCache.matches(t, v->font(), QColor::fromRgba(0xFF263238));
            else content.formats = srHighlightRanges(t, highlights, flash ? _page->_flashTerms : QSet<QString>{},
                                                     _page->_flashColor);
        }
        v->setContent(content);
        QObject::connect(v, &RubyTextView::selectionChanged, _page->stateObject(), [p = _page](const QString& s) { p->_selText = s; });
        if (!t.isEmpty())
            QObject::connect(v, &RubyTextView::selectionFinished, _page->stateObject(),
                             [p = _page, v, pid = cell.pid](QPoint above, QPoint below) {
                                 p->_menu(v->selectedText(), WqmMenuAnchors{above, below}, pid);
                             });
        return v;
    };
    QWidget* en = text(cell.en, false);
    if (!gridKo()) return en;
    QWidget* ko = text(cell.ko, true);
    if (_page->_flipOn && !cell.paraUid.isEmpty()) {
        const QString key = cell.paraUid;
        auto* first = srTextBox(en, 0xFFF7F9FC, QStringLiteral("EN ⇄ 한"), nullptr);
        auto* second = srTextBox(ko, 0xFFFCFAF5, QStringLiteral("한 ⇄ EN"), nullptr);
        auto* card = new SrFlipCard(first, second, !_page->_flipped.contains(key),
                                    [p = _page, alive = QPointer<QObject>(_page->stateObject()), key](bool toSecond) {
                                        if (!alive) return;
                                        if (toSecond) p->_flipped.remove(key);
                                        else p->_flipped.insert(key);
                                    },
                                    parent);
        card->setObjectName(QStringLiteral("flip:") + key);
        return card;
    }
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(srTextBox(en, 0xFFF7F9FC, {}, box));
    col->addWidget(srTextBox(ko, 0xFFFCFAF5, {}, box));
    return box;
}

namespace {

// English chips, with the Korean ones below in the Korean UI.
QWidget* chipPair(const QStringList& en, const QStringList& ko, unsigned enArgb, unsigned koArgb, QWidget* parent) {
    if (!gridKo()) return srChips(en, enArgb, false, parent);
    auto* box = new QWidget(parent);
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(srChips(en, enArgb, false, box));
    c->addWidget(srChips(ko, koArgb, true, box));
    return box;
}

} // namespace

QWidget* SrRowFactory::_cellBody(const SrCell& cell, int col, QWidget* parent) {
    const bool ko = gridKo();
    if (QWidget* mine = srUserColumn(_page, cell, col, parent)) return mine;
    switch (col) {
    case 0: {
        // Rich text: the page's style sheet would override a palette colour.
        auto* num = new SrLabel(parent);
        num->setObjectName(QStringLiteral("srNum"));
        num->setTextFormat(Qt::RichText);
        num->setText(cell.pid >= 1 ? QStringLiteral("<b><u style='color:#00695C'>%1</u></b>").arg(cell.num.toHtmlEscaped())
                                   : QStringLiteral("<b style='color:#6B7C85'>%1</b>").arg(cell.num.toHtmlEscaped()));
        num->setProperty("srLocal", cell.pid >= 1);
        return num;
    }
    case 1:
        return _textPair(cell, parent);
    case 2:
        return srGlossColumn2(_page->_glEditors, cell, chipPair(cell.keywordsEn, cell.keywordsKo, 0xFF00695C, 0xFF5B6B8C, parent), parent);
    case 4:
        return chipPair(cell.themesEn, cell.themesKo, 0xFF6A4C93, 0xFF6A4C93, parent);
    case 6: {
        if (cell.people.isEmpty()) return dash(parent);
        auto* box = new QWidget(parent);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        for (const SrPerson& person : cell.people) {
            QStringList lines{QStringLiteral("<b style='color:#2E7D32'>%1</b>").arg(person.en.toHtmlEscaped())};
            if (ko && !person.ko.isEmpty()) lines << person.ko.toHtmlEscaped();
            if (!person.roleEn.isEmpty()) lines << person.roleEn.toHtmlEscaped();
            if (ko && !person.roleKo.isEmpty()) lines << person.roleKo.toHtmlEscaped();
            auto* l = new SrLabel(lines.join(QStringLiteral("<br>")), box);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            l->setWordWrap(true);
            // Names are no paragraph text: the menu without highlight rows.
            useGlobalSelectionMenu(l);
            c->addWidget(l);
        }
        return box;
    }
    case 7:
        return srXrefsBody(cell, _page, parent);
    case 8:
        return srEventsBody(cell, _page, parent);
    case 10: case 11: case 12: case 13:
        return _page->_revColumn(cell, col, parent);
    default:
        // Filled by the columns that come later.
        return nullptr;
    }
}


// A card's row in the making: the row and the cells made so far, in the display order the
// columns had when it began.
struct SrRowFactory::Build {
    int row = -1;
    QPointer<QWidget> widget;
    QList<int> cols;
    int next = 0;
    int used = 0;
    // Finishing: -1 before it starts, then the cells laid out so far; the row itself comes last.
    int laid = -1;
    // The band of the cell being painted off the screen.
    int band = 0;
};

SrRowFactory::SrRowFactory(SrPageState* page) : _page(page) {}

SrRowFactory::~SrRowFactory() { dropPrepared(); }

std::unique_ptr<SrRowFactory::Build> SrRowFactory::_startRow(int rowIndex, QWidget* parent) {
    const SrCell& cell = _page->_cells.at(_page->_items.at(rowIndex).cell);
    QColor ground = cell.paraUid == _page->_targetUid && !_page->_targetUid.isEmpty() ? QColor::fromRgba(0x33FFD54F)
                    : _page->_curCell && *_page->_curCell == cell.paraUid ? QColor::fromRgba(0xFFF3FAF8)
                    : rowIndex % 2 == 1                                     ? QColor::fromRgba(0xFFF7FBFA)
                                                                            : QColor(Qt::white);
    if (ground.alpha() < 255) {
        // The tint lies over the row's white.
        QColor over = ground;
        ground = QColor::fromRgbF(1 - over.alphaF() + over.alphaF() * over.redF(),
                                  1 - over.alphaF() + over.alphaF() * over.greenF(),
                                  1 - over.alphaF() + over.alphaF() * over.blueF());
    }
    auto build = std::make_unique<Build>();
    build->row = rowIndex;
    auto* row = new SrRow(ground, parent);
    row->setObjectName(QStringLiteral("srRow:") + cell.paraUid);
    row->setProperty("srTinted", cell.paraUid == _page->_targetUid && !_page->_targetUid.isEmpty());
    build->widget = row;
    for (int col : _page->_cols.order)
        if (_page->_cols.vis[col]) build->cols << col;
    _page->_revReadAhead(cell, build->cols);
    return build;
}

bool SrRowFactory::_stepRow(Build& build) {
    if (build.next >= build.cols.size()) return false;
    auto* row = static_cast<SrRow*>(build.widget.data());
    const SrCell& cell = _page->_cells.at(_page->_items.at(build.row).cell);
    const int col = build.cols[build.next++];
    const int w = int(_page->_cols.wFit[col]);
    auto* box = new SrCellBox(w, row);
    box->setObjectName(QStringLiteral("srCell%1").arg(col));
    if (QWidget* body = _page->_cardTools(cell, col, _cellBody(cell, col, box), box)) box->layout()->addWidget(body);
    if (_page->_cards) _page->_cards->decorate(cell, col, box);
    // Full row height; the cell's own layout keeps its content at the top.
    row->layout()->addWidget(box);
    row->cells.append({col, box});
    build.used += w;
    return true;
}

bool SrRowFactory::_stepFinish(Build& build, bool ahead) {
    auto* row = static_cast<SrRow*>(build.widget.data());
    if (build.laid < 0) {
        static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
        row->setFixedWidth(std::max(_page->_gridWidth, build.used));
        row->installEventFilter(_page->stateObject());
        row->setProperty("srUid", _page->_cells.at(_page->_items.at(build.row).cell).paraUid);
        // Polished first: a style sheet's font would measure the row again.
        row->ensurePolished();
        build.laid = 0;
        return true;
    }
    // A cell's text is laid out at the cell's width in a turn of its own, so no turn lays out a
    // whole row; the row's own pass then finds its cells measured.
    if (build.laid < row->cells.size()) {
        activateInnermostFirst(row->cells.at(build.laid++).second);
        return true;
    }
    const int cells = int(row->cells.size());
    if (build.laid == cells) {
        row->layout()->activate();
        // At the height the list will give it: its cells are then placed here, not in the frame
        // that shows the row (a hidden widget's layout follows a resize only once it is shown).
        row->resize(row->width(), row->heightForWidth(row->width()));
        row->layout()->setGeometry(row->rect());
        ++build.laid;
        return true;
    }
    // A row made ahead then paints each cell once off the screen, a band of it per turn: the
    // pictures its widgets keep of themselves are drawn here, and its first frame in view only
    // shows them. A turn that painted a whole tall cell held the frame that came due meanwhile.
    if (!ahead) {
        // A row wanted at once keeps its rich texts' pictures from their first paint.
        for (const auto& [col, box] : row->cells)
            if (col >= 10 && col <= 13) SrKeptLabel::keepUnder(box, false);
        return false;
    }
    if (build.laid <= 2 * cells) {
        constexpr int kBand = 160;
        SrCellBox* box = row->cells.at(build.laid - cells - 1).second;
        // Bands of the cell's content; the last takes the room below it that the row's tallest
        // cell leaves, where there is little to paint.
        const int content = std::min(box->height(), box->contentHeight());
        const int top = build.band * kBand;
        const bool last = top + kBand >= content;
        const QRect band(0, top, box->width(), std::max(1, last ? box->height() - top : kBand));
        if (last) {
            build.band = 0;
            ++build.laid;
        } else {
            ++build.band;
        }
        // At the screen's pixel ratio, which is the one the pictures are kept at.
        const qreal dpr = box->devicePixelRatioF();
        QPixmap scratch((QSizeF(band.size()) * dpr).toSize());
        scratch.setDevicePixelRatio(dpr);
        box->render(&scratch, QPoint(), QRegion(band), QWidget::DrawChildren);
        return true;
    }
    // Then, a turn each, the pictures of the revision columns' rich texts, so that the row's first
    // frame in view only shows them. Only now: a hidden widget takes the places its layouts gave
    // its children when it is painted, and a label out of its scroll frame's view until then has
    // no ground to be drawn on.
    while (build.laid <= 3 * cells) {
        const auto& [col, box] = row->cells.at(build.laid++ - 2 * cells - 1);
        if (col < 10 || col > 13) continue;
        SrKeptLabel::keepUnder(box, true);
        return true;
    }
    return false;
}

QWidget* SrRowFactory::_finishRow(Build& build) {
    while (_stepFinish(build, false)) {
    }
    return build.widget;
}

QWidget* SrRowFactory::_buildNow(std::unique_ptr<Build> build) {
    while (_stepRow(*build)) {
    }
    return _finishRow(*build);
}

QWidget* SrRowFactory::createCell(const QModelIndex& index, QWidget* parent) {
    const QList<SrDisplayItem>& items = _page->_items;
    const SrDisplayItem& item = items.at(index.row());
    const int width = _page->_gridWidth;
    if (item.heading) {
        auto* band = new QLabel(_page->_chLabel(item.ch), parent);
        band->setObjectName(QStringLiteral("srChapterBand"));
        QFont f = gridKo() ? srKoFont(15) : srEnFont(15);
        f.setBold(true);
        band->setFont(f);
        band->setFixedWidth(width);
        band->setContentsMargins(12, 8, 12, 8);
        // A few per window: a style sheet each costs little here.
        band->setStyleSheet(QStringLiteral("QLabel { background: #EDF5F3; color: #00695C; }"));
        return band;
    }
    if (const auto it = _ready.find(index.row()); it != _ready.end()) {
        QPointer<QWidget> made = it->second;
        _ready.erase(it);
        if (made && made->parentWidget() == parent) {
            _schedule();
            return made;
        }
        delete made.data();
    }
    if (_partial && _partial->row == index.row() && _partial->widget && _partial->widget->parentWidget() == parent) {
        _schedule();
        return _buildNow(std::move(_partial));
    }
    return _buildNow(_startRow(index.row(), parent));
}

void SrRowFactory::follow(ParagraphListView* list, QAbstractItemModel* model) {
    _list = list;
    _idle = std::make_unique<QTimer>();
    _idle->setSingleShot(true);
    _idle->setInterval(0);
    QTimer* context = _idle.get();
    QObject::connect(context, &QTimer::timeout, [this] { _prepareNext(); });
    const auto drop = [this] { dropPrepared(); };
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, context, drop);
    QObject::connect(model, &QAbstractItemModel::dataChanged, context, drop);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, context, drop);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, context, drop);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, context, drop);
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, context, drop);
    QObject::connect(list, &ParagraphListView::visibleRangeChanged, context, [this] { _schedule(); });
    QObject::connect(list, &ParagraphListView::scrollOffsetChanged, context, [this](int offset) {
        _down = offset >= _lastOffset;
        _lastOffset = offset;
    });
}

namespace {

void dropRow(QWidget* row) {
    if (!row) return;
    row->hide();
    // Later: a change may be running in one of its cells.
    row->deleteLater();
}

} // namespace

void SrRowFactory::_keepReady(const std::function<bool(int, QWidget*)>& keep) {
    for (auto it = _ready.begin(); it != _ready.end();) {
        if (it->second && keep(it->first, it->second)) {
            ++it;
            continue;
        }
        dropRow(it->second);
        it = _ready.erase(it);
    }
}

void SrRowFactory::_dropPartial() {
    if (_partial) dropRow(_partial->widget);
    _partial.reset();
}

void SrRowFactory::dropPrepared() {
    _keepReady([](int, QWidget*) { return false; });
    _dropPartial();
    _schedule();
}

void SrRowFactory::relayoutPrepared() {
    _keepReady([this](int, QWidget* row) { return relayout(row); });
    // Its cells so far have the old widths or order: made again from the start.
    _dropPartial();
    _schedule();
}

QList<int> SrRowFactory::preparedRows() const {
    QList<int> out;
    for (const auto& [row, made] : _ready)
        if (made) out << row;
    return out;
}

void SrRowFactory::_schedule() {
    if (_idle && !_idle->isActive()) _idle->start();
}

QList<int> SrRowFactory::_wantedRows() const {
    // A screen's height each way, at most a few rows: enough for the next frames of a fast scroll.
    constexpr int kAhead = 3;
    if (!_list || !_list->isVisible() || _list->flow() != ParagraphListView::Flow::list) return {};
    const int first = _list->firstVisibleRow();
    const int last = _list->lastVisibleRow();
    if (first < 0) return {};
    const int reach = std::max(1, _list->viewport()->height());
    const auto side = [&](int from, int step) {
        QList<int> rows;
        int px = 0;
        for (int r = from; r >= 0 && r < _list->rowCount() && r < _page->_items.size() && px < reach &&
                           rows.size() < kAhead;
             r += step) {
            px += _list->rowHeight(r);
            if (!_page->_items.at(r).heading) rows << r;
        }
        return rows;
    };
    const QList<int> below = side(last + 1, 1);
    const QList<int> above = side(first - 1, -1);
    return _down ? below + above : above + below;
}

void SrRowFactory::_prepareNext() {
    const QList<int> wanted = _wantedRows();
    // Rows the view has moved away from go, as the view's own rows do.
    _keepReady([&wanted](int row, QWidget*) { return wanted.contains(row); });
    if (_partial && (!_partial->widget || !wanted.contains(_partial->row))) _dropPartial();
    if (!_partial) {
        for (int r : wanted)
            if (!_ready.count(r)) {
                _partial = _startRow(r, _list->viewport());
                break;
            }
        // All ready: nothing to do until the view moves.
        if (_partial) _schedule();
        return;
    }
    if (!_stepRow(*_partial) && !_stepFinish(*_partial, true)) {
        _ready[_partial->row] = _partial->widget;
        _partial.reset();
    }
    _schedule();
}

bool SrRowFactory::relayout(QWidget* cell) const {
    const int width = _page->_gridWidth;
    if (cell->objectName() == QLatin1String("srChapterBand")) {
        cell->setFixedWidth(width);
        return true;
    }
    auto* row = dynamic_cast<SrRow*>(cell);
    if (!row) return false;
    QList<int> shown;
    for (int col : _page->_cols.order)
        if (_page->_cols.vis[col]) shown << col;
    if (shown.size() != row->cells.size()) return false;
    QList<std::pair<int, SrCellBox*>> ordered;
    ordered.reserve(shown.size());
    for (int col : shown) {
        const auto it = std::find_if(row->cells.cbegin(), row->cells.cend(), [col](const auto& c) { return c.first == col; });
        if (it == row->cells.cend()) return false;
        ordered.append(*it);
    }
    if (ordered == row->cells) {
        // The cells that only move are put in place before any cell changes its width, each
        // after the neighbour it moves towards: a move onto nothing that is to be painted again
        // is a copy of what the screen shows.
        QList<std::pair<SrCellBox*, int>> moving;
        int x = 0;
        for (const auto& [col, box] : ordered) {
            if (box->x() != x) moving.append({box, x});
            x += int(_page->_cols.wFit[col]);
        }
        if (!moving.isEmpty() && moving.front().second > moving.front().first->x()) std::reverse(moving.begin(), moving.end());
        for (const auto& [box, at] : moving) box->move(at, box->y());
    }
    int used = 0;
    for (const auto& [col, box] : ordered) {
        const int w = int(_page->_cols.wFit[col]);
        box->setColumnWidth(w);
        used += w;
    }
    if (ordered != row->cells) {
        auto* line = static_cast<QHBoxLayout*>(row->layout());
        for (const auto& [col, box] : ordered) line->removeWidget(box);
        for (int i = 0; i < ordered.size(); ++i) line->insertWidget(i, ordered[i].second);
        row->cells = ordered;
    }
    row->setFixedWidth(std::max(width, used));
    return true;
}

int SrRowFactory::estimateHeight(const QModelIndex& index, int) const {
    return _page->_items.at(index.row()).heading ? 40 : 0;
}

namespace {

class SrHeadLabel : public QWidget {
  public:
    SrHeadLabel(SrHeaderRow* row, int col, QWidget* parent) : QWidget(parent), _row(row), _col(col) {
        setAcceptDrops(true);
        setCursor(Qt::OpenHandCursor);
        setObjectName(QStringLiteral("srHeadLabel%1").arg(col));
        setMinimumHeight(36);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Every label of the band repaints on each step of an edge drag: the style draws the
        // lines from text it keeps laid out, as drawText would, and the shortened name is kept
        // for its width.
        QPainter p(this);
        if (_dragging) p.setOpacity(0.35);
        p.setPen(QColor::fromRgba(0xFF9DBFB8));
        const QPalette& pal = palette();
        style()->drawItemText(&p, QRect(4, 0, 14, height()), Qt::AlignVCenter, pal, true, QStringLiteral("⠿"));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFF00695C));
        const QRect r(20, 0, width() - 22, height());
        const QString name = srColName(_col);
        if (name != _name || r.width() != _elidedWidth || f != _elidedFont) {
            _name = name;
            _elidedWidth = r.width();
            _elidedFont = f;
            _elided = QFontMetrics(f).elidedText(name, Qt::ElideRight, r.width());
        }
        style()->drawItemText(&p, r, Qt::AlignVCenter | Qt::AlignLeft, pal, true, _elided);
        if (_row->hoverCol() == _col) p.fillRect(QRect(0, 4, 3, height() - 8), QColor::fromRgba(0xFF00695C));
    }
    void mousePressEvent(QMouseEvent* e) override { _pressAt = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override { accept(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { accept(e); }
    void dragLeaveEvent(QDragLeaveEvent*) override { _row->setHover(-1); }
    void dropEvent(QDropEvent* e) override;

  private:
    static int colOf(const QMimeData* m) {
        if (!m || !m->hasFormat(QLatin1String(kSrColumnMime))) return -1;
        bool ok = false;
        const int c = QString::fromLatin1(m->data(QLatin1String(kSrColumnMime))).toInt(&ok);
        return ok && c >= 0 && c < kSrCols ? c : -1;
    }
    void accept(QDragMoveEvent* e) {
        const int c = colOf(e->mimeData());
        if (c < 0 || c == _col) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        _row->setHover(_col);
    }

    SrHeaderRow* _row;
    int _col;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
    QString _name;
    QString _elided;
    int _elidedWidth = -1;
    QFont _elidedFont;
};

SrPageState* pageOf(QWidget* w);

void SrHeadLabel::mouseMoveEvent(QMouseEvent* e) {
    if (!_pressAt || !(e->buttons() & Qt::LeftButton)) return;
    if ((e->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kSrColumnMime), QByteArray::number(_col));
    // The raised card that follows the pointer.
    QFont f = font();
    f.setBold(true);
    const QString name = srColName(_col);
    const QSize size(QFontMetrics(f).horizontalAdvance(name) + 20, 28);
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    {
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromRgba(0xFFE6F4F1));
        p.setPen(QColor::fromRgba(0xFFB2CFC9));
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFF00695C));
        p.drawText(QRect(QPoint(), size), Qt::AlignCenter, name);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(pix);
    drag->setHotSpot(QPoint(std::min(_pressAt->x(), size.width() - 1), size.height() / 2));
    _pressAt.reset();
    _dragging = true;
    update();
    QPointer<SrHeadLabel> self(this);
    drag->exec(Qt::MoveAction);
    if (self) {
        _dragging = false;
        update();
    }
}

void SrHeadLabel::dropEvent(QDropEvent* e) {
    const int c = colOf(e->mimeData());
    _row->setHover(-1);
    if (c < 0 || c == _col) return;
    e->acceptProposedAction();
    if (SrPageState* page = pageOf(_row)) page->_moveCol(c, _col);
}

class SrColHandle : public QWidget {
  public:
    SrColHandle(int col, QWidget* parent) : QWidget(parent), _col(col) {
        setFixedSize(8, 28);
        setCursor(Qt::SplitHCursor);
        setObjectName(QStringLiteral("srHandle%1").arg(col));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(3, 5, 2, 18), QColor::fromRgba(0xFFB2CFC9));
    }
    void mousePressEvent(QMouseEvent* e) override { _lastX = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_lastX) return;
        const double x = e->globalPosition().x();
        const double dx = x - *_lastX;
        _lastX = x;
        if (SrPageState* page = pageOf(this)) page->_resizeCol(_col, dx, false);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!_lastX) return;
        _lastX.reset();
        if (SrPageState* page = pageOf(this)) page->_resizeCol(_col, 0, true);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        _lastX.reset();
        if (SrPageState* page = pageOf(this)) page->_resetCol(_col);
    }

  private:
    int _col;
    std::optional<double> _lastX;
};

SrPageState* pageOf(QWidget* w) { return srPageStateOf(w); }

} // namespace

namespace {

// A column's cell of the header band. It paints its part of the band's styled ground itself, so a
// cell an edge drag only moves is copied on the screen instead of being painted again.
class SrHeadCell : public QWidget {
  public:
    explicit SrHeadCell(SrHeaderRow* band) : QWidget(band), _band(band) { setAttribute(Qt::WA_OpaquePaintEvent); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setClipRegion(event->region());
        p.translate(-pos());
        QStyleOption opt;
        opt.initFrom(_band);
        _band->style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, _band);
    }

  private:
    SrHeaderRow* _band;
};

} // namespace

SrHeaderRow::SrHeaderRow(SrPageState* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("srHeader"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#srHeader { background: #E6F4F1; border-bottom: 1.5px solid #D5E3E0; }"));
    // Its ground runs the same along its width: a drag that makes it wider or narrower paints
    // only the strip it gained.
    setAttribute(Qt::WA_StaticContents);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
}

void SrHeaderRow::rebuild() {
    QList<int> shown;
    for (int col : _page->_cols.order)
        if (_page->_cols.vis[col]) shown << col;
    // A resize keeps the cells, so a drag on a handle goes on while the widths follow it.
    if (shown == _shown) {
        // As the grid's rows do: the cells that only move first, each after the neighbour it
        // moves towards, then the widths.
        QList<std::pair<QWidget*, int>> cells;
        QList<std::pair<QWidget*, int>> moving;
        int x = 0;
        for (int col : shown) {
            auto* cell = findChild<QWidget*>(QStringLiteral("srHead%1").arg(col), Qt::FindDirectChildrenOnly);
            if (!cell) continue;
            if (cell->x() != x) moving.append({cell, x});
            cells.append({cell, int(_page->_cols.wFit[col])});
            x += cells.back().second;
        }
        if (!moving.isEmpty() && moving.front().second > moving.front().first->x()) std::reverse(moving.begin(), moving.end());
        for (const auto& [cell, at] : moving) cell->move(at, cell->y());
        for (const auto& [cell, width] : cells) cell->setFixedWidth(width);
        return;
    }
    _shown = shown;
    auto* line = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = line->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A drop may still be running in one of these: they go later, unnamed and hidden.
            for (QWidget* c : w->findChildren<QWidget*>()) c->setObjectName({});
            w->setObjectName({});
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int col : shown) {
        auto* cell = new SrHeadCell(this);
        cell->setObjectName(QStringLiteral("srHead%1").arg(col));
        cell->setFixedWidth(int(_page->_cols.wFit[col]));
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(new SrHeadLabel(this, col, cell), 1);
        h->addWidget(new SrColHandle(col, cell), 0, Qt::AlignVCenter);
        line->addWidget(cell);
    }
    line->addStretch(1);
}

QWidget* SrHeaderRow::labelOf(int col) const {
    return findChild<QWidget*>(QStringLiteral("srHeadLabel%1").arg(col));
}

QWidget* SrHeaderRow::handleOf(int col) const { return findChild<QWidget*>(QStringLiteral("srHandle%1").arg(col)); }

void SrHeaderRow::setHover(int col) {
    if (_hover == col) return;
    _hover = col;
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

} // namespace zelvora
