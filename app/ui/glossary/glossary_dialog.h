#pragma once

#include "services/glossary/glossary_io_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace zelvora {

class ComposingTextEdit;
class GlossaryCard;
class GlossaryStrip;
class SettingsSwitch;

// One language shown as a tab of the glossary dialog.
struct GlossaryLang {
    QString code;
    QString nativeName;
    QString flag;
};

// Where the glossary dialog keeps every language's faith-term and refine glossary, the Korean
// polish boxes, the honorific and replace strips and the engine-wide glossary switches. The
// glossary and box texts are working copies until Save; everything else is stored at once.
class GlossaryDialog : public QWidget {
    Q_OBJECT
  public:
    using CloseCallback = std::function<void()>;

    explicit GlossaryDialog(CloseCallback onClose, QWidget* parent = nullptr);
    ~GlossaryDialog() override;

    // Pushes a page with the dialog on the navigator of `from`; completes when it is closed.
    static QCoro::Task<QVariant> push(QWidget* from);
    // Runs the writes that Save left for later now; the application's quit runs them too.
    static void flushPendingSaves();
    // Whether a Save still waits to write.
    static bool hasPendingSaves();
    static constexpr int kSaveDelayMs = 400;

    // --- what the dialog shows ---
    bool isReady() const { return _ready; }
    // Below this width the glossary cards stand one above the other and the proof button goes
    // below the stage chips.
    static constexpr int kNarrowBelow = 640;
    bool isNarrow() const { return _narrow; }
    QList<GlossaryLang> _langs() const;
    static bool _isLocked(const QString& code);
    static QString _advancedProofLabel(const QString& uiLang);
    static QString _boxKey(const QString& code, const QString& slotKey) { return code + QLatin1Char(':') + slotKey; }
    QTabBar* tabBar() const { return _tabBar; }
    QStringList tabCodes() const;
    int currentTab() const;
    void selectTab(int index);
    // The built page of a code, or none before it was first shown.
    QWidget* pageOf(const QString& code) const { return _pages.value(code); }
    QToolButton* titleButton(const QString& name) const;

    // --- editors --- (a long glossary fills its editor piece by piece: read it through
    // BatchedPlainText::text)
    QPlainTextEdit* tavirEditor(const QString& code) const { return _tavirCtls.value(code); }
    QPlainTextEdit* refineEditor(const QString& code) const { return _refineCtls.value(code); }
    QPlainTextEdit* honorTermsEditor(const QString& code) const { return _honorTermsCtls.value(code); }
    QPlainTextEdit* honorRuleEditor(const QString& code) const { return _honorRuleCtls.value(code); }
    QPlainTextEdit* replaceEditor(const QString& code) const { return _replaceCtls.value(code); }
    ComposingTextEdit* boxEditor(int box) const;
    void _ensureCtls(const QString& code);

    // --- flows ---
    void _saveAll();
    QCoro::Task<> _handleAddLang();
    QCoro::Task<> _handleRemoveLang(QString code);
    QCoro::Task<> _handleImportClick();
    QCoro::Task<> _handleExportClick();
    QCoro::Task<> _handleShareClick();
    GlossaryPayload _allPayload() const;
    QCoro::Task<> _resetTavir(QString code);
    QCoro::Task<> _resetRefine(QString code);
    QCoro::Task<QString> _defaultTavirFor(QString code);
    QCoro::Task<QString> _defaultRefineFor(QString code);
    QCoro::Task<> _saveAsDbDefault(QString code);
    QCoro::Task<> _clearDbDefault(QString code, QString slotKey);
    QCoro::Task<> _savePreset(QString code, QString slotKey, QString text);
    QCoro::Task<> _loadPreset(QString code, QString slotKey, QPlainTextEdit* editor);
    // The card's "restore": a box of 3 to 7 takes its built-in text at once.
    void _resetBox(int box);

    // The refresh that every change of the settings store runs: switches, chips, segments and
    // labels; editors keep their text, cursor and undo.
    void _refresh();

  Q_SIGNALS:
    // An import flow ended, whatever its outcome (its message, if any, is already shown).
    void importEnded();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _build();
    QWidget* _titleBar();
    QToolButton* _iconToolButton(const QColor& colour, const QString& icon, std::function<void()> action,
                                 const QString& tooltip, const QString& name);
    QWidget* _footer();
    QWidget* _glossaryToggleRow(const QString& code);
    QWidget* _glossaryPair(const GlossaryLang& lang);
    QWidget* _glossaryPairBody(const GlossaryLang& lang);
    QWidget* _koreanBody();
    QWidget* _koPolishPresetBar();
    GlossaryCard* _card(const QString& code, const QString& slotKey, const QString& title, const QString& help,
                        const QString& icon, QPlainTextEdit* editor, std::optional<int> box, const QColor& accent);
    void _onCardMenu(GlossaryCard* card, const QString& value);
    void _rebuildTabController(int index);
    void _showTab(int index);
    void _applyFont();
    QPlainTextEdit* _newEditor(const QString& text, bool batched = false);
    void _removeEditors(const QString& code);
    void _showMessage(const QString& text, int seconds = 0);
    void _showIoError(const char* operation, const std::exception& e);
    GlossaryLang _langOf(const QString& code) const;

    CloseCallback _onClose;
    bool _ready = false;
    std::optional<double> _pinchBase;
    double _pinchScale = 1.0;

    QHash<QString, QPlainTextEdit*> _tavirCtls;
    QHash<QString, QPlainTextEdit*> _refineCtls;
    QHash<QString, QPlainTextEdit*> _honorTermsCtls;
    QHash<QString, QPlainTextEdit*> _honorRuleCtls;
    QHash<QString, QPlainTextEdit*> _replaceCtls;
    ComposingTextEdit* _box3Ctl = nullptr;
    ComposingTextEdit* _loanwordCtl = nullptr;
    ComposingTextEdit* _beautifulCtl = nullptr;
    ComposingTextEdit* _grammarCtl = nullptr;
    ComposingTextEdit* _box7Ctl = nullptr;
    ComposingTextEdit* _box8Ctl = nullptr;

    QWidget* _loading = nullptr;
    QWidget* _content = nullptr;
    QTabBar* _tabBar = nullptr;
    QStackedWidget* _stack = nullptr;
    QStringList _tabOrder;
    QHash<QString, QWidget*> _pages;
    SettingsSwitch* _fullCache = nullptr;
    QButtonGroup* _batch = nullptr;
    QToolButton* _shareButton = nullptr;
    QHash<QString, QToolButton*> _titleButtons;
    // Rows and cards that read the store at every refresh.
    QList<QPointer<QWidget>> _chipRows;
    QList<QPointer<GlossaryCard>> _cards;
    QList<QPointer<GlossaryStrip>> _strips;
    QList<QPointer<QWidget>> _presetBars;
    QList<QPointer<QBoxLayout>> _foldingRows;
    bool _narrow = false;
};

} // namespace zelvora
