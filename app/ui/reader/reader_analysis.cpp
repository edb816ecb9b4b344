/*
 * Keeps the state of a reader page's analysis reviews and runs the actions on them: deciding,
 * editing, proposing and talking about a suggestion. Actions on an existing suggestion first fetch
 * its row through rowOf() and write nothing without one, while editParagraph() needs no row
 * because it proposes a new text. Writes go through AnalysisReview, and a completed one ends in
 * _afterWrite(), which calls reload before it emits changed(), so listeners run after the reload.
 * Changes to view state alone just emit changed().
 */
#include "ui/reader/reader_analysis.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/analysis/analysis_review.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/paragraph_final_text.h"
#include "ui/reader/revision/mobile_rev_talk_panel.h"
#include "ui/reader/paragraph_edit_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString itemsOrNone(const QString& note) {
    const QString items = AnalysisReview::itemsSummary(note);
    return items.isEmpty() ? QStringLiteral("(없음)") : items;
}

} // namespace

ReaderAnalysis::ReaderAnalysis(QWidget* page) : QObject(page), _page(page) {}

ReaderAnalysis::~ReaderAnalysis() {
    // A parked talk panel is the page's child and goes with it.
}

// Hands out a copy, so a caller can go on using the row after a reload has changed _revRows.
std::optional<ParagraphSuggestion> ReaderAnalysis::rowOf(qint64 paragraphId) const {
    const auto it = _revRows.constFind(paragraphId);
    if (it == _revRows.constEnd()) return std::nullopt;
    return *it;
}

void ReaderAnalysis::toggleFlip(qint64 paragraphId) {
    // remove() tells whether the id was there: the first call inserts it, the next takes it out
    // again.
    if (!_revFlipped.remove(paragraphId)) _revFlipped.insert(paragraphId);
    emit changed();
}

// Only undoes the flip; the suggestion keeps its status and nothing is written.
void ReaderAnalysis::later(qint64 paragraphId) {
    _revFlipped.remove(paragraphId);
    emit changed();
}

void ReaderAnalysis::setTypeFilter(std::optional<int> type) {
    _typeFilter = type;
    emit changed();
}

void ReaderAnalysis::setSrc3Mode(const QString& mode) {
    if (_src3Mode == mode) return;
    _src3Mode = mode;
    emit changed();
}

// An empty status counts as open, while a paragraph without a row gets the decided colour.
QColor ReaderAnalysis::revColor(qint64 paragraphId) const {
    const auto it = _revRows.constFind(paragraphId);
    const bool open = it != _revRows.constEnd() && (it->status == u"open" || it->status.isEmpty());
    return open ? kOpenColour : kDecidedColour;
}

// Decides where openRevTalk() puts the talk: at 800 pixels or more in the state that talkPanel()
// reads, below that through showMobileRevTalk().
bool ReaderAnalysis::revWide() const {
    const QWidget* w = _page ? _page->window() : nullptr;
    return w && w->width() >= 800;
}

// A blank selection gives nothing, so the talk opens without a question. Otherwise the trimmed
// text is quoted after the lead, as in: Please verify this part: "the ark".
std::optional<QString> ReaderAnalysis::questionFor(const QString& selection) {
    const QString text = selection.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QString lead = koreanUi() ? QStringLiteral("이 부분을 검증해 줘: ") : QStringLiteral("Please verify this part: ");
    return lead + u'"' + text + u'"';
}

void ReaderAnalysis::installTalkMenu(ReaderAnalysis* analysis, QLabel* label, const Paragraph& paragraph) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    // menu.exec() runs its own event loop, in which the analysis or the label may be destroyed,
    // hence the guarded pointers.
    const QPointer<ReaderAnalysis> guard(analysis);
    const QPointer<QLabel> source(label);
    QObject::connect(label, &QWidget::customContextMenuRequested, label, [guard, source, paragraph](QPoint at) {
        if (!source) return;
        // Read before the menu opens, so both actions work on the selection the user
        // right-clicked.
        const QString selected = source->selectedText();
        QMenu menu(source);
        QAction* talk = menu.addAction(koOrE("분석 검증", "Analysis check"));
        QAction* copy = menu.addAction(L10nService::instance().tr(QStringLiteral("readerContextCopy")));
        copy->setEnabled(!selected.isEmpty());
        // A dismissed menu returns null, which matches neither branch.
        QAction* chosen = menu.exec(source->mapToGlobal(at));
        if (chosen == talk && guard) {
            guard->setSelText(selected.trimmed());
            guard->openRevTalk(paragraph, questionFor(selected));
        } else if (chosen == copy) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selected);
        }
    });
}

void ReaderAnalysis::_afterWrite() {
    if (reload) reload();
    emit changed();
}

void ReaderAnalysis::revDecide(const Paragraph& paragraph, const QString& status, const std::optional<QString>& text) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    if (!row) return;
    // Has to be the text from before the decision, so it is read ahead of the write.
    const QString previous = paragraphFinalText(paragraph);
    try {
        AnalysisReview::decide(database(), *row, status, text, previous);
    } catch (const std::exception& e) {
        if (_page) SnackBarHost::showError(_page, e);
    }
    // Reached after an error too, so the reload happens even when decide() threw.
    _afterWrite();
}

void ReaderAnalysis::revSave(const Paragraph& paragraph, const QString& text, const QString& reason) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    if (!row) return;
    bool wrote = false;
    try {
        wrote = AnalysisReview::save(database(), *row, text, reason, paragraphFinalText(paragraph));
    } catch (const std::exception& e) {
        if (_page) SnackBarHost::showError(_page, e);
        _afterWrite();
        return;
    }
    // When save() reports that it wrote nothing, there is no reload, no signal and no message.
    if (!wrote) return;
    _afterWrite();
    if (_page && _page->isVisible())
        SnackBarHost::showMessage(_page, koOrE("상세 분석을 고쳤습니다 — 맥 QRV 와 동기화되면 그쪽에서 수락할 수 있습니다",
                                               "Analysis updated — accept it on the Mac after sync"));
}

// Only one box can be open, since _editPid holds a single id: editing a second paragraph replaces
// the first. `accept` is kept for revEditCommit(), which then accepts the text as well as saving
// it.
void ReaderAnalysis::revEdit(const Paragraph& paragraph, bool accept) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    if (!row) return;
    _editPid = paragraph.id;
    _editAccept = accept;
    _editText = row->textAfter;
    emit changed();
}

void ReaderAnalysis::revEditCancel() {
    _editPid.reset();
    _editText.clear();
    emit changed();
}

void ReaderAnalysis::revEditCommit(const Paragraph& paragraph) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    // Taken out first, because revEditCancel() clears _editText.
    const QString text = _editText.trimmed();
    const bool accept = _editAccept;
    // The box closes before anything is written.
    revEditCancel();
    if (!row || text.isEmpty()) return;
    if (!accept) {
        revSave(paragraph, text, AnalysisReview::kSaveEdit);
        return;
    }
    // Unchanged text skips the save and goes straight to the decision. After a save, revDecide()
    // fetches the row again instead of using the copy held here, so it works on what the reload
    // brought in.
    if (text != row->textAfter.trimmed()) revSave(paragraph, text, AnalysisReview::kSaveEditAccept);
    revDecide(paragraph, QStringLiteral("accepted"), text);
}

// The paragraph is taken by value because the coroutine is suspended while the sheet is open, and
// a reference could dangle by the time it resumes.
QCoro::Task<> ReaderAnalysis::editParagraph(Paragraph paragraph) {
    const QPointer<ReaderAnalysis> self(this);
    if (!_page) co_return;
    const QString start = paragraphFinalText(paragraph);
    auto* sheet = new ParagraphEditSheet(paragraph, start);
    QCoro::Task<QVariant> open = BottomSheet::open(_page, sheet);
    const QVariant result = co_await open;
    // The analysis or the page may have gone while the sheet was open, so `self` is tested before
    // any member is used. An invalid result is what the sheet's Cancel gives.
    if (!self || !self->_page || !result.isValid()) co_return;
    const QString text = result.toString();
    // Blanks or line ends added at the edges do not count as a change.
    if (text.trimmed() == start.trimmed()) co_return;
    try {
        AnalysisReview::propose(database(), paragraph.id, text, start);
    } catch (const std::exception& e) {
        SnackBarHost::showError(self->_page, e);
        co_return;
    }
    self->_afterWrite();
    if (self->_page && self->_page->isVisible())
        SnackBarHost::showMessage(self->_page, L10nService::instance().tr(QStringLiteral("trkSent")));
}

void ReaderAnalysis::openRevTalk(const Paragraph& paragraph, const std::optional<QString>& question) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    if (!row || !_page) return;
    if (revWide()) {
        _talkParaId = paragraph.id;
        _talkAsk = question;
        // A new number changes the key in talkPanel(), so asking again about the same paragraph
        // builds a fresh panel with the new question instead of returning the old one.
        ++_talkSeq;
        emit changed();
        return;
    }
    MobileRevTalkArgs args;
    args.sid = row->id;
    args.cell = paragraph.number.value_or(QString()).trimmed();
    args.english = paragraph.bodyEn;
    args.finalText = paragraphFinalText(paragraph);
    args.opening = question;
    args.items = itemsOrNone(row->note);
    args.paragraphId = paragraph.id;
    args.proposal = row->textAfter;
    const QPointer<ReaderAnalysis> self(this);
    // May be called long after this function has returned, so it holds a guarded pointer and its
    // own copy of the paragraph.
    args.apply = [self, paragraph](const QString& text) {
        if (self) self->revSave(paragraph, text, AnalysisReview::kSaveFromTalk);
    };
    auto task = showMobileRevTalk(_page, std::move(args));
    Q_UNUSED(task);
}

// The panel itself is not deleted here; talkPanel() replaces it after the next opening has raised
// _talkSeq.
void ReaderAnalysis::closeTalk() {
    _talkParaId.reset();
    emit changed();
}

// Returns the single talk panel and builds a new one only when the paragraph or _talkSeq has
// changed. Paragraph 42 with _talkSeq at 3 has the key tp42-3; while that key holds, the same
// widget comes back with its contents.
QWidget* ReaderAnalysis::talkPanel(const Paragraph& paragraph) {
    const std::optional<ParagraphSuggestion> row = rowOf(paragraph.id);
    if (!row || !_page) return nullptr;
    const QString key = QStringLiteral("tp") + QString::number(paragraph.id) + u'-' + QString::number(_talkSeq);
    if (_talk && _talkKey == key) return _talk;
    delete _talk.data();
    auto* box = new QFrame(_page);
    box->setObjectName(QStringLiteral("talkPanelBox"));
    box->setStyleSheet(QStringLiteral("#talkPanelBox{border:1px solid #CE93D8;border-radius:10px;background:white;}"));
    const int screenH = _page->screen() ? _page->screen()->availableGeometry().height() : 800;
    // 1000 pixels available give 700; 500 give 350, raised to 360; 1400 give 980, cut to 900.
    box->setFixedHeight(std::clamp(int(0.7 * screenH), 360, 900));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(1, 1, 1, 1);
    MobileRevTalkArgs args;
    args.sid = row->id;
    args.cell = paragraph.number.value_or(QString()).trimmed();
    args.english = paragraph.bodyEn;
    args.finalText = paragraphFinalText(paragraph);
    args.proposal = row->textAfter;
    args.items = itemsOrNone(row->note);
    args.opening = _talkAsk;
    args.paragraphId = paragraph.id;
    const QPointer<ReaderAnalysis> self(this);
    args.apply = [self, paragraph](const QString& text) {
        if (self) self->revSave(paragraph, text, AnalysisReview::kSaveFromTalk);
    };
    args.close = [self] {
        if (self) self->closeTalk();
    };
    column->addWidget(new MobileRevTalkPanel(std::move(args), box));
    // Handed out hidden: Qt does not show an explicitly hidden child along with its parent, so the
    // caller has to place it and show it.
    box->hide();
    _talk = box;
    _talkKey = key;
    return box;
}

// Moves the panel from its present parent back to the page, so that deleting that parent does not
// take the talk with it. A panel that is not the current _talk is left where it is.
void ReaderAnalysis::park(QWidget* panel) {
    if (!panel || !_page || panel != _talk) return;
    panel->hide();
    panel->setParent(_page);
}

} // namespace zelvora
