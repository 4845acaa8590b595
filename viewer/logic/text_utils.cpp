/*
 * Small path and text helpers: extension tests that fold ASCII case, cutting and setting
 * extensions, byte-wise padding and trimming, fixed-point formatting, numbered names and a worker
 * count. They share no state.
 */
#include "viewer/logic/text_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// lowerExtension must already be lowercase, since only the path's letters are folded.
bool ExtensionIs(std::u16string_view path, std::u16string_view lowerExtension) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    const std::u16string_view ext = path.substr(dot + 1);
    return ext.size() == lowerExtension.size() &&
           std::equal(ext.begin(), ext.end(), lowerExtension.begin(),
                      [](char16_t a, char16_t b) { return LowerAscii(a) == b; });
}

} // namespace

bool IsShellLinkFile(std::u16string_view path) {
    return ExtensionIs(path, u"lnk");
}

bool IsActionListFile(std::u16string_view path) {
    return ExtensionIs(path, u"vxa");
}

void StripExtension(std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos) return;
    // Only a backslash separates names, so "a.b\c" stays as it is while "a\c.jpg" becomes "a\c".
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos || dot > slash) path.erase(dot);
}

void SetActionListExtension(std::u16string& path) {
    // The check guarantees the last four units are the dot and three letters, so "Report.VXA"
    // becomes "Report.vxa".
    if (IsActionListFile(path)) path.erase(path.size() - 4);
    path += u".vxa";
}

void PadWithSpaces(std::string& text, size_t n) {
    // This counts bytes: n = 5 gives exactly 4, padded or cut; n = 0 gives empty.
    text.resize(n > 0 ? n - 1 : 0, ' ');
}

std::string PaddedToCharacters(std::string text, size_t characters) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count; // not a continuation byte
    if (count < characters) text.append(characters - count, ' ');
    return text;
}

void TrimBlanks(std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    // Only ' ' counts as a blank; tabs stay.
    text.erase(0, text.find_first_not_of(' '));
}

std::string FormatFixedPoint(double value, int decimals) {
    // NaN and infinities print as zero.
    if (!std::isfinite(value)) value = 0;
    // Non-negative values, -0.0 included, take a blank so that columns line up.
    std::string out(1, value < 0 ? '-' : ' ');
    const double magnitude = std::fabs(value);
    double whole = std::floor(magnitude);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    out += digits;
    out += '.';
    double rest = magnitude - whole;
    for (int i = 0; i < decimals; ++i) {
        // The 0.001 nudge lets a digit stored just below its value come out whole; the last
        // decimal is cut, not rounded: 1.239 with 2 gives " 1.23".
        const double scaled = rest * 10 + 0.001;
        // Keeps the digit in 0 ... 9 when the nudge would push it to 10.
        const int digit = std::clamp(static_cast<int>(scaled), 0, 9);
        out += static_cast<char>('0' + digit);
        rest = rest * 10 - digit;
    }
    return out;
}

std::u16string FormatNumberedName(std::u16string_view base, int number) {
    char digits[16];
    // "%.3d" gives at least three digits: 7 -> "_007", 1234 -> "_1234". The bytes are ASCII, so
    // each one widens to one unit.
    std::snprintf(digits, sizeof digits, "_%.3d", number);
    std::u16string out(base);
    for (const char* p = digits; *p; ++p)
        out += static_cast<char16_t>(*p);
    return out;
}

int WorkerThreadCountFor(int processors) {
    int n = std::max(processors, 1);
    // 4 -> (12 + 2) >> 2 = 3; 8 -> 6; 16 -> 12, capped to 8. Zero or negative counts give 1.
    if (n > 2) n = (3 * n + 2) >> 2;
    return std::min(n, 8);
}
