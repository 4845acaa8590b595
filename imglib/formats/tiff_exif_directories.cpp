// The EXIF, GPS and Interoperability directories of a TIFF page, read from
// the file's bytes and handed to libexif as the EXIF data a JPEG's APP1
// segment would hold, so that a TIFF shows what the same EXIF shows in a
// JPEG. libexif reads one directory of each kind from at most 64 KB: the
// directories are laid out anew in a classic TIFF structure of the file's
// byte order, each entry's value copied as stored. A pointer that leads
// nowhere, into the header, past the file's end, into a directory read
// before or to a second directory of its kind loses that directory alone,
// told once per kind.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <libexif/exif-data.h>

#include "imglib/formats/tiff.h"
#include "imglib/message_sink.h"
#include "imglib/metadata/exif_pointers.h"
#include "imglib/metadata/info.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint32_t kTiffHeader = 8;
// What libexif reads of a payload, the EXIF header's six bytes included.
constexpr uint32_t kMaxPayload = 0xFFFE;
// A classic directory holds at most this many entries.
constexpr uint64_t kMaxEntries = 0xFFFF;

constexpr uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005;
// Windows' texts in IFD 0 (XP Title, Comment, Author, Keywords, Subject):
// EXIF tags of the main directory that no TIFF tag of libtiff's covers.
constexpr uint16_t kFirstXpTag = 0x9C9B, kLastXpTag = 0x9C9F;

// The bytes of one value of each TIFF type libexif knows (1 to 12); 0 for
// the others (the 64-bit types of BigTIFF among them), which are left out.
uint32_t TypeBytes(uint16_t type) {
    constexpr std::array<uint8_t, 13> kBytes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < kBytes.size() ? kBytes[type] : 0;
}

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes value; // as stored, in the file's byte order
};

// The file's bytes through libtiff's own file procedures, in its byte order.
class File {
public:
    explicit File(TIFF* tif)
        : tif_(tif), fd_(TIFFClientdata(tif)), size_(TIFFGetSizeProc(tif)(fd_)),
          big_(TIFFIsBigEndian(tif)), bigTiff_(TIFFIsBigTIFF(tif)) {}

    bool Read(uint64_t at, uint64_t n, uint8_t* out) const {
        if (at > size_ || size_ - at < n) return false;
        if (TIFFGetSeekProc(tif_)(fd_, static_cast<toff_t>(at), SEEK_SET) != at) return false;
        return static_cast<uint64_t>(TIFFGetReadProc(tif_)(fd_, out, static_cast<tmsize_t>(n))) == n;
    }

    uint64_t Get(const uint8_t* p, int bytes) const {
        uint64_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= uint64_t{p[k]} << 8 * (big_ ? bytes - 1 - k : k);
        return v;
    }

    bool big() const { return big_; }
    uint64_t size() const { return size_; }
    uint32_t header() const { return bigTiff_ ? 16 : 8; }
    int countBytes() const { return bigTiff_ ? 8 : 2; }
    int fieldBytes() const { return bigTiff_ ? 8 : 4; }
    uint32_t entryBytes() const { return bigTiff_ ? 20 : 12; }

private:
    TIFF* tif_;
    thandle_t fd_;
    uint64_t size_;
    bool big_;
    bool bigTiff_;
};

// A pointer that cannot lead to a directory.
constexpr uint64_t kBadPointer = ~uint64_t{0};

// Reads the page's directory and the sub-directories it leads to, each
// claiming its bytes, into the entries the payload will hold.
class Reader {
public:
    Reader(ILHandle* h, const File& file) : h_(h), file_(file) {}

    // The main directory's XP texts, and the sub-directories its pointers
    // lead to, and theirs (libexif follows a pointer of each kind wherever
    // it stands).
    void Main(uint64_t offset, std::vector<Entry>* xp) {
        Pointers pointers;
        if (Read(offset, true, [](uint16_t tag) { return tag >= kFirstXpTag && tag <= kLastXpTag; },
                 xp, &pointers))
            Follow(pointers);
    }

    // The entries of a sub-directory read whole; null when there is none
    // or it was lost.
    const std::vector<Entry>* Sub(uint16_t tag) const {
        const size_t k = Index(tag);
        return state_[k] == State::kRead ? &sub_[k] : nullptr;
    }

    // Entries left out for want of room in the payload.
    uint32_t leftOut() const { return leftOut_; }

private:
    using Pointers = std::vector<std::pair<uint16_t, uint64_t>>;
    enum class State : uint8_t { kUnread, kRead, kLost };

    static size_t Index(uint16_t tag) {
        return tag == kExifPointer ? 0 : tag == kGpsPointer ? 1 : 2;
    }

    // Reads each pointer's directory whole, or loses it with one message
    // per kind; a second pointer of a kind leads to a directory libexif
    // would not read. Level by level: a directory a pointer of IFD 0 leads
    // to is claimed before those its sub-directories point to.
    void Follow(const Pointers& pointers) {
        Pointers inner;
        for (const auto& [tag, offset] : pointers) {
            const size_t k = Index(tag);
            if (state_[k] != State::kUnread) {
                Lose(tag);
                continue;
            }
            const bool read = offset != kBadPointer &&
                              Read(offset, false, [](uint16_t) { return true; }, &sub_[k], &inner);
            state_[k] = read ? State::kRead : State::kLost;
            if (!read) Lose(tag);
        }
        if (!inner.empty()) Follow(inner);
    }

    // Reads the directory's entry table (and, for a main directory, claims
    // its next offset too); copies the entries `keep` names and notes the
    // pointers to sub-directories. False when the table does not lie whole
    // in the file or overlaps one read before.
    template <typename Keep>
    bool Read(uint64_t offset, bool main, Keep keep, std::vector<Entry>* out, Pointers* pointers) {
        uint8_t counted[8];
        const int cb = file_.countBytes();
        if (offset < file_.header() || !file_.Read(offset, cb, counted)) return false;
        const uint64_t count = file_.Get(counted, cb);
        const uint64_t room = file_.size() - offset - cb;
        if (count > kMaxEntries || room / file_.entryBytes() < count) return false;
        const uint64_t bytes = count * file_.entryBytes();
        const uint64_t next = main ? std::min<uint64_t>(file_.fieldBytes(), room - bytes) : 0;
        if (!spans_.Claim(offset, offset + cb + bytes + next)) return false;
        Bytes table(bytes);
        if (!file_.Read(offset + cb, bytes, table.data())) return false;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = table.data() + i * file_.entryBytes();
            const uint16_t tag = static_cast<uint16_t>(file_.Get(e, 2));
            const uint16_t type = static_cast<uint16_t>(file_.Get(e + 2, 2));
            const uint64_t n = file_.Get(e + 4, file_.fieldBytes());
            const uint8_t* field = e + 4 + file_.fieldBytes();
            if (ILExifPointerKindOf(tag))
                pointers->push_back({tag, PointerValue(type, n, field)});
            else if (keep(tag))
                Copy(tag, type, n, field, out);
        }
        return true;
    }

    uint64_t PointerValue(uint16_t type, uint64_t count, const uint8_t* field) const {
        if (count != 1) return kBadPointer;
        // LONG or IFD; LONG8 or IFD8 in BigTIFF.
        uint64_t offset = kBadPointer;
        if (type == 4 || type == 13) offset = file_.Get(field, 4);
        if ((type == 16 || type == 18) && file_.fieldBytes() == 8) offset = file_.Get(field, 8);
        return offset == 0 ? kBadPointer : offset;
    }

    // Copies the entry with its value when libexif knows its type and the
    // payload has room for it; a value past the file's end is left out, as
    // libexif leaves out one past the data's end.
    void Copy(uint16_t tag, uint16_t type, uint64_t count, const uint8_t* field,
              std::vector<Entry>* out) {
        const uint32_t size = TypeBytes(type);
        if (size == 0 || count == 0 || count > file_.size() / size) return;
        const uint64_t bytes = count * size;
        const bool inField = bytes <= static_cast<uint64_t>(file_.fieldBytes());
        const uint64_t at = inField ? 0 : file_.Get(field, file_.fieldBytes());
        if (!inField && (at > file_.size() || file_.size() - at < bytes)) return;
        // An entry takes its 12 bytes, and its value's when they do not fit
        // in the entry's four (padded to an even size).
        const uint64_t cost = 12 + (bytes > 4 ? bytes + bytes % 2 : 0);
        if (cost > room_) {
            ++leftOut_;
            return;
        }
        Entry entry{tag, type, static_cast<uint32_t>(count), Bytes(bytes)};
        if (inField)
            std::memcpy(entry.value.data(), field, bytes);
        else if (!file_.Read(at, bytes, entry.value.data()))
            return;
        room_ -= cost;
        out->push_back(std::move(entry));
    }

    void Lose(uint16_t kind) {
        if (std::find(lost_.begin(), lost_.end(), kind) != lost_.end()) return;
        lost_.push_back(kind);
        const std::string_view name = ILExifPointerKindOf(kind)->name;
        ILMetadataWarningF(h_, "Invalid %.*s directory - directory ignored",
                           static_cast<int>(name.size()), name.data());
    }

    ILHandle* h_;
    const File& file_;
    ILExifDirectorySpans spans_;
    State state_[3] = {};
    std::vector<Entry> sub_[3];
    std::vector<uint16_t> lost_;
    // The payload's bytes left for entries: what libexif reads less the
    // headers, four directories' counts and next offsets, and the three
    // pointers.
    uint64_t room_ = kMaxPayload - sizeof kExifHeader - kTiffHeader - 4 * 6 - 3 * 12;
    uint32_t leftOut_ = 0;
};

// Lays the directories out as an APP1 EXIF payload: IFD 0, then the EXIF,
// GPS and Interoperability directories, each followed by its values.
class Payload {
public:
    explicit Payload(bool big) : big_(big) {
        bytes_.assign(std::begin(kExifHeader), std::end(kExifHeader));
        const uint8_t order[] = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
        bytes_.insert(bytes_.end(), order, order + 2);
        Put(42, 2);
        Put(kTiffHeader, 4);
    }

    // The size a directory will take, with `pointers` pointer entries.
    static uint32_t Size(const std::vector<Entry>& entries, size_t pointers) {
        uint32_t size = 2 + 12 * static_cast<uint32_t>(entries.size() + pointers) + 4;
        for (const Entry& e : entries)
            if (e.value.size() > 4) size += static_cast<uint32_t>(e.value.size() + e.value.size() % 2);
        return size;
    }

    // Appends a directory; pointers are (tag, offset from the TIFF header).
    void Directory(const std::vector<Entry>& entries,
                   const std::vector<std::pair<uint16_t, uint32_t>>& pointers) {
        const uint32_t at = Offset();
        uint32_t value = at + 2 + 12 * static_cast<uint32_t>(entries.size() + pointers.size()) + 4;
        Put(static_cast<uint32_t>(entries.size() + pointers.size()), 2);
        for (const auto& [tag, offset] : pointers) {
            Put(tag, 2);
            Put(4, 2);
            Put(1, 4);
            Put(offset, 4);
        }
        for (const Entry& e : entries) {
            Put(e.tag, 2);
            Put(e.type, 2);
            Put(e.count, 4);
            if (e.value.size() <= 4) {
                bytes_.insert(bytes_.end(), e.value.begin(), e.value.end());
                bytes_.resize(bytes_.size() + 4 - e.value.size());
            } else {
                Put(value, 4);
                value += static_cast<uint32_t>(e.value.size() + e.value.size() % 2);
            }
        }
        Put(0, 4);
        for (const Entry& e : entries) {
            if (e.value.size() <= 4) continue;
            bytes_.insert(bytes_.end(), e.value.begin(), e.value.end());
            bytes_.resize(bytes_.size() + e.value.size() % 2);
        }
    }

    const Bytes& bytes() const { return bytes_; }

private:
    uint32_t Offset() const { return static_cast<uint32_t>(bytes_.size() - sizeof kExifHeader); }

    void Put(uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            bytes_.push_back(static_cast<uint8_t>(v >> 8 * (big_ ? bytes - 1 - k : k)));
    }

    bool big_;
    Bytes bytes_;
};

} // namespace

bool ILTiffReadExifDirectories(ILHandle* h, TIFF* tif, ExifData** holder) {
    const File file(tif);
    Reader reader(h, file);
    std::vector<Entry> xp;
    reader.Main(TIFFCurrentDirOffset(tif), &xp);
    if (reader.leftOut() > 0)
        ILMetadataWarningF(h, "The EXIF directories hold more than 64 KB - %u entries left out",
                           reader.leftOut());
    const std::vector<Entry>* exif = reader.Sub(kExifPointer);
    const std::vector<Entry>* gps = reader.Sub(kGpsPointer);
    const std::vector<Entry>* interop = reader.Sub(kInteropPointer);

    // IFD 0 points to the EXIF and GPS directories, the EXIF directory to
    // the Interoperability one (IFD 0 does when there is no EXIF directory).
    std::vector<std::pair<uint16_t, uint32_t>> main, inExif;
    uint32_t at = kTiffHeader + Payload::Size(xp, size_t{exif != nullptr} + size_t{gps != nullptr} +
                                                      size_t{interop && !exif});
    if (exif) {
        main.push_back({kExifPointer, at});
        at += Payload::Size(*exif, interop != nullptr);
    }
    if (gps) {
        main.push_back({kGpsPointer, at});
        at += Payload::Size(*gps, 0);
    }
    if (interop) (exif ? inExif : main).push_back({kInteropPointer, at});
    Payload payload(file.big());
    payload.Directory(xp, main);
    if (exif) payload.Directory(*exif, inExif);
    if (gps) payload.Directory(*gps, {});
    if (interop) payload.Directory(*interop, {});
    const Bytes& bytes = payload.bytes();
    return ILInfoSetEXIF(h, holder, bytes.size(), bytes.data());
}
