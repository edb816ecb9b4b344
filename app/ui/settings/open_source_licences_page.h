#pragma once

#include "ui/common/licence_registry.h"

#include <QList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

namespace zelvora {

// The list of the open-source licences of what the application contains: the libraries it is
// built with (listed in "assets/licenses/libraries.json", each with its licence file) and the
// entries of the licence registry. Choosing a package shows its licence text.
class OpenSourceLicencesPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr char kLibraryList[] = "assets/licenses/libraries.json";

    explicit OpenSourceLicencesPage(const QString& applicationName, QWidget* parent = nullptr);

    // The bundled libraries' entries; a library whose licence file is missing is still named.
    static QList<LicenceEntry> libraryEntries();
    // Every entry the page lists: the libraries, then the registry's.
    static QList<LicenceEntry> allEntries();

    QListWidget* packageList() const { return _list; }
    QPlainTextEdit* licenceText() const { return _text; }
    QToolButton* backButton() const { return _back; }
    void showEntry(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<LicenceEntry> _entries;
    QListWidget* _list = nullptr;
    QPlainTextEdit* _text = nullptr;
    QToolButton* _back = nullptr;
};

} // namespace zelvora
