/*
 * Shows the documents of one kind as a scrolling list and runs what can be done to them: open,
 * create, rename, delete with undo, move between folders, restore from the trash and back up
 * minutes. Most actions write to the repository and then call _load, which reads the heads again
 * and lets _retranslate and _showBody bring header and rows in line. Row widgets are built as the
 * scroll nears them, kept by document id and refilled for other documents where that is possible.
 * _selecting and _selected change how a row looks and what a tap on it does. Dialogs and sheets
 * are awaited, so the coroutines keep a guarded pointer and test it before they touch the screen
 * again.
 */
#include "ui/agenda/agenda_list_screen.h"

#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/agenda/minutes_store.h"
#include "services/agenda/writings_folder_service.h"
#include "services/backup/minutes_backup.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "services/sync/bridge/mw_bridge.h"
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_tall_sheet.h"
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/painted_rows_view.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/sheet_header.h"
#include "ui/common/swipe_action_row.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/import_progress.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/wqm_share.h"
#include "util/private_temp.h"
#include "util/debug_log.h"
#include "util/run_logged.h"
#include "util/state_error.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStaticText>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

namespace zelvora {

namespace {

const QColor kListTeal(0x1D, 0x60, 0x73);
const QColor kListRed(0xC6, 0x28, 0x28);
const QColor kListGreen(0x1B, 0x7A, 0x3E);
const QColor kListGrey(0x6B, 0x77, 0x7B);

QString listKey(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// A later setStyleSheet replaces the sheet set here as a whole, so it has to repeat the colour:
// _retranslate does so with a padding for the window's width, and the trash sheet does so to make
// its purge button red.
QToolButton* listHeaderButton(const QString& name, const QString& glyph, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setText(glyph);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 2px 6px; } QToolButton:disabled { color: #B0B8BA; }")
                         .arg(kListTeal.name()));
    return b;
}

// A kind not named here, minutes among them, falls through to the ticked box.
QString kindGlyph(const QString& kind) {
    if (kind == QLatin1String("agenda")) return QStringLiteral("\U0001F4E5");
    if (kind == QLatin1String("memo")) return QStringLiteral("\U0001F5D2");
    if (kind == QLatin1String("writing")) return QStringLiteral("\U0001F4DD");
    return QStringLiteral("\u2611");
}

// The type is tested before the value is taken: a missing "done", or one stored as a number or a
// string, counts as not done instead of throwing.
bool minutesEntryDone(const MinutesStore::Json& entry) {
    const auto it = entry.find("done");
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// The column of a bottom sheet with a drag handle at its top.
QVBoxLayout* listHandleColumn(QWidget* content, int margin) {
    // The layout installs itself on the content here, so a caller must not give the content
    // another one. What the caller adds lands below the handle.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, 8, margin, margin);
    auto* handle = new QFrame(content);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #C8CDCF; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    return column;
}

// Row parts take their colour from the palette: a style sheet per widget costs more than the row.
template <typename W> W* listInk(W* w, const QColor& colour) {
    // Both roles are set so that one helper serves labels, which draw with WindowText, and tool
    // buttons, which draw with ButtonText.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
    return w;
}

QToolButton* listRowButton(const QString& name, const QString& glyph, const QColor& colour, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setText(glyph);
    b->setCursor(Qt::PointingHandCursor);
    return listInk(b, colour);
}

// "a/b/c" gives "c", and a path without a slash comes back whole.
QString lastSegment(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// A document or folder row: a tap, a long press, and labels that let the pointer through.
class AgendaRowCard : public QAbstractButton {
  public:
    // The fixed vertical policy keeps a row at the height its layout asks for, so a short list
    // leaves its spare room to the stretch at the end of the column instead of to the rows.
    explicit AgendaRowCard(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The button answers with the size of the layout put on it; the constants serve just until
    // there is a layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(100, 40); }
    // Read at paint time. Setting it does not repaint the card, so whoever changes it calls
    // update(), as _fillDocCard does.
    bool selected = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fill = palette().color(QPalette::Base);
        // The selected fill wins over the pressed one, so a ticked row does not darken while it is
        // held.
        if (selected) fill = QColor(0xE3, 0xF0, 0xF3);
        else if (isDown()) fill = fill.darker(104);
        paintCard(p, QRectF(rect()), 14, fill, QColor(0xE0, 0xE4, 0xE5), 1);
    }
};

// Clicks pass through to the card beneath, so a press on a text counts as a press on the row.
// Plain text format shows a title such as "<b>x</b>" as it was typed, not as markup.
QLabel* passLabel(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Holds its whole text and draws it cut with "…" to its lines at the width it has. Eliding into the
// label's text at each resize changed its size hint, and each change laid out the whole list again;
// here a resize changes nothing but the picture, and the height for a width is kept once measured.
class ElidedLabel : public QLabel {
  public:
    // The ignored horizontal policy lets the layout alone decide the width: a long text cannot
    // widen the row, it is cut to the room it gets.
    ElidedLabel(const QString& text, int lines, QWidget* parent) : QLabel(text, parent), _lines(lines) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // A new text drops the heights measured for the old one, and its lines as drawn.
    void setWhole(const QString& text) {
        // A refill with the same text ends here, so the heights and shaped lines already worked
        // out are kept.
        if (text == this->text()) return;
        _heights.clear();
        _drawn.reset();
        setText(text);
    }
    // A one-line label has the same height at any width, so the layout is spared the height
    // questions.
    bool hasHeightForWidth() const override { return _lines > 1; }
    int heightForWidth(int width) const override {
        // The answers are kept by width, since a layout asks for the same width again and again.
        // At eight widths the table is emptied, so that dragging the window's edge does not make
        // it grow without end. A font height of 16 and a line count of 2 give 32.
        if (const auto it = _heights.constFind(width); it != _heights.constEnd()) return *it;
        if (_heights.size() >= 8) _heights.clear();
        const int h = QFontMetrics(font()).height() * wrappedLineCount(text(), font(), std::max(1, width), _lines);
        _heights.insert(width, h);
        return h;
    }
    // The width hint is eight average characters whatever the text is, so a new text does not
    // change the width the label asks of its row.
    QSize sizeHint() const override { return {QFontMetrics(font()).averageCharWidth() * 8, QFontMetrics(font()).height()}; }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

  protected:
    // Each frame of a scroll paints every row in view again: the lines are wrapped, cut and shaped
    // once for the width, not at each paint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QRectF box(contentsRect());
        // The text is compared as well as the width, because a plain setText on the label does not
        // pass through setWhole and leaves _drawn as it was. A change of font is not seen here;
        // changeEvent drops the lines for that.
        if (!_drawn || _drawn->width != box.width() || _drawn->text != text()) _drawn = drawnLines(box.width());
        const qreal height = QFontMetricsF(font()).height();
        for (qsizetype i = 0; i < _drawn->lines.size(); ++i) {
            const DrawnLine& line = _drawn->lines[i];
            const QPointF at(box.left(), box.top() + qreal(i) * height);
            // A shaped line is drawn as prepared. The others go through a single-line draw in a
            // box one line high, which keeps a break or a tab inside the text from spilling onto
            // the next line.
            if (line.shaped) p.drawStaticText(at, *line.shaped);
            else p.drawText(QRectF(at, QSizeF(box.width(), height)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        }
    }
    // Heights and shaped lines were measured with the old font and would be wrong for the new one.
    // The base class still gets the event, for its own handling of the change.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange) {
            _heights.clear();
            _drawn.reset();
        }
        QLabel::changeEvent(e);
    }

  private:
    struct DrawnLine {
        QString text;
        // Shaped once; none for a line that a single-line draw would change (its breaks, tabs and
        // control characters), which is drawn as such each time.
        std::optional<QStaticText> shaped;
    };
    struct Drawn {
        qreal width = 0;
        QString text;
        QList<DrawnLine> lines;
    };
    Drawn drawnLines(qreal width) const {
        Drawn drawn{width, text(), {}};
        for (QString& part : elidedLines(text(), font(), width, _lines)) {
            DrawnLine line{std::move(part), std::nullopt};
            // One control character, DEL, C1 character or Unicode line or paragraph separator is
            // enough to leave the line unshaped. "a\tb" holds 0x09, which is below 0x20, so it has
            // no static text and paintEvent uses drawText for it.
            const bool plain = std::none_of(line.text.cbegin(), line.text.cend(), [](QChar c) {
                return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c == QChar::LineSeparator ||
                       c == QChar::ParagraphSeparator;
            });
            if (plain) {
                // Prepared with the label's own font and no transform, which is what paintEvent
                // draws with; a different font on the painter would make Qt lay the text out
                // again.
                QStaticText& shaped = line.shaped.emplace(line.text);
                shaped.setTextFormat(Qt::PlainText);
                shaped.setPerformanceHint(QStaticText::AggressiveCaching);
                shaped.prepare(QTransform(), font());
            }
            drawn.lines << std::move(line);
        }
        return drawn;
    }

    int _lines;
    // Mutable because heightForWidth is const and still stores what it measured.
    mutable QHash<int, int> _heights;
    std::optional<Drawn> _drawn;
};

// A document's row: its parts are built once and filled for a document, so that the row of a
// document that left the shown ones can show the one that came in as a new row would.
class AgendaDocCard : public AgendaRowCard {
  public:
    // What the row's actions act on; read when they fire, as a refill changes it.
    AgendaDocHead head;
    QLabel* lead = nullptr;
    ElidedLabel* title = nullptr;
    QHBoxLayout* second = nullptr;
    // Null while the document shown is not a completed one. _fillDocCard makes and deletes the
    // badge, and likewise the preview, as the documents in the row change.
    QLabel* badge = nullptr;
    // A card has either this or `when`, chosen once in _docRow by the kind of the list: minutes
    // get the meeting line, the other kinds the time of the last change. _fillDocCard tells the
    // two sorts of row apart by this pointer.
    ElidedLabel* meeting = nullptr;
    QLabel* when = nullptr;
    QVBoxLayout* texts = nullptr;
    ElidedLabel* preview = nullptr;
    // Stays null in lists without folders, so it is tested before use.
    QToolButton* move = nullptr;
    QToolButton* del = nullptr;
};

// A part added to a row already on screen is shown with it, as the parts of a new row are.
template <typename W> W* shownAsCard(W* w, QWidget* card) {
    // A card not yet visible needs nothing here: Qt shows its children when the card itself is
    // shown.
    if (card->isVisible()) w->show();
    return w;
}

} // namespace

// The frame comes first, since the slots connected next and _load all write to its widgets. _load
// comes last, because for minutes the order of the list depends on the store loaded just before
// it.
AgendaListScreen::AgendaListScreen(QString kind, QWidget* parent) : QWidget(parent), _kind(std::move(kind)) {
    setObjectName(QStringLiteral("agendaListScreen"));
    setFocusPolicy(Qt::StrongFocus);
    _buildFrame();
    _localeSubscription = connect(&l10n(), &L10nService::changed, this, [this] {
        _retranslate();
        _showBody();
    });
    if (_kind == QLatin1String("minutes")) {
        _minutesSubscription = connect(&MinutesStore::instance(), &MinutesStore::changed, this, [this] { _minutesChanged(); });
        runLogged(QStringLiteral("minutes store load"), [] { MinutesStore::instance().load(); });
        runLogged(QStringLiteral("minutes auto backup"), MinutesBackup::autoIfDue());
    }
    _load();
}

// The connections have this object as their context, so Qt would end them by itself, but not
// before the members of this class are gone. Cutting them here keeps a signal from reaching a
// half-destroyed screen. For other kinds than minutes the first connection was never made, and
// disconnecting it does nothing.
AgendaListScreen::~AgendaListScreen() {
    disconnect(_minutesSubscription);
    disconnect(_localeSubscription);
}

TimedSnackBar* AgendaListScreen::undoBar() const {
    return _undoBar;
}

// ---- state --------------------------------------------------------------------------------

void AgendaListScreen::_load() {
    // Everything is read into locals first, and the members are replaced once the whole read has
    // gone through. A failure thus leaves folders and shown rows as they were, and the heads are
    // put back in the catch.
    QList<AgendaDocHead> fresh;
    QList<AgendaDocHead> folders;
    // The list in hand gives the new one its unchanged texts. Minutes are held in an order of their
    // own, not the one they are read in. The shown list of other kinds but writings is the same
    // list and lets go of it first: giving from a shared list would copy it whole.
    const bool give = _kind != QLatin1String("minutes");
    QList<AgendaDocHead> known;
    if (give) {
        // From here to the end of the read _all is empty and `known` holds the old list. Every way
        // out has to fill _all again, which the catch does for the failing one.
        known = std::exchange(_all, {});
        if (!_mw()) _docs = {};
    }
    bool read = false;
    try {
        AgendaDocRepository& repo = AgendaDocRepository::instance();
        fresh = give ? repo.headsByKind(_kind, &known, &_allBytes) : repo.headsByKind(_kind);
        // Tells the catch which list is whole. If the heads fail, `known` goes back into _all. If
        // the folders fail after the heads were read, `known` has already given its texts away and
        // the fresh list takes its place.
        read = true;
        _sortMinutes(fresh);
        if (_mw()) folders = repo.headsByKind(QStringLiteral("writing_dir"));
    } catch (const std::exception& e) {
        // The first load that fails leaves the progress indicator; later ones the list in hand
        // (or the one just read, which took the texts of the one in hand).
        debugLog(QStringLiteral("[WQM-LIST] load FAIL kind=%1: %2").arg(_kind, QString::fromUtf8(e.what())));
        if (give) {
            _all = read ? std::move(fresh) : std::move(known);
            if (!_mw()) _docs = _all;
        }
        return;
    }
    _all = fresh;
    _dirs = folders;
    // The stored bodies read for the old rows may be out of date, so they go. _readShown reads
    // them again for the rows that are shown, and _placeDocRow compares them to see which rows
    // have changed.
    _shownDocs.clear();
    if (_mw()) {
        _docs.clear();
        // Just the documents whose own folder is the open one are listed. Those further down are
        // seen through the count on their folder's row.
        for (const AgendaDocHead& d : std::as_const(_all))
            if (MwBridge::folderOf(_relOf(d)) == _dir) _docs << d;
    } else {
        _docs = _all;
    }
    _loading = false;
    _retranslate();
    _showBody();
    Q_EMIT loaded();
}

// Puts open minutes before completed ones, and within each group the latest meeting first. An open
// meeting of last month thus stands above a completed one of yesterday.
void AgendaListScreen::_sortMinutes(QList<AgendaDocHead>& list) const {
    if (_kind != QLatin1String("minutes")) return;
    const MinutesStore& store = MinutesStore::instance();
    struct Key {
        bool done;
        QDateTime at;
    };
    // The keys are worked out once per document, because the comparison runs many times for each
    // and would otherwise look up the store entry and parse its time at every call.
    QHash<QString, Key> keys;
    keys.reserve(list.size());
    for (const AgendaDocHead& d : std::as_const(list)) {
        const MinutesStore::Json entry = store.of(d.id);
        QDateTime at;
        if (const auto it = entry.find("at"); it != entry.end())
            at = QDateTime::fromString(MinutesStore::textOf(*it).trimmed(), Qt::ISODateWithMs);
        // Minutes without a meeting time, or with one that cannot be parsed, are placed by their
        // last change.
        if (!at.isValid()) at = d.updatedAt();
        keys.insert(d.id, {minutesEntryDone(entry), at});
    }
    // Stable, so minutes with equal keys keep the order they were read in and do not swap places
    // from one sort to the next. Each id already has its key, so the lookups by [] insert nothing
    // and the two references stay valid side by side.
    std::stable_sort(list.begin(), list.end(), [&keys](const AgendaDocHead& a, const AgendaDocHead& b) {
        const Key& ka = keys[a.id];
        const Key& kb = keys[b.id];
        if (ka.done != kb.done) return !ka.done;
        return ka.at > kb.at;
    });
}

// A change in the store alters order, badge and meeting line but not the documents, so the list in
// hand is sorted again without a read. _rowState carries the badge and the line, which is how
// _showBody finds the rows to refill.
void AgendaListScreen::_minutesChanged() {
    _sortMinutes(_docs);
    _showBody();
}

// Folders are records of their own whose id is "mwd:" and the path: "mwd:a/b" stands for "a/b".
// Just the direct children of the open folder are returned, each path once and sorted without
// regard to case. An id with nothing after the prefix is skipped.
QStringList AgendaListScreen::_subDirs() const {
    QStringList out;
    for (const AgendaDocHead& d : _dirs) {
        if (!d.id.startsWith(QLatin1String("mwd:"))) continue;
        const QString path = d.id.mid(4);
        if (!path.isEmpty() && MwBridge::folderOf(path) == _dir && !out.contains(path)) out << path;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return out;
}

QString AgendaListScreen::_relOf(const AgendaDocHead& doc) {
    return MwBridge::relOf(doc.id, doc.title);
}

// Counts the documents at any depth below the folder. The slash in the prefix keeps neighbours
// apart: for "a" the document "a/x" counts and "ab/x" does not.
int AgendaListScreen::_countIn(const QString& path) const {
    const QString prefix = path + QLatin1Char('/');
    return int(std::count_if(_all.begin(), _all.end(), [&](const AgendaDocHead& d) { return _relOf(d).startsWith(prefix); }));
}

void AgendaListScreen::_goDir(const QString& path) {
    _dir = path;
    _load();
}

// Shows the meeting time, or the day of the last change where the entry gives none, and adds the
// number after a dot if there is one. The result is part of _rowState, so a change in either
// refills the row.
QString AgendaListScreen::_minutesLine(const AgendaDocHead& doc) const {
    const MinutesStore::Json entry = MinutesStore::instance().of(doc.id);
    const auto at = entry.find("at");
    QString when = minutesWhen(at == entry.end() ? QString() : MinutesStore::textOf(*at));
    if (when.isEmpty()) when = doc.updatedAt().toString(QStringLiteral("yyyy-MM-dd"));
    const auto no = entry.find("no");
    const QString number = no == entry.end() ? QString() : MinutesStore::textOf(*no);
    return number.isEmpty() ? when : when + QStringLiteral("  \u00B7  ") + number;
}

bool AgendaListScreen::_minutesDone(const AgendaDocHead& doc) const {
    return minutesEntryDone(MinutesStore::instance().of(doc.id));
}

// The pointer leads into _docs and holds until that list next changes, so it must not be kept
// across a _load or a wait. Null means the id is not shown.
const AgendaDocHead* AgendaListScreen::_find(const QString& id) const {
    for (const AgendaDocHead& d : _docs)
        if (d.id == id) return &d;
    return nullptr;
}

// ---- taps -----------------------------------------------------------------------------------

void AgendaListScreen::tapDoc(const QString& id) {
    // Outside selection a tap opens the document; during selection it ticks or unticks it.
    if (!_selecting) {
        if (!_find(id)) return;
        // The editor gets the document as stored now, not as it was when the row was built.
        std::optional<AgendaDoc> doc;
        try {
            doc = AgendaDocRepository::instance().byId(id);
        } catch (const std::exception& e) {
            _fail(e);
            return;
        }
        // The task starts running at the call and goes on after its handle is dropped. If the
        // document is no longer stored, the list is out of date and is read again instead.
        if (doc) (void)_openDoc(std::move(*doc));
        else _load();
        return;
    }
    if (_selected.contains(id)) {
        _selected.removeAll(id);
        // Unticking the last document ends the selection, so the next tap opens a document again.
        if (_selected.isEmpty()) _selecting = false;
    } else {
        _selected << id;
    }
    _retranslate();
    _showBody();
}

void AgendaListScreen::longPressDoc(const QString& id) {
    _selecting = true;
    // A long press on a row already ticked leaves it ticked; an id must stand in _selected once,
    // as toggleSelectAll compares the number of ids with the number of documents.
    if (!_selected.contains(id)) _selected << id;
    _retranslate();
    _showBody();
}

void AgendaListScreen::toggleSelectAll() {
    // A part selection grows to the whole list before it is cleared: with 2 of 5 ticked the first
    // press gives 5, the second none.
    if (_selecting && _selected.size() == _docs.size()) {
        _selecting = false;
        _selected.clear();
    } else {
        _selecting = true;
        _selected.clear();
        for (const AgendaDocHead& d : std::as_const(_docs)) _selected << d.id;
    }
    _retranslate();
    _showBody();
}

void AgendaListScreen::back() {
    // Inside a folder, back goes to the folder around it. The screen is left just from the top
    // folder, or from a list without folders.
    if (_mw() && !_dir.isEmpty()) {
        _goDir(MwBridge::folderOf(_dir));
        return;
    }
    _leave();
}

void AgendaListScreen::_leave() {
    // When an overlay shows the list, closing that overlay is the whole way out and the navigator
    // is not touched.
    if (ModalOverlay::finishFrom(this, {})) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    // The pop takes off whatever page is on top, so it is made just when that page is the one
    // holding this list, and not when it is the home page.
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
}

void AgendaListScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        back();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AgendaListScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The add button floats over the list and belongs to no layout, so it is placed here by hand,
    // 20 px from the corner. In a screen of 400 by 600 the button of 56 px goes to (324, 524).
    // Raising it keeps it above the rows.
    if (_addButton) {
        _addButton->adjustSize();
        _addButton->move(width() - _addButton->width() - 20, height() - _addButton->height() - 20);
        _addButton->raise();
    }
    // The title is cut to the width it has, and the button sizes depend on the width of the
    // window, so both are worked out again.
    _retranslate();
}

// One way out for a failed action: the log, the bar and the signal get the same message. It uses
// the screen itself, so coroutines test their guarded pointer before calling it after a wait.
void AgendaListScreen::_fail(const std::exception& e) {
    const QString message = SnackBarHost::messageFor(e);
    debugLog(QStringLiteral("[WQM-LIST] action FAIL kind=%1: %2").arg(_kind, message));
    SnackBarHost::showError(this, e);
    Q_EMIT failed(message);
}

// ---- documents ------------------------------------------------------------------------------

QCoro::Task<> AgendaListScreen::_openDoc(AgendaDoc doc) {
    QPointer<AgendaListScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    // A list that sits in no navigator falls back to the current desk navigator. With neither,
    // nothing is opened.
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    auto* editor = new AgendaEditorScreen(std::move(doc));
    PlainScreenPage::applyPageTheme(editor);
    auto pushed = nav->push(editor);
    co_await pushed;
    // The list is read again after the wait, so that title, time and preview show what the editor
    // has saved.
    if (self) self->_load();
}

QCoro::Task<> AgendaListScreen::_newDoc() {
    QPointer<AgendaListScreen> self(this);
    try {
        if (_kind == QLatin1String("minutes")) {
            MinutesStore::instance().load();
            NewMinutesArgs args;
            QSet<QString> ids;
            // The dialog is given the ids of the minutes that still exist as documents, taken from
            // the list last loaded.
            for (const AgendaDocHead& d : std::as_const(_all)) ids.insert(d.id);
            args.existingIds = ids;
            auto asked = showNewMinutesDialog(this, std::move(args));
            const std::optional<QMap<QString, QString>> answer = co_await asked;
            if (!self || !answer) co_return;
            const AgendaDoc doc = AgendaDoc::make(_kind, _kindPrefix(_kind) + answer->value(QStringLiteral("title")));
            // The document is written before its store entry: if this throws, no entry is left
            // behind that belongs to no document.
            AgendaDocRepository::instance().upsert(doc);
            MinutesStore::Json entry = MinutesStore::Json::object();
            // All five keys are written even when the dialog left a field out, which then is
            // stored as an empty text. _minutesLine and _sortMinutes read "at" and "no" from here
            // and treat empty ones as not given.
            for (const char* k : {"titleEn", "author", "at", "no", "inst"})
                entry[k] = answer->value(QString::fromLatin1(k)).toStdString();
            MinutesStore::instance().set(doc.id, entry);
            const QString author = answer->value(QStringLiteral("author"));
            // An empty author leaves the remembered one in the preferences as it was.
            if (!author.isEmpty())
                runLogged(QStringLiteral("minutes author"), [&] { Preferences::instance().setString(QStringLiteral("minutes_author"), author); });
            auto opened = _openDoc(doc);
            co_await opened;
            co_return;
        }
        // The title is the prefix of the kind and today's month and day, so the fourth of March
        // ends in "0304". In the writings the id is made from the open folder too, which is what
        // puts the new document there.
        const QString title = _kindPrefix(_kind) + QDate::currentDate().toString(QStringLiteral("MMdd"));
        const QString id = _mw() ? WritingsFolderService::newDocId(_dir, title) : QString();
        const AgendaDoc doc = AgendaDoc::make(_kind, title, id);
        AgendaDocRepository::instance().upsert(doc);
        auto opened = _openDoc(doc);
        co_await opened;
    } catch (const std::exception& e) {
        // The failure may arrive after a wait during which the screen went, and then there is
        // nobody to tell.
        if (self) _fail(e);
    }
}

QCoro::Task<> AgendaListScreen::_renameDoc(AgendaDocHead doc) {
    QPointer<AgendaListScreen> self(this);
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaListRename"), listKey("wqmRename"), {}, doc.title,
                                      listKey("wqmCancel"), listKey("wqmSave"), kListTeal, {}, {}, false);
    const QVariant answer = co_await asked;
    // An invalid answer means the dialog was dismissed, which is not the same as an empty text;
    // both leave the title alone.
    if (!self || !answer.isValid()) co_return;
    QString title = answer.toString().trimmed();
    if (title.isEmpty()) co_return;
    // The prefix marks the kind and is put back if the user took it off. A title that still begins
    // with it is not given a second one.
    const QString prefix = _kindPrefix(_kind);
    if (!title.startsWith(prefix)) title = prefix + title;
    try {
        // The bodies as stored now: the list holds none, and a copy kept since the load may be old.
        AgendaDocRepository& repo = AgendaDocRepository::instance();
        // If the document has gone from the store in the meantime, nothing is written, and the
        // load below takes its row away.
        if (const std::optional<AgendaDoc> stored = repo.byId(doc.id)) repo.upsert(stored->copyWith(title));
    } catch (const std::exception& e) {
        _fail(e);
    }
    _load();
}

QCoro::Task<> AgendaListScreen::_delete(AgendaDocHead doc) {
    QPointer<AgendaListScreen> self(this);
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaListDelete"), listKey("wqmDeleteQ"), agendaDisplayTitle(doc.title),
                                      std::nullopt, listKey("wqmCancel"), listKey("wqmDelete"), kListRed);
    const QVariant answer = co_await asked;
    if (!self || !answer.isValid()) co_return;
    // The question is all that sets this apart from a swipe: the swipe goes straight to
    // _swipeDelete and relies on the undo bar.
    auto removed = _swipeDelete(std::move(doc));
    co_await removed;
}

QCoro::Task<> AgendaListScreen::_swipeDelete(AgendaDocHead doc) {
    try {
        // remove() puts the document in the trash, where restore() can fetch it back. If it
        // throws, the list has not changed, so neither the load nor the undo bar follows.
        AgendaDocRepository::instance().remove(doc.id);
    } catch (const std::exception& e) {
        _fail(e);
        co_return;
    }
    _load();
    _undoSnack({doc.id});
}

QCoro::Task<> AgendaListScreen::_deleteSelected() {
    QPointer<AgendaListScreen> self(this);
    // Copied before the question is shown, so the number in the question and the documents removed
    // are the same even if ticks change meanwhile.
    const QStringList ids = _selected;
    if (ids.isEmpty()) co_return;
    QString text = listKey("wqmDeleteNQ");
    text.replace(QStringLiteral("{n}"), QString::number(ids.size()));
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaListDeleteSelected"), listKey("wqmDeleteQ"), text,
                                      std::nullopt, listKey("wqmCancel"), listKey("wqmDelete"), kListRed);
    const QVariant answer = co_await asked;
    if (!self || !answer.isValid()) co_return;
    // Holds the ids that really were removed, for the undo bar. If the third of five throws, it
    // has two, the other three stay in the list, and an undo brings back just those two.
    QStringList done;
    try {
        for (const QString& id : ids) {
            AgendaDocRepository::instance().remove(id);
            done << id;
        }
    } catch (const std::exception& e) {
        _fail(e);
    }
    // The selection ends after a failure too, as part of what was ticked may be gone.
    _selecting = false;
    _selected.clear();
    _load();
    _undoSnack(done);
}

void AgendaListScreen::_undoSnack(QStringList ids) {
    // Nothing removed means nothing to undo, and a screen that is covered or closed shows no bar.
    if (ids.isEmpty() || !isVisible()) return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(kUndoSeconds);
    QPointer<AgendaListScreen> self(this);
    // The ids are copied into the action and the screen is held by a guarded pointer, because the
    // button can be pressed any time while the bar stands, after other loads or after the screen
    // has gone. The list is read again even if a restore fails, since the ids before it are back
    // already.
    options.action = SnackBarAction{listKey("commonUndo"), [self, ids] {
                                        if (!self) return;
                                        try {
                                            for (const QString& id : ids) AgendaDocRepository::instance().restore(id);
                                        } catch (const std::exception& e) {
                                            self->_fail(e);
                                        }
                                        self->_load();
                                    }};
    _undoBar = TimedSnackBar::showIn(this, listKey("trashMovedToTrash"), options);
}

// ---- folders --------------------------------------------------------------------------------

QCoro::Task<> AgendaListScreen::_newFolder() {
    QPointer<AgendaListScreen> self(this);
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("agendaListNewFolder"), listKey("wqmNewFolder"), {}, QString(),
                                      listKey("wqmCancel"), listKey("wqmNewFolder"), kListTeal, {}, listKey("wqmFolderName"));
    const QVariant answer = co_await asked;
    if (!self || !answer.isValid()) co_return;
    const QString name = answer.toString().trimmed();
    if (name.isEmpty()) co_return;
    try {
        // The folder is made inside the open one. The load below follows a failure as well, so the
        // list shows what is really stored.
        WritingsFolderService::createFolder(_dir, name);
    } catch (const std::exception& e) {
        _fail(e);
    }
    _load();
}

QCoro::Task<> AgendaListScreen::_moveToFolder(AgendaDocHead doc) {
    QPointer<AgendaListScreen> self(this);
    QStringList paths;
    for (const AgendaDocHead& d : std::as_const(_dirs))
        if (d.id.startsWith(QLatin1String("mwd:"))) paths << d.id.mid(4);
    // A plain sort puts a parent ahead of what lies below it, since "a" is a prefix of "a/b". The
    // indentation of the rows reads as a tree because of that.
    std::sort(paths.begin(), paths.end());
    const QString here = MwBridge::folderOf(_relOf(doc));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("agendaMoveSheet"));
    QVBoxLayout* column = listHandleColumn(content, 12);
    // The path of a row is the answer of the sheet. "a/b/c" has two slashes, so its indent is 36
    // and its left padding 44 px. The folder the document is in now stays in the list but is
    // disabled, as a move to it would change nothing.
    const auto addRow = [&](const QString& path, const QString& label, int indent, bool enabled) {
        auto* b = new QPushButton(QStringLiteral("\U0001F4C1  ") + label, content);
        b->setObjectName(QStringLiteral("agendaMoveTo:") + path);
        b->setEnabled(enabled);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 8px 8px %1px; }").arg(8 + indent));
        QObject::connect(b, &QPushButton::clicked, content, [b, path] { ModalOverlay::finishFrom(b, path); });
        column->addWidget(b);
    };
    addRow(QString(), listKey("myWritingsTitle"), 0, !here.isEmpty());
    for (const QString& p : std::as_const(paths)) addRow(p, lastSegment(p), 18 * int(p.count(QLatin1Char('/'))), p != here);
    column->addStretch(1);
    auto sheet = BottomSheet::open(this, content);
    const QVariant chosen = co_await sheet;
    // The top folder answers with an empty path, which is still a valid value; the test is for
    // validity, so that choice is not taken for a dismissed sheet.
    if (!self || !chosen.isValid()) co_return;
    try {
        WritingsFolderService::moveDoc(doc.id, chosen.toString());
    } catch (const std::exception& e) {
        _fail(e);
    }
    _load();
}

// ---- trash ----------------------------------------------------------------------------------

QCoro::Task<> AgendaListScreen::_openTrash() {
    QPointer<AgendaListScreen> self(this);
    // The first read is made before the sheet is built, so a trash that cannot be read gives an
    // error and no empty sheet.
    QList<AgendaDoc> trashed;
    try {
        trashed = AgendaDocRepository::instance().trashByKind(_kind);
    } catch (const std::exception& e) {
        _fail(e);
        co_return;
    }
    const AgendaTallSheet frame = AgendaTallSheet::make(this, QStringLiteral("agendaTrashSheet"), listKey("trashFolderName"), true);
    frame.header->addIcon(IconPainter::icon(IconFamily::line, QStringLiteral("delete"), kListGrey, 20).pixmap(20, 20));
    QWidget* content = frame.content;
    QScrollArea* scroll = frame.body;

    // Refills the sheet from the list given; each action reloads it from the trash.
    auto fill = std::make_shared<std::function<void(const QList<AgendaDoc>&)>>();
    // The filler calls this, and this calls the filler, so they share it through a pointer. It is
    // emptied once the sheet has closed, and a click arriving after that finds nothing to run.
    const auto reloadTrash = [self, fill] {
        if (!self) return;
        try {
            if (*fill) (*fill)(AgendaDocRepository::instance().trashByKind(self->_kind));
        } catch (const std::exception& e) {
            self->_fail(e);
        }
    };
    *fill = [scroll, self, reloadTrash](const QList<AgendaDoc>& list) {
        auto* inner = new QWidget;
        inner->setObjectName(QStringLiteral("agendaTrashRows"));
        auto* rows = new QVBoxLayout(inner);
        rows->setContentsMargins(12, 8, 12, 8);
        // The stretch here and the one at the end of the filler hold the notice in the middle of
        // the sheet.
        if (list.isEmpty()) {
            rows->addStretch(1);
            auto* none = new QLabel(listKey("wqmTrashEmpty"), inner);
            none->setObjectName(QStringLiteral("agendaTrashEmpty"));
            none->setAlignment(Qt::AlignCenter);
            rows->addWidget(none);
        }
        for (const AgendaDoc& d : list) {
            auto* row = new QWidget(inner);
            row->setObjectName(QStringLiteral("agendaTrashRow:") + d.id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 2, 4, 2);
            line->addWidget(new QLabel(QStringLiteral("\U0001F4C4"), row));
            auto* title = new ElidedLabel(agendaDisplayTitle(d.title), 1, row);
            line->addWidget(title, 1);
            auto* restore = new QPushButton(QStringLiteral("\u21BA ") + listKey("trashRestore"), row);
            restore->setObjectName(QStringLiteral("agendaTrashRestore"));
            restore->setFlat(true);
            auto* purge = listHeaderButton(QStringLiteral("agendaTrashPurge"), QStringLiteral("\U0001F5D1"), row);
            purge->setToolTip(listKey("commonDelete"));
            purge->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 2px 6px; }").arg(kListRed.name()));
            line->addWidget(restore);
            line->addWidget(purge);
            // The clicks come long after this list has gone, so they carry the id by value.
            const QString id = d.id;
            QObject::connect(restore, &QPushButton::clicked, scroll, [self, id, reloadTrash] {
                if (!self) return;
                try {
                    AgendaDocRepository::instance().restore(id);
                } catch (const std::exception& e) {
                    self->_fail(e);
                }
                // A restore changes two lists: the sheet loses the row here, and the screen behind
                // it gains the document through _load. A purge leaves the screen's list as it is,
                // so it refills just the sheet.
                reloadTrash();
                if (self) self->_load();
            });
            QObject::connect(purge, &QToolButton::clicked, scroll, [self, id, reloadTrash] {
                if (!self) return;
                try {
                    AgendaDocRepository::instance().purge(id);
                } catch (const std::exception& e) {
                    self->_fail(e);
                }
                reloadTrash();
            });
            rows->addWidget(row);
        }
        rows->addStretch(1);
        // The old rows go after this turn: the button whose click runs this is one of them.
        if (QWidget* old = scroll->takeWidget()) old->deleteLater();
        // setWidget deletes a widget still in its place at once, so the old rows had to be taken
        // out before this line.
        scroll->setWidget(inner);
    };
    (*fill)(trashed);
    auto sheet = BottomSheet::open(this, content);
    co_await sheet;
    // The filler holds itself through its captures' copy of reloadTrash: break the ring.
    *fill = nullptr;
}

// ---- minutes backup ---------------------------------------------------------------------------

QString AgendaListScreen::_analysisName(const QDateTime& at) {
    // Year first and minutes last, so the names sort in the order of their export.
    return QStringLiteral("Minutes_Analysis_") + at.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".zip");
}

// The sheet only picks: a button closes it with a short text, and that text is acted on after the
// wait. "now", "export" and "pick" stand alone, while "share:2" and "restore:2" carry the place of
// a backup in the list read here.
QCoro::Task<> AgendaListScreen::_minutesBackupSheet(QPointer<QWidget> anchor) {
    QPointer<AgendaListScreen> self(this);
    const auto t = [](const char* ko, const char* en) { return koOrE(ko, en); };
    const auto when = [](const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
    // Carries its own guard, so the messages after long waits can be sent without asking whether
    // the screen is still there.
    const auto snack = [self](const QString& text) {
        if (self) TimedSnackBar::showIn(self, text);
    };
    const bool ko = l10n().uiLanguage() == QLatin1String("ko");
    QList<MinutesBackupInfo> backups;
    try {
        // If the backups cannot be listed the sheet does not open at all, and the reason goes to
        // the log.
        backups = MinutesBackup::list();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[WQM-LIST] minutes backups unreadable: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }

    QWidget* surface = SnackBarHost::surfaceFor(this);
    auto* content = new QScrollArea;
    content->setObjectName(QStringLiteral("minutesBackupSheet"));
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    // At most three quarters of the surface the sheet lies on: with 800 px of height the content
    // stops at 600 and scrolls beyond that.
    content->setMaximumHeight(int((surface ? surface->height() : height()) * 0.75));
    auto* inner = new QWidget;
    QVBoxLayout* column = listHandleColumn(inner, 16);
    auto* heading = new QLabel(t("회의록 백업", "Minutes Backup"), inner);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* about = new QLabel(t("회의록만 따로 백업합니다(하루 한 번 자동, 최근 14개). 내보낸 파일은 zip — CSV(회의록·참석·결정 사항·태그별 결정·기구)와 JSON 이 들어 있어 엑셀·분석 도구로 바로 열 수 있습니다.",
                               "Backs up minutes only (automatically once a day, last 14 kept). The export is a zip with CSV files (minutes, attendance, decisions, decisions by tag, bodies) and JSON — open it directly in Excel or analysis tools."),
                             inner);
    about->setWordWrap(true);
    about->setStyleSheet(QStringLiteral("color: %1;").arg(kListGrey.name()));
    column->addWidget(about);
    const auto action = [&](const QString& name, const QString& glyph, const QString& title, const QString& second, const QString& result) {
        auto* b = new QPushButton(inner);
        b->setObjectName(name);
        b->setFlat(true);
        b->setText(glyph + QStringLiteral("  ") + title + (second.isEmpty() ? QString() : QStringLiteral("\n      ") + second));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 4px; }"));
        QObject::connect(b, &QPushButton::clicked, inner, [b, result] { ModalOverlay::finishFrom(b, result); });
        column->addWidget(b);
    };
    action(QStringLiteral("minutesBackupNow"), QStringLiteral("\U0001F4BE"), t("지금 백업", "Back up now"), {}, QStringLiteral("now"));
    action(QStringLiteral("minutesBackupExport"), QStringLiteral("\U0001F4CA"), t("분석용 내보내기 (zip · CSV)", "Export for analysis (zip · CSV)"), {},
           QStringLiteral("export"));
    action(QStringLiteral("minutesBackupPick"), QStringLiteral("\U0001F4C2"), t("백업 파일 불러오기", "Restore from backup file"),
           t("없는 회의록은 넣고, 같은 회의록은 더 최근 것으로", "Adds missing minutes; same minutes keep the newer one"), QStringLiteral("pick"));
    if (!backups.isEmpty()) {
        auto* rule = new QFrame(inner);
        rule->setFrameShape(QFrame::HLine);
        column->addWidget(rule);
        auto* recent = new QLabel(t("최근 백업", "Recent backups"), inner);
        recent->setObjectName(QStringLiteral("minutesBackupRecent"));
        recent->setFont(bold);
        column->addWidget(recent);
        // The index is what the buttons send back. `backups` is not changed after this and lives
        // as long as the coroutine, so the number still means the same file once the sheet has
        // closed.
        for (int i = 0; i < backups.size(); ++i) {
            auto* row = new QWidget(inner);
            row->setObjectName(QStringLiteral("minutesBackupRow:%1").arg(i));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 2, 4, 2);
            // Sizes are shown in units of 1024 bytes with one decimal: 2560 bytes read "2.5 KB".
            auto* texts = new QLabel(when(backups[i].modified) + QLatin1Char('\n') +
                                         QString::number(double(backups[i].size) / 1024.0, 'f', 1) + QStringLiteral(" KB"),
                                     row);
            line->addWidget(texts, 1);
            for (const auto& [name, glyph, tip, result] :
                 {std::tuple{QStringLiteral("minutesBackupShare"), QStringLiteral("\u21EA"), t("공유", "Share"), QStringLiteral("share:%1").arg(i)},
                  std::tuple{QStringLiteral("minutesBackupRestore"), QStringLiteral("\u21BA"), t("되살리기", "Restore"), QStringLiteral("restore:%1").arg(i)}}) {
                auto* b = listHeaderButton(name, glyph, row);
                b->setToolTip(tip);
                // The text is copied into the click, because the tuple it comes from ends with the
                // loop.
                QObject::connect(b, &QToolButton::clicked, row, [b, r = result] { ModalOverlay::finishFrom(b, r); });
                line->addWidget(b);
            }
            column->addWidget(row);
        }
    }
    content->setWidget(inner);
    auto sheet = BottomSheet::open(this, content);
    const QVariant chosen = co_await sheet;
    if (!self || !chosen.isValid()) co_return;
    const QString choice = chosen.toString();
    // Taken after the sheet has closed, when the button that opened it may be gone; the screen
    // stands in for it then.
    QWidget* shareFrom = anchor ? anchor.data() : static_cast<QWidget*>(this);

    // Restores a file into the documents and the store; anything that is no minutes backup says so.
    // The box is read and written on a worker in batches, with its progress and a way to stop.
    const auto doRestore = [self, snack, t, ko](QString path) -> QCoro::Task<> {
        // This lambda is a coroutine, and its captures live in doRestore, not in the running task.
        // The task must be awaited while doRestore exists, as both callers below do. The flag is
        // shared, so the stop button and the restore can each hold it as long as they need.
        auto cancel = std::make_shared<std::atomic_bool>(false);
        // The steps done and their total, written by onStep and read when the progress box
        // refreshes itself.
        auto seen = std::make_shared<std::pair<int, int>>(0, 0);
        QPointer<QProgressDialog> progress = showImportProgress(
            self, QStringLiteral("minutesRestoreProgress"), t("회의록 되살리기", "Restore minutes"),
            t("회의록을 되살리는 중…", "Restoring minutes…"), t("멈추기", "Stop"), 0, [cancel] { cancel->store(true); },
            [seen](QProgressDialog& box) {
                // Until the first step is reported the total is 0, and the box is left as it was
                // opened.
                if (seen->second <= 0) return;
                box.setMaximum(seen->second);
                box.setValue(seen->first);
            });
        const std::function<void(int, int)> onStep = [seen](int done, int total) { *seen = {done, total}; };
        try {
            auto restoring = MinutesBackup::restoreInBackground(path, onStep, cancel);
            const MinutesRestoreCounts c = co_await std::move(restoring);
            closeImportProgress(progress);
            // The store is loaded before the list, because the list takes the order and the lines
            // of its minutes from it. It is loaded even if this screen has gone, as other users
            // share it.
            MinutesStore::instance().load();
            if (self) self->_load();
            // A stopped restore reports its counts too, under words of its own, so the user can
            // see what was written up to then.
            if (c.cancelled)
                snack(ko ? QStringLiteral("되살리기를 멈췄습니다 — 새로 %1 · 고침 %2 · 그대로 %3").arg(c.added).arg(c.updated).arg(c.unchanged)
                         : l10n().tF(QStringLiteral("Restore stopped — new {0} · updated {1} · unchanged {2}"),
                                     {c.added, c.updated, c.unchanged}));
            else
                snack(ko ? QStringLiteral("되살림 — 새로 %1 · 고침 %2 · 그대로 %3").arg(c.added).arg(c.updated).arg(c.unchanged)
                         : l10n().tF(QStringLiteral("Restored — new {0} · updated {1} · unchanged {2}"), {c.added, c.updated, c.unchanged}));
        } catch (const std::exception& e) {
            // The failing path has to close the box as well, or it would stay over the screen. The
            // cause goes to the log, and the user gets one fixed message.
            closeImportProgress(progress);
            debugLog(QStringLiteral("[WQM-LIST] minutes restore FAIL: %1").arg(QString::fromUtf8(e.what())));
            snack(t("회의록 백업 파일이 아닙니다", "Not a minutes backup file"));
        }
        co_return;
    };
    try {
        if (choice == QLatin1String("now")) {
            const auto saved = MinutesBackup::saveNow();
            snack(ko ? QStringLiteral("회의록 %1개를 백업했습니다").arg(saved.second)
                     : l10n().tF(QStringLiteral("Backed up {0} minutes"), {saved.second}));
        } else if (choice == QLatin1String("export")) {
            // Gives the bytes of the zip first and the number of minutes in it second.
            const auto built = MinutesBackup::build();
            const QString name = _analysisName(QDateTime::currentDateTime());
            // The process's own folder: a shared one under a guessable name is open to others.
            const QString folder = privateTempFolder();
            // An empty folder name means there is none to write to. The exception goes to the
            // catch at the end, which shows its text.
            if (folder.isEmpty()) throw StateError(l10n().t(QStringLiteral("devbakWriteFailed"), {{QStringLiteral("path"), name}}));
            const QString path = QDir(folder).filePath(name);
            QSaveFile file(path);
            // A short write counts as a failure like one that would not start. QSaveFile puts the
            // file under its name just at commit, so nothing half written is ever handed to the
            // share.
            if (!file.open(QIODevice::WriteOnly) || file.write(built.first) != built.first.size() || !file.commit())
                throw StateError(file.errorString());
            if (!self) co_return;
            auto sharing = wqmShareFiles(shareFrom, {ShareableFile{path, QStringLiteral("application/zip")}}, name);
            co_await sharing;
            snack(ko ? QStringLiteral("회의록 %1개를 내보냈습니다").arg(built.second)
                     : l10n().tF(QStringLiteral("Exported {0} minutes"), {built.second}));
        } else if (choice == QLatin1String("pick")) {
            // The registered plugin is used if there is one, otherwise Qt's own dialog through one
            // object kept for the whole run. An empty result means the user cancelled.
            FileDialogPlugin* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
            static QtFileDialogPlugin fallback;
            const QStringList picked = (dialogs ? *dialogs : static_cast<FileDialogPlugin&>(fallback)).pickOpenFiles({}, false);
            if (!picked.isEmpty() && !picked.first().isEmpty()) {
                auto restoring = doRestore(picked.first());
                co_await restoring;
            }
        } else if (choice.startsWith(QLatin1String("share:"))) {
            // "share:" is six characters long, so "share:2" leaves "2".
            const int i = choice.mid(6).toInt();
            // The number is checked against the list before it is used, so a text outside the
            // range does nothing.
            if (i >= 0 && i < backups.size()) {
                auto sharing = wqmShareFiles(shareFrom, {ShareableFile{backups[i].file, {}}}, QFileInfo(backups[i].file).fileName());
                co_await sharing;
            }
        } else if (choice.startsWith(QLatin1String("restore:"))) {
            // "restore:" is eight characters long. From here a kept backup goes the same way as a
            // file picked by hand.
            const int i = choice.mid(8).toInt();
            if (i >= 0 && i < backups.size()) {
                auto restoring = doRestore(backups[i].file);
                co_await restoring;
            }
        }
    } catch (const std::exception& e) {
        // Errors of backing up, exporting and sharing end here. Those of a restore were already
        // told by doRestore.
        if (self) snack(SnackBarHost::messageFor(e));
    }
}

// ---- the frame -----------------------------------------------------------------------------

void AgendaListScreen::_buildFrame() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("agendaListHeader"));
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(2);
    _backButton = listHeaderButton(QStringLiteral("agendaListBack"), QString(), _header);
    _backButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), QColor(0x33, 0x33, 0x33), 20));
    connect(_backButton, &QToolButton::clicked, this, [this] { back(); });
    _title = new QLabel(_header);
    _title->setObjectName(QStringLiteral("agendaListTitle"));
    _title->setWordWrap(true);
    // A long title neither widens the header nor pushes the buttons out: it takes what they leave
    // and wraps there.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _libraryButton = listHeaderButton(QStringLiteral("mw-library"), QStringLiteral("\U0001F4DA"), _header);
    connect(_libraryButton, &QToolButton::clicked, this, [] { ShellOpener::agendaHome(); });
    _newFolderButton = listHeaderButton(QStringLiteral("mw-newfolder"), QStringLiteral("\U0001F4C1+"), _header);
    connect(_newFolderButton, &QToolButton::clicked, this, [this] { (void)_newFolder(); });
    _selectAllButton = listHeaderButton(QStringLiteral("agendaListSelectAll"), QString(), _header);
    connect(_selectAllButton, &QToolButton::clicked, this, [this] { toggleSelectAll(); });
    _deleteSelectedButton = listHeaderButton(QStringLiteral("agendaListDeleteSelected"), QStringLiteral("\U0001F5D1"), _header);
    connect(_deleteSelectedButton, &QToolButton::clicked, this, [this] { (void)_deleteSelected(); });
    _backupButton = listHeaderButton(QStringLiteral("minutes-backup"), QStringLiteral("\U0001F5C4"), _header);
    connect(_backupButton, &QToolButton::clicked, this, [this] { (void)_minutesBackupSheet(_backupButton); });
    // Set once, as the kind of a list does not change. _retranslate sets the visibility of other
    // buttons but leaves this one alone.
    _backupButton->setVisible(_kind == QLatin1String("minutes"));
    _shareButton = listHeaderButton(QStringLiteral("agendaListShare"), QStringLiteral("\u21EA"), _header);
    connect(_shareButton, &QToolButton::clicked, this, [this] { (void)_exportBox(_shareButton); });
    _trashButton = listHeaderButton(QStringLiteral("agendaListTrash"), QStringLiteral("\u267B"), _header);
    connect(_trashButton, &QToolButton::clicked, this, [this] { (void)_openTrash(); });
    QPointer<AgendaListScreen> self(this);
    // The box import calls back when it has something to show, which can be after the screen has
    // gone.
    _importButton = wqmImportBoxButton(_header, [self] {
        if (self) self->_load();
    });
    _importButton->setObjectName(QStringLiteral("agendaListImport"));
    row->addWidget(_backButton);
    row->addWidget(_title, 1);
    for (QToolButton* b : {_libraryButton, _newFolderButton, _selectAllButton, _deleteSelectedButton, _backupButton, _shareButton,
                           _trashButton, _importButton})
        row->addWidget(b);
    column->addWidget(_header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E4E5;"));
    column->addWidget(divider);

    _body = new QStackedWidget(this);
    auto* progress = new QLabel(QStringLiteral("\u2026"), _body);
    progress->setObjectName(QStringLiteral("agendaListProgress"));
    progress->setAlignment(Qt::AlignCenter);
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("agendaListEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("agendaListScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // The rows keep a viewport ahead of the view. A step builds the rows of the lead it took, not
        // a page each few steps: the first shaping of a row's text is most of its cost, and a page of
        // it made one frame in five as slow as the others.
        const int lead = v + _scroll->viewport()->height() - _scroll->verticalScrollBar()->maximum();
        // lead reaches 0 when no more than one viewport of built rows is left below the view,
        // since the bar's maximum is the height of the rows less the viewport. With a viewport of
        // 600, a value of 900 and a maximum of 1400 it is 100; if kRowAtLeast were 50, that would
        // ask for 3 rows. kRowPage caps a long jump, and the growing rows let the bar go on.
        if (lead >= 0) _buildMoreRows(std::min(kRowPage, lead / kRowAtLeast + 1));
    });
    // _showBody switches by number, so the order counts: 0 is the progress sign, 1 the empty
    // notice, 2 the rows.
    _body->addWidget(progress);
    _body->addWidget(_empty);
    _body->addWidget(_scroll);
    column->addWidget(_body, 1);

    _addButton = new QToolButton(this);
    _addButton->setObjectName(QStringLiteral("agendaListAdd"));
    _addButton->setText(QStringLiteral("+"));
    _addButton->setFixedSize(56, 56);
    _addButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 16px; font-size: 26px; }")
                                  .arg(kListTeal.name()));
    connect(_addButton, &QToolButton::clicked, this, [this] { (void)_newDoc(); });
    // Runs at the end because it writes to the title, the buttons and the empty notice, which must
    // all exist by then.
    _retranslate();
}

void AgendaListScreen::_retranslate() {
    // Measured on the window and not on the list, which may fill just a part of it.
    const bool compact = window() && window()->width() < kCompactBelow;
    QFont f = _title->font();
    f.setPixelSize(compact ? 16 : 18);
    f.setBold(true);
    _title->setFont(f);
    const QString text = _mw() && !_dir.isEmpty() ? lastSegment(_dir) : _kindLabel(_kind);
    // The label wraps, so the text may be as long as two lines less a margin of 20 px: a width of
    // 200 allows 380. Before the first layout the width can be tiny, and the floor of 80 then
    // allows 140. The tooltip holds the whole text.
    _title->setText(QFontMetrics(f).elidedText(text, Qt::ElideRight, std::max(80, _title->width()) * 2 - 20));
    _title->setToolTip(text);
    _backButton->setToolTip(listKey("commonClose"));
    _libraryButton->setToolTip(listKey("wqmLibrary"));
    _libraryButton->setVisible(_mw() && ShellOpener::offers(ShellReach::agenda));
    _newFolderButton->setToolTip(listKey("wqmNewFolder"));
    _newFolderButton->setVisible(_mw());
    _selectAllButton->setToolTip(listKey("wqmSelectAll"));
    _selectAllButton->setText(_selecting ? QStringLiteral("\u2611") : QStringLiteral("\u2610"));
    // With no documents there is nothing to tick, even if folders are shown.
    _selectAllButton->setVisible(!_docs.isEmpty());
    _deleteSelectedButton->setToolTip(listKey("commonDelete"));
    _deleteSelectedButton->setVisible(_selecting);
    _deleteSelectedButton->setEnabled(!_selected.isEmpty());
    _backupButton->setToolTip(koOrE("회의록 백업", "Minutes Backup"));
    _shareButton->setToolTip(listKey("wqmShareBox"));
    _trashButton->setToolTip(listKey("trashFolderName"));
    // Runs the first time and then just when the window crosses the compact width. This method is
    // called at each resize and each tap, and setting a style sheet on seven buttons every time
    // would be slow.
    if (!_styledCompact || *_styledCompact != compact) {
        _styledCompact = compact;
        const int pad = compact ? 2 : 6;
        for (QToolButton* b : {_libraryButton, _newFolderButton, _selectAllButton, _deleteSelectedButton, _backupButton, _shareButton,
                               _trashButton}) {
            QFont bf = b->font();
            bf.setPixelSize(compact ? 16 : 19);
            b->setFont(bf);
            b->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 2px %2px; } QToolButton:disabled { color: #B0B8BA; }")
                                 .arg(kListTeal.name())
                                 .arg(pad));
        }
    }
    _empty->setText(listKey("wqmNoDocs"));
}

// Brings the rows in line with _docs, _dirs and the selection while touching as few widgets as it
// can. The column has a fixed order: the folder rows, then the built document rows, then the
// stretch. Document i therefore stands at the number of folders plus i.
void AgendaListScreen::_showBody() {
    if (_loading) {
        _body->setCurrentIndex(0);
        return;
    }
    const QStringList folders = _mw() ? _subDirs() : QStringList();
    // A folder that holds nothing but other folders still shows its rows, not the empty notice.
    if (_docs.isEmpty() && folders.isEmpty()) {
        _body->setCurrentIndex(1);
        return;
    }
    // Remembered here and set again at the end, as the changes to the rows in between may move the
    // scroll.
    const int keep = _scroll->verticalScrollBar()->value();
    const bool first = !_rows;
    if (first) {
        _rows = new QWidget;
        _rows->setObjectName(QStringLiteral("agendaListRows"));
        _rowColumn = new QVBoxLayout(_rows);
        _rowColumn->setContentsMargins(12, 10, 12, 90);
        _rowColumn->setSpacing(8);
        // The rows grow the box before they are laid out: laid out in the old height first, every
        // row shown squeezed all the others and the next resize moved them back.
        _rowColumn->setSizeConstraint(QLayout::SetMinimumSize);
        _rowColumn->addStretch(1);
    }
    // Folder rows are made anew each time, because their counts may have changed and there are few
    // of them next to the documents.
    for (QWidget* row : std::as_const(_folderRows)) _dropRow(row);
    _folderRows.clear();
    for (const QString& path : folders) {
        _folderRows << _folderRow(path);
        _rowColumn->insertWidget(int(_folderRows.size()) - 1, _folderRows.last());
    }
    // What fills the view and a little more; the rest comes as the list scrolls.
    const int want = std::max(_built, std::max(kFirstRows, _scroll->viewport()->height() / kRowAtLeast + 4));
    const int count = std::min<int>(want, int(_docs.size()));
    // All bodies still missing are fetched in one read before the rows are placed, since
    // _placeDocRow takes them from _shownDocs.
    _readShown(count);
    // The old table is taken whole, and _placeDocRow builds the new one as it goes. What it uses
    // it also removes from `before`, so no widget can be given to two documents.
    QHash<QString, AgendaBuiltRow> before = std::move(_rowsById);
    _rowsById.clear();
    // Rows of documents no longer among those shown leave the column first, so that the kept ones
    // need not move; they show the documents that came in, and those left over go.
    // Read through a constant list: the lists share one array, which a write access would copy whole.
    const QList<AgendaDocHead>& docs = _docs;
    QSet<QString> shown;
    for (int i = 0; i < count; ++i) shown.insert(docs[i].id);
    QList<AgendaBuiltRow> spare;
    for (auto it = before.begin(); it != before.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        // Taken out of the column but not destroyed yet. If a, b, c were shown and now b, c, d
        // are, the row of a becomes spare, b and c move up without being touched, and d is filled
        // into the row that was a's.
        _rowColumn->removeWidget(it->widget);
        spare << std::move(*it);
        it = before.erase(it);
    }
    _built = 0;
    // _built is both the number of rows standing and the index of the next document, so it goes up
    // after the row is placed.
    while (_built < count) {
        _placeDocRow(docs[_built], int(_folderRows.size()) + _built, before, spare);
        ++_built;
    }
    for (const AgendaBuiltRow& row : std::as_const(spare)) _dropRow(row.widget);
    if (first) {
        if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
        // The rows go into the scroll area when they are complete, so the first showing lays them
        // out once and not row by row.
        _scroll->setWidget(_rows);
    }
    _body->setCurrentIndex(2);
    _scroll->verticalScrollBar()->setValue(keep);
}

void AgendaListScreen::_buildMoreRows(int count) {
    // The scroll bar can report a change before the first _showBody has made a column, or when all
    // documents have their rows.
    if (!_rowColumn || _built >= _docs.size()) return;
    const int until = std::min<int>(_built + count, int(_docs.size()));
    _readShown(until);
    // Documents below the built part have no row yet, and none has been freed, so both tables are
    // empty and _placeDocRow makes new widgets.
    QHash<QString, AgendaBuiltRow> none;
    QList<AgendaBuiltRow> noSpare;
    while (_built < until) {
        _placeDocRow(std::as_const(_docs)[_built], int(_folderRows.size()) + _built, none, noSpare);
        ++_built;
    }
}

void AgendaListScreen::_readShown(int until) {
    // Just the bodies not yet in _shownDocs are asked for, so scrolling on reads each document
    // once until the next _load clears them.
    QStringList missing;
    const QList<AgendaDocHead>& docs = _docs;
    for (int i = 0; i < until; ++i)
        if (!_shownDocs.contains(docs[i].id)) missing << docs[i].id;
    if (missing.isEmpty()) return;
    try {
        for (AgendaDoc& d : AgendaDocRepository::instance().byIds(missing)) {
            // Copied first, because the insert below moves the document away and its id with it.
            const QString id = d.id;
            _shownDocs.insert(id, std::move(d));
        }
    } catch (const std::exception& e) {
        // The rows show their titles without previews; the next load reads them again.
        debugLog(QStringLiteral("[WQM-LIST] rows read FAIL kind=%1: %2").arg(_kind, QString::fromUtf8(e.what())));
    }
}

AgendaDoc AgendaListScreen::_shownDoc(const AgendaDocHead& head) const {
    if (const auto it = _shownDocs.constFind(head.id); it != _shownDocs.constEnd()) return *it;
    // Without the stored document the row is drawn from the head alone.
    return AgendaDoc::bare(head);
}

// Hidden now, destroyed later: the click or swipe being handled may come from this very row, and
// deleting it at once would pull the widget from under its own event.
void AgendaListScreen::_dropRow(QWidget* row) {
    _rowColumn->removeWidget(row);
    row->hide();
    row->deleteLater();
}

// Packs into one text what a row shows besides its document, so that comparing two texts tells
// whether it must be refilled. In Korean a ticked row gives "kosx", an unticked one "kos-", and
// outside selection it is "ko--"; minutes add the done mark and their line.
QString AgendaListScreen::_rowState(const AgendaDocHead& doc) const {
    QString state = l10n().uiLanguage();
    state += _selecting ? QLatin1Char('s') : QLatin1Char('-');
    state += _selected.contains(doc.id) ? QLatin1Char('x') : QLatin1Char('-');
    if (_kind == QLatin1String("minutes")) {
        state += _minutesDone(doc) ? QLatin1Char('d') : QLatin1Char('-');
        state += _minutesLine(doc);
    }
    return state;
}

// A row can show another document when its swipe is as a new row's would be (a swipe switched on
// or off, or resting open, is the row's own and is not set again) and it is not held down: its
// release would tap the other document.
static bool refillable(const AgendaBuiltRow& row, bool swipes) {
    // The casts rest on _docRow, which wraps an AgendaDocCard in a SwipeActionRow. Folder rows are
    // built otherwise and must not come here.
    const auto* swipe = static_cast<const SwipeActionRow*>(row.widget);
    return row.swipes == swipes && swipe->offset() == 0 && !swipe->moving() &&
           !static_cast<const QAbstractButton*>(swipe->content())->isDown();
}

// Finds a widget for one document, cheapest way first: its own row untouched, its own row
// refilled, a spare row refilled, a new row. Then it sees to the place in the column and records
// the row under the document's id.
void AgendaListScreen::_placeDocRow(const AgendaDocHead& head, int index, QHash<QString, AgendaBuiltRow>& before,
                                    QList<AgendaBuiltRow>& spare) {
    const AgendaDoc doc = _shownDoc(head);
    AgendaBuiltRow row{nullptr, doc, _rowState(head), !_selecting};
    const auto it = before.find(doc.id);
    if (it != before.end()) {
        // Everything the row was drawn from is compared. If all of it is the same, the widget
        // keeps its texts, its measured heights and any swipe in progress.
        if (it->state == row.state && it->doc.title == doc.title && it->doc.updatedAt == doc.updatedAt &&
            it->doc.deltaKo == doc.deltaKo && it->doc.deltaEn == doc.deltaEn && it->doc.kind == doc.kind) {
            row.widget = it->widget;
        } else if (refillable(*it, row.swipes)) {
            row.widget = it->widget;
            _fillDocRow(row.widget, head, doc);
        } else {
            // The row shows something outdated but is being swiped or held, so it cannot be
            // refilled; it goes, and another one takes its place.
            _dropRow(it->widget);
        }
        // Removed in all three cases, the table holds just rows that are still free.
        before.erase(it);
    }
    if (!row.widget) {
        const auto free = std::find_if(spare.begin(), spare.end(), [&](const AgendaBuiltRow& r) { return refillable(r, row.swipes); });
        if (free != spare.end()) {
            row.widget = free->widget;
            spare.erase(free);
            _fillDocRow(row.widget, head, doc);
        }
    }
    if (!row.widget) row.widget = _docRow(head, doc);
    // A kept row usually stands where it should, and leaving it there saves a layout. A spare or a
    // new one is not in the column, so its index is -1 and it is inserted.
    if (_rowColumn->indexOf(row.widget) != index) {
        _rowColumn->removeWidget(row.widget);
        _rowColumn->insertWidget(index, row.widget);
    }
    _rowsById.insert(doc.id, std::move(row));
}

QWidget* AgendaListScreen::_folderRow(const QString& path) {
    auto* card = new AgendaRowCard(_rows);
    card->setObjectName(QStringLiteral("agendaFolderRow:") + path);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 10, 14, 10);
    line->addWidget(passLabel(QStringLiteral("\U0001F4C1"), card));
    auto* name = new ElidedLabel(lastSegment(path), 1, card);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    line->addWidget(name, 1);
    // The number covers the documents in subfolders as well, as _countIn goes by the path.
    line->addWidget(passLabel(QString::number(_countIn(path)), card, QStringLiteral("agendaFolderCount")));
    line->addWidget(passLabel(QStringLiteral("\u203A"), card));
    connect(card, &QAbstractButton::clicked, this, [this, path] { _goDir(path); });
    return card;
}

QWidget* AgendaListScreen::_docRow(const AgendaDocHead& head, const AgendaDoc& doc) {
    // Has no parent yet; the swipe row made at the end takes it in. Until then its texts can
    // change without the list being laid out.
    auto* card = new AgendaDocCard;
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 10, 8, 10);
    line->setSpacing(10);
    card->lead = listInk(passLabel(QString(), card, QStringLiteral("agendaRowLead")), kListTeal);
    QFont leadFont = card->lead->font();
    leadFont.setPixelSize(20);
    card->lead->setFont(leadFont);
    line->addWidget(card->lead, 0, Qt::AlignTop);
    card->texts = new QVBoxLayout;
    card->texts->setSpacing(2);
    card->title = new ElidedLabel(QString(), 1, card);
    card->title->setObjectName(QStringLiteral("agendaRowTitle"));
    QFont bold = card->title->font();
    bold.setBold(true);
    card->title->setFont(bold);
    card->texts->addWidget(card->title);
    card->second = new QHBoxLayout;
    card->second->setSpacing(6);
    // The kind of the list decides which second line the card gets, and it stays so for the life
    // of the card. A row can be refilled for any document of the list, as they share this kind.
    if (_kind == QLatin1String("minutes")) {
        card->meeting = new ElidedLabel(QString(), 1, card);
        card->meeting->setObjectName(QStringLiteral("agendaRowLine"));
        card->second->addWidget(card->meeting, 1);
    } else {
        card->when = passLabel(QString(), card, QStringLiteral("agendaRowLine"));
        card->second->addWidget(card->when, 1);
    }
    card->texts->addLayout(card->second);
    line->addLayout(card->texts, 1);
    // The actions read the head when they fire: a refill gives the row another document.
    if (_mw()) {
        card->move = listRowButton(QStringLiteral("agendaRowMove"), QStringLiteral("\u21E5"), kListTeal, card);
        // The coroutine takes the head by value, so it keeps acting on the document that was
        // clicked even if the row is given another one while the sheet is open.
        connect(card->move, &QToolButton::clicked, this, [this, card] { (void)_moveToFolder(card->head); });
        line->addWidget(card->move, 0, Qt::AlignVCenter);
    }
    card->del = listRowButton(QStringLiteral("agendaRowDelete"), QStringLiteral("\U0001F5D1"), kListRed, card);
    connect(card->del, &QToolButton::clicked, this, [this, card] { (void)_delete(card->head); });
    line->addWidget(card->del, 0, Qt::AlignVCenter);
    connect(card, &QAbstractButton::clicked, this, [this, card] {
        // tapDoc takes its id by reference and may refill this very card through _showBody, which
        // would change head.id in the middle of the call. The copy keeps the id steady; the long
        // press below does the same.
        const QString id = card->head.id;
        tapDoc(id);
    });
    new LongPress(card, [this, card] {
        const QString id = card->head.id;
        longPressDoc(id);
    });
    // Filled before it is in a row: what its texts change then goes no further than the card.
    _fillDocCard(card, head, doc);
    // Whether swipes are on is fixed at creation, and _placeDocRow records the same value with the
    // row. When the selection starts or ends, refillable() sees the difference and the row is
    // replaced instead of refilled.
    auto* swipe = new SwipeActionRow(
        card, [this, card] { (void)_renameDoc(card->head); }, [this, card] { (void)_swipeDelete(card->head); }, !_selecting, 14, _rows);
    swipe->setObjectName(QStringLiteral("agendaSwipe:") + doc.id);
    return swipe;
}

void AgendaListScreen::_fillDocRow(QWidget* row, const AgendaDocHead& head, const AgendaDoc& doc) {
    auto* swipe = static_cast<SwipeActionRow*>(row);
    // The object name carries the id of the document, so it has to follow the refill, as the
    // card's own name does.
    swipe->setObjectName(QStringLiteral("agendaSwipe:") + doc.id);
    _fillDocCard(swipe->content(), head, doc);
}

// Must set everything that depends on the document or on the selection, since a refilled card
// still holds what the last document left in it.
void AgendaListScreen::_fillDocCard(QWidget* cardWidget, const AgendaDocHead& head, const AgendaDoc& doc) {
    auto* card = static_cast<AgendaDocCard*>(cardWidget);
    card->head = head;
    card->setObjectName(QStringLiteral("agendaDocRow:") + doc.id);
    const bool selected = _selecting && _selected.contains(doc.id);
    // A repaint is asked for just when the tick has changed; the labels see to their own.
    if (card->selected != selected) {
        card->selected = selected;
        card->update();
    }
    // During selection the kind's sign gives way to a filled or an empty circle.
    card->lead->setText(_selecting ? (selected ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB")) : kindGlyph(_kind));
    card->title->setWhole(agendaDisplayTitle(doc.title));
    if (card->meeting) {
        if (!_minutesDone(head)) {
            // The exchange clears the pointer as the label is deleted, so the next fill sees that
            // there is no badge and can make one. A deleted label leaves its layout by itself.
            delete std::exchange(card->badge, nullptr);
        } else if (!card->badge) {
            card->badge = shownAsCard(passLabel(QString(), card, QStringLiteral("agendaRowDone")), card);
            card->badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 6px; padding: 0 6px; }")
                                           .arg(kListGreen.name()));
            // Placed before the meeting line, which has been in that layout since the card was
            // built.
            card->second->insertWidget(0, card->badge);
        }
        if (card->badge) card->badge->setText(koOrE("완결", "Completed"));
        card->meeting->setWhole(_minutesLine(head));
    } else {
        card->when->setText(doc.updatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    const QString preview = agendaPreview(doc);
    if (preview.isEmpty()) {
        // A document without a preview gets no empty label, which would still take up height in
        // the row.
        delete std::exchange(card->preview, nullptr);
    } else {
        if (!card->preview) {
            card->preview = shownAsCard(new ElidedLabel(QString(), 2, card), card);
            card->preview->setObjectName(QStringLiteral("agendaRowPreview"));
            listInk(card->preview, kListGrey);
            // Added at the end, so it stands under the title and the second line whenever it is
            // made.
            card->texts->addWidget(card->preview);
        }
        card->preview->setWhole(preview);
    }
    if (card->move) card->move->setToolTip(listKey("mailMoveToFolder"));
    card->del->setToolTip(listKey("commonDelete"));
}

} // namespace zelvora
