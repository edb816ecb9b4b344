/*
 * Shows the review of one paragraph's suggestions in a modal overlay and resolves to whether a
 * decision was taken there. showSuggestionReview() loads the rows, puts a SuggestionReview into a
 * sheet or a dialog and awaits the overlay's result. The review lists open suggestions with their
 * decision buttons first and decided ones below. Accept, keep and reject go straight to apply(),
 * merging gets there through an editor, and revert() undoes an accepted row. Both end in
 * _finish(), which closes the overlay, so one showing carries at most one decision. The busy flag,
 * the note fields and the foreign owner are the state these steps share.
 */
#include "ui/reader/suggestions/suggestion_review.h"

#include "models/app_database.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/theme/palette.h"
#include "util/text_diff.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kCoolGrey200)));
    return line;
}

QLabel* smallLabel(const QString& text, const QString& css, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    return label;
}

// The sheet of the review: 80 % of the host's height, at most the sheet's usual width.
class ReviewSheet : public BottomSheet {
  public:
    // In this body the virtual panelGeometry() already resolves to this class; while the base
    // constructor runs it would still be the base's.
    ReviewSheet(QWidget* host, QWidget* content) : BottomSheet(host, content) { relayout(); }
    QRect panelGeometry() const override {
        const int w = std::min(width(), BottomSheet::kMaxWidth);
        // The panel sits on the bottom edge and is centred across: in an overlay 1000 high it is
        // 800 high and starts at y = 200.
        const int h = int(height() * 0.8);
        return {(width() - w) / 2, height() - h, w, h};
    }
};

// The dialog of the review: 40 from the edges, at most 760 wide and 85 % of the height.
class ReviewDialog : public ModalOverlay {
  public:
    ReviewDialog(QWidget* host, QWidget* content) : ModalOverlay(host, content, Placement::centre) {
        setObjectName(QStringLiteral("suggestionReviewDialog"));
        relayout();
    }
    QRect panelGeometry() const override {
        // Outer max() calls keep a tiny host from yielding a negative size. In an overlay 1200
        // wide the panel gets min(1120, 760) = 760 and starts at x = 220.
        const int w = std::max(0, std::min(width() - 80, 760));
        const int natural = content() ? content()->sizeHint().height() : 0;
        // The content's own height wins while it is the smallest of the three. For content 900
        // high, a host of 1000 gives min(900, 850, 920) = 850; a low host of 400 gives min(900,
        // 340, 320) = 320, where the margin is the tighter bound.
        const int h = std::max(0, std::min({natural, int(height() * 0.85), height() - 80}));
        return {(width() - w) / 2, (height() - h) / 2, w, h};
    }
};

// The editor behind "kqzMerge": closes with the edited text, or with nothing.
class MergeEditor : public QWidget {
  public:
    explicit MergeEditor(const QString& text) {
        setObjectName(QStringLiteral("kqz-merge-editor"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#kqz-merge-editor{background:white;}"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 12);
        auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("kqzMerge")), this);
        QFont f = title->font();
        f.setPixelSize(16);
        f.setBold(true);
        title->setFont(f);
        column->addWidget(title);
        _field = new QPlainTextEdit(text, this);
        _field->setObjectName(QStringLiteral("kqz-merge-field"));
        // The height is bound to text lines, from 4 to 12, plus 12 pixels: with a line spacing of
        // 20 the field stays between 92 and 252.
        const int line = _field->fontMetrics().lineSpacing();
        _field->setMinimumHeight(4 * line + 12);
        _field->setMaximumHeight(12 * line + 12);
        _field->setMinimumWidth(320);
        column->addWidget(_field, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(L10nService::instance().tr(QStringLiteral("commonCancel")), this);
        cancel->setObjectName(QStringLiteral("kqz-merge-cancel"));
        // An invalid QVariant means cancelled. It differs from an accepted but empty text, which
        // is a valid QVariant holding an empty string; editThenAccept() tests for both.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
        auto* accept = new QPushButton(L10nService::instance().tr(QStringLiteral("trkAccept")), this);
        accept->setObjectName(QStringLiteral("kqz-merge-accept"));
        connect(accept, &QPushButton::clicked, this,
                [this] { ModalOverlay::finishFrom(this, QVariant(_field->toPlainText())); });
        buttons->addWidget(cancel);
        buttons->addWidget(accept);
        column->addLayout(buttons);
        // The focus is set from the event loop, after the constructor and its caller are done.
        // With the field as context object, the call is dropped if the field is gone by then.
        QTimer::singleShot(0, _field, [field = _field] { field->setFocus(); });
    }
    QSize sizeHint() const override { return {560, QWidget::sizeHint().height()}; }

  private:
    QPlainTextEdit* _field;
};

} // namespace

// Builds the fixed shell, a scroll area around _content, once; what _content holds is made by
// _rebuild(), so that call has to come after _content exists.
SuggestionReview::SuggestionReview(qint64 paragraphId, const QString& currentText, const QString& english,
                                   const QString& numberLabel, QList<ParagraphSuggestion> rows,
                                   QWidget* parent)
    : QWidget(parent), _paragraphId(paragraphId), _current(currentText), _english(english),
      _number(numberLabel), _rows(std::move(rows)) {
    setObjectName(QStringLiteral("suggestionReview"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#suggestionReview{background:white;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("suggestionReviewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("suggestionReviewContent"));
    _content->setAttribute(Qt::WA_StyledBackground);
    _content->setStyleSheet(QStringLiteral("QWidget#suggestionReviewContent{background:white;}"));
    // The scroll area takes ownership of _content here, which was created without a parent.
    scroll->setWidget(_content);
    _rebuild();
}

// The hint is taken from the content because a scroll area's own hint is bounded and would not
// follow long text. ReviewDialog uses the height as its natural height. Content of 400 by 300
// gives 480 by 304.
QSize SuggestionReview::sizeHint() const {
    const QSize inner = _content->sizeHint();
    return {std::max(inner.width(), 480), inner.height() + 4};
}

// Returns the one note field of a suggestion, made on first use and then kept in _notes under the
// suggestion's id. That way a typed note outlives a rebuild, and apply() reads the same field the
// block shows. The map holds QPointers, so an entry whose field was destroyed reads as null and
// gets a new field.
QPlainTextEdit* SuggestionReview::noteOf(const QString& sid) {
    QPointer<QPlainTextEdit>& field = _notes[sid];
    if (!field) {
        field = new QPlainTextEdit(this);
        field->setObjectName(QStringLiteral("trk-note-") + sid);
        field->setPlaceholderText(L10nService::instance().tr(QStringLiteral("trkNoteHint")));
        const int line = field->fontMetrics().lineSpacing();
        field->setFixedHeight(line + 14);
        // One line at first, up to three as the note grows.
        connect(field, &QPlainTextEdit::textChanged, field, [f = field.data(), line] {
            // The document of a QPlainTextEdit reports its height in lines, not pixels, so the
            // value can be clamped directly. With a line spacing of 18, two lines give 50 pixels;
            // five lines are held at three and give 68.
            const int lines = std::clamp(int(f->document()->size().height()), 1, 3);
            f->setFixedHeight(lines * line + 14);
        });
    }
    return field;
}

void SuggestionReview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the widget is shown anew; the flag limits the owner lookup
    // to the first.
    if (_ownerAsked) return;
    _ownerAsked = true;
    // Shown first, the owner's rule follows: the buttons may show for a moment.
    QPointer<SuggestionReview> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_lookUpOwner();
    });
}

// Narrows the review to reading when somebody else owns the paragraph. A failed lookup, no owner
// or an empty name leaves the layout as built, with its buttons; only a foreign owner costs a
// second _rebuild().
void SuggestionReview::_lookUpOwner() {
    std::optional<QString> owner;
    try {
        owner = ParagraphSuggestionStore::foreignOwnerOfParagraph(database(), _paragraphId);
    } catch (const std::exception&) {
        return; // no workspace: an own book
    }
    if (!owner || owner->isEmpty()) return;
    _foreignOwner = owner;
    _rebuild();
}

void SuggestionReview::_rebuild() {
    // The note fields live on; only the layout around them is made anew.
    for (const QPointer<QPlainTextEdit>& field : std::as_const(_notes))
        if (field) {
            // Moving the fields out of their blocks must come before the deletion below, which
            // would otherwise destroy them, and the typed notes, along with their parent blocks.
            field->setParent(this);
            field->hide();
        }
    // Only direct children are collected, since grandchildren die with their parents and would be
    // deleted twice. The old layout has to go as well, because a widget that has a layout does not
    // accept another; on the first call it is null and the delete does nothing.
    const QList<QWidget*> old = _content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    delete _content->layout();
    // The widgets are deleted at once, not later, so _rebuild() must not be called from a signal
    // of a widget inside _content.
    qDeleteAll(old);

    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(18, 14, 18, 18);
    _column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("\u270E"), _content);
    icon->setStyleSheet(
        QStringLiteral("color:%1;font-size:18px;").arg(palette::hex(palette::kSuggestionAmber)));
    titleRow->addWidget(icon);
    // With an empty number, trimmed() removes the two separating spaces left at the end.
    auto* title = new QLabel(
        (L10nService::instance().tr(QStringLiteral("trkInfo")) + QStringLiteral("  ") + _number).trimmed(),
        _content);
    title->setObjectName(QStringLiteral("trk-title"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    titleRow->addWidget(title, 1);
    auto* close = new QToolButton(_content);
    close->setObjectName(QStringLiteral("trk-close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(L10nService::instance().tr(QStringLiteral("commonClose")));
    // False tells showSuggestionReview() that the review was closed without a decision.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(false)); });
    titleRow->addWidget(close);
    _column->addLayout(titleRow);

    if (const QString en = _english.trimmed(); !en.isEmpty()) {
        auto* english = smallLabel(
            en, QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kCoolGrey500)),
            _content);
        english->setObjectName(QStringLiteral("trk-english"));
        // Caps the English text at six lines, so a long paragraph does not push the suggestions
        // far down.
        english->setMaximumHeight(6 * english->fontMetrics().lineSpacing() + 4);
        _column->addWidget(english);
    }

    _column->addWidget(smallLabel(
        L10nService::instance().tr(QStringLiteral("kqzMine")),
        QStringLiteral("color:%1;font-size:11px;font-weight:700;").arg(palette::hex(palette::kCoolGrey500)),
        _content));
    // The style tags are removed for display only; apply() and revert() hand the store _current
    // with its tags.
    auto* mine = smallLabel(stripStyleTags(_current),
                            QStringLiteral("font-size:15px;color:%1;").arg(palette::hex(palette::kReaderInk)),
                            _content);
    mine->setObjectName(QStringLiteral("trk-current"));
    _column->addWidget(mine);

    // Two passes over the rows keep the open ones above the history whatever their order in the
    // list, while the order within each group stays. Any status other than "open" counts as
    // decided.
    bool anyDecided = false;
    for (const ParagraphSuggestion& row : std::as_const(_rows)) {
        if (row.status != u"open") {
            anyDecided = true;
            continue;
        }
        _column->addWidget(separator(_content));
        _column->addWidget(_openBlock(row, _content));
    }
    if (anyDecided) {
        _column->addWidget(separator(_content));
        auto* heading = new QLabel(
            QStringLiteral("\u21BA  ") + L10nService::instance().tr(QStringLiteral("trkHistory")), _content);
        heading->setObjectName(QStringLiteral("trk-history"));
        heading->setStyleSheet(QStringLiteral("font-weight:700;color:#374151;"));
        _column->addWidget(heading);
        for (const ParagraphSuggestion& row : std::as_const(_rows))
            if (row.status != u"open") _column->addWidget(_historyBlock(row, _content));
    }
    _column->addStretch(1);
    updateGeometry();
}

// Builds the block of an undecided suggestion: who and when, the diff, the note field and the
// buttons. The button handlers capture the row by value, so they don't depend on the reference
// passed in here.
QWidget* SuggestionReview::_openBlock(const ParagraphSuggestion& row, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("trk-open-") + row.id);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(suggestionStatusChip(QStringLiteral("open"), block));
    meta->addWidget(
        smallLabel(QStringLiteral("\U0001F464 ") + row.authorName + QStringLiteral("  \u00B7  ") +
                       sugWhen(row.createdAt),
                   QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kCoolGrey600)),
                   block),
        1);
    column->addLayout(meta);

    auto* frame = new QFrame(block);
    frame->setObjectName(QStringLiteral("trk-diff-frame"));
    frame->setStyleSheet(QStringLiteral("QFrame#trk-diff-frame{border:1px solid %1;border-radius:8px;"
                                        "background:#FAFAF7;}")
                             .arg(palette::hex(palette::kCoolGrey200)));
    auto* frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(10, 8, 10, 8);
    // The comparison is with the paragraph as it reads now, not with the row's textBefore, so it
    // shows what accepting would change today.
    frameBox->addWidget(suggestionDiffLabel(_current, row.textAfter, 16, frame));
    column->addWidget(frame);

    QPlainTextEdit* note = noteOf(row.id);
    note->setParent(block);
    // _rebuild() hid the field explicitly, and such a child stays hidden when its parent is shown;
    // without show() the note would vanish after a rebuild.
    note->show();
    column->addWidget(note);

    // A suggestion with nothing but white space gets a warning and no accept button. It can still
    // be merged, kept or rejected.
    const bool blank = row.textAfter.trimmed().isEmpty();
    if (blank) {
        auto* warning =
            smallLabel(L10nService::instance().tr(QStringLiteral("trkEmpty")),
                       QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kRed800)), block);
        warning->setObjectName(QStringLiteral("trk-empty-") + row.id);
        column->addWidget(warning);
    }

    // The early return leaves out all decision buttons; the block then names the owner who decides
    // instead.
    if (_foreignOwner) {
        auto* owner = smallLabel(
            L10nService::instance().t(QStringLiteral("xid_ownerDecides"),
                                      {{QStringLiteral("id"), u'@' + *_foreignOwner}}),
            QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kBlue800)), block);
        owner->setObjectName(QStringLiteral("trk-owner"));
        column->addWidget(owner);
        return block;
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto addButton = [&](const QString& name, const QString& text, const QString& css) {
        auto* b = new QPushButton(text, block);
        b->setObjectName(name);
        // This property is how apply() and revert() find the buttons to disable; a new button that
        // decides something needs it too, or it stays clickable during a write.
        b->setProperty("decision", true);
        b->setEnabled(!_busy);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(css);
        buttons->addWidget(b);
        return b;
    };
    if (!blank) {
        auto* accept = addButton(QStringLiteral("trk-accept-") + row.id,
                                 L10nService::instance().tr(QStringLiteral("trkAccept")),
                                 QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                                "border-radius:6px;padding:5px 12px;font-weight:700;}"
                                                "QPushButton:disabled{background:#A5C8A7;}")
                                     .arg(palette::hex(palette::kGreen800)));
        connect(accept, &QPushButton::clicked, this, [this, row] {
            apply(row, row.textAfter, QStringLiteral("accepted"), QStringLiteral("accepted"));
        });
    }
    auto* merge = addButton(QStringLiteral("kqz-merge-") + row.id,
                            L10nService::instance().tr(QStringLiteral("kqzMerge")),
                            QStringLiteral("QPushButton{border:1px solid %1;color:%1;background:white;"
                                           "border-radius:6px;padding:5px 12px;}")
                                .arg(palette::hex(palette::kGreen800)));
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // without its task object.
    connect(merge, &QPushButton::clicked, this, [this, row] { (void)editThenAccept(row); });
    auto* keep =
        addButton(QStringLiteral("kqz-keep-") + row.id, L10nService::instance().tr(QStringLiteral("kqzKeep")),
                  QStringLiteral("QPushButton{border:none;color:#607D8B;background:transparent;"
                                 "padding:5px 10px;}"));
    // Text and tag stay empty because apply() uses them only for the status "accepted".
    connect(keep, &QPushButton::clicked, this,
            [this, row] { apply(row, QString(), QStringLiteral("kept"), QString()); });
    auto* reject = addButton(QStringLiteral("trk-reject-") + row.id,
                             L10nService::instance().tr(QStringLiteral("kqzReject")),
                             QStringLiteral("QPushButton{border:none;color:%1;background:transparent;"
                                            "padding:5px 10px;font-weight:700;}")
                                 .arg(palette::hex(palette::kRed800)));
    connect(reject, &QPushButton::clicked, this,
            [this, row] { apply(row, QString(), QStringLiteral("rejected"), QString()); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    return block;
}

// Builds the entry of a decided suggestion. Its diff runs from the row's own textBefore to
// textAfter, so it keeps showing the change as proposed even after the paragraph has moved on.
QWidget* SuggestionReview::_historyBlock(const ParagraphSuggestion& row, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("trk-done-") + row.id);
    // The selector carries the frame's object name so that the border applies to the frame alone
    // and not to the labels inside, which are QFrames too.
    frame->setStyleSheet(QStringLiteral("QFrame#%1{border:1px solid %2;border-radius:8px;}")
                             .arg(frame->objectName(), palette::hex(palette::kCoolGrey200)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(suggestionStatusChip(row.status, frame));
    QString decider;
    if (!row.decidedName.isEmpty()) decider = row.decidedName + QStringLiteral(" \u00B7 ");
    meta->addWidget(
        smallLabel(decider + sugWhen(row.decidedAt),
                   QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kCoolGrey600)),
                   frame),
        1);
    column->addLayout(meta);
    column->addWidget(smallLabel(
        L10nService::instance().tr(QStringLiteral("trkProposedBy")) + u' ' + row.authorName +
            QStringLiteral(" \u00B7 ") + sugWhen(row.createdAt),
        QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kSuggestionAmber)), frame));
    if (!row.note.trimmed().isEmpty()) {
        auto* note = smallLabel(L10nService::instance().tr(QStringLiteral("trkNote")) + QStringLiteral(": ") +
                                    row.note,
                                QStringLiteral("color:%1;font-size:12px;font-style:italic;")
                                    .arg(palette::hex(palette::kCoolGrey600)),
                                frame);
        note->setObjectName(QStringLiteral("trk-note-text-") + row.id);
        column->addWidget(note);
    }
    column->addWidget(suggestionDiffLabel(row.textBefore, row.textAfter, 14, frame));
    // Reverting needs a text to return to, so a row with a blank textBefore gets no button;
    // revert() checks the same again.
    if (!_foreignOwner && row.status == u"accepted" && !row.textBefore.trimmed().isEmpty()) {
        auto* line = new QHBoxLayout;
        line->addStretch(1);
        auto* revertButton = new QPushButton(
            QStringLiteral("\u21B6 ") + L10nService::instance().tr(QStringLiteral("trkRevert")), frame);
        revertButton->setObjectName(QStringLiteral("trk-revert-") + row.id);
        revertButton->setProperty("decision", true);
        revertButton->setEnabled(!_busy);
        connect(revertButton, &QPushButton::clicked, this, [this, row] { revert(row); });
        line->addWidget(revertButton);
        column->addLayout(line);
    }
    return frame;
}

// Carries out one decision. The status picks the store call: "accepted" writes the given text
// together with the tag, which tells a plain acceptance from a merged one, while any other status
// is only recorded. The note goes along in both cases.
void SuggestionReview::apply(const ParagraphSuggestion& row, const QString& text, const QString& status,
                             const QString& tag) {
    if (_busy) return;
    // Set before anything else, so a second click or a signal handler that calls back in returns
    // at once. Nothing here resets it, since each path from this point closes the review.
    _busy = true;
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property("decision").toBool()) b->setEnabled(false);
    // Emitted before the write, so a listener learns that a decision was made, not that it has
    // been stored.
    Q_EMIT decided();
    const QString note = noteOf(row.id)->toPlainText().trimmed();
    try {
        AppDatabase& db = database();
        if (status == u"accepted")
            ParagraphSuggestionStore::accept(db, _paragraphId, row, text, _current, tag, note);
        else
            ParagraphSuggestionStore::decide(db, row, status, note);
    } catch (const std::exception& e) {
        _finish(&e);
        return;
    }
    _finish(nullptr);
}

// Lets the user edit the text before accepting it. The row is taken by value because the coroutine
// outlives the call that started it, and a reference could dangle after the co_await.
QCoro::Task<> SuggestionReview::editThenAccept(ParagraphSuggestion row) {
    if (_busy) co_return;
    // A blank suggestion would open an empty editor, so the current paragraph is offered as the
    // starting text instead.
    const QString start = row.textAfter.trimmed().isEmpty() ? _current : row.textAfter;
    QPointer<SuggestionReview> self(this);
    QCoro::Task<QVariant> editing = ModalOverlay::open(this, new MergeEditor(start));
    const QVariant edited = co_await std::move(editing);
    // The review may have been destroyed while the editor was open, so self is tested before any
    // member is touched. A cancelled or blank edit ends here or just below, with the suggestion
    // still open and the review usable.
    if (!self || !edited.isValid()) co_return;
    const QString text = edited.toString();
    if (text.trimmed().isEmpty()) co_return;
    self->apply(row, text, QStringLiteral("accepted"), QStringLiteral("merged"));
}

// Takes back an accepted suggestion, with the same guard and button lock as apply(). The store
// receives the current text beside the row, because the paragraph may have changed since the
// acceptance.
void SuggestionReview::revert(const ParagraphSuggestion& row) {
    if (_busy || row.textBefore.trimmed().isEmpty()) return;
    _busy = true;
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property("decision").toBool()) b->setEnabled(false);
    Q_EMIT decided();
    try {
        ParagraphSuggestionStore::revert(database(), _paragraphId, row, _current);
    } catch (const std::exception& e) {
        _finish(&e);
        return;
    }
    _finish(nullptr);
}

void SuggestionReview::_finish(const std::exception* failure) {
    // The caller reloads as after any decision; a failed write is said, not hidden.
    if (failure) SnackBarHost::showError(this, *failure);
    // The result is true after a failure too, so it means that a decision was attempted, not that
    // it was saved.
    ModalOverlay::finishFrom(this, QVariant(true));
}

// The strings are taken by value since the coroutine suspends while the overlay is open. A failed
// load is reported and returns false without opening anything.
QCoro::Task<bool> showSuggestionReview(QWidget* context, QString currentText, QString numberLabel,
                                       qint64 paragraphId, QString english, bool dialog) {
    QPointer<QWidget> from(context);
    QList<ParagraphSuggestion> rows;
    try {
        rows = ParagraphSuggestionStore::suggestionHistoryFor(database(), paragraphId);
    } catch (const std::exception& e) {
        if (from) SnackBarHost::showError(from, e);
        co_return false;
    }
    if (!from) co_return false;
    auto* review = new SuggestionReview(paragraphId, currentText, english, numberLabel, std::move(rows));
    QWidget* surface = SnackBarHost::surfaceFor(from);
    // The casts are needed because the two branches have different pointer types, and the
    // conditional operator does not look for a shared base class.
    ModalOverlay* overlay = dialog ? static_cast<ModalOverlay*>(new ReviewDialog(surface, review))
                                   : static_cast<ModalOverlay*>(new ReviewSheet(surface, review));
    QCoro::Task<QVariant> closing = overlay->result();
    const QVariant result = co_await std::move(closing);
    // An overlay that ends without a value gives an invalid QVariant, which counts as no decision.
    co_return result.isValid() && result.toBool();
}

} // namespace zelvora
