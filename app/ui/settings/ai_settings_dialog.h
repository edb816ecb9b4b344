#pragma once

#include "ui/settings/ai_provider_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QToolButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvora {

class AiExtraProvidersSection;
class AiTrEngineSection;
class RevRulesPanel;

// The AI settings dialog: the provider cards, the extra providers, the first-pass engine and the
// revision-check key with the rules panel. Edits stay in the dialog
// (published as the draft of `AiDraftSlot` while it is open) until Save, which checks every URL
// and key, asks for consent when a key is present and then writes the providers.
class AiSettingsDialog : public QWidget {
    Q_OBJECT
  public:
    // `embedded` is the settings page's form; false is the dialog form.
    explicit AiSettingsDialog(bool embedded = false, QWidget* parent = nullptr);
    ~AiSettingsDialog() override;

    QCoro::Task<> _saveAll();
    QCoro::Task<> _close();
    // Whether the dialog may close now; asks save / discard / cancel when there are edits.
    QCoro::Task<bool> _confirmClose();
    bool _dirty() const;
    void _pushDraft();
    QString signature() const;

    AiProviderCard* _primaryCard() const { return _primary; }
    AiProviderCard* _secondaryCard() const { return _secondary; }
    QLineEdit* apiUrlField() const { return _p.url; }
    QLineEdit* modelField() const { return _p.model; }
    QLineEdit* apiKeyField() const { return _p.key; }
    QLineEdit* secondaryUrlField() const { return _s.url; }
    QLineEdit* secondaryModelField() const { return _s.model; }
    QLineEdit* secondaryKeyField() const { return _s.key; }
    QLineEdit* revKeyField() const { return _revKey; }
    QLineEdit* revModelField() const { return _revModel; }
    AiExtraProvidersSection* extrasSection() const { return _extras; }
    AiTrEngineSection* trEngineSection() const { return _trSection; }
    RevRulesPanel* rulesPanel() const { return _rulesPanel; }
    QLabel* unsavedMark() const { return _unsaved; }
    QPushButton* saveButton() const { return _save; }
    bool secondaryOn() const { return _s.enabled; }
    bool closed() const { return _closed; }

    QSize sizeHint() const override;

  Q_SIGNALS:
    // Save wrote the settings; the overlay closes.
    void saved();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _onDraftEdit();
    void _applyWidth();
    // Every URL and key as Save would write it; marks the fields that fail and says whether all pass.
    bool _validate();
    void _finish();

    QWidget* _claudeSection(QWidget* body);
    void _storedRevArrived(const QString& key, const QString& model);

    bool _embedded;
    AiProviderFields _p;
    AiProviderFields _s;
    AiProviderCard* _primary = nullptr;
    AiProviderCard* _secondary = nullptr;
    QBoxLayout* _cards = nullptr;
    QBoxLayout* _footer = nullptr;
    QLabel* _unsaved = nullptr;
    QPushButton* _save = nullptr;
    AiExtraProvidersSection* _extras = nullptr;
    AiTrEngineSection* _trSection = nullptr;
    RevRulesPanel* _rulesPanel = nullptr;
    QLineEdit* _revKey = nullptr;
    QLineEdit* _revModel = nullptr;
    QToolButton* _revEye = nullptr;
    AiPair* _revPair = nullptr;
    bool _revKeyShown = false;
    QString _savedSignature;
    QString _publishedSignature;
    bool _closed = false;
    bool _saving = false;
};

// Opens the dialog over `from` and completes when it closes.
QCoro::Task<> showAiSettingsAdaptive(QWidget* from);

} // namespace zelvora
