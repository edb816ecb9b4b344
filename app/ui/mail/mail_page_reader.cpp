/*
 * Fills the reader pane with the inline compose form, a template preview, or the current message
 * with its header, translation tools, attachments and body. _refreshReader condenses the page
 * state in _s into a text key and replaces the pane's one child only when that key differs from
 * the last. The content builders only read that state and return a widget; placing it in the
 * column and retiring the old one is left to _refreshReader. In the narrow layout the body view
 * reports scrolling to _onReadScroll, which hides the header block and fades the bar's subject.
 * _buildReaderPane has to run first, since the column is used without a null test.
 */
#include "ui/mail/mail_page.h"
#include "ui/mail/mail_page_parts.h"

#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_account_colors.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/cascade_chip.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_view_translation.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

void MailPage::_buildReaderPane() {
    _readerPane = new QWidget(_panes);
    _readerPane->setObjectName(QStringLiteral("mail-reader-pane"));
    _readerColumn = new QVBoxLayout(_readerPane);
    _readerColumn->setContentsMargins(0, 0, 0, 0);
    _readerColumn->setSpacing(0);
}

void MailPage::_onReadScroll(double offset) {
    // Two thresholds keep small movements from flipping the header back and forth: between 4 and
    // 24 the last state stands. Offsets 0, 20, 30, 10, 3 give false, false, true, true, false.
    const bool next = offset > 24 ? true : offset <= 4 ? false : _s._readScrolled;
    // Most offsets change nothing, and going on would restart the fade on each of them.
    if (next == _s._readScrolled) return;
    _s._readScrolled = next;
    // The body keeps its place: only the header block and the bar's subject change.
    if (_readerHeader) _readerHeader->setVisible(!(_s._narrow && _s._readScrolled));
    // The fade starts from the opacity of this moment, so a turn halfway, say at 0.4, goes on from
    // 0.4 instead of jumping to 0 or 1 first.
    _readingSubjectAnim->stop();
    _readingSubjectAnim->setStartValue(_readingSubjectFade->opacity());
    _readingSubjectAnim->setEndValue(_s._readScrolled ? 1.0 : 0.0);
    _readingSubjectAnim->start();
}

void MailPage::_refreshReader() {
    // The reader is made again only when what it shows changed: a new message gets a new body view.
    QString key;
    // These branches must keep the same order as the choice of builder below: compose before
    // template, template before message. Otherwise the key would describe other content than the
    // pane shows. With none of the three the key stays empty, which stands for the select hint.
    if (_s._inlineCompose) {
        // Only the sequence number counts, so refreshes while the user types leave the form and
        // its text alone; a new _composeSeq makes a new form.
        key = QStringLiteral("mlay-compose-") + QString::number(_s._composeSeq);
    } else if (_s._templateFolderId) {
        // The template's text is part of the key, so an edit under the same id still renews the
        // preview.
        key = QStringLiteral("mtpl|") + (_s._template ? _s._template->id + u'|' + _s._template->name + u'|' +
                                                            _s._template->subject + u'|' + _s._template->body
                                                      : QString());
    } else if (_s._current) {
        // When a body arrives, _bodyLoading goes from 1 to 0 and has_value from 0 to 1, so the key
        // changes and the pane is rebuilt. The header counts by address: another object with equal
        // content also rebuilds. The translation enters as hash and length to keep the key short.
        // _readScrolled is left out on purpose of the key's role: a rebuild on scrolling would
        // replace the body view being scrolled.
        key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                  .arg(_s._vtrBusy)
                  .arg(_s._vtrText ? QString::number(qHash(*_s._vtrText)) + u'|' + QString::number(_s._vtrText->size()) : QString())
                  .arg(_s._narrow)
                  .arg(quintptr(_s._current.get()))
                  .arg(_s._bodyLoading)
                  .arg(_s._bodyError.value_or(QString()))
                  .arg(_s._currentBody.has_value())
                  .arg(quintptr(_s._currentBody ? &*_s._currentBody : nullptr));
    }
    // The key can be empty, so equality alone does not prove that anything is on screen; without
    // the _readerShown test the first hint might never be built.
    if (_readerShown && key == _shownReaderKey) return;
    _shownReaderKey = key;
    if (_readerShown) {
        _readerColumn->removeWidget(_readerShown);
        // Deletion waits for the event loop, because this refresh may have been started by a
        // signal from inside the old widget. Hiding it takes it off the screen until then.
        _readerShown->deleteLater();
        _readerShown->hide();
    }
    _readerShown = _s._inlineCompose     ? _composeContent()
                   : _s._templateFolderId ? _templatePreviewContent(false)
                                          : _readerContent();
    _readerColumn->addWidget(_readerShown, 1);
    // A child added to a parent that is already visible starts out hidden.
    _readerShown->show();
}

// Needs _inlineCompose to be set, as it is dereferenced untested; _refreshReader calls this only
// in that case.
QWidget* MailPage::_composeContent() {
    const MailInlineCompose& request = *_s._inlineCompose;
    MailComposeOptions options;
    // The request names its mode as text. A name that matches none of the three leaves the default
    // mode of MailComposeOptions.
    for (ComposeMode m : {ComposeMode::create, ComposeMode::reply, ComposeMode::forward})
        if (composeModeName(m) == request.mode) options.mode = m;
    if (request.source) options.source = *request.source;
    options.sourceBody = request.sourceBody;
    options.draft = request.draft;
    options.initialTemplate = request.templ;
    options.inlinePane = true;
    options.handle = _composeHandle;
    QPointer<MailPage> self(this);
    // Captured by value, since _composeSeq may have moved on by the time the form closes. If form
    // 4 closes after request 5 began, 5 is compared with 4 and _afterComposeClosed runs instead of
    // _closeInline.
    const int seq = _s._composeSeq;
    // A form closing late never closes the pane of a newer request.
    options.onClose = [self, seq](bool sent) {
        if (!self) return;
        if (self->_s._composeSeq == seq) self->_closeInline(sent);
        else self->_afterComposeClosed(sent);
    };
    auto* compose = new MailComposeDialog(request.account, options, _readerPane);
    compose->setProperty("mailKey", QStringLiteral("mlay-compose-") + QString::number(_s._composeSeq));
    return compose;
}

// Builds from the top down and returns at the first state that ends the pane: no message, loading,
// error, no body, body. Loading is tested before the error, so an error still stored does not show
// while a load is running.
QWidget* MailPage::_readerContent() {
    auto* pane = new QWidget(_readerPane);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_s._current) {
        auto* hint = new QLabel(mpTr("mailSelectMessageHint"), pane);
        hint->setObjectName(QStringLiteral("mail-select-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        column->addWidget(hint);
        return pane;
    }
    const MailHeaderItem& h = *_s._current;
    {
        auto* header = new QWidget(pane);
        header->setObjectName(QStringLiteral("mail-reader-header"));
        auto* block = new QVBoxLayout(header);
        block->setContentsMargins(12, 10, 12, 8);
        auto* subject = new QLabel(h.s, header);
        subject->setObjectName(QStringLiteral("mail-reader-subject"));
        subject->setWordWrap(true);
        subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = subject->font();
        f.setBold(true);
        f.setPixelSize(16);
        subject->setFont(f);
        block->addWidget(subject);
        const QString sender = h.fn.isEmpty() ? h.fa : h.fn + QStringLiteral(" <") + h.fa + u'>';
        QString line = mpTr("mailFrom") + QStringLiteral(": ") + sender;
        if (h.d) line += QStringLiteral("   ") + h.d->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        auto* from = new QLabel(line, header);
        from->setObjectName(QStringLiteral("mail-reader-from"));
        from->setTextInteractionFlags(Qt::TextSelectableByMouse);
        from->setStyleSheet(QStringLiteral("color: #616161;"));
        block->addWidget(from);
        column->addWidget(header);
        column->addWidget(mpDivider(pane));
        // The pane can be rebuilt while scrolled, for example when a translation arrives.
        // _onReadScroll returns early while the state is unchanged, so the new header has to take
        // on the current state here.
        header->setVisible(!(_s._narrow && _s._readScrolled));
        _readerHeader = header;
    }
    if (_s._bodyLoading) {
        column->addWidget(mpBusyBar(pane, "mail-body-loading", QSize(120, 6)), 1, Qt::AlignCenter);
        return pane;
    }
    if (_s._bodyError) {
        QLabel* text = nullptr;
        QWidget* box = mpFailureBox(pane, "mail-body-error", style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                    mpTr("mailBodyError"), &text);
        text->setText(*_s._bodyError);
        text->setToolTip(*_s._bodyError);
        column->addWidget(box, 1);
        return pane;
    }
    // Neither loading, failed nor present: the stretch keeps the header at the top of an otherwise
    // blank pane.
    if (!_s._currentBody) {
        column->addStretch(1);
        return pane;
    }
    // makeLeading refers to this body rather than copying it, so it may run only while
    // _currentBody holds this value.
    const MailBody& body = *_s._currentBody;
    // Made in the body view's column: a tree moved in has its style sheets worked out again.
    const auto makeLeading = [this, &body](QWidget* parent) {
        // The list is in display order, top to bottom. Gaps are fixed-height widgets because the
        // list can hold nothing but widgets.
        QList<QWidget*> leading;
        // The translation's toolbar, then its box while there is one.
        leading << _vtr->_mailViewAiToolbar(mailReadable(body), parent);
        if (QWidget* box = _vtr->_translationBox(parent)) leading << box;
        if (!body.attachments.isEmpty()) {
            auto* strip = new QWidget(parent);
            strip->setObjectName(QStringLiteral("mail-attachments"));
            // Without this a plain child widget does not paint the Window colour set in its
            // palette.
            strip->setAutoFillBackground(true);
            QPalette pale = strip->palette();
            pale.setColor(QPalette::Window, QColor(0xFF, 0xFD, 0xE7));
            strip->setPalette(pale);
            auto* rows = new QVBoxLayout(strip);
            rows->setContentsMargins(8, 6, 8, 6);
            rows->setSpacing(2);
            auto* heading = new QLabel(QStringLiteral("\U0001F4CE ") + mpTr("mailAttachments"), strip);
            QFont hf = heading->font();
            hf.setBold(true);
            heading->setFont(hf);
            rows->addWidget(heading);
            for (const MailAttachmentInfo& a : body.attachments) {
                // The two importable kinds are tested before the plain row. A match gets its
                // import tile and skips the download row, and one matching both tests gets the
                // first tile.
                if (MailAttachmentImports::_isTminAttachment(a)) {
                    rows->addWidget(_imports->_tminImportTile(a, strip));
                    continue;
                }
                if (MailAttachmentImports::_isPackAttachment(a)) {
                    rows->addWidget(_imports->_packImportTile(a, strip));
                    continue;
                }
                // A plain attachment is saved by a tap on its row.
                const QString size = MailAttachmentImports::_sizeText(a.size);
                // Both values go into a single arg call, so a file name that itself contains %2 is
                // not substituted again.
                auto* row = new QPushButton(size.isEmpty() ? a.name : QStringLiteral("%1   %2").arg(a.name, size), strip);
                row->setObjectName(QStringLiteral("mail-attachment-row"));
                row->setFlat(true);
                row->setCursor(Qt::PointingHandCursor);
                row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
                QPointer<MailPage> self(this);
                // The attachment is copied into the handler, because a click comes after the loop
                // variable is gone and perhaps after the body has been replaced.
                connect(row, &QPushButton::clicked, this, [self, a] {
                    if (self) (void)self->_attach->_downloadAttachment(a);
                });
                rows->addWidget(row);
            }
            leading << strip;
            auto* gap = new QWidget(parent);
            gap->setFixedHeight(12);
            leading << gap;
        }
        auto* gap = new QWidget(parent);
        gap->setFixedHeight(8);
        leading << gap;
        return leading;
    };
    // The wide layout always shows the header: only the narrow one follows the scroll.
    QPointer<MailPage> self(this);
    // Stays empty in the wide layout. _narrow is part of the reader key, so a layout change makes
    // a new body view with the matching callback.
    std::function<void(int)> onScroll;
    if (_s._narrow)
        onScroll = [self](int offset) {
            if (self) self->_onReadScroll(offset);
        };
    _bodyView = new MailBodyView(body, makeLeading, onScroll, pane);
    _bodyView->setProperty("mailKey", QStringLiteral("mhtml-") + _messageKey(h).value_or(QString()));
    column->addWidget(_bodyView, 1);
    return pane;
}

} // namespace zelvora
