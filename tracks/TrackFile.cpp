/*
 * Reads and writes the track set bytes: little-endian u64 counts and f32 coordinates, packed and
 * unpacked by the helpers above. ReadTrackSet moves a cursor through the buffer and checks each
 * count against the bytes left before reading. It rejects coordinates that are not finite or are
 * too large, and appends each host that has dots to the caller's vector. On a fault it returns
 * early and keeps the hosts already appended. WriteTrackSet sizes its output exactly and writes
 * the same layout back.
 */
#include "tracks/TrackFile.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    // Byte 7 is shifted in first, so p[0] ends up as the lowest byte, which makes the value
    // little-endian.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

float ReadF32(const uint8_t* p)
{
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}

std::string Format(const char* fmt, auto... args)
{
    char buf[256];
    // Messages longer than 255 characters are cut short by snprintf.
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// A NaN fails isfinite, so it is refused here as well.
bool UsableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= kTrackMaxCoordinate; }

} // namespace

TrackFileReadResult ReadTrackSet(const uint8_t* data, size_t size, std::vector<TrackHost>& hosts)
{
    TrackFileReadResult r;
    size_t at = 0;
    auto fail = [&](std::string why) {
        r.ok = false;
        r.fault = std::move(why);
        return r;
    };
    if (size < 8)
        return fail(Format("file of %zu bytes has no host count", size));
    r.declaredHosts = ReadU64(data);
    at = 8;
    for (uint64_t h = 0; h < r.declaredHosts; ++h) {
        // Here at never exceeds size, because every earlier read was checked against the bytes
        // left.
        const size_t left = size - at;
        if (left < 8)
            return fail(Format("host %" PRIu64 " of %" PRIu64 ": dot count cut off", h + 1, r.declaredHosts));
        const uint64_t n = ReadU64(data + at);
        at += 8;
        // The count is divided by 12 rather than multiplied, so a huge declared count cannot
        // overflow. For example, 26 bytes available allow (26 - 2) / 12 = 2 dots.
        const size_t avail = size - at;
        // dots plus the closed and dirty bytes must fit in what is left
        if (avail < 2 || n > (avail - 2) / 12)
            return fail(Format("host %" PRIu64 " of %" PRIu64 ": %" PRIu64 " dots do not fit in %zu bytes", h + 1,
                               r.declaredHosts, n, avail));
        TrackHost host;
        host.dots.reserve(size_t(n));
        for (uint64_t i = 0; i < n; ++i) {
            const float x = ReadF32(data + at), y = ReadF32(data + at + 4), z = ReadF32(data + at + 8);
            at += 12;
            if (!UsableCoordinate(x) || !UsableCoordinate(y) || !UsableCoordinate(z))
                return fail(Format("host %" PRIu64 " of %" PRIu64 ": dot %" PRIu64 " is not a usable position",
                                   h + 1, r.declaredHosts, i + 1));
            host.dots.emplace_back(x, y, z);
        }
        host.closed = data[at] != 0;
        host.dirty = data[at + 1] != 0;
        at += 2;
        // A host with no dots still uses up its two flag bytes before it is dropped and counted.
        if (host.dots.empty()) {
            ++r.emptyHosts;
            continue;
        }
        hosts.push_back(std::move(host));
    }
    // Extra bytes at the end count as a fault, even though the hosts before them were already
    // appended.
    if (at != size)
        return fail(Format("%zu bytes after the last host", size - at));
    return r;
}

std::vector<uint8_t> WriteTrackSet(const std::vector<TrackHost>& hosts, bool asBuilt)
{
    size_t bytes = 8;
    for (const TrackHost& h : hosts)
        bytes += 10 + 12 * h.dots.size();
    std::vector<uint8_t> out;
    out.reserve(bytes);
    PutU64(out, hosts.size());
    for (const TrackHost& h : hosts) {
        PutU64(out, h.dots.size());
        for (const CVec3& d : h.dots) {
            PutF32(out, d.x);
            PutF32(out, d.y);
            PutF32(out, d.z);
        }
        out.push_back(h.closed);
        // With asBuilt, a host is written as dirty only when it is also oversized.
        out.push_back(asBuilt ? h.dirty && h.oversized : h.dirty);
    }
    return out;
}
