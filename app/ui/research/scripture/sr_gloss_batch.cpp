/*
 * Adds several terms that the glossary lacks in one go. The term lines of a card check each term
 * and offer a button for the missing ones; it copies them into `_glBatch`, and the rebuild that
 * follows draws the batch editor under the same card. The editor's fields write straight back into
 * `_glBatch`, which saving then reads, so the list and not the widgets holds the user's input.
 * `_glKey` names the one editor that is open, for a single term or a batch, and `_glBusy` locks
 * the controls while a save runs.
 */
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/glossary/qa_check_service.h"
#include "services/library/bilingual_text.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_text.h"
#include "util/run_logged.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Empty when the kind has no rule name; callers then show no target.
QString batchFirstRule(const QString& kind) {
    const QStringList names = QaCheckService::ruleNames(kind);
    return names.isEmpty() ? QString() : names.first();
}

} // namespace

void SrGlossEditors::_glDropBatch() { _glBatch.clear(); }

void SrGlossEditors::_glOpenBatch(const QString& key, const QList<SrTerm>& terms) {
    // A second press on the same offer closes the editor and drops what was typed. Another key
    // replaces the open batch.
    if (_glKey && *_glKey == key) {
        _glKey.reset();
        _glDropBatch();
        _rebuild();
        return;
    }
    _glDropBatch();
    const bool ko = koreanUi();
    // Each term starts ticked. Outside the Korean UI the rendering starts empty, because the
    // term's own rendering is Korean, and such a row is not saved until one is typed.
    for (const SrTerm& t : terms)
        _glBatch << SrGlItem{t.en.trimmed(), ko ? t.ko.trimmed() : QString(), SrGloss::defaultKind(t.en), true};
    _glKey = key;
    _glHit.reset();
    _glErr.reset();
    // Key, rows and cleared messages are all set before the rebuild, which draws from them.
    _rebuild();
    _glLexLater();
}

QWidget* SrGlossEditors::_glBatchEditor(QWidget* parent) {
    const bool ko = koreanUi();
    L10nService& l10n = L10nService::instance();
    const int rows = int(_glBatch.size());
    int selected = 0;
    for (const SrGlItem& it : _glBatch) selected += it.selected ? 1 : 0;
    QList<QWidget*> parts;

    auto* head = new QWidget(parent);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(srGlLabel(ko ? QStringLiteral("용어집에 없는 것 %1개 — 골라서 추가").arg(rows)
                                     : l10n.tF(QStringLiteral("{0} not in the glossary — pick and add"), {rows}),
                                  0xFF8A5A00, head, true),
                       1);
    // The button ticks all while at least one row is unticked: with 3 of 5 ticked it selects all,
    // with 5 of 5 it clears all.
    const bool selectAll = selected < rows;
    auto* all = new QToolButton(head);
    all->setObjectName(QStringLiteral("srGlAll"));
    all->setAutoRaise(true);
    all->setText(selectAll ? koOrE("모두 선택", "Select all") : koOrE("모두 해제", "Clear all"));
    all->setEnabled(!_glBusy);
    connect(all, &QToolButton::clicked, this, [this, selectAll] {
        if (_glBusy) return;
        for (SrGlItem& it : _glBatch) it.selected = selectAll;
        _rebuild();
    });
    headRow->addWidget(all);
    parts << head;

    const bool manyKinds = SrGloss::kinds().size() > 1;
    for (int i = 0; i < rows; ++i) {
        const SrGlItem& item = _glBatch[i];
        auto* block = new QWidget(parent);
        block->setObjectName(QStringLiteral("srGlRow%1").arg(i));
        auto* line = new QHBoxLayout(block);
        line->setContentsMargins(0, 0, 0, 0);
        auto* tick = new QCheckBox(block);
        tick->setObjectName(QStringLiteral("srGlTick"));
        // Set before the signal is connected. Otherwise drawing a ticked row would fire toggled()
        // and ask for another rebuild during this one.
        tick->setChecked(item.selected);
        tick->setEnabled(!_glBusy);
        QPalette tp = tick->palette();
        tp.setColor(QPalette::Highlight, QColor::fromRgba(0xFF00695C));
        tick->setPalette(tp);
        connect(tick, &QCheckBox::toggled, this, [this, i](bool on) {
            // The row is kept by index, and the batch may have been emptied while this box still
            // exists, so the index is checked at each use.
            if (_glBusy || i >= _glBatch.size()) return;
            _glBatch[i].selected = on;
            _rebuild();
        });
        line->addWidget(tick, 0, Qt::AlignTop);
        auto* fields = new QWidget(block);
        auto* col = new QVBoxLayout(fields);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        SrGlField en = _glDeco(ko ? QStringLiteral("영어 (용어)") : l10n.tE(QStringLiteral("English (term)")), fields);
        SrGlField kf = _glDeco(ko ? QStringLiteral("한국어 표기") : l10n.tE(QStringLiteral("Rendering")), fields);
        en.edit->setObjectName(QStringLiteral("srGlBatchEn"));
        kf.edit->setObjectName(QStringLiteral("srGlBatchKo"));
        en.edit->setText(item.en);
        kf.edit->setText(item.ko);
        en.edit->setFont(srEnFont(13));
        kf.edit->setFont(ko ? srKoFont(13) : srEnFont(13));
        for (QLineEdit* e : {en.edit, kf.edit}) e->setEnabled(item.selected && !_glBusy);
        // Typing only updates the row and does not rebuild: the count, the target and the lexicon
        // line depend on ticks and kinds, not on the text, and the field being typed in stays as
        // it is.
        connect(en.edit, &QLineEdit::textChanged, this, [this, i](const QString& t) {
            if (i < _glBatch.size()) _glBatch[i].en = t;
        });
        connect(kf.edit, &QLineEdit::textChanged, this, [this, i](const QString& t) {
            if (i < _glBatch.size()) _glBatch[i].ko = t;
        });
        col->addWidget(en.box);
        col->addWidget(kf.box);
        if (manyKinds) {
            auto* kindLine = new QWidget(fields);
            auto* kl = new QHBoxLayout(kindLine);
            kl->setContentsMargins(0, 0, 0, 0);
            // A new kind does need a rebuild, since both the target shown beside it and the
            // lexicon line below the rows follow from it.
            kl->addWidget(_glKindPicker(item.kind, [this, i](const QString& kind) {
                if (i >= _glBatch.size()) return;
                _glBatch[i].kind = kind;
                _rebuild();
            }, kindLine));
            const QString target = batchFirstRule(item.kind);
            QLabel* to = srGlLabel(target.isEmpty() ? QString() : QStringLiteral("\u2192 ") + target, 0xFF00695C, kindLine);
            to->setObjectName(QStringLiteral("srGlBatchTarget"));
            // With an ignored size hint and a minimum of 1, a long glossary name is cut off in the
            // space left over and does not widen the column.
            to->setWordWrap(false);
            to->setMinimumWidth(1);
            to->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            kl->addWidget(to, 1);
            col->addWidget(kindLine);
        }
        line->addWidget(fields, 1);
        if (!item.selected) {
            // The effect fades the whole row, tick box included, but the box stays usable so that
            // the row can be ticked again. The block takes ownership of the effect.
            auto* fade = new QGraphicsOpacityEffect(block);
            fade->setOpacity(0.45);
            block->setGraphicsEffect(fade);
        }
        parts << block;
    }

    // One name for each ticked row, so rows of the same kind repeat it and a kind without rules
    // adds an empty one.
    QStringList names;
    for (const SrGlItem& it : _glBatch)
        if (it.selected) names << batchFirstRule(it.kind);
    parts << _glLexLine(names, parent);
    if (_glErr) {
        QLabel* err = srGlLabel(*_glErr, 0xFFB4533C, parent);
        err->setWordWrap(true);
        err->setObjectName(QStringLiteral("srGlErr"));
        parts << err;
    }
    const QString label = ko ? QStringLiteral("용어집 + 외장 용어집 DB 업데이트 (%1)").arg(selected)
                             : l10n.tF(QStringLiteral("Update glossary + external lexicon DB ({0})"), {selected});
    parts << _glButtons([this] { runLogged(QStringLiteral("sr.glSaveBatch"), _glSaveBatch()); }, parent, label);
    QWidget* frame = _glFrame(parts, parent);
    frame->setObjectName(QStringLiteral("srGlBatchEditor"));
    return frame;
}

// Runs in three steps: check the ticked rows, save each rule to the glossary at once, then wait
// for one lexicon write per target. Nothing is saved until all rows are checked, and a failed
// check leaves the editor open with its rows and a message.
QCoro::Task<> SrGlossEditors::_glSaveBatch() {
    if (_glBusy) co_return;
    struct Row {
        QString term, rendering, kind;
    };
    QList<Row> valid;
    int selectedCount = 0;
    bool bad = false;
    for (const SrGlItem& it : _glBatch) {
        if (!it.selected) continue;
        ++selectedCount;
        const QString term = it.en.trimmed(), rendering = it.ko.trimmed();
        // A line break or control character would split the rule line: the whole batch waits.
        if (srGlBadRuleText(QString(term).remove(QLatin1Char('=')), rendering)) bad = true;
        // Such a row is passed over, not refused. An equals sign in the term would make the saved
        // line, "term = rendering", ambiguous about where the term ends.
        if (term.isEmpty() || rendering.isEmpty() || term.contains(QLatin1Char('='))) continue;
        valid << Row{term, rendering, it.kind};
    }
    if (bad) {
        _glErr = koOrE("형식: 영어 용어와 표기를 모두 넣으세요(용어에 = 없이)",
                       "Enter both the English term (without =) and its rendering");
        _rebuild();
        co_return;
    }
    if (valid.isEmpty()) {
        _glErr = koOrE("추가할 줄이 없습니다 — 체크하고 용어·표기를 모두 넣으세요",
                       "Nothing to add — check rows and fill both term and rendering");
        _rebuild();
        co_return;
    }
    // Set before the rebuild so that the rows are drawn disabled, and before the first wait so
    // that a second press returns at the top.
    _glBusy = true;
    _rebuild();

    // The editors can be destroyed while a lexicon write is awaited, so this guarded pointer has
    // to be asked before members are used again.
    QPointer<SrGlossEditors> self(this);
    // A QHash has no fixed order, so this list keeps the targets as first met. Four rows going to
    // two targets make two writes and two report lines.
    QStringList order;
    QHash<QString, QList<LexRuleLine>> groups;
    for (const Row& r : valid) {
        const QString target = QaCheckService::saveRule(r.kind, r.term, r.term + QStringLiteral(" = ") + r.rendering);
        // An empty target means the rule found no glossary; the row gets no lexicon write and is
        // not counted as saved.
        if (target.isEmpty()) continue;
        if (!groups.contains(target)) order << target;
        groups[target] << LexRuleLine{r.term, r.rendering, QString()};
    }
    QStringList report;
    int savedRows = 0;
    for (const QString& target : order) {
        const QList<LexRuleLine> lines = groups.value(target);
        // Counted before the write, since the rules are already in the glossary by now. A lexicon
        // write that fails shows only in its report line.
        savedRows += int(lines.size());
        QString message;
        try {
            auto write = lexUpsertRules(target, lines, QStringLiteral("Scripture Research 용어집 추가"));
            message = co_await write;
        } catch (const std::exception& e) {
            // The error text becomes this target's message, and the loop goes on with the next
            // target.
            message = QString::fromUtf8(e.what());
        }
        // The report lives in the coroutine, not in the editors, so adding to it is valid even if
        // they are gone. The check comes right after.
        report << target + QStringLiteral(": ") + message;
        if (!self) co_return;
    }
    if (!self || !_shown()) co_return;
    _glBusy = false;
    _glKey.reset();
    _glErr.reset();
    _glDropBatch();
    _rebuild();
    L10nService& l10n = L10nService::instance();
    QString summary;
    if (savedRows > 0) {
        // Ticked rows that failed the test for empty text or an equals sign: 5 ticked and 4 valid
        // give 1.
        const int skipped = selectedCount - int(valid.size());
        if (koreanUi()) {
            summary = QStringLiteral("용어집에 %1개 저장됨").arg(savedRows);
            if (skipped >= 1) summary += QStringLiteral(" · 빈 줄 %1개 건너뜀").arg(skipped);
        } else {
            summary = l10n.tF(QStringLiteral("Saved {0} to the glossary{1}"),
                              {savedRows, skipped >= 1 ? l10n.tF(QStringLiteral(" · skipped {0} empty"), {skipped}) : QString()});
        }
    } else {
        // Reached when no valid row found a target, so the report below it is empty too.
        summary = koOrE("이 화면 언어의 용어집이 없습니다", "No glossary for this UI language");
    }
    TimedSnackBar::showIn(_host, (QStringList{summary} + report).join(QLatin1Char('\n')));
    emit saved();
}

// ---- Column 2 ---------------------------------------------------------------------------------

QWidget* srGlossTermLines(SrGlossEditors& gl, const SrCell& cell, const QString& scope, QWidget* parent) {
    const bool ko = koreanUi();
    // A term's key ends in the term and the batch key in `*`; both start with scope and paragraph,
    // so the same card drawn in two places opens its editor in one of them only.
    const QString batchKey = scope + u'|' + cell.paraUid + QStringLiteral("|*");
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("srGlTerms"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(4);
    QList<SrTerm> missing;
    bool any = false;
    for (const SrTerm& term : cell.terms) {
        const SrGlossResult result = SrGloss::check(term.en, ko ? term.ko : QString());
        // Collected before the line can be left out below, so a missing term counts for the offer
        // even without a chip.
        if (result.state == SrGlossState::missing) missing << term;
        const QString key = scope + u'|' + cell.paraUid + u'|' + term.en;
        // Made without a parent because there may be no chip, and then no line is built for it
        // unless the term's editor is open.
        QWidget* chip = gl._glChip(key, term, result, nullptr);
        const bool open = gl._glKey && *gl._glKey == key;
        if (!chip && !open) continue;
        any = true;
        auto* line = new QWidget(box);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        QLabel* en = srGlLabel(term.en, 0xFF00695C, line, true);
        en->setWordWrap(true);
        en->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(en, 1);
        if (chip) {
            chip->setParent(line);
            row->addWidget(chip);
        }
        col->addWidget(line);
        if (open) col->addWidget(gl._glEditor(box));
    }
    const bool batchOpen = gl._glKey && *gl._glKey == batchKey;
    // Scope `s` offers the batch from one missing term, other scopes from two. With no glossary
    // kinds there is nothing to add to and no offer.
    if (!SrGloss::kinds().isEmpty() && missing.size() >= (scope == u"s" ? 1 : 2)) {
        any = true;
        auto* offer = new QToolButton(box);
        offer->setObjectName(QStringLiteral("srGlOffer"));
        offer->setAutoRaise(true);
        offer->setText((batchOpen ? QStringLiteral("\u25B4 ") : QStringLiteral("\u2295 ")) +
                       (ko ? QStringLiteral("용어집에 없는 것 %1개 모두 추가").arg(missing.size())
                           : L10nService::instance().tF(QStringLiteral("Add all {0} missing from the glossary"),
                                                        {int(missing.size())})));
        QPalette pal = offer->palette();
        pal.setColor(QPalette::ButtonText, QColor::fromRgba(0xFF8A5A00));
        offer->setPalette(pal);
        // The button keeps its own copies of the key and the terms, since `cell` is only a
        // reference, and a guarded pointer because the editors may go before it does.
        QPointer<SrGlossEditors> editors(&gl);
        QObject::connect(offer, &QToolButton::clicked, offer, [editors, batchKey, missing] {
            if (editors) editors->_glOpenBatch(batchKey, missing);
        });
        col->addWidget(offer, 0, Qt::AlignLeft);
    }
    // Tested apart from the offer, so an open batch stays on screen even when the terms no longer
    // call for the button.
    if (batchOpen) {
        any = true;
        col->addWidget(gl._glBatchEditor(box));
    }
    // Nothing was added, so the empty box is removed again and null tells the caller to leave the
    // column as it was.
    if (!any) {
        delete box;
        return nullptr;
    }
    return box;
}

QWidget* srGlossColumn2(SrGlossEditors* gl, const SrCell& cell, QWidget* chips, QWidget* parent) {
    QWidget* lines = gl ? srGlossTermLines(*gl, cell, QStringLiteral("r"), parent) : nullptr;
    // Without glossary lines the chips go back untouched, under the parent they had, and may be
    // null themselves. Otherwise both move into one new box, the chips on top.
    if (!lines) return chips;
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    if (chips) {
        chips->setParent(box);
        col->addWidget(chips);
    }
    lines->setParent(box);
    col->addWidget(lines);
    return box;
}

} // namespace zelvora
