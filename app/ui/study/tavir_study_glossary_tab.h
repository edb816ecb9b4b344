#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class QWidget;

namespace zelvora {

class TavirStudyPage;

// One line of a domain glossary box: a term and its rendering (empty for a heading).
struct StudyGlossaryEntry {
    QString term;
    QString rendering;
    bool operator==(const StudyGlossaryEntry&) const = default;
};

// Tabs 0 and 2: a domain glossary box shown read-only, searched and exported as text.
class StudyGlossaryTab {
  public:
    static inline const QString kGlossaryBase = QStringLiteral("Tavir_Glossary");
    static inline const QString kTranslitBase = QStringLiteral("Tavir Transliterlation");

    // The box the base name stands for in the UI language `lang`.
    static QString _domainBoxName(const QString& base, const QString& lang);
    static QList<StudyGlossaryEntry> _parse(const QString& text);
    static QList<StudyGlossaryEntry> _filter(const QList<StudyGlossaryEntry>& entries, const QString& query);
    // Every entry as "term<TAB>rendering", one a line, no line break after the last.
    static QString _exportContent(const QList<StudyGlossaryEntry>& entries);
    // The tab's screen for the resolved box name; it reads the box again on every search.
    static QWidget* _domainGlossaryView(TavirStudyPage* page, const QString& boxName);
};

// The shown entries of a box, two columns, nothing editable.
class StudyGlossaryModel final : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(QList<StudyGlossaryEntry> entries);
    const QList<StudyGlossaryEntry>& entries() const { return _entries; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QList<StudyGlossaryEntry> _entries;
};

} // namespace zelvora
