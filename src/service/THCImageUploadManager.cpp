/*
 * Turns each upload call into a THCImageUploadTask of its own and hands it the pictures, the
 * target server, the watermark choice and the callbacks. The entry points differ only in the
 * target flag and the watermark option they pass on. No reference to a running task is kept here,
 * so each batch carries its own state.
 */
#include "service/THCImageUploadManager.h"

#include "service/ServiceConfig.h"
#include "service/THCImageUploadTask.h"

namespace {

void start(const QVariantList &images, bool toImageServer, const std::optional<QVariantMap> &watermark,
           THCImageUploadManager::Success success, THCImageUploadManager::Failure failure,
           THCImageUploadManager::Progress progress)
{
    auto *task = new THCImageUploadTask; // deletes itself when the batch ends
    task->setIsUploadToImageServer(toImageServer);
    task->setUploadImageArray(images);
    task->setWatermaskOption(watermark);
    task->setUploadSuccessCallBack(std::move(success));
    task->setUploadFailureCallBack(std::move(failure));
    task->setUploadProgressCallBack(std::move(progress));
    // Has to come last, since it takes the first step at once. With an empty picture list the
    // failure callback runs before this call returns.
    task->startUploadOperation();
}

} // namespace

// The address is read once, when the instance is first made; a later
// ServiceConfig::setImageUploadUrl() does not change it.
THCImageUploadManager::THCImageUploadManager()
    : m_serviceUrl(ServiceConfig::imageUploadUrl())
{
}

THCImageUploadManager &THCImageUploadManager::shareManager()
{
    static THCImageUploadManager instance;
    return instance;
}

void THCImageUploadManager::uploadImages2ImageServer(const QVariantList &images, Success success,
                                                     Failure failure, Progress progress)
{
    start(images, true, std::nullopt, std::move(success), std::move(failure), std::move(progress));
}

void THCImageUploadManager::uploadImages2ImageServerIsAddCommonWatermask(const QVariantList &images,
                                                                         bool isAddCommonWatermask,
                                                                         Success success, Failure failure,
                                                                         Progress progress)
{
    // An empty map and no map mean different things: the task stamps the pictures whenever the
    // option holds a value, whatever the map contains.
    const auto watermark = isAddCommonWatermask ? std::optional<QVariantMap>(QVariantMap{}) : std::nullopt;
    start(images, true, watermark, std::move(success), std::move(failure), std::move(progress));
}

void THCImageUploadManager::uploadImages(const QVariantList &images, Success success, Failure failure,
                                         Progress progress)
{
    start(images, false, std::nullopt, std::move(success), std::move(failure), std::move(progress));
}

// Passing an empty map still turns the watermark on; only std::nullopt leaves the pictures
// unstamped.
void THCImageUploadManager::uploadImagesWithWatermaskOption(const QVariantList &images,
                                                            const std::optional<QVariantMap> &watermaskOption,
                                                            Success success, Failure failure,
                                                            Progress progress)
{
    start(images, false, watermaskOption, std::move(success), std::move(failure), std::move(progress));
}

platform::PhotoLibrary &THCImageUploadManager::defaultAssetsLibrary()
{
    return platform::PhotoLibrary::shared();
}
