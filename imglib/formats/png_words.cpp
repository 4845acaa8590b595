// What libpng's messages mean, in our words. libpng speaks in its own terms
// ("IDAT: Extra compressed data", "tRNS chunk has out-of-range samples for
// bit_depth") and names the chunk it was reading before a colon; only the
// meaning reaches the user.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imglib/formats/png.h"

namespace {

bool Has(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

// The chunk name libpng puts first ("iCCP: CRC error"), or empty.
bool ChunkName(const char* text, char (&name)[5]) {
    for (int i = 0; i < 4; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
    if (text[4] != ':' || text[5] != ' ') return false;
    std::memcpy(name, text, 4);
    name[4] = '\0';
    return true;
}

bool IsCritical(const char* chunk) {
    return std::isupper(static_cast<unsigned char>(chunk[0])) != 0;
}

bool AboutMemory(const char* text) {
    return Has(text, "memory") || Has(text, "Out of Memory") || Has(text, "Row has too many bytes");
}

// What stops the decoding of the image data (IDAT), from libpng or from
// zlib through it.
bool AboutImageData(const char* chunk, const char* text) {
    static constexpr const char* kImageData[] = {
        "image data",    "compressed data", "Decompression error", "adaptive filter",
        "ADLER32",       "LZ stream",       "zlib",                "palette index",
        "row overflow",  "read beyond",     "invalid memory read"};
    if (std::strcmp(chunk, "IDAT") == 0) return true;
    for (const char* part : kImageData)
        if (Has(text, part)) return true;
    return false;
}

} // namespace

// Every warning of libpng's names a fault of the file: told as a warning,
// in our words.
void ILPngWords(bool error, const char* text, char (&words)[512]) {
    char chunk[5] = {};
    const bool named = ChunkName(text, chunk);
    const char* rest = named ? text + 6 : text;
    const auto put = [&](const char* format, const char* name = "") {
        std::snprintf(words, sizeof words, format, name);
    };
    // The reading function's own words.
    if (std::strcmp(rest, "Unexpected end of data") == 0 || std::strcmp(rest, "File read failed") == 0)
        return put("%s", rest);
    if (AboutMemory(rest))
        return named ? put("Out of memory reading the %s chunk", chunk) : put("Out of memory");
    if (Has(rest, "CRC error")) {
        if (!named) return put("A chunk is damaged: its checksum does not match");
        if (error || IsCritical(chunk))
            return put("The %s chunk is damaged: its checksum does not match", chunk);
        if (std::strcmp(chunk, "iCCP") == 0)
            return put("The embedded colour profile is not applied: its chunk is damaged");
        return put("The %s chunk is damaged: it is left out", chunk);
    }
    if (!error) {
        // Faults that cost the picture nothing, but faults: bytes after the
        // end of the image data's stream, a transparent key outside the
        // sample range.
        if (Has(rest, "Extra compressed data"))
            return put("Extra bytes follow the compressed image data: they are ignored");
        if (Has(rest, "out-of-range samples"))
            return put("The transparent colour lies outside the sample range: no pixel is "
                       "transparent");
        if (Has(rest, "IHDR")) return put("The image header (IHDR) is invalid");
        if (Has(rest, "Too much image data"))
            return put("The image data run on past the last row");
        if (named) return put("The %s chunk is invalid: it is left out", chunk);
        return put("The PNG file holds a fault the decoder read past");
    }
    if (Has(rest, "IHDR")) return put("The image header (IHDR) is invalid");
    if (AboutImageData(chunk, rest)) {
        if (Has(rest, "Not enough") || Has(rest, "Truncated"))
            return put("Damaged image data: the compressed data end before the last row");
        return put("Damaged image data");
    }
    if (std::strcmp(chunk, "PLTE") == 0) return put("The palette (PLTE) is invalid");
    if (Has(rest, "Not a PNG file")) return put("Invalid image file header");
    return put("The file's chunks are damaged or out of order");
}

bool ILPngAboutMetadata(const char* text) {
    // Chunks that say things about the picture (texts, time, EXIF, pixel
    // size and place, suggested palettes) and change none of its pixels.
    static constexpr const char* kMetadata[] = {"tEXt", "zTXt", "iTXt", "tIME", "eXIf", "pHYs",
                                                 "oFFs", "pCAL", "sCAL", "sPLT", "hIST"};
    char chunk[5] = {};
    if (!ChunkName(text, chunk)) return false;
    for (const char* name : kMetadata)
        if (std::strcmp(chunk, name) == 0) return true;
    return false;
}
