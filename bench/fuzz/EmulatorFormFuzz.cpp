// The emulator's own readers of what clients send: url-encoded forms (body
// and query) and the checks every text field of a multipart body passes
// (the HTTP library splits multipart bodies itself).
#include "Form.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string error;
    if (const auto form = Form::parseUrlEncoded(text, &error)) {
        for (const auto &[name, value] : form->fields()) {
            (void)form->integer(name);
            (void)isPhoneNumber(value);
        }
    }
    // A multipart text field as it arrives: any bytes.
    if (isValidUtf8(text))
        (void)parseInteger(text);
    return 0;
}
