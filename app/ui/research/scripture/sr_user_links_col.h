#pragma once

#include "services/research/grid/scripture_research_types.h"
#include "services/research/grid/sr_user_links.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

class SrPageState;

// Column 9: the card's own links and the row that adds one.
QWidget* srLinks(SrPageState* page, const SrCell& cell, QWidget* parent);
// The add/edit/delete dialog and its effect.
QCoro::Task<> srEditLink(SrPageState* page, SrCell cell, std::optional<SrUserLink> link = std::nullopt);
// Opens what the link's value is, whatever its stored type says: web addresses through the
// application's one opener, card links in the detail pane, text in the editor.
QCoro::Task<> srTapLink(SrPageState* page, SrCell cell, SrUserLink link);
// The label a link row shows.
QString srLinkShown(const SrUserLink& link);

// Opens a research-board event beside the grid; set by the detail pane. Unset, a card link does
// nothing.
using SrOpenEvent = std::function<void(SrPageState* page, const SrEvent& event)>;
SrOpenEvent& srOpenEventHook();

} // namespace zelvora
