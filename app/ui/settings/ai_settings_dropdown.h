#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelvora {

// The translation options for one target language: the Korean polish boxes, the term glossaries
// and the tone styles of the pair, each switched straight in the settings store.
// The PDF format viewer's tune dialog (`PdfFormatTuneDialog`) shows it for the language it targets.
class AiSettingsDropdown : public QWidget {
    Q_OBJECT
  public:
    enum class Pass { translation, polish };

    // `anySource` also admits glossaries whose source language is not English.
    explicit AiSettingsDropdown(QString targetLang, bool anySource = false, QWidget* parent = nullptr);

    // The display label of a style glossary's concept in the interface language.
    static QString _styleLabel(const QString& styleName);
    // Lines that are not blank.
    static int _glossaryCount(const QString& text);

    // Rebuilds from the settings store.
    void rebuild();
    QWidget* content() const { return _content; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* _checkRow(const QString& label, int count, Pass pass, bool checked, std::function<void(bool)> onChange);
    QWidget* _switchRow(const QString& label, Pass pass, bool on, std::function<void(bool)> onChange);
    QWidget* _passTag(Pass pass);
    QWidget* _collapsibleLabel(const QString& label, bool expanded, std::function<void()> onTap);
    QStringList _pairGlossaries() const;

    QString _target;
    bool _anySource;
    QVBoxLayout* _body = nullptr;
    QPointer<QWidget> _content;
};

} // namespace zelvora
