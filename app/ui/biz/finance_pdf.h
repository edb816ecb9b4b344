#pragma once

class QWidget;

namespace zelvora {

// The finance PDF is not made yet: says so in the context's snack bar, and nothing else.
void exportFinancePdf(QWidget* context);

} // namespace zelvora
