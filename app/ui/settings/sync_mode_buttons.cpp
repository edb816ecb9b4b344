/*
 * Shows two pill-shaped toggles whose look is derived from the sync service, so the widget keeps
 * no on or off state of its own. Taps and long presses go to the service, and the look follows
 * when its changed signal reaches _rebuild. A change from the language service takes the same
 * path, since labels and widths depend on the language. Each toggle owns just its colours and the
 * timer of its spinner.
 */
#include "ui/settings/sync_mode_buttons.h"

#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/gestures/long_press.h"
#include "ui/settings/show_sync_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace zelvora {

namespace {

// A small outlined button: a status dot (or a spinner while its round runs) and a label.
class ModeToggle : public QAbstractButton {
  public:
    explicit ModeToggle(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        _spin = new QTimer(this);
        _spin->setInterval(80);
        connect(_spin, &QTimer::timeout, this, [this] {
            // A step of 30 degrees every 80 ms makes a full turn in 12 steps, just under a second.
            _angle = (_angle + 30) % 360;
            update();
        });
    }

    void setLook(const QColor& dot, const QColor& label, bool spinning) {
        _dot = dot;
        _label = label;
        // A running timer is left alone, because start() would begin its interval anew and
        // frequent updates could hold the spinner still.
        if (spinning && !_spin->isActive()) _spin->start();
        if (!spinning) _spin->stop();
        update();
    }
    QColor dot() const { return _dot; }
    bool spinning() const { return _spin->isActive(); }

    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The 34 pixels beside the text are 24 before it, for the dot, and 10 after it. The height
        // follows the font but never drops below 26.
        return {fm.horizontalAdvance(text()) + 34, std::max(26, fm.height() + 10)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor outline = _dot;
        outline.setAlphaF(0.6);
        // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp
        // and is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(outline, 1));
        p.setBrush(isDown() ? QColor(0, 0, 0, 18) : QColor(Qt::transparent));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // Centred at 14, the glow of radius 6.5 ends at 20.5, clear of the label that starts at
        // 24.
        const QPointF c(14, height() / 2.0);
        if (_spin->isActive()) {
            p.setPen(QPen(_dot, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9), -_angle * 16, 270 * 16);
        } else {
            QColor glow = _dot;
            glow.setAlphaF(0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(c, 6.5, 6.5);
            p.setBrush(_dot);
            p.drawEllipse(c, 4, 4);
        }
        p.setPen(_label);
        p.setFont(font());
        // The text box ends 6 pixels before the right edge. A label 50 wide gives a button of 84
        // and a box of 54, so it fits with 4 to spare.
        p.drawText(QRectF(24, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

  private:
    QColor _dot = SyncModeButtons::kOffDot;
    QColor _label = SyncModeButtons::kOffLabel;
    QTimer* _spin = nullptr;
    int _angle = 0;
};

bool settingOf(const QString& mode) {
    const SyncService& s = syncService();
    // Everything other than "edit" reads the all-sync setting, so callers should pass one of the
    // two known modes.
    return mode == u"edit" ? s.editSyncOn() : s.allSyncOn();
}

} // namespace

SyncModeButtons::SyncModeButtons(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sm-buttons"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const QString& mode : {QStringLiteral("edit"), QStringLiteral("all")}) {
        auto* toggle = new ModeToggle(this);
        toggle->setObjectName(QStringLiteral("sm-") + mode);
        // The mode is captured by value, since the lambda outlives the loop variable.
        connect(toggle, &QAbstractButton::clicked, this, [this, mode] { _tap(mode); });
        new LongPress(toggle, [this, mode] { _off(mode); });
        row->addWidget(toggle);
        (mode == u"edit" ? _edit : _all) = toggle;
    }
    connect(&syncService(), &SyncService::changed, this, &SyncModeButtons::_rebuild);
    connect(&L10nService::instance(), &L10nService::changed, this, &SyncModeButtons::_rebuild);
    // The signals report later changes only, so the first look has to be set by hand.
    _rebuild();
}

QAbstractButton* SyncModeButtons::toggle(const QString& mode) const {
    // An unknown mode gives null, which dotColor answers with an invalid colour and spinning with
    // false.
    return mode == u"edit" ? _edit : mode == u"all" ? _all : nullptr;
}

bool SyncModeButtons::isOn(const QString& mode) const {
    // The stored setting alone is not enough: a mode that is switched on still shows as off while
    // the service is not ready.
    return syncService().ready() && settingOf(mode);
}

QColor SyncModeButtons::dotColor(const QString& mode) const {
    // The cast holds because the constructor puts nothing but ModeToggle objects in these two
    // fields; a null pointer stays null through it.
    const auto* t = static_cast<const ModeToggle*>(toggle(mode));
    return t ? t->dot() : QColor();
}

bool SyncModeButtons::spinning(const QString& mode) const {
    const auto* t = static_cast<const ModeToggle*>(toggle(mode));
    return t && t->spinning();
}

void SyncModeButtons::_rebuild() {
    auto& l10n = L10nService::instance();
    const QString running = syncService().roundKind();
    for (const QString& mode : {QStringLiteral("edit"), QStringLiteral("all")}) {
        auto* t = static_cast<ModeToggle*>(toggle(mode));
        const bool edit = mode == u"edit";
        t->setText(l10n.tr(edit ? QStringLiteral("smEdit") : QStringLiteral("smAll")));
        t->setToolTip(l10n.tr(edit ? QStringLiteral("smEditTip") : QStringLiteral("smAllTip")));
        const bool on = isOn(mode);
        // The spinner runs only on the toggle whose mode equals the running round's kind. Any
        // other kind, or none, stops both.
        t->setLook(on ? kOnDot : kOffDot, on ? kOnLabel : kOffLabel, running == mode);
        // The toggles have a fixed size policy, so the layout must ask for the size hint again
        // when a translated label changes the width.
        t->updateGeometry();
    }
}

void SyncModeButtons::_tap(const QString& mode) {
    SyncService& s = syncService();
    if (!s.ready()) {
        // A QCoro task starts at once and runs on when its handle is dropped, so the page opens
        // without anyone waiting for it to close.
        auto opened = showSyncPage(this);
        Q_UNUSED(opened);
        return;
    }
    auto run = mode == u"edit" ? s.runEditSync() : s.runAllSync();
    Q_UNUSED(run);
}

void SyncModeButtons::_off(const QString& mode) {
    // Turning a mode off does not depend on ready(), unlike a tap, so it also reaches the service
    // while sync is not ready.
    if (mode == u"edit")
        syncService().setEditSync(false);
    else
        syncService().setAllSync(false);
}

} // namespace zelvora
