#include "ui/research/talk_history_panel.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/library/bilingual_text.h"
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
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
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

QLabel* plain(const QString& text, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString wholeCell() {
    return koOrE("셀 전체", "Whole cell");
}

} // namespace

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
    connect(_search, &QLineEdit::returnPressed, this, [this] { runLogged(QStringLiteral("talkHist.load"), _load()); });
    column->addWidget(_search);

    _placeholder = plain(koOrE("불러오는 중…", "Loading…"), this);
    _placeholder->setObjectName(QStringLiteral("talkHistPlaceholder"));
    _placeholder->setAlignment(Qt::AlignCenter);
    _placeholder->setWordWrap(true);
    column->addWidget(_placeholder, 1);

    _body = new QWidget(this);
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    _list = new QListWidget(_body);
    _list->setObjectName(QStringLiteral("talkHistRooms"));
    _list->setFixedWidth(300);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setStyleSheet(QStringLiteral("QListWidget::item:selected{background:#F3E5F5;}"));
    connect(_list, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r >= 0 && r < _rooms.size() && _selected != _rooms[r].key()) select(_rooms[r].key());
    });
    row->addWidget(_list);
    auto* scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    _transcriptBox = new QWidget(scroll);
    _transcriptBox->setObjectName(QStringLiteral("talkHistTranscript"));
    _transcriptColumn = new QVBoxLayout(_transcriptBox);
    scroll->setWidget(_transcriptBox);
    row->addWidget(scroll, 1);
    column->addWidget(_body, 1);
    _body->hide();
    runLogged(QStringLiteral("talkHist.load"), _load());
}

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
    return _placeholder->isVisible() || !_body->isVisible() ? _placeholder->text() : QString();
}

QString TalkHistPanel::_uidOf(qint64 pid) const {
    for (const JudgeCell& c : _cells)
        if (c.pid == pid) return c.uid;
    return QString();
}

const SrTalkRoom* TalkHistPanel::_room() const {
    if (!_selected) return nullptr;
    for (const SrTalkRoom& r : _rooms)
        if (r.key() == *_selected) return &r;
    return nullptr;
}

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
        QCoro::Task<SrTalkRoomsResult> reading = srTalkRoomsAsync(pids, search);
        got = co_await reading;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || ticket != _loads) co_return;
    _loading = false;
    if (!failure.isEmpty()) {
        // The reason takes the rooms' place; Enter in the search field tries again.
        debugLog("THS", QStringLiteral("talks not read: ") + failure);
        _failure = koOrE("대화 기록을 읽지 못했습니다", "Could not read the talk history") + QStringLiteral(": ") + failure;
        _rooms.clear();
        _showRooms();
        emit loaded();
        co_return;
    }
    _failure.clear();
    _rooms = std::move(got.rooms);
    _statements = got.statements;
    if (!_room()) _selected = _rooms.isEmpty() ? std::nullopt : std::optional(_rooms.first().key());
    _showRooms();
    emit loaded();
    QCoro::Task<> messages = _loadMsgs();
    co_await messages;
}

QCoro::Task<> TalkHistPanel::_loadMsgs() {
    const QPointer<TalkHistPanel> self(this);
    QList<RevTalkRow> messages;
    if (const SrTalkRoom* room = _room()) {
        const QString sid = room->sid;
        const int idx = room->idx;
        try {
            QCoro::Task<QList<RevTalkRow>> reading = srTalkMessagesAsync(sid, idx);
            messages = co_await reading;
        } catch (const std::exception& e) {
            debugLog("THS", QStringLiteral("messages not read: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self) co_return;
    _messages = std::move(messages);
    _transcript();
    emit messagesLoaded();
}

void TalkHistPanel::select(const QString& key) {
    _selected = key;
    runLogged(QStringLiteral("talkHist.messages"), _loadMsgs());
}

void TalkHistPanel::jumpTo(const SrTalkRoom& room) {
    const QString uid = _uidOf(room.pid);
    const auto jump = _onJump;
    if (!revIsDocked(this)) revPanelClose(this);
    if (jump) jump(uid);
}

void TalkHistPanel::_showRooms() {
    _header->setText(headerText());
    const QSignalBlocker quiet(_list);
    _list->clear();
    for (const SrTalkRoom& r : std::as_const(_rooms)) {
        auto* item = new QListWidgetItem(_list);
        QWidget* tile = _roomTile(r);
        item->setSizeHint(tile->sizeHint());
        _list->setItemWidget(item, tile);
        if (_selected == r.key()) _list->setCurrentItem(item);
    }
    const bool any = !_rooms.isEmpty();
    _body->setVisible(any);
    _placeholder->setVisible(!any);
    _placeholder->setText(!_failure.isEmpty() ? _failure
                                              : koOrE("이 책에 남은 분석 토론이 없습니다", "No analysis talks in this book"));
    _placeholder->setStyleSheet(_failure.isEmpty() ? QString() : QStringLiteral("color:#C62828;"));
}

QWidget* TalkHistPanel::_roomTile(const SrTalkRoom& room) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("talkRoom"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* cell = new QPushButton(room.cell, tile);
    cell->setObjectName(QStringLiteral("talkRoomCell"));
    cell->setFlat(true);
    cell->setStyleSheet(QStringLiteral("QPushButton{color:#1565C0;text-decoration:underline;border:none;padding:0;}"));
    const SrTalkRoom copy = room;
    connect(cell, &QPushButton::clicked, this, [this, copy] { jumpTo(copy); });
    top->addWidget(cell);
    const QColor colour = room.idx < 0 ? QColor(0x45, 0x5A, 0x64) : revTypeColor(room.type);
    auto* chip = plain(room.idx < 0 ? wholeCell() : revTypeLabel(room.type), tile);
    chip->setObjectName(QStringLiteral("talkRoomChip"));
    chip->setStyleSheet(QStringLiteral("color:%1;border:1px solid %1;border-radius:8px;padding:0 6px;").arg(colour.name()));
    top->addWidget(chip);
    top->addStretch(1);
    auto* count = plain(QString::number(room.n) + QStringLiteral(" \u00B7 $") + QString::number(room.usd, 'f', 2), tile);
    count->setObjectName(QStringLiteral("talkRoomCount"));
    top->addWidget(count);
    column->addLayout(top);
    QLabel* second = nullptr;
    if (room.idx < 0 || (room.o.isEmpty() && room.nw.isEmpty())) {
        QString q = room.q.left(400).trimmed();
        q.replace(QLatin1Char('\n'), QLatin1Char(' '));
        second = new ElidedLabel(q.isEmpty() ? QStringLiteral("\u2014") : q, 2, tile);
        second->setTextFormat(Qt::PlainText);
    } else {
        second = new QLabel(QStringLiteral("<span style=\"color:#C62828;text-decoration:line-through\">%1</span> \u2192 "
                                           "<span style=\"color:#2E7D32;font-weight:700\">%2</span>")
                                .arg(room.o.left(200).toHtmlEscaped(), room.nw.left(200).toHtmlEscaped()),
                            tile);
        second->setTextFormat(Qt::RichText);
    }
    second->setObjectName(QStringLiteral("talkRoomLine"));
    second->setWordWrap(true);
    column->addWidget(second);
    return tile;
}

void TalkHistPanel::_transcript() {
    while (QLayoutItem* item = _transcriptColumn->takeAt(0)) {
        // Out of the tree at once, so nothing of the last room is found or drawn; freed later.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    _continue = nullptr;
    const SrTalkRoom* room = _room();
    if (!room) return;
    std::optional<RevRow> row;
    for (const RevRow& r : revisionOverlay().byPara().value(room->pid))
        if (r.sid == room->sid) {
            row = r;
            break;
        }
    auto* title = plain(room->cell + QStringLiteral(" \u00B7 ") + (room->idx < 0 ? wholeCell() : revTypeLabel(room->type)),
                        _transcriptBox);
    title->setObjectName(QStringLiteral("talkTranscriptTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:700;"));
    _transcriptColumn->addWidget(title);
    _continue = new QPushButton(koOrE("이 방에서 계속", "Continue in this room"), _transcriptBox);
    _continue->setObjectName(QStringLiteral("talkContinue"));
    _continue->setEnabled(row.has_value() || room->idx < 0);
    const qint64 pid = room->pid;
    const int idx = room->idx;
    connect(_continue, &QPushButton::clicked, this, [this, pid, idx, row] {
        RevTalkOptions options;
        options.index = idx;
        if (row) {
            options.row = ParagraphSuggestion{};
            options.row->id = row->sid;
            options.row->paragraphId = pid;
            options.row->status = row->status;
            options.row->textAfter = row->text;
            options.row->textBefore = row->base;
            options.row->note = row->rawNote;
        }
        const QPointer<TalkHistPanel> self(this);
        runLogged(QStringLiteral("talkHist.continue"), [](QPointer<TalkHistPanel> self, qint64 pid, RevTalkOptions options) -> QCoro::Task<> {
            QCoro::Task<> talking = showRevTalk(self, pid, std::move(options));
            co_await talking;
            if (!self) co_return;
            QCoro::Task<> loading = self->_load();
            co_await loading;
        }(self, pid, std::move(options)));
    });
    _transcriptColumn->addWidget(_continue, 0, Qt::AlignLeft);
    for (const RevTalkRow& m : std::as_const(_messages))
        _transcriptColumn->addWidget(_bubble(m));
    _transcriptColumn->addStretch(1);
}

QWidget* TalkHistPanel::_bubble(const RevTalkRow& m) {
    const QString when = talkWhen(m.at);
    if (m.role == u"note") {
        auto* note = plain(shown(m.content) + QStringLiteral("  ") + when, _transcriptBox);
        note->setObjectName(QStringLiteral("talkNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:#2E7D32;font-weight:700;font-size:11px;"));
        return note;
    }
    auto* holder = new QWidget(_transcriptBox);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new QFrame(holder);
    bubble->setMaximumWidth(kBubbleWidth);
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(10, 8, 10, 6);
    const bool user = m.role == u"user";
    bubble->setObjectName(user ? QStringLiteral("talkUser") : QStringLiteral("talkAnswer"));
    bubble->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:10px;}")
                              .arg(bubble->objectName(), user ? QStringLiteral("#E0F2F1") : QStringLiteral("#F3E5F5")));
    if (user) {
        auto* text = plain(shown(m.content), bubble);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);
    } else {
        const RevTalkSplit split = RevTalkApply::_splitUpdate(m.content);
        column->addWidget(revTalkMarkdown(shown(split.visible), 12.5));
        column->addWidget(revCopyButton(bubble, m.content), 0, Qt::AlignRight);
        if (split.update && split.update->is_object()) {
            const auto field = [&](const char* k) {
                const auto it = split.update->find(k);
                return it != split.update->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            };
            const QString fix = !field("text").trimmed().isEmpty() ? field("text") : field("new");
            QString text = koOrE("고친 안", "Proposed fix") + QStringLiteral(": ") + fix;
            if (m.applied) text += QStringLiteral("  \u2713 ") + koOrE("반영됨", "Applied");
            auto* update = plain(text, bubble);
            update->setObjectName(QStringLiteral("talkUpdate"));
            update->setWordWrap(true);
            column->addWidget(update);
        }
    }
    QString meta = when;
    if (m.usd > 0) meta += QStringLiteral(" \u00B7 $") + QString::number(m.usd, 'f', 3);
    if (!m.engine.isEmpty()) meta += QStringLiteral(" \u00B7 ") + m.engine;
    auto* metaLabel = plain(meta, bubble);
    metaLabel->setObjectName(QStringLiteral("talkMeta"));
    metaLabel->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:10px;"));
    column->addWidget(metaLabel);
    if (user) line->addStretch(1);
    line->addWidget(bubble);
    if (!user) line->addStretch(1);
    return holder;
}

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
