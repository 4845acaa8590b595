// The pointers of an EXIF payload to its sub-directories (EXIF, GPS,
// Interoperability), checked before libexif parses it: libexif gives up the
// rest of a directory at a pointer past the data's end, losing the entries
// after it, and reads the TIFF header as a directory at a pointer into it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The names of the sub-directories whose pointers are bad ("EXIF", "GPS",
// "Interoperability"), in the order met; the payload in `kept` without
// their entries when there are any. Only a payload with the APP1 EXIF
// header is looked at. May throw std::bad_alloc.
std::vector<std::string_view> ILExifDropBadPointers(std::span<const uint8_t> payload,
                                                    std::vector<uint8_t>* kept);
