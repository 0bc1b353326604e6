#pragma once

#include <cstdint>

// A decoded picture as packed 24-bit RGB rows. It points into the decoder's
// buffer and is valid only during the image callback, which must copy what
// it keeps.
struct VyrPicture
{
    const uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};
