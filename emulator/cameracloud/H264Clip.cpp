/*
 * Cuts an Annex-B byte stream into access units that each hold at least one slice. load reads the
 * whole file into memory and hands it to split, which walks the NAL units located by findNals and
 * closes the open unit when a new one begins. Bytes are copied unchanged, start codes included.
 */
#include "H264Clip.h"

#include <fstream>
#include <sstream>

namespace {

struct Nal
{
    size_t start = 0; // first byte of the start code
    size_t payload = 0; // first byte after the start code
    int type = 0;
};

std::vector<Nal> findNals(const std::string &b)
{
    std::vector<Nal> nals;
    const size_t n = b.size();
    for (size_t i = 0; i + 3 <= n; ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            // A zero in front makes it a four-byte start code: with zeros at 10 to 12 and the 1 at
            // 13, i is 11, start 10 and payload 14.
            const size_t start = (i > 0 && b[i - 1] == 0) ? i - 1 : i;
            const size_t payload = i + 3;
            // A start code that ends the data has no header byte to take a type from.
            if (payload < n)
                nals.push_back({start, payload, b[payload] & 0x1f});
            i += 2;
        }
    }
    return nals;
}

bool isVcl(int type)
{
    return type == 1 || type == 5;
}

} // namespace

std::vector<H264Clip::AccessUnit> H264Clip::split(const std::string &b)
{
    std::vector<AccessUnit> units;
    const auto nals = findNals(b);
    size_t unitStart = std::string::npos;
    bool unitHasVcl = false;
    bool unitKey = false;
    // Ends the open unit just before end; one without a slice is dropped, such as parameter sets
    // trailing the last picture.
    const auto close = [&](size_t end) {
        if (unitStart != std::string::npos && unitHasVcl)
            units.push_back({b.substr(unitStart, end - unitStart), unitKey});
        unitStart = std::string::npos;
        unitHasVcl = false;
        unitKey = false;
    };
    for (const Nal &nal : nals) {
        // A new access unit begins at an AUD, SPS, PPS or SEI after a slice,
        // or at a slice whose first_mb_in_slice is 0 (its first bit is 1).
        bool begins = false;
        if (unitHasVcl) {
            if (nal.type == 9 || nal.type == 7 || nal.type == 8 || nal.type == 6)
                begins = true;
            else if (isVcl(nal.type) && nal.payload + 1 < b.size() && (uint8_t(b[nal.payload + 1]) & 0x80))
                begins = true;
        }
        if (begins)
            close(nal.start);
        if (unitStart == std::string::npos)
            unitStart = nal.start;
        if (isVcl(nal.type))
            unitHasVcl = true;
        if (nal.type == 5)
            unitKey = true;
    }
    close(b.size());
    return units;
}

bool H264Clip::load(const std::string &path, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read the clip " + path;
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    units = split(content.str());
    if (units.empty()) {
        if (error)
            *error = "no H.264 access unit in " + path;
        return false;
    }
    return true;
}
