// The j2kinfo program on a JP2 file with a palette and on a broken stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tools.h"

namespace fs = std::filesystem;

TEST(J2kInfo, ListsBoxesAndSettings) {
    const fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "j2kinfo";
    const fs::path file =
        fs::path(VX_CORPUS_DIR) / "jpeg2000-conformance" / "jp2" / "file9" / "file9.jp2";
    if (!fs::exists(tool) || !fs::exists(file)) GTEST_SKIP() << "no tool or corpus";
    const std::string out = vxtest::RunOutput("'" + tool.string() + "' '" + file.string() + "'");
    for (const char* line :
         {"jp2 palette: 3 tables of 256 entries\n", "jp2 channel 2: component 0 table 2\n",
          "canvas: origin (0,0) size (512,768)\n", "Sprecision=8\n", "tile-parts: 1\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    const fs::path broken = fs::path(::testing::TempDir()) / "j2kinfo_broken.j2k";
    std::ofstream(broken, std::ios::binary) << "\xFF\x4F\xFF\x52";
    EXPECT_EQ(vxtest::Shell("'" + tool.string() + "' '" + broken.string() + "' >/dev/null 2>&1"),
              1);
    EXPECT_EQ(vxtest::RunOutput("'" + tool.string() + "' '" + broken.string() + "' 2>&1"),
              "error: Missing SIZ marker segment\n");
    fs::remove(broken);
}

// A stream of a hundred bytes announcing 65,281 layers in each of 1,041
// tiles (400 million packets): the listing ends, the packets of the tiles
// past the walk's bound counted without walking them.
TEST(J2kInfo, ListsStreamsAnnouncingBillionsOfPackets) {
    const fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "j2kinfo";
    if (!fs::exists(tool)) GTEST_SKIP() << "no tool";
    const unsigned char bytes[] = {
        0xFF, 0x4F,                                        // SOC
        0xFF, 0x51, 0, 41, 0, 0, 0, 0, 0x04, 0x11, 0, 0, 0, 1, // SIZ: 1041 x 1
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,      // tiles of 1 x 1
        0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 1, 1,               // one 8-bit component
        0xFF, 0x52, 0, 12, 0, 0, 0xFF, 0x01, 0, 5, 4, 4, 0, 1, // COD: 65281 layers, 5 levels
        0xFF, 0x5C, 0, 19, 0x20, 0x40, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50,
        0x48, 0x48, 0x50, 0x48, 0x48, 0x50,                // QCD
        0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 14, 0, 1, 0xFF, 0x93, // tile 0, no data
        0xFF, 0xD9};
    const fs::path file = fs::path(::testing::TempDir()) / "j2kinfo_layers.j2k";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const std::string out =
        vxtest::RunOutput("timeout 120 '" + tool.string() + "' '" + file.string() + "' 2>&1");
    fs::remove(file);
    EXPECT_NE(out.find("tile 0: 65281 layers, 391686 packets\n"), std::string::npos) << out;
    // The last tile, one column at 1040, has no column at its lowest resolution.
    EXPECT_NE(out.find("tile 1040: 65281 layers, 326405 packets, not walked\n"),
              std::string::npos)
        << out.substr(0, 2000);
    EXPECT_NE(out.find("tile-parts: 1 0 0"), std::string::npos);
}

// A 49 KB header of a 1 x 1 picture of 16,384 16-bit components over 32
// levels: the listing counts its 540,672 packets without the records a walk
// needs (300 MB of them), within a budget a decoding would keep to.
TEST(J2kInfo, ListsThousandsOfComponentsWithoutTheirRecords) {
    const fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "j2kinfo";
    if (!fs::exists(tool)) GTEST_SKIP() << "no tool";
    constexpr int components = 16384, levels = 32;
    std::vector<uint8_t> s = {0xFF, 0x4F, 0xFF, 0x51};
    const int siz = 38 + 3 * components;
    s.insert(s.end(), {uint8_t(siz >> 8), uint8_t(siz), 0, 0});
    for (int field = 0; field < 8; ++field)
        s.insert(s.end(), {0, 0, 0, uint8_t(field < 2 || field == 4 || field == 5)});
    s.insert(s.end(), {uint8_t(components >> 8), uint8_t(components)});
    for (int c = 0; c < components; ++c)
        s.insert(s.end(), {15, 1, 1});
    s.insert(s.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, levels, 4, 4, 0, 1});
    const int bands = 3 * levels + 1;
    s.insert(s.end(), {0xFF, 0x5C, 0, uint8_t(3 + bands), 0x40});
    s.insert(s.end(), static_cast<size_t>(bands), 17 << 3);
    s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 30, 0, 1, 0xFF, 0x93});
    s.insert(s.end(), 16, 0);
    s.insert(s.end(), {0xFF, 0xD9});
    const fs::path file = fs::path(::testing::TempDir()) / "j2kinfo_components.j2k";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<long>(s.size()));
    const std::string out = vxtest::RunOutput("'" + tool.string() +
                                              "' --opt imageBudget=67108864 '" + file.string() +
                                              "' 2>&1");
    fs::remove(file);
    EXPECT_NE(out.find("tile 0: 1 layers, 540672 packets, not walked\n"), std::string::npos)
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(out.find("tile-parts: 1\n"), std::string::npos);
}

// Header bombs in both tools: a 65,536-square tile with 1 x 1 precincts at
// every level, refused from its COD with the reason on one line; a
// 2^31 - 1 square tile, whose structures the budget does not hold.
TEST(J2kTools, RefuseHeaderBombsAtOnceWithTheReason) {
    const fs::path info = fs::path(VX_BUILD_DIR) / "tools" / "j2kinfo";
    const fs::path decode = fs::path(VX_BUILD_DIR) / "tools" / "j2kdecode";
    if (!fs::exists(info) || !fs::exists(decode)) GTEST_SKIP() << "no tools";
    // One 8-bit component on a square canvas and tile of the given size.
    auto stream = [](uint32_t size, std::vector<uint8_t> cod, int bands) {
        std::vector<uint8_t> s = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
        for (int field = 0; field < 8; ++field) {
            const uint32_t v = field < 2 || field == 4 || field == 5 ? size : 0;
            s.insert(s.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        s.insert(s.end(), {0, 1, 7, 1, 1});
        s.insert(s.end(), cod.begin(), cod.end());
        s.insert(s.end(), {0xFF, 0x5C, 0, uint8_t(3 + bands), 0x40});
        s.insert(s.end(), static_cast<size_t>(bands), 0x48);
        s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 18, 0, 1, 0xFF, 0x93, 0, 0, 0, 0});
        s.insert(s.end(), {0xFF, 0xD9});
        return s;
    };
    // 65,536 square, 5 levels, precincts of 2^0 everywhere.
    const std::vector<uint8_t> precincts =
        stream(65536, {0xFF, 0x52, 0, 18, 1, 0, 0, 1, 0, 5, 4, 4, 0, 1, 0, 0, 0, 0, 0, 0}, 16);
    // 2^31 - 1 square, no levels.
    const std::vector<uint8_t> tile =
        stream(0x7FFFFFFF, {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1}, 1);
    const fs::path dir = ::testing::TempDir();
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        const fs::path file = dir / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return "'" + file.string() + "'";
    };
    const std::string bomb = write("j2k_precinct_bomb.j2k", precincts);
    const std::string wide = write("j2k_tile_bomb.j2k", tile);
    const std::string out = "'" + (dir / "j2k_bomb_out").string() + "'";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory does not fit an address-space limit:
    // there the budget alone bounds the tools.
    const std::string limits = "timeout 10 ";
#else
    const std::string limits = "ulimit -v 2000000; timeout 10 ";
#endif
    const std::string cod_error =
        "error: Invalid marker segment <COD>: precincts of 2^0 x 2^0 at resolution 1; only "
        "resolution 0 may have a side of 1\n";
    EXPECT_EQ(vxtest::RunOutput(limits + "'" + info.string() + "' " + bomb + " 2>&1 >/dev/null"),
              cod_error);
    EXPECT_EQ(vxtest::RunOutput(limits + "'" + decode.string() + "' " + bomb + " " + out + " 2>&1"),
              cod_error);
    const std::string refused = vxtest::RunOutput(
        limits + "'" + decode.string() + "' --opt imageBudget=268435456 " + wide + " " + out +
        " 2>&1");
    EXPECT_NE(refused.find("than the image may take"), std::string::npos) << refused;
    EXPECT_EQ(vxtest::Shell(limits + "'" + decode.string() + "' --opt imageBudget=268435456 " +
                            wide + " " + out + " >/dev/null 2>&1"),
              1);
}

// A stream whose second tile is cut short is damaged: j2kdecode writes the
// rows it has, says which tile ended early, once, and exits with 1.
TEST(J2kTools, DecodeOfACutStreamFailsNamingTheTile) {
    const fs::path decode = fs::path(VX_BUILD_DIR) / "tools" / "j2kdecode";
    if (!fs::exists(decode)) GTEST_SKIP() << "no tool";
    // 32 x 16, two 16 x 16 tiles, one 8-bit component, no levels. Tile 0
    // holds its one empty packet; tile 1's tile-part announces 8 bytes of
    // data and the file ends after its SOD.
    std::vector<uint8_t> s = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
    for (const uint32_t v : {32u, 16u, 0u, 0u, 16u, 16u, 0u, 0u})
        s.insert(s.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    s.insert(s.end(), {0, 1, 7, 1, 1});
    s.insert(s.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
    s.insert(s.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x48});
    s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 15, 0, 1, 0xFF, 0x93, 0});
    s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 1, 0, 0, 0, 22, 0, 1, 0xFF, 0x93});
    const fs::path dir = ::testing::TempDir();
    const fs::path file = dir / "j2k_cut_tile.j2k";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<long>(s.size()));
    const std::string run =
        "'" + decode.string() + "' '" + file.string() + "' '" + (dir / "j2k_cut").string() + "'";
    EXPECT_EQ(vxtest::RunOutput(run + " 2>&1"),
              "error: Code-stream data of tile 1 ends before its last packet\n");
    EXPECT_EQ(vxtest::Shell(run + " >/dev/null 2>&1"), 1);
    EXPECT_TRUE(fs::exists(dir / "j2k_cut_0.pgx"));
}
