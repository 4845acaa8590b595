#include "key_input.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Paces the keys as a fast typist would: each is handled before the next.
constexpr DWORD kKeyPauseMs = 20;

INPUT KeyInput(WORD vk, WORD scan, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    return input;
}

bool Send(std::vector<INPUT>& inputs) {
    const UINT n = static_cast<UINT>(inputs.size());
    const bool sent = SendInput(n, inputs.data(), sizeof(INPUT)) == n;
    Sleep(kKeyPauseMs);
    return sent;
}

// "0x11+0x5A": the keys of one chord; false when a part is not a number.
bool ParseChord(const std::u16string& text, std::vector<WORD>* keys) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'+', start);
        if (end == std::u16string::npos) end = text.size();
        std::string part;
        for (size_t i = start; i < end; ++i) {
            if (text[i] > 0x7F) return false;
            part += static_cast<char>(text[i]);
        }
        char* stop = nullptr;
        const long value = std::strtol(part.c_str(), &stop, 0);
        if (part.empty() || *stop || value <= 0 || value > 0xFE) return false;
        keys->push_back(static_cast<WORD>(value));
        start = end + 1;
    }
    return !keys->empty();
}

bool PressChord(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD vk : keys)
        inputs.push_back(KeyInput(vk, static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), 0));
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        inputs.push_back(
            KeyInput(*k, static_cast<WORD>(MapVirtualKeyW(*k, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP));
    return Send(inputs);
}

bool TypeUnicode(const std::u16string& text) {
    for (char16_t unit : text) {
        std::vector<INPUT> inputs = {KeyInput(0, unit, KEYEVENTF_UNICODE),
                                     KeyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)};
        if (!Send(inputs)) return false;
    }
    return true;
}

} // namespace

int StepInput(const std::u16string& step, const std::vector<std::u16string>& args) {
    if (step == u"input-text" && args.size() == 1) return TypeUnicode(args[0]) ? 0 : 1;
    if (step != u"input-keys" || args.empty()) return 2;
    std::vector<std::vector<WORD>> chords(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        if (!ParseChord(args[i], &chords[i])) return 2;
    for (const auto& chord : chords)
        if (!PressChord(chord)) return 1;
    return 0;
}
