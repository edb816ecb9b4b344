/*
 * Picks the one text that stands for a paragraph and names its language; both functions ask
 * ScriptureUiTr::active(), so text and language agree as long as that state does not change
 * between the two calls.
 */
#include "ui/reader/paragraph_final_text.h"

#include "services/reading/scripture_ui_tr.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"

namespace zelvora {

QString finalTextLanguage() {
    return ScriptureUiTr::active() ? L10nService::instance().uiLanguage() : QStringLiteral("ko");
}

QString paragraphFinalText(const Paragraph& paragraph) {
    if (ScriptureUiTr::active()) {
        const std::optional<QString> shown =
            ScriptureUiTr::instance().textOf(paragraph.bookId, paragraph.id, paragraph.bodyEn);
        return shown ? shown->trimmed() : QString();
    }
    // Trimmed before the test, so a note of blanks counts as none.
    const QString own = ParagraphExtrasService::instance().userNoteOf(paragraph.id).trimmed();
    if (!own.isEmpty()) return own;
    return paragraph.bodyKo.trimmed();
}

} // namespace zelvora
