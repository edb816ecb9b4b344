/*
 * Draws a chip for one feature and, on a click, a menu of that feature's domain glossaries with
 * their tick state and line count. The constructor fixes the chip's look from the feature; the
 * entries are gathered from the settings anew at each opening, so they need no refresh in between.
 * A pick goes to the callback by glossary name and changes neither the settings nor the stored
 * current name, which the owner updates through setCurrent.
 */
#include "ui/glossary/glossary_picker.h"
#include "ui/theme/chip_style.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/glossary/domain_glossary_editor.h"
#include "ui/glossary/domain_glossary_list.h"
#include "ui/icons/icon_painter.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace zelvora {

namespace {

QString pickTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

bool pickIsTranslate(const QString& feature) { return feature == QLatin1String("translate"); }

} // namespace

// Looks the feature up by key and falls back to the first entry's colour for an unknown one, which
// relies on the feature table never being empty.
QColor GlossaryFeaturePicker::featureColour(const QString& feature) {
    for (const auto& f : DomainGlossaryList::features())
        if (feature == QLatin1String(f.key)) return f.colour;
    return DomainGlossaryList::features()[0].colour;
}

QIcon GlossaryFeaturePicker::_checkIcon(bool ticked, const QColor& colour) {
    QPixmap pm(32, 32);
    // A new pixmap has undefined content, so it must be cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 4, 4);
    if (ticked) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 4, 4);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    }
    return QIcon(pm);
}

// Counts lines that hold more than whitespace: "a\n\n  \nb" gives 2, and an empty text gives 0.
// The views avoid copying each line of a long glossary.
int GlossaryFeaturePicker::_nonBlankLines(const QString& text) {
    int n = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) ++n;
    return n;
}

// Active and current are independent: active comes from the settings and drives the tick, while
// current is a name comparison and drives the bold font. Without a current name no entry is marked
// as current.
QList<GlossaryFeaturePicker::Item> GlossaryFeaturePicker::_items(const QString& feature,
                                                                 const std::optional<QString>& current) {
    AppSettings& s = appSettings();
    QList<Item> out;
    for (const QString& name : glossariesFor(feature))
        out.append({name, s.isDomainActive(name), current && *current == name,
                    _nonBlankLines(s.domainGlossaryContent(name))});
    return out;
}

GlossaryFeaturePicker::GlossaryFeaturePicker(QString feature, std::optional<QString> current,
                                             std::function<void(const QString&)> onPick, QWidget* parent)
    : QToolButton(parent), _feature(std::move(feature)), _current(std::move(current)), _onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("glossaryFeaturePicker"));
    // From here on _feature must be used, because the parameter was moved from in the initialiser
    // list.
    setProperty("feature", _feature);
    const QColor colour = featureColour(_feature);
    const bool translate = pickIsTranslate(_feature);
    setIcon(translate ? HangulTranslateIcon::icon(18, colour)
                      : IconPainter::icon(IconFamily::line, QStringLiteral("auto_awesome"), colour, 18));
    setIconSize(QSize(18, 18));
    setText(pickTr(translate ? "lexPickTranslate" : "lexPickRefine") + QStringLiteral(" ▾"));
    setToolTip(pickTr(translate ? "lexPickTranslateTip" : "lexPickRefineTip"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The theme's ground and a text in the picker's colour that stays readable on it.
    setStyleSheet(chipStyleSheet(parent ? parent->palette() : palette(), colour, true, QStringLiteral("QToolButton")));
    connect(this, &QToolButton::clicked, this, &GlossaryFeaturePicker::_openMenu);
}

void GlossaryFeaturePicker::_openMenu() {
    const QList<Item> items = _items(_feature, _current);
    const QColor colour = featureColour(_feature);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("glossaryFeatureMenu"));
    if (items.isEmpty()) {
        // This placeholder carries no data and is disabled, so it cannot come back as a pick.
        menu.addAction(pickTr("lexPickNone"))->setEnabled(false);
    }
    for (const Item& item : items) {
        QAction* a = menu.addAction(item.name + QStringLiteral("   ") + QString::number(item.lines));
        a->setIcon(_checkIcon(item.active, item.active ? colour : QColor(0x9E, 0x9E, 0x9E)));
        a->setProperty("active", item.active);
        // The name is stored apart from the label, which also contains the line count: a glossary
        // "Names" with 12 filled lines reads "Names   12".
        a->setData(item.name);
        if (item.current) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
    }
    QPointer<GlossaryFeaturePicker> self(this);
    // The menu opens 2 pixels below the chip's bottom edge. exec blocks until an entry is chosen
    // or the menu is dismissed, in which case it returns null.
    QAction* picked = menu.exec(mapToGlobal(QPoint(0, height() + 2)));
    if (!self || !picked || !picked->data().isValid()) return;
    // Calling an empty std::function throws, hence the test.
    if (_onPick) _onPick(picked->data().toString());
}

} // namespace zelvora
