/*
 * Builds the talk screen once and then redraws it from the session: the session's changed signal
 * runs _refresh, which updates the header, the busy and error lines and the input, and rebuilds
 * the bubbles only when the message count differs from the one last shown. A rebuild makes the
 * newest bubbles at once, and _buildOlder adds the earlier ones above them in timer steps.
 * Scrolling and growth both work on _fromBottom, the distance to the end, while _holding marks
 * moves of the bar that the code makes itself. An answer may carry a fix box, which acts on the
 * session, or a button that hands a paragraph to onApply.
 */
#include "ui/reader/revision/rev_talk_view.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_talk_markdown.h"
#include "ui/settings/ai_settings_dialog.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/revision_overlay.h"
#include "util/json_text.h"
#include "ui/theme/palette.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Widest a message box may get, in pixels; the centred notes are not held to it.
constexpr int kBubbleMax = 400;
// Bubbles built when a room opens (enough to fill the view) and per later step above them.
constexpr int kFirstBubbles = 30;
constexpr int kOlderBubbles = 40;

QLabel* smallLabel(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(parent);
    // Stored texts (notes, errors, names from sync) are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// A profile's name in the interface language, else the engine's own.
QString displayName(const RevEngine& engine) {
    return engine.profile ? engine.profile->name(koreanUi()) : engine.name;
}

} // namespace

RevTalkView::RevTalkView(RevTalkSession* session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("revTalkView"));
    // With the view as parent the session is deleted together with it, so the methods use _session
    // without a check. Code that may run after the view is gone holds a QPointer instead.
    session->setParent(this);
    // A child widget paints no background by default, so the white Window colour set below would
    // not show without this.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(6);

    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    auto* icon = new QLabel(QStringLiteral("\U0001F4AC"), this);
    head->addWidget(icon);
    _engine = new QToolButton(this);
    _engine->setObjectName(QStringLiteral("talkEngine"));
    _engine->setToolTip(koOrE("엔진 고르기", "Choose engine"));
    _engine->setPopupMode(QToolButton::InstantPopup);
    _engine->setAutoRaise(true);
    // The button itself gets no menu, so clicked still arrives in InstantPopup mode, and _pickMenu
    // makes the menu from the engines of that moment.
    connect(_engine, &QToolButton::clicked, this, &RevTalkView::_pickMenu);
    head->addWidget(_engine, 1, Qt::AlignLeft);
    _cost = new QLabel(this);
    _cost->setObjectName(QStringLiteral("talkCost"));
    _cost->setStyleSheet(QStringLiteral("color:#616161;"));
    head->addWidget(_cost);
    // In a room of another kind _settings stays null, which is why _refresh tests it before use.
    if (session->room().kind == RevTalkRoom::Kind::reader) {
        _settings = new QToolButton(this);
        _settings->setObjectName(QStringLiteral("talkSettings"));
        _settings->setText(QStringLiteral("\u2699"));
        _settings->setAutoRaise(true);
        _settings->setToolTip(koOrE("EI 설정", "EI settings"));
        connect(_settings, &QToolButton::clicked, this, [this] {
            // A QCoro task starts at once and runs on after its Task object is gone, so dropping
            // it here leaves the coroutine waiting for the dialog.
            auto task = _openSettings();
            Q_UNUSED(task);
        });
        head->addWidget(_settings);
    }
    _closeButton = new QToolButton(this);
    _closeButton->setObjectName(QStringLiteral("talkClose"));
    _closeButton->setText(QStringLiteral("\u2715"));
    _closeButton->setAutoRaise(true);
    _closeButton->setToolTip(koOrE("닫기", "Close"));
    connect(_closeButton, &QToolButton::clicked, this, &RevTalkView::_close);
    head->addWidget(_closeButton);
    _column->addLayout(head);

    _title = smallLabel(QString(), this,
                        QStringLiteral("font-weight:700;color:%1;").arg(palette::hex(palette::kPurple800)));
    _title->setObjectName(QStringLiteral("talkTitle"));
    _column->addWidget(_title);
    _subtitle = smallLabel(QString(), this, QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600)));
    _subtitle->hide();
    _column->addWidget(_subtitle);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget(_scroll);
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(0, 4, 0, 4);
    _listColumn->setSpacing(8);
    // This stretch is the one item that stays in the list for good. Bubbles are inserted in front
    // of it, so a short talk sits at the top, and _rebuildMessages empties the layout down to a
    // count of 1.
    _listColumn->addStretch(1);
    _scroll->setWidget(_list);
    _column->addWidget(_scroll, 1);
    QScrollBar* bar = _scroll->verticalScrollBar();
    _glide = new QVariantAnimation(this);
    _glide->setObjectName(QStringLiteral("talkGlide"));
    _glide->setDuration(200);
    _glide->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is a distance from the end, not a bar position. With a maximum of 900 the
    // value 300 puts the bar at 600; if older bubbles raise the maximum to 1500, the next value
    // 200 puts it at 1300, still 200 from the end.
    connect(_glide, &QVariantAnimation::valueChanged, this, [this, bar](const QVariant& v) {
        _fromBottom = v.toInt();
        // setValue reports through valueChanged before it returns, and the flag tells that handler
        // that the move is not the reader's.
        _holding = true;
        bar->setValue(bar->maximum() - _fromBottom);
        _holding = false;
    });
    // During a glide the bar also moves when a rebuild clamps it; only the reader's own scrolling
    // (wheel, keys, drag: all actions of the bar) stops the glide.
    connect(bar, &QScrollBar::actionTriggered, _glide, &QVariantAnimation::stop);
    // Takes over the reader's own scrolling as the new distance. actionTriggered comes before the
    // value changes, so a glide is already stopped when the first step of such a scroll arrives
    // here and the step counts.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (_holding || _glide->state() == QAbstractAnimation::Running) return;
        _fromBottom = bar->maximum() - value;
    });
    // Keeps the distance to the end when the content changes height: with _fromBottom at 120 and
    // the maximum going from 800 to 1400, the bar goes from 680 to 1280, so bubbles added on top
    // do not shift the text in view. When a rebuild shrinks the range for a moment the bar is
    // clamped, but _holding leaves _fromBottom as it was.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        _holding = true;
        bar->setValue(max - _fromBottom);
        _holding = false;
    });

    _busyLine =
        smallLabel(koOrE("엔진이 답하는 중…", "Engine is answering…"), this,
                   QStringLiteral("color:%1;font-style:italic;").arg(palette::hex(palette::kGrey600)));
    _busyLine->setObjectName(QStringLiteral("talkBusy"));
    _busyLine->hide();
    _column->addWidget(_busyLine);
    _errorLabel =
        smallLabel(QString(), this, QStringLiteral("color:%1;").arg(palette::hex(palette::kRed800)));
    _errorLabel->setObjectName(QStringLiteral("talkError"));
    _errorLabel->hide();
    _column->addWidget(_errorLabel);

    auto* inputRow = new QHBoxLayout();
    _input = new QPlainTextEdit(this);
    _input->setObjectName(QStringLiteral("talkInput"));
    _input->setPlaceholderText(koOrE("질문·반론", "Question or objection"));
    // Three text lines and 14 pixels more; the height is fixed, so a longer question scrolls
    // inside the box.
    _input->setFixedHeight(_input->fontMetrics().lineSpacing() * 3 + 14);
    // The key presses go to the text edit, so the view has to see them first to let Enter send.
    _input->installEventFilter(this);
    inputRow->addWidget(_input, 1);
    _send = new QPushButton(koOrE("보내기", "Send"), this);
    _send->setObjectName(QStringLiteral("talkSend"));
    connect(_send, &QPushButton::clicked, this, &RevTalkView::sendInput);
    inputRow->addWidget(_send, 0, Qt::AlignBottom);
    _column->addLayout(inputRow);

    connect(session, &RevTalkSession::changed, this, &RevTalkView::_refresh);
    // _shownCount starts at -1 and so differs from any message count: this first call builds the
    // list even for an empty talk.
    _refresh();
}

void RevTalkView::setTitle(const QString& title, const QString& subtitle) {
    _title->setText(title);
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

// The view takes over the widget and puts it directly above the scroll area. A second call adds
// its widget below the first one; nothing is replaced.
void RevTalkView::setIntro(QWidget* intro) {
    intro->setParent(this);
    _column->insertWidget(_column->indexOf(_scroll), intro);
}

// The first question goes through the input box, so if the session does not take it the text stays
// there for the reader to send later. The blank test trims, but the text is passed on as it came.
void RevTalkView::start(const std::optional<QString>& initial) {
    _session->load();
    _input->setFocus();
    if (initial && !initial->trimmed().isEmpty()) {
        _input->setPlainText(*initial);
        sendInput();
    }
}

void RevTalkView::sendInput() {
    // The box is cleared only after send() has accepted the text; a refusal leaves it to be edited
    // or sent again.
    if (_session->send(_input->toPlainText())) _input->clear();
}

bool RevTalkView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter alone sends, and returning true keeps the line break out of the text. With Shift
        // held the key goes on to the edit, which starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            sendInput();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RevTalkView::_close() {
    // A set onClose replaces the default altogether. Either call may end the view, so no member is
    // touched afterwards.
    if (onClose) {
        onClose();
        return;
    }
    revPanelClose(this);
}

QCoro::Task<> RevTalkView::_openSettings() {
    // The view can be closed while the dialog is open. The pointer is then null and the coroutine
    // ends without touching it; otherwise the old error is dropped and the engines are read again,
    // so changes made in the dialog show in the picker.
    const QPointer<RevTalkView> self(this);
    QCoro::Task<> settings = showAiSettingsAdaptive(this);
    co_await settings;
    if (!self) co_return;
    self->_session->clearError();
    self->_session->reloadEngines();
}

void RevTalkView::_pickMenu() {
    QMenu menu(this);
    for (const RevEngine& e : _session->engines()) {
        // A filled circle marks the chosen engine, a hollow one the others.
        const QString mark = e.id == _session->chosenId() ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ");
        QAction* action = menu.addAction(mark + displayName(e) + QStringLiteral(" \u00B7 ") + e.target.model);
        // The action keeps a copy of the id, because the loop's reference does not outlive its
        // turn; picking by id also does not depend on the order of the list.
        const QString id = e.id;
        connect(action, &QAction::triggered, this, [this, id] { _session->pickEngine(id); });
    }
    // Without engines there is nothing to pick, and no empty popup is opened.
    if (menu.isEmpty()) return;
    menu.exec(_engine->mapToGlobal(QPoint(0, _engine->height())));
}

void RevTalkView::_refresh() {
    const std::optional<RevEngine> chosen = _session->chosen();
    _engine->setText((chosen ? displayName(*chosen) + QStringLiteral(" \u00B7 ") + chosen->target.model
                             : koOrE("엔진 없음", "No engine")) +
                     QStringLiteral(" \u25BE"));
    const bool desk = _session->room().kind == RevTalkRoom::Kind::desk;
    const double total = _session->totalUsd();
    if (desk) {
        // A desk room shows whole cents and nothing at all for a zero total, so 1.236 reads
        // US$1.24. The other kind shows three decimals, zero included: $1.236 and $0.000.
        _cost->setText(total > 0 ? QStringLiteral("US$") + QString::number(total, 'f', 2) : QString());
        _cost->setToolTip(koOrE("이 토론방에서 쓴 엔진 비용(예상)", "Engine cost in this room (est.)"));
    } else {
        _cost->setText(koOrE("합계", "Total") + QStringLiteral(" $") + QString::number(total, 'f', 3));
    }
    _busyLine->setVisible(_session->busy());
    _errorLabel->setText(_session->error());
    _errorLabel->setVisible(!_session->error().isEmpty());
    // The input stays open while an answer is on its way, so the next question can be typed; only
    // the button waits. Enter still calls sendInput then, and the result of send() decides whether
    // the text is cleared.
    _input->setEnabled(_session->ready());
    _send->setEnabled(_session->ready() && !_session->busy());
    if (_settings) _settings->setEnabled(!_session->busy());
    // Changes that leave the count alone, such as the busy state or the cost, must not rebuild, as
    // that would remake the bubbles and glide to the end.
    if (_shownCount != _session->messages().size()) _rebuildMessages();
}

void RevTalkView::_rebuildMessages() {
    // takeAt hands the layout item over, so it is deleted here. The widget goes by deleteLater,
    // which keeps it alive until control is back in the event loop, so the click handler of a
    // button inside a bubble can still return through it.
    while (_listColumn->count() > 1) {
        QLayoutItem* item = _listColumn->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<RevTalkMessage>& messages = _session->messages();
    const int count = int(messages.size());
    // With 100 messages _builtFrom becomes 70: messages 70 to 99 are built now at layout places 0
    // to 29, then 30 to 69 and 0 to 29 follow in two later steps.
    _builtFrom = std::max(0, count - kFirstBubbles);
    for (int i = _builtFrom; i < count; ++i) _listColumn->insertWidget(i - _builtFrom, _bubble(messages[i], i));
    _shownCount = count;
    _toEnd();
    // Each rebuild gets its own number, so steps still queued from an earlier one find that theirs
    // no longer matches and stop.
    const int round = ++_buildRound;
    if (_builtFrom > 0) QTimer::singleShot(0, this, [this, round] { _buildOlder(round); });
}

void RevTalkView::_buildOlder(int round) {
    if (round != _buildRound || _builtFrom <= 0) return;
    const QList<RevTalkMessage>& messages = _session->messages();
    // A rebuild follows any change of the list; until then build nothing from a shorter one.
    if (_builtFrom > messages.size()) return;
    const int from = std::max(0, _builtFrom - kOlderBubbles);
    // With updates off the list is not repainted for each inserted bubble, only once for the whole
    // step.
    _list->setUpdatesEnabled(false);
    // The step goes in at the top in message order: for messages 30 to 69 number 30 lands at place
    // 0 and 69 at place 39, directly above the oldest bubble built so far. The rangeChanged
    // handler then keeps the view where it was.
    for (int i = from; i < _builtFrom; ++i) _listColumn->insertWidget(i - from, _bubble(messages[i], i));
    _list->setUpdatesEnabled(true);
    _builtFrom = from;
    if (_builtFrom > 0) QTimer::singleShot(0, this, [this, round] { _buildOlder(round); });
}

QList<QWidget*> RevTalkView::bubbles() const {
    QList<QWidget*> out;
    // The closing stretch has no widget and so drops out of the result.
    for (int i = 0; i < _listColumn->count(); ++i)
        if (QWidget* w = _listColumn->itemAt(i)->widget(); w && !w->property("deleting").toBool()) out << w;
    return out;
}

// `index` is the message's position in the session's list; _fixBox needs it to tell the session
// which message to apply.
QWidget* RevTalkView::_bubble(const RevTalkMessage& message, int index) {
    auto* holder = new QWidget(_list);
    holder->setObjectName(QStringLiteral("talkBubble"));
    holder->setProperty("role", message.role);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // A note is one centred line without box, cost or copy button: red if it begins with the
    // warning sign, green otherwise.
    if (message.role == u"note") {
        auto* note =
            smallLabel(message.content, holder,
                       QStringLiteral("font-weight:700;color:%1;")
                           .arg(message.content.startsWith(u'\u26A0') ? palette::hex(palette::kRed800)
                                                                      : palette::hex(palette::kGreen800)));
        note->setAlignment(Qt::AlignCenter);
        row->addWidget(note);
        return holder;
    }
    const bool user = message.role == u"user";
    auto* box = new QFrame(holder);
    box->setMaximumWidth(kBubbleMax);
    box->setStyleSheet(user ? QStringLiteral("QFrame{background:#F3E5F5;border-radius:10px;}")
                            : QStringLiteral("QFrame{background:#F5F5F5;border-radius:10px;}"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    const bool desk = _session->room().kind == RevTalkRoom::Kind::desk;
    // Only an answer in a desk room is split into the text to show and an update. In the other
    // cases the content stays whole and the update is empty, so no fix box is made.
    const RevTalkSplit split = desk && !user ? RevTalkApply::_splitUpdate(message.content) : RevTalkSplit{message.content, {}};
    if (desk && !user) {
        RevTalkMarkdown* text = revTalkMarkdown(split.visible);
        text->setParent(box);
        text->setObjectName(QStringLiteral("talkBubbleText"));
        column->addWidget(text);
    } else {
        auto* text = new QLabel(box);
        text->setObjectName(QStringLiteral("talkBubbleText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setTextFormat(Qt::PlainText);
        text->setText(message.content);
        column->addWidget(text);
    }
    if (split.update) column->addWidget(_fixBox(message, index, *split.update, box));
    if (!user) {
        auto* tools = new QHBoxLayout();
        tools->setSpacing(6);
        if (_session->room().kind == RevTalkRoom::Kind::reader) {
            tools->addWidget(smallLabel(QStringLiteral("$") + QString::number(message.usd, 'f', 3), box,
                                        QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600))));
            const QString fixed = RevTalkSession::correctedParagraph(message.content);
            // The button is decided when the bubble is built, so onApply has to be set before
            // start() loads the messages; setting it later does not add buttons to bubbles that
            // exist.
            if (!fixed.isEmpty() && onApply) {
                auto* put = new QPushButton(koOrE("제안에 넣기", "Put into proposal"), box);
                put->setObjectName(QStringLiteral("talkApply"));
                const QPointer<RevTalkView> self(this);
                connect(put, &QPushButton::clicked, this, [self, fixed] {
                    // The pointer is tested again after the call, because onApply may close the
                    // view, and both the session and the message below need it.
                    if (!self || !self->onApply) return;
                    self->onApply(fixed);
                    if (!self) return;
                    self->_session->clearError();
                    SnackBarHost::showMessage(self, koOrE("상세 분석 제안에 넣었습니다 — 맥 QRV 로 동기화됩니다",
                                                          "Put into the proposal — syncs to the Mac"));
                });
                tools->addWidget(put);
            }
        }
        tools->addStretch(1);
        // The button is given the whole stored message, not just the visible part of a split one.
        QToolButton* copy = revCopyButton(this, message.content);
        copy->setParent(box);
        tools->addWidget(copy);
        column->addLayout(tools);
    }
    // The stretch goes on the left of the reader's own messages and on the right of answers, which
    // pushes them to opposite sides.
    if (user) row->addStretch(1);
    row->addWidget(box);
    if (!user) row->addStretch(1);
    return holder;
}

QWidget* RevTalkView::_fixBox(const RevTalkMessage& message, int index, const nlohmann::ordered_json& update,
                              QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("talkFix"));
    frame->setStyleSheet(QStringLiteral("#talkFix{background:#FFFFFF;border:1px solid #CE93D8;border-radius:6px;}"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    column->addWidget(smallLabel(koOrE("고친 안", "Proposed fix"), frame,
                                 QStringLiteral("font-weight:700;color:%1;").arg(palette::hex(palette::kPurple800))));
    const QString red = palette::hex(palette::kRed800);
    const QString green = palette::hex(palette::kGreen800);
    QString html;
    // A nonblank "text" replaces the whole paragraph and is shown as a diff. Otherwise the update
    // concerns one item, and its old and new wording are shown with an arrow between them.
    const QString text = JsonText::field(update, "text").trimmed();
    if (!text.isEmpty()) {
        const qint64 pid = _session->room().pid;
        // The diff starts from the open proposal, or from the one shown if none is open; with
        // neither it starts from an empty text.
        std::optional<RevRow> shown = revisionOverlay().openOf(pid);
        if (!shown) shown = revisionOverlay().shownOf(pid);
        for (const DiffSpan& span : revDiffSpans(shown ? shown->text : QString(), text)) {
            // The label reads rich text, so every stored piece has to be escaped before it goes
            // in.
            const QString part = span.text.toHtmlEscaped();
            // The two-argument form of arg() fills both places in one pass, so a percent sequence
            // inside the stored text is left as it is.
            if (span.op == DiffOp::del)
                html += QStringLiteral("<s style='color:%1'>%2</s>").arg(red, part);
            else if (span.op == DiffOp::ins)
                html += QStringLiteral("<b style='color:%1'>%2</b>").arg(green, part);
            else
                html += part;
        }
    } else {
        html = QStringLiteral("<s style='color:%1'>%2</s> &nbsp;\u2192&nbsp; <b style='color:%3'>%4</b>")
                   .arg(red, JsonText::field(_session->room().item, "new").toHtmlEscaped(), green,
                        JsonText::field(update, "new").trimmed().toHtmlEscaped());
    }
    auto* change = new QLabel(frame);
    change->setObjectName(QStringLiteral("talkFixChange"));
    change->setTextFormat(Qt::RichText);
    change->setWordWrap(true);
    change->setTextInteractionFlags(Qt::TextSelectableByMouse);
    change->setText(html);
    column->addWidget(change);
    if (const QString reason = JsonText::field(update, "reason").trimmed(); !reason.isEmpty())
        column->addWidget(smallLabel(reason, frame, QStringLiteral("color:#424242;")));
    auto* apply = new QPushButton(message.applied ? koOrE("반영됨", "Applied") : koOrE("분석에 반영", "Apply to analysis"), frame);
    apply->setObjectName(QStringLiteral("talkApplyFix"));
    // An applied fix, or one the session is still applying, gets a disabled button, also when the
    // bubble is rebuilt in between.
    apply->setEnabled(!message.applied && !_session->applying(index));
    const QPointer<RevTalkSession> session(_session);
    connect(apply, &QPushButton::clicked, this, [session, index, apply] {
        if (!session) return;
        // Disabled before the call, so a second click cannot hand the same fix to the session
        // twice. The raw pointer is good here, since the button is the sender of the signal being
        // handled.
        apply->setEnabled(false);
        session->applyAt(index);
    });
    column->addWidget(apply, 0, Qt::AlignLeft);
    return frame;
}

// Several rebuilds in one turn queue several calls. Each stops the glide and starts it again from
// the distance kept by then, so the last one decides.
void RevTalkView::_toEnd() {
    // After the next frame, from where the view is now. The glide runs in distance from the
    // bottom, so bubbles built above it meanwhile do not disturb it; at its end the view stays
    // pinned to the bottom while the list grows.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = _scroll->verticalScrollBar();
        // The kept distance, not the bar's: a rebuild empties the list for a moment.
        const int from = _fromBottom;
        _glide->stop();
        // A view already at the end, or one that is not on screen, jumps there without a glide;
        // distance 0 then holds it at the end as the list grows.
        if (from <= 0 || !_scroll->isVisible()) {
            _fromBottom = 0;
            _holding = true;
            bar->setValue(bar->maximum());
            _holding = false;
            return;
        }
        {
            // A stopped glide would report its old end value for the new start.
            const QSignalBlocker quiet(_glide);
            // Runs the distance down to zero, for example from 240 to 0, whatever the height of
            // the list is by then.
            _glide->setStartValue(from);
            _glide->setEndValue(0);
        }
        _glide->start();
    });
}

} // namespace zelvora
