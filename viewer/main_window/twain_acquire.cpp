/*
 * Drives a TWAIN session through the source manager: the manager's library is loaded and opened
 * with the main window as parent, sources are listed and one is selected, then opened and enabled,
 * and images arrive by buffered memory transfer. All of this lives in one process-wide TwainState,
 * whose flags (manager open, source selected, open, enabled) gate each call; closing runs in
 * reverse: disable, close the source, close the manager, free the library. Every call goes through
 * CallTwainManager, which stores the code in lastResult, and callers read that field to tell one
 * kind of end from another. When ProcessTwainEvent sees MSG_XFERREADY, pending images are taken
 * one by one into the acquired image, and each outcome is sent to the main window as a WM_COMMAND
 * carrying a TwainResult.
 */
#include "viewer/main_window/twain_acquire.h"

#include <twain.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/main_window/busy_guard.h"
#include "resources/commands.h"
#include "viewer/logic/twain_rules.h"

namespace {

struct TwainState {
    HMODULE library = nullptr;
    DSMENTRYPROC entry = nullptr;
    TW_IDENTITY application = {};
    HWND parent = nullptr;
    bool managerOpen = false;
    // Filled when the manager opens; indexes given to TwainSourceName and SelectTwainSource refer
    // to this list.
    std::vector<TW_IDENTITY> sources;
    // The destination identity of every call to the source; opening the source writes the Id the
    // manager gives it into this copy.
    TW_IDENTITY selected = {};
    bool sourceSelected = false;
    bool sourceOpen = false;
    bool sourceEnabled = false; // from the enable request until disabled
    bool uiEnabled = false;     // the enable request succeeded
    bool modalUI = false;
    // -1 until a transfer count has been set.
    int transferCount = -1;
    // Code of the latest call, kept because several answers (TWRC_CHECKSTATUS, TWRC_DSEVENT,
    // TWRC_XFERDONE, TWRC_CANCEL) reach callers only as a false return.
    TW_UINT16 lastResult = TWRC_SUCCESS;
    // Filled only after a call that did not succeed, with the condition the manager or source
    // reports for it.
    TW_STATUS status = {};
    AcquiredImage acquired;
};

// One session per process: the source manager is loaded into the process
// once and knows it as one application (a second open is refused by it).
TwainState g_twain;

void CopyName(TW_STR32& target, const char* text) {
    // lstrcpynA copies at most the array's size minus one character and always ends the string, so
    // longer text is cut to fit.
    lstrcpynA(target, text, sizeof target);
}

void InitTwainIdentity(TW_IDENTITY& id) {
    id = {};
    // The manager gives the application its Id when it opens and writes it into this struct, which
    // is passed as the origin of every call.
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 1;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    CopyName(id.Version.Info, "1.1.2");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 8;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyName(id.Manufacturer, "Tavrinex");
    CopyName(id.ProductFamily, "Generic");
    CopyName(id.ProductName, "Vx");
}

// One call of the manager; a failure fetches the status that explains it.
bool CallTwainManager(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data) {
    // Without an entry point the call is refused, and lastResult is set as well, so callers that
    // read it see the failure and not a stale code.
    if (!g_twain.library || !g_twain.entry) {
        g_twain.lastResult = TWRC_FAILURE;
        return false;
    }
    g_twain.lastResult = g_twain.entry(&g_twain.application, destination, group, dat, msg, data);
    if (g_twain.lastResult == TWRC_SUCCESS) return true;
    // The status is asked of the same destination, so a failed source call gets the source's
    // status; its own code is not stored, so lastResult keeps the code of the failed call.
    g_twain.status = {};
    g_twain.entry(&g_twain.application, destination, DG_CONTROL, DAT_STATUS, MSG_GET,
                  &g_twain.status);
    return false;
}

bool CallSource(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return CallTwainManager(&g_twain.selected, group, dat, msg, data);
}

// Two passes: the first counts identities from MSG_GETFIRST and MSG_GETNEXT until a call fails
// (the end of the list), the second reserves and stores them, stopping at the count or at an
// earlier failure. With three sources, three calls succeed and the fourth ends the count.
void EnumerateTwainSources() {
    g_twain.sources.clear();
    TW_IDENTITY id = {};
    size_t count = 0;
    for (TW_UINT16 msg = MSG_GETFIRST;
         CallTwainManager(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id); msg = MSG_GETNEXT)
        ++count;
    g_twain.sources.reserve(count);
    for (TW_UINT16 msg = MSG_GETFIRST; g_twain.sources.size() < count; msg = MSG_GETNEXT) {
        id = {};
        if (!CallTwainManager(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id)) break;
        g_twain.sources.push_back(id);
    }
}

bool OpenTwainSource() {
    if (!g_twain.managerOpen || !g_twain.sourceSelected) return false;
    g_twain.sourceOpen =
        CallTwainManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &g_twain.selected);
    return g_twain.sourceOpen;
}

bool SetTwainCapability(TW_CAPABILITY& capability) {
    return g_twain.sourceOpen && CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
}

// The value is cut to 16 bits and typed TWTY_INT16 or TWTY_UINT16; the container belongs to the
// application and is freed whether or not the source accepted it.
bool SetTwainOneValue(TW_UINT16 cap, int value, bool isSigned) {
    TW_CAPABILITY capability = {};
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!capability.hContainer) return false;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(capability.hContainer));
    one->ItemType = isSigned ? TWTY_INT16 : TWTY_UINT16;
    one->Item = static_cast<TW_UINT16>(value);
    GlobalUnlock(capability.hContainer);
    const bool set = SetTwainCapability(capability);
    GlobalFree(capability.hContainer);
    return set;
}

// The value of a one-value capability; false when the source has none.
bool GetTwainOneValue(TW_UINT16 cap, TW_UINT32* value) {
    TW_CAPABILITY capability = {};
    capability.Cap = cap;
    // TWON_DONTCARE16 lets the source choose the container, which it allocates; it is freed here.
    // Only a one-value container of full size is read, and for 16-bit types only the low 16 bits
    // of Item count, so an INT16 -1 reads as 0xFFFF.
    capability.ConType = TWON_DONTCARE16;
    if (!g_twain.sourceOpen || !CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability))
        return false;
    if (!capability.hContainer) return false;
    bool read = false;
    const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(capability.hContainer));
    if (one && capability.ConType == TWON_ONEVALUE &&
        GlobalSize(capability.hContainer) >= sizeof(TW_ONEVALUE)) {
        *value = one->ItemType == TWTY_UINT16 || one->ItemType == TWTY_INT16 ? one->Item & 0xFFFF
                                                                             : one->Item;
        read = true;
    }
    if (one) GlobalUnlock(capability.hContainer);
    GlobalFree(capability.hContainer);
    return read;
}

bool SetTwainTransferCount(int count) {
    // The count is first sent as a signed 16-bit value; CAP_XFERCOUNT 1 asks for a single image.
    if (SetTwainOneValue(CAP_XFERCOUNT, count, true)) {
        g_twain.transferCount = count;
        return true;
    }
    // The source keeps its own count: it is set back as it stands.
    TW_UINT32 current = 0;
    if (g_twain.lastResult != TWRC_CHECKSTATUS || !GetTwainOneValue(CAP_XFERCOUNT, &current))
        return false;
    // The count the source reports is sent back as unsigned, and a read of 0xFFFF is kept as -1
    // through the int16_t cast, the TWAIN value for any number of images.
    if (!SetTwainOneValue(CAP_XFERCOUNT, static_cast<int>(current), false)) return false;
    g_twain.transferCount = static_cast<int16_t>(current);
    return true;
}

bool EnableTwainSource() {
    if (!g_twain.sourceOpen || g_twain.sourceEnabled) return false;
    TW_USERINTERFACE ui = {};
    ui.ShowUI = TRUE;
    ui.hParent = g_twain.parent;
    // Set before the request and cleared with the other two flags when it fails.
    g_twain.sourceEnabled = true; // events may arrive during the request
    if (CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui)) {
        g_twain.uiEnabled = true;
        // ModalUI is filled by the source during the enable request.
        g_twain.modalUI = ui.ModalUI != 0;
        return true;
    }
    g_twain.uiEnabled = g_twain.modalUI = false;
    g_twain.sourceEnabled = false;
    return false;
}

void DisableTwainSource() {
    // When the source did not enable its interface, only the flags are cleared. When MSG_DISABLEDS
    // fails, both flags stay set and the source still counts as enabled, so UnloadTwainManager
    // keeps the library loaded.
    if (!g_twain.sourceEnabled) return;
    if (g_twain.uiEnabled) {
        TW_USERINTERFACE ui = {};
        ui.hParent = g_twain.parent;
        if (!CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui)) return;
    }
    g_twain.sourceEnabled = false;
    g_twain.uiEnabled = false;
}

void CloseTwainManager() {
    if (!g_twain.managerOpen) return;
    CloseTwainSource();
    TW_MEMREF parent = &g_twain.parent;
    // The same parent handle pointer as at MSG_OPENDSM.
    CallTwainManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, parent);
    g_twain.managerOpen = false;
}

bool GetTwainImageInfo(TW_IMAGEINFO& info) {
    // Cleared first, so a failed call leaves no stale facts.
    info = {};
    return g_twain.sourceEnabled && CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

// True when more images are pending.
bool EndTwainTransfer() {
    TW_PENDINGXFERS pending = {};
    // MSG_ENDXFER writes the number of images still pending into Count; a failed call counts as
    // none.
    return CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) && pending.Count != 0;
}

void ResetPendingTransfers() {
    TW_PENDINGXFERS pending = {};
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

// Every end but success: the source goes back to waiting for the user, the
// half-filled image is dropped, and the main window is told.
void FailTransfer(MainWindowState& state, TwainResult result) {
    // The order matters: SendMessageW runs the main window's handler before returning, so the
    // handler already sees the image dropped and the busy flag cleared. The flag is cleared even
    // on failures that come before it is set.
    ResetPendingTransfers();
    g_twain.acquired.image.Reset();
    state.busy.Clear(BUSY_TWAIN_TRANSFER);
    SendMessageW(state.window, WM_COMMAND, CMD_TWAIN_EVENT, result);
}

void FillAcquiredFacts(const TW_IMAGEINFO& info, uint32_t colorType) {
    AcquiredImage& a = g_twain.acquired;
    a.width = static_cast<uint32_t>(info.ImageWidth);
    a.height = static_cast<uint32_t>(info.ImageLength);
    // Negative bit and sample counts from the source become 0 instead of wrapping to huge unsigned
    // values.
    a.bitsPerPixel = static_cast<uint32_t>(std::max<TW_INT16>(info.BitsPerPixel, 0));
    a.channels = static_cast<uint32_t>(std::max<TW_INT16>(info.SamplesPerPixel, 0));
    a.colorType = colorType;
    a.ppiX = static_cast<uint32_t>(
        std::max(0, Fix32ToInt(info.XResolution.Whole, info.XResolution.Frac)));
    a.ppiY = static_cast<uint32_t>(
        std::max(0, Fix32ToInt(info.YResolution.Whole, info.YResolution.Frac)));
}

// Memory transfers into the image until the source ends the image. Answers
// the source's last code: TWRC_XFERDONE, TWRC_CANCEL, or TWRC_FAILURE for
// every other end (a failure, an unknown code, a source that writes more
// than it was given or stops making progress). A cancelled image keeps the
// rows received, and the rest is made black.
TW_UINT16 ReceiveRows(ILImage& image, TW_UINT32 preferredSize) {
    // Each request offers at most preferredSize bytes of what is left; with a stride of 3000 and
    // 100 rows, total is 300000 and 65536-byte buffers take four full blocks and then 37856.
    const uint64_t total = static_cast<uint64_t>(image.stride) * image.height;
    uint64_t received = 0;
    for (;;) {
        TW_IMAGEMEMXFER transfer = {};
        transfer.Compression = TWCP_NONE;
        transfer.BytesPerRow = static_cast<TW_UINT32>(image.stride);
        transfer.Columns = image.width;
        transfer.Rows = image.height;
        // Application-owned memory passed as a pointer into the image's own data, so rows land in
        // place without a copy.
        transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        transfer.Memory.Length =
            static_cast<TW_UINT32>(std::min<uint64_t>(preferredSize, total - received));
        transfer.Memory.TheMem = image.data + received;
        // CallSource answers true only for TWRC_SUCCESS, so XFERDONE and CANCEL are told apart
        // through lastResult.
        CallSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &transfer);
        const TW_UINT16 result = g_twain.lastResult;
        if (result != TWRC_SUCCESS && result != TWRC_XFERDONE && result != TWRC_CANCEL)
            return TWRC_FAILURE;
        if (result == TWRC_CANCEL) {
            std::memset(image.data + received, 0, static_cast<size_t>(total - received));
            return result;
        }
        // Checked before received moves on, so a source that overruns the offered block is not
        // added to the count.
        if (transfer.BytesWritten > transfer.Memory.Length) return TWRC_FAILURE;
        received += transfer.BytesWritten;
        if (result == TWRC_XFERDONE) return result;
        // A success that wrote nothing would repeat the same request endlessly.
        if (transfer.BytesWritten == 0) return TWRC_FAILURE;
    }
}

// Takes one announced image; true when the source has more pending.
bool TransferTwainImage(MainWindowState& state, const TW_IMAGEINFO& info) {
    if (!BeginImageChange(state, ImageChange::Acquire, ChangeAsker::User)) {
        // The image stays with the source, which waits for the user again.
        ResetPendingTransfers();
        return false;
    }
    TW_SETUPMEMXFER setup = {};
    if (!CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup)) {
        FailTransfer(state, TWAIN_NO_MEMORY_TRANSFER);
        return false;
    }
    TW_UINT32 flavor = TWPF_CHOCOLATE;
    // TWPF_CHOCOLATE also stands when the source has no pixel flavor to report.
    if (!GetTwainOneValue(ICAP_PIXELFLAVOR, &flavor)) flavor = TWPF_CHOCOLATE;

    const int16_t bits[3] = {info.BitsPerSample[0], info.BitsPerSample[1], info.BitsPerSample[2]};
    // A type of 0 means the source's pixel type and bit depths match no image type.
    const ScanPixelType pixel = ScanPixelTypeFor(info.PixelType, bits);
    if (pixel.type == 0 || info.ImageWidth <= 0 || info.ImageLength <= 0) {
        FailTransfer(state, TWAIN_UNSUPPORTED);
        return false;
    }
    state.busy.Set(BUSY_TWAIN_TRANSFER);
    ILImage& image = g_twain.acquired.image.image;
    if (ILReallocImage(&image, static_cast<uint32_t>(info.ImageWidth),
                       static_cast<uint32_t>(info.ImageLength), pixel.type, nullptr) != IL_OK ||
        !image.data) {
        FailTransfer(state, TWAIN_OUT_OF_MEMORY);
        return false;
    }
    // Buffer size: the source's preferred size, else its maximum, else 65536 bytes.
    const TW_UINT32 preferred = setup.Preferred > 0 ? setup.Preferred : setup.MaxBufSize;
    const TW_UINT16 end = ReceiveRows(image, preferred > 0 ? preferred : 65536);
    if (end == TWRC_FAILURE) {
        FailTransfer(state, TWAIN_FAILED);
        return false;
    }
    // The transfer is ended before the image is converted, and the answer is what decides whether
    // OnTwainTransferReady takes another image.
    const bool more = EndTwainTransfer();
    // TWAIN vanilla means a zero bit is white, chocolate that it is black; a vanilla 1-bit image
    // is inverted so both arrive in the chocolate sense.
    if (image.type == IL_GREY1 && flavor == TWPF_VANILLA) ILInvertImage(&image);
    if (image.channels >= 3) ILSwapRedBlue(&image); // R,G,B rows into B,G,R
    FillAcquiredFacts(info, pixel.colorType);
    state.busy.Clear(BUSY_TWAIN_TRANSFER);
    SendMessageW(state.window, WM_COMMAND, CMD_TWAIN_EVENT,
                 end == TWRC_XFERDONE ? TWAIN_IMAGE_DONE : TWAIN_IMAGE_CANCELLED);
    return more;
}

void OnTwainTransferReady(MainWindowState& state) {
    TW_IMAGEINFO info;
    // Stops at the first image whose facts cannot be read, whose transfer fails or is refused, or
    // after which nothing is pending.
    while (GetTwainImageInfo(info) && TransferTwainImage(state, info)) {}
}

} // namespace

AcquiredImage& TwainAcquiredImage() {
    return g_twain.acquired;
}

bool LoadTwainManager(HWND mainWindow) {
    // Already open: returns at once. A library that stays loaded after the manager closed is
    // reused, and only the open is repeated.
    if (g_twain.library && g_twain.entry && g_twain.managerOpen) return true;
    InitTwainIdentity(g_twain.application);
    g_twain.parent = mainWindow;
    if (!g_twain.library) {
        // The names are tried in order; a library without the entry point at ordinal 1 is freed
        // and the next one is tried.
        for (const char* name : {"TWAIN_32.DLL", "TWAINDSM.DLL"}) {
            g_twain.library = LoadLibraryA(name);
            if (!g_twain.library) continue;
            g_twain.entry = reinterpret_cast<DSMENTRYPROC>(
                reinterpret_cast<void*>(GetProcAddress(g_twain.library, MAKEINTRESOURCEA(1))));
            if (g_twain.entry) break;
            FreeLibrary(g_twain.library);
            g_twain.library = nullptr;
        }
        if (!g_twain.library) return false;
    }
    TW_MEMREF parent = &g_twain.parent;
    g_twain.managerOpen = CallTwainManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, parent);
    if (g_twain.managerOpen) EnumerateTwainSources();
    return g_twain.managerOpen;
}

void UnloadTwainManager() {
    if (!g_twain.library) return;
    CloseTwainManager();
    // A source still enabled after closing keeps the library and the source list in place.
    if (g_twain.sourceEnabled) return;
    FreeLibrary(g_twain.library);
    g_twain.library = nullptr;
    g_twain.entry = nullptr;
    g_twain.sources.clear();
    g_twain.sources.shrink_to_fit();
    g_twain.acquired.image.Reset();
}

int TwainSourceCount() {
    return static_cast<int>(g_twain.sources.size());
}

namespace {

std::string SourceName(const TW_IDENTITY& id) {
    // ProductName goes with its full array size, so the name is read within the array.
    return FormatTwainSourceName({id.ProductName, sizeof id.ProductName}, id.Version.MajorNum,
                                 id.Version.MinorNum);
}

} // namespace

std::string TwainSourceName(int index) {
    if (index < 0 || index >= TwainSourceCount()) return {};
    return SourceName(g_twain.sources[static_cast<size_t>(index)]);
}

std::string SelectedTwainSourceName() {
    return g_twain.sourceSelected ? SourceName(g_twain.selected) : std::string();
}

bool SelectTwainSource(int index) {
    if (index < 0 || index >= TwainSourceCount()) return false;
    // A copy of the listed identity; the source is opened later by AcquireFromTwain.
    g_twain.selected = g_twain.sources[static_cast<size_t>(index)];
    g_twain.sourceSelected = true;
    return true;
}

TwainStart AcquireFromTwain() {
    if (!g_twain.managerOpen) return TwainStart::NoManager;
    // An open source is reused; otherwise the selected one is opened, which fails when none is
    // selected.
    if (!g_twain.sourceOpen && !OpenTwainSource()) return TwainStart::SourceNotOpened;
    return SetTwainTransferCount(1) && EnableTwainSource() ? TwainStart::Enabled
                                                           : TwainStart::NotEnabled;
}

bool TwainSourceEnabled() {
    return g_twain.sourceEnabled;
}

bool ProcessTwainEvent(MainWindowState& state, MSG* message) {
    TW_EVENT event = {};
    event.pEvent = message;
    event.TWMessage = MSG_NULL;
    // Only a message the source took is kept from the window: a manager
    // that fails the call must not swallow the whole message loop.
    CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (g_twain.lastResult != TWRC_DSEVENT) return false;
    // MSG_XFERREADY takes the images inside this call; MSG_CLOSEDSREQ, sent when the source asks
    // to be closed, closes it.
    switch (event.TWMessage) {
        case MSG_XFERREADY:
            OnTwainTransferReady(state);
            break;
        case MSG_CLOSEDSREQ:
            CloseTwainSource();
            break;
        default:
            break;
    }
    return true;
}

void CloseTwainSource() {
    // Disabled first, so the source leaves its enabled state before it is closed.
    if (!g_twain.sourceOpen) return;
    DisableTwainSource();
    CallTwainManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &g_twain.selected);
    g_twain.sourceOpen = false;
}

void CloseTwainSourceUnlessUI() {
    // A source whose interface the enable request turned on stays open until it sends
    // MSG_CLOSEDSREQ.
    if (!g_twain.uiEnabled) CloseTwainSource();
}
