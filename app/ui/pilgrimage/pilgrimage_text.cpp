#include "ui/pilgrimage/pilgrimage_text.h"

#include "services/settings/l10n_service.h"

namespace zelvora {

bool _journalKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString _t(const char* ko, const char* en) {
    return _journalKo() ? QString::fromUtf8(ko) : L10nService::instance().tE(QString::fromUtf8(en));
}

QString _tf(const QString& ko, const char* en, const QVariantList& args) {
    return _journalKo() ? ko : L10nService::instance().tF(QString::fromUtf8(en), args);
}

} // namespace zelvora
