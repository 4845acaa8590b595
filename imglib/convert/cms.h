// Colour management on lcms2: the library's formatter plug-in (half, 24-bit
// float, float and signed Lab rows) and the four built-in profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lcms2.h>
#include <lcms2_plugin.h>

// Byte codes of the float rows in lcms2 formats (BYTES_SH) that the
// formatter plug-in reads and writes: 24-bit float and half are the
// library's own, float is lcms2's.
enum : uint32_t {
    IL_LCMS_BYTES_FLOAT24 = 3,
    IL_LCMS_BYTES_FLOAT = 4,
    IL_LCMS_BYTES_HALF = 5,
};

// The built-in profiles: empty until ILUseColorManagement succeeds, and
// again once the last handle is destroyed.
extern cmsHPROFILE ILProfileSRGB;
extern cmsHPROFILE ILProfileSGray;
extern cmsHPROFILE ILProfileScRGB;
extern cmsHPROFILE ILProfileScGray;

// Builds the four built-in profiles and registers the formatter plug-in
// unless that is done; true when all are in place. Call it before reading a
// profile slot or making a transform: several threads may call it at once.
bool ILUseColorManagement();

struct ILHandle;

// Colour management where a file's colour information needs it: true when it
// can be used; otherwise one warning naming lcms2 and what is left out (the
// samples then load as stored), and false. For want of memory (lcms2 not
// mapped, the built-in profiles not made) one error says so instead, and
// the load under way answers -100: its colours would not be the file's.
bool ILUseColorManagement(ILHandle* h, const char* what);
// Colour management where the pixels cannot be read without it (Lab
// samples): true when it can be used; otherwise one error naming lcms2 (or
// want of memory, as above), and false.
bool ILNeedColorManagement(ILHandle* h);

// Registers the formatter plug-in and the memory handler below.
bool ILRegisterLcmsPlugin();
void ILUnregisterLcmsPlugin();

// lcms2 allocates through a handler of ours, which counts on each thread the
// allocations that found no memory. It wraps the C allocator, so blocks
// lcms2 took before it was registered are freed alike.
bool ILRegisterLcmsMemoryHandler();
// lcms2 gives null for want of memory and for data it cannot use alike. A
// watch over a call tells them apart: ranShort is true when an allocation
// lcms2 made on this thread since the watch began found no memory (lcms2
// may then also have made a lesser result than it would have, such as a
// transform without its precalculated table).
class ILLcmsMemoryWatch {
public:
    ILLcmsMemoryWatch();
    bool ranShort() const;

private:
    uint64_t start_;
};

cmsHPROFILE ILCreateSRgbProfile();
cmsHPROFILE ILCreateSGrayProfile();
cmsHPROFILE ILCreateScRgbProfile();
cmsHPROFILE ILCreateScGrayProfile();
cmsToneCurve* ILBuildSrgbToneCurve();
cmsToneCurve* ILBuildLinearToneCurve();

// Why the profile cannot describe colours (a singular colorant matrix, a
// white point far from its colorants, tone curves or LUT input tables that
// are not finite or do not rise, tags a transform needs that cannot be read,
// a transform that gives every colour the same one or a ramp of colours a
// handful), or null when it can.
const char* ILProfileFault(cmsHPROFILE profile);

// The colour space of a file's samples, which an embedded profile must
// describe: `stored`, as the warning names it, or `also` where the samples
// may be taken either way (a JPEG's YCbCr as decoded or as stored). A
// `stored` of 0 takes a profile of any space.
struct ILSampleSpace {
    cmsColorSpaceSignature stored = cmsColorSpaceSignature(0);
    cmsColorSpaceSignature also = cmsColorSpaceSignature(0);
};

// Opens a profile embedded in a file. One that is cut short (fewer bytes
// than its size field), cannot be read, is no profile of an image's colours
// (a device link, named colours, an unknown class), does not fit the samples
// or cannot describe colours gives null and one warning naming the fault,
// and sets *refused when given: the samples are then loaded as they are
// stored. So does a profile when lcms2 cannot be used (the warning then
// names lcms2). Where lcms2 found no memory to read or check it, the error
// is want of memory instead, and the load under way answers -100.
cmsHPROFILE ILOpenEmbeddedProfile(ILHandle* h, const void* bytes, size_t size,
                                  ILSampleSpace samples, bool* refused = nullptr);

cmsFormatter ILLcmsFormatterFactory(cmsUInt32Number format, cmsFormatterDirection direction,
                                    cmsUInt32Number flags);
