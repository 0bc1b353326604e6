/*
 * Shows a picture message's thumbnail in its bubble and presents a photo browser on a tap. Filling
 * the row chooses between a thumbnail held in memory and a remote one; the tap chooses between the
 * local file and the remote addresses by the two download states. Both paths use a remote address
 * only when the kit recognises it as the file service's.
 */
#include "chat/TCImageMessageCell.h"

#include "chat/TCBubbleImageView.h"

#include "platform/kits/im/ImKit.h"
#include "platform/ui/ImageView.h"
#include "ui/CommonViewController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"

#include <QMouseEvent>

namespace {
constexpr int kImageKind = 2;
constexpr int kDownloaded = int(platform::ImDownloadState::Successed); // 1, as the cells compare it
} // namespace

TCImageMessageCell::TCImageMessageCell(QWidget *parent) : TCBaseMessageCell(kReuseIdentifier, parent)
{
    auto *bubble = new QWidget;
    installMessageView(bubble);
    m_imageContentView = new platform::ImageView(bubble);
    m_imageContentView->setContentMode(platform::ImageView::ContentMode::ScaleToFill);
    m_imageContentView->setCornerRadius(4);
}

void TCImageMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &row)
{
    if (!showRowOfKind(row, kImageKind))
        return;
    const auto &model = *row->message();
    const auto &style = TCMessageBackgroundImageConfig::configFor(model.isSender);
    if (!model.thumbnailImage.isNull()) {
        // A load begun for an earlier row could finish late and replace this picture, so it is
        // cancelled first.
        m_imageContentView->cancelCurrentImageLoad();
        m_imageContentView->setBackgroundColor(Qt::transparent);
        m_imageContentView->setImage(model.thumbnailImage);
    } else {
        // Clears the earlier row's picture; the grey shows until a remote thumbnail arrives, and
        // stays if the address is refused.
        m_imageContentView->setImage({});
        m_imageContentView->setBackgroundColor(QColor(Qt::lightGray));
        // Only from the upload service, as the kit fetches attachments: an
        // address a sender made up would tell them when the teacher reads.
        if (platform::ImKit::shared().isFileServiceAddress(model.thumbnailRemoteURL))
            m_imageContentView->setImageWithURL(model.thumbnailRemoteURL);
        else
            m_imageContentView->cancelCurrentImageLoad();
    }
    const QRectF bubble = row->contentFrame();
    // Keeps 4 units of space inside the style's insets on every side. With insets of 10 left and 5
    // right and a bubble 200 wide, x is 14 and the width 200 - 23 = 177, which leaves 9 at the
    // right.
    m_imageContentView->setGeometry(QRectF(style.boundsInset.left + 4, style.boundsInset.top + 4,
                                           bubble.width() - (style.boundsInset.left + style.boundsInset.right + 8),
                                           bubble.height() - (style.boundsInset.top + style.boundsInset.bottom + 8))
                                        .toAlignedRect());
}

THCPhotoBrowser *TCImageMessageCell::messageViewClicked()
{
    if (!m_messageFrameModel || !m_messageFrameModel->message() || m_messageFrameModel->message()->type != kImageKind)
        return nullptr;
    const auto &model = *m_messageFrameModel->message();
    auto photo = std::make_shared<THCPhotoModel>();
    const auto &message = model.message;
    const auto &body = model.messageBody;
    auto &kit = platform::ImKit::shared();
    // The browser fetches only from the upload service; a picture anywhere
    // else comes through the kit's download, which refuses it, or not at all.
    const auto served = [&kit](const QUrl &url) { return kit.isFileServiceAddress(url) ? url : QUrl(); };
    bool unavailable = false;
    // One missing part is enough to take the remote path. A missing thumbnail is requested first,
    // even when the attachment is missing too; the full fetch is for a thumbnail already there.
    if (int(body.thumbnailDownloadState) != kDownloaded || int(body.attachmentDownloadState) != kDownloaded) {
        if (message) {
            if (int(body.thumbnailDownloadState) != kDownloaded)
                kit.asyncFetchMessageThumbnail(message, {});
            else
                kit.asyncFetchMessage(message, {});
        }
        photo->thumbnailPhotoURL = served(model.thumbnailRemoteURL);
        photo->originalphotoURL = served(model.imageRemoteURL);
        // True only when an address existed and was refused; a message with no address at all
        // raises no notice.
        unavailable = photo->originalphotoURL.isEmpty() && !model.imageRemoteURL.isEmpty();
    } else {
        // An empty path leaves both addresses unset, and the browser still opens with the source
        // view.
        const QString path = message && message->firstBody() ? message->firstBody()->localPath : model.localPath;
        if (!path.isEmpty()) {
            photo->thumbnailPhotoURL = QUrl::fromLocalFile(path);
            photo->originalphotoURL = QUrl::fromLocalFile(path);
        }
    }
    photo->setSourceImageView(m_imageContentView);
    auto *controller = superViewController();
    if (!controller)
        return nullptr;
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray({photo});
    browser->presentFromViewController(controller, 0);
    if (unavailable) {
        if (auto *common = qobject_cast<CommonViewController *>(controller))
            common->showMessageWithHUD(kPictureElsewhere);
    }
    return browser;
}
