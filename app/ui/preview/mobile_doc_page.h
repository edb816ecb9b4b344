#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QToolButton;

namespace zelvora {

class MobileDocumentPreview;
class WqmImmersiveScaffold;

// The small page icons the document page and the photo pager draw themselves: "share", "tune",
// "arrow_back" and "broken_image"; another name gives an empty icon.
QIcon docPageIcon(const QString& name, const QColor& color, int px);

// A flat bar button showing `icon` of docPageIcon, `tip` as its tooltip and accessible name.
QToolButton* docPageButton(QWidget* bar, const QString& objectName, const QString& icon, const QString& tip,
                           const QColor& color, int px);

// Closes `page` when it is the top page of its navigator; false when no navigator holds it so.
bool docPagePop(QWidget* page);

// A file that is neither a picture nor a PDF, full screen: its preview inside the auto-hiding
// reading frame, a viewer-settings button for the formats the viewer preferences change, and a
// share button. Back and Esc close it.
class MobileDocPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kActionIconPx = 21;

    MobileDocPage(const QString& path, const QString& title, QWidget* parent = nullptr);

    // Whether the page offers the viewer settings for `path`: the formats shown as reflowed text.
    static bool _hasViewerPrefs(const QString& path);

    QString path() const { return _path; }
    QString title() const { return _title; }
    WqmImmersiveScaffold* scaffold() const { return _scaffold; }
    MobileDocumentPreview* preview() const { return _preview; }
    // Null when the file's format has no viewer settings.
    QToolButton* settingsButton() const { return _settings; }
    QToolButton* shareButton() const { return _share; }
    QToolButton* backButton() const { return _back; }

  Q_SIGNALS:
    // Back or Esc on a page that no navigator holds: its holder takes it away.
    void backRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QList<QWidget*> _actions(QWidget* bar);
    QToolButton* _barButton(QWidget* bar, const QString& objectName, const QString& icon, const QString& tip);
    void _shareFrom(QWidget* anchor);
    void _applyLook();
    void _goBack();

    QString _path;
    QString _title;
    WqmImmersiveScaffold* _scaffold = nullptr;
    MobileDocumentPreview* _preview = nullptr;
    QToolButton* _settings = nullptr;
    QToolButton* _share = nullptr;
    QToolButton* _back = nullptr;
};

} // namespace zelvora
