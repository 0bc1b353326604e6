#pragma once

#include "service/LQSmallVideoModel.h"

#include <QString>
#include <QStringList>

#include <optional>

// The "content" text of notices, school affairs, homework and posts: words
// plus either pictures or one short video, as a JSON object; older bodies are
// a JSON array (words, then picture addresses) or plain text.
class OCContentModel final
{
public:
    OCContentModel() = default;
    // Reading never fails: whatever is neither form becomes the words.
    explicit OCContentModel(const QString &jsonString);
    [[nodiscard]] static OCContentModel initWidthJsonString(const QString &jsonString);

    // The body text; null when there is nothing to send (no words and no
    // picture, or a video without its group name and file id). A video wins
    // over pictures and is addressed at the configured video file server.
    [[nodiscard]] QString jsonString() const;

    [[nodiscard]] QString text() const { return m_text; } // null: absent
    void setText(const QString &text) { m_text = text; }
    [[nodiscard]] QStringList imageArray() const { return m_imageArray; }
    void setImageArray(const QStringList &images) { m_imageArray = images; }
    [[nodiscard]] QStringList thumbnailArray() const { return m_thumbnailArray; }
    void setThumbnailArray(const QStringList &thumbnails) { m_thumbnailArray = thumbnails; }
    [[nodiscard]] QString videoThumbnail() const { return m_videoThumbnail; }
    void setVideoThumbnail(const QString &thumbnail) { m_videoThumbnail = thumbnail; }
    [[nodiscard]] std::optional<LQSmallVideoModel> videoModel() const { return m_videoModel; }
    void setVideoModel(const std::optional<LQSmallVideoModel> &video) { m_videoModel = video; }

private:
    QString m_text;
    QStringList m_imageArray;
    QStringList m_thumbnailArray;
    QString m_videoThumbnail;
    std::optional<LQSmallVideoModel> m_videoModel;
};
