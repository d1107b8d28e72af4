// The media of one emulated drive: a sparse map of 512-byte sectors over a
// fixed sector count. Sectors never written read as zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace emu {

constexpr size_t kSectorBytes = 512;
using Sector = std::array<uint8_t, kSectorBytes>;

class SectorMedia {
public:
    SectorMedia() = default;
    explicit SectorMedia(uint64_t sectorCount) : sectorCount_(sectorCount) {}

    uint64_t sectorCount() const { return sectorCount_; }
    uint64_t byteCount() const { return sectorCount_ * kSectorBytes; }

    // Whether [offset, offset + length) lies on the media.
    bool covers(int64_t offset, size_t length) const;

    Sector sector(uint64_t lba) const;
    // Stores one sector; true when the content changed.
    bool setSector(uint64_t lba, const Sector& content);

    // Byte-granular transfers; the range must be covered.
    void read(int64_t offset, uint8_t* buffer, size_t length) const;
    bool write(int64_t offset, const uint8_t* buffer, size_t length);

    // The stored (non-zero) sectors, for persistence.
    const std::map<uint64_t, Sector>& storedSectors() const { return sectors_; }

private:
    uint64_t sectorCount_ = 0;
    std::map<uint64_t, Sector> sectors_;
};

}  // namespace emu
