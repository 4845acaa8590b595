// Text entries of the info record: key names, adding, replacing and finding,
// whether a saver writes them, and their UTF-8 against Latin-1.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "imglib/handle.h"
#include "imglib/metadata/info.h"

// Indexed by ILTextKey in ILInfoAddText, ILSetText and ILFindText, so each name's position is its
// key. ILAddComment also tries these names, in this order, as prefixes of a comment.
const char* const ILTextKeyNames[IL_TEXT_KEY_COUNT] = {
    "Copyright",   "Software",      "Comment",    "Make",    "Model",  "Title", "Author",
    "Description", "Creation Time", "Disclaimer", "Warning", "Source", "URL",
};

namespace {

// Copy of at most length bytes of text, stopping at a zero byte, in UTF-8:
// bytes that are not UTF-8 are read as Latin-1, as older writers wrote them.
char* CopyText(const char* text, size_t length) {
    // length bounds the read, and a zero byte before it ends the text early.
    const std::string_view bytes(text, strnlen(text, length));
    std::string converted;
    if (!ILIsUtf8(bytes)) converted = ILLatin1ToUtf8(bytes);
    // Only non-empty bytes can fail the test, so an empty conversion means the bytes were already
    // UTF-8 and are copied as they are.
    const std::string_view utf8 = converted.empty() ? bytes : converted;
    char* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, utf8.data(), utf8.size());
    copy[utf8.size()] = 0;
    return copy;
}

// Blanks and control characters start no comment; a byte from 0x80 up is
// part of a letter.
bool IsLeadingFiller(char c) {
    // Bytes 0 to 14 count, which takes in tab, line feed and carriage return. The cast keeps bytes
    // from 0x80 up, which are negative as plain char, out of that range.
    return c == ' ' || static_cast<unsigned char>(c) < 15;
}

} // namespace

// Stores copies of key and text, so the caller keeps its own buffers. A null key is stored as
// Comment, and empty or null text adds nothing.
void ILTextList::Append(const char* key, size_t length, const char* text) {
    if (length == 0 || !text) return;
    char* keyCopy = strdup(key ? key : "Comment");
    char* textCopy = CopyText(text, length);
    auto* grown = static_cast<ILTextEntry*>(
        std::realloc(items, (static_cast<size_t>(count) + 1) * sizeof(ILTextEntry)));
    if (!keyCopy || !textCopy || !grown) {
        std::free(keyCopy);
        std::free(textCopy);
        // A successful realloc may have freed the old block, so the grown one is kept even though
        // no entry is added; count still marks the entries in use.
        if (grown) items = grown;
        return;
    }
    items = grown;
    items[count++] = {keyCopy, textCopy};
}

void ILInfoAddText(ILTextList* list, ILTextKey key, size_t length, const char* text) {
    if (!list || key >= IL_TEXT_KEY_COUNT) return;
    list->Append(ILTextKeyNames[key], length, text);
}

void ILAddComment(ILTextList* list, size_t length, const char* text) {
    if (!list || length == 0 || !text) return;
    // Example: "  Title: Sunset" with length 15 loses its two spaces here, leaving 13 bytes.
    while (length && IsLeadingFiller(*text))
        ++text, --length;
    if (!length) return;

    const char* key = "Comment";
    for (const char* name : ILTextKeyNames) {
        size_t n = std::strlen(name);
        // A name must be followed by at least one more byte, and that byte must be a space or a
        // colon; case is ignored. "Title: Sunset" matches Title, while "Titles" or a bare "Title"
        // stays a Comment.
        if (n >= length || strncasecmp(text, name, n) != 0) continue;
        if (text[n] != ' ' && text[n] != ':') continue;
        // Continuing the example, the name and its colon take 6 bytes here and the loop takes the
        // space, leaving "Sunset" (6 bytes) under the key Title.
        text += n + 1;
        length -= n + 1;
        while (length && (*text == ':' || IsLeadingFiller(*text)))
            ++text, --length;
        // A name with nothing after it, such as "Title: ", adds no entry.
        if (!length) return;
        key = name;
        break;
    }
    list->Append(key, length, text);
}

// Matches keys exactly, case included, and changes only the first entry with the key. A zero
// length removes that entry, a null text leaves it as it is, and a failed copy keeps the old text.
// With no match the text is appended.
void ILSetText(ILTextList* list, ILTextKey key, size_t length, const char* text) {
    if (!list || key >= IL_TEXT_KEY_COUNT) return;
    const char* name = ILTextKeyNames[key];
    for (int32_t i = 0; i < list->count; ++i) {
        ILTextEntry& entry = list->items[i];
        if (std::strcmp(entry.key, name) != 0) continue;
        if (length == 0) {
            std::free(entry.key);
            std::free(entry.text);
            // Shifts the count - i - 1 later entries down one place so their order is kept; when
            // the last entry is removed, none move.
            std::memmove(&list->items[i], &list->items[i + 1],
                         static_cast<size_t>(list->count - i - 1) * sizeof(ILTextEntry));
            --list->count;
        } else if (text) {
            if (char* copy = CopyText(text, length)) {
                std::free(entry.text);
                entry.text = copy;
            }
        }
        return;
    }
    list->Append(name, length, text);
}

const char* ILFindText(const ILTextList* list, ILTextKey key) {
    if (!list || key >= IL_TEXT_KEY_COUNT) return nullptr;
    const char* name = ILTextKeyNames[key];
    size_t n = std::strlen(name);
    for (int32_t i = 0; i < list->count; ++i) {
        // Compares only the first strlen(name) bytes and ignores case, so it returns the first
        // entry whose key starts with the name. The list keeps ownership of the text.
        if (strncasecmp(list->items[i].key, name, n) == 0) return list->items[i].text;
    }
    return nullptr;
}

void ILFreeTexts(ILTextList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        std::free(list->items[i].key);
        std::free(list->items[i].text);
    }
    std::free(list->items);
    // Reset so that the list can be filled again, or freed again without harm.
    list->items = nullptr;
    list->count = 0;
}

bool ILShouldWriteTexts(const ILHandle* h, const ILInfo* info) {
    // Bit 0 of writeMetadata turns text entries on; an empty list gives false.
    return h && info && (h->writeMetadata & 1) && info->texts.count > 0;
}

std::string ILLatin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Bytes 0x80 to 0xFF become two bytes led by C2 or C3: 0xE9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

bool ILUtf8ToLatin1(std::string_view utf8, std::string* out) {
    // On false, out keeps the characters converted before the byte that failed.
    out->clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out->push_back(utf8[i]);
            continue;
        }
        // U+0080 to U+00FF are the two-byte sequences led by C2 and C3.
        if ((b != 0xC2 && b != 0xC3) || i + 1 == utf8.size()) return false;
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) return false;
        // Reverses the step above: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        out->push_back(static_cast<char>(((b & 0x03) << 6) | (next & 0x3F)));
    }
    return true;
}

bool ILIsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the second byte
        // that keeps out overlong forms, surrogates and values past U+10FFFF.
        size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            // E0 80 80 would spell U+0000 again in three bytes, so E0 needs a second byte from A0
            // up. ED A0 80 would be the surrogate U+D800, so ED allows at most 9F.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < n) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (size_t k = 2; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

size_t ILUtf8Prefix(std::string_view text, size_t limit) {
    // Returns the longest length up to limit that splits no multibyte sequence.
    if (text.size() <= limit) return text.size();
    // text[n] exists because the text is longer than limit. Example: a b C3 A9 with limit 3:
    // text[3] is the continuation byte A9, so n backs up to 2 and the prefix is "ab".
    size_t n = limit;
    // Back over continuation bytes to the start of the cut sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}
