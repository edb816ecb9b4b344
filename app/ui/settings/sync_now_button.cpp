/*
 * Draws the sync button and its transport badge from the sync service's current state, and runs a
 * full exchange on a press. _refresh recomputes the whole look; it is called on service, language
 * and palette changes and on each spinner tick. _run goes through its steps in order: the peers,
 * the partner devices, then the cloud relay for devices not seen on the local network, and at last
 * a summary. It waits between them, so the widget may be gone before it ends.
 */
#include "ui/settings/sync_now_button.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/settings/show_sync_page.h"
#include "ui/settings/sync_icons.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <chrono>

namespace zelvora {

namespace {

const QColor& kCloud = palette::kPurple700;
const QColor& kBluetooth = palette::kBlue600;
const QColor& kWifi = palette::kGreen800;

} // namespace

SyncNowButton::SyncNowButton(double iconSize, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _iconSize(iconSize), _color(std::move(color)) {
    setObjectName(QStringLiteral("lsy-btn-box"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _button = new QToolButton(this);
    _button->setObjectName(QStringLiteral("lsy-btn"));
    _button->setAutoRaise(true);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setFocusPolicy(Qt::NoFocus);
    const int px = int(std::lround(iconSize));
    _button->setIconSize(QSize(px, px));
    row->addWidget(_button);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("lsy-badge"));
    _badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _badge->hide();
    row->addWidget(_badge);

    _spin = new QTimer(this);
    _spin->setInterval(80);
    connect(_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        // Each tick redraws through _refresh, which also stops this timer once no round is
        // running.
        _refresh();
    });

    connect(_button, &QToolButton::clicked, this, [this] {
        // Nobody awaits this task, so _run has to catch and report std::exception itself.
        auto task = _run();
        Q_UNUSED(task);
    });
    new LongPress(_button, [this] {
        auto opened = showSyncPage(this);
        Q_UNUSED(opened);
    });
    connect(&syncService(), &SyncService::changed, this, &SyncNowButton::_refresh);
    connect(&L10nService::instance(), &L10nService::changed, this, &SyncNowButton::_refresh);
    _refresh();
}

// The first matching state wins. With a mode on, two items pending and no peers the dot is amber,
// because pending items are tested before the peer list; without them it would be grey.
QColor SyncNowButton::markColor() const {
    const SyncService& s = syncService();
    if (!s.ready()) return kGrey;
    if (!s.editSyncOn() && !s.allSyncOn()) return kRed;
    if (!s.pending().isEmpty()) return kAmber;
    if (s.peers().isEmpty()) return kGrey;
    return kGreen;
}

QString SyncNowButton::iconKind() const {
    const SyncService& s = syncService();
    // A running round takes precedence, so the spinner shows even if the service is not ready.
    if (!s.roundKind().isEmpty()) return QStringLiteral("spinner");
    return s.ready() ? QStringLiteral("sync") : QStringLiteral("sync_disabled");
}

void SyncNowButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a finished pixmap in the palette's highlight colour, so a theme change needs a
    // new one. With a fixed colour the palette does not matter.
    if (event->type() == QEvent::PaletteChange && !_color) _refresh();
}

QColor SyncNowButton::iconColor() const {
    return _color.value_or(palette().color(QPalette::Highlight));
}

void SyncNowButton::_refresh() {
    const SyncService& s = syncService();
    const QColor ink = iconColor();
    const int px = int(std::lround(_iconSize));
    const QString kind = iconKind();
    const QColor mark = markColor();
    if (kind == u"spinner") {
        // Ticks come through here too; starting an active timer again would restart its interval.
        if (!_spin->isActive()) _spin->start();
        _button->setIcon(QIcon(spinnerGlyph(ink, px, _angle, mark)));
    } else {
        _spin->stop();
        _button->setIcon(QIcon(syncGlyph(ink, px, kind == u"sync_disabled", mark)));
    }
    _button->setToolTip(L10nService::instance().tr(QStringLiteral("lsy_syncNow")));
    // Disabled for the length of a round, whoever started it, so a press cannot start a second
    // one.
    _button->setEnabled(s.roundKind().isEmpty());

    const QString via = s.via();
    if (via.isEmpty()) {
        _badge->hide();
        return;
    }
    // Wi-Fi is the default: every transport other than "cloud" and "bt" gets this word and tone.
    // The non-breaking hyphen keeps the word on one line.
    QColor tone = kWifi;
    QString word = QStringLiteral("Wi\u2011Fi");
    if (via == u"cloud") {
        tone = kCloud;
        word = koOrE("클라우드", "Cloud");
    } else if (via == u"bt") {
        tone = kBluetooth;
        word = koOrE("블루투스", "Bluetooth");
    }
    QColor tint = tone;
    tint.setAlphaF(0.12);
    _badge->setText(word);
    // The tint needs the HexArgb form, because the plain colour name would drop its alpha of 0.12
    // and give a solid background.
    _badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 6px; "
                                         "font-size: 10px; font-weight: 600; }")
                              .arg(tone.name(), tint.name(QColor::HexArgb)));
    _badge->show();
}

QCoro::Task<> SyncNowButton::_run() {
    // The widget can be destroyed during any co_await below. After one, this pointer must be
    // checked before the widget is used again.
    QPointer<SyncNowButton> self(this);
    try {
        SyncService& s = syncService();
        if (!s.ready()) {
            auto opened = showSyncPage(this);
            co_await std::move(opened);
            co_return;
        }
        const L10nService& l10n = L10nService::instance();
        // Read once, so the early exit and the cloud step below act on the same answer.
        const bool relay = s.relayEnabled();
        // With the relay enabled an empty peer list is no reason to stop, since the cloud step may
        // still have work.
        if (s.peers().isEmpty() && !relay) {
            if (SnackBarHost* host = SnackBarHost::of(this)) host->show(l10n.tr(QStringLiteral("lsy_noPeers")));
            co_return;
        }
        QList<SyncPeerResult> results;
        if (!s.peers().isEmpty()) {
            auto lan = s.syncNow();
            results += co_await std::move(lan);
        }
        // Partner devices too; their results are not counted in the summary.
        if (!s.peers().isEmpty() || !s.xidPeers().isEmpty()) {
            auto partners = s.xidSyncNow(true);
            co_await std::move(partners);
        }
        // Asked only after the local exchange has finished, so the answer is the one that holds at
        // that moment.
        if (relay && s.someoneOffLan()) {
            if (self)
                if (SnackBarHost* host = SnackBarHost::of(this)) {
                    TimedSnackBarOptions options;
                    // Kept short, since the summary follows when the cloud exchange ends.
                    options.duration = std::chrono::seconds(2);
                    host->show(koOrE("와이파이로 안 보이는 기기 — 클라우드로 맞추는 중…", "Not on Wi\u2011Fi — syncing via cloud…"),
                               options);
                }
            auto cloud = s.cloudSyncNow();
            results += co_await std::move(cloud);
        }
        // Only results with status "ok" count. Two of them with 2 pulled and 1 pushed, and 0
        // pulled and 3 pushed, beside one failure, give n = 2, p = 2 and s = 4.
        int ok = 0, pulled = 0, pushed = 0;
        for (const SyncPeerResult& r : results) {
            if (r.status != u"ok") continue;
            ++ok;
            pulled += r.pulled;
            pushed += r.pushed;
        }
        // The exchange has run to its end even if the button is gone; just the message is dropped.
        if (!self) co_return;
        SnackBarHost* host = SnackBarHost::of(this);
        if (!host) co_return;
        host->show(ok > 0 ? l10n.t(QStringLiteral("lsy_doneSummary"),
                                   {{QStringLiteral("n"), ok}, {QStringLiteral("p"), pulled}, {QStringLiteral("s"), pushed}})
                          : l10n.tr(QStringLiteral("lsy_stError")));
    } catch (const std::exception& e) {
        // An exchange that failed outright counts as one that did not succeed.
        debugLog("LSY", QStringLiteral("sync now: ") + QString::fromUtf8(e.what()));
        if (self)
            if (SnackBarHost* host = SnackBarHost::of(this)) host->show(L10nService::instance().tr(QStringLiteral("lsy_stError")));
    }
}

} // namespace zelvora
