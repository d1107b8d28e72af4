// A small in-memory drive for the transport tests: stores what is written,
// counts its operations, and can play a controller that answers a frame on
// the k-th read after it.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "corvan_wire.h"
#include "drive_access.h"

namespace corvan::test {

using Sector = std::array<uint8_t, 512>;

struct FakeDrive : OpenDrive {
    std::map<int64_t, Sector> media;
    int reads = 0;
    int writes = 0;
    bool failReads = false;
    bool failWrites = false;
    bool failFirstRead = false;
    int failNextWrites = 0;  // this many writes fail, then writes work again

    // IDENTIFY answers with these when set; it fails otherwise.
    std::optional<std::string> identifyModel;
    std::string identifySerial;

    // When set, a written frame is answered with what this returns.
    std::function<std::optional<Sector>(const Sector& frame)> firmware;
    int answerOnRead = 1;  // the answer shows on this read after the frame

    Sector sectorAt(int64_t offset) const {
        auto it = media.find(offset);
        return it == media.end() ? Sector{} : it->second;
    }

    bool readAt(int64_t offset, void* buffer, size_t length) override {
        ++reads;
        if (failReads || (failFirstRead && reads == 1)) return false;
        ++readsSinceFrame;
        Sector s = sectorAt(offset);
        if (pendingReply && offset == pendingOffset && readsSinceFrame >= answerOnRead) s = *pendingReply;
        std::memcpy(buffer, s.data(), std::min(length, s.size()));
        return true;
    }

    bool writeAt(int64_t offset, const void* buffer, size_t length) override {
        ++writes;
        if (failWrites) return false;
        if (failNextWrites > 0) {
            --failNextWrites;
            return false;
        }
        Sector s{};
        std::memcpy(s.data(), buffer, std::min(length, s.size()));
        media[offset] = s;
        pendingReply.reset();
        readsSinceFrame = 0;
        if (firmware) {
            pendingReply = firmware(s);
            pendingOffset = offset;
        }
        return true;
    }

    bool smartReceive(const SMART_IN_PARAMS&, uint8_t* out, size_t outSize) override {
        if (!identifyModel || outSize < kSmartOutSize) return false;
        std::memset(out, 0, outSize);
        uint8_t* data = out + kSmartOutHeaderSize;
        std::memcpy(data + 54, identifyModel->data(), std::min<size_t>(identifyModel->size(), 40));
        std::memcpy(data + 20, identifySerial.data(), std::min<size_t>(identifySerial.size(), 20));
        return true;
    }

private:
    std::optional<Sector> pendingReply;
    int64_t pendingOffset = 0;
    int readsSinceFrame = 0;
};

// LBA 0 with one MBR partition entry starting at `lba`.
inline Sector MbrWithFirstPartitionAt(uint32_t lba, uint8_t type = 0x07) {
    Sector mbr{};
    mbr[450] = type;
    wire::putU32(mbr.data() + 454, lba);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

// Content worth keeping in a command sector, as boot code would be.
inline Sector BootCode() {
    Sector boot{};
    for (size_t i = 0; i < boot.size(); ++i) boot[i] = static_cast<uint8_t>(i * 7 + 3);
    return boot;
}

inline Sector Filled(uint8_t value) {
    Sector s;
    s.fill(value);
    return s;
}

// Boot code that begins like a controller's reply to a status request:
// the signature word (another word without `signature`) and the header.
inline Sector ReplyLookAlike(uint32_t sequence = 0x13, bool signature = true) {
    Sector sector = BootCode();
    wire::putU32(sector.data(), signature ? wire::kSignatureWord : 0x12345678u);
    wire::putU32(sector.data() + wire::kFrameSequence, sequence);
    sector[wire::kFrameTarget] = 0;
    sector[wire::kFrameClass] = wire::kCmdGetStatus.cls;
    sector[wire::kFrameCode] = wire::kCmdGetStatus.code;
    sector[wire::kFrameStatus] = wire::kStatusSuccess;
    return sector;
}

// A firmware that answers every frame with success and `payloadByte` in
// every payload byte.
inline std::optional<Sector> AnswerAll(const Sector& frame, uint8_t payloadByte = 0xA5) {
    if (wire::getU32(frame.data()) == wire::kWakeupMarker) return std::nullopt;
    Sector reply = frame;
    reply[wire::kFrameStatus] = wire::kStatusSuccess;
    std::memset(reply.data() + wire::kFramePayload, payloadByte, 500);
    return reply;
}

}  // namespace corvan::test
