#pragma once

#include "models/agenda_doc.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/shell/ref_card_inserter.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QAbstractScrollArea;
class QMenu;
class QFrame;
class QLabel;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

struct GreenLang;
class ModalOverlay;
class AgendaEditCard;
class AgendaFlipCover;
class AgendaPaneEdit;
class AgendaScrollLink;
class MinutesBar;
class RefTrayChip;
class WritingFindBar;

// The bilingual editor of one agenda document: the source side in `deltaKo`, the translation side
// in `deltaEn`, shown one at a time or both stacked. Saves by itself 1.5 s after the last edit and
// on every way out, unless the document went to the trash. While open it is the current
// reference-card inserter.
class AgendaEditorScreen : public QWidget, public RefCardInserter {
    Q_OBJECT
  public:
    static constexpr int kAutosaveMs = 1500;
    static constexpr int kFlipHalfMs = 350;
    // The perspective entry of the flip's matrix.
    static constexpr double kFlipPerspective = 0.0012;
    // The strip along the right edge from which a drag opens the reference drawer.
    static constexpr int kDrawerEdge = 32;
    static inline const QColor kTeal = QColor(0x1D, 0x60, 0x73);
    static inline const QColor kDecisionGreen = QColor(0x1B, 0x7A, 0x3E);
    static inline const QString kDecisionColor = QStringLiteral("#1B7A3E");
    static inline const QString kChipBackground = QStringLiteral("#DCEFE2");

    explicit AgendaEditorScreen(AgendaDoc doc, QWidget* parent = nullptr);
    ~AgendaEditorScreen() override;

    // What the user sees and what is kept.
    const AgendaDoc& doc() const { return _doc; }
    DeltaDocument* mainDoc() const { return _qMain; }
    DeltaDocument* transDoc() const { return _qTrans; }
    DeltaDocument* activeDoc() const { return _qa(); }
    QTextEdit* mainEdit() const;
    QTextEdit* transEdit() const;
    QTextEdit* activeEdit() const;
    QString viewLang() const { return _viewLang; }
    bool isDual() const { return _dual; }
    bool transActive() const { return _transActive; }
    bool isDirty() const { return _dirty; }
    bool isDeleted() const { return _deleted; }
    bool isFull() const { return _full; }
    bool isFlipping() const { return _flipping; }
    double flipValue() const { return _flipValue; }
    std::optional<QString> savedUiLang() const { return _savedUiLang; }

    // The review panel after a proofreading, under the panes while both texts are set.
    static constexpr double kRecDefault = 0.36;
    static constexpr double kRecMin = 0.2;
    static constexpr double kRecMax = 0.95;
    static constexpr double kRecMaximisedFrom = 0.94;
    void showReview(const QString& before, const QString& after, const QString& kind);
    void closeReview();
    std::optional<double> recHeight() const { return _recHeight; }
    double recPanelHeight() const;
    bool recMaximised() const;
    QWidget* reviewPanel() const { return _recShown; }
    bool saveTimerActive() const { return _saveTimer.isActive(); }
    QString refLang() const { return _refLang; }
    void setRefLang(const QString& lang) { _refLang = lang; }
    QWidget* topBar() const { return _topBar; }
    QWidget* toolbar() const { return _toolbarBox; }
    QAbstractButton* chip(const QString& value) const;
    QAbstractButton* actionButton(const QString& name) const;
    WritingFindBar* findBar() const { return _findBar; }
    // The minutes tools above a minutes text; none for other kinds.
    MinutesBar* minutesBar() const { return _minutesKey; }
    // The last selection menu shown, while it is open.
    WqmSelectionToolbar* selectionMenu() const { return _selectionToolbar; }
    // The transform a flip value draws the screen with, about the centre of `size`.
    static QTransform flipTransform(double value, const QSizeF& size);

    void insertRefCard(const RefCard& card) override { _insertRef(card); }

    // Document, controllers and saving.
    DeltaDocument* _makeController(const QString& delta);
    static QString _jsonOf(const QTextDocument& controller);
    static QString _plainOf(const QString& delta);
    void _flush();
    bool _persist();
    bool _save();
    QCoro::Task<> _saveNow();
    void _markDirty();
    void _reloadFromDoc();
    void _setView(const QString& value);
    QCoro::Task<> _flipTo(QString value);
    void _toggleFull();
    void _hideKeyboard();
    void _snack(const QString& text, int ms = 1500);
    QCoro::Task<> _renameDialog();
    // Renames at once, as the dialog's yes does.
    void _renameTo(const QString& answer);
    QCoro::Task<> _deleteDoc();
    QCoro::Task<> _share();
    QCoro::Task<> _leave();
    void _copy();

    // Panes and toolbar.
    void _buildPanes();
    // The source and translation panes of the dual view scroll together.
    void _wireDualSync();
    QWidget* _recPanel();
    void _wireRecSync(QAbstractScrollArea* before, QAbstractScrollArea* after, QObject* owner);
    void _showRec();
    void _setRecHeight(std::optional<double> value);
    void _styleRecMaximise();
    void _styleCards();
    void _deskToolbar();
    void _selectionMenu(AgendaPaneEdit* edit, const QPoint& globalPos);
    // B, I, U or S over the active selection.
    void _toggleInline(const char* key);

    // Inserts.
    void _insertText(const QString& text);
    void _insertStyled(const QString& prefix, const QString& text, const QString& color = kDecisionColor,
                       const QStringList& tags = {});
    void _normDecision(DeltaDocument* controller, int position, int added);
    void _wrapQuote();
    QCoro::Task<> _insertGalleryImage();
    void _insertImageFile(const QString& path);
    QCoro::Task<> _openSnippetSheet();
    QCoro::Task<> _addSnippetDialog();
    QCoro::Task<> _openRefDrawer();
    QWidget* _refDrawer();
    void _insertRef(const RefCard& card);
    bool styling() const { return _styling; }

    // AI actions: translations into the translation side, proofreading of the source side, with
    // one undo point.
    static inline const QString kOtherLangKey = QStringLiteral("wqm_memo_other_lang");
    QCoro::Task<> _runAi(QString action);
    QCoro::Task<> _undoAi();
    QCoro::Task<> _pickOtherLang();
    static const GreenLang& _greenOf(const QString& code);
    static QString _detectLang(const QString& text);
    bool _enUi() const;
    QString _uiToLabel() const;
    QString _uiProofLabel() const;
    // The "EI" menu as it would open now; the caller owns it.
    QMenu* _aiMenu();
    QString otherLang() const { return _otherLang; }
    QString lastTranslateAction() const { return _lastTranslateAction; }
    // (translation side, source side) before the last applied AI action.
    std::optional<std::pair<QString, QString>> aiUndo() const { return _aiUndo; }
    // The progress dialog while a run waits.
    ModalOverlay* aiProgress() const;

  Q_SIGNALS:
    // A write of the document has ended.
    void saveEnded(bool ok);
    // A flip has ended, with the view it went to.
    void flipEnded();
    // Decision styling was taken off what was typed.
    void normalized();
    // An AI run ended: applied, failed, or its late answer after a cancel written or dropped.
    void aiEnded(const QString& action, bool applied);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    DeltaDocument* _qa() const { return _dual && _transActive && _qTrans ? _qTrans : _qMain; }
    void _buildFrame();
    void _retranslate();
    void _styleChips();
    void _bindFindBar();
    bool _edgeDrag(QEvent* e);
    void _runFlipHalf(double from, double to, QEasingCurve curve);
    void _setFlipValue(double v);
    QTextEdit* _editOf(const DeltaDocument* controller) const;
    int _insertionPoint(const QTextCursor& c) const;

    AgendaDoc _doc;
    DeltaDocument* _qMain = nullptr;
    DeltaDocument* _qTrans = nullptr;
    QString _viewLang = QStringLiteral("ko");
    bool _dual = false;
    bool _transActive = false;
    bool _dirty = false;
    QTimer _saveTimer;
    bool _deleted = false;
    bool _full = false;
    bool _flipping = false;
    double _flipValue = 0;
    std::optional<QString> _savedUiLang;
    bool _loading = false;
    // Reference inserts and decision styling.
    QString _refLang = QStringLiteral("both");
    bool _styling = false;
    bool _normalizing = false;
    QTimer _stylingTimer;

    QWidget* _content = nullptr;
    AgendaFlipCover* _cover = nullptr;
    QWidget* _topBar = nullptr;
    QFrame* _topDivider = nullptr;
    QToolButton* _backButton = nullptr;
    QToolButton* _titleButton = nullptr;
    RefTrayChip* _trayChip = nullptr;
    QToolButton* _homeButton = nullptr;
    QList<QToolButton*> _chips;
    QWidget* _actions = nullptr;
    QList<QToolButton*> _actionButtons;
    QWidget* _toolbarBox = nullptr;
    // Made once per editor, so its state outlives every retranslation.
    MinutesBar* _minutesKey = nullptr;
    QVBoxLayout* _findSlot = nullptr;
    WritingFindBar* _findBar = nullptr;
    QWidget* _panes = nullptr;
    AgendaEditCard* _cardMain = nullptr;
    AgendaEditCard* _cardTrans = nullptr;
    QFrame* _paneDivider = nullptr;
    AgendaScrollLink* _dualLink = nullptr;
    std::optional<QString> _recBefore;
    std::optional<QString> _recAfter;
    QString _recKind;
    std::optional<double> _recHeight;
    QVBoxLayout* _recSlot = nullptr;
    QWidget* _recShown = nullptr;
    QPointer<WqmSelectionToolbar> _selectionToolbar;
    QMetaObject::Connection _localeSubscription;
    // A press within the right edge's strip, where a drag to the left opens the drawer.
    std::optional<QPoint> _edgePress;
    // The running half of a flip, stopped first when the screen goes; set once it is going.
    QPointer<QVariantAnimation> _flipRun;
    bool _closing = false;
    // AI actions.
    QString _lastTranslateAction = QStringLiteral("toEn");
    QString _otherLang = QStringLiteral("ja");
    std::optional<std::pair<QString, QString>> _aiUndo;
    QPointer<ModalOverlay> _aiProgress;
    QToolButton* _aiButton = nullptr;
    QToolButton* _moreButton = nullptr;
    void _openAiMenu();
    void _aiSnack(const QString& text, int ms, std::optional<QString> undoLabel = std::nullopt);
};

} // namespace zelvora
