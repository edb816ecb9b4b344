/*
 * Builds a scrollable settings panel of switch and check rows for one target language and writes
 * each click straight to the shared `appSettings()` store. The constructor lays out the lasting
 * frame (header, scroll area, reset button) and then calls `rebuild()`, which creates the rows
 * from what the store holds. A click runs a row's callback, which changes the store and calls
 * `rebuild()` again, so the widgets keep no state of their own that could drift from it. Style
 * glossaries are grouped by a concept taken from their names, and the small `asd` helpers do that
 * parsing.
 */
#include "ui/settings/ai_settings_dropdown.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/settings/settings_switch.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString asdTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

bool asdKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// Tests for the prefix without its underscore, so this is looser than the "스타일_" that `asdConcept`
// strips: a name without the underscore counts as a style but keeps the prefix in its concept.
bool asdIsStyle(const QString& name) {
    return name.startsWith(QStringLiteral("스타일"));
}

// Reduces a glossary name to the key that groups its variants: "스타일_설득@ko" loses the 4 characters
// of "스타일_" and everything from the first '@', leaving "설득". The result must match `styleConcept`
// in `kAsdStyles` exactly to get a translated label.
QString asdConcept(const QString& name) {
    QString c = name;
    const qsizetype prefix = c.indexOf(QStringLiteral("스타일_"));
    if (prefix >= 0) c.remove(prefix, 4);
    const qsizetype at = c.indexOf(u'@');
    return at >= 0 ? c.left(at) : c;
}

// Language part of a glossary name, taken after the last '@'. A name without one counts as Korean,
// so "스타일_설득" and "스타일_설득@ko" both give "ko".
QString asdSuffix(const QString& name) {
    const qsizetype at = name.lastIndexOf(u'@');
    return at >= 0 ? name.mid(at + 1) : QStringLiteral("ko");
}

// These two concepts can be combined with a main style. Ticking one leaves the other styles alone,
// and ticking a main style does not clear them; the other concepts exclude each other.
bool asdAddOn(const QString& styleConcept) {
    return styleConcept == QStringLiteral("소유격_생략") || styleConcept == QStringLiteral("하느님_지칭");
}

// One style's display names. The strings are UTF-8 bytes, so they have to be read with `fromUtf8`;
// a Latin-1 conversion would garble them and break the concept lookup.
struct AsdStyleName {
    const char* styleConcept;
    const char* ko;
    const char* ja;
    const char* zh;
    const char* zhTW;
    const char* zhHK;
    const char* en;
};

constexpr AsdStyleName kAsdStyles[] = {
    {"간결명료", "간결명료", "簡潔・明快", "简洁明快", "簡潔明快", "簡潔明快", "Concise & clear"},
    {"친근한대화체", "친근한대화체", "親しみやすい会話体", "亲切口语体", "親切口語體", "親切口語體", "Friendly conversational"},
    {"격식비즈니스", "격식비즈니스", "フォーマル・ビジネス", "正式商务", "正式商務", "正式商務", "Formal business"},
    {"소셜포스트", "소셜포스트", "ソーシャル投稿", "社交媒体帖", "社群貼文", "社群貼文", "Social post"},
    {"설득", "설득", "説得", "说服", "說服", "說服", "Persuasive"},
};

// One switch of the refine section. `box` is the id handed to `polishBoxEnabled` and
// `setPolishBox`, not a position in the array: the ids skip 2, so an index must not be used in its
// place.
struct AsdBox {
    int box;
    const char* ko;
    const char* en;
    AiSettingsDropdown::Pass pass;
};

constexpr AsdBox kAsdBoxes[] = {
    {1, "① 한국어 용어집", "① Korean glossary", AiSettingsDropdown::Pass::translation},
    {3, "③ 일본어 정정", "③ Japanese-style correction", AiSettingsDropdown::Pass::polish},
    {4, "④ 외래어 → 우리말 권장", "④ Loanwords → native Korean", AiSettingsDropdown::Pass::polish},
    {5, "⑤ 순우리말 표준 대사전", "⑤ Pure-Korean standard dictionary", AiSettingsDropdown::Pass::translation},
    {6, "⑥ 한국어 어법·맞춤법·표기", "⑥ Korean grammar · spelling · notation", AiSettingsDropdown::Pass::polish},
    {7, "⑦ 자유 순 우리말", "⑦ Free pure Korean", AiSettingsDropdown::Pass::polish},
};

QFrame* asdDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    return line;
}

} // namespace

// Label for a style row: the name in the UI language, then the English one, as in "설득  ·
// Persuasive". When both are equal, as with an English UI, it is shown once. A concept missing
// from the table is returned as it stands.
QString AiSettingsDropdown::_styleLabel(const QString& styleName) {
    const QString styleConcept = asdConcept(styleName);
    const AsdStyleName* entry = nullptr;
    for (const AsdStyleName& s : kAsdStyles)
        if (styleConcept == QString::fromUtf8(s.styleConcept)) entry = &s;
    if (!entry) return styleConcept;
    const QString ui = L10nService::instance().uiLanguage();
    const char* localText = ui == QLatin1String("ko")      ? entry->ko
                            : ui == QLatin1String("ja")    ? entry->ja
                            : ui == QLatin1String("zh")    ? entry->zh
                            : ui == QLatin1String("zh_TW") ? entry->zhTW
                            : ui == QLatin1String("zh_HK") ? entry->zhHK
                            : ui == QLatin1String("en")    ? entry->en
                                                           : nullptr;
    const QString english = QString::fromUtf8(entry->en);
    // UI languages without a column in the table leave `localText` null and get their text by
    // translating the English name.
    const QString local = localText ? QString::fromUtf8(localText) : L10nService::instance().tE(english);
    return local == english ? local : local + QStringLiteral("  ·  ") + english;
}

// Counts entries as non-blank lines, so "a\n\n  \nb" gives 2 and empty text gives 0, which makes
// `_checkRow` leave the number out.
int AiSettingsDropdown::_glossaryCount(const QString& text) {
    int n = 0;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty()) ++n;
    return n;
}

AiSettingsDropdown::AiSettingsDropdown(QString targetLang, bool anySource, QWidget* parent)
    : QWidget(parent), _target(std::move(targetLang)), _anySource(anySource) {
    setObjectName(QStringLiteral("aiSettingsDropdown"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("asdHeader"));
    header->setStyleSheet(QStringLiteral("#asdHeader { background: #E6F0F2; }"));
    auto* headerRow = new QHBoxLayout(header);
    auto* sparkle = new QLabel(header);
    sparkle->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("auto_awesome"), palette::kBrand, 18));
    headerRow->addWidget(sparkle);
    auto* title = new QLabel(asdTr("asdTranslateTitle"), header);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    headerRow->addWidget(title, 1);
    col->addWidget(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because `setWidget` hands it to the scroll area. `_body` must exist
    // before the `rebuild()` at the end of the constructor, which adds the rows to it.
    auto* inner = new QWidget;
    _body = new QVBoxLayout(inner);
    _body->setContentsMargins(10, 6, 10, 6);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    col->addWidget(asdDivider(this));
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* reset = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("refresh"), palette::kBrand, 16),
                                  asdTr("hcResetDefault"), this);
    reset->setObjectName(QStringLiteral("asdReset"));
    reset->setFlat(true);
    // The preset changes stored values behind the rows' backs, so the panel has to be rebuilt to
    // show them.
    connect(reset, &QPushButton::clicked, this, [this] {
        appSettings().applyKoPolishPreset(QStringLiteral("basic"));
        rebuild();
    });
    footer->addWidget(reset);
    col->addLayout(footer);
    rebuild();
}

// Names of the glossaries that translate into `_target`. Unless `_anySource` is set, the source
// must be English as well. The store's order is kept, and `rebuild()` relies on it to pick the
// first glossary of each style.
QStringList AiSettingsDropdown::_pairGlossaries() const {
    const AppSettings& s = appSettings();
    QStringList out;
    for (const QString& name : s.domainGlossaryNames()) {
        if (s.domainGlossaryTgt(name) != _target) continue;
        if (!_anySource && s.domainGlossarySrc(name) != QLatin1String("en")) continue;
        out << name;
    }
    return out;
}

// Makes the whole row clickable. Labels let mouse events pass up to the row, where this filter
// forwards the release to the row's box or switch. A click on the control itself is consumed there
// and does not reach the row, so it is not toggled twice.
bool AiSettingsDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* box = watched->findChild<QCheckBox*>(QStringLiteral("asdCheck"))) {
            // `click()` emits `clicked` as a real click does, so the row's callback runs;
            // `setChecked` would change the mark without storing anything.
            box->click();
            return true;
        }
        if (auto* sw = watched->findChild<SettingsSwitch*>(QStringLiteral("asdSwitch"))) {
            sw->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* AiSettingsDropdown::_passTag(Pass pass) {
    const bool translation = pass == Pass::translation;
    auto* tag = new QLabel(translation ? asdTr("biTranslation") : asdTr("csKindPolish"));
    tag->setObjectName(QStringLiteral("asdPassTag"));
    // `arg` replaces both `%1` markers with the same colour, so the text and border match.
    tag->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 0 4px; font-size: 10px;")
                           .arg(translation ? QStringLiteral("#1565C0") : QStringLiteral("#2E7D32")));
    return tag;
}

// The row has no parent until the caller adds it to a layout. The full label stays available in
// the tooltip and the "label" property, since the visible text is cut to 260 pixels. A count of 0
// shows no number.
QWidget* AiSettingsDropdown::_checkRow(const QString& label, int count, Pass pass, bool checked,
                                       std::function<void(bool)> onChange) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("asdCheckRow"));
    row->setProperty("label", label);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(2, 2, 2, 2);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("asdCheck"));
    box->setChecked(checked);
    h->addWidget(box);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("asdLabel"));
    text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, 260));
    text->setToolTip(label);
    h->addWidget(text, 1);
    h->addWidget(_passTag(pass));
    if (count > 0) {
        auto* n = new QLabel(QString::number(count), row);
        n->setObjectName(QStringLiteral("asdCount"));
        n->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        h->addWidget(n);
    }
    // `clicked` fires on user action and not on the `setChecked` above, so building a row cannot
    // trigger its callback and start an endless rebuild.
    connect(box, &QCheckBox::clicked, this, [onChange](bool on) { onChange(on); });
    row->installEventFilter(this);
    return row;
}

QWidget* AiSettingsDropdown::_switchRow(const QString& label, Pass pass, bool on, std::function<void(bool)> onChange) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("asdSwitchRow"));
    row->setProperty("label", label);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(2, 2, 2, 2);
    auto* text = new QLabel(label, row);
    text->setObjectName(QStringLiteral("asdLabel"));
    h->addWidget(text, 1);
    h->addWidget(_passTag(pass));
    auto* sw = new SettingsSwitch(row);
    sw->setObjectName(QStringLiteral("asdSwitch"));
    sw->setChecked(on);
    h->addWidget(sw);
    // Sends the opposite of the state the row was built with, whatever the switch itself reports.
    // This holds because each callback rebuilds the panel; without that, a second click would send
    // the same value again.
    connect(sw, &QAbstractButton::clicked, this, [onChange, on] { onChange(!on); });
    row->installEventFilter(this);
    return row;
}

QWidget* AiSettingsDropdown::_collapsibleLabel(const QString& label, bool expanded, std::function<void()> onTap) {
    auto* b = new QPushButton(label + (expanded ? QStringLiteral("  ▲") : QStringLiteral("  ▼")));
    b->setObjectName(QStringLiteral("asdSection"));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #64748B; font-weight: bold; font-size: 11px; text-align: left; }"));
    connect(b, &QPushButton::clicked, this, [onTap] { onTap(); });
    return b;
}

// Replaces all rows with new ones read from the store. Scroll area, header and footer stay. It
// must run after the store is written, or the old state would be drawn again.
void AiSettingsDropdown::rebuild() {
    if (_content) {
        _content->hide();
        // This often runs inside a click handler of a widget within `_content`, so deleting at
        // once would destroy the sender mid-signal. `deleteLater` waits for the event loop, and
        // `hide` keeps the old rows from showing beside the new ones until then.
        _content->deleteLater();
    }
    auto* content = new QWidget;
    _content = content;
    content->setObjectName(QStringLiteral("asdContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    _body->addWidget(content);
    AppSettings& s = appSettings();
    // Each change is stored first; the panel is then built again from the store.
    const auto toggleSection = [this](const QString& key) {
        return [this, key] {
            appSettings().setAiPanelSecOpen(key, !appSettings().aiPanelSecOpen(key));
            rebuild();
        };
    };

    const bool polishOpen = s.aiPanelSecOpen(QStringLiteral("polish"));
    col->addWidget(_collapsibleLabel(asdTr("wsSecRefine"), polishOpen, toggleSection(QStringLiteral("polish"))));
    // The heading appears for each target language, but these switches are listed for Korean
    // alone.
    if (polishOpen && _target == QLatin1String("ko")) {
        for (const AsdBox& b : kAsdBoxes) {
            const QString label = asdKorean() ? QString::fromUtf8(b.ko) : L10nService::instance().tE(QString::fromUtf8(b.en));
            const int box = b.box;
            col->addWidget(_switchRow(label, b.pass, s.polishBoxEnabled(box), [this, box](bool on) {
                appSettings().setPolishBox(box, on);
                rebuild();
            }));
        }
    }

    const QStringList pair = _pairGlossaries();
    col->addWidget(asdDivider(content));
    const bool glossOpen = s.aiPanelSecOpen(QStringLiteral("gloss"));
    col->addWidget(_collapsibleLabel(asdTr("wsSecProTerms"), glossOpen, toggleSection(QStringLiteral("gloss"))));
    if (glossOpen) {
        for (const QString& name : pair) {
            if (asdIsStyle(name)) continue;
            // A glossary with neither feature set counts as a translation glossary. Features {} or
            // {translate, refine} give a row here; {refine} alone does not.
            const bool translates = s.domainGlossaryHasFeature(name, QStringLiteral("translate")) ||
                                    !s.domainGlossaryHasFeature(name, QStringLiteral("refine"));
            if (!translates) continue;
            col->addWidget(_checkRow(name, _glossaryCount(s.domainGlossaryContent(name)), Pass::translation, s.isDomainActive(name),
                                     [this, name](bool on) {
                                         appSettings().setDomainActive(name, on);
                                         rebuild();
                                     }));
        }
    }

    // One row per styleConcept, represented by its first glossary of the target's suffix.
    QStringList concepts;
    // The hash has no stable order, so `concepts` keeps the row order while this maps each concept
    // to its glossary. For target "ko", "스타일_설득" followed by "스타일_설득@ko" gives one row,
    // represented by the first.
    QHash<QString, QString> representing;
    for (const QString& name : pair) {
        if (!asdIsStyle(name) || asdSuffix(name) != _target) continue;
        const QString c = asdConcept(name);
        if (representing.contains(c)) continue;
        concepts << c;
        representing.insert(c, name);
    }
    // Without a style for this target the whole section is left out, heading included.
    if (!concepts.isEmpty()) {
        col->addWidget(asdDivider(content));
        const bool styleOpen = s.aiPanelSecOpen(QStringLiteral("style"));
        col->addWidget(_collapsibleLabel(asdTr("wsSecStyle"), styleOpen, toggleSection(QStringLiteral("style"))));
        if (styleOpen) {
            for (const QString& c : concepts) {
                const QString rep = representing.value(c);
                // The row is ticked if any glossary of the concept is active with the refine
                // feature, not just the representative. An active one lacking that feature leaves
                // it unticked.
                bool on = false;
                for (const QString& name : pair)
                    if (asdIsStyle(name) && asdConcept(name) == c && s.isDomainActive(name) &&
                        s.domainGlossaryHasFeature(name, QStringLiteral("refine")))
                        on = true;
                col->addWidget(_checkRow(_styleLabel(rep), _glossaryCount(s.domainGlossaryContent(rep)), Pass::polish, on,
                                         [this, c, rep, pair](bool check) {
                                             AppSettings& st = appSettings();
                                             if (check) {
                                                 // A main style switches off the other main styles
                                                 // first, so one remains: with "설득" active, ticking
                                                 // "간결명료" clears "설득" but leaves "소유격_생략" on.
                                                 if (!asdAddOn(c))
                                                     for (const QString& name : pair)
                                                         if (asdIsStyle(name) && asdConcept(name) != c && !asdAddOn(asdConcept(name)))
                                                             st.setDomainActive(name, false);
                                                 // The refine feature is set along with the active
                                                 // flag, since the tick above needs both; activating
                                                 // alone could leave the row unticked after the
                                                 // rebuild.
                                                 st.setDomainGlossaryFeature(rep, QStringLiteral("refine"), true);
                                                 st.setDomainActive(rep, true);
                                             } else {
                                                 // Clears every glossary of the concept, not just the
                                                 // representative, because any one left active could
                                                 // keep the row ticked.
                                                 for (const QString& name : pair)
                                                     if (asdIsStyle(name) && asdConcept(name) == c) st.setDomainActive(name, false);
                                             }
                                             rebuild();
                                         }));
            }
        }
    }
    col->addStretch(1);
    // Adding to the layout has already given `content` a parent, so this shows it within the panel
    // and does not open a window of its own.
    content->show();
}

} // namespace zelvora
