/*
 * Supplies the small tools of a research card and the menu that runs card analysis over a choice
 * of cards. srCardToolsFor decides by column which tools a cell body gets; _withTools and
 * _toolIcons both build them through toolRow. Each button starts a coroutine through runLogged or
 * toggles a bookmark or gem, and BmGem redraws itself from the services' change signals. The menu
 * passes a short value such as "ch" to _cardMenuRun, which either opens the engine choice or turns
 * the value into a list of cards for the batch run.
 */
#include "ui/research/scripture/sr_card_tools.h"

#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/grid/sr_send_box.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/shell/tab_manager.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/sr_card_batch_dialog.h"
#include "ui/research/sr_card_engine_dialog.h"
#include "util/run_logged.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

bool toolsKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

const QColor kToolTeal = QColor::fromRgba(0xFF00695C);

// Draws a gem, filled when the card is in the tray and in outline when it is not.
QIcon diamondIcon(bool filled) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = QColor::fromRgba(0xFF1E88E5);
    QPainterPath path;
    // The outline starts at the lower tip and goes up the left side, across the flat top and down
    // the right; closeSubpath draws the last edge back to the tip.
    path.moveTo(16, 28);
    path.lineTo(3, 12);
    path.lineTo(9, 5);
    path.lineTo(23, 5);
    path.lineTo(29, 12);
    path.closeSubpath();
    p.setPen(QPen(blue, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(blue) : QBrush(Qt::NoBrush));
    p.drawPath(path);
    // Set after drawing, so the coordinates above run over the full 32 pixels; the icon then
    // measures 16 logical pixels and stays sharp on a dense screen.
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QIcon glyphIcon(const QString& name, const QColor& colour) {
    return IconPainter::icon(IconFamily::glyph, name, colour, 16);
}

// Makes an icon from a character, at the same size and ratio as the drawn gem, so the buttons in a
// row match.
QIcon textIcon(const QString& text, const QColor& colour) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f;
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

// Taps on the number of a local card open its paragraph.
class NumTap : public QObject {
  public:
    // Keeps its own copy of the card, because the filter lives as long as the watched widget and
    // the caller's card may not.
    NumTap(ScriptureResearchPage* page, SrCell card, QObject* parent)
        : QObject(parent), _page(page), _card(std::move(card)) {}

  protected:
    // Acts on the release of the left button and consumes it, so nothing else handles the same
    // tap. Other events go on as usual, and if the page is gone the release does too.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && _page &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            runLogged(QStringLiteral("sr.openCell"), _page->_openCell(_card));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<ScriptureResearchPage> _page;
    SrCell _card;
};

} // namespace

// Joins both texts with a blank line between them. If one is empty the line breaks are left at an
// edge, and _copyText trims them; if both are empty nothing is copied.
QString srTextCopy(const SrCell& card) { return card.en + QStringLiteral("\n\n") + card.ko; }

QString srMeaningCopy(const SrCell& card) { return card.meaningEn + QStringLiteral("\n\n") + card.meaningKo; }

// One line per person, made of the parts that are not empty, so a missing role leaves no stray
// separator: a name with a single role gives "name · role".
QString srPeopleCopy(const SrCell& card) {
    QStringList lines;
    for (const SrPerson& person : card.people) {
        QStringList parts;
        for (const QString& part : {person.en, person.ko, person.roleEn, person.roleKo})
            if (!part.isEmpty()) parts << part;
        lines << parts.join(QStringLiteral(" · "));
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives each person as en, with ko in brackets when korean is set and ko is not empty. The list
// keeps the order and the number of the card's people.
QStringList srSentPeople(const SrCell& card, bool korean) {
    QStringList out;
    for (const SrPerson& person : card.people)
        out << (korean && !person.ko.isEmpty() ? person.en + QStringLiteral(" (") + person.ko + QLatin1Char(')')
                                               : person.en);
    return out;
}

// Returns the widget to place in the cell, which is the body itself or a new box that has taken
// the body in. The caller must go on with the returned widget, not with the body it passed.
QWidget* srCardToolsFor(SrPageState* page, const SrCell& card, int col, QWidget* body, QWidget* parent) {
    auto* screen = page ? qobject_cast<ScriptureResearchPage*>(page->stateObject()) : nullptr;
    // Without a research page behind the state object there is nothing for the tools to act on, so
    // the body goes back untouched, null included.
    if (!screen || !body) return body;
    switch (col) {
    case 0:
        if (card.pid >= 1) {
            body->setCursor(Qt::PointingHandCursor);
            // The body is the filter's parent, so the filter is deleted together with the widget
            // it watches.
            body->installEventFilter(new NumTap(screen, card, body));
        }
        return body;
    case 1:
        // A local card's text tools stand in its re-analysis bar.
        if (card.pid >= 1) return body;
        return screen->_withTools(body, srTextCopy(card), srTr("srCopyLabelText"), &card, parent);
    case 5:
        return screen->_withTools(body, srMeaningCopy(card), L10nService::instance().tE(QStringLiteral("Contextual Meaning")),
                                  &card, parent);
    case 6:
        // The null in place of the card leaves a copy button alone: the people column can be
        // copied but not sent or bookmarked from here.
        return screen->_withTools(body, srPeopleCopy(card), srTr("srCopyLabelPeople"), nullptr, parent);
    default:
        return body;
    }
}

// The page's own entry to the rules above; it passes itself as the page state.
QWidget* ScriptureResearchPage::_cardTools(const SrCell& cell, int col, QWidget* body, QWidget* parent) {
    return srCardToolsFor(this, cell, col, body, parent);
}

// ---- Tools ---------------------------------------------------------------------------------------

QToolButton* ScriptureResearchPage::_miniIcon(const QIcon& icon, const QString& tip, std::function<void()> action,
                                              QWidget* parent) {
    // The fixed size of 22 pixels matters to the re-analysis bar, whose spacer is sized to hold a
    // row of these buttons.
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 22);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    // The button is the connection's context and owns the action through it, so whatever the
    // action captured is released with the button.
    connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// Waits for _sendCell and drops its result, which gives the send button a task without a value to
// pass to runLogged.
QCoro::Task<> ScriptureResearchPage::_sendLogged(SrCell card) {
    QCoro::Task<bool> sending = _sendCell(std::move(card));
    co_await sending;
}

namespace {

// Copy, then for a card to send its send tool, then for a local one bookmark and gem.
QWidget* toolRow(ScriptureResearchPage* page, const QString& copyText, const QString& label, const SrCell* send,
                 QWidget* parent) {
    // send is a pointer used only during this call. Null means copy alone, a card without a valid
    // pid adds the send button, and a local card adds bookmark and gem as well, four buttons in
    // all.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("srTools"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QPointer<ScriptureResearchPage> self(page);
    // The text and label are copied into the action, so the button copies what the card held when
    // the row was built.
    auto* copy = page->_miniIcon(IconPainter::icon(IconFamily::line, QStringLiteral("content_copy"), kToolTeal, 16),
                                 srTr("srCopyCell"), [self, copyText, label] {
                                     if (self) runLogged(QStringLiteral("sr.copy"), self->_copyText(copyText, label));
                                 },
                                 row);
    copy->setObjectName(QStringLiteral("srToolCopy"));
    line->addWidget(copy);
    if (send) {
        // The card is copied out of the pointer here, because the tap comes long after the
        // caller's card may be gone.
        auto* button = page->_miniIcon(textIcon(QStringLiteral("⤴"), kToolTeal), srTr("srSendCell"),
                                       [self, card = *send] { if (self) runLogged(QStringLiteral("sr.send"), self->_sendLogged(card)); },
                                       row);
        button->setObjectName(QStringLiteral("srToolSend"));
        line->addWidget(button);
        if (send->pid >= 1) line->addWidget(page->_bmGem(*send, row));
    }
    return row;
}

} // namespace

// Always passes the card, so a row made here has at least copy and send.
QWidget* ScriptureResearchPage::_toolIcons(const QString& copyText, const SrCell& card, const QString& label,
                                           QWidget* parent) {
    return toolRow(this, copyText, label, &card, parent);
}

// Ties the text column's copy text and label together, so the re-analysis bar offers the same text
// as the tools of a card that is not local.
QWidget* srTextTools(ScriptureResearchPage* page, const SrCell& card, QWidget* parent) {
    return page->_toolIcons(srTextCopy(card), card, srTr("srCopyLabelText"), parent);
}

QWidget* ScriptureResearchPage::_textTools(const SrCell& card, QWidget* parent) {
    return srTextTools(this, card, parent);
}

// Stacks the tool row, aligned right, over the content. The content is moved into the new box,
// which from then on owns and deletes it.
QWidget* ScriptureResearchPage::_withTools(QWidget* content, const QString& copyText, const QString& label,
                                           const SrCell* send, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srWithTools"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(toolRow(this, copyText, label, send, box), 0, Qt::AlignRight);
    content->setParent(box);
    col->addWidget(content);
    return box;
}

namespace {

// The bookmark and gem tools of one local card; they follow the reader's bookmarks and the tray.
class BmGem : public QWidget {
  public:
    // The buttons are made with no icon and no tooltip; _watchTray at the end calls _refresh,
    // which fills them in. It has to come last, as _refresh uses both buttons.
    BmGem(ScriptureResearchPage* page, SrCell card, QWidget* parent)
        : QWidget(parent), _page(page), _card(std::move(card)) {
        setObjectName(QStringLiteral("srBmGem"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        _bm = page->_miniIcon({}, {}, [this] { _toggleBookmark(); }, this);
        _bm->setObjectName(QStringLiteral("srToolBookmark"));
        _gem = page->_miniIcon({}, {}, [this] { _toggleGem(); }, this);
        _gem->setObjectName(QStringLiteral("srToolGem"));
        line->addWidget(_bm);
        line->addWidget(_gem);
        // Changes made elsewhere, such as a bookmark set in the reader, redraw the buttons through
        // these signals. The third one reports that another tray has become the active one.
        connect(&ParagraphExtrasService::instance(), &ParagraphExtrasService::changed, this, [this] { _refresh(); });
        connect(&refTray(), &RefTrayService::changed, this, [this] { _refresh(); });
        connect(&activeTrayTarget(), &ChangeNotifier::changed, this, [this] { _watchTray(); });
        _watchTray();
    }

  private:
    // Empty when the page is gone or has no book, in which case the bookmark and gem texts begin
    // with the separator.
    QString _title() const { return _page && _page->_book ? _page->_bookTitle(*_page->_book) : QString(); }
    // The user's own note takes the place of the card's ko text, unless it is blank. Both the
    // look-up and the toggle use this text, so an edited note changes which gem the button stands
    // for.
    QString _gemText() const {
        const QString note = ParagraphExtrasService::instance().userNoteOf(_card.pid);
        return (note.trimmed().isEmpty() ? _card.ko : note).trimmed();
    }
    // Moves the watch to the tray that is active now. The old link is cut first, or each switch
    // would leave one more tray calling _refresh.
    void _watchTray() {
        if (_trayLink) disconnect(_trayLink);
        RefTrayService& tray = activeTray();
        // refTray() is already watched since the constructor, so a second link is made only for a
        // different tray; otherwise each change would redraw twice.
        if (&tray != &refTray()) _trayLink = connect(&tray, &RefTrayService::changed, this, [this] { _refresh(); });
        _refresh();
    }
    // Reads the bookmark and gem state afresh and sets icon, tooltip and the srOn property
    // together, so the three cannot disagree.
    void _refresh() {
        const bool marked = ParagraphExtrasService::instance().isBookmarked(_card.pid);
        _bm->setIcon(marked ? glyphIcon(QStringLiteral("bookmark"), QColor::fromRgba(0xFFEF6C00))
                            : glyphIcon(QStringLiteral("bookmark_border"), kToolTeal));
        _bm->setToolTip(srTr(marked ? "srBookmarkRemove" : "srBookmarkAdd"));
        _bm->setProperty("srOn", marked);
        const QString text = _gemText();
        const bool gemmed = activeTray().hasGem(text);
        _gem->setIcon(diamondIcon(gemmed));
        _gem->setToolTip(srTr(gemmed ? "srGemRemove" : "srGemAdd"));
        _gem->setProperty("srOn", gemmed);
        // With neither a note nor a ko text there is nothing to put in the tray, so the button is
        // disabled.
        _gem->setEnabled(!text.isEmpty());
    }
    // Does not touch the button: the new look comes with the service's changed signal. The label
    // reads like "Title · §12".
    void _toggleBookmark() {
        ParagraphExtrasService::instance().toggleBookmark(_card.pid, _title() + QStringLiteral(" · §") + _card.num);
    }
    void _toggleGem() {
        // Worked out at the tap, not taken from the last refresh, so a note edited since then is
        // used. The empty check repeats the disabled state for a text that has become blank.
        const QString text = _gemText();
        if (text.isEmpty()) return;
        RefCard card;
        card.text = text;
        card.source = _title() + QStringLiteral(" §") + _card.num;
        // Source and full source are the same here, the title and the number of the card.
        card.fullSource = card.source;
        card.textEn = _card.en.trimmed();
        card.at = QDateTime::currentDateTime();
        // Checked and toggled on the same tray: one toggle undoes the other.
        activeTray().toggleGem(card);
    }

    QPointer<ScriptureResearchPage> _page;
    SrCell _card;
    QToolButton* _bm = nullptr;
    QToolButton* _gem = nullptr;
    QMetaObject::Connection _trayLink;
};

} // namespace

// The new widget is owned by parent and keeps a copy of the card.
QWidget* ScriptureResearchPage::_bmGem(const SrCell& card, QWidget* parent) { return new BmGem(this, card, parent); }

// ---- Actions -------------------------------------------------------------------------------------

QCoro::Task<> ScriptureResearchPage::_copyText(QString text, QString label) {
    // Trimmed before the check, so a card with blank texts leaves the clipboard as it was instead
    // of emptying it.
    const QString plain = text.trimmed();
    if (plain.isEmpty()) co_return;
    QPointer<ScriptureResearchPage> self(this);
    // Plain text only: a rich copy would carry the grid's colours into other programs.
    auto* data = new QMimeData;
    data->setText(plain);
    // The clipboard takes ownership of data, so it must not be deleted here. The copy is made
    // before the page is checked, which means it succeeds even if no message can be shown.
    QGuiApplication::clipboard()->setMimeData(data);
    if (!self || !_alive || !isVisible()) co_return;
    const QString message = toolsKo() ? label + QStringLiteral(" 복사했습니다")
                                      : L10nService::instance().tF(QStringLiteral("{0} copied"), {label});
    TimedSnackBarOptions options;
    options.duration = std::chrono::milliseconds(1400);
    TimedSnackBar::showIn(this, message, options);
}

// Puts a copy of the card into the send box and tells the user. It returns true when the card was
// added and false when the box did not take it, which is reported as already sent.
QCoro::Task<bool> ScriptureResearchPage::_sendCell(SrCell card) {
    QPointer<ScriptureResearchPage> self(this);
    const bool ko = toolsKo();
    const QString book = _book ? _bookTitle(*_book) : QString();
    // The people are given in the form that fits the interface language at the time of sending;
    // the item does not change with a later switch.
    const SrSentItem item = SrSentItem::make(card.paraUid, book, card.ch, card.num, card.en, card.ko, card.meaningEn,
                                             card.meaningKo, srSentPeople(card, ko), QDateTime::currentDateTime());
    const bool added = SrSendBox::instance().add(item);
    // Only a new item leads the user to the research tab, with the request placed before the tab
    // opens. A repeated send stays on this page and shows its message.
    if (added) {
        MyResearchGo::instance().request(QStringLiteral("sr"));
        TabManager::instance().openTab(L10nService::instance().tE(QStringLiteral("Deep Research")));
    }
    // Opening the other tab may have hidden this page, so visibility is tested afterwards, and the
    // result is returned even when no message is shown.
    if (!self || !_alive || !isVisible()) co_return added;
    QString message;
    if (!added) message = srTr("srAlreadySent");
    else if (ko) message = QStringLiteral("「나의 리서치」 Scripture 상자로 보냈습니다 — ") + book + QStringLiteral(" § ") + card.num;
    else message = L10nService::instance().tF(QStringLiteral("Sent to My Research › Scripture box — {0} § {1}"), {book, card.num});
    TimedSnackBarOptions options;
    options.duration = std::chrono::milliseconds(1800);
    TimedSnackBar::showIn(this, message, options);
    co_return added;
}

QCoro::Task<> ScriptureResearchPage::_openCell(SrCell card) {
    // Opening needs both a paragraph id and a book code; without either the tap does nothing.
    if (card.pid < 1 || _bookCode.isEmpty()) co_return;
    QCoro::Task<> opening = ShellOpener::openPara(_bookCode, card.pid, card.num);
    co_await opening;
}

// ---- Card analysis menu --------------------------------------------------------------------------

QList<SrCardMenuEntry> ScriptureResearchPage::_cardMenuEntries() const {
    // The current cell is looked up by uid, and is null when none is chosen or the uid is no
    // longer on the page. The first entry is then disabled and carries no number.
    const SrCell* cur = _curCell ? cellOfUid(*_curCell) : nullptr;
    QString cell = srTr("srMenuCell");
    if (cur) cell += QStringLiteral(" (§") + cur->num + QLatin1Char(')');
    // Counted over all cells of the page, whatever ch filter is set, which matches the cards that
    // _cardMenuPick gathers for "stale".
    const auto stale = std::count_if(_cells.cbegin(), _cells.cend(), [](const SrCell& c) { return srCardStale(c); });
    // The first field is the value that _cardMenuPick and _cardMenuRun compare with, so a new name
    // has to be changed there too. The entry with an empty value stands for a separator.
    return {
        {QStringLiteral("cell"), cell, cur != nullptr},
        {QStringLiteral("ch"), srTr("srMenuChapter")},
        {QStringLiteral("book"), srTr("srMenuBook")},
        {QStringLiteral("stale"), srTr("srMenuStale") + QStringLiteral(" · ") + QString::number(stale)},
        {{}, {}},
        {QStringLiteral("engine"), srTr("srMenuEngine") + QStringLiteral(": ") + srCardEngineName().value() +
                                       QStringLiteral(" — ") + srTr("srMenuEngineChange")},
    };
}

// Turns a menu value into the cards to run and a name for that scope. No value at all means the
// name is unknown; a known scope without matching cards gives an empty list instead.
std::optional<std::pair<QList<SrCell>, QString>> ScriptureResearchPage::_cardMenuPick(const QString& value) const {
    QList<SrCell> cards;
    QString scope;
    if (value == QLatin1String("cell")) {
        if (const SrCell* cur = _curCell ? cellOfUid(*_curCell) : nullptr) {
            cards << *cur;
            scope = QStringLiteral("§") + cur->num;
        }
    } else if (value == QLatin1String("ch")) {
        // Without a filter every cell matches, so this gives the same cards as "book", under the
        // name for all chapters.
        for (const SrCell& c : _cells)
            if (!_chFilter || c.ch == *_chFilter) cards << c;
        scope = _chFilter ? _chLabel(*_chFilter) : srTr("srScopeAllChapters");
    } else if (value == QLatin1String("book")) {
        cards = _cells;
        scope = srTr("srScopeBook");
    } else if (value == QLatin1String("stale")) {
        for (const SrCell& c : _cells)
            if (srCardStale(c)) cards << c;
        scope = srTr("srScopeStale");
    } else {
        return std::nullopt;
    }
    return std::pair{cards, scope};
}

// Runs the chosen entry. The value is taken by value, since the menu action it came from is
// deleted when the menu is next filled.
QCoro::Task<> ScriptureResearchPage::_cardMenuRun(QString value) {
    QPointer<ScriptureResearchPage> self(this);
    // Handled before _cardMenuPick, which does not know this value and would end the run without
    // doing anything.
    if (value == QLatin1String("engine")) {
        QCoro::Task<bool> picking = srPickEngine(this);
        co_await picking;
        co_return;
    }
    const auto pick = _cardMenuPick(value);
    if (!pick) co_return;
    // The label function may be called late in a long batch, so it checks the page each time and
    // falls back to the bare code once the page is gone.
    QCoro::Task<> running = srCardRunBatch(this, pick->first, _srBookTitle(),
                                           [self](const QString& code) { return self ? self->_chLabel(code) : code; },
                                           pick->second);
    co_await running;
}

// Builds the button with its menu. The menu belongs to the button, and its entries are made when
// it opens, not here.
QToolButton* ScriptureResearchPage::_cardMenu(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("srCardMenu"));
    button->setText(QStringLiteral("↻ ") + srTr("srCardMenu") + QStringLiteral(" ▾"));
    button->setToolTip(srTr("srCardMenuTip"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, kToolTeal);
    button->setPalette(pal);
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("srCardMenuList"));
    QPointer<ScriptureResearchPage> self(this);
    // Built at each opening: counts and the engine name are those of the moment.
    connect(menu, &QMenu::aboutToShow, menu, [self, menu] {
        // Removes the entries of the last opening first, or they would be listed twice. If the
        // page is gone the menu stays empty.
        menu->clear();
        if (!self) return;
        for (const SrCardMenuEntry& e : self->_cardMenuEntries()) {
            if (e.value.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(e.text);
            // The value travels in the action's data, so the handler below does not depend on the
            // translated text or on the position in the menu.
            a->setData(e.value);
            a->setEnabled(e.enabled);
        }
    });
    connect(menu, &QMenu::triggered, this, [self](QAction* a) {
        if (self) runLogged(QStringLiteral("sr.cardMenu"), self->_cardMenuRun(a->data().toString()));
    });
    // Opens the menu at the button's lower left corner, turned into screen coordinates as popup()
    // expects.
    connect(button, &QToolButton::clicked, button, [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

} // namespace zelvora
