// The operations under libFuzzer, with parameters as stored actions may
// carry them: any bytes, NaN, infinities and huge values included. The input
// picks an operation, a pixel type and a small image size, then gives the
// parameters and the pixels.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "imglib/imglib.h"
#include "imglib/memory_owner.h"

namespace {

// Bytes taken from the front of the input; zeros once it runs out.
struct Reader {
    // Next unread input byte; each Take moves it forward by what it consumed.
    const uint8_t* data;
    size_t size;

    // Copies up to sizeof(T) bytes into a value-initialised T, so a short tail fills only its
    // first bytes and leaves the rest zero; once size reaches 0 every call copies nothing and
    // returns zero.
    template <class T>
    T Take() {
        T v{};
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

// Chosen by a byte taken modulo the table's length, so every byte value lands on one of these
// fourteen types.
constexpr ILPixelType kTypes[] = {IL_GREY1,      IL_GREY4,      IL_INDEX8, IL_GREY8,  IL_GREY_A8,
                                  IL_BGR8,       IL_RGBA8,      IL_BGR16,  IL_RGBA16, IL_BGR_HALF,
                                  IL_GREY_FLOAT, IL_BGRA_FLOAT, IL_GREY32, IL_BGRX8};

// Results and buffers past the budget are refused before they are taken.
constexpr uint64_t kBudget = uint64_t{16} << 20;

// Created once by the function-local static on the first input and shared by all later runs;
// messages are silenced and the budget is set before any operation uses the handle.
struct Handle {
    ILHandle* h = ILCreateHandle("ops fuzz");
    Handle() {
        ILSetErrorProc(h, nullptr);
        ILSetWarningProc(h, nullptr);
        ILSetImageMemoryBudget(h, &kBudget);
    }
    ~Handle() { ILDestroyHandle(h); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Handle handle;
    ILHandle* h = handle.h;
    Reader in{data, size};
    const uint8_t op = in.Take<uint8_t>();
    const ILPixelType type = kTypes[in.Take<uint8_t>() % std::size(kTypes)];
    // Each side is 1 to 48 pixels, so even a zero byte or an exhausted input gives a 1 x 1 image.
    const uint32_t width = in.Take<uint8_t>() % 48 + 1, height = in.Take<uint8_t>() % 48 + 1;
    // The 128 parameter bytes are read in different ways by each case: ints from bytes 0 to 31,
    // floats from bytes 64 to 95, and parameter structs copied from byte 0 on, so these views
    // overlap.
    uint8_t params[128];
    for (uint8_t& b : params)
        b = in.Take<uint8_t>();
    // Write Text's text: any UTF-16 units, lone surrogates included.
    char16_t text[65] = {};
    // At most 64 units are filled, so text[64] stays zero and the text is always terminated.
    const uint8_t textUnits = in.Take<uint8_t>() % 65;
    for (uint8_t i = 0; i < textUnits; ++i)
        text[i] = in.Take<char16_t>();

    ILImageOwner image, target;
    // A refused allocation ends the run; an indexed image gets a 256-entry palette so that its
    // indices have colours to look up.
    if (ILAllocImage(&image.image, width, height, type, nullptr) != IL_OK) return 0;
    if ((type & IL_MODEL_MASK) == IL_MODEL_INDEXED) image.image.palette = new ILPalette(256);
    const size_t bytes = static_cast<size_t>(image.image.stride) * height;
    // Whatever input remains becomes the pixels, up to stride times height bytes; a shorter tail
    // fills only the first rows.
    std::memcpy(image.image.data, in.data, in.size < bytes ? in.size : bytes);

    int32_t ints[8];
    std::memcpy(ints, params, sizeof ints);
    float floats[8];
    std::memcpy(floats, params + 64, sizeof floats);
    // Thirteen choices: cases 0 to 11 and the default, which op values of 12 modulo 13 reach.
    switch (op % 13) {
        case 0:
            ILShiftImage(&image.image, &target.image, ints[0], ints[1]);
            break;
        case 1:
            ILMirrorImage(h, &image.image, ints[0]);
            break;
        case 2: {
            ILColor fill;
            std::memcpy(&fill, params + 40, sizeof fill);
            // Larger results meet the budget.
            ILCropImage(h, &image.image, &target.image, ints[0] % 65536, ints[1] % 65536,
                        ints[2] % 65536, ints[3] % 65536, params[60] & 1 ? &fill : nullptr);
            break;
        }
        case 3: {
            ILAffineParams p;
            std::memcpy(&p, params, sizeof p);
            // Oversampling is cut down to a remainder of 5 whatever bytes it was copied from.
            p.oversampling %= 5;
            // Scales below 1/16 make targets too large for the fuzzer.
            if (p.fitCanvas && !(std::abs(p.scaleX) <= 16 && std::abs(p.scaleY) <= 16)) break;
            // Bit 0 of params[62] chooses between passing no target and passing target.image.
            ILAffineTransform(h, &image.image, params[62] & 1 ? nullptr : &target.image, &p);
            break;
        }
        case 4: {
            ILPerspectiveParams p;
            std::memcpy(&p, params, sizeof p);
            p.oversampling %= 5;
            int32_t w, hh;
            // The output size is asked for first, and areas above 262144 are skipped: 512 x 512
            // passes, 513 x 512 does not.
            if (ILPerspectiveOutputSize(&image.image, &p, &w, &hh) != IL_OK ||
                int64_t{w} * hh > 4096 * 64)
                break;
            ILPerspectiveTransform(h, &image.image, &target.image, &p);
            break;
        }
        case 5: {
            ILProjectionParams p;
            ILProjectionParamsFromBytes(params, &p);
            p.oversampling %= 5;
            // The projection's target has the source's pixel type and sides of 1 to 64 taken from
            // the copied width and height.
            if (ILAllocImage(&target.image, static_cast<uint32_t>(p.width) % 64 + 1,
                             static_cast<uint32_t>(p.height) % 64 + 1, type, nullptr) != IL_OK)
                break;
            ILProjectImage(h, &image.image, &target.image, &p);
            break;
        }
        case 6: {
            // Any radius: beyond the image it blurs as the image's side.
            ILGaussParams p;
            std::memcpy(&p, params, sizeof p);
            ILGaussFilterInPlace(&p, h, &image.image);
            break;
        }
        case 8: {
            WriteTextParams p;
            std::memcpy(&p, params, sizeof p);
            // The copied bytes would give an arbitrary pointer, so text is cleared and the real
            // units are passed as the last argument.
            p.text = nullptr;
            // Fonts a fuzzer can render quickly; the refusal of huge ones has
            // its own test.
            p.font.height = static_cast<int8_t>(p.font.height);
            p.font.width = static_cast<int8_t>(p.font.width);
            static const char* const faces[] = {"Liberation Sans", "Liberation Serif",
                                                "Liberation Mono", "DejaVu Sans", "", "No Such"};
            // The list holds real faces, an empty name and a name no font has, so fallback paths
            // are reached too.
            std::strcpy(p.font.faceName, faces[params[27] % std::size(faces)]);
            ILWriteText(h, &image.image, &p, text);
            break;
        }
        case 7:
            // Either target side may be zero or negative; the last argument is params[8], which is
            // also the first byte of ints[2].
            ILResampleImage(h, &image.image, ints[0] % 300, ints[1] % 300, params[8]);
            break;
        case 9: {
            ILToneMap map;
            ILToneMapInit(&map);
            // Any float bits may reach the setters, NaN and infinities included; Update runs after
            // every setter and before Apply so the map is built from all six values.
            ILToneMapSetExposure(&map, floats[0], false);
            ILToneMapSetExponent(&map, floats[1], false);
            ILToneMapSetBlack(&map, floats[2], false);
            ILToneMapSetChroma(&map, floats[3], false);
            ILToneMapSetHue(&map, floats[4], false);
            ILToneMapSetWhitePoint(&map, ints[0], false);
            ILToneMapUpdate(&map);
            ILToneMapApplyInPlace(&map, h, &image.image);
            break;
        }
        case 10: {
            ILColorFilterParams p;
            ILColorFilterInit(&p, floats[0], floats[1], floats[2], floats[3]);
            ILColorFilterInPlace(&p, h, &image.image);
            break;
        }
        case 11:
            // Bit 0 of params[63] picks the preview into target.image or the in-place change of
            // image.image.
            if (params[63] & 1)
                ILAddAlphaPreview(h, &image.image, &target.image, floats[0], ints[1], ints[2]);
            else
                ILAddAlpha(h, &image.image, floats[0], ints[1], ints[2]);
            break;
        default: {
            // The cast comes before the modulo so that sides are always 1 to 300: ints[0] of -1
            // becomes 4294967295, whose remainder by 300 is 195, giving 196.
            if (ILAllocImage(&target.image, static_cast<uint32_t>(ints[0]) % 300 + 1,
                             static_cast<uint32_t>(ints[1]) % 300 + 1, IL_BGR8, nullptr) != IL_OK)
                break;
            ILResampleFast(&image.image, &target.image);
            break;
        }
    }
    return 0;
}
