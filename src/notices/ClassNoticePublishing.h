#pragma once

#include "service/ClassModel.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>

class QWidget;

// What both class-notice lists do with the composer's answer: upload the
// photos to the school server, write the body, publish to one class or to
// several, and report through toasts (on `toastView`) and the status-bar
// banner. Partial upload failures are published with the pictures that
// arrived and said so.
class ClassNoticePublishing final
{
public:
    struct Options
    {
        QString runningBanner;            // "正在发布班级通知请稍后..."
        bool remarkFromText = true;       // one class: "remark" = the text's first 20 units
    };
    // `published` runs after a status-1 reply with whether several classes were addressed.
    static void publish(QWidget *toastView, const QString &text, const QVariantList &images,
                        const QList<ClassModel> &classes, const Options &options,
                        std::function<void(bool severalClasses)> published);

    static inline const QString kTitle = QStringLiteral("班级通知");
    static inline const QString kUploadFailedToast = QStringLiteral("图片上传失败");
    static inline const QString kUploadFailedBanner = QStringLiteral("图片上传失败，请重试...");
    static inline const QString kNetworkToast = QStringLiteral("网络似乎有问题");
    static inline const QString kSuccess = QStringLiteral("发表成功");
    static inline const QString kPartialSuccess = QStringLiteral("发表成功，部分图片未上传成功");
    static inline const QString kFailedToast = QStringLiteral("发表失败");
    static inline const QString kFailedBanner = QStringLiteral("发表失败请重试...");
    static inline const QString kNoSchool = QStringLiteral("没有学校信息，无法发表");
};
