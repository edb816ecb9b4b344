/*
 * Adds each marker to the registry's set on construction and removes it on destruction, so the raw
 * pointers there never dangle.
 */
#include "ui/research/board/views/rs_year_probe.h"


namespace zelvora {

RsYearProbe::RsYearProbe(RsProbeRegistry* registry, QString column, QString label, QWidget* child, QWidget* parent)
    : RsStack(parent), _registry(registry), _column(std::move(column)), _label(std::move(label)), _child(child) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (_child) addWidget(_child);
    if (_registry) _registry->_members.insert(this);
}

RsYearProbe::~RsYearProbe() {
    // Null once the registry is destroyed, so a marker that outlives it skips this.
    if (_registry) _registry->_members.remove(this);
}

} // namespace zelvora
