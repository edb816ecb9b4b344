/*
 * Shows the stored talks about a set of cells: a list of rooms on the left and the chosen room's
 * messages on the right. A load reads the rooms for the current search text together with the
 * selected room's messages, then fills both lists; choosing another room reads its messages alone.
 * Both lists are counted models whose factories build row widgets on demand from _rooms and
 * _messages, so a model must be reset whenever its list is replaced. Two counters, one for room
 * loads and one for message loads, discard results that a newer read has overtaken. When a talk
 * continued from here ends, the panel loads again.
 */
#include "ui/research/talk_history_panel.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/revision_overlay.h"
#include "services/library/bilingual_text.h"
#include "ui/common/counted_rows.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/text/elided_label.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/reader/revision/rev_talk_markdown.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/run_logged.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

constexpr int kBubbleWidth = 520;
// Beyond this a stored message is shown cut (the copy button still copies all of it): laying out
// a megabyte in a bubble would hold the window for minutes.
constexpr qsizetype kShownChars = 20000;

QString shown(const QString& text) {
    return text.size() <= kShownChars ? text : text.left(kShownChars) + QStringLiteral(" \u2026");
}

QLabel* historyLabel(const QString& text, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString wholeCell() {
    return koOrE("셀 전체", "Whole cell");
}

// Near a bubble's height, so the first rows made are the ones that fill the view.
int bubbleEstimate(const RevTalkRow& m) {
    // Notes are small single labels without a bubble, so they get a flat height.
    if (m.role == u"note") return 28;
    const qsizetype chars = std::min<qsizetype>(m.content.size(), kShownChars);
    // Asked for every message of the room at each load: a view, not a copy of the text.
    const qsizetype lines = chars / 45 + QStringView(m.content).left(kShownChars).count(u'\n');
    // Assumes about 45 characters to a line: 450 characters with 2 line breaks make 10 + 2 = 12
    // lines and 48 + 21 * 12 = 300 pixels. From 189 lines on, the cap of 4000 applies.
    return int(std::min<qsizetype>(48 + 21 * lines, 4000));
}

// Inside a list's viewport a widget draws its text in Text and its ground in Base: both roles.
void setInk(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

void setGround(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
    // Without this flag a plain widget would not paint its palette's ground at all.
    w->setAutoFillBackground(true);
}

// The property of a room tile that names its room.
constexpr const char* kRoomKey = "talkRoomKey";

// A label in a colour and pixel size of its own, without a style sheet: a style sheet per bubble
// sent every label of the transcript through the style-sheet style.
QLabel* tinted(const QString& text, const QColor& colour, int pixelSize, bool bold, QWidget* parent) {
    QLabel* l = historyLabel(text, parent);
    setInk(l, colour);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// The rounded ground of one message.
class TalkBubble : public QFrame {
  public:
    TalkBubble(const QColor& ground, QWidget* parent) : QFrame(parent), _ground(ground) {}

  protected:
    // The frame's own painting is not called, so the rounded ground is the bubble's whole look and
    // the corners show what lies behind.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

  private:
    QColor _ground;
};

// The room's cell as a link, drawn without a style sheet.
class TalkLink : public QPushButton {
  public:
    TalkLink(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
    // The two extra pixels each way replace the usual button padding, so the link sits in the row
    // like text.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 2, fm.height() + 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The darker blue is the sole sign of keyboard focus, as no focus ring is drawn here.
        p.setPen(hasFocus() ? QColor(0x0D, 0x47, 0xA1) : QColor(0x15, 0x65, 0xC0));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A chip of a colour: its text and a rounded border in it.
class TalkChip : public QLabel {
  public:
    TalkChip(const QString& text, const QColor& colour, QWidget* parent) : QLabel(parent), _colour(colour) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setAlignment(Qt::AlignCenter);
        // Side margins count in the label's size hint, so the text keeps 7 pixels to the rounded
        // border.
        setContentsMargins(7, 0, 7, 0);
        setInk(this, colour);
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        {
            // The inner block ends this painter before QLabel::paintEvent() opens its own; two
            // painters cannot be active on one widget at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(_colour);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        QLabel::paintEvent(e);
    }

  private:
    QColor _colour;
};

const QColor kSelectedRoom(0xF3, 0xE5, 0xF5);
const QColor kDivider(0xE0, 0xE0, 0xE0);

} // namespace

// Month and day are taken after the conversion to local time, so they can differ from the stored
// date near midnight. They are not padded, the time is: 5 March, 9:07 gives "3-5 09:07". Text that
// does not parse gives an empty string.
QString talkWhen(const QString& stored) {
    const QDateTime t = parseIsoTime(stored);
    if (!t.isValid()) return QString();
    const QDateTime local = t.toLocalTime();
    return QStringLiteral("%1-%2 %3").arg(local.date().month()).arg(local.date().day()).arg(local.toString(QStringLiteral("HH:mm")));
}

TalkHistPanel::TalkHistPanel(QList<JudgeCell> cells, std::function<void(const QString&)> jump, QString bookTitle, QWidget* parent)
    : QWidget(parent), _cells(std::move(cells)), _onJump(std::move(jump)), _bookTitle(std::move(bookTitle)) {
    setObjectName(QStringLiteral("talkHistPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("\U0001F4AC"), this));
    _header = new ElidedLabel(headerText(), 1, this);
    _header->setObjectName(QStringLiteral("talkHistHeader"));
    _header->setTextFormat(Qt::PlainText);
    _header->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
    _header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_header, 1);
    auto* close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setFlat(true);
    close->setToolTip(koOrE("닫기", "Close"));
    connect(close, &QPushButton::clicked, this, [this] { revPanelClose(this); });
    header->addWidget(close);
    column->addLayout(header);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("talkHistSearch"));
    _search->setPlaceholderText(QStringLiteral("\U0001F50D ") + koOrE("대화·근거에서 찾기 (Enter)", "Search talks and items (Enter)"));
    // The search runs on Enter, not while typing, and a repeated Enter also serves as the retry
    // after a failed load.
    connect(_search, &QLineEdit::returnPressed, this, [this] { runLogged(QStringLiteral("talkHist.load"), _load()); });
    column->addWidget(_search);

    _placeholder = historyLabel(koOrE("불러오는 중…", "Loading…"), this);
    _placeholder->setObjectName(QStringLiteral("talkHistPlaceholder"));
    _placeholder->setAlignment(Qt::AlignCenter);
    _placeholder->setWordWrap(true);
    column->addWidget(_placeholder, 1);

    _body = new QWidget(this);
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    // The model holds no rows of its own; it asks for the count through this lambda. A new _rooms
    // therefore needs a reset() before the view asks for rows again.
    _roomModel = std::make_unique<CountedRowModel>([this] { return int(_rooms.size()); });
    // The three functions build a tile, estimate its height as 64 pixels, and update an existing
    // tile in place, which spares a rebuild when the selection alone has changed.
    _roomCells = std::make_unique<RowCellFactory>([this](int r, QWidget* parent) { return _roomTile(r, parent); },
                                                  [](int, int) { return 64; },
                                                  [this](QWidget* tile, int r) { return _markRoom(tile, r); });
    _roomView = new ParagraphListView(_body);
    _roomView->setObjectName(QStringLiteral("talkHistRooms"));
    _roomView->setFixedWidth(300);
    _roomView->setCellFactory(_roomCells.get());
    _roomView->setModel(_roomModel.get());
    row->addWidget(_roomView);

    _transcriptBox = new QWidget(_body);
    _transcriptBox->setObjectName(QStringLiteral("talkHistTranscript"));
    auto* transcript = new QVBoxLayout(_transcriptBox);
    transcript->setContentsMargins(8, 0, 0, 0);
    _title = historyLabel(QString(), _transcriptBox);
    _title->setObjectName(QStringLiteral("talkTranscriptTitle"));
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    _title->setFont(titleFont);
    transcript->addWidget(_title);
    _continue = new QPushButton(koOrE("이 방에서 계속", "Continue in this room"), _transcriptBox);
    _continue->setObjectName(QStringLiteral("talkContinue"));
    connect(_continue, &QPushButton::clicked, this, [this] { _continueTalk(); });
    transcript->addWidget(_continue, 0, Qt::AlignLeft);
    // A room may hold hundreds of messages: only those in view are made.
    _messageModel = std::make_unique<CountedRowModel>([this] { return int(_messages.size()); });
    _messageCells = std::make_unique<RowCellFactory>([this](int r, QWidget* parent) { return _bubble(_messages.at(r), parent); },
                                                     [this](int r, int) { return bubbleEstimate(_messages.at(r)); });
    _messageView = new ParagraphListView(_transcriptBox);
    _messageView->setObjectName(QStringLiteral("talkHistMessages"));
    _messageView->setFrameShape(QFrame::NoFrame);
    _messageView->setContentPadding(QMargins(0, 4, 0, 8));
    _messageView->setCellFactory(_messageCells.get());
    _messageView->setModel(_messageModel.get());
    transcript->addWidget(_messageView, 1);
    // Title and button stay hidden until _transcript() finds a selected room.
    _title->hide();
    _continue->hide();
    row->addWidget(_transcriptBox, 1);
    column->addWidget(_body, 1);
    _body->hide();
    // Has to come last: a read that finishes at once goes straight on to the header, the
    // placeholder, both models and both views, which must exist by then.
    runLogged(QStringLiteral("talkHist.load"), _load());
}

// The views hold the factories and models by pointer: they go first.
TalkHistPanel::~TalkHistPanel() {
    // Member pointers are released before the QWidget base deletes its children. Without this line
    // the views would for a moment hold factories and models that are already destroyed.
    delete _body;
    _body = nullptr;
}

// The sum covers the rooms loaded now, so a search narrows both the count and the cost. Costs of
// 0.10 and 0.32 in a book named B read "Talk history · B  rooms 2 · US$0.42". Before the first
// load it shows 0 rooms.
QString TalkHistPanel::headerText() const {
    QString t = koOrE("대화 기록", "Talk history");
    if (!_bookTitle.isEmpty()) t += QStringLiteral(" \u00B7 ") + _bookTitle;
    double usd = 0;
    for (const SrTalkRoom& r : _rooms)
        usd += r.usd;
    return t + QStringLiteral("  ") + koOrE("방", "rooms") + u' ' + QString::number(_rooms.size()) + QStringLiteral(" \u00B7 US$") +
           QString::number(usd, 'f', 2);
}

QString TalkHistPanel::placeholder() const {
    // isVisible() also depends on the parents, so a panel that is not on screen yet returns the
    // placeholder's text even if its rooms are loaded.
    return _placeholder->isVisible() || !_body->isVisible() ? _placeholder->text() : QString();
}

QString TalkHistPanel::_uidOf(qint64 pid) const {
    for (const JudgeCell& c : _cells)
        if (c.pid == pid) return c.uid;
    return QString();
}

// The pointer leads into _rooms and is void once a load replaces that list. Callers copy what they
// need before they suspend.
const SrTalkRoom* TalkHistPanel::_room() const {
    const int row = _rowOf(_selected);
    return row < 0 ? nullptr : &_rooms[row];
}

// Gives -1 both for no key and for a key that is not in the list, for example when a search has
// filtered the selected room out.
int TalkHistPanel::_rowOf(const std::optional<QString>& key) const {
    if (!key) return -1;
    for (qsizetype i = 0; i < _rooms.size(); ++i)
        if (_rooms[i].key() == *key) return int(i);
    return -1;
}

// The selected key goes along with the search so that one read can bring that room's messages as
// well. The ticket is taken before the read starts, so a later load outdates this one.
QCoro::Task<> TalkHistPanel::_load() {
    const QPointer<TalkHistPanel> self(this);
    const quint64 ticket = ++_loads;
    QList<qint64> pids;
    for (const JudgeCell& c : _cells)
        pids << c.pid;
    SrTalkRoomsResult got;
    QString failure;
    try {
        const QString search = _search->text();
        QCoro::Task<SrTalkRoomsResult> reading = srTalkRoomsAsync(pids, search, _selected);
        got = co_await reading;
    } catch (const std::exception& e) {
        // The error is carried past the catch so that the ticket is tested first: the failure of
        // an overtaken load must not wipe the rooms of a newer one.
        failure = QString::fromUtf8(e.what());
    }
    if (!self || ticket != _loads) co_return;
    _loading = false;
    if (!failure.isEmpty()) {
        // The reason takes the rooms' place; Enter in the search field tries again.
        debugLog("THS", QStringLiteral("talks not read: ") + failure);
        _failure = koOrE("대화 기록을 읽지 못했습니다", "Could not read the talk history") + QStringLiteral(": ") + failure;
        // The rooms are cleared so that _showRooms() puts the reason in their place. _selected is
        // kept, so a successful retry can ask for the same room.
        _rooms.clear();
        _showRooms();
        emit loaded();
        co_return;
    }
    _failure.clear();
    _rooms = std::move(got.rooms);
    _statements = got.statements;
    // The choice may differ from the key the read was started with, for instance when that room is
    // no longer listed. That is why the delivered messages are checked against the new selection
    // below.
    _selected = srTalkRoomShown(_rooms, _selected);
    _showRooms();
    emit loaded();
    // The first test is needed because two empty optionals compare equal, which would pass for a
    // match with no room at all.
    if (got.shownKey && got.shownKey == _selected) {
        // The shown room's messages came with the rooms; an older read of another room's must
        // not replace them.
        ++_msgLoads;
        _messages = std::move(got.shownMessages);
        _transcript();
        emit messagesLoaded();
        co_return;
    }
    QCoro::Task<> messages = _loadMsgs();
    co_await messages;
}

// Without a selected room nothing is read and the empty list goes on to _transcript(), which hides
// the title and the button. A failed read is logged and also ends in an empty transcript.
QCoro::Task<> TalkHistPanel::_loadMsgs() {
    const QPointer<TalkHistPanel> self(this);
    const quint64 ticket = ++_msgLoads;
    QList<RevTalkRow> messages;
    if (const SrTalkRoom* room = _room()) {
        // Both values are copied because a load during the wait may replace _rooms and leave the
        // room pointer dangling.
        const QString sid = room->sid;
        const int idx = room->idx;
        try {
            QCoro::Task<QList<RevTalkRow>> reading = srTalkMessagesAsync(sid, idx);
            messages = co_await reading;
        } catch (const std::exception& e) {
            debugLog("THS", QStringLiteral("messages not read: ") + QString::fromUtf8(e.what()));
        }
    }
    // A room chosen meanwhile has its own read: an older one must not show its messages there.
    if (!self || ticket != _msgLoads) co_return;
    _messages = std::move(messages);
    _transcript();
    emit messagesLoaded();
}

// The old row has to be looked up before _selected changes, or its tile would keep the selected
// ground.
void TalkHistPanel::select(const QString& key) {
    const int was = _rowOf(_selected);
    _selected = key;
    // The read goes to its worker first, so the two tiles whose ground changes are redrawn while it runs.
    runLogged(QStringLiteral("talkHist.messages"), _loadMsgs());
    _roomModel->touch(was);
    _roomModel->touch(_rowOf(_selected));
}

// The uid and the callback are copied out first because closing may destroy the panel; after that
// no member is touched. A docked panel stays open beside the text. A paragraph that is not among
// the cells gives an empty uid, and the callback still receives it.
void TalkHistPanel::jumpTo(const SrTalkRoom& room) {
    const QString uid = _uidOf(room.pid);
    const auto jump = _onJump;
    if (!revIsDocked(this)) revPanelClose(this);
    if (jump) jump(uid);
}

void TalkHistPanel::_showRooms() {
    _header->setText(headerText());
    // The reset comes before the scroll, since the row number belongs to the new list.
    _roomModel->reset();
    if (const int row = _rowOf(_selected); row >= 0) _roomView->scrollToRow(row, 0.5);
    const bool any = !_rooms.isEmpty();
    // Exactly one of body and placeholder is switched on. A failure also leaves _rooms empty, so
    // the same place shows either the reason in red or the plain remark that there are no talks.
    _body->setVisible(any);
    _placeholder->setVisible(!any);
    _placeholder->setText(!_failure.isEmpty() ? _failure
                                              : koOrE("이 책에 남은 분석 토론이 없습니다", "No analysis talks in this book"));
    _placeholder->setStyleSheet(_failure.isEmpty() ? QString() : QStringLiteral("color:#C62828;"));
}

QWidget* TalkHistPanel::_roomTile(int row, QWidget* parent) {
    const SrTalkRoom& room = _rooms.at(row);
    const QString key = room.key();
    const QPointer<TalkHistPanel> self(this);
    // The tile keeps its room's key and not its row, as rows shift with every load. A tap on the
    // room already shown does nothing, which saves a read.
    auto* tile = new TapCell(true, [self, key] {
        if (self && self->_selected != key) self->select(key);
    }, parent);
    tile->setObjectName(QStringLiteral("talkRoom"));
    tile->setProperty(kRoomKey, key);
    if (_selected == key) setGround(tile, kSelectedRoom);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* cell = new TalkLink(room.cell, tile);
    cell->setObjectName(QStringLiteral("talkRoomCell"));
    // The link needs its own copy: the reference into _rooms ends when a load replaces the list,
    // while the tile may still be on screen.
    const SrTalkRoom copy = room;
    connect(cell, &QPushButton::clicked, this, [this, copy] { jumpTo(copy); });
    top->addWidget(cell);
    // A negative index stands for a talk about the whole cell. It has no revision type, so it gets
    // a fixed colour and label.
    const QColor colour = room.idx < 0 ? QColor(0x45, 0x5A, 0x64) : revTypeColor(room.type);
    auto* chip = new TalkChip(room.idx < 0 ? wholeCell() : revTypeLabel(room.type), colour, tile);
    chip->setObjectName(QStringLiteral("talkRoomChip"));
    top->addWidget(chip);
    top->addStretch(1);
    auto* count = historyLabel(QString::number(room.n) + QStringLiteral(" \u00B7 $") + QString::number(room.usd, 'f', 2), tile);
    count->setObjectName(QStringLiteral("talkRoomCount"));
    top->addWidget(count);
    column->addLayout(top);
    QLabel* second = nullptr;
    // A talk about one item shows the old text struck out and the new one after it. Whole-cell
    // talks, and items with neither text, show the start of q on up to two lines, or a dash when
    // it is blank.
    if (room.idx < 0 || (room.o.isEmpty() && room.nw.isEmpty())) {
        QString q = room.q.left(400).trimmed();
        q.replace(QLatin1Char('\n'), QLatin1Char(' '));
        second = new ElidedLabel(q.isEmpty() ? QStringLiteral("\u2014") : q, 2, tile);
        second->setTextFormat(Qt::PlainText);
    } else {
        // The texts are cut to 200 characters before they are escaped; cutting afterwards could
        // split an entity such as "&amp;". Filling both places in one arg() call keeps a "%2"
        // inside the old text from being replaced.
        second = new QLabel(QStringLiteral("<span style=\"color:#C62828;text-decoration:line-through\">%1</span> \u2192 "
                                           "<span style=\"color:#2E7D32;font-weight:700\">%2</span>")
                                .arg(room.o.left(200).toHtmlEscaped(), room.nw.left(200).toHtmlEscaped()),
                            tile);
        second->setTextFormat(Qt::RichText);
    }
    second->setObjectName(QStringLiteral("talkRoomLine"));
    second->setWordWrap(true);
    column->addWidget(second);
    column->addSpacing(4);
    auto* divider = new QFrame(tile);
    divider->setFixedHeight(1);
    setGround(divider, kDivider);
    column->addWidget(divider);
    return tile;
}

// Returning false asks for a new tile. For the same room, the ground is set or taken back to the
// inherited palette, and the child widgets stay as they are.
bool TalkHistPanel::_markRoom(QWidget* tile, int row) const {
    const QString key = _rooms.at(row).key();
    // A tile that shows another room is made again.
    if (tile->property(kRoomKey).toString() != key) return false;
    if (_selected == key) {
        setGround(tile, kSelectedRoom);
    } else {
        tile->setPalette(QPalette());
        tile->setAutoFillBackground(false);
    }
    return true;
}

void TalkHistPanel::_transcript() {
    // The row of the room shown before must not survive, or the button could continue a talk with
    // another room's proposal.
    _continueRow.reset();
    const SrTalkRoom* room = _room();
    _title->setVisible(room != nullptr);
    _continue->setVisible(room != nullptr);
    if (!room) {
        _messages.clear();
        _messageModel->reset();
        return;
    }
    // The first row of the paragraph with the room's sid is copied to the heap, so a later reload
    // of the overlay does not affect it.
    for (const RevRow& r : revisionOverlay().byPara().value(room->pid))
        if (r.sid == room->sid) {
            _continueRow = std::make_shared<const RevRow>(r);
            break;
        }
    _title->setText(room->cell + QStringLiteral(" \u00B7 ") + (room->idx < 0 ? wholeCell() : revTypeLabel(room->type)));
    // A talk about one item needs its revision row to go on. A whole-cell talk can be continued
    // without one.
    _continue->setEnabled(_continueRow || room->idx < 0);
    _messageModel->reset();
    // A new transcript starts at its first message instead of at the offset left by the previous
    // room.
    _messageView->setScrollOffset(0);
}

void TalkHistPanel::_continueTalk() {
    const SrTalkRoom* room = _room();
    if (!room || !_continue->isEnabled()) return;
    const qint64 pid = room->pid;
    RevTalkOptions options;
    options.index = room->idx;
    // With a row, its fields are carried over to the form the talk expects: text becomes textAfter
    // and base becomes textBefore. For a whole-cell talk without a row, options.row stays empty.
    if (const std::shared_ptr<const RevRow> row = _continueRow) {
        options.row = ParagraphSuggestion{};
        options.row->id = row->sid;
        options.row->paragraphId = pid;
        options.row->status = row->status;
        options.row->textAfter = row->text;
        options.row->textBefore = row->base;
        options.row->note = row->rawNote;
    }
    const QPointer<TalkHistPanel> self(this);
    // The lambda captures nothing and takes its data as parameters, because the closure is a
    // temporary that is gone after the first suspension while parameters live in the coroutine's
    // frame. The reload at the end brings in what the talk has added.
    runLogged(QStringLiteral("talkHist.continue"), [](QPointer<TalkHistPanel> self, qint64 pid, RevTalkOptions options) -> QCoro::Task<> {
        QCoro::Task<> talking = showRevTalk(self, pid, std::move(options));
        co_await talking;
        if (!self) co_return;
        QCoro::Task<> loading = self->_load();
        co_await loading;
    }(self, pid, std::move(options)));
}

// Builds one of three forms: a centred note without a bubble, a user's message on the right as
// plain text, or an answer on the left with formatted text, a copy button and a possible fix. The
// holder spans the row, and the stretch beside the bubble pushes it to its side.
QWidget* TalkHistPanel::_bubble(const RevTalkRow& m, QWidget* parent) {
    const QString when = talkWhen(m.at);
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 4, 0, 4);
    if (m.role == u"note") {
        auto* note = tinted(shown(m.content) + QStringLiteral("  ") + when, QColor(0x2E, 0x7D, 0x32), 11, true, holder);
        note->setObjectName(QStringLiteral("talkNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        line->addWidget(note);
        return holder;
    }
    const bool user = m.role == u"user";
    auto* bubble = new TalkBubble(user ? QColor(0xE0, 0xF2, 0xF1) : QColor(0xF3, 0xE5, 0xF5), holder);
    bubble->setMaximumWidth(kBubbleWidth);
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(10, 8, 10, 6);
    bubble->setObjectName(user ? QStringLiteral("talkUser") : QStringLiteral("talkAnswer"));
    if (user) {
        auto* text = historyLabel(shown(m.content), bubble);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);
    } else {
        // The split is made on the full content and the cut for display comes afterwards, so a
        // proposed fix at the end of a very long answer is still found.
        const RevTalkSplit split = RevTalkApply::_splitUpdate(m.content);
        column->addWidget(revTalkMarkdown(shown(split.visible), 12.5));
        column->addWidget(revCopyButton(bubble, m.content), 0, Qt::AlignRight);
        if (split.update && split.update->is_object()) {
            // A missing key or a value that is not a string counts as empty; get() on another JSON
            // type would throw.
            const auto field = [&](const char* k) {
                const auto it = split.update->find(k);
                return it != split.update->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            };
            // The "text" value wins unless it is blank, and then "new" is shown. An update with
            // neither still gets its line, with nothing after the colon.
            const QString fix = !field("text").trimmed().isEmpty() ? field("text") : field("new");
            QString text = koOrE("고친 안", "Proposed fix") + QStringLiteral(": ") + fix;
            if (m.applied) text += QStringLiteral("  \u2713 ") + koOrE("반영됨", "Applied");
            auto* update = historyLabel(text, bubble);
            update->setObjectName(QStringLiteral("talkUpdate"));
            update->setWordWrap(true);
            column->addWidget(update);
        }
    }
    QString meta = when;
    // A cost of zero is left out. Single messages are cheap, so three decimals are shown against
    // two for a room: 0.0042 reads $0.004.
    if (m.usd > 0) meta += QStringLiteral(" \u00B7 $") + QString::number(m.usd, 'f', 3);
    if (!m.engine.isEmpty()) meta += QStringLiteral(" \u00B7 ") + m.engine;
    auto* metaLabel = tinted(meta, QColor(0x9E, 0x9E, 0x9E), 10, false, bubble);
    metaLabel->setObjectName(QStringLiteral("talkMeta"));
    column->addWidget(metaLabel);
    if (user) line->addStretch(1);
    line->addWidget(bubble);
    if (!user) line->addStretch(1);
    return holder;
}

// The panel is built by a closure handed to revOpenPanel(), not here. The closure copies the cells
// and the callback into each panel instead of moving them, so it could run again with its data
// intact. The key contains the book title, so different titles give different keys.
QCoro::Task<> showTalkHistoryPanel(QWidget* context, QList<JudgeCell> cells, RevDockCtl* dock,
                                   std::function<void(const QString&)> jump, QString bookTitle) {
    const QString key = QStringLiteral("hist:") + bookTitle;
    auto build = [cells = std::move(cells), jump = std::move(jump), bookTitle]() -> QWidget* {
        return new RevSidePanel(TalkHistPanel::kWidthKey, TalkHistPanel::kDefaultWidth, new TalkHistPanel(cells, jump, bookTitle));
    };
    QCoro::Task<> opening = revOpenPanel(context, std::move(build), dock, key, QStringLiteral("hist"));
    co_await opening;
}

} // namespace zelvora
