#pragma once

#include "services/export/notes_export_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/rich_text/rich_text_delta.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;
class QStackedLayout;
class QTextEdit;
class QToolButton;

namespace zelvora {

class KoreanCorrectionPanel;
class MemoStripPanel;
class RefTrayChip;
class RefTrayPanel;
class WritingEditArea;
class WritingEditorCommands;
class WritingFindBar;
class WritingImageBar;

// The rich-text editor of one writings file: top bar, formatting toolbar, the memo column at its
// left and the tray panel at its right. Writes 1.5 s after the last change, never two writes at
// once, and never over a file it could not read unless the user changed the document.
class WritingEditorPanel : public QWidget {
    Q_OBJECT
  public:
    using OnClose = std::function<void()>;
    using OnRenamed = std::function<void(const QString& oldPath, const QString& newPath)>;

    static constexpr int kAutosaveMs = 1500;
    static constexpr int kGripWidth = 7;
    // The memo column never presses the editing area narrower than this; with less room it folds
    // to its strip.
    static constexpr int kEditLeastWidth = 210;

    WritingEditorPanel(QString path, OnClose onClose, OnRenamed onRenamed, QWidget* parent = nullptr);
    ~WritingEditorPanel() override;

    // Widths of the side panels in a body `width` wide.
    struct BodyWidths {
        bool trayShown = false;
        int trayWidth = 0;
        int memoMax = 0;
    };
    static BodyWidths bodyWidths(int width, double trayWidth, int cards);
    // `_trayWidth` after the grip moved `dx` sideways.
    static double draggedTrayWidth(double trayWidth, double dx);
    // A writings file's text into the document: a delta, or else the text as it is (always the
    // text for `plainText`, the text of an RTF file).
    static void readDocument(DeltaDocument& doc, const QString& text, bool plainText);

    // State as the user sees it.
    QString path() const { return _path; }
    QString title() const;
    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    bool isDirty() const { return _dirty; }
    double trayWidth() const { return _trayWidth; }
    int citeSeq() const { return _citeSeq; }
    bool isTyping() const { return _typing; }
    DeltaDocument* document() const { return _doc; }
    QTextEdit* editor() const { return _editor; }
    QPushButton* saveButton() const { return _saveButton; }
    QToolButton* closeButton() const { return _closeButton; }
    QToolButton* titleButton() const { return _titleButton; }
    QToolButton* imageButton() const { return _imageButton; }
    RefTrayChip* trayChip() const { return _chip; }
    QWidget* toolbar() const { return _toolbar; }
    MemoStripPanel* memoPanel() const { return _memo; }
    RefTrayPanel* trayPanel() const { return _tray; }
    QWidget* trayGrip() const { return _grip; }
    QWidget* editArea() const;
    WritingImageBar* imageBar() const { return _imageBar; }
    bool dropFrameShown() const;

    // The user's actions.
    QCoro::Task<bool> save();
    QCoro::Task<void> closeWithSave();
    // Asks for the new title in a dialog, then renames.
    QCoro::Task<void> renameTitle();
    QCoro::Task<void> renameTo(QString answer);
    void dragGrip(double dx);

    // Tray cards and plain texts into the document.
    QCoro::Task<void> typeIn(RefCard card, std::optional<QPoint> from);
    QCoro::Task<void> dumpAllCardsToEditor();
    void appendCitationToBody(const QString& text);
    void insertPlainText(const QString& text);
    // The animation over the editing area; completes when it has run, at once when it cannot play.
    QCoro::Task<void> playGemMorph(QString text, std::optional<QPoint> from, QColor colour);
    // A drop on the editing area: a tray card, a memo's text or image files.
    bool acceptDrop(const QMimeData* mime, QPoint globalAt);

    // Images.
    QCoro::Task<void> onImageDrop(QStringList files);
    QCoro::Task<void> importImageFile();
    std::optional<QString> copyToEditorImages(const QString& source) const;
    void insertImageEmbed(const QString& path);
    // The image embed the user works on, -1 for none.
    void selectImage(int position);
    int selectedImage() const;
    void persistImage(int position, std::optional<double> width, std::optional<QString> align);
    void moveImageLine(int position, int direction);
    void sizeImageStep(int position, double factor);
    void fitImage(int position);
    // A corner handle dragged by `dx` (already negated for the left handles); `done` writes it.
    void dragImageHandle(int position, double dx, bool done);
    // The shown width of the image embed at `position`.
    double shownImageWidth(int position) const;

    // Commands, find and replace, correction, import and export.
    WritingEditorCommands* commands() const { return _commands; }
    WritingFindBar* findBar() const { return _findBar; }
    KoreanCorrectionPanel* correctionPanel() const { return _kPanel; }
    bool findShown() const { return _showFind; }
    void setFindShown(bool shown);
    bool correctionShown() const { return _kPanelShown; }
    void setCorrectionShown(bool shown);
    // Runs the correction when its panel is hidden, hides it when shown.
    void toggleCorrection();
    QToolButton* findButton() const { return _findButton; }
    QToolButton* correctionButton() const { return _kButton; }
    QToolButton* importButton() const { return _importButton; }
    QToolButton* exportButton() const { return _exportButton; }
    QCoro::Task<void> importExternalFile();
    QCoro::Task<void> exportEditor(NoteExportFormat format, bool printIt = false);
    QCoro::Task<void> showDoneDialog(QString message);
    // The writing's plain text with one character per image and its final line break.
    QString plainText() const;

    // How long type-in animations take; tests shorten it.
    static void setAnimationScaleForTests(double scale);

  Q_SIGNALS:
    // A write of this panel has ended, written or not.
    void writeEnded();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QCoro::Task<void> _load();
    void _markDirty();
    QCoro::Task<void> _settle();
    void _startWrite(const QString& target, const QString& text);
    void _buildReady();
    void _buildToolbar(QHBoxLayout* row);
    void _relayoutBody();
    void _onTrayChanged();
    void _onInsertRequest();
    void _refreshSaveButton();
    void _showRenameFailed(const QString& why);
    void _afterWrite(bool ok, quint64 startedAt, const QString& writtenPath);
    std::optional<ImageEmbedData> _imageAt(int position) const;
    void _replaceEmbed(int position, const ImageEmbedData& data, int at);
    void _placeImageBar();
    int _insertionPoint() const;
    void _insertAtEnd(const QString& text);
    void _toast(const QString& message);
    void _buildFileCommands(QHBoxLayout* row, QWidget* parent);

    QString _path;
    OnClose _onClose;
    OnRenamed _onRenamed;
    DeltaDocument* _doc = nullptr;
    bool _loading = true;
    bool _saving = false;
    bool _dirty = false;
    // A read that failed, or an RTF file: nothing is written until the user changes the document.
    bool _readFailed = false;
    bool _fromRtf = false;
    bool _userChanged = false;
    quint64 _changes = 0;
    bool _settingUp = false;
    QTimer _saveTimer;
    QFuture<bool> _inflight;
    double _trayWidth = 250;
    int _citeSeq = 0;
    bool _typing = false;
    QMetaObject::Connection _insertSubscription;
    QMetaObject::Connection _traySubscription;

    QStackedLayout* _stack = nullptr;
    QWidget* _ready = nullptr;
    QPushButton* _saveButton = nullptr;
    QToolButton* _closeButton = nullptr;
    QToolButton* _titleButton = nullptr;
    QToolButton* _imageButton = nullptr;
    RefTrayChip* _chip = nullptr;
    QWidget* _toolbar = nullptr;
    QWidget* _body = nullptr;
    MemoStripPanel* _memo = nullptr;
    QWidget* _memoDivider = nullptr;
    WritingEditArea* _area = nullptr;
    QTextEdit* _editor = nullptr;
    QWidget* _grip = nullptr;
    RefTrayPanel* _tray = nullptr;
    WritingImageBar* _imageBar = nullptr;
    bool _hasCaret = false;
    bool _ownEdit = false;
    int _handleCorner = -1;
    double _handleLastX = 0;
    int _gripStartX = 0;
    double _gripStartWidth = 0;
    WritingEditorCommands* _commands = nullptr;
    WritingFindBar* _findBar = nullptr;
    KoreanCorrectionPanel* _kPanel = nullptr;
    bool _showFind = false;
    bool _kPanelShown = false;
    QToolButton* _findButton = nullptr;
    QToolButton* _kButton = nullptr;
    QToolButton* _importButton = nullptr;
    QToolButton* _exportButton = nullptr;
};

} // namespace zelvora
