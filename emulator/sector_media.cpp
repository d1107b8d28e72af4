/*
 * Serves byte-range reads and writes from a map that holds just the non-zero sectors. read() and
 * write() cut a range at sector boundaries and go through sector() and setSector(), neither of
 * which checks the range, so callers must test covers() first.
 */
#include "sector_media.h"

#include <algorithm>
#include <cstring>

namespace emu {

namespace {
bool isZero(const Sector& s) {
    return std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; });
}
}  // namespace

bool SectorMedia::covers(int64_t offset, size_t length) const {
    if (offset < 0) return false;
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    // The first test catches a sum that wrapped around; a zero-length range at the very end is
    // covered.
    return end >= static_cast<uint64_t>(offset) && end <= byteCount();
}

Sector SectorMedia::sector(uint64_t lba) const {
    auto it = sectors_.find(lba);
    return it == sectors_.end() ? Sector{} : it->second;
}

bool SectorMedia::setSector(uint64_t lba, const Sector& content) {
    if (sector(lba) == content) return false;
    if (isZero(content))
        sectors_.erase(lba);  // keep the map sparse
    else
        sectors_[lba] = content;
    return true;
}

void SectorMedia::read(int64_t offset, uint8_t* buffer, size_t length) const {
    uint64_t pos = static_cast<uint64_t>(offset);
    while (length > 0) {
        const uint64_t lba = pos / kSectorBytes;
        const size_t within = pos % kSectorBytes;
        // Offset 500 and length 20 give 12 bytes from sector 0, then 8 from sector 1.
        const size_t chunk = std::min(length, kSectorBytes - within);
        const Sector s = sector(lba);
        std::memcpy(buffer, s.data() + within, chunk);
        buffer += chunk;
        pos += chunk;
        length -= chunk;
    }
}

bool SectorMedia::write(int64_t offset, const uint8_t* buffer, size_t length) {
    bool changed = false;
    uint64_t pos = static_cast<uint64_t>(offset);
    while (length > 0) {
        const uint64_t lba = pos / kSectorBytes;
        const size_t within = pos % kSectorBytes;
        const size_t chunk = std::min(length, kSectorBytes - within);
        // Loading the old sector first keeps the bytes outside the chunk.
        Sector s = sector(lba);
        std::memcpy(s.data() + within, buffer, chunk);
        changed |= setSector(lba, s);
        buffer += chunk;
        pos += chunk;
        length -= chunk;
    }
    return changed;
}

}  // namespace emu
