/*
 * Builds the HTML thumbnail gallery. Helpers turn UTF-16 names into UTF-8 page text or link
 * targets and put a CR before each LF, and each Gallery* function returns one piece of the page.
 * WriteGallery makes the folders and opens a replacement file for the page. It then walks the grid
 * row by row, writing each selected entry's thumbnail as a PNG together with its cell, or an empty
 * cell when the PNG fails. The page replaces the old one only after it has been flushed without
 * error. The last two functions turn a result or the left-out names into message texts.
 */
#include "viewer/logic/gallery_html.h"

#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "imglib/memory_owner.h"
#include "imglib/io/replacement.h"
#include "viewer/logic/gallery_names.h"

namespace {

// Uses standard UTF-8 lengths of one to four bytes. For example, U+00E9 becomes C3 A9.
// ForEachCodePoint never passes anything above U+10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points of UTF-16 text; unpaired surrogates become U+FFFD.
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low surrogate is joined into one code point. For
            // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit
            // is skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone low surrogate, or a high surrogate without a low one after it, is replaced by
            // one U+FFFD each.
            c = 0xFFFD;
        }
        visit(c);
    }
}

// Text lines of the page end in CR LF, as a text-mode file on Windows has them.
std::string Lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Every LF gets a CR, so the input must hold bare LFs only; an existing CR LF would become
        // CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Hex(const uint8_t rgb[3]) {
    char buffer[16];
    // Two upper-case hex digits per channel, in red, green, blue order: {255, 128, 0} gives
    // "FF8000".
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return buffer;
}

} // namespace

std::string EscapeHtmlText(std::u16string_view text) {
    std::string out;
    // Quotes are escaped too, so the result can also sit inside a quoted attribute value.
    ForEachCodePoint(text, [&](char32_t c) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                AppendUtf8(out, c);
        }
    });
    return out;
}

std::string EscapeHtmlLink(std::u16string_view text) {
    std::string out;
    ForEachCodePoint(text, [&](char32_t c) {
        // The target sits in an href attribute, so & and < become entities. Characters with URL
        // meaning, space, quotes and controls are percent-encoded by code point, so a space
        // becomes %20 and % itself becomes %25. Non-ASCII characters and the backslash pass
        // through unchanged as UTF-8.
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '%' || c == '#' || c == '?' || c == '"' || c == '\'' || c == '>' ||
                   c == ' ' || c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            AppendUtf8(out, c);
        }
    });
    return out;
}

std::string GalleryPageHead(const GalleryPage& page) {
    const std::string text = Hex(page.text), back = Hex(page.background),
                      frame = Hex(page.frameColor);
    const std::string width = std::to_string(page.layout.frame);
    // These are the UTF-8 byte-order mark bytes. They are added outside Lines so that only the
    // markup gets CR LF.
    std::string s = "\xEF\xBB\xBF";
    // The frame width in pixels sets both the rule's height and the image border width, and the
    // frame color is used for both.
    s += Lines(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
        "<html>\n<head>\n  <title>Vx Thumbnail Gallery</title>\n\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n\n\n"
        "<!-- STYLESHEET/CSS (add/change things as you like) -->\n\n"
        "<style type=\"text/css\">\n\n"
        "h1,h2,h3,h4 {\n font-family: Verdana, Helvetica, Arial, sans-serif;\n color: #" +
        text +
        ";\n}\n\n"
        "body,p {\n font-family: Verdana, Helvetica, Arial, sans-serif;\n color: #" +
        text + "; background-color: #" + back +
        ";\n}\n\n"
        "hr {\n height: " +
        width + "px;\n color: #" + frame +
        ";\n}\n\n"
        "img {\n border-style: solid;\n border-width: " +
        width + "px;\n color: #" + frame +
        ";\n}\n\n"
        "</style>\n\n</head>\n\n<body>\n\n\n"
        "<!-- PAGE TITLE (add/change things as you like) -->\n\n"
        "<h2>Thumbnails for " +
        EscapeHtmlText(page.folder) +
        " </h2>\n\n"
        "<hr />\n\n\n"
        "<!-- THUMBNAIL TABLE (change 'title' and 'alt' tags as you like) -->\n\n"
        "<p><table><tbody>\n");
    return s;
}

std::string GalleryRowStart(uint64_t row) {
    return Lines("\n<!-- ROW " + std::to_string(row) + " -->\n\n<tr>\n");
}

std::string GalleryCellHtml(const GalleryPage& page, const GalleryCell& cell, uint64_t column) {
    // The table cell gets the box size from the layout, while the img gets the thumbnail's own
    // size. The link points into Images and the image source into Thumbnails, both with backslash
    // separators.
    const GalleryCellSize box = GalleryCellSizeFor(page.layout);
    std::string s =
        "<!-- COLUMN " + std::to_string(column) +
        " -->\n"
        " <td valign=top align=left><table><tbody>\n"
        "  <td width=\"" +
        std::to_string(box.width) + "\" height=\"" + std::to_string(box.height) +
        "\" align=center> <a href=\"Images\\" + EscapeHtmlLink(cell.name) +
        "\">\n"
        "  <img width=\"" +
        std::to_string(cell.thumbWidth) + "\" height=\"" + std::to_string(cell.thumbHeight) +
        "\" valign=center align=center src=\"Thumbnails\\" + EscapeHtmlLink(cell.thumbnail) +
        "\" alt=\"thumbnail\" title=\"click for full size\"></a>\n"
        "  </td>\n  <tr><td align=center>\n";
    // Each info line appears only when its show flag is set. The created and modified texts are
    // inserted as formatTime returned them.
    if (page.show[kLineName]) s += "    " + EscapeHtmlText(cell.name) + "<br />\n";
    if (page.show[kLineSize]) s += "    " + std::to_string(cell.size) + " byte<br />\n";
    if (page.show[kLineImageSize])
        s += "    " + std::to_string(cell.width) + " x " + std::to_string(cell.height) +
             " pixel<br />\n";
    if (page.show[kLineCreated]) s += "    created: " + cell.created + "<br />\n";
    if (page.show[kLineModified]) s += "    modified: " + cell.modified + "<br />\n";
    s += "  <br />\n  </td></tr>\n </tbody></table></td>\n";
    return Lines(s);
}

std::string GalleryEmptyCellHtml(uint64_t column) {
    // An empty td keeps the column count, so the later cells in the row stay in their places.
    return Lines("<!-- COLUMN " + std::to_string(column) + " -->\n <td></td>\n");
}

std::string GalleryRowEnd() {
    return Lines("</tr>\n");
}

std::string GalleryPageFoot(std::string_view date, std::string_view time) {
    return Lines(
        "</tbody></table></p>\n\n"
        "<!-- PAGE FOOTER (add/change things as you like) -->\n\n"
        "<hr />\n<p>\nGenerated by Vx<br />\n"
        "date/time: " +
        std::string(date) + " " + std::string(time) + "\n</p>\n\n</body>\n</html>\n");
}

namespace {

// A folder that exists already counts as made. POSIX calls, not
// std::filesystem: the viewer's build of this file has a 2-byte wchar_t,
// which the library's filesystem code was not built for.
bool MakeFolder(const std::u16string& path) {
    // When the path cannot be converted to UTF-8, the folder counts as not made.
    const auto utf8 = ILPathToUtf8(path.c_str());
    if (!utf8) return false;
    // The result of mkdir is not checked. The stat below decides, so an existing folder passes and
    // an existing file of that name fails.
    mkdir(utf8->c_str(), 0777);
    struct stat status;
    return stat(utf8->c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct FileCloser {
    // This is the deleter for the page's unique_ptr, so every early return closes the file.
    void operator()(FILE* f) const { std::fclose(f); }
};

// The entry's thumbnail as an 8-bit B,G,R PNG file (over the entry's own
// rows, not copied).
bool WriteGalleryThumbnail(ILHandle* handle, const std::u16string& path, const FileEntry& entry) {
    const uint8_t* pixels = LoadedThumbnail(entry);
    const ThumbGeometry g = UnpackThumbState(entry.thumbState);
    // A thumbnail that is not loaded, or only claimed, has no pixels or a zero width, so the entry
    // is left out.
    if (!pixels || g.width == 0) return false;
    ILImageOwner image;
    if (ILCreateImage(&image.image, g.width, g.height, IL_BGR8, const_cast<uint8_t*>(pixels)) !=
        IL_OK)
        return false;
    // The stride is set after creation because the rows use the stride packed in thumbState, not
    // one derived from the width.
    image.image.stride = g.stride;
    return ILSaveImage(handle, path.c_str(), &image.image, nullptr) == IL_OK;
}

GalleryCell CellOf(const FileEntry& entry, const std::u16string& thumbnail,
                   const std::function<std::string(int64_t)>& formatTime) {
    GalleryCell cell;
    cell.name = EntryName(entry);
    cell.thumbnail = thumbnail;
    cell.size = entry.size;
    cell.width = entry.width;
    cell.height = entry.height;
    const ThumbGeometry g = UnpackThumbState(entry.thumbState);
    cell.thumbWidth = g.width;
    cell.thumbHeight = g.height;
    // With no formatTime, the created and modified texts stay empty.
    if (formatTime) {
        cell.created = formatTime(entry.created);
        cell.modified = formatTime(entry.modified);
    }
    return cell;
}

} // namespace

GalleryResult WriteGallery(ILHandle* handle, const std::u16string& galleryFolder,
                           const GalleryPage& page, const FolderList& list,
                           const std::function<std::string(int64_t)>& formatTime,
                           const std::function<bool(uint32_t done)>& progress,
                           std::string_view date, std::string_view time,
                           std::vector<std::u16string>& leftOut) {
    leftOut.clear();
    const std::u16string thumbnails = galleryFolder + u"/Thumbnails/";
    // All three folders are made before the page is touched; the first failure returns NoFolders.
    if (!MakeFolder(galleryFolder) || !MakeFolder(galleryFolder + u"/Thumbnails") ||
        !MakeFolder(galleryFolder + u"/Images"))
        return GalleryResult::NoFolders;
    // A page of the name stays as it is until the new one is whole.
    ILFileReplacement replacement(galleryFolder + u"/Thumbnails.html");
    const auto pageUtf8 = ILPathToUtf8(replacement.TemporaryPath().c_str());
    // The page is written to the replacement's temporary path. Without a later Commit, the
    // existing Thumbnails.html is not replaced.
    std::unique_ptr<FILE, FileCloser> file(
        !replacement.Error() && pageUtf8 ? std::fopen(pageUtf8->c_str(), "wb") : nullptr);
    if (!file) return GalleryResult::NoPage;
    auto put = [&](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file.get());
    };

    std::vector<std::u16string> pictures;
    // Names are collected in the order the grid walks the selection, so GalleryThumbnailNames can
    // pick the names all at once.
    for (int32_t at = NextSelectedEntry(list, 0); at >= 0; at = NextSelectedEntry(list, at + 1))
        pictures.emplace_back(EntryName(list.entries[at]));
    const std::vector<std::u16string> thumbnailNames = GalleryThumbnailNames(pictures);

    put(GalleryPageHead(page));
    int32_t i = 0;
    uint32_t done = 0;
    // The grid holds at most rows times columns cells; selected entries beyond that are not
    // written. For example, with 2 rows, 3 columns and 4 selected, row 1 gets three cells and row
    // 2 gets one.
    for (uint64_t row = 1; row <= page.layout.rows; ++row) {
        put(GalleryRowStart(row));
        for (uint64_t column = 1; column <= page.layout.columns; ++column) {
            // Each search resumes after the previous cell's entry, so every selected entry is
            // visited once, in list order.
            i = NextSelectedEntry(list, i);
            if (i < 0) break;
            const FileEntry& entry = list.entries[i];
            const std::u16string_view name = EntryName(entry);
            const std::u16string& thumbnail = thumbnailNames[done];
            if (WriteGalleryThumbnail(handle, thumbnails + thumbnail, entry)) {
                put(GalleryCellHtml(page, CellOf(entry, thumbnail, formatTime), column));
            } else {
                leftOut.emplace_back(name);
                put(GalleryEmptyCellHtml(column));
            }
            ++i;
            // Returning here leaves the page uncommitted. The thumbnails already written stay on
            // disk.
            if (progress && !progress(++done)) return GalleryResult::Cancelled;
        }
        put(GalleryRowEnd());
        // Once the selection runs out, i is moved to the end of the list, so the later rows find
        // nothing and are written as empty rows.
        if (i < 0) i = int32_t(list.entries.size());
    }
    put(GalleryPageFoot(date, time));
    // put ignores the fwrite results. Any buffered write error is caught here through fflush and
    // ferror, before the file is closed.
    const bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    // release hands the file to fclose, so the deleter does not close it a second time. Commit
    // runs only after a clean close.
    if (std::fclose(file.release()) != 0 || !written || replacement.Commit(true) != 0)
        return GalleryResult::NoPage;
    return GalleryResult::Written;
}

const char16_t* GalleryFailureText(GalleryResult result) {
    switch (result) {
        case GalleryResult::NoFolders:
            return u"Failed to create directories";
        case GalleryResult::NoPage:
            return u"Failed to create html file";
        // Written and Cancelled map to the empty text; these results show no error box.
        case GalleryResult::Written:
        case GalleryResult::Cancelled:
            break;
    }
    return u"";
}

std::u16string GalleryLeftOutText(const std::vector<std::u16string>& names) {
    std::u16string text = u"Failed to create thumbnail, left out of the gallery:";
    for (size_t i = 0; i < names.size() && i < kLeftOutNamesShown; ++i)
        text += u"\n" + names[i];
    // For example, 23 names give 20 name lines followed by "... and 3 more".
    if (names.size() > kLeftOutNamesShown) {
        const std::string more = std::to_string(names.size() - kLeftOutNamesShown);
        // The count has only ASCII digits, so widening each char gives its UTF-16 text.
        text += u"\n... and " + std::u16string(more.begin(), more.end()) + u" more";
    }
    return text;
}
