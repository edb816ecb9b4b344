// A story body as a chronology document brings it: markup of any shape never throws, and what
// shows as rich text holds no markup of its own beyond the bold runs.
#include "support/fuzz_support.h"

#include "ui/chronology/chrono_story_view.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = QString::fromUtf8(fuzz::bytesOf(data, size));
    for (const ChronoStoryView::Block& b : ChronoStoryView::blocks(body, {})) {
        if (b.kind != ChronoStoryView::Block::Kind::paragraph && b.kind != ChronoStoryView::Block::Kind::quote) continue;
        QString html = ChronoStoryView::_bold(b.text);
        html.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
        if (html.contains(QLatin1Char('<')) || html.contains(QLatin1Char('`'))) __builtin_trap();
    }
    return 0;
}
