#pragma once

#include "models/mail_template.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextCharFormat>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// --- pieces the template screens share ---

// Runs a store call of a template screen; a failure shows `failureKey`, ": " and the error where
// the user is, and gives false.
bool mtplStoreCall(const QWidget* where, const char* failureKey, const std::function<void()>& call);
// Takes every widget and nested layout out of a layout that a screen fills again.
void mtplClearLayout(QLayout* layout);

// The icon of a built-in folder's icon name; any other name gives the plain folder.
QIcon mtplFolderIcon(const QString& iconName);
// The code of the UI language ("ko" for any code the shell does not know).
QString _uiLang();
// The trimmed, non-empty name the user entered, or none when the prompt was cancelled.
QCoro::Task<std::optional<QString>> mtplPromptName(QWidget* context, QString title, QString initial = {});
// True only when the user confirmed (Enter or the confirm button).
// `cancelLabel` names the other answer where it is not a plain "commonCancel".
QCoro::Task<bool> _confirm(QWidget* context, QString message, QString confirmLabel, bool danger = false,
                           QString cancelLabel = {});

struct MtplBadge {
    QString text;
    QColor color;
};
// Zero or one badge: edited built-in, or the user's own.
QList<MtplBadge> _badgesFor(const MailTemplate& t);
QLabel* _tagBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);
QLabel* _langBadge(const QString& lang, QWidget* parent = nullptr);

// A labelled drop-down of (value, label) entries; `onChange` gets the chosen value.
QWidget* _dropdown(const QList<QPair<QString, QString>>& entries, const QString& label,
                   const std::function<void(const QString&)>& onChange, const std::optional<QString>& value,
                   QWidget* parent = nullptr);

// The modal template editor: completes with the saved template, or none when cancelled.
QCoro::Task<std::optional<MailTemplate>> showMailTemplateEditor(QWidget* context, std::optional<MailTemplate> existing = {},
                                                                std::optional<QString> folderId = {},
                                                                std::optional<QString> lang = {});

// One run of a text: plain (it takes the surrounding style) or a placeholder in the given style
// with the placeholder highlight.
struct MtplSpan {
    QString text;
    bool placeholder = false;
    QTextCharFormat format;
};
QList<MtplSpan> mtplSpans(const QString& text, const QTextCharFormat& style = {});
// The runs as rich text for a label, every run escaped.
QString mtplSpansHtml(const QList<MtplSpan>& spans);
// The localised label of a placeholder key.
QString mtplPlaceholderLabel(const QString& key);

// The template the user picked for the mail being written, or none when the picker was closed
// without a choice or the calling screen went away while the store loaded.
QCoro::Task<std::optional<MailTemplate>> showMailTemplatePicker(QWidget* context);
// The picker starts from the filters of the last pick of the process; tests start without them.
void mtplForgetLastPickForTests();

// --- the selected template ---

class MailTemplatePreviewPane : public QWidget {
    Q_OBJECT
  public:
    MailTemplatePreviewPane(std::optional<MailTemplate> shown, std::function<void(const MailTemplate&)> onUse,
                            std::function<void(const std::optional<MailTemplate>&)> onChanged, std::function<void()> onBack = {},
                            QWidget* parent = nullptr);
    QPlainTextEdit* bodyView() const { return _bodyView; }

    QCoro::Task<> _edit();
    QCoro::Task<> _duplicate();
    QCoro::Task<> _delete();
    QCoro::Task<> _reset();

  private:
    void _rebuild();
    std::optional<MailTemplate> _current() const;

    std::optional<MailTemplate> _template;
    std::function<void(const MailTemplate&)> _onUse;
    std::function<void(const std::optional<MailTemplate>&)> _onChanged;
    std::function<void()> _onBack;
    QWidget* _content = nullptr;
    QPlainTextEdit* _bodyView = nullptr;
};

// --- the template folders of the folder tree ---

class MailTemplateFolderSection : public QWidget {
    Q_OBJECT
  public:
    MailTemplateFolderSection(std::optional<QString> selectedFolderId, std::function<void(const QString&)> onSelectFolder,
                              std::function<void()> onSelectedFolderRemoved, QWidget* parent = nullptr);

    void setSelectedFolderId(const std::optional<QString>& id);
    bool collapsed() const { return _collapsed; }
    // The process-wide memo of the collapsed state; tests start each case without one.
    static void forgetCollapsedMemoForTests() { _collapsedMemo.reset(); }

    void _toggle();
    QCoro::Task<> _addFolder();
    QCoro::Task<> _restoreAll();
    QCoro::Task<> _folderMenu(QString folderId);

  private:
    void _rebuild();
    QWidget* _tile(const MailTemplateFolder& folder);

    static inline std::optional<bool> _collapsedMemo;

    std::optional<QString> _selectedFolderId;
    std::function<void(const QString&)> _onSelectFolder;
    std::function<void()> _onSelectedFolderRemoved;
    bool _collapsed = false;
    QToolButton* _chevron = nullptr;
    QToolButton* _more = nullptr;
    QAction* _restoreAction = nullptr;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
};

// --- a folder's templates ---

class MtplListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(QList<MailTemplate> rows);
    const MailTemplate& at(int row) const { return _rows.at(row); }

  private:
    QList<MailTemplate> _rows;
};

// Paints a template row: language badge, name with its badge, subject in display form, and the
// insert button while a compose is open.
class MtplRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::optional<QString> selectedId;
    bool withInsert = false;
    bool withBadges = true;
    std::function<void(const MailTemplate&)> onTap;
    std::function<void(const MailTemplate&)> onInsertTap;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The painted insert button says what it does.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static QRect insertButtonRect(const QRect& row);
};

class MailTemplateListPane : public QWidget {
    Q_OBJECT
  public:
    using InsertCallback = std::function<QCoro::Task<>(MailTemplate)>;
    MailTemplateListPane(QString folderId, std::optional<QString> selectedTemplateId,
                         std::function<void(const MailTemplate&)> onSelect, InsertCallback onInsert = {},
                         QWidget* parent = nullptr);

    void setSelectedTemplateId(const std::optional<QString>& id);
    QListView* listView() const { return _list; }
    MtplListModel* model() const { return _model; }
    static const std::optional<QString>& langFilter() { return _langFilter; }
    static void setLangFilterForTests(std::optional<QString> lang) { _langFilter = std::move(lang); }

    QCoro::Task<> _new();

  private:
    void _rebuild();
    void _refreshList();

    static inline std::optional<QString> _langFilter;

    QString _folderId;
    std::optional<QString> _selectedTemplateId;
    std::function<void(const MailTemplate&)> _onSelect;
    InsertCallback _onInsert;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _count = nullptr;
    QToolButton* _newButton = nullptr;
    QLineEdit* _search = nullptr;
    QList<QPushButton*> _chips;
    QStackedWidget* _body = nullptr;
    QLabel* _emptyText = nullptr;
    QListView* _list = nullptr;
    MtplListModel* _model = nullptr;
    MtplRowDelegate* _delegate = nullptr;
};

} // namespace zelvora
