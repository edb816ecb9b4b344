/*
 * Lets the user set a person's covenant tag or a place's map text in a small panel over the
 * research page. Both coroutines take the same path: read the stored value, build a panel with
 * rsDialogBox, await the overlay's answer, write to the store shared through researchStore(),
 * await its save and rebuild the page. An invalid QVariant as the answer means nothing was chosen,
 * while a valid empty string removes the entry. The page can vanish during either await, so it is
 * checked through a QPointer after each one.
 */
#include "ui/research/board/cards/rs_tag_dialogs.h"

#include "services/research/board/place_geocode.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {
namespace {

constexpr QRgb kRsCovGreen = 0xFF2E7D32;
constexpr QRgb kRsCovRed = 0xFFC62828;

QPixmap radioMark(const QColor& colour, bool filled) {
    QPixmap pm(32, 32);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    }
    return pm;
}

} // namespace

// The panel is made without a parent, and the callers here hand it to ModalOverlay::open. `column`
// is an output: it is overwritten with the panel's layout, which already holds the heading, so
// what the caller adds lands below the title.
QWidget* rsDialogBox(const QString& objectName, const QString& title, QVBoxLayout*& column, int width) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    if (width > 0) box->setFixedWidth(width);
    else box->setMinimumWidth(300);
    column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    // Names are the user's: never read as markup.
    auto* heading = new QLabel(title, box);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPointSizeF(15);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return box;
}

// The comparison is exact, here and in the two functions below: "Breaker" with a capital counts as
// no tag and gets the grey.
QColor rsCovColor(const QString& tag) {
    if (tag == QLatin1String(kRsCovFaithful)) return QColor::fromRgba(kRsCovGreen);
    if (tag == QLatin1String(kRsCovBreaker)) return QColor::fromRgba(kRsCovRed);
    return palette::kCoolGrey500;
}

QString rsCovLabelKey(const QString& tag) {
    if (tag == QLatin1String(kRsCovFaithful)) return QStringLiteral("rsCovFaithful");
    if (tag == QLatin1String(kRsCovBreaker)) return QStringLiteral("rsCovBreaker");
    return QStringLiteral("rsCovPick");
}

int rsCovRank(const QString& tag) {
    if (tag == QLatin1String(kRsCovFaithful)) return 0;
    if (tag == QLatin1String(kRsCovBreaker)) return 1;
    return 2;
}

QString rsCovTagOf(const QString& person) {
    return researchStore().personTags.value(person);
}

void rsOpenMaps(QWidget* context, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    const bool web = t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"));
    // Anything but a web address becomes a search, so a map text never names a program.
    const QString link = web ? t : rsNamedMap(t, QString());
    (void)ExternalLinkOpener::instance().open(context, link);
}

// `person` is taken by value because the coroutine goes on after the caller has returned and needs
// the name again once the panel is answered.
QCoro::Task<> _pickCovenantTag(TavirResearchPageState* state, QString person) {
    if (!state || !state->mounted()) co_return;
    QPointer<TavirResearchPageState> guard(state);
    L10nService& l = l10n();
    const QString current = rsCovTagOf(person);
    QVBoxLayout* column = nullptr;
    QWidget* box = rsDialogBox(QStringLiteral("rsCovDialog"),
                                person + QStringLiteral(" — ") + rsKE(QStringLiteral("성약 태그"), QStringLiteral("Covenant tags")),
                                column, 0);
    // The empty value stands for no tag and has its own label here, since rsCovLabelKey would give
    // the badge's "rsCovPick". The row equal to the stored tag is marked; with nothing stored that
    // is the last one, and a stored text outside these three marks no row.
    const struct {
        const char* value;
        const char* labelKey;
    } options[] = {{kRsCovFaithful, "rsCovFaithful"}, {kRsCovBreaker, "rsCovBreaker"}, {"", "rsTagNone"}};
    for (const auto& o : options) {
        const QString value = QString::fromLatin1(o.value);
        const QColor colour = rsCovColor(value);
        auto* row = new QPushButton(l.tr(QString::fromLatin1(o.labelKey)), box);
        row->setObjectName(QStringLiteral("rsCovOption_") + (value.isEmpty() ? QStringLiteral("none") : value));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setIcon(QIcon(radioMark(colour, value == current)));
        row->setIconSize(QSize(16, 16));
        row->setCheckable(true);
        row->setChecked(value == current);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; }"
                                          "QPushButton:hover { background: %1; border-radius: 6px; }")
                               .arg(palette::hex(palette::kBrandHover)));
        column->addWidget(row);
        // Choosing a row is the answer itself, with no separate save button. For the last row it
        // is an empty string, which still makes a valid QVariant and so differs from a dismissal.
        QObject::connect(row, &QPushButton::clicked, box, [box, value] { ModalOverlay::finishFrom(box, value); });
    }
    if (!state->page()) co_return;
    auto opened = ModalOverlay::open(state->page(), box);
    const QVariant result = co_await std::move(opened);
    // The validity test comes first, then the page: the store is touched only when an answer was
    // given and the page is still mounted.
    if (!result.isValid() || !guard || !guard->mounted()) co_return;
    const QString chosen = result.toString();
    ResearchStore& store = researchStore();
    if (chosen.isEmpty()) store.personTags.remove(person);
    else store.personTags.insert(person, chosen);
    co_await store.save();
    // Saving suspends again, so the earlier check no longer holds. If the page went away in the
    // meantime the new tag stays in the store and only the rebuild is dropped.
    if (guard && guard->mounted()) guard->rebuild();
}

QCoro::Task<> _editPlaceMap(TavirResearchPageState* state, QString place) {
    if (!state || !state->mounted() || !state->page()) co_return;
    QPointer<TavirResearchPageState> guard(state);
    L10nService& l = l10n();
    const QString stored = researchStore().placeMaps.value(place).trimmed();
    // The name listed for the place in enOf(), empty when there is none. It is shown in the hint
    // and is the first fallback of the open button.
    const QString en = TranslitNames::enOf().value(place);
    QVBoxLayout* column = nullptr;
    QWidget* box = rsDialogBox(QStringLiteral("rsMapDialog"),
                                place + QStringLiteral(" — ") + rsKE(QStringLiteral("지도 정보"), QStringLiteral("Map info")), column,
                                460 + 40);
    auto* label = new QLabel(l.tr(QStringLiteral("rsMapField")), box);
    label->setObjectName(QStringLiteral("rsMapFieldLabel"));
    column->addWidget(label);
    auto* field = new QLineEdit(stored, box);
    field->setObjectName(QStringLiteral("rsMapField"));
    field->setPlaceholderText(l.tr(QStringLiteral("rsMapHintEg")));
    label->setBuddy(field);
    column->addWidget(field);
    QString hintText = l.tr(QStringLiteral("rsMapHint"));
    if (!en.isEmpty()) hintText += QStringLiteral(" (") + l.tr(QStringLiteral("rsOrigLang")) + QStringLiteral(": ") + en + QLatin1Char(')');
    auto* hint = new QLabel(hintText, box);
    hint->setObjectName(QStringLiteral("rsMapHintLine"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    QFont hf = hint->font();
    hf.setPointSizeF(11.5);
    hint->setFont(hf);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kCoolGrey500)));
    column->addWidget(hint);

    auto* row = new QHBoxLayout;
    auto* open = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("map"), palette::kBrand, 16),
                                 l.tr(QStringLiteral("rsMapOpen")), box);
    open->setObjectName(QStringLiteral("rsMapDialogOpen"));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    row->addWidget(open);
    row->addStretch(1);
    auto* cancel = new QPushButton(l.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("rsMapDialogCancel"));
    cancel->setFlat(true);
    auto* save = new QPushButton(l.tr(QStringLiteral("commonSave")), box);
    save->setObjectName(QStringLiteral("rsMapDialogSave"));
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);

    // Tries the text as typed, saved or not, and leaves the panel open. An empty field falls back
    // to the listed name, then to the place itself: with "" typed and no listed name, the place
    // "Bethel" is searched as "Bethel".
    QObject::connect(open, &QPushButton::clicked, box, [box, field, en, place] {
        QString text = field->text().trimmed();
        if (text.isEmpty()) text = en;
        if (text.isEmpty()) text = place;
        rsOpenMaps(box, text);
    });
    // The invalid QVariant makes Cancel end like a dismissal. An empty string here would delete
    // the stored map text.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    // Shared by the save button and the Enter key in the field. A cleared field answers with a
    // valid empty string, which removes the entry below.
    const auto answer = [box, field] { ModalOverlay::finishFrom(box, field->text().trimmed()); };
    QObject::connect(save, &QPushButton::clicked, box, answer);
    QObject::connect(field, &QLineEdit::returnPressed, box, answer);
    // The overlay focuses its panel when it shows; the field takes the focus after that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    auto opened = ModalOverlay::open(state->page(), box);
    const QVariant result = co_await std::move(opened);
    if (!result.isValid() || !guard || !guard->mounted()) co_return;
    const QString text = result.toString().trimmed();
    ResearchStore& store = researchStore();
    // Empty texts are never stored, so a place without a map text has no entry at all.
    if (text.isEmpty()) store.placeMaps.remove(place);
    else store.placeMaps.insert(place, text);
    co_await store.save();
    if (guard && guard->mounted()) guard->rebuild();
}

} // namespace zelvora
