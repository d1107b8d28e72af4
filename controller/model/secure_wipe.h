// Clearing a buffer that held a password.
#pragma once

#include <cstddef>
#include <cstdint>

// The volatile pointer keeps the compiler from dropping the stores.
inline void wipeSecret(void* buffer, size_t length) {
    volatile auto* bytes = static_cast<volatile uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = 0;
}
