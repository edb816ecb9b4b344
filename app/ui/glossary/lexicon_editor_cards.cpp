/*
 * Builds the widgets that explain a lexicon rule: badges, a collapsible rule card, a sound card
 * and a revision box. LexRuleSoundCards takes a rule and the term's value, cleans the rule's
 * explanations and hands them to the explain views, which parse them into a model and lay it out
 * as labels and two-column tables. The revision box and the PDF opener read the one document held
 * by lexRuleDoc(), so it must be filled before the cards are built for the box to appear. Texts
 * are picked while a widget is built, so a later language change shows only after building it
 * again.
 */
#include "ui/glossary/lexicon_editor_cards.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/mobile_pdf_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QHelpEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora {

QString lexPair(const QString& ko, const QString& en) {
    auto& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? ko : l10n.tE(en);
}

// The Korean text is filled in here, the other languages by tF. Placeholders count from zero: "{0}
// / {1}" with the arguments 2 and 5 gives "2 / 5". A placeholder without an argument stays in the
// text.
QString lexPairF(const QString& ko, const QString& en, const QVariantList& args) {
    auto& l10n = L10nService::instance();
    if (l10n.uiLanguage() != QLatin1String("ko")) return l10n.tF(en, args);
    QString out = ko;
    for (int i = 0; i < args.size(); ++i) out.replace(QStringLiteral("{%1}").arg(i), args[i].toString());
    return out;
}

namespace {

// An event filter that holds back Qt's own tooltip and shows it from a timer. The watched widget
// is also its parent, so the filter is deleted with the widget and _widget needs no separate
// cleanup.
class TooltipDelay : public QObject {
  public:
    TooltipDelay(QWidget* widget, int ms) : QObject(widget), _widget(widget) {
        _timer.setSingleShot(true);
        _timer.setInterval(ms);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // The tooltip is read when the timer fires, so a text set during the wait is the one
            // shown; a widget hidden or left without a tooltip by then shows nothing.
            if (_widget->isVisible() && !_widget->toolTip().isEmpty()) QToolTip::showText(_at, _widget->toolTip(), _widget);
        });
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ToolTip:
            _at = static_cast<QHelpEvent*>(event)->globalPos();
            // A running timer is not restarted: the delay counts from the first ToolTip event,
            // while _at above still follows the latest pointer position.
            if (!_timer.isActive()) _timer.start();
            // Consuming the event keeps the widget from showing its tooltip at once, which would
            // defeat the delay.
            return true;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            // Cancels a pending tooltip, then falls out to return false so that the widget still
            // handles the event itself.
            _timer.stop();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    QWidget* _widget;
    QTimer _timer;
    QPoint _at;
};

} // namespace

// A null widget is ignored. Each call adds another filter, and Qt asks the last installed one
// first; as that one consumes the ToolTip event, the latest delay wins.
void lexDelayTooltip(QWidget* widget, int ms) {
    if (widget) new TooltipDelay(widget, ms);
}

// A term can be "new" without a rule, through forceNew or its source text, while the other two
// kinds need one. A rule with src "new" and cls "P" gives {"new", "guide"}; no rule, another
// source and forceNew false give an empty list.
QStringList lexBadgeKinds(const std::optional<LexRule>& rule, const QString& source, bool forceNew) {
    QStringList out;
    if (forceNew || (rule && rule->src == QLatin1String("new")) || source == QStringLiteral("New 확인 저장")) out << QStringLiteral("new");
    if (rule && rule->method == QLatin1String("idiom")) out << QStringLiteral("idiom");
    if (rule && rule->cls == QLatin1String("P")) out << QStringLiteral("guide");
    return out;
}

// Any kind other than "new" and "idiom" gets the guide look, so a kind added to lexBadgeKinds
// needs its own branch here.
LexBadgeLook lexBadgeLook(const QString& kind) {
    if (kind == QLatin1String("new")) return {L10nService::instance().tE(QStringLiteral("NEW")), QColor(0xE07B00), QColor(Qt::white)};
    if (kind == QLatin1String("idiom")) return {lexPair(QStringLiteral("관용"), QStringLiteral("Idiom")), QColor(0xEBDDF7), QColor(0x6A2C99)};
    return {lexPair(QStringLiteral("가이드"), QStringLiteral("Guide")), QColor(0xDCEBFB), QColor(0x1A5FA8)};
}

// Needs a non-null layout. takeAt(0) hands over the item and moves the rest up, so the loop ends
// when the layout is empty. Deleting an item does not delete its widget, hence the separate
// deleteLater.
void lexClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Widgets in a nested layout are children of the surrounding widget, not of the layout, so
        // they would stay on screen if only the layout were deleted. A nested layout is its own
        // item, so the delete below frees it once it is empty.
        if (QLayout* l = item->layout()) lexClearLayout(l);
        delete item;
    }
}

// Created on first use and returned by reference: assigning to the result changes what the next
// revision box or PDF opening reads, but not the labels already built. No lock guards its
// contents.
LexRuleDoc& lexRuleDoc() {
    static LexRuleDoc doc;
    return doc;
}

// The colours enter the style sheet as #rrggbb, for example QColor(0xDCEBFB) as #dcebfb, so any
// transparency in them is dropped.
QLabel* lexPill(const QString& label, const QColor& background, const QColor& ink, QWidget* parent) {
    auto* l = new QLabel(label, parent);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 7px;"
                                    " font-size: 11px; font-weight: bold; }")
                         .arg(background.name(), ink.name()));
    return l;
}

namespace {

QLabel* selectable(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

QWidget* twoColumnTable(const QString& h1, const QString& h2, const QList<QPair<QString, QString>>& rows,
                        int stretch1, int stretch2, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("lexExplainTable"));
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 4, 0, 4);
    g->setColumnStretch(0, stretch1);
    g->setColumnStretch(1, stretch2);
    auto* a = new QLabel(QStringLiteral("<b>%1</b>").arg(h1.toHtmlEscaped()), w);
    auto* b = new QLabel(QStringLiteral("<b>%1</b>").arg(h2.toHtmlEscaped()), w);
    g->addWidget(a, 0, 0);
    g->addWidget(b, 0, 1);
    // Grid row 0 holds the headings, so entry i goes to row i + 1.
    for (int i = 0; i < rows.size(); ++i) {
        g->addWidget(selectable(rows[i].first, w), i + 1, 0);
        g->addWidget(selectable(rows[i].second, w), i + 1, 1);
    }
    return w;
}

} // namespace

QWidget* lexExplainView(const QString& text, QWidget* parent) {
    const ExplainModel m = lexed::explainModel(text);
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // The table goes above all lines, wherever it stood in the text. Spare width is shared 13 to
    // 10 between its columns.
    if (!m.table.isEmpty())
        v->addWidget(twoColumnTable(lexPair(QStringLiteral("표기 규칙"), QStringLiteral("Spelling rule")),
                                    lexPair(QStringLiteral("소리별 근거"), QStringLiteral("Basis by sound")), m.table, 13,
                                    10, w));
    for (const ExplainLine& l : m.lines) {
        // A gap becomes spacing and gets no label.
        if (l.kind == ExplainLine::Gap) {
            v->addSpacing(6);
            continue;
        }
        auto* label = selectable(l.text, w);
        // Keeps QLabel from guessing rich text, so characters such as < appear as written.
        label->setTextFormat(Qt::PlainText);
        QFont f = label->font();
        if (l.kind == ExplainLine::Heading) f.setBold(true);
        if (l.kind == ExplainLine::SubHeading) f.setWeight(QFont::DemiBold);
        label->setFont(f);
        if (l.indented) label->setContentsMargins(12, 0, 0, 0);
        v->addWidget(label);
    }
    return w;
}

QWidget* lexSoundExplainView(const QString& text, QWidget* parent) {
    const SoundExplainModel m = lexed::soundExplainModel(text);
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    for (int item : m.order) {
        // A negative entry marks the table's place and any other is an index into the bullets: the
        // order 0, -1, 1 gives the first bullet, the table, then the second bullet. The index is
        // used unchecked, so the model must keep it within range.
        if (item < 0) {
            v->addWidget(twoColumnTable(lexPair(QStringLiteral("원문 소리"), QStringLiteral("Source sound")),
                                        lexPair(QStringLiteral("한글 소리"), QStringLiteral("Hangul sound")), m.table, 1, 1,
                                        w));
        } else {
            auto* l = selectable(QStringLiteral("• ") + m.bullets[item], w);
            l->setTextFormat(Qt::PlainText);
            v->addWidget(l);
        }
    }
    return w;
}

QWidget* lexRevInfo(QWidget* parent) {
    const LexRuleDoc& doc = lexRuleDoc();
    // Callers must expect null here, as the rule card does before adding the box.
    if (!doc.name) return nullptr;
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("lexRevInfo"));
    box->setStyleSheet(QStringLiteral("#lexRevInfo { background: #EEF6F1; border-radius: 10px; }"));
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(QStringLiteral("✔ ") + lexPair(QStringLiteral("개정 정보 · 근거"), QStringLiteral("Revision info · basis")), box));
    auto* name = new QLabel(*doc.name, box);
    name->setTextFormat(Qt::PlainText);
    QFont f = name->font();
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    v->addWidget(name);
    if (doc.note && !doc.note->isEmpty()) {
        // Keeps only the part before the first " + ": "A + B" shows "A", and a note without that
        // separator is shown whole.
        auto* note = new QLabel(doc.note->section(QStringLiteral(" + "), 0, 0).trimmed(), box);
        note->setTextFormat(Qt::PlainText);
        v->addWidget(note);
    }
    auto* pdf = new QPushButton(lexPair(QStringLiteral("규칙 PDF"), QStringLiteral("Rule PDF")), box);
    pdf->setObjectName(QStringLiteral("lexRulePdf"));
    // The box serves as the connection's context, which ends the connection with it, and as the
    // widget from which the navigator is looked up.
    QObject::connect(pdf, &QPushButton::clicked, box, [box] { lexOpenRevPdf(box); });
    v->addWidget(pdf, 0, Qt::AlignLeft);
    return box;
}

void lexOpenRevPdf(QWidget* from) {
    const LexRuleDoc doc = lexRuleDoc();
    // Returns without a message when there is no database path or document id; the snack bar below
    // is for a failed write or a missing navigator.
    if (doc.dbPath.isEmpty() || !doc.id) return;
    // A folder of our own under the temporary folder, so no other program's file is replaced.
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("zelvora-rule-pdf"));
    const std::optional<QString> path = lexed::writeRulePdf(doc, dir);
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    if (!path || !nav) {
        if (from) TimedSnackBar::showIn(from, lexPair(QStringLiteral("규칙 PDF 를 열지 못했습니다"), QStringLiteral("Could not open the rule PDF")));
        return;
    }
    auto* page = new MobilePdfPage(*path, doc.name.value_or(QStringLiteral("rule.pdf")));
    (void)nav->push(page);
}

// Builds up to two cards, depending on which of the rule's fields are filled. Nothing is updated
// afterwards, so another rule or value needs a new object.
LexRuleSoundCards::LexRuleSoundCards(const LexRule& rule, const QString& value, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("lexRuleSoundCards"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // Only the value is trimmed before comparing. Sound 톱버린 against the value " 톱바린 " is a
    // mismatch; a rule without a sound value never is.
    _mismatch = !rule.soundValue.isEmpty() && rule.soundValue != value.trimmed();
    if (!rule.explain.isEmpty()) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("lexRuleCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* cv = new QVBoxLayout(card);
        auto* header = new QToolButton(card);
        header->setObjectName(QStringLiteral("lexRuleHeader"));
        header->setText(lexPair(QStringLiteral("규칙"), QStringLiteral("Rule")));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setArrowType(Qt::DownArrow);
        header->setAutoRaise(true);
        cv->addWidget(header);
        _ruleBody = new QWidget(card);
        auto* bv = new QVBoxLayout(_ruleBody);
        bv->setContentsMargins(0, 0, 0, 0);
        // Cleaned once, so the copy button yields the same text that the view is built from.
        const QString cleaned = lexed::cleanExplain(rule.explain);
        auto* copy = new QPushButton(lexPair(QStringLiteral("복사"), QStringLiteral("Copy")), _ruleBody);
        copy->setObjectName(QStringLiteral("lexRuleCopy"));
        connect(copy, &QPushButton::clicked, this, [this, cleaned] {
            QApplication::clipboard()->setText(cleaned);
            TimedSnackBar::showIn(this, lexPair(QStringLiteral("규칙 설명을 복사했습니다"), QStringLiteral("Rule explanation copied")));
        });
        bv->addWidget(copy, 0, Qt::AlignRight);
        bv->addWidget(lexExplainView(cleaned, _ruleBody));
        if (QWidget* rev = lexRevInfo(_ruleBody)) bv->addWidget(rev);
        cv->addWidget(_ruleBody);
        connect(header, &QToolButton::clicked, this, [this, header] {
            // Must run before the arrow is set, since the arrow follows the new _expanded.
            toggle();
            header->setArrowType(_expanded ? Qt::DownArrow : Qt::RightArrow);
        });
        v->addWidget(card);
    }
    // Either a sound value or a sound explanation opens this card; a sound note alone does not.
    if (!rule.soundValue.isEmpty() || !rule.soundExplain.isEmpty()) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("lexSoundCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* cv = new QVBoxLayout(card);
        cv->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(lexPair(QStringLiteral("실제 소리"), QStringLiteral("Actual sound"))), card));
        if (!rule.soundValue.isEmpty()) {
            auto* row = new QHBoxLayout;
            auto* sound = selectable(rule.soundValue, card);
            sound->setObjectName(QStringLiteral("lexSoundValue"));
            QFont f = sound->font();
            f.setPixelSize(22);
            f.setBold(true);
            sound->setFont(f);
            row->addWidget(sound);
            if (_mismatch) {
                auto* a = lexPill(lexPair(QStringLiteral("표기 ≠ 소리"), QStringLiteral("Spelling ≠ sound")), QColor(0xFFEFCC), QColor(0x8A5A00), card);
                a->setObjectName(QStringLiteral("lexSoundMismatch"));
                auto* b = lexPill(lexPair(QStringLiteral("한글 형태소 법칙"), QStringLiteral("Hangul morpheme rule")), QColor(0xDCEBFB), QColor(0x1A5FA8), card);
                b->setToolTip(lexPair(QStringLiteral("표기는 소리 나는 대로 적지 않고 한글 쓰기 법칙(형태소)을 따릅니다 — 예: 소리「톱버린」 → 표기「톱바린」"),
                                      QStringLiteral("The spelling follows Hangul writing rules (morphemes), not the sound — e.g. sound 「톱버린」 → spelling 「톱바린」")));
                row->addWidget(a);
                row->addWidget(b);
            }
            row->addStretch(1);
            cv->addLayout(row);
            if (_mismatch)
                cv->addWidget(new QLabel(lexPair(QStringLiteral("표기는 소리 나는 대로가 아니라 한글 쓰기 법칙(형태소)을 따릅니다."),
                                                 QStringLiteral("The spelling follows Hangul writing rules (morphemes), not the sound.")), card));
        }
        if (!rule.soundNote.isEmpty()) cv->addWidget(selectable(rule.soundNote, card));
        if (!rule.soundExplain.isEmpty()) cv->addWidget(lexSoundExplainView(lexed::cleanExplain(rule.soundExplain), card));
        v->addWidget(card);
    }
    // With no card built, the empty frame hides itself; an explicitly hidden widget stays hidden
    // when its parent is shown.
    if (v->count() == 0) hide();
}

// Hides the copy button, explanation and revision box together, as all sit in _ruleBody, while the
// header stays clickable. Without a rule card only the flag changes.
void LexRuleSoundCards::toggle() {
    _expanded = !_expanded;
    if (_ruleBody) _ruleBody->setVisible(_expanded);
}

} // namespace zelvora
