// The pointers to the EXIF, GPS and Interoperability directories bent to
// every kind of wrong place (a directory read before, the middle of one,
// the header, the end), in JPEG and TIFF files of both byte orders that
// exiftool tagged; exiftool's reading of the same files is the oracle for
// which directories are kept. Loops of pointers, thousands long, end at once.
#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "support/files.h"
#include "support/tools.h"

namespace {

using namespace vxtest;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

enum Dir { kIfd0, kExif, kGps, kInterop, kDirs };
constexpr uint16_t kPointerTags[kDirs] = {0, 0x8769, 0x8825, 0xA005};
constexpr const char* kNames[kDirs] = {"IFD0", "EXIF", "GPS", "Interoperability"};

// Where a file's TIFF structure lies and where its directories and their
// pointers' values are.
struct Layout {
    size_t base = 0; // the TIFF header
    size_t end = 0;  // the end of the structure, from the header
    bool big = false;
    uint32_t dir[kDirs] = {};
    size_t field[kDirs] = {}; // the pointer's value, in the file
    uint32_t holder[kDirs] = {};
};

uint32_t Get(const Bytes& b, size_t at, int n, bool big) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v |= uint32_t{b[at + k]} << 8 * (big ? n - 1 - k : k);
    return v;
}

void Put32(Bytes* b, size_t at, uint32_t v, bool big) {
    for (int k = 0; k < 4; ++k)
        (*b)[at + k] = static_cast<uint8_t>(v >> 8 * (big ? 3 - k : k));
}

Layout Find(const Bytes& file) {
    Layout l;
    l.end = file.size();
    if (file.size() > 2 && file[0] == 0xFF) {
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
        const auto at = std::search(file.begin(), file.end(), std::begin(exif), std::end(exif));
        l.base = (at - file.begin()) + 6;
        l.end = (size_t{file[l.base - 8]} << 8 | file[l.base - 7]) - 8;
    }
    l.big = file[l.base] == 'M';
    l.dir[kIfd0] = Get(file, l.base + 4, 4, l.big);
    auto walk = [&](auto&& self, Dir d) -> void {
        const size_t at = l.base + l.dir[d];
        for (uint32_t i = 0, n = Get(file, at, 2, l.big); i < n; ++i) {
            const size_t entry = at + 2 + 12 * i;
            for (int k = kExif; k < kDirs; ++k) {
                if (Get(file, entry, 2, l.big) != kPointerTags[k]) continue;
                l.field[k] = entry + 8;
                l.holder[k] = l.dir[d];
                l.dir[k] = Get(file, entry + 8, 4, l.big);
                self(self, Dir(k));
            }
        }
    };
    walk(walk, kIfd0);
    return l;
}

class ExifPointerTest : public CodecTest {
protected:
    // Which directories the loaded EXIF holds, by one entry of each that
    // exiftool wrote: Make, ISO, the latitude's reference, the index.
    std::string Kept(const ILInfo& info) {
        if (!info.exif) return "";
        const struct {
            ExifIfd ifd;
            uint16_t tag;
            char letter;
        } probes[] = {{EXIF_IFD_0, 0x010F, 'M'},
                      {EXIF_IFD_EXIF, 0x8827, 'E'},
                      {EXIF_IFD_GPS, 0x0001, 'G'},
                      {EXIF_IFD_INTEROPERABILITY, 0x0001, 'I'}};
        std::string kept;
        for (const auto& p : probes)
            if (exif_content_get_entry(info.exif->ifd[p.ifd], ExifTag(p.tag))) kept += p.letter;
        return kept;
    }
};

TEST_F(ExifPointerTest, EveryLostDirectoryIsToldOnceAndTheRestKept) {
    for (const char* tool : {"exiftool", "convert-im6.q16", "tiffcp"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    const std::string tags =
        " -Make=TestCam -ISO=200 -GPSLatitude=48.5 -GPSLatitudeRef=N -InteropIndex=R98"
        " -XPTitle=Titel '-XPAuthor=Ann Example' ";
    const std::string d = dir.string() + "/";
    ASSERT_EQ(Shell("cd '" + d + "' && convert-im6.q16 -size 8x8 xc:gray II.jpg && cp II.jpg MM.jpg"
                    " && convert-im6.q16 -size 8x8 xc:gray -depth 8 -compress none t.tif"
                    " && tiffcp -L t.tif II.tif && tiffcp -B t.tif MM.tif && exiftool -q"
                    " -overwrite_original -ExifByteOrder=II" + tags + "II.jpg II.tif && exiftool -q"
                    " -overwrite_original -ExifByteOrder=MM" + tags + "MM.jpg MM.tif"),
              0);

    struct Case {
        std::string file;
        Dir kind;
        std::string target;
        bool tiff;
    };
    std::vector<Case> cases;
    for (const char* base : {"II.jpg", "MM.jpg", "II.tif", "MM.tif"}) {
        const Bytes whole = ReadBytes(d + base);
        const Layout l = Find(whole);
        ASSERT_TRUE(l.field[kExif] && l.field[kGps] && l.field[kInterop]) << base;
        for (int k = kExif; k < kDirs; ++k) {
            const uint32_t other = l.dir[k == kGps ? kExif : kGps];
            const std::map<std::string, uint32_t> targets = {
                {"IFD0", l.dir[kIfd0]},
                {"its own directory", l.holder[k]},
                {"another sub-directory", other},
                {"IFD0 + 1", l.dir[kIfd0] + 1},
                {"IFD0 + 7", l.dir[kIfd0] + 7},
                {"13 bytes before the end", static_cast<uint32_t>(l.end - 13)},
                {"past the end", static_cast<uint32_t>(l.end + 100)},
                {"the TIFF header", 4},
            };
            for (const auto& [name, target] : targets) {
                Bytes bent = whole;
                Put32(&bent, l.field[k], target, l.big);
                const bool tiff = std::string(base).ends_with(".tif");
                const std::string file = std::to_string(cases.size()) + (tiff ? ".tif" : ".jpg");
                ASSERT_TRUE(WriteBytes(d + file, bent));
                cases.push_back({file, Dir(k), name, tiff});
            }
        }
    }

    // exiftool's reading: which of the four probes it finds in their own
    // directories, file by file. exiftool 12.57 never ends on a TIFF whose
    // Interoperability pointer leads back to IFD 0: a file it cannot read
    // in a minute has no oracle.
    std::map<std::string, std::string> oracle;
    for (const Case& c : cases) {
        std::istringstream line(RunOutput(
            "cd '" + d + "' && timeout 60 exiftool -q -q -f -p '${IFD0:Make} ${ExifIFD:ISO}"
            " ${GPS:GPSLatitudeRef#} ${InteropIFD:InteropIndex#}' " + c.file + " </dev/null 2>/dev/null"));
        std::string make, iso, gps, interop;
        if (!(line >> make >> iso >> gps >> interop)) continue;
        oracle[c.file] = std::string(make == "TestCam" ? "M" : "") + (iso == "200" ? "E" : "") +
                         (gps == "N" ? "G" : "") + (interop == "R98" ? "I" : "");
    }
    EXPECT_GE(oracle.size(), cases.size() - 4);

    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << ": the " << kNames[c.kind] << " pointer at "
                                          << c.target);
        std::string kept[2];
        std::vector<std::string> told[2];
        for (const bool full : {true, false}) {
            warnings.clear();
            errors.clear();
            OwnedImage image;
            ILInfo info;
            EXPECT_EQ(Load(d + c.file, full ? &image : nullptr, &info), IL_OK);
            EXPECT_EQ(errors, std::vector<std::string>{});
            kept[full] = Kept(info);
            told[full] = warnings;
        }
        EXPECT_EQ(kept[0], kept[1]);
        EXPECT_EQ(told[0], told[1]);
        // The one directory the pointer was bent from is lost; where it
        // now claims another sub-directory's bytes first, that one is.
        const bool claimsGps = c.kind == kExif && c.target == "another sub-directory";
        const Dir lost = claimsGps ? kGps : c.kind;
        ASSERT_EQ(told[1].size(), 1u);
        EXPECT_NE(told[1][0].find(std::string("Invalid ") + kNames[lost] + " directory"),
                  std::string::npos)
            << told[1][0];
        // exiftool reads the GPS directory of a TIFF under its own pointer
        // too, as a second reading of the same bytes.
        if (!(claimsGps && c.tiff) && oracle.count(c.file)) {
            EXPECT_EQ(kept[1], oracle[c.file]);
        }
        // The Interoperability directory is reached through the EXIF one.
        const char* want[kDirs] = {"", "MG", "MEI", "MEG"};
        EXPECT_EQ(kept[1], claimsGps ? "M" : want[c.kind]);
    }
}

// A TIFF structure whose IFD 0 (or EXIF directory) holds `n` pointers of
// one kind back to itself, after a Make (or an Exif version). Offsets count
// from `start`, where the structure begins in its file.
Bytes LoopedTiff(bool big, Dir kind, bool inSub, uint32_t n, const Bytes& tail = {}) {
    Bytes out = big ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<uint8_t>(v >> 8 * (big ? bytes - 1 - k : k)));
    };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value, int width) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, width);
        if (width == 2) put(0, 2);
    };
    const uint32_t loops = inSub ? 0 : n;
    const uint32_t ifd0Entries = (inSub ? 2 : 1) + loops + (tail.empty() ? 0 : 6);
    const uint32_t exifAt = 8 + 2 + 12 * ifd0Entries + 4;
    put(ifd0Entries, 2);
    if (!tail.empty()) {
        // A 1 x 1 grey picture, its one byte at the end.
        const uint32_t pixel = exifAt + (inSub ? 2 + 12 * (n + 1) + 4 : 0);
        entry(256, 3, 1, 1, 2);
        entry(257, 3, 1, 1, 2);
        entry(258, 3, 1, 8, 2);
        entry(262, 3, 1, 1, 2);
        entry(273, 4, 1, pixel, 4);
        entry(279, 4, 1, 1, 4);
    }
    entry(0x010F, 2, 4, big ? 0x43616D00 : 0x006D6143, 4); // "Cam"
    if (inSub) entry(0x8769, 4, 1, exifAt, 4);
    for (uint32_t i = 0; i < loops; ++i)
        entry(kPointerTags[kind], 4, 1, 8, 4);
    put(0, 4);
    if (inSub) {
        put(n + 1, 2);
        entry(0x9000, 7, 4, big ? 0x30323330 : 0x30333230, 4); // "0230"
        for (uint32_t i = 0; i < n; ++i)
            entry(kPointerTags[kind], 4, 1, exifAt, 4);
        put(0, 4);
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The structure as the APP1 segments of a JPEG: a payload longer than one
// segment holds goes on in the next, as the loader joins them.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff) {
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (size_t at = 0; at < payload.size(); at += 0xFFF0) {
        const size_t n = std::min<size_t>(0xFFF0, payload.size() - at);
        const Bytes head{0xFF, 0xE1, uint8_t((n + 2) >> 8), uint8_t(n + 2)};
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), payload.begin() + at, payload.begin() + at + n);
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Every kind of pointer looping back to the directory that holds it, in
// IFD 0 and in the EXIF directory, in JPEG and TIFF of both byte orders:
// the load ends with the loop told once and the entries beside it kept.
// (Each directory is read once, so the work grows with the file.)
TEST_F(ExifPointerTest, PointerLoopsEndAndAreToldOnce) {
    OwnedImage grey;
    ASSERT_EQ(ILAllocImage(&grey, 8, 8, IL_GREY8, nullptr), IL_OK);
    std::memset(grey.data, 128, grey.stride * 8);
    ASSERT_EQ(Save(dir / "plain.jpg", grey), IL_OK);
    const Bytes jpeg = ReadBytes(dir / "plain.jpg");
    for (const uint32_t n : {1u, 60u, 10000u}) {
        for (const Dir kind : {kExif, kGps, kInterop}) {
            for (const bool inSub : {false, true}) {
                for (const bool big : {false, true}) {
                    for (const bool tiff : {false, true}) {
                        SCOPED_TRACE(::testing::Message()
                                     << n << " " << kNames[kind] << " pointers in "
                                     << (inSub ? "the EXIF directory" : "IFD0") << ", "
                                     << (big ? "MM " : "II ") << (tiff ? "TIFF" : "JPEG"));
                        const fs::path path = dir / (tiff ? "loop.tif" : "loop.jpg");
                        ASSERT_TRUE(WriteBytes(
                            path, tiff ? LoopedTiff(big, kind, inSub, n, {128})
                                       : WithExif(jpeg, LoopedTiff(big, kind, inSub, n))));
                        warnings.clear();
                        ILInfo info;
                        OwnedImage image;
                        const auto start = std::chrono::steady_clock::now();
                        errors.clear();
                        const ILResult result = Load(path, &image, &info);
                        // Generous: the loops once took hours.
                        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
                        // libtiff itself refuses a main directory of 120 KB.
                        if (tiff && !inSub && n == 10000) {
                            EXPECT_EQ(result, IL_CANNOT_OPEN);
                            EXPECT_EQ(errors.size(), 1u);
                            continue;
                        }
                        EXPECT_EQ(result, IL_OK);
                        // libexif reads 64 KB: a JPEG's EXIF directory of
                        // 10,000 entries runs past them and is lost whole.
                        const bool cut = !tiff && inSub && n == 10000;
                        const char* name = kNames[cut ? kExif : kind];
                        ASSERT_EQ(warnings.size(), 1u);
                        EXPECT_NE(warnings[0].find(std::string("Invalid ") + name), std::string::npos)
                            << warnings[0];
                        ASSERT_NE(info.exif, nullptr);
                        EXPECT_NE(exif_content_get_entry(info.exif->ifd[EXIF_IFD_0], ExifTag(0x010F)),
                                  nullptr);
                        if (inSub && !cut) {
                            EXPECT_NE(exif_content_get_entry(info.exif->ifd[EXIF_IFD_EXIF],
                                                             ExifTag(0x9000)),
                                      nullptr);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
