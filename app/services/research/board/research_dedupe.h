#pragma once

#include "services/research/board/research_store.h"

#include <QString>
#include <memory>

namespace zelvora {

// What the card keys strip from titles, as an ECMAScript pattern with the "u" flag: runs of white
// space (JavaScript's class), punctuation and symbols.
inline constexpr const char16_t* _kOrbDdStrip = u"[\\s\\p{P}\\p{S}]+";

// The title lower-cased, with every run of _kOrbDdStrip taken out.
QString rsDdStripped(const QString& title);
// Year|month|day|stripped title (and "|img:" with the images for a photo card); empty when the
// title, or the English title of a blank one, strips to nothing: such a card is never merged.
QString _orbDdKey(const ResearchEvent& card);
// Events before stories before every other kind.
int _orbDdKindRank(const ResearchEvent& card);
double _orbDdRich(const ResearchEvent& card);
// `card` should stand in place of `kept`.
bool _orbDdBetter(const ResearchEvent& card, const ResearchEvent& kept);
// Cards of one key folded into the best of them, at the first one's place. When nothing was
// folded the list object given comes back, so caches keyed on it stay valid.
std::shared_ptr<RsEventList> _orbDedupe(const std::shared_ptr<RsEventList>& cards);

} // namespace zelvora
