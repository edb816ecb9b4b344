#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace zelvora {

// The about and licences page: what the application is, where its texts, photographs, maps and
// fonts come from, how it treats the user's data, and a button to the open-source licences.
// The privacy section follows the sync network mode it is given: while sync also goes through
// the cloud relay it says so instead of promising that data stays on the device.
class AboutLicenseScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr char kIconAsset[] = "assets/icons/zelvora.svg";
    static constexpr int kIconSize = 56;

    explicit AboutLicenseScreen(const QString& netMode = QStringLiteral("local"), QWidget* parent = nullptr);

    // The privacy paragraph for a sync network mode, in the UI language.
    static QString privacyText(const QString& netMode);

    QString titleText() const;
    // Headings and paragraphs of the six sections, in order.
    QStringList headings() const { return _headings; }
    QStringList paragraphs() const { return _paragraphs; }
    QLabel* iconBox() const { return _icon; }
    bool iconLoaded() const { return _iconLoaded; }
    QPushButton* licencesButton() const { return _licences; }
    QToolButton* backButton() const { return _back; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _openLicences();

    QLabel* _title = nullptr;
    QLabel* _icon = nullptr;
    bool _iconLoaded = false;
    QToolButton* _back = nullptr;
    QPushButton* _licences = nullptr;
    QStringList _headings;
    QStringList _paragraphs;
};

} // namespace zelvora
