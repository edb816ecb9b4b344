// Binds the finance records to the faith calendar when the application library loads, so that
// every user of the records (tests included) meets the same calendar.

#include "models/biz_models.h"
#include "services/calendar/tavir_era.h"

namespace zelvora {
namespace {

[[maybe_unused]] const bool bizEraBound = (setBizEra({&teYearOf, &teMonthOf, &teMonthStart, &teMonthEndEx, &teShiftYears}), true);

} // namespace
} // namespace zelvora
