#include "ui/settings/bt_sync_now_button.h"

#include "services/library/bilingual_text.h"
#include "services/sync/sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/settings/sync_icons.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

namespace zelvora {

namespace {


} // namespace

BtSyncNowButton::BtSyncNowButton(double iconSize, QWidget* parent) : QToolButton(parent), _iconSize(iconSize) {
    setObjectName(QStringLiteral("btnow-btn"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    const int px = int(std::lround(iconSize));
    setIconSize(QSize(px, px));
    _spin = new QTimer(this);
    _spin->setInterval(80);
    connect(_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        _refresh();
    });
    connect(this, &QToolButton::clicked, this, [this] {
        auto task = _go();
        Q_UNUSED(task);
    });
    connect(&syncService(), &SyncService::changed, this, &BtSyncNowButton::_refresh);
    connect(&L10nService::instance(), &L10nService::changed, this, &BtSyncNowButton::_refresh);
    _refresh();
}

void BtSyncNowButton::_refresh() {
    const SyncService& s = syncService();
    // There is no Bluetooth transport: a button that could only say so would contradict the
    // switch that stores the setting, so it never takes any space.
    Q_UNUSED(s);
    setVisible(false);
    setToolTip(koOrE("지금 블루투스로 동기화", "Sync over Bluetooth now"));
    setEnabled(!_busy);
    const int px = int(std::lround(_iconSize));
    if (_busy) {
        if (!_spin->isActive()) _spin->start();
        setIcon(QIcon(spinnerGlyph(palette::kBlue600, px, _angle)));
    } else {
        _spin->stop();
        setIcon(QIcon(bluetoothGlyph(palette::kBlue600, px)));
    }
}

QCoro::Task<> BtSyncNowButton::_go() {
    QPointer<BtSyncNowButton> self(this);
    try {
        _busy = true;
        _refresh();
        if (SnackBarHost* host = SnackBarHost::of(this)) {
            TimedSnackBarOptions options;
            options.duration = std::chrono::seconds(3);
            host->show(koOrE("블루투스로 기기를 찾는 중…", "Looking for devices over Bluetooth…"), options);
        }
        auto run = syncService().bleSyncNow();
        co_await std::move(run);
        if (!self) co_return;
        // Cleared even when the button is hidden now, or it would come back disabled for good.
        _busy = false;
        _refresh();
        if (!isVisible()) co_return;
        // The service has no Bluetooth transport, so there is never a result to report.
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->show(koOrE("블루투스 동기화가 꺼져 있습니다(기기 동기화 화면에서 켜기)",
                             "Bluetooth sync is off (turn it on in Device sync)"));
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("bluetooth sync now: ") + QString::fromUtf8(e.what()));
        if (self) {
            _busy = false;
            _refresh();
        }
    }
}

} // namespace zelvora
