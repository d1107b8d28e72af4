// Command frames and their transport through a drive's command sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "drive_access.h"

namespace corvan {

// A command buffer is the class byte, the code byte, then the request bytes.

void SetCommandSignature(uint32_t word);
void BuildCrcTable();
uint32_t Crc32Words(const uint8_t* words, size_t wordCount);
uint32_t SumEvenWords(const uint8_t* block, size_t byteCount, bool odd);

int WriteWakeupSector(OpenDrive* drive, int64_t offset, int step);
void BuildCommand(uint32_t sequence, const uint8_t* command, size_t length, uint8_t frame[512]);
bool WriteCommand(OpenDrive* drive, int64_t offset, uint32_t sequence, const uint8_t* command, size_t length);
bool ReadReply(OpenDrive* drive, int64_t offset, uint32_t sequence, const uint8_t* command, uint8_t* reply,
               size_t replyLength);
bool CheckReply(const uint8_t frame[512], uint32_t sequence, const uint8_t* command, uint8_t* reply,
                size_t replyLength);
bool SendCommand(OpenDrive* drive, int64_t offset, const uint8_t* command, size_t length, uint8_t* reply,
                 size_t replyLength);
void TraceBuffer(const uint8_t* buffer, size_t length);
bool WriteSector(OpenDrive* drive, int64_t offset, const void* buffer, size_t length);
bool ReadSector(OpenDrive* drive, int64_t offset, void* buffer, size_t length);
int32_t LocateCommandSector(OpenDrive* drive);
// Whether LBA 0 is the protective MBR of a GPT disk.
bool IsProtectiveMbr(const uint8_t lba0[512]);

// Whether a sector is a request frame stamped with `signatureWord` or a
// wake-up sector, each with its CRC: what only this program writes. Written
// back, a request would run again.
bool IsOwnRequest(const uint8_t sector[512], uint32_t signatureWord);

// Whether a sector reads like a controller's reply to one of our frames,
// one that fails the check too: `signatureWord`, a sequence number 1-65535
// and a status that is no request's. A plain disk may hold such bytes as its
// data: only on a drive that answers as a controller is it the controller's.
bool LooksLikeReply(const uint8_t sector[512], uint32_t signatureWord);

// Whether a sector read from the drive at `devicePath` is certainly one of
// our own: a request frame or wake-up sector, or the reply to the last frame
// written through that drive. Such a sector holds nothing of the drive's.
bool HoldsOwnFrame(const uint8_t sector[512], const std::string& devicePath);

// Guarded exchange with a drive that may not be a controller: locate the
// command sector, save it, write the wake-up steps (unless `wakeUp` is false),
// run `exchange` with the sector number, and write the saved content back on
// every path. With the sector journal in use the saved content is made
// durable before the first write, and the restore is checked by reading back
// (see sector_journal.h). A back-up that is one of our own frames is not
// written back, nor one that reads like a controller's reply when the drive
// answered a frame of the exchange: when a read after our request gave
// anything other than the request, as a plain disk gives it back unchanged.
// Where that decides what goes back, the sector is read once more after the
// exchange, for a reply that shows late. False, with nothing written, when
// the sector can't be read or its back-up can't be made durable.
bool GuardedExchange(OpenDrive* drive, const std::function<void(uint32_t sector)>& exchange, bool wakeUp = true);

// Writes the wake-up steps and a status request into `sector`; true when the
// drive answers it as a controller, as GuardedExchange tells an answer. Only
// for a sector whose content is safe elsewhere: nothing is put back.
bool AnswersAsController(OpenDrive* drive, uint32_t sector);

// Command operations at a controller's command sector.
bool GetStatusBlock(OpenDrive* drive, uint32_t sector, uint8_t out[500]);
bool SetControllerId(OpenDrive* drive, uint32_t sector, uint16_t id);  // id 0 clears it
bool ClearEvents(OpenDrive* drive, uint32_t sector);
bool GetPortTable(OpenDrive* drive, uint32_t sector, uint8_t out[400]);
bool GetRaidEntry(OpenDrive* drive, uint32_t sector, uint8_t raidSlot, uint8_t out[420]);
bool AtaPassThrough(OpenDrive* drive, uint32_t sector, uint8_t buffer[480], uint8_t port, uint8_t p1, uint8_t p2,
                    uint8_t p3);
bool SetRaidName(OpenDrive* drive, uint32_t sector, uint8_t port, uint8_t membershipSlot, const char name[32]);
bool WriteConfigBlock(OpenDrive* drive, uint32_t sector, const uint8_t block[480], uint8_t commitByte);
bool SetProperty(OpenDrive* drive, uint32_t sector, const uint8_t block[76]);
bool SpiCommand(OpenDrive* drive, uint32_t sector, uint8_t block[480], uint8_t code);

}  // namespace corvan
