#pragma once

#include "services/ai/ai_provider_settings.h"

#include <QList>
#include <QString>

namespace zelvora {

// One entry of the extra providers' add menu.
struct AiExtraPreset {
    QString name;
    QString url;
    QString model;
};

// The fourteen presets in menu order, names as stored.
const QList<AiExtraPreset>& aiExtraPresets();
// The preset's name; outside a Korean interface its "웹 검색" reads in the interface language.
QString aiPresetName(int index);
// Stores the first eight in the credential-held setting; throws StateError for a URL a key may
// not go to (nothing is stored then).
void saveExtraAiProviders(const QList<AiProvider>& providers);

} // namespace zelvora
