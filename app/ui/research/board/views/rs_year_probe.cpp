#include "ui/research/board/views/rs_year_probe.h"

#include <QVBoxLayout>

namespace zelvora {

RsYearProbe::RsYearProbe(RsProbeRegistry* registry, QString column, QString label, QWidget* child, QWidget* parent)
    : QWidget(parent), _registry(registry), _column(std::move(column)), _label(std::move(label)), _child(child) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (_child) box->addWidget(_child);
    if (_registry) _registry->_members.insert(this);
}

RsYearProbe::~RsYearProbe() {
    if (_registry) _registry->_members.remove(this);
}

} // namespace zelvora
