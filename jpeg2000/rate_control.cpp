#include "jpeg2000/rate_control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "jpeg2000/codestream_state.h"
#include "jpeg2000/coding_params.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {

// Tile-parts a tile is written in: one per instance of its own order
// changes, at least one.
int tile_part_count(codestream_state& s, int tile) {
    param_cluster* poc = s.tree->cluster("POC");
    int n = 1;
    while (const j2k_params* p = poc->find(tile, -1, n)) {
        if (own_progression_changes(*p) == 0) break;
        ++n;
    }
    return n;
}

} // namespace

int passes_at_threshold(const encoded_block& block, int threshold) {
    if (threshold == 0) return block.passes();
    for (int i = block.passes() - 1; i >= 0; --i)
        if (block.slopes[i] && block.slopes[i] >= threshold) return i + 1;
    return 0;
}

rate_control::rate_control(codestream_ref cs, codestream_state& s,
                           const std::vector<int64_t>& targets)
    : cs_(cs),
      s_(s),
      targets_(targets),
      main_header_(cs.bytes_written()),
      missed_(targets.size(), false) {}

void rate_control::write_out(tile_state& tile, layered_tile& passes) {
    const std::vector<int64_t> budgets = tile_budgets(tile);
    missed_.resize(std::max(missed_.size(), static_cast<size_t>(tile.layers)), false);
    allocate_layers(passes, budgets, tile.layers);
    passes.write(cs_, *s_.out);
}

void rate_control::finish() {
    for (size_t l = 0; l < missed_.size(); ++l)
        if (missed_[l])
            warn(s_.messages, "Unable to achieve the rate target for quality layer " +
                                  std::to_string(l) +
                                  ".  Try requesting a smaller number of quality layers.");
}

// The code-stream's budgets shared by area, less the headers.
std::vector<int64_t> rate_control::tile_budgets(const tile_state& tile) const {
    const rect canvas = cs_.canvas();
    const double area = static_cast<double>(canvas.size.y) * static_cast<double>(canvas.size.x);
    const double share =
        static_cast<double>(tile.region.size.y) * static_cast<double>(tile.region.size.x) / area;
    const int parts = tile_part_count(s_, tile.index);
    int64_t tile_header = 0;
    for (int k = 0; k < parts; ++k)
        tile_header += s_.tree->root()->count_marker_bytes(nullptr, tile.index, k) + 14;
    std::vector<int64_t> budgets;
    for (int64_t b : targets_) {
        if (b <= 0) {
            budgets.push_back(0);
            continue;
        }
        const double shared = static_cast<double>(b - main_header_ - 2) * share;
        budgets.push_back(std::max<int64_t>(1, static_cast<int64_t>(shared) - tile_header));
    }
    return budgets;
}

void rate_control::allocate_layers(layered_tile& passes, const std::vector<int64_t>& budgets,
                                   int layers) {
    const int last = layers - 1;
    std::vector<int64_t> targets(static_cast<size_t>(layers), 0);
    for (int l = 0; l < layers && l < static_cast<int>(budgets.size()); ++l)
        targets[static_cast<size_t>(l)] = std::max<int64_t>(budgets[static_cast<size_t>(l)], 0);
    // Layers without a target of their own (all of them when lossless) are
    // spread geometrically between their neighbours' targets, so that each
    // adds quality instead of the first taking every pass. P: the bytes of
    // one layer of empty packets; full: every pass in one layer.
    int64_t per_layer = 0, full = 0;
    if (std::any_of(targets.begin(), targets.end() - 1, [](int64_t t) { return t == 0; })) {
        passes.choose_passes(0, 0x10000);
        per_layer = passes.size_through(0);
        passes.choose_passes(0, 0);
        full = passes.size_through(0);
    }
    int64_t previous = 0; // the previous layer's target, net of its packets
    for (int l = 0; l < layers; ++l) {
        int64_t budget = targets[static_cast<size_t>(l)];
        if (budget == 0 && l < last) {
            int next = l + 1;
            while (next < last && targets[static_cast<size_t>(next)] == 0)
                ++next;
            const int64_t far =
                targets[static_cast<size_t>(next)] ? targets[static_cast<size_t>(next)] : full;
            const double n =
                static_cast<double>(std::max<int64_t>(far - per_layer * (next + 1), 1));
            double net;
            if (l == 0) {
                net = n / std::sqrt(std::ldexp(1.0, next));
            } else {
                const double o = static_cast<double>(std::max<int64_t>(previous, 1));
                const double hi = std::max(n, o);
                net = std::exp(std::log(o) + (std::log(hi) - std::log(o)) / (next - l + 1));
            }
            budget = std::max<int64_t>(static_cast<int64_t>(net) + per_layer * (l + 1), 1);
        }
        previous = budget - per_layer * (l + 1);
        if (budget == 0) { // the last layer without a target takes the rest
            passes.choose_passes(l, 0);
            continue;
        }
        // A budget the headers eat (a small picture's share of a low rate)
        // would leave the picture no coded data at all: the top layer
        // carries at least the lowest resolution's coefficients.
        if (l == last) {
            passes.choose_lowest_resolution(l);
            if (passes.size_through(l) > budget) {
                missed_[static_cast<size_t>(l)] = true;
                continue;
            }
        }
        // The lowest slope threshold (the most data) that fits.
        int lo = 1, hi = 0xFFFF;
        passes.choose_passes(l, 0xFFFF);
        if (passes.size_through(l) > budget) {
            if (l == last) {
                passes.choose_lowest_resolution(l); // fits, as seen above
                continue;
            }
            passes.choose_passes(l, 0x10000); // nothing more fits
            if (targets[static_cast<size_t>(l)] != 0) missed_[static_cast<size_t>(l)] = true;
            continue;
        }
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            passes.choose_passes(l, mid);
            if (passes.size_through(l) <= budget)
                hi = mid;
            else
                lo = mid + 1;
        }
        passes.choose_passes(l, hi);
    }
}

} // namespace j2k
