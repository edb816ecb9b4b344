#pragma once

#include "platform/native_plugin.h"

#include <QString>

namespace zelvora {

// Adapter states of Bluetooth LE, named as the LE component names them.
enum class BleAdapterState { Unknown, Resetting, Unsupported, Unauthorized, PoweredOff, PoweredOn };

inline QString bleAdapterStateName(BleAdapterState state) {
    switch (state) {
    case BleAdapterState::Unknown:
        return QStringLiteral("unknown");
    case BleAdapterState::Resetting:
        return QStringLiteral("resetting");
    case BleAdapterState::Unsupported:
        return QStringLiteral("unsupported");
    case BleAdapterState::Unauthorized:
        return QStringLiteral("unauthorized");
    case BleAdapterState::PoweredOff:
        return QStringLiteral("poweredOff");
    case BleAdapterState::PoweredOn:
        return QStringLiteral("poweredOn");
    }
    return QStringLiteral("unknown");
}

// Bluetooth LE as far as the application asks: the adapter state seen by a central and by a
// peripheral manager. A fresh manager may answer Unknown until the platform has told it more.
class BluetoothPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::BluetoothLe; }
    QString registrarName() const override { return QStringLiteral("BluetoothLePlugin"); }

    virtual BleAdapterState centralState() = 0;
    virtual BleAdapterState peripheralState() = 0;
};

} // namespace zelvora
