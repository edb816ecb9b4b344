/*
 * Lays out the review card for one paragraph's proposal and passes the user's actions to
 * ReaderAnalysis. The constructor reads the proposal, the edit state and the window width once and
 * connects to no change signal, so a later state shows only in a newly built card. Its buttons
 * call ReaderAnalysis directly and change nothing in the card. Depending on the edit state the
 * middle holds either the word diff or the edit box, and on a narrow window the mouse handlers
 * turn a quick leftward drag into opening the items.
 */
#include "ui/reader/suggestions/analysis_review_card.h"

#include "services/analysis/analysis_review.h"
#include "services/library/bilingual_text.h"
#include "util/text_diff.h"
#include "ui/reader/paragraph_final_text.h"
#include "ui/reader/suggestions/analysis_items_list.h"
#include "ui/reader/reader_analysis.h"

#include "ui/theme/palette.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

using palette::tint;

// A compact outlined button in the colour.
QPushButton* revBtn(const QString& id, const QString& label, const QColor& c, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(id);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(30);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:15px;padding:2px 12px;"
                                    "font-size:13px;font-weight:700;background:transparent;}")
                         .arg(c.name(), tint(c, 0.55)));
    return b;
}

// An empty status counts as open, the same rule the constructor applies to its open flag; the two
// have to agree, or a card could read "Pending" without decision buttons. A status outside the
// three known ones reads "Kept".
QString statusLabel(const QString& status) {
    if (status == u"open" || status.isEmpty()) return koOrE("대기", "Pending");
    if (status == u"accepted") return koOrE("수락됨", "Accepted");
    if (status == u"rejected") return koOrE("거절됨", "Rejected");
    return koOrE("보관", "Kept");
}

} // namespace

QString AnalysisReviewCard::diffHtml(const QString& reference, const QString& proposal, bool dark) {
    QString html;
    const QString blue = palette::hex(dark ? palette::kBlue200 : palette::kBlue800);
    for (const DiffSeg& seg : wordDiff(reference, proposal)) {
        // Escaping comes before the line breaks are put in; the other way round, the <br> tags
        // would be escaped too and show up as text.
        const QString text = seg.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        // Other segments match neither branch and leave no trace. Segments same "the ", removed
        // "old", added "new" give "the " followed by a bold "new".
        if (seg.op == DiffOp::same) html += text;
        else if (seg.op == DiffOp::ins) html += QStringLiteral("<b style='color:%1'>").arg(blue) + text + QStringLiteral("</b>");
    }
    return html;
}

AnalysisReviewCard::AnalysisReviewCard(ReaderAnalysis* analysis, const Paragraph& paragraph, double fontSize, bool dark,
                                       QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("analysisCard"));
    const std::optional<ParagraphSuggestion> found = analysis->rowOf(paragraph.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    // Without a proposal the card stays an empty frame: diffLabel() and editBox() return null and
    // no swipe is set, so callers have to test both pointers.
    if (!found) return;
    const ParagraphSuggestion& row = *found;
    const QColor status = analysis->revColor(paragraph.id);
    // Selects the decision buttons, the name and time in the header and the text the diff compares
    // with. An unknown status counts as decided.
    const bool open = row.status == u"open" || row.status.isEmpty();
    setStyleSheet(QStringLiteral("#analysisCard{border:1px solid %1;border-radius:10px;background:%2;}")
                      .arg(tint(status, 0.5), tint(status, dark ? 0.12 : 0.04)));
    const QColor text = dark ? palette::kReaderInkDark : palette::kReaderInk;
    const int px = std::max(10, int(std::lround(fontSize)));
    // The handlers below run long after the constructor has returned, so they capture this copy by
    // value rather than the caller's reference.
    const Paragraph p = paragraph;

    if (open) {
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(6);
        auto* accept = revBtn(QStringLiteral("revAccept"), koOrE("수락", "Accept"), palette::kGreen800, this);
        // With analysis as the context object, the connection ends when either the button or the
        // ReaderAnalysis is destroyed. The handler uses nothing of the card.
        connect(accept, &QPushButton::clicked, analysis, [analysis, p] { analysis->revDecide(p, QStringLiteral("accepted")); });
        auto* editAccept = revBtn(QStringLiteral("revEditAccept"), koOrE("고쳐서 수락", "Edit & accept"),
                                  palette::kBlue800, this);
        connect(editAccept, &QPushButton::clicked, analysis, [analysis, p] { analysis->revEdit(p, true); });
        auto* reject = revBtn(QStringLiteral("revReject"), koOrE("거절", "Reject"), palette::kRed800, this);
        connect(reject, &QPushButton::clicked, analysis, [analysis, p] { analysis->revDecide(p, QStringLiteral("rejected")); });
        auto* later = revBtn(QStringLiteral("revLater"), koOrE("나중에", "Later"), palette::kGrey600, this);
        connect(later, &QPushButton::clicked, analysis, [analysis, p] { analysis->later(p.id); });
        // The order in this list is the order on screen.
        for (QPushButton* b : {accept, editAccept, reject, later})
            buttons->addWidget(b);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }

    auto* header = new QHBoxLayout();
    auto* badge = new QLabel(statusLabel(row.status), this);
    badge->setObjectName(QStringLiteral("revStatus"));
    badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:4px;padding:1px 6px;font-weight:700;")
                             .arg(status.name(), tint(status, 0.12)));
    header->addWidget(badge);
    // An open proposal names its author, by the author field if there is no display name, with the
    // creation time; a decided one names who decided, with the time of the decision.
    const QString who = open ? (row.authorName.isEmpty() ? row.author : row.authorName) : row.decidedName;
    auto* by = new QLabel(who + QStringLiteral(" \u00B7 ") + reviewWhen(open ? row.createdAt : row.decidedAt), this);
    by->setObjectName(QStringLiteral("revWho"));
    by->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kGrey600)));
    header->addWidget(by, 1);
    column->addLayout(header);

    // The test is on the paragraph id alone, not on the status, so a decided proposal can be
    // edited as well. Just one of _edit and _diff is set on a card with a proposal.
    if (analysis->editPid() == paragraph.id) {
        auto* box = new QWidget(this);
        auto* editColumn = new QVBoxLayout(box);
        editColumn->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout();
        auto* title = new QLabel(analysis->editAccept() ? koOrE("고쳐서 수락", "Edit & accept") : koOrE("고치기", "Edit"), box);
        title->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(status.name()));
        bar->addWidget(title, 1);
        auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
        cancel->setObjectName(QStringLiteral("revEditCancel"));
        cancel->setFlat(true);
        connect(cancel, &QPushButton::clicked, analysis, [analysis] { analysis->revEditCancel(); });
        bar->addWidget(cancel);
        auto* save = new QPushButton(analysis->editAccept() ? koOrE("저장·수락", "Save & accept") : koOrE("저장", "Save"), box);
        save->setObjectName(QStringLiteral("revEditSave"));
        connect(save, &QPushButton::clicked, analysis, [analysis, p] { analysis->revEditCommit(p); });
        bar->addWidget(save);
        editColumn->addLayout(bar);
        _edit = new QPlainTextEdit(box);
        _edit->setObjectName(QStringLiteral("revEditField"));
        // The draft lives in ReaderAnalysis, so a card built anew during editing shows the text
        // typed so far. It is filled in before textChanged is connected, which keeps this first
        // fill from being written back as an edit.
        _edit->setPlainText(analysis->editText());
        QFont f = _edit->font();
        // A font size of 16 gives 14.72, so 15 pixels, and the minimum height below becomes 15 × 6
        // = 90.
        f.setPixelSize(std::max(10, int(std::lround(0.92 * fontSize))));
        _edit->setFont(f);
        _edit->setMinimumHeight(f.pixelSize() * 6);
        _edit->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid %1;border-radius:6px;}").arg(status.name()));
        connect(_edit, &QPlainTextEdit::textChanged, analysis, [analysis, edit = _edit] { analysis->setEditText(edit->toPlainText()); });
        // The field's own menu, with the analysis check on its selection first.
        _edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(_edit, &QWidget::customContextMenuRequested, _edit, [analysis, p, edit = _edit](QPoint at) {
            // exec() runs its own event loop, in which the ReaderAnalysis may be destroyed. The
            // guard then turns null and the choice is dropped.
            const QPointer<ReaderAnalysis> guard(analysis);
            // createStandardContextMenu leaves the menu to the caller, hence the unique_ptr. The
            // added action is a child of the menu and goes with it.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            QAction* talk = new QAction(koOrE("분석 검증", "Analysis check"), menu.get());
            // Inserts before the first standard action; on an empty menu value(0) is null and the
            // action is appended.
            menu->insertAction(menu->actions().value(0), talk);
            const QString selected = edit->textCursor().selectedText();
            if (menu->exec(edit->mapToGlobal(at)) == talk && guard)
                guard->openRevTalk(p, ReaderAnalysis::questionFor(selected));
        });
        editColumn->addWidget(_edit);
        column->addWidget(box);
        _edit->setFocus();
    } else {
        // An open proposal is compared with the paragraph's current final text. A decided one uses
        // the text stored with it, because the final text may already contain an accepted proposal
        // and would then show nothing as added.
        const QString reference = open ? paragraphFinalText(paragraph) : row.textBefore;
        _diff = new QLabel(diffHtml(reference, row.textAfter, dark), this);
        _diff->setObjectName(QStringLiteral("revDiff"));
        _diff->setTextFormat(Qt::RichText);
        _diff->setWordWrap(true);
        _diff->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(text.name()).arg(px));
        ReaderAnalysis::installTalkMenu(analysis, _diff, paragraph);
        column->addWidget(_diff);
    }

    const QString summary = AnalysisReview::cleanSummary(row.note);
    if (!summary.isEmpty()) {
        auto* s = new QLabel(summary, this);
        s->setObjectName(QStringLiteral("revSummary"));
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("font-style:italic;color:%1;").arg(palette::hex(palette::kGrey600)));
        column->addWidget(s);
    }

    auto* pills = new QHBoxLayout();
    pills->addStretch(1);
    auto* talk = revBtn(QStringLiteral("revTalk"),
                        QStringLiteral("\U0001F4AC ") + koOrE("분석 검증", "Analysis check"),
                        palette::kPurple800, this);
    connect(talk, &QPushButton::clicked, analysis, [analysis, p] { analysis->openRevTalk(p, std::nullopt); });
    pills->addWidget(talk);
    auto* edit = revBtn(QStringLiteral("revEdit"), QStringLiteral("\u270E ") + koOrE("고치기", "Edit"), status, this);
    connect(edit, &QPushButton::clicked, analysis, [analysis, p] { analysis->revEdit(p, false); });
    pills->addWidget(edit);
    // On a wide window the pill appears only while the talk is open on this very paragraph; on a
    // narrow one, whenever there are items. Three items on a wide window without that talk give no
    // pill.
    const qsizetype n = AnalysisReview::itemsOf(row.note).size();
    const bool wide = analysis->revWide();
    if (n > 0 && (!wide || analysis->talkParaId() == paragraph.id)) {
        // For three items the label is "근거 3개" in Korean, built here, and "3 items" otherwise,
        // where tF puts the number in place of {0}.
        const QString label = koreanUi() ? QStringLiteral("근거 ") + QString::number(n) + QStringLiteral("개")
                                         : L10nService::instance().tF(QStringLiteral("{0} items"), {n});
        // Set only when narrow, so on a wide window the release handler leaves at its first test.
        // The width is the one at construction.
        if (!wide) _onSwipeLeft = [analysis, p] { analysis->openItems(p); };
        auto* items = revBtn(QStringLiteral("revItems"), label + QStringLiteral(" \u203A"), status, this);
        connect(items, &QPushButton::clicked, analysis, [analysis, p] { analysis->openItems(p); });
        pills->addWidget(items);
    }
    column->addLayout(pills);
}

// Notes where and when the drag began; mouseReleaseEvent works out its direction and speed from
// these two.
void AnalysisReviewCard::mousePressEvent(QMouseEvent* event) {
    _pressAt = event->position();
    _pressMs = QDateTime::currentMSecsSinceEpoch();
    QFrame::mousePressEvent(event);
}

// A swipe has to go more sideways than up or down and move left faster than 350 pixels a second.
// 80 pixels left in 200 ms is -400 and opens the items; the same way in 400 ms is -200 and does
// nothing.
void AnalysisReviewCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (!_onSwipeLeft || _pressMs == 0) return;
    // At least one millisecond is assumed, so a release within the same millisecond does not
    // divide by zero.
    const double seconds = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - _pressMs) / 1000.0;
    const QPointF d = event->position() - _pressAt;
    // Zero stands for "no press pending". It is reset before the callback, so each press yields at
    // most one swipe.
    _pressMs = 0;
    if (std::abs(d.x()) > std::abs(d.y()) && d.x() / seconds < -350) _onSwipeLeft();
}

} // namespace zelvora
