// Agenda bodies and minutes values as other devices send them: a body's plain text, preview and
// rich-text document, and the three minutes texts loaded into the store.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/agenda/agenda_text.h"
#include "services/agenda/minutes_store.h"
#include "ui/common/rich_text/rich_text_delta.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));

    AgendaDoc doc = AgendaDoc::make(QStringLiteral("minutes"), text);
    doc.deltaKo = text;
    doc.deltaEn = text;
    (void)agendaPlain(text);
    if (agendaPreview(doc).size() > 141) __builtin_trap();
    (void)agendaDisplayTitle(text);
    DeltaDocument body;
    RichTextDelta::loadOrText(body, text, agendaDeltaOps(text));
    // What was opened saves as a delta that reads back.
    if (!agendaDeltaOps(RichTextDelta::toText(body))) __builtin_trap();

    auto& prefs = Preferences::instance();
    prefs.setString(MinutesStore::kMetaKey, text);
    prefs.setString(MinutesStore::kBodiesKey, text);
    prefs.setString(MinutesStore::kTagsKey, text);
    MinutesStore& store = MinutesStore::instance();
    store.resetForTests();
    store.load();
    for (const auto& [id, entry] : store.meta.items())
        if (!entry.is_object()) __builtin_trap();
    for (const auto& b : store.bodies)
        if (!b.is_object()) __builtin_trap();
    for (const auto& [id, entry] : store.meta.items()) {
        (void)store.attendeesText(QString::fromStdString(id), true);
        (void)store.attendeesText(QString::fromStdString(id), false);
    }
    for (const QString& tag : store.tags) (void)minutesTagKey(minutesTagNorm(tag));
    (void)minutesWhen(text);
    (void)minutesShortNo(text);
    return 0;
}
