#pragma once

namespace zelvora::test {

// Qt's font database frees fontconfig's configuration when the application object goes, and asks
// fontconfig for it to do so: in a process that never loaded a font, fontconfig then reads its
// whole configuration (some sixty files of rules) only to free it, a fifth of a short test's
// start. Called before the application object goes: when no font was loaded, an empty
// configuration is made current, which is all there is to free. Otherwise it does nothing.
void dropUnreadFontConfiguration();

// Whether this process has loaded fontconfig's configuration (its font caches are mapped).
bool fontConfigurationLoaded();

} // namespace zelvora::test
