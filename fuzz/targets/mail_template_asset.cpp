// The template asset: any bytes either parse into built-in folders and templates with unique,
// non-blank ids, or are refused with the store's error; nothing else escapes.
#include "support/fuzz_support.h"

#include "repositories/mail_template_repository.h"
#include "util/state_error.h"

#include <QSet>

namespace zelvora {
struct MailTemplateRepositoryProbe {
    static void check(const QByteArray& bytes) {
        try {
            const MailTemplateRepository::Asset asset = MailTemplateRepository::_parseAsset(bytes);
            QSet<QString> ids;
            for (const MailTemplateFolder& f : asset.folders) {
                if (f.id.trimmed().isEmpty() || ids.contains(f.id) || !f.builtin || f.hidden) __builtin_trap();
                ids.insert(f.id);
            }
            ids.clear();
            for (const MailTemplate& t : asset.templates) {
                if (t.id.trimmed().isEmpty() || ids.contains(t.id) || !t.builtin || t.modified || t.hidden) __builtin_trap();
                if (t.sortOrder < 0 || t.sortOrder > bytes.size()) __builtin_trap();
                ids.insert(t.id);
            }
        } catch (const StateError&) {
        }
    }
};
} // namespace zelvora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelvora::MailTemplateRepositoryProbe::check(zelvora::fuzz::bytesOf(data, size));
    return 0;
}
