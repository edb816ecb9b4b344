/*
 * Reads and writes one boolean through the preferences; the default of true is applied on reading.
 */
#include "services/research/cards/sr_card_auto.h"

#include "platform/preferences.h"

namespace zelvora {

bool srCardAutoOn() {
    return Preferences::instance().getBool(QStringLiteral("sr_card_auto")).value_or(true);
}

void srCardSetAuto(bool on) {
    Preferences::instance().setBool(QStringLiteral("sr_card_auto"), on);
}

} // namespace zelvora
