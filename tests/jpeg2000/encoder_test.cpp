// Encoding: our code-streams decode exactly (lossless) or closely (lossy)
// through our decoder and through opj_decompress, and layers keep to their
// byte targets.
#include "jpeg2000/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "jpeg2000/oracle.h"
#include "jpeg2000/params.h"
#include "jpeg2000/sources.h"
#include "jpeg2000/support.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

using j2ktest::set_int;
using setter = std::function<void(j2k::codestream_ref&)>;

// Smooth gradients with noise and a few edges, like photographs.
std::vector<j2k::component_image> make_images(int n, int h, int w, int precision, bool is_signed,
                                              unsigned seed) {
    // The fixed seed makes each call with the same arguments give the same samples, so every run
    // of a test encodes identical pictures.
    std::mt19937 rng(seed);
    std::vector<j2k::component_image> out(static_cast<size_t>(n));
    // The largest unsigned sample at this precision, computed in 64 bits so a 16-bit or wider
    // shift cannot overflow: precision 8 gives 255 and precision 1 gives 1.
    const int64_t top = (int64_t{1} << precision) - 1;
    for (int c = 0; c < n; ++c) {
        j2k::component_image& im = out[c];
        im.width = w;
        im.height = h;
        im.precision = precision;
        im.is_signed = is_signed;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The gradient weights x twice as much as y and is offset per component by c * 17
                // / (w + h). Cells 9 columns by 7 rows where (x / 9 + y / 7) % 3 == 0 get an extra
                // 0.2, which makes the edges. At x = 0, y = 0, c = 0 the value is 0 + 0.2 = 0.2.
                double v =
                    (x * 0.6 + y * 0.3 + c * 17) / (w + h) + ((x / 9 + y / 7) % 3 == 0) * 0.2;
                v += std::normal_distribution<>(0, 0.03)(rng);
                // Scaling to 80% of the range leaves headroom, and the clamp keeps noise and edges
                // inside [0, top]. For example, v = 0.2 with top 255 gives llround(40.8) = 41.
                int64_t s = std::clamp<int64_t>(std::llround(v * top * 0.8), 0, top);
                // Signed images are centred by subtracting half the range: 12 bits gives top 4095,
                // so 2048 is subtracted and samples fall in [-2048, 2047].
                if (is_signed) s -= (top + 1) / 2;
                // Samples are appended row by row, so sample (y, x) sits at y * width + x, which
                // is the indexing the sample sources below rely on.
                im.samples.push_back(static_cast<int32_t>(s));
            }
    }
    return out;
}

// Builds the SIZ parameters from images[0] alone, so images must not be empty. Other components
// take the same size, precision and signedness unless set_siz changes them. An empty layer_bytes
// means no layer has a byte target. With source set, samples and any region mask come from it
// instead of from images.
std::vector<uint8_t> encode(const std::vector<j2k::component_image>& images, const setter& set,
                            const std::vector<int64_t>& layer_bytes = {},
                            const std::function<void(j2k::j2k_params&)>& set_siz = nullptr,
                            j2k::sample_source* source = nullptr,
                            j2k::message_sink* messages = nullptr) {
    // The order is: fill SIZ, apply set_siz, complete it, create the output codestream, apply set,
    // complete every parameter, encode, dispose. set needs a codestream to reach COD, QCD, RGN or
    // POC, so it can only run after create_output, and before complete_all.
    auto tree = j2k::make_siz_tree();
    j2k::j2k_params* siz = tree->root();
    siz->put_int("Scomponents", 0, 0, static_cast<int>(images.size()));
    siz->put_int("Sdims", 0, 0, static_cast<int>(images[0].height));
    siz->put_int("Sdims", 0, 1, static_cast<int>(images[0].width));
    siz->put_int("Sprecision", 0, 0, images[0].precision);
    siz->put_bool("Ssigned", 0, 0, images[0].is_signed);
    // set_siz runs before complete, so tile sizes, origin and per-component precision are part of
    // the completed SIZ that the codestream is created from.
    if (set_siz) set_siz(*siz);
    siz->complete();
    j2k::memory_codestream_sink sink;
    j2k::codestream_ref cs = j2k::codestream_ref::create_output(*siz, &sink, messages);
    // set may be empty. Anything it writes is seen by the complete_all call that follows.
    if (set) set(cs);
    cs.root_siz().complete_all();
    if (source)
        j2k::codestream_encoder::encode(cs, *source, layer_bytes);
    else
        j2k::codestream_encoder::encode(cs, images, layer_bytes);
    // The codestream is disposed while the local sink still exists. Its collected bytes are then
    // returned.
    cs.dispose();
    return sink.data;
}

// The counterpart of encode: decodes every component of an in-memory stream with our decoder, one
// image per component.
std::vector<j2k::component_image> decode(const std::vector<uint8_t>& bytes) {
    j2k::memory_codestream_source source(bytes);
    j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source);
    std::vector<j2k::component_image> out = j2k::codestream_decoder::decode(cs);
    cs.dispose();
    return out;
}

// A peer's reading of the stream (tool: its command with options), one
// image per component.
std::vector<j2k::component_image> peer_decode(const std::string& tool,
                                              const std::vector<uint8_t>& bytes,
                                              const fs::path& dir, size_t components) {
    // The stream and output names are fixed inside dir. Successive calls that share a folder
    // therefore overwrite each other's files, which works because each test calls this one case at
    // a time.
    const fs::path stream = dir / "s.j2k";
    vxtest::WriteBytes(stream, bytes);
    std::vector<j2k::component_image> out;
    // Removing the first output beforehand means a previous call's first component cannot be read
    // back as this call's result.
    fs::remove(dir / "o_0.pgx");
    // Given "-o o.pgx", the tool is expected to write one PGX file per component as o_0.pgx,
    // o_1.pgx and so on, as the loop below reads them. A nonzero exit returns an empty vector,
    // which callers report as the peer refusing the stream.
    if (vxtest::Shell(tool + " -i '" + stream.string() + "' -o '" + (dir / "o.pgx").string() +
                      "' >/dev/null 2>&1") != 0)
        return out;
    for (size_t c = 0; c < components; ++c)
        out.push_back(j2ktest::read_pgx(dir / ("o_" + std::to_string(c) + ".pgx")));
    return out;
}

// OpenJPEG's decoder reading the first `layers` quality layers.
std::string OpenJpegThrough(int layers) {
    // The -l option limits opj_decompress to the first layers, so the PSNR of each prefix of the
    // stream can be measured.
    return "opj_decompress -threads 1 -l " + std::to_string(layers);
}

// One row of the lossless table. set adjusts the codestream's parameters and set_siz adjusts SIZ;
// either may be empty.
struct lossless_case {
    const char* name;
    int components, height, width, precision;
    bool is_signed;
    setter set;
    std::function<void(j2k::j2k_params&)> set_siz = nullptr;
};

TEST(Encoder, LosslessStreamsDecodeExactlyHereAndInThePeers) {
    std::vector<std::string> peers;
    // Only peers found on this machine are tried. With none, every case is still checked through
    // our own decoder.
    if (vxtest::HaveTool("opj_decompress")) peers.push_back("opj_decompress -threads 1");
    if (vxtest::HaveTool("grk_decompress")) peers.push_back("grk_decompress -H 1");
    const fs::path dir = vxtest::MakeTestFolder("j2kenc");
    const lossless_case cases[] = {
        {"grey 8-bit, default levels", 1, 61, 77, 8, false, nullptr},
        {"grey 1-bit", 1, 33, 40, 1, false, nullptr},
        {"grey 16-bit, 2 levels", 1, 50, 64, 16, false,
         [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Clevels", 2); }},
        {"signed 12-bit", 1, 40, 40, 12, true, nullptr},
        {"RGB with the colour transform, small blocks, RPCL", 3, 70, 90, 8, false,
         [](j2k::codestream_ref& cs) {
             // The colour transform, with code-blocks 16 by 32 set in Cblk's two fields, and the
             // Corder value 2 that the case's name calls RPCL.
             set_int(cs, "COD", "Cycc", 1);
             cs.access_params("COD", -1, -1).put_int("Cblk", 0, 0, 16);
             cs.access_params("COD", -1, -1).put_int("Cblk", 0, 1, 32);
             set_int(cs, "COD", "Corder", 2);
         }},
        {"bypass", 1, 64, 64, 8, false,
         [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Cmodes", 1); }},
        {"restart", 1, 64, 64, 8, false,
         [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Cmodes", 4); }},
        {"every block coding mode", 1, 64, 64, 8, false,
         [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Cmodes", 63); }},
        {"tiles and precincts", 3, 100, 130, 8, false,
         [](j2k::codestream_ref& cs) {
             j2k::j2k_params& cod = cs.access_params("COD", -1, -1);
             cod.put_bool("Cuse_precincts", 0, 0, true);
             cod.put_int("Cprecincts", 0, 0, 32);
             cod.put_int("Cprecincts", 0, 1, 32);
             set_int(cs, "COD", "Clevels", 3);
         },
         [](j2k::j2k_params& siz) {
             // Sdims puts height in field 0, so these tiles are 64 rows by 48 columns. On a 100 by
             // 130 image that gives ceil(100/64) = 2 tile rows and ceil(130/48) = 3 tile columns,
             // six tiles in all, with partial tiles at the bottom and right.
             siz.put_int("Stiles", 0, 0, 64);
             siz.put_int("Stiles", 0, 1, 48);
         }},
        {"SOP and EPH markers, precincts and layers", 3, 60, 70, 8, false,
         [](j2k::codestream_ref& cs) {
             j2k::j2k_params& cod = cs.access_params("COD", -1, -1);
             // Three layers with no byte targets, so the layers are spread over the lossless
             // stream while SOP and EPH markers surround every packet header.
             cod.put_bool("Cuse_sop", 0, 0, true);
             cod.put_bool("Cuse_eph", 0, 0, true);
             cod.put_bool("Cuse_precincts", 0, 0, true);
             cod.put_int("Cprecincts", 0, 0, 16);
             cod.put_int("Cprecincts", 0, 1, 16);
             set_int(cs, "COD", "Clayers", 3);
         }},
        {"odd origin: resolutions of 1 to 3 rows starting at odd rows and columns", 3, 37, 23, 8,
         false,
         [](j2k::codestream_ref& cs) {
             set_int(cs, "COD", "Cycc", 1);
             set_int(cs, "COD", "Clevels", 4);
         },
         [](j2k::j2k_params& siz) {
             // The origin offsets the image by 13 rows and 7 columns, and tiles of 19 by 11 on a
             // 37 by 23 image put tile and resolution boundaries on odd coordinates. With four
             // levels, the lowest resolutions are then only a few rows tall.
             siz.put_int("Sorigin", 0, 0, 13);
             siz.put_int("Sorigin", 0, 1, 7);
             siz.put_int("Stiles", 0, 0, 19);
             siz.put_int("Stiles", 0, 1, 11);
         }},
    };
    // Every case gets new images from seed 3 with its own shape and precision.
    for (const lossless_case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto images =
            make_images(k.components, k.height, k.width, k.precision, k.is_signed, 3);
        const std::vector<uint8_t> bytes = encode(
            images,
            [&](j2k::codestream_ref& cs) {
                // Reversible coding is set before the case's own setter, so the setter runs
                // afterwards and would win if it changed the same value.
                cs.access_params("COD", -1, -1).put_bool("Creversible", 0, 0, true);
                if (k.set) k.set(cs);
            },
            {}, k.set_siz);
        const auto ours = decode(bytes);
        // ASSERT rather than EXPECT, because the loop that follows indexes ours[c] for every input
        // component.
        ASSERT_EQ(ours.size(), images.size());
        for (size_t c = 0; c < images.size(); ++c)
            EXPECT_EQ(ours[c].samples, images[c].samples) << "component " << c;
        for (const std::string& peer : peers) {
            SCOPED_TRACE(peer);
            const auto theirs = peer_decode(peer, bytes, dir, images.size());
            // An empty result means peer_decode saw the tool exit with a nonzero status.
            ASSERT_EQ(theirs.size(), images.size()) << "the peer refused the stream";
            for (size_t c = 0; c < images.size(); ++c)
                EXPECT_EQ(theirs[c].samples, images[c].samples) << "component " << c;
        }
    }
    // The folder is removed only on a full run, since a failed ASSERT returns from the test first.
    fs::remove_all(dir);
}

} // namespace

namespace {

// Averages the per-component MSE and converts it against the peak of the first component's
// precision: 10 log10(top² / mse). With 8 bits and an MSE of 1 this gives 10 log10(65025), about
// 48.1 dB. The 1e-12 floor keeps identical images finite. A component-count mismatch, such as an
// empty peer result, returns 0, which fails every quality check.
double psnr(const std::vector<j2k::component_image>& a,
            const std::vector<j2k::component_image>& b) {
    if (a.size() != b.size()) return 0;
    double mse = 0;
    for (size_t c = 0; c < a.size(); ++c)
        mse += j2ktest::compare(a[c], b[c]).mse / static_cast<double>(a.size());
    const double top = std::ldexp(1.0, a[0].precision) - 1;
    return 10 * std::log10(top * top / std::max(mse, 1e-12));
}

// Writes a binary PPM when there are three components and a PGM otherwise, with samples
// interleaved pixel by pixel. The cast keeps only the low 8 bits, so only 8-bit images come out
// unchanged, as in its one use below.
void write_pnm(const fs::path& path, const std::vector<j2k::component_image>& images) {
    const std::string head = (images.size() == 3 ? "P6\n" : "P5\n") +
                             std::to_string(images[0].width) + " " +
                             std::to_string(images[0].height) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (size_t i = 0; i < images[0].samples.size(); ++i)
        for (const auto& im : images)
            bytes.push_back(static_cast<uint8_t>(im.samples[i]));
    vxtest::WriteBytes(path, bytes);
}

TEST(Encoder, LossyLayersKeepToTheirTargetsAndMatchOpenJpegQuality) {
    if (!vxtest::HaveTool("opj_decompress") || !vxtest::HaveTool("opj_compress"))
        GTEST_SKIP() << "no opj tools";
    const fs::path dir = vxtest::MakeTestFolder("j2kenc-lossy");
    const auto images = make_images(3, 128, 160, 8, false, 9);
    // raw is the uncompressed size at one byte per sample: 128 * 160 * 3 = 61440.
    const int64_t raw = 128 * 160 * 3;
    // The cumulative layer targets are 640, 1280, 2560 and 5120 bytes, each layer doubling the one
    // before.
    const std::vector<int64_t> targets = {raw / 96, raw / 48, raw / 24, raw / 12};
    const std::vector<uint8_t> bytes = encode(
        images, [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Clayers", 4); }, targets);
    // The whole stream must land within the last target and above 95% of it, that is between 4864
    // and 5120 bytes.
    EXPECT_LE(static_cast<int64_t>(bytes.size()), targets.back());
    EXPECT_GE(static_cast<double>(bytes.size()), 0.95 * static_cast<double>(targets.back()));
    // Each layer adds quality, in our decoder's reading and the peer's.
    double last = 0;
    for (int layers = 1; layers <= 4; ++layers) {
        SCOPED_TRACE(layers);
        const double q = psnr(images, peer_decode(OpenJpegThrough(layers), bytes, dir, 3));
        // Each added layer must raise PSNR by more than 0.5 dB. last starts at 0, so the first
        // layer only has to score above 0.5.
        EXPECT_GT(q, last + 0.5);
        last = q;
    }
    // Our decoder reading every layer must agree with OpenJPEG's four-layer reading to within 0.1
    // dB.
    EXPECT_NEAR(psnr(images, decode(bytes)), last, 0.1);
    // At the same size, at least as good as OpenJPEG's own encoder.
    write_pnm(dir / "in.ppm", images);
    // opj_compress's -r is a compression ratio, so raw / bytes asks it for a stream of our size. A
    // 5000-byte stream, for example, gives a ratio of 12.288.
    ASSERT_EQ(
        vxtest::Shell("opj_compress -i '" + (dir / "in.ppm").string() + "' -o '" +
                      (dir / "p.j2k").string() + "' -r " +
                      std::to_string(static_cast<double>(raw) / static_cast<double>(bytes.size())) +
                      " >/dev/null 2>&1"),
        0);
    const std::vector<uint8_t> peer = vxtest::ReadBytes(dir / "p.j2k");
    // The peer's stream may run up to 16 bytes over ours, and ours must still decode at least as
    // well.
    EXPECT_LE(peer.size(), bytes.size() + 16);
    EXPECT_GE(psnr(images, decode(bytes)), psnr(images, decode(peer)))
        << "ours " << bytes.size() << " bytes, OpenJPEG's " << peer.size();
    fs::remove_all(dir);
}

// Layers without byte targets (a lossless save) are spread between the
// empty stream and the whole one: each adds quality and the last is exact.
TEST(Encoder, LayersWithoutTargetsEachAddQuality) {
    if (!vxtest::HaveTool("opj_decompress")) GTEST_SKIP() << "no opj_decompress";
    const fs::path dir = vxtest::MakeTestFolder("j2kenc-untargeted");
    const auto images = make_images(3, 128, 160, 8, false, 5);
    // Three reversible layers with no byte targets: the whole stream is lossless, and the first
    // two layers are cut from it.
    const std::vector<uint8_t> bytes = encode(images, [](j2k::codestream_ref& cs) {
        set_int(cs, "COD", "Clayers", 3);
        cs.access_params("COD", -1, -1).put_bool("Creversible", 0, 0, true);
    });
    double last = 0;
    // Only the first two layers are read through the peer. Each must gain more than 3 dB and stay
    // below 80 dB, far from the roughly 168 dB that an exact 8-bit match reaches through psnr's
    // floor. The full stream is checked for exactness just after.
    for (int layers = 1; layers <= 2; ++layers) {
        SCOPED_TRACE(layers);
        const double q = psnr(images, peer_decode(OpenJpegThrough(layers), bytes, dir, 3));
        EXPECT_GT(q, last + 3);
        EXPECT_LT(q, 80); // not yet the whole image
        last = q;
    }
    const std::vector<j2k::component_image> whole = decode(bytes);
    ASSERT_EQ(whole.size(), 3u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(whole[c].samples, images[c].samples) << "component " << c;
    fs::remove_all(dir);
}

// Levels a caller sets on a tile after completion, which no check of
// completion saw, are refused when the tile is built, before its header.
TEST(Encoder, LevelsSetAfterCompletionAreRefused) {
    // Both values are set on tile 0's COD after complete_all has already run, so only building the
    // tile inside encode can catch them.
    const auto images = make_images(1, 16, 16, 8, false, 3);
    for (int levels : {33, 1000000000}) {
        SCOPED_TRACE(levels);
        auto tree = j2k::make_siz_tree();
        j2k::j2k_params* siz = tree->root();
        siz->put_int("Scomponents", 0, 0, 1);
        siz->put_int("Sdims", 0, 0, 16);
        siz->put_int("Sdims", 0, 1, 16);
        siz->put_int("Sprecision", 0, 0, 8);
        siz->put_bool("Ssigned", 0, 0, false);
        siz->complete();
        j2k::memory_codestream_sink sink;
        j2k::codestream_ref cs = j2k::codestream_ref::create_output(*siz, &sink);
        cs.root_siz().complete_all();
        // Tile 0 with component -1 addresses that tile's header for all of its components.
        cs.access_params("COD", 0, -1).put_int("Clevels", 0, 0, levels);
        // failure_of returns the error text of what its callable threw, compared here word for
        // word.
        EXPECT_EQ(j2ktest::failure_of([&] { j2k::codestream_encoder::encode(cs, images, {}); }),
                  "Invalid number of decomposition levels");
        cs.dispose();
    }
}

// A layer whose target even its fewest passes exceed is reported once for
// the whole stream; the others keep to theirs.
TEST(Encoder, AnUnreachableLayerTargetIsReported) {
    const auto images = make_images(3, 64, 64, 8, false, 3);
    // raw is 64 * 64 * 3 = 12288 bytes. Layer 0's target of 10 bytes cannot be met, while layer
    // 1's is 1536.
    const int64_t raw = 64 * 64 * 3;
    // Collects warnings so the test can count them. The 32 by 32 tiles make four tiles, yet
    // exactly one warning is expected.
    j2ktest::kept_messages sink;
    const std::vector<uint8_t> bytes = encode(
        images, [](j2k::codestream_ref& cs) { set_int(cs, "COD", "Clayers", 2); }, {10, raw / 8},
        [](j2k::j2k_params& siz) {
            siz.put_int("Stiles", 0, 0, 32);
            siz.put_int("Stiles", 0, 1, 32);
        },
        nullptr, &sink);
    ASSERT_EQ(sink.warnings.size(), 1u);
    EXPECT_NE(sink.warnings[0].find("Unable to achieve the rate target for quality layer 0."),
              std::string::npos)
        << sink.warnings[0];
    // Missing layer 0's target must not push the stream past layer 1's, and the result must still
    // decode above 25 dB.
    EXPECT_LE(static_cast<int64_t>(bytes.size()), raw / 8);
    EXPECT_GT(psnr(images, decode(bytes)), 25);
}

} // namespace

namespace {

// One grey image with a square region of interest.
struct region_source : j2k::sample_source {
    // The image is held by reference, so it must outlive the source.
    const j2k::component_image& image;
    int64_t top, left, size;
    region_source(const j2k::component_image& i, int64_t t, int64_t l, int64_t n)
        : image(i), top(t), left(l), size(n) {}
    // The component index is ignored: this source serves one grey image, copying n samples of row
    // y starting at column x0.
    void row(int, int64_t y, int64_t x0, int64_t n, int32_t* out) override {
        std::copy_n(image.samples.data() + y * image.width + x0, n, out);
    }
    bool has_region() const override { return true; }
    // The mask is 1 inside the half-open square of rows [top, top + size) and columns [left, left
    // + size), and 0 elsewhere.
    void region_row(int, int64_t y, int64_t x0, int64_t n, uint8_t* out) override {
        for (int64_t x = 0; x < n; ++x)
            out[x] = y >= top && y < top + size && x0 + x >= left && x0 + x < left + size;
    }
    // The same test as region_row, used to split the error between region and background.
    bool inside(int64_t y, int64_t x) const {
        return y >= top && y < top + size && x >= left && x < left + size;
    }
};

TEST(Encoder, RegionOfInterestIsCodedFirstByMaxShift) {
    const auto images = make_images(1, 96, 80, 8, false, 5);
    // The square covers rows 30 to 61 and columns 20 to 51 of the 96 by 80 image.
    region_source source(images[0], 30, 20, 32);
    auto with_region = [](bool reversible) {
        return [reversible](j2k::codestream_ref& cs) {
            cs.access_params("COD", -1, -1).put_bool("Creversible", 0, 0, reversible);
            // Rshift 14 is set in the main RGN parameters, shared by every tile and component.
            cs.access_params("RGN", -1, -1).put_int("Rshift", 0, 0, 14);
        };
    };
    // Every pass kept: exact, here and in the peer.
    const std::vector<uint8_t> lossless = encode(images, with_region(true), {}, nullptr, &source);
    EXPECT_EQ(decode(lossless)[0].samples, images[0].samples);
    if (vxtest::HaveTool("opj_decompress")) {
        const fs::path dir = vxtest::MakeTestFolder("j2kenc-roi");
        const auto theirs = peer_decode("opj_decompress -threads 1", lossless, dir, 1);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(theirs[0].samples, images[0].samples);
        fs::remove_all(dir);
    }
    // A tight budget goes to the region first.
    for (bool reversible : {true, false}) {
        SCOPED_TRACE(reversible ? "5/3" : "9/7");
        const std::vector<uint8_t> small =
            encode(images, with_region(reversible), {96 * 80 / 6}, nullptr, &source);
        const j2k::component_image back = decode(small)[0];
        double in = 0, out = 0;
        int64_t n_in = 0, n_out = 0;
        for (int64_t y = 0; y < 96; ++y)
            for (int64_t x = 0; x < 80; ++x) {
                // The squared error of each pixel is added to the inside or outside sum, and the
                // matching count goes up by one.
                const double d = back.samples[y * 80 + x] - images[0].samples[y * 80 + x];
                (source.inside(y, x) ? in : out) += d * d;
                ++(source.inside(y, x) ? n_in : n_out);
            }
        // The mean squared error inside the square must be more than 20 times smaller than
        // outside, under both the 5/3 and the 9/7 transform.
        EXPECT_LT(in / n_in * 20, out / n_out) << in / n_in << " inside, " << out / n_out;
    }
}

} // namespace

namespace {

TEST(Encoder, EachOrderChangeInstanceIsATilePart) {
    const auto images = make_images(3, 40, 56, 8, false, 11);
    // Tile 1 of two: layer 0 resolution-first, then layer 1 component-first.
    const std::vector<uint8_t> bytes = encode(
        images,
        [](j2k::codestream_ref& cs) {
            j2k::j2k_params& cod = cs.access_params("COD", -1, -1);
            cod.put_bool("Creversible", 0, 0, true);
            cod.put_int("Clayers", 0, 0, 2);
            // POC parameters for tile 1 only. With Stiles field 1 at 32 on 56 columns, the image
            // has two tiles, split at column 32.
            j2k::j2k_params& poc = cs.access_params("POC", 1, -1);
            // The two progression changes differ only in their third field (1, then 2) and their
            // last (1, then 4).
            const int first[6] = {0, 0, 1, 33, 3, 1}, second[6] = {0, 0, 2, 33, 3, 4};
            for (int f = 0; f < 6; ++f)
                poc.put_int("Porder", 0, f, first[f]);
            j2k::j2k_params* next = poc.add_instance();
            // Inside the lambda, a failing ASSERT returns from the lambda alone. The failure is
            // still recorded for the test.
            ASSERT_NE(next, nullptr);
            for (int f = 0; f < 6; ++f)
                next->put_int("Porder", 0, f, second[f]);
        },
        {}, [](j2k::j2k_params& siz) { siz.put_int("Stiles", 0, 1, 32); });
    // SOT segments: tile index and tile-part index, in order.
    std::vector<std::pair<int, int>> parts;
    // Scans for the SOT marker 0xFF90. In JPEG 2000 an 0xFF inside packet data is never followed
    // by a byte above 0x8F, so a match here is a marker. Isot is the big-endian pair at offsets 4
    // and 5, and TPsot is the byte at offset 10. The i + 10 bound keeps every read inside the
    // buffer.
    for (size_t i = 0; i + 10 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x90)
            parts.emplace_back(bytes[i + 4] << 8 | bytes[i + 5], bytes[i + 10]);
    // Tile 0 has one tile-part, and tile 1 has one per progression-change instance.
    EXPECT_EQ(parts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}}));
    const auto ours = decode(bytes);
    for (size_t c = 0; c < images.size(); ++c)
        EXPECT_EQ(ours[c].samples, images[c].samples) << "component " << c;
    if (vxtest::HaveTool("opj_decompress")) {
        const fs::path dir = vxtest::MakeTestFolder("j2kenc-poc");
        const auto theirs = peer_decode("opj_decompress -threads 1", bytes, dir, images.size());
        ASSERT_EQ(theirs.size(), images.size());
        for (size_t c = 0; c < images.size(); ++c)
            EXPECT_EQ(theirs[c].samples, images[c].samples) << "component " << c;
        fs::remove_all(dir);
    }
}

} // namespace

namespace {

// Every component with the same square region of interest.
struct components_region_source : j2k::sample_source {
    // The images are held by reference and must outlive the source.
    const std::vector<j2k::component_image>& images;
    explicit components_region_source(const std::vector<j2k::component_image>& i) : images(i) {}
    // Unlike region_source, this one reads component c's own samples.
    void row(int c, int64_t y, int64_t x0, int64_t n, int32_t* out) override {
        std::copy_n(images[c].samples.data() + y * images[c].width + x0, n, out);
    }
    bool has_region() const override { return true; }
    // The same fixed mask for every component: rows [8, 30) and columns [10, 34).
    void region_row(int, int64_t y, int64_t x0, int64_t n, uint8_t* out) override {
        for (int64_t x = 0; x < n; ++x)
            out[x] = y >= 8 && y < 30 && x0 + x >= 10 && x0 + x < 34;
    }
};

// Writes one value into field (0, 0) of a cluster. Tile -1 means the main header, and component -1
// means all components.
void put(j2k::codestream_ref& cs, const char* cluster, int tile, int c, const char* name,
         int value) {
    cs.access_params(cluster, tile, c).put_int(name, 0, 0, value);
}

// A tile's header overrides the main header's segments for every component
// without one of its own: each tile-component must read back the parameters
// it was coded with, whichever header level they were set on.
TEST(Encoder, HeadersGiveEachTileComponentItsCodingParameters) {
    const bool peer = vxtest::HaveTool("opj_decompress");
    const fs::path dir = vxtest::MakeTestFolder("j2kenc-headers");
    // The defaults give a reversible, region-free row whose components are all 8 bits.
    struct row {
        const char* name;
        int components;
        setter set;
        bool region = false;
        int last_depth = 8;     // of the last component; the others have 8 bits
        bool reversible = true; // else compared by PSNR
    } rows[] = {
        {"a main and a tile component of forty, irreversible", 40,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 7, "Clevels", 2);
             put(cs, "COD", 0, 20, "Clevels", 3);
         },
         false, 8, false},
        {"a tile's layers over a main component's levels", 2,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 1, "Clevels", 2);
             put(cs, "COD", 0, -1, "Clayers", 2);
         }},
        {"a main and a tile component of forty", 40,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 7, "Clevels", 2);
             put(cs, "QCD", -1, 7, "Qguard", 2);
             put(cs, "COD", 0, 20, "Clevels", 3);
             put(cs, "COD", 0, 20, "Cmodes", 8);
         }},
        {"a tile's levels over main components' blocks and modes", 4,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 1, "Clevels", 1);
             cs.access_params("COD", -1, 2).put_int("Cblk", 0, 0, 16);
             cs.access_params("COD", -1, 2).put_int("Cblk", 0, 1, 16);
             put(cs, "COD", -1, 3, "Cmodes", 4);
             put(cs, "COD", 1, -1, "Clevels", 3);
         }},
        {"a tile's levels equal to the main header's over a main component's", 2,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 1, "Clevels", 2);
             put(cs, "COD", 0, -1, "Clevels", 5);
         }},
        {"a tile's levels over a main component's guard bits", 3,
         [](j2k::codestream_ref& cs) {
             put(cs, "QCD", -1, 1, "Qguard", 2);
             put(cs, "COD", 0, -1, "Clevels", 3);
         }},
        {"tile guard bits over a main component's", 2,
         [](j2k::codestream_ref& cs) {
             put(cs, "QCD", -1, 1, "Qguard", 2);
             put(cs, "QCD", 3, -1, "Qguard", 3);
         }},
        {"a tile's layers over a main component's seven levels", 2,
         [](j2k::codestream_ref& cs) {
             put(cs, "COD", -1, 1, "Clevels", 7);
             put(cs, "COD", 0, -1, "Clayers", 2);
         }},
        {"a tile's layers over a deeper component", 2,
         [](j2k::codestream_ref& cs) { put(cs, "COD", 0, -1, "Clayers", 2); }, false, 14},
        {"a tile component's guard bits and levels", 4,
         [](j2k::codestream_ref& cs) {
             put(cs, "QCD", 2, 1, "Qguard", 3);
             put(cs, "COD", 2, 2, "Clevels", 1);
         }},
        {"a tile's region up-shift", 2,
         [](j2k::codestream_ref& cs) { put(cs, "RGN", 0, -1, "Rshift", 14); }, true},
        {"a tile's region up-shift over a main component's", 3,
         [](j2k::codestream_ref& cs) {
             put(cs, "RGN", -1, 1, "Rshift", 16);
             put(cs, "RGN", 1, -1, "Rshift", 14);
         },
         true},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.name);
        // Every component starts at 8 bits from seed 7. The last is replaced by a last_depth-bit
        // image from seed 8, so its content differs from the rest.
        auto images = make_images(k.components, 40, 48, 8, false, 7);
        images.back() = make_images(1, 40, 48, k.last_depth, false, 8)[0];
        components_region_source region(images);
        std::vector<uint8_t> bytes;
        // An empty string from failure_of means nothing was thrown. A refused row is reported, and
        // then decoding is skipped.
        const std::string refused = j2ktest::failure_of([&] {
            bytes = encode(
                images,
                [&](j2k::codestream_ref& cs) {
                    // Creversible is a boolean value written through put_int, as 1 or 0.
                    put(cs, "COD", -1, -1, "Creversible", k.reversible);
                    k.set(cs);
                },
                {},
                [&](j2k::j2k_params& siz) {
                    for (int c = 1; c < k.components; ++c)
                        siz.put_int("Sprecision", c, 0, c + 1 < k.components ? 8 : k.last_depth);
                    // The row that sets QCD on tile 3 relies on this grid reaching a fourth tile.
                    siz.put_int("Stiles", 0, 0, 24);
                    siz.put_int("Stiles", 0, 1, 24);
                },
                k.region ? &region : nullptr);
        });
        EXPECT_EQ(refused, "");
        if (!refused.empty()) continue;
        std::vector<j2k::component_image> ours;
        EXPECT_EQ(j2ktest::failure_of([&] { ours = decode(bytes); }), "");
        if (!k.reversible) {
            EXPECT_GT(psnr(images, ours), 50);
        }
        // The size check guards the indexing, because a component-count mismatch earlier was only
        // an EXPECT.
        if (k.reversible && ours.size() == images.size()) {
            for (size_t c = 0; c < images.size(); ++c)
                EXPECT_EQ(ours[c].samples, images[c].samples) << "component " << c;
        }
        if (!peer) continue;
        const auto theirs = peer_decode("opj_decompress -threads 1", bytes, dir, images.size());
        EXPECT_EQ(theirs.size(), images.size()) << "the peer refused the stream";
        if (!k.reversible) {
            // Irreversible streams cannot match exactly, so the peer only has to come within 0.5
            // dB of our own reading.
            EXPECT_NEAR(psnr(images, theirs), psnr(images, ours), 0.5);
        }
        if (k.reversible && theirs.size() == images.size()) {
            for (size_t c = 0; c < images.size(); ++c)
                EXPECT_EQ(theirs[c].samples, images[c].samples) << "peer, component " << c;
        }
    }
    fs::remove_all(dir);
}

} // namespace

namespace {

// Every combination of the block coding modes, lossless in layers and
// irreversible with layer targets, on pictures of noise (whose raw bypass
// bytes take every value, and whose layers cut bypass segments anywhere):
// each stream decodes here and in OpenJPEG, exactly when lossless and alike
// when not.
TEST(Encoder, EveryModeCombinationDecodesHereAndInOpenJpeg) {
    const bool peer = vxtest::HaveTool("opj_decompress");
    const fs::path dir = vxtest::MakeTestFolder("j2kenc-modes");
    auto grey_pair = make_images(2, 64, 64, 10, false, 21);
    auto rgb = make_images(3, 64, 64, 8, false, 22);
    std::mt19937 rng(23);
    // The gradients are overwritten with uniform noise masked to each image's precision, so 1023
    // for the 10-bit pair and 255 for the RGB images.
    for (auto* set : {&grey_pair, &rgb})
        for (j2k::component_image& im : *set)
            for (int32_t& v : im.samples)
                v = static_cast<int32_t>(rng() & ((1u << im.precision) - 1));
    // The five cumulative targets are 512, 1024, 2048, 3072 and 6144 bytes out of 12288.
    const int64_t raw = 64 * 64 * 3;
    // 64 mode values times two codings makes 128 streams. Lossless uses the 10-bit grey pair
    // without the colour transform, and lossy uses the RGB images with it.
    for (int modes = 0; modes < 64; ++modes)
        for (bool lossless : {true, false}) {
            SCOPED_TRACE(testing::Message() << "modes " << modes << (lossless ? " lossless" : ""));
            const auto& images = lossless ? grey_pair : rgb;
            const std::vector<int64_t> targets =
                lossless ? std::vector<int64_t>{}
                         : std::vector<int64_t>{raw / 24, raw / 12, raw / 6, raw / 4, raw / 2};
            std::vector<uint8_t> bytes;
            // An ASSERT, so the first combination that fails to encode stops the whole test rather
            // than cascading into decode failures.
            ASSERT_EQ(j2ktest::failure_of([&] {
                          bytes = encode(
                              images,
                              [&](j2k::codestream_ref& cs) {
                                  j2k::j2k_params& cod = cs.access_params("COD", -1, -1);
                                  cod.put_bool("Creversible", 0, 0, lossless);
                                  cod.put_bool("Cycc", 0, 0, !lossless);
                                  cod.put_int("Cmodes", 0, 0, modes);
                                  cod.put_int("Clayers", 0, 0, 5);
                                  // 8 by 8 code-blocks give many small blocks, so layer cuts and
                                  // mode boundaries occur often within each picture.
                                  cod.put_int("Cblk", 0, 0, 8);
                                  cod.put_int("Cblk", 0, 1, 8);
                              },
                              targets);
                      }),
                      "");
            std::vector<j2k::component_image> ours;
            ASSERT_EQ(j2ktest::failure_of([&] { ours = decode(bytes); }), "");
            ASSERT_EQ(ours.size(), images.size());
            if (lossless) {
                for (size_t c = 0; c < images.size(); ++c)
                    EXPECT_EQ(ours[c].samples, images[c].samples) << "component " << c;
            }
            if (!peer) continue;
            const auto theirs = peer_decode("opj_decompress -threads 1", bytes, dir, images.size());
            ASSERT_EQ(theirs.size(), images.size()) << "the peer refused the stream";
            // Lossy streams are compared by quality alone, within 0.5 dB of our decoder's reading.
            if (!lossless) {
                EXPECT_NEAR(psnr(images, theirs), psnr(images, ours), 0.5);
                continue;
            }
            for (size_t c = 0; c < images.size(); ++c)
                EXPECT_EQ(theirs[c].samples, images[c].samples) << "peer, component " << c;
        }
    fs::remove_all(dir);
}

} // namespace
