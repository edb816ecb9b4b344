// Chronology documents and entries from research files and other devices: the built-in and
// research document forms, the user's entries, the list-store keys and a journey asset. Nothing
// may throw out of the merge, every merged event keeps an id, and the list comes out in date order.
#include "support/fuzz_support.h"

#include "services/records/chronology_docs.h"
#include "services/records/chronology_events.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    ChronologyDocs::alias().clear();
    ChronoDocExtras extras;
    ChronoMerge m(size % 2 == 0);
    m.addDoc(text, true, extras);
    m.addDoc(text, false, extras);
    m.removeAbsorbed();
    const ChronoListKeys keys = ChronoListKeys::fromTexts(text, text, text);
    m.applyUserEntries(keys.userEntries);
    const QList<EvPtr> events = m.finish();
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events[i]->id().isEmpty() && !events[i]->map().contains("id")) __builtin_trap();
        if (i > 0 && events[i - 1]->year() > events[i]->year()) __builtin_trap();
    }
    if (std::optional<JourneyData> j = JourneyData::fromText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) {
        QHash<QString, QString> labels;
        QHash<QString, QColor> colors;
        (void)chronoJourneyEvents({*j}, labels, colors);
    }
    return 0;
}
