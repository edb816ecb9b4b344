/*
 * Paints a small chip with a glowing dot and a label that tell whether a research database is
 * linked, and builds the rich text that lists the connected databases. The hub holds the real
 * state: rebuild() rescans its files and copies the linked flag and label into the widget, and
 * painting and sizing work from those copies. The hub's and the language service's signals, as
 * well as each show, lead back to rebuild(). A left click runs the manager as a coroutine, after
 * which the chip rebuilds and reports a change to its owner.
 */
#include "ui/research/board/page/db_link_led.h"

#include "services/research/board/research_cards.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "ui/research/research_db_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>

namespace zelvora {

namespace {

constexpr int kLedSize = 10;
constexpr int kLedTextGap = 6;
constexpr int kLedPadX = 10;
constexpr int kLedChipHeight = 26;

QString ledJoinLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// The dot is drawn 3 px larger than the given size, so 9 gives "font-size:12px". name() drops the
// alpha, so 0xFF34D058 becomes "#34d058".
QString ledSpanDot(QRgb rgb, int px) {
    return QStringLiteral("<span style=\"color:%1; font-size:%2px;\">&#x25CF;</span>&#160;")
        .arg(QColor::fromRgba(rgb).name())
        .arg(px + 3);
}

} // namespace

// The parameter has the member's name, so inside this body `onChanged` means the argument that was
// already moved from; use this->onChanged to reach the stored callback.
DbLinkLed::DbLinkLed(std::function<void()> onChanged, QWidget* parent) : QWidget(parent), onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("dbLinkLed"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, &DbLinkLed::rebuild);
    connect(&L10nService::instance(), &L10nService::changed, this, &DbLinkLed::rebuild);
    rebuild();
}

// The order of the tests is the order of precedence: files not found are not mentioned while
// another database is linked. It reads the hub as it stands and does not rescan, so rebuild()
// calls checkFiles() first.
QString DbLinkLed::tooltipNow() {
    const ResearchDbHub& hub = ResearchDbHub::instance();
    if (hub.linked()) {
        QStringList paths;
        for (const RdbFile& f : hub.onFiles())
            if (f.isResearch()) paths << f.path;
        return rsKE(QStringLiteral("연동됨 — ") + ledJoinLines(paths),
                    L10nService::instance().tF(QStringLiteral("Linked — {0}"), {ledJoinLines(paths)}));
    }
    if (!hub.missing().isEmpty()) {
        const QString paths = ledJoinLines(hub.missing());
        return rsKE(QStringLiteral("연동 안 됨 — 파일을 찾을 수 없음(옮겼거나 지움):\n") + paths +
                        QStringLiteral("\n눌러서 새 위치의 파일을 다시 여세요."),
                    L10nService::instance().tF(QStringLiteral("Not linked — file not found (moved or deleted):\n{0}\n"
                                                              "Tap to open it from the new location."),
                                               {paths}));
    }
    if (hub.enabled())
        return rsKE(QStringLiteral("연동 안 됨 — 열린 리서치 DB 없음. 눌러서 DB 를 여세요."),
                    QStringLiteral("Not linked — no research DB open. Tap to open one."));
    return rsKE(QStringLiteral("연동 안 됨 — 「리서치 사용」이 꺼져 있음"), QStringLiteral("Not linked — \"Use Research\" is off"));
}

void DbLinkLed::rebuild() {
    // A rescan below announces itself: that announcement is this same build.
    if (_rebuilding) return;
    _rebuilding = true;
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.checkFiles();
    _linked = hub.linked();
    _label = _linked ? rsKE(QStringLiteral("연동됨"), QStringLiteral("Linked"))
                     : rsKE(QStringLiteral("연동 안 됨"), QStringLiteral("Not linked"));
    setToolTip(tooltipNow());
    _rebuilding = false;
    // The size policy is fixed and the width follows the label, so the layout must ask for the
    // size again when the text changes.
    updateGeometry();
    update();
}

// A file can be moved while the chip is hidden, so each show rescans.
void DbLinkLed::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

QFont DbLinkLed::_labelFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QSize DbLinkLed::sizeHint() const {
    const QFontMetrics fm(_labelFont());
    // The fixed parts add up to 10 + 10 + 6 + 10 = 36 px, so a 40 px label gives a chip of 76 by
    // 26.
    return {kLedPadX + kLedSize + kLedTextGap + fm.horizontalAdvance(_label) + kLedPadX, kLedChipHeight};
}

void DbLinkLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(_linked ? kGreen : kRed);
    QColor tint = c;
    tint.setAlphaF(0.10f);
    QColor frame = c;
    frame.setAlphaF(0.55f);
    QPainterPath chip;
    // The half-pixel inset puts the centre of the 1 px frame on pixel centres, which keeps the
    // straight edges sharp and inside the widget.
    chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(chip, tint);
    p.setPen(QPen(frame, 1));
    p.drawPath(chip);

    const QPointF centre(kLedPadX + kLedSize / 2.0, height() / 2.0);
    // The glow: the light's colour at 70 % fading out over the blur.
    QRadialGradient glow(centre, kLedSize / 2.0 + 1 + 6);
    QColor inner = c;
    inner.setAlphaF(0.70f);
    // The outer colour keeps the same red, green and blue with no alpha, so the glow fades without
    // shifting in hue.
    QColor outer = c;
    outer.setAlphaF(0.0f);
    glow.setColorAt(0.0, inner);
    // With a 10 px light this is 6 / 12 = 0.5: the glow holds its strength to 6 px from the
    // centre, then fades to nothing at 12 px.
    glow.setColorAt(double(kLedSize / 2.0 + 1) / (kLedSize / 2.0 + 7), inner);
    glow.setColorAt(1.0, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, kLedSize / 2.0 + 7, kLedSize / 2.0 + 7);
    p.setBrush(c);
    p.drawEllipse(centre, kLedSize / 2.0, kLedSize / 2.0);

    p.setFont(_labelFont());
    p.setPen(c);
    const int x = kLedPadX + kLedSize + kLedTextGap;
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void DbLinkLed::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the chip cancels the press, and other buttons go to the base class.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    _openManager();
}

QCoro::Task<> DbLinkLed::_openManager() {
    // The chip can be destroyed while the manager is open, so it is watched from before the wait
    // and tested before any member is used again.
    QPointer<DbLinkLed> self(this);
    bool changed = false;
    try {
        QCoro::Task<bool> manager = showResearchDbManager(this);
        changed = co_await std::move(manager);
    } catch (const std::exception& e) {
        qWarning("[RSB] led: manager failed: %s", e.what());
        co_return;
    }
    if (!self) co_return;
    // The light is read again whatever the manager returns; only the callback depends on a
    // reported change.
    self->rebuild();
    if (changed && self->onChanged) self->onChanged();
}

QString _rdbLedSpan() {
    const ResearchDbHub& hub = ResearchDbHub::instance();
    QString html = QStringLiteral("<div style=\"color:#FFFFFF; font-size:12px; line-height:170%;\"><span style=\"font-weight:800;\">");
    // The line break at the end of the heading closes the bold span opened above, so both
    // translations must keep it. Escaping comes first, or the inserted tags would be escaped too.
    html += rsKE(QStringLiteral("연결된 DB\n"), QStringLiteral("Connected DBs\n")).toHtmlEscaped().replace(
        QLatin1Char('\n'), QStringLiteral("</span><br/>"));
    if (hub.openFiles().isEmpty() && hub.missing().isEmpty())
        html += rsKE(QStringLiteral("없음"), QStringLiteral("None")).toHtmlEscaped();
    for (const RdbFile& f : hub.openFiles()) {
        // With research switched off as a whole, each open file shows grey and "(off)", even if it
        // is not in the hub's off list.
        const bool on = hub.enabled() && !hub.off().contains(f.uuid());
        html += ledSpanDot(on ? 0xFF34D058 : 0xFF8A9199, 9);
        html += rdbLabel(f).toHtmlEscaped();
        if (!on) html += rsKE(QStringLiteral(" (꺼짐)"), QStringLiteral(" (off)")).toHtmlEscaped();
        html += QStringLiteral("<br/>");
    }
    for (const QString& path : hub.missing()) {
        html += ledSpanDot(0xFFE5534B, 9);
        html += rdbLastComponent(path).toHtmlEscaped() + QStringLiteral(" ") +
                rsKE(QStringLiteral("(못 찾음)"), QStringLiteral("(missing)")).toHtmlEscaped();
        html += QStringLiteral("<br/>");
    }
    html += QStringLiteral("</div>");
    return html;
}

} // namespace zelvora
