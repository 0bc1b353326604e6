/*
 * Handles the photo upload: the picture and its thumbnail go into the ImageStore, and both get
 * names built from the original's MD5, which the reply returns under "upload/".
 */
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "ImageStore.h"

namespace {

// A photo as a multipart part "image"; the names come back relative to the
// main base, the thumbnail fitted into 200 x 200.
Json::Value uploadImage(ActionContext &context)
{
    const auto *part = context.part("image");
    if (!part || part->filename.empty())
        return reply::malformed("file part image is required");
    ImageStore images(context.db());
    const auto md5 = images.put(part->content);
    if (!md5)
        return reply::malformed("image is not a picture");
    const auto thumbnail = ImageStore::scaled(part->content, 200, 200);
    // Without a scaled version the thumbnail name points at the original image, and the same
    // fallback applies below when storing the thumbnail fails, so both names lead to a picture.
    const auto thumbMd5 = thumbnail ? images.put(*thumbnail) : md5;
    const std::string name = "image/" + *md5 + ".jpg";
    const std::string thumbName = "image/" + *md5 + "_thumb.jpg";
    images.nameUpload(name, *md5);
    images.nameUpload(thumbName, thumbMd5 ? *thumbMd5 : *md5);
    auto value = reply::ok();
    value["fileName"] = "upload/" + name;
    value["thumbnailFileName"] = "upload/" + thumbName;
    return value;
}

} // namespace

void registerFileActions(ActionRegistry &registry)
{
    registry.add("file_uploadImage.action", Access::SignedIn, uploadImage);
}
