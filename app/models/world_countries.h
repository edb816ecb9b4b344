#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zelvora {

// English country names by region key, in the order "asia", "europe", "northamerica",
// "southamerica", "africa", "mena" (repeating names of asia and africa), "oceania", "antarctica".
const QList<QPair<QString, QStringList>>& kCountriesByContinent();
// Every name of the regions but Antarctica, once each, sorted by code units: the country picker's list.
const QStringList& kAllCountries();

} // namespace zelvora
