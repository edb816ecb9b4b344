#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// The lexicon editor for a role in the lexicon language, or an offer to create that database.
class LexiconEditorHost : public QWidget {
    Q_OBJECT
  public:
    LexiconEditorHost(QString role, std::optional<QString> initialGlossary, std::function<void()> onClose,
                      QWidget* parent = nullptr);
    ~LexiconEditorHost() override;
    // The library's lexicon row: "음차" in the name opens the transliteration role.
    static void open(QWidget* from, const QString& lexiconName);
    QWidget* current() const { return _current; }

  private:
    void _rebuild();

    QString _role;
    std::optional<QString> _initialGlossary;
    std::function<void()> _onClose;
    QVBoxLayout* _layout = nullptr;
    QWidget* _current = nullptr;
    QString _shownPath;
};

} // namespace zelvora
