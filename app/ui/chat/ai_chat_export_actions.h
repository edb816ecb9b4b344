#pragma once

#include "services/chat/ai_chat_service.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QBoxLayout;
class QMenu;
class QToolButton;

namespace zelvora {

class ChatTranscript;
class PdfPreviewDialog;

// "ai-chat-" and the message's local time to the second, with "-" for ":".
QString messageBaseFileName(const AiChatMessage& message);

// The chat page's exports: the toolbar's menu for one or all chats, and the menu beside every
// answer (text, PDF preview, DOCX, mail, share). Holds no export state of its own.
class AiChatExportActions : public QObject {
    Q_OBJECT
  public:
    // The export button goes into `slot`; answers' menus come from `transcript`.
    AiChatExportActions(QWidget* page, QBoxLayout* slot, ChatTranscript* transcript);

    QToolButton* exportButton() const { return _exportButton; }

    QToolButton* _buildExportMenu();
    QCoro::Task<> _onExport(QString choice);
    std::unique_ptr<QMenu> _buildMessageExportMenu(std::shared_ptr<AiChatMessage> message);
    QCoro::Task<> _handleExportAction(QString choice, std::shared_ptr<AiChatMessage> message);
    QCoro::Task<> _sendViaEmail(std::shared_ptr<AiChatMessage> message, QString base);

    // Tests watch the preview instead of a modal dialog; an empty function restores the dialog.
    using PreviewPresenter = std::function<QCoro::Task<>(PdfPreviewDialog* dialog)>;
    static void setPreviewPresenterForTests(PreviewPresenter presenter);

  private:
    void _onMessageMenu(int index, const QPoint& globalPos);
    void _report(const QString& text);

    QPointer<QWidget> _page;
    QToolButton* _exportButton = nullptr;
};

} // namespace zelvora
