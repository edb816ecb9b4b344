/*
 * Shows the lexicon database files of the selected language as a card and runs the user's actions
 * on them through LexiconDb. The hub holds the data: its changed signal leads to _rebuild, which
 * replaces all the rows instead of patching them. The actions are coroutines started by the
 * buttons; they ask through _confirm where a question is needed, await the hub, and then test a
 * guard before they touch the card or show a message. _actions collects the controls that _setBusy
 * switches off while work is running.
 */
#include "ui/glossary/lexicon_db_card.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/glossary/lexicon_editor_lang.h"
#include "ui/glossary/lexicon_save.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"
#include "util/locale_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString cardTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
QString cardMsg(const char* key, const QStringList& args) { return lexMsg(QString::fromLatin1(key), args); }
bool cardUiKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

FileDialogPlugin& cardFileDialogs() {
    // A registered plugin wins. The Qt dialogs are the fallback, built on first need and kept
    // until the program ends, so the returned reference stays valid.
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QLabel* cardSmallLabel(const QString& text, QWidget* parent, const QString& colour) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

// A one-line label that cuts its text with an ellipsis at its width.
class CardOneLine : public QLabel {
  public:
    CardOneLine(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
        setMinimumWidth(40);
        // Ignoring the size hint keeps a long name from widening the card. It also means that the
        // shortened text set in resizeEvent asks for no new width, so resizing does not feed
        // itself.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_full);
        // text() may return the shortened form, so the whole text is kept within reach here and in
        // the tooltip.
        setProperty("fullText", _full);
        setText(_full);
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cuts from the full text each time, not from what is displayed, so a label that grows
        // wider gets its letters back.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

  private:
    QString _full;
};

QString cardExtName(const QString& path) {
    // Both separators count on every platform. For "C:\lex\a.qrvl" the cut is at the last
    // backslash and "a.qrvl" remains; without a separator it stays -1 and mid(0) returns the whole
    // path.
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            cut = i;
            break;
        }
    return path.mid(cut + 1);
}

} // namespace

// The application's value stands left of the arrow and the database's right. A term "A" with x in
// the application and y in the database reads "A: x → y"; when added its left side is blank, when
// removed its right side.
QString LexiconDbCard::_sample(const LexLine& line, SampleKind kind) {
    switch (kind) {
    case SampleKind::added: return line.term + QStringLiteral(":  → ") + line.dbValue;
    case SampleKind::removed: return line.term + QStringLiteral(": ") + line.appValue + QStringLiteral(" →");
    case SampleKind::changed: break;
    }
    return line.term + QStringLiteral(": ") + line.appValue + QStringLiteral(" → ") + line.dbValue;
}

// Gives each glossary a name line, a line of counts and then samples from its lists. The lines go
// to _confirm, which makes one label of each.
QStringList LexiconDbCard::_diffLines(const LexDiff& diff) {
    QStringList out;
    for (const LexGlossDiff& g : diff.glossaries) {
        out << g.name + (g.exists ? QString() : cardTr("lexCardNewGlossary"));
        out << cardMsg("lexCardCounts", {QString::number(g.added.size()), QString::number(g.changed.size()),
                                         QString::number(g.removed.size()), QString::number(g.appOnly.size())});
        // Entries that only the application has are counted above but get no samples. The array
        // holds pointers, so the lists are not copied.
        const std::pair<const QList<LexLine>*, SampleKind> lists[] = {
            {&g.added, SampleKind::added}, {&g.changed, SampleKind::changed}, {&g.removed, SampleKind::removed}};
        for (const auto& [list, kind] : lists) {
            for (qsizetype i = 0; i < list->size() && i < kSamples; ++i)
                out << QStringLiteral("  ") + _sample((*list)[i], kind);
            // The samples stop at kSamples for each list, not for the glossary as a whole; a list
            // with three entries more than that ends with a line telling of 3.
            if (list->size() > kSamples) out << cardMsg("lexCardMore", {QString::number(list->size() - kSamples)});
        }
    }
    if (diff.skipped > 0) out << cardMsg("lexCardSkipped", {QString::number(diff.skipped)});
    return out;
}

// Both callbacks may be empty; each place that calls one tests it first.
LexiconDbCard::LexiconDbCard(std::function<void()> onBeforeAction, std::function<void()> onGlossariesChanged,
                             QWidget* parent)
    : QFrame(parent), _onBeforeAction(std::move(onBeforeAction)), _onGlossariesChanged(std::move(onGlossariesChanged)) {
    setObjectName(QStringLiteral("lexDbCard"));
    setFrameShape(QFrame::StyledPanel);
    // The selector names this one object, so the border does not spread to the frames and labels
    // inside the card.
    setStyleSheet(QStringLiteral("#lexDbCard { border: 1px solid #CFD8DC; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    _header = new QToolButton(this);
    _header->setObjectName(QStringLiteral("lexCardHeader"));
    _header->setAutoRaise(true);
    _header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _header->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("storage"), palette::kBrand, 18));
    _header->setText(cardTr("lexCardTitle"));
    QFont hf = _header->font();
    hf.setBold(true);
    _header->setFont(hf);
    connect(_header, &QToolButton::clicked, this, [this] { setExpanded(!_expanded); });
    // On a narrow page the title gives way before the language chip does.
    _header->setMinimumWidth(120);
    head->addWidget(_header);
    _headerDot = _dot(this);
    _headerDot->setObjectName(QStringLiteral("lexCardHeaderDot"));
    head->addWidget(_headerDot);
    _ring = new QProgressBar(this);
    _ring->setObjectName(QStringLiteral("lexCardBusy"));
    _ring->setRange(0, 0);
    _ring->setFixedSize(40, 8);
    _ring->setTextVisible(false);
    _ring->hide();
    head->addWidget(_ring);
    head->addStretch(1);
    _chip = new LexLangChip(this);
    head->addWidget(_chip);
    column->addLayout(head);

    _subtitle = cardSmallLabel(QString(), this, QStringLiteral("#666"));
    _subtitle->setObjectName(QStringLiteral("lexCardSubtitle"));
    column->addWidget(_subtitle);

    // The body and its layout last as long as the card. Only _rows inside it is exchanged, so a
    // rebuild does not fold an open card.
    _body = new QWidget(this);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 4, 0, 0);
    _bodyLayout->setSpacing(4);
    _body->hide();
    column->addWidget(_body);

    connect(&LexiconDb::instance(), &LexiconDb::changed, this, &LexiconDbCard::_rebuild);
    // The first build fills the subtitle, the dot and the rows without waiting for a signal from
    // the hub.
    _rebuild();
}

QLabel* LexiconDbCard::_dot(QWidget* parent) {
    auto* dot = new QLabel(parent);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: #E53935; border-radius: 4px;"));
    return dot;
}

void LexiconDbCard::setExpanded(bool open) {
    _expanded = open;
    _body->setVisible(open);
}

void LexiconDbCard::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Later shows leave the language as it is; without this test, coming back to the page would
    // undo the user's choice in the chip.
    if (_started) return;
    _started = true;
    // The card opens on the UI language, with the hub read again.
    LexiconDb::instance().resetSelLang();
    (void)LexiconDb::instance().init();
}

// Draws everything that depends on the hub from scratch. It can run in the middle of an action,
// since it is called whenever the hub signals a change.
void LexiconDbCard::_rebuild() {
    LexiconDb& hub = LexiconDb::instance();
    const QList<LexFile> files = hub.langFiles();
    const QString lang = hub.selLang();
    const QString native = localeNativeName(lang);
    _headerDot->setVisible(std::any_of(files.begin(), files.end(), [&hub](const LexFile& f) { return hub.needsUpdate(f); }));
    if (!files.isEmpty())
        _subtitle->setText(cardTr(hub.anyNeedsUpdate() ? "lexCardNewVersion" : "lexCardAllCurrent"));
    else
        _subtitle->setText(cardMsg("lexCardNoDb", {native}));

    // The old rows may hold the button whose click led here: they go on a later turn.
    if (_rows) {
        // Deletion comes later, so the old rows are hidden now to keep them from showing together
        // with the new ones.
        _rows->hide();
        _rows->deleteLater();
    }
    // Emptied before any new control is added, because its pointers to the old buttons would
    // dangle once those rows are deleted. The chip is not rebuilt and has to be put back by hand.
    _actions.clear();
    _actions << _chip;
    _rows = new QWidget(_body);
    auto* column = new QVBoxLayout(_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const LexFile& f : files) column->addWidget(_row(f, _rows));

    auto* buttons = new QHBoxLayout;
    // Captures the locals by reference, which is fine because it is called only inside this
    // method. The actions passed to it run much later and must hold copies of what they need.
    const auto button = [&](const QString& objectName, const QString& text, std::function<void()> action) {
        auto* b = new QPushButton(text, _rows);
        b->setObjectName(objectName);
        connect(b, &QPushButton::clicked, this, std::move(action));
        buttons->addWidget(b);
        _actions << b;
    };
    // Collects the roles without a file in this language. With a glossary file but no translit
    // file the create button offers just the latter; with both present there is no such button.
    QStringList missing;
    for (const QString& role : {QStringLiteral("glossary"), QStringLiteral("translit")})
        if (!hub.fileFor(role)) missing << role;
    if (!missing.isEmpty())
        button(QStringLiteral("lexCardCreate"), cardMsg("lexCardCreate", {native}),
               [this, missing] { (void)lexCreateExternal(this, missing); });
    button(QStringLiteral("lexCardPick"), cardTr("lexCardPick"), [this] { (void)_attach(); });
    button(QStringLiteral("lexCardUndo"), cardTr("lexCardUndo"), [this] { (void)_undo(); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    _bodyLayout->addWidget(_rows);
    // New buttons are born enabled. When the rebuild happens during an action, this disables them
    // again.
    _setBusy(_busy);
}

// Builds the row of one file and adds its buttons to _actions, so _rebuild must have emptied that
// list beforehand.
QWidget* LexiconDbCard::_row(const LexFile& f, QWidget* parent) {
    LexiconDb& hub = LexiconDb::instance();
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("lexCardRow"));
    row->setProperty("uuid", f.uuid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* nameLine = new QHBoxLayout;
    auto* name = new CardOneLine(cardUiKo() ? f.nameKo : f.nameEn, row);
    name->setObjectName(QStringLiteral("lexCardRowName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    nameLine->addWidget(name, 1);
    if (hub.needsUpdate(f)) {
        QLabel* dot = _dot(row);
        dot->setObjectName(QStringLiteral("lexCardRowDot"));
        nameLine->addWidget(dot);
    }
    text->addLayout(nameLine);
    int total = 0;
    // Adds up the entry counts of all glossaries in the file: 120 and 30 are shown as 150.
    for (int n : f.glossaries) total += n;
    // The version last applied here, looked up by uuid; without an entry it is empty and the row
    // says never.
    const QString applied = hub.applied().value(f.uuid);
    auto* info = cardSmallLabel(cardMsg("lexCardInfo", {f.version, applied.isEmpty() ? cardTr("lexCardNever") : applied,
                                                    QString::number(total)}),
                            row, QStringLiteral("#666"));
    info->setObjectName(QStringLiteral("lexCardRowInfo"));
    text->addWidget(info);
    const QString ext = hub.ext().value(f.uuid);
    QString extText;
    // Grey remains when a linked file has none of the three states tested below; its state text is
    // then empty and only the file name is shown.
    QString colour = QStringLiteral("#9E9E9E");
    if (ext.isEmpty()) {
        extText = cardTr("lexCardNoExt");
        colour = QStringLiteral("#B26A00");
    } else {
        const QString state = hub.extState().value(f.uuid);
        QString stateText;
        if (state == QLatin1String("same")) {
            stateText = cardTr("lexCardExtSame");
            colour = QStringLiteral("#2E7D32");
        } else if (state == QLatin1String("app")) {
            stateText = cardTr("lexCardExtApp");
            colour = QStringLiteral("#B26A00");
        } else if (state == QLatin1String("missing")) {
            stateText = cardTr("lexCardExtMissing");
            colour = QStringLiteral("#C62828");
        }
        extText = cardTr("lexCardExternal") + QStringLiteral(": ") + cardExtName(ext) + QStringLiteral(" · ") + stateText;
    }
    auto* extLine = new CardOneLine(extText, row);
    extLine->setObjectName(QStringLiteral("lexCardRowExt"));
    // The chosen colour can be read from this property without taking the style sheet apart.
    extLine->setProperty("colour", colour);
    extLine->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour));
    text->addWidget(extLine);
    line->addLayout(text, 1);

    auto* update = new QPushButton(cardTr("lexCardUpdate"), row);
    update->setObjectName(QStringLiteral("lexCardUpdate"));
    // The file is captured by value, because the list it comes from is gone by the time anyone
    // clicks. The same holds for the three icon buttons.
    connect(update, &QPushButton::clicked, this, [this, f] { (void)_update(f); });
    line->addWidget(update);
    _actions << update;
    const auto icon = [&](const QString& objectName, const QString& iconName, const char* tip,
                          std::function<void()> action) {
        auto* b = new QToolButton(row);
        b->setObjectName(objectName);
        b->setAutoRaise(true);
        b->setIcon(IconPainter::icon(IconFamily::line, iconName, QColor(0x45, 0x5A, 0x64), 18));
        b->setToolTip(cardTr(tip));
        connect(b, &QToolButton::clicked, this, std::move(action));
        line->addWidget(b);
        _actions << b;
    };
    icon(QStringLiteral("lexCardBackup"), QStringLiteral("save"), "lexCardBackupTip", [this, f] { (void)_backup(f); });
    icon(QStringLiteral("lexCardExport"), QStringLiteral("description"), "lexCardExportTip",
         [this, f] { (void)_export(f); });
    icon(QStringLiteral("lexCardDetach"), QStringLiteral("remove_circle_outline"), "lexCardDetach",
         [this, f] { (void)_detach(f); });
    return row;
}

// A flag and not a counter: the last call wins, so an action that sets it has to clear it on each
// way out that leaves the card alive. The header is not in _actions and still folds the card
// during work.
void LexiconDbCard::_setBusy(bool busy) {
    _busy = busy;
    _ring->setVisible(busy);
    for (QWidget* w : _actions) w->setEnabled(!busy);
}

void LexiconDbCard::_message(const QString& text) {
    // Kept so that the text can still be read after the snack bar has gone.
    _lastMessage = text;
    SnackBarHost::showMessage(this, text);
}

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended; references to temporaries would dangle across the wait.
QCoro::Task<bool> LexiconDbCard::_confirm(QWidget* from, QString title, QStringList lines, QString ok, int width) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("lexCardConfirm"));
    content->setFixedWidth(width);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("lexCardConfirmTitle"));
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    for (const QString& l : lines) {
        auto* label = new QLabel(l, body);
        label->setObjectName(QStringLiteral("lexCardConfirmLine"));
        label->setWordWrap(true);
        // At most two lines each.
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
        bl->addWidget(label);
    }
    bl->addStretch(1);
    scroll->setWidget(body);
    scroll->setMaximumHeight(420);
    // A short list gets just the height it needs and a long one scrolls: a hint of 100 gives 104,
    // a hint of 600 stops at 420.
    scroll->setMinimumHeight(std::min(420, body->sizeHint().height() + 4));
    column->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto button = [&](const QString& objectName, const QString& text, bool result) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(objectName);
        // The content is the connection's context, so the handler can't run after the overlay's
        // content has been destroyed.
        connect(b, &QPushButton::clicked, content, [content, result] { ModalOverlay::finishFrom(content, result); });
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("lexCardConfirmNo"), L10nService::instance().tr(QStringLiteral("commonCancel")), false);
    button(QStringLiteral("lexCardConfirmYes"), ok, true)
        ->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; }")
                            .arg(palette::kBrand.name()));
    column->addLayout(row);
    auto open = ModalOverlay::open(from, content);
    const QVariant answer = co_await std::move(open);
    // Only the confirming button yields true. Cancel delivers false, and an overlay closed in
    // another way gives an invalid answer, which counts as no.
    co_return answer.isValid() && answer.toBool();
}

// Works in two stages: compare and show the differences, then apply that same diff once the user
// agrees. The file is a copy in the coroutine's frame, so a rebuild of the rows during a wait does
// not affect it.
QCoro::Task<> LexiconDbCard::_update(LexFile file) {
    // The guard answers two questions: alive() tells whether the card still exists and its members
    // may be touched, the guard itself whether it is still shown, so that a message or question
    // makes sense.
    StillShownGuard shown(this);
    if (_onBeforeAction) _onBeforeAction();
    _setBusy(true);
    // Declared outside the try block because the question, the apply and the final message all use
    // it.
    LexDiff diff;
    try {
        auto compare = LexiconDb::instance().diff(file);
        diff = co_await std::move(compare);
    } catch (const std::exception& e) {
        if (!shown.alive()) co_return;
        _setBusy(false);
        if (shown) _message(cardMsg("lexCardCompareFailed", {QString::fromUtf8(e.what())}));
        co_return;
    }
    if (!shown) {
        // A card that is hidden but alive still has to get its buttons back, though no question is
        // asked any more.
        if (shown.alive()) _setBusy(false);
        co_return;
    }
    // Busy covers the hub's work only, not the time the user takes to answer.
    _setBusy(false);
    // Without differences the question is still asked, with other words, and a yes still runs
    // apply with the unchanged diff.
    const bool change = diff.hasChange();
    QStringList lines;
    lines << (change ? cardTr("lexCardBackedUp") : cardMsg("lexCardNoDiff", {file.version}));
    lines << _diffLines(diff);
    const QString title = cardMsg("lexCardUpdateTitle", {cardUiKo() ? file.nameKo : file.nameEn});
    auto ask = _confirm(this, title, lines, cardTr(change ? "lexCardApply" : "lexCardRecord"), 520);
    const bool ok = co_await std::move(ask);
    if (!ok || !shown) co_return;
    _setBusy(true);
    try {
        auto apply = LexiconDb::instance().apply(file, diff);
        co_await std::move(apply);
        if (!shown.alive()) co_return;
        // The owner is told even if the card has been hidden meanwhile, since the glossaries have
        // changed either way; only the message depends on being shown.
        if (_onGlossariesChanged) _onGlossariesChanged();
        if (shown)
            _message(cardMsg("lexCardApplied", {QString::number(diff.added()), QString::number(diff.changed()),
                                                QString::number(diff.removed())}));
    } catch (const std::exception& e) {
        if (!shown.alive()) co_return;
        if (shown) _message(cardMsg("lexCardApplyFailed", {QString::fromUtf8(e.what())}));
    }
    // Success and failure both end here; the paths that skip it are those where the card no longer
    // exists.
    _setBusy(false);
}

QCoro::Task<> LexiconDbCard::_undo() {
    StillShownGuard shown(this);
    if (_onBeforeAction) _onBeforeAction();
    // Checked before asking, so the user is not made to confirm an undo that has nothing to
    // restore.
    if (LexiconDb::instance().backupCount() == 0) {
        if (shown) _message(cardTr("lexCardNoBackup"));
        co_return;
    }
    auto ask = _confirm(this, cardTr("lexCardUndo"), {cardTr("lexCardUndoText")}, cardTr("lexCardUndo"), 420);
    const bool ok = co_await std::move(ask);
    if (!ok || !shown) co_return;
    _setBusy(true);
    try {
        auto restore = LexiconDb::instance().undoLast();
        const bool restored = co_await std::move(restore);
        if (!shown.alive()) co_return;
        if (_onGlossariesChanged) _onGlossariesChanged();
        // The hub can still report that nothing was restored after the check above; the user then
        // reads the same text as for a missing backup.
        if (shown) _message(cardTr(restored ? "lexCardRestored" : "lexCardNoBackup"));
    } catch (const std::exception& e) {
        if (!shown.alive()) co_return;
        if (shown) _message(cardMsg("lexCardUndoFailed", {QString::fromUtf8(e.what())}));
    }
    _setBusy(false);
}

QCoro::Task<> LexiconDbCard::_attach() {
    StillShownGuard shown(this);
    if (_onBeforeAction) _onBeforeAction();
    QStringList picked;
    try {
        picked = cardFileDialogs().pickOpenFiles({QStringLiteral("qrvl")}, false);
    } catch (const std::exception& e) {
        if (shown) _message(QString::fromUtf8(e.what()));
        co_return;
    }
    // An empty list or an empty first path means that nothing was chosen, and the action ends
    // without a message.
    if (picked.isEmpty() || picked.first().isEmpty()) co_return;
    const QString path = picked.first();
    // The filter given to the dialog is not relied on. Case is ignored, so "Lex.QRVL" passes, and
    // the path goes on exactly as it was picked.
    if (!path.toLower().endsWith(QLatin1String(".qrvl"))) {
        if (shown) _message(cardTr("lexCardPickQrvl"));
        co_return;
    }
    _setBusy(true);
    QString result;
    try {
        auto link = LexiconDb::instance().attach(path);
        result = co_await std::move(link);
    } catch (const std::exception& e) {
        // The exception's text takes the same way to the user as a text returned by the hub.
        result = QString::fromUtf8(e.what());
    }
    if (!shown.alive()) co_return;
    _setBusy(false);
    if (!shown) co_return;
    // The hub answers with a string: empty means linked, and the prefixes "INFO:" and "ERR:" are
    // cut off before showing. "ERR: no file" becomes "no file"; a text without a prefix is shown
    // as it is.
    if (result.startsWith(QLatin1String("INFO:")))
        _message(result.mid(5));
    else if (result.isEmpty())
        _message(cardTr("lexCardLinked"));
    else
        _message(result.startsWith(QLatin1String("ERR:")) ? result.mid(4).trimmed() : result);
}

// Needs no guard, because nothing of the card is used after the wait.
QCoro::Task<> LexiconDbCard::_backup(LexFile file) {
    if (_onBeforeAction) _onBeforeAction();
    auto save = lexSaveExternal(this, file);
    co_await std::move(save);
}

QCoro::Task<> LexiconDbCard::_export(LexFile file) {
    StillShownGuard shown(this);
    if (_onBeforeAction) _onBeforeAction();
    try {
        auto write = LexiconDb::instance().exportAppChanges(file);
        const QString path = co_await std::move(write);
        // Being shown is the only thing to test here: the export sets no busy state, so a hidden
        // or destroyed card has nothing to restore.
        if (shown) _message(cardMsg("lexCardExported", {path}));
    } catch (const std::exception& e) {
        if (shown) _message(cardMsg("lexCardExportFailed", {QString::fromUtf8(e.what())}));
    }
}

QCoro::Task<> LexiconDbCard::_detach(LexFile file) {
    StillShownGuard shown(this);
    auto ask = _confirm(this, cardTr("lexCardDetach"), {cardTr("lexCardDetachText")}, cardTr("lexCardDetach"), 420);
    const bool ok = co_await std::move(ask);
    // Asks first and goes on only with a yes while the card is still shown. After the last wait
    // the card is not touched, so no further test follows.
    if (!ok || !shown) co_return;
    auto drop = LexiconDb::instance().detach(file.uuid);
    co_await std::move(drop);
}

} // namespace zelvora
