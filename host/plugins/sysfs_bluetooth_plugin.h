#pragma once

#include "platform/bluetooth_plugin.h"

namespace zelvora::host {

// Bluetooth LE adapter state as the kernel shows it under /sys/class/bluetooth: no adapter is
// "unsupported"; an adapter whose radio is blocked (rfkill) is powered off, an unblocked one powered
// on; an adapter without a radio switch says nothing more than "unknown". Central and peripheral
// roles share the adapter, so both report the same.
class SysfsBluetoothPlugin final : public BluetoothPlugin {
  public:
    explicit SysfsBluetoothPlugin(QString classFolder = QStringLiteral("/sys/class/bluetooth"));

    BleAdapterState centralState() override { return adapterState(); }
    BleAdapterState peripheralState() override { return adapterState(); }
    BleAdapterState adapterState() const;

  private:
    QString _classFolder;
};

} // namespace zelvora::host
