/*
 * Builds a form with a language list, a glossary switch and a settings panel for the chosen
 * language. Picking a language swaps the panel first and then emits targetChosen, while the switch
 * passes its toggles straight on as glossaryChosen. The two buttons only end the surrounding
 * ModalOverlay with true or false, so Cancel takes back nothing that was already emitted. The
 * panel is tied to one language code and is replaced, never retargeted.
 */
#include "ui/pdf/pdf_format_tune_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"
#include "ui/settings/ai_settings_dropdown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

PdfFormatTuneDialog::PdfFormatTuneDialog(QList<const GreenLang*> langs, const GreenLang* target, bool glossary, bool confirmRun,
                                         QWidget* parent)
    : QWidget(parent), _list(std::move(langs)) {
    setObjectName(QStringLiteral("pfvTuneDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#pfvTuneDialog { background: white; }"));
    const L10nService& l = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 20, 22, 14);
    col->setSpacing(8);
    auto* title = new QLabel(l.tr(QStringLiteral("pfvTuneTitle")), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);

    auto* content = new QWidget(this);
    content->setFixedWidth(420);
    auto* cc = new QVBoxLayout(content);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(8);
    auto* tip = new QLabel(l.tr(QStringLiteral("pfvLangTip")), content);
    QFont sf = tip->font();
    sf.setPixelSize(12);
    sf.setBold(true);
    tip->setFont(sf);
    tip->setStyleSheet(QStringLiteral("color: #757575;"));
    cc->addWidget(tip);
    _langs = new QComboBox(content);
    _langs->setObjectName(QStringLiteral("pfvTuneLang"));
    // Stays -1 when the target is null or is not in the list, and the first entry is then
    // selected. Targets are compared by pointer, so the caller has to pass an element of the same
    // list.
    int current = -1;
    for (int i = 0; i < _list.size(); ++i) {
        _langs->addItem(_list[i]->nativeName + QStringLiteral(" (") + _list[i]->code + QLatin1Char(')'));
        if (_list[i] == target) current = i;
    }
    _langs->setCurrentIndex(current >= 0 ? current : 0);
    cc->addWidget(_langs);
    auto* glossaryRow = new QHBoxLayout;
    glossaryRow->addWidget(new QLabel(l.tr(QStringLiteral("pfvOptGlossary")), content), 1);
    _glossary = new QCheckBox(content);
    _glossary->setObjectName(QStringLiteral("pfvTuneGlossary"));
    _glossary->setChecked(glossary);
    glossaryRow->addWidget(_glossary);
    cc->addLayout(glossaryRow);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    cc->addWidget(line);
    // The panel scrolls by itself; its box is as high as the screen allows, within 240 to 560.
    _panelBox = new QFrame(content);
    _panelBox->setObjectName(QStringLiteral("pfvTunePanelBox"));
    _panelBox->setStyleSheet(QStringLiteral("#pfvTunePanelBox { border: 1px solid #E0E0E0; border-radius: 10px; background: white; }"));
    const QScreen* screen = QApplication::primaryScreen();
    const int screenH = screen ? screen->availableGeometry().height() : 800;
    // Half the available screen height, held in range: 800 gives 400, 400 gives 200 and is raised
    // to 240, 1400 gives 700 and is cut to 560.
    _panelBox->setFixedHeight(std::clamp(int(0.5 * screenH), 240, 560));
    _panelLayout = new QVBoxLayout(_panelBox);
    _panelLayout->setContentsMargins(1, 1, 1, 1);
    cc->addWidget(_panelBox, 1);
    col->addWidget(content, 1);
    // The first panel is made by hand because currentIndexChanged is connected further down, so
    // filling the list neither builds a panel nor emits targetChosen. With an empty list the index
    // is -1 and there is no panel.
    if (_langs->currentIndex() >= 0 && _langs->currentIndex() < _list.size()) _makePanel(_list[_langs->currentIndex()]->code);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = passwordDialogButton(this, l.tr(QStringLiteral("commonCancel")), false);
    // confirmRun changes this label and nothing else: the result is true in both cases, and the
    // caller decides whether a run follows.
    _main = passwordDialogButton(this, l.tr(confirmRun ? QStringLiteral("pfvTuneStart") : QStringLiteral("commonOk")), true);
    _main->setObjectName(QStringLiteral("pfvTuneMain"));
    buttons->addWidget(_cancel);
    buttons->addWidget(_main);
    col->addLayout(buttons);

    connect(_langs, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0 || i >= _list.size()) return;
        // A new language brings a new panel: its options are that language's.
        _makePanel(_list[i]->code);
        // Emitted after the panel swap, so a receiver that asks for settingsPanel() or panelKey()
        // gets the new language's.
        emit targetChosen(_list[i]);
    });
    connect(_glossary, &QCheckBox::toggled, this, &PdfFormatTuneDialog::glossaryChosen);
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(false)); });
    connect(_main, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(true)); });
}

// Replaces the panel with one for the given code. The old one is deleted first, which also takes
// it out of the layout, so the box holds one panel at a time. On the first call the pointer is
// null and the delete does nothing.
void PdfFormatTuneDialog::_makePanel(const QString& code) {
    delete _panel.data();
    _panel = new AiSettingsDropdown(code, false, _panelBox);
    _panel->setObjectName(QStringLiteral("pfvTune:") + code);
    _panelLayout->addWidget(_panel);
    // A child added to a parent that is already on screen starts hidden, so a panel made by a
    // language change has to be shown explicitly.
    _panel->show();
}

// Read back from the panel's object name, so it describes the panel that exists now, and is empty
// when there is none.
QString PdfFormatTuneDialog::panelKey() const {
    return _panel ? _panel->objectName() : QString();
}

} // namespace zelvora
