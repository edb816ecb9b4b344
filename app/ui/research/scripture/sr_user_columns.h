#pragma once

#include "services/research/grid/scripture_research_types.h"

class QWidget;

namespace zelvora {

class SrPageState;

// The grid's bodies of the columns kept by the user's stores (2 with keyword details, 3, 5 and
// 9); null for the others.
QWidget* srUserColumn(SrPageState* page, const SrCell& cell, int col, QWidget* parent);
// Starts the loads of the three stores; each completion fires srUserStoresChanged.
void srLoadUserStores();

} // namespace zelvora
