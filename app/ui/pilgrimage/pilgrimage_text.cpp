/*
 * Picks the journal's texts by UI language and builds the labels that show them. Both text
 * functions ask _journalKo() on each call, so a language switch does not alter strings already
 * returned.
 */
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/common/kept_height_label.h"
#include "ui/theme/scaled_font.h"

#include "services/settings/l10n_service.h"

#include <QLabel>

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

QLabel* pilLabel(const QString& text, QWidget* parent, double scale, bool bold, const QColor& colour, bool wrap) {
    // Wrapped, it keeps its heights: the place pages stack hundreds of them in one column.
    QLabel* l = wrap ? new KeptHeightLabel(parent) : new QLabel(parent);
    // QLabel's default, AutoText, would draw "<b>x</b>" as a bold x; this shows the tags as typed.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(wrap);
    QFont f = l->font();
    if (scale != 1.0) scaleFontSize(f, f, scale);
    f.setBold(bold);
    l->setFont(f);
    // An invalid colour, the default argument, leaves the text colour to the inherited palette.
    if (colour.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
    }
    return l;
}

} // namespace zelvora
