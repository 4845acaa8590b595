// The format table and its queries, including the file dialogs' filter lists.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "imglib/format.h"
#include "imglib/format_id.h"
#include "imglib/formats/codecs.h"
#include "imglib/system/lazy_library.h"

namespace {

// The libraries loaded on first use that a codec always calls: a codec that
// starts calling another library names it here. The libraries a file may
// need besides (colour profiles, metadata) are checked where they are used.
constexpr const char* kPng[] = {"libpng16", nullptr};
constexpr const char* kJxr[] = {"libjpegxr", nullptr};
constexpr const char* kTiff[] = {"libtiff", nullptr};
constexpr const char* kPgf[] = {"libpgf", nullptr};
constexpr const char* kWebp[] = {"libwebp", nullptr};
constexpr const char* kExr[] = {"libOpenEXR", nullptr};
constexpr const char* kRaw[] = {"libraw_r", nullptr};

// Extension lookup takes the first row that matches and the dialogs list the
// rows in this order: keep it.
constexpr ILFormat kFormats[] = {
    {IL_FORMAT_BMP, ILLoadBMP, ILSaveBMP, "Windows/OS2 Bitmap", "bmp;", ILNoLibraries},
    {IL_FORMAT_PCX, ILLoadPCX, ILSavePCX, "Paintbrush Image", "pcx;", ILNoLibraries},
    {IL_FORMAT_PNG, ILLoadPNG, ILSavePNG, "Portable Network Graphics", "png;", kPng},
    {IL_FORMAT_GIF, ILLoadGIF, ILSaveGIF, "Graphics Interchange Format", "gif;", ILNoLibraries},
    {IL_FORMAT_JPEG, ILLoadJPEG, ILSaveJPEG, "JPEG", "jpg;jpe;jpeg;jfif;", ILNoLibraries},
    {IL_FORMAT_JPEG2000, ILLoadJPEG2000, ILSaveJPEG2000, "JPEG 2000", "jp2;j2k;j2c;jpc;jpf;jpx;jph;jhc;",
     ILNoLibraries},
    {IL_FORMAT_JXR, ILLoadJXR, ILSaveJXR, "JPEG XR / HD Photo", "jxr;hdp;wdp;", kJxr},
    {IL_FORMAT_TIFF, ILLoadTIFF, ILSaveTIFF, "Tagged Image File Format", "tif;tiff;", kTiff},
    {IL_FORMAT_PNM, ILLoadPNM, ILSavePNM, "Portable Map", "pnm;pam;pgm;pbm;ppm;pfm;", ILNoLibraries},
    {IL_FORMAT_TGA, ILLoadTGA, ILSaveTGA, "Targa True Vision", "tga;vst;vda;icb;", ILNoLibraries},
    {IL_FORMAT_RAS, ILLoadRAS, nullptr, "Sun Raster Graphic", "ras;im1;im8;im24;im32;", ILNoLibraries},
    {IL_FORMAT_SGI, ILLoadSGI, ILSaveSGI, "Silicon Graphics Image", "sgi;rgb;rgba;", ILNoLibraries},
    {IL_FORMAT_PGF, ILLoadPGF, ILSavePGF, "Progressive Graphics File", "pgf;", kPgf},
    {IL_FORMAT_WEBP, ILLoadWebP, ILSaveWebP, "WebP", "webp;", kWebp},
    {IL_FORMAT_RADIANCE, ILLoadRadiance, ILSaveRadiance, "Radiance Image", "hdr;rad;rgbe;xyze;", ILNoLibraries},
    {IL_FORMAT_EXR, ILLoadEXR, ILSaveEXR, "OpenEXR Image", "exr;", kExr},
    {IL_FORMAT_CINEON, ILLoadCineon, ILSaveCineon, "Cineon Image", "cin;", ILNoLibraries},
    {IL_FORMAT_PCD, ILLoadPCD, nullptr, "Kodap Photo CD", "pcd;", ILNoLibraries},
    {IL_FORMAT_RAW, ILLoadRAW, nullptr, "Digital Camera RAW Formats",
     "arw;cr2;crw;dcr;dng;eff;erf;kdc;mef;mos;mrw;nef;orf;pef;raf;raw;rw2;srf;sr2;x3f;3fr;", kRaw},
    {IL_FORMAT_DDS, ILLoadDDS, nullptr, "Direct Draw Surface", "dds;", ILNoLibraries},
    {IL_FORMAT_WMF, ILLoadWMF, nullptr, "Windows Metafile", "wmf;emf;", ILNoLibraries},
    {0, nullptr, nullptr, "unknown", "", ILNoLibraries},
};
constexpr uint32_t kTerminator = std::size(kFormats) - 1;
// Only the last row has id 0, so the format count is the terminator's index;
// every row has its list of libraries.
static_assert([] {
    for (uint32_t i = 0; i <= kTerminator; ++i) {
        if ((kFormats[i].id == 0) != (i == kTerminator)) return false;
        // A row without its list does not compile: reading through a null
        // pointer is no constant (comparing the list's address with null is
        // none either where the sanitizers keep null checks).
        const char* first = kFormats[i].libraries[0];
        static_cast<void>(first);
    }
    return true;
}());

bool HasCodec(const ILFormat& row, bool save) {
    return save ? row.save != nullptr : row.load != nullptr;
}

// The n-th extension of a list, or an empty view past its end.
std::string_view NthExtension(std::string_view list, uint32_t n) {
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(';', start);
        if (end == std::string_view::npos) return {};
        if (n-- == 0) return list.substr(start, end - start);
        start = end + 1;
    }
}

uint32_t ExtensionCount(const ILFormat& row) {
    const std::string_view list = row.extensions;
    return static_cast<uint32_t>(std::count(list.begin(), list.end(), ';'));
}

void Append(std::u16string& out, std::string_view ascii) {
    out.append(ascii.begin(), ascii.end());
}

// One dialog entry: the description with the extensions shown, then the
// pattern. Each ends with a zero. A save entry names the extension a save
// writes, and its pattern lists the format's files under every extension, so
// that a photo.jpeg beside the typed name is seen.
void AppendEntry(std::u16string& out, const ILFormat& row, bool save) {
    const uint32_t count = ExtensionCount(row);
    const uint32_t shown = save ? 1 : count;
    Append(out, row.description);
    if (row.id != IL_FORMAT_RAW) {
        Append(out, " - ");
        for (uint32_t i = 0; i < shown; ++i) {
            if (i) Append(out, ", ");
            Append(out, NthExtension(row.extensions, i));
        }
    }
    out += u'\0';
    for (uint32_t i = 0; i < count; ++i) {
        Append(out, i ? ";*." : "*.");
        Append(out, NthExtension(row.extensions, i));
    }
    out += u'\0';
}

} // namespace

const ILFormat& ILGetFormatRow(uint32_t row) {
    return kFormats[std::min(row, kTerminator)];
}

uint32_t ILGetFormatCount() {
    return kTerminator;
}

uint32_t ILFindFormatRow(const char16_t* path) {
    if (!path) return kTerminator;
    const std::u16string_view p(path);
    const size_t dot = p.rfind(u'.');
    if (dot == std::u16string_view::npos) return kTerminator;
    const std::u16string_view ext = p.substr(dot + 1);
    // Only a whole entry names its format: "iff" is no "tiff", "gba" no
    // "rgba". Upper-case ASCII letters match their lower-case entries.
    const auto same = [&](std::string_view entry) {
        if (entry.size() != ext.size()) return false;
        for (size_t i = 0; i < ext.size(); ++i) {
            const char16_t c = ext[i];
            const char16_t lower = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
            if (lower != static_cast<unsigned char>(entry[i])) return false;
        }
        return true;
    };
    for (uint32_t row = 0; kFormats[row].id != 0; ++row) {
        const uint32_t count = ExtensionCount(kFormats[row]);
        for (uint32_t i = 0; i < count; ++i)
            if (same(NthExtension(kFormats[row].extensions, i))) return row;
    }
    return kTerminator;
}

uint32_t ILGetFormatIdOfPath(const char16_t* path) {
    return kFormats[ILFindFormatRow(path)].id;
}

const ILFormat& ILGetFormatRowOf(uint32_t id) {
    const uint32_t wanted = id & IL_FORMAT_ROW_MASK;
    uint32_t row = 0;
    while (kFormats[row].id != 0 && kFormats[row].id != wanted)
        ++row;
    return kFormats[row];
}

const char* ILGetFormatDescription(uint32_t id) {
    return ILGetFormatRowOf(id).description;
}

bool ILFormatHasCodec(bool save, uint32_t row) {
    return HasCodec(ILGetFormatRow(row), save);
}

uint32_t ILGetNthFormatRow(uint32_t n, bool save) {
    for (uint32_t row = 0; kFormats[row].id != 0; ++row) {
        if (HasCodec(kFormats[row], save) && n-- == 0) return row;
    }
    return kTerminator;
}

const char* ILGetLoadFormatName(uint32_t n) {
    return kFormats[ILGetNthFormatRow(n, false)].description;
}

uint32_t ILGetFormatId(uint32_t n, bool save) {
    return kFormats[ILGetNthFormatRow(n, save)].id;
}

bool ILGetFormatExtension(uint32_t row, uint32_t n, char* buffer) {
    const std::string_view ext = NthExtension(ILGetFormatRow(row).extensions, n);
    ext.copy(buffer, IL_EXTENSION_BUFFER - 1);
    buffer[std::min<size_t>(ext.size(), IL_EXTENSION_BUFFER - 1)] = '\0';
    return !ext.empty();
}

bool ILGetSaveFormatExtension(uint32_t n, char* buffer) {
    return ILGetFormatExtension(ILGetNthFormatRow(n, true), 0, buffer);
}

uint32_t ILBuildFilterString(bool save, char16_t* buffer) {
    // The size callers allocate, kept as the dialogs have always sized it; it
    // leaves room to spare over what is written.
    uint32_t needed = 0;
    uint32_t shownTotal = 0;
    for (uint32_t row = 0; kFormats[row].id != 0; ++row) {
        if (!HasCodec(kFormats[row], save)) continue;
        const uint32_t listLength = static_cast<uint32_t>(std::strlen(kFormats[row].extensions));
        // A save entry's pattern lists every extension, as an open entry's.
        const uint32_t shown = listLength / 4;
        needed += static_cast<uint32_t>(std::strlen(kFormats[row].description)) + 12 * shown + 5;
        shownTotal += shown;
    }
    needed += save ? 18 : 7 * shownTotal + 48;
    if (!buffer) return needed;

    std::fill_n(buffer, needed, u'\0');
    try {
        std::u16string list;
        for (uint32_t row = 0; kFormats[row].id != 0; ++row) {
            if (HasCodec(kFormats[row], save)) AppendEntry(list, kFormats[row], save);
        }
        if (!save) {
            Append(list, "All supported file formats");
            list += u'\0';
            bool first = true;
            for (uint32_t row = 0; kFormats[row].id != 0; ++row) {
                if (!HasCodec(kFormats[row], false)) continue;
                const uint32_t count = ExtensionCount(kFormats[row]);
                for (uint32_t i = 0; i < count; ++i) {
                    Append(list, first ? "*." : ";*.");
                    Append(list, NthExtension(kFormats[row].extensions, i));
                    first = false;
                }
            }
            list += u'\0';
        }
        // Keeps the final zero of the buffer whatever the list's length.
        std::copy_n(list.begin(), std::min<size_t>(list.size(), needed - 1), buffer);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
