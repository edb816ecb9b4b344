// The prayer marks another device writes into the synced list store: whatever the text, the
// calendar reads at most 1,200 ids, each at most 64 units long, none empty and none twice.
#include "support/fuzz_support.h"

#include "ui/calendar/tavir_calendar_mobile_screen.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList ids = TavirCalendarMobileScreen::prayIdsOfText(text);
    if (ids.size() > TavirCalendarMobileScreen::kPrayKeep) __builtin_trap();
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (id.isEmpty() || id.size() > TavirCalendarMobileScreen::kPrayLineMax || id.contains(QLatin1Char('\n'))) __builtin_trap();
        if (seen.contains(id)) __builtin_trap();
        seen.insert(id);
    }
    return 0;
}
