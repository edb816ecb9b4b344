/*
 * Draws the password prompt and keeps its error text, countdown and enabled state in step. Enter
 * and the button end in the unlockRequested signal; the owner then answers through setBusy,
 * setError and startWait. Those store their value and go through two refreshers, one for the error
 * label and one for the controls, so busy, error and wait can overlap without one overwriting
 * another. The wait is held as a wall-clock end time, and a repeating timer only redraws what is
 * left of it.
 */
#include "ui/lock/app_lock_screen.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/home/life_face.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {


// Font pixel sizes are whole numbers, so px is rounded: 12.5 becomes 13.
QLabel* centredLabel(QWidget* parent, double px, bool bold, const QColor& color) {
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(int(std::lround(px)));
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}

} // namespace

QString appLockWaitText(qint64 seconds) {
    return L10nService::instance().t(QStringLiteral("wqmLockWait"), {{QStringLiteral("n"), QString::number(seconds)}});
}

AppLockScreen::AppLockScreen(QWidget* parent) : QWidget(parent), _waitTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("locked"));
    setAttribute(Qt::WA_StyledBackground, false);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);

    auto* logo = new NinePetalLogo(52, this);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    _title = centredLabel(this, 16, true, palette::kSheetInk);
    _title->setObjectName(QStringLiteral("lockTitle"));
    column->addWidget(_title);
    column->addSpacing(6);
    _reason = centredLabel(this, 12.5, false, palette::kGrey600);
    _reason->setObjectName(QStringLiteral("lockReason"));
    column->addWidget(_reason);
    column->addSpacing(20);

    auto* fieldBox = new QWidget(this);
    fieldBox->setFixedWidth(kFieldWidth);
    auto* fieldColumn = new QVBoxLayout(fieldBox);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(3);
    _fieldLabel = new QLabel(fieldBox);
    _fieldLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px;").arg(palette::hex(palette::kBrand)));
    fieldColumn->addWidget(_fieldLabel);
    _field = new QLineEdit(fieldBox);
    _field->setObjectName(QStringLiteral("lockPassword"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: 1px solid %1;"
                       " border-radius: 4px; padding: 6px 8px; background: white; color: %2; }"
                       "QLineEdit:focus { border: 2px solid %3; }")
            .arg(palette::hex(palette::kFieldOutline), palette::hex(palette::kSheetInk),
                 palette::hex(palette::kBrand)));
    fieldColumn->addWidget(_field);
    _error = new QLabel(fieldBox);
    _error->setObjectName(QStringLiteral("lockError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(palette::hex(palette::kFieldError)));
    _error->hide();
    fieldColumn->addWidget(_error);
    column->addWidget(fieldBox, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    _button = new QPushButton(this);
    _button->setObjectName(QStringLiteral("lockUnlock"));
    _button->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("lock_open"), Qt::white, 18,
                                       IconPainter::kSettingsStroke));
    _button->setCursor(Qt::PointingHandCursor);
    _button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                          " border-radius: 18px; padding: 8px 20px; font-weight: 600; }"
                                          "QPushButton:disabled { background: #8FAFB8; }")
                               .arg(palette::hex(palette::kBrand)));
    column->addWidget(_button, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);

    // Enter does not pass through the button, so its enabled state, which covers busy and waiting,
    // is checked here too.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_button->isEnabled()) Q_EMIT unlockRequested();
    });
    connect(_button, &QPushButton::clicked, this, &AppLockScreen::unlockRequested);
    // Ticking four times a second keeps the shown whole second close to the clock. The last tick
    // stops the timer but still refreshes, which removes the wait line and turns the button on
    // again.
    _waitTimer->setInterval(250);
    connect(_waitTimer, &QTimer::timeout, this, [this] {
        if (!waiting()) _waitTimer->stop();
        _showError();
        _updateEnabled();
    });
    connect(&L10nService::instance(), &L10nService::changed, this, &AppLockScreen::_retranslate);
    // Fills in the texts for the first time; it needs the labels, the field and the button to
    // exist.
    _retranslate();
}

void AppLockScreen::_retranslate() {
    const L10nService& l10n = L10nService::instance();
    _title->setText(l10n.tr(QStringLiteral("wqmLockedTitle")));
    _reason->setText(l10n.tr(QStringLiteral("wqmUnlockReason")));
    const QString label = koOrE("앱 비밀번호", "App password");
    _fieldLabel->setText(label);
    _field->setPlaceholderText(label);
    _button->setText(l10n.tr(QStringLiteral("wqmUnlock")));
    // The wait line is built in the UI language, so it is rebuilt here; an error given to setError
    // stays as the caller worded it.
    _showError();
}

// Asks isHidden rather than isVisible, so the text is also found while the screen itself is not
// shown.
QString AppLockScreen::errorText() const {
    return _error->isHidden() ? QString() : _error->text();
}

bool AppLockScreen::waiting() const {
    return _waitUntil > QDateTime::currentMSecsSinceEpoch();
}

void AppLockScreen::setError(std::optional<QString> error) {
    _errorText = std::move(error);
    _showError();
}

// A value of 0 or less ends a wait at once; a timer still running then stops itself on its next
// tick.
void AppLockScreen::startWait(qint64 ms) {
    _waitUntil = ms > 0 ? QDateTime::currentMSecsSinceEpoch() + ms : 0;
    if (ms > 0) _waitTimer->start();
    _showError();
    _updateEnabled();
}

void AppLockScreen::_showError() {
    QStringList lines;
    if (_errorText && !_errorText->isEmpty()) lines << *_errorText;
    if (waiting()) {
        const qint64 left = _waitUntil - QDateTime::currentMSecsSinceEpoch();
        // Rounds up, so 1500 ms left reads 2 and the last millisecond reads 1, rather than 0 while
        // the button is still off.
        lines << appLockWaitText((left + 999) / 1000);
    }
    _error->setText(lines.join(QLatin1Char('\n')));
    _error->setVisible(!lines.isEmpty());
}

void AppLockScreen::setBusy(bool busy) {
    _busy = busy;
    _updateEnabled();
}

// The field is read-only just during a check: in a wait the password can already be typed, while
// the button stays off.
void AppLockScreen::_updateEnabled() {
    _field->setReadOnly(_busy);
    _button->setEnabled(!_busy && !waiting());
}

void AppLockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is asked for once control is back in the event loop, after the show has been handled.
    // With the field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, _field, [field = _field] { field->setFocus(Qt::OtherFocusReason); });
}

void AppLockScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

} // namespace zelvora
