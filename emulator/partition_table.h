// The partition table that a new emulated drive carries in LBA 0 (and, for
// GPT, the header and entries after it and the backup copy at the end).
#pragma once

#include <string_view>

#include "drive_set.h"

namespace emu {

// Throws Error when `layout` does not fit a drive of `sectors` sectors.
void checkLayout(const PartitionLayout& layout, uint64_t sectors);

// One partition from the layout's first LBA to the end of the media; the disk
// signature (or GPT disk GUID) is made up from `serial` when the layout has
// none.
void writePartitionTable(SectorMedia& media, const PartitionLayout& layout, std::string_view serial);

}  // namespace emu
