#pragma once

#include "HttpService.h"
#include "ImageStore.h"

// The image server: a raw JPEG body POSTed with Content-Type "jpg" to
// "/images/" answers {"ret": true, "info": {"md5": …}}; GET "/images/<md5>"
// serves it, "?w=&h=" a thumbnail.
class ImageServer final : public HttpService
{
public:
    explicit ImageServer(EmulatorState &state);

private:
    ImageStore m_store;
};
