#include "services/mail/mail_placeholder_suggest.h"

#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"

namespace zelvora {

namespace {

const bool mtplSuggestFormsInstalled = [] {
    MailTemplateRepository::setTextForms({&mtplCanonical, &mtplDisplay});
    return true;
}();

} // namespace

bool mtplStoreFormsInstalled() {
    return mtplSuggestFormsInstalled;
}

} // namespace zelvora
