/*
 * Builds a report of name and version rows for 16 support libraries, always in the same order, and
 * copies as many rows as the caller has room for. A library that is loaded on first use is asked
 * for its version only when ILCheckLibraries reports that the format or use needing it can load
 * it. Otherwise its row reads "?" or zeros, and the report goes on. Versions that are known only
 * at build time come from macros, which default to "?".
 */
#include "imglib/system/library_versions.h"

#include <cstdio>
#include <cstring>

#include <OpenEXR/openexr_base.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jconfig.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>

#include <libpgf/PGFtypes.h>

#include "imglib/format.h"
#include "imglib/format_id.h"
#include "imglib/system/lazy_library.h"

// Declared here with C linkage, so it is called like any C function.
extern "C" const char* libraw_version();

// Versions known only when built: pkg-config's, passed in by CMake.
#ifndef VX_LIBEXIF_VERSION
#define VX_LIBEXIF_VERSION "?"
#endif
#ifndef VX_LIBIPTCDATA_VERSION
#define VX_LIBIPTCDATA_VERSION "?"
#endif
#ifndef VX_EXEMPI_VERSION
#define VX_EXEMPI_VERSION "?"
#endif
#ifndef VX_IMATH_VERSION
#define VX_IMATH_VERSION "?"
#endif
#ifndef VX_LIBJXR_VERSION
#define VX_LIBJXR_VERSION "?"
#endif

namespace {

// Two levels are needed so the argument's macro value is expanded before # applies; a single level
// would give the macro's name as text.
#define VX_STRINGIZE_VALUE(x) VX_STRINGIZE(x)
#define VX_STRINGIZE(x) #x

// A library loaded on first use is asked for its version only when it can be
// used: by the format row whose codec calls it, or by the use that names it.
bool Usable(ILLibraryList libraries) {
    // The check writes its reason here, but only the result code is used.
    char reason[256];
    return ILCheckLibraries(libraries, reason, sizeof reason) == IL_OK;
}
bool Usable(ILLibraryUse use) {
    return Usable(ILGetUseLibraries(use));
}
// Usable only when every library listed in the format's row can be loaded.
bool UsableFor(uint32_t format) {
    return Usable(ILGetFormatRowOf(format).libraries);
}

void Put(ILLibraryVersion& row, const char* name, const char* version) {
    // With "%s", snprintf truncates to the field size, so at most 23 characters are kept, plus the
    // terminator.
    std::snprintf(row.name, sizeof row.name, "%s", name);
    std::snprintf(row.version, sizeof row.version, "%s", version ? version : "?");
}

// "LIBTIFF, Version 4.5.0\n..." gives "4.5.0".
void TiffVersion(char* out, size_t size) {
    // When TIFF is unusable, text stays null and the row becomes "?".
    const char* text = UsableFor(IL_FORMAT_TIFF) ? TIFFGetVersion() : nullptr;
    const char* at = text ? std::strstr(text, "Version ") : nullptr;
    // Skipping the 8 characters of "Version " and then cutting at the first newline or space turns
    // "LIBTIFF, Version 4.5.0\n..." into "4.5.0".
    std::snprintf(out, size, "%s", at ? at + 8 : "?");
    out[std::strcspn(out, "\n ")] = 0;
}

void FreeTypeVersion(char* out, size_t size) {
    FT_Library library = nullptr;
    FT_Int major = 0, minor = 0, patch = 0;
    // A FreeType instance is opened only to read its version and is freed at once; without it the
    // row reads "0.0.0".
    if (Usable(ILLibraryUse::FreeTypeVersion) && FT_Init_FreeType(&library) == 0) {
        FT_Library_Version(library, &major, &minor, &patch);
        FT_Done_FreeType(library);
    }
    std::snprintf(out, size, "%d.%d.%d", major, minor, patch);
}

} // namespace

size_t ILGetLibraryVersions(ILLibraryVersion* out, size_t capacity) {
    // Sized for exactly the 16 Put calls below; adding a row means raising kILLibraryCount.
    ILLibraryVersion rows[kILLibraryCount];
    char text[24];
    size_t n = 0;

    // A library that cannot be loaded reads as version 0 or "?", and the
    // report goes on. 2140 for lcms2 2.14:
    const int lcms = Usable(ILLibraryUse::ColourManagement) ? cmsGetEncodedCMMversion() : 0;
    // Trace for 2140: 2140 / 1000 = 2 and 2140 % 1000 / 10 = 14, giving "2.14". An unusable
    // library gives "0.0".
    std::snprintf(text, sizeof text, "%d.%d", lcms / 1000, lcms % 1000 / 10);
    Put(rows[n++], "lcms2", text);
    Put(rows[n++], "zlib", Usable(ILLibraryUse::ZlibVersion) ? zlibVersion() : nullptr);
    Put(rows[n++], "libpng",
        UsableFor(IL_FORMAT_PNG) ? png_get_libpng_ver(nullptr) : nullptr);
    Put(rows[n++], "libjpeg-turbo", VX_STRINGIZE_VALUE(LIBJPEG_TURBO_VERSION));
    TiffVersion(text, sizeof text);
    // Put copies the text at once, so the shared buffer can be reused by the next row.
    Put(rows[n++], "libtiff", text);
    Put(rows[n++], "LibRaw", UsableFor(IL_FORMAT_RAW) ? libraw_version() : nullptr);
    int major = 0, minor = 0, patch = 0;
    const char* extra = nullptr;
    if (Usable(ILLibraryUse::OpenExrVersion))
        exr_get_library_version(&major, &minor, &patch, &extra);
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
    Put(rows[n++], "OpenEXR", text);
    Put(rows[n++], "Imath", VX_IMATH_VERSION);
    Put(rows[n++], "jxrlib", VX_LIBJXR_VERSION);
    Put(rows[n++], "libpgf", PGFCodecVersion);
    // 0x010204 for 1.2.4
    const int webp = UsableFor(IL_FORMAT_WEBP) ? WebPGetDecoderVersion() : 0;
    // Trace for 0x010204: the bytes 0x01, 0x02 and 0x04 give "1.2.4".
    std::snprintf(text, sizeof text, "%d.%d.%d", webp >> 16, (webp >> 8) & 0xFF, webp & 0xFF);
    Put(rows[n++], "libwebp", text);
    Put(rows[n++], "libexif", VX_LIBEXIF_VERSION);
    Put(rows[n++], "libiptcdata", VX_LIBIPTCDATA_VERSION);
    Put(rows[n++], "exempi", VX_EXEMPI_VERSION);
    FreeTypeVersion(text, sizeof text);
    Put(rows[n++], "FreeType", text);
    // 21401 for 2.14.1
    const int fontconfig = Usable(ILLibraryUse::FontconfigVersion) ? FcGetVersion() : 0;
    // Trace for 21401: 21401 / 10000 = 2, 214 % 100 = 14 and 21401 % 100 = 1, giving "2.14.1".
    std::snprintf(text, sizeof text, "%d.%d.%d", fontconfig / 10000, fontconfig / 100 % 100,
                  fontconfig % 100);
    Put(rows[n++], "Fontconfig", text);

    // Rows past capacity are dropped, and the returned count is that of the rows copied.
    const size_t count = n < capacity ? n : capacity;
    std::memcpy(out, rows, count * sizeof *rows);
    return count;
}
