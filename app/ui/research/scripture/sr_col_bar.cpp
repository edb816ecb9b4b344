/*
 * Builds the bar of chips that shows, hides and resets the grid's columns, switches the fit mode
 * and opens the notes and talk panels. A chip fixes its look when it is made, so a column or fit
 * tap changes `_cols`, rebuilds the page and then saves, and the new state shows on a newly built
 * bar. `_placeColBar` swaps the old bar in the slot for one made by `_colBar`, or leaves the slot
 * hidden and empty. The panels are tied to the workspace they were opened in and close when it
 * changes.
 */
#include "ui/research/scripture/sr_col_bar.h"

#include "services/research/grid/sr_workspace_token.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/judge_notes_panel.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/talk_history_panel.h"
#include "util/run_logged.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Reads 0xAARRGGBB with its alpha, which the QColor constructor for a plain number would ignore.
QColor argb(unsigned v) { return QColor::fromRgba(v); }
constexpr int kChipH = 22;

// Sized in pixels, since the chips have a fixed pixel height.
QFont chipFont() {
    QFont f;
    f.setPixelSize(12);
    return f;
}

} // namespace

// Returns whether anything changed, so the caller can skip the rebuild and the save. The last
// shown column cannot be hidden: from {on, off, on}, hiding column 0 works and leaves one shown,
// after which hiding column 2 returns false. An index outside `vis` is refused too.
bool srToggleColumn(SrColLayout& cols, int col) {
    if (col < 0 || col >= cols.vis.size()) return false;
    if (!cols.vis[col]) {
        cols.vis[col] = true;
        return true;
    }
    const auto shown = std::count(cols.vis.cbegin(), cols.vis.cend(), true);
    if (shown <= 1) return false;
    cols.vis[col] = false;
    return true;
}

// Keeps the order of the cards and leaves out those whose pid is below 1.
QList<JudgeCell> srJudgeCells(const QList<SrCell>& cells) {
    QList<JudgeCell> out;
    for (const SrCell& c : cells)
        if (c.pid >= 1) out.append(JudgeCell{c.pid, c.num, c.paraUid});
    return out;
}

SrBarChip::SrBarChip(QString text, Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _look(std::move(look)), _onTap(std::move(onTap)) {
    // The font goes first, because the fixed width below is measured with it.
    setFont(chipFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kChipH);
    setFixedWidth(sizeHint().width());
}

QSize SrBarChip::sizeHint() const {
    // The lead must match the steps in paintEvent: 11 for a dot, 18 for an icon, and a dot wins
    // when both are set. A 30 wide text with a dot gives 10 + 11 + 30 + 10 = 61, and its text is
    // drawn from x = 21.
    const int lead = _look.dot.isValid() ? 6 + 5 : (_look.icon.isNull() ? 0 : 14 + 4);
    return {10 + lead + QFontMetrics(font()).horizontalAdvance(_text) + 10, kChipH};
}

void SrBarChip::paintEvent(QPaintEvent*) {
    QPainter shown(this);
    // Every card's bar repaints with each frame of a scroll: drawn once per size and look.
    _kept.draw(shown, size(), devicePixelRatioF(), Drawn{palette().cacheKey(), font()}, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_look.line, 1));
        // An invalid fill means an outline only, as on the chips of hidden columns.
        p.setBrush(_look.fill.isValid() ? QBrush(_look.fill) : QBrush(Qt::NoBrush));
        // Half a pixel in on each side, the 1 pixel outline fills whole pixels and is not cut at
        // the edge. The 22 high chip leaves 21, so a radius of 10.5 makes the ends half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        int x = 10;
        if (_look.dot.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_look.dot);
            p.drawEllipse(QRectF(x, (height() - 6) / 2.0, 6, 6));
            x += 11;
        } else if (!_look.icon.isNull()) {
            p.drawPixmap(x, (height() - 14) / 2, _look.icon.pixmap(14, 14));
            x += 18;
        }
        p.setFont(font());
        p.setPen(_look.text);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    });
}

void SrBarChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// Space and Return act as a tap, since the chip can take focus by Tab; other keys go on to the
// base class.
void SrBarChip::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _onTap) _onTap();
    else QWidget::keyPressEvent(event);
}

// ---- The bar ---------------------------------------------------------------------------------------

QWidget* ScriptureResearchPage::_rowOrWrap(const QList<QWidget*>& items, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 4, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items) {
        // One height for all: the items sit centred on their line.
        w->setFixedHeight(kChipH);
        // The items may arrive without a parent; from here the box owns them and they go when it
        // goes.
        w->setParent(box);
        flow->addWidget(w);
    }
    return box;
}

// Builds the bar from the present `_cols`. It comes back without a parent, so the caller has to
// give it one.
QWidget* ScriptureResearchPage::_colBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("srColBar"));
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(12, 0, 12, 4);
    // The lambdas below test this pointer before use: the jump handed to a panel, for one, may be
    // called when the page is already gone.
    QPointer<ScriptureResearchPage> self(this);
    QList<QWidget*> items;

    auto* show = new QLabel(srTr("srBarShow"));
    QFont bold = chipFont();
    bold.setBold(true);
    show->setFont(bold);
    QPalette grey = show->palette();
    grey.setColor(QPalette::WindowText, argb(0xFF6B7C85));
    show->setPalette(grey);
    items << show;

    for (int c : _cols.order) {
        if (c == 14) continue;
        // `value` gives false for an index beyond `vis`; such a chip looks hidden, and
        // srToggleColumn refuses its tap.
        const bool on = _cols.vis.value(c);
        SrBarChip::Look look = on ? SrBarChip::Look{argb(0xFF00695C), argb(0xFFDDF0EC), argb(0xFF9CCFC5), argb(0xFF00695C), {}}
                                  : SrBarChip::Look{argb(0xFF90A0A6), QColor(), argb(0xFFD0D7DA), argb(0xFFC5CDD1), {}};
        auto* chip = new SrBarChip(srColName(c), look, [self, c] {
            // A refused toggle, such as hiding the last shown column, ends here without a rebuild
            // or a save.
            if (!self || !srToggleColumn(self->_cols, c)) return;
            self->rebuild();
            self->_saveW();
        });
        chip->setObjectName(QStringLiteral("srColChip%1").arg(c));
        chip->setProperty("srShown", on);
        items << chip;
    }

    items << _cardMenu(nullptr);

    auto panelChip = [&](const char* key, const char* icon, unsigned text, unsigned fill, unsigned line, bool notes) {
        SrBarChip::Look look{argb(text), argb(fill), argb(line), QColor(), IconPainter::icon(IconFamily::glyph, QString::fromLatin1(icon), argb(text), 14)};
        auto* chip = new SrBarChip(srTr(key), look, [self, notes] {
            if (!self) return;
            // Read at the tap and not when the bar is built, so the panel gets the cards the page
            // holds at that moment.
            const QList<JudgeCell> cells = srJudgeCells(self->_cells);
            auto jump = [self](const QString& uid) {
                if (self) self->_jumpToCell(uid);
            };
            // Records the workspace before the panel opens, so the panel's paragraph ids are
            // matched to the workspace they came from.
            self->_closePanelsOnSwitch();
            if (notes)
                runLogged(QStringLiteral("sr.notesPanel"), showJudgeNotesPanel(self, cells, self->_dock, jump, self->_srBookTitle()));
            else
                runLogged(QStringLiteral("sr.talkPanel"), showTalkHistoryPanel(self, cells, self->_dock, jump, self->_srBookTitle()));
        });
        chip->setObjectName(notes ? QStringLiteral("srNotesChip") : QStringLiteral("srTalkChip"));
        items << chip;
    };
    panelChip("srBarNotes", "edit_note", 0xFFC62828, 0xFFFFF3F3, 0xFFEF9A9A, true);
    panelChip("srBarTalk", "forum", 0xFF6A1B9A, 0xFFF5EEF8, 0xFFCE93D8, false);

    // Colour, sign and label show the mode that is on now, not the one a tap leads to.
    const bool fit = _cols.fitWin;
    SrBarChip::Look fitLook = fit ? SrBarChip::Look{argb(0xFF3F6E8C), argb(0xFFE3EEF5), argb(0xFF9DBCD4), QColor(), {}}
                                  : SrBarChip::Look{argb(0xFF90A0A6), QColor(), argb(0xFFD0D7DA), QColor(), {}};
    auto* fitChip = new SrBarChip((fit ? QStringLiteral("⤢ ") : QStringLiteral("⇆ ")) + srTr(fit ? "srBarFit" : "srBarScroll"),
                                  fitLook, [self] {
                                      if (!self) return;
                                      self->_cols.fitWin = !self->_cols.fitWin;
                                      self->rebuild();
                                      self->_saveW();
                                  });
    fitChip->setObjectName(QStringLiteral("srFitChip"));
    items << fitChip;

    auto* reset = new QToolButton;
    reset->setObjectName(QStringLiteral("srResetOrder"));
    reset->setAutoRaise(true);
    reset->setText(QStringLiteral("↺ ") + srTr("srBarResetOrder"));
    connect(reset, &QToolButton::clicked, this, [self] {
        if (!self) return;
        // Only the order goes back to the default; hidden columns stay hidden and the fit mode
        // stays as it is.
        self->_cols.order = QList<int>(kSrColDefaultOrder.cbegin(), kSrColDefaultOrder.cend());
        self->rebuild();
        self->_saveW();
    });
    items << reset;

    auto* hint = new QLabel(srTr("srBarHint"));
    hint->setFont(chipFont());
    hint->setPalette(grey);
    items << hint;

    col->addWidget(_rowOrWrap(items, bar));
    return bar;
}

void ScriptureResearchPage::_closePanelsOnSwitch() {
    // The panels list this workspace's paragraphs: in another workspace those ids name others.
    _panelWs = SrWorkspaceToken::now();
    if (_panelWsLink) return;
    _panelWsLink = connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this, [this] {
        // A change signal that leaves the recorded workspace current keeps the panels open.
        if (_panelWs.current()) return;
        _dock->close(QStringLiteral("notes"));
        _dock->close(QStringLiteral("hist"));
    });
}

void ScriptureResearchPage::_placeColBar() {
    if (!_colBarSlot) return;
    // The cast is unchecked: the slot must have been given a QVBoxLayout.
    auto* line = static_cast<QVBoxLayout*>(_colBarSlot->layout());
    while (QLayoutItem* item = line->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop; until then the old bar is still a child of the
            // slot and would show beside the new one.
            w->hide();
            // Deferred because a chip of this very bar may still be running its tap handler when
            // the bar is replaced.
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget.
        delete item;
    }
    // The phone layout has its chapter bar instead, and the all-books results no grid.
    const bool shown = !_phone && !_allMode;
    _colBarSlot->setVisible(shown);
    if (!shown) return;
    QWidget* bar = _colBar();
    bar->setParent(_colBarSlot);
    line->addWidget(bar);
}

} // namespace zelvora
