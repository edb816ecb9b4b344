#pragma once

#include "services/ai/green_lang.h"
#include "services/pdf/pdf_layout_map_service.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zelvora {

class PdfFormatBlockPane;
class PdfFormatTray;
class FormatImagePane;
struct FormatViewerDoc;
struct PdfRenderCancel;

// One PDF side by side with its layout map: the page image on the left, the page rebuilt from its
// text blocks on the right. From here the user picks and tunes the target language, runs the
// translation job for a page or the whole file, opens a block in the tray, sends text to the memo
// lists and exports. The job outlives the page; a page opened later for the same file joins it.
class PdfFormatViewerPage : public QWidget {
    Q_OBJECT
  public:
    PdfFormatViewerPage(const QString& path, const QString& title, QWidget* parent = nullptr);
    ~PdfFormatViewerPage() override;

    QString path() const { return _path; }
    QString title() const { return _title; }

    // ---- state
    PdfLayoutMap _map;
    int _page = 0;
    QImage _pageImage;
    int _imagePage = -1;
    bool _loading = true;
    bool _rendering = false;
    // The render under way, ended when its page is left or the screen goes.
    std::shared_ptr<PdfRenderCancel> _renderCancel;
    QString _status;
    bool _glossary = true;
    bool _showOriginal = false;
    const GreenLang* _tgt = nullptr;
    // Page and index of the block in the tray; none while the tray is closed.
    std::optional<std::pair<int, int>> _trayBlock;
    int _trayPara = -1;
    bool _exporting = false;
    double _textScale = 1.0;
    double _scaleAtStart = 1.0;
    QString _selectedText;
    // The document's page count; 0 while it is not open.
    int _pageCount = 0;
    // Renders started, for tests of the catch-up rule.
    int _renders = 0;

    // ---- loading, rendering, paging
    QCoro::Task<> _init();
    QCoro::Task<> _renderPage();
    void _go(int delta);
    void _showPage(int page);
    QCoro::Task<> _jumpToPageDialog();
    // Parses the dialog's field and goes there; false when the text is no number.
    bool _goToTyped(const QString& typed);
    void _onJob();
    void _rebuild();
    void setTextScale(double scale);
    void _pinchStarted();
    void _pinchScaled(double factor);

    // ---- translation controls
    static const GreenLang& _findLang(const QString& code);
    // All catalogue languages, the UI language first, the rest by English name.
    static QList<const GreenLang*> languageList();
    std::optional<QString> _mapDominantTrLang() const;
    void _adoptMapLang();
    void _setTarget(const GreenLang* lang);
    // True for the main button, false for cancel, none when dismissed otherwise.
    QCoro::Task<std::optional<bool>> _showTuneDialog(bool confirmRun = false);
    QCoro::Task<> _translatePage();
    QCoro::Task<> _translateRange(int first, int last);
    QCoro::Task<> _translateAll();
    struct Estimate {
        QString text;
        qint64 chars = 0;
        qint64 cells = 0;
    };
    static Estimate _estimate(const PdfLayoutJson& map);

    // ---- tray and memos
    QCoro::Task<> _openTray(int page, int index);
    QCoro::Task<> _ensureParas();
    const PdfLayoutJson* trayBlock() const;
    QString memoSource() const;
    QCoro::Task<> _memo(int list, QString text);

    // ---- exports
    QCoro::Task<> _exportPdf();
    QCoro::Task<> _compareExport();
    // The labelled, kept blocks of the pages `first`..`last`: "§" page "-" number.
    struct LabelledBlock {
        QString label;
        const PdfLayoutJson* block = nullptr;
    };
    static QList<LabelledBlock> _labelledBlocks(const PdfLayoutJson& map, int first, int last);

    // ---- widgets, for tests
    PdfFormatBlockPane* blockPane() const { return _blocks; }
    PdfFormatTray* tray() const { return _tray; }
    QToolButton* languageChip() const { return _chip; }
    QLabel* progressLabel() const { return _progress; }
    QMenu* optionsMenu() const { return _options; }
    QWidget* body() const;

  signals:
    // After every state change that the screen shows.
    void rebuilt();
    void rendered(int page);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _back();
    void _buildBar();
    void _buildBody();
    void _fillLanguageMenu(QMenu* menu);

    QString _path;
    QString _title;
    std::shared_ptr<FormatViewerDoc> _doc;

    QWidget* _bar = nullptr;
    QToolButton* _chip = nullptr;
    QLabel* _progress = nullptr;
    QToolButton* _stop = nullptr;
    QPushButton* _translateBtn = nullptr;
    QToolButton* _tuneBtn = nullptr;
    QPushButton* _translateAllBtn = nullptr;
    QToolButton* _scaleBtn = nullptr;
    QLabel* _exportStatus = nullptr;
    QToolButton* _exportBtn = nullptr;
    QToolButton* _optionsBtn = nullptr;
    QMenu* _options = nullptr;
    QToolButton* _indicator = nullptr;
    QStackedWidget* _stack = nullptr;
    QLabel* _loadingText = nullptr;
    QLabel* _errorText = nullptr;
    FormatImagePane* _image = nullptr;
    PdfFormatBlockPane* _blocks = nullptr;
    QWidget* _trayDivider = nullptr;
    PdfFormatTray* _tray = nullptr;
};

} // namespace zelvora
