// Colour profiles put into files of the formats that carry them: our
// savers' files with the profile added to their containers, as other
// writers place it, and profiles made with lcms2 or patched byte by byte.
#pragma once

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "png_chunks.h"

namespace vxtest {

// A profile's bytes as a file carries them; the profile is closed.
inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void PutLe(std::vector<uint8_t>* out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void SetBe32(std::vector<uint8_t>* icc, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        (*icc)[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// The byte offset of the profile's tag table entry for sig, or 0.
inline size_t TagEntry(const std::vector<uint8_t>& icc, const char sig[5]) {
    const uint32_t count = Be32(&icc[128]);
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(&icc[132 + 12 * i], sig, 4) == 0) return 132 + 12 * i;
    return 0;
}

// The byte offset of the tag's data, or 0.
inline size_t TagData(const std::vector<uint8_t>& icc, const char sig[5]) {
    const size_t entry = TagEntry(icc, sig);
    return entry ? Be32(&icc[entry + 4]) : 0;
}

// The profile with the tags named given new data, appended at its end.
inline std::vector<uint8_t> WithTag(std::vector<uint8_t> icc, std::vector<std::string> sigs,
                                    const std::vector<uint8_t>& data) {
    icc.resize((icc.size() + 3) & ~size_t{3});
    const uint32_t at = static_cast<uint32_t>(icc.size());
    icc.insert(icc.end(), data.begin(), data.end());
    icc.resize((icc.size() + 3) & ~size_t{3});
    for (const std::string& sig : sigs) {
        const size_t entry = TagEntry(icc, sig.c_str());
        if (!entry) return {};
        SetBe32(&icc, entry + 4, at);
        SetBe32(&icc, entry + 8, static_cast<uint32_t>(data.size()));
    }
    SetBe32(&icc, 0, static_cast<uint32_t>(icc.size()));
    return icc;
}

// A little-endian TIFF-like file (TIFF, JPEG XR) with an ICC entry added to
// its first IFD, which moves to the end of the file after the profile.
inline std::vector<uint8_t> WithIfdProfile(std::vector<uint8_t> file,
                                           const std::vector<uint8_t>& icc) {
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I') return {};
    const uint32_t ifd = Le32(&file[4]);
    const uint32_t count = uint32_t{file[ifd]} | uint32_t{file[ifd + 1]} << 8;
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &file[ifd + 2 + 12 * i];
        entries.emplace_back(e, e + 12);
    }
    const uint32_t next = Le32(&file[ifd + 2 + 12 * count]);
    file.resize((file.size() + 3) & ~size_t{3});
    const uint32_t at = static_cast<uint32_t>(file.size());
    file.insert(file.end(), icc.begin(), icc.end());
    file.resize((file.size() + 3) & ~size_t{3});
    std::vector<uint8_t> entry(12);
    PutLe(&entry, 0, 34675, 2);
    PutLe(&entry, 2, 7, 2);
    PutLe(&entry, 4, static_cast<uint32_t>(icc.size()), 4);
    PutLe(&entry, 8, at, 4);
    entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return (a[0] | a[1] << 8) < (b[0] | b[1] << 8); });
    const uint32_t moved = static_cast<uint32_t>(file.size());
    file.resize(file.size() + 2 + 12 * entries.size() + 4);
    PutLe(&file, moved, static_cast<uint32_t>(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), file.begin() + moved + 2 + 12 * i);
    PutLe(&file, moved + 2 + 12 * entries.size(), next, 4);
    PutLe(&file, 4, moved, 4);
    return file;
}

// A JP2 file whose colour specification becomes the profile (method 2).
inline std::vector<uint8_t> WithJp2Profile(const std::vector<uint8_t>& file,
                                           const std::vector<uint8_t>& icc) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 8 <= file.size();) {
        // A length of 0: the box runs to the end of the file.
        const size_t length = Be32(&file[at]) == 0 ? file.size() - at : Be32(&file[at]);
        if (length < 8 || at + length > file.size()) return {};
        if (std::memcmp(&file[at + 4], "jp2h", 4) != 0) {
            out.insert(out.end(), file.begin() + at, file.begin() + at + length);
            at += length;
            continue;
        }
        std::vector<uint8_t> header;
        for (size_t sub = at + 8; sub + 8 <= at + length;) {
            const uint32_t n = Be32(&file[sub]);
            if (n < 8 || sub + n > at + length) return {};
            if (std::memcmp(&file[sub + 4], "colr", 4) == 0) {
                std::vector<uint8_t> colr = {0, 0, 0, 0, 'c', 'o', 'l', 'r', 2, 0, 0};
                colr.insert(colr.end(), icc.begin(), icc.end());
                pngtest::PutBe32(&header, static_cast<uint32_t>(colr.size()));
                header.insert(header.end(), colr.begin() + 4, colr.end());
            } else {
                header.insert(header.end(), file.begin() + sub, file.begin() + sub + n);
            }
            sub += n;
        }
        pngtest::PutBe32(&out, static_cast<uint32_t>(header.size() + 8));
        out.insert(out.end(), {'j', 'p', '2', 'h'});
        out.insert(out.end(), header.begin(), header.end());
        at += length;
    }
    return out;
}

// A PNG file with the profile in an iCCP chunk after IHDR.
inline std::vector<uint8_t> WithPngProfile(const std::vector<uint8_t>& file,
                                           const std::vector<uint8_t>& icc) {
    std::vector<pngtest::Chunk> chunks = pngtest::Chunks(file);
    if (chunks.empty()) return {};
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, icc.data(), static_cast<uLong>(icc.size()));
    pngtest::Chunk iccp{"iCCP", {'i', 'c', 'c', 0, 0}};
    iccp.data.insert(iccp.data.end(), packed.begin(), packed.begin() + size);
    chunks.insert(chunks.begin() + 1, iccp);
    chunks.erase(std::remove_if(chunks.begin(), chunks.end(),
                                [](const pngtest::Chunk& c) { return c.type == "IEND"; }),
                 chunks.end());
    return pngtest::File(chunks);
}

// A JPEG file with the profile in one APP2 marker after SOI.
inline std::vector<uint8_t> WithJpegProfile(const std::vector<uint8_t>& file,
                                            const std::vector<uint8_t>& icc) {
    constexpr size_t kChunk = 65519;
    const size_t chunks = (icc.size() + kChunk - 1) / kChunk;
    if (file.size() < 2 || chunks == 0 || chunks > 255) return {};
    std::vector<uint8_t> out(file.begin(), file.begin() + 2);
    for (size_t k = 0; k < chunks; ++k) {
        const size_t n = std::min(kChunk, icc.size() - k * kChunk);
        const uint32_t length = static_cast<uint32_t>(2 + 14 + n);
        out.insert(out.end(),
                   {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        const char tag[] = "ICC_PROFILE";
        out.insert(out.end(), tag, tag + sizeof tag);
        out.insert(out.end(), {static_cast<uint8_t>(k + 1), static_cast<uint8_t>(chunks)});
        out.insert(out.end(), icc.begin() + k * kChunk, icc.begin() + k * kChunk + n);
    }
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

// The file of a format (by extension: jp2, png, jpg, tif, jxr) with the
// profile embedded; empty when the file cannot take it.
inline std::vector<uint8_t> WithProfile(const std::string& extension,
                                        const std::vector<uint8_t>& file,
                                        const std::vector<uint8_t>& icc) {
    if (extension == "jp2") return WithJp2Profile(file, icc);
    if (extension == "png") return WithPngProfile(file, icc);
    if (extension == "jpg") return WithJpegProfile(file, icc);
    return WithIfdProfile(file, icc);
}

} // namespace vxtest
