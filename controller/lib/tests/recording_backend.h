// A drive backend that passes every operation on to another one and keeps
// the command frames written, in order, so that a test can read back the
// exact bytes the library sent.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvan_wire.h"
#include "drive_access.h"
#include "emulated_library.h"

namespace corvan::test {

class RecordingBackend : public ForwardingBackend {
public:
    using Sector = std::array<uint8_t, 512>;
    using ForwardingBackend::ForwardingBackend;

    // Filled by the opened drives through a reference, so the backend has to outlive them.
    std::vector<Sector> frames;

    // Leaves out the payload, for tests that care about the sequence of commands alone.
    std::vector<wire::Command> commands() const {
        std::vector<wire::Command> list;
        for (const Sector& f : frames) list.push_back({f[wire::kFrameClass], f[wire::kFrameCode]});
        return list;
    }

private:
    // Forwards each operation to the drive it owns and looks at writes on the way.
    struct Drive : OpenDrive {
        Drive(std::unique_ptr<OpenDrive> inner, std::vector<Sector>& frames) : inner(std::move(inner)), frames(frames) {}
        bool readAt(int64_t offset, void* buffer, size_t length) override { return inner->readAt(offset, buffer, length); }
        bool writeAt(int64_t offset, const void* buffer, size_t length) override {
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            // Testing the length first keeps the signature and status reads inside the buffer.
            // Sector writes without these marks are forwarded but not recorded.
            if (length == 512 && wire::getU32(bytes) == wire::kSignatureWord && bytes[wire::kFrameStatus] == 0xFF) {
                Sector frame;
                std::memcpy(frame.data(), bytes, 512);
                // Recorded before the write is forwarded, so a frame the inner drive fails to
                // write is in the list as well.
                frames.push_back(frame);
            }
            return inner->writeAt(offset, buffer, length);
        }
        bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t size) override {
            return inner->smartReceive(in, out, size);
        }
        std::unique_ptr<OpenDrive> inner;
        std::vector<Sector>& frames;
    };

    std::unique_ptr<OpenDrive> opened(std::unique_ptr<OpenDrive> drive) override {
        // Passes a failed open on as null, so callers can still recognise it.
        if (!drive) return nullptr;
        return std::make_unique<Drive>(std::move(drive), frames);
    }
};

}  // namespace corvan::test
