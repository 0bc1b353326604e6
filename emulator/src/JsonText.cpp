/*
 * Converts between JsonCpp values and text under fixed settings, and escapes single strings for
 * callers that build their reply by hand, without a tree of values.
 */
#include "JsonText.h"

#include "Form.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace jsontext {

std::string write(const Json::Value &value)
{
    // Built once per thread and then reused, so calls on different threads share no writer and
    // need no lock.
    thread_local const auto writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

std::optional<Json::Value> parse(const std::string &text)
{
    // The limit counts bytes, and a text of exactly 4 MiB still passes.
    if (text.size() > 4 * 1024 * 1024 || !isValidUtf8(text))
        return std::nullopt;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    // A repeated key is accepted and its last value wins.
    builder["rejectDupKeys"] = false;
    // Text left over after the value fails the parse, so "{} x" gives nullopt.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
            return std::nullopt;
    } catch (const std::exception &) { // nesting deeper than the stack limit
        return std::nullopt;
    }
    return value;
}

void appendQuoted(std::string &out, const std::string &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

Json::Value status(int status)
{
    Json::Value reply(Json::objectValue);
    reply["status"] = status;
    return reply;
}

} // namespace jsontext
