#pragma once

#include "service/ClassModel.h"

#include <QString>
#include <QVariantList>

#include <functional>

namespace platform {
class ViewController;
} // namespace platform

// What both class-notice lists do with the composer's answer: keep the
// notice in the outbox, store its photos on the school server, write the
// body and publish to one class or to several, reporting through toasts on
// the list and the status-bar banner. A photo that was not stored holds the
// whole notice back: it waits in the outbox, offered again on the list.
class ClassNoticePublishing final
{
public:
    struct Options
    {
        QString runningBanner;            // "正在发布班级通知请稍后..."
        bool remarkFromText = true;       // one class: "remark" = the text's first 20 units
    };
    // Runs on `list` after a status-1 reply, with whether several classes were addressed.
    using Published = std::function<void(bool severalClasses)>;

    // Why the notice cannot go (nothing was sent and the composer stays),
    // empty once it is kept and on its way; `replacing` is the kept notice she edited.
    [[nodiscard]] static QString publish(platform::ViewController *list, const QString &text, const QVariantList &images,
                        const QList<ClassModel> &classes, const Options &options, Published published,
                        const QString &replacing = {});
    // Offers on `list` the teacher's notices that did not go.
    static void offerUnsent(platform::ViewController *list, const Options &options, Published published);

    static inline const QString kTitle = QStringLiteral("班级通知");
    static inline const QString kUploadFailedToast = QStringLiteral("图片上传失败");
    static inline const QString kUploadFailedBanner = QStringLiteral("图片上传失败，请重试...");
    static inline const QString kNoSchool = QStringLiteral("没有学校信息，无法发表");
};
