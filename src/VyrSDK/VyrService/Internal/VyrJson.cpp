/*
 * Wraps jsoncpp and iconv for the SDK's messages and adds small text parsers. The JSON readers
 * tolerate missing members and report failure by return value, so callers need no exception
 * handling for malformed text. Both character set conversions run through one shared loop.
 */
#include "VyrSDK/VyrService/Internal/VyrJson.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <memory>

bool VyrParseJson(const std::string &text, Json::Value &out)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowTrailingCommas"] = false;
    builder["stackLimit"] = 64; // replies nest two levels; deeper text is hostile
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // jsoncpp reports some malformed input (too deep nesting) by throwing.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const Json::Exception &) {
        // A throw can leave a partly built tree behind, so the output is reset to null.
        out = Json::Value();
        return false;
    }
}

std::string VyrCompactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string VyrPrettyJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// On false `out` keeps its old value, for example when the member is text or a number such as
// 3000000000 that does not fit 32 bits.
bool VyrReadInt(const Json::Value &object, const char *key, int32_t &out, int32_t fallback)
{
    if (!object.isObject() || !object.isMember(key)) {
        out = fallback;
        return true;
    }
    const Json::Value &v = object[key];
    if (!v.isInt()) {
        if (v.isDouble() && v.asDouble() >= INT32_MIN && v.asDouble() <= INT32_MAX) {
            out = int32_t(v.asDouble());
            return true;
        }
        return false;
    }
    out = v.asInt();
    return true;
}

std::string VyrReadText(const Json::Value &object, const char *key)
{
    if (!object.isObject() || !object.isMember(key) || !object[key].isString())
        return {};
    return object[key].asString();
}

namespace {

// Converts through a fixed buffer, one pass per filled buffer. iconv advances `src` and `left`
// itself, so E2BIG, a full buffer, only means another pass. Any other error, such as an invalid or
// cut-off sequence, gives false, and `out` then holds the part converted before it. Empty input
// succeeds with empty output.
bool convert(const char *to, const char *from, const std::string &in, std::string &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    out.clear();
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string input = in;
    char *src = input.data();
    size_t left = input.size();
    char buffer[4096];
    bool ok = true;
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, size_t(dst - buffer));
        if (r == size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

} // namespace

bool VyrGb18030ToUtf8(const std::string &in, std::string &out)
{
    return convert("UTF-8", "GB18030", in, out);
}

bool VyrUtf8ToGb18030(const std::string &in, std::string &out)
{
    return convert("GB18030", "UTF-8", in, out);
}

// Gives one part more than there are separators, so empty text yields a single empty part, never
// an empty list.
std::vector<std::string> VyrSplit(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Values beyond 64 bits are clamped to the nearest limit by strtoll.
int64_t VyrLeadingInt(const std::string &text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}
