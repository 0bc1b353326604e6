// The zbar and libqrencode functions the QR code reader and writer call,
// passed on to the libraries opened with the first scan or code (see
// DeferredLibrary): zbar brings the video and X libraries with it.
#include "platform/foundation/DeferredLibrary.h"

#include <qrencode.h>
#include <zbar.h>

namespace {

platform::DeferredLibrary zbarLibrary("libzbar.so.0");
platform::DeferredLibrary qrencodeLibrary("libqrencode.so.4");

} // namespace

#define ZBAR(name) PLATFORM_DEFERRED_CALL(zbarLibrary, name)
#define QRENCODE(name) PLATFORM_DEFERRED_CALL(qrencodeLibrary, name)

// zbar declares its C functions in its own namespace when read as C++.
namespace zbar {
extern "C" {

zbar_image_scanner_t *zbar_image_scanner_create(void) { return ZBAR(zbar_image_scanner_create)(); }
void zbar_image_scanner_destroy(zbar_image_scanner_t *scanner) { ZBAR(zbar_image_scanner_destroy)(scanner); }
int zbar_image_scanner_set_config(zbar_image_scanner_t *scanner, zbar_symbol_type_t symbology, zbar_config_t config,
                                  int value)
{
    return ZBAR(zbar_image_scanner_set_config)(scanner, symbology, config, value);
}
int zbar_scan_image(zbar_image_scanner_t *scanner, zbar_image_t *image) { return ZBAR(zbar_scan_image)(scanner, image); }

zbar_image_t *zbar_image_create(void) { return ZBAR(zbar_image_create)(); }
void zbar_image_destroy(zbar_image_t *image) { ZBAR(zbar_image_destroy)(image); }
void zbar_image_set_format(zbar_image_t *image, unsigned long format) { ZBAR(zbar_image_set_format)(image, format); }
void zbar_image_set_size(zbar_image_t *image, unsigned width, unsigned height)
{
    ZBAR(zbar_image_set_size)(image, width, height);
}
void zbar_image_set_data(zbar_image_t *image, const void *data, unsigned long data_byte_length,
                         zbar_image_cleanup_handler_t *cleanup_hndlr)
{
    ZBAR(zbar_image_set_data)(image, data, data_byte_length, cleanup_hndlr);
}
const zbar_symbol_t *zbar_image_first_symbol(const zbar_image_t *image) { return ZBAR(zbar_image_first_symbol)(image); }

const zbar_symbol_t *zbar_symbol_next(const zbar_symbol_t *symbol) { return ZBAR(zbar_symbol_next)(symbol); }
const char *zbar_symbol_get_data(const zbar_symbol_t *symbol) { return ZBAR(zbar_symbol_get_data)(symbol); }
unsigned int zbar_symbol_get_data_length(const zbar_symbol_t *symbol)
{
    return ZBAR(zbar_symbol_get_data_length)(symbol);
}

} // extern "C"
} // namespace zbar

extern "C" {

QRcode *QRcode_encodeString8bit(const char *string, int version, QRecLevel level)
{
    return QRENCODE(QRcode_encodeString8bit)(string, version, level);
}
void QRcode_free(QRcode *qrcode) { QRENCODE(QRcode_free)(qrcode); }

} // extern "C"
