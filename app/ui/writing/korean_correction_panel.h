#pragma once

#include "services/glossary/user_term_dict.h"
#include "services/writing/korean_correction_service.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QStackedLayout;
class QTextEdit;
class QToolButton;

namespace zelvora {

// The hits of the last correction run, one row each.
class CorrectionHitModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_hits.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setHits(const QList<CorrectionHit>& hits);
    const QList<CorrectionHit>& hits() const { return _hits; }

  private:
    QList<CorrectionHit> _hits;
};

// The correction side panel of the writing editor: scans the writing for a correction list and
// converts, keeps or jumps to each hit. Its choices live as long as the panel.
class KoreanCorrectionPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGrip = 8;
    // The shown width for the preferred one in a row `available` wide.
    static int shownWidth(double preferred, int available);
    // The dimmed line after a hit's category: the count from two places on, then the note.
    static QString detailLine(const CorrectionHit& hit);
    // The preferred width after the grip moved `dx` sideways.
    static double draggedWidth(double preferred, double dx);

    KoreanCorrectionPanel(QTextEdit* editor, std::function<void(const QString&)> toast, QWidget* parent = nullptr);

    // Loads the list when needed, recounts and shows the panel (through `onShow`).
    void run();
    void loadTermDicts();
    void applyHit(const CorrectionHit& hit);
    void keepHit(const CorrectionHit& hit);
    void selectHit(const CorrectionHit& hit);
    QCoro::Task<void> addTermDict();
    QCoro::Task<void> deleteTermDict();
    // The source selector's value: "rewrite", "term:<id>" or "__new__".
    void chooseSource(const QString& value);
    void chooseLanguage(const QString& code);

    std::function<void()> onShow;
    std::function<void()> onClose;
    std::function<void()> onWidthChanged;

    const QList<CorrectionHit>& hits() const { return _hits; }
    bool checked() const { return _checked; }
    QString language() const;
    QString source() const { return _source; }
    QString dictId() const { return _dictId; }
    QList<UserTermDict> dicts() const { return _dicts; }
    double preferredWidth() const { return _width; }
    void dragGrip(double dx);
    QComboBox* sourceSelector() const { return _sourceBox; }
    QComboBox* languageSelector() const { return _langBox; }
    QListView* hitList() const { return _list; }
    QLabel* hintLabel() const { return _hint; }
    QToolButton* deleteButton() const { return _deleteButton; }
    QLabel* countLabel() const { return _count; }
    // The row's hit areas, in the list's coordinates: the texts, convert and keep.
    QRect convertRect(int row) const;
    QRect keepRect(int row) const;
    QRect textRect(int row) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _refreshSelectors();
    void _refreshList();
    QString _plain() const;

    QPointer<QTextEdit> _editor;
    std::function<void(const QString&)> _toast;
    double _width = 360;
    bool _checked = false;
    QList<CorrectionHit> _hits;
    std::optional<QList<RewriteEntry>> _entries;
    QString _entriesLang, _entriesSource, _entriesDict;
    QSet<QString> _kept;
    std::optional<QString> _lang;
    QString _source = KoreanCorrectionService::sourceRewrite();
    QString _dictId = QStringLiteral("default");
    QList<UserTermDict> _dicts;
    bool _filling = false;
    int _gripStartX = 0;
    double _gripStartWidth = 0;

    QWidget* _grip = nullptr;
    QLabel* _count = nullptr;
    QComboBox* _sourceBox = nullptr;
    QToolButton* _deleteButton = nullptr;
    QComboBox* _langBox = nullptr;
    QStackedLayout* _listStack = nullptr;
    QListView* _list = nullptr;
    QLabel* _hint = nullptr;
    CorrectionHitModel* _model = nullptr;
};

} // namespace zelvora
