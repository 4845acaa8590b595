/*
 * Checks the main-menu rules that turn MenuFacts, about the viewer's state and the loaded image,
 * into an enabled or greyed state for each item. Final gathers MainMenuStates into a map keyed by
 * item id. The tests build facts for an image of a given pixel type and depth, then compare chosen
 * items with expected states. They also check that a result depends only on the facts given, not
 * on an earlier image, and that the tool items follow ToolDialogTakes.
 */
#include "viewer/logic/menu_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "imglib/image.h"
#include "resources/commands.h"

namespace {

// The final state of each item the rules decided.
std::map<unsigned, bool> Final(const MenuFacts& facts) {
    // If MainMenuStates lists an id twice, the later entry wins, since each assignment overwrites
    // the last. Ids the rules never list are absent from the map.
    std::map<unsigned, bool> states;
    for (const MenuItemState& item : MainMenuStates(facts))
        states[item.id] = item.enabled;
    return states;
}

// Builds facts for a free viewer with an image loaded. The type combines a colour model and a kind
// with bitwise or, and bits gives the matching depth.
MenuFacts ImageFacts(uint32_t type, uint32_t bits) {
    MenuFacts facts;
    facts.free = true;
    facts.image = true;
    facts.pixelType = type;
    facts.bits = bits;
    return facts;
}

TEST(MenuRules, ItemsByImageKind) {
    struct Case {
        const char* name;
        MenuFacts facts;
        // Only the listed ids are checked, so any other item may take either state in a case.
        std::map<unsigned, bool> want;
    } cases[] = {
        {"grey 8",
         ImageFacts(IL_MODEL_GRAY | IL_KIND_8, 8),
         {{CMD_TONEMAPPING, true},
          {CMD_GAUSS_FILTER, true},
          {CMD_PALETTE, false},
          {CMD_COLOR_FILTER, false},
          {CMD_SWAP_RED_BLUE, false},
          {CMD_WRITE_TEXT, true},
          {CMD_ALPHA_MENU, true}}},
        {"monochrome",
         ImageFacts(IL_MODEL_GRAY | IL_KIND_1, 1),
         {{CMD_TONEMAPPING, false},
          {CMD_GAUSS_FILTER, false},
          {CMD_WRITE_TEXT, false},
          {CMD_ALPHA_MENU, false},
          {CMD_RESAMPLE, true}}},
        {"indexed",
         ImageFacts(IL_MODEL_INDEXED | IL_KIND_8, 8),
         {{CMD_PALETTE, true},
          {CMD_TONEMAPPING, true},
          {CMD_COLOR_FILTER, true},
          {CMD_GAUSS_FILTER, false},
          {CMD_WRITE_TEXT, true},
          {CMD_ALPHA_MENU, false}}},
        {"rgb with alpha",
         ImageFacts(IL_MODEL_RGB | IL_KIND_8 | IL_EXTRA_ALPHA, 8),
         {{CMD_ALPHA_ADD, false},
          {CMD_ALPHA_REMOVE, true},
          {CMD_ALPHA_INVERT, true},
          {CMD_ALPHA_SAVE, true},
          {CMD_ALPHA_LOAD, true},
          {CMD_SWAP_RED_BLUE, true}}},
        {"rgb without alpha",
         ImageFacts(IL_MODEL_RGB | IL_KIND_16, 16),
         {{CMD_ALPHA_ADD, true},
          {CMD_ALPHA_REMOVE, false},
          {CMD_ALPHA_SAVE, false},
          {CMD_COLOR_FILTER, true}}},
        {"no image",
         MenuFacts{.free = true},
         {{CMD_OPEN_IMAGE, true},
          {CMD_COPY, false},
          {CMD_SAVE_IMAGE, false},
          {CMD_MODE_MENU, false},
          {CMD_TRANSFORM_MENU, false},
          {CMD_WRITE_TEXT, false},
          {CMD_PASTE, false}}},
        {"tool dialog open",
         [] {
             // Clearing free stands for an open tool dialog: Open Image, the Transform menu and
             // Gauss Filter grey out, while Copy stays enabled for the image.
             MenuFacts f = ImageFacts(IL_MODEL_RGB | IL_KIND_8, 8);
             f.free = false;
             return f;
         }(),
         {{CMD_OPEN_IMAGE, false},
          {CMD_COPY, true},
          {CMD_TRANSFORM_MENU, false},
          {CMD_GAUSS_FILTER, false}}},
        {"clipboard dib and fx",
         [] {
             // There is no image here, yet a clipboard bitmap enables Paste and Empty Clipboard,
             // and highQualityResizing set to true enables the FX blend item.
             MenuFacts f{.free = true};
             f.clipboardHasDib = true;
             f.highQualityResizing = true;
             return f;
         }(),
         {{CMD_PASTE, true}, {CMD_EMPTY_CLIPBOARD, true}, {CMD_FX_BLEND, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<unsigned, bool> have = Final(c.facts);
        for (const auto& [id, enabled] : c.want) {
            // ASSERT ends the case at the first id without a rule, because at() on the next line
            // would throw for it.
            ASSERT_TRUE(have.count(id)) << "no rule for " << id;
            EXPECT_EQ(have.at(id), enabled) << "item " << id;
        }
    }
}

// A later image regains what an earlier one greyed: the rules never leave an
// item in the state of the previous image.
TEST(MenuRules, AnImageRegainsItemsThatAnotherGreyed) {
    // Each Final call starts from fresh facts, so greying from the monochrome image cannot carry
    // into the RGB result. The loop checks that the same ids are off for one and on for the other.
    const auto mono = Final(ImageFacts(IL_MODEL_GRAY | IL_KIND_1, 1));
    const auto rgb = Final(ImageFacts(IL_MODEL_RGB | IL_KIND_8, 8));
    for (unsigned id : {CMD_WRITE_TEXT, CMD_TONEMAPPING, CMD_GAUSS_FILTER, CMD_ALPHA_MENU}) {
        EXPECT_FALSE(mono.at(id)) << id;
        EXPECT_TRUE(rgb.at(id)) << id;
    }
    // Color Filter, greyed for a grey image, is back for an indexed one.
    EXPECT_FALSE(Final(ImageFacts(IL_MODEL_GRAY | IL_KIND_8, 8)).at(CMD_COLOR_FILTER));
    EXPECT_TRUE(Final(ImageFacts(IL_MODEL_INDEXED | IL_KIND_4, 4)).at(CMD_COLOR_FILTER));
}

// The menu greys exactly the tool items whose dialogs refuse the image.
TEST(MenuRules, ToolItemsFollowWhatTheDialogsTake) {
    const struct {
        uint32_t type, bits;
    } kinds[] = {{IL_MODEL_GRAY | IL_KIND_1, 1},    {IL_MODEL_GRAY | IL_KIND_8, 8},
                 {IL_MODEL_GRAY | IL_KIND_16, 16},  {IL_MODEL_INDEXED | IL_KIND_1, 1},
                 {IL_MODEL_INDEXED | IL_KIND_4, 4}, {IL_MODEL_INDEXED | IL_KIND_8, 8},
                 {IL_MODEL_RGB | IL_KIND_8, 8},     {IL_MODEL_RGB | IL_KIND_FLOAT, 32}};
    for (const auto& k : kinds) {
        // The pixel type is traced in hex because it is a combination of flag bits.
        SCOPED_TRACE(::testing::Message() << std::hex << k.type);
        const auto states = Final(ImageFacts(k.type, k.bits));
        // The loop takes every id from CMD_PALETTE to CMD_WRITE_TEXT, so it depends on those
        // commands being numbered one after another. at() throws for any id in that span that has
        // no rule.
        for (unsigned id = CMD_PALETTE; id <= CMD_WRITE_TEXT; ++id)
            EXPECT_EQ(states.at(id), ToolDialogTakes(id, k.type, k.bits)) << id;
    }
}

} // namespace
