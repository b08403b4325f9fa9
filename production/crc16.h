// CRC-16/XMODEM (polynomial 0x1021, most significant bit first, initial value
// 0, no final complement): the checksum of images and data records that both
// programmers use. "123456789" -> 0x31C3.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t crc16Xmodem(const uint8_t *data, size_t length);
