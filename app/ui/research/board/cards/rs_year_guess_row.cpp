/*
 * Proposes a year for a card by reading the editor's text fields whenever one of them changes. The
 * factory connects the change signals to rebuild, which reads everything afresh, stores the guess
 * and picks what the icon, text and chip show. A click on the chip passes that guess to the apply
 * action. The fields are held as plain pointers, so they must still exist whenever rebuild runs.
 */
#include "ui/research/board/cards/rs_year_guess_row.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

namespace zelvora {
namespace {

bool rowKo() { return l10n().uiLanguage() == u"ko"; }

// QPlainTextEdit and QTextEdit are unrelated classes, so each needs its own cast. A null pointer
// or another kind of widget gives an empty text, not an error.
QString fieldText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->toPlainText();
    return {};
}

void rowFont(QWidget* w, qreal size, int weight) {
    QFont f = w->font();
    f.setPointSizeF(size);
    f.setWeight(QFont::Weight(weight));
    w->setFont(f);
}

// Labels draw with WindowText and buttons with ButtonText; setting both lets one helper serve
// either kind.
void rowInk(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

} // namespace

RsYearGuessRow::RsYearGuessRow(QLineEdit* yearField, QList<QWidget*> texts, Apply apply, QWidget* parent)
    : QWidget(parent), _year(yearField), _texts(std::move(texts)), _apply(std::move(apply)) {
    setObjectName(QStringLiteral("rsYearGuessRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("rsYearGuessIcon"));
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("rsYearGuessText"));
    _text->setWordWrap(true);
    _chip = new QToolButton(this);
    _chip->setObjectName(QStringLiteral("rsYearGuessApply"));
    _chip->setAutoRaise(false);
    rowFont(_chip, 11, 800);
    row->addWidget(_icon, 0, Qt::AlignTop);
    row->addWidget(_text, 1);
    row->addWidget(_chip, 0, Qt::AlignTop);
    connect(_chip, &QToolButton::clicked, this, [this] {
        // The chip does nothing without a guess or without an action to run, since an empty
        // std::function would throw when called.
        if (!_guess || !_apply) return;
        // The apply action fills the year field, which builds the row again and drops _guess.
        const RsYearGuess guess = *_guess;
        _apply(guess);
    });
    // Must come last: rebuild uses the icon, text and chip made above.
    rebuild();
}

// Ends in one of four looks: hidden when a year is typed, grey without a year, grey with a context
// hint, or coloured with the chip. The old guess is dropped first, so the hidden row holds none. A
// year field with only spaces counts as empty.
void RsYearGuessRow::rebuild() {
    _guess.reset();
    const bool ko = rowKo();
    if (_year && !_year->text().trimmed().isEmpty()) {
        setHidden(true);
        return;
    }
    QStringList texts;
    for (QWidget* w : _texts)
        texts << fieldText(w);
    _guess = rsInferYear(texts);
    const QColor hint = palette().color(QPalette::PlaceholderText);
    // A guess may carry only a context hint and no year. There is nothing to put in the year field
    // then, so the chip stays hidden in both cases.
    if (!_guess || !_guess->hasYear()) {
        _icon->hide();
        _chip->hide();
        rowFont(_text, 11, 400);
        rowInk(_text, hint);
        if (!_guess) {
            _text->setText(ko ? QStringLiteral("연도 미상 — 글에 연도(예: 1952년 11월 12일)를 넣으면 맞는 시기로 옮겨 갑니다")
                              : l10n().tE(QStringLiteral(
                                    "No year — add a year (e.g. 1952) to the text and it will move to the right era")));
        } else {
            const QString head = ko ? QStringLiteral("연도 미상 · 문맥 힌트") : l10n().tE(QStringLiteral("No year · context hint"));
            _text->setText(head + QStringLiteral(": ") + _guess->hintShown());
        }
        _showRow();
        return;
    }
    // Green means the texts point to a single year, orange that there are several and the one
    // shown is a suggestion. With a yearCount of 3 the English text starts "3 years in text" and
    // names the suggested one.
    const bool one = _guess->unique;
    const QColor iconInk(one ? 0xFF2E7D32 : 0xFFEF6C00);
    const QColor textInk(one ? 0xFF2E7D32 : 0xFFE65100);
    _icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("auto_awesome"), iconInk, 14, devicePixelRatioF()));
    _icon->show();
    rowFont(_text, 11.5, 600);
    rowInk(_text, textInk);
    if (one) {
        _text->setText(ko ? QStringLiteral("글에서 찾은 연도: ") + _guess->label() + QStringLiteral(" — 저장하면 넣고 그 시기로 옮깁니다")
                          : l10n().tF(QStringLiteral("Year found in text: {0} — it will be set when you save"),
                                      {_guess->shown()}));
    } else {
        _text->setText(ko ? QStringLiteral("글에 연도가 ") + QString::number(_guess->yearCount) + QStringLiteral("개 — 첫 연도 ") +
                                _guess->label() + QStringLiteral(" 제안")
                          : l10n().tF(QStringLiteral("{0} years in text — suggested: {1}"),
                                      {_guess->yearCount, _guess->shown()}));
    }
    _chip->setText(ko ? QStringLiteral("넣기") : l10n().tE(QStringLiteral("Apply")));
    // Icon and chip are shown explicitly because an earlier pass may have hidden them.
    _chip->show();
    _showRow();
}

void RsYearGuessRow::_showRow() {
    // A row not yet placed in an editor must not open as a window of its own.
    if (parentWidget()) setHidden(false);
}

// Each signal is connected with the row as receiver, so the connections end when the row is
// destroyed. The casts cover the same three editor kinds as fieldText; a widget of another kind is
// not watched. Filling the year field also triggers rebuild, which is how the row disappears after
// a year is applied.
RsYearGuessRow* rsYearGuessRow(QLineEdit* yearField, const QList<QWidget*>& texts, RsYearGuessRow::Apply apply,
                               QWidget* parent) {
    auto* row = new RsYearGuessRow(yearField, texts, std::move(apply), parent);
    if (yearField) QObject::connect(yearField, &QLineEdit::textChanged, row, &RsYearGuessRow::rebuild);
    for (QWidget* w : texts) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            QObject::connect(line, &QLineEdit::textChanged, row, &RsYearGuessRow::rebuild);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            QObject::connect(plain, &QPlainTextEdit::textChanged, row, &RsYearGuessRow::rebuild);
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            QObject::connect(rich, &QTextEdit::textChanged, row, &RsYearGuessRow::rebuild);
    }
    return row;
}

} // namespace zelvora
