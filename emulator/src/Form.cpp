/*
 * Turns request bodies into checked fields. URL-encoded text is cut into pairs, decoded, measured
 * and checked as UTF-8 before it enters a Form; multipart bodies pass through MultipartReader as
 * header, content pieces and finish, and addTextParts then copies the text parts into a Form under
 * the same value limit. A refusal ends the parse at the first bad field.
 */
#include "Form.h"

#include <cctype>
#include <charconv>

namespace {

constexpr size_t kMaxFields = 512;
constexpr size_t kMaxNameLength = 256;
constexpr size_t kMaxValueLength = 1024 * 1024;

bool decode(const std::string &in, size_t begin, size_t end, std::string &out)
{
    out.clear();
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both hex digits must lie before `end`, not just inside the string; otherwise
            // "a=%4&b=1" would take the "&" of the next pair as a digit.
            if (i + 2 >= end)
                return false;
            const int high = http::hexValue(in[i + 1]);
            const int low = http::hexValue(in[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

} // namespace

std::optional<std::string> Form::get(const std::string &name) const
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        return std::nullopt;
    return it->second;
}

std::string Form::value(const std::string &name) const
{
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? std::string() : it->second;
}

std::optional<std::int64_t> Form::integer(const std::string &name) const
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        return std::nullopt;
    return parseInteger(it->second);
}

std::optional<Form> Form::parseUrlEncoded(const std::string &text, std::string *error)
{
    Form form;
    size_t count = 0;
    size_t pos = 0;
    std::string name;
    std::string value;
    // pos ends at size + 1, since a last piece without "&" sets end to the size. Empty text makes
    // one pass that adds nothing and gives an empty form.
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string::npos)
            end = text.size();
        // Empty pieces, as in "a=1&&b=2", are skipped and do not count towards the field limit.
        if (end > pos) {
            if (++count > kMaxFields) {
                if (error)
                    *error = "too many fields";
                return std::nullopt;
            }
            const size_t eq = text.find('=', pos);
            // The search for "=" can run into a later pair: in "a&b=2" it finds index 3 while the
            // piece ends at 1, so "a" is a name with an empty value. In "a=1=2" the first "="
            // splits, leaving "1=2".
            const size_t nameEnd = (eq == std::string::npos || eq > end) ? end : eq;
            const size_t valueBegin = nameEnd < end ? nameEnd + 1 : end;
            // Decoding comes after the split, so an escaped "%26" or "%3D" stays part of its name
            // or value.
            if (!decode(text, pos, nameEnd, name) || !decode(text, valueBegin, end, value)) {
                if (error)
                    *error = "bad percent escape";
                return std::nullopt;
            }
            // Lengths are those of the decoded bytes, so "%41" counts as one.
            if (name.empty() || name.size() > kMaxNameLength || value.size() > kMaxValueLength) {
                if (error)
                    *error = "bad field name or value length";
                return std::nullopt;
            }
            if (!isValidUtf8(name) || !isValidUtf8(value)) {
                if (error)
                    *error = "not UTF-8";
                return std::nullopt;
            }
            // A repeated name keeps its last value.
            form.set(name, value);
        }
        pos = end + 1;
    }
    return form;
}

bool isValidUtf8(const std::string &text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            // NUL is valid UTF-8 but refused here, so accepted text never holds one.
            if (c == 0)
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int cp = 0;
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra and must exist before the loop reads it.
        if (i + static_cast<size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + static_cast<size_t>(k)];
            if ((cc & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E4 B8 AD starts at 0x4, becomes 0x138, then
            // 0x4E2D.
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Refuses overlong forms (C0 AF would be a second spelling of "/"), surrogate halves and
        // values above the Unicode range.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::optional<std::int64_t> parseInteger(const std::string &text)
{
    // The largest 64-bit value has 19 digits; a minus sign counts as one of the 19 characters.
    // Values that still overflow are caught by from_chars.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::int64_t value = 0;
    const auto *begin = text.data();
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Leftover characters refuse the whole text, so "12a" is not read as 12; from_chars also takes
    // no leading space or "+".
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool isPhoneNumber(const std::string &text)
{
    if (text.size() != 11)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool MultipartReader::header(const http::MultipartFormData &part)
{
    // A part is known to be whole only once the next header arrives, so the previous one is stored
    // here and the last one in finish().
    if (m_started)
        m_parts.emplace(m_current.name, m_current);
    m_current = part;
    m_current.content.clear();
    m_started = true;
    // The part just begun is not in m_parts yet: with a limit of 2, the second header sees 1 and
    // passes, the third sees 2 and is refused.
    return m_parts.size() < m_maxParts;
}

bool MultipartReader::content(const char *data, size_t length)
{
    // Counted over all parts and before the check, so overLimit() stays true after a refused
    // piece.
    m_received += length;
    if (m_received > m_maxBytes)
        return false;
    m_current.content.append(data, length);
    return true;
}

http::MultipartFormDataMap MultipartReader::finish(bool complete)
{
    if (m_started && complete)
        m_parts.emplace(m_current.name, m_current);
    m_started = false;
    return std::move(m_parts);
}

bool addTextParts(Form &form, const http::MultipartFormDataMap &parts, std::string *error)
{
    for (const auto &[name, part] : parts) {
        if (!part.filename.empty())
            continue;
        if (!isValidUtf8(part.content) || part.content.size() > kMaxValueLength) {
            if (error)
                *error = "bad multipart field";
            return false;
        }
        form.set(name, part.content);
    }
    return true;
}
