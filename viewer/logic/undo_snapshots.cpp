/*
 * Snapshot names are parsed strictly: an ASCII-case-insensitive prefix and ".tmp" suffix around a
 * decimal number in its one canonical spelling that fits 32 bits. The orphan scan keeps each
 * matching name whose number is the instance's own or belongs to no running instance.
 */
#include "viewer/logic/undo_snapshots.h"

namespace {

char16_t Lower(char16_t c) {
    // Only ASCII letters fold, so the prefix and suffix compared against must be given in lower
    // case.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lower[i]) return false;
    return true;
}

} // namespace

std::optional<uint32_t> UndoSnapshotNumber(std::u16string_view fileName) {
    return InstanceFileNumber(fileName, u"img");
}

std::optional<uint32_t> InstanceFileNumber(std::u16string_view fileName,
                                           std::u16string_view prefix) {
    constexpr std::u16string_view kSuffix = u".tmp";
    // At least one digit must lie between the prefix and the suffix, so "img.tmp" is refused.
    if (fileName.size() <= prefix.size() + kSuffix.size()) return std::nullopt;
    if (!EqualsIgnoringCase(fileName.substr(0, prefix.size()), prefix) ||
        !EqualsIgnoringCase(fileName.substr(fileName.size() - kSuffix.size()), kSuffix))
        return std::nullopt;
    const std::u16string_view digits =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - kSuffix.size());
    // More than 10 digits cannot fit 32 bits, and a leading zero is refused so that each number
    // has one spelling: "img0.tmp" passes, but "img07.tmp" does not.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0')) return std::nullopt;
    uint64_t number = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - u'0');
    }
    // Ten digits can still pass the range, as 4294967296 does; the 64-bit sum catches it here.
    if (number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
}

std::vector<std::u16string> OrphanedUndoSnapshots(
    std::span<const std::u16string> names, uint32_t ownNumber,
    const std::function<bool(uint32_t)>& isRunningInstance) {
    std::vector<std::u16string> orphans;
    for (const std::u16string& name : names) {
        const std::optional<uint32_t> number = UndoSnapshotNumber(name);
        if (!number) continue;
        if (*number == ownNumber || !isRunningInstance(*number)) orphans.push_back(name);
    }
    return orphans;
}
