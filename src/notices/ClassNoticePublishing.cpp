#include "notices/ClassNoticePublishing.h"

#include "notices/NoticeSupport.h"
#include "ui/StatusBarBanner.h"
#include "service/LQHttpDownload.h"
#include "service/OrbitCampusService.h"
#include "ui/ScreenLook.h"

#include <QWidget>

#include <memory>

namespace {

struct Job
{
    QPointer<QWidget> view;
    QString text;
    QList<ClassModel> classes;
    ClassNoticePublishing::Options options;
    std::function<void(bool)> published;
    int photoCount = 0;
    bool partial = false;
    bool sent = false;
};

void toast(const Job &job, const QString &message)
{
    if (job.view)
        ScreenLook::showToast(job.view, message);
}

void send(const std::shared_ptr<Job> &job, const QStringList &images, const QStringList &thumbnails)
{
    job->sent = true;
    const auto schoolId = NoticeSupport::firstSchoolId();
    QVariantMap form{
        {QStringLiteral("content"), NoticeSupport::composeContent(job->text, images, thumbnails)},
        {QStringLiteral("schoolId"), schoolId},
        {QStringLiteral("noticeTitle"), ClassNoticePublishing::kTitle},
    };
    const bool several = job->classes.size() > 1;
    QString action;
    if (several) {
        action = QStringLiteral("notice_publishNotices.action");
        form.insert(QStringLiteral("remark"), ClassNoticePublishing::kTitle);
        for (qsizetype i = 0; i < job->classes.size(); ++i)
            form.insert(QStringLiteral("classIds[%1]").arg(i), job->classes.at(i).classId);
    } else {
        action = QStringLiteral("notice_publishNotice.action");
        form.insert(QStringLiteral("classId"), job->classes.first().classId);
        form.insert(QStringLiteral("remark"), job->options.remarkFromText ? NoticeSupport::cut(job->text, 20)
                                                                          : ClassNoticePublishing::kTitle);
    }
    LQHttpDownload::download(action, form,
                             [job, several](const QByteArray &, const QJsonDocument &json,
                                            const std::optional<platform::Error> &error) {
                                 if (error) {
                                     toast(*job, ClassNoticePublishing::kNetworkToast);
                                     StatusBarBanner::showFor(ClassNoticePublishing::kNetworkToast);
                                     return;
                                 }
                                 if (LQHttpDownload::statusOf(json) != 1) {
                                     toast(*job, ClassNoticePublishing::kFailedToast);
                                     StatusBarBanner::showFor(ClassNoticePublishing::kFailedBanner);
                                     return;
                                 }
                                 const auto &message = job->partial ? ClassNoticePublishing::kPartialSuccess
                                                                    : ClassNoticePublishing::kSuccess;
                                 toast(*job, message);
                                 StatusBarBanner::showFor(message);
                                 if (job->published)
                                     job->published(several);
                             });
}

} // namespace

void ClassNoticePublishing::publish(QWidget *toastView, const QString &text, const QVariantList &images,
                                    const QList<ClassModel> &classes, const Options &options,
                                    std::function<void(bool severalClasses)> published)
{
    if (classes.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->view = toastView;
    job->text = text;
    job->classes = classes;
    job->options = options;
    job->published = std::move(published);
    job->photoCount = int(images.size());
    if (NoticeSupport::firstSchoolId().isEmpty()) {
        toast(*job, kNoSchool);
        return;
    }
    StatusBarBanner::show(options.runningBanner);
    if (images.isEmpty()) {
        send(job, {}, {});
        return;
    }
    OrbitCampusService::uploadImages(
        images,
        [job](const QStringList &names, const QStringList &thumbnails) {
            // A failure report for the rest may follow at once: it must be
            // known before the reply to the publish request is shown.
            const QStringList keptNames = names;
            const QStringList keptThumbnails = thumbnails;
            job->partial = names.size() < job->photoCount;
            send(job, keptNames, keptThumbnails);
        },
        [job](const platform::Error &error) {
            const auto failed = error.userInfo.value(OrbitCampusService::kFailedToUploadKey).toList();
            if (!job->sent || failed.size() >= job->photoCount) {
                toast(*job, kUploadFailedToast);
                StatusBarBanner::showFor(kUploadFailedBanner);
                return;
            }
            job->partial = true;
            toast(*job, error.domain);
        });
}
