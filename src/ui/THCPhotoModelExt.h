#pragma once

#include "ui/LQClassPhotoModel.h"
#include "ui/THCPhotoModel.h"

#include <memory>

// A photo of a class album in the album viewer: the uploader, the
// description and the album record itself (shared with the album screen).
class THCPhotoModelExt final : public THCPhotoModel
{
public:
    QString headImageUrl;
    QString nickName;
    QString summary;
    std::shared_ptr<LQClassPhotoModel> classPhotoModel;
};
