// A rich-content body (notice, homework, feed text with pictures and video)
// as the server stores it: JSON text read into the content model.
#include "service/OCContentModel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto model = OCContentModel::initWidthJsonString(text);
    (void)model;
    return 0;
}
