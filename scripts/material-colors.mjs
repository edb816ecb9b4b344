// Prints the Material 3 tonal-spot colour schemes of the theme seed colours as C++ constants
// for app/ui/theme/material_schemes.cpp. Run once when a seed colour changes:
//   mkdir -p /tmp/mcu && (cd /tmp/mcu && npm install @material/material-color-utilities@0.3.0)
//   MCU_DIR=/tmp/mcu node scripts/material-colors.mjs
// 0.3.0, since 0.4.0 ships ES module imports without file extensions that node cannot load.
// The library is kept out of the repository; only its output is committed.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const mcuDir = process.env.MCU_DIR ?? '/tmp/mcu';
const mcu = await import(
  pathToFileURL(path.join(mcuDir, 'node_modules/@material/material-color-utilities/index.js')).href);

const { Hct, SchemeTonalSpot, MaterialDynamicColors, argbFromHex } = mcu;

const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest',
  'inverseSurface', 'onInverseSurface', 'inversePrimary',
  'outline', 'outlineVariant', 'shadow', 'scrim',
];
// The library names one role differently.
const libName = { onInverseSurface: 'inverseOnSurface' };

const seeds = [
  ['kLightScheme', '#1E3A5F', false],
  ['kDarkScheme', '#1E3A5F', true],
  ['kSepiaBaseScheme', '#8B6F47', false],
];

const hex = (argb) => '0x' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

for (const [name, seed, dark] of seeds) {
  const scheme = new SchemeTonalSpot(Hct.fromInt(argbFromHex(seed)), dark, 0.0);
  console.log(`// Seed ${seed}, ${dark ? 'dark' : 'light'}.`);
  console.log(`const MaterialScheme ${name} = {`);
  for (const role of roles) {
    const color = MaterialDynamicColors[libName[role] ?? role];
    console.log(`    .${role} = ${hex(color.getArgb(scheme))},`);
  }
  console.log('};');
  console.log('');
}
