#include "plugins/sysfs_bluetooth_plugin.h"

#include <QDir>
#include <QFile>

namespace zelvora::host {

namespace {

enum class Radio { Missing, Blocked, Unblocked };

// rfkill's "state": 0 soft-blocked, 1 unblocked, 2 hard-blocked.
Radio radioOf(const QDir& adapter) {
    Radio radio = Radio::Missing;
    const QStringList switches =
        adapter.entryList({QStringLiteral("rfkill*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : switches) {
        QFile f(adapter.filePath(name + QStringLiteral("/state")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray state = f.read(16).trimmed();
        if (state == "1") return Radio::Unblocked;
        if (state == "0" || state == "2") radio = Radio::Blocked;
    }
    return radio;
}

} // namespace

SysfsBluetoothPlugin::SysfsBluetoothPlugin(QString classFolder) : _classFolder(std::move(classFolder)) {}

BleAdapterState SysfsBluetoothPlugin::adapterState() const {
    const QDir root(_classFolder);
    const QStringList adapters =
        root.entryList({QStringLiteral("hci*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (adapters.isEmpty()) return BleAdapterState::Unsupported;
    bool anyBlocked = false;
    for (const QString& name : adapters) {
        switch (radioOf(QDir(root.filePath(name)))) {
        case Radio::Unblocked:
            return BleAdapterState::PoweredOn;
        case Radio::Blocked:
            anyBlocked = true;
            break;
        case Radio::Missing:
            break;
        }
    }
    return anyBlocked ? BleAdapterState::PoweredOff : BleAdapterState::Unknown;
}

} // namespace zelvora::host
