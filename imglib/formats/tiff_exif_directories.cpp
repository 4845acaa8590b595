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

// A pointer's target: none, one that cannot be a directory, or an offset.
constexpr uint64_t kNoPointer = 0, kBadPointer = ~uint64_t{0};

// Reads the page's directory and the sub-directories it leads to, each
// claiming its bytes, into the entries the payload will hold.
class Reader {
public:
    Reader(ILHandle* h, const File& file) : h_(h), file_(file) {}

    // The main directory: its XP texts, and where its EXIF and GPS
    // pointers lead.
    void Main(uint64_t offset, std::vector<Entry>* xp, uint64_t* exif, uint64_t* gps) {
        Read(offset, true, [](uint16_t tag) { return tag >= kFirstXpTag && tag <= kLastXpTag; }, xp,
             {{kExifPointer, exif}, {kGpsPointer, gps}});
    }

    // A sub-directory of the kind, read whole or lost with one message per
    // kind; the Interoperability pointer is followed from the EXIF
    // directory alone, as the format places it.
    bool Sub(uint16_t kind, uint64_t offset, std::vector<Entry>* entries, uint64_t* interop) {
        if (offset == kNoPointer) return false;
        if (offset != kBadPointer) {
            std::vector<std::pair<uint16_t, uint64_t*>> follow;
            if (interop) follow.push_back({kInteropPointer, interop});
            if (Read(offset, false, [](uint16_t) { return true; }, entries, follow)) return true;
            if (interop) *interop = kNoPointer;
        }
        Lose(kind);
        return false;
    }

    // Entries left out for want of room in the payload.
    uint32_t leftOut() const { return leftOut_; }

private:
    // Reads the directory's entry table (and, for a main directory, claims
    // its next offset too); copies the entries `keep` names and notes the
    // pointers `follow` names (any other pointer is dropped). False when
    // the table does not lie whole in the file or overlaps one read before.
    template <typename Keep>
    bool Read(uint64_t offset, bool main, Keep keep, std::vector<Entry>* out,
              const std::vector<std::pair<uint16_t, uint64_t*>>& follow) {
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
            if (ILExifPointerKindOf(tag)) {
                // A second pointer of a kind leads to a directory libexif
                // would not read.
                for (const auto& [kind, target] : follow) {
                    if (kind != tag) continue;
                    if (*target == kNoPointer)
                        *target = PointerValue(type, n, field);
                    else
                        Lose(kind);
                }
            } else if (keep(tag)) {
                Copy(tag, type, n, field, out);
            }
        }
        return true;
    }

    uint64_t PointerValue(uint16_t type, uint64_t count, const uint8_t* field) const {
        if (count != 1) return kBadPointer;
        // LONG or IFD; LONG8 or IFD8 in BigTIFF.
        uint64_t offset = kBadPointer;
        if (type == 4 || type == 13) offset = file_.Get(field, 4);
        if ((type == 16 || type == 18) && file_.fieldBytes() == 8) offset = file_.Get(field, 8);
        return offset == kNoPointer ? kBadPointer : offset;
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
    std::vector<Entry> xp, exif, gps, interop;
    uint64_t exifAt = kNoPointer, gpsAt = kNoPointer, interopAt = kNoPointer;
    reader.Main(TIFFCurrentDirOffset(tif), &xp, &exifAt, &gpsAt);
    const bool haveExif = reader.Sub(kExifPointer, exifAt, &exif, &interopAt);
    const bool haveGps = reader.Sub(kGpsPointer, gpsAt, &gps, nullptr);
    const bool haveInterop = reader.Sub(kInteropPointer, interopAt, &interop, nullptr);
    if (reader.leftOut() > 0)
        ILMetadataWarningF(h, "The EXIF directories hold more than 64 KB - %u entries left out",
                           reader.leftOut());

    Payload payload(file.big());
    const uint32_t exifOffset =
        kTiffHeader + Payload::Size(xp, size_t{haveExif} + size_t{haveGps});
    const uint32_t gpsOffset = exifOffset + (haveExif ? Payload::Size(exif, haveInterop) : 0);
    const uint32_t interopOffset = gpsOffset + (haveGps ? Payload::Size(gps, 0) : 0);
    std::vector<std::pair<uint16_t, uint32_t>> main;
    if (haveExif) main.push_back({kExifPointer, exifOffset});
    if (haveGps) main.push_back({kGpsPointer, gpsOffset});
    payload.Directory(xp, main);
    if (haveExif) {
        std::vector<std::pair<uint16_t, uint32_t>> pointers;
        if (haveInterop) pointers.push_back({kInteropPointer, interopOffset});
        payload.Directory(exif, pointers);
    }
    if (haveGps) payload.Directory(gps, {});
    if (haveInterop) payload.Directory(interop, {});
    const Bytes& bytes = payload.bytes();
    return ILInfoSetEXIF(h, holder, bytes.size(), bytes.data());
}
