/*
 * Shows one PDF file in a tab, with a tool bar above the pages and a contents panel over the
 * window. The constructor decides what fills the column: a notice for an empty path, an attachment
 * panel for a file judged unsafe, or the document itself, at once if the verdict is known and
 * otherwise when the scan ends. From then on the bar's actions go to the view through its
 * controller, and the view's callbacks bring back the page count, outline and current page, from
 * which _refreshBar() sets the bar. Until the document is shown there is no bar, view or
 * controller, so the methods check for them.
 */
#include "ui/pdf/pdf_tab_viewer.h"

#include "services/pdf/pdf_safety_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/tab_manager.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/text/elided_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/pdf_format_viewer_page.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/preview/attachment_preview_panel.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

constexpr QRgb kTabSelectOn = 0xFF2563EB;
constexpr QRgb kTabSelectOff = 0xFF9E9E9E;
constexpr QRgb kTabCounter = 0xFF616161;
constexpr QRgb kTabFormatIcon = 0xFF16537E;
// Holds a contents row's depth on its list item; the delegate reads it for the font and the
// indent.
constexpr int kTabDepthRole = Qt::UserRole + 1;

QString tabText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// The buttons take no focus, so a click leaves the keyboard focus where it was.
QToolButton* tabToolButton(QWidget* parent, const char* name, const QString& text, const char* tipKey) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tabText(tipKey));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The text icon of the selection switch: a "T" in the switch's colour.
QIcon tabTextIcon(QRgb color) {
    // 40 device pixels at a ratio of 2 make an icon of 20 by 20, and the drawing below uses those
    // logical units.
    QPixmap pm(40, 40);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(color));
    p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pm);
}

// Two columns side by side, the format view's mark.
QIcon tabColumnIcon(QRgb color) {
    QPixmap pm(32, 32);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(color), 1.4));
    // The columns span 1.5 to 7 and 9 to 14.5 of the 16 logical units, which leaves equal margins
    // and a gap of 2.
    p.drawRoundedRect(QRectF(1.5, 2.5, 5.5, 11), 1, 1);
    p.drawRoundedRect(QRectF(9, 2.5, 5.5, 11), 1, 1);
    return QIcon(pm);
}

// A contents row: indented by its depth, bold at the top level, at most two lines.
class TocRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont fontFor(int depth) {
        QFont f;
        f.setPixelSize(13);
        f.setWeight(depth == 0 ? QFont::DemiBold : QFont::Normal);
        return f;
    }
    static int indentFor(int depth) { return 12 + 16 * depth; }

    // Splits a title into the lines that are drawn. Both paint() and sizeHint() call it, so a
    // row's height agrees with its text as long as they pass the same width.
    static QStringList lines(const QString& text, const QFont& font, int width) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QStringList out;
        while (out.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The line has no length until its width is set, so this comes before textLength() is
            // read.
            line.setLineWidth(width);
            out << text.mid(line.textStart(), line.textLength());
            // When text remains after the second line, that line is built again from its own start
            // to the end of the title and cut with an ellipsis.
            if (out.size() == 2 && line.textStart() + line.textLength() < text.size())
                out[1] = QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        }
        layout.endLayout();
        // Guarantees at least one line, so a row without a title still has a height.
        if (out.isEmpty()) out << QString();
        return out;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int depth = index.data(kTabDepthRole).toInt();
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, QColor(0, 0, 0, 12));
        const QFont f = fontFor(depth);
        // These margins must match sizeHint(): the indent on the left, 12 on the right, and 8
        // above and below. A row 320 wide at depth 1 leaves 320 - 28 - 12 = 280 for text.
        const QRect r = option.rect.adjusted(indentFor(depth), 8, -12, -8);
        p->save();
        p->setFont(f);
        p->setPen(option.palette.color(QPalette::Text));
        const QFontMetrics fm(f);
        int y = r.top();
        for (const QString& line : lines(index.data().toString(), f, std::max(1, r.width()))) {
            // A wrapped line can carry the space it broke at, which trimming removes.
            p->drawText(QRect(r.left(), y, r.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line.trimmed());
            y += fm.height();
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int depth = index.data(kTabDepthRole).toInt();
        const QFont f = fontFor(depth);
        // Without a width in the option, 320 is assumed, the width _showToc() gives the panel.
        const int width = std::max(1, option.rect.width() > 0 ? option.rect.width() : 320);
        const int n = int(lines(index.data().toString(), f, std::max(1, width - indentFor(depth) - 12)).size());
        // The 16 is the 8 above plus the 8 below: two lines of a font 16 high make a row of 48.
        return QSize(width, n * QFontMetrics(f).height() + 16);
    }
};

// The transparent layer under the contents panel: a press outside the panel closes it.
class TocLayer : public QWidget {
  public:
    TocLayer(QWidget* parent, std::function<void()> close) : QWidget(parent), _close(std::move(close)) {
        setObjectName(QStringLiteral("pdfTocLayer"));
        // The layer must be able to hold focus, or Escape would not reach keyPressEvent().
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // The call goes through a copy, so the function stays alive even if closing destroys this
        // layer and its member. For the same reason the event is accepted beforehand and nothing
        // of the layer is used afterwards.
        const auto close = _close;
        close();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            const auto close = _close;
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    std::function<void()> _close;
};

} // namespace

PdfTabViewer::PdfTabViewer(const QString& path, const QString& title, std::function<void()> translate, QWidget* parent)
    : QWidget(parent), _path(path), _title(title), _translate(std::move(translate)) {
    setObjectName(QStringLiteral("pdfTabViewer"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    const QString trimmed = path.trimmed();
    // A path of nothing but spaces counts as empty. No bar is built in this case, and _resolved
    // stays empty.
    if (trimmed.isEmpty()) {
        auto* none = new QLabel(tabText("pdfNoFileOpen"), this);
        none->setObjectName(QStringLiteral("pdfNoFileOpen"));
        none->setAlignment(Qt::AlignCenter);
        _column->addWidget(none, 1);
        return;
    }
    // The safety scan reads the file the view would open, so a relative path is checked too.
    _resolved = QFileInfo(trimmed).isAbsolute() ? trimmed : DatabaseWorkspaceService::instance().resolveWorkspaceFile(trimmed);
    // A verdict already known is used at once, so the content is in place when the constructor
    // returns. Otherwise the column stays empty until the watcher reports.
    PdfSafetyService& safety = PdfSafetyService::instance();
    if (const std::optional<bool> known = safety.known(_resolved)) {
        if (*known)
            _showRefused();
        else
            _showDocument();
        return;
    }
    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture(), so that a future which has already finished is still reported.
    // The watcher is a child of this viewer and the viewer is the context object, so nothing is
    // called once the viewer is gone.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        // The watcher is emitting this signal, so it is deleted later and can still be read below.
        watcher->deleteLater();
        const bool unsafe = watcher->future().isValid() && watcher->future().resultCount() > 0 && watcher->future().result();
        if (unsafe)
            _showRefused();
        else
            _showDocument();
    });
    watcher->setFuture(safety.isInAppUnsafe(_resolved));
}

PdfTabViewer::~PdfTabViewer() {
    // The layer is a child of the window, not of this viewer, and would stay over the window after
    // the viewer is gone.
    if (_tocLayer) delete _tocLayer.data();
}

// Takes the place of the document: no bar, controller or page view is made, so the viewer's zoom
// and page actions do nothing here.
void PdfTabViewer::_showRefused() {
    _attachment = new AttachmentPreviewPanel(_path.trimmed(), _title, [] {
        TabManager& tabs = TabManager::instance();
        if (const std::optional<TabItem> active = tabs.activeTab()) tabs.close(active->id);
    }, this);
    _column->addWidget(_attachment, 1);
}

void PdfTabViewer::_showDocument() {
    // The bar adds itself to the column, so it is built before the view is added in order to sit
    // above it. It also has to exist before the callbacks refresh it.
    _buildBar();
    _controller = new PdfViewController(this);
    _view = new PdfPageView(PdfViewSettings::forTabViewer(_textSelection), _controller, this);
    _view->setObjectName(QStringLiteral("pdfView"));
    // The callbacks are plain functions, not connections with a context object, so this pointer is
    // what tells them that the viewer is gone.
    QPointer<PdfTabViewer> self(this);
    _view->setReadyCallback([self](const QList<QSizeF>& pages, PdfViewController*) {
        if (self) self->_onReady(int(pages.size()));
    });
    _view->setPageChangedCallback([self](std::optional<int> page) {
        // A report without a page keeps the last number, so the counter does not jump while the
        // view has no current page.
        if (!self || !page) return;
        self->_currentPage = *page;
        self->_refreshBar();
    });
    _column->addWidget(_view, 1);
    // Opened last, when both callbacks are in place.
    _view->openFile(_resolved);
}

// Runs when the view has its pages. A count above zero is what makes _refreshBar() show the page
// controls.
void PdfTabViewer::_onReady(int pageCount) {
    _pageCount = pageCount;
    // The view read the outline on its worker with the document; a file whose outline cannot be
    // read gives none.
    _outline = _view ? _view->outline() : QList<PdfOutlineItem>();
    _refreshBar();
}

void PdfTabViewer::_buildBar() {
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("pdfToolBar"));
    _bar->setAutoFillBackground(true);
    _bar->setAttribute(Qt::WA_StyledBackground, true);
    _bar->setStyleSheet(QStringLiteral("#pdfToolBar { border-bottom: 1px solid palette(mid); background: palette(base); }"));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);

    auto* icon = new QLabel(_bar);
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("picture_as_pdf"), QColor(0xD3, 0x2F, 0x2F), 18,
                                        devicePixelRatioF()));
    row->addWidget(icon);
    row->addSpacing(6);
    // The title takes the stretch and is limited to one line, so a long one is shortened and does
    // not push the buttons out.
    auto* titleLabel = new ElidedLabel(_title, 1, _bar);
    titleLabel->setObjectName(QStringLiteral("pdfTitle"));
    QFont tf = titleLabel->font();
    tf.setWeight(QFont::DemiBold);
    titleLabel->setFont(tf);
    row->addWidget(titleLabel, 1);

    _contentsBtn = tabToolButton(_bar, "pdfContents", QString(), "pdfContents");
    _contentsBtn->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("checklist"), palette().color(QPalette::Text), 20));
    connect(_contentsBtn, &QToolButton::clicked, this, &PdfTabViewer::_showToc);
    row->addWidget(_contentsBtn);
    _selectBtn = tabToolButton(_bar, "pdfTextSelect", QString(), "pdfTextSelectOn");
    connect(_selectBtn, &QToolButton::clicked, this, &PdfTabViewer::toggleTextSelection);
    row->addWidget(_selectBtn);
    _zoomOutBtn = tabToolButton(_bar, "pdfZoomOut", QStringLiteral("−"), "pdfZoomOut");
    connect(_zoomOutBtn, &QToolButton::clicked, this, &PdfTabViewer::zoomOut);
    row->addWidget(_zoomOutBtn);
    _zoomInBtn = tabToolButton(_bar, "pdfZoomIn", QStringLiteral("+"), "pdfZoomIn");
    connect(_zoomInBtn, &QToolButton::clicked, this, &PdfTabViewer::zoomIn);
    row->addWidget(_zoomInBtn);
    _fitBtn = tabToolButton(_bar, "pdfFitWidth", QStringLiteral("⤢"), "pdfFitWidth");
    connect(_fitBtn, &QToolButton::clicked, this, &PdfTabViewer::fitWidth);
    row->addWidget(_fitBtn);
    _prevBtn = tabToolButton(_bar, "pdfPrevPage", QString(), "pdfPrevPage");
    _prevBtn->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), palette().color(QPalette::Text), 26));
    _prevBtn->setIconSize(QSize(26, 26));
    connect(_prevBtn, &QToolButton::clicked, this, &PdfTabViewer::previousPage);
    row->addWidget(_prevBtn);
    _counter = new QLabel(_bar);
    _counter->setObjectName(QStringLiteral("pdfPageLabel"));
    QFont cf = _counter->font();
    cf.setPixelSize(13);
    cf.setWeight(QFont::DemiBold);
    _counter->setFont(cf);
    // The mask drops the alpha byte and the number is padded to six hex digits: 0xFF616161 becomes
    // #616161.
    _counter->setStyleSheet(QStringLiteral("color: #%1;").arg(kTabCounter & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    row->addWidget(_counter);
    _nextBtn = tabToolButton(_bar, "pdfNextPage", QString(), "pdfNextPage");
    _nextBtn->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), palette().color(QPalette::Text), 26));
    _nextBtn->setIconSize(QSize(26, 26));
    connect(_nextBtn, &QToolButton::clicked, this, &PdfTabViewer::nextPage);
    row->addWidget(_nextBtn);
    row->addSpacing(6);

    // This button is not among those _refreshBar() hides, so it can be used before the pages are
    // ready or when they fail to open.
    auto* format = new QPushButton(tabColumnIcon(kTabFormatIcon), tabText("pdfFormatView"), _bar);
    format->setObjectName(QStringLiteral("pdfFormatView"));
    format->setIconSize(QSize(16, 16));
    QFont bf = format->font();
    bf.setPixelSize(13);
    format->setFont(bf);
    connect(format, &QPushButton::clicked, this, &PdfTabViewer::openFormatView);
    row->addWidget(format);
    // Without a translate function the button is not made at all.
    if (_translate) {
        auto* tr = new QPushButton(HangulTranslateIcon::icon(16), tabText("pdfTranslateDetail"), _bar);
        tr->setObjectName(QStringLiteral("pdfTranslateDetail"));
        tr->setIconSize(QSize(16, 16));
        tr->setFont(bf);
        connect(tr, &QPushButton::clicked, this, [this] {
            // A copy: the caller may replace this viewer.
            const auto run = _translate;
            run();
        });
        row->addWidget(tr);
    }
    _column->addWidget(_bar);
    // With no page count yet, this hides the page controls until _onReady() runs.
    _refreshBar();
}

void PdfTabViewer::_refreshBar() {
    // toggleTextSelection() can come here before the document is shown, when there is no bar.
    if (!_bar) return;
    const bool ready = _pageCount > 0;
    _contentsBtn->setVisible(ready && !_outline.isEmpty());
    // The casts give the list one element type; the pointers differ in type and it could not be
    // deduced otherwise.
    for (QWidget* w : {static_cast<QWidget*>(_selectBtn), static_cast<QWidget*>(_zoomOutBtn), static_cast<QWidget*>(_zoomInBtn),
                       static_cast<QWidget*>(_fitBtn), static_cast<QWidget*>(_prevBtn), static_cast<QWidget*>(_counter),
                       static_cast<QWidget*>(_nextBtn)})
        w->setVisible(ready);
    _selectBtn->setIcon(tabTextIcon(_textSelection ? kTabSelectOn : kTabSelectOff));
    _selectBtn->setToolTip(tabText(_textSelection ? "pdfTextSelectOn" : "pdfTextSelectOff"));
    // Pages count from 1. On page 3 of 3 the previous button works and the next one is disabled;
    // on page 1 it is the other way round.
    _prevBtn->setEnabled(_currentPage >= 2);
    _nextBtn->setEnabled(_currentPage < _pageCount);
    _counter->setText(QStringLiteral("%1 / %2").arg(_currentPage).arg(_pageCount));
}

void PdfTabViewer::zoomIn() {
    if (_controller && loaded()) _controller->nextZoomStop();
}

void PdfTabViewer::zoomOut() {
    if (_controller && loaded()) _controller->previousZoomStop();
}

void PdfTabViewer::fitWidth() {
    // No zoom is set here. The controller is sent to the page already shown, and any fitting is
    // the work of goToPage().
    if (_controller && loaded()) _controller->goToPage(_currentPage);
}

void PdfTabViewer::nextPage() {
    // _currentPage is not changed here: it follows when the view reports the new page, which also
    // refreshes the counter and buttons.
    if (_controller && loaded() && _currentPage < _pageCount) _controller->goToPage(_currentPage + 1);
}

void PdfTabViewer::previousPage() {
    if (_controller && loaded() && _currentPage >= 2) _controller->goToPage(_currentPage - 1);
}

void PdfTabViewer::toggleTextSelection() {
    // The flag is kept here as well as in the view, so a switch made before the view exists still
    // counts: _showDocument() passes it in the settings.
    _textSelection = !_textSelection;
    if (_view) _view->setTextSelection(_textSelection);
    _refreshBar();
}

void PdfTabViewer::openFormatView() {
    DeskNavigator* nav = DeskNavigator::of(this);
    // A viewer that is not below a navigator falls back to the current one. With neither, the
    // method ends before a page is made that nobody would own.
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    // The page opens the file itself, so it gets the file the view opens: a stored relative path
    // would name nothing from the page.
    auto* page = new PdfFormatViewerPage(_resolved.isEmpty() ? _path : _resolved, _title);
    PlainScreenPage::applyPageTheme(page);
    einkFilter(page);
    (void)nav->push(page);
}

// Flattens the outline tree into rows, a parent directly before its children. An entry A with
// child A1, followed by B, gives A at depth 0, A1 at depth 1 and B at depth 0.
QList<PdfTabViewer::TocRow> PdfTabViewer::tocRows(const QList<PdfOutlineItem>& outline) {
    QList<TocRow> rows;
    // A std::function, because the lambda has to call itself by name. It captures by reference and
    // is used only within this call.
    const std::function<void(const QList<PdfOutlineItem>&, int)> walk = [&](const QList<PdfOutlineItem>& items, int depth) {
        for (const PdfOutlineItem& item : items) {
            TocRow row{item.title, depth, std::nullopt};
            // An entry without a destination still gets its row, so the headings above its
            // children are not lost; clicking it just closes the panel.
            if (item.hasDestination) row.destination = item.destination;
            rows.append(std::move(row));
            walk(item.children, depth + 1);
        }
    };
    walk(outline, 0);
    return rows;
}

void PdfTabViewer::_showToc() {
    // Keeps to one layer at a time: an open panel is closed before a new one is made.
    closeToc();
    QWidget* screen = window();
    QPointer<PdfTabViewer> self(this);
    // Made as a child of the window, so that it lies over the whole window and takes presses
    // outside this viewer too.
    auto* layer = new TocLayer(screen, [self] {
        if (self) self->closeToc();
    });
    layer->setGeometry(screen->rect());
    // The layer covers the window while it is open, also after the window is resized.
    screen->installEventFilter(this);
    _tocLayer = layer;

    auto* panel = new QFrame(layer);
    panel->setObjectName(QStringLiteral("pdfTocPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#pdfTocPanel { background: palette(base); border-radius: 10px; }"
                                        "#pdfTocHeader { background: #F5F5F5; border-top-left-radius: 10px; border-top-right-radius: 10px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    panel->setGraphicsEffect(shadow);
    // A press on the panel stays on the panel.
    panel->installEventFilter(this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QWidget(panel);
    header->setObjectName(QStringLiteral("pdfTocHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(12, 6, 6, 6);
    auto* hIcon = new QLabel(header);
    hIcon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("checklist"), palette().color(QPalette::Text), 16,
                                         devicePixelRatioF()));
    hr->addWidget(hIcon);
    auto* hTitle = new QLabel(tabText("pdfContents"), header);
    QFont hf = hTitle->font();
    hf.setBold(true);
    hTitle->setFont(hf);
    hr->addWidget(hTitle, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pdfTocClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette().color(QPalette::Text), 16));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &PdfTabViewer::closeToc);
    hr->addWidget(close);
    col->addWidget(header);

    auto* list = new QListWidget(panel);
    list->setObjectName(QStringLiteral("pdfTocRows"));
    list->setItemDelegate(new TocRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are one or two lines high, so the list must ask for the size of each.
    list->setUniformItemSizes(false);
    // The delegate's hover fill needs move events without a button pressed.
    list->setMouseTracking(true);
    // The rows are taken once, from the outline as it is when the panel opens.
    const QList<TocRow> rows = tocRows(_outline);
    // Runs parallel to the list's rows, same order and same count, so that a row number finds its
    // destination. An entry without one is appended too, or the later rows would lead to the wrong
    // place.
    QList<std::optional<PdfDestination>> dests;
    dests.reserve(rows.size());
    for (const TocRow& r : rows) {
        auto* item = new QListWidgetItem(r.title, list);
        item->setData(kTabDepthRole, r.depth);
        // Gives the full title where the row shows it shortened.
        item->setToolTip(r.title);
        dests.append(r.destination);
    }
    // The destinations are copied into the handler, so a click does not depend on _outline staying
    // as it was.
    connect(list, &QListWidget::itemClicked, this, [this, list, dests](QListWidgetItem* item) {
        const int row = list->row(item);
        const std::optional<PdfDestination> dest = row >= 0 && row < dests.size() ? dests[row] : std::nullopt;
        if (dest && _controller) _controller->goToDestination(*dest);
        // Comes last, and may run inside the list's own signal because closeToc() deletes the
        // layer later, not at once.
        closeToc();
    });
    col->addWidget(list, 1);
    _tocRows = list;

    const int maxH = int(screen->height() * 0.72);
    int wanted = header->sizeHint().height();
    // Stops adding once the limit is reached, so a long outline is not measured to its end.
    for (int i = 0; i < list->count() && wanted < maxH; ++i) wanted += list->sizeHintForRow(i);
    // In a window 1000 high the limit is 720. A header of 30 and five rows of 32 give 190 + 4 =
    // 194, while a long outline stays at 720 and scrolls. The lower bound of 80 wins over the
    // limit in a very low window.
    panel->setGeometry(12, 56, 320, std::max(80, std::min(maxH, wanted + 4)));
    // A child added to a window that is already visible stays hidden until it is shown; the panel
    // inside appears with it.
    layer->show();
    layer->raise();
    // Focus on the layer lets Escape close the panel straight away.
    layer->setFocus(Qt::OtherFocusReason);
}

// Can be called at any time; without an open panel it does nothing.
void PdfTabViewer::closeToc() {
    if (!_tocLayer) return;
    QWidget* layer = _tocLayer;
    // Both pointers are cleared before the layer is hidden, so a call that comes back here
    // meanwhile finds nothing to close. _tocRows goes too, because the list is part of the layer.
    _tocLayer = nullptr;
    _tocRows = nullptr;
    layer->hide();
    // The call may come from the layer's own event handler or from a signal of a widget inside it,
    // so it must survive until that returns.
    layer->deleteLater();
}

bool PdfTabViewer::eventFilter(QObject* watched, QEvent* event) {
    // Consuming the press keeps it from passing up to the layer, which would close the panel. That
    // includes presses on the header's labels, which travel up to the panel. The panel is
    // recognised by its object name, so the name here and in _showToc() must stay the same.
    if (event->type() == QEvent::MouseButtonPress && watched->objectName() == QLatin1String("pdfTocPanel")) return true;
    // The filter stays on the window after the panel closes, hence the check for an open layer.
    // Installing it again at the next opening does not make it run twice.
    if (event->type() == QEvent::Resize && _tocLayer && watched == _tocLayer->parentWidget())
        _tocLayer->setGeometry(_tocLayer->parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
