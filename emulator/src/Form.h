#pragma once

#include "HttpEngine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The string fields of one request (form-encoded body, query or multipart
// text parts).
class Form final
{
public:
    void set(const std::string &name, std::string value) { m_fields[name] = std::move(value); }
    [[nodiscard]] bool has(const std::string &name) const { return m_fields.count(name) != 0; }
    [[nodiscard]] std::optional<std::string> get(const std::string &name) const;
    [[nodiscard]] std::string value(const std::string &name) const; // "" when absent
    // A decimal integer field; nullopt when absent or not a whole number.
    [[nodiscard]] std::optional<std::int64_t> integer(const std::string &name) const;
    [[nodiscard]] const std::map<std::string, std::string> &fields() const { return m_fields; }

    // Parses "a=1&b=%E4%B8%AD"; nullopt with a reason for bad escapes, bad
    // UTF-8 or too many or too long fields.
    [[nodiscard]] static std::optional<Form> parseUrlEncoded(const std::string &text, std::string *error);

private:
    std::map<std::string, std::string> m_fields;
};

[[nodiscard]] bool isValidUtf8(const std::string &text);
[[nodiscard]] std::optional<std::int64_t> parseInteger(const std::string &text);
[[nodiscard]] bool isPhoneNumber(const std::string &text); // 11 ASCII digits

// Collects the parts of a multipart body as the HTTP library reads them (a
// part's header, then its content in pieces), within a count and byte limit.
class MultipartReader final
{
public:
    MultipartReader(size_t maxParts, size_t maxBytes) : m_maxParts(maxParts), m_maxBytes(maxBytes) {}

    bool header(const http::MultipartFormData &part); // false: too many parts
    bool content(const char *data, size_t length);       // false: past the byte limit
    [[nodiscard]] bool overLimit() const { return m_received > m_maxBytes; }
    // The parts read; the last one counts only when the whole body was read.
    [[nodiscard]] http::MultipartFormDataMap finish(bool complete);

private:
    size_t m_maxParts;
    size_t m_maxBytes;
    size_t m_received = 0;
    bool m_started = false;
    http::MultipartFormData m_current;
    http::MultipartFormDataMap m_parts;
};

// Adds the text parts (those without a file name) to `form`; false with a
// reason for one that is not UTF-8 or longer than a form value may be.
bool addTextParts(Form &form, const http::MultipartFormDataMap &parts, std::string *error);
