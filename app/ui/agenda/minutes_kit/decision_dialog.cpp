/*
 * Asks for a decision's number and its tags, and hands both back when the user confirms. _tags
 * holds what is offered and _chosen what is picked, in the order of picking; the chips are redrawn
 * from these two lists by _fillTags after each change, so they are never the source of the state.
 * On confirming, the values go through the overlay as a QVariantMap, which showDecisionDialog
 * turns into a Result. Both ends must agree on the keys "number" and "tags".
 */
#include "ui/agenda/minutes_kit/decision_dialog.h"

#include "ui/agenda/minutes_kit/minutes_kit_text.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/scaled_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// The same colour that MinutesBar::_decision passes as "#1B7A3E" for the inserted line. The two
// are written separately, so change them together if they are to match.
const QColor kDecisionDialogGreen(0x1B, 0x7A, 0x3E);

// QLabel draws its text in the WindowText role, so this is the one colour to change.
void decisionGreyText(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    label->setPalette(p);
}

} // namespace

// Takes the suggested tags as the offer but picks none of them: _chosen starts empty. _fillTags
// comes near the end because it needs _chips and its layout.
DecisionDialog::DecisionDialog(const MinutesDecision::Suggestion& suggestion, QWidget* parent)
    : QWidget(parent), _tags(suggestion.tags) {
    setObjectName(QStringLiteral("decisionDialog"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("\u2696 ") + minutesKitTextT("결정 사항", "Decision"), this);
    QFont bold = title->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.2);
    title->setFont(bold);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, kDecisionDialogGreen);
    title->setPalette(tp);
    column->addWidget(title);

    column->addWidget(new QLabel(minutesKitTextT("결정 번호", "Decision No."), this));
    _number = new QLineEdit(suggestion.number, this);
    _number->setObjectName(QStringLiteral("decisionNumber"));
    column->addWidget(_number);
    auto* help = new QLabel(minutesKitTextT("타비르 년도 - 회의록 번호 - 결정 번호 (고칠 수 있음)",
                                            "T.E. year - Minutes No. - Decision No. (editable)"),
                            this);
    help->setWordWrap(true);
    decisionGreyText(help);
    column->addWidget(help);
    // The note appears when the suggestion says its number was worked out automatically. The two
    // languages name the values in opposite order: Korean has the year first, while English fills
    // {0} with the meeting number and {1} with the year. For meeting 5 of year 181, English reads
    // "used meeting 5 of T.E. 181".
    if (suggestion.automatic) {
        const QString text =
            minutesKitKo()
                ? QStringLiteral("회의록 번호가 없어 성력 ") + suggestion.year + QStringLiteral("년의 ") + suggestion.meetingNo +
                      QStringLiteral("번째 회의로 넣었습니다 — 「번호」에서 정할 수 있습니다")
                : l10n().tF(QStringLiteral("No minutes number — used meeting {0} of T.E. {1}. You can set it under “No.”"),
                            {suggestion.meetingNo, suggestion.year});
        auto* note = new QLabel(text, this);
        note->setObjectName(QStringLiteral("decisionAutoNote"));
        note->setWordWrap(true);
        decisionGreyText(note);
        column->addWidget(note);
    }

    auto* tagsHeading = new QLabel(minutesKitTextT("태그", "Tags"), this);
    tagsHeading->setFont(bold);
    column->addWidget(tagsHeading);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("decisionTagScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Past this height the tags scroll, so a long list does not push the buttons down.
    scroll->setMaximumHeight(170);
    _chips = new QWidget(scroll);
    // The layout attaches itself to _chips through its parent argument; _fillTags gets it back
    // with _chips->layout().
    new FlowLayout(_chips);
    scroll->setWidget(_chips);
    column->addWidget(scroll);

    auto* newRow = new QHBoxLayout;
    newRow->addWidget(new QLabel(QStringLiteral("#"), this));
    _newTag = new QLineEdit(this);
    _newTag->setObjectName(QStringLiteral("decisionNewTag"));
    _newTag->setPlaceholderText(minutesKitTextT("새 태그 (예: 예산)", "New tag (e.g. budget)"));
    newRow->addWidget(_newTag, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("decisionAddTag"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(minutesKitTextT("태그 더하기", "Add tag"));
    newRow->addWidget(add);
    column->addLayout(newRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(minutesKitTextT("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("decisionCancel"));
    auto* ok = new QPushButton(minutesKitTextT("넣기", "Insert"), this);
    ok->setObjectName(QStringLiteral("decisionInsert"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 4px 14px; }").arg(kDecisionDialogGreen.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    connect(add, &QToolButton::clicked, this, &DecisionDialog::addTyped);
    // Enter here adds the tag and leaves the dialog open, so several can be typed in a row.
    connect(_newTag, &QLineEdit::returnPressed, this, &DecisionDialog::addTyped);
    connect(_number, &QLineEdit::returnPressed, this, [this] { insert(false); });
    connect(ok, &QPushButton::clicked, this, [this] { insert(true); });
    // An empty QVariant is invalid, which showDecisionDialog reads as cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    _fillTags();
    _number->setFocus();
}

QSize DecisionDialog::sizeHint() const {
    return {420, QWidget::sizeHint().height()};
}

// Removing first rules out duplicates and puts a tag that is picked again at the end: from a, b,
// c, switching b off and on gives a, c, b. A tag missing from _tags would be chosen without having
// a chip.
void DecisionDialog::setChosen(const QString& tag, bool on) {
    _chosen.removeAll(tag);
    if (on) _chosen.append(tag);
    _fillTags();
}

void DecisionDialog::addTyped() {
    const QString tag = minutesTagNorm(_newTag->text());
    if (tag.isEmpty()) return;
    // The normalised text is compared, so a tag that is already offered keeps its place and is
    // just picked; one that is already picked keeps its rank.
    if (!_tags.contains(tag)) _tags.prepend(tag);
    if (!_chosen.contains(tag)) _chosen.append(tag);
    _newTag->clear();
    _fillTags();
}

void DecisionDialog::insert(bool addTypedFirst) {
    // A tag typed but not yet added with "+" is taken along, as addTyped puts it into _chosen
    // before the map is filled.
    if (addTypedFirst) addTyped();
    QVariantMap out;
    // The number goes out as typed, even when blank; MinutesBar::_decision is what drops a blank
    // one.
    out.insert(QStringLiteral("number"), _number->text());
    out.insert(QStringLiteral("tags"), _chosen);
    ModalOverlay::finishFrom(this, out);
}

void DecisionDialog::_fillTags() {
    QLayout* flow = _chips->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The clicked chip may be the sender of this very call, so it is hidden and deleted
            // later. It loses its name because the new chips reuse decisionTag_0 and so on.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _tags.size(); ++i) {
        // A copy for the click handler below: addTyped puts new tags in front, so an index would
        // soon mean another tag.
        const QString tag = _tags[i];
        const bool on = _chosen.contains(tag);
        auto* chip = new QToolButton(_chips);
        chip->setObjectName(QStringLiteral("decisionTag_%1").arg(i));
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setText((on ? QStringLiteral("✓ ") : QString()) + QLatin1Char('#') + tag);
        if (on)
            chip->setStyleSheet(QStringLiteral("QToolButton { background: #DCEFE2; color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 8px; }")
                                    .arg(kDecisionDialogGreen.name()));
        // clicked comes after the check mark has flipped, so `checked` is the wanted state.
        // setChecked above does not emit it, so filling the chips does not call back into
        // setChosen.
        connect(chip, &QToolButton::clicked, this, [this, tag](bool checked) { setChosen(tag, checked); });
        flow->addWidget(chip);
    }
    _chips->adjustSize();
}

// Awaits the dialog and unpacks its answer. The parameters live in the coroutine's own frame,
// which is why the suggestion is taken by value. A returned Result may still hold an empty number
// or no tags.
QCoro::Task<std::optional<DecisionDialog::Result>> showDecisionDialog(QWidget* context, MinutesDecision::Suggestion suggestion) {
    QPointer<QWidget> from = context;
    if (!from) co_return std::nullopt;
    auto* dialog = new DecisionDialog(suggestion);
    const auto closed = ModalOverlay::open(from, dialog);
    const QVariant answer = co_await closed;
    if (!answer.isValid()) co_return std::nullopt;
    const QVariantMap map = answer.toMap();
    co_return DecisionDialog::Result{map.value(QStringLiteral("number")).toString(), map.value(QStringLiteral("tags")).toStringList()};
}

} // namespace zelvora
