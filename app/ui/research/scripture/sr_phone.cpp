/*
 * Draws the narrow-window form of the screen: a chapter bar over a one-column list of cards, extra
 * buttons in the app bar, and a window-sized sheet showing one column of a card at a time. List,
 * bar and sheet read the shared page state, and sync brings them in line with it. A chip tap or a
 * left fling on a card opens the sheet through SrPhone, which holds the open card and column; the
 * sheet reads both back on each refill. Closing it clears them and may scroll the list to the card
 * last read.
 */
#include "ui/research/scripture/sr_phone.h"

#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_col_body.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_toc.h"
#include "ui/research/scripture/sr_tr.h"
#include "util/run_logged.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool phoneKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// The number is added from 2 up: a column with 3 entries reads as its short name and "3", one with
// a single entry as the name alone.
QString sectionText(int col, int count) {
    QString t = srColShort(col);
    if (count >= 2) t += QLatin1Char(' ') + QString::number(count);
    return t;
}

// Any alpha inside argb is dropped in favour of the argument: 0xFF00695C with 0.35 gives "rgba(0,
// 105, 92, 0.35)".
QString rgbaOf(unsigned argb, double alpha) {
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The widgets of the desktop app bar that the phone bar does without.
const char* const kDesktopOnly[] = {"srTitle", "srPrevChapter", "srNextChapter", "srNumField", "srResetFont", "srClose"};

} // namespace

// ---- Fling -------------------------------------------------------------------------------------

void SrFling::start(double x, qint64 ms) {
    // Replacing the whole list keeps points of an earlier drag out of this one's speed.
    _samples = {{x, ms}};
    _startX = x;
}

void SrFling::move(double x, qint64 ms) {
    // Old samples go as new ones come, so a long drag doesn't pile them up. The last two stay
    // whatever their age, which is why velocity tests the ages again.
    _samples.append({x, ms});
    while (_samples.size() > 2 && ms - _samples.first().second > 100) _samples.removeFirst();
}

// Signed speed in pixels per second between the oldest recent sample and the newest; leftward is
// negative. Samples (300, 0 ms), (220, 50 ms) and (140, 90 ms) asked at 95 ms give -160 * 1000 /
// 90, about -1778. Asked at 250 ms, none is recent and the result is 0.
double SrFling::velocity(qint64 nowMs) const {
    // Only the last 100 ms count: a drag that stopped before its release flings nothing.
    qsizetype first = 0;
    while (first < _samples.size() && nowMs - _samples[first].second > 100) ++first;
    if (_samples.size() - first < 2) return 0;
    const auto& a = _samples[first];
    const auto& b = _samples.last();
    const qint64 dt = b.second - a.second;
    // Two samples in the same millisecond have no measurable speed; 0 avoids the division by zero.
    return dt <= 0 ? 0 : (b.first - a.first) * 1000.0 / double(dt);
}

// ---- List --------------------------------------------------------------------------------------

class SrPhoneModel : public QAbstractListModel {
  public:
    SrPhoneModel(SrPageState* page) : QAbstractListModel(page->stateObject()), _page(page) {}
    // Empty while the grid shows: no card is made for a hidden list.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !_page->_phone ? 0 : int(_page->_items.size());
    }
    // Hands out just the row number. The factory reads the entry from the page by that row, so the
    // list learns of changed entries through resetAll or touchAll.
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(index.row()) : QVariant();
    }
    void resetAll() {
        beginResetModel();
        endResetModel();
    }
    void touchAll() {
        // An empty list has no first or last index to announce.
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    }

  private:
    SrPageState* _page;
};

// Makes the list's cells from the page's entries: a heading band here, a card through SrPhone. It
// owns neither pointer; SrPhone owns the factory.
class SrPhoneFactory : public ParagraphCellFactory {
  public:
    SrPhoneFactory(SrPhone* phone, SrPageState* page) : _phone(phone), _page(page) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        // at() needs a row that exists, so the model must be reset whenever _items is replaced, as
        // itemsChanged does.
        const SrDisplayItem& item = _page->_items.at(index.row());
        if (item.heading) {
            auto* band = new QLabel(_page->_chLabel(item.ch), parent);
            band->setObjectName(QStringLiteral("srPhoneHeading"));
            QFont f = phoneKo() ? srKoFont(15) : srEnFont(15);
            f.setBold(true);
            band->setFont(f);
            band->setContentsMargins(12, 16, 12, 8);
            band->setStyleSheet(QStringLiteral("QLabel { background: #EDF5F3; color: #00695C; }"));
            return band;
        }
        return _phone->_phoneCard(_page->_cells.at(item.cell), parent);
    }
    int estimateHeight(const QModelIndex& index, int) const override {
        return _page->_items.at(index.row()).heading ? 44 : 0;
    }

  private:
    SrPhone* _phone;
    SrPageState* _page;
};

namespace {

// A card of the phone list; a quick drag to the left opens its sheet.
class SrPhoneCardBox : public QFrame {
  public:
    // An empty onFling turns the gesture off: the box then accepts no touches, and the mouse
    // handlers just pass events on.
    SrPhoneCardBox(std::function<void()> onFling, QWidget* parent) : QFrame(parent), _onFling(std::move(onFling)) {
        _clock.start();
        setAttribute(Qt::WA_AcceptTouchEvents, bool(_onFling));
    }
    bool hasHeightForWidth() const override { return true; }
    // The wrapped text makes the height depend on the width. A layout must be set before this is
    // asked for; _phoneCard installs one right after construction.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (_onFling) _fling.start(e->globalPosition().x(), _clock.elapsed());
        QFrame::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_onFling && _fling.startX()) _fling.move(e->globalPosition().x(), _clock.elapsed());
        QFrame::mouseMoveEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFD5E3E0));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_onFling && _fling.startX()) {
            // The release point is a sample too. After a pause of more than 100 ms it is the only
            // recent one, so the speed is 0 and no sheet opens.
            _fling.move(e->globalPosition().x(), _clock.elapsed());
            const double v = _fling.velocity(_clock.elapsed());
            _fling.forget();
            // Only a leftward fling is used up here; a slow or rightward release goes on to the
            // base class.
            if (v < -SrFling::kThreshold) {
                _onFling();
                return;
            }
        }
        QFrame::mouseReleaseEvent(e);
    }
    // Follows the first touch point in the same way as the mouse. Qt sends the updates and the end
    // of a touch only to a widget that accepted its begin, so all three are accepted once a point
    // is present.
    bool event(QEvent* e) override {
        const QEvent::Type t = e->type();
        if (_onFling && (t == QEvent::TouchBegin || t == QEvent::TouchUpdate || t == QEvent::TouchEnd)) {
            auto* te = static_cast<QTouchEvent*>(e);
            if (te->points().isEmpty()) return QFrame::event(e);
            const double x = te->points().first().globalPosition().x();
            if (t == QEvent::TouchBegin) _fling.start(x, _clock.elapsed());
            else _fling.move(x, _clock.elapsed());
            // The end position was added just above, so the speed covers the finger's last
            // stretch.
            if (t == QEvent::TouchEnd) {
                const double v = _fling.velocity(_clock.elapsed());
                _fling.forget();
                if (v < -SrFling::kThreshold) _onFling();
            }
            e->accept();
            return true;
        }
        return QFrame::event(e);
    }

  private:
    std::function<void()> _onFling;
    SrFling _fling;
    QElapsedTimer _clock;
};

// A painted chip that answers a tap; cheaper than a styled button in every card.
class SrPhoneTapChip : public SrChip {
  public:
    SrPhoneTapChip(const QString& text, unsigned argb, std::function<void()> onTap, QWidget* parent)
        : SrChip(text, QColor::fromRgba(argb), QColor(0, 0, 0, 0), lineOf(argb), 12, chipFont(), parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // An ignored press would travel up to the card and start a drag there; accepting it also keeps
    // the release coming to the chip.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Sliding off the chip before letting go cancels the tap.
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

  private:
    // Static, like chipFont, because both are called for the base class's arguments, before this
    // object is built. The border is the text colour at 35% opacity.
    static QColor lineOf(unsigned argb) {
        QColor c = QColor::fromRgba(argb);
        c.setAlphaF(0.35);
        return c;
    }
    static QFont chipFont() {
        QFont f = QApplication::font();
        f.setPointSizeF(10.5);
        return f;
    }
    std::function<void()> _onTap;
};

QToolButton* flatButton(const QString& text, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// The host's view must be set, since it is used without a test, and so must rebuild, setFlipOn,
// goNum, resetFontAndSize, saveW and scrollToUid. The other callbacks and the status and grid
// widgets are tested before use. The search slot and the area are made without a parent, for the
// host to place.
SrPhone::SrPhone(SrPageState* page, SrPhoneHost host) : QObject(page->stateObject()), _page(page), _host(std::move(host)) {
    _searchSlot = new QWidget;
    _searchSlot->setObjectName(QStringLiteral("srPhoneSearchSlot"));
    new QVBoxLayout(_searchSlot);
    _searchSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _searchSlot->hide();
    _area = new QWidget;
    _area->setObjectName(QStringLiteral("srPhoneArea"));
    auto* col = new QVBoxLayout(_area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _chapterBar = new QToolButton(_area);
    _chapterBar->setObjectName(QStringLiteral("srPhoneChapterBar"));
    _chapterBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _chapterBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _chapterBar->setStyleSheet(QStringLiteral("QToolButton { background: #E6F4F1; border: none; padding: 8px 12px; text-align: left; }"));
    connect(_chapterBar, &QToolButton::clicked, this, [this] { _openTocSheet(); });
    col->addWidget(_chapterBar);
    _model = new SrPhoneModel(page);
    _factory = std::make_unique<SrPhoneFactory>(this, page);
    _list = new ParagraphListView(_area);
    _list->setObjectName(QStringLiteral("srPhoneList"));
    _list->setContentPadding(QMargins(0, 0, 0, 24));
    // The list gets a plain pointer, so _factory has to live as long as the list can ask for
    // cells.
    _list->setCellFactory(_factory.get());
    _list->setModel(_model);
    col->addWidget(_list, 1);
    _scrollTimer.setSingleShot(true);
    _scrollTimer.setInterval(120);
    connect(&_scrollTimer, &QTimer::timeout, this, [this] { _onListScroll(); });
    connect(_list, &ParagraphListView::scrollOffsetChanged, this, [this] {
        // A running timer is left alone rather than restarted, so the sheet follows during a long
        // scroll and not just after it: with steady events for 300 ms, the handler runs at about
        // 120 ms and again near 240 ms.
        if (_sheetUid && !_sheetHold && !_scrollTimer.isActive()) _scrollTimer.start();
    });
    _buildBarPieces();
}

SrPhone::~SrPhone() {
    // The sheet's parent is the window, so it doesn't go away with this object by itself.
    if (_cellSheet) _cellSheet->deleteLater();
}

void SrPhone::_buildBarPieces() {
    auto* bar = _host.view->findChild<QWidget*>(QStringLiteral("srAppBar"));
    auto* row = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
    // Without the bar or its horizontal layout no phone buttons are made; that is why sync tests
    // each of them.
    if (!row) return;
    // The desktop bar's controls must not hold a narrowing window above the phone width.
    bar->setMinimumWidth(1);
    _lead = new QWidget(bar);
    _lead->setObjectName(QStringLiteral("srPhoneLead"));
    auto* lead = new QHBoxLayout(_lead);
    lead->setContentsMargins(0, 0, 0, 0);
    auto* back = flatButton(QStringLiteral("←"), srTr("srBack"), QStringLiteral("srPhoneBack"), _lead);
    connect(back, &QToolButton::clicked, this, [this] { runMenu(QStringLiteral("close")); });
    lead->addWidget(back);
    lead->addWidget(new QLabel(QStringLiteral("📖"), _lead));
    row->insertWidget(0, _lead);
    _search = flatButton(QStringLiteral("🔍"), srTr("srSearch"), QStringLiteral("srPhoneSearchToggle"), bar);
    _search->setCheckable(true);
    connect(_search, &QToolButton::clicked, this, [this] {
        // The button's own checked state is not the source: _phoneSearch is, and sync writes it
        // back to the button.
        _phoneSearch = !_phoneSearch;
        _host.rebuild();
    });
    row->addWidget(_search);
    _more = flatButton(QStringLiteral("⋮"), srTr("srMore"), QStringLiteral("srPhoneMore"), bar);
    _more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_more);
    menu->setObjectName(QStringLiteral("srPhoneMenu"));
    const std::pair<const char*, const char*> items[] = {
        {"view", "srMenuView"}, {"num", "srMenuNum"}, {"all", "srMenuAll"}, {"reset", "srResetFontSize"}, {"close", "srMenuClose"}};
    for (const auto& [value, key] : items) {
        // "&" in a menu text marks a shortcut letter.
        QAction* a = menu->addAction(srTr(key).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The value stored here is how the handler below finds the "all" entry again, whatever the
        // language of its text.
        a->setData(QString::fromLatin1(value));
        if (QLatin1String(value) == QLatin1String("all")) a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, v = QString::fromLatin1(value)] { runMenu(v); });
    }
    // Qt flips a checkable action when it is triggered, even if the page's mode then stays as it
    // was. Reading _allMode at each opening makes the mark tell the real state.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions())
            if (a->data() == QStringLiteral("all")) a->setChecked(_page->_allMode);
    });
    _more->setMenu(menu);
    row->addWidget(_more);
    for (QWidget* w : {_lead, static_cast<QWidget*>(_search), static_cast<QWidget*>(_more)}) w->setVisible(_page->_phone);
}

// Fits the widgets to the page's present width mode, search and columns. It can run again at any
// time: the search row is made or dropped only when its wanted state differs, and the list is
// reset only when the mode flips.
void SrPhone::sync() {
    const bool phone = _page->_phone;
    if (auto* bar = _host.view->findChild<QWidget*>(QStringLiteral("srAppBar"))) {
        for (const char* name : kDesktopOnly)
            if (auto* w = bar->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(!phone);
    }
    if (_lead) _lead->setVisible(phone);
    if (_search) {
        _search->setVisible(phone);
        _search->setChecked(_phoneSearch);
        _search->setText(_phoneSearch ? QStringLiteral("🔍̸") : QStringLiteral("🔍"));
    }
    if (_more) _more->setVisible(phone);
    const bool rowShown = phone && _phoneSearch;
    // The row is made on first need and kept through later calls, so typing in it isn't
    // interrupted by a sync.
    if (rowShown && !_searchRow && _host.searchRow) {
        _searchRow = _host.searchRow(_searchSlot);
        _searchSlot->layout()->addWidget(_searchRow);
    } else if (!rowShown && _searchRow) {
        // Hidden, the row goes: it starts empty the next time; the search text stays as it was.
        _searchRow->hide();
        _searchRow->deleteLater();
        _searchRow = nullptr;
    }
    _searchSlot->setVisible(rowShown);
    // The all-books results take the place of the chapter bar and the list.
    const bool results = _page->_allMode && !_page->_q.trimmed().isEmpty();
    // All-books mode with a blank search text has no results to show, so the list stays.
    _area->setVisible(phone && !results);
    if (_host.status) _host.status->setVisible(!phone);
    if (phone && _host.grid) _host.grid->hide();
    // rowCount depends on _phone, so a flip changes the number of rows without the list knowing.
    // The reset makes it ask again: cards appear when the phone form comes in, and go when it
    // leaves.
    if (phone != _wasPhone) {
        _wasPhone = phone;
        _model->resetAll();
    }
    _updateChapterBar();
    // Columns or cards may have changed under an open sheet; refill also closes it when its card
    // is gone.
    if (_cellSheet) _cellSheet->refill();
}

// To be called after _items was replaced, as rows are looked up in it by position. The bar's count
// comes from the same list.
void SrPhone::itemsChanged() {
    _model->resetAll();
    _updateChapterBar();
}

// For a change in how cards look with the rows themselves unchanged: the data signal leaves the
// row count alone, where a reset would start the list over.
void SrPhone::retint() {
    if (_page->_phone) _model->touchAll();
}

void SrPhone::_updateChapterBar() {
    // Headings are not counted: two headings with five cards show as 5.
    const int n = int(shownCells().size());
    const QString label = _page->_chFilter ? _page->_chLabel(*_page->_chFilter) : srTr("srAllChaptersBar");
    const QString count = phoneKo() ? QString::number(n) + QStringLiteral(" 셀")
                                    : L10nService::instance().tF(QStringLiteral("{0} cells"), {n});
    _chapterBar->setText(QStringLiteral("☰  ") + label + QStringLiteral("   ·   ") + count + QStringLiteral("  ⌄"));
}

QWidget* SrPhone::_phoneChapterBarText() { return _chapterBar; }

// The pointers lead into _cells, so take a new list after each reload and don't store this one.
QList<const SrCell*> SrPhone::shownCells() const {
    QList<const SrCell*> out;
    for (const SrDisplayItem& it : _page->_items)
        if (!it.heading) out << &_page->_cells.at(it.cell);
    return out;
}

// Searches all cards of the book, including those the filter or the search text hides, so an open
// sheet can keep its card when the list no longer shows it. Null once the card has left the book.
const SrCell* SrPhone::cellOf(const QString& uid) const {
    for (const SrCell& c : _page->_cells)
        if (c.paraUid == uid) return &c;
    return nullptr;
}

// The columns offered as chips on the card, in the user's column order. Columns 0 and 1 are passed
// over, since the card draws column 1 itself; hidden columns and those with no entries are left
// out too.
QList<int> SrPhone::chipsOf(const SrCell& cell) const {
    QList<int> out;
    for (int col : _page->_cols.order)
        if (col > 1 && col != 12 && _page->_cols.vis.value(col) && srColCount(cell, col) > 0) out << col;
    return out;
}

// The column a sheet opens at when none was chosen. With order 3, 1, 2 and entries in 2 only, it
// is 2.
std::optional<int> SrPhone::firstSection(const SrCell& cell) const {
    for (int col : _page->_cols.order)
        if (col > 1 && _page->_cols.vis.value(col) && srColCount(cell, col) > 0) return col;
    return std::nullopt;
}

// Builds a whole card for the list. The handlers capture the uid and texts by value and the phone
// through a QPointer, never the reference to the cell, because a card can outlive a reload of
// _cells.
QWidget* SrPhone::_phoneCard(const SrCell& c, QWidget* parent) {
    const QList<int> chips = chipsOf(c);
    const QString uid = c.paraUid;
    QPointer<SrPhone> self(this);
    std::function<void()> fling;
    // A card without chips gets no fling, as its sheet would have little to show. The empty
    // section lets _openCellSheet pick the first one.
    if (!chips.isEmpty())
        fling = [self, uid] {
            if (self) self->_openCellSheet(uid, std::nullopt);
        };
    auto* card = new SrPhoneCardBox(fling, parent);
    card->setObjectName(QStringLiteral("srPhoneCard:") + uid);
    // The test for an empty target keeps a card without a uid from being tinted when there is no
    // target.
    const bool tinted = !_page->_targetUid.isEmpty() && _page->_targetUid == uid;
    card->setProperty("srTinted", tinted);
    // Without this the palette's window colour would not be painted, and the tint would be lost.
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    pal.setColor(QPalette::Window, tinted ? QColor(0xFF, 0xF6, 0xD6) : QColor(Qt::white));
    card->setPalette(pal);
    card->setFrameShape(QFrame::NoFrame);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* num = new QToolButton(card);
    num->setObjectName(QStringLiteral("srPhoneNum"));
    num->setAutoRaise(true);
    const bool local = c.pid > 0;
    num->setText(QStringLiteral("§ ") + c.num + (local ? QStringLiteral(" 📖") : QString()));
    QFont bold = num->font();
    bold.setBold(true);
    num->setFont(bold);
    QPalette numInk = num->palette();
    numInk.setColor(QPalette::ButtonText, QColor::fromRgba(local ? 0xFF00695C : 0xFF6B7C85));
    numInk.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(0xFF6B7C85));
    num->setPalette(numInk);
    num->setEnabled(local);
    head->addWidget(num);
    head->addStretch(1);
    if (phoneKo()) {
        auto* flip = flatButton((_page->_flipOn ? QStringLiteral("◉ ") : QStringLiteral("○ ")) + srTr("srFlip"), {},
                                QStringLiteral("srPhoneFlip"), card);
        flip->setCheckable(true);
        flip->setChecked(_page->_flipOn);
        // The new value is taken from the page at the click, not from when the card was made.
        connect(flip, &QToolButton::clicked, this, [self] {
            if (self) self->_host.setFlipOn(!self->_page->_flipOn);
        });
        head->addWidget(flip);
    }
    auto* copy = flatButton(QStringLiteral("⧉"), srTr("srCopy"), QStringLiteral("srPhoneCopy"), card);
    // English, a blank line, then Korean, fixed when the card is built; the card has to be made
    // again for the copy to pick up changed text.
    const QString text = c.en + QStringLiteral("\n\n") + c.ko;
    connect(copy, &QToolButton::clicked, card, [self, text] {
        if (self && self->_host.copyText) self->_host.copyText(text, srTr("srCopyLabelText"));
    });
    head->addWidget(copy);
    auto* send = flatButton(QStringLiteral("⤴"), srTr("srSendMy"), QStringLiteral("srPhoneSend"), card);
    connect(send, &QToolButton::clicked, card, [self, uid] {
        // Looked up at the click, so the cell as it is now is sent, and nothing when it has gone.
        const SrCell* cell = self ? self->cellOf(uid) : nullptr;
        if (cell && self->_host.sendCell) self->_host.sendCell(*cell);
    });
    head->addWidget(send);
    col->addLayout(head);
    // Used just to build the text body the way the grid does. It never follows a list, so it makes
    // no rows ahead and can end with this function; the body belongs to the card.
    SrRowFactory rows(_page);
    if (QWidget* pair = rows.colBody(c, 1, card)) col->addWidget(pair);
    if (!chips.isEmpty()) {
        auto* box = new QWidget(card);
        auto* flow = new FlowLayout(box, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int s : chips) {
            const unsigned argb = kSrColColors[s];
            auto* chip = new SrPhoneTapChip(srColIcon(s) + QLatin1Char(' ') + sectionText(s, srColCount(c, s)) + QStringLiteral(" ›"),
                                       argb, [self, uid, s] {
                                           // Opens at the tapped column, where the fling leaves
                                           // the choice open.
                                           if (self) self->_openCellSheet(uid, s);
                                       },
                                       box);
            chip->setObjectName(QStringLiteral("srPhoneChip%1").arg(s));
            flow->addWidget(chip);
        }
        col->addWidget(box);
    }
    return card;
}

void SrPhone::runMenu(const QString& value) {
    if (value == QLatin1String("view")) {
        _openViewSheet();
    } else if (value == QLatin1String("num")) {
        QDialog dialog(_host.view);
        dialog.setObjectName(QStringLiteral("srNumDialog"));
        dialog.setWindowTitle(srTr("srMenuNum"));
        auto* col = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        field->setObjectName(QStringLiteral("srNumDialogField"));
        field->setPlaceholderText(srTr("srNumHint"));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        col->addWidget(field);
        auto* buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(srTr("srNumCancel"), QDialogButtonBox::RejectRole);
        buttons->addButton(srTr("srNumGo"), QDialogButtonBox::AcceptRole);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
        col->addWidget(buttons);
        field->setFocus();
        // exec runs an event loop of its own, in which this object may be deleted, so self is
        // tested before _host is touched.
        QPointer<SrPhone> self(this);
        if (dialog.exec() == QDialog::Accepted && self && !field->text().trimmed().isEmpty())
            _host.goNum(field->text().trimmed());
    } else if (value == QLatin1String("all")) {
        if (_host.allBooks) _host.allBooks();
    } else if (value == QLatin1String("reset")) {
        _host.resetFontAndSize();
    } else if (value == QLatin1String("close")) {
        // Goes through the desktop bar's button, so both forms close by one path. click() works on
        // a hidden button, which it is in phone form.
        if (auto* close = _host.view->findChild<QToolButton*>(QStringLiteral("srClose"))) close->click();
    }
}

void SrPhone::_openViewSheet() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("srViewSheet"));
    auto* col = new QVBoxLayout(content);
    auto* title = new QLabel(srTr("srSectionsTitle"), content);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C;"));
    col->addWidget(title);
    QPointer<SrPhone> self(this);
    // Starts at 2, so columns 0 and 1 can't be switched off here.
    for (int i = 2; i < kSrCols; ++i) {
        auto* sw = new QCheckBox(srColIcon(i) + QLatin1Char(' ') + srColName(i), content);
        sw->setObjectName(QStringLiteral("srViewSwitch%1").arg(i));
        sw->setChecked(_page->_cols.vis.value(i));
        // Connected after setChecked, so filling in the present state doesn't count as a change
        // and start a rebuild and a save per box.
        connect(sw, &QCheckBox::toggled, content, [self, i](bool on) {
            if (!self) return;
            self->_page->_cols.vis[i] = on;
            self->_host.rebuild();
            self->_host.saveW();
        });
        col->addWidget(sw);
    }
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its own
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // QPointer shows whether the view is still there.
    runLogged(QStringLiteral("sr.viewSheet"), [](QPointer<QWidget> view, QWidget* content) -> QCoro::Task<> {
        if (view) (void)co_await BottomSheet::open(view, content);
    }(QPointer<QWidget>(_host.view), content));
}

void SrPhone::_openTocSheet() {
    auto* toc = new SrTocPanel(_page);
    toc->setObjectName(QStringLiteral("srTocSheet"));
    toc->rebuild();
    toc->collapseButton()->hide();
    // 70% of the window's height: 560 in a window 800 high.
    toc->setMinimumHeight(int(0.7 * _host.view->window()->height()));
    connect(toc->list(), &QListWidget::itemClicked, toc, [this, toc] {
        // The panel has set the filter; the sheet goes.
        ModalOverlay::finishFrom(toc, {});
        _host.rebuild();
    });
    runLogged(QStringLiteral("sr.tocSheet"), [](QPointer<QWidget> view, QWidget* content) -> QCoro::Task<> {
        if (view) (void)co_await BottomSheet::open(view, content);
    }(QPointer<QWidget>(_host.view), toc));
}

// Opens the sheet for a card, replacing one already open; null when the book has no such card.
// Without a section it takes the first filled one, and if there is none the sheet says so.
SrCellSheet* SrPhone::_openCellSheet(const QString& uid, std::optional<int> section) {
    const SrCell* c = cellOf(uid);
    if (!c) return nullptr;
    // This must come before the new card is stored: closeSheet emits closed at once, and
    // _sheetDone then clears _sheetUid and _sheetCol.
    if (_cellSheet) _cellSheet->closeSheet();
    _sheetUid = uid;
    _sheetCol = section ? section : firstSection(*c);
    QWidget* host = _host.view->window();
    auto* sheet = new SrCellSheet(this, _page, uid, host);
    _cellSheet = sheet;
    connect(sheet, &SrCellSheet::closed, this, [this, uid] { _sheetDone(uid); });
    sheet->refill();
    // Starts one window width to the right: in a window 400 wide it slides from x 400 to 0. The
    // animation has no start value, so it begins from this position.
    sheet->setGeometry(host->rect().translated(host->width(), 0));
    sheet->show();
    sheet->raise();
    auto* slide = new QPropertyAnimation(sheet, "pos", sheet);
    slide->setDuration(260);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return sheet;
}

void SrPhone::_sheetDone(const QString& openedUid) {
    // Copied before the reset, because both the scroll and the signal still need the card last
    // read.
    const std::optional<QString> last = _sheetUid;
    _sheetUid.reset();
    _sheetCol.reset();
    _scrollTimer.stop();
    if (last && *last != openedUid && _host.view->isVisible()) {
        // The scroll started here would otherwise reach _onListScroll and could move a sheet
        // opened soon after to another card. The hold covers 900 ms.
        _sheetHold = true;
        _host.scrollToUid(*last);
        QTimer::singleShot(900, this, [this] { _sheetHold = false; });
    }
    emit sheetClosed(last.value_or(QString()));
}

// Lets an open sheet follow the list: the card at a line a quarter down the viewport becomes the
// sheet's card. The chosen column stays.
void SrPhone::_onListScroll() {
    if (!_sheetUid || _sheetHold || !_page->_phone) return;
    // The last card whose top is at or above this line wins. With a viewport 800 high the line is
    // at 200, so of cards with tops at -100, 150 and 420 the second is taken. Headings are passed
    // over, leaving the card before them.
    const int line = int(0.25 * _list->viewport()->height());
    int best = -1;
    for (int r = std::max(0, _list->firstVisibleRow()); r >= 0 && r <= _list->lastVisibleRow(); ++r)
        if (_list->rowRect(r).top() <= line && !_page->_items.value(r).heading) best = r;
    // value(r) gives a non-heading entry for a row past the end, so a list that is ahead of _items
    // could yield such a row; the upper test stops it before _items is indexed.
    if (best < 0 || best >= _page->_items.size()) return;
    const QString uid = _page->_cells.at(_page->_items[best].cell).paraUid;
    if (uid == *_sheetUid) return;
    _sheetUid = uid;
    if (_cellSheet) _cellSheet->refill();
}

// ---- Cell sheet --------------------------------------------------------------------------------

SrCellSheet::SrCellSheet(SrPhone* phone, SrPageState* page, const QString& openedUid, QWidget* host)
    : QWidget(host), _phone(phone), _page(page), _opened(openedUid) {
    setObjectName(QStringLiteral("srCellSheet"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    _clock.start();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("srCellSheetBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#srCellSheetBar { background: #E6F4F1; }"));
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(6, 4, 6, 4);
    auto* close = flatButton(QStringLiteral("✕"), srTr("srMenuClose"), QStringLiteral("srCellSheetClose"), bar);
    connect(close, &QToolButton::clicked, this, [this] { closeSheet(); });
    line->addWidget(close);
    _prev = flatButton(QStringLiteral("‹"), srTr("srPrevCell"), QStringLiteral("srCellPrev"), bar);
    connect(_prev, &QToolButton::clicked, this, [this] { move(-1); });
    line->addWidget(_prev);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("srCellSheetTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C;"));
    // The title claims no width of its own, so a long one can't push the buttons beside it out of
    // a narrow window.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(_title, 1);
    _next = flatButton(QStringLiteral("›"), srTr("srNextCell"), QStringLiteral("srCellNext"), bar);
    connect(_next, &QToolButton::clicked, this, [this] { move(1); });
    line->addWidget(_next);
    _pos = new QLabel(bar);
    _pos->setObjectName(QStringLiteral("srCellSheetPos"));
    _pos->setStyleSheet(QStringLiteral("color: #6B7C85; font-size: 11px;"));
    line->addWidget(_pos);
    _send = flatButton(QStringLiteral("⤴"), srTr("srSendMy"), QStringLiteral("srCellSheetSend"), bar);
    connect(_send, &QToolButton::clicked, this, [this] {
        // The sheet may have moved on since it opened, so the card is taken from _sheetUid, not
        // from _opened.
        const SrCell* k = _phone->_sheetUid ? _phone->cellOf(*_phone->_sheetUid) : nullptr;
        if (k && _phone->_host.sendCell) _phone->_host.sendCell(*k);
    });
    line->addWidget(_send);
    col->addWidget(bar);
    _chips = new QWidget(this);
    _chips->setObjectName(QStringLiteral("srCellSheetChips"));
    new QHBoxLayout(_chips);
    col->addWidget(_chips);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("srCellSheetBody"));
    _bodyCol = new QVBoxLayout(_body);
    _bodyCol->setAlignment(Qt::AlignTop);
    scroll->setWidget(_body);
    col->addWidget(scroll, 1);
    // Mouse events that the body's children ignore travel up to it and then to the viewport.
    // Watching both also catches drags on the empty space.
    _body->installEventFilter(this);
    scroll->viewport()->installEventFilter(this);
}

// Position among the listed cards; -1 also when the open card is still in the book but filtered
// out.
int SrCellSheet::_index(const QList<const SrCell*>& shown) const {
    if (!_phone->_sheetUid) return -1;
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i]->paraUid == *_phone->_sheetUid) return i;
    return -1;
}

// Draws the sheet anew from the phone's current card and column, so changing either of these and
// calling this is enough to move on.
void SrCellSheet::refill() {
    // A closed sheet lives on until its deferred deletion and may still be called by sync; it must
    // not draw or close again.
    if (_closing || !_phone->_sheetUid) return;
    const QList<const SrCell*> shown = _phone->shownCells();
    const int i = _index(shown);
    const SrCell* k = i >= 0 ? shown[i] : _phone->cellOf(*_phone->_sheetUid);
    if (!k) {
        // The card left the book (a reload or another book): nothing is left to show.
        closeSheet();
        return;
    }
    const std::optional<int> p = _phone->_sheetCol;
    // The open column stays among the chips even when it is hidden or empty for this card. Moving
    // to a card without it thus keeps the reader in the same column, with a line saying that it
    // has none.
    QList<int> sections;
    for (int col : _page->_cols.order)
        if (col > 1 && ((p && col == *p) || (_page->_cols.vis.value(col) && srColCount(*k, col) > 0))) sections << col;
    const int n = p ? srColCount(*k, *p) : 0;
    QString title;
    if (p) title = sectionText(*p, n) + QStringLiteral(" · ");
    title += QStringLiteral("§ ") + k->num;
    _title->setText(title);
    // For the third of ten cards i is 2: both buttons work and the position reads "3/10". For a
    // filtered-out card i is -1, so both are off and the position is hidden.
    _prev->setEnabled(i > 0);
    _next->setEnabled(i >= 0 && i < shown.size() - 1);
    _pos->setText(i >= 0 ? QStringLiteral("%1/%2").arg(i + 1).arg(shown.size()) : QString());
    _pos->setVisible(i >= 0);

    auto* chipLine = static_cast<QHBoxLayout*>(_chips->layout());
    // takeAt hands the item over to the caller, so it is deleted here, apart from its widget. The
    // widget is deleted later, because refill can run from the click of one of these very chips.
    while (QLayoutItem* item = chipLine->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // A single section leaves nothing to choose.
    _chips->setVisible(sections.size() >= 2);
    if (sections.size() >= 2) {
        for (int s : sections) {
            const unsigned argb = kSrColColors[s];
            const bool cur = p && *p == s;
            auto* chip = flatButton(srColIcon(s) + QLatin1Char(' ') + sectionText(s, srColCount(*k, s)), {},
                                    QStringLiteral("srSheetChip%1").arg(s), _chips);
            chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: %2px solid %3; border-radius: 12px; padding: 2px 8px; "
                                               "background: %4; font-weight: %5; }")
                                    .arg(QColor::fromRgba(argb).name(), cur ? QStringLiteral("1.4") : QStringLiteral("1"),
                                         rgbaOf(argb, cur ? 0.8 : 0.35), cur ? rgbaOf(argb, 0.14) : QStringLiteral("transparent"),
                                         cur ? QStringLiteral("800") : QStringLiteral("600")));
            connect(chip, &QToolButton::clicked, this, [this, s] {
                _phone->_sheetCol = s;
                refill();
            });
            chipLine->addWidget(chip);
        }
        chipLine->addStretch(1);
    }

    // The old body may hold the widget whose signal led here, so it too goes by deferred deletion.
    while (QLayoutItem* item = _bodyCol->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto greyLine = [&](const QString& t) {
        auto* l = new QLabel(t, _body);
        l->setObjectName(QStringLiteral("srCellSheetEmpty"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #6B7C85;"));
        _bodyCol->addWidget(l);
    };
    if (!p) greyLine(srTr("srNoDetails"));
    else if (n > 0) _bodyCol->addWidget(srColBody(_page, *k, *p, _body, QStringLiteral("s")));
    else if (phoneKo()) greyLine(QStringLiteral("이 셀에는 「") + srColName(*p) + QStringLiteral("」이(가) 없습니다"));
    else greyLine(L10nService::instance().tF(QStringLiteral("No “{0}” in this cell"), {srColName(*p)}));
}

// Steps d cards through the list. This name hides QWidget::move inside the class, so the sheet
// itself is placed by setGeometry and its pos property.
void SrCellSheet::move(int d) {
    if (_closing || !_phone->_sheetUid) return;
    // The cards as listed at this tap, not as they were when the sheet opened.
    const QList<const SrCell*> shown = _phone->shownCells();
    if (!_phone->cellOf(*_phone->_sheetUid)) {
        closeSheet();
        return;
    }
    const int at = _index(shown);
    // Stops at both ends without wrapping: from the first card, -1 would give position -1. A
    // filtered-out card has no neighbours and stays.
    if (at < 0 || at + d < 0 || at + d >= shown.size()) return;
    _phone->_sheetUid = shown[at + d]->paraUid;
    refill();
}

void SrCellSheet::closeSheet() {
    if (_closing) return;
    // Set first, so a second call, or a refill set off by the signal below, returns at once and
    // closed is emitted just one time.
    _closing = true;
    hide();
    // Deferred, since this is often called from a button inside the sheet.
    deleteLater();
    emit closed();
}

// Watches drags over the content without consuming them: the base result is returned, so the
// content's own clicks still work.
bool SrCellSheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Positions are turned into the sheet's coordinates, because the watched body scrolls and
        // the distance from the sheet's left edge matters below.
        const double x = mapFromGlobal(e->globalPosition()).x();
        if (t == QEvent::MouseButtonPress) _fling.start(x, _clock.elapsed());
        else if (_fling.startX()) _fling.move(x, _clock.elapsed());
        if (t == QEvent::MouseButtonRelease && _fling.startX()) {
            const double v = _fling.velocity(_clock.elapsed());
            const double start = _fling.startX().value_or(99);
            // Ends the drag before acting on it, so the same release, arriving again at the
            // viewport, finds no drag and can't move a second card. The start was read beforehand
            // for this reason.
            _fling.forget();
            const QList<const SrCell*> shown = _phone->shownCells();
            if (v < -SrFling::kThreshold) move(1);
            else if (v > SrFling::kThreshold) {
                // A rightward fling goes back one card, unless it began within 28 pixels of the
                // left edge or no earlier card is listed; then it closes the sheet. From x 100 on
                // the third card it shows the second, from x 10 it closes.
                if (start >= 28 && _index(shown) > 0) move(-1);
                else closeSheet();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
