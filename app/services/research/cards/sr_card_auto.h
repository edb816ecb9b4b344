#pragma once

namespace zelvora {

// Whether an accepted revision rebuilds the paragraph's research card ("sr_card_auto", on when unset).
bool srCardAutoOn();
void srCardSetAuto(bool on);

} // namespace zelvora
