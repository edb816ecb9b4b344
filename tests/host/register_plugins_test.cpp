/*
 * Checks which plug-ins the host registers, in what order and behind which interfaces. Two tests
 * use a registrar that records whatever it is handed, so a repeat would show up. The last uses the
 * application's own registry, which is shared by the whole process and is therefore cleared before
 * and after.
 */
#include "platform/bluetooth_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/sqlite_plugin.h"
#include "platform/window_manager_plugin.h"
#include "plugins/register_plugins.h"

#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace zelvora;

// Keeps everything it is given, in order, duplicates included.
class RecordingRegistrar : public PluginRegistrar {
  public:
    // Takes ownership of the raw pointer. Tests declare the window before the registrar, so the
    // plug-ins are deleted while it still exists.
    void registerPlugin(NativePlugin* plugin) override { plugins.emplace_back(plugin); }
    std::vector<std::unique_ptr<NativePlugin>> plugins;
};

// The positions count too: a test below looks up 0, 14 and 18 directly, so a plug-in added in the
// middle shifts those numbers.
const QList<PluginId> kExpectedOrder = {
    PluginId::BluetoothLe,  PluginId::DnsSd,          PluginId::DropTarget,    PluginId::FileDialogs,
    PluginId::TimeZoneName, PluginId::TextToSpeech,   PluginId::Geolocation,   PluginId::EngineContext,
    PluginId::LocalAuth,    PluginId::MediaLibraries, PluginId::VideoOutput,   PluginId::AudioRecorder,
    PluginId::ScreenInfo,   PluginId::ShareSheet,     PluginId::Sqlite,        PluginId::ClipboardExtensions,
    PluginId::UrlLauncher,  PluginId::SystemVolume,   PluginId::WindowManager,
};

TEST(RegisterPlugins, AllNineteenOnceInTheirOrder) {
    QWidget window;
    RecordingRegistrar registrar;
    host::registerPlugins(registrar, &window);

    QList<PluginId> order;
    QSet<QString> names;
    for (const auto& p : registrar.plugins) {
        ASSERT_NE(p, nullptr);
        order << p->id();
        EXPECT_FALSE(p->registrarName().isEmpty());
        names.insert(p->registrarName());
    }
    EXPECT_EQ(order, kExpectedOrder);
    // A set drops repeats: two plug-ins sharing a name would leave 18 names against 19 ids.
    EXPECT_EQ(names.size(), kExpectedOrder.size()) << "registrar names must be distinct";
}

TEST(RegisterPlugins, CalledPluginsHaveTheirInterfaces) {
    QWidget window;
    RecordingRegistrar registrar;
    host::registerPlugins(registrar, &window);
    // Ends the test on a wrong count, before the fixed positions are read.
    ASSERT_EQ(registrar.plugins.size(), size_t(kPluginCount));
    // The cast gives null when the plug-in registered at this place does not implement the
    // interface.
    EXPECT_NE(dynamic_cast<BluetoothPlugin*>(registrar.plugins[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<SqlitePlugin*>(registrar.plugins[14].get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowManagerPlugin*>(registrar.plugins[18].get()), nullptr);
}

TEST(RegisterPlugins, ApplicationRegistryFindsThemAndKeepsTheFirstOnRepeat) {
    QWidget window;
    PluginRegistry& registry = PluginRegistry::instance();
    registry.clear();
    host::registerPlugins(registry, &window);
    EXPECT_EQ(registry.registrationOrder(), kExpectedOrder);
    auto* wm = registry.get<WindowManagerPlugin>(PluginId::WindowManager);
    ASSERT_NE(wm, nullptr);
    auto* sqlite = registry.get<SqlitePlugin>(PluginId::Sqlite);
    ASSERT_NE(sqlite, nullptr);

    // A second round (a window created again) must not add or replace anything.
    host::registerPlugins(registry, &window);
    EXPECT_EQ(registry.registrationOrder(), kExpectedOrder);
    // The same pointer as before shows that the first plug-in was kept, not swapped for an equal
    // one.
    EXPECT_EQ(registry.get<WindowManagerPlugin>(PluginId::WindowManager), wm);
    EXPECT_EQ(registry.get<SqlitePlugin>(PluginId::Sqlite), sqlite);
    registry.clear();
}

} // namespace
