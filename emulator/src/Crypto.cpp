/*
 * Hashes byte strings with Qt and makes random text from the system's random source. The two
 * digest functions share hexOf, and the two random functions draw from one device per thread.
 * passwordHash builds on sha256Hex; nothing else is kept between calls.
 */
#include "Crypto.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <random>

namespace crypto {

namespace {

std::string hexOf(QCryptographicHash::Algorithm algorithm, const std::string &bytes)
{
    const auto digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                 algorithm);
    return digest.toHex().toStdString();
}

std::random_device &randomSource()
{
    // One device per thread, so callers on different threads need no lock around it.
    thread_local std::random_device device;
    return device;
}

} // namespace

std::string md5Hex(const std::string &bytes)
{
    return hexOf(QCryptographicHash::Md5, bytes);
}

std::string sha256Hex(const std::string &bytes)
{
    return hexOf(QCryptographicHash::Sha256, bytes);
}

std::string randomHex(int bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<size_t>(bytes) * 2);
    auto &device = randomSource();
    for (int i = 0; i < bytes; ++i) {
        // Keeps the low eight bits of a draw and writes the high half first: 0x3a becomes "3a".
        const unsigned value = device() & 0xffu;
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 0xfu]);
    }
    return out;
}

std::string randomDigits(int count)
{
    std::string out;
    auto &device = randomSource();
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>('0' + digit(device)));
    return out;
}

bool sameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // Collects differences over the whole length instead of stopping at the first, so the time
    // taken does not tell where two texts differ.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string passwordHash(const std::string &salt, const std::string &digest)
{
    // Without this, "AB12" and "ab12" would give different hashes for one digest.
    std::string lower = digest;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sha256Hex(salt + lower);
}

} // namespace crypto
