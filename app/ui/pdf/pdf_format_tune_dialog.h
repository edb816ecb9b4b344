#pragma once

#include "services/ai/green_lang.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QFrame;
class QVBoxLayout;

namespace zelvora {

class AiSettingsDropdown;

// The format viewer's tune dialog: the target language, the glossary switch and the AI settings
// of that language. Choices take effect on the page at once, whichever button closes it; the
// main button closes with true, cancel with false.
class PdfFormatTuneDialog : public QWidget {
    Q_OBJECT
  public:
    PdfFormatTuneDialog(QList<const GreenLang*> langs, const GreenLang* target, bool glossary, bool confirmRun,
                        QWidget* parent = nullptr);

    QComboBox* languages() const { return _langs; }
    QCheckBox* glossarySwitch() const { return _glossary; }
    QPushButton* mainButton() const { return _main; }
    QPushButton* cancelButton() const { return _cancel; }
    AiSettingsDropdown* settingsPanel() const { return _panel; }
    // "pfvTune:" and the code of the language the panel is for.
    QString panelKey() const;

  signals:
    void targetChosen(const GreenLang* lang);
    void glossaryChosen(bool on);

  private:
    void _makePanel(const QString& code);

    QList<const GreenLang*> _list;
    QComboBox* _langs = nullptr;
    QCheckBox* _glossary = nullptr;
    QFrame* _panelBox = nullptr;
    QVBoxLayout* _panelLayout = nullptr;
    QPointer<AiSettingsDropdown> _panel;
    QPushButton* _main = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace zelvora
