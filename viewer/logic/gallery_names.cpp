/*
 * Builds one thumbnail file name per gallery picture in two passes. The first pass counts how
 * often each case-folded stem occurs. The second gives each picture its stem, or its whole name
 * when that stem repeats, plus ".png", then numbers it until no earlier name matches ignoring
 * case. The set of names taken so far carries over between pictures, so the result depends on the
 * input order.
 */
#include "viewer/logic/gallery_names.h"

#include <map>
#include <set>
#include <string_view>

#include "viewer/logic/folder_list.h"

namespace {

std::u16string_view StemOf(std::u16string_view name) {
    // The last dot counts, so "a.b.jpg" has the stem "a.b"; a name without a dot is its own stem.
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

// Names alike on a file system that does not tell cases apart.
std::u16string Folded(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = FoldCase(c);
    return folded;
}

std::u16string Numbered(std::u16string_view stem, int number) {
    const std::string digits = std::to_string(number);
    return std::u16string(stem) + u" (" + std::u16string(digits.begin(), digits.end()) + u").png";
}

} // namespace

std::vector<std::u16string> GalleryThumbnailNames(std::span<const std::u16string> pictures) {
    std::map<std::u16string, int> stems;
    for (const std::u16string& picture : pictures)
        ++stems[Folded(StemOf(picture))];
    std::set<std::u16string> taken;
    std::vector<std::u16string> names;
    names.reserve(pictures.size());
    for (const std::u16string& picture : pictures) {
        const std::u16string_view stem = StemOf(picture);
        // For example "IMG.CR2" and "img.jpg" share a folded stem counted twice, so they become
        // "IMG.CR2.png" and "img.jpg.png".
        std::u16string name = (stems[Folded(stem)] > 1 ? picture : std::u16string(stem)) + u".png";
        // A numbered name is built from the stem alone, so a clash gives "stem (2).png", then
        // "stem (3).png", and so on.
        for (int number = 2; taken.count(Folded(name)); ++number)
            name = Numbered(stem, number);
        taken.insert(Folded(name));
        names.push_back(std::move(name));
    }
    return names;
}
