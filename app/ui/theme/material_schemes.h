#pragma once

#include <QRgb>

namespace zelvora {

// One Material 3 colour scheme, ARGB.
struct MaterialScheme {
    QRgb primary, onPrimary, primaryContainer, onPrimaryContainer;
    QRgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QRgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QRgb error, onError, errorContainer, onErrorContainer;
    QRgb surface, onSurface, surfaceVariant, onSurfaceVariant;
    QRgb surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QRgb surfaceContainerHigh, surfaceContainerHighest;
    QRgb inverseSurface, onInverseSurface, inversePrimary;
    QRgb outline, outlineVariant, shadow, scrim;
};

// Tonal-spot schemes of the theme seeds, computed once by scripts/material-colors.mjs.
const MaterialScheme& lightSchemeOfSeed(); // #1E3A5F, light
const MaterialScheme& darkSchemeOfSeed();  // #1E3A5F, dark
const MaterialScheme& sepiaBaseScheme();   // #8B6F47, light

} // namespace zelvora
