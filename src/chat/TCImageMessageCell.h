#pragma once

#include "chat/TCBaseMessageCell.h"

class THCPhotoBrowser;

// A picture message: the thumbnail in its bubble; a tap opens the photo
// viewer on the local file when it is downloaded, else on the remote
// addresses (and asks the kit to download what is missing).
class TCImageMessageCell final : public TCBaseMessageCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("ImageMessageCell");
    // Shown when a picture is kept anywhere but the upload service.
    static inline const QString kPictureElsewhere = QStringLiteral("图片不在学校的文件服务上，无法打开");

    explicit TCImageMessageCell(QWidget *parent = nullptr);

    void setMessageFrameModel(const UUMessageCellFramePtr &row) override;
    [[nodiscard]] platform::ImageView *imageContentView() const { return m_imageContentView; }

    // Opens the viewer; returns it (null when the row has no picture message).
    THCPhotoBrowser *messageViewClicked();

protected:
    bool messageViewTapped() override
    {
        return messageViewClicked() != nullptr;
    }

private:
    platform::ImageView *m_imageContentView = nullptr;
};
